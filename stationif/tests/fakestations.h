/*
 * Imitates the two station libraries in tests, so that code driving them can be checked without an
 * instrument or a gateway. A recorded call is turned into a text such as "SetOption(3,1)" and
 * appended to the fake's calls list for the test to compare. Answers come from public fields that
 * the test sets beforehand, and some calls also change those fields, so that a later question
 * agrees with an earlier command. Hooks run synchronously inside a call, after its text is
 * recorded, which lets a test play a reply before the caller continues.
 */
#pragma once

#include "stationif/stationcommands0183.h"
#include "stationif/stationcommands2000.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Joins the arguments of a recorded call: "Name(a,b,c)". A claim shows as "@address".
namespace fake_detail {
// Shows only the address, so claims that differ in other fields give the same text. The int
// conversion makes 35 print as "@35" even if the field is a character-sized type.
inline void put(std::ostringstream &out, const T_ADDRESSCLAIM_DATA *c)
{
    if (c)
        out << '@' << int(c->sourceAddress);
    else
        out << "null";
}
// Tests for null first, because streaming a null char pointer is undefined behaviour. A null and
// the text "null" look the same in the record.
inline void put(std::ostringstream &out, const char *text)
{
    out << (text ? text : "null");
}
// A stream prints a bool as 1 or 0 by default; the words keep flags apart from numbers in the
// record.
inline void put(std::ostringstream &out, bool b)
{
    out << (b ? "true" : "false");
}
// A stream treats uint8_t as a character: without the conversion a priority of 6 would come out as
// the control character with code 6, not as a digit.
inline void put(std::ostringstream &out, uint8_t v)
{
    out << int(v);
}
// A fixed word, since a printed pointer would change between runs. The record cannot tell what the
// sentence holds, or whether the pointer was null.
inline void put(std::ostringstream &out, const EN_SENTENCE_T *)
{
    out << "sentence";
}
// Without this version the stream would take a uint8_t pointer for text and read on until a zero
// byte, possibly past the end of the buffer.
inline void put(std::ostringstream &out, uint8_t *)
{
    out << "params";
}
inline void put(std::ostringstream &out, uint32_t *)
{
    out << "values";
}
// Takes the remaining types, here int, uint32_t and uint16_t. An exact template match beats a
// conversion, so an int lands here and not in the bool or uint8_t version; where an overload
// matches equally well, the non-template wins.
template <class T> void put(std::ostringstream &out, const T &v)
{
    out << v;
}

// The put overloads must stay declared above this template. Later ones would be looked up only in
// namespaces tied to the argument types, and fake_detail is not one for the types used here, so
// the generic version could silently take their place.
template <class... A> std::string call(const char *name, const A &...args)
{
    std::ostringstream out;
    out << name << '(';
    // Counts the arguments written, so that a comma precedes each one but the first. The fold runs
    // left to right: a claim at address 35, then 1 and -5, gives "(@35,1,-5)". With no arguments
    // the brackets stay empty.
    int i = 0;
    ((out << (i++ ? "," : ""), put(out, args)), ...);
    out << ')';
    return out.str();
}
} // namespace fake_detail

// Needs a member named calls where it is used. It is undefined again at the end of the header, so
// that including tests do not inherit it.
#define FAKE_RECORD(...) calls.push_back(fake_detail::call(__VA_ARGS__))

// The NMEA 0183 library: records the calls; the stream state is set by the test (or by the
// onQuery hook, which runs inside every QueryVersionInfo).
class FakeStation0183 : public StationCommands0183
{
public:
    std::vector<std::string> calls;
    bool openResult = true;
    // Counts down by one per call, whatever attempts says: with 2 here and openResult true, three
    // calls give false, false, true.
    int opensFailing = 0; // the first opens that fail
    // Starting or stopping the stream does not change this; the test has to set it, for instance
    // from onQuery.
    bool streamInitiated = false;
    bool invalidData = false;
    bool transmission = true;
    // Also decides LastCommandSent, because this fake keeps the interface's default, which asks
    // GetCommStatus.
    bool linkUp = true;
    std::function<void()> onQuery;

    bool StartWxDataStream(int port, int baud, bool combiner, int attempts) override
    {
        // Recorded before the result is decided, so failed opens appear in calls too and a test
        // can count the retries.
        FAKE_RECORD("StartWxDataStream", port, baud, combiner, attempts);
        if (opensFailing > 0) {
            --opensFailing;
            return false;
        }
        return openResult;
    }
    // Held ports are tried over the real library (wxinterface_portinuse_test.cpp).
    bool PortInUse() const override { return false; }
    bool StopWxDataStream() override
    {
        FAKE_RECORD("StopWxDataStream");
        return true;
    }
    bool DataStreamInitiated() const override { return streamInitiated; }
    bool CombinerStreamInitiated() const override { return false; }
    bool InvalidCommData() const override { return invalidData; }
    bool TransmissionEnabled() const override { return transmission; }
    // The port open and read; what the commands answer whether they went out.
    bool GetCommStatus() const override { return linkUp; }
    long GetCommDataTime() const override { return 1234; }
    int GetCommBaud() const override { return 4800; }
    // Returns at once; the time is only recorded, so waits do not slow a test down.
    void WaitTransmit(int ms) override { FAKE_RECORD("WaitTransmit", ms); }
    void BootLoaderProgram(const char *f, int b, int c) override
    {
        FAKE_RECORD("BootLoaderProgram", f, b, c);
    }
    void BootLoaderQueryVersion(int r, int c) override
    {
        FAKE_RECORD("BootLoaderQueryVersion", r, c);
    }
    void BootLoaderStop() override { FAKE_RECORD("BootLoaderStop"); }
    void BootLoaderVerify(const char *f, int b, int c) override
    {
        FAKE_RECORD("BootLoaderVerify", f, b, c);
    }
    void ClearOffsetInfo(int k) override { FAKE_RECORD("ClearOffsetInfo", k); }
    void ClearOptions() override { FAKE_RECORD("ClearOptions"); }
    void CompassCalCommand(int c) override { FAKE_RECORD("CompassCalCommand", c); }
    void CompassCalDampPitchRoll(uint32_t d) override { FAKE_RECORD("CompassCalDampPitchRoll", d); }
    void CompassCalDampRateGyro(int d) override { FAKE_RECORD("CompassCalDampRateGyro", d); }
    void CompassCalSetAll(
        uint32_t a, uint32_t b, uint32_t c, int d, int e, int f, uint32_t g) override
    {
        FAKE_RECORD("CompassCalSetAll", a, b, c, d, e, f, g);
    }
    void CompassCalSetAngular(uint32_t a) override { FAKE_RECORD("CompassCalSetAngular", a); }
    void CompassCalSetGain(uint32_t a, uint32_t b, uint32_t c) override
    {
        FAKE_RECORD("CompassCalSetGain", a, b, c);
    }
    void CompassCalSetLinear(int a, int b, int c) override
    {
        FAKE_RECORD("CompassCalSetLinear", a, b, c);
    }
    void DisableAllWxData() override { FAKE_RECORD("DisableAllWxData"); }
    void EnableAutoHeatLamp(bool on) override { FAKE_RECORD("EnableAutoHeatLamp", on); }
    void EnableSentence(const EN_SENTENCE_T *s) override { FAKE_RECORD("EnableSentence", s); }
    void EnableTransmission(bool on) override
    {
        FAKE_RECORD("EnableTransmission", on);
        // Keeps TransmissionEnabled in step with the command; a value set by the test lasts only
        // until this call.
        transmission = on;
    }
    void LoadEnables(int s) override { FAKE_RECORD("LoadEnables", s); }
    void QueryEnables() override { FAKE_RECORD("QueryEnables"); }
    void QueryFixedAltitude() override { FAKE_RECORD("QueryFixedAltitude"); }
    void QueryFormatCode() override { FAKE_RECORD("QueryFormatCode"); }
    void QueryHeater(bool f) override { FAKE_RECORD("QueryHeater", f); }
    void QueryInfo() override { FAKE_RECORD("QueryInfo"); }
    void QueryNumberInfo() override { FAKE_RECORD("QueryNumberInfo"); }
    void QueryOffsetInfo(uint32_t k, uint32_t v) override { FAKE_RECORD("QueryOffsetInfo", k, v); }
    void QueryOption(int o) override { FAKE_RECORD("QueryOption", o); }
    void QueryPOST() override { FAKE_RECORD("QueryPOST"); }
    void QueryVersionInfo() override
    {
        // Comes before the hook, so the hook finds this query as the last entry of calls. A hook
        // that sends the query again re-enters here and must end the recursion itself.
        FAKE_RECORD("QueryVersionInfo");
        if (onQuery)
            onQuery();
    }
    void ResetEE() override { FAKE_RECORD("ResetEE"); }
    void ResetRain(const char *w) override { FAKE_RECORD("ResetRain", w); }
    void SaveEnables() override { FAKE_RECORD("SaveEnables"); }
    void SendCommand(const char *t) override { FAKE_RECORD("SendCommand", t); }
    void SetFixedAltitude(int a, int b, int c) override
    {
        FAKE_RECORD("SetFixedAltitude", a, b, c);
    }
    void SetOffsetAttitude(int a, int b, int c) override
    {
        FAKE_RECORD("SetOffsetAttitude", a, b, c);
    }
    void SetOffsetDepth(int m) override { FAKE_RECORD("SetOffsetDepth", m); }
    void SetOffsetTemperature(int i, int o) override { FAKE_RECORD("SetOffsetTemperature", i, o); }
    void SetOption(int o, int v) override { FAKE_RECORD("SetOption", o, v); }
    void UpdateEEFormat(int f, bool k, int c) override { FAKE_RECORD("UpdateEEFormat", f, k, c); }
};

// The NMEA 2000 library: records the calls (mode changes as "DefineMode(m)"); gateway channels,
// connect results and sensor information are set by the test; hooks play replies.
class FakeStation2000 : public StationCommands2000
{
public:
    // One gateway as the test describes it. Its position in channels is its channel number, so the
    // first is channel 0.
    struct Channel
    {
        std::string location, model, part, serial;
        bool connects = true;
    };
    std::vector<std::string> calls;
    std::vector<Channel> channels;
    int mode = 2; // monitor
    bool deviceInstanceResult = true;
    // Shared by the seven compass calibration calls. To fail just one of them, onCall can set it
    // according to the call's text, since the hook runs before the result is read.
    bool compassResult = true;
    bool disconnectResult = true;
    // Connect and Disconnect do not touch this; a test sets it to imitate a lost gateway.
    bool linkUp = true;
    // Whether the next connect finds the traffic log refused anew (taken by the first ask after
    // it).
    std::atomic<bool> refusesLogAtConnect = false;
    std::atomic<bool> logRefusal = false;
    std::deque<T_TOLPRODUCT_INFO> sensorInfo;
    // Runs inside each recorded call with the call's text.
    std::function<void(const std::string &)> onCall;

    int GetChannels() override { return int(channels.size()); }
    // Properties 1, 3, 4 and 5 give the channel's texts; others except 6, and channel numbers out
    // of range, give an empty text. For 6, or a size below 1, the buffer stays as the caller had
    // it. Nothing is recorded.
    void GetChannelProp(int channel, int property, void *out, int size) override
    {
        std::string text;
        if (channel >= 0 && channel < int(channels.size())) {
            const Channel &c = channels[size_t(channel)];
            text = property == 1 ? c.location
                : property == 5  ? c.model
                : property == 3  ? c.part
                : property == 4  ? c.serial
                                 : std::string();
        }
        if (property == 6 || size < 1)
            return;
        // Cuts to size - 1 characters and ends with a zero: "ABCDEF" with size 4 arrives as "ABC".
        std::snprintf(static_cast<char *>(out), size_t(size), "%s", text.c_str());
    }
    bool Connect(int channel) override
    {
        // The hook runs before the result is worked out, so it can still change the channel's
        // connects flag for this very call.
        note(fake_detail::call("Connect", channel));
        // Applies even when the connect fails. The flag stays set, so later connects raise the
        // refusal again until the test clears it.
        if (refusesLogAtConnect)
            logRefusal = true;
        // The range tests come first, so that channels is not indexed with a negative or too large
        // number.
        return channel >= 0 && channel < int(channels.size()) && channels[size_t(channel)].connects;
    }
    bool Disconnect(int channel) override
    {
        note(fake_detail::call("Disconnect", channel));
        return disconnectResult;
    }
    // A gateway connected.
    bool GetCommStatus() override { return linkUp; }
    int GetMode() override { return mode; }
    bool DefineMode(int m) override
    {
        // Recorded while mode still holds the old value, so a hook that asks GetMode sees the mode
        // being left.
        note(fake_detail::call("DefineMode", m));
        mode = m;
        return true;
    }
    // Reads and clears in one atomic step, so a refusal is reported once even if two threads ask
    // together.
    bool TakeTrafficLogRefusal() override { return logRefusal.exchange(false); }
    void ReinitializeDevice(int c) override { note(fake_detail::call("ReinitializeDevice", c)); }
    void FlushBuffers() override { note(fake_detail::call("FlushBuffers")); }
    void WaitTransmit(int ms) override { note(fake_detail::call("WaitTransmit", ms)); }
    void SetSensor(const T_ADDRESSCLAIM_DATA *s, int role) override
    {
        note(fake_detail::call("SetSensor", s, role));
    }
    // Hands out the entries in the order the test queued them, each once. An empty queue gives
    // false and leaves the output untouched.
    bool GetNextSensorInfo(T_TOLPRODUCT_INFO *out) override
    {
        if (sensorInfo.empty())
            return false;
        *out = sensorInfo.front();
        sensorInfo.pop_front();
        return true;
    }
    void FilterCommonPGNs(bool on) override { note(fake_detail::call("FilterCommonPGNs", on)); }
    void FilterSensorAdd(int c, const T_ADDRESSCLAIM_DATA *s) override
    {
        note(fake_detail::call("FilterSensorAdd", c, s));
    }
    void FilterSensorClear() override { note(fake_detail::call("FilterSensorClear")); }
    void EnablePassthru(bool on) override { note(fake_detail::call("EnablePassthru", on)); }
    void EnablePgnNotification(bool on) override
    {
        note(fake_detail::call("EnablePgnNotification", on));
    }
    // The library's help of a PGN, by number; none for the others.
    std::map<uint32_t, PGN_HELP_T> pgnHelps;
    // The sub-id and the last flag are ignored, so one entry answers for all variants of a PGN.
    // The question leaves no trace in calls.
    bool GetPGNHelp(uint32_t pgn, uint8_t, PGN_HELP_T *help, bool) override
    {
        const auto it = pgnHelps.find(pgn);
        if (it == pgnHelps.end() || !help)
            return false;
        *help = it->second;
        return true;
    }
    void ClearOffsetInfo(int k) override { note(fake_detail::call("ClearOffsetInfo", k)); }
    void ClearOptions() override { note(fake_detail::call("ClearOptions")); }
    void QueryAddresses() override { note(fake_detail::call("QueryAddresses")); }
    void QueryBootStates() override { note(fake_detail::call("QueryBootStates")); }
    // A plain address shows without the @ that marks a claim: "QueryConfigInfo(35)", but
    // "SetSensor(@35,1)".
    void QueryConfigInfo(uint32_t a) override { note(fake_detail::call("QueryConfigInfo", a)); }
    void QueryProductInfo(uint32_t a) override { note(fake_detail::call("QueryProductInfo", a)); }
    void QueryPgn(uint32_t a, uint32_t p) override { note(fake_detail::call("QueryPgn", a, p)); }
    void QueryPgns(uint32_t a, bool g) override { note(fake_detail::call("QueryPgns", a, g)); }
    void RequestPgn(uint32_t a, uint32_t p, uint32_t i, uint16_t o) override
    {
        note(fake_detail::call("RequestPgn", a, p, i, o));
    }
    void QueryPOST(uint32_t a, int k) override { note(fake_detail::call("QueryPOST", a, k)); }
    void QueryOffsetInfo(const T_ADDRESSCLAIM_DATA *s, uint32_t k, uint32_t v) override
    {
        note(fake_detail::call("QueryOffsetInfo", s, k, v));
    }
    void QueryOption(uint32_t a, int o) override { note(fake_detail::call("QueryOption", a, o)); }
    void QueryPgnSettings(uint32_t a) override { note(fake_detail::call("QueryPgnSettings", a)); }
    void QueryWaterSpeedCal(const T_ADDRESSCLAIM_DATA *s) override
    {
        note(fake_detail::call("QueryWaterSpeedCal", s));
    }
    void QueryFixedAltitude(uint32_t a) override
    {
        note(fake_detail::call("QueryFixedAltitude", a));
    }
    // The bytes behind the pointer show only as the word "params"; a test can check their count
    // and length from the text, but not their contents.
    void RequestProprietaryPgn(
        uint32_t a, uint32_t p, int n, int l, uint8_t *params, uint32_t i, uint16_t o) override
    {
        note(fake_detail::call("RequestProprietaryPgn", a, p, n, l, params, i, o));
    }
    void SetFixedAltitude(uint32_t a, int x, int y, int z) override
    {
        note(fake_detail::call("SetFixedAltitude", a, x, y, z));
    }
    void SetOffsetTemperature(const T_ADDRESSCLAIM_DATA *s, int i, int o) override
    {
        note(fake_detail::call("SetOffsetTemperature", s, i, o));
    }
    void SetOffsetAttitude(const T_ADDRESSCLAIM_DATA *s, int a, int p, int r) override
    {
        note(fake_detail::call("SetOffsetAttitude", s, a, p, r));
    }
    void SetOffsetDepth(const T_ADDRESSCLAIM_DATA *s, int m) override
    {
        note(fake_detail::call("SetOffsetDepth", s, m));
    }
    void SetOption(uint32_t a, int o, int v) override
    {
        note(fake_detail::call("SetOption", a, o, v));
    }
    void SetSensorConfigInfo(uint32_t a, const char *t1, const char *t2) override
    {
        note(fake_detail::call("SetSensorConfigInfo", a, t1, t2));
    }
    void ResetEE(int k, const T_ADDRESSCLAIM_DATA *s, int l) override
    {
        note(fake_detail::call("ResetEE", k, s, l));
    }
    void SetPaddleSpeed(int a, int b, uint32_t *v, const T_ADDRESSCLAIM_DATA *s, int l) override
    {
        note(fake_detail::call("SetPaddleSpeed", a, b, v, s, l));
    }
    void SetPgnPriority(uint32_t a, uint32_t p, uint8_t pr, int w) override
    {
        note(fake_detail::call("SetPgnPriority", a, p, pr, w));
    }
    void SetPgnRate(uint32_t a, uint32_t p, uint32_t i, int w, uint16_t o) override
    {
        note(fake_detail::call("SetPgnRate", a, p, i, w, o));
    }
    bool SetSensorDeviceInstance(uint32_t a, uint8_t i) override
    {
        note(fake_detail::call("SetSensorDeviceInstance", a, i));
        return deviceInstanceResult;
    }
    bool CompassCalCommand(const T_ADDRESSCLAIM_DATA *s, int c, int l) override
    {
        note(fake_detail::call("CompassCalCommand", s, c, l));
        return compassResult;
    }
    bool CompassCalDampPitchRoll(const T_ADDRESSCLAIM_DATA *s, uint32_t d, int l) override
    {
        note(fake_detail::call("CompassCalDampPitchRoll", s, d, l));
        return compassResult;
    }
    bool CompassCalDampRateGyro(const T_ADDRESSCLAIM_DATA *s, int d, int l) override
    {
        note(fake_detail::call("CompassCalDampRateGyro", s, d, l));
        return compassResult;
    }
    bool CompassCalSetAll(const T_ADDRESSCLAIM_DATA *s, uint32_t a, uint32_t b, uint32_t c, int d,
        int e, int f, uint32_t g, int l) override
    {
        note(fake_detail::call("CompassCalSetAll", s, a, b, c, d, e, f, g, l));
        return compassResult;
    }
    bool CompassCalSetAngular(const T_ADDRESSCLAIM_DATA *s, uint32_t a, int l) override
    {
        note(fake_detail::call("CompassCalSetAngular", s, a, l));
        return compassResult;
    }
    bool CompassCalSetGain(
        const T_ADDRESSCLAIM_DATA *s, uint32_t a, uint32_t b, uint32_t c, int l) override
    {
        note(fake_detail::call("CompassCalSetGain", s, a, b, c, l));
        return compassResult;
    }
    bool CompassCalSetLinear(const T_ADDRESSCLAIM_DATA *s, int a, int b, int c, int l) override
    {
        note(fake_detail::call("CompassCalSetLinear", s, a, b, c, l));
        return compassResult;
    }
    void BootLoaderProgram(const char *f, const T_ADDRESSCLAIM_DATA *s, int c, bool b) override
    {
        note(fake_detail::call("BootLoaderProgram", f, s, c, b));
    }
    // The claim stands second, so the text differs from the NMEA 0183 fake's for the same name:
    // "BootLoaderQueryVersion(1,@35,0,true)" against "BootLoaderQueryVersion(1,0)".
    void BootLoaderQueryVersion(int r, const T_ADDRESSCLAIM_DATA *s, int c, bool b) override
    {
        note(fake_detail::call("BootLoaderQueryVersion", r, s, c, b));
    }
    void BootLoaderVerify(const char *f, const T_ADDRESSCLAIM_DATA *s, int c) override
    {
        note(fake_detail::call("BootLoaderVerify", f, s, c));
    }
    void BootLoaderStop() override { note(fake_detail::call("BootLoaderStop")); }

private:
    // The hook receives the caller's string and not the element in calls, so it may clear the
    // list, or call the fake again and grow it, without losing its text. A nested recorded call
    // runs the hook again, so such a hook must stop itself.
    void note(const std::string &call)
    {
        // Appended before the hook runs, so an outer call stands ahead of the calls its hook
        // makes.
        calls.push_back(call);
        if (onCall)
            onCall(call);
    }
};

#undef FAKE_RECORD
