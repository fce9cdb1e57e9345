#pragma once

// A driver that only notes how it was called: the operation and its arguments as a text, and how
// many such objects are alive.

#include "gateway/n2kgateway.h"

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

namespace pelorin::testing {

// Turns a value into something a stream prints usefully. A function pointer would print as a bool,
// a char or byte pointer as the text it points to, and a byte as a character, so 65 would show as
// A. Pointers therefore become plain addresses and bytes become numbers. With if constexpr just
// one branch is compiled for each type, which allows the branches to return different types.
template <typename T> auto printable(const T &value)
{
    if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
        return reinterpret_cast<const void *>(value);
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<const void *>(value);
    else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, bool>)
        return int(value);
    else
        return value;
}

// "n2kBusOff(11, 0x7ffd...)"
template <typename... Args> std::string describeCall(const char *name, const Args &...args)
{
    // The arguments are written from left to right, so their order in the text is their order in
    // the call: describeCall("n2kClearRxPgns", 12) gives "n2kClearRxPgns(12)".
    std::ostringstream out;
    out << name << '(';
    // With no arguments the expression below expands to nothing and this variable is not used, as
    // for "n2kFree()"; the attribute keeps that from raising a warning.
    [[maybe_unused]] const char *separator = "";
    ((out << separator << printable(args), separator = ", "), ...);
    out << ')';
    return out.str();
}

// The names in the note calls are typed by hand and must match those a test passes to
// describeCall. The override keyword makes a signature changed in Cn2kGateway fail to compile here
// instead of going unrecorded.
class RecordingGateway : public Cn2kGateway
{
public:
    // Inline, so the header can define the one counter for every source file that includes it;
    // atomic, so objects may come and go on different threads.
    static inline std::atomic<int> alive = 0;

    // The default of 0 suits tests that do not look at results; a test that does passes a value it
    // can recognise.
    explicit RecordingGateway(int result = 0)
        : m_result(result)
    {
        ++alive;
    }
    // Runs also when the object is deleted through a Cn2kGateway pointer, so the count stays right
    // whoever owns it.
    ~RecordingGateway() override { --alive; }

    // Overwritten by each call, not appended to. Empty means that nothing has arrived since the
    // last clear.
    std::string lastCall;

    int n2kBusOff(int handle, int *state) override { return note("n2kBusOff", handle, state); }
    int n2kBusOn(int handle, int *state) override { return note("n2kBusOn", handle, state); }
    int n2kClearRxPgns(int handle) override { return note("n2kClearRxPgns", handle); }
    int n2kClearTxPgns(int handle) override { return note("n2kClearTxPgns", handle); }
    int n2kCloseChannel(int handle) override { return note("n2kCloseChannel", handle); }
    int n2kCommandDevice(int channel, int command, int *value) override
    {
        return note("n2kCommandDevice", channel, command, value);
    }
    // The byte arguments are noted as numbers, so 21 appears as "21" and not as a control
    // character.
    int n2kDefineAddressClaimParams(int handle, int target, std::uint8_t address,
        std::uint8_t systemInstance, std::uint8_t deviceInstance, std::uint32_t uniqueNumber,
        std::uint16_t manufacturerCode, std::uint8_t function, std::uint8_t deviceClass,
        std::uint8_t industryGroup) override
    {
        return note("n2kDefineAddressClaimParams", handle, target, address, systemInstance,
            deviceInstance, uniqueNumber, manufacturerCode, function, deviceClass, industryGroup);
    }
    // The list is noted by its address, so the count need not match real entries.
    int n2kDefineMode(int handle, int mode, int count, T_ADDRESSCLAIM_DATA *list) override
    {
        return note("n2kDefineMode", handle, mode, count, list);
    }
    // Both flat functions for receive filters end up here, and the mask is what tells their texts
    // apart.
    int n2kDefineRxPgn(int handle, std::uint32_t pgn, std::uint32_t mask) override
    {
        return note("n2kDefineRxPgn", handle, pgn, mask);
    }
    // The two flags are noted as 0 or 1 after the priority, which shows whether a forwarder filled
    // them in.
    int n2kDefineTxPgn(
        int handle, std::uint32_t pgn, int rate, int priority, bool flagA, bool flagB) override
    {
        return note("n2kDefineTxPgn", handle, pgn, rate, priority, flagA, flagB);
    }
    int n2kDefineConfigInfo(int handle, int target, int kind, const char *text) override
    {
        return note("n2kDefineConfigInfo", handle, target, kind, text);
    }
    int n2kDefineProductInfo(int handle, std::uint16_t databaseVersion, std::uint16_t productCode,
        const char *modelId, const char *softwareVersion, const char *modelVersion,
        const char *serialCode, std::uint8_t certificationLevel,
        std::uint8_t loadEquivalency) override
    {
        return note("n2kDefineProductInfo", handle, databaseVersion, productCode, modelId,
            softwareVersion, modelVersion, serialCode, certificationLevel, loadEquivalency);
    }
    int n2kDeletePgn(int handle) override { return note("n2kDeletePgn", handle); }
    // The path is noted as an address, so equal text in another buffer would count as a different
    // argument.
    int n2kEnableLogging(int handle, bool enable, bool dateStamp, const char *path) override
    {
        return note("n2kEnableLogging", handle, enable, dateStamp, path);
    }
    int n2kFlushReceiveBuffer(int handle) override { return note("n2kFlushReceiveBuffer", handle); }
    int n2kFlushTransmitBuffer(int handle) override
    {
        return note("n2kFlushTransmitBuffer", handle);
    }
    int n2kFree() override { return note("n2kFree"); }
    int n2kGetAvailableChannel(int first, int second) override
    {
        return note("n2kGetAvailableChannel", first, second);
    }
    int n2kGetChannelData(int channel, int item, void *buffer, int size) override
    {
        return note("n2kGetChannelData", channel, item, buffer, size);
    }
    int n2kGetEvents(int channel, int *events) override
    {
        return note("n2kGetEvents", channel, events);
    }
    // Nothing is written to the buffer, so a size larger than the real memory does no harm. The
    // same holds for the other operations that take output pointers.
    int n2kGetErrorText(int code, char *buffer, int size) override
    {
        return note("n2kGetErrorText", code, buffer, size);
    }
    int n2kGetMode(int handle) override { return note("n2kGetMode", handle); }
    int n2kGetNumberOfChannels(int *count) override
    {
        return note("n2kGetNumberOfChannels", count);
    }
    int n2kGetRxPgnSettings(int handle, int max, int *count, int *list1, int *list2) override
    {
        return note("n2kGetRxPgnSettings", handle, max, count, list1, list2);
    }
    int n2kGetTxPgnSettings(
        int handle, int max, int *count, int *list1, int *list2, int *list3) override
    {
        return note("n2kGetTxPgnSettings", handle, max, count, list1, list2, list3);
    }
    int n2kInitialize() override { return note("n2kInitialize"); }
    // The last pointer is noted despite its name, so a forwarder that drops it is noticed.
    int n2kOpenChannel(int channel, int baud, int *unused) override
    {
        return note("n2kOpenChannel", channel, baud, unused);
    }
    int n2kReadAddressClaimParams(int handle, int target, std::uint8_t *address,
        std::uint8_t *systemInstance, std::uint8_t *deviceInstance, std::uint32_t *uniqueNumber,
        std::uint16_t *manufacturerCode, std::uint8_t *function, std::uint8_t *deviceClass,
        std::uint8_t *industryGroup) override
    {
        return note("n2kReadAddressClaimParams", handle, target, address, systemInstance,
            deviceInstance, uniqueNumber, manufacturerCode, function, deviceClass, industryGroup);
    }
    int n2kReadConfigInfo(int handle, int target, int kind, int size, char *text) override
    {
        return note("n2kReadConfigInfo", handle, target, kind, size, text);
    }
    // All four sizes come before any of the pointers, so a size and its buffer stand six places
    // apart and are easy to mismatch when editing.
    int n2kReadProductInfo(int handle, int target, int modelIdSize, int softwareVersionSize,
        int modelVersionSize, int serialCodeSize, std::uint16_t *databaseVersion,
        std::uint16_t *productCode, char *modelId, char *softwareVersion, char *modelVersion,
        char *serialCode, std::uint8_t *certificationLevel, std::uint8_t *loadEquivalency) override
    {
        return note("n2kReadProductInfo", handle, target, modelIdSize, softwareVersionSize,
            modelVersionSize, serialCodeSize, databaseVersion, productCode, modelId,
            softwareVersion, modelVersion, serialCode, certificationLevel, loadEquivalency);
    }
    int n2kReadLogMessage(int first, int second, int third) override
    {
        return note("n2kReadLogMessage", first, second, third);
    }
    int n2kReadPgn(int handle, T_N2KMSG_ID *id, int *length, int size, std::uint8_t *data) override
    {
        return note("n2kReadPgn", handle, id, length, size, data);
    }
    int n2kReadStatus(int handle, int *status) override
    {
        return note("n2kReadStatus", handle, status);
    }
    int n2kRequestChannelData(int channel) override
    {
        return note("n2kRequestChannelData", channel);
    }
    int n2kRestoreDefaultPgns(int handle, int which) override
    {
        return note("n2kRestoreDefaultPgns", handle, which);
    }
    int n2kSaveSettings(int handle) override { return note("n2kSaveSettings", handle); }
    // The callback is kept as an address in the text and is not stored or called, so no events
    // ever come from this object.
    int n2kSetCallback(int handle, int mask, T_N2KGATEWAYCALLBACK callback, int userValue) override
    {
        return note("n2kSetCallback", handle, mask, callback, userValue);
    }
    // Both pointers are turned into plain addresses, which needs no knowledge of the platform
    // types behind them.
    int n2kSetNotify(
        int handle, platform::MessageTarget *window, platform::Event *event, int mask) override
    {
        return note("n2kSetNotify", handle, window, event, mask);
    }
    int n2kSetSourceAddress(int handle, int unused, std::uint8_t *address) override
    {
        return note("n2kSetSourceAddress", handle, unused, address);
    }
    // The address prints the same whether or not the pointer is const, so a test may build its
    // text from a writable buffer.
    int n2kTransmitPgn(int handle, std::uint32_t pgn, std::uint8_t destination, int priority,
        int length, const std::uint8_t *data) override
    {
        return note("n2kTransmitPgn", handle, pgn, destination, priority, length, data);
    }
    int n2kUpdateMonitorAddresses(int handle, int count, T_ADDRESSCLAIM_DATA *list) override
    {
        return note("n2kUpdateMonitorAddresses", handle, count, list);
    }
    int n2kUsePgnSettings(int handle) override { return note("n2kUsePgnSettings", handle); }

private:
    // The common end of every operation. The arguments are formatted at once and no reference to
    // them is kept, so they need to live no longer than the call.
    template <typename... Args> int note(const char *name, const Args &...args)
    {
        lastCall = describeCall(name, args...);
        return m_result;
    }

    // Set once by the constructor and the same for each operation.
    int m_result = 0;
};

} // namespace pelorin::testing
