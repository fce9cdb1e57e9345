#pragma once

// Status texts of the gateway interface, the vendor-status map and the baud index tables.

namespace pelorin {

// The fixed text of a gateway status code; "Unknown error code" for any other value.
const char *gatewayErrorText(int code);

// Copies the text of a code into buffer (NUL-terminated). N2KERR_PARAMETER when the buffer is
// null or too small; a too-small buffer then holds the text cut to size - 1 characters.
int copyGatewayErrorText(int code, char *buffer, int size);

// A status of the vendor link or of a gateway response as a gateway status code; any status the
// map does not list gives N2KERR_UNKNOWN_LIBRARY.
int mapVendorStatus(int vendorStatus);

// CAN bit rate <-> index: a negative index gives 0, an index above 7 is taken as the rate.
int canBitRateFromIndex(int index);
int canBitRateIndex(int bitRate);
// Serial baud <-> index: a negative index gives 0, an index above 10 is taken as the baud.
int serialBaudFromIndex(int index);
int serialBaudIndex(int baud);

} // namespace pelorin
