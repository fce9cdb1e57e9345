#pragma once

// Records that the station library fills and hands to its client, through n2kCallback or its
// exported operations. Layouts are fixed: clients copy several of them as blocks of bytes.

#include <array>
#include <cstdint>
#include <string>

#include "gateway/n2kgateway.h"
#include "station2000/n2kaddressclaim.h"

inline constexpr int NO_DATA_VALUE = 888888;
inline constexpr double NO_DATA_DOUBLE = 888888.0;
inline constexpr int NO_ADDRESS = 254;

// A value with its extremes and the time it arrived (seconds since 1970).
struct T_N2KDDATA
{
    double value = NO_DATA_DOUBLE;
    double high = 999999.0;
    double low = -999999.0;
    uint32_t time = 0;
};

struct T_N2KIDATA
{
    int32_t value = NO_DATA_VALUE;
    int32_t high = 999999;
    int32_t low = -999999;
    uint32_t time = 0;
};

struct T_N2KDSOLODATA
{
    double value = NO_DATA_DOUBLE;
    uint32_t time = 0;
};

struct T_N2KISOLODATA
{
    int32_t value = NO_DATA_VALUE;
    uint32_t time = 0;
};

struct T_N2KHEATERDATA
{
    int32_t first = 999999;
    int32_t second = 999999;
    uint32_t flag = 0;
};

// Product information of PGN 126996 of the last node that sent it.
struct T_N2KPRODUCTINFO
{
    uint8_t sourceAddress = NO_ADDRESS;
    uint16_t databaseVersion = 0;
    uint16_t productCode = 0;
    char modelId[35] = {};
    char softwareVersion[35] = {};
    char modelVersion[35] = {};
    char modelSerialCode[35] = {};
    uint8_t certificationLevel = 0;
    uint8_t loadEquivalency = 0;
};

// Configuration information of PGN 126998.
struct T_N2KINFOCONFIG
{
    uint8_t sourceAddress = NO_ADDRESS;
    char installation1[71] = {};
    char installation2[71] = {};
    char manufacturerInfo[71] = {};
};

// One ISO acknowledgement (PGN 59392).
struct T_N2KBUSACK
{
    uint8_t sourceAddress = NO_ADDRESS;
    uint32_t pgn = 0;
    uint8_t groupFunction = 0;
    uint8_t control = 0; // 0 ack, 1 nak, 2 access denied, 3 address busy
};

// Which kinds of PGN one node was seen to send.
struct T_N2KPGNFLAGS
{
    int32_t sourceAddress = -1; // -1: entry free
    uint32_t kindBits = 0;
};
inline constexpr int N2K_PGNFLAGS_COUNT = 50;
using T_N2KPGNFLAGS_TABLE = std::array<T_N2KPGNFLAGS, N2K_PGNFLAGS_COUNT>;

// Kind bits of T_N2KPGNFLAGS.
enum : uint32_t {
    PGNKIND_ATTITUDE = 0x001,
    PGNKIND_BOOTSTATE = 0x002,
    PGNKIND_COMPASS = 0x004,
    PGNKIND_GPS = 0x008,
    PGNKIND_WATERDEPTH = 0x010,
    PGNKIND_WATERSPEED = 0x020,
    PGNKIND_WATERTEMP = 0x040,
    PGNKIND_WEATHER = 0x080,
    PGNKIND_WIND = 0x100,
};

// Attitude offsets (whole degrees) or temperature offsets per instance (0.001 degrees C).
struct T_N2KOFFSETS
{
    uint32_t validBits = 0;
    int32_t value[3] = {};
};

struct T_N2KWATERDEPTH
{
    enum : uint32_t { DepthValid = 0x1, OffsetValid = 0x2 };
    uint32_t validBits = 0;
    uint8_t sequenceId = 255;
    double depthFeet = NO_DATA_DOUBLE;
    double depthMetres = NO_DATA_DOUBLE; // below the transducer, plus the offset when it came
    double offsetMetres = NO_DATA_DOUBLE;
    uint8_t reserved[8] = {};
};

// Compass calibration reply; 999999 marks a field the message did not carry.
struct T_N2KCOMPASSCAL
{
    int32_t state = 0;
    int32_t failureReason = 0;
    int32_t gain1 = 0;
    int32_t gain2 = 0;
    int32_t gain3 = 0;
    int32_t linear1 = 0;
    int32_t linear2 = 0;
    int32_t linear3 = 0;
    int32_t angular = 0;
    int32_t dampPitchRoll = 0;
    int32_t dampRateGyro = 0;
    int32_t statusByte = 0;
};
static_assert(sizeof(T_N2KCOMPASSCAL) == 48);

// Versions reported by a boot-loader job, per region 1..4.
struct T_N2KBOOTINFO
{
    uint32_t firstVersion[4] = {};
    uint32_t secondVersion[4] = {};
    uint32_t imageId[4] = {};
};
static_assert(sizeof(T_N2KBOOTINFO) == 48);

struct T_N2KPGNENABLE
{
    uint32_t pgn = 0;
    int8_t settingA = 0;
    uint8_t settingB = 0;
    uint32_t settingC = 0;
    uint32_t settingD = 0;
    int8_t settingE = 0;
};
static_assert(sizeof(T_N2KPGNENABLE) == 20);

struct T_N2KPGNENABLES
{
    T_N2KPGNENABLE entry[130] = {};
};
static_assert(sizeof(T_N2KPGNENABLES) == 2600);

struct T_N2KOPTIONS
{
    enum : uint32_t { TrueWindValid = 0x1, GnssModeValid = 0x2, DgnssModeValid = 0x4 };
    uint32_t validBits = 0;
    int32_t trueWindOption = 0;
    int32_t gnssMode = 0;
    int32_t dgnssMode = 0;
    int32_t reserved[2] = {};
};
static_assert(sizeof(T_N2KOPTIONS) == 24);

struct T_N2KSPEEDCAL
{
    uint32_t pairCount = 0;
    uint32_t alignment = 0;
    double frequency[30] = {};
    double speed[30] = {};
};
static_assert(sizeof(T_N2KSPEEDCAL) == 488);

struct T_N2KSPEEDPULSE
{
    uint8_t sequence = 0;
    double first = 0.0;
    uint32_t second = 0;
};
static_assert(sizeof(T_N2KSPEEDPULSE) == 24);

// One power-on self-test result byte per test number; 0xFF = no result.
struct T_N2KPOSTRESULT
{
    uint8_t result[30] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF };
};
static_assert(sizeof(T_N2KPOSTRESULT) == 30);

// PGN lists of NotifyPgnListRx/Tx: ended by a 0 entry unless full.
inline constexpr int N2K_PGNLIST_SIZE = 100;
using T_N2KPGNLIST = std::array<uint32_t, N2K_PGNLIST_SIZE>;

struct T_TOLPRODUCT_FIRMWARE_VERSION
{
    char first[40] = {};
    char second[40] = {};
};

struct T_TOLPRODUCT_VALID
{
    uint32_t validBits = 0;
    uint32_t firmwareEntryBits[4] = {};
};

// Valid bits of T_TOLPRODUCT_INFO.
enum : uint32_t {
    TOLVALID_ADDRESS = 0x1,
    TOLVALID_DATABASE_VERSION = 0x2,
    TOLVALID_PRODUCT_CODE = 0x4,
    TOLVALID_PART_NUMBER = 0x8,
    TOLVALID_SOFTWARE_VERSION = 0x10,
    TOLVALID_MODEL_WORD2 = 0x20,
    TOLVALID_MODEL_WORD3 = 0x40,
    TOLVALID_SOFTWARE_WORD_A = 0x80,
    TOLVALID_SERIAL_CODE = 0x100,
    TOLVALID_SOFTWARE_WORD_B = 0x200,
    TOLVALID_MODEL_ID = 0x400,
    TOLVALID_MODEL_VERSION = 0x800,
    TOLVALID_RESERVED_TEXT = 0x1000,
};

struct T_TOLPRODUCT_INFO
{
    uint32_t validBits = 0;
    uint32_t firmwareEntryBits[4] = {};
    uint8_t sourceAddress = NO_ADDRESS;
    uint32_t databaseVersion = 0;
    uint32_t productCode = 0;
    uint32_t reserved = 0;
    char partNumber[40] = {};
    char softwareVersion[40] = {};
    char modelWord2[40] = {};
    T_TOLPRODUCT_FIRMWARE_VERSION firmware[4] = {};
    char serialCode[40] = {};
    char modelWord3[40] = {};
    char softwareWordA[40] = {};
    char softwareWordB[40] = {};
    char modelId[40] = {};
    char modelVersion[40] = {};
    char reservedText[40] = {};
};

// Result of the PGN help lookup.
struct PGN_HELP_T
{
    uint32_t pgn = 0;
    uint8_t subId = 255;
    uint32_t size = 0;
    bool singleFrame = false;
    std::string title;
    std::string text;
};

// Compass calibration command: -1 queries the status; 0..5 are sent to the sensor (2 to 4 pass
// through unnamed).
enum T_ENUM_COMPASSCALCMDS : int {
    COMPASSCAL_QUERY = -1,
    COMPASSCAL_STOP = 0,
    COMPASSCAL_START = 1,
    COMPASSCAL_DEFAULTS = 5,
};

// One sensor-role entry: a node and the roles it holds (bit 1 << role, 0x100 current sensor).
struct T_N2KROLEENTRY
{
    T_ADDRESSCLAIM_DATA sensor;
    uint32_t roleBits = 0;
};

// One entry of the receive sensor filter.
struct T_N2KSENSORFILTER
{
    int32_t channel = 0;
    T_ADDRESSCLAIM_DATA sensor = { 0, 0, 0, 0, 0, 0, 0, 0, 0 };
};

// The newest message copied for pass-through.
struct T_N2KPASSTHRU
{
    uint32_t id = 0;
    uint32_t pgn = 0;
    uint8_t data[300] = {};
    uint32_t length = 0;
    uint32_t tickCount = 0;
};

// The hardware block of one gateway channel, copied whole by GetChannelProp (property 6).
#pragma pack(push, 1)
struct T_DEVICE_PROPBLOCK
{
    int32_t hardwareNumber1 = 0;
    int32_t hardwareNumber2 = 0;
    int32_t hardwareNumber3 = 0;
    char versionA[50] = {}; // the hardware versions before their first "/"
    char versionB[50] = {}; // and after it
    char hardwareText[20] = {};
    T_ADDRESSCLAIM_DATA addressClaim; // the gateway's own
    T_N2KGATEWAYPRODUCTINFO productInfo; // the gateway's own
    uint8_t reserved[2] = {};
};
#pragma pack(pop)
static_assert(sizeof(T_DEVICE_PROPBLOCK) == 288);

// One gateway channel as a driver describes it.
struct T_DEVICE_PROP
{
    int32_t value1 = 0;
    int32_t value3 = 0;
    int32_t value6 = 0;
    int32_t value2 = 0;
    char text9[50] = {};
    int32_t value14 = 0;
    int32_t value4 = 0;
    int32_t value5 = 0;
    char part[30] = {};
    char serial[30] = {};
    char versions[20] = {};
    char hardwareText[20] = {};
    char driverVersion[20] = {};
    char location[50] = {}; // the COM port
    char manufacturer[100] = {};
    char model[100] = {};
    T_DEVICE_PROPBLOCK block;
    char libraryVersions[20] = {};
    int32_t channel = -1; // within its driver; -1 in an empty record
};
