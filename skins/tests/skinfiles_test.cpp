// The pictures the build writes into the program's folder: every file of the picture table is
// there, loads, has the size its control needs, fits the theme it belongs to and blends into the
// window around it; the indicators animate; the generator draws the same bytes every run.
#include "skins/generator/picturetable.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using skins::Kind;
using skins::Screen;

// File names in the picture table are relative to this folder, so kBin / file.name is the way the
// tests below reach a picture.
const fs::path kBin = NIMBREL_BIN_DIR;

// Painting text needs a living QGuiApplication. It is built in SetUp and dropped in TearDown, so
// it exists for the tests alone and is gone before static objects are destroyed.
class GuiEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // QGuiApplication keeps a reference to argc and the pointers in argv for its whole life,
        // so these must outlive SetUp, hence static.
        static int argc = 1;
        static char name[] = "skins_tests";
        static char *argv[] = { name, nullptr };
        m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QGuiApplication> m_app;
};

// The variable exists for its initializer, which registers the environment before main starts the
// tests. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] testing::Environment *const environment
    = testing::AddGlobalTestEnvironment(new GuiEnvironment);

// The folder for files the tests leave behind.
fs::path testFolder()
{
    // A variable that is set but empty counts as not set and falls back to the default compiled
    // in.
    const QByteArray set = qgetenv("NIMBREL_TEST_TMP");
    return set.isEmpty() ? fs::path(NIMBREL_TEST_TMP_DEFAULT) : fs::path(set.toStdString());
}

QString qPath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

// Loads a picture by its table name. A file that is absent or unreadable gives a null image, which
// stays null through the conversion, so callers check isNull() before they touch pixels.
QImage loadBitmap(const std::string &name)
{
    // The format is named because the .skn suffix does not tell Qt that the content is a bitmap.
    QImageReader reader(qPath(kBin / name), "BMP");
    // One common format with the alpha byte at 0xFF lets pixels and whole images be compared
    // directly, whatever format the reader returned.
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Weighted brightness from 0.0 for black to 1.0 for white; the three weights add up to 1. The
// stored channel values are used as they are, without undoing gamma, so a grey of 128 gives 0.502.
// The limits in the theme tests are on this scale.
double luminance(QRgb colour)
{
    return (0.2126 * qRed(colour) + 0.7152 * qGreen(colour) + 0.0722 * qBlue(colour)) / 255.0;
}

// The area must not be empty and must lie inside the image: the size is a divisor and pixel()
// needs valid coordinates.
double meanLuminance(const QImage &image, const QRect &area)
{
    double sum = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence <= in both
    // loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += luminance(image.pixel(x, y));
    return sum / (double(area.width()) * area.height());
}

// Sum of the three channel differences, from 0 to 765; alpha is ignored. Two greys that are 40
// steps apart are at distance 120.
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
        + std::abs(qBlue(a) - qBlue(b));
}

struct BitmapHeader
{
    bool signature = false;
    int width = 0, height = 0, bits = 0, compression = -1;
};

// Reads the raw header because a loaded QImage no longer shows the row order, bit depth or
// compression of the file. The 54 bytes are the 14-byte file header and the 40-byte info header.
BitmapHeader readHeader(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    // Zeroed, so a short file leaves zeros in the fields it did not reach; the gcount() test below
    // then keeps the signature false.
    unsigned char bytes[54] = {};
    file.read(reinterpret_cast<char *>(bytes), sizeof bytes);
    // Puts a little-endian 32-bit number together, lowest byte first: 00 03 00 00 gives 768. The
    // sign survives, so a height stored top-down, 00 FD FF FF, comes out as -768 and cannot pass
    // for 768.
    auto le32 = [&](int at) {
        return int(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    BitmapHeader header;
    header.signature = file.gcount() == 54 && bytes[0] == 'B' && bytes[1] == 'M';
    header.width = le32(18);
    header.height = le32(22);
    header.bits = bytes[28] | bytes[29] << 8;
    header.compression = le32(30);
    return header;
}

// Lets unique_ptr close a GIF on every way out of a test. unique_ptr does not call it for a null
// pointer, and the error code of the closing is dropped.
struct GifCloser
{
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// Reads the whole GIF into memory, frames and extension blocks included. Failure to open and
// failure to decode both end as a null pointer, so callers have one thing to check.
GifFile slurpGif(const fs::path &path)
{
    int error = 0;
    GifFile gif(DGifOpenFileName(path.c_str(), &error));
    // A file that opened but did not decode is closed here rather than handed out half read.
    if (gif && DGifSlurp(gif.get()) != GIF_OK)
        gif.reset();
    return gif;
}

// The overlay a screen variant's controls sit on.
std::string groundOverlay(Screen screen, int theme)
{
    const std::string t = std::to_string(theme);
    // Indexed by the numeric value of Screen, so the order must follow the enumerators; a new
    // screen variant needs its entry here. With theme 2, index 3 gives Skins/T2/T2_S2_008.skn.
    const char *names[] = { "S3_005", "S1_005", "S2_005", "S2_008", "S3_005" };
    return "Skins/T" + t + "/T" + t + "_" + names[int(screen)] + ".skn";
}

TEST(SkinFiles, EveryBitmapOfTheTableIsA24BitWindowsBitmapOfItsSize)
{
    // Counted so that a table without a single bitmap fails at the end instead of passing with
    // nothing checked.
    int checked = 0;
    for (const skins::PictureFile &file : skins::pictureFiles()) {
        if (skins::isGif(*file.picture))
            continue;
        SCOPED_TRACE(file.name);
        const fs::path path = kBin / file.name;
        // An ASSERT, since the checks after it need the file; the test stops at the first one that
        // is not there. The EXPECTs further down report and go on.
        ASSERT_TRUE(fs::exists(path));
        const BitmapHeader header = readHeader(path);
        EXPECT_TRUE(header.signature);
        EXPECT_EQ(header.bits, 24);
        EXPECT_EQ(header.compression, 0);
        EXPECT_EQ(header.width, file.picture->width);
        // Rows bottom-up, as the dialogs' own bitmap reader requires.
        EXPECT_EQ(header.height, file.picture->height);
        // The header's numbers do not show that the file decodes. An unreadable one loads as a
        // null image of size 0 by 0 and fails the comparison.
        const QImage image = loadBitmap(file.name);
        EXPECT_EQ(image.size(), QSize(file.picture->width, file.picture->height));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(SkinFiles, EveryIndicatorIsALoopingGifWithItsFrames)
{
    for (const skins::PictureFile &file : skins::pictureFiles()) {
        if (!skins::isGif(*file.picture))
            continue;
        SCOPED_TRACE(file.name);
        const skins::Picture &picture = *file.picture;
        const GifFile gif = slurpGif(kBin / file.name);
        // From here on the pointer is dereferenced, and further down SavedImages is indexed, so a
        // null GIF or a wrong frame count has to end the test.
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->SWidth, picture.width);
        EXPECT_EQ(gif->SHeight, picture.height);
        ASSERT_EQ(gif->ImageCount, picture.frames);
        ASSERT_NE(gif->SColorMap, nullptr);

        // The looping extension stands before the first frame, and giflib files extension blocks
        // under the frame that follows them, so frame 0 is the place to look. The 11 bytes are the
        // application's identifier; the loop count in the next sub-block is not examined.
        bool loops = false;
        for (int i = 0; i < gif->SavedImages[0].ExtensionBlockCount; ++i) {
            const ExtensionBlock &block = gif->SavedImages[0].ExtensionBlocks[i];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11
                && std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0)
                loops = true;
        }
        EXPECT_TRUE(loops);

        for (int frame = 0; frame < gif->ImageCount; ++frame) {
            const SavedImage &image = gif->SavedImages[frame];
            EXPECT_EQ(image.ImageDesc.Width, picture.width);
            EXPECT_EQ(image.ImageDesc.Height, picture.height);
            // The conversion fails for a frame without a graphics control block, so each frame has
            // to carry its own delay.
            GraphicsControlBlock control {};
            ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), frame, &control), GIF_OK);
            // Frames of 4 hundredths or less would be stretched to 100 ms by the player.
            EXPECT_GT(control.DelayTime, 4);
            EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        }
        // An indicator with a single frame has nothing to animate and skips this.
        if (gif->ImageCount > 1) {
            // RasterBits holds one palette index per pixel in one byte, so a 94 by 94 frame is
            // compared over 8836 bytes.
            const std::size_t size = std::size_t(picture.width) * std::size_t(picture.height);
            EXPECT_NE(
                std::memcmp(gif->SavedImages[0].RasterBits, gif->SavedImages[1].RasterBits, size),
                0)
                << "the first two frames are the same";
        }

        // Second pass through Qt's own reader, independent of giflib: it has to find the same
        // number of frames and decode the first.
        QImageReader reader(qPath(kBin / file.name));
        EXPECT_EQ(reader.imageCount(), picture.frames);
        const QImage first = reader.read();
        ASSERT_FALSE(first.isNull());
        // The top band behind the indicators is black; so is the picture's edge.
        EXPECT_EQ(first.pixel(0, 0) & 0xFFFFFF, 0u);
    }
}

// Sizes the screen layouts give the controls, typed from the layouts rather than from the table.
TEST(SkinFiles, ControlPicturesHaveTheSizeOfTheirControlInEachLayout)
{
    const struct
    {
        const char *name;
        int width, height;
    } cases[] = {
        { "Skins/T1/T1_1024x768.skn", 1024, 768 },
        { "Skins/T3/T3_S3_008.skn", 1024, 768 },
        { "Skins/T1/T1_S1_G0101.skn", 118, 118 },
        { "Skins/T2/T2_S1_G0301.skn", 264, 264 },
        { "Skins/T3/T3_S1_G0302.skn", 186, 186 },
        { "Skins/T1/T1_S1_S0302.skn", 216, 190 },
        { "Skins/T1/T1_S1_S0504.skn", 156, 130 },
        { "Skins/T2/T2_S2_G020202.skn", 294, 294 },
        { "Skins/T2/T2_S2_G020101.skn", 242, 242 },
        { "Skins/T3/T3_S2a_S020301.skn", 280, 254 },
        { "Skins/T1/T1_S2a_G0305.skn", 138, 138 },
        { "Skins/T1/T1_S2a_S0105.skn", 170, 150 },
        { "Skins/T3/T3_S3_G0101.skn", 648, 648 },
        { "Skins/T1/T1_S1_LD01.skn", 30, 30 },
        { "Skins/T2/T2_S3_LD01.skn", 30, 30 },
        { "Skins/T2/T2_S1_L020101.skn", 156, 20 },
        { "Skins/T1/T1_S1_L050003.skn", 636, 38 },
        { "Skins/T1/T1_S2a_L010101.skn", 170, 40 },
        { "Skins/T3/T3_S2_L030003.skn", 850, 45 },
        { "Skins/T2/T2_S3_L040002.skn", 315, 40 },
        { "Skins/T1/T1_S1_K01.skn", 152, 60 },
        { "Skins/T1/T1_S1_K08.skn", 152, 96 },
        { "Skins/T2/T2_S1_K09.skn", 152, 96 },
        { "Skins/T3/T3_S1_K10.skn", 152, 60 },
        { "Skins/T1/T1_barometer_1.skn", 186, 186 },
        { "Skins/T2/T2_barometer_2.skn", 242, 242 },
        { "Skins/T3/T3_center_1.skn", 264, 264 },
        { "Skins/T1/T1_center_2.skn", 294, 294 },
        { "Skins/T2/T2_center_3_inverse.skn", 648, 648 },
        { "Skins/T3/T3_pitchroll_2.skn", 242, 242 },
        { "windsock-0-3.gif", 94, 94 },
        { "satellite-notconnected.gif", 90, 66 },
    };
    // No format is given, so Qt goes by the content. size() comes from the header without decoding
    // the pixels, and a file that cannot be opened yields an invalid size, so absence fails here
    // as well.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImageReader reader(qPath(kBin / c.name));
        EXPECT_EQ(reader.size(), QSize(c.width, c.height));
    }
}

// The pitch and roll faces write no titles of their own: the gauges' captions name their scales,
// and a title in the picture would stand a second time beside or under them. Each row of a face
// is of one colour across the dial (sky and sea are graded from top to bottom only).
TEST(SkinFiles, PitchAndRollFacesCarryNoTitles)
{
    for (const char *name :
        { "Skins/T1/T1_pitchroll_2.skn", "Skins/T3/T3_pitchroll_2.skn", "PitchRoll_Setup.skn" }) {
        SCOPED_TRACE(name);
        const QImage face = QImage(qPath(kBin / name), "BMP").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(face.isNull());
        // Traced for a face 242 wide: half is 121, radius is 121 / 1.07 - 4 = 109.1, and the reach
        // further down is capped at 96.8.
        const double half = face.width() / 2.0;
        const double radius = half / 1.07 - 4.0; // within the setup picture's dial
        int uneven = 0;
        for (int y = 0; y < face.height(); ++y) {
            // Measured from the pixel's centre, hence the 0.5. With half at 121 the rows 118 to
            // 123 lie within 3 of the middle and are skipped as the horizon line.
            const double dy = y + 0.5 - half;
            if (std::abs(dy) <= 3.0 || std::abs(dy) >= radius)
                continue; // the horizon line; outside the dial
            // Half the chord of the dial at this height, cut to 0.8 of the half width so that the
            // long rows near the middle stay away from the rim. There a 242 wide face is scanned
            // from column 25 to 216.
            const double reach = std::min(std::sqrt(radius * radius - dy * dy), half * 0.8);
            const int from = int(std::ceil(half - reach)), to = int(std::floor(half + reach));
            // Adds 1 for each pixel that differs from the first one scanned in its row. The total
            // is checked once per face, so a failure tells how many pixels are off instead of
            // printing a line for each.
            for (int x = from; x < to; ++x)
                uneven += face.pixel(x, y) != face.pixel(from, y);
        }
        EXPECT_EQ(uneven, 0);
    }
}

// Every name the layouts can ask for, per theme: gauge frames (G), strip backs (S), labels (L),
// knob backs (K) and the LED, by screen variant.
TEST(SkinFiles, EveryNameTheLayoutsAskForExistsInEveryTheme)
{
    // Typed out by hand on purpose of the check: a picture dropped from the table would go
    // unnoticed by the tests that walk the table, but is still asked for here.
    const struct
    {
        const char *variant;
        const char *kind;
        std::vector<const char *> codes;
    } cases[] = {
        { "S1", "G",
            { "0101", "0102", "0103", "0104", "0201", "0301", "0302", "0401", "0501", "0502",
                "0503", "0504" } },
        { "S1", "S",
            { "0101", "0102", "0103", "0201", "0302", "0401", "0501", "0502", "0503", "0504" } },
        { "S1", "L", { "020101", "020102", "050001", "050002", "050003" } },
        { "S1", "K", { "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11" } },
        { "S2", "G",
            { "0101", "0102", "0103", "0104", "0301", "0302", "0303", "0304", "020101", "020201",
                "020202", "020301" } },
        { "S2", "S", { "0101", "0102", "0103", "0104", "0301", "0302", "0303", "020301" } },
        { "S2", "L", { "010101", "010102", "030002", "030003" } },
        { "S2a", "G",
            { "0101", "0102", "0103", "0104", "0105", "0301", "0302", "0303", "0304", "0305",
                "020101", "020201", "020301" } },
        { "S2a", "S",
            { "0101", "0102", "0103", "0104", "0105", "0301", "0302", "0303", "0304", "020301" } },
        { "S2a", "L", { "010101", "010102" } },
        { "S3", "G", { "0101" } },
        { "S3", "L", { "020001", "020002", "040001", "040002" } },
        { "S1", "LD", { "01" } },
        { "S2", "LD", { "01" } },
        { "S2a", "LD", { "01" } },
        { "S3", "LD", { "01" } },
    };
    for (int theme = 1; theme <= skins::kThemeCount; ++theme) {
        const std::string t = "T" + std::to_string(theme);
        for (const char *overlay : { "S1_005", "S2_005", "S2_008", "S3_005", "S3_006", "S3_008" })
            EXPECT_TRUE(fs::exists(kBin / "Skins" / t / (t + "_" + overlay + ".skn"))) << overlay;
        for (const auto &c : cases)
            for (const char *code : c.codes) {
                // Theme 2 with S2a, G and 020101 becomes T2_S2a_G020101.skn.
                const std::string name = t + "_" + c.variant + "_" + c.kind + code + ".skn";
                EXPECT_TRUE(fs::exists(kBin / "Skins" / t / name)) << name;
            }
        // The gauge faces, light or dark by the theme's markings.
        for (const char *face :
            { "grad_gray_1.bmp", "grad_gray_1_inverse.bmp", "barometer_1.skn", "barometer_2.skn",
                "center_1.skn", "center_2.skn", "center_3_inverse.skn", "pitchroll_2.skn" })
            EXPECT_TRUE(fs::exists(kBin / "Skins" / t / (t + "_" + face))) << face;
    }
    // Pictures shared by the themes lie directly in the program's folder and have no theme prefix.
    for (const char *name : { "Stelvane_top.bmp", "VT_side.bmp", "VT_back.bmp", "Background.bmp",
             "PitchRoll_Setup.skn", "windsock-3-5.gif", "windsock5-10.gif", "windsock10-15.gif",
             "windsock15-20.gif", "warningflag1.gif", "warningflag2.gif", "warningflag3.gif",
             "warningflag4.gif", "satellite-connected.gif", "freezingpoint.gif" })
        EXPECT_TRUE(fs::exists(kBin / name)) << name;
}

TEST(SkinThemes, DayIsLightDuskIsDimNightIsDark)
{
    // The area below the header band down to the bottom edge. The first 12 rows under the band are
    // left out of it and so count neither as field nor as header.
    const QRect field(0, skins::kHeaderHeight + 12, skins::kScreenWidth,
        skins::kScreenHeight - skins::kHeaderHeight - 12);
    // The mean over this band is compared with exactly 0.0. A sum of zeros is exact, so one pixel
    // that is not black is enough to fail.
    const QRect header(0, 0, skins::kScreenWidth, skins::kHeaderHeight);
    // Bounds on the mean brightness of the field. Theme 1 stands clear of the others; the ranges
    // of 2 and 3 share the stretch from 0.03 to 0.08.
    const struct
    {
        int theme;
        double low, high;
    } cases[] = { { 1, 0.55, 1.0 }, { 2, 0.03, 0.3 }, { 3, 0.0, 0.08 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        const std::string t = "T" + std::to_string(c.theme);
        for (const std::string &name :
            { t + "_1024x768", t + "_S1_005", t + "_S2_008", t + "_S3_006" }) {
            const QImage image = loadBitmap("Skins/" + t + "/" + name + ".skn");
            ASSERT_FALSE(image.isNull()) << name;
            const double field_ = meanLuminance(image, field);
            EXPECT_GE(field_, c.low) << name;
            EXPECT_LE(field_, c.high) << name;
            // The information boxes are white text on black: the band behind them is black.
            EXPECT_EQ(meanLuminance(image, header), 0.0) << name;
        }
    }
}

// Gauge markings are black in themes 1 and 2 and white in theme 3; knob and strip-chart texts
// black in theme 1 and white otherwise. What lies under them has to be light or dark to match.
TEST(SkinThemes, FacesPlatesAndPlotsContrastWithTheirThemesMarkings)
{
    // lightIn is indexed by theme - 1 and tells whether the middle of the picture must be light in
    // that theme.
    const struct
    {
        const char *picture;
        bool lightIn[3];
    } cases[] = {
        { "_S1_G0101", { true, true, false } },
        { "_S2a_G020201", { true, true, false } },
        { "_S3_G0101", { true, true, false } },
        { "_S1_K02", { true, false, false } },
        { "_S1_K09", { true, false, false } },
        { "_S1_S0101", { true, false, false } },
        { "_S2_S020301", { true, false, false } },
    };
    for (const auto &c : cases)
        for (int theme = 1; theme <= 3; ++theme) {
            const std::string t = "T" + std::to_string(theme);
            const std::string name = "Skins/" + t + "/" + t + c.picture + ".skn";
            SCOPED_TRACE(name);
            const QImage image = loadBitmap(name);
            ASSERT_FALSE(image.isNull());
            // The middle quarter of the width and height, which keeps clear of rims and corners. A
            // picture 118 wide is measured from column 44 over 29 columns.
            const QRect middle(image.width() * 3 / 8, image.height() * 3 / 8, image.width() / 4,
                image.height() / 4);
            // Between 0.25 and 0.55 neither branch passes: a middling grey would contrast poorly
            // with black and with white markings alike.
            const double light = meanLuminance(image, middle);
            if (c.lightIn[theme - 1])
                EXPECT_GT(light, 0.55);
            else
                EXPECT_LT(light, 0.25);
        }
}

TEST(SkinFiles, TheTableNamesEveryFileOnce)
{
    // A new key starts at 0, so the first sight of a name counts to 1 and a repeated name reaches
    // 2 and fails.
    std::map<std::string, int> seen;
    for (const skins::PictureFile &file : skins::pictureFiles())
        EXPECT_EQ(++seen[file.name], 1) << file.name;
    // Three themes of every themed picture, each in its own theme's folder.
    for (const skins::PictureFile &file : skins::pictureFiles())
        if (file.theme != 0) {
            // Theme 0 marks shared pictures, which are left out. rfind with position 0 can match
            // only at the start, so this tests for a prefix such as Skins/T2/T2_.
            const std::string t = "T" + std::to_string(file.theme);
            EXPECT_EQ(file.name.rfind("Skins/" + t + "/" + t + "_", 0), 0u) << file.name;
        }
}

TEST(SkinLabels, EveryLabelHasOneTitlePerColumnItSpans)
{
    for (const skins::Picture &picture : skins::pictures()) {
        if (picture.kind != Kind::Label)
            continue;
        SCOPED_TRACE(std::string(picture.name));
        const skins::Columns grid = skins::columns(picture.screen);
        // A column belongs to the label if its left edge lies within the label or at most 8 pixels
        // before it. For a label at x 100 and 156 wide that means left edges from 92 to 255.
        int spanned = 0;
        for (int left : grid.left)
            if (left >= picture.x - 8 && left < picture.x + picture.width)
                ++spanned;
        // Columns without a title count too: labelTitles has to return an empty text for them, or
        // the titles after it would move to the wrong column.
        EXPECT_EQ(int(skins::labelTitles(picture).size()), spanned);
    }
}

// A title's strokes stand out from the ground the label was cut from; the ground changes only
// from top to bottom, so each row is compared with its own left edge.
TEST(SkinLabels, EveryLabelShowsItsTitlesInTheirColumns)
{
    for (const skins::PictureFile &file : skins::pictureFiles()) {
        const skins::Picture &picture = *file.picture;
        if (picture.kind != Kind::Label)
            continue;
        SCOPED_TRACE(file.name);
        const QImage image = loadBitmap(file.name);
        ASSERT_FALSE(image.isNull());
        const skins::Columns grid = skins::columns(picture.screen);
        const auto titles = skins::labelTitles(picture);
        // Walks the titles in step with the columns the label spans. It advances for untitled
        // columns as well, so the n-th spanned column is matched with the n-th title.
        std::size_t next = 0;
        for (int left : grid.left) {
            if (left < picture.x - 8 || left >= picture.x + picture.width)
                continue;
            // The bound check lets a list that is too short count as untitled columns instead of
            // reading past its end.
            const bool titled = next < titles.size() && !titles[next].empty();
            ++next;
            int strokes = 0;
            // A column that begins up to 8 pixels before the label is clamped to the label's first
            // pixel, and one that runs past the right edge is cut there.
            const int from = std::max(0, left - picture.x);
            const int to = std::min(picture.width, from + grid.width);
            // Each pixel is measured against column 0 of its row, so that column must show bare
            // ground. Over 120 means more than 40 steps in each channel for greys, which leaves
            // faint edge pixels out of the count.
            for (int y = 0; y < image.height(); ++y)
                for (int x = from; x < to; ++x)
                    if (distance(image.pixel(x, y), image.pixel(0, y)) > 120)
                        ++strokes;
            // A titled column needs more than 40 stroke pixels, so a stray dot does not pass for a
            // title; an untitled one must have none at all.
            if (titled)
                EXPECT_GT(strokes, 40) << "column at " << left;
            else
                EXPECT_EQ(strokes, 0) << "column at " << left;
        }
    }
    // Labels that differ only in their title differ in their pixels.
    EXPECT_NE(loadBitmap("Skins/T1/T1_S1_L020101.skn"), loadBitmap("Skins/T1/T1_S1_L020102.skn"));
}

// A control picture is cut from the overlay it sits on: its corners, outside the round or
// rounded shape, match the overlay there, so no seam shows around the control.
TEST(SkinFrames, ControlPicturesBlendIntoTheOverlayAroundThem)
{
    // Many controls share an overlay, so each overlay is loaded once and kept by name.
    std::map<std::string, QImage> overlays;
    for (const skins::PictureFile &file : skins::pictureFiles()) {
        const skins::Picture &picture = *file.picture;
        // The kinds whose pictures start as a piece of their overlay. Faces, backgrounds and the
        // other pictures have no such ground to compare with.
        const bool cut = picture.kind == Kind::GaugeFrame || picture.kind == Kind::StripBack
            || picture.kind == Kind::LedBack || picture.kind == Kind::KnobBack
            || picture.kind == Kind::Label;
        if (!cut)
            continue;
        SCOPED_TRACE(file.name);
        const std::string overlayName = groundOverlay(picture.screen, file.theme);
        auto found = overlays.find(overlayName);
        if (found == overlays.end())
            found = overlays.emplace(overlayName, loadBitmap(overlayName)).first;
        const QImage &overlay = found->second;
        const QImage image = loadBitmap(file.name);
        ASSERT_FALSE(image.isNull());
        ASSERT_FALSE(overlay.isNull());
        // Index of the last column and row, not the size.
        const int w = picture.width - 1;
        const int h = picture.height - 1;
        // Pixel (0, 0) of the control lies at (picture.x, picture.y) of the overlay, so each
        // corner is shifted by that much. A distance of 6 allows 2 steps per channel.
        for (const QPoint corner : { QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h) })
            EXPECT_LE(
                distance(image.pixel(corner), overlay.pixel(corner + QPoint(picture.x, picture.y))),
                6)
                << "corner " << corner.x() << "," << corner.y();
    }
}

TEST(DialogPictures, SensorViewsStandOnTheirTransparentBlack)
{
    for (const char *name : { "Stelvane_top.bmp", "VT_side.bmp", "VT_back.bmp" }) {
        SCOPED_TRACE(name);
        const QImage image = loadBitmap(name);
        ASSERT_FALSE(image.isNull());
        // The dialogs take the first stored pixel, the bottom-left one, as transparent.
        EXPECT_EQ(image.pixel(0, image.height() - 1) & 0xFFFFFF, 0u);
        // The sensor itself has no transparent holes in its middle.
        EXPECT_NE(image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF, 0u);
        // Counts the pixels that would stay visible. Over a fifth of the picture must, so a view
        // with little more than a dot in its centre does not pass.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += (image.pixel(x, y) & 0xFFFFFF) != 0;
        EXPECT_GT(opaque, image.width() * image.height() / 5);
    }
    // The levelling assistant replaces the colour of the first stored pixel: all four corners.
    const QImage frame = loadBitmap("PitchRoll_Setup.skn");
    ASSERT_FALSE(frame.isNull());
    // The bottom-left pixel is the first one stored in a bottom-up bitmap. The middle must differ
    // from it, or the dial would be replaced along with the corners.
    const QRgb key = frame.pixel(0, frame.height() - 1);
    EXPECT_EQ(frame.pixel(0, 0), key);
    EXPECT_EQ(frame.pixel(frame.width() - 1, 0), key);
    EXPECT_EQ(frame.pixel(frame.width() - 1, frame.height() - 1), key);
    EXPECT_NE(frame.pixel(frame.width() / 2, frame.height() / 2), key);
}

// Runs the generator once more into a folder of its own and compares the result with the files of
// the build, byte by byte, for each entry of the table.
TEST(SkinGenerator, DrawsTheSameBytesEveryRun)
{
    const fs::path again = testFolder() / "skins-again";
    // Files left by an earlier run that broke off could otherwise stand in for ones this run
    // failed to write.
    fs::remove_all(again);
    QProcess generator;
    // As at build time: Qt's painter threads are hidden from ThreadSanitizer.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TSAN_OPTIONS"), QStringLiteral("report_bugs=0"));
    // Has to come before start(), since the child gets its environment when it is launched. It is
    // the system's own with one variable set.
    generator.setProcessEnvironment(environment);
    generator.start(QStringLiteral(SKINS_GENERATOR), { qPath(again) });
    // Also false if the program could not be started, so both that and a run of over 60 seconds
    // end the test here.
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    for (const skins::PictureFile &file : skins::pictureFiles()) {
        QFile first(qPath(kBin / file.name));
        QFile second(qPath(again / file.name));
        ASSERT_TRUE(first.open(QIODevice::ReadOnly)) << file.name;
        ASSERT_TRUE(second.open(QIODevice::ReadOnly)) << file.name;
        // EXPECT_TRUE on the comparison keeps a failure short; EXPECT_EQ would print the contents
        // of both files.
        EXPECT_TRUE(first.readAll() == second.readAll()) << file.name;
    }
    // Reached after failed EXPECTs too, but not after a failed ASSERT, which leaves the folder for
    // the next run to clear.
    fs::remove_all(again);
}

// Not a check: sheets of every picture, for people to look at, under the test folder.
TEST(SkinContactSheet, WritesASheetPerThemeAndOneOfSharedPictures)
{
#if defined(__SANITIZE_THREAD__)
    // GTEST_SKIP returns from the test, so nothing below runs in such a build.
    GTEST_SKIP() << "Qt scales and paints big images on worker threads ThreadSanitizer cannot see";
#endif
    const fs::path folder = testFolder();
    fs::create_directories(folder);
    // A picture of at most 190 pixels in a cell of 210 leaves 10 on each side. Each row is 14
    // higher than the cell to make room for the caption.
    constexpr int kCell = 210;
    constexpr int kThumb = 190;
    // Starts at 0 to give the shared pictures a sheet of their own.
    for (int theme = 0; theme <= skins::kThemeCount; ++theme) {
        std::vector<std::pair<std::string, QImage>> cells;
        for (const skins::PictureFile &file : skins::pictureFiles()) {
            if (file.theme != theme)
                continue;
            if (skins::isGif(*file.picture)) {
                QImageReader reader(qPath(kBin / file.name));
                // Each read() moves on to the next frame and canRead() turns false after the last,
                // so an animation fills one cell per frame.
                for (int frame = 0; reader.canRead(); ++frame)
                    cells.emplace_back(file.name + " #" + std::to_string(frame), reader.read());
            } else {
                cells.emplace_back(file.name, loadBitmap(file.name));
            }
        }
        const int columns = 8;
        // Rounds up: 17 pictures give 24 / 8 = 3 rows.
        const int rows = int(cells.size() + columns - 1) / columns;
        QImage sheet(columns * kCell, rows * (kCell + 14), QImage::Format_RGB32);
        sheet.fill(QColor(0x808080));
        QPainter painter(&sheet);
        painter.setFont(QFont(QStringLiteral("Liberation Sans"), 7));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const int x = int(i % columns) * kCell;
            const int y = int(i / columns) * (kCell + 14);
            // Pictures are only ever shrunk. One that fits is shown at its real size, while a 648
            // by 648 frame comes down to 190 by 190.
            const QImage thumb
                = cells[i].second.width() > kThumb || cells[i].second.height() > kThumb
                ? cells[i].second.scaled(
                    kThumb, kThumb, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : cells[i].second;
            painter.drawImage(x + (kCell - thumb.width()) / 2, y + 16, thumb);
            // The caption is the bare file name; a name without a slash is taken whole.
            const auto slash = cells[i].first.find_last_of('/');
            painter.drawText(QRect(x, y, kCell, 14), Qt::AlignCenter,
                QString::fromStdString(
                    cells[i].first.substr(slash == std::string::npos ? 0 : slash + 1)));
        }
        // The painter has to let go of the sheet before it is saved, so that all drawing has
        // reached the image.
        painter.end();
        const fs::path out = folder
            / ("skins-contact-sheet-"
                + (theme ? "T" + std::to_string(theme) : std::string("shared")) + ".png");
        EXPECT_TRUE(sheet.save(qPath(out))) << out;
    }
    // Whole windows with both groups present, roughly as the program composes them: overlay,
    // gauge frames with their faces, labels, knobs, LED and the indicators of the top band.
    const struct
    {
        Screen screen;
        const char *overlay;
        const char *labels[2];
    } screens[] = {
        { Screen::Layout1, "S1_005", { "_L020101", "_L050003" } },
        { Screen::Layout2Both, "S2_008", { "_L010101", "" } },
        { Screen::Layout3, "S3_008", { "_L020001", "" } },
    };
    for (int theme = 1; theme <= skins::kThemeCount; ++theme) {
        const std::string t = "T" + std::to_string(theme);
        for (const auto &screen : screens) {
            QImage window = loadBitmap("Skins/" + t + "/" + t + "_" + screen.overlay + ".skn");
            QPainter painter(&window);
            painter.setRenderHint(QPainter::Antialiasing);
            // Pictures are laid down in table order, so where two overlap the later entry covers
            // the earlier one.
            for (const skins::PictureFile &file : skins::pictureFiles()) {
                const skins::Picture &picture = *file.picture;
                if (file.theme != theme || picture.screen != screen.screen)
                    continue;
                // The second label is tested for being empty first, because a search for an empty
                // text succeeds in every name and would let all labels through.
                const bool label = picture.kind == Kind::Label
                    && (file.name.find(screen.labels[0]) != std::string::npos
                        || (*screen.labels[1]
                            && file.name.find(screen.labels[1]) != std::string::npos));
                if (picture.kind != Kind::GaugeFrame && picture.kind != Kind::KnobBack
                    && picture.kind != Kind::LedBack && !label)
                    continue;
                painter.drawImage(picture.x, picture.y, loadBitmap(file.name));
                if (picture.kind == Kind::GaugeFrame) {
                    const double half = picture.width / 2.0;
                    // param is used as the frame's width in percent of the dial's. A frame 294
                    // wide with param 109 has half = 147 and a dial radius of 147 * 100 / 109 =
                    // 134.9.
                    const double dial = half * 100.0 / picture.param;
                    // A param of 109 selects one of the centre faces, the one for Layout3
                    // differing from the rest; any other value takes the plain graded face.
                    const std::string face = "Skins/" + t + "/" + t
                        + (picture.param == 109
                                ? (screen.screen == Screen::Layout3 ? "_center_3_inverse.skn"
                                                                    : "_center_2.skn")
                                : "_grad_gray_1.bmp");
                    QPainterPath clip;
                    clip.addEllipse(QPointF(picture.x + half, picture.y + half), dial, dial);
                    // The clip would otherwise stay in force for the pictures that follow. It cuts
                    // the square face to the dial's circle, so the frame drawn just before stays
                    // visible around it.
                    painter.save();
                    painter.setClipPath(clip);
                    painter.drawImage(QRectF(picture.x + half - dial, picture.y + half - dial,
                                          2 * dial, 2 * dial),
                        loadBitmap(face));
                    painter.restore();
                }
            }
            // Loading a GIF into a QImage takes its first frame, so the indicators appear here as
            // stills at fixed places in the top band.
            for (const auto &[name, x, y] : { std::tuple("windsock10-15.gif", 526, 6),
                     std::tuple("satellite-connected.gif", 630, 19),
                     std::tuple("freezingpoint.gif", 734, 6) })
                painter.drawImage(x, y, QImage(qPath(kBin / name)));
            painter.end();
            window.save(qPath(folder / ("skins-window-" + t + "_" + screen.overlay + ".png")));
        }
    }
}

} // namespace
