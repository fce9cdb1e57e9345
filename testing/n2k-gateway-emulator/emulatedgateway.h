#pragma once

#include "emulatedgatewaytexts.h"
#include "gatewaylink/gatewayprotocol.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace n2kemu {

using gatewaylink::Command;
using gatewaylink::N2kMessage;
using gatewaylink::ResponsePart;

// The error statuses the emulated gateway answers with.
constexpr int32_t kErrorParameter = -1096; // malformed or out-of-range command data
constexpr int32_t kErrorListFull = -990;
constexpr int32_t kErrorReadOnly = -1193;

// The gateway's own settings and what it reports about itself.
struct GatewayState
{
    uint16_t operatingMode = 1; // 1 normal (receive list), 2 receive all
    struct ReceiveEntry
    {
        uint32_t pgn = 0;
        uint32_t mask = 0xFFFFFFFE;
    };
    struct TransmitEntry
    {
        uint32_t pgn = 0;
        uint32_t rate = 0;
        uint32_t timeout = 0;
        uint8_t priority = 6;
    };
    std::vector<ReceiveEntry> receiveList;
    std::vector<TransmitEntry> transmitList;
    bool listsActivated = false;

    uint8_t preferredAddress = 0;
    uint8_t previousAddress = 0;
    uint8_t address = 0; // current; 252 while it cannot claim
    bool claimed = false;
    gatewaylink::N2kName name;

    std::array<std::string, 3> configTexts = { "", "", "NMEA 2000 gateway emulator" };
    std::array<uint8_t, 2> portOptions = { 0, 0 };
    uint8_t canBitRateIndex = 5; // 250 kbit/s
    uint8_t serialBaudIndex = 7; // 115200
    std::array<uint32_t, 2> sessionBauds = { 115200, 250000 };
    std::array<uint32_t, 2> storedBauds = { 115200, 250000 };
    uint32_t totalTime = 0;
    int restarts = 0;
    int commits = 0;
};

// Identity that does not change.
struct GatewayIdentity
{
    uint16_t model = 0x000E;
    uint32_t serial = kGatewaySerialNumber;
    uint16_t firmwareVersion = 2650; // x1000
    uint16_t n2kVersion = 2100;
    uint16_t productCode = 1482;
    uint8_t certificationLevel = 1;
    uint8_t loadEquivalency = 1;
    std::string modelId = kGatewayModelId;
    std::string softwareVersion = "2.650, 2.0";
    std::string modelVersion = kGatewayPartNumber;
    std::string serialCode = kGatewaySerialCode;
    // Hardware information, our own layout.
    uint32_t number1 = 0x7E1A;
    uint32_t number2 = 3;
    uint32_t number3 = 2;
    uint32_t versionB = 201; // x100
    uint32_t versionC = 2650; // x1000
    uint32_t hardwareD = 120; // x100
};

// The gateway's answers to commands, and its filters between the bus and the PC. Pure: no I/O,
// no clock; the emulator drives it from its one thread.
class EmulatedGateway
{
public:
    enum class Effect { None, Restart, Claim };

    explicit EmulatedGateway(GatewayIdentity identity = {});

    // The responses to one command, in order, and what the command sets going.
    std::vector<ResponsePart> handle(const Command &command, Effect &effect);
    // The unsolicited status after a (re)start.
    ResponsePart startupStatus() const;
    ResponsePart negativeAck(int32_t error) const;

    // A message from the bus goes up to the PC: everything in receive-all mode, else what is on
    // the receive list.
    bool passesToPc(uint32_t pgn) const;
    // A message from the PC goes onto the bus only when its PGN is on the transmit list.
    bool mayTransmit(uint32_t pgn) const;

    // Address claiming against the addresses the other nodes hold.
    void claim(const std::function<bool(uint8_t)> &taken, bool never);
    // Back to the settings a restart leaves.
    void restart();
    void restoreDefaults(uint8_t which);

    const GatewayState &state() const { return m_state; }
    GatewayState &state() { return m_state; }
    const GatewayIdentity &identity() const { return m_identity; }

    static std::vector<uint32_t> defaultReceivePgns();
    static std::vector<uint32_t> defaultTransmitPgns();

private:
    ResponsePart part(
        uint8_t commandId, uint8_t sequence, std::vector<uint8_t> data, int32_t error = 0) const;
    ResponsePart addressClaimResponse() const;

    GatewayIdentity m_identity;
    GatewayState m_state;
};

} // namespace n2kemu
