/*
 * Changes and reads back what a gateway holds for a channel: PGN lists, address claim, product
 * information and configuration texts. The public methods turn the handle into a channel, then
 * send a command or keep the value in the channel record. Those that define, clear or restore
 * refuse to run while onBus() holds. Receive and transmit definitions share one list per channel,
 * guarded by filterLock, which is released while a gateway command runs. The claim and product
 * information that the gateway reports go into m_gatewayInfo, apart from what the caller defined.
 */
#include "gateway/gatewaycodes.h"
#include "gateway/n2kpelorin.h"
#include "platform/debugoutput.h"

#include <algorithm>
#include <cstring>

using pelorin::ChannelRecord;
using pelorin::CommandResult;
using pelorin::PgnEntry;

namespace {

// The mask that asks the gateway for exactly one PGN.
constexpr std::uint32_t kSinglePgnMask = 0xFFFFFFFEu;
constexpr std::uint32_t kWidestMask = 0x3FFFFFFu;
constexpr std::uint32_t kPduOneMask = 0x3FFFF00u;
constexpr std::uint32_t kPduTwoMask = 0x3FF0000u;

constexpr std::size_t kListCountOffset = 32;
// Each list takes 55 slots of 4 bytes however few are filled, so the second list starts at 36 +
// 220 = 256 and the third at 476.
constexpr std::size_t kListsOffset = 36;
constexpr int kListCapacity = 55;
constexpr std::size_t kConfigTextOffset = 34;
constexpr std::size_t kConfigTextMax = 70;
constexpr std::size_t kProductTextMax = 32;

constexpr int kTargetGateway = 0;
constexpr int kTargetSoftwareNode = 1;

// Copies at most N - 1 characters into a zeroed array, so the result always ends in a zero. A null
// text empties the array.
template <std::size_t N> void storeText(char (&to)[N], const char *text, std::size_t maxLength)
{
    std::memset(to, 0, N);
    if (text)
        std::strncpy(to, text, std::min(maxLength, N - 1));
}

// Size counts the closing zero: 10 leaves room for 9 characters. A longer text is cut without any
// sign to the caller.
void copyOut(const char *text, char *to, int size)
{
    if (!to || size <= 0)
        return;
    const std::size_t n = std::min(std::strlen(text), std::size_t(size) - 1);
    std::memcpy(to, text, n);
    to[n] = '\0';
}

// The gateway takes a receive mask in one of three widths.
std::uint32_t gatewayMask(std::uint32_t mask)
{
    // Tested first because this mask is also above kWidestMask and would otherwise be replaced by
    // it. Of the rest, 0xFFFFFFFF becomes 0x3FFFFFF, 0x3FFFF80 becomes 0x3FFFF00, and anything
    // below 0x3FFFF00, 0 included, becomes 0x3FF0000.
    if (mask == kSinglePgnMask)
        return mask;
    if (mask >= kWidestMask)
        return kWidestMask;
    if (mask < kPduOneMask)
        return kPduTwoMask;
    return kPduOneMask;
}

int readSettings(
    const CommandResult &result, int max, int *count, std::initializer_list<int *> lists)
{
    if (result.status != N2KERR_NONE)
        return result.status;
    const int reported = result.response.get<std::int32_t>(kListCountOffset);
    // The copy is held to the caller's room, the reported count and the 55 slots, and a negative
    // value copies nothing. The count handed out is still the reported one: max 2 with 3 reported
    // fills 2 and returns 3.
    const int filled = std::max(0, std::min({ max, reported, kListCapacity }));
    std::size_t list = 0;
    for (int *out : lists) {
        if (out) {
            for (int i = 0; i < filled; ++i)
                out[i] = result.response.get<std::int32_t>(
                    kListsOffset + (list * kListCapacity + std::size_t(i)) * 4);
        }
        // Counted for a skipped list too, so that a null first list does not shift the second
        // one's data.
        ++list;
    }
    if (count)
        *count = reported;
    return N2KERR_NONE;
}

} // namespace

// The mask is fitted to a gateway width only here, on its way out; a new entry in the channel's
// list keeps the caller's value.
int Cn2kPelorin::AddReceivePgnCommand(int channel, std::uint32_t pgn, std::uint32_t mask)
{
    if (channel < 0)
        return N2KERR_NONE;
    return AddRxPgn(channel, pgn, gatewayMask(mask)).status;
}

// Marks the PGNs as no longer held by the gateway, without removing them from the channel's list.
// n2kDefineRxPgn then stops counting them against the gateway's room and sends them again when
// they are defined anew.
void Cn2kPelorin::ForgetGatewayReceiveList(ChannelRecord &record)
{
    std::lock_guard lock(record.filterLock);
    for (int i = 0; i < record.pgnCount; ++i)
        record.pgnList[std::size_t(i)].flags &= ~PgnEntry::kSentToGateway;
}

// Adds a PGN to the channel's receive list and, while the gateway has room, to the gateway's own.
// N2KERR_NONE can therefore mean that the PGN is only in the channel's list, without
// kSentToGateway.
int Cn2kPelorin::n2kDefineRxPgn(int handle, std::uint32_t pgn, std::uint32_t mask)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    if (record.onBus())
        return N2KERR_INVALID_REQUEST;

    std::unique_lock lock(record.filterLock);
    // What the gateway holds, not what the channel's list holds, decides whether there is room:
    // the list outlives the gateway's own across clears, restarts and reopened ports.
    const int held
        = int(std::count_if(record.pgnList.begin(), record.pgnList.begin() + record.pgnCount,
            [](const PgnEntry &e) { return e.flags & PgnEntry::kSentToGateway; }));
    const bool roomOnGateway = held < pelorin::kGatewayReceivePgns;
    const auto end = record.pgnList.begin() + record.pgnCount;
    const auto existing = std::find_if(
        record.pgnList.begin(), end, [pgn](const PgnEntry &e) { return e.pgn == pgn; });
    std::size_t at = std::size_t(existing - record.pgnList.begin());
    if (existing != end) {
        if ((existing->flags & PgnEntry::kSentToGateway) || !roomOnGateway) {
            existing->flags |= PgnEntry::kReceive;
            return N2KERR_NONE;
        }
        // The lock is let go while the command runs, so the entry is reached again by its index.
        // That holds as long as entries are only appended and not moved.
        lock.unlock();
        const int status = AddReceivePgnCommand(channel, pgn, mask);
        if (status != N2KERR_NONE)
            return status;
        lock.lock();
        record.pgnList[at].flags |= PgnEntry::kReceive | PgnEntry::kSentToGateway;
        return N2KERR_NONE;
    }
    if (record.pgnCount >= pelorin::kPgnListSize)
        return N2KERR_NO_ROOM;
    PgnEntry entry;
    entry.pgn = pgn;
    entry.flags = PgnEntry::kReceive;
    if (m_pgnTable.IsAddressed(int(pgn)))
        entry.flags |= PgnEntry::kAddressed;
    if (m_pgnTable.IsSingleFrame(int(pgn)))
        entry.flags |= PgnEntry::kSingleFrame;
    entry.mask = mask;
    // Recorded before the gateway is asked. If the command fails, the entry stays without
    // kSentToGateway, and defining the same PGN again takes the branch above and repeats the
    // command.
    at = std::size_t(record.pgnCount++);
    record.pgnList[at] = entry;
    lock.unlock();
    platform::debugOutputF("Cn2kPelorin::n2kDefineRxPgn: %d, %x\n", int(pgn), pgn);
    if (!roomOnGateway)
        return N2KERR_NONE;
    const int status = AddReceivePgnCommand(channel, pgn, mask);
    if (status == N2KERR_NONE) {
        lock.lock();
        record.pgnList[at].flags |= PgnEntry::kSentToGateway;
    }
    return status;
}

int Cn2kPelorin::n2kDefineTxPgn(
    int handle, std::uint32_t pgn, int rate, int priority, bool flagA, bool flagB)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    if (record.onBus())
        return N2KERR_INVALID_REQUEST;
    if (m_pgnTable.Find(int(pgn)) < 0)
        return N2KERR_INVALID_REQUEST;
    // 0 is a real priority and is kept; a value outside 0 to 7, such as -1, is replaced by the
    // table's own.
    if (priority < 0 || priority > 7)
        priority = m_pgnTable.GetPriority(int(pgn));

    std::uint32_t flags = PgnEntry::kTransmit;
    if (flagA)
        flags |= PgnEntry::kFlagA;
    if (flagB)
        flags |= PgnEntry::kFlagB;
    {
        std::lock_guard lock(record.filterLock);
        const auto end = record.pgnList.begin() + record.pgnCount;
        const bool known = std::any_of(
            record.pgnList.begin(), end, [pgn](const PgnEntry &e) { return e.pgn == pgn; });
        // Checked before the command so that the gateway is not given a PGN the channel has no
        // room to record. A PGN already listed needs no new slot.
        if (!known && record.pgnCount >= pelorin::kPgnListSize)
            return N2KERR_NO_ROOM;
    }
    const int status = AddTxPgn(channel, pgn, rate).status;
    if (status != N2KERR_NONE)
        return status;

    std::lock_guard lock(record.filterLock);
    // Searched again, room check included, because the list was unlocked during the command and
    // may have changed.
    const auto end = record.pgnList.begin() + record.pgnCount;
    auto entry = std::find_if(
        record.pgnList.begin(), end, [pgn](const PgnEntry &e) { return e.pgn == pgn; });
    if (entry == end) {
        if (record.pgnCount >= pelorin::kPgnListSize)
            return N2KERR_NO_ROOM;
        entry = record.pgnList.begin() + record.pgnCount++;
        *entry = {};
        entry->pgn = pgn;
        if (m_pgnTable.IsAddressed(int(pgn)))
            entry->flags |= PgnEntry::kAddressed;
        if (m_pgnTable.IsSingleFrame(int(pgn)))
            entry->flags |= PgnEntry::kSingleFrame;
    }
    // Flags A and B are cleared first so that a new definition can also switch them off; the
    // others, kReceive among them, survive.
    entry->flags = (entry->flags & ~(PgnEntry::kFlagA | PgnEntry::kFlagB)) | flags;
    entry->rate = rate;
    entry->priority = std::uint8_t(priority);
    return N2KERR_NONE;
}

int Cn2kPelorin::n2kClearRxPgns(int handle)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    if (m_channels[std::size_t(channel)].onBus())
        return N2KERR_INVALID_REQUEST;
    return ClearRxPgnList(channel).status;
}

int Cn2kPelorin::n2kClearTxPgns(int handle)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    if (m_channels[std::size_t(channel)].onBus())
        return N2KERR_INVALID_REQUEST;
    return ClearTxPgnList(channel).status;
}

int Cn2kPelorin::n2kRestoreDefaultPgns(int handle, int which)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    if (m_channels[std::size_t(channel)].onBus())
        return N2KERR_INVALID_REQUEST;
    // Only the two low bits count: 1 becomes 0, 2 becomes 1, and both 0 and 3 become 2. A value of
    // 5 is treated like 1.
    const int lists = which & 3;
    return RestoreDefaultPgnList(channel, lists == 1 ? 0 : lists == 2 ? 1 : 2).status;
}

int Cn2kPelorin::n2kSaveSettings(int handle)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    return SaveSettings(channel).status;
}

int Cn2kPelorin::n2kUsePgnSettings(int handle)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    const CommandResult result = UsePgnSettings(channel);
    // Only an ordinal that failed is -999; a command never sent (the gateway did not answer the
    // one before it) keeps its own code.
    if (result.tried && !result.sent && !result.answered)
        return N2KERR_UNKNOWN_LIBRARY;
    return result.status;
}

// The max argument is the length of each array, not of both together.
int Cn2kPelorin::n2kGetRxPgnSettings(int handle, int max, int *count, int *list1, int *list2)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    return readSettings(ReadRxPgnSettings(channel), max, count, { list1, list2 });
}

int Cn2kPelorin::n2kGetTxPgnSettings(
    int handle, int max, int *count, int *list1, int *list2, int *list3)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    return readSettings(ReadTxPgnSettings(channel), max, count, { list1, list2, list3 });
}

// Only the address and the two instances are passed on for the gateway; the other values are just
// kept in the channel record.
int Cn2kPelorin::n2kDefineAddressClaimParams(int handle, int target, std::uint8_t address,
    std::uint8_t systemInstance, std::uint8_t deviceInstance, std::uint32_t uniqueNumber,
    std::uint16_t manufacturerCode, std::uint8_t function, std::uint8_t deviceClass,
    std::uint8_t industryGroup)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    if (record.onBus())
        return N2KERR_INVALID_REQUEST;
    // Stored before the target is looked at, so a software node's values are kept too. The order
    // here differs from the parameters' and must match the fields of claimParams; several are
    // bytes, and a swap would compile unnoticed.
    record.claimParams = { address, uniqueNumber, manufacturerCode, deviceInstance, function,
        deviceClass, systemInstance, industryGroup };
    if (target == kTargetSoftwareNode)
        return N2KERR_NOT_IMPLEMENTED;
    const CommandResult result
        = DefineGatewayAddress(channel, address, systemInstance, deviceInstance);
    if (result.status == N2KERR_NONE) {
        pelorin::GatewayInfo &info = m_gatewayInfo[std::size_t(channel)];
        // The gateway answers with a claim, which replaces the cached one, so the cache shows what
        // it reported and not what was asked for.
        info.claim = pelorin::decodeAddressClaim(result.response);
        info.claimValid = true;
    }
    return result.status;
}

// Asks the gateway again each time rather than trusting the cache. Output pointers may be null,
// and on failure none is written.
int Cn2kPelorin::n2kReadAddressClaimParams(int handle, int target, std::uint8_t *address,
    std::uint8_t *systemInstance, std::uint8_t *deviceInstance, std::uint32_t *uniqueNumber,
    std::uint16_t *manufacturerCode, std::uint8_t *function, std::uint8_t *deviceClass,
    std::uint8_t *industryGroup)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    if (target == kTargetSoftwareNode)
        return N2KERR_NOT_IMPLEMENTED;
    if (target != kTargetGateway)
        return N2KERR_INVALID_REQUEST;
    const int status = ReadGatewayClaim(channel);
    if (status != N2KERR_NONE)
        return status;
    const T_ADDRESSCLAIM_DATA &claim = m_gatewayInfo[std::size_t(channel)].claim;
    if (address)
        *address = claim.sourceAddress;
    if (systemInstance)
        *systemInstance = claim.systemInstance;
    if (deviceInstance)
        *deviceInstance = claim.deviceInstance;
    if (uniqueNumber)
        *uniqueNumber = claim.uniqueNumber;
    if (manufacturerCode)
        *manufacturerCode = claim.manufacturerCode;
    if (function)
        *function = claim.deviceFunction;
    if (deviceClass)
        *deviceClass = claim.deviceClass;
    if (industryGroup)
        *industryGroup = claim.industryGroup;
    return N2KERR_NONE;
}

// Stores the values in the channel record; no command is sent here. A null text keeps the earlier
// one, whereas the four numbers are overwritten each time.
int Cn2kPelorin::n2kDefineProductInfo(int handle, std::uint16_t databaseVersion,
    std::uint16_t productCode, const char *modelId, const char *softwareVersion,
    const char *modelVersion, const char *serialCode, std::uint8_t certificationLevel,
    std::uint8_t loadEquivalency)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    if (record.onBus())
        return N2KERR_INVALID_REQUEST;
    pelorin::ChannelProductInfo &p = record.productInfo;
    p.databaseVersion = databaseVersion;
    p.productCode = productCode;
    if (modelId)
        storeText(p.modelId, modelId, kProductTextMax);
    if (softwareVersion)
        storeText(p.softwareVersion, softwareVersion, kProductTextMax);
    if (modelVersion)
        storeText(p.modelVersion, modelVersion, kProductTextMax);
    if (serialCode)
        storeText(p.serialCode, serialCode, kProductTextMax);
    p.certificationLevel = certificationLevel;
    p.loadEquivalency = loadEquivalency;
    return N2KERR_NONE;
}

int Cn2kPelorin::n2kReadProductInfo(int handle, int target, int modelIdSize,
    int softwareVersionSize, int modelVersionSize, int serialCodeSize,
    std::uint16_t *databaseVersion, std::uint16_t *productCode, char *modelId,
    char *softwareVersion, char *modelVersion, char *serialCode, std::uint8_t *certificationLevel,
    std::uint8_t *loadEquivalency)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    if (target == kTargetSoftwareNode)
        return N2KERR_NOT_IMPLEMENTED;
    if (target != kTargetGateway)
        return N2KERR_INVALID_REQUEST;
    const int status = ReadGatewayProduct(channel);
    if (status != N2KERR_NONE)
        return status;
    // This is the gateway's own product information, not what n2kDefineProductInfo stored in the
    // channel record.
    const pelorin::ChannelProductInfo &p = m_gatewayInfo[std::size_t(channel)].product;
    if (databaseVersion)
        *databaseVersion = p.databaseVersion;
    if (productCode)
        *productCode = p.productCode;
    copyOut(p.modelId, modelId, modelIdSize);
    copyOut(p.softwareVersion, softwareVersion, softwareVersionSize);
    copyOut(p.modelVersion, modelVersion, modelVersionSize);
    copyOut(p.serialCode, serialCode, serialCodeSize);
    if (certificationLevel)
        *certificationLevel = p.certificationLevel;
    if (loadEquivalency)
        *loadEquivalency = p.loadEquivalency;
    return N2KERR_NONE;
}

// The range check on kind has to come before the array is indexed with kind - 1. Kind 3 is kept in
// the record but not sent, and the call returns N2KERR_INVALID_REQUEST.
int Cn2kPelorin::n2kDefineConfigInfo(int handle, int target, int kind, const char *text)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    ChannelRecord &record = m_channels[std::size_t(channel)];
    if (!text || kind < 1 || kind > 3 || record.onBus())
        return N2KERR_INVALID_REQUEST;
    if (target != kTargetGateway)
        return N2KERR_NOT_IMPLEMENTED;
    char(&stored)[pelorin::kConfigTextSize] = record.configTexts[kind - 1];
    storeText(stored, text, kConfigTextMax);
    if (kind == 3)
        return N2KERR_INVALID_REQUEST;
    const CommandResult result = DefineConfigText(channel, kind, stored);
    // What the gateway sent back replaces the caller's text, even when the status is not
    // N2KERR_NONE, so the record follows the gateway if it cut or changed the text.
    if (result.answered) {
        const std::string answered = result.response.text(kConfigTextOffset, kConfigTextMax);
        storeText(stored, answered.c_str(), kConfigTextMax);
    }
    return result.status;
}

int Cn2kPelorin::n2kReadConfigInfo(int handle, int target, int kind, int size, char *text)
{
    const int channel = ChannelOfHandle(handle);
    if (channel < 0)
        return N2KERR_INVALID_HANDLE;
    if (kind < 1 || kind > 3)
        return N2KERR_INVALID_REQUEST;
    if (target == kTargetSoftwareNode)
        return N2KERR_NOT_IMPLEMENTED;
    if (target != kTargetGateway)
        return N2KERR_INVALID_REQUEST;
    // The answer passes through the channel record, so a successful read also replaces a text kept
    // there by n2kDefineConfigInfo.
    const int status = ReadGatewayConfigText(channel, kind);
    if (status == N2KERR_NONE)
        copyOut(m_channels[std::size_t(channel)].configTexts[kind - 1], text, size);
    return status;
}

int Cn2kPelorin::n2kSetSourceAddress(int handle, int, std::uint8_t *address)
{
    const int channel = ChannelOfHandle(handle);
    // The claim is read, and its cache entry refreshed, even when address is null. The result is
    // N2KERR_NOT_IMPLEMENTED in each case, a bad handle included.
    if (channel >= 0 && ReadGatewayClaim(channel) == N2KERR_NONE && address)
        *address = m_channels[std::size_t(channel)].ownAddress;
    return N2KERR_NOT_IMPLEMENTED;
}
