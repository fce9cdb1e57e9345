// Heading, attitude, speed and depth decoders.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include "platform/debugoutput.h"

using namespace n2kunits;
using namespace n2klimits;
using P = Cn2kWxStationDataPrivate;
using U = Cn2kWxUtilityParse;

namespace {

// These values are matched against the low two bits of byte 7 in ParsePgn_127250: 0 selects the
// true-heading branch, 1 the magnetic one. Codes 2 and 3 have no name here and store nothing.
enum HeadingReference { HeadingTrue, HeadingMagnetic };
// Depths must lie strictly below this, so 0xFFFFFFFE and 0xFFFFFFFF both count as no depth.
constexpr uint32_t DepthNotAvailable = 0xFFFFFFFE;

} // namespace

// Headings are stored only from the node holding the compass role and variation only from the one
// holding the GPS role, while the kind mark at the end is made for any sender whose frame passes
// the format check.
void Cn2kWxStationData::ParsePgn_127250(uint8_t source, int length, const uint8_t *data)
{
    // The length test comes first because it guards the read of byte 7. The upper six bits of that
    // byte must be set: 0xFD passes and leaves reference 1, while 0x01 is logged and dropped
    // before the sender is marked.
    if (length < 8 || (data[7] >> 2) != 0x3F) {
        LogError("PGN 127250 Invalid Data: ", length, data);
        return;
    }
    const uint32_t now = d->now();
    const uint32_t rawHeading = U::Get16(data + 1);
    const uint32_t rawDeviation = U::Get16(data + 3);
    const uint32_t rawVariation = U::Get16(data + 5);
    const bool headingValid = validU16(rawHeading);
    const bool variationValid = validI16(rawVariation);

    double heading = 0.0;
    if (headingValid) {
        // A raw 15708 is 1.5708 rad, times 57.3 is 90.00684 degrees, which roundTenths() turns
        // into 90.0.
        double raw = degrees(rawHeading);
        // Deviation is signed, hence the cast: 0xFF38 is -200 and takes 1.146 degrees off. If it
        // is not available, the heading is used without it.
        if (validI16(rawDeviation))
            raw += degrees(int16_t(rawDeviation));
        heading = roundTenths(raw);
        platform::debugOutputF("ParsePgn_127250: dHeading %.4f --> %.4f\n", raw, heading);
    }
    double variation = 0.0;
    if (variationValid) {
        const double raw = degrees(int16_t(rawVariation));
        variation = roundTenths(raw);
        platform::debugOutputF("ParsePgn_127250: dVariation %.4f --> %.4f\n", raw, variation);
    }

    const uint8_t compass = FindPgnSourceAddress(RoleCompass);
    switch (data[7] & 0x3) {
    case HeadingTrue:
        if (headingValid && source == compass) {
            P::storeValue(d->headingTrue, heading, now, source);
            d->notify(EvHeadingTrue, "127250");
            platform::debugOutputF("ParsePgn_127250: Reported True Heading %.4f\n", heading);
        }
        break;
    case HeadingMagnetic:
        if (headingValid) {
            // Deviation can carry the sum past a full turn, so 361.5 becomes 1.5 before it is
            // stored or added to the variation.
            heading = wrap360(heading);
            if (source == compass)
                P::storeValue(d->headingMag, heading, now, source);
        }
        // Variation does not need a valid heading and is checked against a different role, so one
        // frame may update the variation, the headings, both or neither.
        if (variationValid && source == FindPgnSourceAddress(RoleGps)) {
            P::storeValue(d->magneticVar, variation, now, source);
            d->notify(EvMagneticVar, "127250");
        }
        // The sum uses this frame's own variation even when the sender does not hold the GPS role:
        // 355.0 and 10.0 give 365.0, wrapped to 5.0.
        if (headingValid && variationValid && source == compass)
            P::storeValue(d->headingTrue, wrap360(heading + variation), now, source);
        if (headingValid && source == compass)
            d->notify(EvHeadingMag, "127250");
        break;
    default:
        break;
    }
    d->markKind(source, PGNKIND_COMPASS, "127250");
}

void Cn2kWxStationData::ParsePgn_127251(uint8_t source, int length, const uint8_t *data)
{
    if (length >= 8 && U::Get24(data + 5) == 0xFFFFFF) {
        const uint32_t raw = U::Get32(data + 1);
        if (validI32(raw)) {
            // One unit is 0.03125e-6 rad, so a raw 1000000 is 0.03125 rad, about 1.79 degrees. The
            // cast keeps the sign of the turn.
            const double rate = int32_t(raw) * 0.03125 * 1e-6 * DegreesPerRadian;
            if (source == FindPgnSourceAddress(RoleAttitude)) {
                P::storeValue(d->rateOfTurn, rate, d->now(), source);
                d->notify(EvRateOfTurn, "127251");
            }
            platform::debugOutputF(
                "ParsePgn_127251: Rate %X ROT %d %.1f\n", raw, int32_t(raw), rate);
        }
    }
    // Reached even when the frame failed the tests above or came from a node without the role.
    d->markKind(source, PGNKIND_ATTITUDE, "127251");
}

void Cn2kWxStationData::ParsePgn_127257(uint8_t source, int length, const uint8_t *data)
{
    if (length >= 8 && data[7] == 0xFF && source == FindPgnSourceAddress(RoleAttitude)) {
        const uint32_t now = d->now();
        // Ties a field's byte offset to the record and event it feeds. Pointers to members name no
        // object, so the table can be constant and is applied to *d in the loop.
        struct Axis
        {
            int offset;
            Guarded<Sourced<T_N2KDDATA>> Cn2kWxStationDataPrivate::*record;
            StationEvent event;
        };
        static constexpr Axis axes[] = {
            { 1, &P::yaw, EvYaw },
            { 3, &P::pitch, EvPitch },
            { 5, &P::roll, EvRoll },
        };
        for (const Axis &a : axes) {
            const uint32_t raw = U::Get16(data + a.offset);
            // An axis that is not available keeps its stored value and raises no event; the
            // remaining axes are still handled.
            if (!validI16(raw))
                continue;
            // As a signed field 0xFC18 is -1000, so -0.1 rad or -5.73 degrees. Unlike the heading,
            // it is not rounded to tenths.
            P::storeValue((*d).*a.record, degrees(int16_t(raw)), now, source);
            d->notify(a.event, "127257");
        }
    }
    d->markKind(source, PGNKIND_ATTITUDE, "127257");
}

void Cn2kWxStationData::ParsePgn_127258(uint8_t source, int length, const uint8_t *data)
{
    // Six bytes are enough because the variation ends at byte 5.
    if (length >= 6 && (data[1] >> 4) == 0xF) {
        const uint32_t raw = U::Get16(data + 4);
        if (validI16(raw) && source == FindPgnSourceAddress(RoleGps)) {
            // ParsePgn_127250 fills the same record, so the later message wins; here the value
            // stays unrounded.
            P::storeValue(d->magneticVar, degrees(int16_t(raw)), d->now(), source);
            d->notify(EvMagneticVar, "127258");
        }
    }
    d->markKind(source, PGNKIND_GPS, "127258");
}

void Cn2kWxStationData::ParsePgn_128259(uint8_t source, int length, const uint8_t *data)
{
    // A frame rejected here leaves no kind mark. Below, a sender is marked separately for each
    // speed that is available, whether or not it holds the role.
    if (length < 8 || U::Get16(data + 6) != 0xFFFF)
        return;
    const uint32_t now = d->now();
    const uint8_t sequenceId = data[0];
    const uint32_t throughWater = U::Get16(data + 1);
    const uint32_t overGround = U::Get16(data + 3);
    if (validU16(throughWater)) {
        if (source == FindPgnSourceAddress(RoleWaterSpeed)) {
            // One update under the lock keeps speed, time, sequence number and sender from the
            // same message. A raw 500 is 5.00 m/s, about 9.72 knots.
            d->waterSpeed.update([&](Sourced<WaterSpeed> &s) {
                s.value.speed.value = knots(throughWater);
                s.value.speed.time = now;
                s.value.sequenceId = sequenceId;
                s.source = source;
            });
            d->notify(EvWaterSpeed, "128259");
        }
        d->markKind(source, PGNKIND_WATERSPEED, "128259");
    }
    if (validU16(overGround)) {
        // Speed over ground belongs to the GPS role even when it arrives in this message.
        if (source == FindPgnSourceAddress(RoleGps)) {
            P::storeValue(d->gpsSog, knots(overGround), now, source);
            d->notify(EvGpsSog, "128259");
        }
        d->markKind(source, PGNKIND_GPS, "128259");
    }
}

void Cn2kWxStationData::ParsePgn_128267(uint8_t source, int length, const uint8_t *data)
{
    if (length >= 8 && data[7] == 0xFF && source == FindPgnSourceAddress(RoleWaterDepth)) {
        const uint8_t sequenceId = data[0];
        const uint32_t depth = U::Get32(data + 1);
        const uint32_t rawOffset = U::Get16(data + 5);
        const bool depthValid = depth < DepthNotAvailable;
        const bool offsetValid = validI16(rawOffset);
        const double offset = int16_t(rawOffset) * 0.001;
        d->waterDepth.update([&](Sourced<T_N2KWATERDEPTH> &s) {
            T_N2KWATERDEPTH &r = s.value;
            // A field the message marks not available loses its valid bit, so the client
            // does not take an older value for a new one.
            if (depthValid) {
                r.sequenceId = sequenceId;
                // Depth is in hundredths and offset in thousandths of a metre: 1234 with an offset
                // of -500 gives 12.34 - 0.5 = 11.84 m.
                r.depthMetres = depth * 0.01 + (offsetValid ? offset : 0.0);
                r.depthFeet = r.depthMetres * FeetPerMetre;
                r.validBits |= T_N2KWATERDEPTH::DepthValid;
            } else {
                r.validBits &= ~uint32_t(T_N2KWATERDEPTH::DepthValid);
            }
            if (offsetValid) {
                r.offsetMetres = offset;
                r.validBits |= T_N2KWATERDEPTH::OffsetValid;
            } else {
                r.validBits &= ~uint32_t(T_N2KWATERDEPTH::OffsetValid);
            }
            if (depthValid || offsetValid)
                s.source = source;
        });
        // With neither field available both valid bits are cleared, but the stored sender stays
        // and no event is raised.
        if (depthValid || offsetValid)
            d->notify(EvWaterDepth, "128267");
    }
    d->markKind(source, PGNKIND_WATERDEPTH, "128267");
}
