// The weather station's answers to group functions (PGN 126208) and the maker's short frames:
// the settings a setup program reads and changes, kept so that a read-back shows what was set.
#include "weatherstationnode.h"

#include <algorithm>
#include <map>

namespace n2kemu {

namespace {

constexpr uint32_t AddressClaimPgn = 60928;
constexpr uint32_t AccessLevelPgn = 65287;
constexpr uint32_t PgnListPgn = 126464;
constexpr uint32_t ProprietaryPgn = 126720;
constexpr uint32_t ConfigInfoPgn = 126998;
constexpr uint32_t DepthPgn = 128267;
constexpr uint32_t GnssControlPgn = 129538;
constexpr uint32_t WindDataPgn = 130306;
constexpr uint32_t SelfTestPgn = 130944;

constexpr uint8_t FunctionAttitudeOffsets = 32;
constexpr uint8_t FunctionCompass = 33;
constexpr uint8_t FunctionTrueWind = 34;
constexpr uint8_t FunctionSpeedCalibration = 41;
constexpr uint8_t FunctionTemperatureOffset = 42;
constexpr uint8_t FunctionPgnEnables = 45;
constexpr uint8_t FunctionAltitude = 48;
constexpr uint8_t FunctionResetEeprom = 130;

// Acknowledgement codes of group functions.
constexpr uint8_t PgnNotSupported = 1;
constexpr uint8_t AccessDenied = 4;
constexpr uint8_t ParameterOutOfRange = 3;

bool isProprietary(uint32_t pgn)
{
    return (pgn >= 61184 && pgn <= 65535) || (pgn >= 126720 && pgn <= 126975)
        || (pgn >= 130816 && pgn <= 131071);
}

uint32_t le(const Bytes &b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | (at + size_t(i) < b.size() ? b[at + size_t(i)] : 0);
    return v;
}

void put(Bytes &b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Width of a field's value in a parameter pair; 0 for a text (its own length byte says).
int fieldWidth(uint32_t pgn, uint8_t function, uint8_t field)
{
    if (isProprietary(pgn)) {
        if (field == 1)
            return 2; // manufacturer code
        if (field <= 4)
            return 1; // industry group, function
        switch (function) {
        case FunctionAttitudeOffsets:
            return 2;
        case FunctionCompass:
            return field == 5 ? 1 : 2;
        case FunctionSpeedCalibration:
            return field == 5 ? 1 : 2;
        case FunctionTemperatureOffset:
            return field == 7 ? 2 : 1;
        case FunctionAltitude:
            return field == 5 ? 4 : 1;
        default:
            return 1;
        }
    }
    switch (pgn) {
    case ConfigInfoPgn:
        return 0;
    case DepthPgn:
        return field == 3 ? 2 : 1;
    default:
        return 1;
    }
}

} // namespace

// A group function as it arrived: the PGN it is about and its parameter pairs.
constexpr uint32_t kAltitudeNotAvailable = 0x7FFFFFFF;

struct GroupFunction
{
    uint8_t function = 0; // 0 request, 1 command
    uint32_t pgn = 0;
    uint32_t intervalMs = 0xFFFFFFFF; // request only
    uint8_t priority = 0xF8; // command only
    std::map<uint8_t, uint32_t> values; // field and value
    std::map<uint8_t, std::string> texts; // text fields
    bool complete = true; // every pair lay within the message

    bool has(uint8_t field) const { return values.count(field) != 0; }
    uint32_t value(uint8_t field) const { return has(field) ? values.at(field) : 0; }
    uint8_t makerFunction() const { return uint8_t(value(4)); }
    size_t pairs() const { return values.size() + texts.size(); }
};

namespace {

GroupFunction parseGroupFunction(const Bytes &d)
{
    GroupFunction g;
    g.function = d[0];
    g.pgn = le(d, 1, 3);
    size_t at = 0;
    size_t count = 0;
    if (g.function == 0) {
        g.intervalMs = le(d, 4, 4);
        count = d.size() > 10 ? d[10] : 0;
        at = 11;
    } else {
        g.priority = d.size() > 4 ? d[4] : 0xF8;
        count = d.size() > 5 ? d[5] : 0;
        at = 6;
    }
    uint8_t function = 0;
    for (size_t k = 0; k < count; ++k) {
        if (at >= d.size()) {
            g.complete = false;
            break;
        }
        const uint8_t field = d[at++];
        const int width = fieldWidth(g.pgn, function, field);
        if (width == 0) {
            const size_t length = at < d.size() ? d[at] : 0;
            if (length < 2 || at + length > d.size()) {
                g.complete = false;
                break;
            }
            g.texts[field] = std::string(d.begin() + long(at) + 2, d.begin() + long(at + length));
            at += length;
            continue;
        }
        if (at + size_t(width) > d.size()) {
            g.complete = false;
            break;
        }
        g.values[field] = le(d, at, width);
        at += size_t(width);
        if (field == 4 && isProprietary(g.pgn))
            function = uint8_t(g.values[field]);
    }
    return g;
}

} // namespace

N2kMessage WeatherStationNode::acknowledgement(uint32_t pgn, uint8_t pgnError, uint8_t parameters,
    uint8_t firstParameterErrors, uint8_t destination) const
{
    std::vector<uint8_t> errors(parameters, 0);
    if (parameters > 0) {
        errors[0] = firstParameterErrors & 0x0F;
        if (parameters > 1)
            errors[1] = firstParameterErrors >> 4;
    }
    return message(126208, 3, groupAcknowledge126208(pgn, pgnError, errors), destination);
}

PgnEnable *WeatherStationNode::pgnEnable(uint32_t pgn, uint8_t subId)
{
    for (PgnEnable &e : m_settings.pgnEnables)
        if (e.pgn == pgn && (e.subId == subId || subId == 255 || e.subId == 255))
            return &e;
    return nullptr;
}

void WeatherStationNode::reschedule(uint32_t pgn)
{
    // The PGN goes as often as the most frequent of its rows asks; 0 stops it.
    uint32_t shortest = 0;
    for (const PgnEnable &e : m_settings.pgnEnables)
        if (e.pgn == pgn && e.intervalMs > 0 && (shortest == 0 || e.intervalMs < shortest))
            shortest = e.intervalMs;
    for (size_t i = 0; i < m_config.schedule.size(); ++i) {
        if (m_config.schedule[i].first != pgn)
            continue;
        m_config.schedule[i].second = int(shortest);
        m_due[i] = -1;
    }
}

void WeatherStationNode::onGroupFunction(const N2kMessage &m, std::vector<N2kMessage> &out)
{
    const GroupFunction g = parseGroupFunction(m.data);
    if (g.pgn == AccessLevelPgn) {
        onAccessLevel(m, out);
        return;
    }
    if (g.function > 1)
        return;
    if (isProprietary(g.pgn)) {
        // The maker's PGNs name the maker first; another maker's are not ours to answer.
        if (g.value(1) != 1211 || g.value(3) != 4)
            return;
        if (g.pgn == kSpeedPulsePgn && g.function == 0) {
            onSpeedPulseRequest(g, m.source, out);
            return;
        }
        if (g.function == 0)
            onProprietaryRequest(g.makerFunction(), g, m.source, out);
        else
            onProprietaryCommand(g.makerFunction(), g, m.source, out);
        return;
    }
    if (g.function == 0)
        onStandardRequest(g, m.source, out);
    else
        onStandardCommand(g, m.source, out);
}

// A request asks for the seed; a command (pairs {1, code}, {3, group}, {4, 1}, {5, level},
// {7, key} at fixed places) sets the level.
void WeatherStationNode::onAccessLevel(const N2kMessage &m, std::vector<N2kMessage> &out)
{
    const uint8_t function = m.data[0];
    if (function == 0) {
        Bytes b;
        put(b, makerHeader(), 2);
        b.push_back(1);
        b.push_back(m_settings.accessLevel);
        put(b, m_config.accessSeed, 4);
        out.push_back(message(AccessLevelPgn, 6, std::move(b)));
        return;
    }
    if (function != 1 || m.data.size() < 20)
        return;
    const uint8_t level = m.data[14] & 7;
    const uint32_t key = le(m.data, 16, 4);
    const bool fits = level != 5 || !m_config.keyFits || m_config.keyFits(m_config.accessSeed, key);
    if (fits) {
        m_settings.accessLevel = level;
        m_boot.setAccessLevel(level);
    }
    // A key that does not fit is an error of parameter 4 (the key).
    out.push_back(acknowledgement(AccessLevelPgn, 0, 5, 0, m.source));
    if (!fits)
        out.back().data[8] = 0x01;
}

void WeatherStationNode::onProprietaryRequest(
    uint8_t function, const GroupFunction &g, uint8_t requester, std::vector<N2kMessage> &out)
{
    const auto reply = [&](uint32_t pgn, Bytes data) {
        out.push_back(message(pgn, 7, std::move(data), requester));
    };
    const MakerSettings &s = m_settings;
    if (g.pgn == SelfTestPgn) {
        ++m_settings.selfTestRuns;
        reply(SelfTestPgn, selfTest130944(s.selfTest));
        return;
    }
    if (g.pgn != ProprietaryPgn)
        return;
    switch (function) {
    case FunctionAttitudeOffsets:
        reply(ProprietaryPgn,
            attitudeOffsets126720(
                s.attitudeOffsets[0], s.attitudeOffsets[1], s.attitudeOffsets[2]));
        break;
    case FunctionCompass: {
        if (g.function == 0 && s.compassStatus == 5 && s.compassQueriesToFinish > 0
            && ++m_settings.compassQueries >= s.compassQueriesToFinish)
            m_settings.compassStatus = s.compassOutcome;
        Bytes b;
        put(b, makerHeader(), 2);
        b.push_back(FunctionCompass);
        b.push_back(uint8_t(g.value(5)));
        b.push_back(s.compassStatus);
        b.push_back(0xFF);
        for (uint16_t v : s.compassGains)
            put(b, v, 2);
        for (int16_t v : s.compassLinear)
            put(b, uint16_t(v), 2);
        put(b, s.compassAngular, 2);
        put(b, s.compassDampPitchRoll, 2);
        put(b, uint16_t(s.compassDampRateGyro), 2);
        reply(ProprietaryPgn, std::move(b));
        break;
    }
    case FunctionTrueWind:
        reply(ProprietaryPgn, trueWindOption126720(s.trueWindOption));
        break;
    case FunctionSpeedCalibration:
        reply(ProprietaryPgn, speedCalibration126720(s.speedCalibration));
        break;
    case FunctionTemperatureOffset: {
        const uint32_t instance = g.value(5);
        if (instance < 3)
            reply(ProprietaryPgn,
                temperatureOffset126720(uint8_t(instance), s.temperatureOffsets[instance]));
        break;
    }
    case FunctionPgnEnables:
        for (Bytes &b : pgnEnables126720(s.pgnEnables))
            reply(ProprietaryPgn, std::move(b));
        break;
    case FunctionAltitude: {
        Bytes b;
        put(b, makerHeader(), 2);
        b.push_back(FunctionAltitude);
        put(b, uint32_t(s.altitude), 4);
        b.push_back(uint8_t(s.switch2D | s.pressureSetting << 2));
        reply(ProprietaryPgn, std::move(b));
        break;
    }
    default:
        out.push_back(acknowledgement(ProprietaryPgn, PgnNotSupported, 0, 0, requester));
        break;
    }
}

void WeatherStationNode::onProprietaryCommand(
    uint8_t function, const GroupFunction &g, uint8_t requester, std::vector<N2kMessage> &out)
{
    if (g.pgn != ProprietaryPgn)
        return;
    const uint8_t parameters = uint8_t(std::min<size_t>(g.pairs(), 255));
    const auto ack = [&](uint8_t pgnError) {
        out.push_back(acknowledgement(ProprietaryPgn, pgnError, parameters, 0, requester));
    };
    // Calibration and the offsets that only a service level may change.
    const bool needsLevel5 = function == FunctionCompass || function == FunctionSpeedCalibration
        || function == FunctionTemperatureOffset;
    if (needsLevel5 && m_settings.accessLevel != 5) {
        ack(AccessDenied);
        return;
    }
    MakerSettings &s = m_settings;
    const auto i16 = [&](uint8_t field) { return int16_t(uint16_t(g.value(field))); };
    switch (function) {
    case FunctionAttitudeOffsets:
        for (uint8_t field = 5; field <= 7; ++field)
            if (g.has(field))
                s.attitudeOffsets[field - 5] = i16(field);
        ack(0);
        onProprietaryRequest(function, g, requester, out);
        break;
    case FunctionCompass:
        if (g.has(5)) {
            // Commands: 0 stop, 1 start; the others leave the calibration as it is.
            const uint32_t command = g.value(5);
            if (command == 1) {
                s.compassStatus = 5;
                s.compassQueries = 0;
            } else if (command == 0)
                s.compassStatus = 0;
        }
        for (uint8_t field = 8; field <= 10; ++field)
            if (g.has(field))
                s.compassGains[field - 8] = uint16_t(g.value(field));
        for (uint8_t field = 11; field <= 13; ++field)
            if (g.has(field))
                s.compassLinear[field - 11] = i16(field);
        if (g.has(14))
            s.compassAngular = uint16_t(g.value(14));
        if (g.has(15))
            s.compassDampPitchRoll = uint16_t(g.value(15));
        if (g.has(16))
            s.compassDampRateGyro = i16(16);
        ack(0);
        onProprietaryRequest(function, g, requester, out);
        break;
    case FunctionTrueWind:
        if (g.has(5))
            s.trueWindOption = uint8_t(g.value(5) & 3);
        ack(0);
        onProprietaryRequest(function, g, requester, out);
        break;
    case FunctionSpeedCalibration: {
        // A count the table cannot hold (254: back to the factory table) leaves the values
        // out; the count alone restores the factory points.
        const uint32_t count = g.value(5);
        if (count >= 1 && count <= 26) {
            std::vector<std::pair<uint16_t, uint16_t>> points;
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t fq = uint8_t(6 + 2 * i), sp = uint8_t(7 + 2 * i);
                if (!g.has(fq) || !g.has(sp))
                    break;
                points.emplace_back(uint16_t(g.value(fq)), uint16_t(g.value(sp)));
            }
            if (points.size() != count) {
                ack(ParameterOutOfRange);
                return;
            }
            s.speedCalibration = points;
        } else {
            s.speedCalibration = MakerSettings {}.speedCalibration;
        }
        // Acknowledged only: a setup program reads the table back with a request of its own, and
        // the calibration wizard takes every table that arrives as the answer to its next step.
        ack(0);
        break;
    }
    case FunctionTemperatureOffset: {
        const uint32_t instance = g.value(5);
        if (instance >= 3 || !g.has(7)) {
            ack(ParameterOutOfRange);
            return;
        }
        s.temperatureOffsets[instance] = i16(7);
        ack(0);
        break;
    }
    case FunctionAltitude:
        // "Not available" in a command leaves the setting as it is: a cleared field asks nothing.
        if (g.has(5) && g.value(5) != kAltitudeNotAvailable)
            s.altitude = int32_t(g.value(5));
        if (g.has(6))
            s.switch2D = uint8_t(g.value(6) & 3);
        if (g.has(7))
            s.pressureSetting = uint8_t(g.value(7) & 7);
        ack(0);
        onProprietaryRequest(function, g, requester, out);
        break;
    default:
        ack(PgnNotSupported);
        break;
    }
}

// A request of a standard PGN: with an interval it changes how often the PGN goes (0 stops
// it); it is answered with the PGN, or a list of PGNs for 126464.
void WeatherStationNode::onStandardRequest(
    const GroupFunction &g, uint8_t requester, std::vector<N2kMessage> &out)
{
    if (g.pgn == PgnListPgn) {
        std::vector<uint32_t> transmit = { 59392, 60928, 126464, 126996, 126998 };
        for (const auto &[pgn, period] : m_config.schedule)
            transmit.push_back(pgn);
        const uint32_t which = g.has(1) ? g.value(1) : 0;
        out.push_back(message(PgnListPgn, 6,
            pgnList126464(uint8_t(which), which == 0 ? transmit : m_config.receivePgns),
            requester));
        return;
    }
    if (g.pgn == ConfigInfoPgn) {
        out.push_back(message(ConfigInfoPgn, 6, configurationInfo126998(m_config.configTexts)));
        return;
    }
    if (g.pgn == GnssControlPgn) {
        out.push_back(message(GnssControlPgn, 6,
            gnssControl129538(m_settings.gnssMode, m_settings.dgnssMode), requester));
        return;
    }
    const bool sent = std::any_of(m_config.schedule.begin(), m_config.schedule.end(),
        [&](const auto &entry) { return entry.first == g.pgn; });
    if (!sent) {
        out.push_back(acknowledgement(g.pgn, PgnNotSupported, uint8_t(g.pairs()), 0, requester));
        return;
    }
    if (g.intervalMs != 0xFFFFFFFF) {
        const uint8_t subId
            = g.pgn == WindDataPgn && g.has(4) ? uint8_t(g.value(4) & 7) : uint8_t(255);
        bool changed = false;
        for (PgnEnable &e : m_settings.pgnEnables) {
            if (e.pgn != g.pgn || (subId != 255 && e.subId != subId))
                continue;
            // Shorter than the fast rate a sensor allows, or longer than a minute: refused.
            if (g.intervalMs != 0 && (g.intervalMs < 50 || g.intervalMs > 60000)) {
                out.push_back(acknowledgement(g.pgn, 0, uint8_t(g.pairs()), 0, requester));
                out.back().data[4] = uint8_t(ParameterOutOfRange << 4);
                return;
            }
            e.intervalMs = g.intervalMs;
            changed = true;
        }
        if (changed)
            reschedule(g.pgn);
        out.push_back(acknowledgement(g.pgn, 0, uint8_t(g.pairs()), 0, requester));
        return;
    }
    for (N2kMessage &reply : messagesFrom(g.pgn, m_values, m_sid))
        out.push_back(std::move(reply));
}

// The interval of the pulse report as the maker's sensor takes it: "unchanged" asks for one
// report now, "default" and 0 stop it (its factory setting), and an interval a sensor allows sets
// it.
void WeatherStationNode::onSpeedPulseRequest(
    const GroupFunction &g, uint8_t requester, std::vector<N2kMessage> &out)
{
    constexpr uint32_t IntervalUnchanged = 0xFFFFFFFF;
    constexpr uint32_t IntervalDefault = 0xFFFFFFFE;
    const uint8_t parameters = uint8_t(std::min<size_t>(g.pairs(), 255));
    if (g.intervalMs == IntervalUnchanged) {
        out.push_back(speedPulseMessage());
        return;
    }
    if (g.intervalMs != 0 && g.intervalMs != IntervalDefault
        && (g.intervalMs < 50 || g.intervalMs > 60000)) {
        out.push_back(acknowledgement(kSpeedPulsePgn, 0, parameters, 0, requester));
        out.back().data[4] = uint8_t(ParameterOutOfRange << 4);
        return;
    }
    m_settings.speedPulseIntervalMs = g.intervalMs == IntervalDefault ? 0 : g.intervalMs;
    out.push_back(acknowledgement(kSpeedPulsePgn, 0, parameters, 0, requester));
}

// A command of a standard PGN: its priority, or fields of the PGN that the node keeps (the
// device instance of its NAME, the installation descriptions, the depth transducer's offset).
void WeatherStationNode::onStandardCommand(
    const GroupFunction &g, uint8_t requester, std::vector<N2kMessage> &out)
{
    const uint8_t parameters = uint8_t(std::min<size_t>(g.pairs(), 255));
    const auto ack = [&](uint8_t pgnError) {
        out.push_back(acknowledgement(g.pgn, pgnError, parameters, 0, requester));
    };
    if (!g.complete) {
        ack(ParameterOutOfRange);
        return;
    }
    const uint8_t priority = g.priority & 0x0F;
    const bool setsPriority = priority <= 7;
    switch (g.pgn) {
    case AddressClaimPgn: {
        // Fields 3 and 4 are the lower 3 and the upper 5 bits of the device instance.
        uint8_t instance = m_config.name.deviceInstance;
        if (g.has(3))
            instance = uint8_t((instance & ~7u) | (g.value(3) & 7));
        if (g.has(4))
            instance = uint8_t((instance & 7u) | (g.value(4) & 31) << 3);
        m_config.name.deviceInstance = instance;
        ack(0);
        // A new NAME is claimed anew, as every node does after its NAME changed.
        out.push_back(message(AddressClaimPgn, 6, addressClaim60928(m_config.name)));
        return;
    }
    case ConfigInfoPgn:
        for (const auto &[field, text] : g.texts)
            if (field >= 1 && field <= 2)
                m_config.configTexts[field - 1] = text.substr(0, 70);
        ack(0);
        return;
    case GnssControlPgn:
        if (g.has(5))
            m_settings.gnssMode = uint8_t(g.value(5) & 3);
        if (g.has(6))
            m_settings.dgnssMode = uint8_t(g.value(6) & 7);
        ack(0);
        return;
    case DepthPgn:
        if (g.has(3))
            m_values.depthOffset = double(int16_t(uint16_t(g.value(3)))) / 1000.0;
        break;
    default:
        break;
    }
    const bool sent = std::any_of(m_config.schedule.begin(), m_config.schedule.end(),
        [&](const auto &entry) { return entry.first == g.pgn; });
    if (!sent) {
        ack(PgnNotSupported);
        return;
    }
    if (setsPriority) {
        const uint8_t subId
            = g.pgn == WindDataPgn && g.has(4) ? uint8_t(g.value(4) & 7) : uint8_t(255);
        for (PgnEnable &e : m_settings.pgnEnables)
            if (e.pgn == g.pgn && (subId == 255 || e.subId == subId))
                e.priority = priority;
    }
    ack(0);
}

// The maker's short frames on PGN 126720: the reset of the user settings to the factory's.
void WeatherStationNode::onMakerFrame(const N2kMessage &m, std::vector<N2kMessage> &)
{
    if (le(m.data, 0, 2) != makerHeader() || m.data[2] != FunctionResetEeprom)
        return;
    if (m_settings.accessLevel != 5)
        return;
    MakerSettings factory;
    factory.accessLevel = m_settings.accessLevel;
    factory.selfTest = m_settings.selfTest;
    factory.selfTestRuns = m_settings.selfTestRuns;
    factory.eepromResets = m_settings.eepromResets + 1;
    factory.pgnEnables = m_settings.pgnEnables;
    for (PgnEnable &e : factory.pgnEnables) {
        e.priority = e.defaultPriority;
        e.intervalMs = e.defaultIntervalMs;
    }
    m_settings = factory;
    for (const auto &[pgn, period] : m_config.schedule)
        reschedule(pgn);
}

} // namespace n2kemu
