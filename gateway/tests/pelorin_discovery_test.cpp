// Finding the gateways in the machine's device view, and what each channel reports about its
// gateway.

#include "gateway/n2kpelorin.h"
#include "gateway/tests/fakes.h"
#include "platform/comports.h"
#include "platform/debugoutput.h"
#include "platform/tests/commalocale.h"
#include "platform/tests/registrytestsupport.h"
#include "testing/n2k-gateway-emulator/emulatedgatewaytexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using pelorin::testing::answer;
using pelorin::testing::FakeHost;
using pelorin::testing::FakeLink;
using pelorin::testing::FakeReply;
using testsupport::FakeSysfs;
using testsupport::TempHives;

// One half of the vendor and product pair that addGateway writes. The device table below changes
// one half at a time, and neither of those devices may become a channel.
constexpr std::uint16_t kFtdi = 0x0403;
constexpr std::uint16_t kGateway = 0x7E1A;

// A model version with more after the part number, which the part text leaves out.
std::string partWithRevision()
{
    return std::string(n2kemu::kGatewayPartNumber) + ", rev B";
}

// The raw pointer is taken before the move empties `link`. The gateway owns the link from then on,
// so *fake must not be used once the gateway is gone.
std::unique_ptr<Cn2kPelorin> makeGateway(std::shared_ptr<FakeHost> host, FakeLink **fake)
{
    auto link = std::make_unique<FakeLink>(*host);
    *fake = link.get();
    return std::make_unique<Cn2kPelorin>(std::move(link), host);
}

std::string usbName(int i)
{
    return "ttyUSB" + std::to_string(i);
}

// Index 4 gives ttyUSB4, serial GW0004 and bus position 1-5, so gateways with different indices
// share none of the three.
void addGateway(FakeSysfs &sysfs, int i)
{
    // Even the longest int, -2147483648, makes 13 characters with the prefix, so 16 bytes leave
    // room for the terminator.
    char serial[16];
    std::snprintf(serial, sizeof serial, "GW%04d", i);
    sysfs.addUsbSerial(
        usbName(i), kFtdi, kGateway, serial, "Gateway", "1-" + std::to_string(i + 1));
}

struct DiscoveryCase
{
    // Becomes part of the test's name, so GoogleTest needs it to be unique in the table and free
    // of spaces and punctuation.
    const char *name;
    std::function<void(FakeSysfs &)> plug;
    std::vector<std::string> gateways; // the ttys that must become channels, in order
    std::function<void(FakeSysfs &)> after = nullptr; // changes after a first look
};

class Discovery : public ::testing::TestWithParam<DiscoveryCase>
{
};

TEST_P(Discovery, FindsTheGatewaysThatArePluggedIn)
{
    const DiscoveryCase &c = GetParam();
    // The hives have to exist before the sysfs that is built from them, and as the earlier local
    // they are also destroyed after it.
    TempHives hives;
    FakeSysfs sysfs(hives.sysfs());
    c.plug(sysfs);
    auto host = std::make_shared<FakeHost>();
    FakeLink *fake = nullptr;
    auto gateway = makeGateway(host, &fake);
    // -1 is no possible count, so a call that returns 0 without writing the count fails the
    // comparison below, even in the case that expects no gateway.
    int count = -1;
    if (c.after) {
        // The first look lets the driver find the devices while they are still plugged in; the
        // change then has to show in the second count from the same object.
        ASSERT_EQ(gateway->n2kGetNumberOfChannels(&count), 0);
        c.after(sysfs);
    }
    ASSERT_EQ(gateway->n2kGetNumberOfChannels(&count), 0);
    ASSERT_EQ(count, int(c.gateways.size()));
    EXPECT_EQ(gateway->ChannelCount(), count);
    for (int i = 0; i < count; ++i) {
        // Ports are looked up rather than written in the table, because other serial devices shift
        // the numbers: behind six UARTs the first gateway is COM7, as the port text test shows.
        const auto com = platform::comPortForDevicePath("/dev/" + c.gateways[std::size_t(i)]);
        ASSERT_TRUE(com.has_value()) << c.gateways[std::size_t(i)];
        EXPECT_EQ(gateway->PortOfChannel(i), *com) << i;
    }
    // The index just past the last channel has no port and reads as 0.
    EXPECT_EQ(gateway->PortOfChannel(count), 0);
}

INSTANTIATE_TEST_SUITE_P(DeviceView, Discovery,
    ::testing::Values(DiscoveryCase { "NothingPlugged", [](FakeSysfs &s) { s.addUart(0); }, {} },
        DiscoveryCase { "OneGateway",
            [](FakeSysfs &s) {
                s.addUart(0);
                addGateway(s, 0);
            },
            { "ttyUSB0" } },
        DiscoveryCase { "SeveralBetweenOtherFtdiDevices",
            [](FakeSysfs &s) {
                addGateway(s, 0);
                // Right vendor but another product; ttyUSB3 is the reverse. Both sit between
                // gateways, so channels 0, 1 and 2 must map to ttyUSB0, ttyUSB2 and ttyUSB4
                // without a gap.
                s.addUsbSerial("ttyUSB1", kFtdi, 0x7E10, "CV1", "Converter", "1-9");
                addGateway(s, 2);
                s.addUsbSerial("ttyUSB3", 0x067B, kGateway, "X", "Not FTDI", "1-8");
                addGateway(s, 4);
            },
            { "ttyUSB0", "ttyUSB2", "ttyUSB4" } },
        DiscoveryCase { "MoreThanTwenty",
            [](FakeSysfs &s) {
                // 25 are plugged in and 20 are expected: the driver stops at twenty channels and
                // still returns 0. The list also fixes numeric order, with ttyUSB10 after ttyUSB9
                // and not after ttyUSB1.
                for (int i = 0; i < 25; ++i)
                    addGateway(s, i);
            },
            { "ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3", "ttyUSB4", "ttyUSB5", "ttyUSB6",
                "ttyUSB7", "ttyUSB8", "ttyUSB9", "ttyUSB10", "ttyUSB11", "ttyUSB12", "ttyUSB13",
                "ttyUSB14", "ttyUSB15", "ttyUSB16", "ttyUSB17", "ttyUSB18", "ttyUSB19" } },
        DiscoveryCase { "UnpluggedGatewayGivesNoChannel",
            [](FakeSysfs &s) {
                // Both gateways are there at the first look. Once ttyUSB0 is gone, ttyUSB1 has to
                // be channel 0, with no empty channel kept for the other.
                addGateway(s, 0);
                addGateway(s, 1);
            },
            { "ttyUSB1" }, [](FakeSysfs &s) { s.unplug("ttyUSB0"); } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DiscoveryTest, UnpluggedGatewayStaysInTheDeviceTreeButNotInTheMap)
{
    // the premise of the case above: the device tree remembers the unplugged gateway
    TempHives hives;
    FakeSysfs sysfs(hives.sysfs());
    addGateway(sysfs, 0);
    ASSERT_EQ(platform::presentComPorts().size(), 1u);
    sysfs.unplug("ttyUSB0");
    Cn2kPelorinRegistry registry;
    // Discover returns the number of channels, here 0, while Found still holds the remembered
    // entry. The size of Found must therefore not be taken for a channel count.
    EXPECT_EQ(registry.Discover(), 0);
    EXPECT_EQ(registry.Found().size(), 1u);
}

TEST(DiscoveryTest, MissingDeviceTreeIsReportedAndGivesNoChannel)
{
    // No FakeSysfs is built in these hives, so there is no device tree to open. The caller sees
    // success and a count of 0, and the reason goes to the debug output.
    TempHives hives;
    platform::DebugOutputCapture debug;
    auto host = std::make_shared<FakeHost>();
    FakeLink *fake = nullptr;
    auto gateway = makeGateway(host, &fake);
    int count = -1;
    EXPECT_EQ(gateway->n2kGetNumberOfChannels(&count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(debug.contains("OpenMasterKey: Unable to Access "
                               "\"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\" Registry Key\n"));
    EXPECT_EQ(gateway->n2kGetNumberOfChannels(nullptr), N2KERR_PARAMETER);
}

TEST(DiscoveryTest, PortTextAndDriverVersionOfAChannel)
{
    TempHives hives;
    FakeSysfs sysfs(hives.sysfs());
    // Six UARTs take COM1 to COM6, which moves the gateway to COM7 and lets the port text show its
    // two-digit form.
    for (int i = 0; i < 6; ++i)
        sysfs.addUart(i);
    addGateway(sysfs, 0);
    sysfs.setModuleVersion("ftdi_sio", "2.17.3");
    auto host = std::make_shared<FakeHost>();
    FakeLink *fake = nullptr;
    auto gateway = makeGateway(host, &fake);
    int count = 0;
    ASSERT_EQ(gateway->n2kGetNumberOfChannels(&count), 0);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(gateway->PortOfChannel(0), 7);

    struct Case
    {
        int item;
        int size;
        int expected;
        const char *text;
    };
    // COM07 needs six bytes with its terminator. A size of 5 therefore gives the cut but
    // terminated COM0 together with the size error, and a size of 0 is refused as a parameter
    // error.
    const Case cases[] = {
        { GW_CHANNELDATA_PORT, 50, 0, "COM07" },
        { GW_CHANNELDATA_PORT, 5, N2KERR_SIZE_TOO_SMALL, "COM0" },
        { GW_CHANNELDATA_PORT, 0, N2KERR_PARAMETER, "" },
        { GW_CHANNELDATA_USB_DRIVER_VERSION, 20, 0, "2.17.3" },
    };
    for (const Case &c : cases) {
        char buffer[64];
        // With this filling the text can end only where the driver wrote a terminator, not at a
        // zero that happened to be in the buffer.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(gateway->n2kGetChannelData(0, c.item, buffer, c.size), c.expected) << c.item;
        if (c.size > 0) {
            EXPECT_STREQ(buffer, c.text) << c.item;
        }
    }
}

// ---- channel information from the gateway's answers ----

class ChannelInfo : public ::testing::Test
{
protected:
    // Skips discovery: port 7 is assumed and the channel gets a link handle directly, so the tests
    // rest on the scripted answers. Scripts are keyed by command number, and a command without an
    // entry gets no answer.
    ChannelInfo()
    {
        gateway = makeGateway(host, &fake);
        gateway->AssumePorts({ 7 });
        gateway->Channel(0).handle = 5;
        fake->script[380] = FakeReply { 0, { answer(0xA013, 0, 10) } };
    }

    // Builds the answer to command 355 with each number at its byte offset. `b` counts hundredths
    // and `c` thousandths, so 201 and 1200 read back as "1.200/2.010"; `d` = 120 reads back as
    // "1.20".
    void hardware(std::uint32_t serial, std::uint32_t b, std::uint32_t c, std::uint32_t d)
    {
        // Low byte first: 0x7E1A becomes 1A 7E 00 00.
        const auto u32 = [](std::uint32_t v) {
            return std::vector<std::uint8_t> { std::uint8_t(v), std::uint8_t(v >> 8),
                std::uint8_t(v >> 16), std::uint8_t(v >> 24) };
        };
        fake->script[355] = FakeReply { 0,
            { answer(0xA010, 0, 10,
                { { 12, u32(serial) }, { 16, u32(0x7E1A) }, { 32, u32(b) }, { 68, u32(c) },
                    { 104, u32(d) }, { 128, u32(3) }, { 132, u32(2) } }) } };
    }
    void claim(std::uint16_t maker)
    {
        // The low 21 bits hold the unique number and the 11 bits above them the manufacturer code.
        // For 1211 this gives 0x9760004D, sent as 4D 00 60 97. A code above 2047 would lose its
        // top bits.
        const std::uint32_t first = 77u | (std::uint32_t(maker) << 21);
        // Behind those four bytes, 50 is the device class shifted up by one bit, so it reads as
        // 25, and 0x40 carries industry group 4 from bit 4 up. The 36 at offset 42 is the source
        // address.
        fake->script[330] = FakeReply { 0,
            { answer(0xA042, 0, 10,
                { { 33,
                      { std::uint8_t(first), std::uint8_t(first >> 8), std::uint8_t(first >> 16),
                          std::uint8_t(first >> 24), 1, 130, 50, 0x40 } },
                    { 42, { 36, 1 } } }) } };
    }
    void product(const char *modelVersion)
    {
        // Four text fields of 33 bytes, zero-filled so that unused ones are empty and a text of up
        // to 32 characters stays terminated. The model ID takes the first field and the model
        // version the third, at 2 * 33 = 66.
        std::vector<std::uint8_t> texts(4 * 33, 0);
        std::memcpy(texts.data(), n2kemu::kGatewayModelId, std::strlen(n2kemu::kGatewayModelId));
        std::memcpy(texts.data() + 66, modelVersion, std::strlen(modelVersion));
        // The numbers stand before the texts: CA 05 at offset 34 is product code 1482, low byte
        // first. The model version thus starts at 38 + 66 = 104 in the answer.
        fake->script[385] = FakeReply { 0,
            { answer(
                0xA041, 0, 10, { { 32, { 0x34, 0x08, 0xCA, 0x05, 1, 1 } }, { 38, texts } }) } };
    }
    // Hands back status and text together, so that one comparison checks both.
    std::pair<int, std::string> text(int item, int size = 100)
    {
        std::vector<char> buffer(std::size_t(size) + 1, 'x');
        const int status = gateway->n2kGetChannelData(0, item, buffer.data(), size);
        return { status, std::string(buffer.data()) };
    }

    // Initialised before the constructor body passes it to makeGateway, and declared ahead of the
    // gateway so that this reference is released after the gateway is destroyed.
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    FakeLink *fake = nullptr;
    std::unique_ptr<Cn2kPelorin> gateway;
};

TEST_F(ChannelInfo, TextItemsFromTheGatewaysAnswers)
{
    hardware(1234567, 201, 1200, 120);
    claim(1850);
    product(partWithRevision().c_str());
    host->moduleVersions["Pelorin.DLL"] = "1, 4, 0, 0";
    fake->vendorVersion = "2.0.0.0";
    struct Case
    {
        int item;
        const char *text;
    };
    const Case cases[] = {
        { GW_CHANNELDATA_SERIAL, "1234567" },
        { GW_CHANNELDATA_PART, n2kemu::kGatewayPartNumber },
        { GW_CHANNELDATA_HW_VERSIONS, "1.200/2.010" },
        { GW_CHANNELDATA_HW_TEXT, "1.20" },
        { GW_CHANNELDATA_SW_VERSIONS, "1.4.0.0/2.0.0.0" },
        { GW_CHANNELDATA_MANUFACTURER, "1850" },
        { GW_CHANNELDATA_MODEL_ID, n2kemu::kGatewayModelId },
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(c.item), std::make_pair(0, std::string(c.text))) << c.item;
    // the port was opened for each read and closed again
    EXPECT_FALSE(gateway->Channel(0).portOpen());
}

TEST_F(ChannelInfo, VersionTextsKeepTheirPointUnderACommaLocale)
{
    CommaLocale comma;
    // Without an active comma locale the test would pass and prove nothing: what it guards against
    // is 1.200 coming out as 1,200.
    ASSERT_TRUE(comma.active()) << CommaLocale::Name << " is missing: run scripts/setup";
    hardware(1234567, 201, 1200, 120);
    claim(1850);
    product(partWithRevision().c_str());
    EXPECT_EQ(text(GW_CHANNELDATA_HW_VERSIONS), std::make_pair(0, std::string("1.200/2.010")));
    EXPECT_EQ(text(GW_CHANNELDATA_HW_TEXT), std::make_pair(0, std::string("1.20")));
}

TEST_F(ChannelInfo, PartTextFallsBackToTheHardwareNumbers)
{
    hardware(1, 0, 0, 0);
    claim(1850);
    // An empty model version leaves no part number to show, so the text is built from the hardware
    // numbers: 0x7E1A is 32282 in decimal, followed by the 3 from offset 128.
    product("");
    EXPECT_EQ(text(GW_CHANNELDATA_PART), std::make_pair(0, std::string("32282-3")));
    claim(1211);
    // Starting over drops the answers read so far, which the driver would otherwise reuse; the
    // port and handle are then set again. With maker 1211 the fallback does not apply and the part
    // text stays empty.
    gateway->n2kInitialize();
    gateway->AssumePorts({ 7 });
    gateway->Channel(0).handle = 5;
    EXPECT_EQ(text(GW_CHANNELDATA_PART), std::make_pair(0, std::string("")));
    EXPECT_EQ(text(GW_CHANNELDATA_MANUFACTURER),
        std::make_pair(0, std::string("TOLVEK Technology Corporation")));
}

TEST_F(ChannelInfo, SilentGatewayGivesEmptyTextsAndNoNumbers)
{
    // For these text items an unanswered read is no error: they return 0 with an empty text. The
    // number and record items below return an error instead.
    for (int item : { GW_CHANNELDATA_SERIAL, GW_CHANNELDATA_HW_VERSIONS, GW_CHANNELDATA_MODEL_ID,
             GW_CHANNELDATA_MANUFACTURER })
        EXPECT_EQ(text(item), std::make_pair(0, std::string())) << item;
    int number = 0;
    EXPECT_EQ(gateway->n2kGetChannelData(0, GW_CHANNELDATA_HW_NUMBER_1, &number, 4),
        N2KERR_CHANNEL_NOT_FOUND);
    T_N2KGATEWAYPRODUCTINFO product;
    EXPECT_EQ(gateway->n2kGetChannelData(0, GW_CHANNELDATA_PRODUCT_INFO, &product, 138),
        N2KERR_CHANNEL_NOT_FOUND);
    EXPECT_EQ(text(GW_CHANNELDATA_SW_VERSIONS).first, N2KERR_CHANNEL_NOT_FOUND);
}

TEST_F(ChannelInfo, NumberAndRecordItems)
{
    hardware(1, 0, 0, 0);
    claim(1211);
    product("x");
    struct Case
    {
        int item;
        int expected;
    };
    for (const Case c :
        { Case { GW_CHANNELDATA_HW_NUMBER_1, 0x7E1A }, Case { GW_CHANNELDATA_HW_NUMBER_2, 3 },
            Case { GW_CHANNELDATA_HW_NUMBER_3, 1 }, Case { GW_CHANNELDATA_4, 1 } }) {
        int value = 0;
        EXPECT_EQ(gateway->n2kGetChannelData(0, c.item, &value, 4), 0);
        EXPECT_EQ(value, c.expected) << c.item;
        // Two bytes cannot hold the four-byte number, so the item that was just read now gives the
        // size error.
        EXPECT_EQ(gateway->n2kGetChannelData(0, c.item, &value, 2), N2KERR_SIZE_TOO_SMALL);
    }
    T_N2KGATEWAYPRODUCTINFO product;
    // 138 bytes match the record as product() lays it out: six bytes of numbers and 4 * 33 = 132
    // of text.
    EXPECT_EQ(gateway->n2kGetChannelData(0, GW_CHANNELDATA_PRODUCT_INFO, &product, 138), 0);
    EXPECT_EQ(product.productCode, 1482);
    EXPECT_STREQ(product.modelId, n2kemu::kGatewayModelId);
    T_ADDRESSCLAIM_DATA own;
    EXPECT_EQ(gateway->n2kGetChannelData(0, GW_CHANNELDATA_ADDRESS_CLAIM, &own, 16), 0);
    EXPECT_EQ(own.sourceAddress, 36);
    EXPECT_EQ(own.manufacturerCode, 1211);
    EXPECT_EQ(own.uniqueNumber, 77u);
    EXPECT_EQ(own.deviceClass, 25);
    EXPECT_EQ(own.industryGroup, 4);
}

TEST_F(ChannelInfo, RequestsThatCannotBeServed)
{
    char buffer[8];
    struct Case
    {
        int channel;
        int item;
        void *buffer;
        int expected;
    };
    // Channel 0 is the only one assumed, so 1 and -1 probe both sides of the range. Item 23 is
    // refused as a parameter, while GW_CHANNELDATA_9 is recognised but not implemented. Eight
    // bytes are too few for the product record.
    const Case cases[] = {
        { 0, GW_CHANNELDATA_SERIAL, nullptr, N2KERR_PARAMETER },
        { 1, GW_CHANNELDATA_SERIAL, buffer, N2KERR_CHANNEL_NOT_FOUND },
        { -1, GW_CHANNELDATA_SERIAL, buffer, N2KERR_CHANNEL_NOT_FOUND },
        { 0, 23, buffer, N2KERR_PARAMETER },
        { 0, GW_CHANNELDATA_9, buffer, N2KERR_NOT_IMPLEMENTED },
        { 0, GW_CHANNELDATA_PRODUCT_INFO, buffer, N2KERR_SIZE_TOO_SMALL },
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            gateway->n2kGetChannelData(c.channel, c.item, c.buffer, sizeof buffer), c.expected)
            << c.item;
    EXPECT_EQ(gateway->n2kRequestChannelData(1), N2KERR_CHANNEL_NOT_FOUND);
}

TEST_F(ChannelInfo, RequestChannelDataReadsEverythingAndKeepsThePortOpen)
{
    hardware(42, 0, 0, 0);
    claim(1211);
    product("x");
    EXPECT_EQ(gateway->n2kRequestChannelData(0), 0);
    EXPECT_TRUE(gateway->Channel(0).portOpen());
    const pelorin::GatewayInfo &info = gateway->GatewayInformation(0);
    EXPECT_TRUE(info.hardwareValid && info.productValid && info.claimValid);
    EXPECT_EQ(info.serialText, "42");
    // Emptying the list of sent commands lets the check below show that the serial number came
    // from what the request had stored.
    fake->sent.clear();
    EXPECT_EQ(text(GW_CHANNELDATA_SERIAL), std::make_pair(0, std::string("42")));
    EXPECT_TRUE(fake->sent.empty()); // already known
}

// A gateway that answered none of the reads in time (it answers later than the driver waits)
// was not heard from: the request fails, so that a search leaves it out and the next search asks
// it again, rather than listing a gateway without a name. One read answered is enough: a gateway
// that answers half a second after the wait is heard once its first late answer has lengthened
// the waits.
TEST_F(ChannelInfo, RequestChannelDataFailsWhenTheGatewayAnsweredNothingInTime)
{
    struct Case
    {
        const char *name;
        std::int64_t delayMs; // of every answer
        bool hardwareOnly; // only the hardware read is answered
        int expected;
    };
    const Case cases[] = {
        { "every answer half a second after the wait", 5500, false, N2KERR_NONE },
        { "silent", -1, false, N2KERR_TIMEOUT },
        { "the hardware read answered", 10, true, N2KERR_NONE },
        { "every answer later than a late answer counts", 10500, false, N2KERR_TIMEOUT },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake->script.clear();
        // A negative delay leaves the script empty, so no command of that case is answered.
        if (c.delayMs >= 0) {
            fake->script[355] = FakeReply { 0, { answer(0xA010, 0, c.delayMs) } };
            if (!c.hardwareOnly) {
                fake->script[385] = FakeReply { 0, { answer(0xA041, 0, c.delayMs) } };
                fake->script[330] = FakeReply { 0, { answer(0xA042, 0, c.delayMs) } };
            }
        }
        EXPECT_EQ(gateway->n2kRequestChannelData(0), c.expected);
        // The cases share one gateway. 20 seconds exceed the longest delay of 10.5, so an answer
        // still due from one case has its time behind it before the next case starts.
        host->advance(20000);
    }
}

} // namespace
