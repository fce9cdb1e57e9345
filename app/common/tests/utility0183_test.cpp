/*
 * Checks CUtility0183 from stored settings to transmission. ReadPreferences fills a table from the
 * registry values of a connection, or from the built-in defaults when version 1 or stored
 * sentences are lacking, and the save calls write back only records marked InRegistry.
 * ParseSentenceTable builds records from text lines, TransmitEnables passes a table to a station,
 * and InputHelp finds a sentence's block in a help text. The registry tests share a fixture, while
 * the others need no stored state.
 */
#include "app/common/utility0183.h"

#include "platform/debugoutput.h"
#include "platform/registry.h"
#include "platform/tests/registrytestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string ProgramKey = "SOFTWARE\\TOLVEK\\Nimbrel";
// The key used for connection -1. Numbered connections have their own key below Connections.
const std::string SentenceKey = ProgramKey + "\\NMEA 0183";

struct Expected
{
    const char *name;
    bool enabled;
    int interval;
    int fine;
};

void expectRecord(const EN_SENTENCE_T &r, const Expected &e, bool inRegistry)
{
    EXPECT_EQ(CUtility0183::recordName(r), e.name);
    EXPECT_EQ((r.flags & EN_SENTENCE_T::Enabled) != 0, e.enabled) << e.name;
    EXPECT_EQ((r.flags & EN_SENTENCE_T::InRegistry) != 0, inRegistry) << e.name;
    // Neither reading nor parsing sets this flag; TransmitEnables does.
    EXPECT_EQ(r.flags & EN_SENTENCE_T::UseFineInterval, 0u) << e.name;
    EXPECT_EQ(r.interval, e.interval) << e.name;
    EXPECT_EQ(r.fineInterval, e.fine) << e.name;
}

// In table order, which other tests rely on: index 1 is GGA and index 9 is MWVR. The fine interval
// is ten times the interval in each row, for example 37 and 370 for VWT.
const Expected Defaults[] = {
    { "DTM", false, 10, 100 },
    { "GGA", true, 30, 300 },
    { "GLL", false, 10, 100 },
    { "GSA", false, 10, 100 },
    { "GSV", true, 45, 450 },
    { "HDG", true, 5, 50 },
    { "HDT", false, 5, 50 },
    { "MDA", true, 15, 150 },
    { "MWD", false, 10, 100 },
    { "MWVR", true, 5, 50 },
    { "MWVT", false, 10, 100 },
    { "RMC", true, 20, 200 },
    { "ROT", true, 15, 150 },
    { "VTG", false, 10, 100 },
    { "VWR", false, 10, 100 },
    { "VWT", true, 37, 370 },
    { "XDR", false, 10, 100 },
    { "XDRA", true, 30, 300 },
    { "XDRB", true, 10, 100 },
    { "XDRD", false, 10, 100 },
    { "ZDA", true, 20, 200 },
    { "PFATT", false, 5, 50 },
    { "MET", false, 10, 100 },
};

class SentencePreferences : public ::testing::Test
{
protected:
    // Creates the key when needed. A failed ASSERT leaves only this helper, and the test that
    // called it goes on.
    void put(const std::string &path, const std::string &name, const platform::RegistryValue &v)
    {
        platform::RegistryKey key;
        ASSERT_EQ(platform::RegistryKey::create(platform::RegistryHive::CurrentUser, path, key),
            platform::RegistryStatus::Ok);
        ASSERT_EQ(key.setValue(name, v), platform::RegistryStatus::Ok);
    }
    // Gives nullopt for a missing key as well as for a missing value.
    std::optional<platform::RegistryValue> get(const std::string &path, const std::string &name)
    {
        platform::RegistryKey key;
        if (platform::RegistryKey::open(
                platform::RegistryHive::CurrentUser, path, platform::RegistryAccess::Read, key)
            != platform::RegistryStatus::Ok)
            return std::nullopt;
        platform::RegistryValue v;
        if (key.queryValue(name, v) != platform::RegistryStatus::Ok)
            return std::nullopt;
        return v;
    }
    bool keyExists(const std::string &path)
    {
        platform::RegistryKey key;
        return platform::RegistryKey::open(
                   platform::RegistryHive::CurrentUser, path, platform::RegistryAccess::Read, key)
            == platform::RegistryStatus::Ok;
    }

    // Declared ahead of prefs, so it is set up before prefs is constructed and destroyed after it.
    testsupport::TempHives hives;
    platform::DebugOutputCapture capture;
    CUtility0183 prefs;
    T_WX0183_ENABLES table;
};

TEST_F(SentencePreferences, WithoutSettingsTheDefaultsInTableOrderAndNothingWritten)
{
    table.flags = 1;
    // Index 40 lies beyond the 23 defaults, so it shows that the whole array is cleared. The
    // table's own flags, in contrast, survive the read.
    table.record[40].interval = 99; // stale records are cleared
    ASSERT_EQ(prefs.ReadPreferences(-1, &table), 23);
    EXPECT_EQ(table.count, 23);
    EXPECT_EQ(table.flags, 1u);
    for (int i = 0; i < 23; ++i)
        expectRecord(table.record[i], Defaults[i], false);
    EXPECT_EQ(table.record[40].interval, 0);
    // Reading must not create the key as a side effect.
    EXPECT_FALSE(keyExists(SentenceKey));
    EXPECT_TRUE(capture.contains("CUtility0183::Version: Key does not exist"));
    EXPECT_EQ(prefs.ReadPreferences(-1, nullptr), 0);
}

TEST_F(SentencePreferences, StoredTextsAndNumbers)
{
    // Text holds enabled, interval and fine interval. Without the third number the fine interval
    // is ten times the second, so "1,30" gives 300. With blanks after the commas, as in "1, 5,
    // 65", the 65 is not taken and the result is 50. A number holds the enabled flag in its high
    // byte and a signed interval in its low byte: 0x0105 is enabled with 5, 0x00FB is disabled
    // with -5, and both leave the fine interval 0. Binary values are skipped, and names are cut to
    // 19 characters.
    const struct
    {
        const char *name;
        platform::RegistryValue value;
        Expected expected;
    } stored[] = {
        { "Version", platform::RegistryValue::number(1), {} },
        { "GGA", platform::RegistryValue::text("1,30"), { "GGA", true, 30, 300 } },
        { "RMC", platform::RegistryValue::text("1,30,300"), { "RMC", true, 30, 300 } },
        { "VTG", platform::RegistryValue::text("0,7,65"), { "VTG", false, 7, 65 } },
        { "HDG", platform::RegistryValue::text("1, 5, 65"), { "HDG", true, 5, 50 } },
        { "ROT", platform::RegistryValue::number(0x0105), { "ROT", true, 5, 0 } },
        { "MWD", platform::RegistryValue::number(0x00FB), { "MWD", false, -5, 0 } },
        { "WxPort", platform::RegistryValue::number(3), {} },
        { "wxbaud", platform::RegistryValue::number(4800), {} },
        { "WxIFDetect", platform::RegistryValue::number(1), {} },
        { "XDRA", platform::RegistryValue::binary({ 5, 1 }), {} },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ", platform::RegistryValue::text("1,2,3"),
            { "ABCDEFGHIJKLMNOPQRS", true, 2, 3 } },
    };
    for (const auto &s : stored)
        put(SentenceKey, s.name, s.value);
    ASSERT_EQ(prefs.ReadPreferences(-1, &table), 7);
    // Counts only the rows that expect a record. Rows with a null name are settings or unusable
    // values and leave no gap in the table, so 12 stored values give 7 records.
    int i = 0;
    for (const auto &s : stored)
        if (s.expected.name)
            expectRecord(table.record[i++], s.expected, true);
}

TEST_F(SentencePreferences, OtherVersionsOrNoSentencesGiveTheDefaults)
{
    const struct
    {
        bool version;
        uint32_t number;
        bool sentence;
    } cases[] = {
        { true, 2, true },
        { true, 1, false },
        { false, 0, false },
    };
    for (const auto &c : cases) {
        // Removes the program's key so that no value of the previous case is left.
        platform::RegistryKey::remove(platform::RegistryHive::CurrentUser, ProgramKey, true);
        if (c.version)
            put(SentenceKey, "Version", platform::RegistryValue::number(c.number));
        if (c.sentence)
            put(SentenceKey, "GGA", platform::RegistryValue::text("0,99,990"));
        // Makes the key exist without a version or a sentence, which is a different case from
        // having no key at all.
        if (!c.version && !c.sentence)
            put(SentenceKey, "WxPort", platform::RegistryValue::number(3));
        ASSERT_EQ(prefs.ReadPreferences(-1, &table), 23);
        // If the stored "0,99,990" had been used, GGA would be disabled with an interval of 99
        // instead of enabled with 30.
        expectRecord(table.record[1], Defaults[1], false);
    }
}

TEST_F(SentencePreferences, ConnectionsHaveTheirOwnSentences)
{
    put(ProgramKey + "\\Connections\\Connect2\\NMEA 0183", "GGA",
        platform::RegistryValue::text("0,12,120"));
    ASSERT_EQ(prefs.ReadPreferences(2, &table), 1);
    expectRecord(table.record[0], { "GGA", false, 12, 120 }, true);
    // What connection 2 stores is not seen by connection -1, which still gets the defaults.
    EXPECT_EQ(prefs.ReadPreferences(-1, &table), 23);
}

TEST_F(SentencePreferences, AtMostFiftyStoredSentences)
{
    // Ten more than the table can hold. The first 50 are kept in the order they were written, so
    // the last record is S49.
    for (int i = 0; i < 60; ++i)
        put(SentenceKey, "S" + std::to_string(i), platform::RegistryValue::text("1,1,10"));
    ASSERT_EQ(prefs.ReadPreferences(-1, &table), 50);
    EXPECT_EQ(CUtility0183::recordName(table.record[49]), "S49");
    EN_SENTENCE_T few[3];
    EXPECT_EQ(prefs.Read_Version1(-1, few, 3), 3);
    // Without an array the values are still counted, up to the given limit.
    EXPECT_EQ(prefs.Read_Version1(-1, nullptr, 3), 3);
}

TEST_F(SentencePreferences, SavesOnlyRecordsThatBelongInTheRegistry)
{
    EN_SENTENCE_T gga;
    CUtility0183::setRecordName(gga, "GGA");
    // InRegistry is what lets this record be saved. UseFineInterval doesn't appear in the stored
    // text and is clear again after reading.
    gga.flags = EN_SENTENCE_T::Enabled | EN_SENTENCE_T::InRegistry | EN_SENTENCE_T::UseFineInterval;
    gga.interval = 30;
    gga.fineInterval = 305;
    EN_SENTENCE_T parsed = gga;
    CUtility0183::setRecordName(parsed, "RMC");
    parsed.flags = EN_SENTENCE_T::Enabled;
    EN_SENTENCE_T version = gga;
    // Has InRegistry set like the first record, yet must be refused because its name is reserved
    // for the version number. Writing it would replace that number with sentence text.
    CUtility0183::setRecordName(version, "Version");

    prefs.SavePreference(-1, &gga);
    prefs.SavePreference(-1, &parsed);
    prefs.SavePreference(-1, &version);
    prefs.SavePreference(-1, nullptr);
    EXPECT_EQ(get(SentenceKey, "GGA"), platform::RegistryValue::text("1,30,305"));
    EXPECT_FALSE(get(SentenceKey, "RMC"));
    EXPECT_FALSE(get(SentenceKey, "Version"));

    ASSERT_EQ(prefs.ReadPreferences(-1, &table), 1);
    // The fine interval comes back as 305, not as ten times 30, because a stored third number
    // wins.
    expectRecord(table.record[0], { "GGA", true, 30, 305 }, true);

    table.record[0].interval = 40;
    table.record[0].fineInterval = 400;
    table.record[0].flags &= ~EN_SENTENCE_T::Enabled;
    // The record may be saved under another connection because the read above set InRegistry. With
    // Enabled cleared, the text starts with 0.
    prefs.SavePreferences(3, &table);
    EXPECT_EQ(get(ProgramKey + "\\Connections\\Connect3\\NMEA 0183", "GGA"),
        platform::RegistryValue::text("0,40,400"));
}

TEST(SentenceTable, ParsesLines)
{
    // Room for four records, while the text has five named lines, so ZDA is dropped. The empty
    // line and the line without a name take up no record. Blanks around fields are trimmed, and
    // missing fields count as 0. In the long line, 7 counts as enabled and the third number is not
    // used: the fine interval is 80, ten times 8, and not 9.
    EN_SENTENCE_T records[4];
    const QString text = QStringLiteral(
        "  GGA , 1 , 30 \n\n,1,2\nMWVR\nHDG, 0\nLONGERTHANNINETEENCHARS,7,8,9\nZDA,1,1\n");
    ASSERT_EQ(CUtility0183::ParseSentenceTable(text, records, 4), 4);
    expectRecord(records[0], { "GGA", true, 30, 300 }, false);
    expectRecord(records[1], { "MWVR", false, 0, 0 }, false);
    expectRecord(records[2], { "HDG", false, 0, 0 }, false);
    expectRecord(records[3], { "LONGERTHANNINETEENC", true, 8, 80 }, false);
    EXPECT_EQ(CUtility0183::ParseSentenceTable(text, nullptr, 4), 0);
    EXPECT_EQ(CUtility0183::ParseSentenceTable(QString(), records, 4), 0);
}

// TransmitEnables is a template on the station type, so these two members are enough to stand in
// for one. Records are copied when they are sent, which keeps their flags as they were at that
// moment.
struct FakeStation
{
    void EnableSentence(const EN_SENTENCE_T *record) { sent.push_back(*record); }
    void WaitTransmit(int ms) { waits.push_back(ms); }
    std::vector<EN_SENTENCE_T> sent;
    std::vector<int> waits;
};

TEST(SentenceTable, TransmitMarksRecordsThatNeedTheFineInterval)
{
    // An interval above 250 needs the fine interval, and so does an interval of 0 with a fine one
    // given, as in VTG. Exactly 250 does not, and neither does a record with both at 0.
    const struct
    {
        const char *name;
        int interval;
        int fine;
        bool fineWhenTaken; // the instrument takes fine intervals
    } records[] = {
        { "MWVR", 5, 50, false },
        { "GGA", 300, 3000, true },
        { "ROT", 250, 2500, false },
        { "VTG", 0, 65, true },
        { "HDG", 0, 0, false },
        { "ZDA", -1, 0, true }, // above 250 when seen unsigned
        { "", 7, 0, false },
    };
    // The same records are sent with the table's flag clear and set; a record is marked only when
    // it is set.
    for (const uint32_t tableFlags : { 0u, 1u }) {
        T_WX0183_ENABLES table;
        table.flags = tableFlags;
        table.count = 7;
        for (int i = 0; i < 7; ++i) {
            CUtility0183::setRecordName(table.record[i], records[i].name);
            table.record[i].interval = records[i].interval;
            table.record[i].fineInterval = records[i].fine;
        }
        FakeStation station;
        EXPECT_EQ(CUtility0183::TransmitEnables(&station, &table), 0); // the last has no name
        ASSERT_EQ(station.sent.size(), 6u);
        // One wait of 500 ms for each sentence sent. The record without a name is not sent and
        // causes no wait.
        EXPECT_EQ(station.waits, std::vector<int>(6, 500));
        for (int i = 0; i < 6; ++i) {
            const bool marked = tableFlags && records[i].fineWhenTaken;
            EXPECT_EQ((station.sent[i].flags & EN_SENTENCE_T::UseFineInterval) != 0, marked)
                << records[i].name << " flags " << tableFlags;
            // The mark is made in the table itself, not just in the copy that is sent.
            EXPECT_EQ(table.record[i].flags, station.sent[i].flags);
        }
    }
}

TEST(SentenceTable, TransmitResultAndBadTables)
{
    T_WX0183_ENABLES table;
    FakeStation station;
    EXPECT_EQ(CUtility0183::TransmitEnables(&station, &table), 0);
    // The type has to be spelled out because it can't be deduced from nullptr.
    EXPECT_EQ(CUtility0183::TransmitEnables<FakeStation>(nullptr, &table), 0);
    EXPECT_EQ(CUtility0183::TransmitEnables(&station, nullptr), 0);
    table.count = 1000; // a count beyond the table stops at its end
    for (EN_SENTENCE_T &r : table.record)
        CUtility0183::setRecordName(r, "PFATT");
    // The result equals the length of the last record's name in both tests: 5 for PFATT here, 0
    // for the empty name above. An empty table gives 0 too.
    EXPECT_EQ(CUtility0183::TransmitEnables(&station, &table), 5);
    EXPECT_EQ(station.sent.size(), 50u);
}

TEST(SentenceTable, FindSentenceIgnoresCase)
{
    T_WX0183_ENABLES table;
    table.count = CUtility0183::ParseSentenceTable(
        QString::fromLatin1(CUtility0183::PcDefaults), table.record, 50);
    const struct
    {
        const char *name;
        int index;
    } cases[] = { { "mwvr", 9 }, { "DTM", 0 }, { "MET", 22 }, { "MWV", -1 }, { "", -1 } };
    for (const auto &c : cases)
        EXPECT_EQ(CUtility0183::FindSentence(&table, QString::fromLatin1(c.name)), c.index)
            << c.name;
    EXPECT_EQ(CUtility0183::FindSentence(nullptr, QStringLiteral("GGA")), -1);
}

TEST(SentenceTable, ValueNames)
{
    // The reserved names are matched whole and without regard to case, so WxPorts still counts as
    // a sentence.
    const struct
    {
        const char *name;
        bool sentence;
    } cases[] = { { "GGA", true }, { "", false }, { "Version", false }, { "VERSION", false },
        { "WxPort", false }, { "wxbaud", false }, { "WxIFDetect", false }, { "WxPorts", true } };
    for (const auto &c : cases)
        EXPECT_EQ(CUtility0183::IsSentenceValueName(c.name), c.sentence) << c.name;
}

// A line of plus signs opens a block and another closes it. Inside come the key with an optional
// number, the title and then the text. The sample also has text outside the blocks, an empty line
// before a key, Windows line ends, an empty block and a last block that is never closed.
const char *const HelpText = "Sentence help\n"
                             "+++++\n"
                             "GGA, 3\n"
                             "Global Positioning System Fix Data   \n"
                             "Time, position and fix.\n"
                             "\n"
                             "Sent once a second. \n"
                             "+++++\n"
                             "between blocks\n"
                             "+++++\n"
                             "\n"
                             " mwvr \n"
                             "Wind Speed and Angle\r\n"
                             "Relative wind.\r\n"
                             "+++++\n"
                             "+++++\n"
                             "XDR,9\n"
                             "Transducer\n"
                             "cut short\n";

TEST(SentenceHelp, FindsTheBlockOfTheKey)
{
    // A key without a number gets 255. Trailing blanks and carriage returns are removed, while the
    // empty line inside the GGA text is kept. The unclosed XDR block returns false although
    // number, title and text are filled in, so the fields alone don't tell whether a block was
    // complete.
    const struct
    {
        const char *key;
        bool found;
        int number;
        const char *title;
        const char *text;
    } cases[] = {
        { "GGA", true, 3, "Global Positioning System Fix Data",
            "Time, position and fix.\n\nSent once a second.\n" },
        { "MWVR", true, 255, "Wind Speed and Angle", "Relative wind.\n" },
        { "xdr", false, 9, "Transducer", "cut short\n" },
        { "RMC", false, 0, "", "" },
    };
    for (const auto &c : cases) {
        SENTENCE_HELP_T help;
        // Old content must be cleared even when the key isn't found, as for RMC, where the
        // expected text is empty.
        help.text = QStringLiteral("stale");
        EXPECT_EQ(CUtility0183::InputHelp(
                      QString::fromLatin1(HelpText), QString::fromLatin1(c.key), &help),
            c.found)
            << c.key;
        EXPECT_EQ(help.number, c.number) << c.key;
        EXPECT_EQ(help.title.toStdString(), c.title) << c.key;
        EXPECT_EQ(help.text.toStdString(), c.text) << c.key;
    }
    SENTENCE_HELP_T help;
    // An empty help text, an empty key and a null result are each answered with false.
    EXPECT_FALSE(CUtility0183::InputHelp(QString(), QStringLiteral("GGA"), &help));
    EXPECT_FALSE(CUtility0183::InputHelp(QString::fromLatin1(HelpText), QString(), &help));
    EXPECT_FALSE(
        CUtility0183::InputHelp(QString::fromLatin1(HelpText), QStringLiteral("GGA"), nullptr));
}

} // namespace
