/*
 * Turns numbers of the gateway interface into other forms by looking them up in constant tables: a
 * status code into its text, a vendor status into a gateway status, and a CAN or serial rate into
 * an index and back. The public functions at the end are thin layers over the tables and two
 * shared templates. Nothing here changes after start-up, so the functions need no lock and no
 * order of calls. Unlisted input is answered with a fallback value and never with an exception.
 */
#include "gateway/gatewaycodes.h"

#include "gateway/n2kgateway.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pelorin {
namespace {

// One row of the text table. The texts are string literals, so a pointer handed out from a row
// stays valid for the life of the program.
struct CodeText
{
    int code;
    const char *text;
};

// The texts are part of the interface and stay as they stand, slips included.
constexpr std::array kErrorTexts {
    CodeText { N2KERR_NONE, "NO error" },
    CodeText { N2KERR_UNKNOWN_LIBRARY, "Unknown internal/external library error" },
    CodeText { N2KERR_INVALID_LIBRARY_POINTER, "Invalid library pointer" },
    CodeText { N2KERR_INVALID_INTERFACE_HANDLE, "Invalid library pointer" },
    CodeText { N2KERR_LIBRARY_FUNCTION, "Library function error" },
    CodeText { N2KERR_INTERNAL_LIBRARY, "Internal library error" },
    CodeText { N2KERR_REGISTRY, "Registry error" },
    CodeText { N2KERR_LIBRARY_VERSION, "Incorrect/Incompatible Library version" },
    CodeText { N2KERR_LIBRARY_MEMORY, "Library memory error" },
    CodeText {
        N2KERR_LIBRARY_NOT_INITIALIZED, "Library not initialized or error initializing Library" },
    CodeText { N2KERR_LIBRARY_MISSING, "Library missing/not loaded" },
    CodeText { N2KERR_NOT_IMPLEMENTED, "Feature not implemented" },
    CodeText { N2KERR_COMM_UNKNOWN, "Unknown communication error" },
    CodeText { N2KERR_PORT_IN_USE, "Communication port in use" },
    CodeText { N2KERR_PORT_CLOSED, "Communication port closed" },
    CodeText { N2KERR_INVALID_PORT, "Invalid Communication port number" },
    CodeText { N2KERR_PORT_NOT_AVAILABLE, "Communication port number not available" },
    CodeText { N2KERR_PORT_OPEN_FAILED, "Unable to open communcation port" },
    CodeText { N2KERR_PORT_CLOSE_FAILED, "Unable to close communication port" },
    CodeText { N2KERR_PORT_SETUP, "Port setup/verification error" },
    CodeText { N2KERR_INVALID_BAUD, "Invalid baud rate" },
    CodeText { N2KERR_INVALID_RESPONSE, "Invalid hardware response" },
    CodeText { N2KERR_TX_QUEUE_FULL, "Transmit queue full" },
    CodeText { N2KERR_TX_ERROR, "Error during transmission" },
    CodeText { N2KERR_RX_PGN_NOT_LISTED, "Received PGN not in PGN Receive List (spy mode only)" },
    CodeText { N2KERR_RX_OVERFLOW, "Receive buffer overflow" },
    CodeText { N2KERR_RX_FRAME_ERROR, "Message contains sequence/frame/checksum error" },
    CodeText { N2KERR_RX_BUFFER_TOO_SMALL, "Specified buffer size too smallto receive PGN" },
    CodeText { N2KERR_RX_EMPTY, "No PGN available to be read (receive buffer empty)" },
    CodeText { N2KERR_DRIVER_UNKNOWN, "Unknown driver error" },
    CodeText { N2KERR_DRIVER_MISSING, "Driver missing" },
    CodeText { N2KERR_DRIVER_FAILURE,
        "Driver failure; use Win32 GetLastError() to learn whatreally happened" },
    CodeText { N2KERR_DRIVER_INTERNAL, "Internal driver error" },
    CodeText { N2KERR_HARDWARE, "Hardware error occurred" },
    CodeText { N2KERR_ACCESS, "Access error" },
    CodeText { N2KERR_N2K_UNKNOWN, "Unknown NMEA 2000/CAN error" },
    CodeText { N2KERR_ADDRESS_CLAIM, "Error performing address claiming" },
    CodeText { N2KERR_TX_PGN_NOT_LISTED, "Invalid PGN. PGN not in Transmit list" },
    CodeText { N2KERR_INVALID_TX_RATE, "Invalid transmit rate" },
    CodeText { N2KERR_INVALID_TIMEOUT, "Invalid timeout value" },
    CodeText { N2KERR_INVALID_PGN_LIST, "Invalid PGN list" },
    CodeText { N2KERR_PGN_LIST_FULL, "PGN List full" },
    CodeText { N2KERR_PGN_LIST_EMPTY, "PGN List empty" },
    CodeText { N2KERR_PGN_INVALID, "PGN received invalid" },
    CodeText { N2KERR_GATEWAY_UNKNOWN, "Unknown gateway error" },
    CodeText { N2KERR_INVALID_FILE_NAME, "Invalid file name" },
    CodeText { N2KERR_FILE_OPEN, "Unable to open file" },
    CodeText { N2KERR_FILE_WRITE, "Error writing to file" },
    CodeText { N2KERR_MEMORY, "Internal memory problem" },
    CodeText { N2KERR_NO_ROOM, "No room to complete request" },
    CodeText { N2KERR_INVALID_REQUEST, "Invalid request" },
    CodeText { N2KERR_INVALID_MODE, "Invalid/Unsupported mode" },
    CodeText { N2KERR_INVALID_HANDLE, "Handle specified is not valid" },
    CodeText { N2KERR_NO_HANDLES, "No more handles available (too many channels open)" },
    CodeText { N2KERR_TIMEOUT, "A timeout occurred" },
    CodeText { N2KERR_NO_CHANNEL, "No channel available" },
    CodeText { N2KERR_CHANNEL_NOT_FOUND, "Device/Channel not found" },
    CodeText { N2KERR_SIZE_TOO_SMALL, "Size of parameter too small" },
    CodeText { N2KERR_PARAMETER, "Parameter error" },
};

// Stands in when no row matches, so callers of gatewayErrorText get a printable string and never a
// null pointer.
constexpr const char *kUnknownErrorText = "Unknown error code";

// One row of the vendor-status map: every status from `first` down to `last` (inclusive).
struct StatusRange
{
    // The end nearer to zero, and so the larger number: span(-1997, -1999, ...) covers -1997,
    // -1998 and -1999. With the ends swapped a row would match nothing, because mapVendorStatus
    // asks for a status at or below first and at or above last.
    int first;
    int last;
    int code;
};

constexpr StatusRange span(int first, int last, int code)
{
    return { first, last, code };
}
// Both ends are the same number, so the range test matches exactly that status.
constexpr StatusRange one(int status, int code)
{
    return { status, status, code };
}

// Rows are grouped by the gateway code they give and not sorted by status. No two ranges overlap,
// so their order does not affect the result; if a new row overlapped another, the earlier one
// would win. A block is split where one status differs: -694 and -696 give
// N2KERR_LIBRARY_FUNCTION, but -695 gives N2KERR_LIBRARY_MISSING. A gap such as -278 ends as
// N2KERR_UNKNOWN_LIBRARY.
constexpr std::array kVendorStatusMap {
    one(0, N2KERR_NONE),
    span(-1997, -1999, N2KERR_INVALID_LIBRARY_POINTER),
    span(-1896, -1899, N2KERR_LIBRARY_MISSING),
    one(-695, N2KERR_LIBRARY_MISSING),
    span(-1794, -1799, N2KERR_INTERNAL_LIBRARY),
    span(-297, -299, N2KERR_INTERNAL_LIBRARY),
    span(-1598, -1599, N2KERR_LIBRARY_FUNCTION),
    one(-1195, N2KERR_LIBRARY_FUNCTION),
    span(-1098, -1099, N2KERR_LIBRARY_FUNCTION),
    span(-696, -699, N2KERR_LIBRARY_FUNCTION),
    span(-692, -694, N2KERR_LIBRARY_FUNCTION),
    span(-1496, -1499, N2KERR_HARDWARE),
    one(-1138, N2KERR_HARDWARE),
    span(-792, -799, N2KERR_HARDWARE),
    span(-282, -289, N2KERR_HARDWARE),
    one(-276, N2KERR_HARDWARE),
    span(-1392, -1399, N2KERR_LIBRARY_MEMORY),
    span(-1297, -1299, N2KERR_LIBRARY_MEMORY),
    one(-292, N2KERR_LIBRARY_MEMORY),
    one(-1199, N2KERR_GATEWAY_UNKNOWN),
    one(-1198, N2KERR_LIBRARY_NOT_INITIALIZED),
    one(-1197, N2KERR_INVALID_HANDLE),
    one(-296, N2KERR_INVALID_HANDLE),
    one(-85, N2KERR_INVALID_HANDLE),
    one(-1196, N2KERR_NO_HANDLES),
    one(-1193, N2KERR_FILE_WRITE),
    one(-1192, N2KERR_TX_ERROR),
    one(-88, N2KERR_TX_ERROR),
    one(-1191, N2KERR_PORT_CLOSE_FAILED),
    one(-273, N2KERR_PORT_CLOSE_FAILED),
    one(-271, N2KERR_PORT_CLOSE_FAILED),
    one(-1190, N2KERR_PORT_IN_USE),
    one(-98, N2KERR_PORT_IN_USE),
    one(-1189, N2KERR_PORT_CLOSED),
    one(-294, N2KERR_PORT_CLOSED),
    one(-97, N2KERR_PORT_CLOSED),
    span(-1178, -1180, N2KERR_PORT_SETUP),
    one(-1174, N2KERR_PORT_SETUP),
    one(-1177, N2KERR_INVALID_PORT),
    one(-96, N2KERR_INVALID_PORT),
    one(-93, N2KERR_INVALID_PORT),
    one(-1176, N2KERR_PORT_NOT_AVAILABLE),
    one(-295, N2KERR_PORT_NOT_AVAILABLE),
    one(-95, N2KERR_PORT_NOT_AVAILABLE),
    one(-1175, N2KERR_PORT_OPEN_FAILED),
    one(-277, N2KERR_PORT_OPEN_FAILED),
    one(-274, N2KERR_PORT_OPEN_FAILED),
    one(-94, N2KERR_PORT_OPEN_FAILED),
    one(-1173, N2KERR_INVALID_BAUD),
    one(-290, N2KERR_INVALID_BAUD),
    one(-86, N2KERR_INVALID_BAUD),
    one(-82, N2KERR_INVALID_BAUD),
    one(-1170, N2KERR_RX_OVERFLOW),
    one(-1169, N2KERR_RX_EMPTY),
    one(-92, N2KERR_RX_EMPTY),
    one(-1168, N2KERR_RX_FRAME_ERROR),
    span(-90, -91, N2KERR_RX_FRAME_ERROR),
    span(-1148, -1150, N2KERR_INVALID_FILE_NAME),
    one(-1147, N2KERR_FILE_OPEN),
    one(-1140, N2KERR_INVALID_RESPONSE),
    one(-1097, N2KERR_INVALID_RESPONSE),
    span(-1078, -1080, N2KERR_INVALID_RESPONSE),
    one(-89, N2KERR_INVALID_RESPONSE),
    span(-1094, -1096, N2KERR_PARAMETER),
    one(-1091, N2KERR_PARAMETER),
    one(-1077, N2KERR_PARAMETER),
    span(-1092, -1093, N2KERR_NOT_IMPLEMENTED),
    span(-998, -999, N2KERR_PGN_INVALID),
    one(-959, N2KERR_PGN_INVALID),
    one(-997, N2KERR_TX_PGN_NOT_LISTED),
    one(-995, N2KERR_TX_PGN_NOT_LISTED),
    span(-993, -994, N2KERR_INVALID_TX_RATE),
    one(-988, N2KERR_INVALID_TX_RATE),
    span(-991, -992, N2KERR_INVALID_TIMEOUT),
    one(-990, N2KERR_PGN_LIST_FULL),
    one(-989, N2KERR_PGN_LIST_EMPTY),
    one(-980, N2KERR_INVALID_PGN_LIST),
    one(-978, N2KERR_ADDRESS_CLAIM),
    one(-293, N2KERR_DRIVER_FAILURE),
    one(-291, N2KERR_DRIVER_FAILURE),
    span(-279, -281, N2KERR_DRIVER_FAILURE),
    span(-266, -270, N2KERR_DRIVER_FAILURE),
    one(-275, N2KERR_LIBRARY_VERSION),
    one(-272, N2KERR_DRIVER_MISSING),
    one(-265, N2KERR_TIMEOUT),
    one(-87, N2KERR_TIMEOUT),
    one(-99, N2KERR_COMM_UNKNOWN),
    span(-83, -84, N2KERR_ACCESS),
};

// Must stay in ascending order, because indexOfRate does a binary search. The position is the
// index that callers see, so inserting a rate would renumber those after it.
constexpr std::array kCanBitRates { 10000, 25000, 50000, 100000, 125000, 250000, 500000, 1000000 };
// The same rules hold here, with indices 0 to 10: 9600 is index 3 and 115200 is index 7.
constexpr std::array kSerialBauds { 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400,
    460800, 921600 };
// A serial baud that no index fits.
constexpr int kSerialBaudNoIndex = 21;

// Takes an index or a plain rate. For CAN, 5 gives 250000, while 250000 is past the end of the
// table and comes back unchanged. A small number past the end does too: 8 gives 8, so the result
// need not be a rate from the table.
template <typename Table> int rateFromIndex(const Table &table, int index)
{
    // Has to come before the table access, where the cast to std::size_t would turn a negative
    // index into a huge one.
    if (index < 0)
        return 0;
    if (index >= int(table.size()))
        return index;
    return table[std::size_t(index)];
}

// The first index whose table value is at least the rate; table size when above them all.
template <typename Table> int indexOfRate(const Table &table, int rate)
{
    // A rate between two entries is rounded up to the next: 200000 gives index 5, the place of
    // 250000. Anything below the first entry, zero and negative numbers included, gives 0, and
    // 2000000 gives 8, the size of the CAN table.
    const auto it = std::lower_bound(table.begin(), table.end(), rate);
    return int(it - table.begin());
}

} // namespace

// Searches the rows from the top, so they may stand in any order. The caller must not free the
// result.
const char *gatewayErrorText(int code)
{
    for (const CodeText &row : kErrorTexts) {
        if (row.code == code)
            return row.text;
    }
    return kUnknownErrorText;
}

int copyGatewayErrorText(int code, char *buffer, int size)
{
    // A size of zero or less is refused before the conversions to std::size_t below, where a
    // negative size would pass as a very large one.
    if (!buffer || size <= 0)
        return N2KERR_PARAMETER;
    const char *text = gatewayErrorText(code);
    const std::size_t length = std::strlen(text);
    // Strictly less, to leave room for the closing NUL. "NO error" has 8 characters: a size of 9
    // takes it whole, while a size of 8 gives "NO erro" and N2KERR_PARAMETER.
    if (length < std::size_t(size)) {
        std::memcpy(buffer, text, length + 1);
        return N2KERR_NONE;
    }
    // With a size of 1 this copies nothing and the buffer ends up as an empty string.
    std::memcpy(buffer, text, std::size_t(size) - 1);
    buffer[size - 1] = '\0';
    return N2KERR_PARAMETER;
}

// Zero has its own row and gives N2KERR_NONE. Positive statuses are in no row, so they end as
// N2KERR_UNKNOWN_LIBRARY.
int mapVendorStatus(int vendorStatus)
{
    for (const StatusRange &row : kVendorStatusMap) {
        if (vendorStatus <= row.first && vendorStatus >= row.last)
            return row.code;
    }
    return N2KERR_UNKNOWN_LIBRARY;
}

int canBitRateFromIndex(int index)
{
    return rateFromIndex(kCanBitRates, index);
}

// For a rate above 1000000 this gives 8, one past the last index, where serialBaudIndex would give
// its separate marker.
int canBitRateIndex(int bitRate)
{
    return indexOfRate(kCanBitRates, bitRate);
}

int serialBaudFromIndex(int index)
{
    return rateFromIndex(kSerialBauds, index);
}

int serialBaudIndex(int baud)
{
    // Caught before the search, which would give zero and negative bauds index 0, the place of
    // 1200.
    if (baud <= 0)
        return kSerialBaudNoIndex;
    const int index = indexOfRate(kSerialBauds, baud);
    // Above 921600 the search gives 11, the table size, and the marker 21 replaces it. A baud
    // inside the span is rounded up, so 100000 gives 7.
    return index < int(kSerialBauds.size()) ? index : kSerialBaudNoIndex;
}

} // namespace pelorin
