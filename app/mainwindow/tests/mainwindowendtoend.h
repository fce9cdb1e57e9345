#pragma once
// The program's main window on an emulated instrument, over the real station interface and
// station libraries, for the end-to-end tests. A test starts an emulator, which stores the
// settings an earlier run would have left for it, starts the window on them, waits for the
// values, and opens the setup sheet (on its hardware page, once that page has read the sensor):
//
//     ASSERT_NO_FATAL_FAILURE(startGateway());
//     ASSERT_NO_FATAL_FAILURE(startWindow());
//     ASSERT_TRUE(everyQuantityShown());
//     onHardwarePage([&](CSetupHardwareDlg &page) { ... });
//
// The window is closed and the emulators stopped when the test ends.

#include "app/common/entabctrl.h"
#include "app/common/statusdlg.h"
#include "app/comms/tests/endtoendtest.h"
#include "app/mainwindow/nimbreldlg.h"
#include "app/setup/setupdlg.h"
#include "app/setup/setuphardwaredlg.h"
#include "gatewayearlierrun.h"
#include "gatewayemulator.h"
#include "hivehelpers.h"
#include "instrumentemulator.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "shownquantities.h"
#include "startuppage.h"
#include "stationif/wxinterface.h"
#include "testing/support/dialogloop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mainwindowendtoend {

// Safety net only: every wait ends as soon as what it waits for happens.
constexpr int kWaitMs = 60000;
// Bound of the start: the sensor found, its identity asked for, every quantity in once.
constexpr int kFirstArrivalMs = 60000;

const std::string kConnect1 = "SOFTWARE\\TOLVEK\\Nimbrel\\Connections\\Connect1";

// The program's main window; the names let a test answer its start-up page, open the setup
// sheet and read what it shows.
class Window : public CNimbrelDlg
{
public:
    using CNimbrelDlg::IdExit;
    using CNimbrelDlg::IdSetup;
    using CNimbrelDlg::m_replies;
    using CNimbrelDlg::m_setupInterface;
    using CNimbrelDlg::m_softwareMode;
};

// The status box that tells what the program waits for, when one shows.
inline CStatusDlg *shownStatusBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = dynamic_cast<CStatusDlg *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Brings a page of a tab control to the front as a click on its tab does.
inline void clickTab(CEnTabCtrl &tabs, const QString &name)
{
    for (int i = 0; i < tabs.count(); ++i)
        if (tabs.tabText(i) == name)
            QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(i).center());
}

class MainWindowEndToEnd : public endtoend::EndToEndTest
{
protected:
    // The NMEA 0183 instrument emulator, stored as connection 1's port at 4800 baud without
    // automatic detection.
    void startInstrument(CInstrumentEmulator::Options options = {})
    {
        instrument = std::make_unique<CInstrumentEmulator>(std::move(options));
        ASSERT_TRUE(endtoend::started(*instrument));
        using hivehelpers::store;
        using hivehelpers::User;
        using platform::RegistryValue;
        store(User, kConnect1, "WxIFBus", RegistryValue::number(1));
        const std::string nmea = kConnect1 + "\\NMEA 0183";
        store(User, nmea, "WxPort", RegistryValue::number(uint32_t(instrument->comPort())));
        store(User, nmea, "WxBaud", RegistryValue::number(4800));
        store(User, nmea, "WxIFDetect", RegistryValue::number(2));
    }
    // The NMEA 2000 gateway emulator, stored as connection 1's gateway with its weather station
    // in every role.
    void startGateway(n2kemu::EmulatorOptions options = {})
    {
        gateway = std::make_unique<n2kemu::GatewayEmulator>(std::move(options));
        ASSERT_TRUE(endtoend::started(*gateway));
        gatewayearlierrun::store(kConnect1, gateway->comPort());
    }
    // Stored: the program filters in software, the gateway in monitor mode; or the gateway's
    // receive list does the filtering.
    void storeSoftwareFilters(bool on)
    {
        hivehelpers::store(hivehelpers::User, kConnect1, "SoftwareMode",
            platform::RegistryValue::number(on ? 1 : 0));
    }

    // Runs the window's start-up on the stored settings; gives the message of every
    // communications page it showed, each closed as soon as it showed.
    std::vector<std::string> startWindowAndClosePages()
    {
        if (m_previous.isEmpty())
            m_previous = QDir::currentPath();
        // The program reads its pictures from its start folder.
        QDir::setCurrent(QStringLiteral(NIMBREL_BIN_DIR));
        prompter.answer(platform::MessageAnswer::Ok);
        dlg = std::make_unique<Window>();
        return startuppage::startAndClosePages(*dlg);
    }
    // Starts the window and shows it; fails when start-up did not find the emulated instrument
    // on its bus.
    void startWindow()
    {
        const auto pages = startWindowAndClosePages();
        ASSERT_TRUE(pages.empty()) << (gateway ? "the gateway or the station" : "the instrument")
                                   << " was not found at start-up: " << pages.front();
        dlg->show();
        ASSERT_NE(dlg->Station(), nullptr);
        ASSERT_EQ(dlg->Station()->CommBus(), gateway ? WxBus2000 : WxBus0183);
    }
    // The bus's instrument (the NMEA 0183 emulator, its values steady, or the gateway emulator),
    // then the window started on it.
    void startOnBus(int bus)
    {
        if (bus == WxBus0183) {
            CInstrumentEmulator::Options options;
            options.drift = false;
            ASSERT_NO_FATAL_FAILURE(startInstrument(options));
        } else {
            ASSERT_NO_FATAL_FAILURE(startGateway());
        }
        ASSERT_NO_FATAL_FAILURE(startWindow());
    }

    // The quantities the emulators send that the window does not show now.
    std::string notShown() const { return shownquantities::notShown(dlg->Records()); }
    // Waits until the window shows every quantity the emulators send.
    ::testing::AssertionResult everyQuantityShown() const
    {
        if (platform::pumpUntil([&] { return notShown().empty(); }, kFirstArrivalMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "never shown: " << notShown();
    }

    // Clicks the main window's Setup button once it is enabled, and runs `onSheet` once the
    // sheet shows; the sheet is closed with its Close button afterwards whatever happened.
    void runSetupSheet(const std::function<void(CSetupDlg &)> &onSheet)
    {
        QWidget *setup
            = dlg->findChild<QWidget *>(QStringLiteral("control%1").arg(Window::IdSetup));
        ASSERT_NE(setup, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return setup->isEnabled(); }, kWaitMs));
        CSetupDlg &sheet = dlg->SetupDlg();
        bool shown = false;
        // Both poll from inside the sheet's own event loop; they go with this function.
        const testsupport::DialogLoop sheetLoop;
        QTimer watch;
        QTimer closer;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!sheet.isVisible() || !sheetLoop.inside())
                return;
            watch.stop();
            shown = true;
            onSheet(sheet);
            // The handler returns to the sheet's loop first: a close the person asked for inside
            // one of the sheet's waits is carried out there.
            closer.start(10);
        });
        // The person presses Close once it can be pressed: the sheet greys it while a page asks
        // the sensor (a dialog's save is read back after the dialog has gone, say). A Close that
        // stays greyed is a failure, and the sheet is closed another way then, so that the test
        // ends.
        const int64_t closeBound = kWaitMs;
        int64_t closeFrom = -1;
        bool pressed = false;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!sheet.isVisible()) {
                closer.stop();
                return;
            }
            if (!sheetLoop.inside())
                return;
            const int64_t now = platform::monotonicMs();
            if (closeFrom < 0)
                closeFrom = now;
            QAbstractButton *close = sheet.CloseButton();
            if (!pressed && close->isEnabled()) {
                pressed = true;
                close->click();
            } else if (now - closeFrom > closeBound) {
                closer.stop();
                ADD_FAILURE() << "the sheet did not close within " << closeBound / 1000
                              << " s of the test's last step; its Close is "
                              << (close->isEnabled() ? "enabled" : "greyed")
                              << (pressed ? " and was pressed" : "");
                sheet.done(QDialog::Rejected);
            }
        });
        watch.start(10);
        QTest::mouseClick(setup, Qt::LeftButton, {}, setup->rect().center());
        ASSERT_TRUE(shown);
        ASSERT_FALSE(sheet.isVisible());
    }
    // Opens the sheet, waits until its hardware page has read the sensor (its self-test status
    // among it), runs `onPage` and closes the sheet.
    void onHardwarePage(const std::function<void(CSetupHardwareDlg &)> &onPage)
    {
        runSetupSheet([&](CSetupDlg &sheet) {
            CSetupHardwareDlg &page = sheet.HardwarePage();
            const bool read = platform::pumpUntil(
                [&] { return text(page, CSetupHardwareDlg::IdModel) != QStringLiteral("--"); },
                kWaitMs);
            EXPECT_TRUE(read) << "the page did not read the sensor";
            if (read)
                onPage(page);
        });
    }
    // What a control of the hardware page shows.
    static QString text(CSetupHardwareDlg &page, int id)
    {
        QWidget *control = page.Control(id);
        return control ? control->property("text").toString() : QString();
    }

    void closeWindow()
    {
        if (dlg) {
            dlg->Clean();
            dlg.reset();
        }
    }
    void TearDown() override
    {
        closeWindow();
        if (instrument)
            instrument->stop();
        if (gateway)
            gateway->stop();
        if (!m_previous.isEmpty())
            QDir::setCurrent(m_previous);
    }

    std::unique_ptr<CInstrumentEmulator> instrument;
    std::unique_ptr<n2kemu::GatewayEmulator> gateway;
    std::unique_ptr<Window> dlg;

private:
    QString m_previous;
};

} // namespace mainwindowendtoend
