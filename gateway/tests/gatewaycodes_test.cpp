/*
 * Checks the conversions between codes, rates and identifiers against fixed values: error codes to
 * texts, vendor statuses to gateway codes, baud rates to table indexes and back, and message
 * fields to one packed identifier. Table rows run one by one through a single conversion, and a
 * failing row prints its input. The tests share no state and create no gateway object, so their
 * order does not matter. Many rows sit on the edge of a range, where a changed comparison shows
 * first.
 */
#include "gateway/gatewaycodes.h"
#include "gateway/n2kgateway.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace pelorin;

TEST(GatewayErrorText, CopiesTheTextWhenTheBufferHoldsIt)
{
    struct Case
    {
        int code;
        const char *text;
    };
    const Case cases[] = {
        { 0, "NO error" },
        { -997, "Invalid library pointer" }, // shares the text of -998
        { -998, "Invalid library pointer" },
        { -988, "Feature not implemented" },
        { -794, "Unable to open communcation port" },
        { -784, "Specified buffer size too smallto receive PGN" },
        { -597, "Driver failure; use Win32 GetLastError() to learn whatreally happened" },
        { -189, "A timeout occurred" },
        { -185, "Parameter error" },
        // values between and outside the bands
        { -994, "Unknown error code" },
        { -800, "Unknown error code" },
        { -184, "Unknown error code" },
        { 1, "Unknown error code" },
        { -1000, "Unknown error code" },
    };
    for (const Case &c : cases) {
        char buffer[100];
        // The fill leaves no zero byte behind, so the comparison below holds only if the copy
        // wrote its own terminator.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(copyGatewayErrorText(c.code, buffer, sizeof buffer), N2KERR_NONE) << c.code;
        EXPECT_STREQ(buffer, c.text) << c.code;
    }
}

TEST(GatewayErrorText, TooSmallOrMissingBufferGivesParameterErrorAndACutText)
{
    struct Case
    {
        int code;
        int size;
        int result;
        const char *text; // nullptr: buffer untouched
    };
    // The size counts the terminator. "NO error" has 8 characters, so 9 bytes take it whole, while
    // 5 bytes take "NO e" and a terminator. A size of 0 or less must not write even the
    // terminator.
    const Case cases[] = {
        { 0, 5, N2KERR_PARAMETER, "NO e" },
        { 0, 8, N2KERR_PARAMETER, "NO erro" }, // no room for the terminator
        { 0, 9, N2KERR_NONE, "NO error" },
        { 0, 1, N2KERR_PARAMETER, "" },
        { 0, 0, N2KERR_PARAMETER, nullptr },
        { 0, -3, N2KERR_PARAMETER, nullptr },
        { 12345, 18, N2KERR_PARAMETER, "Unknown error cod" },
        { 12345, 19, N2KERR_NONE, "Unknown error code" },
    };
    for (const Case &c : cases) {
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        // Ends the buffer whatever the call does, so a missing terminator makes the comparison
        // fail instead of running past the array.
        buffer[sizeof buffer - 1] = '\0';
        EXPECT_EQ(copyGatewayErrorText(c.code, buffer, c.size), c.result) << c.size;
        if (c.text)
            EXPECT_STREQ(buffer, c.text) << c.size;
        else
            EXPECT_EQ(buffer[0], 'x') << c.size;
    }
    EXPECT_EQ(copyGatewayErrorText(0, nullptr, 100), N2KERR_PARAMETER);
}

TEST(GatewayErrorText, EveryNamedCodeHasItsOwnText)
{
    int named = 0;
    // Counts codes, not distinct texts: -997 and -998 share one text and count as two. Code 0 is
    // in the range and counts as well. Giving a new code in this range a text changes the total.
    for (int code = -1000; code <= 0; ++code) {
        if (std::string(gatewayErrorText(code)) != "Unknown error code")
            ++named;
    }
    EXPECT_EQ(named, 59);
}

TEST(VendorStatusMap, MapsEachListedStatusAndNothingElse)
{
    struct Case
    {
        int status;
        int code;
    };
    // Several statuses fold into one code, and whatever is not listed gives -999. Neighbours are
    // given where a range ends: -1997 still gives -998 but -1996 falls through, and -695 gives
    // -989 while -694 already gives -996.
    const Case cases[] = {
        { 0, 0 },
        { -1096, -185 },
        { -1094, -185 },
        { -1091, -185 },
        { -1077, -185 },
        { -265, -189 },
        { -87, -189 },
        { -1999, -998 },
        { -1997, -998 },
        { -1996, -999 }, // just past a range
        { -1896, -989 },
        { -695, -989 },
        { -1794, -995 },
        { -297, -995 },
        { -1599, -996 },
        { -1195, -996 },
        { -694, -996 },
        { -695, -989 },
        { -692, -996 },
        { -691, -999 },
        { -1138, -595 },
        { -792, -595 },
        { -276, -595 },
        { -292, -991 },
        { -1297, -991 },
        { -1199, -199 },
        { -1198, -990 },
        { -1197, -191 },
        { -85, -191 },
        { -1196, -190 },
        { -1193, -196 },
        { -88, -788 },
        { -271, -793 },
        { -98, -798 },
        { -294, -797 },
        { -1174, -792 },
        { -1180, -792 },
        { -93, -796 },
        { -295, -795 },
        { -274, -794 },
        { -82, -791 },
        { -1170, -786 },
        { -92, -783 },
        { -90, -785 },
        { -1148, -198 },
        { -1147, -197 },
        { -1079, -790 },
        { -89, -790 },
        { -1092, -988 },
        { -959, -391 },
        { -995, -397 },
        { -988, -396 },
        { -991, -395 },
        { -990, -393 },
        { -989, -392 },
        { -980, -394 },
        { -978, -398 },
        { -293, -597 },
        { -280, -597 },
        { -266, -597 },
        { -275, -992 },
        { -272, -598 },
        { -99, -799 },
        { -84, -594 },
        { -83, -594 },
        // not listed
        { -1, -999 },
        { 1, -999 },
        { -81, -999 },
        { -100, -999 },
        { -264, -999 },
        { -996, -999 },
        { -979, -999 },
        { -2000, -999 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(mapVendorStatus(c.status), c.code) << c.status;
}

TEST(BaudTables, IndexAndRateConversions)
{
    struct Case
    {
        int value;
        int expected;
    };
    // A rate between two entries takes the next higher one: 250000 is index 5, 250001 is already
    // 6. Anything above 1000000 gives 8, one past the last entry, and zero or less gives 0.
    const Case canToIndex[] = { { 300000, 6 }, { 2000000, 8 }, { 250000, 5 }, { 250001, 6 },
        { 10000, 0 }, { 0, 0 }, { -5, 0 }, { 1000000, 7 }, { 1000001, 8 } };
    for (const Case &c : canToIndex)
        EXPECT_EQ(canBitRateIndex(c.value), c.expected) << c.value;
    // An index past the table comes back unchanged, so 8 stays 8 and is no bit rate. A negative
    // index gives 0.
    const Case indexToCan[] = { { 0, 10000 }, { 5, 250000 }, { 7, 1000000 }, { 8, 8 }, { -1, 0 } };
    for (const Case &c : indexToCan)
        EXPECT_EQ(canBitRateFromIndex(c.value), c.expected) << c.value;
    // Rounds up like the CAN table, but zero and negative rates give 21, the same index as rates
    // above 921600, and not the lowest entry.
    const Case serialToIndex[] = { { 0, 21 }, { -9600, 21 }, { 1, 0 }, { 1200, 0 }, { 1201, 1 },
        { 115200, 7 }, { 921600, 10 }, { 921601, 21 }, { 230400, 8 } };
    for (const Case &c : serialToIndex)
        EXPECT_EQ(serialBaudIndex(c.value), c.expected) << c.value;
    const Case indexToSerial[]
        = { { 0, 1200 }, { 7, 115200 }, { 10, 921600 }, { 11, 11 }, { 21, 21 }, { -1, 0 } };
    for (const Case &c : indexToSerial)
        EXPECT_EQ(serialBaudFromIndex(c.value), c.expected) << c.value;
}

TEST(MessageId, PacksAndUnpacksItsFields)
{
    EXPECT_EQ(n2kMakeMsgId(130306, 35, 2), 167576099u);
    // The same number by fields: 130306 is 0x1FD02 and starts at bit 8, source 35 is 0x23 in the
    // low byte, and priority 2 starts at bit 26, adding 0x8000000.
    EXPECT_EQ(n2kMakeMsgId(130306, 35, 2), 0x9FD0223u);
    const T_N2KMSG_ID id = n2kMakeMsgId(59904 | 0x17, 200, 6);
    EXPECT_EQ(n2kMsgIdSource(id), 200);
    EXPECT_EQ(n2kMsgIdPgn(id), 59904u | 0x17u); // destination rides in the PGN's low byte
    EXPECT_EQ(n2kMsgIdPriority(id), 6);
    // With every field at its largest, 8 bits of source, 18 of PGN and 3 of priority fill bits 0
    // to 28.
    EXPECT_EQ(n2kMakeMsgId(0x3FFFF, 0xFF, 7) >> 29, 0u); // the top three bits stay clear
}

} // namespace
