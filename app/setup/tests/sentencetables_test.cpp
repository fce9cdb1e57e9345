/*
 * Pins down the built-in sentence tables by parsing them and comparing the records with lists
 * written out here. The factory and PC defaults must name the same sentences in the same order,
 * and each of them must be found in the help table, which also supplies the typical length and
 * title of a sentence. A change to a table therefore needs the matching change in Defaults or
 * Blocks, and a new help block also changes the marker count.
 */
#include "app/common/utility0183.h"
#include "app/setup/sentencetables.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace sentencetables;

// One sentence with its expected state in both default tables. Intervals are in tenths of a
// second, so 45 stands for 4.5 s.
struct DefaultRow
{
    const char *name;
    bool factoryEnabled;
    int factoryInterval;
    bool pcEnabled;
    int pcInterval;
};

// The order matters, because records are compared by position with both parsed tables. A new
// default goes at the same place here and in each table, and the expected count of 23 goes up with
// it.
constexpr DefaultRow Defaults[] = {
    { "DTM", 0, 10, 0, 10 },
    { "GGA", 1, 10, 1, 30 },
    { "GLL", 0, 10, 0, 10 },
    { "GSA", 0, 10, 0, 10 },
    { "GSV", 0, 10, 1, 45 },
    { "HDG", 0, 5, 1, 5 },
    { "HDT", 0, 5, 0, 5 },
    { "MDA", 1, 10, 1, 15 },
    { "MWD", 1, 10, 0, 10 },
    { "MWVR", 1, 5, 1, 5 },
    { "MWVT", 1, 10, 0, 10 },
    { "RMC", 1, 10, 1, 20 },
    { "ROT", 1, 10, 1, 15 },
    { "VTG", 0, 10, 0, 10 },
    { "VWR", 0, 10, 0, 10 },
    { "VWT", 1, 10, 1, 37 },
    { "XDR", 0, 10, 0, 10 },
    { "XDRA", 0, 10, 1, 30 },
    { "XDRB", 0, 5, 1, 10 },
    { "XDRD", 0, 10, 0, 10 },
    { "ZDA", 1, 10, 1, 20 },
    { "PFATT", 0, 5, 0, 5 },
    { "MET", 0, 10, 0, 10 },
};

TEST(SentenceTables, BothDefaultTablesHoldTheSameSentencesInOrder)
{
    std::array<EN_SENTENCE_T, 50> factory {}, pc {};
    // The 50 is the room in the array. Checking the counts with ASSERT ends the test before a
    // short table could make the loop compare records that were never filled.
    ASSERT_EQ(CUtility0183::ParseSentenceTable(FactorySentenceDefaults, factory.data(), 50), 23);
    ASSERT_EQ(CUtility0183::ParseSentenceTable(PCSentenceDefaults, pc.data(), 50), 23);
    for (size_t i = 0; i < std::size(Defaults); ++i) {
        const DefaultRow &d = Defaults[i];
        EXPECT_EQ(CUtility0183::recordName(factory[i]), d.name);
        EXPECT_EQ(CUtility0183::recordName(pc[i]), d.name);
        EXPECT_EQ((factory[i].flags & EN_SENTENCE_T::Enabled) != 0, d.factoryEnabled) << d.name;
        EXPECT_EQ(factory[i].interval, d.factoryInterval) << d.name;
        // The tables give tenths only, and the parser derives the fine interval from them: 45
        // becomes 450 hundredths.
        EXPECT_EQ(factory[i].fineInterval, d.factoryInterval * 10) << d.name;
        EXPECT_EQ((pc[i].flags & EN_SENTENCE_T::Enabled) != 0, d.pcEnabled) << d.name;
        EXPECT_EQ(pc[i].interval, d.pcInterval) << d.name;
        // The preference writer stores only records the user changed.
        EXPECT_EQ(pc[i].flags & ~EN_SENTENCE_T::Enabled, 0u) << d.name;
    }
}

TEST(SentenceTables, EveryDefaultSentenceHasHelp)
{
    // Goes through the names in Defaults, so a sentence added there without a help block fails
    // here.
    for (const DefaultRow &d : Defaults) {
        SENTENCE_HELP_T help;
        EXPECT_TRUE(CUtility0183::InputHelp(SentenceHelpTable, d.name, &help)) << d.name;
        EXPECT_EQ(help.key, d.name);
        EXPECT_TRUE(help.text.startsWith("NMEA 0183 $")) << d.name;
    }
}

// What the help table must give for one key. The length is in characters and is what the bandwidth
// estimate works with, so a wrong one shifts the percentages on the dialog.
struct HelpBlock
{
    const char *key;
    int length;
    const char *title;
};

// Some keys begin with another whole key, such as XDR and XDRA or PTVKO and PTVKOC. Their
// different titles show that the lookup compares the complete key.
constexpr HelpBlock Blocks[] = {
    { "DTM", 47, "DTM - Datum Reference" },
    { "GGA", 82, "GGA - GPS Fix" },
    { "GLL", 48, "GLL - Geographic Position" },
    { "GSA", 66, "GSA - GNSS DOP/Active Satellites" },
    { "GSV", 210, "GSV - Satellites in View" },
    { "HDG", 33, "HDG - Heading" },
    { "HDT", 19, "HDT - True Heading" },
    { "MDA", 81, "MDA - Meteorological Composite/True Wind (North)" },
    { "MET", 71, "MET - Proprietary Meteorological Data" },
    { "MWD", 41, "MWD - Wind Direction/Speed (North)" },
    { "MWVR", 28, "MWV (R) - Relative Wind Direction/Speed (Front/Bow)" },
    { "MWVT", 28, "MWV (T) - True Wind Direction/Speed (Front/Bow)" },
    { "PTVKO", 26, "PTVKO - Proprietary Uncalibrated Magnetometer Data" },
    { "PTVKOC", 26, "PTVKOC - Proprietary Calibrated Magnetometer Data" },
    { "PTVKRW", 35, "PTVKRW - Proprietary Raw Wind Phase Data" },
    { "PTVKW", 65, "PTVKW - Proprietary Filtered Wind Phase Data" },
    { "RMC", 74, "RMC - Recommended Minimum GNSS" },
    { "ROT", 22, "ROT - Rate of Turn" },
    { "THS", 19, "THS - True Heading and Status" },
    { "VTG", 42, "VTG - Course/Speed Over Ground" },
    { "VWR", 41, "VWR - Relative Wind Direction/Speed (Front/Bow)" },
    { "VWT", 41, "VWT - True Wind Direction/Speed (Front/Bow)" },
    { "XDR", 73, "XDR - Transducer Measurements" },
    { "XDRA", 74, "XDR (A) - Temperature/Pressure Transducer Measurements" },
    { "XDRB", 44, "XDR (B) - Attitude Transducer Measurements" },
    { "XDRC", 60, "XDR (C) - Accelerometer Transducer Measurements" },
    { "XDRD", 60, "XDR (D) - Attitude Transducer Measurements" },
    { "XDRE", 60, "XDR (E) - Raw Attitude Transducer Measurements" },
    { "XDRH", 44, "XDR (H) - Heater Transducer Measurements" },
    { "XDRR", 74, "XDR (R) - Rain Measurements" },
    { "XDRT", 74, "XDR (T) - Internal Temperature Voltage Measurements" },
    { "XDRW", 40, "XDR (W) - Unfiltered Wind Measurements" },
    { "ZDA", 38, "ZDA - Time and Date" },
    { "PFATT", 33, "PFEC,GPatt - Attitude" },
    { "DBT", 40, "DBT - Depth Below Transducer" },
    { "MTW", 20, "MTW - Sea Water Temperature" },
    { "VHW", 50, "VHW - Water Speed and Heading" },
    { "VLW", 45, "VLW - Dual Ground/Water Distance" },
};

TEST(SentenceTables, HelpBlocksGiveLengthAndTitle)
{
    for (const HelpBlock &b : Blocks) {
        SENTENCE_HELP_T help;
        ASSERT_TRUE(CUtility0183::InputHelp(SentenceHelpTable, b.key, &help)) << b.key;
        EXPECT_EQ(help.number, b.length) << b.key;
        EXPECT_EQ(help.title, b.title) << b.key;
    }
    // 39 blocks, DBT twice: 78 marker lines.
    EXPECT_EQ(QString(SentenceHelpTable).count("+++++\n"), 78);
}

TEST(SentenceTables, LookupIgnoresCaseAndUnknownNamesFail)
{
    SENTENCE_HELP_T help;
    ASSERT_TRUE(CUtility0183::InputHelp(SentenceHelpTable, "gga", &help));
    EXPECT_EQ(help.number, 82);
    EXPECT_EQ(help.title, "GGA - GPS Fix");
    // The sentence must stand in the text unbroken, since contains would not match across a line
    // break.
    EXPECT_TRUE(
        help.text.contains("If the Stelvane receives a VTG or RMC sentence from an external "
                           "GPS, then this sentence is NOT transmitted."));
    // Only the returned bool is checked for an unknown name; help was filled by the lookup above,
    // so its content says nothing about this one.
    EXPECT_FALSE(CUtility0183::InputHelp(SentenceHelpTable, "XYZ", &help));
}

} // namespace
