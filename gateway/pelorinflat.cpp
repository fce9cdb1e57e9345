// The flat C interface: every function looks its object up by interface handle and forwards.

#include "gateway/pelorinflat.h"
#include "gateway/pelorinflat_p.h"

#include "platform/debugoutput.h"

#include <memory>

namespace pelorin {

// The table is built at the first call, and C++ makes other threads that arrive meanwhile wait for
// that construction. CreateIF adds its objects to this same table, which is why the functions
// below can find them by handle.
InterfaceTable &flatInterfaces()
{
    static InterfaceTable table;
    return table;
}

} // namespace pelorin

namespace {

using pelorin::flatInterfaces;

// The object is held for the length of the call, so a DestroyIF meanwhile cannot pull it away.
template <typename Call> int forward(const char *name, int interfaceHandle, Call &&call)
{
    // No exception may cross the C boundary, since a caller there may have no way to catch it. The
    // lookup stands inside the try as well, so a failure in it also becomes an error code.
    try {
        // When DestroyIF runs during the call, this can be the last reference: the object's
        // destructor then runs here, on the calling thread, once the result is known.
        const std::shared_ptr<Cn2kGateway> gateway = flatInterfaces().find(interfaceHandle);
        // The operation is not run for an unknown handle, so the caller's output variables keep
        // the values they had.
        if (!gateway)
            return N2KERR_INVALID_INTERFACE_HANDLE;
        return call(*gateway);
    } catch (...) {
        // Only the function's name is logged: catch (...) gives no exception object whose text
        // could be added.
        platform::debugOutputF("EXCEPTION THROWN: Pelorin::%s\n", name);
        return N2KERR_UNKNOWN_LIBRARY;
    }
}

// A single PGN rather than a range.
constexpr std::uint32_t kSinglePgnMask = std::uint32_t(-2);

} // namespace

extern "C" {

// Works on the table itself, so it does not go through forward. A call already under way holds its
// own reference and finishes on the object.
int DestroyIF(int interfaceHandle)
{
    return flatInterfaces().destroy(interfaceHandle);
}

// Shows the pattern of the functions below: interfaceHandle picks the driver object, and the
// remaining arguments go on to it unchecked, null pointers included.
int n2kBusOff(int interfaceHandle, int handle, int *state)
{
    // __func__ is passed from outside the lambda, where it is "n2kBusOff"; inside, it would name
    // the lambda's operator(). The lambda may capture by reference because forward runs it before
    // returning, while the parameters still live.
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kBusOff(handle, state); });
}

int n2kBusOn(int interfaceHandle, int handle, int *state)
{
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kBusOn(handle, state); });
}

int n2kClearRxPgns(int interfaceHandle, int handle)
{
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kClearRxPgns(handle); });
}

int n2kClearTxPgns(int interfaceHandle, int handle)
{
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kClearTxPgns(handle); });
}

int n2kCloseChannel(int interfaceHandle, int handle)
{
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kCloseChannel(handle); });
}

// Takes a channel where n2kCloseChannel takes a handle. Both are plain int, so the compiler does
// not notice one given for the other.
int n2kCommandDevice(int interfaceHandle, int channel, int command, int *value)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kCommandDevice(channel, command, value); });
}

// The order must match the object's method exactly: six of the eight values after target are
// bytes, and two of them swapped would still compile.
int n2kDefineAddressClaimParams(int interfaceHandle, int handle, int target, std::uint8_t address,
    std::uint8_t systemInstance, std::uint8_t deviceInstance, std::uint32_t uniqueNumber,
    std::uint16_t manufacturerCode, std::uint8_t function, std::uint8_t deviceClass,
    std::uint8_t industryGroup)
{
    return forward(__func__, interfaceHandle, [&](Cn2kGateway &g) {
        return g.n2kDefineAddressClaimParams(handle, target, address, systemInstance,
            deviceInstance, uniqueNumber, manufacturerCode, function, deviceClass, industryGroup);
    });
}

int n2kDefineConfigInfo(int interfaceHandle, int handle, int target, int kind, const char *text)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kDefineConfigInfo(handle, target, kind, text); });
}

// list is not const, so the object may write into the caller's array; count is passed on as the
// caller gave it.
int n2kDefineMode(int interfaceHandle, int handle, int mode, int count, T_ADDRESSCLAIM_DATA *list)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kDefineMode(handle, mode, count, list); });
}

// Has no target, unlike n2kDefineAddressClaimParams and n2kDefineConfigInfo. The four texts share
// one type, so only their order tells them apart.
int n2kDefineProductInfo(int interfaceHandle, int handle, std::uint16_t databaseVersion,
    std::uint16_t productCode, const char *modelId, const char *softwareVersion,
    const char *modelVersion, const char *serialCode, std::uint8_t certificationLevel,
    std::uint8_t loadEquivalency)
{
    return forward(__func__, interfaceHandle, [&](Cn2kGateway &g) {
        return g.n2kDefineProductInfo(handle, databaseVersion, productCode, modelId,
            softwareVersion, modelVersion, serialCode, certificationLevel, loadEquivalency);
    });
}

int n2kDefineRxPgn(int interfaceHandle, int handle, std::uint32_t pgn)
{
    // As an unsigned 32-bit number -2 is 0xFFFFFFFE, every bit set but the lowest;
    // n2kDefineRxPgnEx with that mask makes the same call.
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kDefineRxPgn(handle, pgn, kSinglePgnMask); });
}

// Functions with C linkage cannot be overloaded, so the form with a mask of the caller's choice
// has its own name; both end in the object's n2kDefineRxPgn.
int n2kDefineRxPgnEx(int interfaceHandle, int handle, std::uint32_t pgn, std::uint32_t mask)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kDefineRxPgn(handle, pgn, mask); });
}

int n2kDefineTxPgn(int interfaceHandle, int handle, std::uint32_t pgn, int rate, int priority)
{
    return forward(__func__, interfaceHandle, [&](Cn2kGateway &g) {
        // The last two flags are fixed here and have no parameter, so a flat caller cannot set
        // them.
        return g.n2kDefineTxPgn(handle, pgn, rate, priority, false, false);
    });
}

int n2kDeletePgn(int interfaceHandle, int handle)
{
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kDeletePgn(handle); });
}

int n2kFlushReceiveBuffer(int interfaceHandle, int handle)
{
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kFlushReceiveBuffer(handle); });
}

int n2kFlushTransmitBuffer(int interfaceHandle, int handle)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kFlushTransmitBuffer(handle); });
}

// Does not take the object out of the table: the interface handle still finds it afterwards, and
// DestroyIF is needed to let it go.
int n2kFree(int interfaceHandle)
{
    return forward(__func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kFree(); });
}

int n2kGetAvailableChannel(int interfaceHandle, int first, int second)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kGetAvailableChannel(first, second); });
}

int n2kGetChannelData(int interfaceHandle, int channel, int item, void *buffer, int size)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kGetChannelData(channel, item, buffer, size); });
}

// The buffer comes before its size here, while n2kReadConfigInfo and n2kReadPgn take the size
// first.
int n2kGetErrorText(int interfaceHandle, int code, char *buffer, int size)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kGetErrorText(code, buffer, size); });
}

int n2kGetEvents(int interfaceHandle, int channel, int *events)
{
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kGetEvents(channel, events); });
}

// There is no output pointer: the object's answer is the return value itself and shares that int
// with forward's two error codes.
int n2kGetMode(int interfaceHandle, int handle)
{
    return forward(__func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kGetMode(handle); });
}

int n2kGetNumberOfChannels(int interfaceHandle, int *count)
{
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kGetNumberOfChannels(count); });
}

int n2kGetRxPgnSettings(
    int interfaceHandle, int handle, int max, int *count, int *list1, int *list2)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kGetRxPgnSettings(handle, max, count, list1, list2); });
}

// Has one list more than n2kGetRxPgnSettings. All three are int *, so a change of their order
// would go unnoticed by the compiler.
int n2kGetTxPgnSettings(
    int interfaceHandle, int handle, int max, int *count, int *list1, int *list2, int *list3)
{
    return forward(__func__, interfaceHandle, [&](Cn2kGateway &g) {
        return g.n2kGetTxPgnSettings(handle, max, count, list1, list2, list3);
    });
}

// Needs an object already made by CreateIF; it does not make one itself.
int n2kInitialize(int interfaceHandle)
{
    return forward(__func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kInitialize(); });
}

// The parameter called unused is still handed to the object, so this layer does not decide whether
// it has an effect.
int n2kOpenChannel(int interfaceHandle, int channel, int baud, int *unused)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kOpenChannel(channel, baud, unused); });
}

// Takes the fields in the order of n2kDefineAddressClaimParams, each through a pointer, so a
// change to one list has to be made in the other.
int n2kReadAddressClaimParams(int interfaceHandle, int handle, int target, std::uint8_t *address,
    std::uint8_t *systemInstance, std::uint8_t *deviceInstance, std::uint32_t *uniqueNumber,
    std::uint16_t *manufacturerCode, std::uint8_t *function, std::uint8_t *deviceClass,
    std::uint8_t *industryGroup)
{
    return forward(__func__, interfaceHandle, [&](Cn2kGateway &g) {
        return g.n2kReadAddressClaimParams(handle, target, address, systemInstance, deviceInstance,
            uniqueNumber, manufacturerCode, function, deviceClass, industryGroup);
    });
}

int n2kReadConfigInfo(int interfaceHandle, int handle, int target, int kind, int size, char *text)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kReadConfigInfo(handle, target, kind, size, text); });
}

int n2kReadLogMessage(int interfaceHandle, int first, int second, int third)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kReadLogMessage(first, second, third); });
}

int n2kReadPgn(
    int interfaceHandle, int handle, T_N2KMSG_ID *id, int *length, int size, std::uint8_t *data)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kReadPgn(handle, id, length, size, data); });
}

// The four sizes come first, in the order of the text buffers they are named after. As all are
// int, a wrong order would pass one buffer's size for another without a compile error.
int n2kReadProductInfo(int interfaceHandle, int handle, int target, int modelIdSize,
    int softwareVersionSize, int modelVersionSize, int serialCodeSize,
    std::uint16_t *databaseVersion, std::uint16_t *productCode, char *modelId,
    char *softwareVersion, char *modelVersion, char *serialCode, std::uint8_t *certificationLevel,
    std::uint8_t *loadEquivalency)
{
    return forward(__func__, interfaceHandle, [&](Cn2kGateway &g) {
        return g.n2kReadProductInfo(handle, target, modelIdSize, softwareVersionSize,
            modelVersionSize, serialCodeSize, databaseVersion, productCode, modelId,
            softwareVersion, modelVersion, serialCode, certificationLevel, loadEquivalency);
    });
}

int n2kReadStatus(int interfaceHandle, int handle, int *status)
{
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kReadStatus(handle, status); });
}

int n2kRequestChannelData(int interfaceHandle, int channel)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kRequestChannelData(channel); });
}

int n2kRestoreDefaultPgns(int interfaceHandle, int handle, int which)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kRestoreDefaultPgns(handle, which); });
}

int n2kSaveSettings(int interfaceHandle, int handle)
{
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kSaveSettings(handle); });
}

// userValue is an int, too narrow for a 64-bit pointer, so a caller with more context to pass has
// to use an index or key into its own data.
int n2kSetCallback(
    int interfaceHandle, int handle, int mask, T_N2KGATEWAYCALLBACK callback, int userValue)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kSetCallback(handle, mask, callback, userValue); });
}

// window and event are plain pointers handed on as they are; forward keeps only the gateway alive
// for the call, not these two.
int n2kSetNotify(int interfaceHandle, int handle, platform::MessageTarget *window,
    platform::Event *event, int mask)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kSetNotify(handle, window, event, mask); });
}

// address points to non-const data although the name speaks of setting, so the object may also
// write through it.
int n2kSetSourceAddress(int interfaceHandle, int handle, int unused, std::uint8_t *address)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kSetSourceAddress(handle, unused, address); });
}

// length and data pass through unchanged: no size limit is applied at this level.
int n2kTransmitPgn(int interfaceHandle, int handle, std::uint32_t pgn, std::uint8_t destination,
    int priority, int length, const std::uint8_t *data)
{
    return forward(__func__, interfaceHandle, [&](Cn2kGateway &g) {
        return g.n2kTransmitPgn(handle, pgn, destination, priority, length, data);
    });
}

// Takes the same entry type as n2kDefineMode but no mode, so count comes directly after handle.
int n2kUpdateMonitorAddresses(int interfaceHandle, int handle, int count, T_ADDRESSCLAIM_DATA *list)
{
    return forward(__func__, interfaceHandle,
        [&](Cn2kGateway &g) { return g.n2kUpdateMonitorAddresses(handle, count, list); });
}

int n2kUsePgnSettings(int interfaceHandle, int handle)
{
    return forward(
        __func__, interfaceHandle, [&](Cn2kGateway &g) { return g.n2kUsePgnSettings(handle); });
}

} // extern "C"
