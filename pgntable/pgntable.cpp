/*
 * Answers questions about a PGN, such as its interval, priority and addressing, from a catalogue
 * fixed at compile time. The first Find runs Build, which copies the catalogue into the object's
 * entries; after that the entries are only read. The per-PGN queries go through lookup to Find,
 * which folds the proprietary ranges and scans for a match. Entry works from an index instead and
 * does not call Build itself, while IsProprietary needs only the range constants.
 */
#include "pgntable/pgntable.h"

#include <cstring>

namespace {

// One catalogue row as compile-time data. The rows are initialised by position, so a change in
// field order here has to be made in every row as well. The name is only a pointer to a literal
// until Build copies its characters.
struct PgnRow
{
    std::uint32_t pgn;
    std::uint8_t priority;
    // In each row the three intervals are either all zero or ordered minimum, default, maximum:
    // 126992 has 100, 1000 and 10000.
    std::uint32_t defaultInterval;
    std::uint32_t minimumInterval;
    std::uint32_t maximumInterval;
    std::uint8_t flags;
    const char *name;
};

// Short aliases that keep a row on one line. They are separate flags joined with OR, and a row
// with 0, such as 126996, is neither addressed nor single-frame.
constexpr std::uint8_t A = CPgnTable::PGN_FLAG_ADDRESSED;
constexpr std::uint8_t S = CPgnTable::PGN_FLAG_SINGLE_FRAME;

// Row order is kept as the catalogue lists it; a lookup takes the first match.
constexpr std::array<PgnRow, CPgnTable::kCapacity> kRows { {
    { 59392, 6, 0, 0, 0, A | S, "ISO Acknowledgement" },
    { 59904, 6, 0, 0, 0, A | S, "ISO Request" },
    { 60928, 6, 0, 0, 0, A | S, "ISO Address Claim" },
    { 61184, 7, 0, 0, 0, A | S, "Proprietary single-frame addressed" },
    { 65280, 7, 0, 0, 0, S, "Proprietary single-frame non-addressed" },
    { 126208, 3, 0, 0, 0, A, "Request group function" },
    { 126464, 6, 0, 0, 0, A, "PGN List group function" },
    { 126720, 7, 0, 0, 0, A, "Proprietary fast-packet addressed" },
    { 126992, 3, 1000, 100, 10000, S, "System Time" },
    { 126996, 6, 0, 0, 0, 0, "Product Information" },
    { 126998, 6, 0, 0, 0, 0, "Configuration Information" },
    { 127237, 2, 250, 50, 2500, 0, "Heading/Track Control" },
    { 127245, 2, 100, 50, 1000, S, "Rudder" },
    { 127250, 2, 100, 50, 1000, S, "Vessel Heading" },
    { 127251, 2, 100, 50, 1000, S, "Rate of Turn" },
    { 127257, 3, 1000, 100, 10000, S, "Attitude" },
    { 127258, 7, 1000, 100, 10000, S, "Magnetic Variation" },
    { 127488, 2, 100, 50, 1000, S, "Engine Parameters, Rapid Update" },
    { 127489, 2, 500, 50, 5000, 0, "Engine Parameters, Dynamic" },
    { 127493, 2, 100, 50, 1000, S, "Transmission Parameters, Dynamic" },
    { 127496, 5, 1000, 100, 10000, 0, "Trip Parameters, Vessel" },
    { 127497, 5, 1000, 100, 10000, 0, "Trip Parameters, Engine" },
    { 127498, 5, 0, 0, 0, 0, "Engine Parameters, Static" },
    { 127501, 3, 0, 0, 0, S, "Binary Switch Bank Status" },
    { 127502, 3, 0, 0, 0, S, "Switch Bank Control" },
    { 127503, 6, 1500, 150, 15000, 0, "AC Input Status" },
    { 127504, 6, 1500, 150, 15000, 0, "AC Output Status" },
    { 127505, 6, 2500, 250, 25000, S, "Fluid Level" },
    { 127506, 6, 1500, 150, 15000, 0, "DC Detailed Status" },
    { 127507, 6, 1500, 150, 15000, 0, "Charger Status" },
    { 127508, 6, 1500, 150, 15000, S, "Battery Status" },
    { 127509, 6, 1500, 150, 15000, 0, "Inverter Status" },
    { 127510, 6, 0, 0, 0, 0, "Charger Configuration Status" },
    { 127511, 6, 0, 0, 0, 0, "Inverter Configuration Status" },
    { 127512, 6, 0, 0, 0, 0, "AGS Configuration Status" },
    { 127513, 6, 0, 0, 0, 0, "Battery Configuration Status" },
    { 127514, 6, 1500, 150, 15000, 0, "AGS Status" },
    { 128259, 2, 1000, 100, 10000, S, "Speed, Water referenced" },
    { 128267, 3, 1000, 100, 10000, S, "Water Depth" },
    { 128275, 6, 1000, 100, 10000, 0, "Distance Log" },
    { 128520, 2, 1000, 100, 10000, 0, "Tracked Target Data" },
    { 129025, 2, 100, 50, 1000, S, "Position, Rapid Update" },
    { 129026, 2, 250, 50, 2500, S, "COG & SOG, Rapid Update" },
    { 129027, 2, 100, 50, 1000, S, "Position Delta, High Precision Rapid Update" },
    { 129028, 2, 100, 50, 1000, S, "Altitude Delta, High Precision Rapid Update" },
    { 129029, 3, 1000, 100, 10000, 0, "GNSS Position Data" },
    { 129033, 3, 1000, 100, 10000, S, "Time & Date" },
    { 129038, 4, 0, 0, 0, 0, "AIS Class A Position Report" },
    { 129039, 5, 0, 0, 0, 0, "AIS Class B Position Report" },
    { 129040, 4, 0, 0, 0, 0, "AIS Class B Extended Position Report" },
    { 129044, 6, 10000, 1000, 60000, 0, "Datum" },
    { 129045, 6, 0, 0, 0, 0, "User Datum Settings" },
    { 129283, 2, 1000, 100, 10000, S, "Cross Track Error" },
    { 129284, 3, 1000, 100, 10000, 0, "Navigation Data" },
    { 129285, 6, 0, 0, 0, 0, "Navigation - Route/WP information" },
    { 129291, 3, 1000, 100, 10000, S, "Set & Drift, Rapid Update" },
    { 129301, 3, 1000, 100, 10000, 0, "Time to/from Mark" },
    { 129302, 6, 0, 0, 0, 0, "Bearing and Distance between two Marks" },
    { 129538, 6, 0, 0, 0, 0, "GNSS Control Status" },
    { 129539, 6, 1000, 100, 10000, S, "GNSS DOPs" },
    { 129540, 6, 1000, 100, 10000, 0, "GNSS Sats in View" },
    { 129541, 6, 0, 0, 0, 0, "GPS Almanac Data" },
    { 129542, 6, 1000, 100, 10000, 0, "GNSS Pseudorange Noise Statistics" },
    { 129545, 6, 0, 0, 0, 0, "GNSS RAIM Output" },
    { 129546, 6, 0, 0, 0, S, "GNSS RAIM Settings" },
    { 129547, 6, 0, 0, 0, 0, "GNSS Pseudorange Error Statistics" },
    { 129549, 6, 0, 0, 0, 0, "DGNSS Corrections" },
    { 129550, 6, 0, 0, 0, S, "GNSS Differential Correction Receiver Interface" },
    { 129551, 6, 0, 0, 0, 0, "GNSS Differential Correction Receiver Signal" },
    { 129556, 6, 0, 0, 0, 0, "GLONASS Almanac Data" },
    { 129792, 6, 0, 0, 0, 0, "AIS DGNSS Broadcast Binary Message" },
    { 129793, 7, 0, 0, 0, 0, "AIS UTC and Date Report" },
    { 129794, 7, 0, 0, 0, 0, "AIS Class A Static and Voyage Related Data" },
    { 129795, 7, 0, 0, 0, 0, "AIS Addressed Binary Message" },
    { 129796, 7, 0, 0, 0, 0, "AIS Acknowledge" },
    { 129797, 7, 0, 0, 0, 0, "AIS Binary Broadcast Message" },
    { 129798, 7, 0, 0, 0, 0, "AIS SAR Aircraft Position Report" },
    { 129799, 3, 0, 0, 0, 0, "Radio Frequency/Mode/Power" },
    { 129800, 7, 0, 0, 0, 0, "AIS UTC/Date Inquiry" },
    { 129801, 7, 0, 0, 0, 0, "AIS Addressed Safety Related Message" },
    { 129802, 7, 0, 0, 0, 0, "AIS Safety Related Broadcast Message" },
    { 129803, 7, 0, 0, 0, 0, "AIS Interrogation" },
    { 129804, 7, 0, 0, 0, 0, "AIS Assignment Mode Command" },
    { 129805, 7, 0, 0, 0, 0, "AIS Data Link Management Message" },
    { 129808, 4, 0, 0, 0, 0, "DSC Call Information" },
    { 130052, 3, 1000, 100, 10000, 0, "Loran-C TD Data" },
    { 130053, 3, 1000, 100, 10000, 0, "Loran-C Range Data" },
    { 130054, 3, 1000, 100, 10000, 0, "Loran-C Signal Data" },
    { 130064, 7, 0, 0, 0, 0, "Route and WP Service - Database List" },
    { 130065, 7, 0, 0, 0, 0, "Route and WP Service - Route List" },
    { 130066, 7, 0, 0, 0, 0, "Route and WP Service - Route/WP-List Attributes" },
    { 130067, 7, 0, 0, 0, 0, "Route and WP Service - Route - WP Name & Position" },
    { 130068, 7, 0, 0, 0, 0, "Route and WP Service - Route - WP Name" },
    { 130069, 7, 0, 0, 0, 0, "Route and WP Service - XTE Limit & Navigation Method" },
    { 130070, 7, 0, 0, 0, 0, "Route and WP Service - WP Comment" },
    { 130071, 7, 0, 0, 0, 0, "Route and WP Service - Route Comment" },
    { 130072, 7, 0, 0, 0, 0, "Route and WP Service - Database Comment" },
    { 130073, 7, 0, 0, 0, 0, "Route and WP Service - Radius of Turn" },
    { 130074, 7, 0, 0, 0, 0, "Route and WP Service - WP List - WP Name & Position" },
    { 130306, 2, 100, 50, 1000, S, "Wind Data" },
    { 130310, 5, 500, 50, 5000, S, "Environmental Parameters" },
    { 130311, 5, 500, 50, 5000, S, "Environmental Parameters" },
    { 130312, 5, 2000, 200, 20000, S, "Temperature" },
    { 130313, 5, 0, 0, 0, S, "Humidity" },
    { 130314, 5, 2000, 200, 20000, S, "Actual Pressure" },
    { 130315, 5, 0, 0, 0, S, "Set Pressure" },
    { 130320, 6, 1000, 100, 10000, 0, "Tide Station Data" },
    { 130321, 6, 1000, 100, 10000, 0, "Salinity Station  Data" },
    { 130322, 6, 1000, 100, 10000, 0, "Current Station Data" },
    { 130323, 6, 1000, 100, 10000, 0, "Meteorological Station Data" },
    { 130324, 6, 1000, 100, 10000, 0, "Moored Buoy Station Data" },
    { 130576, 2, 200, 50, 2000, S, "Small Craft Status" },
    { 130577, 3, 1000, 100, 10000, 0, "Direction Data" },
    { 130578, 2, 250, 50, 2500, 0, "Vessel Speed Components" },
    { 130816, 7, 0, 0, 0, 0, "Proprietary fast-packet non-addressed" },
    { 191488, 6, 0, 0, 0, A | S, "J1939 Send Parameter" },
    { 191744, 6, 0, 0, 0, A | S, "J1939 Set Parameter" },
    { 196367, 6, 0, 0, 0, A, "J1939 Water Depth/Speed/Temp" },
    { 64517, 3, 0, 0, 0, A, "Multilink Status/Temp" },
    { 128006, 4, 0, 0, 0, A, "Multilink Speed" },
} };

// Both ends belong to a range. The first PGN of each range needs its own row in the catalogue,
// because foldProprietary sends the whole range there.
constexpr std::uint32_t kProprietarySingleFrameFirst = 65280;
constexpr std::uint32_t kProprietarySingleFrameLast = 65535;
constexpr std::uint32_t kProprietaryFastPacketFirst = 130816;
constexpr std::uint32_t kProprietaryFastPacketLast = 131071;
// These two are lone PGNs, not ranges, so they need no folding; they find their own rows directly.
constexpr std::uint32_t kProprietaryAddressedSingleFrame = 61184;
constexpr std::uint32_t kProprietaryAddressedFastPacket = 126720;

// Every PGN of a proprietary range shares the catalogue entry of the range's first PGN.
constexpr std::int64_t foldProprietary(std::int64_t pgn)
{
    // The signed 64-bit type holds an int argument and the unsigned bounds without wrapping, so a
    // negative pgn stays negative and falls in neither range. 130900 becomes 130816, and 65300
    // becomes 65280 below.
    if (pgn >= kProprietaryFastPacketFirst && pgn <= kProprietaryFastPacketLast)
        return kProprietaryFastPacketFirst;
    if (pgn >= kProprietarySingleFrameFirst && pgn <= kProprietarySingleFrameLast)
        return kProprietarySingleFrameFirst;
    // Anything else has to match a row exactly: 129025 passes through unchanged.
    return pgn;
}

} // namespace

// Fills the entries once; later calls find the flag set and return without touching them.
void CPgnTable::Build()
{
    std::lock_guard lock(m_buildLock);
    // Checked again under the lock, since two threads can both see the flag unset in Find, and the
    // one that waited must not rewrite entries others may already be reading. A relaxed load is
    // enough because the mutex orders it after the first thread's writes.
    if (m_built.load(std::memory_order_relaxed))
        return;
    // kCapacity has to equal the number of rows written out above. More rows do not compile, and
    // fewer leave trailing rows with a null name, which strncpy must not be given.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const PgnRow &row = kRows[i];
        T_PGNTABLEENTRY &entry = m_entries[i];
        entry = {};
        entry.pgn = row.pgn;
        entry.priority = row.priority;
        entry.defaultInterval = row.defaultInterval;
        entry.minimumInterval = row.minimumInterval;
        entry.maximumInterval = row.maximumInterval;
        entry.flags = row.flags;
        // Stops one byte short of the array, so the last byte keeps the zero from the reset above.
        // A name that is too long is cut but still terminated.
        std::strncpy(entry.name, row.name, sizeof entry.name - 1);
    }
    // Stored only after the entries are complete, and before the flag. The release stores pair
    // with the acquire loads in Find: a thread that sees the flag set skips Build, and must then
    // also see the full count and the finished entries.
    m_count.store(int(kRows.size()), std::memory_order_release);
    m_built.store(true, std::memory_order_release);
}

// Returns the entry's index in catalogue order, which Entry accepts, or -1 if nothing matches. The
// scan is linear because the rows are not sorted by number: 64517 and 128006 come last.
int CPgnTable::Find(int pgn)
{
    // Once the table is built, lookups take no lock.
    if (!m_built.load(std::memory_order_acquire))
        Build();
    const std::int64_t folded = foldProprietary(pgn);
    const int count = m_count.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (m_entries[std::size_t(i)].pgn == folded)
            return i;
    }
    return -1;
}

// Turns the -1 of a failed Find into null, so that each query below decides for itself what an
// unknown PGN means. The pointer refers to this object's own entries and must not outlive it.
const T_PGNTABLEENTRY *CPgnTable::lookup(int pgn)
{
    const int index = Find(pgn);
    return index < 0 ? nullptr : &m_entries[std::size_t(index)];
}

const T_PGNTABLEENTRY *CPgnTable::Entry(int index) const
{
    // A negative index has to be caught before the cast, which would turn it into a huge one. A -1
    // from Find can therefore be passed straight in and gives null.
    if (index < 0 || index >= Count())
        return nullptr;
    return &m_entries[std::size_t(index)];
}

int CPgnTable::GetDefaultRate(int pgn)
{
    const T_PGNTABLEENTRY *entry = lookup(pgn);
    // Zero has two meanings: the PGN is unknown, or its row has no interval, as with 59904. A
    // caller that must tell them apart can use Find.
    return entry ? int(entry->defaultInterval) : 0;
}

int CPgnTable::GetPriority(int pgn)
{
    const T_PGNTABLEENTRY *entry = lookup(pgn);
    // Here zero can only mean an unknown PGN, since the lowest priority in the catalogue is 2.
    return entry ? entry->priority : 0;
}

bool CPgnTable::IsSingleFrame(int pgn)
{
    const T_PGNTABLEENTRY *entry = lookup(pgn);
    // An unknown PGN gives false, the same answer as a known one without the flag, such as 129029.
    return entry && (entry->flags & PGN_FLAG_SINGLE_FRAME);
}

bool CPgnTable::IsAddressed(int pgn)
{
    const T_PGNTABLEENTRY *entry = lookup(pgn);
    // An unknown PGN counts as addressed, unlike in IsSingleFrame, where a missing entry gives
    // false.
    return !entry || (entry->flags & PGN_FLAG_ADDRESSED);
}

bool CPgnTable::IsBroadcast(int pgn)
{
    const T_PGNTABLEENTRY *entry = lookup(pgn);
    // The exact opposite of IsAddressed for every input, so an unknown PGN is not broadcast.
    // Change the treatment of a missing entry in both or they stop agreeing.
    return entry && !(entry->flags & PGN_FLAG_ADDRESSED);
}

bool CPgnTable::IsProprietary(std::uint32_t pgn)
{
    // Tests the number itself, so a PGN without a row of its own is still recognised: 65400 is
    // proprietary, and so is 65535, but 65536 is not. These bounds are the ones foldProprietary
    // uses, which keeps both in step.
    return pgn == kProprietaryAddressedSingleFrame || pgn == kProprietaryAddressedFastPacket
        || (pgn >= kProprietarySingleFrameFirst && pgn <= kProprietarySingleFrameLast)
        || (pgn >= kProprietaryFastPacketFirst && pgn <= kProprietaryFastPacketLast);
}
