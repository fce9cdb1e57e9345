// The main window on the emulated NMEA 2000 gateway and weather station, over the real station
// interface and gateway plug-in: what the user opens from it (the setup sheet, its
// communications page with the bus view, that page's Cancel) changes the gateway's modes and
// connection, and the window's values must keep coming afterwards, whether the program filters
// in software or the gateway's receive list does; a gateway unplugged and plugged in again is
// taken up again through the sheet.
#include "app/comms/interfacedlg.h"
#include "app/mainwindow/readouttexts.h"
#include "app/setup/setupdlg.h"
#include "app/setup/setuphardwaredlg.h"
#include "mainwindowendtoend.h"
#include "platform/messages.h"
#include "platform/prompter.h"

#include <QAbstractButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace {

using namespace mainwindowendtoend;

const QString kCommsTab = QStringLiteral("Communications/Diagnostics");

class GatewayProgram : public MainWindowEndToEnd
{
protected:
    // Starts the window on the emulated gateway; software filters keep the gateway in monitor
    // mode, without them its receive list does the filtering.
    void startProgram(bool softwareFilters, n2kemu::EmulatorOptions options = {})
    {
        ASSERT_NO_FATAL_FAILURE(startGateway(std::move(options)));
        ASSERT_NO_FATAL_FAILURE(storeSoftwareFilters(softwareFilters));
        ASSERT_NO_FATAL_FAILURE(startWindow());
        ASSERT_EQ(bool(dlg->m_softwareMode & 1), softwareFilters);
        ASSERT_TRUE(valuesKeepArriving()) << "before anything was opened";
    }

    // When the window last took in a value of the station's (its arrival stamps).
    uint64_t lastArrival() const
    {
        const MeasurementRecords &r = dlg->Records();
        return std::max({ r.airTemp.heartBeat.previousArrival, r.pressure.heartBeat.previousArrival,
            r.humidity.heartBeat.previousArrival, r.appWind.heartBeat.previousArrival,
            r.appWind.speed.heartBeat.previousArrival, r.trueWind.heartBeat.previousArrival,
            r.trueWind.speed.heartBeat.previousArrival });
    }

    // Whether the window takes in a value after now and then another one, so that nothing on
    // its way from before counts.
    bool valuesKeepArriving()
    {
        for (int round = 0; round < 2; ++round) {
            const uint64_t seen = lastArrival();
            if (!platform::pumpUntil([&] { return lastArrival() > seen; }, kWaitMs))
                return false;
        }
        return true;
    }

    // Starts a device search on the communications page and gives it up by closing the sheet
    // while it runs. The gateway answers no command meanwhile, so only the giving up ends the
    // search; it answers again once the search has returned.
    void giveUpADeviceSearchByClosingTheSheet()
    {
        bool closedWhileSearching = false;
        runSetupSheet([&](CSetupDlg &sheet) {
            showCommunicationsPage(sheet);
            QAbstractButton *refresh = commsButton(CInterfaceDlg::IdRefreshDevices);
            ASSERT_NE(refresh, nullptr);
            ASSERT_TRUE(refresh->isVisible() && refresh->isEnabled());
            const QWidget *searching
                = dlg->GetInterfaceDlg()->Control(CInterfaceDlg::IdMessageLine);
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                if (searching->isVisible()) {
                    user.stop();
                    closedWhileSearching = true;
                    sheet.close();
                }
            });
            user.start(10);
            n2kemu::EmulatorFaults silent;
            silent.silent = true;
            gateway->setFaults(silent);
            refresh->click();
            gateway->setFaults({});
        });
        ASSERT_TRUE(closedWhileSearching) << "the search ended before the sheet was closed";
    }

    // Brings the communications page to the front as a click on its tab does.
    static void showCommunicationsPage(CSetupDlg &sheet) { clickTab(sheet.TabCtrl(), kCommsTab); }

    QAbstractButton *commsButton(int id) const
    {
        CInterfaceDlg *comms = dlg->GetInterfaceDlg();
        return comms ? qobject_cast<QAbstractButton *>(comms->Control(id)) : nullptr;
    }

    // What the window's sensor box shows: model line, serial number, first firmware entry.
    QString shownModel() const
    {
        const auto &model = dlg->m_replies.model.model;
        return readouttexts::SensorModel(QString::fromLatin1(model, qstrnlen(model, sizeof model)));
    }
    QString shownSerial() const
    {
        const auto &serial = dlg->m_replies.identity.text[1];
        return QString::fromLatin1(serial, qstrnlen(serial, sizeof serial));
    }
    QString shownFirmware() const
    {
        const auto &entry = dlg->m_replies.version.pairs[0][0];
        return QString::fromLatin1(entry, qstrnlen(entry, sizeof entry));
    }
    bool sensorIdentityShown() const
    {
        const auto filled = [](const QString &t) { return !t.isEmpty() && !t.startsWith('-'); };
        return shownModel() != readouttexts::SensorModel(QStringLiteral("-"))
            && filled(shownSerial()) && filled(shownFirmware());
    }
};

// Whether the program filters in software (the gateway in monitor mode) or the gateway's
// receive list does.
class GatewayModesEndToEnd : public GatewayProgram, public ::testing::WithParamInterface<bool>
{
};

std::string filterName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "SoftwareFilters" : "GatewayFilters";
}

TEST_P(GatewayModesEndToEnd, ValuesKeepComingAfterTheBusViewOfTheCommunicationsPage)
{
    ASSERT_NO_FATAL_FAILURE(startProgram(GetParam()));
    runSetupSheet([&](CSetupDlg &sheet) {
        showCommunicationsPage(sheet);
        QAbstractButton *viewBus = commsButton(CInterfaceDlg::IdViewBus);
        ASSERT_NE(viewBus, nullptr);
        ASSERT_TRUE(viewBus->isVisible()) << "the communications page is not shown";
        viewBus->click();
        CDiag2kDlg *view = dlg->GetInterfaceDlg()->BusView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
        // Values passing while the view is open: the gateway's spy mode has surely taken effect.
        EXPECT_TRUE(valuesKeepArriving()) << "while the bus view is open";
        view->close();
    });
    EXPECT_TRUE(valuesKeepArriving()) << "after the bus view and the sheet closed";
}

TEST_P(GatewayModesEndToEnd, CancelOnTheCommunicationsPageLeavesTheSensorShownAndValuesComing)
{
    ASSERT_NO_FATAL_FAILURE(startProgram(GetParam()));
    ASSERT_TRUE(platform::pumpUntil([&] { return sensorIdentityShown(); }, kWaitMs))
        << "at start-up: " << shownModel().toStdString() << " / " << shownSerial().toStdString()
        << " / " << shownFirmware().toStdString();
    runSetupSheet([&](CSetupDlg &sheet) {
        showCommunicationsPage(sheet);
        QAbstractButton *cancel = commsButton(CInterfaceDlg::IdCancel);
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(cancel->isVisible()) << "the communications page is not shown";
        cancel->click();
        platform::pumpMessages();
    });
    EXPECT_TRUE(valuesKeepArriving()) << "after Cancel";
    EXPECT_TRUE(platform::pumpUntil([&] { return sensorIdentityShown(); }, kWaitMs))
        << "after Cancel: " << shownModel().toStdString() << " / " << shownSerial().toStdString()
        << " / " << shownFirmware().toStdString();
}

// A device search given up by closing the sheet found nothing; the window takes up the gateway
// it had before, as after any close of the sheet.
TEST_P(GatewayModesEndToEnd, ValuesComeBackAfterADeviceSearchGivenUpByClosingTheSheet)
{
    ASSERT_NO_FATAL_FAILURE(startProgram(GetParam()));
    ASSERT_NO_FATAL_FAILURE(giveUpADeviceSearchByClosingTheSheet());
    EXPECT_TRUE(valuesKeepArriving()) << "after the sheet closed on the search given up";
}

INSTANTIATE_TEST_SUITE_P(Filters, GatewayModesEndToEnd, ::testing::Bool(), filterName);

// The sensor's identity answers the program's first questions while start-up still runs; the
// window keeps the sensor's title that it gives.
TEST_F(GatewayProgram, TheWindowTitleNamesTheSensorOnceItsIdentityArrives)
{
    ASSERT_NO_FATAL_FAILURE(startProgram(true));
    ASSERT_TRUE(platform::pumpUntil([&] { return !shownSerial().isEmpty(); }, kWaitMs))
        << "the sensor's identity did not arrive";
    platform::pumpMessages();
    EXPECT_EQ(dlg->windowTitle().toStdString(), "TOLVEK SENSOR WX0012345");
}

// The user gives up a device search of the communications page by closing the sheet. The sheet
// opened again closes with its Close button.
TEST_F(GatewayProgram, ASearchGivenUpByClosingTheSheetLeavesItsCloseButtonWorking)
{
    ASSERT_NO_FATAL_FAILURE(startProgram(true));
    ASSERT_NO_FATAL_FAILURE(giveUpADeviceSearchByClosingTheSheet());
    bool closeEnabled = false;
    runSetupSheet([&](CSetupDlg &sheet) {
        closeEnabled
            = platform::pumpUntil([&] { return sheet.CloseButton()->isEnabled(); }, kWaitMs);
        if (!closeEnabled)
            sheet.close(); // as the title bar's close box does
    });
    EXPECT_TRUE(closeEnabled) << "the sheet's Close button stayed disabled";
}

TEST_F(GatewayProgram, UnderSoftwareFiltersTheSheetReadsTheSensorAndValuesGoOnAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(startProgram(true));
    QString model, firmware;
    runSetupSheet([&](CSetupDlg &sheet) {
        CSetupHardwareDlg &hardware = sheet.HardwarePage();
        const auto read = [&] {
            model = text(hardware, CSetupHardwareDlg::IdModel);
            firmware = text(hardware, CSetupHardwareDlg::IdFirmware1);
            return model != QStringLiteral("--") && firmware != QStringLiteral("--");
        };
        EXPECT_TRUE(platform::pumpUntil(read, kWaitMs))
            << "the sheet did not read the sensor; model " << model.toStdString() << ", firmware "
            << firmware.toStdString()
            << "; filtered by the gateway: " << gateway->stats().messagesFiltered;
    });
    EXPECT_TRUE(valuesKeepArriving()) << "after the sheet closed";
}

// What the person does in the setup sheet once the lost gateway is plugged in again.
struct TakeUpAgain
{
    const char *name;
    bool refreshAndApply; // on the communications page; else only open and close the sheet
};

class GatewayPluggedInAgain : public GatewayProgram,
                              public ::testing::WithParamInterface<TakeUpAgain>
{
};

void PrintTo(const TakeUpAgain &way, std::ostream *os)
{
    *os << way.name;
}

std::string takeUpName(const ::testing::TestParamInfo<TakeUpAgain> &info)
{
    return info.param.name;
}

// The gateway is unplugged while the window runs and plugged in again. The station interface
// tries at once to connect again, which fails while the gateway is away, and says so; nothing
// takes the gateway up again by itself. The person does, through the setup sheet: its close
// connects the stored gateway again, and so does Apply on the communications page.
TEST_P(GatewayPluggedInAgain, IsTakenUpAgainThroughTheSetupSheet)
{
    n2kemu::EmulatorOptions options;
    options.linkPath = (hives.dir / "gateway").string();
    ASSERT_NO_FATAL_FAILURE(startProgram(true, options));
    const size_t boxesBefore = prompter.messageBoxes().size();
    prompter.answer(platform::MessageAnswer::Ok);
    gateway->unplug();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return prompter.messageBoxes().size() > boxesBefore; }, kWaitMs))
        << "nothing told of the lost gateway";
    const auto told = prompter.messageBoxes().back();
    EXPECT_EQ(told.caption, "ERROR");
    EXPECT_EQ(told.text, "ConnectDevice: Unable to open handle");

    ASSERT_TRUE(gateway->replug());
    ASSERT_TRUE(gateway->waitFor([](const auto &s) { return !s.unplugged; }, kWaitMs))
        << "the gateway was not plugged in again";
    runSetupSheet([&](CSetupDlg &sheet) {
        if (!GetParam().refreshAndApply)
            return;
        showCommunicationsPage(sheet);
        QAbstractButton *refresh = commsButton(CInterfaceDlg::IdRefreshDevices);
        ASSERT_NE(refresh, nullptr);
        ASSERT_TRUE(refresh->isVisible() && refresh->isEnabled())
            << "the communications page offers no Refresh";
        refresh->click();
        QAbstractButton *apply = commsButton(CInterfaceDlg::IdApply);
        ASSERT_NE(apply, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return apply->isEnabled(); }, kWaitMs))
            << "Apply stayed disabled after Refresh found the gateway again";
        apply->click();
        EXPECT_TRUE(valuesKeepArriving()) << "after Apply";
    });
    EXPECT_TRUE(valuesKeepArriving()) << "after the sheet closed";
    EXPECT_EQ(prompter.unexpected(), 0) << prompter.messageBoxes().back().text;
}

INSTANTIATE_TEST_SUITE_P(Person, GatewayPluggedInAgain,
    ::testing::Values(TakeUpAgain { "OpensAndClosesTheSheet", false },
        TakeUpAgain { "RefreshesAndAppliesOnTheCommunicationsPage", true }),
    takeUpName);

} // namespace
