#pragma once

// Reaches the station's decoders and records without a gateway.

#include <bitset>
#include <cstdint>
#include <vector>

#include "station2000/n2kwxstationdata.h"
#include "station2000/n2kwxstationdata_p.h"
#include "station2000/tests/framebuilder.h"

class Cn2kWxStationDataTestAccess
{
public:
    explicit Cn2kWxStationDataTestAccess(Cn2kWxStationData &station)
        : s(station)
        , d(*station.d)
    {
    }

    bool decode(uint32_t pgn, uint8_t source, const Frame &frame)
    {
        return s.DecodePgn(pgn, source, frame.data().data(), frame.length());
    }
    bool decode(uint32_t pgn, uint8_t source, const std::vector<uint8_t> &bytes)
    {
        return s.DecodePgn(pgn, source, bytes.data(), int(bytes.size()));
    }

    void parse(uint32_t id, const Frame &frame)
    {
        s.ParsePgn(id, frame.length(), frame.data().data());
    }
    void parse(uint32_t id, const uint8_t *data, int length) { s.ParsePgn(id, length, data); }
    bool accept(uint32_t pgn, uint8_t source) const { return s.AcceptPgn(pgn, source); }

    // The events signalled since the last call, consumed.
    std::bitset<StationEventCount> takeSignals();

    // Calls the client's operation of the event, as the notify thread does.
    void serve(StationEvent event, n2kCallback &cb) { d.serve(event, cb); }

    Cn2kWxAddress &addressTable() { return *d.addressTable; }
    // Ends the gateway thread and drops its events, as if they could not be made.
    void dropGatewayEvents() { s.CleanGatewayThread(); }
    Cn2kWxStationDataPrivate &priv() { return d; }
    void loadAccessCodes() { s.LoadAccessCodes(); }

private:
    Cn2kWxStationData &s;
    Cn2kWxStationDataPrivate &d;
};

// A station with one node for each role, ready to decode.
struct RoleNodes
{
    static constexpr uint8_t Attitude = 10, Compass = 11, Gps = 12, WaterDepth = 13,
                             WaterSpeed = 14, WaterTemp = 15, Weather = 16, Wind = 17, Current = 18,
                             Stranger = 99;
    static T_ADDRESSCLAIM_DATA node(uint8_t address)
    {
        T_ADDRESSCLAIM_DATA n;
        n.sourceAddress = address;
        n.uniqueNumber = 1000u + address;
        n.manufacturerCode = 1211;
        n.deviceFunction = 130;
        n.deviceClass = 85;
        n.industryGroup = 4;
        return n;
    }
    static void assign(Cn2kWxStationData &station)
    {
        const uint8_t addresses[]
            = { Attitude, Compass, Gps, WaterDepth, WaterSpeed, WaterTemp, Weather, Wind };
        for (int role = 0; role < 8; ++role) {
            const T_ADDRESSCLAIM_DATA n = node(addresses[role]);
            station.SetSensor(&n, role);
        }
        const T_ADDRESSCLAIM_DATA current = node(Current);
        station.SetSensor(&current, -1);
    }
};
