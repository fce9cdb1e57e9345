#pragma once

#include "platform/messages.h"

#include <cstdint>

// The program's own window messages between the main window, the setup sheet and the
// communications dialog.
inline constexpr uint32_t WM_APP = platform::kAppMessage;
inline constexpr uint32_t WM_MEASUREDDATA_MSG = WM_APP + 100;
inline constexpr uint32_t WM_OFFSET_MSG = WM_APP + 101;
inline constexpr uint32_t WM_SPEED_MSG = WM_APP + 102;
inline constexpr uint32_t WM_INFO_MSG = WM_APP + 103;
inline constexpr uint32_t WM_SIMULATE_MSG = WM_APP + 105;
inline constexpr uint32_t WM_BROADCAST_MSG = WM_APP + 106;
inline constexpr uint32_t WM_ENABLE_MSG = WM_APP + 107;
inline constexpr uint32_t WM_PROGRAM_MSG = WM_APP + 108;
inline constexpr uint32_t WM_PASSTHRU_MSG = WM_APP + 109;

// wParam codes of the measured-data, offset, speed, information, enable and program messages.
// Measured data: lParam -> double, pitch and roll in degrees, depth in feet, water temperature in
// degrees Celsius.
enum MeasuredDataCode : uintptr_t { MdPitch = 1, MdRoll = 2, MdDepth = 3, MdWaterTemp = 4 };
enum OffsetCode : uintptr_t { OfAttitude = 1, OfDepth = 2, OfTemperature = 3 };
enum SpeedCode : uintptr_t { SpSog = 2, SpWaterSpeed = 3, SpSpeedCal = 4, SpSpeedPulse = 5 };
enum InfoCode : uintptr_t {
    InVersion = 1,
    InModel = 2,
    InIdentity = 3,
    InPOST = 4,
    InOptions = 5,
    InAltitude = 6,
    InCompassCal = 7,
    InFormatApp = 8,
    InFormatEE = 9
};
enum EnableCode : uintptr_t { EnTable = 1 };
enum ProgramCode : uintptr_t { PrProgress = 1, PrDone = 2, PrInfo = 3 };
enum PassthruCode : uintptr_t { PtNotice = 1 };

// Broadcast codes (wParam of WM_BROADCAST_MSG).
enum BroadcastCode : uintptr_t {
    BcEnableSentences = 1,
    BcSensorNames = 2,
    BcEnablingBusy = 7,
    BcFlashStarted = 8,
    BcFlashDone = 9,
    BcAbortFlash = 10,
    BcChangesCancelled = 11,
    BcApplyingChanges = 12,
    BcResetRecords = 13,
    // The communications dialog searches for ports, gateway devices or sensors, and is done.
    BcSearchStarts = 14,
    BcSearchEnds = 15,
    BcNmea2000Chosen = 16,
    BcNmea0183Chosen = 17,
    // The port restart that notice 12 announced on its own (not inside an Apply or a Cancel) is
    // over and nothing was applied: what was cleared of the sensor may be asked for again.
    BcConnectionRestored = 18
};

// Records that the replies point at, laid out as the pages read them (little-endian).
#pragma pack(push, 1)
struct ReplyAttitudeOffsets // WM_OFFSET_MSG 1
{
    int32_t offset[3] = { 999999, 999999, 999999 };
};
static_assert(sizeof(ReplyAttitudeOffsets) == 12);

struct ReplyTemperatureOffsets // WM_OFFSET_MSG 3
{
    int32_t flags = 0;
    struct Slot
    {
        int32_t value = 0;
        int32_t unused = 0;
    } slot[3];
};
static_assert(sizeof(ReplyTemperatureOffsets) == 28);

struct ReplyWaterSpeed // WM_SPEED_MSG 3
{
    uint8_t sequenceId = 0;
    uint8_t zero[7] = {};
    double knots = 0.0;
};
static_assert(sizeof(ReplyWaterSpeed) == 16);

inline constexpr int kReplyTextBytes = 40;
struct ReplyVersion // WM_INFO_MSG 1
{
    int32_t reserved = 0;
    int32_t pairValid[4] = {};
    int32_t clearedFlag = 0;
    int32_t item0 = 0;
    char text[3][kReplyTextBytes] = {};
    char pairs[4][2][kReplyTextBytes] = {};
};
static_assert(sizeof(ReplyVersion) == 468);

struct ReplyModel // WM_INFO_MSG 2
{
    uint8_t valid = 0;
    char model[kReplyTextBytes] = {};
    char userName[260] = {};
};

struct ReplyIdentity // WM_INFO_MSG 3
{
    int32_t flags = 0;
    uint8_t valid = 0;
    char text[3][kReplyTextBytes] = {};
};

struct ReplyAltitude // WM_INFO_MSG 6
{
    int32_t altitude = 0;
    int32_t use2d = 0;
    int32_t pressureSetting = 0;
};
static_assert(sizeof(ReplyAltitude) == 12);

struct ReplyProgress // WM_PROGRAM_MSG 1
{
    double percent = 0.0;
    int32_t result = 0;
};
static_assert(sizeof(ReplyProgress) == 12);

struct ReplyBootInfo // WM_PROGRAM_MSG 3
{
    int32_t result = 0;
    uint8_t info[48] = {};
};
static_assert(sizeof(ReplyBootInfo) == 52);
#pragma pack(pop)

// lParam of WM_PASSTHRU_MSG: the PGN and the sender's address in one word.
constexpr intptr_t PassthruParam(uint32_t pgn, uint32_t source)
{
    return static_cast<intptr_t>((static_cast<uint64_t>(pgn) << 8) | (source & 0xFF));
}
