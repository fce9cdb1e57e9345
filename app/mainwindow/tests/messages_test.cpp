// CWxData and the replies and broadcast codes between the main window and the setup sheet.
#include "mainwindowtestsupport.h"

#include "app/comms/interfacedlg.h"
#include "app/mainwindow/readouttexts.h"
#include "registrytestsupport.h"
#include "stationif/wxregistry.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mwtest;

namespace {

// Calls the dialog's Notify methods and its broadcast handler, then checks the messages that reach
// a spy window put in place of the setup sheet, as well as the records, flags, title and log the
// dialog keeps. A test first calls openSheet, then sets copyBytes to the size of the record it
// expects, and only then makes the call, because the spy asks for the size while the message
// arrives. Replies are sent, so they can be read straight after the call; unhandled broadcast
// codes are posted and need pumpMessages first. The parameterised fixtures build on the same base
// and run one table row per test.
class Messages : public testing::Test
{
protected:
    void SetUp() override
    {
        // The same size is given for every message, so a test that reads bytes must trigger
        // replies of one record type or look only at those that fit copyBytes.
        spy.sizeOf = [this](uint32_t, uintptr_t) { return copyBytes; };
    }
    void openSheet() { dlg.SetupWindow() = spy.target.handle(); }
    // Copies the record out of the captured bytes instead of casting their address, so alignment
    // does not matter; T must be trivially copyable. The at() call throws when fewer messages
    // arrived than the test expects.
    template <class T> T bytesAs(size_t i) const
    {
        T value {};
        EXPECT_GE(spy.received.at(i).bytes.size(), sizeof(T));
        std::memcpy(&value, spy.received.at(i).bytes.data(), sizeof(T));
        return value;
    }

    // Declared before dlg, which is built from it and so must be destroyed first.
    Log log;
    TestDlg dlg { log };
    SetupSpy spy;
    // Stays 0 for messages whose lParam is a plain number and not the address of a record.
    size_t copyBytes = 0;
};

TEST_F(Messages, NothingIsSentWithoutASheetButTheValuesUpdate)
{
    dlg.NotifyAttPitchD(3);
    dlg.NotifyWaterTempC(14);
    dlg.NotifyGPSSogKts(6);
    // The 7 has the low three bits set, so all three offsets count as present.
    T_N2KOFFSETS offsets { 7, { 1, 2, 3 } };
    dlg.NotifyOffsetAttitude(&offsets);
    EXPECT_TRUE(spy.received.empty());
    EXPECT_EQ(dlg.Records().pitch.current, 3);
    EXPECT_EQ(dlg.Records().waterTemp.value, 14);
    EXPECT_EQ(dlg.Records().gps.sogKts, 6);
}

struct MeasuredCase
{
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture; each one repeats its
    // number, which must match the value field.
    void (*notify)(CNimbrelDlg &);
    uint32_t message;
    uintptr_t wParam;
    double value;
};

// Pitch, roll, water temperature and depth share one message number and differ in wParam, while
// speed over ground has a message of its own. The values are compared without tolerance, so a unit
// conversion on the way would fail the test.
const MeasuredCase kMeasuredCases[] = {
    { "Pitch", [](CNimbrelDlg &d) { d.NotifyAttPitchD(-2.5); }, WM_MEASUREDDATA_MSG, MdPitch,
        -2.5 },
    { "Roll", [](CNimbrelDlg &d) { d.NotifyAttRollD(4.25); }, WM_MEASUREDDATA_MSG, MdRoll, 4.25 },
    { "WaterTemp", [](CNimbrelDlg &d) { d.NotifyWaterTempC(17.5); }, WM_MEASUREDDATA_MSG,
        MdWaterTemp, 17.5 },
    { "Depth",
        [](CNimbrelDlg &d) {
            // Only the depth bit is set. With the offset bit as well, the same call would send a
            // second message and break the check for exactly one.
            T_N2KWATERDEPTH depth;
            depth.validBits = T_N2KWATERDEPTH::DepthValid;
            depth.depthFeet = 32.5;
            d.NotifyWaterDepth(&depth);
        },
        WM_MEASUREDDATA_MSG, MdDepth, 32.5 },
    { "Sog", [](CNimbrelDlg &d) { d.NotifyGPSSogKts(6.5); }, WM_SPEED_MSG, SpSog, 6.5 },
};

class MeasuredMessage : public Messages, public testing::WithParamInterface<MeasuredCase>
{
};

TEST_P(MeasuredMessage, CarriesTheValueAsADouble)
{
    const auto &c = GetParam();
    openSheet();
    copyBytes = sizeof(double);
    c.notify(dlg);
    ASSERT_EQ(spy.received.size(), 1u);
    EXPECT_EQ(spy.received[0].message, c.message);
    EXPECT_EQ(spy.received[0].wParam, c.wParam);
    EXPECT_EQ(bytesAs<double>(0), c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, MeasuredMessage, testing::ValuesIn(kMeasuredCases),
    [](const auto &info) { return std::string(info.param.name); });

// The 5 is binary 101, so offsets 0 and 2 are present and arrive as 11 and 33. The middle bit is
// clear, so its 22 must not get through: 999999 takes its place.
TEST_F(Messages, AttitudeOffsetsOfMissingValuesAre999999)
{
    openSheet();
    copyBytes = sizeof(ReplyAttitudeOffsets);
    T_N2KOFFSETS offsets { 5, { 11, 22, 33 } };
    dlg.NotifyOffsetAttitude(&offsets);
    ASSERT_EQ(spy.received.size(), 1u);
    EXPECT_EQ(spy.received[0].message, WM_OFFSET_MSG);
    EXPECT_EQ(spy.received[0].wParam, OfAttitude);
    const auto reply = bytesAs<ReplyAttitudeOffsets>(0);
    EXPECT_EQ(reply.offset[0], 11);
    EXPECT_EQ(reply.offset[1], 999999);
    EXPECT_EQ(reply.offset[2], 33);
}

struct DepthCase
{
    const char *name;
    // Bit 1 stands for the depth and bit 2 for the offset, so 3 asks for both messages.
    uint32_t validBits;
    double offsetMetres;
    // Packing both numbers into one lets a single comparison cover them; it needs wParam codes
    // below 256, or they would run into the message number.
    std::vector<uintptr_t> expected; // message << 8 | wParam, in order
    // The offset goes out as whole thousandths of a metre: -0.7 becomes -700, and 0.0125 becomes
    // 12, the half not being rounded up. It is 0 in the rows that send no offset, where it is not
    // compared.
    int32_t offset;
};

const DepthCase kDepthCases[] = {
    { "DepthOnly", 1, 0.5, { (WM_MEASUREDDATA_MSG << 8) | MdDepth }, 0 },
    { "OffsetOnly", 2, 0.0125, { (WM_OFFSET_MSG << 8) | OfDepth }, 12 },
    { "Both", 3, -0.7, { (WM_MEASUREDDATA_MSG << 8) | MdDepth, (WM_OFFSET_MSG << 8) | OfDepth },
        -700 },
    { "Neither", 0, 1.0, {}, 0 },
};

class DepthReply : public Messages, public testing::WithParamInterface<DepthCase>
{
};

TEST_P(DepthReply, SendsWhatItsFlagsSay)
{
    const auto &c = GetParam();
    openSheet();
    // Sized for the offset reply. The depth reply is a double, so its capture is cut short and the
    // loop compares only its codes.
    copyBytes = sizeof(int32_t);
    T_N2KWATERDEPTH depth;
    depth.validBits = c.validBits;
    depth.depthFeet = 10;
    depth.offsetMetres = c.offsetMetres;
    dlg.NotifyWaterDepth(&depth);
    ASSERT_EQ(spy.received.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ((spy.received[i].message << 8) | spy.received[i].wParam, c.expected[i]);
        if (spy.received[i].message == WM_OFFSET_MSG) {
            EXPECT_EQ(bytesAs<int32_t>(i), c.offset);
        }
    }
    // Expected in all four rows, even in the one that sends nothing: the alarm step does not
    // depend on the valid bits.
    EXPECT_TRUE(std::find(log.begin(), log.end(), "Alarm 0") != log.end());
}

INSTANTIATE_TEST_SUITE_P(Cases, DepthReply, testing::ValuesIn(kDepthCases),
    [](const auto &info) { return std::string(info.param.name); });

// The code itself is the lParam, so copyBytes stays 0. The -7 shows that the sign survives the
// widening to a pointer-sized integer; passed through an unsigned 32-bit value it would arrive as
// 4294967289 on a 64-bit build.
TEST_F(Messages, FormatCodesTravelInLParam)
{
    openSheet();
    dlg.NotifyFormatCodeApp(0x1234);
    dlg.NotifyFormatCodeEE(-7);
    ASSERT_EQ(spy.received.size(), 2u);
    EXPECT_EQ(spy.received[0].wParam, InFormatApp);
    EXPECT_EQ(spy.received[0].lParam, 0x1234);
    EXPECT_EQ(spy.received[1].wParam, InFormatEE);
    EXPECT_EQ(spy.received[1].lParam, -7);
}

TEST_F(Messages, TemperatureOffsetsLayout)
{
    openSheet();
    copyBytes = sizeof(ReplyTemperatureOffsets);
    // The upper four bits of 0xF6 are dropped and 6 arrives. Bit 0 is clear in 6, yet slot 0 still
    // carries -100: unlike the attitude reply, this one passes values on unchanged and leaves it
    // to the reader to look at the flags.
    T_N2KOFFSETS offsets { 0xF6, { -100, 200, 300 } };
    dlg.NotifyOffsetTemperature(&offsets);
    const auto reply = bytesAs<ReplyTemperatureOffsets>(0);
    EXPECT_EQ(reply.flags, 6);
    EXPECT_EQ(reply.slot[0].value, -100);
    EXPECT_EQ(reply.slot[1].value, 200);
    EXPECT_EQ(reply.slot[2].value, 300);
    EXPECT_EQ(reply.slot[2].unused, 0);
}

// The first half must leave the spy empty, since the second half reads message 0 as the water
// speed sent after simulation was switched off.
TEST_F(Messages, WaterSpeedAndSogAreNotSentWhileSimulating)
{
    openSheet();
    dlg.m_simulating = true;
    dlg.NotifyWaterSpeedKts(3, 9);
    dlg.NotifyGPSSogKts(4);
    EXPECT_TRUE(spy.received.empty());
    dlg.m_simulating = false;
    copyBytes = sizeof(ReplyWaterSpeed);
    dlg.NotifyWaterSpeedKts(3.5, 9);
    const auto reply = bytesAs<ReplyWaterSpeed>(0);
    EXPECT_EQ(reply.sequenceId, 9);
    EXPECT_EQ(reply.knots, 3.5);
}

TEST_F(Messages, BootLoaderInfoWithoutRecordIsNotSent)
{
    openSheet();
    // A result code alone is not enough to send a reply; the null record stops it.
    dlg.NotifyBootLoaderInfo(-3, nullptr);
    EXPECT_TRUE(spy.received.empty());
    copyBytes = sizeof(ReplyBootInfo);
    T_N2KBOOTINFO info {};
    // One byte value throughout makes any position checkable, and byte 47 of the reply shows that
    // the copy reaches that far.
    std::memset(static_cast<void *>(&info), 0x5A, sizeof info);
    dlg.NotifyBootLoaderInfo(-3, &info);
    const auto reply = bytesAs<ReplyBootInfo>(0);
    EXPECT_EQ(reply.result, -3);
    EXPECT_EQ(reply.info[47], 0x5A);
}

TEST_F(Messages, SentenceEnablesMarkTheReportedIdentity)
{
    openSheet();
    copyBytes = sizeof(T_WX0183_ENABLES);
    T_WX0183_ENABLES table {};
    table.count = 3;
    // Must come before the notify call. The table goes in with its flags zeroed, so bit 0 of the
    // reply can only come from the dialog.
    dlg.SetSensorItem2Reported(true);
    dlg.NotifySettingsEnable(&table);
    const auto reply = bytesAs<T_WX0183_ENABLES>(0);
    EXPECT_EQ(reply.count, 3);
    EXPECT_EQ(reply.flags & 1, 1u);
}

// A page that pumps messages while it reads its record sees its own copy, even when the next
// reply of the same kind arrives meanwhile.
TEST_F(Messages, EachReplyCarriesItsOwnCopy)
{
    // The inner call finishes first, so its 999 is recorded before the outer 123.
    std::vector<int32_t> seenAfterNested;
    bool nested = false;
    platform::MessageTarget sheet([&](uint32_t, uintptr_t, intptr_t lParam) {
        const auto *reply = reinterpret_cast<const ReplyAltitude *>(lParam);
        // Set before the inner call, otherwise the handler would call itself without end.
        if (!nested) {
            nested = true;
            dlg.NotifySettingsAltitude(999, 0, 0);
        }
        // Read only after the inner reply has come and gone. If lParam pointed at the dialog's own
        // m_replies, the outer call would see 999 here too.
        seenAfterNested.push_back(reply->altitude);
        return intptr_t(0);
    });
    dlg.SetupWindow() = sheet.handle();
    dlg.NotifySettingsAltitude(123, 1, 2);
    ASSERT_EQ(seenAfterNested.size(), 2u);
    EXPECT_EQ(seenAfterNested[0], 999);
    EXPECT_EQ(seenAfterNested[1], 123);
    // The dialog's stored reply does follow the latest call, which is why the sheet needs a
    // separate copy.
    EXPECT_EQ(dlg.m_replies.altitude.altitude, 999);
}

TEST_F(Messages, PassthruNoticeCarriesPgnAndSource)
{
    openSheet();
    dlg.NotifyPgnPassthru(0x1234517, 130306, 0, 0, nullptr);
    ASSERT_EQ(spy.received.size(), 1u);
    EXPECT_EQ(spy.received[0].message, WM_PASSTHRU_MSG);
    // Only the low byte of the identifier, 0x17 of 0x1234517, is kept as the source, with the
    // group number above it: 130306 * 256 + 23 = 33358359.
    EXPECT_EQ(spy.received[0].lParam, (intptr_t(130306) << 8) | 0x17);
}

// --- CWxData -------------------------------------------------------------------------------------

struct UnitsCase
{
    const char *name;
    // Selects the setting to report: 0 temperature, 1 speed, 2 pressure, 3 distance. Other
    // numbers, negative ones included, give -1.
    int type;
    int temperatureUnits, speedUnits, pressureUnits, distanceUnits;
    int expected;
};

// Temperature is 1 in nearly every row, so a lookup that read the wrong setting would show in rows
// such as Knots, which expects 0. Out-of-range settings differ by kind: speed 7 falls back to 0,
// pressure 5 becomes 2 and distance 7 comes back as it is.
const UnitsCase kUnitsCases[] = {
    { "Fahrenheit", 0, 1, 0, 0, 0, 1 },
    { "Celsius", 0, 0, 0, 0, 0, 0 },
    { "Knots", 1, 1, 0, 0, 0, 0 },
    { "MilesPerHour", 1, 1, 1, 0, 0, 1 },
    { "KilometresPerHour", 1, 1, 2, 0, 0, 2 },
    { "MetresPerSecond", 1, 1, 3, 0, 0, 3 },
    { "UnknownSpeedShownInKnots", 1, 1, 7, 0, 0, 0 },
    { "InchesOfMercury", 2, 1, 0, 0, 0, 0 },
    { "Millibars", 2, 1, 0, 1, 0, 1 },
    { "OtherPressure", 2, 1, 0, 5, 0, 2 },
    { "DistanceAsStored", 3, 1, 0, 0, 7, 7 },
    { "UnknownType", 7, 1, 0, 0, 0, -1 },
    { "NegativeType", -1, 1, 0, 0, 0, -1 },
};

class Units : public Messages, public testing::WithParamInterface<UnitsCase>
{
};

TEST_P(Units, FromTheKnobsAndPreferences)
{
    const auto &c = GetParam();
    dlg.m_temperatureUnits = c.temperatureUnits;
    dlg.m_speedUnits = c.speedUnits;
    dlg.m_pressureUnits = c.pressureUnits;
    dlg.m_distanceUnits = c.distanceUnits;
    EXPECT_EQ(dlg.GetUnits(c.type), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Units, testing::ValuesIn(kUnitsCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Messages, PathsAreKeptCutAndCopiedOut)
{
    EXPECT_STREQ(dlg.GetQZPath(), "");
    EXPECT_STREQ(dlg.GetSavePath(), "");
    dlg.SetQZPath("/home/user/firmware");
    EXPECT_STREQ(dlg.GetQZPath(), "/home/user/firmware");
    // Has to exist before the long path is set, to catch the message written during that call.
    platform::DebugOutputCapture capture;
    const std::string longPath(600, 'a');
    dlg.SetSavePath(longPath.c_str());
    EXPECT_TRUE(capture.contains("CNimbrelDlg::SetSavePath: pathname too long\n"));
    // An overlong path is cut and kept, not refused: 269 of the 600 characters remain. A null path
    // clears it.
    EXPECT_EQ(std::strlen(dlg.GetSavePath()), 269u);
    dlg.SetSavePath(nullptr);
    EXPECT_STREQ(dlg.GetSavePath(), "");
    EXPECT_EQ(dlg.GetConnection(), 1);
    EXPECT_EQ(dlg.GetMainWnd(), &dlg);
    EXPECT_EQ(dlg.GetInterface(), nullptr);
    EXPECT_EQ(dlg.GetEnables0183(), dlg.GetEnables0183());
}

// --- Broadcast codes -------------------------------------------------------------------------

TEST_F(Messages, BroadcastCodesAtTheMainWindow)
{
    openSheet();
    dlg.OnBroadCastMsg(BcEnableSentences, 0);
    EXPECT_EQ(log.back(), "EnableDataSentences");
    dlg.OnBroadCastMsg(BcFlashStarted, 0);
    EXPECT_TRUE(dlg.IsFlashRunning());
    dlg.OnBroadCastMsg(BcFlashDone, 0);
    EXPECT_FALSE(dlg.IsFlashRunning());
    dlg.OnBroadCastMsg(BcApplyingChanges, 0);
    EXPECT_EQ(log.back(), "ClearSensorInfo");
    // Gives the record a real reading first, so that 888888 afterwards can only come from the
    // reset.
    dlg.NotifyAirTempC(20);
    dlg.OnBroadCastMsg(BcResetRecords, 0);
    EXPECT_EQ(dlg.Records().airTemp.current, 888888);
    EXPECT_FALSE(dlg.IsGaugeEnabled(Gauge::AirTemp));
    EXPECT_TRUE(spy.received.empty());
}

TEST_F(Messages, SensorNamesSetTheTitleFromTheStoredName)
{
    // Made before the registry object writes anything, so the name goes into temporary hives.
    testsupport::TempHives hives;
    CWxRegistry registry;
    registry.SetProductKeyName("Nimbrel");
    ASSERT_TRUE(registry.WriteString("Identifiers", "SN-0042", "Foredeck", -1));
    dlg.setWindowTitle(QStringLiteral("TOLVEK Nimbrel"));
    dlg.m_sensorSerial = "SN-0042";
    dlg.OnBroadCastMsg(BcSensorNames, 1); // no sensor known yet
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("TOLVEK Nimbrel"));
    dlg.m_sensorIdentityValid = true;
    // A known sensor is not enough: the title changes only when the second argument is 1 as well.
    dlg.OnBroadCastMsg(BcSensorNames, 0);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("TOLVEK Nimbrel"));
    dlg.OnBroadCastMsg(BcSensorNames, 1);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("TOLVEK Sensor Foredeck"));
    dlg.m_sensorSerial = "SN-0007"; // no name stored: the serial number
    dlg.OnBroadCastMsg(BcSensorNames, 1);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("TOLVEK Sensor SN-0007"));
}

// A name given or removed on the names page shows in the information box at once, as the title
// does.
TEST_F(Messages, SensorNamesRenameTheSensorInTheInformationBox)
{
    testsupport::TempHives hives;
    CWxRegistry registry;
    registry.SetProductKeyName("Nimbrel");
    dlg.m_sensorIdentityValid = true;
    dlg.m_sensorSerial = "SN-0042";
    qstrncpy(dlg.m_replies.identity.text[1], "SN-0042", kReplyTextBytes);
    // Starts from a name that differs from the stored one, so Masthead can only have been read
    // from the registry during the broadcast.
    qstrncpy(dlg.m_replies.model.userName, "Foredeck", sizeof dlg.m_replies.model.userName);
    // Builds the text anew at each call from the replies as they then stand.
    const auto shown = [this] {
        return readouttexts::SensorName(dlg.m_replies.model, dlg.m_replies.identity).toStdString();
    };
    ASSERT_TRUE(registry.WriteString("Identifiers", "SN-0042", "Masthead", -1));
    dlg.OnBroadCastMsg(BcSensorNames, 1);
    EXPECT_EQ(shown(), "Masthead");
    // With the name gone, the broadcast must also drop the Masthead kept in the model reply, or
    // the serial number would not show.
    ASSERT_TRUE(registry.DeleteValue("Identifiers", "SN-0042", -1));
    dlg.OnBroadCastMsg(BcSensorNames, 1);
    EXPECT_EQ(shown(), "Serial Number: SN-0042");
}

TEST_F(Messages, OtherCodesArePostedOnToAnOpenSheet)
{
    dlg.OnBroadCastMsg(11, 5); // no sheet: nothing
    openSheet();
    for (uintptr_t code : { 0, 3, 7, 10, 11, 14 })
        dlg.OnBroadCastMsg(code, 42);
    EXPECT_TRUE(spy.received.empty()); // posted, not sent
    platform::pumpMessages();
    // Six and not seven: the code sent before the sheet opened was dropped, not held back for it.
    // Index 4 is therefore code 11 with 42, not the earlier 5.
    ASSERT_EQ(spy.received.size(), 6u);
    EXPECT_EQ(spy.received[4].message, WM_BROADCAST_MSG);
    EXPECT_EQ(spy.received[4].wParam, 11u);
    EXPECT_EQ(spy.received[4].lParam, 42);
}

TEST_F(Messages, BroadcastsReachTheWindowAsMessages)
{
    // Goes through the window's message queue instead of calling the handler, so it also covers
    // the route from message to handler; nothing happens until the pump runs.
    dlg.Handle().post(WM_BROADCAST_MSG, BcFlashStarted, 0);
    platform::pumpMessages();
    EXPECT_TRUE(dlg.IsFlashRunning());
}

} // namespace
