/*
 * Turns a whole response into the fixed-size record of its command. The decoders clear the record,
 * write its header, then read fields at fixed offsets once the length is checked. When the
 * response carries an error, that error stays as the status and the fields behind the header keep
 * their defaults. The generic record differs: it takes the raw bytes unchecked, whatever the
 * status.
 */
#include "gatewaylink/responsedecoders.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace gatewaylink {

namespace {

void fillHeader(const Response &r, int responseId, ResponseHeader &h)
{
    // The id comes from the caller, not from the response, so the record names the command its
    // decoder is for.
    h.responseId = uint32_t(responseId);
    h.model = r.model;
    h.parts = uint8_t(r.parts.size());
    h.status = r.error;
    h.serial = r.serial;
}

// The response's first part, or nothing when the gateway refused the command.
std::span<const uint8_t> firstPart(const Response &r)
{
    if (r.parts.empty())
        return {};
    return r.parts.front();
}

// Marks a response whose data is shorter than its layout; a refusal keeps its own status.
bool needs(const Response &r, std::span<const uint8_t> data, size_t size, ResponseHeader &h)
{
    // False with an error too, so the caller stops before it reads data that a refusal need not
    // have.
    if (r.error != 0)
        return false;
    if (data.size() < size) {
        h.status = StatusInvalidResponse;
        return false;
    }
    return true;
}

// A text field padded with 0xFF (or NUL): copied up to the padding, NUL-terminated.
void copyText(std::span<const uint8_t> field, char *out, size_t capacity)
{
    size_t n = 0;
    // Stopping at n + 1 < capacity keeps one byte for the NUL: a full 32-byte field fits whole
    // into 33 bytes.
    while (n < field.size() && n + 1 < capacity && field[n] != 0xFF && field[n] != 0)
        ++n;
    std::copy_n(field.begin(), n, out);
    std::memset(out + n, 0, capacity - n);
}

// One list part: u8 n, then n entries of width bytes. Gives the count reported and fills at
// most kPgnListCapacity entries; false when the part is shorter than its count says.
template <typename T>
bool readListPart(std::span<const uint8_t> part, int width, uint32_t &count, T *out)
{
    if (part.empty())
        return false;
    count = part[0];
    // Three entries of width 4 need 1 + 3 * 4 = 13 bytes.
    if (part.size() < 1 + size_t(count) * width)
        return false;
    // Only the copy is limited; count keeps the number the part reported.
    const uint32_t n = std::min<uint32_t>(count, kPgnListCapacity);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = width == 1 ? part[1 + i] : getU32(part, 1 + i * 4);
    return true;
}

} // namespace

void decodeInto(const Response &r, int responseId, GenericResponseRecord &rec)
{
    rec = {};
    fillHeader(r, responseId, rec.header);
    size_t at = 0;
    for (const auto &part : r.parts) {
        // at never passes the size of rec.data, so the subtraction cannot wrap. Parts are joined
        // without a gap, and what does not fit is cut off.
        const size_t n = std::min(part.size(), sizeof rec.data - at);
        std::copy_n(part.begin(), n, rec.data + at);
        at += n;
    }
    rec.length = uint32_t(at);
}

void decodeInto(const Response &r, HardwareInfoRecord &rec)
{
    rec = {};
    fillHeader(r, (kIdResponse << 8) | command::kHardwareInfo, rec.header);
    const auto d = firstPart(r);
    if (!needs(r, d, kHardwareInfoDataSize, rec.header))
        return;
    rec.number1 = getU32(d, 0);
    rec.versionB = getU32(d, 4);
    rec.versionC = getU32(d, 8);
    rec.hardwareD = getU32(d, 12);
    rec.number2 = getU32(d, 16);
    rec.number3 = getU32(d, 20);
}

void decodeInto(const Response &r, OperatingModeRecord &rec)
{
    rec = {};
    fillHeader(r, (kIdResponse << 8) | command::kOperatingMode, rec.header);
    const auto d = firstPart(r);
    if (needs(r, d, 2, rec.header))
        rec.mode = getU16(d, 0);
}

void decodeInto(const Response &r, BaudsRecord &rec)
{
    rec = {};
    fillHeader(r, (kIdResponse << 8) | command::kBauds, rec.header);
    const auto d = firstPart(r);
    if (!needs(r, d, 1, rec.header))
        return;
    rec.count = d[0];
    // The count byte is not part of the count: two indices need three bytes.
    if (d.size() < 1 + size_t(rec.count)) {
        rec.header.status = StatusInvalidResponse;
        return;
    }
    // With a count of 1 only canIndex is set and serialIndex keeps its default.
    if (rec.count >= 1)
        rec.canIndex = d[1];
    if (rec.count >= 2)
        rec.serialIndex = d[2];
}

void decodeInto(const Response &r, OptionsRecord &rec)
{
    rec = {};
    fillHeader(r, (kIdResponse << 8) | command::kPortOptions, rec.header);
    const auto d = firstPart(r);
    if (!needs(r, d, 1, rec.header))
        return;
    rec.count = d[0];
    if (d.size() < 1 + size_t(rec.count)) {
        rec.header.status = StatusInvalidResponse;
        return;
    }
    // Options beyond the record's array are left out, though count still reports them.
    std::copy_n(d.begin() + 1, std::min<size_t>(rec.count, sizeof rec.options), rec.options);
}

void decodeInto(const Response &r, GatewaySettingRecord &rec)
{
    rec = {};
    fillHeader(r, (kIdResponse << 8) | command::kTotalTime, rec.header);
    const auto d = firstPart(r);
    if (needs(r, d, 4, rec.header))
        rec.value = getU32(d, 0);
}

void decodeInto(const Response &r, ProductInfoRecord &rec)
{
    rec = {};
    fillHeader(r, (kIdResponse << 8) | command::kProductInfo, rec.header);
    if (r.error != 0)
        return;
    // The size test must come first: it keeps parts[0] and begin() + 1 within the vector. One part
    // with the numbers and four texts are needed.
    const bool whole = r.parts.size() == 5 && r.parts[0].size() >= 6
        && std::all_of(
            r.parts.begin() + 1, r.parts.end(), [](const auto &p) { return p.size() >= 32; });
    if (!whole) {
        rec.header.status = StatusInvalidResponse;
        return;
    }
    const std::span<const uint8_t> first = r.parts[0];
    rec.n2kVersion = getU16(first, 0);
    rec.productCode = getU16(first, 2);
    rec.certificationLevel = first[4];
    rec.loadEquivalency = first[5];
    char *texts[] = { rec.modelId, rec.softwareVersion, rec.modelVersion, rec.serialCode };
    // Text i sits in part i + 1, behind the numbers. The size check above makes first(32) valid,
    // and 33 leaves room for the NUL.
    for (int i = 0; i < 4; ++i)
        copyText(std::span<const uint8_t>(r.parts[i + 1]).first(32), texts[i], 33);
}

void decodeInto(const Response &r, AddressClaimRecord &rec)
{
    rec = {};
    fillHeader(r, (kIdResponse << 8) | command::kCanConfig, rec.header);
    const auto d = firstPart(r);
    if (!needs(r, d, 12, rec.header))
        return;
    rec.preferredAddress = d[0];
    // The eight name bytes keep their wire order; they are not turned into a number here.
    std::copy_n(d.begin() + 1, 8, rec.name);
    rec.previousAddress = d[9];
    rec.address = d[10];
    rec.claimed = d[11];
}

void decodeInto(const Response &r, ConfigTextRecord &rec)
{
    // A response with command id 0 is given the id of the first text.
    const int id = (kIdResponse << 8) | (r.commandId ? r.commandId : command::kConfigText1);
    rec = {};
    fillHeader(r, id, rec.header);
    const auto d = firstPart(r);
    if (!needs(r, d, 2, rec.header))
        return;
    rec.size = d[0];
    rec.type = d[1];
    // The size byte counts itself and the type byte; trust it only as far as the data goes.
    const size_t textLength = std::min<size_t>(rec.size >= 2 ? rec.size - 2 : 0, d.size() - 2);
    // A size of 13 gives 11 bytes of text; a size of 0 or 1 gives none instead of wrapping below
    // zero.
    copyText(d.subspan(2, textLength), rec.text, sizeof rec.text);
}

void decodeInto(const Response &r, AddReceivePgnRecord &rec)
{
    rec = {};
    fillHeader(r, (kIdResponse << 8) | command::kAddReceivePgn, rec.header);
    const auto d = firstPart(r);
    if (!needs(r, d, 9, rec.header))
        return;
    rec.pgn = getU32(d, 0);
    rec.enable = d[4];
    // The mask follows the one-byte enable at once, hence the odd offset and the 9 bytes needed: 4
    // + 1 + 4.
    rec.mask = getU32(d, 5);
}

void decodeInto(const Response &r, AddTransmitPgnRecord &rec)
{
    rec = {};
    fillHeader(r, (kIdResponse << 8) | command::kAddTransmitPgn, rec.header);
    const auto d = firstPart(r);
    if (!needs(r, d, 5, rec.header))
        return;
    rec.pgn = getU32(d, 0);
    rec.enable = d[4];
    // The tail is optional: 5 to 12 bytes give no rate or timeout, 13 give both, and 14 add the
    // priority.
    if (d.size() >= 13) {
        rec.rate = getU32(d, 5);
        rec.timeout = getU32(d, 9);
    }
    if (d.size() >= 14)
        rec.priority = d[13];
}

void decodeInto(const Response &r, ReceiveListRecord &rec)
{
    rec = {};
    fillHeader(r, (kIdResponse << 8) | command::kReceiveList, rec.header);
    if (r.error != 0)
        return;
    uint32_t pgnCount = 0, maskCount = 0;
    if (r.parts.size() != 2
        || !readListPart(std::span<const uint8_t>(r.parts[0]), 4, pgnCount, rec.pgns)
        || !readListPart(std::span<const uint8_t>(r.parts[1]), 4, maskCount, rec.masks)) {
        // The first list may already be in the record when the second proves too short, so the
        // record is cleared and its header written again.
        rec = {};
        fillHeader(r, (kIdResponse << 8) | command::kReceiveList, rec.header);
        rec.header.status = StatusInvalidResponse;
        return;
    }
    rec.count = pgnCount;
}

void decodeInto(const Response &r, TransmitListRecord &rec)
{
    rec = {};
    fillHeader(r, (kIdResponse << 8) | command::kTransmitList, rec.header);
    if (r.error != 0)
        return;
    uint32_t counts[4] = {};
    uint32_t *lists[4] = { rec.pgns, rec.rates, rec.timeouts, rec.priorities };
    // Bytes per entry for each list; priorities take one byte, the others four.
    const int widths[4] = { 4, 4, 4, 1 };
    bool ok = r.parts.size() == 4;
    // The ok in the loop condition stops at the first bad part and keeps parts[i] from being read
    // when there are not four.
    for (int i = 0; ok && i < 4; ++i)
        ok = readListPart(std::span<const uint8_t>(r.parts[i]), widths[i], counts[i], lists[i]);
    if (!ok) {
        rec = {};
        fillHeader(r, (kIdResponse << 8) | command::kTransmitList, rec.header);
        rec.header.status = StatusInvalidResponse;
        return;
    }
    rec.count = counts[0];
}

} // namespace gatewaylink
