/*
 * Finds the connected gateways and hands out their serial numbers, versions, product texts and
 * address claims by channel. n2kGetNumberOfChannels sets the channel count that the other two
 * public calls check against, so it comes first. The ReadGateway methods each run one command and
 * unpack the response by byte offset, into m_gatewayInfo with a valid flag or, for config texts,
 * into the channel record. n2kGetChannelData answers from that cache and has RequestGatewayData
 * fetch a part whose flag is not set. It ignores the status of such a fetch; the flag alone tells
 * whether data came.
 */
#include "gateway/gatewaycodes.h"
#include "gateway/n2kpelorin.h"
#include "platform/debugoutput.h"
#include "platform/numbertext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using pelorin::ChannelRecord;
using pelorin::CommandResult;
using pelorin::GatewayInfo;
using pelorin::kMaxChannels;
using pelorin::VendorResponse;

namespace {

// Parts of the gateway information a request reads.
constexpr int kPartHardware = 1;
// The values are single bits, so that one request can ask for several parts: 1 | 2 | 8 = 11 asks
// for hardware, product and claim.
constexpr int kPartProduct = 2;
constexpr int kPartConfigTexts = 4;
constexpr int kPartClaim = 8;

constexpr std::uint16_t kOwnMaker = 1211;
constexpr const char *kOwnMakerName = "TOLVEK Technology Corporation";
constexpr const char *kDriverLibrary = "Pelorin.DLL";
constexpr const char *kVendorLibrary = "ActisenseComms.DLL";
constexpr std::size_t kMaxVersionsText = 299;

// Address claim response.
constexpr std::size_t kClaimByteOffset = 32;
constexpr std::size_t kNameOffset = 33;
constexpr std::size_t kClaimSourceOffset = 42;
// Hardware information response.
constexpr std::size_t kSerialOffset = 12;
constexpr std::array<std::size_t, 3> kHardwareNumberOffsets { 16, 128, 132 };
constexpr std::size_t kVersionBOffset = 32;
constexpr std::size_t kVersionCOffset = 68;
constexpr std::size_t kHardwareDOffset = 104;
// Product information response.
constexpr std::size_t kDatabaseVersionOffset = 32;
constexpr std::size_t kProductCodeOffset = 34;
constexpr std::size_t kCertificationOffset = 36;
constexpr std::size_t kLoadEquivalencyOffset = 37;
constexpr std::size_t kProductTextsOffset = 38;
// Text i starts at 38 + i * 33, so the four texts lie at 38, 71, 104 and 137; at most 32
// characters of each 33-byte slot are taken.
constexpr std::size_t kProductTextStride = 33;
constexpr std::size_t kProductTextMax = 32;
// Configuration text response.
constexpr std::size_t kConfigTextOffset = 34;
constexpr std::size_t kConfigTextMax = 70;

template <std::size_t N> void copyText(char (&to)[N], const std::string &text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(to, text.data(), n);
    std::memset(to + n, 0, N - n);
}

std::string formatted(const char *format, double value)
{
    return platform::formattedNumbers(format, value);
}

// Copies a text item into the caller's buffer: 0 when it fitted whole, else cut to size - 1.
int putText(const std::string &text, void *buffer, int size)
{
    // Even an empty text needs one byte for its closing zero. Without this test a size of 0 would
    // make the room below wrap round to a huge value.
    if (size <= 0)
        return N2KERR_PARAMETER;
    auto *out = static_cast<char *>(buffer);
    const std::size_t room = std::size_t(size) - 1;
    const std::size_t n = std::min(text.size(), room);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    // The cut text is delivered along with the error: with size 5, COM03 has room for 4
    // characters, so the buffer holds COM0 and the result is N2KERR_SIZE_TOO_SMALL. Size 6 takes
    // it whole.
    return text.size() <= room ? N2KERR_NONE : N2KERR_SIZE_TOO_SMALL;
}

// A product version as the items show it: without blanks, dots between its numbers.
std::string versionText(const std::string &version)
{
    std::string text;
    // The cut to 99 characters is made before blanks are dropped. As an example, "1, 2, 0, 5"
    // comes out as 1.2.0.5.
    for (char c : version.substr(0, 99)) {
        if (c != ' ')
            text += c == ',' ? '.' : c;
    }
    return text;
}

template <typename T> int putValue(const T &value, void *buffer, int size)
{
    if (size < int(sizeof(T)))
        return N2KERR_SIZE_TOO_SMALL;
    std::memcpy(buffer, &value, sizeof(T));
    return N2KERR_NONE;
}

} // namespace

// Does not look at the command's status, so callers pass only a response whose command ended in
// N2KERR_NONE.
T_ADDRESSCLAIM_DATA pelorin::decodeAddressClaim(const VendorResponse &response)
{
    T_ADDRESSCLAIM_DATA claim;
    claim.sourceAddress = response.get<std::uint8_t>(kClaimSourceOffset);
    claim.secondByte = response.get<std::uint8_t>(kClaimByteOffset);
    const auto first = response.get<std::uint32_t>(kNameOffset);
    // One 32-bit value carries two fields: the low 21 bits are the unique number and the top 11
    // the manufacturer code. 0x97600005 gives unique number 5 and code 0x4BB, which is 1211.
    claim.uniqueNumber = first & 0x1FFFFFu;
    claim.manufacturerCode = std::uint16_t(first >> 21);
    claim.deviceInstance = response.get<std::uint8_t>(kNameOffset + 4);
    claim.deviceFunction = response.get<std::uint8_t>(kNameOffset + 5);
    claim.deviceClass = response.get<std::uint8_t>(kNameOffset + 6) >> 1;
    const auto last = response.get<std::uint8_t>(kNameOffset + 7);
    // Bits 0 to 3 of the last byte are the system instance, bits 4 to 6 the industry group, and
    // bit 7 is masked off. 0xC2 gives instance 2 and group 4.
    claim.systemInstance = last & 0x0F;
    claim.industryGroup = (last >> 4) & 0x07;
    return claim;
}

// A channel number is the gateway's index in the registry's list of connected devices. Gateways
// past kMaxChannels get no channel, and the count handed back is the capped one.
int Cn2kPelorin::n2kGetNumberOfChannels(int *count)
{
    if (!count)
        return N2KERR_PARAMETER;
    m_ports.fill(0);
    m_registry.Discover();
    const auto &connected = m_registry.Connected();
    const int found = std::min(int(connected.size()), kMaxChannels);
    for (int i = 0; i < found; ++i)
        m_ports[std::size_t(i)] = connected[std::size_t(i)].comNumber;
    m_channelCount = found;
    *count = found;
    return N2KERR_NONE;
}

// Reads hardware, product and claim data afresh, whatever the valid flags say. Unlike
// RequestGatewayData, it does not close a port that it had to open.
int Cn2kPelorin::n2kRequestChannelData(int channel)
{
    try {
        if (channel < 0 || channel >= m_channelCount.load())
            return N2KERR_CHANNEL_NOT_FOUND;
        ChannelRecord &record = m_channels[std::size_t(channel)];
        if (record.handle < 0) {
            int handle = -1;
            if (m_link->newHandle(&handle) != 0 || handle < 0)
                return N2KERR_UNKNOWN_LIBRARY;
            record.handle = handle;
        }
        if (!record.portOpen()) {
            const int opened = n2kOpenChannel(channel, 0, nullptr);
            if (opened < 0)
                return opened;
        }
        // All three reads run whatever the others return. Only three timeouts together fail the
        // call: if hardware and claim time out but product answers, the result is N2KERR_NONE.
        const int hardware = ReadGatewayHardware(channel);
        const int product = ReadGatewayProduct(channel);
        const int claim = ReadGatewayClaim(channel);
        // A gateway that answered none of the reads in time was not heard from: a search leaves
        // it out and asks it again next time, rather than listing a gateway without a name.
        if (hardware == N2KERR_TIMEOUT && product == N2KERR_TIMEOUT && claim == N2KERR_TIMEOUT)
            return N2KERR_TIMEOUT;
        return N2KERR_NONE;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kPelorin::n2kRequestChannelData\n");
        return N2KERR_UNKNOWN_LIBRARY;
    }
}

// A failed read leaves the earlier claim and its flag in place, so a caller that needs a fresh
// answer must look at the status or clear claimValid first.
int Cn2kPelorin::ReadGatewayClaim(int channel)
{
    const CommandResult result = ReadAddressClaim(channel);
    if (result.status == N2KERR_NONE) {
        GatewayInfo &info = m_gatewayInfo[std::size_t(channel)];
        info.claim = pelorin::decodeAddressClaim(result.response);
        info.claimValid = true;
    }
    return result.status;
}

int Cn2kPelorin::ReadGatewayHardware(int channel)
{
    const CommandResult result = ReadHardwareInfo(channel);
    if (result.status == N2KERR_NONE) {
        const VendorResponse &r = result.response;
        GatewayInfo &info = m_gatewayInfo[std::size_t(channel)];
        char serial[16];
        std::snprintf(serial, sizeof serial, "%d", r.get<std::int32_t>(kSerialOffset));
        info.serialText = serial;
        for (std::size_t i = 0; i < kHardwareNumberOffsets.size(); ++i)
            info.hardwareNumbers[i] = r.get<std::uint32_t>(kHardwareNumberOffsets[i]);
        // The raw numbers are scaled differently: 1234 becomes 12.34 for versionB and hardwareD
        // but 1.234 for versionC.
        info.versionB = formatted("%.3f", r.get<std::uint32_t>(kVersionBOffset) / 100.0);
        info.versionC = formatted("%.3f", r.get<std::uint32_t>(kVersionCOffset) / 1000.0);
        info.hardwareD = formatted("%.2f", r.get<std::uint32_t>(kHardwareDOffset) / 100.0);
        info.hardwareValid = true;
    }
    return result.status;
}

int Cn2kPelorin::ReadGatewayProduct(int channel)
{
    const CommandResult result = ReadProductInfo(channel);
    if (result.status == N2KERR_NONE) {
        const VendorResponse &r = result.response;
        GatewayInfo &info = m_gatewayInfo[std::size_t(channel)];
        pelorin::ChannelProductInfo &p = info.product;
        p.databaseVersion = r.get<std::uint16_t>(kDatabaseVersionOffset);
        p.productCode = r.get<std::uint16_t>(kProductCodeOffset);
        p.certificationLevel = r.get<std::uint8_t>(kCertificationOffset);
        p.loadEquivalency = r.get<std::uint8_t>(kLoadEquivalencyOffset);
        char *texts[] = { p.modelId, p.softwareVersion, p.modelVersion, p.serialCode };
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string text
                = r.text(kProductTextsOffset + i * kProductTextStride, kProductTextMax);
            // Zeroed before the copy so that a shorter text leaves no tail of the previous one.
            // The fields are later read as C strings, so kProductTextSize has to exceed 32.
            std::memset(texts[i], 0, pelorin::kProductTextSize);
            std::memcpy(texts[i], text.data(), text.size());
        }
        info.productValid = true;
    }
    return result.status;
}

// Stores the text in the same slot that n2kDefineConfigInfo writes. The kind counts from 1 and is
// not checked here, so the caller must limit it to the slots that exist.
int Cn2kPelorin::ReadGatewayConfigText(int channel, int kind)
{
    const CommandResult result = ReadConfigText(channel, kind);
    if (result.status == N2KERR_NONE)
        copyText(m_channels[std::size_t(channel)].configTexts[kind - 1],
            result.response.text(kConfigTextOffset, kConfigTextMax));
    return result.status;
}

// Reads the parts named in the mask, and closes the port afterwards if it had to open it. A
// channel out of range does nothing and still gives N2KERR_NONE, so the valid flags are the better
// sign of success.
int Cn2kPelorin::RequestGatewayData(int channel, int mask)
{
    try {
        if (channel < 0 || channel >= kMaxChannels)
            return N2KERR_NONE;
        ChannelRecord &record = m_channels[std::size_t(channel)];
        if (record.handle < 0) {
            int handle = -1;
            const int status = m_link->newHandle(&handle);
            if (status == 0 && handle >= 0)
                record.handle = handle;
            if (status != 0 || handle < 0)
                return status != 0 ? pelorin::mapVendorStatus(status) : N2KERR_INVALID_HANDLE;
        }
        bool openedHere = false;
        int status = N2KERR_NONE;
        if (!record.portOpen()) {
            const int opened = n2kOpenChannel(channel, record.serialBaud, nullptr);
            if (opened < 0)
                status = opened;
            openedHere = opened >= 0 && record.portOpen();
        }
        if (record.portOpen()) {
            // Keeps the first failure but lets the later reads go on: if the claim times out and
            // the hardware read succeeds, the hardware data is stored and N2KERR_TIMEOUT is
            // returned.
            const auto keep = [&status](int result) {
                if (status == N2KERR_NONE)
                    status = result;
            };
            if (mask & kPartClaim)
                keep(ReadGatewayClaim(channel));
            if (mask & kPartHardware)
                keep(ReadGatewayHardware(channel));
            if (mask & kPartProduct)
                keep(ReadGatewayProduct(channel));
            if (mask & kPartConfigTexts) {
                keep(ReadGatewayConfigText(channel, 1));
                keep(ReadGatewayConfigText(channel, 2));
            }
        }
        if (openedHere) {
            const int closed = n2kCloseChannel(record.handle);
            if (status == N2KERR_NONE)
                status = closed;
        }
        return status;
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: Cn2kPelorin::RequestGWData\n");
        return N2KERR_UNKNOWN_LIBRARY;
    }
}

// The text of a text item, fetching the parts it needs; an invalid part gives an empty text.
int Cn2kPelorin::TextItem(int channel, int item, std::string &text)
{
    GatewayInfo &info = m_gatewayInfo[std::size_t(channel)];
    const auto fetch = [&](int part, bool valid) {
        if (!valid)
            RequestGatewayData(channel, part);
    };
    switch (item) {
    case GW_CHANNELDATA_SERIAL:
        fetch(kPartHardware, info.hardwareValid);
        if (info.hardwareValid)
            text = info.serialText.empty() ? "--" : info.serialText;
        return N2KERR_NONE;
    case GW_CHANNELDATA_PART: {
        // The missing parts are gathered into one mask so that a closed port is opened and closed
        // once, not up to three times.
        int parts = 0;
        parts |= info.claimValid ? 0 : kPartClaim;
        parts |= info.productValid ? 0 : kPartProduct;
        parts |= info.hardwareValid ? 0 : kPartHardware;
        if (parts)
            RequestGatewayData(channel, parts);
        if (info.productValid) {
            text = info.product.modelVersion;
            // Only the part before the first comma is kept: A12,B gives A12. Without a comma find
            // returns npos and the text stays whole.
            text = text.substr(0, text.find(','));
        }
        // The hardware numbers stand in when there is no model version, so 7 and 12 give 7-12. A
        // gateway whose claim shows kOwnMaker is left with an empty text instead.
        if (text.empty() && (!info.claimValid || info.claim.manufacturerCode != kOwnMaker)
            && info.hardwareValid) {
            char numbers[32];
            std::snprintf(numbers, sizeof numbers, "%d-%d", int(info.hardwareNumbers[0]),
                int(info.hardwareNumbers[1]));
            text = numbers;
        }
        return N2KERR_NONE;
    }
    case GW_CHANNELDATA_HW_VERSIONS:
        fetch(kPartHardware, info.hardwareValid);
        if (info.hardwareValid)
            text = (info.versionC.empty() ? "-" : info.versionC) + "/"
                + (info.versionB.empty() ? "-" : info.versionB);
        return N2KERR_NONE;
    case GW_CHANNELDATA_HW_TEXT:
        fetch(kPartHardware, info.hardwareValid);
        if (info.hardwareValid)
            text = info.hardwareD.empty() ? "--" : info.hardwareD;
        return N2KERR_NONE;
    case GW_CHANNELDATA_SW_VERSIONS: {
        const auto own = m_host->moduleVersion(kDriverLibrary);
        if (!own)
            return N2KERR_CHANNEL_NOT_FOUND;
        text = versionText(*own);
        const auto vendor = m_link->libraryVersion();
        // The limit counts the raw lengths plus one for the slash. If the vendor version is
        // unknown or too long, the driver's version is returned alone.
        if (vendor && own->size() + 1 + vendor->size() <= kMaxVersionsText)
            text += "/" + versionText(*vendor);
        return N2KERR_NONE;
    }
    case GW_CHANNELDATA_USB_DRIVER_VERSION: {
        const auto &connected = m_registry.Connected();
        if (std::size_t(channel) < connected.size())
            text = connected[std::size_t(channel)].driverVersion;
        return N2KERR_NONE;
    }
    case GW_CHANNELDATA_PORT: {
        char port[16];
        std::snprintf(port, sizeof port, "COM%02d", m_ports[std::size_t(channel)]);
        text = port;
        return N2KERR_NONE;
    }
    case GW_CHANNELDATA_MANUFACTURER:
        fetch(kPartClaim, info.claimValid);
        if (info.claimValid)
            text = info.claim.manufacturerCode == kOwnMaker
                ? std::string(kOwnMakerName)
                : std::to_string(info.claim.manufacturerCode);
        return N2KERR_NONE;
    case GW_CHANNELDATA_MODEL_ID:
        fetch(kPartProduct, info.productValid);
        if (info.productValid)
            text = info.product.modelId;
        return N2KERR_NONE;
    default:
        return N2KERR_PARAMETER;
    }
}

int Cn2kPelorin::n2kGetChannelData(int channel, int item, void *buffer, int size)
{
    if (!buffer || size < 0)
        return N2KERR_PARAMETER;
    // Cleared ahead of the later checks, so an item that fails without writing leaves zeros rather
    // than the caller's old bytes.
    std::memset(buffer, 0, std::size_t(size));
    if (channel < 0 || channel >= m_channelCount.load())
        return N2KERR_CHANNEL_NOT_FOUND;
    GatewayInfo &info = m_gatewayInfo[std::size_t(channel)];

    switch (item) {
    case GW_CHANNELDATA_1:
    case GW_CHANNELDATA_2:
    case GW_CHANNELDATA_3:
    case GW_CHANNELDATA_5:
    case GW_CHANNELDATA_6:
    case GW_CHANNELDATA_9:
    case GW_CHANNELDATA_14:
        return N2KERR_NOT_IMPLEMENTED;
    case GW_CHANNELDATA_4:
        return putValue(std::int32_t(1), buffer, size);
    case GW_CHANNELDATA_HW_NUMBER_1:
    case GW_CHANNELDATA_HW_NUMBER_2:
    case GW_CHANNELDATA_HW_NUMBER_3: {
        if (size < 4)
            return N2KERR_SIZE_TOO_SMALL;
        if (!info.hardwareValid)
            RequestGatewayData(channel, kPartHardware);
        if (!info.hardwareValid)
            return N2KERR_CHANNEL_NOT_FOUND;
        // The index works only while the three item codes are consecutive and in this order.
        const std::size_t which = std::size_t(item - GW_CHANNELDATA_HW_NUMBER_1);
        std::int32_t number = std::int32_t(info.hardwareNumbers[which]);
        // The third number is handed out one lower than it was stored: 5 becomes 4.
        if (item == GW_CHANNELDATA_HW_NUMBER_3)
            number -= 1;
        return putValue(number, buffer, size);
    }
    case GW_CHANNELDATA_PRODUCT_INFO: {
        if (size < int(sizeof(T_N2KGATEWAYPRODUCTINFO)))
            return N2KERR_SIZE_TOO_SMALL;
        if (!info.productValid)
            RequestGatewayData(channel, kPartProduct);
        if (!info.productValid)
            return N2KERR_CHANNEL_NOT_FOUND;
        T_N2KGATEWAYPRODUCTINFO record;
        record.databaseVersion = info.product.databaseVersion;
        record.productCode = info.product.productCode;
        std::memcpy(record.modelId, info.product.modelId, sizeof record.modelId);
        std::memcpy(
            record.softwareVersion, info.product.softwareVersion, sizeof record.softwareVersion);
        std::memcpy(record.modelVersion, info.product.modelVersion, sizeof record.modelVersion);
        std::memcpy(record.serialCode, info.product.serialCode, sizeof record.serialCode);
        record.certificationLevel = info.product.certificationLevel;
        record.loadEquivalency = info.product.loadEquivalency;
        return putValue(record, buffer, size);
    }
    case GW_CHANNELDATA_ADDRESS_CLAIM: {
        if (size < int(sizeof(T_ADDRESSCLAIM_DATA)))
            return N2KERR_SIZE_TOO_SMALL;
        // This item wants a fresh claim, so the flag is dropped to tell a new answer from an old
        // one. After a failed read it stays false, and the next item that needs the claim asks
        // again.
        info.claimValid = false;
        RequestGatewayData(channel, kPartClaim);
        if (!info.claimValid)
            return N2KERR_CHANNEL_NOT_FOUND;
        T_ADDRESSCLAIM_DATA claim = info.claim;
        claim.secondByte = 0;
        return putValue(claim, buffer, size);
    }
    default: {
        // TextItem leaves this empty when a part could not be read, so such an item ends as an
        // empty string, where the hardware numbers above report N2KERR_CHANNEL_NOT_FOUND.
        std::string text;
        const int status = TextItem(channel, item, text);
        if (status != N2KERR_NONE)
            return status;
        return putText(text, buffer, size);
    }
    }
}
