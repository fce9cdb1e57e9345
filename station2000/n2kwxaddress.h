#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "station2000/n2kaddressclaim.h"
#include "station2000/n2kwxutilityparse.h"

// Every NAME seen in an address claim and the address it holds now. Entries are appended and
// never removed: a node that leaves the bus keeps its entry. Written on the gateway thread, read
// on the notify thread and the client's thread.
class Cn2kWxAddress
{
public:
    static constexpr int Capacity = 255;

    // Field-mask bits of FindByFields.
    enum : int {
        FieldAddress = 1,
        FieldUniqueNumber = 2,
        FieldManufacturer = 4,
        FieldDeviceInstance = 8,
        FieldFunction = 16,
        FieldClass = 32,
        FieldSystemInstance = 64,
        FieldIndustryGroup = 128,
    };

    // signalClaim wakes the notify thread; it returns false with an error code when the signal
    // failed.
    using Signal = std::function<bool(int *errorCode)>;
    explicit Cn2kWxAddress(Signal signalClaim = {});

    // Records a valid claim: a known NAME takes the new address, a new NAME is appended.
    void UpdateClaimedAddresses(uint8_t address, const T_ADDRESSCLAIM_DATA *claim);

    // The index of the entry that holds the claim's NAME (or, without a NAME, its address),
    // appending one when there is none; -1 when the table is full.
    int FindOrAdd(uint8_t address, const T_ADDRESSCLAIM_DATA *claim);

    static bool IsSameName(const T_ADDRESSCLAIM_DATA *a, const T_ADDRESSCLAIM_DATA *b);

    // Copies the first entry, in index order, that holds the address.
    bool GetAddressClaim(uint8_t address, T_ADDRESSCLAIM_DATA *out) const;

    // The index of the first entry whose fields selected by mask equal the probe's; -1 when none.
    int FindByFields(const T_ADDRESSCLAIM_DATA *probe, int mask) const;

    int Count() const;

    // Gives the entry at index the device instance that its node accepted.
    void SetDeviceInstance(int index, uint8_t instance);

    // Calls report once for every entry changed since the last call, clearing its mark first.
    // The lock is not held during report, so report may use the table.
    void TakeChanges(const std::function<void(const T_ADDRESSCLAIM_DATA &)> &report);

private:
    int findOrAddLocked(uint8_t address, const T_ADDRESSCLAIM_DATA &claim);

    Signal m_signalClaim;
    Cn2kWxUtilityParse m_parse;
    mutable std::mutex m_mutex;
    std::array<T_ADDRESSCLAIM_DATA, Capacity> m_entries {};
    std::array<uint32_t, Capacity> m_changed {};
    int m_count = 0;
};
