/*
 * Checks how response parts are gathered into one response and how that response is then decoded
 * into fixed-layout records. The assembler tests feed parts by command and sequence number and
 * watch when a whole response comes out. Most decoder tests build the response directly, which
 * lets them supply lists, refusals and short data without going through the assembler; the product
 * information test runs both stages. Failures in decoding are read from the status in the record's
 * header.
 */
#include "gatewaylink/responseassembler.h"
#include "gatewaylink/responsedecoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace gatewaylink;

namespace {

ResponsePart part(uint8_t command, uint8_t sequence, std::vector<uint8_t> data, int32_t error = 0)
{
    return ResponsePart { command, sequence, 0x0C, 123456, error, std::move(data) };
}

// Builds a 32-byte text field with 0xFF after the text. Text of exactly 32 characters gets no
// filler, and anything longer would be cut.
std::vector<uint8_t> padded(const std::string &text)
{
    std::vector<uint8_t> out(text.begin(), text.end());
    out.resize(32, 0xFF);
    return out;
}

// A count byte followed by four bytes for each value, so two values make 9 bytes. The count must
// fit in one byte.
std::vector<uint8_t> list(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out { uint8_t(values.size()) };
    for (uint32_t v : values)
        putU32(out, v);
    return out;
}

} // namespace

TEST(ResponseAssembler, SinglePartCompletesAtOnce)
{
    ResponseAssembler a;
    auto r = a.add(part(0x11, 1, { 2, 0 }));
    ASSERT_TRUE(r);
    // The response id is the command with 0xA000 added: 0x11 gives 0xA011.
    EXPECT_EQ(r->responseId(), 0xA011);
}

// Multi-part responses complete only with their last missing part, whatever the order of
// the ones before.
struct PartCase
{
    uint8_t command;
    int parts;
};

void PrintTo(const PartCase &c, std::ostream *os)
{
    *os << "command " << int(c.command) << ", " << c.parts << " parts";
}

class MultiPart : public testing::TestWithParam<PartCase>
{
};

TEST_P(MultiPart, CompletesOnlyWhenWhole)
{
    const auto c = GetParam();
    ResponseAssembler a;
    for (int s = 1; s < c.parts; ++s)
        EXPECT_FALSE(a.add(part(c.command, uint8_t(s), { uint8_t(s) }))) << "part " << s;
    // Sequence numbers start at 1 but the parts vector at 0, so part 1 must be found at index 0.
    auto r = a.add(part(c.command, uint8_t(c.parts), { uint8_t(c.parts) }));
    ASSERT_TRUE(r);
    ASSERT_EQ(int(r->parts.size()), c.parts);
    for (int s = 0; s < c.parts; ++s)
        EXPECT_EQ(r->parts[s], std::vector<uint8_t>({ uint8_t(s + 1) }));
}

// Sends part 2 as many times as the response has parts. An assembler that merely counted arrivals
// would complete on the last one; it has to know which parts it holds.
TEST_P(MultiPart, RepeatedPartDoesNotComplete)
{
    const auto c = GetParam();
    ResponseAssembler a;
    for (int i = 0; i < c.parts; ++i)
        EXPECT_FALSE(a.add(part(c.command, 2, {})));
}

TEST_P(MultiPart, NewFirstPartStartsOver)
{
    const auto c = GetParam();
    ResponseAssembler a;
    for (int s = 1; s < c.parts; ++s)
        a.add(part(c.command, uint8_t(s), {}));
    // A second part 1 means a new response, so the parts already held are dropped and counted. For
    // command 0x41 that is 4 parts, after which 2 to 5 are needed again. With two parts the loop
    // below does not run, and part 2 completes at once.
    EXPECT_FALSE(a.add(part(c.command, 1, {})));
    EXPECT_EQ(a.discardedParts(), uint64_t(c.parts - 1));
    for (int s = 2; s < c.parts; ++s)
        EXPECT_FALSE(a.add(part(c.command, uint8_t(s), {})));
    EXPECT_TRUE(a.add(part(c.command, uint8_t(c.parts), {})));
}

INSTANTIATE_TEST_SUITE_P(Responses, MultiPart,
    testing::Values(PartCase { 0x41, 5 }, PartCase { 0x48, 2 }, PartCase { 0x49, 4 }));

// A part with a negative error ends the response by itself, although command 0x41 otherwise needs
// five parts.
TEST(ResponseAssembler, RefusalCompletesWithoutTheOtherParts)
{
    ResponseAssembler a;
    auto r = a.add(part(0x41, 1, {}, -4));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, -4);
}

TEST(ResponseAssembler, SequenceOutOfRangeIsDiscarded)
{
    ResponseAssembler a;
    // Command 0x48 has two parts, so 0 and 3 lie just outside the valid range on either side.
    EXPECT_FALSE(a.add(part(0x48, 0, {})));
    EXPECT_FALSE(a.add(part(0x48, 3, {})));
    EXPECT_EQ(a.discardedParts(), 2u);
}

TEST(ResponseDecoders, ProductInformationFromFiveParts)
{
    ResponseAssembler a;
    std::vector<uint8_t> first;
    putU16(first, 2100);
    putU16(first, 1482);
    first.push_back(1);
    first.push_back(2);
    a.add(part(0x41, 1, first));
    a.add(part(0x41, 2, padded("NVG-210")));
    a.add(part(0x41, 3, padded("2.600, 2.0")));
    a.add(part(0x41, 4, padded("NVG-210-USB")));
    // Fills the field completely, leaving no 0xFF to mark where the text ends. The record must
    // still put a terminator after the 32nd character, because the check below reads it as a C
    // string.
    auto r = a.add(part(0x41, 5, padded(std::string(32, 'S'))));
    ASSERT_TRUE(r);
    ProductInfoRecord rec;
    decodeInto(*r, rec);
    EXPECT_EQ(rec.header.status, 0);
    EXPECT_EQ(rec.header.responseId, 0xA041u);
    EXPECT_EQ(rec.header.serial, 123456u);
    EXPECT_EQ(rec.n2kVersion, 2100);
    EXPECT_EQ(rec.productCode, 1482);
    EXPECT_EQ(rec.certificationLevel, 1);
    EXPECT_EQ(rec.loadEquivalency, 2);
    EXPECT_STREQ(rec.modelId, "NVG-210");
    EXPECT_STREQ(rec.softwareVersion, "2.600, 2.0");
    EXPECT_STREQ(rec.modelVersion, "NVG-210-USB");
    EXPECT_EQ(std::string(rec.serialCode), std::string(32, 'S')); // full 32 characters kept
}

TEST(ResponseDecoders, AddressClaimFieldsAtTheirPlaces)
{
    // Twelve bytes in order: preferred address, eight-byte name, previous address, current
    // address, claimed flag.
    std::vector<uint8_t> d { 35 };
    putU64(d, 0x8012345678901234ull);
    d.insert(d.end(), { 36, 37, 1 });
    AddressClaimRecord rec;
    decodeInto(Response { 0x42, 0, 0, 0, { d } }, rec);
    EXPECT_EQ(rec.preferredAddress, 35);
    uint64_t name = 0;
    std::memcpy(&name, rec.name, 8);
    EXPECT_EQ(name, 0x8012345678901234ull);
    EXPECT_EQ(rec.previousAddress, 36);
    EXPECT_EQ(rec.address, 37);
    EXPECT_EQ(rec.claimed, 1);
}

TEST(ResponseDecoders, ListsKeepTheReportedCountAndTheFirstEntries)
{
    std::vector<uint8_t> pgns { 60 }, masks { 60 };
    for (uint32_t i = 0; i < 60; ++i) {
        putU32(pgns, 126000 + i);
        putU32(masks, 0xFFFFFFFE);
    }
    ReceiveListRecord rec;
    decodeInto(Response { 0x48, 0, 0, 0, { pgns, masks } }, rec);
    // The entries are checked up to index 54 (126000 + 54 = 126054), while count must still report
    // all 60.
    EXPECT_EQ(rec.header.status, 0);
    EXPECT_EQ(rec.count, 60u);
    EXPECT_EQ(rec.pgns[54], 126054u);
    EXPECT_EQ(rec.masks[54], 0xFFFFFFFEu);

    TransmitListRecord tx;
    // Priorities take one byte each, so list() does not fit. The leading 2 is the count, which
    // makes 6 the entry at index 1.
    std::vector<uint8_t> priorities { 2, 3, 6 };
    decodeInto(
        Response { 0x49, 0, 0, 0,
            { list({ 130306, 127250 }), list({ 100, 1000 }), list({ 195, 1995 }), priorities } },
        tx);
    EXPECT_EQ(tx.header.status, 0);
    EXPECT_EQ(tx.count, 2u);
    EXPECT_EQ(tx.pgns[1], 127250u);
    EXPECT_EQ(tx.rates[1], 1000u);
    EXPECT_EQ(tx.timeouts[1], 1995u);
    EXPECT_EQ(tx.priorities[1], 6u);
}

// Data shorter than a layout needs is flagged in the record, never read past.
struct ShortCase
{
    const char *name;
    Response response;
    // Points to a statusOf instantiation, so cases for different record types can share one table.
    int (*status)(const Response &);
};

template <typename Record> int statusOf(const Response &r)
{
    Record rec;
    decodeInto(r, rec);
    return rec.header.status;
}

void PrintTo(const ShortCase &c, std::ostream *os)
{
    *os << c.name;
}

class ShortResponses : public testing::TestWithParam<ShortCase>
{
};

TEST_P(ShortResponses, AreInvalid)
{
    EXPECT_EQ(GetParam().status(GetParam().response), StatusInvalidResponse);
}

// Each response carries error 0, so the invalid status can come only from its data. RxListCount,
// for example, announces two entries, which need 1 + 2 * 4 = 9 bytes, but has 5; TxListParts has
// one part where four are needed.
INSTANTIATE_TEST_SUITE_P(Decoders, ShortResponses,
    testing::Values(
        ShortCase { "Claim", { 0x42, 0, 0, 0, { { 1, 2, 3 } } }, statusOf<AddressClaimRecord> },
        ShortCase { "Hardware", { 0x10, 0, 0, 0, { std::vector<uint8_t>(23) } },
            statusOf<HardwareInfoRecord> },
        ShortCase { "Mode", { 0x11, 0, 0, 0, { { 1 } } }, statusOf<OperatingModeRecord> },
        ShortCase { "BaudsCount", { 0x12, 0, 0, 0, { { 2, 5 } } }, statusOf<BaudsRecord> },
        ShortCase { "OptionsCount", { 0x13, 0, 0, 0, { { 3, 1 } } }, statusOf<OptionsRecord> },
        ShortCase { "ProductPart", { 0x41, 0, 0, 0, { std::vector<uint8_t>(6), {}, {}, {}, {} } },
            statusOf<ProductInfoRecord> },
        ShortCase { "RxListCount", { 0x48, 0, 0, 0, { { 2, 1, 0, 0, 0 }, { 0 } } },
            statusOf<ReceiveListRecord> },
        ShortCase { "TxListParts", { 0x49, 0, 0, 0, { { 0 } } }, statusOf<TransmitListRecord> }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ResponseDecoders, RefusalKeepsTheGatewaysStatus)
{
    AddressClaimRecord rec;
    // The empty part is too short for an address claim as well, but the gateway's own error takes
    // precedence over StatusInvalidResponse.
    decodeInto(Response { 0x42, 0, 0, -7, { {} } }, rec);
    EXPECT_EQ(rec.header.status, -7);
}

TEST(ResponseDecoders, ConfigTextTrustsItsSizeOnlyAsFarAsTheData)
{
    ConfigTextRecord rec;
    // The size byte counts itself and the byte after it, so 200 announces 198 characters; only the
    // two present are copied.
    decodeInto(Response { 0x43, 0, 0, 0, { { 200, 1, 'A', 'B' } } }, rec);
    EXPECT_STREQ(rec.text, "AB");
    // Size 3 leaves one character. The record is reused, so the B from the previous text must not
    // show through.
    decodeInto(Response { 0x43, 0, 0, 0, { { 3, 1, 'A', 'B' } } }, rec);
    EXPECT_STREQ(rec.text, "A");
}
