/*
 * Simulates a weather station on an NMEA 2000 bus, sending PGNs on a schedule and answering
 * requests. tick() picks what is due and onMessage() picks what is asked for; both get measured
 * data through messagesFor(), which copies the values, lets them drift if asked, takes a sequence
 * id from nextSid() and has messagesFrom() encode the result. Both offer their input to the boot
 * loader first, and tick() sends no station data unless the application runs. m_mutex guards the
 * shared state and is not recursive: the public methods lock it, while message(), nextSid() and
 * messagesFrom() expect it to be held already.
 */
#include "weatherstationnode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace n2kemu {

namespace {

// Default priorities of the PGNs the node sends.
uint8_t priorityOf(uint32_t pgn)
{
    // A lower number wins bus arbitration, so fast-changing data gets 2 and slow environment data
    // falls to 6. messagesFrom() also falls back on these values when a PGN has no entry in the
    // transmission settings.
    switch (pgn) {
    case 127250:
    case 127251:
    case 129025:
    case 129026:
    case 130306:
        return 2;
    case 127257:
    case 128259:
    case 128267:
    case 129029:
        return 3;
    default:
        return 6;
    }
}

} // namespace

gatewaylink::N2kName defaultStationName()
{
    gatewaylink::N2kName n;
    n.uniqueNumber = 0x0A1B2C;
    n.manufacturerCode = 1211;
    // The maker's weather station: the weather function (180) of the instrumentation class (80),
    // the pair this system's function names and relevance list give it.
    n.function = 180;
    n.deviceClass = 80;
    n.industryGroup = 4; // marine
    n.arbitraryAddressCapable = true;
    return n;
}

ProductInfo defaultStationProduct()
{
    return ProductInfo { 2100, 1701, "NWS-4 Weather", "1.234,0.456", "NWS-4-01,B,2", "WX0012345", 1,
        2 };
}

std::vector<std::pair<uint32_t, int>> defaultStationSchedule()
{
    // The position in this list matters: tick() delays the first send of entry i by i * 7 ms
    // modulo its period. Entry 3 (127257) thus starts 21 ms after the first tick that sends, entry
    // 15 (130314) after 105 ms.
    return { { 130306, 100 }, { 127250, 100 }, { 127251, 100 }, { 127257, 100 }, { 129025, 100 },
        { 129026, 250 }, { 128259, 1000 }, { 128267, 1000 }, { 129029, 1000 }, { 129539, 1000 },
        { 129540, 1000 }, { 130310, 500 }, { 130311, 500 }, { 130312, 2000 }, { 130313, 2000 },
        { 130314, 2000 } };
}

WeatherStationNode::WeatherStationNode()
    : WeatherStationNode(Config {})
{
}

// The later initialisers read m_config, since the parameter has been moved from by then. This
// relies on m_config being declared before m_due and m_boot. Each due time starts at -1, which
// tells tick() to choose the first send.
WeatherStationNode::WeatherStationNode(Config config)
    : m_config(std::move(config))
    , m_due(m_config.schedule.size(), -1)
    , m_boot(bootLoaderConfig(m_config))
{
    for (const auto &[pgn, period] : m_config.schedule) {
        // Wind data goes as three messages, one per reference; each has its own settings.
        const std::vector<uint8_t> subIds
            = pgn == 130306 ? std::vector<uint8_t> { 2, 0, 4 } : std::vector<uint8_t> { 255 };
        for (uint8_t subId : subIds) {
            PgnEnable e;
            e.pgn = pgn;
            e.subId = subId;
            e.priority = e.defaultPriority = priorityOf(pgn);
            // A negative period becomes 0 here, as the cast would otherwise turn it into a huge
            // interval. For wind, an interval of 0 also stops the answer to a request, because
            // messagesFrom() leaves such a reference out.
            e.intervalMs = e.defaultIntervalMs = uint32_t(std::max(period, 0));
            m_settings.pgnEnables.push_back(e);
        }
    }
}

uint8_t WeatherStationNode::address() const
{
    std::lock_guard lock(m_mutex);
    return m_config.address;
}

gatewaylink::N2kName WeatherStationNode::name() const
{
    std::lock_guard lock(m_mutex);
    return m_config.name;
}

WeatherValues WeatherStationNode::values() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

// Replaces the whole set. Changing one value through values() and setValues() takes the lock
// twice, so a change another thread makes in between is lost.
void WeatherStationNode::setValues(const WeatherValues &values)
{
    std::lock_guard lock(m_mutex);
    m_values = values;
}

// The due times stand still during silence. When it ends, the next tick sends each overdue PGN
// once and skips the other missed sends.
void WeatherStationNode::setSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

void WeatherStationNode::setVariation(bool vary)
{
    std::lock_guard lock(m_mutex);
    m_vary = vary;
}

bool WeatherStationNode::silent() const
{
    std::lock_guard lock(m_mutex);
    return m_silent;
}

std::vector<uint32_t> WeatherStationNode::transmitPgns() const
{
    std::lock_guard lock(m_mutex);
    // The five protocol PGNs are answered on request and are not in the schedule, so they are
    // added by hand. The 126464 answer in onMessage() builds the same list; change both together.
    std::vector<uint32_t> pgns = { 59392, 60928, 126464, 126996, 126998 };
    for (const auto &[pgn, period] : m_config.schedule)
        pgns.push_back(pgn);
    return pgns;
}

// Reads the address without locking, so the caller must hold the mutex. A destination given for a
// PGN that is not destination specific is replaced by 255, the broadcast address.
N2kMessage WeatherStationNode::message(
    uint32_t pgn, uint8_t priority, Bytes data, uint8_t destination) const
{
    N2kMessage m;
    m.priority = priority;
    m.pgn = pgn;
    m.source = m_config.address;
    m.destination = gatewaylink::isDestinationSpecific(pgn) ? destination : 255;
    m.data = std::move(data);
    return m;
}

N2kMessage WeatherStationNode::addressClaim() const
{
    std::lock_guard lock(m_mutex);
    return message(60928, 6, addressClaim60928(m_config.name));
}

// Takes the lock itself, so it must not be called with the lock held. A sequence id is used up
// even when the PGN yields no message.
std::vector<N2kMessage> WeatherStationNode::messagesFor(uint32_t pgn)
{
    std::lock_guard lock(m_mutex);
    // The drift is applied to a copy, so it never builds up in the stored values and ends as soon
    // as variation is switched off.
    WeatherValues v = m_values;
    if (m_vary) {
        // Time comes from the last tick, so two requests between ticks see the same drift.
        const double t = double(m_nowMs) / 1000.0;
        const auto wave = [t](double period, double phase) {
            return std::sin(2 * std::numbers::pi * t / period + phase);
        };
        // The two waves together stay within 25 percent: a set speed of 7.2 m/s moves between 5.4
        // and 9.0 m/s.
        v.apparentWindSpeed *= 1.0 + 0.2 * wave(23, 0) + 0.05 * wave(3.7, 1);
        v.apparentWindAngle += 8.0 * wave(31, 2);
        v.trueWindSpeed *= 1.0 + 0.15 * wave(29, 3);
        v.trueWindDirection += 6.0 * wave(47, 4);
        // Heading and yaw share one wave, and the rate of turn below is its time derivative,
        // peaking at about 0.61 degrees per second. It replaces the set rate instead of adding to
        // it. Amplitude 4, period 41 and phase 5 must stay equal in all three, or the turn no
        // longer matches the heading.
        v.heading += 4.0 * wave(41, 5);
        v.yaw += 4.0 * wave(41, 5);
        v.rateOfTurn
            = 4.0 * 2 * std::numbers::pi / 41 * std::cos(2 * std::numbers::pi * t / 41 + 5);
        v.pitch += 3.0 * wave(7.3, 6);
        v.roll += 6.0 * wave(5.9, 7);
        // A paddle-wheel calibration asks for a steady speed, and the boat holds it while the
        // pulses are counted.
        if (m_settings.speedPulseIntervalMs == 0) {
            v.speedThroughWater *= 1.0 + 0.05 * wave(19, 8);
            v.speedOverGround *= 1.0 + 0.05 * wave(19, 9);
        }
        v.depth += 0.4 * wave(11, 10);
        v.pressure += 0.3 * wave(600, 11);
        v.airTemperature += 0.2 * wave(300, 12);
    }
    return messagesFrom(pgn, v, nextSid(pgn, v));
}

// The water speed draws from its own counter, the other PGNs share m_sid. For 128259 the speed and
// id are also remembered, so that the pulse report can match the message just sent, drift
// included.
uint8_t WeatherStationNode::nextSid(uint32_t pgn, const WeatherValues &v)
{
    // Sequence ids run from 0 to 252.
    const auto advance = [](uint8_t &counter) {
        const uint8_t sid = counter;
        counter = counter == 252 ? 0 : uint8_t(counter + 1);
        return sid;
    };
    if (pgn != 128259)
        return advance(m_sid);
    m_lastWaterSpeed = v.speedThroughWater;
    m_lastSpeedSid = advance(m_speedSid);
    return m_lastSpeedSid;
}

std::vector<N2kMessage> WeatherStationNode::messagesFrom(
    uint32_t pgn, const WeatherValues &v, uint8_t sid) const
{
    // An entry with sub-id 255 fits whatever reference is asked for. Wind has entries for 2, 0 and
    // 4 only, so asking for 255 finds none there and p becomes the default priority. The pointer
    // leads into m_settings and holds only while the lock is held.
    const auto settingsOf = [&](uint8_t subId) -> const PgnEnable * {
        for (const PgnEnable &e : m_settings.pgnEnables)
            if (e.pgn == pgn && (e.subId == subId || e.subId == 255))
                return &e;
        return nullptr;
    };
    const PgnEnable *own = settingsOf(255);
    const uint8_t p = own ? own->priority : priorityOf(pgn);
    std::vector<N2kMessage> out;
    const auto add = [&](Bytes data) { out.push_back(message(pgn, p, std::move(data))); };
    switch (pgn) {
    case 130306: {
        // A reference whose interval was set to 0 is no longer sent.
        const auto wind = [&](double speed, double angle, uint8_t reference) {
            const PgnEnable *e = settingsOf(reference);
            if (e && e->intervalMs == 0)
                return;
            out.push_back(
                message(pgn, e ? e->priority : p, windData130306(sid, speed, angle, reference)));
        };
        wind(v.apparentWindSpeed, v.apparentWindAngle, 2);
        wind(v.trueWindSpeed, v.trueWindDirection, 0);
        // The wind relative to the water, from the bow: the apparent wind less the boat's
        // speed through the water.
        const double angle = v.apparentWindAngle * std::numbers::pi / 180.0;
        // With the default values, 7.2 m/s at 35 degrees gives 5.90 ahead and 4.13 abeam; less the
        // boat's 3.1 m/s, 2.80 ahead remains. The result is about 4.99 m/s at 55.9 degrees.
        const double ahead = v.apparentWindSpeed * std::cos(angle) - v.speedThroughWater;
        const double abeam = v.apparentWindSpeed * std::sin(angle);
        const double fromBow = std::atan2(abeam, ahead) * 180.0 / std::numbers::pi;
        // atan2 gives negative angles for wind from port; adding 360 turns -40 into 320.
        wind(std::hypot(ahead, abeam), fromBow < 0 ? fromBow + 360.0 : fromBow, 4);
        break;
    }
    case 130310:
        add(environment130310(sid, v.waterTemperature, v.airTemperature, v.pressure));
        break;
    case 130311:
        add(environment130311(sid, 1, 1, v.airTemperature, v.humidity, v.pressure));
        break;
    case 130312:
        // The four messages share instance and sequence id; a receiver tells them apart by the
        // source number, 9 to 12.
        add(temperature130312(sid, 0, 9, v.dewPoint));
        add(temperature130312(sid, 0, 10, v.windChillApparent));
        add(temperature130312(sid, 0, 11, v.windChillTrue));
        add(temperature130312(sid, 0, 12, v.heatIndex));
        break;
    case 130313:
        add(humidity130313(sid, 0, 1, v.humidity));
        break;
    case 130314:
        add(pressure130314(sid, 0, 0, v.pressure));
        break;
    case 127250:
        add(heading127250(sid, v.heading, NAN, v.variation, 1));
        break;
    case 127251:
        add(rateOfTurn127251(sid, v.rateOfTurn));
        break;
    case 127257:
        add(attitude127257(sid, v.yaw, v.pitch, v.roll));
        break;
    case 128259:
        add(speed128259(sid, v.speedThroughWater, v.speedOverGround));
        break;
    case 128267:
        add(depth128267(sid, v.depth, v.depthOffset));
        break;
    case 129025:
        add(position129025(v.latitude, v.longitude));
        break;
    case 129026:
        add(cogSog129026(sid, 0, v.courseOverGround, v.speedOverGround));
        break;
    case 129029: {
        using namespace std::chrono;
        const auto now = system_clock::now().time_since_epoch();
        // The cast to a whole-number day count drops the fraction, which the next line recovers as
        // seconds since midnight UTC. 20000 days and 3600.5 s split into 20000 and 3600.5. The
        // wall clock is used here, not the emulator's.
        const auto days = duration_cast<duration<int64_t, std::ratio<86400>>>(now);
        const double seconds = duration<double>(now - days).count();
        add(gnssPosition129029(sid, uint16_t(days.count()), seconds, v.latitude, v.longitude,
            v.altitude, v.gnssMethod, v.satellitesUsed, v.hdop, v.pdop));
        break;
    }
    case 129539:
        add(dops129539(sid, 3, v.gnssMode, v.hdop, v.vdop));
        break;
    case 129540: {
        std::vector<Satellite> sats;
        // The sky is computed from the index, so it is the same at each call. The first
        // satellitesUsed entries are flagged as used: 0 to 7 of the ten by default.
        for (int i = 0; i < v.satellitesInView; ++i)
            sats.push_back(Satellite { uint8_t(2 + 3 * i), 10.0 + 7 * i, std::fmod(37.0 * i, 360.0),
                30.0 + i, i < v.satellitesUsed });
        add(satellites129540(sid, sats));
        break;
    }
    default:
        break;
    }
    return out;
}

// Appends to out and returns the earliest time at which something is due. While the station is
// silent or its application is not running, that is the boot loader's time alone.
int64_t WeatherStationNode::tick(int64_t nowMs, std::vector<N2kMessage> &out)
{
    std::vector<uint32_t> due;
    bool pulsesDue = false;
    // The startup monitor may start the application by itself.
    int64_t next = m_boot.tick(nowMs, out);
    {
        std::lock_guard lock(m_mutex);
        // Set before the early return, so that the clock for drift and for onMessage() without a
        // time keeps running during silence.
        m_nowMs = nowMs;
        if (m_silent || m_boot.bootState() != BootLoaderNode::Application)
            return next;
        // A new interval starts its count afresh: the first report comes one interval later.
        if (m_pulsePeriodMs != m_settings.speedPulseIntervalMs) {
            m_pulsePeriodMs = m_settings.speedPulseIntervalMs;
            m_pulseDue = m_pulsePeriodMs > 0 ? nowMs + m_pulsePeriodMs : -1;
        }
        if (m_pulseDue >= 0) {
            if (m_pulseDue <= nowMs) {
                pulsesDue = true;
                // Moves on in whole periods: due at 1000 with a period of 400 and now 1900, it
                // becomes 2200. The period cannot be 0 here, since an interval of 0 sets
                // m_pulseDue to -1.
                m_pulseDue
                    += (nowMs - m_pulseDue) / m_pulsePeriodMs * m_pulsePeriodMs + m_pulsePeriodMs;
            }
            next = std::min(next, m_pulseDue);
        }
        for (size_t i = 0; i < m_config.schedule.size(); ++i) {
            const int period = m_config.schedule[i].second;
            // Such an entry is answered on request but not sent by itself. The check also keeps
            // the divisions by the period below valid.
            if (period <= 0)
                continue;
            // Spread the first sends so that not every PGN leaves in the same instant.
            if (m_due[i] < 0)
                m_due[i] = nowMs + int64_t(i * 7 % period);
            if (m_due[i] <= nowMs) {
                due.push_back(m_config.schedule[i].first);
                // Fell behind (a pause of the session, a stall): the missed sends are skipped
                // rather than sent in a burst, and the PGN keeps its place in the period, as a
                // node with a timer per PGN does. Realigning to now would bunch every PGN that
                // fell behind into the same instant.
                m_due[i] += (nowMs - m_due[i]) / period * period + period;
            }
            next = std::min(next, m_due[i]);
        }
    }
    // Runs after the lock is released because messagesFor() takes it again.
    for (uint32_t pgn : due) {
        auto messages = messagesFor(pgn);
        out.insert(out.end(), messages.begin(), messages.end());
    }
    // After the water speed of this tick, whose sequence id the pulses carry.
    if (pulsesDue) {
        std::lock_guard lock(m_mutex);
        out.push_back(speedPulseMessage());
    }
    return next;
}

MakerSettings WeatherStationNode::makerSettings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

// Replaces everything, transmission settings included, so start from a copy given by
// makerSettings(). A fresh MakerSettings has no pgnEnables: priorities then fall back to the
// defaults and all three wind references are sent.
void WeatherStationNode::setMakerSettings(const MakerSettings &settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

std::array<std::string, 3> WeatherStationNode::configTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_config.configTexts;
}

void WeatherStationNode::onMessage(const N2kMessage &m, std::vector<N2kMessage> &out)
{
    // The time is copied in a scope of its own, since the overload called next locks the mutex
    // too.
    int64_t nowMs = 0;
    {
        std::lock_guard lock(m_mutex);
        nowMs = m_nowMs;
    }
    onMessage(m, nowMs, out);
}

void WeatherStationNode::onMessage(const N2kMessage &m, int64_t nowMs, std::vector<N2kMessage> &out)
{
    if (handledByBootLoader(m, nowMs, out))
        return;
    if ((m.pgn == 126208 || m.pgn == 126720) && m.data.size() >= 4) {
        std::lock_guard lock(m_mutex);
        if (m.destination != 255 && m.destination != m_config.address)
            return;
        // Both handlers run with the lock held, so they must not call the public methods that take
        // it.
        if (m.pgn == 126208)
            onGroupFunction(m, out);
        else
            onMakerFrame(m, out);
        return;
    }
    if (m.pgn != 59904 || m.data.size() < 3)
        return;
    // The PGN arrives low byte first and has 18 bits, hence the mask on the third byte: 14 F0 01
    // (hex) gives 0x1F014, which is 126996.
    const uint32_t requested = m.data[0] | m.data[1] << 8 | (m.data[2] & 0x03) << 16;
    bool periodic = false;
    {
        std::lock_guard lock(m_mutex);
        const uint8_t address = m_config.address;
        if (m.destination != 255 && m.destination != address)
            return;
        switch (requested) {
        case 60928:
            out.push_back(message(60928, 6, addressClaim60928(m_config.name)));
            return;
        case 126996:
            out.push_back(message(126996, 6, productInfo126996(m_config.product)));
            return;
        case 126998:
            out.push_back(message(126998, 6, configurationInfo126998(m_config.configTexts)));
            return;
        case 130944:
            ++m_settings.selfTestRuns;
            out.push_back(message(130944, 7, selfTest130944(m_settings.selfTest)));
            return;
        case 126464: {
            // Built in place because transmitPgns() would lock the mutex a second time. The
            // transmit and receive lists go out as two messages, addressed to the requester alone.
            std::vector<uint32_t> transmit = { 59392, 60928, 126464, 126996, 126998 };
            for (const auto &[pgn, period] : m_config.schedule)
                transmit.push_back(pgn);
            out.push_back(message(126464, 6, pgnList126464(0, transmit), m.source));
            out.push_back(message(126464, 6, pgnList126464(1, m_config.receivePgns), m.source));
            return;
        }
        default:
            break;
        }
        // Entries with a period of 0 count as well. A broadcast request for a PGN not found here
        // stays unanswered.
        for (const auto &entry : m_config.schedule)
            periodic |= entry.first == requested;
        // A request addressed to us for something we do not send: negative acknowledgement.
        if (!periodic && m.destination == address)
            out.push_back(message(59392, 6, isoAcknowledgement59392(1, 0xFF, requested), m.source));
    }
    if (periodic) {
        auto messages = messagesFor(requested);
        out.insert(out.end(), messages.begin(), messages.end());
    }
}

} // namespace n2kemu
