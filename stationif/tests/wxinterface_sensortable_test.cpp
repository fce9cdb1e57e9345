/*
 * Plays the part of the NMEA 2000 library by calling n2kCallback, and checks the sensor table that
 * grows from claims, replies, PGN lists and frames. A report finds its entry or adds one, and
 * infoBits collects which kinds of report have reached it. The role tests then attach sensors to
 * roles with SetSensor and compare both the role's state and the calls logged by the nmea2000
 * fake. The name tests at the end need no interface object, as the lookups are static.
 */
#include "stationif/wxinterface.h"

#include "testinterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The structure is filled by position and takes the function before the device class, the reverse
// of the parameters here. Both are uint8_t, so swapping them would still compile.
T_ADDRESSCLAIM_DATA claimOf(uint8_t address, uint32_t unique, uint16_t maker = 1211,
    uint8_t deviceClass = 85, uint8_t function = 130)
{
    return T_ADDRESSCLAIM_DATA { address, 0, unique, maker, 0, function, deviceClass, 0, 4 };
}

class SensorTable : public testing::Test
{
protected:
    // Returns a copy, so a test has to call it again after a further notification to see the
    // change.
    T_2000SENSOR_DEF sensor(int index)
    {
        T_2000SENSOR_DEF def;
        wx.GetSensor(index, &def);
        return def;
    }

    FakeBusInterface wx;
    n2kCallback &n2k = wx;
};

// Entries are matched by NAME: the second claim of a changes nothing and null is ignored, so four
// calls leave two entries in order of arrival.
TEST_F(SensorTable, ClaimsAddSensorsOncePerName)
{
    const T_ADDRESSCLAIM_DATA a = claimOf(10, 1), b = claimOf(11, 2);
    n2k.NotifyAddressClaim(&a);
    n2k.NotifyAddressClaim(&b);
    n2k.NotifyAddressClaim(&a);
    n2k.NotifyAddressClaim(nullptr);
    ASSERT_EQ(wx.GetNumSensors(), 2);
    EXPECT_EQ(sensor(1).sensor.uniqueNumber, 2u);
    EXPECT_EQ(sensor(0).infoBits, uint32_t(SENSORINFO_CLAIM));

    // A known NAME at a new address keeps its old address in the table.
    T_ADDRESSCLAIM_DATA moved = a;
    moved.sourceAddress = 20;
    n2k.NotifyAddressClaim(&moved);
    EXPECT_EQ(wx.GetNumSensors(), 2);
    EXPECT_EQ(sensor(0).sensor.sourceAddress, 10);
}

TEST_F(SensorTable, AReplyBeforeTheClaimAddsTheAddressAndTheClaimNamesIt)
{
    const char *texts[] = { "one", "two", "three" };
    // The address is unknown at this point, so the reply adds a bare entry with device class 0.
    // The claim from address 12 then completes that same entry instead of adding a second one, and
    // its bit joins the config bit already there.
    n2k.NotifyInfoConfig(12, texts[0], texts[1], texts[2]);
    n2k.NotifyInfoConfig(252, texts[0], texts[1], texts[2]); // no node: nothing
    ASSERT_EQ(wx.GetNumSensors(), 1);
    EXPECT_STREQ(sensor(0).config[2], "three");
    EXPECT_EQ(sensor(0).sensor.deviceClass, 0);

    const T_ADDRESSCLAIM_DATA c = claimOf(12, 7);
    n2k.NotifyAddressClaim(&c);
    ASSERT_EQ(wx.GetNumSensors(), 1);
    EXPECT_EQ(sensor(0).sensor.uniqueNumber, 7u);
    EXPECT_EQ(sensor(0).infoBits, uint32_t(SENSORINFO_CONFIG | SENSORINFO_CLAIM));
}

TEST_F(SensorTable, ReadersOfAnIndexBeyondTheTable)
{
    // Index 0 is already out of range while the table is empty. Sensors then read as NO_ADDRESS,
    // and a lookup by address gives -1.
    EXPECT_EQ(sensor(0).sensor.sourceAddress, NO_ADDRESS);
    EXPECT_EQ(sensor(-1).sensor.sourceAddress, NO_ADDRESS);
    EXPECT_EQ(wx.GetSensorNumFromAddress(252), -1);
    EXPECT_EQ(wx.GetSensorNumFromAddress(10), -1);
    EXPECT_EQ(wx.GetNumSensors(), 0); // the readers above add nothing
}

TEST_F(SensorTable, TableHoldsFiftySensors)
{
    for (int i = 0; i < 60; ++i) {
        // Unique numbers run from 1 to 60, so each claim is a new NAME and the last ten meet a
        // full table.
        const T_ADDRESSCLAIM_DATA c = claimOf(uint8_t(i), uint32_t(i + 1));
        n2k.NotifyAddressClaim(&c);
    }
    EXPECT_EQ(wx.GetNumSensors(), CWxInterface::MaxSensors);
    EXPECT_FALSE(wx.IsTolvekSensor(100)); // full: not added, not known
    std::vector<T_IFN2KSENSOR> out(80);
    // The result is the number of sensors written, limited by both the table and the room offered:
    // 80 places give 50, 3 places give 3, and a null array gives 0.
    EXPECT_EQ(wx.GetSensors(0, out.data(), 80), 50);
    EXPECT_EQ(wx.GetSensors(0, out.data(), 3), 3);
    EXPECT_EQ(wx.GetSensors(0, nullptr, 3), 0);
}

TEST_F(SensorTable, PgnListsKeepFiftyAndAreReplacedWhole)
{
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < 60; ++i)
        list.push_back(130000 + i);
    // Lists carry no length; a zero ends them, so it must be present.
    list.push_back(0);
    n2k.NotifyPgnListTx(14, list.data());
    T_2000SENSOR_DEF def = sensor(0);
    // Slot 49 is the last of the fifty kept: 130000 + 49 = 130049. The ten PGNs after it are
    // dropped.
    EXPECT_EQ(def.txPgns[49], 130049u);
    EXPECT_EQ(def.infoBits, uint32_t(SENSORINFO_TXPGNS));

    // The repeat is skipped, so 130306 lands in slot 1, and 99 lies behind the terminating zero
    // and is not read. Slot 2 held 130002 from the first list; finding 0 there shows that old
    // entries do not survive a shorter list.
    const uint32_t shorter[] = { 127250, 127250, 130306, 0, 99 };
    n2k.NotifyPgnListTx(14, shorter);
    def = sensor(0);
    EXPECT_EQ(def.txPgns[0], 127250u);
    EXPECT_EQ(def.txPgns[1], 130306u); // a repeated PGN keeps its place
    EXPECT_EQ(def.txPgns[2], 0u);

    n2k.NotifyPgnListRx(14, shorter);
    EXPECT_EQ(sensor(0).rxPgns[1], 130306u);
    EXPECT_TRUE(sensor(0).infoBits & SENSORINFO_RXPGNS);
    n2k.NotifyPgnListRx(14, nullptr);
}

TEST_F(SensorTable, PassthruKeepsTheLastFrameAndItsInterval)
{
    const uint8_t frame[] = { 1, 2, 3, 4 };
    // The low byte of the identifier, 0x22, is the source address under which GetPgnData finds the
    // frame. The interval is the difference between the two tick values: 1250 - 1000 = 250.
    n2k.NotifyPgnPassthru(0x09FD0222, 130306, 1000, 4, frame);
    n2k.NotifyPgnPassthru(0x09FD0222, 130306, 1250, 4, frame);
    T_PGN pgn;
    wx.GetPgnData(0x22, 130306, &pgn);
    EXPECT_EQ(pgn.interval, 250u);
    EXPECT_EQ(pgn.ticks, 1250u);
    EXPECT_EQ(pgn.length, 4u);
    EXPECT_EQ(pgn.data[3], 4);

    // A length beyond the record keeps only what fits.
    std::vector<uint8_t> big(400, 7);
    n2k.NotifyPgnPassthru(0x09FD0222, 126720, 10, 400, big.data());
    wx.GetPgnData(0x22, 126720, &pgn);
    EXPECT_EQ(pgn.data[299], 7);

    // A PGN never received reads as zero except its PGN.
    wx.GetPgnData(0x22, 127250, &pgn);
    EXPECT_EQ(pgn.pgn, 127250u);
    // The record still holds ticks 10 from the read before, so zero here shows that the call
    // overwrites it.
    EXPECT_EQ(pgn.ticks, 0u);
}

// No claim comes first, so the abilities rest on the PGN flags alone and not on a device class.
// One address may carry several flags and then serves several roles, as 22 does for compass and
// attitude.
TEST_F(SensorTable, PgnNotificationsSetAbilities)
{
    T_N2KPGNFLAGS_TABLE flags {};
    flags[0] = { 21, PGNKIND_WIND | PGNKIND_BOOTSTATE };
    flags[1] = { 22, PGNKIND_COMPASS | PGNKIND_ATTITUDE };
    flags[2] = { 0, PGNKIND_GPS }; // end of the list
    flags[3] = { 23, PGNKIND_GPS };
    n2k.NotifyPgnNotify(flags.data());
    EXPECT_TRUE(wx.IsSensorFunction(21, WxRoleWind));
    EXPECT_TRUE(wx.IsTolvekSensor(21)); // answered the boot-state query
    EXPECT_TRUE(wx.IsSensorFunction(22, WxRoleCompass));
    EXPECT_TRUE(wx.IsSensorFunction(22, WxRoleAttitude));
    EXPECT_FALSE(wx.IsSensorFunction(22, WxRoleWind));
    EXPECT_FALSE(wx.IsSensorFunction(22, 8));
    EXPECT_EQ(wx.GetSensorNumFromAddress(23), -1);
}

TEST_F(SensorTable, MakerAndWeatherStation)
{
    // The two nodes differ in maker code, and product information follows for address 30 alone, so
    // 31 has to fail both questions.
    const T_ADDRESSCLAIM_DATA maker = claimOf(30, 1, 1211), other = claimOf(31, 2, 137);
    n2k.NotifyAddressClaim(&maker);
    n2k.NotifyAddressClaim(&other);
    T_N2KPRODUCTINFO product;
    product.sourceAddress = 30;
    product.productCode = 6402;
    n2k.NotifyInfoProduct(&product);
    EXPECT_TRUE(wx.IsTolvekSensor(30));
    EXPECT_TRUE(wx.IsStelvane(30));
    EXPECT_FALSE(wx.IsTolvekSensor(31));
    EXPECT_FALSE(wx.IsStelvane(31));
}

// ---- roles ----------------------------------------------------------------------------

class Roles : public SensorTable
{
};

// A role is emptied by assigning a default-constructed sensor. The library is told about that as
// well, with address 254, so the log holds one call for filling and one for emptying.
TEST_F(Roles, SetSensorFillsOrEmptiesTheRoleAndTellsTheLibrary)
{
    const T_ADDRESSCLAIM_DATA c = claimOf(30, 5);
    n2k.NotifyAddressClaim(&c);
    T_IFN2KSENSOR s;
    s.sensor = c;
    std::strcpy(s.model, "Stelvane KX420");
    wx.SetSensor(WxRoleWind, s);
    EXPECT_EQ(wx.GetSensorUsed(WxRoleWind), 30);
    EXPECT_EQ(wx.WxSensorNum(WxRoleWind), 0);
    char out[11];
    // The result is the full length of the model text, 14, though 10 characters were copied. A
    // caller can compare the two to notice a shortened text.
    EXPECT_EQ(wx.WxModelId(WxRoleWind, out, 10), 14);
    EXPECT_STREQ(out, "Stelvane K");
    EXPECT_EQ(wx.WxModelId(8, out, 10), 0);

    T_IFN2KSENSOR none;
    wx.SetSensor(WxRoleWind, none);
    EXPECT_EQ(wx.GetSensorUsed(WxRoleWind), NO_ADDRESS);
    EXPECT_EQ(wx.WxSensorNum(WxRoleWind), -1);
    EXPECT_EQ(wx.GetSensorUsed(-1), NO_ADDRESS);
    EXPECT_EQ(wx.WxSensorNum(8), -1);
    EXPECT_EQ(
        wx.nmea2000.calls, (std::vector<std::string> { "SetSensor(@30,7)", "SetSensor(@254,7)" }));
}

// The search skips the role asked about and compares NAMEs. Empty roles hold equal NAMEs and so
// count as repeats of each other; a caller interested in assigned sensors must rule out empty
// roles itself.
TEST_F(Roles, RepeatSensorFindsTheFirstOtherRoleWithTheSameName)
{
    T_IFN2KSENSOR s;
    s.sensor = claimOf(30, 5);
    wx.SetSensor(WxRoleWind, s);
    wx.SetSensor(WxRoleWeather, s);
    EXPECT_EQ(wx.RepeatSensor(WxRoleWind), int(WxRoleWeather));
    EXPECT_EQ(wx.RepeatSensor(WxRoleWeather), int(WxRoleWind));
    EXPECT_EQ(wx.RepeatSensor(WxRoleAttitude), int(WxRoleCompass)); // two empty roles
    EXPECT_EQ(wx.RepeatSensor(8), -1);
    EXPECT_EQ(wx.RepeatSensor(-1), -1);
}

// The choice applies to NMEA 2000. On NMEA 0183 the weather role is reported, even though wind was
// chosen before the switch.
TEST_F(Roles, SourceSensorOnEachBus)
{
    wx.SetCommBus(WxBus2000);
    wx.SetSourceSensor(WxRoleWind);
    EXPECT_EQ(wx.GetSourceSensor(), uint32_t(WxRoleWind));
    wx.SetSourceSensor(9); // ignored
    EXPECT_EQ(wx.GetSourceSensor(), uint32_t(WxRoleWind));
    wx.SetCommBus(WxBus0183);
    EXPECT_EQ(wx.GetSourceSensor(), uint32_t(WxRoleWeather));
}

// The role follows the known NAME from address 30 to 44, whereas an entry of the sensor table
// keeps its old address.
TEST_F(Roles, AnAssignedSensorThatMovesTakesItsRolesAlong)
{
    T_IFN2KSENSOR s;
    s.sensor = claimOf(30, 5);
    wx.SetSensor(WxRoleWind, s);
    wx.SetCommBus(WxBus2000);
    wx.SetSourceSensor(WxRoleWind);
    // Drops the call made by SetSensor above, so the comparison covers just the calls caused by
    // the move.
    wx.nmea2000.calls.clear();
    T_ADDRESSCLAIM_DATA moved = s.sensor;
    moved.sourceAddress = 44;
    n2k.NotifyAddressClaim(&moved);
    EXPECT_EQ(wx.GetSensorUsed(WxRoleWind), 44);
    EXPECT_EQ(
        wx.nmea2000.calls, (std::vector<std::string> { "SetSensor(@44,7)", "SetSensor(@44,-1)" }));
}

TEST_F(Roles, SelectedDeviceTexts)
{
    T_IFN2KDEVICE d;
    d.connected = 1;
    d.channel = 7;
    std::strcpy(d.location, "COM12");
    std::strcpy(d.serial, "123456789");
    wx.SetCommDevice(d);
    char out[5];
    EXPECT_EQ(wx.CommDevSerialNum(out, 4), 9);
    EXPECT_STREQ(out, "1234");
    // With no buffer the call still gives the length, so it can be used to find the room needed.
    EXPECT_EQ(wx.CommDevLocation(nullptr, 0), 5);
    EXPECT_EQ(wx.CommDevLocation(), "COM12");
}

// ---- names ----------------------------------------------------------------------------

struct NameCase
{
    int deviceClass, function;
    const char *text;
};

class FunctionNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(FunctionNames, ComeFromTheTable)
{
    char out[64];
    CWxInterface::GetFunctionName(
        uint8_t(GetParam().deviceClass), uint8_t(GetParam().function), out, 63);
    EXPECT_STREQ(out, GetParam().text);
}

// Class and function are looked up as a pair: class 60 knows function 145 but not 146, and a pair
// without an entry reads as "unknown".
INSTANTIATE_TEST_SUITE_P(Pairs, FunctionNames,
    testing::Values(NameCase { 60, 145, "Global Nav Sys" }, NameCase { 60, 146, "unknown" },
        NameCase { 90, 7, "HVAC" }, NameCase { 10, 0, "System Tool" },
        NameCase { 80, 200, "NMEA 0183 Converter" }, NameCase { 25, 160, "Repeater" },
        NameCase { 110, 130, "unknown" }, NameCase { 100, 255, "Deck/Cargo/Fishing Equipment" }));

TEST(ManufacturerNames, ComeFromTheTable)
{
    char out[41];
    CWxInterface::GetManufacturerName(1211, out, 40);
    EXPECT_STREQ(out, "Tolvek");
    CWxInterface::GetManufacturerName(1863, out, 40);
    EXPECT_STREQ(out, "Thomas G. Faria Co.");
    // Code 0 reads as unknown although entry 27 of the table carries that code, as the last check
    // shows.
    CWxInterface::GetManufacturerName(0, out, 40);
    EXPECT_STREQ(out, "unknown");
    CWxInterface::GetManufacturerName(5, out, 3);
    EXPECT_STREQ(out, "unk");
    CWxInterface::GetManufacturerName(5, nullptr, 3);
    EXPECT_EQ(CWxInterface::m_ManufacturerIds[27].code, 0u);
}

} // namespace
