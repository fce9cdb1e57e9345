// GNSS decoders.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include "platform/debugoutput.h"

using namespace n2kunits;
using namespace n2klimits;
using P = Cn2kWxStationDataPrivate;
using U = Cn2kWxUtilityParse;

namespace {

// Decodes satellite navigation messages into the shared stores for position, course, speed,
// altitude, mode and satellite counts, and notifies after each store. Before storing, a decoder
// checks the length, any reserved bits it relies on, and that the sender is the address
// FindPgnSourceAddress gives for the role: RoleCurrent for 129538, RoleGps for the others. Where
// markKind is called, it does not depend on that role, so senders not chosen as the source are
// marked too. Values are changed inside update together with their source.
enum CourseReference { CourseTrue, CourseMagnetic };

// 129029
constexpr int PositionLatitude = 7, PositionLongitude = 15, PositionMethod = 31,
              PositionReserved = 32;

// 129540: satellite records of 12 bytes after a 3-byte header; status in the last byte.
constexpr int SatelliteHeader = 3, SatelliteSize = 12, SatelliteStatus = 11;

// Marks a 2D switch that was not sent; it cannot be confused with a real setting, as only 0 and 1
// are accepted.
constexpr int32_t NotGiven = 254;

} // namespace

void Cn2kWxStationData::ParsePgn_129025(uint8_t source, int length, const uint8_t *data)
{
    if (length < 8)
        return;
    const uint32_t rawLatitude = U::Get32(data);
    const uint32_t rawLongitude = U::Get32(data + 4);
    // Each coordinate is judged alone, so a missing one leaves its stored value and time as they
    // were. The unit is 1e-7 degree: raw 515000000 gives 51.5.
    const bool latitudeValid = validI32(rawLatitude);
    const bool longitudeValid = validI32(rawLongitude);
    if ((latitudeValid || longitudeValid) && source == FindPgnSourceAddress(RoleGps)) {
        const uint32_t now = d->now();
        d->gpsPosition.update([&](Sourced<GpsPosition> &s) {
            if (latitudeValid)
                s.value.latitude = { int32_t(rawLatitude) * 1e-7, now };
            if (longitudeValid)
                s.value.longitude = { int32_t(rawLongitude) * 1e-7, now };
            s.source = source;
        });
        d->notify(EvGpsPosition, "129025");
    }
    d->markKind(source, PGNKIND_GPS, "129025");
}

void Cn2kWxStationData::ParsePgn_129026(uint8_t source, int length, const uint8_t *data)
{
    if (length < 8)
        return;
    d->markKind(source, PGNKIND_GPS, "129026");
    // The last two bytes are reserved and must be all ones; otherwise the sender is marked but
    // nothing is stored.
    if (U::Get16(data + 6) != 0xFFFF || source != FindPgnSourceAddress(RoleGps))
        return;
    // The low two bits name the reference. Values 2 and 3 drop the whole message, speed included.
    const int reference = data[1] & 0x3;
    if (reference != CourseTrue && reference != CourseMagnetic)
        return;

    const uint32_t now = d->now();
    const uint32_t rawCourse = U::Get16(data + 2);
    const uint32_t rawSpeed = U::Get16(data + 4);
    if (validU16(rawCourse)) {
        const double course = degrees(rawCourse);
        const double variation = d->magneticVar.load().value.value;
        d->gpsCog.update([&](Sourced<DirectionPair> &s) {
            if (reference == CourseTrue) {
                s.value.trueNorth = { course, now };
                // Magnetic course is derived only when a variation is known: true 10 with
                // variation 15 gives wrap360(-5), that is 355. Without one, the earlier magnetic
                // value stays.
                if (variation != NO_DATA_DOUBLE)
                    s.value.magnetic = { wrap360(course - variation), now };
            } else {
                // True course is not derived here, so trueNorth keeps its last value and time.
                s.value.magnetic = { course, now };
            }
            s.source = source;
        });
        d->notify(EvGpsCog, "129026");
    }
    if (validU16(rawSpeed)) {
        P::storeValue(d->gpsSog, knots(rawSpeed), now, source);
        d->notify(EvGpsSog, "129026");
    }
}

void Cn2kWxStationData::ParsePgn_129029(uint8_t source, int length, const uint8_t *data)
{
    d->markKind(source, PGNKIND_GPS, "129029");
    // The length must exceed 32 for byte 32 to exist, which also covers the method and both
    // coordinates before it. The upper six bits of that byte are reserved and must be ones.
    if (length <= PositionReserved || (data[PositionReserved] >> 2) != 0x3F)
        return;
    const uint64_t rawLatitude = U::Get64(data + PositionLatitude);
    const uint64_t rawLongitude = U::Get64(data + PositionLongitude);
    const bool latitudeValid = validI64(rawLatitude);
    const bool longitudeValid = validI64(rawLongitude);
    if ((!latitudeValid && !longitudeValid) || source != FindPgnSourceAddress(RoleGps))
        return;
    const int method = data[PositionMethod] >> 4;
    // This message's values carry no reception time.
    d->gpsPosition.update([&](Sourced<GpsPosition> &s) {
        // Eight-byte coordinates count in 1e-16 degree: raw 515000000000000000 gives 51.5.
        if (latitudeValid)
            s.value.latitude = { double(int64_t(rawLatitude)) * 1e-16, 0 };
        if (longitudeValid)
            s.value.longitude = { double(int64_t(rawLongitude)) * 1e-16, 0 };
        s.value.method = { method, 0 };
        s.source = source;
    });
    d->notify(EvGpsPosition, "129029");
}

void Cn2kWxStationData::ParsePgn_129033(uint8_t, int, const uint8_t *)
{
    // Time and date are not kept.
}

void Cn2kWxStationData::ParsePgn_129538(uint8_t source, int length, const uint8_t *data)
{
    if (source != FindPgnSourceAddress(RoleCurrent))
        return;
    // Each part has its own length test, so a short message still delivers the fields it contains.
    if (length > 8) {
        const int gnssMode = data[8] & 0x7;
        const int dgnssMode = (data[8] >> 3) & 0x7;
        const bool gnssGiven = gnssMode >= 1 && gnssMode <= 3;
        const bool dgnssGiven = dgnssMode <= 1;
        if (gnssGiven || dgnssGiven) {
            d->options.update([&](Sourced<T_N2KOPTIONS> &s) {
                if (gnssGiven) {
                    // Bits are only added, so options learned from other messages stay valid.
                    s.value.validBits |= T_N2KOPTIONS::GnssModeValid;
                    s.value.gnssMode = gnssMode;
                }
                if (dgnssGiven) {
                    s.value.validBits |= T_N2KOPTIONS::DgnssModeValid;
                    // Mode 0 is kept as 0 and mode 1 is stored as 2.
                    s.value.dgnssMode = dgnssMode == 0 ? 0 : 2;
                }
                s.source = source;
            });
            d->notify(EvSettingsOption, "129538");
        }
    }
    // A message too short for the field gets the pattern of a missing value, so one validity test
    // covers both cases.
    const uint32_t rawAltitude = length > 14 ? U::Get32(data + 11) : 0x7FFFFFFF;
    const bool altitudeValid = validI32(rawAltitude);
    const int32_t switch2D = length > 15 && (data[15] & 0x3) <= 1 ? (data[15] & 0x3) : NotGiven;
    if (!altitudeValid && switch2D == NotGiven)
        return;
    // Both fields are replaced together, so one that was not sent overwrites its old value with
    // its marker, 999999 or 254. Altitude is cut to whole units: raw 1234 becomes 123.
    d->altitude.update([&](Sourced<AltitudeSettings> &s) {
        s.value.altitude = altitudeValid ? int32_t(int32_t(rawAltitude) * 0.1) : 999999;
        s.value.switch2D = switch2D;
        s.source = source;
    });
    d->notify(EvSettingsAltitude, "129538");
}

void Cn2kWxStationData::ParsePgn_129539(uint8_t source, int length, const uint8_t *data)
{
    if (length < 2 || (data[1] >> 6) != 0x3)
        return;
    // Bits 3 to 5 hold the mode: byte 0xD0 has its two top bits set and gives mode 2. Modes from 3
    // up are ignored.
    const int mode = (data[1] >> 3) & 0x7;
    if (mode >= 3 || source != FindPgnSourceAddress(RoleGps))
        return;
    d->gpsMode.update([&](Sourced<T_N2KIDATA> &s) {
        s.value.value = mode;
        s.value.time = 0;
        s.source = source;
    });
    d->notify(EvGpsMode, "129539");
}

void Cn2kWxStationData::ParsePgn_129540(uint8_t source, int length, const uint8_t *data)
{
    d->markKind(source, PGNKIND_GPS, "129540");
    if (length < 2 || (data[1] >> 2) != 0x3F) {
        platform::debugOutput("Cn2kWxStationData::ParsePgn_129540: Invalid Data\n");
        return;
    }
    if (length < 3 || data[2] >= 254)
        return;
    const int inView = data[2];
    int used = 0;
    for (int i = 0; i < inView; ++i) {
        // The second record (i = 1) has its status at 3 + 12 + 11 = 26. One truncated or malformed
        // record rejects the whole message before any count is stored.
        const int status = SatelliteHeader + SatelliteSize * i + SatelliteStatus;
        if (status >= length || (data[status] >> 4) != 0xF) {
            LogError("PGN 129540 Invalid Data: ", length, data);
            return;
        }
        const int state = data[status] & 0xF;
        // Only states 2 and 5 count as used; the others are merely in view.
        if (state == 2 || state == 5)
            ++used;
    }
    // Tested after the records, so malformed messages are logged whoever sent them.
    if (source != FindPgnSourceAddress(RoleGps))
        return;
    const uint32_t now = d->now();
    d->gpsSatsInView.update([&](Sourced<T_N2KIDATA> &s) {
        s.value.value = inView;
        s.value.time = now;
        s.source = source;
    });
    d->notify(EvGpsSatsInView, "129540");
    d->gpsSatsUsed.update([&](Sourced<T_N2KIDATA> &s) {
        s.value.value = used;
        s.value.time = now;
        s.source = source;
    });
    d->notify(EvGpsSatsUsed, "129540");
}

void Cn2kWxStationData::ParsePgn_129541(uint8_t source, int, const uint8_t *)
{
    d->markKind(source, PGNKIND_GPS, "129541");
}
