/*
 * Turns the station library's notifications into JSON lines and gives out sensor roles as address
 * claims arrive. Each Notify method opens a line with start, adds its arguments in order, closes
 * it with finish and hands it to emit, which writes, flushes and counts it. NotifyAddressClaim
 * also looks up the claiming address in the role plan and calls SetSensor, and NotifyBusError also
 * counts failed channels for the main loop. One mutex guards the plan and the output. The plan has
 * to be filled before the claims arrive, because a role is given only while a claim is being
 * handled.
 */
#include "probecallback.h"

#include "jsonline.h"

#include "station2000/n2krecords.h"
#include "station2000/n2kwxstationdata.h"

namespace {

// Ties a name accepted by --sensor to the role number passed to SetSensor.
struct RoleName
{
    const char *name;
    int role;
};
// "all" is not listed, because parse expands it itself. A new role has to be added here, in that
// loop and in the help text.
constexpr RoleName RoleNames[] = {
    { "attitude", 0 },
    { "compass", 1 },
    { "gps", 2 },
    { "depth", 3 },
    { "speed", 4 },
    { "watertemp", 5 },
    { "weather", 6 },
    { "wind", 7 },
    { "source", -1 },
};

// Starts {"op": "<name>", "args": [ ; the caller adds the arguments and closes both.
JsonLine start(const char *op)
{
    // For NotifyRSense the line now reads {"op": "NotifyRSense", "args": [ and values added next
    // become array elements.
    JsonLine line;
    line.beginObject().key("op").text(op).key("args").beginArray();
    return line;
}

// Closes the args array and then the outer object, the reverse of start. Objects and arrays the
// caller opened must be closed by then, or these calls would close those instead.
void finish(JsonLine &line)
{
    line.endArray().endObject();
}

// Writes the claim as one object. The sender's address is a field of the record, so the
// notification has no separate source argument.
void addressClaim(JsonLine &l, const T_ADDRESSCLAIM_DATA &c)
{
    l.beginObject()
        .member("sourceAddress", c.sourceAddress)
        .member("secondByte", c.secondByte)
        .member("uniqueNumber", c.uniqueNumber)
        .member("manufacturerCode", c.manufacturerCode)
        .member("deviceInstance", c.deviceInstance)
        .member("deviceFunction", c.deviceFunction)
        .member("deviceClass", c.deviceClass)
        .member("systemInstance", c.systemInstance)
        .member("industryGroup", c.industryGroup)
        .endObject();
}

// All values are written whatever validBits says; the reader of the line has to use the bits to
// tell which ones count.
void offsets(JsonLine &l, const T_N2KOFFSETS &o)
{
    l.beginObject().member("validBits", o.validBits).key("value").beginArray();
    for (int32_t v : o.value)
        l.value(v);
    l.endArray().endObject();
}

// Writes count elements and does no bounds check, so the caller must pass a count the memory
// really holds. With a count of 0 it writes an empty array and never touches values, which may
// then be null.
template <class T> void array(JsonLine &l, const T *values, size_t count)
{
    l.beginArray();
    for (size_t i = 0; i < count; ++i)
        l.value(values[i]);
    l.endArray();
}

} // namespace

// The match is exact and depends on case, so "Wind" is not found. The result is optional because
// -1 is a real role, source, and could not also mean unknown.
std::optional<int> ProbeCallback::roleOfName(const std::string &name)
{
    for (const RoleName &r : RoleNames)
        if (name == r.name)
            return r.role;
    return std::nullopt;
}

ProbeCallback::ProbeCallback(Cn2kWxStationData &station, std::FILE *out)
    : m_station(station)
    , m_out(out)
{
    // No role is planned at first, so claims are only printed until assignRole or
    // assignAllToFirstClaim changes the plan.
    m_plan.fill(NoAddress);
}

// A later call for the same role replaces the earlier address. It calls nothing on the station: a
// node that has already claimed gets the role only when it claims again.
void ProbeCallback::assignRole(int role, uint8_t address)
{
    std::lock_guard lock(m_mutex);
    // Roles start at -1, so the plan is shifted by one: source sits in slot 0 and wind (7) in slot
    // 8. NotifyAddressClaim undoes this with int(i) - 1.
    m_plan[size_t(roleIndex(role))] = address;
}

void ProbeCallback::assignAllToFirstClaim()
{
    std::lock_guard lock(m_mutex);
    // Overwrites every slot, including addresses set earlier with assignRole.
    m_plan.fill(FirstClaim);
}

// The lock keeps a line, its newline and its count together when notifications come from more than
// one thread. A caller must not already hold m_mutex.
void ProbeCallback::emit(const JsonLine &line)
{
    std::lock_guard lock(m_mutex);
    std::fputs(line.str().c_str(), m_out);
    std::fputc('\n', m_out);
    // Flushed for each line so a program reading through a pipe sees it at once, and so finished
    // lines survive the _exit in the signal handler.
    std::fflush(m_out);
    // Counted after writing, so when --count is reached that many lines are already out.
    ++m_count;
}

// Shared by the notifications that carry a source address and one number: source 35 and 12.5 give
// "args": [35, 12.5]. The value is not converted or rounded here. op is plain text that the
// compiler cannot check, so each caller has to spell its own name correctly.
void ProbeCallback::sourceAndValue(const char *op, uint8_t src, double v)
{
    JsonLine l = start(op);
    l.value(src).value(v);
    finish(l);
    emit(l);
}

// Prints the claim, then gives the node the roles planned for its address. A node that claims
// again gets them again, which is how roles come back after a new connection.
void ProbeCallback::NotifyAddressClaim(const void *claim)
{
    const auto &c = *static_cast<const T_ADDRESSCLAIM_DATA *>(claim);
    JsonLine l = start("NotifyAddressClaim");
    addressClaim(l, c);
    finish(l);
    emit(l);
    // Such a claim is printed but gets no role: either the node has no usable address, or the
    // address is the probe's own, set through ignoreAddress.
    if (c.sourceAddress >= NO_ADDRESS || c.sourceAddress == m_ignored.load())
        return;
    // The roles to give are collected under the lock and given after it is released. SetSensor
    // thus runs without m_mutex, which emit needs for any notification raised meanwhile.
    std::array<bool, RoleCount> take {};
    {
        std::lock_guard lock(m_mutex);
        // Open slots are bound to this address for good. With all slots at FirstClaim, a claim
        // from 35 turns them all into 35 and takes every role; a later claim from 36 matches none.
        for (size_t i = 0; i < m_plan.size(); ++i) {
            if (m_plan[i] == FirstClaim)
                m_plan[i] = c.sourceAddress;
            take[i] = m_plan[i] == c.sourceAddress;
        }
    }
    // Slot 0 becomes role -1 and slot 8 becomes role 7. One node can get several roles, with one
    // call for each.
    for (size_t i = 0; i < take.size(); ++i)
        if (take[i])
            m_station.SetSensor(&c, int(i) - 1);
}

void ProbeCallback::NotifyAirTempC(uint8_t src, double v)
{
    sourceAndValue("NotifyAirTempC", src, v);
}
void ProbeCallback::NotifyAttPitchD(uint8_t src, double v)
{
    sourceAndValue("NotifyAttPitchD", src, v);
}
void ProbeCallback::NotifyAttRollD(uint8_t src, double v)
{
    sourceAndValue("NotifyAttRollD", src, v);
}
void ProbeCallback::NotifyAttYawD(uint8_t src, double v)
{
    sourceAndValue("NotifyAttYawD", src, v);
}
void ProbeCallback::NotifyBarometricPressureIn(uint8_t src, double v)
{
    sourceAndValue("NotifyBarometricPressureIn", src, v);
}
// Inches and bars are separate notifications, so a reading delivered in both units gives two lines
// and counts twice toward --count.
void ProbeCallback::NotifyBarometricPressureBars(uint8_t src, double v)
{
    sourceAndValue("NotifyBarometricPressureBars", src, v);
}

void ProbeCallback::NotifyBootLoaderDone(uint8_t src, int result)
{
    JsonLine l = start("NotifyBootLoaderDone");
    l.value(src).value(result);
    finish(l);
    emit(l);
}

// The record becomes one object holding three arrays. bootInfo is read without a null check, as
// are the other records passed as const void pointers here.
void ProbeCallback::NotifyBootLoaderInfo(uint8_t src, int result, const void *bootInfo)
{
    const auto &b = *static_cast<const T_N2KBOOTINFO *>(bootInfo);
    JsonLine l = start("NotifyBootLoaderInfo");
    l.value(src).value(result).beginObject();
    l.key("firstVersion");
    // The 4 is the array length in T_N2KBOOTINFO; array cannot check it, so both must change
    // together.
    array(l, b.firstVersion, 4);
    l.key("secondVersion");
    array(l, b.secondVersion, 4);
    l.key("imageId");
    array(l, b.imageId, 4);
    l.endObject();
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyBootLoaderProgram(uint8_t src, double percent, int result)
{
    JsonLine l = start("NotifyBootLoaderProgram");
    l.value(src).value(percent).value(result);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyBootState(uint8_t src, int state)
{
    JsonLine l = start("NotifyBootState");
    l.value(src).value(state);
    finish(l);
    emit(l);
}

// The source address is inside the record, so the only argument is the object.
void ProbeCallback::NotifyBusAck(const void *ack)
{
    const auto &a = *static_cast<const T_N2KBUSACK *>(ack);
    JsonLine l = start("NotifyBusAck");
    l.beginObject()
        .member("sourceAddress", a.sourceAddress)
        .member("pgn", a.pgn)
        .member("groupFunction", a.groupFunction)
        .member("control", a.control)
        .endObject();
    finish(l);
    emit(l);
}

// The first argument is the channel number, not a node's address as in most of the other
// notifications.
void ProbeCallback::NotifyBusError(int channel, uint32_t errorBits)
{
    JsonLine l = start("NotifyBusError");
    l.value(channel).value(errorBits);
    finish(l);
    emit(l);
    // Only bit 0 means a failed channel: error bits 5 (binary 101) count, error bits 2 do not. The
    // count rises after the line is written. Connecting again is left to the loop in stream, which
    // compares this count with the failures it has handled.
    if (errorBits & 1u)
        ++m_channelFailures;
}

// The fields are written as they stand in the record, without scaling or turning state codes into
// text.
void ProbeCallback::NotifyCompassCal(uint8_t src, const void *cal)
{
    const auto &c = *static_cast<const T_N2KCOMPASSCAL *>(cal);
    JsonLine l = start("NotifyCompassCal");
    l.value(src)
        .beginObject()
        .member("state", c.state)
        .member("failureReason", c.failureReason)
        .member("gain1", c.gain1)
        .member("gain2", c.gain2)
        .member("gain3", c.gain3)
        .member("linear1", c.linear1)
        .member("linear2", c.linear2)
        .member("linear3", c.linear3)
        .member("angular", c.angular)
        .member("dampPitchRoll", c.dampPitchRoll)
        .member("dampRateGyro", c.dampRateGyro)
        .member("statusByte", c.statusByte)
        .endObject();
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyDewPointC(uint8_t src, double v)
{
    sourceAndValue("NotifyDewPointC", src, v);
}

void ProbeCallback::NotifyFormatCodeApp(uint8_t src, int code)
{
    JsonLine l = start("NotifyFormatCodeApp");
    l.value(src).value(code);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyFormatCodeEE(uint8_t src, int code)
{
    JsonLine l = start("NotifyFormatCodeEE");
    l.value(src).value(code);
    finish(l);
    emit(l);
}

// The arguments have no names in the output, so a reader tells the true from the magnetic course
// by position alone; the order must not change.
void ProbeCallback::NotifyGPSCog(uint8_t src, double trueDegrees, double magneticDegrees)
{
    JsonLine l = start("NotifyGPSCog");
    l.value(src).value(trueDegrees).value(magneticDegrees);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyGPSMode(uint8_t src, int mode)
{
    JsonLine l = start("NotifyGPSMode");
    l.value(src).value(mode);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyGPSNumSatsUsed(uint8_t src, int count)
{
    JsonLine l = start("NotifyGPSNumSatsUsed");
    l.value(src).value(count);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyGPSNumSatsInView(uint8_t src, int count)
{
    JsonLine l = start("NotifyGPSNumSatsInView");
    l.value(src).value(count);
    finish(l);
    emit(l);
}

// The order is source, latitude, longitude, method, again known to the reader only by position.
void ProbeCallback::NotifyGPSPosition(uint8_t src, double latitude, double longitude, int method)
{
    JsonLine l = start("NotifyGPSPosition");
    l.value(src).value(latitude).value(longitude).value(method);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyGPSSogKts(uint8_t src, double v)
{
    sourceAndValue("NotifyGPSSogKts", src, v);
}
void ProbeCallback::NotifyHeadingMag(uint8_t src, double v)
{
    sourceAndValue("NotifyHeadingMag", src, v);
}
void ProbeCallback::NotifyHeadingTrue(uint8_t src, double v)
{
    sourceAndValue("NotifyHeadingTrue", src, v);
}

void ProbeCallback::NotifyHeater(uint8_t src, int first, int second, bool flag)
{
    JsonLine l = start("NotifyHeater");
    l.value(src).value(first).value(second).value(flag);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyHeatIndexC(uint8_t src, double v)
{
    sourceAndValue("NotifyHeatIndexC", src, v);
}
void ProbeCallback::NotifyHumidityRel(uint8_t src, double v)
{
    sourceAndValue("NotifyHumidityRel", src, v);
}

void ProbeCallback::NotifyInfoConfig(
    uint8_t src, const char *text1, const char *text2, const char *text3)
{
    JsonLine l = start("NotifyInfoConfig");
    // A null text is written as an empty string, so the line always has four arguments and later
    // texts keep their position.
    l.value(src).text(text1 ? text1 : "").text(text2 ? text2 : "").text(text3 ? text3 : "");
    finish(l);
    emit(l);
}

// The notification carries nothing but the source, so args has a single element. NotifyInfoNumber
// and NotifyInfoVersion work the same way.
void ProbeCallback::NotifyInfoModel(uint8_t src)
{
    JsonLine l = start("NotifyInfoModel");
    l.value(src);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyInfoNumber(uint8_t src)
{
    JsonLine l = start("NotifyInfoNumber");
    l.value(src);
    finish(l);
    emit(l);
}

// Here too the source address is a field of the record and not an argument of its own.
void ProbeCallback::NotifyInfoProduct(const void *product)
{
    const auto &p = *static_cast<const T_N2KPRODUCTINFO *>(product);
    JsonLine l = start("NotifyInfoProduct");
    l.beginObject()
        .member("sourceAddress", p.sourceAddress)
        .member("databaseVersion", p.databaseVersion)
        .member("productCode", p.productCode)
        .memberText("modelId", p.modelId, sizeof p.modelId)
        .memberText("softwareVersion", p.softwareVersion, sizeof p.softwareVersion)
        .memberText("modelVersion", p.modelVersion, sizeof p.modelVersion)
        .memberText("modelSerialCode", p.modelSerialCode, sizeof p.modelSerialCode)
        .member("certificationLevel", p.certificationLevel)
        .member("loadEquivalency", p.loadEquivalency)
        .endObject();
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyInfoVersion(uint8_t src)
{
    JsonLine l = start("NotifyInfoVersion");
    l.value(src);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyMagneticVar(uint8_t src, double v)
{
    sourceAndValue("NotifyMagneticVar", src, v);
}

// Gives two arguments: the source, and an object with the valid bits and the values.
// NotifyOffsetTemperature uses the same record and the same form.
void ProbeCallback::NotifyOffsetAttitude(uint8_t src, const void *o)
{
    JsonLine l = start("NotifyOffsetAttitude");
    l.value(src);
    offsets(l, *static_cast<const T_N2KOFFSETS *>(o));
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyOffsetTemperature(uint8_t src, const void *o)
{
    JsonLine l = start("NotifyOffsetTemperature");
    l.value(src);
    offsets(l, *static_cast<const T_N2KOFFSETS *>(o));
    finish(l);
    emit(l);
}

namespace {

// A PGN list ends at its first 0 entry unless it is full.
size_t pgnListLength(const uint32_t *pgns)
{
    size_t n = 0;
    // The bound is tested before the entry is read, so a full list without a 0 is not read past
    // its end. A list of 60928, 126996, 0 has length 2.
    while (n < size_t(N2K_PGNLIST_SIZE) && pgns[n] != 0)
        ++n;
    return n;
}

} // namespace

// The list is one nested array, so there are always two arguments; a list that starts with 0 gives
// an empty array as the second.
void ProbeCallback::NotifyPgnListRx(uint8_t src, const uint32_t *pgns)
{
    JsonLine l = start("NotifyPgnListRx");
    l.value(src);
    array(l, pgns, pgnListLength(pgns));
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyPgnListTx(uint8_t src, const uint32_t *pgns)
{
    JsonLine l = start("NotifyPgnListTx");
    l.value(src);
    array(l, pgns, pgnListLength(pgns));
    finish(l);
    emit(l);
}

// flags points to a table of N2K_PGNFLAGS_COUNT entries, not to a single record. The used ones
// become objects in one array, which is empty when all are free.
void ProbeCallback::NotifyPgnNotify(const void *flags)
{
    const auto *f = static_cast<const T_N2KPGNFLAGS *>(flags);
    JsonLine l = start("NotifyPgnNotify");
    l.beginArray();
    // Free entries are skipped and do not end the loop, because a used one may follow. The
    // position in the table is lost in the output.
    for (int i = 0; i < N2K_PGNFLAGS_COUNT; ++i) {
        if (f[i].sourceAddress < 0)
            continue; // free entries
        l.beginObject()
            .member("sourceAddress", f[i].sourceAddress)
            .member("kindBits", f[i].kindBits)
            .endObject();
    }
    l.endArray();
    finish(l);
    emit(l);
}

// length is printed as delivered, while the byte array is limited separately, so length can be
// larger than the number of bytes shown.
void ProbeCallback::NotifyPgnPassthru(
    uint32_t id, uint32_t pgn, uint32_t tickCount, uint32_t length, const uint8_t *data)
{
    JsonLine l = start("NotifyPgnPassthru");
    l.value(id).value(pgn).value(tickCount).value(length);
    // Limits the copy to what a T_N2KPASSTHRU record can hold, whatever length claims. Null data
    // gives an empty array.
    array(l, data, data ? std::min<size_t>(length, sizeof(T_N2KPASSTHRU::data)) : 0);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyPOSTResult(uint8_t src, const uint8_t *results)
{
    JsonLine l = start("NotifyPOSTResult");
    l.value(src);
    // No length comes with the results, so the library must deliver at least as many bytes as
    // T_N2KPOSTRESULT::result holds.
    array(l, results, sizeof(T_N2KPOSTRESULT::result));
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyRateOfTurnD(uint8_t src, double v)
{
    sourceAndValue("NotifyRateOfTurnD", src, v);
}

void ProbeCallback::NotifyRSense(uint8_t src, uint32_t sense)
{
    JsonLine l = start("NotifyRSense");
    l.value(src).value(sense);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifySettingsAltitude(
    uint8_t src, int altitude, int switch2D, int pressureSetting)
{
    JsonLine l = start("NotifySettingsAltitude");
    l.value(src).value(altitude).value(switch2D).value(pressureSetting);
    finish(l);
    emit(l);
}

// The used entries become objects in one array after the source.
void ProbeCallback::NotifySettingsEnable(uint8_t src, const void *enables)
{
    const auto &e = *static_cast<const T_N2KPGNENABLES *>(enables);
    JsonLine l = start("NotifySettingsEnable");
    l.value(src).beginArray();
    // A PGN of 0 marks an unused entry. The loop goes on past it, so entries after a gap are still
    // printed.
    for (const T_N2KPGNENABLE &x : e.entry) {
        if (x.pgn == 0)
            continue; // unused entries
        l.beginObject()
            .member("pgn", x.pgn)
            .member("settingA", x.settingA)
            .member("settingB", x.settingB)
            .member("settingC", x.settingC)
            .member("settingD", x.settingD)
            .member("settingE", x.settingE)
            .endObject();
    }
    l.endArray();
    finish(l);
    emit(l);
}

// The options are written whether or not validBits marks them; the reader has to apply the bits.
void ProbeCallback::NotifySettingsOption(uint8_t src, const void *options)
{
    const auto &o = *static_cast<const T_N2KOPTIONS *>(options);
    JsonLine l = start("NotifySettingsOption");
    l.value(src)
        .beginObject()
        .member("validBits", o.validBits)
        .member("trueWindOption", o.trueWindOption)
        .member("gnssMode", o.gnssMode)
        .member("dgnssMode", o.dgnssMode)
        .endObject();
    finish(l);
    emit(l);
}

// Depth is printed in feet and in metres just as the record holds them; neither is worked out from
// the other here.
void ProbeCallback::NotifyWaterDepth(uint8_t src, const void *depth)
{
    const auto &d = *static_cast<const T_N2KWATERDEPTH *>(depth);
    JsonLine l = start("NotifyWaterDepth");
    l.value(src)
        .beginObject()
        .member("validBits", d.validBits)
        .member("sequenceId", d.sequenceId)
        .member("depthFeet", d.depthFeet)
        .member("depthMetres", d.depthMetres)
        .member("offsetMetres", d.offsetMetres)
        .endObject();
    finish(l);
    emit(l);
}

// frequency and speed belong together by index, so both arrays are cut to the same length.
void ProbeCallback::NotifyWaterSpeedCal(uint8_t src, const void *cal)
{
    const auto &c = *static_cast<const T_N2KSPEEDCAL *>(cal);
    JsonLine l = start("NotifyWaterSpeedCal");
    l.value(src).beginObject().member("pairCount", c.pairCount).member("alignment", c.alignment);
    // Keeps the reads inside 30 entries. A pairCount of 5 prints 5 pairs; a pairCount of 40 is
    // still printed as 40, but with 30 entries in each array.
    const size_t pairs = std::min<size_t>(c.pairCount, 30);
    l.key("frequency");
    array(l, c.frequency, pairs);
    l.key("speed");
    array(l, c.speed, pairs);
    l.endObject();
    finish(l);
    emit(l);
}

// sequenceId comes last, as in the call, and not beside the source as in the depth record.
void ProbeCallback::NotifyWaterSpeedKts(uint8_t src, double knots, uint8_t sequenceId)
{
    JsonLine l = start("NotifyWaterSpeedKts");
    l.value(src).value(knots).value(sequenceId);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyWaterSpeedPulse(uint8_t src, const void *pulse)
{
    const auto &p = *static_cast<const T_N2KSPEEDPULSE *>(pulse);
    JsonLine l = start("NotifyWaterSpeedPulse");
    l.value(src)
        .beginObject()
        .member("sequence", p.sequence)
        .member("first", p.first)
        .member("second", p.second)
        .endObject();
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyWaterTempC(uint8_t src, double v)
{
    sourceAndValue("NotifyWaterTempC", src, v);
}
void ProbeCallback::NotifyWindChillAppC(uint8_t src, double v)
{
    sourceAndValue("NotifyWindChillAppC", src, v);
}
void ProbeCallback::NotifyWindChillTrueC(uint8_t src, double v)
{
    sourceAndValue("NotifyWindChillTrueC", src, v);
}
void ProbeCallback::NotifyWindDirAppTBow(uint8_t src, double v)
{
    sourceAndValue("NotifyWindDirAppTBow", src, v);
}

// Two directions, true before magnetic. NotifyWindDirSpeedTrueTBow has the same number of
// arguments but gives a direction and a speed, so a reader must look at op first.
void ProbeCallback::NotifyWindDirTrueTNorth(uint8_t src, double trueDegrees, double magneticDegrees)
{
    JsonLine l = start("NotifyWindDirTrueTNorth");
    l.value(src).value(trueDegrees).value(magneticDegrees);
    finish(l);
    emit(l);
}

void ProbeCallback::NotifyWindDirSpeedTrueTBow(uint8_t src, double degrees, double knots)
{
    JsonLine l = start("NotifyWindDirSpeedTrueTBow");
    l.value(src).value(degrees).value(knots);
    finish(l);
    emit(l);
}

// The help text shows a line of this notification as its example, so a change to the form of the
// output has to be repeated there.
void ProbeCallback::NotifyWindSpeedAppKts(uint8_t src, double v)
{
    sourceAndValue("NotifyWindSpeedAppKts", src, v);
}
void ProbeCallback::NotifyWindSpeedTrueKts(uint8_t src, double v)
{
    sourceAndValue("NotifyWindSpeedTrueKts", src, v);
}
