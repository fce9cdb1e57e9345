/*
 * Plays both partners of the communications dialogs in memory, with no hardware behind them.
 * RecordingLink writes each call to a log, unless its name is in the quiet set, and then reads or
 * updates plain public fields, so a test can prepare any state beforehand and inspect it
 * afterwards. Setters, Connect and the data stream calls change the same fields that the matching
 * reads answer from. RecordingHost is the other end: its message target collects the broadcast
 * notices and can run a reaction as each one arrives.
 */
#pragma once

// A station interface stand-in for the communications dialogs: it keeps the applied settings
// as the real one does (what is set is read back), answers searches from tables the test fills,
// and records every call in order.

#include "app/common/windowmessages.h"
#include "app/comms/commslink.h"
#include "platform/messages.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace commstest {

// Builds a gateway entry for the devices table. strncpy adds no terminator once a text reaches 39
// characters, so keep the arguments shorter than that.
inline T_IFN2KDEVICE device(const char *location, const char *model, const char *part,
    const char *serial, int channel, uint16_t manufacturer = 0)
{
    T_IFN2KDEVICE d;
    std::strncpy(d.location, location, 39);
    std::strncpy(d.model, model, 39);
    std::strncpy(d.part, part, 39);
    std::strncpy(d.serial, serial, 39);
    d.channel = channel;
    // The manufacturer code has no field of its own in the device record; it travels inside the
    // raw property bytes, so a whole block is filled and copied over them.
    T_DEVICE_PROPBLOCK block;
    block.addressClaim.manufacturerCode = manufacturer;
    std::memcpy(d.properties, &block, sizeof block);
    return d;
}

// Builds a bus sensor. The default manufacturer 1211 is the code the link's manufacturers table
// names, but IsTolvekSensor() goes by the tolvek set and not by this code.
inline T_IFN2KSENSOR sensor(uint8_t address, const char *model, const char *part,
    const char *serial, uint32_t unique = 1000, uint16_t manufacturer = 1211)
{
    T_IFN2KSENSOR s;
    s.sensor.sourceAddress = address;
    s.sensor.uniqueNumber = unique;
    s.sensor.manufacturerCode = manufacturer;
    std::strncpy(s.model, model, 39);
    std::strncpy(s.part, part, 39);
    std::strncpy(s.serial, serial, 39);
    return s;
}

class RecordingLink : public CommsLink
{
public:
    // Each entry is the method name, followed by a space and the arguments if there are any, such
    // as "Connect 0" or "SetSensor 6 10". Tests compare these texts, so a change of format breaks
    // them.
    std::vector<std::string> calls;
    // Calls whose name is in this set are not recorded (the reads of the applied settings).
    std::set<std::string> quiet { "CommBus", "CommPort", "CommBaud", "CommDetect",
        "CommDevLocation", "CommDevModelId", "CommDevPartNum", "CommDevSerialNum", "WxModelId",
        "WxPartNum", "WxSerialNum", "WxSensorId", "GetManufacturerName", "GetFunctionName",
        "IsSensorFunction", "IsTolvekSensor", "IsPortInRegistry", "GetNumSensors" };

    // Applied settings.
    int bus = 0, port = 0, baud = 0, detect = 2;
    T_IFN2KDEVICE applied;
    // Indexed by role, 0 to 7; role() and SetSensor() guard the range.
    std::array<T_IFN2KSENSOR, 8> roles {};
    std::array<bool, 2> logOn {};
    std::array<std::string, 2> logPath;

    // The bus.
    std::vector<T_IFN2KDEVICE> devices;
    // Handed out for whatever channel is asked; the channel is recorded but does not filter the
    // list.
    std::vector<T_IFN2KSENSOR> sensors;
    std::map<int, unsigned> abilities; // address -> role bits
    std::set<int> tolvek;
    std::set<int> connectedChannels;
    // What Connect() reports. When false, the channel is not added to connectedChannels.
    bool connectResult = true;
    // Read by index through GetNumSensors() and GetSensor(), independently of the sensors list
    // above.
    std::vector<T_2000SENSOR_DEF> table;
    // Keyed by source address and PGN.
    std::map<std::pair<int, uint32_t>, T_PGN> pgns;
    std::map<int, std::string> manufacturers { { 1211, "TOLVEK" } };
    std::map<std::pair<int, int>, std::string> functions;

    // Ports.
    std::vector<int> ports;
    std::set<int> registered;
    // Decides the outcome of StartWxDataStream(): 0 means the stream opened, anything else that it
    // failed. The default fails on every port, so a test that needs a working port replaces it.
    std::function<int(int port, int baud, bool request)> stream = [](int, int, bool) { return -2; };
    // 0 means that no port is open; the same goes for startedPort.
    int openPort = 0;
    int startedPort = 0;

    // Runs inside Connect (after recording), to reach the dialog mid-way.
    std::function<void()> onConnect;

    // Each override calls this before doing its work, so the record keeps the order of the calls
    // even when a callback makes further calls in between.
    void log(const std::string &name, const std::string &args = {})
    {
        if (!quiet.count(name))
            calls.push_back(args.empty() ? name : name + " " + args);
    }
    // Hands over the record and starts a new one, so a test can look at just the calls made since
    // the last take().
    std::vector<std::string> take()
    {
        auto out = std::move(calls);
        calls.clear();
        return out;
    }
    static std::string n(long long v) { return std::to_string(v); }

    // The comma operator records the call first and then yields the value; the other one-line
    // reads work the same way.
    int CommBus() override { return log("CommBus"), bus; }
    int CommPort() override { return log("CommPort"), port; }
    int CommBaud() override { return log("CommBaud"), baud; }
    int CommDetect() override { return log("CommDetect"), detect; }
    std::string CommDevLocation() override { return log("CommDevLocation"), applied.location; }
    std::string CommDevModelId() override { return log("CommDevModelId"), applied.model; }
    std::string CommDevPartNum() override { return log("CommDevPartNum"), applied.part; }
    std::string CommDevSerialNum() override { return log("CommDevSerialNum"), applied.serial; }
    std::string WxModelId(int r) override { return log("WxModelId"), role(r).model; }
    std::string WxPartNum(int r) override { return log("WxPartNum"), role(r).part; }
    std::string WxSerialNum(int r) override { return log("WxSerialNum"), role(r).serial; }
    // The claim is filled in even when the result is false. Source address 254 marks a role that
    // has no sensor.
    bool WxSensorId(int r, T_ADDRESSCLAIM_DATA &claim) override
    {
        log("WxSensorId");
        claim = role(r).sensor;
        return claim.sourceAddress != 254;
    }
    void SetCommBus(int v) override
    {
        log("SetCommBus", n(v));
        // Only 1 and 2 are kept and any other value reads back as 0, while the record shows what
        // was passed: SetCommBus(3) logs "SetCommBus 3" and leaves bus at 0. SetCommDetect() does
        // likewise.
        bus = v == 1 || v == 2 ? v : 0;
    }
    void SetCommBaud(int v) override { log("SetCommBaud", n(v)), baud = v; }
    void SetCommPort(int v) override { log("SetCommPort", n(v)), port = v; }
    void SetCommDetect(int v) override
    {
        log("SetCommDetect", n(v));
        detect = v == 1 || v == 2 ? v : 0;
    }
    void SetCommDevice(const T_IFN2KDEVICE &d) override
    {
        log("SetCommDevice", std::string(d.location) + "|" + d.serial);
        applied = d;
    }
    void SetSensor(int r, const T_IFN2KSENSOR &s) override
    {
        log("SetSensor", n(r) + " " + n(s.sensor.sourceAddress));
        // Address 254 clears the role to a default record, dropping the rest of what was passed. A
        // role outside 0 to 7 is recorded but changes nothing.
        if (r >= 0 && r < 8)
            roles[size_t(r)] = s.sensor.sourceAddress == 254 ? T_IFN2KSENSOR() : s;
    }
    void SetSourceSensor(int r) override { log("SetSourceSensor", n(r)); }
    void InitWxStation() override { log("InitWxStation"); }
    void SaveCommPreferences(int c, int r) override
    {
        log("SaveCommPreferences", n(c) + " " + n(r));
    }

    bool Connect(int channel) override
    {
        log("Connect", n(channel));
        // The callback runs before the channel counts as connected, so a first connection still
        // reads as not connected from inside it. connectResult is read afterwards, so the callback
        // can also decide the outcome.
        if (onConnect)
            onConnect();
        if (connectResult)
            connectedChannels.insert(channel);
        return connectResult;
    }
    bool Disconnect(int channel) override
    {
        log("Disconnect", n(channel));
        // A negative channel means all channels here, and in IsConnected() it asks whether any
        // channel is connected.
        if (channel < 0)
            connectedChannels.clear();
        else
            connectedChannels.erase(channel);
        return true;
    }
    bool IsConnected(int channel) override
    {
        log("IsConnected", n(channel));
        return channel < 0 ? !connectedChannels.empty() : connectedChannels.count(channel) > 0;
    }
    int FindCommDevice(
        const char *location, const char *model, const char *part, const char *serial) override
    {
        log("FindCommDevice", std::string(location) + "|" + serial);
        // All four texts must match, ignoring case. The result is the channel stored in the first
        // matching device, not its position in the table; -1 means no match.
        for (const auto &d : devices)
            if (!strcasecmp(d.location, location) && !strcasecmp(d.model, model)
                && !strcasecmp(d.part, part) && !strcasecmp(d.serial, serial))
                return d.channel;
        return -1;
    }
    int GetDevices(T_IFN2KDEVICE *out, int max) override
    {
        log("GetDevices");
        // Copies no more than the caller's array holds and returns the number copied: two devices
        // with a max of 1 give 1. GetSensors() limits its copy in the same way, whereas
        // FindSensors() returns the full count.
        const int count = std::min(int(devices.size()), max);
        std::copy_n(devices.begin(), count, out);
        return count;
    }
    int GetSensors(int channel, T_IFN2KSENSOR *out, int max) override
    {
        log("GetSensors", n(channel));
        const int count = std::min(int(sensors.size()), max);
        std::copy_n(sensors.begin(), count, out);
        return count;
    }
    int FindSensors(int channel) override
    {
        log("FindSensors", n(channel));
        return int(sensors.size());
    }
    void GetSensorFunctions(int channel) override { log("GetSensorFunctions", n(channel)); }
    bool IsSensorFunction(uint8_t address, int r) override
    {
        log("IsSensorFunction");
        const auto it = abilities.find(address);
        // The shift binds tighter than the mask. With bits 6 and 7 set the value is 192: role 6
        // gives 192 >> 6 = 3, whose low bit is 1, while role 0 gives 0. An address without an
        // entry can fill no role.
        return it != abilities.end() && (it->second >> r & 1u);
    }
    bool IsTolvekSensor(uint8_t address) override
    {
        log("IsTolvekSensor");
        return tolvek.count(address) > 0;
    }
    int GetNumSensors() override { return log("GetNumSensors"), int(table.size()); }
    void GetSensor(int index, T_2000SENSOR_DEF *record) override
    {
        log("GetSensor", n(index));
        if (!record)
            return;
        // Marks the record as empty first, so an index outside the table leaves address 254
        // behind; the other fields then keep what the caller had in them.
        record->sensor.sourceAddress = 254;
        if (index >= 0 && index < int(table.size()))
            *record = table[size_t(index)];
    }
    void GetPgnData(uint8_t address, uint32_t pgn, T_PGN *record) override
    {
        // Resetting the record keeps data from an earlier query from showing through when the pair
        // is not in the table.
        log("GetPgnData", n(address) + " " + n(pgn));
        *record = T_PGN();
        const auto it = pgns.find({ address, pgn });
        if (it != pgns.end())
            *record = it->second;
    }
    std::string GetManufacturerName(uint16_t code) override
    {
        log("GetManufacturerName");
        const auto it = manufacturers.find(code);
        return it == manufacturers.end() ? "unknown" : it->second;
    }
    std::string GetFunctionName(uint8_t c, uint8_t f) override
    {
        log("GetFunctionName");
        const auto it = functions.find({ c, f });
        return it == functions.end() ? "unknown" : it->second;
    }
    bool DefineMode(int mode) override { return log("DefineMode", n(mode)), true; }
    void EnablePassthru(bool on) override { log("EnablePassthru", n(on)); }

    int GetPorts(int *out) override
    {
        log("GetPorts");
        // There is no size argument, so the caller's array must have room for every entry in
        // ports.
        std::copy(ports.begin(), ports.end(), out);
        return int(ports.size());
    }
    int GetBauds(int *out, int max) override
    {
        log("GetBauds");
        static constexpr int kBauds[] = { 4800, 9600, 19200, 38400, 57600, 115200 };
        // The rates are given from the lowest up, so a max of 4 yields 4800 to 38400.
        const int count = std::min(6, max);
        std::copy_n(kBauds, count, out);
        return count;
    }
    int PortsInRegistry() override { return log("PortsInRegistry"), int(registered.size()); }
    bool IsPortInRegistry(int p) override
    {
        return log("IsPortInRegistry"), registered.count(p) > 0;
    }
    // The check for p > 0 is needed because openPort is 0 when nothing is open; without it port 0
    // would count as open.
    bool IsPortOpen(int p) override { return log("IsPortOpen", n(p)), p > 0 && p == openPort; }
    bool IsPortStarted(int p) override
    {
        return log("IsPortStarted", n(p)), p > 0 && p == startedPort;
    }
    int StartWxDataStream(int p, int b, bool request, int attempts) override
    {
        log("StartWxDataStream", n(p) + " " + n(b) + " " + n(request) + " " + n(attempts));
        const int result = stream(p, b, request);
        // A failed start also forgets a port that was open before. A port counts as started only
        // if the request flag was set too: success on port 5 without it gives openPort 5 and
        // startedPort 0. The number of attempts is only recorded.
        openPort = result == 0 ? p : 0;
        startedPort = result == 0 && request ? p : 0;
        return result;
    }
    void StopWxDataStream() override
    {
        log("StopWxDataStream");
        openPort = startedPort = 0;
    }
    void LoadEnables(int set) override { log("LoadEnables", n(set)); }
    void WaitTransmit(int ms) override { log("WaitTransmit", n(ms)); }
    void EnableTransmission(bool on) override { log("EnableTransmission", n(on)); }

    // The path is joined into the record, so it must not be null, even when switching a log off.
    bool EnableLogging(int kind, bool on, const char *path) override
    {
        log("EnableLogging", n(kind) + " " + n(on) + " " + path);
        // The settings are stored before the result is known, so a log that could not be written
        // still reads back as switched on with its path. Kinds other than 0 and 1 are only
        // recorded.
        if (kind == 0 || kind == 1) {
            logOn[size_t(kind)] = on;
            logPath[size_t(kind)] = path;
        }
        return !on || logWritable;
    }
    // Set to false to make switching a log on fail; switching one off still succeeds.
    bool logWritable = true;
    void GetLogSettings(int kind, bool &on, std::string &path) override
    {
        log("GetLogSettings", n(kind));
        // An unknown kind reads as off with an empty path, so the caller's variables are set in
        // every case.
        on = (kind == 0 || kind == 1) && logOn[size_t(kind)];
        path = kind == 0 || kind == 1 ? logPath[size_t(kind)] : std::string();
    }
    void SaveLogPreferences(int c) override { log("SaveLogPreferences", n(c)); }

private:
    // Gives the reads a valid record for any role number. The fallback is shared and reset on
    // every call, so nothing written through an earlier reference remains in it.
    T_IFN2KSENSOR &role(int r)
    {
        static T_IFN2KSENSOR none;
        none = T_IFN2KSENSOR();
        return r >= 0 && r < 8 ? roles[size_t(r)] : none;
    }
};

// Receives the dialogs' notices in order.
class RecordingHost
{
public:
    struct Notice
    {
        // The broadcast message's wParam.
        uintptr_t code;
        intptr_t lParam;
    };
    std::vector<Notice> notices;
    std::vector<uintptr_t> codes() const
    {
        std::vector<uintptr_t> out;
        for (const auto &n : notices)
            out.push_back(n.code);
        return out;
    }
    // Optional reaction, run when a notice arrives (synchronously for sent ones).
    std::function<void(uintptr_t code)> onNotice;
    // Messages other than WM_BROADCAST_MSG are ignored. The handler captures this and uses the
    // members above, so the target is declared after them and is destroyed first.
    platform::MessageTarget target { [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        if (message == WM_BROADCAST_MSG) {
            notices.push_back({ wParam, lParam });
            if (onNotice)
                onNotice(wParam);
        }
        return intptr_t(0);
    } };
};

} // namespace commstest
