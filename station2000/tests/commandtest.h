#pragma once

// A station with every role assigned and the recording gateway as its connected channel; the
// sensor at the current role's address can be made to answer the access-level exchange.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "station2000/tests/decodertest.h"
#include "station2000/tests/recordinggateway.h"

class Cn2kWxAccessLevelTestAccess
{
public:
    static void setTickMs(Cn2kWxAccessLevel &level, int ms) { level.m_tickMs = ms; }
};

// "00 02 FA 01" -> bytes.
inline std::vector<uint8_t> hex(const char *text)
{
    std::vector<uint8_t> out;
    unsigned v = 0;
    int n = 0;
    while (std::sscanf(text, " %2x%n", &v, &n) == 1) {
        out.push_back(uint8_t(v));
        text += n;
    }
    return out;
}

inline std::string hexText(const std::vector<uint8_t> &bytes)
{
    std::string s;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", v);
        s += b;
    }
    return s;
}

// What the simulated sensor does with the access-level exchange.
struct SensorBehaviour
{
    bool answerSeed = true;
    uint32_t seed = 0x12345678;
    uint8_t level = 0;
    bool acknowledge = true;
    uint8_t pgnError = 0;
    uint8_t parameterErrors = 0; // the first parameter-error byte
    bool shortAcknowledge = false; // 4 bytes: no error byte
    uint32_t keyTweak = 0; // non-zero: the sensor expects another key
    uint32_t levelOneCode = Cn2kWxAccessLevel::DefaultCode(1);
};

// Frames from the sensor to the station.
inline std::vector<uint8_t> seedAnswer(uint8_t level, uint32_t seed)
{
    return { 0xBB, 0x9C, 0x01, level, uint8_t(seed), uint8_t(seed >> 8), uint8_t(seed >> 16),
        uint8_t(seed >> 24) };
}

inline std::vector<uint8_t> groupAck(
    uint32_t pgn, uint8_t pgnError, uint8_t count, std::vector<uint8_t> parameterBytes)
{
    std::vector<uint8_t> f
        = { 0x02, uint8_t(pgn), uint8_t(pgn >> 8), uint8_t(pgn >> 16), pgnError, count };
    f.insert(f.end(), parameterBytes.begin(), parameterBytes.end());
    return f;
}

template <class Base = ::testing::Test> class CommandFixture : public DecoderFixture<Base>
{
protected:
    using DecoderFixture<Base>::station;
    using DecoderFixture<Base>::access;
    using DecoderFixture<Base>::d;

    void SetUp() override
    {
        DecoderFixture<Base>::SetUp();
        // After Init, which resets the connection.
        plug = std::make_unique<PluggedGateway>(d, gateway);
        Cn2kWxAccessLevelTestAccess::setTickMs(*d.accessLevel, 1);
        gateway.onTransmit = [this](const SentFrame &f) { answer(f); };
    }

    // The gateway confirms every frame at once; the sensor answers the access level.
    void answer(const SentFrame &f)
    {
        station.TxNotify(PluggedGateway::Handle);
        if (onFrame)
            onFrame(f);
        if (f.pgn != 126208 || f.data.size() < 4 || f.destination != RoleNodes::Current)
            return;
        const uint32_t pgn = f.data[1] | f.data[2] << 8 | f.data[3] << 16;
        if (pgn != 65287)
            return;
        if (f.data[0] == 0 && sensor.answerSeed) {
            access.decode(65287, RoleNodes::Current, seedAnswer(sensor.level, sensor.seed));
        } else if (f.data[0] == 1 && f.data.size() >= 20 && sensor.acknowledge) {
            const uint8_t level = f.data[14];
            const uint32_t key
                = f.data[16] | f.data[17] << 8 | f.data[18] << 16 | uint32_t(f.data[19]) << 24;
            const uint32_t wanted
                = level == 5 ? Cn2kWxAccessLevel::MakeKey(sensor.seed) : sensor.levelOneCode;
            const bool good = key == (wanted ^ sensor.keyTweak);
            auto ack
                = groupAck(65287, good ? sensor.pgnError : 1, 5, { sensor.parameterErrors, 0, 0 });
            if (sensor.shortAcknowledge)
                ack.resize(4);
            access.decode(126208, RoleNodes::Current, ack);
        }
    }

    // The frames sent, leaving out the access-level exchange.
    std::vector<SentFrame> commands() const
    {
        std::vector<SentFrame> out;
        for (const SentFrame &f : gateway.sent) {
            const bool accessLevel = f.pgn == 126208 && f.data.size() >= 4 && f.data[1] == 0x07
                && f.data[2] == 0xFF && f.data[3] == 0x00;
            if (!accessLevel)
                out.push_back(f);
        }
        return out;
    }
    // Access-level frames sent: function 0 seed requests, 1 level commands.
    int accessLevelFrames(uint8_t function) const
    {
        return int(std::count_if(gateway.sent.begin(), gateway.sent.end(), [&](const SentFrame &f) {
            return f.pgn == 126208 && f.data.size() >= 4 && f.data[0] == function
                && f.data[1] == 0x07 && f.data[2] == 0xFF && f.data[3] == 0x00;
        }));
    }

    T_ADDRESSCLAIM_DATA current = RoleNodes::node(RoleNodes::Current);
    SensorBehaviour sensor;
    std::function<void(const SentFrame &)> onFrame;
    RecordingGateway gateway;
    std::unique_ptr<PluggedGateway> plug;
};

// Timers and message queues of the calling thread need a Qt application.
class ApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { m_scope = std::make_unique<platform::ApplicationScope>(); }
    void TearDown() override { m_scope.reset(); }

private:
    std::unique_ptr<platform::ApplicationScope> m_scope;
};
