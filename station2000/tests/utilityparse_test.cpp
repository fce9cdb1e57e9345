// Field readers.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/debugoutput.h"
#include "station2000/n2kwxutilityparse.h"

namespace {

using U = Cn2kWxUtilityParse;

TEST(FieldReaders, ReadLittleEndian)
{
    const uint8_t b[] = { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8 };
    EXPECT_EQ(U::Get16(b), 0x0201u);
    EXPECT_EQ(U::Get24(b), 0x030201u);
    EXPECT_EQ(U::Get32(b), 0x04030201u);
    // The last byte has its top bit set, as do the ones below, so a reader that shifted or widened
    // signed values would give a wrong result.
    EXPECT_EQ(U::Get64(b), 0xF807060504030201ull);
    const uint8_t ones[] = { 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(U::Get32(ones), 0xFFFFFFFFu);
}

TEST(FieldReaders, TextEndsAtTheFirstFillByte)
{
    struct Case
    {
        std::vector<uint8_t> src;
        const char *text;
    };
    // Cases with and without the 0xFF fill byte. Bytes after the fill, such as E, F and G in the
    // first, must not reach the text.
    const Case cases[] = {
        { { 'A', 'B', 'C', 'D', 0xFF, 'E', 'F', 'G' }, "ABCD" },
        { { 'A', 'B', 'C' }, "ABC" },
        { { 0xFF, 'A' }, "" },
        { {}, "" },
    };
    U parse;
    for (const Case &c : cases) {
        char dst[40];
        std::memset(dst, 'x', sizeof dst);
        parse.GetAString(int(c.src.size()), c.src.data(), dst);
        EXPECT_STREQ(dst, c.text);
        // The rest of the field is zeroed up to and including index count. In the first case count
        // is 8 and the text has 4 characters, so indexes 4 to 8 are 0 and index 9 still holds x.
        for (size_t i = std::strlen(c.text); i <= c.src.size(); ++i)
            EXPECT_EQ(dst[i], '\0') << i;
        EXPECT_EQ(dst[c.src.size() + 1], 'x'); // nothing beyond count + 1
    }
}

TEST(FieldReaders, ThirtyTwoBytesWithFillAtTheFifth)
{
    uint8_t src[32];
    std::memset(src, 'Q', sizeof src);
    src[4] = 0xFF;
    // A destination needs one byte more than the source count, here 33 for 32.
    char dst[33];
    std::memset(dst, 'x', sizeof dst);
    platform::DebugOutputCapture debug;
    U().GetAString(32, src, dst);
    EXPECT_STREQ(dst, "QQQQ");
    for (int i = 4; i < 33; ++i)
        EXPECT_EQ(dst[i], '\0');
    EXPECT_TRUE(debug.contains("Cn2kWxUtilityParse::GetAString: QQQQ\n"));
}

TEST(FieldReaders, ManufacturerSplit)
{
    // Read low byte first this is 0x988B. The low 11 bits are 0x08B, manufacturer 139, and the top
    // three bits are 100 in binary, industry 4.
    const uint8_t b[] = { 0x8B, 0x98 };
    uint16_t manufacturer = 0;
    uint8_t industry = 0;
    U parse;
    ASSERT_TRUE(parse.GetManufacturer(b, 2, &manufacturer, &industry));
    EXPECT_EQ(manufacturer, 139);
    EXPECT_EQ(industry, 4);
    // The outputs are optional, but the source must be there and hold two bytes.
    EXPECT_TRUE(parse.GetManufacturer(b, 2, nullptr, nullptr));
    EXPECT_FALSE(parse.GetManufacturer(b, 1, &manufacturer, &industry));
    EXPECT_FALSE(parse.GetManufacturer(nullptr, 2, &manufacturer, &industry));
}

TEST(FieldReaders, EventErrorReportCarriesTheCodeAsAnInteger)
{
    platform::DebugOutputCapture debug;
    U().ReportEventError("130306", 1450);
    // The whole text is compared, so the code has to appear as plain decimal digits with nothing
    // around it.
    EXPECT_EQ(debug.text(), "130306: Error 1450 signaling event\n");
}

} // namespace
