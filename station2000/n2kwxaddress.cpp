/*
 * Keeps a fixed-size table of address claims, in which a node keeps its entry when it moves to
 * another address. UpdateClaimedAddresses enters a claim, which marks the entry as changed, and
 * then signals; TakeChanges later hands a copy of each marked entry to a callback. One mutex
 * guards the entries, their marks and the count, and neither signal nor callback runs under it. As
 * entries stay in place, an index once returned remains valid.
 */
#include "station2000/n2kwxaddress.h"

#include <exception>

#include "platform/debugoutput.h"

namespace {

bool hasName(const T_ADDRESSCLAIM_DATA &e)
{
    return e.deviceClass || e.deviceFunction || e.manufacturerCode || e.industryGroup;
}

constexpr uint32_t ChangePending = 0x1;

} // namespace

Cn2kWxAddress::Cn2kWxAddress(Signal signalClaim)
    : m_signalClaim(std::move(signalClaim))
{
}

void Cn2kWxAddress::UpdateClaimedAddresses(uint8_t address, const T_ADDRESSCLAIM_DATA *claim)
{
    try {
        // Addresses 254 and 255 are the null and the global address, which no node can claim.
        if (address >= 254 || !claim)
            return;
        FindOrAdd(address, claim);
        int code = 0;
        if (m_signalClaim && !m_signalClaim(&code))
            m_parse.ReportEventError("UpdateClaimedAddresses", code);
    } catch (...) {
        platform::debugOutput("Cn2kWxAddress::UpdateClaimedAddresses: EXCEPTION THROWN\n");
    }
}

int Cn2kWxAddress::FindOrAdd(uint8_t address, const T_ADDRESSCLAIM_DATA *claim)
{
    if (!claim)
        return -1;
    std::lock_guard lock(m_mutex);
    return findOrAddLocked(address, *claim);
}

// The caller must hold m_mutex, which cannot be locked twice by one thread.
int Cn2kWxAddress::findOrAddLocked(uint8_t address, const T_ADDRESSCLAIM_DATA &claim)
{
    // Only entries in use take part: a free entry is all zero and would otherwise match a claim
    // without a NAME.
    int index = -1;
    for (int i = 0; i < m_count; ++i) {
        const T_ADDRESSCLAIM_DATA &e = m_entries[size_t(i)];
        if (sameName(e, claim) || (e.sourceAddress == claim.sourceAddress && !hasName(e))) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        if (m_count >= Capacity)
            return -1;
        index = m_count++;
        m_entries[size_t(index)] = claim;
    }
    // Marked even when the address is unchanged, so a repeated claim is reported again; several
    // claims before a TakeChanges call merge into one report.
    m_changed[size_t(index)] |= ChangePending;
    m_entries[size_t(index)].sourceAddress = address;
    return index;
}

bool Cn2kWxAddress::IsSameName(const T_ADDRESSCLAIM_DATA *a, const T_ADDRESSCLAIM_DATA *b)
{
    return a && b && sameName(*a, *b);
}

bool Cn2kWxAddress::GetAddressClaim(uint8_t address, T_ADDRESSCLAIM_DATA *out) const
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[size_t(i)].sourceAddress == address) {
            if (out)
                *out = m_entries[size_t(i)];
            return true;
        }
    }
    return false;
}

// A mask of 5 compares address and manufacturer only; a mask of 0 matches the first entry.
int Cn2kWxAddress::FindByFields(const T_ADDRESSCLAIM_DATA *probe, int mask) const
{
    if (!probe)
        return -1;
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < m_count; ++i) {
        const T_ADDRESSCLAIM_DATA &e = m_entries[size_t(i)];
        if ((mask & FieldAddress) && e.sourceAddress != probe->sourceAddress)
            continue;
        if ((mask & FieldUniqueNumber) && e.uniqueNumber != probe->uniqueNumber)
            continue;
        if ((mask & FieldManufacturer) && e.manufacturerCode != probe->manufacturerCode)
            continue;
        if ((mask & FieldDeviceInstance) && e.deviceInstance != probe->deviceInstance)
            continue;
        if ((mask & FieldFunction) && e.deviceFunction != probe->deviceFunction)
            continue;
        if ((mask & FieldClass) && e.deviceClass != probe->deviceClass)
            continue;
        if ((mask & FieldSystemInstance) && e.systemInstance != probe->systemInstance)
            continue;
        if ((mask & FieldIndustryGroup) && e.industryGroup != probe->industryGroup)
            continue;
        return i;
    }
    return -1;
}

int Cn2kWxAddress::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

void Cn2kWxAddress::TakeChanges(const std::function<void(const T_ADDRESSCLAIM_DATA &)> &report)
{
    for (int i = 0;; ++i) {
        T_ADDRESSCLAIM_DATA copy;
        {
            // Taken anew for each entry, and the count is read again, so entries appended during a
            // report are still visited. Clearing the mark and copying under one lock means that a
            // claim arriving during the report sets the mark again and is not lost.
            std::lock_guard lock(m_mutex);
            if (i >= m_count)
                return;
            if (!(m_changed[size_t(i)] & ChangePending))
                continue;
            m_changed[size_t(i)] &= ~ChangePending;
            copy = m_entries[size_t(i)];
        }
        report(copy);
    }
}

// Sets no change mark, so TakeChanges does not report it. An index out of range is ignored.
void Cn2kWxAddress::SetDeviceInstance(int index, uint8_t instance)
{
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < m_count)
        m_entries[size_t(index)].deviceInstance = instance;
}
