// Wind decoders.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include "platform/debugoutput.h"

using namespace n2kunits;
using namespace n2klimits;
using P = Cn2kWxStationDataPrivate;
using U = Cn2kWxUtilityParse;

namespace {

// A heading or variation written less than this many seconds ago may steer a wind direction.
constexpr int32_t FreshSeconds = 10;

// The unsigned difference read as signed survives a wrap of the clock: now 5 and time 0xFFFFFFFE
// differ by 7 and count as fresh. An age of 9 passes, 10 does not, and a time slightly ahead of
// now passes too.
bool fresh(const T_N2KDSOLODATA &r, uint32_t now)
{
    return int32_t(now - r.time) < FreshSeconds;
}

// 130306
constexpr int WindMinLength = 8;
// Covers the 21 bits above the 3-bit reference in the last three bytes. All must be ones: 0xFFFFFA
// passes and carries reference 2.
constexpr uint32_t WindReservedBits = 0x1FFFFF;
// Values are those on the wire, so the order matters. The 130306 decoder reads three bits; 130323
// has only two and can't express RefTrueBow.
enum WindReference { RefTrueNorth, RefMagneticNorth, RefApparent, RefTrueBowGround, RefTrueBow };

// 130323
constexpr int MeteoMinLength = 28;
constexpr int MeteoWindSpeed = 15, MeteoWindDirection = 17, MeteoWindReference = 19,
              MeteoPressure = 22, MeteoTemperature = 24, MeteoStationId = 26;

// The station id and name of 130323 are variable-length texts with a length byte (header
// included) and a control byte; only their bounds are checked.
bool meteoTextsValid(int length, const uint8_t *data)
{
    // The caller has already required 28 bytes, which makes the length byte at 26 and the control
    // byte at 27 readable.
    const int l1 = data[MeteoStationId];
    const int t1 = data[MeteoStationId + 1];
    if (t1 == 1) {
        if (!(MeteoStationId + l1 < length && l1 < 18))
            return false;
    } else if (t1 == 0) {
        if (!(MeteoStationId + 2 * l1 < length && l1 < 36))
            return false;
    } else {
        return false;
    }
    // Guards the two reads below. With a first text of 7 bytes the second header sits at 33 and
    // 34, so at least 35 bytes are needed.
    if (!(MeteoStationId + 1 + l1 < length))
        return false;
    const int l2 = data[MeteoStationId + l1];
    const int t2 = data[MeteoStationId + 1 + l1];
    if (t2 == 1)
        return MeteoStationId + l1 + l2 <= length && l2 < 55;
    if (t2 == 2)
        return MeteoStationId + 3 * l1 < length && l1 < 105;
    return false;
}

} // namespace

// Stores wind only from the device that holds the wind role, with the target chosen by the
// reference. Speed and angle are judged separately, so a message with one of them unavailable
// still updates the other. The clock is read once, which gives all values of a message the same
// time.
void Cn2kWxStationData::ParsePgn_130306(uint8_t source, int length, const uint8_t *data)
{
    const uint32_t now = d->now();
    // Comes before the length and role checks, so the sender is marked for this PGN even when its
    // data is then ignored.
    d->markKind(source, PGNKIND_WIND, "130306");
    if (length < WindMinLength || (U::Get24(data + 5) >> 3) != WindReservedBits)
        return;

    const uint32_t rawSpeed = U::Get16(data + 1);
    const uint32_t rawAngle = U::Get16(data + 3);
    const bool speedValid = validU16(rawSpeed);
    const bool angleValid = validU16(rawAngle);
    const double speed = knots(rawSpeed);
    const double angle = degrees(rawAngle);
    const uint8_t wind = FindPgnSourceAddress(RoleWind);

    switch (data[5] & 0x7) {
    case RefTrueNorth: {
        platform::debugOutputF("ParsePgn_130306: Ref: True/True North %d vs %d\n", wind, source);
        if (source != wind)
            return;
        if (speedValid) {
            P::storeValue(d->windSpeedTrue, speed, now, source);
            d->notify(EvWindSpeedTrue, "130306");
        }
        if (angleValid) {
            // One snapshot supplies both the time and the value, so the freshness test applies to
            // the very variation that is subtracted.
            const auto variation = d->magneticVar.load().value;
            d->windDirTrueNorth.update([&](Sourced<DirectionPair> &s) {
                s.value.trueNorth = { angle, now };
                // Magnetic is true minus variation: 5 degrees with a variation of 12 gives -7,
                // wrapped to 353. Without a fresh variation the magnetic half keeps its old value
                // and old time, so its age remains visible. The bound keeps the 999999 "no value"
                // mark out of the sum.
                if (fresh(variation, now) && variation.value < 999999.0)
                    s.value.magnetic = { single(wrap360(angle - variation.value)), now };
                s.source = source;
            });
            d->notify(EvWindDirTrueNorth, "130306");
        }
        break;
    }
    case RefMagneticNorth: {
        platform::debugOutput("ParsePgn_130306: Ref: True/Magnetic North\n");
        if (source != wind)
            return;
        if (speedValid) {
            P::storeValue(d->windSpeedTrue, speed, now, source);
            d->notify(EvWindSpeedTrue, "130306");
        }
        if (angleValid) {
            const auto variation = d->magneticVar.load().value;
            d->windDirTrueNorth.update([&](Sourced<DirectionPair> &s) {
                const double magnetic = single(angle);
                s.value.magnetic = { magnetic, now };
                // The reverse of the true north case: 353 plus a variation of 12 is 365, wrapped
                // to 5.
                if (fresh(variation, now) && variation.value < 999999.0)
                    s.value.trueNorth = { single(wrap360(magnetic + variation.value)), now };
                s.source = source;
            });
            d->notify(EvWindDirTrueNorth, "130306");
        }
        break;
    }
    case RefApparent:
        platform::debugOutput("ParsePgn_130306: Ref: Apparent/Bow\n");
        if (source != wind)
            return;
        // Apparent wind needs neither heading nor variation and goes directly into its own two
        // values.
        if (speedValid) {
            P::storeValue(d->windSpeedApp, single(speed), now, source);
            d->notify(EvWindSpeedApp, "130306");
        }
        if (angleValid) {
            P::storeValue(d->windDirApp, single(angle), now, source);
            d->notify(EvWindDirApp, "130306");
        }
        break;
    case RefTrueBowGround: {
        platform::debugOutput("ParsePgn_130306: Ref: True Bow/Ground\n");
        if (source != wind)
            return;
        if (speedValid) {
            P::storeValue(d->windSpeedTrue, single(speed), now, source);
            d->notify(EvWindSpeedTrue, "130306");
        }
        if (angleValid) {
            const auto headingTrue = d->headingTrue.load().value;
            const auto headingMag = d->headingMag.load().value;
            // The angle is measured from the bow, so a heading is needed to turn it toward north.
            // True and magnetic headings are tested independently, and each one serves only its
            // own half of the pair.
            const bool useTrue = fresh(headingTrue, now) && headingTrue.value != 999999.0;
            const bool useMag = fresh(headingMag, now) && headingMag.value != 999999.0;
            // With no fresh heading the direction stays untouched and no event is sent, though the
            // speed above has already been stored.
            if (useTrue || useMag) {
                // A heading of 350 and an angle of 30 make 380, wrapped to 20.
                d->windDirTrueNorth.update([&](Sourced<DirectionPair> &s) {
                    if (useTrue)
                        s.value.trueNorth = { wrap360(headingTrue.value + angle), now };
                    if (useMag)
                        s.value.magnetic = { wrap360(headingMag.value + angle), now };
                    s.source = source;
                });
                d->notify(EvWindDirTrueNorth, "130306");
            }
        }
        break;
    }
    case RefTrueBow:
        platform::debugOutput("ParsePgn_130306: Ref: True/Bow\n");
        // Returning when both are unavailable prevents an event with nothing new behind it.
        if (source != wind || (!speedValid && !angleValid))
            return;
        // Speed and direction share one record and change in a single update. One event announces
        // either, so a listener should look at the times to see which part is new.
        d->windTrueBow.update([&](Sourced<BowWind> &s) {
            if (speedValid) {
                s.value.speed.value = speed;
                s.value.speed.time = now;
            }
            if (angleValid)
                s.value.direction = { angle, now };
            s.source = source;
        });
        d->notify(EvWindDirTrueBow, "130306");
        break;
    default:
        break;
    }
}

// One message feeds two roles: pressure and temperature count if the sender holds the weather
// role, wind if it holds the wind role. A device with both roles delivers everything.
void Cn2kWxStationData::ParsePgn_130323(uint8_t source, int length, const uint8_t *data)
{
    const uint32_t now = d->now();
    // The length test must stay first, since the checks after it read fixed positions. A message
    // failing any of them is logged and dropped whole, including its numeric fields.
    if (length < MeteoMinLength || (data[0] >> 4) != 0xF || !meteoTextsValid(length, data)) {
        LogError("PGN 130323 Invalid String: ", length, data);
        platform::debugOutput("Cn2kWxStationData::ParsePgn_130323: Invalid string\n");
        return;
    }

    const uint8_t weather = FindPgnSourceAddress(RoleWeather);
    const uint8_t wind = FindPgnSourceAddress(RoleWind);
    const uint32_t rawPressure = U::Get16(data + MeteoPressure);
    const uint32_t rawTemperature = U::Get16(data + MeteoTemperature);
    if (source == weather) {
        if (validU16(rawPressure)) {
            P::storeValueOnly(d->pressure, barFromHectopascal(rawPressure), source);
            d->notify(EvPressure, "130323");
        }
        if (validU16(rawTemperature)) {
            P::storeValueOnly(d->airTemp, celsius(rawTemperature), source);
            d->notify(EvAirTemp, "130323");
        }
    }
    // Placed after the weather part, so a sender without the wind role can still deliver pressure
    // and temperature.
    if (source != wind)
        return;

    const uint32_t rawSpeed = U::Get16(data + MeteoWindSpeed);
    const uint32_t rawDirection = U::Get16(data + MeteoWindDirection);
    const bool speedValid = validU16(rawSpeed);
    const bool directionValid = validU16(rawDirection);
    const double speed = single(knots(rawSpeed));
    const double direction = single(degrees(rawDirection));
    switch (data[MeteoWindReference] & 0x3) {
    case RefTrueNorth:
    // Only the half that the message names is written. Unlike in 130306 the other one isn't
    // derived from the variation and keeps its earlier value and time.
    case RefMagneticNorth: {
        const bool magnetic = (data[MeteoWindReference] & 0x3) == RefMagneticNorth;
        if (directionValid) {
            // The conditional yields a reference to one half of the pair, so the assignment lands
            // in the record itself.
            d->windDirTrueNorth.update([&](Sourced<DirectionPair> &s) {
                (magnetic ? s.value.magnetic : s.value.trueNorth) = { direction, now };
                s.source = source;
            });
            d->notify(EvWindDirTrueNorth, "130323");
        }
        if (speedValid) {
            P::storeValue(d->windSpeedTrue, speed, now, source);
            d->notify(EvWindSpeedTrue, "130323");
        }
        break;
    }
    case RefApparent:
        if (directionValid) {
            P::storeValue(d->windDirApp, direction, now, source);
            d->notify(EvWindDirApp, "130323");
        }
        if (speedValid) {
            P::storeValue(d->windSpeedApp, speed, now, source);
            d->notify(EvWindSpeedApp, "130323");
        }
        break;
    // Goes directly into the bow-related record with no heading added, whereas 130306 turns the
    // same reference into a north direction.
    case RefTrueBowGround:
        if (!speedValid && !directionValid)
            return;
        d->windTrueBow.update([&](Sourced<BowWind> &s) {
            if (speedValid) {
                s.value.speed.value = speed;
                s.value.speed.time = now;
            }
            if (directionValid)
                s.value.direction = { direction, now };
            s.source = source;
        });
        d->notify(EvWindDirTrueBow, "130323");
        break;
    }
}
