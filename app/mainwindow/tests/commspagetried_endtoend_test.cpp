// The setup sheet's communications page tried without applying anything (the other bus chosen
// and cancelled; on NMEA 0183 also the ports refreshed and the bus chosen again), on each bus's
// emulator over the real station interface, station libraries and gateway plug-in: the sheet and
// the main window come back as they were before the try, the link up, the sensor shown again and
// the sheet's Close usable.
#include "app/comms/interfacedlg.h"
#include "app/mainwindow/readouttexts.h"
#include "app/setup/setupdlg.h"
#include "app/setup/setuphardwaredlg.h"
#include "mainwindowendtoend.h"
#include "platform/messages.h"
#include "stationif/wxinterface.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Named: a unity unit may compile it beside the other end-to-end tests.
namespace commspagetried {
namespace {

using namespace mainwindowendtoend;

const QString kCommsTab = QStringLiteral("Communications/Diagnostics");

struct TryCase
{
    const char *name;
    int bus; // the bus applied
    std::vector<int> clicks; // on the communications page, in order
};

void PrintTo(const TryCase &c, std::ostream *os)
{
    *os << c.name;
}

// What the person sees of the sensor: on the main window and on the sheet's hardware page, and
// whether the sheet lets them calibrate the compass and close; and whether the link is up.
struct SensorShown
{
    bool linkUp = false;
    std::string model;
    std::string serial;
    std::string firmware;
    std::string pageModel;
    std::string pageSerial;
    std::string pageFirmware;
    bool calibrateCompass = false;
    bool close = false;

    bool operator==(const SensorShown &) const = default;
};

std::ostream &operator<<(std::ostream &os, const SensorShown &s)
{
    return os << "link " << (s.linkUp ? "up" : "down") << "; main window: model \"" << s.model
              << "\", serial \"" << s.serial << "\", firmware \"" << s.firmware
              << "\"; hardware page: model \"" << s.pageModel << "\", serial \"" << s.pageSerial
              << "\", firmware \"" << s.pageFirmware << "\"; Calibrate Compass "
              << (s.calibrateCompass ? "enabled" : "greyed") << "; Close "
              << (s.close ? "enabled" : "greyed");
}

class CommsPageTried : public MainWindowEndToEnd, public testing::WithParamInterface<TryCase>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startOnBus(GetParam().bus)); }

    static std::string textOf(const char *text, size_t size)
    {
        return std::string(text, qstrnlen(text, uint(size)));
    }
    SensorShown shown(CSetupDlg &sheet) const
    {
        CSetupHardwareDlg &page = sheet.HardwarePage();
        const auto &replies = dlg->m_replies;
        SensorShown s;
        s.linkUp = dlg->GetInterface()->GetCommStatus();
        s.model = readouttexts::SensorModel(
            QString::fromStdString(textOf(replies.model.model, sizeof replies.model.model)))
                      .toStdString();
        s.serial = textOf(replies.identity.text[1], sizeof replies.identity.text[1]);
        s.firmware = textOf(replies.version.pairs[0][0], sizeof replies.version.pairs[0][0]);
        s.pageModel = text(page, CSetupHardwareDlg::IdModel).toStdString();
        s.pageSerial = text(page, CSetupHardwareDlg::IdSerial).toStdString();
        s.pageFirmware = text(page, CSetupHardwareDlg::IdFirmware1).toStdString();
        QWidget *calibrate = page.Control(CSetupHardwareDlg::IdCalCompass);
        s.calibrateCompass = calibrate && calibrate->isEnabled();
        s.close = sheet.CloseButton()->isEnabled();
        return s;
    }
    // Whether the sensor is read: the link up, its identity on both windows, its self-test on the
    // page.
    bool sensorRead(CSetupDlg &sheet) const
    {
        const SensorShown s = shown(sheet);
        const auto filled = [](const std::string &t) { return !t.empty() && t[0] != '-'; };
        return s.linkUp && filled(s.serial) && filled(s.firmware) && filled(s.pageModel)
            && filled(s.pageSerial) && filled(s.pageFirmware) && s.close
            && text(sheet.HardwarePage(), CSetupHardwareDlg::IdPOSTStatus) == "PASS";
    }
    QAbstractButton *commsButton(int id) const
    {
        CInterfaceDlg *comms = dlg->GetInterfaceDlg();
        return comms ? qobject_cast<QAbstractButton *>(comms->Control(id)) : nullptr;
    }
    // Clicks a button of the communications page as the person does, once it can be clicked.
    void clickComms(int id) const
    {
        QAbstractButton *b = commsButton(id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(platform::pumpUntil([&] { return b->isVisible() && b->isEnabled(); }, kWaitMs))
            << "button " << id << " stayed greyed or hidden";
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
};

TEST_P(CommsPageTried, SheetAndMainWindowShowTheSensorAsBefore)
{
    runSetupSheet([&](CSetupDlg &sheet) {
        ASSERT_TRUE(platform::pumpUntil([&] { return sensorRead(sheet); }, kWaitMs))
            << "the sheet did not read the sensor: " << shown(sheet);
        const SensorShown before = shown(sheet);

        clickTab(sheet.TabCtrl(), kCommsTab);
        for (const int id : GetParam().clicks)
            ASSERT_NO_FATAL_FAILURE(clickComms(id));

        EXPECT_TRUE(platform::pumpUntil([&] { return shown(sheet) == before; }, kWaitMs))
            << "after the try: " << shown(sheet) << "\nbefore the try: " << before;
        EXPECT_EQ(dlg->Station()->CommBus(), GetParam().bus);
        // The way out that a stuck sheet leaves, so that the test ends either way.
        if (!sheet.CloseButton()->isEnabled())
            sheet.close();
    });
}

INSTANTIATE_TEST_SUITE_P(Tries, CommsPageTried,
    testing::Values(TryCase { "Nmea0183_Nmea2000Cancelled", WxBus0183,
                        { CInterfaceDlg::IdRadio2000, CInterfaceDlg::IdCancel } },
        TryCase { "Nmea2000_Nmea0183Cancelled", WxBus2000,
            { CInterfaceDlg::IdRadio0183, CInterfaceDlg::IdCancel } },
        TryCase { "Nmea0183_PortsRefreshed", WxBus0183, { CInterfaceDlg::IdRefreshPorts } },
        TryCase { "Nmea0183_ChosenAgain", WxBus0183, { CInterfaceDlg::IdRadio0183 } }),
    [](const testing::TestParamInfo<TryCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace commspagetried
