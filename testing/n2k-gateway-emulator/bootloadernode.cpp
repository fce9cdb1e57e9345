/*
 * Plays a sensor with a boot loader as a state machine driven by bus messages and a clock.
 * onMessage sorts messages by PGN: group functions carry the seed and key exchange and the hold of
 * the startup monitor, proprietary messages carry resets, launches, boot-loader commands and
 * S-record text. An update from the application gains level 5, resets, gains the level again,
 * launches the boot loader, then unlocks, erases, programs and sends records. The public methods
 * take the mutex and the private helpers rely on it being held, since locking it again would
 * deadlock.
 */
#include "bootloadernode.h"

#include "n2kencoders.h"

#include <algorithm>
#include <climits>

namespace n2kemu {

namespace {

constexpr uint32_t kPgnIsoRequest = 59904;
constexpr uint32_t kPgnAddressClaim = 60928;
constexpr uint32_t kPgnBootState = 65285;
constexpr uint32_t kPgnBootStateQuery = 65286;
constexpr uint32_t kPgnAccessLevel = 65287;
constexpr uint32_t kPgnGroupFunction = 126208;
constexpr uint32_t kPgnProprietary = 126720;

constexpr uint16_t kMaker = 1211;
constexpr uint8_t kMarine = 4;
// Opens the node's proprietary replies: 1211 is 0x4BB, 0x1800 sets the two bits between the maker
// and industry fields, and 4 << 13 is 0x8000, together 0x9CBB, sent as BB 9C.
constexpr uint16_t kHeader = kMaker | 0x1800 | (kMarine << 13);
constexpr uint8_t kRequestSequence = 255;
constexpr uint16_t kHoldMonitor = 80;

uint32_t get16(const std::vector<uint8_t> &d, size_t at)
{
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8;
}

bool makersHeader(const std::vector<uint8_t> &d)
{
    return d.size() >= 2 && (get16(d, 0) & 0x7FF) == kMaker && ((get16(d, 0) >> 13) & 7) == kMarine;
}

// Field widths of the group-function pairs the node understands.
int fieldWidth(uint32_t pgn, uint8_t field)
{
    // The pairs carry no length of their own, so a wrong width here would shift the reading of
    // every pair after it.
    if (field == 1 || (pgn == kPgnProprietary && field == 5))
        return 2;
    if (pgn == kPgnAccessLevel && field == 7)
        return 4;
    return 1;
}

// The pairs from offset; false when they run past the message.
bool readPairs(const std::vector<uint8_t> &d, size_t offset, int count, uint32_t pgn,
    std::map<uint8_t, uint32_t> &pairs)
{
    for (int i = 0; i < count; ++i) {
        if (offset >= d.size())
            return false;
        const uint8_t field = d[offset++];
        const int width = fieldWidth(pgn, field);
        if (offset + size_t(width) > d.size())
            return false;
        uint32_t v = 0;
        for (int b = 0; b < width; ++b)
            v |= uint32_t(d[offset + size_t(b)]) << (8 * b);
        offset += size_t(width);
        pairs[field] = v;
    }
    return true;
}

int hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes of an S-record after its type (count, address, data, checksum); empty when the text
// is not a well-formed record.
std::vector<uint8_t> recordBytes(const std::string &text)
{
    if (text.size() < 10 || text[0] != 'S' || text.size() % 2 != 0)
        return {};
    std::vector<uint8_t> bytes;
    unsigned sum = 0;
    for (size_t i = 2; i < text.size(); i += 2) {
        const int hi = hex(text[i]), lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        bytes.push_back(uint8_t(hi << 4 | lo));
    }
    // In S9030000FC the count 3 covers the two address bytes and the checksum, and FC is the
    // complement of the low byte of the sum 03 + 00 + 00.
    if (bytes[0] + 1u != bytes.size())
        return {};
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += bytes[i];
    if (uint8_t(~sum) != bytes.back())
        return {};
    return bytes;
}

} // namespace

BootLoaderNode::BootLoaderNode()
    : BootLoaderNode(Config {})
{
}

BootLoaderNode::BootLoaderNode(Config config)
    : m_config(std::move(config))
{
    // m_monitorEndsMs stays -1, so a node configured to begin in the startup monitor waits there
    // for the host; a master reset is what arms the timeout.
    m_state = m_config.bootState;
    m_mode = m_config.mode;
    // Zero in m_seed means that no seed is outstanding, so zero is never issued as one.
    m_nextSeed = m_config.firstSeed ? m_config.firstSeed : 1;
    if (m_config.name.manufacturerCode == 0) {
        m_config.name.uniqueNumber = 4242;
        m_config.name.manufacturerCode = kMaker;
        m_config.name.function = 180;
        m_config.name.deviceClass = 80;
        m_config.name.industryGroup = kMarine;
        m_config.name.arbitraryAddressCapable = true;
    }
}

uint8_t BootLoaderNode::address() const
{
    std::lock_guard lock(m_mutex);
    return m_config.address;
}

gatewaylink::N2kMessage BootLoaderNode::addressClaim() const
{
    std::lock_guard lock(m_mutex);
    return reply(kPgnAddressClaim, addressClaim60928(m_config.name));
}

gatewaylink::N2kMessage BootLoaderNode::reply(uint32_t pgn, std::vector<uint8_t> data) const
{
    gatewaylink::N2kMessage m;
    m.priority = 6;
    m.pgn = pgn;
    m.destination = 255;
    m.source = m_config.address;
    m.data = std::move(data);
    return m;
}

// The last byte holds the mode in bits 0-2 and the status above them: Program (2) with BadRecord
// (5) gives 2 | 40 = 42. Region and mode are read after the command or record has run, so the
// reply shows the state it left.
gatewaylink::N2kMessage BootLoaderNode::statusReply(uint8_t sequence, uint8_t status) const
{
    return reply(kPgnProprietary,
        { uint8_t(kHeader), uint8_t(kHeader >> 8), 6, sequence, uint8_t(m_region),
            uint8_t((m_mode & 7) | (status << 3)) });
}

// Each byte after the count holds two parameters, the even index in the low half. failedParameter
// counts from 0 and -1 marks none: with five parameters and number 4 failed, the bytes are 00 00
// 01.
gatewaylink::N2kMessage BootLoaderNode::acknowledgement(
    uint32_t pgn, int parameters, int failedParameter) const
{
    std::vector<uint8_t> d
        = { 2, uint8_t(pgn), uint8_t(pgn >> 8), uint8_t(pgn >> 16), 0xF0, uint8_t(parameters) };
    for (int k = 0; k < parameters; k += 2) {
        uint8_t b = 0;
        if (k == failedParameter)
            b |= 0x01;
        if (k + 1 == failedParameter)
            b |= 0x10;
        d.push_back(b);
    }
    return reply(kPgnGroupFunction, d);
}

void BootLoaderNode::onMessage(
    const gatewaylink::N2kMessage &m, int64_t nowMs, std::vector<gatewaylink::N2kMessage> &out)
{
    std::lock_guard lock(m_mutex);
    const bool forMe = m.destination == m_config.address || m.destination == 255;
    if (!forMe)
        return;
    switch (m.pgn) {
    case kPgnIsoRequest:
        if (m.data.size() >= 3
            && (m.data[0] | m.data[1] << 8 | m.data[2] << 16) == int(kPgnAddressClaim))
            out.push_back(reply(kPgnAddressClaim, addressClaim60928(m_config.name)));
        break;
    case kPgnBootStateQuery:
        if (makersHeader(m.data) || (m.data.size() >= 2 && (get16(m.data, 0) & 0x7FF) == kMaker))
            out.push_back(reply(kPgnBootState,
                { uint8_t(kHeader), uint8_t(kHeader >> 8), uint8_t(m_state), 0xFF, 0xFF, 0xFF, 0xFF,
                    0xFF }));
        break;
    case kPgnGroupFunction:
        groupFunction(m, out);
        break;
    case kPgnProprietary:
        proprietary(m, nowMs, out);
        break;
    default:
        break;
    }
}

void BootLoaderNode::groupFunction(
    const gatewaylink::N2kMessage &m, std::vector<gatewaylink::N2kMessage> &out)
{
    const auto &d = m.data;
    if (d.size() < 6)
        return;
    const uint32_t pgn = d[1] | d[2] << 8 | d[3] << 16;
    std::map<uint8_t, uint32_t> pairs;
    // A request has its pair count in byte 10 and its pairs from 11; a command (1) has them in
    // byte 5 and from 6. A missing maker field reads as 0 through pairs[1] and so fails the
    // comparison too.
    if (d[0] == 0 && d.size() >= 11) {
        if (!readPairs(d, 11, d[10], pgn, pairs) || pairs[1] != kMaker)
            return;
        if (pgn == kPgnAccessLevel) {
            // Each request replaces the outstanding seed, so a key must answer the latest one. It
            // goes out low byte first: 0x5EED0001 as 01 00 ED 5E.
            m_seed = m_nextSeed++;
            if (m_nextSeed == 0)
                m_nextSeed = 1;
            out.push_back(reply(kPgnAccessLevel,
                { uint8_t(kHeader), uint8_t(kHeader >> 8), 1, uint8_t(m_level), uint8_t(m_seed),
                    uint8_t(m_seed >> 8), uint8_t(m_seed >> 16), uint8_t(m_seed >> 24) }));
        } else if (pgn == kPgnProprietary && pairs.count(4)) {
            if (pairs[4] == 6) {
                out.push_back(statusReply(kRequestSequence, Ok));
            } else if (pairs[4] == 5) {
                const Region &r = m_config.regions[size_t(m_region - 1)];
                const uint8_t named = m_config.versionNamesOtherRegion ? uint8_t(m_region % 4 + 1)
                                                                       : uint8_t(m_region);
                out.push_back(reply(kPgnProprietary,
                    { uint8_t(kHeader), uint8_t(kHeader >> 8), 5, uint8_t(r.imageId),
                        uint8_t(r.imageId >> 8), named, uint8_t(r.secondVersion),
                        uint8_t(r.secondVersion >> 8), uint8_t(r.firstVersion),
                        uint8_t(r.firstVersion >> 8) }));
            }
        }
    } else if (d[0] == 1) {
        const int count = d[5];
        if (!readPairs(d, 6, count, pgn, pairs) || pairs[1] != kMaker)
            return;
        if (pgn == kPgnAccessLevel) {
            // count(7) is tested before pairs[7] is read, because the lookup would insert a 0 for
            // a missing key, and that could equal the expected one.
            const bool granted = pairs[5] == 5 && m_seed != 0 && m_config.makeKey && pairs.count(7)
                && m_config.makeKey(m_seed) == pairs[7];
            // Any attempt spends the seed, right or wrong, so another try must request a new one.
            // A refusal leaves the level as it was.
            m_seed = 0;
            if (granted)
                m_level = 5;
            out.push_back(acknowledgement(pgn, count, granted ? -1 : 4));
        } else if (pgn == kPgnProprietary && pairs[4] == 4) {
            // A hold keeps tick from starting the application and lasts until the next master
            // reset. In other states the command is acknowledged without effect.
            if (pairs[5] == kHoldMonitor && m_state == StartupMonitor)
                m_held = true;
            out.push_back(acknowledgement(pgn, count, -1));
        }
    }
}

void BootLoaderNode::proprietary(
    const gatewaylink::N2kMessage &m, int64_t nowMs, std::vector<gatewaylink::N2kMessage> &out)
{
    const auto &d = m.data;
    if (d.size() < 6 || !makersHeader(d))
        return;
    switch (d[2]) {
    case 1: // master reset
        // Without level 5 the reset is ignored and gets no reply. It takes the level away, so the
        // host must repeat the handshake, but keeps the flash. At 10000 with a hold of 900 ms, the
        // monitor's time ends at 10900.
        if (m_level == 5) {
            m_state = StartupMonitor;
            m_level = 0;
            m_mode = Idle;
            m_region = 1;
            m_erased = false;
            m_held = false;
            m_monitorEndsMs = nowMs + m_config.monitorHoldMs;
            ++m_resets;
        }
        break;
    case 2: // launch the boot loader
        if (m_level == 5 && (m_state == StartupMonitor || m_state == Loader)) {
            m_state = BootLoader;
            m_monitorEndsMs = -1;
        }
        break;
    case 3: // launch the application
        if (m_level == 5 && (m_state == StartupMonitor || m_state == BootLoader)) {
            m_state = Application;
            m_monitorEndsMs = -1;
            m_mode = Idle;
        }
        break;
    case 10: // boot-loader command
        if (m_state == BootLoader)
            out.push_back(statusReply(d[3], command(d[4], d[5])));
        break;
    case 11: { // data record
        if (m_state != BootLoader || d.size() < 6)
            break;
        ++m_dataRecords;
        // d[4] counts two bytes more than the text, which starts at byte 6: 12 means ten
        // characters in bytes 6 to 15, so the message needs 16 bytes.
        const size_t n = d[4] >= 2 ? size_t(d[4] - 2) : 0;
        uint8_t status = BadRecord;
        if (m_failData > 0) {
            --m_failData;
            status = m_failStatus;
        } else if (d[5] == 1 && 6 + n <= d.size()) {
            status = dataRecord(std::string(d.begin() + 6, d.begin() + 6 + long(n)));
        }
        out.push_back(statusReply(d[3], status));
        break;
    }
    default:
        break;
    }
}

// Unlock, erase and program mode must come in this order; erase leaves the mode at Unlocked
// because program mode checks for it. Verify can be entered from any mode. Cancel also forgets the
// erase, so programming after it needs a new one.
uint8_t BootLoaderNode::command(uint8_t command, uint8_t parameter)
{
    switch (command) {
    case 1: // unlock
        if (m_level != 5)
            return Refused;
        m_mode = Unlocked;
        return Ok;
    case 2: // erase
        if (m_level != 5 || m_mode != Unlocked)
            return Refused;
        m_flash[size_t(m_region - 1)].clear();
        m_erased = true;
        ++m_erases;
        return Ok;
    case 3: // program mode
        if (m_mode != Unlocked || !m_erased)
            return NotErased;
        m_mode = Program;
        return Ok;
    case 4: // verify mode
        m_mode = Verify;
        return Ok;
    case 5: // cancel
        m_mode = Idle;
        m_erased = false;
        return Ok;
    case 6: // set region: from region 1 to any, from any back to 1
        // From region 2 a change to 3 is refused until region 1 has been set. The cap of 4 keeps
        // m_region inside the four-entry arrays whatever regionCount says.
        if (parameter < 1 || parameter > std::min(m_config.regionCount, 4)
            || (m_region != 1 && parameter != 1))
            return NoSuchRegion;
        // Setting region 1 again keeps an unlock and erase already done; a real change drops both,
        // as they applied to the region left.
        if (parameter != m_region) {
            m_region = parameter;
            m_erased = false;
            m_mode = Idle;
        }
        return Ok;
    default:
        return Refused;
    }
}

uint8_t BootLoaderNode::dataRecord(const std::string &text)
{
    if (m_mode != Program && m_mode != Verify)
        return Refused;
    const std::vector<uint8_t> bytes = recordBytes(text);
    if (bytes.empty())
        return BadRecord;
    auto &flash = m_flash[size_t(m_region - 1)];
    switch (text[1]) {
    case '0': {
        // Bytes 4-5 of the header's data: the image identifier.
        if (bytes.size() < 10)
            return BadRecord;
        // The data starts at bytes[3], after the count and a two-byte address. The identifier is
        // high byte first here but low byte first in the version answer.
        const uint16_t id = uint16_t(bytes[7] << 8 | bytes[8]);
        return id == m_config.regions[size_t(m_region - 1)].imageId ? Ok : WrongImage;
    }
    case '2': {
        if (bytes.size() < 5)
            return BadRecord;
        const uint32_t at = uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
        // The checksum at the end is left out. S206010000AABB93 programs AA at 0x010000 and BB at
        // 0x010001; in verify mode a byte absent from the flash counts as a mismatch.
        for (size_t i = 4; i + 1 < bytes.size(); ++i) {
            const uint32_t where = at + uint32_t(i - 4);
            if (m_mode == Program) {
                flash[where] = bytes[i];
            } else {
                const auto found = flash.find(where);
                if (found == flash.end() || found->second != bytes[i])
                    return Refused;
            }
        }
        return Ok;
    }
    case '8':
    case '9':
        // An end record closes program mode but leaves verify mode open.
        if (m_mode == Program)
            m_mode = Idle;
        return LastRecordOk;
    default:
        return Ok;
    }
}

// The end of the monitor's time is the one event the node waits for. While it is pending, its time
// is returned so that the caller knows when to call again; reaching it exactly counts as expired.
int64_t BootLoaderNode::tick(int64_t nowMs, std::vector<gatewaylink::N2kMessage> &)
{
    std::lock_guard lock(m_mutex);
    if (m_state == StartupMonitor && !m_held && m_monitorEndsMs >= 0) {
        if (nowMs >= m_monitorEndsMs) {
            m_state = Application;
            m_monitorEndsMs = -1;
        } else {
            return m_monitorEndsMs;
        }
    }
    return INT64_MAX;
}

int BootLoaderNode::bootState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

int BootLoaderNode::region() const
{
    std::lock_guard lock(m_mutex);
    return m_region;
}

int BootLoaderNode::mode() const
{
    std::lock_guard lock(m_mutex);
    return m_mode;
}

int BootLoaderNode::accessLevel() const
{
    std::lock_guard lock(m_mutex);
    return m_level;
}

void BootLoaderNode::setAccessLevel(int level)
{
    std::lock_guard lock(m_mutex);
    m_level = level;
}

// The copy is made under the lock, so a test can read it while the node goes on programming. A
// region outside 1-4 looks like an erased one.
std::map<uint32_t, uint8_t> BootLoaderNode::flash(int region) const
{
    std::lock_guard lock(m_mutex);
    if (region < 1 || region > 4)
        return {};
    return m_flash[size_t(region - 1)];
}

void BootLoaderNode::setFlash(int region, std::map<uint32_t, uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    if (region >= 1 && region <= 4)
        m_flash[size_t(region - 1)] = std::move(bytes);
}

int BootLoaderNode::resets() const
{
    std::lock_guard lock(m_mutex);
    return m_resets;
}

int BootLoaderNode::dataRecords() const
{
    std::lock_guard lock(m_mutex);
    return m_dataRecords;
}

int BootLoaderNode::erases() const
{
    std::lock_guard lock(m_mutex);
    return m_erases;
}

// Replaces what is left of an earlier count. Frames that arrive outside the boot loader do not use
// it up.
void BootLoaderNode::failDataRecords(int count, uint8_t status)
{
    std::lock_guard lock(m_mutex);
    m_failData = count;
    m_failStatus = status;
}

} // namespace n2kemu
