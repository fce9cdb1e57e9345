/*
 * Fixes the names and signatures that outside callers bind to. C linkage puts no parameter types
 * in a symbol, so a changed order or type still links with an older caller and then passes it
 * wrong values. Two numbers steer a call: the interface handle picks the driver object, and a
 * handle or channel after it, where there is one, is for that object to interpret. Results come
 * back in the returned int and through pointers the caller supplies. The declarations use std
 * types and platform classes, so only C++ can include them.
 */
#pragma once

// The plug-in's flat C interface, for callers that cannot use Cn2kGateway: CreateIF makes a
// driver object and gives its interface handle (1 to 254), each n2k function takes that handle
// first and forwards the rest to the operation of the same name, and DestroyIF deletes the
// object. A handle of no object gives N2KERR_INVALID_INTERFACE_HANDLE (DestroyIF: -1).
// All are exported by name from libPelorin.so.

#include "gateway/n2kgateway.h"

#include <cstdint>

// Marks a function as exported even when the library is built with hidden visibility by default,
// in the syntax of GCC and Clang. Without it, such a build would leave the function out of the
// names a caller can look up.
#define PELORIN_FLAT_API __attribute__((visibility("default")))

extern "C" {

// Defined in the plug-in's entry and not with the others, because it needs the concrete
// Cn2kPelorin while they need only Cn2kGateway. The definition there has no extern "C" of its own
// and takes its linkage from this declaration, so it must include this header.
PELORIN_FLAT_API int CreateIF();
// Ends what CreateIF began; n2kCloseChannel and n2kFree leave the object in the table.
PELORIN_FLAT_API int DestroyIF(int interfaceHandle);

PELORIN_FLAT_API int n2kBusOff(int interfaceHandle, int handle, int *state);
PELORIN_FLAT_API int n2kBusOn(int interfaceHandle, int handle, int *state);
PELORIN_FLAT_API int n2kClearRxPgns(int interfaceHandle, int handle);
PELORIN_FLAT_API int n2kClearTxPgns(int interfaceHandle, int handle);
PELORIN_FLAT_API int n2kCloseChannel(int interfaceHandle, int handle);
PELORIN_FLAT_API int n2kCommandDevice(int interfaceHandle, int channel, int command, int *value);
PELORIN_FLAT_API int n2kDefineAddressClaimParams(int interfaceHandle, int handle, int target,
    std::uint8_t address, std::uint8_t systemInstance, std::uint8_t deviceInstance,
    std::uint32_t uniqueNumber, std::uint16_t manufacturerCode, std::uint8_t function,
    std::uint8_t deviceClass, std::uint8_t industryGroup);
// The text is const here and goes in; n2kReadConfigInfo takes a writable buffer and its size
// instead.
PELORIN_FLAT_API int n2kDefineConfigInfo(
    int interfaceHandle, int handle, int target, int kind, const char *text);
PELORIN_FLAT_API int n2kDefineMode(
    int interfaceHandle, int handle, int mode, int count, T_ADDRESSCLAIM_DATA *list);
PELORIN_FLAT_API int n2kDefineProductInfo(int interfaceHandle, int handle,
    std::uint16_t databaseVersion, std::uint16_t productCode, const char *modelId,
    const char *softwareVersion, const char *modelVersion, const char *serialCode,
    std::uint8_t certificationLevel, std::uint8_t loadEquivalency);
// A single PGN (mask -2).
PELORIN_FLAT_API int n2kDefineRxPgn(int interfaceHandle, int handle, std::uint32_t pgn);
PELORIN_FLAT_API int n2kDefineRxPgnEx(
    int interfaceHandle, int handle, std::uint32_t pgn, std::uint32_t mask);
// Both transmit flags false.
PELORIN_FLAT_API int n2kDefineTxPgn(
    int interfaceHandle, int handle, std::uint32_t pgn, int rate, int priority);
PELORIN_FLAT_API int n2kDeletePgn(int interfaceHandle, int handle);
PELORIN_FLAT_API int n2kFlushReceiveBuffer(int interfaceHandle, int handle);
PELORIN_FLAT_API int n2kFlushTransmitBuffer(int interfaceHandle, int handle);
PELORIN_FLAT_API int n2kFree(int interfaceHandle);
// Names no handle, like n2kGetErrorText and n2kGetNumberOfChannels, so it can be called with
// nothing but an interface handle from CreateIF.
PELORIN_FLAT_API int n2kGetAvailableChannel(int interfaceHandle, int first, int second);
PELORIN_FLAT_API int n2kGetChannelData(
    int interfaceHandle, int channel, int item, void *buffer, int size);
PELORIN_FLAT_API int n2kGetErrorText(int interfaceHandle, int code, char *buffer, int size);
PELORIN_FLAT_API int n2kGetEvents(int interfaceHandle, int channel, int *events);
PELORIN_FLAT_API int n2kGetMode(int interfaceHandle, int handle);
PELORIN_FLAT_API int n2kGetNumberOfChannels(int interfaceHandle, int *count);
PELORIN_FLAT_API int n2kGetRxPgnSettings(
    int interfaceHandle, int handle, int max, int *count, int *list1, int *list2);
PELORIN_FLAT_API int n2kGetTxPgnSettings(
    int interfaceHandle, int handle, int max, int *count, int *list1, int *list2, int *list3);
// Making the object and initializing it are separate calls: CreateIF gives the handle that this
// one needs.
PELORIN_FLAT_API int n2kInitialize(int interfaceHandle);
PELORIN_FLAT_API int n2kOpenChannel(int interfaceHandle, int channel, int baud, int *unused);
PELORIN_FLAT_API int n2kReadAddressClaimParams(int interfaceHandle, int handle, int target,
    std::uint8_t *address, std::uint8_t *systemInstance, std::uint8_t *deviceInstance,
    std::uint32_t *uniqueNumber, std::uint16_t *manufacturerCode, std::uint8_t *function,
    std::uint8_t *deviceClass, std::uint8_t *industryGroup);
PELORIN_FLAT_API int n2kReadConfigInfo(
    int interfaceHandle, int handle, int target, int kind, int size, char *text);
PELORIN_FLAT_API int n2kReadLogMessage(int interfaceHandle, int first, int second, int third);
PELORIN_FLAT_API int n2kReadPgn(
    int interfaceHandle, int handle, T_N2KMSG_ID *id, int *length, int size, std::uint8_t *data);
PELORIN_FLAT_API int n2kReadProductInfo(int interfaceHandle, int handle, int target,
    int modelIdSize, int softwareVersionSize, int modelVersionSize, int serialCodeSize,
    std::uint16_t *databaseVersion, std::uint16_t *productCode, char *modelId,
    char *softwareVersion, char *modelVersion, char *serialCode, std::uint8_t *certificationLevel,
    std::uint8_t *loadEquivalency);
PELORIN_FLAT_API int n2kReadStatus(int interfaceHandle, int handle, int *status);
PELORIN_FLAT_API int n2kRequestChannelData(int interfaceHandle, int channel);
PELORIN_FLAT_API int n2kRestoreDefaultPgns(int interfaceHandle, int handle, int which);
PELORIN_FLAT_API int n2kSaveSettings(int interfaceHandle, int handle);
PELORIN_FLAT_API int n2kSetCallback(
    int interfaceHandle, int handle, int mask, T_N2KGATEWAYCALLBACK callback, int userValue);
// The two pointer types belong to the platform layer, so a caller outside C++ can only pass them
// on as opaque addresses.
PELORIN_FLAT_API int n2kSetNotify(int interfaceHandle, int handle, platform::MessageTarget *window,
    platform::Event *event, int mask);
PELORIN_FLAT_API int n2kSetSourceAddress(
    int interfaceHandle, int handle, int unused, std::uint8_t *address);
PELORIN_FLAT_API int n2kTransmitPgn(int interfaceHandle, int handle, std::uint32_t pgn,
    std::uint8_t destination, int priority, int length, const std::uint8_t *data);
PELORIN_FLAT_API int n2kUpdateMonitorAddresses(
    int interfaceHandle, int handle, int count, T_ADDRESSCLAIM_DATA *list);
PELORIN_FLAT_API int n2kUsePgnSettings(int interfaceHandle, int handle);

} // extern "C"
