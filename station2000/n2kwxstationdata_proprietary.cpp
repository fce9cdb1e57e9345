// Decoders of the maker's proprietary PGNs: the sensors' answers to the station's requests and
// commands.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include <cmath>

#include "platform/debugoutput.h"

using namespace n2klimits;
using U = Cn2kWxUtilityParse;

namespace {

// The decoders of 065285 and 130944 check this code alone; those of 065281, 065409 and 126720 also
// require MarineIndustry.
constexpr uint16_t MakerCode = 1211;
constexpr uint8_t MarineIndustry = 4;
// Marks a compass calibration field that the message did not give. It lies outside the 16-bit
// range, so no received field can be mistaken for it.
constexpr int32_t Absent = 999999;

// 126720 functions.
enum Function : int {
    AttitudeOffsets = 32,
    CompassCalibration = 33,
    TrueWindOption = 34,
    WaterSpeedCalibration = 41,
    TemperatureOffset = 42,
    PgnEnables = 45,
    FixedAltitude = 48,
};

// Function 33: status codes, the state they stand for, and the i16 fields from byte 6 on.
constexpr int CompassStatusAt = 4, CompassByteAt = 5, CompassFieldsAt = 6;
constexpr int CompassStateUnknown = -9;
constexpr int CompassFailed = 2;

// Function 41: pairs of frequency (0.1) and speed (0.01) after the count.
constexpr int SpeedPairsAt = 4, SpeedPairSize = 4, SpeedPairsMax = 30;

// Function 45: entries of 14 bytes after the frame count, frame index and entry count.
constexpr int EnableEntriesAt = 6, EnableEntrySize = 14;
// Limit of the list that function 45 fills over several messages; the entry array of
// T_N2KPGNENABLES must hold at least this many.
constexpr uint32_t EnableEntriesMax = 129;

// Function 48.
constexpr int32_t AltitudeLowest = -99999, AltitudeHighest = 4000000;

// 130944: results of two bytes, test number and result, after the count.
constexpr int ResultsAt = 4;
// Test numbers index the result table directly, so only 0 to 29 have a place in it.
constexpr int TestNumbers = 30;

// Whole degrees from thousandths of a radian, halves away from zero.
int32_t wholeDegrees(int16_t milliradians)
{
    const double degrees = milliradians * 0.001 * n2kunits::DegreesPerRadian;
    // Rounding the magnitude and then restoring the sign treats both directions alike: 27
    // thousandths are 1.547 degrees and give 2, and -27 gives -2.
    return int32_t(degrees < 0 ? -std::floor(-degrees + 0.5) : std::floor(degrees + 0.5));
}

} // namespace

// Keeps the two low bits of the third byte, but only from the node that FindPgnSourceAddress gives
// for RoleCurrent. Messages of the maker's other nodes are logged and then dropped.
void Cn2kWxStationData::ParsePgn_065281(uint8_t source, int length, const uint8_t *data)
{
    uint16_t maker = 0;
    uint8_t industry = 0;
    if (!d->parse.GetManufacturer(data, length, &maker, &industry) || maker != MakerCode
        || industry != MarineIndustry || length < 3)
        return;
    const uint32_t state = data[2] & 0x3u;
    platform::debugOutputF("Cn2kWxStationData::ParsePgn_065281: Received %d\n", int(state));
    if (source != FindPgnSourceAddress(RoleCurrent))
        return;
    d->rSense.store({ state, source });
    d->notify(EvRSense, "065281");
}

// Takes the boot state from whichever node sends it, without a role check. A message too short for
// the state byte still marks its source with PGNKIND_BOOTSTATE, the kind ParsePgn_126996 tests to
// recognise the maker's sensors.
void Cn2kWxStationData::ParsePgn_065285(uint8_t source, int length, const uint8_t *data)
{
    platform::debugOutput("Cn2kWxStationData::ParsePgn_065285\n");
    uint16_t maker = 0;
    if (!d->parse.GetManufacturer(data, length, &maker, nullptr) || maker != MakerCode)
        return;
    if (length > 2) {
        d->bootState.store({ int32_t(data[2] & 0x7), source });
        d->notify(EvBootState, "065285");
    }
    d->markKind(source, PGNKIND_BOOTSTATE, "065285");
}

// Hands the message on undecoded, and without a manufacturer check here, provided it comes from
// the RoleCurrent node and an access level object exists.
void Cn2kWxStationData::ParsePgn_065287(uint8_t source, int length, const uint8_t *data)
{
    if (source == FindPgnSourceAddress(RoleCurrent) && d->accessLevel)
        d->accessLevel->ParsePgn_065287(source, length, data);
}

void Cn2kWxStationData::ParsePgn_065409(uint8_t source, int length, const uint8_t *data)
{
    uint16_t maker = 0;
    uint8_t industry = 0;
    if (!d->parse.GetManufacturer(data, length, &maker, &industry))
        return;
    platform::debugOutputF("Cn2kWxStationData::ParsePgn_065409: Manufacturer Code = %d Industry "
                           "Group = %d\n",
        maker, industry);
    const uint8_t sequence = length > 2 ? data[2] : 0xFE;
    // A field beyond the end of the message becomes 0xFFFF and so goes through the same validU16
    // test as a received value. The sequence is not tested and does not hold the message back.
    const uint32_t first = length >= 5 ? U::Get16(data + 3) : 0xFFFF;
    const uint32_t second = length >= 7 ? U::Get16(data + 5) : 0xFFFF;
    if (maker != MakerCode || industry != MarineIndustry
        || source != FindPgnSourceAddress(RoleWaterSpeed) || !validU16(first) || !validU16(second))
        return;
    // The first field arrives in thousandths, so 1500 is stored as 1.5; the second is kept as
    // received.
    d->speedPulse.store({ T_N2KSPEEDPULSE { sequence, first * 0.001, second }, source });
    d->notify(EvWaterSpeedPulse, "065409");
}

// Only logs the manufacturer; nothing is stored and no event is raised. The result of
// GetManufacturer is not tested, so both variables start with values that can be printed.
void Cn2kWxStationData::ParsePgn_065410(uint8_t, int length, const uint8_t *data)
{
    uint16_t maker = 65534;
    uint8_t industry = 254;
    d->parse.GetManufacturer(data, length, &maker, &industry);
    platform::debugOutputF("Cn2kWxStationData::ParsePgn_065410: Manufacturer Code = %d Industry "
                           "Group = %d\n",
        maker, industry);
}

// Makes the checks its decoders share, then picks one by the function code in the third byte. The
// decoders below rely on this for maker, industry and role, and test only the length beyond the
// first three bytes. A code that is not in the table is ignored.
void Cn2kWxStationData::ParsePgn_126720(uint8_t source, int length, const uint8_t *data)
{
    uint16_t maker = 0;
    uint8_t industry = 0;
    if (!d->parse.GetManufacturer(data, length, &maker, &industry) || maker != MakerCode
        || industry != MarineIndustry || length <= 2 || source != FindPgnSourceAddress(RoleCurrent))
        return;
    using Decoder = void (Cn2kWxStationData::*)(uint8_t, int, const uint8_t *);
    struct Entry
    {
        int function;
        Decoder decoder;
        const char *name;
    };
    // A further function needs a row here to be reached; the name serves only the exception
    // message.
    static constexpr Entry functions[] = {
        { AttitudeOffsets, &Cn2kWxStationData::ParsePgn_126720_032, "126720_032" },
        { CompassCalibration, &Cn2kWxStationData::ParsePgn_126720_033, "126720_033" },
        { TrueWindOption, &Cn2kWxStationData::ParsePgn_126720_034, "126720_034" },
        { WaterSpeedCalibration, &Cn2kWxStationData::ParsePgn_126720_041, "126720_041" },
        { TemperatureOffset, &Cn2kWxStationData::ParsePgn_126720_042, "126720_042" },
        { PgnEnables, &Cn2kWxStationData::ParsePgn_126720_045, "126720_045" },
        { FixedAltitude, &Cn2kWxStationData::ParsePgn_126720_048, "126720_048" },
    };
    for (const Entry &e : functions) {
        if (e.function != data[2])
            continue;
        // An exception from a decoder is logged and goes no further, but whatever the decoder had
        // stored before it stays stored.
        try {
            (this->*e.decoder)(source, length, data);
        } catch (...) {
            platform::debugOutputF("EXCEPTION THROWN: Cn2kWxStationData::ParsePgn_%s\n", e.name);
        }
        return;
    }
}

// Reads up to three offsets from byte 3 on. One that is cut off or not valid does not set its bit,
// yet the set is stored and the event raised even if no offset was usable.
void Cn2kWxStationData::ParsePgn_126720_032(uint8_t source, int length, const uint8_t *data)
{
    T_N2KOFFSETS offsets;
    for (int i = 0; i < 3; ++i) {
        const int at = 3 + 2 * i;
        if (length <= at + 1)
            break;
        const uint32_t raw = U::Get16(data + at);
        if (!validI16(raw))
            continue;
        // The two casts restore the sign before rounding: 0xFFE5 is -27 thousandths of a radian
        // and is stored as -2 degrees.
        offsets.value[i] = wholeDegrees(int16_t(uint16_t(raw)));
        offsets.validBits |= 1u << i;
    }
    d->offsetAttitude.store({ offsets, source });
    d->notify(EvOffsetAttitude, "126720_032");
    platform::debugOutputF("ParsePgn_126720_032: Attitude Offsets = %d %d %d\n", offsets.value[0],
        offsets.value[1], offsets.value[2]);
}

void Cn2kWxStationData::ParsePgn_126720_033(uint8_t source, int length, const uint8_t *data)
{
    if (length <= CompassStatusAt)
        return;
    const int status = data[CompassStatusAt];
    if (status > 5)
        return;
    // Everything starts as absent so that fields a short message does not reach can be told from a
    // received zero.
    T_N2KCOMPASSCAL cal { CompassStateUnknown, Absent, Absent, Absent, Absent, Absent, Absent,
        Absent, Absent, Absent, Absent, Absent };
    // Statuses 2 to 4 share one state and differ in the reason: 3 gives state 2 with reason 2. The
    // others, 0, 1 and 5, become the state unchanged, so state 2 always means a failure.
    if (status >= 2 && status <= 4) {
        cal.state = CompassFailed;
        cal.failureReason = status - 1;
    } else {
        cal.state = status;
    }
    // 254 and 255 are not taken as a status, and the field then stays Absent.
    if (length > CompassByteAt && data[CompassByteAt] < 254)
        cal.statusByte = data[CompassByteAt];
    // The order here is the order in the message: the first field is read at byte 6 and the ninth
    // at byte 22.
    int32_t *fields[] = { &cal.gain1, &cal.gain2, &cal.gain3, &cal.linear1, &cal.linear2,
        &cal.linear3, &cal.angular, &cal.dampPitchRoll, &cal.dampRateGyro };
    for (size_t i = 0; i < std::size(fields); ++i) {
        const int at = CompassFieldsAt + 2 * int(i);
        if (at + 1 >= length)
            break;
        *fields[i] = int16_t(uint16_t(U::Get16(data + at)));
    }
    d->compassCal.store({ cal, source });
    d->notify(EvCompassCal, "126720_033");
}

void Cn2kWxStationData::ParsePgn_126720_034(uint8_t source, int length, const uint8_t *data)
{
    if (length <= 3)
        return;
    const int option = data[3] & 0x3;
    // Two bits can hold 0 to 3, of which 0 to 2 are taken as options; 3 leaves the stored setting
    // alone.
    if (option >= 3)
        return;
    // Updated in place instead of stored anew, so the other options in the structure and their
    // valid bits survive.
    d->options.update([&](Sourced<T_N2KOPTIONS> &s) {
        s.value.validBits |= T_N2KOPTIONS::TrueWindValid;
        s.value.trueWindOption = option;
        s.source = source;
    });
    d->notify(EvSettingsOption, "126720_034");
    platform::debugOutputF("ParsePgn_126720_034: True Wind Option = %d\n", option);
}

void Cn2kWxStationData::ParsePgn_126720_041(uint8_t source, int length, const uint8_t *data)
{
    if (length <= 4)
        return;
    const int count = data[3];
    if (count < 1 || count > 253)
        return;
    T_N2KSPEEDCAL cal;
    // This is the count the sensor announced. The loop decodes at most 30 pairs, and only those
    // lying wholly in the message, so pairCount can exceed the number of pairs filled.
    cal.pairCount = uint32_t(count);
    for (int i = 0; i < count && i < SpeedPairsMax; ++i) {
        const int at = SpeedPairsAt + SpeedPairSize * i;
        if (at + SpeedPairSize > length)
            break;
        const uint32_t frequency = U::Get16(data + at);
        const uint32_t speed = U::Get16(data + at + 2);
        // The halves of a pair are tested separately, so one can be set without the other. Raw
        // values of 125 and 250 become a frequency of 12.5 and a speed of 2.5.
        if (validU16(frequency))
            cal.frequency[i] = frequency * 0.1;
        if (validU16(speed))
            cal.speed[i] = speed * 0.01;
    }
    d->speedCal.store({ cal, source });
    d->notify(EvWaterSpeedCal, "126720_041");
}

void Cn2kWxStationData::ParsePgn_126720_042(uint8_t source, int length, const uint8_t *data)
{
    if (length <= 5)
        return;
    const int instance = data[3] & 0x3;
    if (instance >= 3)
        return;
    const uint32_t raw = U::Get16(data + 4);
    if (!validI16(raw)) {
        platform::debugOutputF(
            "Cn2kWxStationData::ParsePgn_126720_042: Instance %d %X\n", instance, unsigned(raw));
        return;
    }
    // Kept in thousandths as received: scaling to degrees and back would lose one thousandth
    // on some values.
    const int16_t thousandths = int16_t(uint16_t(raw));
    const double offset = thousandths * 0.001;
    // A message carries the offset of a single instance, so the values and valid bits of the other
    // instances must be kept.
    d->offsetTemperature.update([&](Sourced<T_N2KOFFSETS> &s) {
        s.value.validBits |= 1u << instance;
        s.value.value[instance] = thousandths;
        s.source = source;
    });
    d->notify(EvOffsetTemperature, "126720_042");
    platform::debugOutputF("Cn2kWxStationData::ParsePgn_126720_042: Instance %d %X %.3f\n",
        instance, unsigned(raw), offset);
}

// Builds one list from several messages. Index 0 empties it, each message appends where the one
// before stopped, and the event is raised only with the last frame. The sender therefore has to
// start at index 0 and send the frames in order.
void Cn2kWxStationData::ParsePgn_126720_045(uint8_t source, int length, const uint8_t *data)
{
    platform::debugOutput("Cn2kWxStationData::ParsePgn_126720_045: entered\n");
    if (length <= 5)
        return;
    const int frames = data[3];
    const int index = data[4];
    const int entries = data[5];
    bool last = false;
    d->pgnEnables.update([&](Sourced<T_N2KPGNENABLES> &s) {
        // Carries the fill position from one message to the next and is written back before the
        // update ends.
        uint32_t count = d->pgnEnableCount;
        if (index == 0) {
            s.value = T_N2KPGNENABLES {};
            count = 0;
        }
        // k counts the entries of the message and count the stored ones; they differ once an entry
        // is skipped, so the list has no gaps.
        for (int k = 0; k < entries && count < EnableEntriesMax; ++k) {
            const int at = EnableEntriesAt + EnableEntrySize * k;
            // The last field present decides: an entry cut short by the message is left out.
            if (at + EnableEntrySize > length)
                break;
            const uint32_t pgn = U::Get24(data + at);
            const uint32_t settingC = U::Get32(data + at + 5);
            const uint32_t settingD = U::Get32(data + at + 9);
            const uint8_t settingE = data[at + 13];
            // One such field is enough to leave out the whole entry.
            if (pgn == 0xFFFFFF || settingC == 0xFFFFFFFE || settingD == 0xFFFFFFFE
                || settingE == 0xFE)
                continue;
            s.value.entry[count++]
                = { pgn, int8_t(data[at + 3]), data[at + 4], settingC, settingD, int8_t(settingE) };
        }
        last = index + 1 == frames;
        // An empty entry ends the list. A list of 129 entries has no room for one, so a reader
        // must stop at that count as well.
        if (last && count < EnableEntriesMax)
            s.value.entry[count] = T_N2KPGNENABLE {};
        d->pgnEnableCount = count;
        s.source = source;
    });
    if (last)
        d->notify(EvSettingsEnable, "126720_045");
}

void Cn2kWxStationData::ParsePgn_126720_048(uint8_t source, int length, const uint8_t *data)
{
    AltitudeSettings settings;
    bool given = false;
    if (length > 6) {
        const uint32_t raw = U::Get32(data + 3);
        if (validI32(raw)) {
            const int32_t altitude = int32_t(raw);
            settings.altitude = altitude;
            if (altitude >= AltitudeLowest && altitude <= AltitudeHighest) {
                // Received in tenths, and the cast cuts towards zero: 1234 is stored as 123 and
                // -1234 as -123.
                settings.altitude = int32_t(altitude * 0.1);
                given = true;
            }
        }
    }
    if (length > 7) {
        settings.switch2D = data[7] & 0x3;
        settings.pressureSetting = (data[7] >> 2) & 0x7;
        // A switch of 2 or 3 and a pressure setting of 7 count as not given. A byte of 0xFF thus
        // gives nothing, while 0x1C holds switch 0 and pressure 7 and is accepted for the switch.
        given |= settings.switch2D < 2 || settings.pressureSetting < 7;
    }
    platform::debugOutputF("126720_048: Altitude Settings %d %d %d\n", settings.altitude,
        settings.switch2D, settings.pressureSetting);
    if (!given)
        return;
    // Replaces the earlier settings as a whole; nothing is merged from the message before.
    d->altitude.store({ settings, source });
    d->notify(EvSettingsAltitude, "126720_048");
}

// Files each result under its test number, whatever order the pairs come in. The set is stored
// only if at least one pair named a test and the sender is the RoleCurrent node.
void Cn2kWxStationData::ParsePgn_130944(uint8_t source, int length, const uint8_t *data)
{
    uint16_t maker = 0;
    if (!d->parse.GetManufacturer(data, length, &maker, nullptr) || maker != MakerCode
        || length <= 3)
        return;
    const int count = data[3];
    T_N2KPOSTRESULT results;
    bool carried = false;
    for (int i = 0; i < count; ++i) {
        const int at = ResultsAt + 2 * i;
        if (at + 1 >= length)
            break;
        const uint8_t test = data[at];
        // 254 and 255 name no test. Numbers from 30 to 253 do count as carried, although the table
        // has no place for their results.
        if (test >= 254)
            continue;
        carried = true;
        if (test < TestNumbers)
            results.result[test] = data[at + 1];
    }
    if (!carried || source != FindPgnSourceAddress(RoleCurrent))
        return;
    d->postResult.store({ results, source });
    d->notify(EvPostResult, "130944");
}

void Cn2kWxStationData::ParsePgn_130945(uint8_t, int, const uint8_t *)
{
    // Accepted and not used.
}
