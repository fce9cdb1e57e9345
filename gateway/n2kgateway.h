#pragma once

// The gateway driver plug-in interface. A driver library exports `Create_n2kGateway` by name
// (extern "C"); the station library drives the returned object only through the virtual
// operations of Cn2kGateway, in the fixed slot order below, and deletes it through the virtual
// destructor after `n2kFree`.

#include <cstdint>

namespace platform {
class Event;
class MessageTarget;
} // namespace platform

// Status codes: 0 or negative, in bands per origin.
enum T_ENUM_GATEWAYERRORS : int {
    N2KERR_NONE = 0,

    N2KERR_UNKNOWN_LIBRARY = -999,
    N2KERR_INVALID_LIBRARY_POINTER = -998,
    N2KERR_INVALID_INTERFACE_HANDLE = -997,
    N2KERR_LIBRARY_FUNCTION = -996,
    N2KERR_INTERNAL_LIBRARY = -995,
    N2KERR_REGISTRY = -993,
    N2KERR_LIBRARY_VERSION = -992,
    N2KERR_LIBRARY_MEMORY = -991,
    N2KERR_LIBRARY_NOT_INITIALIZED = -990,
    N2KERR_LIBRARY_MISSING = -989,
    N2KERR_NOT_IMPLEMENTED = -988,

    N2KERR_COMM_UNKNOWN = -799,
    N2KERR_PORT_IN_USE = -798,
    N2KERR_PORT_CLOSED = -797,
    N2KERR_INVALID_PORT = -796,
    N2KERR_PORT_NOT_AVAILABLE = -795,
    N2KERR_PORT_OPEN_FAILED = -794,
    N2KERR_PORT_CLOSE_FAILED = -793,
    N2KERR_PORT_SETUP = -792,
    N2KERR_INVALID_BAUD = -791,
    N2KERR_INVALID_RESPONSE = -790,
    N2KERR_TX_QUEUE_FULL = -789,
    N2KERR_TX_ERROR = -788,
    N2KERR_RX_PGN_NOT_LISTED = -787,
    N2KERR_RX_OVERFLOW = -786,
    N2KERR_RX_FRAME_ERROR = -785,
    N2KERR_RX_BUFFER_TOO_SMALL = -784,
    N2KERR_RX_EMPTY = -783,

    N2KERR_DRIVER_UNKNOWN = -599,
    N2KERR_DRIVER_MISSING = -598,
    N2KERR_DRIVER_FAILURE = -597,
    N2KERR_DRIVER_INTERNAL = -596,
    N2KERR_HARDWARE = -595,
    N2KERR_ACCESS = -594,

    N2KERR_N2K_UNKNOWN = -399,
    N2KERR_ADDRESS_CLAIM = -398,
    N2KERR_TX_PGN_NOT_LISTED = -397,
    N2KERR_INVALID_TX_RATE = -396,
    N2KERR_INVALID_TIMEOUT = -395,
    N2KERR_INVALID_PGN_LIST = -394,
    N2KERR_PGN_LIST_FULL = -393,
    N2KERR_PGN_LIST_EMPTY = -392,
    N2KERR_PGN_INVALID = -391,

    N2KERR_GATEWAY_UNKNOWN = -199,
    N2KERR_INVALID_FILE_NAME = -198,
    N2KERR_FILE_OPEN = -197,
    N2KERR_FILE_WRITE = -196,
    N2KERR_MEMORY = -195,
    N2KERR_NO_ROOM = -194,
    N2KERR_INVALID_REQUEST = -193,
    N2KERR_INVALID_MODE = -192,
    N2KERR_INVALID_HANDLE = -191,
    N2KERR_NO_HANDLES = -190,
    N2KERR_TIMEOUT = -189,
    N2KERR_NO_CHANNEL = -188,
    N2KERR_CHANNEL_NOT_FOUND = -187,
    N2KERR_SIZE_TOO_SMALL = -186,
    N2KERR_PARAMETER = -185,
};

// Notification bits of the notify and callback masks and of the pending word.
enum T_ENUM_GATEWAYEVENTS : int {
    GW_EVENT_RX = 1,
    GW_EVENT_TX = 2,
    GW_EVENT_ERROR = 4,
    GW_EVENT_STATUS = 8,
    GW_EVENT_ADDRESS = 16,
    GW_EVENT_LOG = 32,
    GW_EVENT_N2KERROR = 64,
};
// What a driver keeps of a notification mask (64 is never kept).
inline constexpr int GW_EVENT_MASK_KEPT = 0x3F;

// Posted to the window given to n2kSetNotify: wParam the channel's handle, lParam 1 received,
// 2 transmitted, 3 error.
inline constexpr unsigned WM_N2KGATEWAY = 0x43E0;

enum T_ENUM_GATEWAYMODES : int {
    GW_MODE_NORMAL = 0,
    GW_MODE_SPY = 1,
    GW_MODE_MONITOR = 2,
};

// Items of n2kGetChannelData.
enum T_ENUM_CHANNELDATA : int {
    GW_CHANNELDATA_1 = 1,
    GW_CHANNELDATA_2 = 2,
    GW_CHANNELDATA_3 = 3,
    GW_CHANNELDATA_4 = 4,
    GW_CHANNELDATA_5 = 5,
    GW_CHANNELDATA_6 = 6,
    GW_CHANNELDATA_SERIAL = 7,
    GW_CHANNELDATA_PART = 8,
    GW_CHANNELDATA_9 = 9,
    GW_CHANNELDATA_HW_VERSIONS = 10,
    GW_CHANNELDATA_HW_TEXT = 11,
    GW_CHANNELDATA_SW_VERSIONS = 12,
    GW_CHANNELDATA_USB_DRIVER_VERSION = 13,
    GW_CHANNELDATA_14 = 14,
    GW_CHANNELDATA_PORT = 15,
    GW_CHANNELDATA_MANUFACTURER = 16,
    GW_CHANNELDATA_MODEL_ID = 17,
    GW_CHANNELDATA_HW_NUMBER_1 = 18,
    GW_CHANNELDATA_HW_NUMBER_2 = 19,
    GW_CHANNELDATA_HW_NUMBER_3 = 20,
    GW_CHANNELDATA_PRODUCT_INFO = 21,
    GW_CHANNELDATA_ADDRESS_CLAIM = 22,
};

// The 32-bit message identifier: bits 0-7 source, 8-25 PGN (a destination-specific PGN carries
// its destination in bits 8-15), 26-28 priority, 29-31 zero.
using T_N2KMSG_ID = std::uint32_t;

constexpr T_N2KMSG_ID n2kMakeMsgId(std::uint32_t pgn, std::uint32_t source, std::uint32_t priority)
{
    return ((priority & 0x7u) << 26) | ((pgn & 0x3FFFFu) << 8) | (source & 0xFFu);
}
constexpr std::uint8_t n2kMsgIdSource(T_N2KMSG_ID id)
{
    return std::uint8_t(id & 0xFFu);
}
constexpr std::uint32_t n2kMsgIdPgn(T_N2KMSG_ID id)
{
    return (id >> 8) & 0x3FFFFu;
}
constexpr int n2kMsgIdPriority(T_N2KMSG_ID id)
{
    return int((id >> 26) & 0x7u);
}

// The identity of one node: its source address and the decoded fields of its NAME.
struct T_ADDRESSCLAIM_DATA
{
    std::uint8_t sourceAddress = 254; // 254: no address
    std::uint8_t secondByte = 0;
    std::uint32_t uniqueNumber = 0; // 21 bits
    std::uint16_t manufacturerCode = 0; // 11 bits
    std::uint8_t deviceInstance = 0;
    std::uint8_t deviceFunction = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t systemInstance = 0;
    std::uint8_t industryGroup = 0;
};
static_assert(sizeof(T_ADDRESSCLAIM_DATA) == 16);

// Product information record of channel-data item 21 (138 bytes, packed).
#pragma pack(push, 1)
struct T_N2KGATEWAYPRODUCTINFO
{
    std::uint16_t databaseVersion = 0;
    std::uint16_t productCode = 0;
    char modelId[33] = {};
    char softwareVersion[33] = {};
    char modelVersion[33] = {};
    char serialCode[33] = {};
    std::uint8_t certificationLevel = 0;
    std::uint8_t loadEquivalency = 0;
};
#pragma pack(pop)
static_assert(sizeof(T_N2KGATEWAYPRODUCTINFO) == 138);

// Notification callback of n2kSetCallback: the channel's callback mask and the caller's value.
using T_N2KGATEWAYCALLBACK = void (*)(int mask, int userValue);

// The gateway plug-in interface: 43 slots, the virtual destructor first. Every operation returns
// 0 or a negative T_ENUM_GATEWAYERRORS code, except n2kOpenChannel (the channel's handle) and
// n2kGetMode (the channel's mode).
class Cn2kGateway
{
public:
    virtual ~Cn2kGateway() = default;

    virtual int n2kBusOff(int handle, int *state) = 0;
    virtual int n2kBusOn(int handle, int *state) = 0;
    virtual int n2kClearRxPgns(int handle) = 0;
    virtual int n2kClearTxPgns(int handle) = 0;
    virtual int n2kCloseChannel(int handle) = 0;
    virtual int n2kCommandDevice(int channel, int command, int *value) = 0;
    virtual int n2kDefineAddressClaimParams(int handle, int target, std::uint8_t address,
        std::uint8_t systemInstance, std::uint8_t deviceInstance, std::uint32_t uniqueNumber,
        std::uint16_t manufacturerCode, std::uint8_t function, std::uint8_t deviceClass,
        std::uint8_t industryGroup)
        = 0;
    virtual int n2kDefineMode(int handle, int mode, int count, T_ADDRESSCLAIM_DATA *list) = 0;
    virtual int n2kDefineRxPgn(int handle, std::uint32_t pgn, std::uint32_t mask) = 0;
    virtual int n2kDefineTxPgn(
        int handle, std::uint32_t pgn, int rate, int priority, bool flagA, bool flagB)
        = 0;
    virtual int n2kDefineConfigInfo(int handle, int target, int kind, const char *text) = 0;
    virtual int n2kDefineProductInfo(int handle, std::uint16_t databaseVersion,
        std::uint16_t productCode, const char *modelId, const char *softwareVersion,
        const char *modelVersion, const char *serialCode, std::uint8_t certificationLevel,
        std::uint8_t loadEquivalency)
        = 0;
    virtual int n2kDeletePgn(int handle) = 0;
    virtual int n2kEnableLogging(int handle, bool enable, bool dateStamp, const char *path) = 0;
    virtual int n2kFlushReceiveBuffer(int handle) = 0;
    virtual int n2kFlushTransmitBuffer(int handle) = 0;
    virtual int n2kFree() = 0;
    virtual int n2kGetAvailableChannel(int first, int second) = 0;
    virtual int n2kGetChannelData(int channel, int item, void *buffer, int size) = 0;
    virtual int n2kGetEvents(int channel, int *events) = 0;
    virtual int n2kGetErrorText(int code, char *buffer, int size) = 0;
    virtual int n2kGetMode(int handle) = 0;
    virtual int n2kGetNumberOfChannels(int *count) = 0;
    virtual int n2kGetRxPgnSettings(int handle, int max, int *count, int *list1, int *list2) = 0;
    virtual int n2kGetTxPgnSettings(
        int handle, int max, int *count, int *list1, int *list2, int *list3)
        = 0;
    virtual int n2kInitialize() = 0;
    virtual int n2kOpenChannel(int channel, int baud, int *unused) = 0;
    virtual int n2kReadAddressClaimParams(int handle, int target, std::uint8_t *address,
        std::uint8_t *systemInstance, std::uint8_t *deviceInstance, std::uint32_t *uniqueNumber,
        std::uint16_t *manufacturerCode, std::uint8_t *function, std::uint8_t *deviceClass,
        std::uint8_t *industryGroup)
        = 0;
    virtual int n2kReadConfigInfo(int handle, int target, int kind, int size, char *text) = 0;
    virtual int n2kReadProductInfo(int handle, int target, int modelIdSize, int softwareVersionSize,
        int modelVersionSize, int serialCodeSize, std::uint16_t *databaseVersion,
        std::uint16_t *productCode, char *modelId, char *softwareVersion, char *modelVersion,
        char *serialCode, std::uint8_t *certificationLevel, std::uint8_t *loadEquivalency)
        = 0;
    virtual int n2kReadLogMessage(int first, int second, int third) = 0;
    virtual int n2kReadPgn(int handle, T_N2KMSG_ID *id, int *length, int size, std::uint8_t *data)
        = 0;
    virtual int n2kReadStatus(int handle, int *status) = 0;
    virtual int n2kRequestChannelData(int channel) = 0;
    virtual int n2kRestoreDefaultPgns(int handle, int which) = 0;
    virtual int n2kSaveSettings(int handle) = 0;
    virtual int n2kSetCallback(int handle, int mask, T_N2KGATEWAYCALLBACK callback, int userValue)
        = 0;
    virtual int n2kSetNotify(
        int handle, platform::MessageTarget *window, platform::Event *event, int mask)
        = 0;
    virtual int n2kSetSourceAddress(int handle, int unused, std::uint8_t *address) = 0;
    virtual int n2kTransmitPgn(int handle, std::uint32_t pgn, std::uint8_t destination,
        int priority, int length, const std::uint8_t *data)
        = 0;
    virtual int n2kUpdateMonitorAddresses(int handle, int count, T_ADDRESSCLAIM_DATA *list) = 0;
    virtual int n2kUsePgnSettings(int handle) = 0;
};

// The factory every driver library exports by this name.
extern "C" {
using T_CREATE_N2KGATEWAY = Cn2kGateway *(*)();
}
inline constexpr const char *N2K_GATEWAY_FACTORY_NAME = "Create_n2kGateway";
