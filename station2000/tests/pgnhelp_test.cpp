// PGN help: the station's lookup over its own text, and the reader over texts built here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pgntable/pgntable.h"
#include "station2000/n2kwxstationdata.h"
#include "station2000/pgnhelp.h"

namespace {

// What the lookup must return for one record. The title is the bare one from the text, without the
// number prefix that hexTitle adds.
struct Record
{
    uint32_t pgn;
    uint8_t subId;
    uint32_t size;
    bool singleFrame;
    const char *title;
};

// Every record the station carries, in the order of its text.
const Record Records[] = {
    { 65287, 255, 12, true, "Proprietary Access Level" },
    { 65408, 255, 12, true, "Depth Quality Factor" },
    { 65409, 255, 12, true, "Speed Pulse Count" },
    { 65410, 255, 12, true, "Device Temperature/Supply Voltage" },
    { 126464, 255, 0, false, "PGN List" },
    { 126720, 255, 0, false, "Proprietary PGNs" },
    { 126992, 255, 12, true, "System Time" },
    { 126996, 255, 0, false, "Product Information" },
    { 126998, 255, 0, false, "Configuration Information" },
    { 127250, 255, 12, true, "Vessel Heading" },
    { 127251, 255, 12, true, "Rate of Turn" },
    { 127257, 255, 12, true, "Attitude" },
    { 127258, 255, 12, true, "Magnetic Variation" },
    { 128259, 255, 12, true, "Speed" },
    { 129025, 255, 12, true, "Position, Rapid Update" },
    { 129026, 255, 12, true, "COG & SOG, Rapid Update" },
    { 129029, 255, 84, false, "GNSS Position Data" },
    { 129033, 255, 12, true, "Time & Date" },
    { 129044, 255, 36, false, "Datum" },
    { 129538, 255, 0, false, "GNSS Control Status" },
    { 129539, 255, 12, true, "GNSS DOPs" },
    { 129540, 255, 180, false, "GPS Sats in View" },
    { 129541, 255, 400, false, "GPS Almanac Data" },
    { 130306, 0, 12, true, "Wind Data (true north)" },
    { 130306, 1, 12, true, "Wind Data (magnetic north)" },
    { 130306, 2, 12, true, "Wind Data (apparent)" },
    { 130306, 3, 12, true, "Wind Data (true, front/bow, ground)" },
    { 130306, 4, 12, true, "Wind Data (true, front/bow, water)" },
    { 130310, 255, 12, true, "Environmental Parameters" },
    { 130311, 255, 12, true, "Environmental Parameters" },
    { 130312, 255, 12, true, "Temperature" },
    { 130313, 255, 12, true, "Humidity" },
    { 130314, 255, 12, true, "Actual Pressure" },
    { 130323, 255, 60, false, "Meteorological Station Data" },
    { 130880, 255, 24, false, "Additional Weather Data" },
    { 130881, 255, 24, false, "Heater Control" },
    { 130944, 255, 60, false, "POST" },
    { 128267, 255, 12, true, "Water Depth" },
    { 128275, 255, 48, false, "Distance Log" },
};

// Builds the title of a found record: the PGN in six decimal digits, then in six hexadecimal ones.
// For 65287 the prefix is "065287 (0x00FF07) ". Even the largest 32-bit number fits the buffer.
std::string hexTitle(uint32_t pgn, const std::string &title)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%06u (0x%06X) ", pgn, pgn);
    return prefix + title;
}

// The station is never initialised, as the help lookup does not need it.
class PgnHelpTest : public ::testing::Test
{
protected:
    Cn2kWxStationData station;
};

} // namespace

TEST_F(PgnHelpTest, EveryRecordIsFoundWithItsHeaderAndTitle)
{
    // Each record has an opening and a closing mark, so the 39 records give 78. The search moves
    // on by one character only, so a mark with a sixth plus counts twice and shows up as an error.
    // The count also catches a record that is in the text but not in the table, which the loop
    // below would miss.
    size_t marks = 0;
    for (size_t at = CPgnHelp::Text().find("+++++"); at != std::string_view::npos;
         at = CPgnHelp::Text().find("+++++", at + 1))
        ++marks;
    EXPECT_EQ(marks, 2 * std::size(Records));

    for (const Record &r : Records) {
        SCOPED_TRACE(std::to_string(r.pgn) + "/" + std::to_string(r.subId));
        PGN_HELP_T help;
        // With false as the last argument no default is made up, so success means a record was
        // really found.
        ASSERT_TRUE(station.GetPGNHelp(r.pgn, r.subId, &help, false));
        EXPECT_EQ(help.pgn, r.pgn);
        EXPECT_EQ(help.subId, r.subId);
        EXPECT_EQ(help.size, r.size);
        EXPECT_EQ(help.singleFrame, r.singleFrame);
        EXPECT_EQ(help.title, hexTitle(r.pgn, r.title));
        // A text of its own: more than the heading line, ended by a line feed.
        EXPECT_GT(help.text.find(":\n\n"), 0u);
        EXPECT_GT(help.text.size(), help.text.find(":\n\n") + 3);
        EXPECT_EQ(help.text.back(), '\n');
        EXPECT_EQ(help.text.find("+++++"), std::string::npos);
    }
}

// The text heading puts "Proprietary" before the title of a proprietary PGN unless the title
// already has the word, as those of 65287 and 126720 do. 130306 and 127250 are not proprietary and
// get nothing added. The title field never receives the extra word.
TEST_F(PgnHelpTest, TextHeadingNamesProprietaryPgnsOnce)
{
    const struct
    {
        uint32_t pgn;
        uint8_t subId;
        const char *heading;
    } cases[] = {
        { 130306, 2, "PGN 130306 Wind Data (apparent):\n\n" },
        { 127250, 255, "PGN 127250 Vessel Heading:\n\n" },
        { 65287, 255, "PGN 65287 Proprietary Access Level:\n\n" },
        { 126720, 255, "PGN 126720 Proprietary PGNs:\n\n" },
        { 65408, 255, "PGN 65408 Proprietary Depth Quality Factor:\n\n" },
        { 130880, 255, "PGN 130880 Proprietary Additional Weather Data:\n\n" },
        { 130944, 255, "PGN 130944 Proprietary POST:\n\n" },
    };
    for (const auto &c : cases) {
        PGN_HELP_T help;
        ASSERT_TRUE(station.GetPGNHelp(c.pgn, c.subId, &help, true)) << c.pgn;
        EXPECT_TRUE(help.text.starts_with(c.heading)) << help.text;
    }
}

TEST_F(PgnHelpTest, WithoutARecordTheDefaultFollowsTheCatalogue)
{
    // Without a record, size and frame type depend on the kind of PGN: 12 for a broadcast single
    // frame, 255 for a broadcast multi-frame message, 0 for an addressed or unknown one. A real
    // sub-id is added to the title in two digits along with the hexadecimal PGN, so sub-id 7 gives
    // "130306-07 (0x01FD02)". With 255 or 254 the title is the six-digit number alone.
    const struct
    {
        uint32_t pgn;
        uint8_t subId;
        const char *title;
        uint32_t size;
        bool singleFrame;
    } cases[] = {
        { 127245, 255, "127245", 12, true }, // broadcast, single frame
        { 65300, 255, "065300", 12, true }, // proprietary single frame, broadcast
        { 127489, 255, "127489", 255, false }, // broadcast, multi-frame
        { 59904, 255, "059904", 0, false }, // addressed
        { 99999, 255, "099999", 0, false }, // not in the catalogue
        { 130306, 254, "130306", 12, true }, // 254 counts as no sub-id
        { 130306, 7, "130306-07 (0x01FD02)", 12, true },
        { 130306, 12, "130306-12 (0x01FD02)", 12, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        PGN_HELP_T help;
        // A failed lookup must clear what the caller's record held before, or old help would
        // appear under the new PGN.
        help.title = "stale";
        EXPECT_FALSE(station.GetPGNHelp(c.pgn, c.subId, &help, false));
        EXPECT_EQ(help.title, "") << "no help: empty title";
        EXPECT_EQ(help.text, "");

        ASSERT_TRUE(station.GetPGNHelp(c.pgn, c.subId, &help, true));
        EXPECT_EQ(help.title, c.title);
        // The text uses the number without padding while the title pads it to six digits: 65300
        // appears as "PGN 65300:" beside "065300".
        EXPECT_EQ(help.text, "PGN " + std::to_string(c.pgn) + ":\n\nNo HELP Available");
        EXPECT_EQ(help.size, c.size);
        EXPECT_EQ(help.singleFrame, c.singleFrame);
        // The default names no PGN in its number fields: only a found record does.
        EXPECT_EQ(help.pgn, 0u);
        EXPECT_EQ(help.subId, 255);
    }
}

// PGN 0 is turned away before the record is touched, so the title survives. This differs from a
// valid PGN without help, which empties it.
TEST_F(PgnHelpTest, PgnZeroOrNoRecordToFillIsRefused)
{
    PGN_HELP_T help;
    help.title = "kept";
    EXPECT_FALSE(station.GetPGNHelp(0, 255, &help, true));
    EXPECT_EQ(help.title, "kept");
    // A matching record exists, so the null pointer is the only reason to fail.
    EXPECT_FALSE(station.GetPGNHelp(130306, 2, nullptr, true));
    // Every 130306 record has a sub-id of its own.
    EXPECT_FALSE(station.GetPGNHelp(130306, 255, &help, false));
}

// The reader over texts that exercise the grammar's corners.
TEST(PgnHelpReader, HeadersTitlesAndLines)
{
    // Must stay longer than CPgnHelp::MaxLineLength, or the 65301 case no longer shows that a long
    // title is cut.
    const std::string longTitle(2500, 'T');
    // Marks come in pairs, so two in a row close one record and open the next, and blank lines
    // between records do no harm. The last record has neither a closing mark nor a final line
    // feed. Moving or removing a single mark changes which lines count as inside for all records
    // after it.
    const std::string text = "stray line outside any record\n"
                             "+++++\n"
                             "065409, 255, 12, 1\n"
                             "Speed Pulse Count\n"
                             "its only line\n"
                             "+++++\n"
                             "\n"
                             "+++++\n"
                             "00000000130306, 2\n" // cut to ten characters: PGN 13
                             "Thirteen\n"
                             "+++++\n"
                             "+++++\n"
                             "126720, 255, , 1\n"
                             "Missing size\n"
                             "+++++\n"
                             "+++++\n"
                             "0x1FD02, 2, 12, 1\n"
                             "Hex is not read\n"
                             "+++++\n"
                             "+++++\n"
                             "65300, 255\n"
                             "PROPRIETARY in capitals\n"
                             "+++++\n"
                             "+++++\n"
                             "65301, 255\n"
        + longTitle
        + "\n"
          "+++++\n"
          "+++++\n"
          "130310, 255, 12, 1\n"
          "Unclosed at the end\n"
          "only line";

    struct Case
    {
        uint32_t pgn;
        uint8_t subId;
        bool found;
        std::string title;
        std::string text;
        uint32_t size;
        bool singleFrame;
    };
    // The first case asks for sub-id 24 where the only 65409 record has 255, so the sub-id must
    // match exactly. An empty size field reads as 0 and keeps its place: the 1 after it still sets
    // singleFrame for 126720. A header with two fields is enough, leaving size 0 and singleFrame
    // false. Capitals in "PROPRIETARY" count as the word being there already. The last line of the
    // unclosed record gains a line feed.
    const std::vector<Case> cases = {
        { 65409, 24, false, "", "", 0, false },
        { 13, 2, true, "000013 (0x00000D) Thirteen", "PGN 13 Thirteen:\n\n", 0, false },
        { 126720, 255, true, "126720 (0x01EF00) Missing size",
            "PGN 126720 Proprietary Missing size:\n\n", 0, true },
        { 130306, 2, false, "", "", 0, false }, // the hexadecimal header reads as 0
        { 65300, 255, true, "065300 (0x00FF14) PROPRIETARY in capitals",
            "PGN 65300 PROPRIETARY in capitals:\n\n", 0, false },
        { 65301, 255, true, "065301 (0x00FF15) " + longTitle.substr(0, CPgnHelp::MaxLineLength),
            "PGN 65301 Proprietary " + longTitle.substr(0, CPgnHelp::MaxLineLength) + ":\n\n", 0,
            false },
        { 130310, 255, true, "130310 (0x01FD06) Unclosed at the end",
            "PGN 130310 Unclosed at the end:\n\nonly line\n", 12, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pgn) + "/" + std::to_string(c.subId));
        // Made anew for each case, so nothing left from an earlier match can satisfy the checks.
        PGN_HELP_T help;
        EXPECT_EQ(CPgnHelp::Find(text, c.pgn, c.subId, help), c.found);
        EXPECT_EQ(help.title, c.title);
        EXPECT_EQ(help.text, c.text);
        EXPECT_EQ(help.size, c.size);
        EXPECT_EQ(help.singleFrame, c.singleFrame);
    }

    // A record's lines end at its closing mark.
    PGN_HELP_T help;
    // The stray line before the first mark must not disturb the record that follows it.
    ASSERT_TRUE(CPgnHelp::Find(text, 65409, 255, help));
    EXPECT_EQ(help.title, "065409 (0x00FF81) Speed Pulse Count");
    EXPECT_EQ(help.text, "PGN 65409 Proprietary Speed Pulse Count:\n\nits only line\n");
}

// Blank and single-field lines before the header are skipped, blanks around fields dropped, a
// fifth field ignored, the title trimmed, the record's lines kept as they are.
TEST(PgnHelpReader, FieldsTitleAndLines)
{
    // The leading zero in 065410 does not make the number octal: it is read as decimal 65410. The
    // blank line between header and title is passed over too, while the one between the record's
    // own lines is kept.
    const std::string text = "+++++\n"
                             "   \n"
                             "single-field line\n"
                             "065410 , 255 ,\t24 , 0 , 77\n"
                             "\n"
                             "Device Temperature   \t\n"
                             "  first line\n"
                             "\n"
                             "NOTE: last line\n"
                             "+++++\n";
    PGN_HELP_T help;
    ASSERT_TRUE(CPgnHelp::Find(text, 65410, 255, help));
    // The size follows a tab, which is dropped like a space.
    EXPECT_EQ(help.size, 24u);
    // The fourth field is 0. The 77 after it must not be taken for the frame flag.
    EXPECT_FALSE(help.singleFrame);
    EXPECT_EQ(help.title, "065410 (0x00FF82) Device Temperature");
    // The heading uses the trimmed title, but "  first line" keeps its indent.
    EXPECT_EQ(help.text,
        "PGN 65410 Proprietary Device Temperature:\n\n  first line\n\nNOTE: last line\n");
}
