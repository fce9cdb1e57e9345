/*
 * Feeds a fake bus interface with the reports of NMEA 0183 and NMEA 2000 and reads back what was
 * stored per role. One object plays both ends: tests call it through its two callback bases, then
 * query it with GetSensorInfo, SensorDataStoreName and GetSensor. The bus chosen with SetCommBus
 * decides whether a model report is accepted and whether a role needs a node before it can be
 * read. On NMEA 2000 the tests therefore assign sensors to roles before the records arrive, since
 * records find their roles by node address.
 */
#include "stationif/wxinterface.h"

#include "testinterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class SensorInfo : public testing::Test
{
protected:
    // Passes one byte less than the array holds, leaving room for the terminator. Use it where
    // GetSensorInfo is expected to write: the array is filled with 'x' and has no terminator until
    // the call supplies one, so tests of refused reads bring their own buffer.
    std::string text(uint32_t role, uint32_t item, bool *valid = nullptr)
    {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        const bool v = wx.GetSensorInfo(role, item, buffer, int(sizeof buffer) - 1);
        if (valid)
            *valid = v;
        return buffer;
    }
    // The address doubles as the unique number, so two roles given the same address hold the same
    // sensor.
    void assign(uint32_t role, uint8_t address)
    {
        T_IFN2KSENSOR sensor;
        sensor.sensor.sourceAddress = address;
        sensor.sensor.uniqueNumber = address;
        wx.SetSensor(role, sensor);
    }

    // Must stay ahead of the two references, because members are initialised in this order and
    // both bind to parts of this object.
    FakeBusInterface wx;
    IWxNotifyCallback &nmea = wx;
    n2kCallback &n2k = wx;
};

TEST_F(SensorInfo, ClearedRecordsReadAsDashesAndNotValid)
{
    bool valid = true;
    EXPECT_EQ(text(0, 1, &valid), "----");
    EXPECT_FALSE(valid);
    EXPECT_EQ(wx.SensorDataStoreName(0), "");
}

TEST_F(SensorInfo, NumberReportFillsEveryRoleAlike)
{
    wx.SetCommBus(WxBus0183);
    // Mask 0x7 marks the three texts as valid. The later 0x6 drops the lowest bit, which belongs
    // to the part number.
    nmea.NotifyInfoNumber(0x7, "P-100", "SN/12:34", "R1");
    for (uint32_t role = 0; role < 8; ++role) {
        bool valid = false;
        EXPECT_EQ(text(role, 4, &valid), "P-100");
        EXPECT_TRUE(valid);
        EXPECT_EQ(text(role, 3), "SN/12:34");
        EXPECT_EQ(text(role, 2), "R1");
        // The store name is the serial number with '/' and ':' replaced by '_'.
        EXPECT_EQ(wx.SensorDataStoreName(role), "SN_12_34");
    }
    EXPECT_TRUE(wx.ConsumeNotifyEvent(CWxInterface::EvInfoNumber));

    // A part number reported again without its mask bit keeps its text but is not valid.
    nmea.NotifyInfoNumber(0x6, "other", "SN", "R2");
    bool valid = true;
    EXPECT_EQ(text(5, 4, &valid), "P-100");
    EXPECT_FALSE(valid);
}

TEST_F(SensorInfo, ModelAndVersionReportsOf0183)
{
    wx.SetCommBus(WxBus0183);
    nmea.NotifyInfoModel("NWS-4");
    T_WX0183_VERSIONINFO version;
    // These bits cover the first and third texts. B and D are stored all the same and can be read,
    // but are reported as not valid.
    version.validBits = 0x1 | 0x4;
    std::strcpy(version.textA, "A");
    std::strcpy(version.textB, "B");
    std::strcpy(version.textC, "C");
    std::strcpy(version.textD, "D");
    version.firmwareValid[1] = 0x1; // first text valid
    std::strcpy(version.firmwareFirst[1], "boot 2.1");
    std::strcpy(version.firmwareSecond[1], "app 3.0");
    nmea.NotifyInfoVersion(&version);

    // Items 14 and 9 read the firmware pair at index 1. Items 12 and 17 were given no text here
    // and read as empty, not as the dashes of a cleared record.
    struct
    {
        uint32_t item;
        const char *text;
        bool valid;
    } const expected[] = { { 1, "NWS-4", true }, { 5, "A", true }, { 6, "B", false },
        { 7, "C", true }, { 0, "D", false }, { 14, "boot 2.1", true }, { 9, "app 3.0", false },
        { 12, "", false }, { 17, "", false } };
    for (const auto &e : expected) {
        bool valid = !e.valid;
        EXPECT_EQ(text(WxRoleWind, e.item, &valid), e.text) << e.item;
        EXPECT_EQ(valid, e.valid) << e.item;
    }
}

TEST_F(SensorInfo, ReportsOfTheOtherBusAreIgnored)
{
    wx.SetCommBus(WxBus2000);
    nmea.NotifyInfoModel("NWS-4");
    // The event is checked rather than the text, because with NMEA 2000 selected a role without a
    // node refuses the read.
    EXPECT_FALSE(wx.ConsumeNotifyEvent(CWxInterface::EvInfoModel));
}

TEST_F(SensorInfo, BadArgumentsWriteNothing)
{
    char buffer[8] = "keep";
    // Role 8 is the first past the valid range of 0 to 7.
    EXPECT_FALSE(wx.GetSensorInfo(8, 1, buffer, 7));
    EXPECT_FALSE(wx.GetSensorInfo(0, 1, buffer, 0));
    EXPECT_FALSE(wx.GetSensorInfo(0, 1, nullptr, 7));
    wx.SetCommBus(WxBus2000); // the role has no node
    EXPECT_FALSE(wx.GetSensorInfo(0, 1, buffer, 7));
    EXPECT_STREQ(buffer, "keep");
}

TEST_F(SensorInfo, ShortBufferGetsThePrefix)
{
    wx.SetCommBus(WxBus0183);
    nmea.NotifyInfoModel("NWS-4WX");
    char buffer[4];
    // The length excludes the terminator: 3 characters plus the zero fill the 4 bytes, and a
    // shortened text still counts as success.
    EXPECT_TRUE(wx.GetSensorInfo(0, 1, buffer, 3));
    EXPECT_STREQ(buffer, "NWS");
}

// The software version and reserved text are filled but left out of validBits, so code that
// ignored the bits would show them.
T_TOLPRODUCT_INFO record(uint8_t address, const char *serial)
{
    T_TOLPRODUCT_INFO info;
    info.sourceAddress = address;
    info.productCode = 6402;
    info.validBits = TOLVALID_PART_NUMBER | TOLVALID_SERIAL_CODE | TOLVALID_MODEL_ID;
    std::strcpy(info.partNumber, "P-200");
    std::strcpy(info.serialCode, serial);
    std::strcpy(info.modelId, "Stelvane");
    std::strcpy(info.softwareVersion, "not valid");
    std::strcpy(info.reservedText, "not valid either");
    return info;
}

TEST_F(SensorInfo, NmeaTwoThousandRecordsGoToTheRolesOfTheirNode)
{
    assign(WxRoleWeather, 30);
    assign(WxRoleWind, 30);
    assign(WxRoleGPS, 31);
    wx.SetCommBus(WxBus2000);
    T_ADDRESSCLAIM_DATA claim { 30, 0, 30, 1211, 0, 130, 60, 0, 4 };
    n2k.NotifyAddressClaim(&claim);
    wx.nmea2000.sensorInfo = { record(30, "A/B"), record(252, "none"), record(31, "GPS1") };

    // The notification names address 30, yet the whole list is worked through: the GPS role at 31
    // gets its serial number too.
    n2k.NotifyInfoNumber(30);
    EXPECT_EQ(text(WxRoleWeather, 3), "A/B");
    EXPECT_EQ(text(WxRoleWind, 4), "P-200");
    EXPECT_EQ(wx.SensorDataStoreName(WxRoleWind), "A_B");
    EXPECT_EQ(text(WxRoleGPS, 3), "GPS1");
    EXPECT_EQ(text(WxRoleWeather, 2), "----"); // reserved text not valid: not copied
    char untouched[8] = "keep"; // no node on NMEA 2000
    EXPECT_FALSE(wx.GetSensorInfo(WxRoleCompass, 1, untouched, 7));
    EXPECT_STREQ(untouched, "keep");
    T_2000SENSOR_DEF def;
    wx.GetSensor(0, &def);
    EXPECT_EQ(def.productCode, 6402u);
    EXPECT_STREQ(def.serialCode, "A/B");
    EXPECT_TRUE(def.infoBits & SENSORINFO_NUMBERS);
    EXPECT_TRUE(def.infoBits & SENSORINFO_VERSIONS);
    // A single number notification raises the events of the model, number and version reports.
    for (int e :
        { CWxInterface::EvInfoModel, CWxInterface::EvInfoNumber, CWxInterface::EvInfoVersion })
        EXPECT_TRUE(wx.ConsumeNotifyEvent(e));
}

// Both roles sit at address 30, but unlike a number report, this one leaves the role that is not
// the source untouched.
TEST_F(SensorInfo, VersionReportFillsOnlyTheSourceRole)
{
    assign(WxRoleWeather, 30);
    assign(WxRoleWind, 30);
    wx.SetCommBus(WxBus2000);
    wx.SetSourceSensor(WxRoleWind);
    wx.nmea2000.sensorInfo = { record(30, "S1") };
    n2k.NotifyInfoVersion(30);
    EXPECT_EQ(text(WxRoleWind, 3), "S1");
    EXPECT_EQ(text(WxRoleWeather, 3), "----");
}

TEST_F(SensorInfo, ProductReportFillsTheSensorTableWhateverTheBus)
{
    T_N2KPRODUCTINFO product;
    product.sourceAddress = 40;
    product.productCode = 3563;
    std::strcpy(product.modelId, "NPW-30");
    std::strcpy(product.modelSerialCode, "99");
    n2k.NotifyInfoProduct(&product);
    n2k.NotifyInfoProduct(nullptr);
    ASSERT_EQ(wx.GetNumSensors(), 1);
    T_2000SENSOR_DEF def;
    wx.GetSensor(0, &def);
    EXPECT_EQ(def.sensor.sourceAddress, 40);
    EXPECT_STREQ(def.modelId, "NPW-30");
    EXPECT_STREQ(def.productModelId, "NPW-30");
    // The exact comparison also shows that no claim bit is set, as the entry came from a product
    // report alone.
    EXPECT_EQ(def.infoBits, uint32_t(SENSORINFO_MODEL | SENSORINFO_NUMBERS | SENSORINFO_VERSIONS));
}

} // namespace
