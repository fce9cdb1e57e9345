// The gateway device information dialog's values.
#include "app/comms/setupgatewaydlg.h"

#include "recordinglink.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace commstest {
namespace {

// Builds a device record with a known value in the fields the tests read, then checks the text the
// dialog shows under each numeric id. A test hands the dialog an interface, passes a record
// through show(), which gives over the list before running OnInitDialog(), and reads the results
// with v(). Without an interface or a valid index the values stay at "--". The parameterised cases
// vary only the two comma-separated version texts.
T_IFN2KDEVICE gateway(const char *software, const char *modelVersion)
{
    T_IFN2KDEVICE d = device("COM5", "NVG-3", "100-1", "SER-9", 0);
    T_DEVICE_PROPBLOCK b;
    b.hardwareNumber1 = 120;
    b.hardwareNumber2 = 7;
    b.hardwareNumber3 = 2;
    std::strcpy(b.versionA, "2.410");
    std::strcpy(b.versionB, "1.020");
    std::strcpy(b.hardwareText, "HW rev C");
    b.addressClaim.sourceAddress = 0;
    b.addressClaim.uniqueNumber = 1234567;
    b.addressClaim.manufacturerCode = 1211;
    b.addressClaim.deviceInstance = 1;
    b.addressClaim.deviceFunction = 130;
    b.addressClaim.deviceClass = 25;
    b.addressClaim.systemInstance = 2;
    b.addressClaim.industryGroup = 4;
    b.productInfo.databaseVersion = 2100;
    b.productInfo.productCode = 4321;
    std::strcpy(b.productInfo.modelId, "NVG-3-USB");
    // Both arguments are copied unchecked, so each must fit its field with the terminating zero.
    std::strcpy(b.productInfo.softwareVersion, software);
    std::strcpy(b.productInfo.modelVersion, modelVersion);
    std::strcpy(b.productInfo.serialCode, "S-55");
    b.productInfo.certificationLevel = 1;
    // The block travels as raw bytes inside the device record, so changing it later means copying
    // it out and back in.
    std::memcpy(d.properties, &b, sizeof b);
    return d;
}

class SetupGatewayDlgTest : public ::testing::Test
{
protected:
    // Only slot 0 is filled; another index with a count of 1 therefore points outside the list.
    void show(const T_IFN2KDEVICE &d, int index = 0, int count = 1)
    {
        list[0] = d;
        dlg.SetDeviceList(index, list, count);
        dlg.OnInitDialog();
    }
    QString v(int id) { return dlg.ValueText(id); }

    // Declared before the dialog, which is given its address, so it is destroyed after it.
    RecordingLink link;
    T_IFN2KDEVICE list[2];
    CSetupGatewayDlg dlg;
};

TEST_F(SetupGatewayDlgTest, ValuesOfTheGateway)
{
    dlg.SetInterface(&link);
    show(gateway("2.410,1.020", "100-1,HW3,OEM Tolvek"));
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("NMEA 2000® Device Information"));
    // Two serials differ on purpose: 1439 comes from the device record, 1134 from its product
    // information. Database version 2100 shows as "2.100" and certification level 1 as "B".
    const std::pair<int, const char *> expected[]
        = { { 1439, "SER-9" }, { 1105, "HW rev C" }, { 1129, "120-7" }, { 1408, "2" },
              { 1442, "2.410/1.020" }, { 1135, "0" }, { 1136, "1234567" }, { 1137, "1211" },
              { 1138, "25" }, { 1139, "130" }, { 1140, "1" }, { 1141, "2" }, { 1142, "4" },
              { 1126, "2.100" }, { 1130, "B" }, { 1127, "4321" }, { 1131, "NVG-3-USB" },
              { 1435, "2.410,1.020" }, { 1431, "1.020/2.410" }, { 1437, "100-1,HW3,OEM Tolvek" },
              { 1434, "100-1" }, { 1132, "3" }, { 1133, " Tolvek" }, { 1134, "S-55" } };
    for (const auto &[id, text] : expected)
        EXPECT_EQ(v(id), QString::fromUtf8(text)) << id;
    EXPECT_EQ(dlg.Static(1103)->text(), QStringLiteral("Serial Number:"));
    EXPECT_EQ(dlg.Static(1541)->text(), QStringLiteral("A1/B1:"));
}

struct SplitCase
{
    const char *software;
    const char *modelVersion;
    const char *a1b1;
    const char *part;
    const char *hardware;
    const char *oem;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class SplitTest : public SetupGatewayDlgTest, public ::testing::WithParamInterface<SplitCase>
{
};

TEST_P(SplitTest, VersionTextsSplitAtCommas)
{
    const SplitCase &c = GetParam();
    dlg.SetInterface(&link);
    show(gateway(c.software, c.modelVersion));
    EXPECT_EQ(v(1431), QString::fromUtf8(c.a1b1));
    EXPECT_EQ(v(1434), QString::fromUtf8(c.part));
    EXPECT_EQ(v(1132), QString::fromUtf8(c.hardware));
    EXPECT_EQ(v(1133), QString::fromUtf8(c.oem));
}

// The second software piece comes first: "9,8" gives "8/9". A missing second piece gives
// "--/2.410", but an empty first one leaves "1.5" alone, without a slash. A leading "HW" or "OEM"
// is dropped in either case, so "hw7" gives "7", while "Rev2" stays whole. Pieces past the
// expected ones are ignored, as the 3 in "1.0,,3".
INSTANTIATE_TEST_SUITE_P(Texts, SplitTest,
    ::testing::Values(SplitCase { "2.410", "100-1", "--/2.410", "100-1", "--", "--" },
        SplitCase { ",1.5", "A,hw7,oemX", "1.5", "A", "7", "X" },
        SplitCase { "1.0,,3", "P,,", "--/1.0", "P", "--", "--" },
        SplitCase { "", "", "--", "--", "--", "--" },
        SplitCase { "9,8", "P,Rev2,Brand", "8/9", "P", "Rev2", "Brand" }));

TEST_F(SetupGatewayDlgTest, NothingShownWithoutInterfaceOrOutsideTheList)
{
    show(gateway("1,2", "a,b,c"));
    for (int id : { 1439, 1105, 1129, 1408, 1442, 1135, 1142, 1126, 1130, 1131, 1431, 1134 })
        EXPECT_EQ(v(id), QStringLiteral("--")) << id;
    dlg.SetInterface(&link);
    // One entry makes 0 the only valid index, so 1 tests just past the end and -1 just before the
    // start.
    show(gateway("1,2", "a,b,c"), 1, 1);
    EXPECT_EQ(v(1439), QStringLiteral("--"));
    show(gateway("1,2", "a,b,c"), -1, 1);
    EXPECT_EQ(v(1136), QStringLiteral("--"));
    // A count beyond the list's room copies nothing.
    dlg.SetDeviceList(0, list, 51);
    dlg.OnInitDialog();
    EXPECT_EQ(v(1439), QStringLiteral("--"));
}

TEST_F(SetupGatewayDlgTest, EmptyTextsShowDashes)
{
    dlg.SetInterface(&link);
    T_IFN2KDEVICE d = gateway("1", "x");
    T_DEVICE_PROPBLOCK b;
    std::memcpy(&b, d.properties, sizeof b);
    b.hardwareText[0] = 0;
    b.versionA[0] = 0;
    b.versionB[0] = 0;
    // Zero is a real level, shown as "A", unlike the emptied texts. With both versions empty, 1442
    // shows a single "--" and no slash.
    b.productInfo.certificationLevel = 0;
    std::memcpy(d.properties, &b, sizeof b);
    d.serial[0] = 0;
    show(d);
    EXPECT_EQ(v(1439), QStringLiteral("--"));
    EXPECT_EQ(v(1105), QStringLiteral("--"));
    EXPECT_EQ(v(1442), QStringLiteral("--"));
    EXPECT_EQ(v(1130), QStringLiteral("A"));
}

} // namespace
} // namespace commstest
