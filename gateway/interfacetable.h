#pragma once

// The driver objects of the flat C interface, each named by a small interface handle.

#include "gateway/n2kgateway.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace pelorin {

class InterfaceTable
{
public:
    static constexpr int kEntries = 255;
    static constexpr int kMaxHandle = 254; // handles are entry + 1, 1 to 254
    static constexpr int kDestroyRefused = -1;

    InterfaceTable() = default;
    // Deletes the objects that callers left behind, while their code is still loaded.
    ~InterfaceTable();
    InterfaceTable(const InterfaceTable &) = delete;
    InterfaceTable &operator=(const InterfaceTable &) = delete;

    // Makes an object in the first free entry and gives its handle, or
    // N2KERR_INVALID_INTERFACE_HANDLE when the table is full or make fails (returns null or
    // throws).
    int create(const std::function<Cn2kGateway *()> &make);
    // Deletes the object of a handle: 0, or kDestroyRefused for a handle outside 1 to 254 or of
    // a free entry. A call that is still running on the object keeps it until that call returns.
    int destroy(int handle);
    // The object of a handle; null for a handle outside 1 to 254 or of a free entry.
    std::shared_ptr<Cn2kGateway> find(int handle) const;
    // Entries ever taken: free entries below it are taken first.
    int count() const;

private:
    struct Entry
    {
        std::shared_ptr<Cn2kGateway> object;
        bool reserved = false; // its object is being made
    };

    mutable std::mutex m_lock;
    std::array<Entry, kEntries> m_entries;
    int m_count = 0;
};

} // namespace pelorin
