// Sensor settings and calibration: the maker's proprietary functions of PGN 126720 and the few
// standard PGNs that carry a setting.

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"

#include "platform/debugoutput.h"

namespace {

constexpr uint32_t ProprietaryPgn = 126720;
constexpr uint32_t WaterDepthPgn = 128267;
constexpr uint32_t GnssControlPgn = 129538;
constexpr uint32_t SelfTestPgn = 130944;
constexpr uint32_t IntervalUnchanged = 0xFFFFFFFF;
constexpr uint16_t OffsetUnchanged = 0xFFFF;
constexpr uint8_t Broadcast = 255;

// The maker's proprietary functions.
enum Function : uint8_t {
    AttitudeOffsets = 32,
    CompassCalibration = 33,
    Options = 34,
    WaterSpeedCalibration = 41,
    TemperatureOffset = 42,
    PgnEnables = 45,
    FixedAltitude = 48,
};

// Field number under which a proprietary request or command names its function; Pairs writes it
// first.
constexpr uint8_t FieldFunction = 4;

// Function 48: altitudes in tenths of a metre that the field holds (-999.9 to 40000.0 m, as
// the reply's decoder takes them). Anything else, the callers' 999999 "no altitude" among it,
// goes as the field's "not available", which the decoder reads back as no altitude.
constexpr int FieldAltitudeLowest = -9999, FieldAltitudeHighest = 400000;
constexpr int32_t AltitudeNotAvailable = 0x7FFFFFFF;
constexpr double RadiansPerDegree = 0.017453;
constexpr int PaddlePairsMax = 26;

constexpr int CompassDampingLimit = 200;
constexpr uint32_t CompassGainMin = 50, CompassGainMax = 500;
constexpr int CompassLinearLimit = 32000;
constexpr uint32_t CompassAngularMax = 3600;

// Parameter pairs of a group function: a field number and its value in the field's width.
class Pairs
{
public:
    // A function number opens the list with field 4 and counts as a pair. The default of -1 leaves
    // the list empty, as the standard PGNs carry no function.
    explicit Pairs(int function = -1)
    {
        if (function >= 0)
            u8(FieldFunction, uint32_t(function));
    }
    Pairs &u8(uint8_t field, uint32_t v)
    {
        m_bytes.u8(field).u8(v);
        ++m_count;
        return *this;
    }
    // The field number and value go into the buffer together and the count rises by one, so
    // count() is the number of pairs while length() is the number of bytes. Both are passed along
    // with the data.
    Pairs &u16(uint8_t field, uint32_t v)
    {
        m_bytes.u8(field).u16(v);
        ++m_count;
        return *this;
    }
    // Narrowing to 16 bits before widening keeps the sign extension out of the upper half: -17
    // goes out as 0xFFEF, not 0xFFFFFFEF. The pair is counted inside u16.
    Pairs &i16(uint8_t field, int v) { return u16(field, uint32_t(uint16_t(int16_t(v)))); }
    Pairs &i32(uint8_t field, int32_t v)
    {
        m_bytes.u8(field).u32(uint32_t(v));
        ++m_count;
        return *this;
    }
    int count() const { return m_count; }
    int length() const { return m_bytes.size(); }
    const uint8_t *data() const { return m_bytes.data(); }

private:
    FrameWriter m_bytes;
    int m_count = 0;
};

// A null sensor addresses every device on the bus, so the setters that use this without a check of
// their own act as a broadcast.
uint8_t addressOf(const T_ADDRESSCLAIM_DATA *sensor)
{
    return sensor ? sensor->sourceAddress : Broadcast;
}

// Both ends are allowed: 50 and 500 pass, 49 and 501 don't.
bool gainInRange(uint32_t gain)
{
    return gain >= CompassGainMin && gain <= CompassGainMax;
}

// The limit of 32000 either way lies inside the signed 16-bit range, so i16 passes an accepted
// value on unchanged.
bool linearInRange(int linear)
{
    return linear >= -CompassLinearLimit && linear <= CompassLinearLimit;
}

} // namespace

// The two settings are masked to their field widths instead of being checked: switch2D keeps two
// bits and pressureSetting three, so -1 arrives as 3 and 7. Four pairs go out, the function number
// among them.
void Cn2kWxStationData::SetFixedAltitude(
    uint32_t address, int altitude, int switch2D, int pressureSetting)
{
    Pairs p(FixedAltitude);
    const bool held = altitude >= FieldAltitudeLowest && altitude <= FieldAltitudeHighest;
    p.i32(5, held ? int32_t(altitude * 10) : AltitudeNotAvailable)
        .u8(6, uint32_t(switch2D) & 3)
        .u8(7, uint32_t(pressureSetting) & 7);
    CommandProprietaryPgn(address, ProprietaryPgn, p.count(), p.length(), p.data());
}

void Cn2kWxStationData::QueryFixedAltitude(uint32_t address)
{
    RequestMultiProprietaryPgn(address, ProprietaryPgn, FixedAltitude);
}

// Takes whole degrees. For example 10 degrees gives 174.53 and is sent as 174, and -10 gives -174.
void Cn2kWxStationData::SetOffsetAttitude(
    const T_ADDRESSCLAIM_DATA *sensor, int azimuth, int pitch, int roll)
{
    // Thousandths of a radian, truncated toward zero.
    const auto milliradians = [](int degrees) { return int(degrees * RadiansPerDegree * 1000); };
    Pairs p(AttitudeOffsets);
    p.i16(5, milliradians(azimuth)).i16(6, milliradians(pitch)).i16(7, milliradians(roll));
    CommandProprietaryPgn(addressOf(sensor), ProprietaryPgn, p.count(), p.length(), p.data());
}

// Depth offset is field 3 of a standard PGN, so the list has no function pair and goes through
// CommandPgn. The offset is passed on in the caller's unit.
void Cn2kWxStationData::SetOffsetDepth(const T_ADDRESSCLAIM_DATA *sensor, int offset)
{
    Pairs p;
    p.i16(3, offset);
    CommandPgn(addressOf(sensor), WaterDepthPgn, p.count(), p.length(), p.data());
}

// The option number picks both the PGN and the field: 1 is a proprietary function, 2 and 3 are
// fields 5 and 6 of the GNSS control PGN. Other numbers send nothing.
void Cn2kWxStationData::SetOption(uint32_t address, int option, int value)
{
    switch (option) {
    case 1: {
        Pairs p(Options);
        p.u8(5, uint32_t(value) & 3);
        CommandProprietaryPgn(address, ProprietaryPgn, p.count(), p.length(), p.data());
        break;
    }
    case 2: {
        Pairs p;
        p.u8(5, uint32_t(value) & 3);
        CommandPgn(address, GnssControlPgn, p.count(), p.length(), p.data());
        break;
    }
    case 3: {
        // Values outside 0 to 2 are dropped instead of masked. Zero is sent as 0, while 1 and 2
        // both go out as 1.
        if (value < 0 || value > 2)
            break;
        Pairs p;
        p.u8(6, value == 0 ? 0 : 1);
        CommandPgn(address, GnssControlPgn, p.count(), p.length(), p.data());
        break;
    }
    default:
        break;
    }
}

void Cn2kWxStationData::QueryOption(uint32_t address, int option)
{
    if (option >= 1 && option <= 3)
        platform::debugOutput("Cn2kWxStationData::QueryOption: requesting Option\n");
    if (option == 1)
        RequestMultiProprietaryPgn(address, ProprietaryPgn, Options);
    else if (option == 2)
        RequestPgn(address, GnssControlPgn, IntervalUnchanged, OffsetUnchanged);
}

void Cn2kWxStationData::QueryPgnSettings(uint32_t address)
{
    RequestMultiProprietaryPgn(address, ProprietaryPgn, PgnEnables);
}

// Mode 1 adds one pair, field 4 with the value 1; any other mode asks for the PGN without
// parameters, which is why count, length and data are zero and null there.
void Cn2kWxStationData::QueryPOST(uint32_t address, int mode)
{
    platform::debugOutput("Cn2kWxStationData::QueryPost: requesting POST\n");
    if (mode == 1) {
        Pairs p(1);
        RequestProprietaryPgn(address, SelfTestPgn, p.count(), p.length(), p.data(),
            IntervalUnchanged, OffsetUnchanged);
    } else {
        RequestProprietaryPgn(
            address, SelfTestPgn, 0, 0, nullptr, IntervalUnchanged, OffsetUnchanged);
    }
}

void Cn2kWxStationData::SetOffsetTemperature(
    const T_ADDRESSCLAIM_DATA *sensor, int instance, int offset)
{
    // Access level 5 has to be granted before the command is built; on refusal nothing is sent and
    // the log is the only trace, since the method returns no result.
    if (!SetAccessLevel5(sensor)) {
        platform::debugOutput("Cn2kWxStationData::SetOffsetTemperature: Incorrect access level\n");
        return;
    }
    platform::debugOutput("Cn2kWxStationData::SetOffsetTemperature: Commanding Proprietary Pgn\n");
    Pairs p(TemperatureOffset);
    // Field 5 selects the instance that the offset in field 7 applies to. The offset is signed and
    // goes out in the caller's unit.
    p.u8(5, uint32_t(instance)).i16(7, offset);
    CommandProprietaryPgn(sensor->sourceAddress, ProprietaryPgn, p.count(), p.length(), p.data());
}

void Cn2kWxStationData::QueryOffsetInfo(
    const T_ADDRESSCLAIM_DATA *sensor, uint32_t which, uint32_t instance)
{
    // These requests go to one device, so a missing sensor or one without an address ends here
    // instead of turning into a broadcast.
    if (!sensor || sensor->sourceAddress == NO_ADDRESS)
        return;
    const uint8_t address = sensor->sourceAddress;
    switch (which) {
    case 0:
        RequestMultiProprietaryPgn(address, ProprietaryPgn, AttitudeOffsets);
        break;
    case 1:
        RequestPgn(address, WaterDepthPgn, IntervalUnchanged, OffsetUnchanged);
        break;
    case 2: {
        // Of the three queries only temperature needs the raised access level, and it alone uses
        // the instance.
        if (!SetAccessLevel5(sensor))
            break;
        Pairs p(TemperatureOffset);
        p.u8(5, instance);
        RequestProprietaryPgn(address, ProprietaryPgn, p.count(), p.length(), p.data(),
            IntervalUnchanged, OffsetUnchanged);
        break;
    }
    default:
        break;
    }
}

void Cn2kWxStationData::QueryWaterSpeedCal(const T_ADDRESSCLAIM_DATA *sensor)
{
    if (!sensor || !SetAccessLevel5(sensor))
        return;
    Pairs p(WaterSpeedCalibration);
    RequestProprietaryPgn(sensor->sourceAddress, ProprietaryPgn, p.count(), p.length(), p.data(),
        IntervalUnchanged, OffsetUnchanged);
    // Comes after the request on purpose: the request has to be sent while level 5 is still in
    // force.
    SetAccessLevel0(sensor);
}

void Cn2kWxStationData::SetPaddleSpeed(
    int level, int count, const uint32_t *values, const T_ADDRESSCLAIM_DATA *sensor, int)
{
    if (!sensor)
        return;
    // The list is built before the access level is touched, but is sent only if RaiseAccessLevel
    // succeeds.
    Pairs p(WaterSpeedCalibration);
    p.u8(5, uint32_t(count));
    if (count <= PaddlePairsMax && values) {
        // Each calibration point takes two values, so the array must hold twice count. They go
        // into consecutive fields from 6 on: count 2 fills fields 6 to 9, and the full 26 points
        // reach field 57. Only the low 16 bits of a value are sent.
        for (int i = 0; i < 2 * count; ++i)
            p.u16(uint8_t(6 + i), values[i] & 0xFFFF);
    }
    if (!RaiseAccessLevel(sensor, level))
        return;
    CommandProprietaryPgn(sensor->sourceAddress, ProprietaryPgn, p.count(), p.length(), p.data());
}

// Covers two different operations. Command -1 reads the calibration state with a request and needs
// no access level; 0 to 5 are commands that change the device and do.
bool Cn2kWxStationData::CompassCalCommand(
    const T_ADDRESSCLAIM_DATA *sensor, T_ENUM_COMPASSCALCMDS command, int level)
{
    const int value = int(command);
    if (value == -1) {
        Pairs p(CompassCalibration);
        p.u8(5, 0);
        RequestProprietaryPgn(addressOf(sensor), ProprietaryPgn, p.count(), p.length(), p.data(),
            IntervalUnchanged, OffsetUnchanged);
        // Tells the caller only that the request was issued; the answer arrives separately.
        return true;
    }
    // The range is tested first, so a command that is out of range returns before the device's
    // access level is changed. The other compass setters rely on the same short-circuit order.
    if (value < 0 || value > 5 || !RaiseAccessLevel(sensor, level))
        return false;
    Pairs p(CompassCalibration);
    p.u8(5, uint32_t(value));
    return CommandProprietaryPgn(
        sensor->sourceAddress, ProprietaryPgn, p.count(), p.length(), p.data());
}

bool Cn2kWxStationData::CompassCalDampPitchRoll(
    const T_ADDRESSCLAIM_DATA *sensor, uint32_t damping, int level)
{
    // The limit itself is excluded: 199 is accepted and 200 refused, unlike the gain and angular
    // limits, which are included.
    if (damping >= uint32_t(CompassDampingLimit) || !RaiseAccessLevel(sensor, level))
        return false;
    Pairs p(CompassCalibration);
    p.u16(15, damping);
    return CommandProprietaryPgn(
        sensor->sourceAddress, ProprietaryPgn, p.count(), p.length(), p.data());
}

bool Cn2kWxStationData::CompassCalDampRateGyro(
    const T_ADDRESSCLAIM_DATA *sensor, int damping, int level)
{
    if (damping >= CompassDampingLimit || !RaiseAccessLevel(sensor, level))
        return false;
    Pairs p(CompassCalibration);
    // Rate gyro damping travels as a signed value in field 16, next to the unsigned pitch and roll
    // damping in field 15.
    p.i16(16, damping);
    return CommandProprietaryPgn(
        sensor->sourceAddress, ProprietaryPgn, p.count(), p.length(), p.data());
}

bool Cn2kWxStationData::CompassCalSetAngular(
    const T_ADDRESSCLAIM_DATA *sensor, uint32_t angular, int level)
{
    // The upper bound is inclusive, so 3600 passes and 3601 is refused.
    if (angular > CompassAngularMax || !RaiseAccessLevel(sensor, level))
        return false;
    Pairs p(CompassCalibration);
    p.u16(14, angular);
    return CommandProprietaryPgn(
        sensor->sourceAddress, ProprietaryPgn, p.count(), p.length(), p.data());
}

bool Cn2kWxStationData::CompassCalSetGain(
    const T_ADDRESSCLAIM_DATA *sensor, uint32_t gain1, uint32_t gain2, uint32_t gain3, int level)
{
    // One gain out of range refuses all three, so the device never gets a partial set from this
    // call.
    if (!gainInRange(gain1) || !gainInRange(gain2) || !gainInRange(gain3)
        || !RaiseAccessLevel(sensor, level))
        return false;
    Pairs p(CompassCalibration);
    p.u16(8, gain1).u16(9, gain2).u16(10, gain3);
    return CommandProprietaryPgn(
        sensor->sourceAddress, ProprietaryPgn, p.count(), p.length(), p.data());
}

bool Cn2kWxStationData::CompassCalSetLinear(
    const T_ADDRESSCLAIM_DATA *sensor, int linear1, int linear2, int linear3, int level)
{
    if (!linearInRange(linear1) || !linearInRange(linear2) || !linearInRange(linear3)
        || !RaiseAccessLevel(sensor, level))
        return false;
    Pairs p(CompassCalibration);
    p.i16(11, linear1).i16(12, linear2).i16(13, linear3);
    return CommandProprietaryPgn(
        sensor->sourceAddress, ProprietaryPgn, p.count(), p.length(), p.data());
}

// Sends the fields of CompassCalSetGain, CompassCalSetLinear and CompassCalSetAngular in one
// command, so the access level is raised once. All seven values are checked beforehand; the
// message then holds eight pairs, the function and fields 8 to 14.
bool Cn2kWxStationData::CompassCalSetAll(const T_ADDRESSCLAIM_DATA *sensor, uint32_t gain1,
    uint32_t gain2, uint32_t gain3, int linear1, int linear2, int linear3, uint32_t angular,
    int level)
{
    if (!gainInRange(gain1) || !gainInRange(gain2) || !gainInRange(gain3) || !linearInRange(linear1)
        || !linearInRange(linear2) || !linearInRange(linear3) || angular > CompassAngularMax
        || !RaiseAccessLevel(sensor, level))
        return false;
    Pairs p(CompassCalibration);
    p.u16(8, gain1).u16(9, gain2).u16(10, gain3);
    p.i16(11, linear1).i16(12, linear2).i16(13, linear3).u16(14, angular);
    return CommandProprietaryPgn(
        sensor->sourceAddress, ProprietaryPgn, p.count(), p.length(), p.data());
}
