#include "app/setup/setuphardwaredlg.h"
#include "setupsheettestsupport.h"

#include "app/common/windowmessages.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include "app/setup/setupfunction2kdev.h"
#include "app/setup/setupfunction2kpgns.h"
#include "app/setup/setuppitchrolldlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

using namespace setuptest;

namespace {

void put(char *field, const char *text)
{
    std::strncpy(field, text, kReplyTextBytes - 1);
}

ReplyModel model(const char *text)
{
    ReplyModel r;
    r.valid = 1;
    put(r.model, text);
    return r;
}

// Firmware entry 1 "a/b", the hardware text and the optional GPS and compass texts.
ReplyVersion version(const char *a1, const char *hardware, const char *gps = "--",
    const char *compass = "--", int oem = 7)
{
    ReplyVersion r;
    r.pairValid[0] = 1;
    put(r.pairs[0][0], a1);
    put(r.text[2], hardware);
    put(r.text[1], gps);
    put(r.text[0], compass);
    r.item0 = oem;
    return r;
}

class HardwarePage : public testing::Test
{
protected:
    void SetUp() override
    {
        data.wx = &wx;
        page.SetDataPtr(&data);
        page.Create();
    }
    QString text(int id) { return qobject_cast<QLabel *>(page.Control(id))->text(); }
    bool shown(int id) { return !page.Control(id)->isHidden(); }
    bool enabled(int id) { return page.Control(id)->isEnabled(); }
    void identify(const char *modelText, const ReplyVersion &v)
    {
        const ReplyModel m = model(modelText);
        page.ProcessModel(&m);
        page.ProcessVersionMsg(&v);
    }

    testsupport::TempHives hives;
    platform::ScriptedPrompter prompter;
    RecordingInterface wx;
    FakeWxData data;
    CSetupHardwareDlg page;
};

struct IdentityCase
{
    const char *model;
    const char *hardware;
    int code;
    const char *option;
    const char *hardwareShown;
    int waas;
};

TEST_F(HardwarePage, ModelAndHardwareTypeGiveCodeOptionsAndWaas)
{
    const IdentityCase cases[] = {
        { "KX410", "9", 1, "   GPS (WAAS)\n   TILT", "9", 2 },
        { "KX410-2", "2", 1, "   GPS\n   NO TILT", "2", 1 },
        { "KX410", "4", 1, "   NO TILT\n   NO GPS\n   NO COMPASS", "4", 1 },
        { "KX420", "130", 3, "   GPS (WAAS)\n   3D COMPASS\n", "2", 2 },
        { "RM415", "1", 5, "   GPS (WAAS)\n   2D COMPASS\n   Humidity\n", "1", 2 },
        // These models' own table gives no WAAS, but their default requirements do.
        { "NE300F", "72", 12, "", "9", 2 },
        { "N300EF", "8", 13, "", "1", 2 },
        { "NEF300", "16", 11, "", "2", 2 },
        { "YR-812C", "3", 7, "", "3", 2 },
        { "XYZ", "5", 0, "", "5", 2 },
    };
    for (const IdentityCase &c : cases) {
        identify(c.model, version("1.005", c.hardware));
        EXPECT_EQ(page.ModelCodeValue(), c.code) << c.model;
        EXPECT_EQ(text(CSetupHardwareDlg::IdModel), c.model);
        EXPECT_EQ(text(CSetupHardwareDlg::IdOptionText), c.option) << c.model;
        EXPECT_EQ(text(CSetupHardwareDlg::IdHardware), c.hardwareShown) << c.model;
        EXPECT_EQ(page.WaasAvailability(), c.waas) << c.model;
    }
}

TEST_F(HardwarePage, FirmwareOfTheMakersOlderModelsGatesTheFunctionalityButton)
{
    const std::pair<const char *, bool> cases[] = {
        { "1.004", false },
        { "1.005", true },
        { "0.500", true },
        { "0.201", false },
        { "2.000", true },
    };
    for (const auto &[firmware, supported] : cases) {
        identify("KX410", version(firmware, "9"));
        EXPECT_EQ(page.FunctionsSupported(), supported) << firmware;
        EXPECT_EQ(enabled(CSetupHardwareDlg::IdFunction), supported) << firmware;
    }
    // Other models need no particular firmware.
    identify("KX420", version("0.100", "2"));
    EXPECT_TRUE(page.FunctionsSupported());
}

TEST_F(HardwarePage, VersionRowsShowWhatTheSensorReported)
{
    ReplyVersion v = version("1.050", "3", "GPS 2.1", "--C");
    v.pairValid[0] = 3;
    put(v.pairs[0][1], "1.000");
    v.pairValid[1] = 1;
    put(v.pairs[1][0], "1.060");
    v.pairValid[2] = 1;
    put(v.pairs[2][0], "--");
    identify("KX410", v);
    EXPECT_EQ(text(CSetupHardwareDlg::IdFirmware1), "1.050/1.000");
    EXPECT_EQ(page.FirmwareVersion(0), 1050);
    EXPECT_TRUE(shown(CSetupHardwareDlg::IdFirmware2));
    EXPECT_EQ(text(CSetupHardwareDlg::IdFirmware2), "1.060");
    EXPECT_EQ(page.FirmwareVersion(1), 1060);
    EXPECT_FALSE(shown(CSetupHardwareDlg::IdFirmware3)); // "--" without a second text
    EXPECT_FALSE(shown(CSetupHardwareDlg::IdFirmware4));
    EXPECT_TRUE(shown(CSetupHardwareDlg::IdGPS));
    EXPECT_EQ(text(CSetupHardwareDlg::IdGPS), "GPS 2.1");
    EXPECT_FALSE(shown(CSetupHardwareDlg::IdCompass));
    EXPECT_EQ(text(CSetupHardwareDlg::IdOEM), "7");
    // The first version reply asks for the self-test results, once.
    EXPECT_EQ(wx.count("QueryPOST()"), 1);
    page.ProcessVersionMsg(&v);
    EXPECT_EQ(wx.count("QueryPOST()"), 1);
}

TEST_F(HardwarePage, NumberReplyShowsPartAndSerial)
{
    ReplyIdentity r;
    r.flags = 3;
    r.valid = 1;
    put(r.text[0], "Stelvane 200");
    put(r.text[1], "SN-0042");
    page.ProcessNumberMsg(&r);
    EXPECT_EQ(text(CSetupHardwareDlg::IdPart), "Stelvane 200");
    EXPECT_EQ(text(CSetupHardwareDlg::IdSerial), "SN-0042");
}

TEST_F(HardwarePage, SelfTestStatusFeaturesAndDetails)
{
    identify("KX410", version("1.005", "9"));
    T_N2KPOSTRESULT results;
    page.ProcessPOSTMsg(results.result);
    EXPECT_EQ(text(CSetupHardwareDlg::IdPOSTStatus), "--");
    EXPECT_TRUE(shown(CSetupHardwareDlg::IdDetails));
    EXPECT_TRUE(shown(CSetupHardwareDlg::IdRetest)); // NMEA 0183

    results.result[14] = 0; // compass
    results.result[9] = 0; // air temperature
    page.ProcessPOSTMsg(results.result);
    EXPECT_EQ(text(CSetupHardwareDlg::IdPOSTStatus), "PASS");
    EXPECT_EQ(page.Features(), CSetupHardwareDlg::FeatCompass | CSetupHardwareDlg::FeatAirTemp);
    EXPECT_TRUE(enabled(CSetupHardwareDlg::IdOrientation));
    // A fitted compass asks for its calibration record.
    EXPECT_TRUE(wx.called("CompassCalCommand(-1)"));

    results.result[9] = 3;
    results.result[14] = 255;
    page.ProcessPOSTMsg(results.result);
    EXPECT_EQ(text(CSetupHardwareDlg::IdPOSTStatus), "FAIL");
    EXPECT_FALSE(enabled(CSetupHardwareDlg::IdOrientation));
    EXPECT_EQ(page.POSTDlg().GetPOSTStatus(), 3);
}

TEST_F(HardwarePage, RepliesPostedToThePageAreDispatchedByKind)
{
    const ReplyModel m = model("KX420");
    page.Handle().post(WM_INFO_MSG, InModel, reinterpret_cast<intptr_t>(&m));
    platform::pumpMessages();
    T_N2KCOMPASSCAL cal;
    page.Handle().post(WM_INFO_MSG, InCompassCal, reinterpret_cast<intptr_t>(&cal));
    platform::pumpMessages();
    EXPECT_EQ(page.ModelCodeValue(), 3);
    EXPECT_TRUE(page.CompassDataReceived());
}

TEST_F(HardwarePage, OnNmea0183TheSourceComboIsHiddenAndWeatherIsUsed)
{
    EXPECT_FALSE(shown(CSetupHardwareDlg::IdSource));
    EXPECT_EQ(page.SelectedRole(), 6);
    EXPECT_FALSE(enabled(CSetupHardwareDlg::IdNmea2000));
}

// The page on NMEA 2000 with the weather sensor (address 20) as its source. A test opens the page
// itself, after whatever must come before the page is made (other roles' sensors, the locale).
class HardwarePage2000 : public testing::Test
{
protected:
    // Gives the weather role and the roles in `otherSensors` their sensors, then makes the page.
    CSetupHardwareDlg &open(std::initializer_list<std::pair<uint32_t, uint8_t>> otherSensors = {})
    {
        wx.assign(WxRoleWeather, 20);
        for (const auto &[role, address] : otherSensors)
            wx.assign(role, address);
        wx.SetSourceSensor(WxRoleWeather);
        data.wx = &wx;
        CSetupHardwareDlg &page = opened.emplace();
        page.SetDataPtr(&data);
        page.Create();
        return page;
    }

    platform::ScriptedPrompter prompter;
    RecordingInterface wx { WxBus2000 };
    FakeWxData data;
    std::optional<CSetupHardwareDlg> opened;
};

TEST_F(HardwarePage2000, ARoleWithoutSensorIsRefusedAndThePreviousRoleKept)
{
    CSetupHardwareDlg &page = open({ { WxRoleWaterSpeed, 21 } });
    auto *combo = qobject_cast<QComboBox *>(page.Control(CSetupHardwareDlg::IdSource));
    EXPECT_FALSE(combo->isHidden());
    EXPECT_EQ(combo->currentIndex(), 6);
    EXPECT_TRUE(page.Control(CSetupHardwareDlg::IdNmea2000)->isEnabled());

    prompter.answer(platform::MessageAnswer::Ok);
    combo->setCurrentIndex(2);
    page.OnCbnSelchangeHWDevice();
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].text,
        "No Sensor Selected for GPS.\n\nUse Communications/Diagnostics to select sensor.\n\n"
        "Sensor selection NOT Changed.");
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "INVALID SENSOR SELECTION");
    EXPECT_EQ(combo->currentIndex(), 6);
    EXPECT_EQ(page.SelectedRole(), 6);

    // A role with a sensor is taken and asked for its identity.
    wx.clear();
    combo->setCurrentIndex(WxRoleWaterSpeed);
    page.OnCbnSelchangeHWDevice();
    EXPECT_EQ(page.SelectedRole(), int(WxRoleWaterSpeed));
    EXPECT_EQ(wx.GetSourceSensor(), uint32_t(WxRoleWaterSpeed));
    EXPECT_TRUE(wx.called("QueryProductInfo(21)"));
    // The paddle-wheel needs a GPS of the maker's, and there is none.
    EXPECT_FALSE(page.Control(CSetupHardwareDlg::IdCalPaddle)->isEnabled());
}

// With the gateway or the sensor gone, a dialog of the sensor's settings would show what the
// sensor last reported as current, and what is saved there would reach nothing: none opens, and
// the person is told why.
TEST_F(HardwarePage2000, ASettingsDialogOfAnUnreachableSensorTellsSoAndOpensNothing)
{
    const std::pair<const char *, void (CSetupHardwareDlg::*)()> buttons[] = {
        { "Sensor Offsets", &CSetupHardwareDlg::OnBnClickedOffsets },
        { "Sensor Options", &CSetupHardwareDlg::OnBnClickedOptions },
        { "Sensor Orientation", &CSetupHardwareDlg::OnBnClickedOrientation },
        { "NMEA 2000 Settings", &CSetupHardwareDlg::OnBnClickedNmea2000Settings },
    };
    CSetupHardwareDlg &page = open();
    wx.nmea2000.linkUp = false;
    for (const auto &[name, press] : buttons) {
        SCOPED_TRACE(name);
        ModalCloser closer;
        const std::size_t told = prompter.messageBoxes().size();
        (page.*press)();
        EXPECT_TRUE(closer.closed.empty());
        ASSERT_EQ(prompter.messageBoxes().size(), told + 1);
        EXPECT_EQ(prompter.messageBoxes().back().text,
            std::string(name)
                + " currently UNAVAILABLE\n-- Unable to communicate with Stelvane\n\nPlease "
                  "check your connection");
        EXPECT_EQ(prompter.messageBoxes().back().caption, "Communication Error");
    }
}

T_N2KPGNENABLES pgnTable(std::initializer_list<T_N2KPGNENABLE> rows)
{
    T_N2KPGNENABLES table;
    int i = 0;
    for (const T_N2KPGNENABLE &row : rows)
        table.entry[i++] = row;
    return table;
}

TEST_F(HardwarePage2000, PgnListsAreTakenAndOnlyChangedAccessibleSettingsAreSent)
{
    CSetupHardwareDlg &page = open({ { WxRoleWind, 20 } }); // the same sensor serves two roles

    const T_N2KPGNENABLES table = pgnTable({
        { 130306, 0, 0x22, 1000, 1000, 0x33 }, { 130945, -1, 0x77, 100, 100, 0x33 }, // not offered
        { 130311, -1, 0x55, 500, 500, 0x00 }, { 0, 0, 0, 0, 0, 0 },
        { 127250, -1, 0x22, 100, 100, 0x33 }, // after the end
    });
    // Answer each list request as the sensor would.
    wx.nmea2000.onCall = [&](const std::string &call) {
        if (call.rfind("QueryPgnSettings", 0) == 0)
            page.Handle().post(WM_ENABLE_MSG, EnTable, reinterpret_cast<intptr_t>(&table));
    };
    EXPECT_TRUE(page.RequestPgns(WxRoleWeather, 2));
    const auto &list = page.PgnList(WxRoleWeather);
    EXPECT_EQ(list[0].pgn, 130306u);
    EXPECT_EQ(list[0].subId, 0);
    EXPECT_EQ(list[1].pgn, 130311u);
    EXPECT_EQ(list[2].pgn, 0u);

    // Changed: the first (both settings open) and the second (nothing open: nothing sent).
    auto &editable = const_cast<std::array<CSetupHardwareDlg::PgnSetting, 50> &>(list);
    editable[0].modified = 1;
    editable[0].priority = 0x23;
    editable[0].interval = 2000;
    editable[1].modified = 1;
    wx.clear();
    page.SavePGNs();
    EXPECT_TRUE(wx.called("SetPgnPriority(20,130306,3,0)"));
    EXPECT_TRUE(wx.called("SetPgnRate(20,130306,2000,0,65535)"));
    EXPECT_EQ(wx.count("SetPgnPriority(20,130306,3,0)"), 1); // the wind role repeats the sensor
    EXPECT_EQ(list[0].modified, 0);
    EXPECT_EQ(list[1].modified, 1);
}

TEST_F(HardwarePage, SentenceTablesOfAllThreeKindsBeforeTheSentenceDialog)
{
    T_WX0183_ENABLES table;
    table.count = 1;
    std::strcpy(table.record[0].name, "MDA");
    table.record[0].flags = 1;
    table.record[0].interval = 20;
    identify("KX410", version("1.005", "9"));
    wx.nmea0183.onQuery = nullptr;
    // Each request is answered by the next pump.
    int answered = 0;
    QObject context;
    platform::DebugOutputCapture capture;
    const uint32_t timer = platform::startThreadTimer(10, [&](uint32_t) {
        if (wx.count("QueryEnables()") > answered) {
            ++answered;
            page.Handle().post(WM_ENABLE_MSG, EnTable, reinterpret_cast<intptr_t>(&table));
        }
    });
    ModalCloser closer;
    page.OnBnClickedFunction();
    platform::stopThreadTimer(timer);
    ASSERT_EQ(closer.closed.size(), 1u);
    EXPECT_NE(dynamic_cast<CSetupFunctionDlg *>(closer.closed[0]), nullptr);
    EXPECT_EQ(answered, 3);
    EXPECT_TRUE(page.FunctionDataGathered());
    EXPECT_TRUE(wx.called("LoadEnables(2)"));
    EXPECT_TRUE(wx.called("LoadEnables(1)"));
    for (int kind = 1; kind <= 3; ++kind)
        EXPECT_EQ(page.SentenceTable(kind).count, 1) << kind;
    EXPECT_TRUE(capture.contains("NIMBREL Sentence #0 (MDA) is Enabled at 20\n"));
    EXPECT_EQ(prompter.messageBoxes().size(), 0u);
}

TEST_F(HardwarePage, AskingForThePcSentencesClearsTheOrientationDialogsCopy)
{
    T_WX0183_ENABLES table;
    table.count = 1;
    std::strcpy(table.record[0].name, "MDA");
    wx.nmea0183.onQuery = nullptr;
    const auto copied = [&] { return page.OrientationDlg().pitchRollDlg().sentences().count; };
    // Each way of starting the PC table afresh clears the copy that an earlier table left.
    const std::function<void()> restarts[] = {
        [&] { page.RequestSentences(1, 0); },
        [&] { page.InitializeSensor(); },
    };
    for (const auto &restart : restarts) {
        page.RequestSentences(1, 0);
        page.ProcessSentences(&table);
        ASSERT_EQ(copied(), 1);
        restart();
        EXPECT_EQ(copied(), 0);
    }
}

TEST_F(HardwarePage, RestoreFactoryDefaultsAsksFirstThenResetsAndResendsTheSentences)
{
    prompter.answer(platform::MessageAnswer::Cancel);
    page.OnBnClickedDefaults();
    EXPECT_FALSE(wx.called("ResetEE()"));
    prompter.answer(platform::MessageAnswer::Ok);
    data.enables.count = 1;
    std::strcpy(data.enables.record[0].name, "GGA");
    page.OnBnClickedDefaults();
    EXPECT_EQ(prompter.messageBoxes()[1].caption, "CONFIRM RESET");
    EXPECT_TRUE(wx.called("ResetEE()"));
    EXPECT_TRUE(wx.called("EnableSentence(sentence)"));
}

TEST_F(HardwarePage, TheButtonsOpenTheirDialogs)
{
    ModalCloser closer;
    page.OnBnClickedCompass();
    page.OnBnClickedPaddle();
    page.OnBnClickedOffsets();
    page.OnBnClickedNmea2000Settings();
    page.OnBnClickedOptions();
    page.OnBnClickedOrientation();
    ASSERT_EQ(closer.closed.size(), 6u);
    EXPECT_NE(dynamic_cast<CCalCompassDlg *>(closer.closed[0]), nullptr);
    EXPECT_NE(dynamic_cast<CCalPaddleDlg *>(closer.closed[1]), nullptr);
    EXPECT_NE(dynamic_cast<CSetupOffsetDlg *>(closer.closed[2]), nullptr);
    EXPECT_NE(dynamic_cast<CSetup2000Dlg *>(closer.closed[3]), nullptr);
    EXPECT_NE(dynamic_cast<CSetupOptionsDlg *>(closer.closed[4]), nullptr);
    EXPECT_NE(dynamic_cast<CSetupOrientationDlg *>(closer.closed[5]), nullptr);
}

// A second press of a dialog button, handled while the first press still gets its dialog ready
// (asking the sensor) or while that dialog is open, opens nothing: one dialog, got ready once.
TEST_F(HardwarePage, ASecondPressOfADialogButtonOpensNothing)
{
    const std::pair<const char *, void (CSetupHardwareDlg::*)()> buttons[] = {
        { "options", &CSetupHardwareDlg::OnBnClickedOptions },
        { "NMEA 2000 settings", &CSetupHardwareDlg::OnBnClickedNmea2000Settings },
        { "offsets", &CSetupHardwareDlg::OnBnClickedOffsets },
        { "compass", &CSetupHardwareDlg::OnBnClickedCompass },
        { "paddle", &CSetupHardwareDlg::OnBnClickedPaddle },
        { "orientation", &CSetupHardwareDlg::OnBnClickedOrientation },
    };
    // The sensor answers nothing; its seconds pass twenty times faster.
    platform::FakeClock clock;
    platform::ScopedClock useIt(clock);
    const uint32_t ticks = platform::startThreadTimer(5, [&](uint32_t) { clock.advance(100); });
    for (const auto &[name, press] : buttons) {
        SCOPED_TRACE(name);
        ModalCloser closer;
        int pressedAgain = 0;
        const uint32_t again = platform::startThreadTimer(1, [&](uint32_t) {
            if (pressedAgain++ == 0)
                (page.*press)();
        });
        (page.*press)();
        platform::stopThreadTimer(again);
        EXPECT_GE(pressedAgain, 1);
        EXPECT_EQ(closer.closed.size(), 1u);
    }
    platform::stopThreadTimer(ticks);
}

// The sensor repeats its report (unasked, or answering a second request), and its model may be
// handled after the version of the same report: inside a pump of the version handler, or with the
// version handled inside the re-request that an unasked model starts. The firmware must survive a
// model of the sensor already shown; another sensor's model still clears it.
TEST_F(HardwarePage, AModelOfTheShownSensorKeepsItsFirmwareAnotherSensorsClearsIt)
{
    struct Case
    {
        const char *name;
        const char *model;
        bool versionAfterModel; // posted together, as the sheet relays one report
        const char *firmware;
    };
    const Case cases[] = {
        { "the same model again, no version after it", "KX410", false, "1.005" },
        { "the same model, its version handled inside the re-request", "KX410", true, "1.006" },
        { "another model, no version after it", "KX420", false, "--" },
    };
    for (const Case &c : cases) {
        page.InitializeSensor();
        identify("KX410", version("1.005", "9"));
        ASSERT_EQ(text(CSetupHardwareDlg::IdFirmware1), "1.005") << c.name;
        const ReplyModel m = model(c.model);
        const ReplyVersion v = version("1.006", "9");
        page.Handle().post(WM_INFO_MSG, InModel, reinterpret_cast<intptr_t>(&m));
        if (c.versionAfterModel)
            page.Handle().post(WM_INFO_MSG, InVersion, reinterpret_cast<intptr_t>(&v));
        platform::pumpMessages();
        EXPECT_EQ(text(CSetupHardwareDlg::IdModel).toStdString(), c.model) << c.name;
        EXPECT_EQ(text(CSetupHardwareDlg::IdFirmware1).toStdString(), c.firmware) << c.name;
    }
}

// Applying new communications settings forgets the sensor: even the same model then shows no
// firmware until the sensor reports it again.
TEST_F(HardwarePage, AfterApplyingSettingsTheSameModelShowsNoStaleFirmware)
{
    identify("KX410", version("1.005", "9"));
    page.Handle().send(WM_BROADCAST_MSG, BcApplyingChanges, 0);
    page.Handle().send(WM_BROADCAST_MSG, BcResetRecords, 0);
    const ReplyModel m = model("KX410");
    page.Handle().send(WM_INFO_MSG, InModel, reinterpret_cast<intptr_t>(&m));
    EXPECT_EQ(text(CSetupHardwareDlg::IdModel), "KX410");
    EXPECT_EQ(text(CSetupHardwareDlg::IdFirmware1), "--");
}

void putSentence(T_WX0183_ENABLES &table, const char *name, bool enabled)
{
    EN_SENTENCE_T &r = table.record[table.count++];
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.flags = enabled ? EN_SENTENCE_T::Enabled : 0;
    r.interval = 100;
}

struct UnaskedModelCase
{
    const char *name;
    // The model sentence in the program's own set: absent, switched off, switched on.
    std::optional<bool> ownSet;
    // The page has switched the sensor to its factory set, which sends the model sentence.
    bool factorySet;
    bool restart;
};

const UnaskedModelCase kUnaskedModelCases[] = {
    { "no model sentence in the program's set", std::nullopt, false, true },
    { "the model sentence switched off", false, false, true },
    { "the model sentence switched on", true, false, false },
    { "the sensor sending its factory set with the model sentence", false, true, false },
};

// A model reply that no request asked for means that the sensor restarted, and the page asks it
// again; not when the sentence set the sensor sends has it send its model now and then.
TEST_F(HardwarePage, AnUnaskedModelReplyMeansARestartUnlessTheSentenceSetAsksForIt)
{
    const ReplyModel m = model("KX410");
    for (const UnaskedModelCase &c : kUnaskedModelCases) {
        SCOPED_TRACE(c.name);
        page.InitializeSensor();
        data.enables = T_WX0183_ENABLES {};
        putSentence(data.enables, "GGA", true);
        if (c.ownSet)
            putSentence(data.enables, "MDL", *c.ownSet);
        if (c.factorySet) {
            page.RequestSentences(3, 0);
            T_WX0183_ENABLES factory {};
            putSentence(factory, "MDL", true);
            page.ProcessSentences(&factory);
        }
        page.RequestData(1);
        EXPECT_EQ(page.RequestCounter(), 1);
        page.Handle().send(WM_INFO_MSG, InModel, reinterpret_cast<intptr_t>(&m));
        EXPECT_EQ(page.RequestCounter(), 0);
        wx.clear();
        page.Handle().send(WM_INFO_MSG, InModel, reinterpret_cast<intptr_t>(&m));
        EXPECT_EQ(wx.called("QueryInfo()"), c.restart);
        EXPECT_EQ(page.RequestCounter(), c.restart ? 1 : 0);
        while (page.RequestCounter() > 0)
            page.Handle().send(WM_INFO_MSG, InModel, reinterpret_cast<intptr_t>(&m));
    }
}

// Opens and closes the page as its sheet does.
struct PageOpening : CSetupHardwareDlg
{
    static void open(CSetupHardwareDlg &page) { (page.*&PageOpening::OnInitDialog)(); }
    static void close(CSetupHardwareDlg &page) { (page.*&PageOpening::OnDestroy)(); }
};

// What the page shows of the sensor: its identity, numbers, versions and self-test status.
struct SensorShown
{
    std::string model, part, serial, firmware, post;
    bool operator==(const SensorShown &) const = default;
};

void PrintTo(const SensorShown &s, std::ostream *os)
{
    *os << "model " << s.model << ", part " << s.part << ", serial " << s.serial << ", firmware "
        << s.firmware << ", self-test " << s.post;
}

// With the link down, the page shows nothing of the sensor as current.
class HardwarePageLinkDown : public HardwarePage
{
protected:
    void SetUp() override
    {
        HardwarePage::SetUp();
        PageOpening::open(page);
        identify("KX410", version("1.005", "9"));
        page.ProcessNumberMsg(&numbers);
        results.result[9] = 0;
        page.ProcessPOSTMsg(results.result);
        ASSERT_NE(shownNow(), kNothing);
    }
    void TearDown() override { PageOpening::close(page); }
    SensorShown shownNow()
    {
        return { text(CSetupHardwareDlg::IdModel).toStdString(),
            text(CSetupHardwareDlg::IdPart).toStdString(),
            text(CSetupHardwareDlg::IdSerial).toStdString(),
            text(CSetupHardwareDlg::IdFirmware1).toStdString(),
            text(CSetupHardwareDlg::IdPOSTStatus).toStdString() };
    }
    bool nothingShown() { return shownNow() == kNothing; }
    // Waits until the page's link watch has looked at the link once more.
    bool linkWatchTicked()
    {
        auto *watch = page.findChild<QTimer *>(QStringLiteral("linkWatch"));
        if (!watch)
            return false;
        bool ticked = false;
        const QMetaObject::Connection c
            = QObject::connect(watch, &QTimer::timeout, [&] { ticked = true; });
        const bool came = platform::pumpUntil([&] { return ticked; }, 10000);
        QObject::disconnect(c);
        return came;
    }

    static inline const SensorShown kNothing { "----", "----", "----", "--", "--" };
    ReplyIdentity numbers = [] {
        ReplyIdentity r;
        r.valid = 1;
        put(r.text[0], "Stelvane 200");
        put(r.text[1], "SN-0042");
        return r;
    }();
    T_N2KPOSTRESULT results;
};

TEST_F(HardwarePageLinkDown, WhatTheSensorToldIsClearedOnceThePageIsNoLongerBusy)
{
    page.Handle().send(WM_BROADCAST_MSG, BcSearchStarts, 0);
    wx.nmea0183.commStatus = false;
    ASSERT_TRUE(linkWatchTicked());
    EXPECT_NE(shownNow(), kNothing) << "cleared while the page was busy";
    page.Handle().send(WM_BROADCAST_MSG, BcSearchEnds, 0);
    EXPECT_TRUE(platform::pumpUntil([&] { return nothingShown(); }, 10000))
        << "the link went while the page was busy: the sensor still shows";
}

// A reply read before the link went and handled after it shows nothing of the sensor that is gone,
// not even until the page next looks at the link.
TEST_F(HardwarePageLinkDown, AReplyHandledAfterTheLinkWentShowsNothing)
{
    const std::pair<const char *, std::function<void()>> replies[] = {
        { "part and serial numbers", [&] { page.ProcessNumberMsg(&numbers); } },
        { "self-test", [&] { page.ProcessPOSTMsg(results.result); } },
        { "model and version", [&] { identify("KX410", version("1.005", "9")); } },
    };
    wx.nmea0183.commStatus = false;
    ASSERT_TRUE(platform::pumpUntil([&] { return nothingShown(); }, 10000))
        << "the sensor still shows once the link went";
    for (const auto &[name, handle] : replies) {
        handle();
        EXPECT_EQ(shownNow(), kNothing) << "after the " << name << " reply";
    }
}

// The Sensor Orientation button follows one rule on either bus: once the sensor is gone (the
// instrument's port on NMEA 0183, the gateway on NMEA 2000) and the page has cleared what it
// showed, the button is offered as Sensor Options' and Sensor Offsets' are, also after the page
// enabled its windows again (as after a dialog it ran), and its press tells that the sensor cannot
// be reached.
TEST(HardwarePageOrientationButton, OfferedAndToldAlikeOnEitherBusOnceTheSensorIsGone)
{
    for (const int bus : { WxBus0183, WxBus2000 }) {
        SCOPED_TRACE(bus == WxBus0183 ? "NMEA 0183" : "NMEA 2000");
        platform::ScriptedPrompter prompter;
        RecordingInterface wx(bus);
        if (bus == WxBus2000) {
            wx.assign(WxRoleWeather, 20);
            wx.SetSourceSensor(WxRoleWeather);
        }
        FakeWxData data;
        data.wx = &wx;
        CSetupHardwareDlg page;
        page.SetDataPtr(&data);
        page.Create();
        PageOpening::open(page);
        T_N2KPOSTRESULT results;
        results.result[14] = 0; // a compass, passed
        results.result[9] = 0; // air temperature, passed
        page.ProcessPOSTMsg(results.result);
        QWidget *button = page.Control(CSetupHardwareDlg::IdOrientation);
        const auto postShown = [&] {
            return qobject_cast<QLabel *>(page.Control(CSetupHardwareDlg::IdPOSTStatus))->text();
        };
        ASSERT_EQ(postShown(), "PASS");
        EXPECT_TRUE(button->isEnabled());

        wx.nmea0183.linkUp = wx.nmea0183.commStatus = false;
        wx.nmea2000.linkUp = false;
        ASSERT_TRUE(platform::pumpUntil([&] { return postShown() == "--"; }, 10000))
            << "the page did not clear the sensor that is gone";
        page.EnableWindows(false);
        page.EnableWindows(true);
        EXPECT_TRUE(button->isEnabled()) << "greyed once the sensor is gone";

        const size_t told = prompter.messageBoxes().size();
        static_cast<QPushButton *>(button)->click();
        ASSERT_EQ(prompter.messageBoxes().size(), told + 1) << "the press told nothing";
        EXPECT_EQ(prompter.messageBoxes().back().text,
            "Sensor Orientation currently UNAVAILABLE\n-- Unable to communicate with Stelvane\n\n"
            "Please check your connection");
        PageOpening::close(page);
    }
}

} // namespace

TEST_F(HardwarePage2000, EditsInThePgnDialogReachTheirOwnPgnsWhateverTheSensorsOrder)
{
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    CSetupHardwareDlg &page = open();

    // The sensor lists 130311 first; the dialog shows its rows sorted, 130306 first.
    const T_N2KPGNENABLES table = pgnTable({
        { 130311, -1, 0x55, 500, 500, 0x11 },
        { 130306, -1, 0x22, 1000, 1000, 0x11 },
    });
    wx.nmea2000.onCall = [&](const std::string &call) {
        if (call.rfind("QueryPgnSettings", 0) == 0)
            page.Handle().post(WM_ENABLE_MSG, EnTable, reinterpret_cast<intptr_t>(&table));
    };
    ASSERT_TRUE(page.RequestPgns(WxRoleWeather, 2));
    for (uint32_t pgn : { 130306u, 130311u }) {
        PGN_HELP_T help;
        help.pgn = pgn;
        help.size = 8;
        help.title = std::to_string(pgn);
        wx.nmea2000.pgnHelps[pgn] = help;
    }

    bool edited = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dlg = dynamic_cast<CSetupFunction2kDlg *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        poll.stop();
        CSetupFunction2kDev *tab = dlg->page(CSetupFunction2kDlg::Weather);
        CSetupFunction2kPgns *rows = tab ? tab->list() : nullptr;
        if (rows && rows->label(0)->text().startsWith("130306")) {
            QLineEdit *interval = rows->intervalEdit(0);
            interval->setFocus();
            interval->selectAll();
            interval->insert(QStringLiteral("2.00"));
            edited = true;
            // The row reports the change to the dialog through its message queue.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
        for (QPushButton *button : dlg->findChildren<QPushButton *>())
            if (button->text() == "Save")
                button->click();
    });
    poll.start(5);
    wx.clear();
    // The dialog's Save sends the edits before it closes.
    const int result = page.OpenPgnSetup();
    ASSERT_TRUE(edited);
    ASSERT_EQ(result, QDialog::Accepted);
    QLocale::setDefault(before);

    std::vector<std::string> sent;
    for (const std::string &call : wx.calls())
        if (call.rfind("SetPgn", 0) == 0)
            sent.push_back(call);
    EXPECT_EQ(sent,
        (std::vector<std::string> {
            "SetPgnPriority(20,130306,2,255)", "SetPgnRate(20,130306,2000,255,65535)" }));
}
