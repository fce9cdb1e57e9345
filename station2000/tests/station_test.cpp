// Sensor roles, product records, receive filters and the small helpers of the station.

#include <cstring>
#include <string>

#include "platform/debugoutput.h"
#include "platform/tests/commalocale.h"
#include "station2000/tests/decodertest.h"

namespace {

// The unique number tells nodes apart here. Two records with the same number and different
// addresses stand for one sensor that has moved.
T_ADDRESSCLAIM_DATA node(uint8_t address, uint32_t unique)
{
    T_ADDRESSCLAIM_DATA n = RoleNodes::node(address);
    n.uniqueNumber = unique;
    return n;
}

class Roles : public ::testing::Test
{
protected:
    void SetUp() override { station.Init(nullptr, 1, nullptr, "", true); }
    const T_N2KROLEENTRY &entry(int i) { return access.priv().roles[size_t(i)]; }

    Cn2kWxStationData station;
    Cn2kWxStationDataTestAccess access { station };
};

TEST_F(Roles, NoHolderGivesAddress254)
{
    // The loop covers the current sensor (-1) and the roles 0 to 7. The 8 after it is past the
    // last role and gets the same answer.
    for (int role = -1; role < 8; ++role)
        EXPECT_EQ(station.FindPgnSourceAddress(role), 254) << role;
    EXPECT_EQ(station.FindPgnSourceAddress(8), 254);
}

TEST_F(Roles, SensorTakesTheRoleFromAnotherNode)
{
    // Nodes a, b, c and wind fill entries 0 to 3 in turn. Node c takes the attitude role from b,
    // yet b keeps entry 1, so the wind node lands in entry 3.
    const auto a = node(20, 1), b = node(21, 2), c = node(22, 3), wind = node(23, 4);
    station.SetSensor(&a, RoleWind);
    station.SetSensor(&b, RoleAttitude);
    station.SetSensor(&c, RoleAttitude);
    station.SetSensor(&wind, RoleCompass); // entry 3
    ASSERT_EQ(entry(3).sensor.sourceAddress, 23);
    station.SetSensor(&wind, RoleWind);
    // A role is bit 1 << role in roleBits: wind is 7 and gives 0x80, compass is 1 and gives 0x02.
    // The role leaves entry 0 and joins the compass bit that entry 3 already has.
    EXPECT_EQ(entry(0).roleBits & 0x80, 0u);
    EXPECT_EQ(entry(3).roleBits, 0x80u | 0x02u);
    EXPECT_EQ(station.FindPgnSourceAddress(RoleWind), 23);
    EXPECT_EQ(station.FindPgnSourceAddress(RoleCompass), 23);
}

TEST_F(Roles, FreeEntryBeforeTheSensorsOwnAlsoReceivesIt)
{
    const auto a = node(20, 1), b = node(21, 2), wind = node(23, 4);
    station.SetSensor(&a, RoleWind);
    station.SetSensor(&b, RoleAttitude);
    station.SetSensor(&b, RoleCompass);
    station.SetSensor(&wind, RoleGps); // entry 2
    // Free entry 1 by hand: a node whose entry was never filled.
    access.priv().roles[1] = T_N2KROLEENTRY {};
    station.SetSensor(&wind, RoleWind);
    // The search fills the free entry 1 with the wind role alone and still goes on to the sensor's
    // own entry 2, which adds wind to its GPS bit 0x04. One sensor then stands in two entries,
    // while entry 0 has lost the role.
    EXPECT_EQ(entry(1).sensor.sourceAddress, 23);
    EXPECT_EQ(entry(1).roleBits, 0x80u);
    EXPECT_EQ(entry(2).roleBits, 0x80u | 0x04u);
    EXPECT_EQ(entry(0).roleBits, 0u);
}

TEST_F(Roles, SensorAtANewAddressKeepsItsEntry)
{
    auto moving = node(30, 9);
    station.SetSensor(&moving, RoleWeather);
    // Only the address changes and the unique number stays 9, so the second call updates entry 0
    // and leaves entry 1 at the free address 254.
    moving.sourceAddress = 31;
    station.SetSensor(&moving, RoleWeather);
    EXPECT_EQ(entry(0).sensor.sourceAddress, 31);
    EXPECT_EQ(entry(1).sensor.sourceAddress, 254);
    EXPECT_EQ(station.FindPgnSourceAddress(RoleWeather), 31);
}

TEST_F(Roles, RejectedArguments)
{
    const auto a = node(20, 1);
    // Role 8 is one past the last and the second call has no sensor. Either must leave the table
    // as it was, with entry 0 still at 254.
    station.SetSensor(&a, 8);
    station.SetSensor(nullptr, 1);
    EXPECT_EQ(entry(0).sensor.sourceAddress, 254);
}

TEST_F(Roles, NegativeRoleIsTheCurrentSensor)
{
    platform::DebugOutputCapture debug;
    const auto a = node(20, 1);
    // The current sensor has bit 0x100, the one after the eight roles. Setting with -3 and asking
    // with -1 reach the same holder, so the sign counts and not the value.
    station.SetSensor(&a, -3);
    EXPECT_EQ(entry(0).roleBits, 0x100u);
    EXPECT_EQ(station.FindPgnSourceAddress(-1), 20);
    EXPECT_TRUE(debug.contains("Cn2kWxStationData::SetSensor: Set 20 CURRENT\n"));
}

TEST_F(Roles, ValueFromTheFormerHolderIsDroppedAfterTheRoleMoves)
{
    const auto a = node(20, 1), b = node(21, 2);
    station.SetSensor(&a, RoleWind);
    const Frame f = Frame().u8(0).u16(500).u16(1000).u8(0xFA).u16(0xFFFF);
    // Node 20 still holds the wind role here, so this frame stores a first apparent speed to
    // compare with later.
    ASSERT_TRUE(access.decode(130306, 20, f));
    station.SetSensor(&b, RoleWind);
    // Clears the events of the first frame, so that the check for none below speaks only of the
    // second.
    access.takeSignals();
    const double before = access.priv().windSpeedApp.load().value.value;
    // Decoding returns true although the value is dropped: the return value does not tell whether
    // the sender held the role.
    ASSERT_TRUE(access.decode(130306, 20, Frame().u8(0).u16(900).u16(1000).u8(0xFA).u16(0xFFFF)));
    EXPECT_EQ(access.priv().windSpeedApp.load().value.value, before);
    EXPECT_TRUE(access.takeSignals().none());
    // The same bytes from the new holder are stored, which shows that the sender and not the
    // content caused the drop above.
    ASSERT_TRUE(access.decode(130306, 21, Frame().u8(0).u16(900).u16(1000).u8(0xFA).u16(0xFFFF)));
    EXPECT_NE(access.priv().windSpeedApp.load().value.value, before);
}

// Product records ---------------------------------------------------------------------------

class SensorInfo : public Roles
{
protected:
    ProductRecord &record(int i) { return access.priv().products[size_t(i)]; }
    // Fills some fields without setting their valid bits, so that a copy guided by those bits can
    // be told from a plain copy of the structure.
    void complete(int i, uint8_t address)
    {
        ProductRecord &r = record(i);
        r.state = ProductRecord::InUse | ProductRecord::Complete;
        r.info.validBits = TOLVALID_ADDRESS | TOLVALID_MODEL_ID;
        r.info.sourceAddress = address;
        r.info.productCode = 6402; // not marked valid: not copied
        // The percent sign would show up a copy that used the text as a format string.
        std::strcpy(r.info.modelId, "WX%d 200");
        std::strcpy(r.info.softwareVersion, "1.204 2.0");
        std::strcpy(r.info.serialCode, "hidden"); // not marked valid
        std::memset(r.info.partNumber, 'P', sizeof r.info.partNumber); // unterminated
        r.info.validBits |= TOLVALID_PART_NUMBER;
        r.info.firmwareEntryBits[2] = 3;
    }
};

TEST_F(SensorInfo, HandsOutEachCompleteRecordOnce)
{
    complete(1, 40);
    complete(4, 41);
    // Lies between the two complete records, so the second call has to step over it to reach
    // record 4.
    record(2).state = ProductRecord::InUse; // not complete
    T_TOLPRODUCT_INFO out;
    ASSERT_TRUE(station.GetNextSensorInfo(&out));
    EXPECT_EQ(out.sourceAddress, 40);
    EXPECT_STREQ(out.modelId, "WX%d 200");
    // The software version and the firmware entry bits come through although complete() sets valid
    // bits only for address, model and part number. The serial and product codes, also without a
    // bit, stay empty.
    EXPECT_STREQ(out.softwareVersion, "1.204 2.0");
    EXPECT_STREQ(out.serialCode, "");
    EXPECT_EQ(out.productCode, 0u);
    // The source is filled to its last byte with no terminator, so the copy has to cut it to 39
    // characters and end it itself.
    EXPECT_EQ(std::strlen(out.partNumber), 39u);
    EXPECT_EQ(out.firmwareEntryBits[2], 3u);
    EXPECT_EQ(out.validBits, TOLVALID_ADDRESS | TOLVALID_MODEL_ID | TOLVALID_PART_NUMBER);
    // Handing a record out replaces its whole state with Reported. InUse and Complete are gone,
    // which is why the third call finds nothing.
    EXPECT_EQ(record(1).state, uint32_t(ProductRecord::Reported));
    ASSERT_TRUE(station.GetNextSensorInfo(&out));
    EXPECT_EQ(out.sourceAddress, 41);
    EXPECT_FALSE(station.GetNextSensorInfo(&out));
}

TEST_F(SensorInfo, NullOutChangesNothing)
{
    complete(0, 40);
    EXPECT_FALSE(station.GetNextSensorInfo(nullptr));
    // The null check comes before the state change. Otherwise the record would count as reported
    // without anyone having received it.
    EXPECT_EQ(record(0).state, uint32_t(ProductRecord::InUse | ProductRecord::Complete));
}

TEST(StationHelpers, ValidProductIsTheWeatherStation)
{
    Cn2kWxStationData station;
    EXPECT_TRUE(station.IsValidProduct(6402));
    EXPECT_FALSE(station.IsValidProduct(6401));
}

TEST(StationHelpers, SaveVersionString)
{
    struct Case
    {
        const char *text;
        unsigned length;
        const char *out;
    };
    // 65.535 is 65535 / 1000, the top of a 16-bit count, and gives dashes, while 65.534 passes. 99
    // lies above it and gives dashes too, cut to the two characters allowed. The length leaves out
    // the terminator: "1.204" with 3 gives "1.2" and a closing zero.
    const Case cases[] = {
        { "1.204", 10, "1.204" },
        { "65.535", 10, "---" },
        { "", 10, "---" },
        { "65.534", 10, "65.534" },
        { "1.204", 3, "1.2" },
        { "99", 2, "--" },
    };
    Cn2kWxStationData station;
    for (const Case &c : cases) {
        char out[16];
        // With the buffer full of x, a missing terminator makes the comparison fail.
        std::memset(out, 'x', sizeof out);
        station.SaveVersionString(c.text, out, c.length);
        EXPECT_STREQ(out, c.out) << c.text;
    }
    {
        // The sensor's texts read alike whatever the process's locale.
        CommaLocale comma;
        ASSERT_TRUE(comma.active()) << CommaLocale::Name << " is missing: run scripts/setup";
        char out[16];
        // Under a decimal comma, a parser that follows the locale would stop at the dot, read 65
        // and let the text through instead of writing dashes.
        station.SaveVersionString("65.535", out, 10);
        EXPECT_STREQ(out, "---");
    }
    char untouched[4] = "abc";
    // A null text and a length of 0 both return before writing, even the terminator.
    station.SaveVersionString(nullptr, untouched, 3);
    station.SaveVersionString("1", untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST(StationHelpers, ConvertStrToValidFileName)
{
    struct Case
    {
        const char *in, *out;
    };
    // Each forbidden character becomes one underscore in place, eight for eight in the second
    // case, so the length stays the same and the caller's buffer is large enough.
    const Case cases[] = {
        { "a:b*c", "a_b_c" },
        { "*/:<>?\\|", "________" },
        { "plain name.txt", "plain name.txt" },
        { "", "" },
    };
    Cn2kWxStationData station;
    for (const Case &c : cases) {
        std::string text = c.in;
        station.ConvertStrToValidFileName(text.data());
        EXPECT_EQ(text, c.out);
    }
    station.ConvertStrToValidFileName(nullptr);
}

TEST(StationHelpers, ClearOptionsAndOffsets)
{
    Cn2kWxStationData station;
    Cn2kWxStationDataTestAccess access(station);
    auto &d = access.priv();
    // Puts values other than the cleared ones into the records first, so that the checks can tell
    // clearing from doing nothing.
    d.options.update([](auto &s) { s.value.validBits = 7, s.value.gnssMode = 2; });
    d.altitude.update([](auto &s) { s.value = { 1, 2, 3 }; });
    d.offsetAttitude.update([](auto &s) { s.value.validBits = 1, s.value.value[0] = 5; });
    d.offsetTemperature.update([](auto &s) { s.value.validBits = 1, s.value.value[2] = 5; });
    station.ClearOptions();
    EXPECT_EQ(d.options.load().value.validBits, 0u);
    EXPECT_EQ(d.options.load().value.gnssMode, 0);
    // Altitude and pressure setting clear to 999999 and not to 0, unlike the options above.
    EXPECT_EQ(d.altitude.load().value.altitude, 999999);
    EXPECT_EQ(d.altitude.load().value.pressureSetting, 999999);
    station.ClearOffsetInfo(0);
    EXPECT_EQ(d.offsetAttitude.load().value.value[0], 0);
    // The argument picks one record: 0 clears the attitude offsets and must leave temperature
    // alone, which 2 clears. The final 7 picks none and has to be harmless.
    EXPECT_EQ(d.offsetTemperature.load().value.value[2], 5);
    station.ClearOffsetInfo(2);
    EXPECT_EQ(d.offsetTemperature.load().value.validBits, 0u);
    station.ClearOffsetInfo(7);
}

TEST(StationHelpers, ClearRecords)
{
    Cn2kWxStationData station;
    T_N2KDDATA dd { 1, 2, 3, 4 };
    station.ClearSensorDblData(&dd);
    // A cleared value becomes 888888, while high and low become 999999 with opposite signs. The
    // heater record below differs, as its first field takes 999999.
    EXPECT_EQ(dd.value, 888888.0);
    EXPECT_EQ(dd.high, 999999.0);
    EXPECT_EQ(dd.low, -999999.0);
    EXPECT_EQ(dd.time, 0u);
    T_N2KIDATA id { 1, 2, 3, 4 };
    station.ClearSensorIntData(&id);
    EXPECT_EQ(id.value, 888888);
    T_N2KHEATERDATA heat { 1, 2, 1 };
    station.ClearSensorHeatData(&heat);
    EXPECT_EQ(heat.first, 999999);
    EXPECT_EQ(heat.flag, 0u);
    station.ClearSensorDSoloData(nullptr);
}

TEST(StationHelpers, InitKeepsTheFirst259CharactersOfTheDirectory)
{
    Cn2kWxStationData station;
    const std::string longDir(300, 'd');
    // Init succeeds although 41 of the 300 characters are lost, so the caller gets no sign of the
    // cut.
    ASSERT_TRUE(station.Init(nullptr, 1, nullptr, longDir.c_str(), true));
    Cn2kWxStationDataTestAccess access(station);
    EXPECT_EQ(access.priv().startDirectory, std::string(259, 'd'));
}

// Receive filters ---------------------------------------------------------------------------

TEST(SensorFilter, AddingTheSameSensorTwiceLeavesOneEntry)
{
    Cn2kWxStationData station;
    const auto a = node(35, 1);
    station.FilterSensorAdd(0, &a);
    // The copy keeps the unique number, so the second add must overwrite the address in entry 0.
    // Address 35 then no longer passes, and channel 1 stays unaffected.
    auto moved = a;
    moved.sourceAddress = 36;
    station.FilterSensorAdd(0, &moved);
    EXPECT_EQ(station.FilterSensorFind(0, 36), 0);
    EXPECT_EQ(station.FilterSensorFind(0, 35), -1);
    EXPECT_EQ(station.FilterSensorFind(1, 36), -1);
}

// A cleared entry holds channel 0 and address 0.
TEST(SensorFilter, FreeEntriesDoNotLetAddressZeroPass)
{
    Cn2kWxStationData station;
    // Comparing channel and address alone would match a cleared entry. The search is tried on an
    // empty filter, beside one used entry, and after that entry has been deleted.
    EXPECT_EQ(station.FilterSensorFind(0, 0), -1);
    const auto a = node(35, 1);
    station.FilterSensorAdd(0, &a);
    EXPECT_EQ(station.FilterSensorFind(0, 0), -1);
    station.FilterSensorDelete(0, &a);
    EXPECT_EQ(station.FilterSensorFind(0, 0), -1);
    EXPECT_EQ(station.FilterSensorFind(0, 35), -1);
}

TEST(SensorFilter, DeleteMovesLaterEntriesUpAndAFullFilterTakesNoMore)
{
    Cn2kWxStationData station;
    // Addresses 40 to 44 take the five places of the channel, and the sixth add, 45, is dropped
    // without a report.
    for (uint8_t i = 0; i < 6; ++i) {
        const auto n = node(uint8_t(40 + i), i);
        station.FilterSensorAdd(1, &n);
    }
    EXPECT_EQ(station.FilterSensorFind(1, 45), -1);
    const auto second = node(41, 1);
    station.FilterSensorDelete(1, &second);
    // Removing 41 from index 1 closes the gap: 42 moves from 2 to 1 and 44 from 4 to 3, so an
    // index found before a delete may be out of date after it.
    EXPECT_EQ(station.FilterSensorFind(1, 42), 1);
    EXPECT_EQ(station.FilterSensorFind(1, 44), 3);
    EXPECT_EQ(station.FilterSensorFind(1, 41), -1);
    station.FilterSensorClear();
    EXPECT_EQ(station.FilterSensorFind(1, 40), -1);
}

} // namespace
