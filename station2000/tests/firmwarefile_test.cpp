// Reading firmware files: the kind from the name, the line count and the checks that keep a
// damaged file away from the sensor.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "station2000/firmwarefile.h"
#include "station2000/tests/srecords.h"

namespace {

// A tag _b1_ gives kind 1 and _ba1_ gives kind 2. It counts only in the last part of the path,
// after at least one character and before the full stop. Both slash and backslash end a folder,
// whatever platform runs the test.
TEST(FirmwareFile, KindComesFromTheTagInsideTheFileName)
{
    const std::pair<const char *, int> cases[] = {
        { "C:\\fw\\unit_b1_x.s19", 1 },
        { "C:\\fw_b1_\\unit.s19", 0 }, // the tag lies in the folder
        { "unit.s19_b1_", 0 }, // after the extension's full stop
        { "C:\\fw\\unit_ba1_x.qz", 2 },
        { "/home/fw/unit_b1_x.qz", 1 },
        { "/home/fw_b1_/unit.qz", 0 },
        { "unit.qz", 0 },
        { "_b1_.qz", 0 }, // starts at the first character
        { "", 0 },
    };
    for (const auto &[name, kind] : cases)
        EXPECT_EQ(CFirmwareFile::GetFileKind(name), kind) << name;
    // A null name is a valid argument and means the same as an empty one: no kind.
    EXPECT_EQ(CFirmwareFile::GetFileKind(nullptr), 0);
}

TEST(FirmwareFile, AGoodFileKeepsItsLinesAndCountsEmptyOnes)
{
    // Mixes the two line ends and leaves the last line without one. The split must give header,
    // data, an empty line, the S1 record and the end record, five in all. S1030000FC is well
    // formed: its bytes 03, 00, 00 add up to 03, whose complement is FC.
    const std::string text = srec::header(0x1234, 1) + "\r\n" + srec::data(0x10000, { 1, 2, 3 })
        + "\n\nS1030000FC\n" + srec::end();
    CFirmwareFile file;
    ASSERT_EQ(file.Parse(text), CFirmwareFile::Load::Ok) << file.ErrorText();
    ASSERT_EQ(file.Lines().size(), 5u);
    EXPECT_EQ(file.Lines()[0], srec::header(0x1234, 1)); // line end removed
    EXPECT_TRUE(file.Lines()[2].empty());
    EXPECT_EQ(file.CountLines(), 5);
    uint32_t id = 0, region = 0;
    ASSERT_TRUE(CFirmwareFile::ParseHeader(file.Lines()[0], &id, &region));
    EXPECT_EQ(id, 0x1234u);
    EXPECT_EQ(region, 1u);
    EXPECT_EQ(CFirmwareFile::KindOf(file.Lines()[3]), CFirmwareFile::RecordKind::Other);
    EXPECT_EQ(CFirmwareFile::KindOf(file.Lines()[4]), CFirmwareFile::RecordKind::End);
}

TEST(FirmwareFile, EmptyFileHasNoLines)
{
    CFirmwareFile file;
    EXPECT_EQ(file.Parse(""), CFirmwareFile::Load::Ok);
    EXPECT_EQ(file.CountLines(), 0);
}

TEST(FirmwareFile, AnOverlongSkippedLineCountsOncePerChunk)
{
    // A comment line that no record type uses is counted as a chunked reader counts it, but a
    // line past the limit is refused.
    CFirmwareFile file;
    // The 2400 characters count as one line and the end record as the second. Together with the
    // 2600 below, this only pins the limit to somewhere between the two lengths.
    EXPECT_EQ(file.Parse(std::string(2400, 'x') + "\n" + srec::end()), CFirmwareFile::Load::Ok);
    EXPECT_EQ(file.CountLines(), 2);
    EXPECT_EQ(file.Parse(std::string(2600, 'x') + "\n"), CFirmwareFile::Load::Malformed);
    EXPECT_EQ(file.ErrorLine(), 1);
}

struct MalformedCase
{
    const char *name;
    // A std::string and not a char pointer, because one case holds a NUL in the middle of the
    // line.
    std::string line;
};

TEST(FirmwareFile, MalformedRecordsAreRefusedWithTheirLine)
{
    std::string badChecksum = srec::data(0x10000, { 1, 2, 3 });
    // Picks a digit that surely differs from the right one, whatever the checksum is.
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    std::string badCount = srec::data(0x10000, { 1, 2, 3 });
    // Characters 2 and 3 hold the byte count. Turning the low digit into F announces 15 bytes,
    // more than the record carries.
    badCount[3] = 'F';
    std::string notHex = srec::data(0x10000, { 1, 2, 3 });
    notHex[10] = 'G';
    // Each line breaks one rule. S20400 promises four bytes and brings one; S2FF010000 promises
    // 255 and brings three. The NUL case passes its length of 11, since a plain literal would end
    // at the NUL and leave a correct S9 record.
    const MalformedCase cases[] = {
        { "checksum", badChecksum },
        { "byte count", badCount },
        { "not hexadecimal", notHex },
        { "odd length", srec::data(0x10000, { 1, 2 }) + "0" },
        { "truncated", "S2" },
        { "only a count", "S20400" },
        { "count longer than the line", "S2FF010000" },
        { "address wider than the record", srec::record('2', 0, 1, {}) },
        { "longer than a data frame", srec::data(0x10000, std::vector<uint8_t>(124, 0xAA)) },
        { "header with a bad checksum", srec::header(0x1234, 1).substr(0, 22) + "00" },
        { "embedded NUL", std::string("S9030000FC\0", 11) },
    };
    for (const MalformedCase &c : cases) {
        CFirmwareFile file;
        const std::string text = srec::header(0x1234, 1) + "\n" + c.line + "\n" + srec::end();
        EXPECT_EQ(file.Parse(text), CFirmwareFile::Load::Malformed) << c.name;
        EXPECT_EQ(file.ErrorLine(), 2) << c.name;
        EXPECT_FALSE(file.ErrorText().empty()) << c.name;
    }
}

TEST(FirmwareFile, AShortHeaderIsWellFormedButCarriesNoRegion)
{
    // Refused later by the programming loop with its own code; never read past its end.
    const std::string shortHeader = srec::record('0', 0, 2, { 'A', 'B' });
    CFirmwareFile file;
    ASSERT_EQ(file.Parse(shortHeader + "\n"), CFirmwareFile::Load::Ok);
    EXPECT_LT(shortHeader.size(), CFirmwareFile::HeaderMinimum);
    EXPECT_FALSE(CFirmwareFile::ParseHeader(shortHeader, nullptr, nullptr));
    EXPECT_FALSE(CFirmwareFile::ParseHeader(std::string(21, '0'), nullptr, nullptr));
}

TEST(FirmwareFile, OpenReportsMissingAndUnnamedFiles)
{
    CFirmwareFile file;
    EXPECT_EQ(file.Open(nullptr), CFirmwareFile::Load::NoName);
    EXPECT_EQ(file.Open(""), CFirmwareFile::Load::NoName);
    EXPECT_EQ(file.Open("/nonexistent/fw_b1_.qz"), CFirmwareFile::Load::OpenFailed);

    const auto path = std::filesystem::temp_directory_path() / "nimbrel_firmwarefile_test.qz";
    {
        // The block closes the stream, which writes out its buffer before Open reads the file.
        std::ofstream out(path, std::ios::binary);
        out << srec::header(0x1234, 1) << "\n" << srec::end() << "\n";
    }
    EXPECT_EQ(file.Open(path.c_str()), CFirmwareFile::Load::Ok);
    // The line end after the last record does not start a third, empty line.
    EXPECT_EQ(file.CountLines(), 2);
    std::filesystem::remove(path);
}

} // namespace
