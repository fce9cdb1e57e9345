/*
 * Checks the PGN catalogue through its public interface: how proprietary numbers fold, what
 * unlisted numbers answer, whether the rows are consistent, and whether the first use builds the
 * table properly. The parameterised rows hold one PGN with the answer expected from each getter,
 * while the plain tests walk the table and compare its rows with the getters. Tests that need a
 * table create their own, so each starts unbuilt and shares no state with another.
 */
#include "pgntable/pgntable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct LookupCase
{
    int pgn;
    int foundPgn; // the entry Find lands on; 0 = not found
    int priority;
    int defaultRate;
    bool addressed;
    bool broadcast;
    bool singleFrame;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LookupCase; without it a failing row would be printed as raw bytes.
void PrintTo(const LookupCase &c, std::ostream *os)
{
    *os << "PGN " << c.pgn;
}

class PgnTableLookup : public testing::TestWithParam<LookupCase>
{
protected:
    // The fixture is constructed anew for each row, so the Find in the test body also triggers a
    // first build every time.
    CPgnTable table;
};

TEST_P(PgnTableLookup, AnswersEveryQuestionOfTheRow)
{
    const LookupCase &c = GetParam();
    const int index = table.Find(c.pgn);
    // Zero can stand for "not found" because PGN 0 is itself expected to be unlisted.
    if (c.foundPgn == 0) {
        EXPECT_EQ(index, -1);
    } else {
        // ASSERT stops the test here; with EXPECT a negative index would go on to dereference the
        // null that Entry returns.
        ASSERT_GE(index, 0);
        EXPECT_EQ(int(table.Entry(index)->pgn), c.foundPgn);
    }
    EXPECT_EQ(table.GetPriority(c.pgn), c.priority);
    EXPECT_EQ(table.GetDefaultRate(c.pgn), c.defaultRate);
    EXPECT_EQ(table.IsAddressed(c.pgn), c.addressed);
    EXPECT_EQ(table.IsBroadcast(c.pgn), c.broadcast);
    EXPECT_EQ(table.IsSingleFrame(c.pgn), c.singleFrame);
}

INSTANTIATE_TEST_SUITE_P(Rows, PgnTableLookup,
    testing::Values(
        // proprietary single-frame range folds onto its first PGN
        LookupCase { 65287, 65280, 7, 0, false, true, true },
        LookupCase { 65535, 65280, 7, 0, false, true, true },
        // proprietary fast-packet range folds onto its first PGN
        LookupCase { 130944, 130816, 7, 0, false, true, false },
        LookupCase { 131071, 130816, 7, 0, false, true, false },
        // just outside the ranges: not listed
        LookupCase { 65279, 0, 0, 0, true, false, false },
        LookupCase { 131072, 0, 0, 0, true, false, false },
        LookupCase { 130815, 0, 0, 0, true, false, false },
        // unlisted, zero and negative PGNs count as addressed with no priority
        LookupCase { 130000, 0, 0, 0, true, false, false },
        LookupCase { 0, 0, 0, 0, true, false, false },
        LookupCase { -1, 0, 0, 0, true, false, false },
        LookupCase { 126208, 126208, 3, 0, true, false, false },
        LookupCase { 59904, 59904, 6, 0, true, false, true },
        LookupCase { 130306, 130306, 2, 100, false, true, true },
        LookupCase { 126992, 126992, 3, 1000, false, true, true },
        LookupCase { 129044, 129044, 6, 10000, false, true, false },
        LookupCase { 130314, 130314, 5, 2000, false, true, true },
        // the rows listed after the proprietary fast-packet range
        LookupCase { 191488, 191488, 6, 0, true, false, true },
        LookupCase { 196367, 196367, 6, 0, true, false, false },
        LookupCase { 64517, 64517, 3, 0, true, false, false },
        LookupCase { 128006, 128006, 4, 0, true, false, false }));

TEST(PgnTable, IsEmptyUntilFirstUseThenHoldsTheWholeCatalogue)
{
    CPgnTable table;
    EXPECT_EQ(table.Count(), 0);
    // Entry does not start the build, so even index 0 is out of range at this point.
    EXPECT_EQ(table.Entry(0), nullptr);
    // Called only for its side effect: the first lookup builds the table.
    table.GetPriority(130306);
    EXPECT_EQ(table.Count(), CPgnTable::kCapacity);
    EXPECT_EQ(table.Entry(CPgnTable::kCapacity), nullptr);
    EXPECT_EQ(table.Entry(-1), nullptr);
}

TEST(PgnTable, RowsKeepTheirOrderAndNoPgnOccursTwice)
{
    CPgnTable table;
    table.Build();
    EXPECT_EQ(table.Entry(0)->pgn, 59392u);
    const int fastPacket = table.Find(130816);
    // With a capacity of 120 this is index 114, which leaves 115 to 119 for the five rows of the
    // tail.
    EXPECT_EQ(fastPacket, CPgnTable::kCapacity - 6);
    const std::vector<std::uint32_t> tail { 191488, 191744, 196367, 64517, 128006 };
    for (std::size_t i = 0; i < tail.size(); ++i)
        EXPECT_EQ(table.Entry(fastPacket + 1 + int(i))->pgn, tail[i]);

    std::set<std::uint32_t> seen;
    for (int i = 0; i < table.Count(); ++i) {
        const T_PGNTABLEENTRY *entry = table.Entry(i);
        EXPECT_TRUE(seen.insert(entry->pgn).second) << entry->pgn;
        // Also proves that folding never leads a listed PGN away from its own row.
        EXPECT_EQ(table.Find(int(entry->pgn)), i);
        // every getter answers from the row
        const int pgn = int(entry->pgn);
        EXPECT_EQ(table.GetPriority(pgn), entry->priority);
        EXPECT_EQ(table.GetDefaultRate(pgn), int(entry->defaultInterval));
        EXPECT_EQ(table.IsAddressed(pgn), bool(entry->flags & CPgnTable::PGN_FLAG_ADDRESSED));
        EXPECT_EQ(table.IsBroadcast(pgn), !(entry->flags & CPgnTable::PGN_FLAG_ADDRESSED));
        EXPECT_EQ(table.IsSingleFrame(pgn), bool(entry->flags & CPgnTable::PGN_FLAG_SINGLE_FRAME));
        EXPECT_LE(entry->priority, 7);
        // The two defined flags, 0x01 and 0x02, make up the mask 3; a bit outside it fails.
        EXPECT_EQ(entry->flags & ~3, 0);
        // The intervals are unsigned, so a default of 0 forces the minimum to be 0 too.
        EXPECT_LE(entry->minimumInterval, entry->defaultInterval);
        EXPECT_LE(entry->defaultInterval, entry->maximumInterval);
        // A terminator in the last byte keeps the string built on the next line inside the array.
        EXPECT_EQ(entry->name[sizeof entry->name - 1], '\0');
        EXPECT_GT(std::string(entry->name).size(), 0u);
    }
}

// The double space is expected as it stands, and two PGNs share one name, so a name does not
// identify a row.
TEST(PgnTable, NamesStandCharacterForCharacter)
{
    CPgnTable table;
    EXPECT_STREQ(table.Entry(table.Find(130321))->name, "Salinity Station  Data");
    EXPECT_STREQ(table.Entry(table.Find(129026))->name, "COG & SOG, Rapid Update");
    EXPECT_STREQ(table.Entry(table.Find(130310))->name, "Environmental Parameters");
    EXPECT_STREQ(table.Entry(table.Find(130311))->name, "Environmental Parameters");
}

TEST(PgnTable, ProprietaryRangesNeedNoTable)
{
    struct Case
    {
        std::uint32_t pgn;
        bool proprietary;
    };
    // Both ranges are tried at their ends and one step beyond; 61184 is a single number, so its
    // two neighbours are false.
    const Case cases[] = { { 61184, true }, { 61183, false }, { 61185, false }, { 65279, false },
        { 65280, true }, { 65535, true }, { 65536, false }, { 126720, true }, { 126719, false },
        { 130815, false }, { 130816, true }, { 131071, true }, { 131072, false }, { 126208, false },
        { 0, false } };
    for (const Case &c : cases)
        EXPECT_EQ(CPgnTable::IsProprietary(c.pgn), c.proprietary) << c.pgn;
}

// PGN 128006 sits in the last row, so a thread that searched a partly filled table would get 0
// instead of 4.
TEST(PgnTable, ConcurrentFirstLookupsAgree)
{
    CPgnTable table;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element without a lock; -1 would show
    // a thread that stored nothing.
    std::vector<int> priorities(8, -1);
    for (std::size_t i = 0; i < priorities.size(); ++i)
        threads.emplace_back([&, i] { priorities[i] = table.GetPriority(128006); });
    for (std::thread &t : threads)
        t.join();
    for (int p : priorities)
        EXPECT_EQ(p, 4);
    EXPECT_EQ(table.Count(), CPgnTable::kCapacity);
}

} // namespace
