#pragma once

// The records that the gateway link's calls fill or read. Their field offsets are fixed: the
// gateway driver reads them at these positions (static_asserts below keep them there).

#include <cstddef>
#include <cstdint>

namespace gatewaylink {

// The int every call returns. The values are chosen so that the gateway driver's status table
// turns each into the gateway code of the same meaning (noted beside each).
enum Status : int {
    StatusOk = 0,
    StatusInvalidHandle = -1197, // handle not valid
    StatusNoHandles = -1196, // too many handles
    StatusParameter = -1096, // parameter error
    StatusNotInitialised = -1198, // clean-up ran; a new handle starts the library again
    StatusPortInUse = -1190, // this handle's port is open already, or another program holds it
    StatusPortClosed = -1189, // port not open, or unplugged
    StatusInvalidPort = -1177, // no such COM number
    StatusPortOpenFailed = -1175,
    StatusPortCloseFailed = -1191,
    StatusInvalidBaud = -1173,
    StatusTransmitError = -1192,
    StatusReceiveEmpty = -1169, // no message waiting
    StatusInvalidResponse = -1140, // a response too short for its layout, or a refusal
    StatusNoResponse = -265, // nothing of that response id has arrived
};

// A message taken from the receive queue.
struct ReceivedMessageRecord
{
    uint32_t timestamp = 0; // gateway milliseconds since its start
    uint32_t pgn = 0; // destination-specific PGNs carry their destination in the low byte
    uint8_t priority = 0;
    uint8_t source = 0;
    uint8_t destination = 0;
    uint8_t reserved = 0;
    uint32_t length = 0;
    uint8_t data[1788] = {};
};
static_assert(sizeof(ReceivedMessageRecord) == 1804);
static_assert(offsetof(ReceivedMessageRecord, pgn) == 4);
static_assert(offsetof(ReceivedMessageRecord, priority) == 8);
static_assert(offsetof(ReceivedMessageRecord, source) == 9);
static_assert(offsetof(ReceivedMessageRecord, length) == 12);
static_assert(offsetof(ReceivedMessageRecord, data) == 16);

// A message to send; the gateway sends it with its own claimed address.
struct SendMessageRecord
{
    uint32_t pgn = 0;
    uint8_t priority = 0;
    uint8_t zero = 0;
    uint8_t destination = 255;
    uint8_t reserved = 0;
    uint32_t length = 0; // at most 223
    uint8_t data[1792] = {};
};
static_assert(offsetof(SendMessageRecord, priority) == 4);
static_assert(offsetof(SendMessageRecord, zero) == 5);
static_assert(offsetof(SendMessageRecord, destination) == 6);
static_assert(offsetof(SendMessageRecord, length) == 8);
static_assert(offsetof(SendMessageRecord, data) == 12);

// The start of every response record.
struct ResponseHeader
{
    uint32_t responseId = 0; // 0xA0 << 8 | command id
    uint16_t model = 0; // the gateway's model id
    uint8_t parts = 0; // how many parts made the response
    uint8_t reserved = 0;
    int32_t status = 0; // the gateway's answer: 0 accepted
    uint32_t serial = 0; // the gateway's serial number
};
static_assert(sizeof(ResponseHeader) == 16);
static_assert(offsetof(ResponseHeader, status) == 8);
static_assert(offsetof(ResponseHeader, serial) == 12);

// Any response id: the data of all its parts one after another.
struct GenericResponseRecord
{
    ResponseHeader header;
    uint32_t length = 0;
    uint8_t reserved[12] = {};
    uint8_t data[1024] = {};
};
static_assert(offsetof(GenericResponseRecord, data) == 32);

// 0xA010, hardware information.
struct HardwareInfoRecord
{
    ResponseHeader header; // the serial number at 12
    uint32_t number1 = 0;
    uint8_t reserved1[12] = {};
    uint32_t versionB = 0; // x100
    uint8_t reserved2[32] = {};
    uint32_t versionC = 0; // x1000
    uint8_t reserved3[32] = {};
    uint32_t hardwareD = 0; // x100
    uint8_t reserved4[20] = {};
    uint32_t number2 = 0;
    uint32_t number3 = 0;
};
static_assert(offsetof(HardwareInfoRecord, number1) == 16);
static_assert(offsetof(HardwareInfoRecord, versionB) == 32);
static_assert(offsetof(HardwareInfoRecord, versionC) == 68);
static_assert(offsetof(HardwareInfoRecord, hardwareD) == 104);
static_assert(offsetof(HardwareInfoRecord, number2) == 128);
static_assert(offsetof(HardwareInfoRecord, number3) == 132);

// 0xA011, operating mode.
struct OperatingModeRecord
{
    ResponseHeader header;
    uint8_t reserved[16] = {};
    uint16_t mode = 0; // 1 normal, 2 receive all
};
static_assert(offsetof(OperatingModeRecord, mode) == 32);

// 0xA012, CAN bit-rate and serial baud indices.
struct BaudsRecord
{
    ResponseHeader header;
    uint8_t reserved1[16] = {};
    uint8_t count = 0; // how many indices the gateway reported
    uint8_t reserved2[19] = {};
    uint8_t canIndex = 0;
    uint8_t serialIndex = 0;
};
static_assert(offsetof(BaudsRecord, count) == 32);
static_assert(offsetof(BaudsRecord, canIndex) == 52);
static_assert(offsetof(BaudsRecord, serialIndex) == 53);

// 0xA013, port options.
struct OptionsRecord
{
    ResponseHeader header;
    uint8_t reserved1[16] = {};
    uint8_t count = 0;
    uint8_t reserved2[3] = {};
    uint8_t options[8] = {}; // one byte per port
};
static_assert(offsetof(OptionsRecord, count) == 32);
static_assert(offsetof(OptionsRecord, options) == 36);

// 0xA015, the gateway setting (total time).
struct GatewaySettingRecord
{
    ResponseHeader header;
    uint8_t reserved[16] = {};
    uint32_t value = 0;
};
static_assert(offsetof(GatewaySettingRecord, value) == 32);

// 0xA041, product information (texts without their 0xFF padding, NUL-terminated).
struct ProductInfoRecord
{
    ResponseHeader header;
    uint8_t reserved[16] = {};
    uint16_t n2kVersion = 0;
    uint16_t productCode = 0;
    uint8_t certificationLevel = 0;
    uint8_t loadEquivalency = 0;
    char modelId[33] = {};
    char softwareVersion[33] = {};
    char modelVersion[33] = {};
    char serialCode[33] = {};
};
static_assert(offsetof(ProductInfoRecord, n2kVersion) == 32);
static_assert(offsetof(ProductInfoRecord, productCode) == 34);
static_assert(offsetof(ProductInfoRecord, certificationLevel) == 36);
static_assert(offsetof(ProductInfoRecord, loadEquivalency) == 37);
static_assert(offsetof(ProductInfoRecord, modelId) == 38);
static_assert(offsetof(ProductInfoRecord, serialCode) == 38 + 3 * 33);

// 0xA042, address claim.
struct AddressClaimRecord
{
    ResponseHeader header;
    uint8_t reserved[16] = {};
    uint8_t preferredAddress = 0;
    uint8_t name[8] = {}; // the NAME, little-endian
    uint8_t previousAddress = 0;
    uint8_t address = 0; // 252: cannot claim
    uint8_t claimed = 0;
};
static_assert(offsetof(AddressClaimRecord, preferredAddress) == 32);
static_assert(offsetof(AddressClaimRecord, name) == 33);
static_assert(offsetof(AddressClaimRecord, address) == 42);
static_assert(offsetof(AddressClaimRecord, claimed) == 43);

// 0xA043 to 0xA045, configuration texts 1 to 3.
struct ConfigTextRecord
{
    ResponseHeader header;
    uint8_t reserved[16] = {};
    uint8_t size = 0; // 2 + the text's length
    uint8_t type = 0; // 1 ASCII
    char text[71] = {};
};
static_assert(offsetof(ConfigTextRecord, size) == 32);
static_assert(offsetof(ConfigTextRecord, text) == 34);

// 0xA046, the answer to an added receive PGN.
struct AddReceivePgnRecord
{
    ResponseHeader header;
    uint8_t reserved1[16] = {};
    uint32_t pgn = 0;
    uint8_t enable = 0;
    uint8_t reserved2[3] = {};
    uint32_t mask = 0;
};
static_assert(offsetof(AddReceivePgnRecord, pgn) == 32);

// 0xA047, the answer to an added transmit PGN.
struct AddTransmitPgnRecord
{
    ResponseHeader header;
    uint8_t reserved1[16] = {};
    uint32_t pgn = 0;
    uint8_t enable = 0;
    uint8_t priority = 0;
    uint8_t reserved2[2] = {};
    uint32_t rate = 0;
    uint32_t timeout = 0;
};
static_assert(offsetof(AddTransmitPgnRecord, pgn) == 32);

constexpr int kPgnListCapacity = 55;

// 0xA048, the receive list: count as the gateway reported it; the lists hold the first 55.
struct ReceiveListRecord
{
    ResponseHeader header;
    uint8_t reserved[16] = {};
    uint32_t count = 0;
    uint32_t pgns[kPgnListCapacity] = {};
    uint32_t masks[kPgnListCapacity] = {};
};
static_assert(offsetof(ReceiveListRecord, count) == 32);
static_assert(offsetof(ReceiveListRecord, pgns) == 36);

// 0xA049, the transmit list, lists in the gateway's order.
struct TransmitListRecord
{
    ResponseHeader header;
    uint8_t reserved[16] = {};
    uint32_t count = 0;
    uint32_t pgns[kPgnListCapacity] = {};
    uint32_t rates[kPgnListCapacity] = {};
    uint32_t timeouts[kPgnListCapacity] = {};
    uint32_t priorities[kPgnListCapacity] = {};
};
static_assert(offsetof(TransmitListRecord, count) == 32);
static_assert(offsetof(TransmitListRecord, pgns) == 36);

} // namespace gatewaylink
