#pragma once

// The catalogue of the PGNs this system knows: default priority, transmission intervals,
// addressing and framing. Built into both the station library and the gateway driver.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

struct T_PGNTABLEENTRY
{
    std::uint32_t pgn = 0;
    std::uint8_t priority = 0; // default priority, 0..7
    std::uint32_t defaultInterval = 0; // ms; 0 = event-driven or on request
    std::uint32_t minimumInterval = 0; // ms
    std::uint32_t maximumInterval = 0; // ms
    std::uint8_t flags = 0; // PGN_FLAG_*
    std::uint8_t reserved[3] = {};
    char name[60] = {};
};

class CPgnTable
{
public:
    static constexpr int kCapacity = 120;
    static constexpr std::uint8_t PGN_FLAG_ADDRESSED = 0x01; // destination in the PGN's low byte
    static constexpr std::uint8_t PGN_FLAG_SINGLE_FRAME = 0x02; // 8 data bytes or fewer

    CPgnTable() = default;
    CPgnTable(const CPgnTable &) = delete;
    CPgnTable &operator=(const CPgnTable &) = delete;

    // Fills every row and marks the table built. Safe to call from several threads at once.
    void Build();

    // Index of the PGN's entry, or -1. Proprietary PGNs are looked up by the first PGN of their
    // range (65280-65535 as 65280, 130816-131071 as 130816). Builds the table on first use.
    int Find(int pgn);

    int GetDefaultRate(int pgn); // 0 when not found
    int GetPriority(int pgn); // 0 when not found
    bool IsSingleFrame(int pgn); // false when not found
    bool IsAddressed(int pgn); // true when not found
    bool IsBroadcast(int pgn); // false when not found
    static bool IsProprietary(std::uint32_t pgn);

    int Count() const { return m_count.load(std::memory_order_acquire); }
    // The entry at an index returned by Find; null outside 0..Count()-1.
    const T_PGNTABLEENTRY *Entry(int index) const;

private:
    const T_PGNTABLEENTRY *lookup(int pgn);

    std::array<T_PGNTABLEENTRY, kCapacity> m_entries {};
    std::atomic<int> m_count = 0;
    std::atomic<bool> m_built = false;
    std::mutex m_buildLock;
};
