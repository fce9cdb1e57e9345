/*
 * Answers a PC's commands to an NMEA 2000 gateway from an identity and a state held in memory, and
 * decides which PGNs cross between bus and PC. handle checks a command, changes the state and
 * returns the response parts. It does not restart or claim an address itself: it names that step
 * in its Effect argument, and restart and claim are separate calls. The receive and transmit lists
 * it edits are the ones passesToPc and mayTransmit consult, so an edit counts from their next
 * call.
 */
#include "emulatedgateway.h"

#include "n2kencoders.h"

#include <algorithm>

namespace n2kemu {

using gatewaylink::getU16;
using gatewaylink::getU32;
using gatewaylink::putU16;
using gatewaylink::putU32;
using gatewaylink::putU64;
namespace cmd = gatewaylink::command;

namespace {

constexpr size_t kListCapacity = 50;
// Lies just past the addresses that claim tries, 0 to 251, so it cannot be mistaken for a claimed
// one.
constexpr uint8_t kCannotClaim = 252;

// The same PGN whatever destination byte a destination-specific PGN carries.
uint32_t normalised(uint32_t pgn)
{
    // The low byte of such a PGN is the destination: a request to address 40, 59904 + 40 = 59944,
    // comes back to 59904.
    return gatewaylink::isDestinationSpecific(pgn) ? pgn & ~0xFFu : pgn;
}

// The first PGN of a proprietary range, entered with a mask other than the single-PGN one, stands
// for its whole range (as a PC defines the maker's proprietary PGNs).
bool coversRange(uint32_t entry, uint32_t mask, uint32_t pgn)
{
    // An entry of 65280 with mask 0 covers 65285, but with the single-PGN mask it covers itself
    // alone. An entry of 65281 opens no range whatever its mask, as it is not the first PGN of
    // one.
    constexpr uint32_t kSingle = 0xFFFFFFFE;
    constexpr uint32_t kRanges[][2] = { { 65280, 65535 }, { 130816, 131071 } };
    if (mask == kSingle)
        return false;
    for (const auto &r : kRanges)
        if (entry == r[0] && pgn >= r[0] && pgn <= r[1])
            return true;
    return false;
}

uint8_t defaultPriority(uint32_t pgn)
{
    switch (pgn) {
    case 126208:
        return 3;
    case 126720:
        return 7;
    default:
        return 6;
    }
}

} // namespace

EmulatedGateway::EmulatedGateway(GatewayIdentity identity)
    : m_identity(std::move(identity))
{
    // The unique number in a NAME has 21 bits, so the higher bits of the serial are dropped:
    // 0x12345678 gives 0x145678. The member is read because the parameter has been moved from.
    m_state.name.uniqueNumber = m_identity.serial & 0x1FFFFF;
    m_state.name.manufacturerCode = 1850; // another maker than the weather station's
    m_state.name.function = 130; // PC gateway
    m_state.name.deviceClass = 25; // inter/intranetwork device
    m_state.name.industryGroup = 4;
    m_state.name.arbitraryAddressCapable = true;
    m_state.preferredAddress = 0;
    restoreDefaults(2);
}

// restoreDefaults enters these with the single-PGN mask, so in operating mode 1 the proprietary
// ranges reach the PC once it has added them itself.
std::vector<uint32_t> EmulatedGateway::defaultReceivePgns()
{
    return { 59392, 59904, 60928, 126208, 126464, 126992, 126996, 126998, 127250, 127251, 127257,
        127258, 128259, 128267, 129025, 129026, 129029, 129539, 129540, 130306, 130310, 130311,
        130312, 130313, 130314 };
}

std::vector<uint32_t> EmulatedGateway::defaultTransmitPgns()
{
    return { 59392, 59904, 60928, 126208, 126464, 126996 };
}

// Takes 0 for the receive list, 1 for the transmit list and 2 for both. Each chosen list is
// cleared first, so entries the PC added are lost.
void EmulatedGateway::restoreDefaults(uint8_t which)
{
    if (which == 0 || which == 2) {
        m_state.receiveList.clear();
        for (uint32_t pgn : defaultReceivePgns())
            m_state.receiveList.push_back({ pgn, 0xFFFFFFFE });
    }
    if (which == 1 || which == 2) {
        m_state.transmitList.clear();
        for (uint32_t pgn : defaultTransmitPgns())
            m_state.transmitList.push_back({ pgn, 0, 0, defaultPriority(pgn) });
    }
}

// Session baud rates that were not stored are lost here. The PGN lists, port options and addresses
// stay as they are.
void EmulatedGateway::restart()
{
    m_state.operatingMode = 1;
    m_state.sessionBauds = m_state.storedBauds;
    ++m_state.restarts;
}

// Operating mode 2 bypasses the list. In mode 1 both PGNs are normalised, so an entry matches
// whatever destination byte either of them carries.
bool EmulatedGateway::passesToPc(uint32_t pgn) const
{
    if (m_state.operatingMode == 2)
        return true;
    const uint32_t p = normalised(pgn);
    return std::any_of(m_state.receiveList.begin(), m_state.receiveList.end(),
        [p](const auto &e) { return normalised(e.pgn) == p || coversRange(e.pgn, e.mask, p); });
}

// Unlike passesToPc, this applies the list in both operating modes and knows no ranges: each
// proprietary PGN needs its own entry.
bool EmulatedGateway::mayTransmit(uint32_t pgn) const
{
    const uint32_t p = normalised(pgn);
    return std::any_of(m_state.transmitList.begin(), m_state.transmitList.end(),
        [p](const auto &e) { return normalised(e.pgn) == p; });
}

// Tries each address once, from the preferred one upwards and around: 250, 251, 0, 1 and so on.
// The old address is saved before either outcome, for addressClaimResponse to report. When all 252
// are taken, or never is set, the gateway is left without a claim.
void EmulatedGateway::claim(const std::function<bool(uint8_t)> &taken, bool never)
{
    m_state.previousAddress = m_state.address;
    if (never) {
        m_state.address = kCannotClaim;
        m_state.claimed = false;
        return;
    }
    for (int i = 0; i < 252; ++i) {
        const uint8_t candidate = uint8_t((m_state.preferredAddress + i) % 252);
        if (!taken(candidate)) {
            m_state.address = candidate;
            m_state.claimed = true;
            return;
        }
    }
    m_state.address = kCannotClaim;
    m_state.claimed = false;
}

// An error drops the data, so a refusal carries the code alone.
ResponsePart EmulatedGateway::part(
    uint8_t commandId, uint8_t sequence, std::vector<uint8_t> data, int32_t error) const
{
    return ResponsePart { commandId, sequence, m_identity.model, m_identity.serial, error,
        error ? std::vector<uint8_t>() : std::move(data) };
}

ResponsePart EmulatedGateway::startupStatus() const
{
    std::vector<uint8_t> d;
    putU16(d, m_identity.firmwareVersion);
    d.push_back(0); // reset status: power on / commanded
    return part(cmd::kStartupStatus, 0, d);
}

ResponsePart EmulatedGateway::negativeAck(int32_t error) const
{
    return ResponsePart { cmd::kNegativeAck, 0, m_identity.model, m_identity.serial, error, {} };
}

ResponsePart EmulatedGateway::addressClaimResponse() const
{
    std::vector<uint8_t> d { m_state.preferredAddress };
    putU64(d, m_state.name.pack());
    d.push_back(m_state.previousAddress);
    d.push_back(m_state.address);
    d.push_back(m_state.claimed ? 1 : 0);
    return part(cmd::kCanConfig, 1, d);
}

// For most settings empty data is a query and data is a change, and both are answered with the
// value now in force. The effect is reset first and set after the checks, so a refused command
// asks for no restart or claim.
std::vector<ResponsePart> EmulatedGateway::handle(const Command &c, Effect &effect)
{
    effect = Effect::None;
    const auto &d = c.data;
    const auto refuse
        = [&](int32_t error) { return std::vector<ResponsePart> { part(c.id, 1, {}, error) }; };
    switch (c.id) {
    case cmd::kReinitialise:
        effect = Effect::Restart;
        return { part(c.id, 1, {}) };
    // Makes the session baud rates survive restart, which reloads them from the stored ones.
    case cmd::kCommitToEeprom:
        m_state.storedBauds = m_state.sessionBauds;
        ++m_state.commits;
        return { part(c.id, 1, {}) };
    case cmd::kHardwareInfo: {
        std::vector<uint8_t> r;
        for (uint32_t v : { m_identity.number1, m_identity.versionB, m_identity.versionC,
                 m_identity.hardwareD, m_identity.number2, m_identity.number3 })
            putU32(r, v);
        return { part(c.id, 1, r) };
    }
    case cmd::kOperatingMode: {
        if (!d.empty()) {
            if (d.size() < 2)
                return refuse(kErrorParameter);
            const uint16_t mode = getU16(d, 0);
            if (mode != 1 && mode != 2)
                return refuse(kErrorParameter);
            m_state.operatingMode = mode;
        }
        std::vector<uint8_t> r;
        putU16(r, m_state.operatingMode);
        return { part(c.id, 1, r) };
    }
    case cmd::kBauds: {
        if (!d.empty()) {
            // d[0] is the number of values that follow. All checks come before the first
            // assignment: { 2, 3, 11 } is refused for its 11 and leaves the CAN index alone too,
            // while { 1, 3 } sets just the CAN index.
            if (d.size() < 1u + d[0])
                return refuse(kErrorParameter);
            if (d[0] >= 1 && d[1] > 7)
                return refuse(kErrorParameter);
            if (d[0] >= 2 && d[2] > 10)
                return refuse(kErrorParameter);
            if (d[0] >= 1)
                m_state.canBitRateIndex = d[1];
            if (d[0] >= 2)
                m_state.serialBaudIndex = d[2];
        }
        return { part(c.id, 1, { 2, m_state.canBitRateIndex, m_state.serialBaudIndex }) };
    }
    case cmd::kPortOptions: {
        if (d.size() > m_state.portOptions.size())
            return refuse(kErrorParameter);
        for (size_t i = 0; i < d.size(); ++i) {
            // 0xFF leaves an option unchanged, so the PC can set a later one without knowing those
            // before it.
            if (d[i] == 0xFF)
                continue;
            if (d[i] > 1)
                return refuse(kErrorParameter);
            m_state.portOptions[i] = d[i];
        }
        std::vector<uint8_t> r { uint8_t(m_state.portOptions.size()) };
        r.insert(r.end(), m_state.portOptions.begin(), m_state.portOptions.end());
        return { part(c.id, 1, r) };
    }
    case cmd::kTotalTime: {
        if (!d.empty()) {
            if (d.size() < 8)
                return refuse(kErrorParameter);
            m_state.totalTime = getU32(d, 0);
        }
        std::vector<uint8_t> r;
        putU32(r, m_state.totalTime);
        return { part(c.id, 1, r) };
    }
    case cmd::kPortBaud: {
        if (d.empty() || d[0] >= m_state.sessionBauds.size())
            return refuse(kErrorParameter);
        const uint8_t port = d[0];
        // A change needs the port and two four-byte rates, nine bytes; anything shorter is a
        // query. The stored rate is written directly, so it takes effect at a restart without a
        // commit.
        if (d.size() >= 9) {
            m_state.sessionBauds[port] = getU32(d, 1);
            m_state.storedBauds[port] = getU32(d, 5);
        }
        std::vector<uint8_t> r { uint8_t(m_state.sessionBauds.size()), port,
            uint8_t(port == 0 ? 1 : 2) };
        putU32(r, m_state.sessionBauds[port]);
        putU32(r, m_state.storedBauds[port]);
        return { part(c.id, 1, r) };
    }
    case cmd::kProductInfo: {
        if (!d.empty())
            return refuse(kErrorReadOnly);
        std::vector<uint8_t> first;
        putU16(first, m_identity.n2kVersion);
        putU16(first, m_identity.productCode);
        first.push_back(m_identity.certificationLevel);
        first.push_back(m_identity.loadEquivalency);
        return { part(c.id, 1, first), part(c.id, 2, paddedText(m_identity.modelId)),
            part(c.id, 3, paddedText(m_identity.softwareVersion)),
            part(c.id, 4, paddedText(m_identity.modelVersion)),
            part(c.id, 5, paddedText(m_identity.serialCode)) };
    }
    case cmd::kCanConfig:
        if (!d.empty()) {
            if (d.size() < 3)
                return refuse(kErrorParameter);
            m_state.preferredAddress = d[0];
            m_state.name.systemInstance = d[1] & 0x0F;
            m_state.name.deviceInstance = d[2];
            // The claim is still to come when the response is built, so it shows the new preferred
            // address beside the current and previous addresses of the last claim.
            effect = Effect::Claim;
        }
        return { addressClaimResponse() };
    case cmd::kConfigText1:
    case cmd::kConfigText2:
    case cmd::kConfigText3: {
        const int index = c.id - cmd::kConfigText1;
        if (!d.empty()) {
            if (c.id == cmd::kConfigText3)
                return refuse(kErrorReadOnly);
            // d[0] counts itself and the byte after it as well as the text: "AB" comes as { 4, 1,
            // 'A', 'B' }, and { 2, 1 } clears the text. Testing d[0] < 2 first keeps the unsigned
            // subtraction from wrapping.
            if (d.size() < 2 || d[0] < 2 || d[0] - 2u > 70 || d.size() < d[0] || d[1] != 1)
                return refuse(kErrorParameter);
            m_state.configTexts[index].assign(d.begin() + 2, d.begin() + d[0]);
        }
        const auto &text = m_state.configTexts[index];
        std::vector<uint8_t> r { uint8_t(text.size() + 2), 1 };
        r.insert(r.end(), text.begin(), text.end());
        return { part(c.id, 1, r) };
    }
    case cmd::kAddReceivePgn: {
        if (d.size() < 5)
            return refuse(kErrorParameter);
        const uint32_t pgn = getU32(d, 0);
        const uint8_t enable = d[4];
        const uint32_t mask = d.size() >= 9 ? getU32(d, 5) : 0xFFFFFFFE;
        auto &list = m_state.receiveList;
        auto it
            = std::find_if(list.begin(), list.end(), [pgn](const auto &e) { return e.pgn == pgn; });
        // A full list still accepts a new mask for a PGN it holds, as that adds no entry. Removing
        // a PGN that is not there succeeds as well.
        if (enable) {
            if (it != list.end())
                it->mask = mask;
            else if (list.size() >= kListCapacity)
                return refuse(kErrorListFull);
            else
                list.push_back({ pgn, mask });
        } else if (it != list.end()) {
            list.erase(it);
        }
        std::vector<uint8_t> r;
        putU32(r, pgn);
        r.push_back(enable);
        putU32(r, mask);
        return { part(c.id, 1, r) };
    }
    case cmd::kAddTransmitPgn: {
        if (d.size() < 5)
            return refuse(kErrorParameter);
        const uint32_t pgn = getU32(d, 0);
        const uint8_t enable = d[4];
        const uint32_t rate = d.size() >= 9 ? getU32(d, 5) : 0;
        const uint32_t timeout = d.size() >= 13 ? getU32(d, 9) : 0;
        auto &list = m_state.transmitList;
        auto it
            = std::find_if(list.begin(), list.end(), [pgn](const auto &e) { return e.pgn == pgn; });
        const uint8_t priority = defaultPriority(pgn);
        if (enable) {
            // The whole entry is replaced, so a command that leaves out rate and timeout sets them
            // back to 0.
            if (it != list.end())
                *it = { pgn, rate, timeout, priority };
            else if (list.size() >= kListCapacity)
                return refuse(kErrorListFull);
            else
                list.push_back({ pgn, rate, timeout, priority });
        } else if (it != list.end()) {
            list.erase(it);
        }
        std::vector<uint8_t> r;
        putU32(r, pgn);
        r.push_back(enable);
        putU32(r, rate);
        putU32(r, timeout);
        r.push_back(priority);
        return { part(c.id, 1, r) };
    }
    case cmd::kReceiveList: {
        // Both parts start with the count and keep the list's order, so the nth mask belongs to
        // the nth PGN. The 25 default entries make 1 + 25 * 4 = 101 bytes in each.
        std::vector<uint8_t> pgns { uint8_t(m_state.receiveList.size()) }, masks = pgns;
        for (const auto &e : m_state.receiveList) {
            putU32(pgns, e.pgn);
            putU32(masks, e.mask);
        }
        return { part(c.id, 1, pgns), part(c.id, 2, masks) };
    }
    case cmd::kTransmitList: {
        std::vector<uint8_t> pgns { uint8_t(m_state.transmitList.size()) },
            rates = pgns, timeouts = pgns, priorities = pgns;
        for (const auto &e : m_state.transmitList) {
            putU32(pgns, e.pgn);
            putU32(rates, e.rate);
            putU32(timeouts, e.timeout);
            priorities.push_back(e.priority);
        }
        return { part(c.id, 1, pgns), part(c.id, 2, rates), part(c.id, 3, timeouts),
            part(c.id, 4, priorities) };
    }
    case cmd::kDeleteLists: {
        // The selector is the one restoreDefaults takes. With the receive list empty, nothing
        // passes to the PC in operating mode 1.
        if (d.empty() || d[0] > 2)
            return refuse(kErrorParameter);
        if (d[0] == 0 || d[0] == 2)
            m_state.receiveList.clear();
        if (d[0] == 1 || d[0] == 2)
            m_state.transmitList.clear();
        return { part(c.id, 1, { d[0] }) };
    }
    // Records the activation and asks for a new address claim; the lists themselves were already
    // in use.
    case cmd::kActivateLists:
        m_state.listsActivated = true;
        effect = Effect::Claim;
        return { part(c.id, 1, {}) };
    case cmd::kRestoreDefaultLists:
        if (d.empty() || d[0] > 2)
            return refuse(kErrorParameter);
        restoreDefaults(d[0]);
        effect = Effect::Claim;
        return { part(c.id, 1, { d[0] }) };
    default:
        // An unknown command is answered under the negative-acknowledge id, not its own as refuse
        // would do.
        return { negativeAck(kErrorParameter) };
    }
}

} // namespace n2kemu
