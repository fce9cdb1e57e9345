/*
 * Keeps gateway objects in fixed slots and gives callers handles, where a handle is the slot index
 * plus one. One lock guards the slots, but objects are built and released outside it, with a
 * reserved mark holding the slot during construction.
 */
#include "gateway/interfacetable.h"

#include <utility>

namespace pelorin {

InterfaceTable::~InterfaceTable()
{
    for (Entry &entry : m_entries)
        entry.object.reset();
}

int InterfaceTable::create(const std::function<Cn2kGateway *()> &make)
{
    int index = -1;
    {
        std::lock_guard lock(m_lock);
        for (int i = 0; i < m_count; ++i) {
            const Entry &entry = m_entries[std::size_t(i)];
            if (!entry.object && !entry.reserved) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            // Freed slots are used again first; the count grows only when none is free, and it
            // never shrinks.
            if (m_count >= kMaxHandle)
                return N2KERR_INVALID_INTERFACE_HANDLE;
            index = m_count++;
        }
        m_entries[std::size_t(index)].reserved = true;
    }

    // Made outside the lock: a driver object starts a thread, and other handles stay usable.
    std::shared_ptr<Cn2kGateway> object;
    try {
        // An exception or a null result both end as an empty object, which frees the reservation
        // and reports an invalid handle.
        object.reset(make ? make() : nullptr);
    } catch (...) {
        object.reset();
    }
    std::lock_guard lock(m_lock);
    Entry &entry = m_entries[std::size_t(index)];
    entry.reserved = false;
    if (!object)
        return N2KERR_INVALID_INTERFACE_HANDLE;
    entry.object = std::move(object);
    return index + 1;
}

int InterfaceTable::destroy(int handle)
{
    std::shared_ptr<Cn2kGateway> object;
    {
        std::lock_guard lock(m_lock);
        if (handle < 1 || handle > kMaxHandle)
            return kDestroyRefused;
        // Moving empties the slot, so a second destroy is refused.
        object = std::move(m_entries[std::size_t(handle - 1)].object);
    }
    if (!object)
        return kDestroyRefused;
    // Deleted here, outside the lock: its destructor waits for its input thread, whose
    // notifications may call into this table.
    object.reset();
    return N2KERR_NONE;
}

std::shared_ptr<Cn2kGateway> InterfaceTable::find(int handle) const
{
    if (handle < 1 || handle > kMaxHandle)
        return nullptr;
    std::lock_guard lock(m_lock);
    // The returned copy keeps the object alive even if the handle is destroyed meanwhile.
    return m_entries[std::size_t(handle - 1)].object;
}

int InterfaceTable::count() const
{
    std::lock_guard lock(m_lock);
    return m_count;
}

} // namespace pelorin
