/*
 * Feeds CSetupDIB bitmap files that are built in memory and written to a temporary folder, then
 * checks loading, masks, rotation and transparent drawing. bitmapFile computes each pixel from a
 * function, so a test knows the colour it must find at any point. Loading happens in the
 * constructor, and IsValid tells the outcome; a refused picture gives null from CreateMaskDIB and
 * RotateDIB. The scripted prompter collects message boxes, which shows which failures are told to
 * the person and which stay silent.
 */
#include "app/setup/setupdib.h"
#include "app/setup/setupmemdc.h"

#include "platform/prompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Lowest byte first, as bitmap files store their numbers: 40 becomes 28 00 in hex.
void put16(std::vector<uint8_t> &b, int v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t> &b, int v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}

// A bitmap file built byte by byte: rows bottom-up; pixel(x, y) gives the colour (0x00BBGGRR) or,
// for 8 bits, the index into a grey table.
std::vector<uint8_t> bitmapFile(
    int w, int h, int bits, const std::function<uint32_t(int, int)> &pixel)
{
    // Rows are padded to a multiple of four bytes. Five pixels of 24 bits are 120 bits, rounded up
    // to 128, so a row takes 16 bytes, of which 15 hold pixels.
    const int row = ((w * bits + 31) & ~31) / 8;
    const int table = bits == 8 ? 256 * 4 : 0;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, 14 + 40 + table + row * h);
    put32(b, 0);
    // Where the pixels begin: byte 54 without a table, byte 1078 with the 1024 bytes of the grey
    // table.
    put32(b, 14 + 40 + table);
    put32(b, 40);
    put32(b, w);
    put32(b, h);
    put16(b, 1);
    put16(b, bits);
    put32(b, 0);
    put32(b, row * h);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    // Entry i has i as its blue, green and red, so the index doubles as the grey level.
    for (int i = 0; i < table / 4; ++i)
        put32(b, i | (i << 8) | (i << 16));
    // Rows are written in file order, bottom-up, so the y handed to pixel counts from the lowest
    // row of the picture.
    for (int y = 0; y < h; ++y) {
        const size_t start = b.size();
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pixel(x, y);
            if (bits == 8) {
                b.push_back(uint8_t(c));
            } else {
                // Blue comes first in the file: 0x00FF8040 is written as FF 80 40.
                b.push_back((c >> 16) & 0xFF);
                b.push_back((c >> 8) & 0xFF);
                b.push_back(c & 0xFF);
            }
        }
        while (b.size() - start < size_t(row))
            b.push_back(0);
    }
    return b;
}

class Pictures : public testing::Test
{
protected:
    // The file object goes out of scope on return, which flushes and closes the file before the
    // caller loads it from the path.
    QString write(const char *name, const std::vector<uint8_t> &bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        return path;
    }

    QTemporaryDir dir;
    platform::ScriptedPrompter prompter;
};

TEST_F(Pictures, ErrorTexts)
{
    EXPECT_EQ(CSetupDIB::errorText(19), "File Not Found!");
    EXPECT_EQ(CSetupDIB::errorText(0), "Not a Windows DIB file!");
    EXPECT_EQ(CSetupDIB::errorText(22), "Undefined Error!");
}

// A missing file and a file that is no bitmap are each told in a box. One that starts as a bitmap
// but is damaged further on is refused silently.
TEST_F(Pictures, BadFilesMakeNoPictureAndNoCrash)
{
    std::vector<uint8_t> cut = bitmapFile(8, 8, 24, [](int, int) { return 0x123456u; });
    // 246 bytes become 123: the 54 bytes of headers are whole, but only 69 of the 192 pixel bytes
    // are left.
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> hugeHeader = bitmapFile(4, 4, 24, [](int, int) { return 0u; });
    // Bytes 14 and 15 are the low half of the information header's size. The 40 there becomes
    // 65535, far past the end of this 102-byte file.
    hugeHeader[14] = 0xFF;
    hugeHeader[15] = 0xFF;
    struct Case
    {
        QString path;
        const char *box; // the message shown, or null
    };
    const Case cases[] = {
        { dir.filePath("missing.bmp"), "File Not Found!" },
        { write("text.bmp",
              { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!' }),
            "This isn't a bitmap file!" },
        { write("cut.bmp", cut), nullptr },
        { write("header.bmp", hugeHeader), nullptr },
    };
    for (const Case &c : cases) {
        const size_t before = prompter.messageBoxes().size();
        CSetupDIB picture(c.path);
        EXPECT_FALSE(picture.IsValid()) << c.path.toStdString();
        EXPECT_EQ(picture.CreateMaskDIB(0), nullptr);
        EXPECT_EQ(picture.RotateDIB(1.0, 0), nullptr);
        if (c.box) {
            ASSERT_EQ(prompter.messageBoxes().size(), before + 1);
            EXPECT_EQ(prompter.messageBoxes().back().text, c.box);
        } else {
            EXPECT_EQ(prompter.messageBoxes().size(), before);
        }
    }
}

// A picture without rows: its first pixel, which gives the transparent colour, would lie behind
// the end of the file.
TEST_F(Pictures, APictureWithoutRowsIsRefused)
{
    struct Case
    {
        const char *name;
        int width, bits, extra; // extra bytes behind the header and table
    };
    // The padded cases carry enough bytes for a first pixel to be read, so it is the height of 0
    // that must get them refused, not just a file that is too short.
    const Case cases[] = { { "eight.bmp", 4, 8, 0 }, { "eightPad.bmp", 4, 8, 4 },
        { "true.bmp", 4, 24, 0 }, { "truePad.bmp", 4, 24, 3 }, { "wide.bmp", 29694, 24, 0 } };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = bitmapFile(c.width, 0, c.bits, [](int, int) { return 0u; });
        // Only eight-bit pictures have a table; cut it to the one entry used.
        if (c.bits == 8) {
            bytes.resize(54 + 4);
            // The count of colours used lies 32 bytes into the information header. Set to 1, it
            // matches the single four-byte entry left after the cut.
            bytes[14 + 32] = 1;
        }
        bytes.resize(bytes.size() + size_t(c.extra), 0);
        CSetupDIB picture(write(c.name, bytes));
        EXPECT_FALSE(picture.IsValid()) << c.name;
        EXPECT_EQ(picture.RotateDIB(CSetupDIB::DegreesToRadians(45), 0), nullptr) << c.name;
        EXPECT_TRUE(prompter.messageBoxes().empty()) << c.name;
    }
}

// A turned copy costs about what the picture costs: a thin strip turned by 45 degrees would be a
// square of the strip's length.
TEST_F(Pictures, ATurnedCopyStaysNearThePicturesOwnSize)
{
    CSetupDIB strip(write("strip.bmp", bitmapFile(29694, 1, 1, [](int, int) { return 0u; })));
    ASSERT_TRUE(strip.IsValid());
    // The copy would be about 20997 pixels on each side, some 441 million in all, so it is
    // refused. At angle 0 the same strip still gives a copy.
    EXPECT_EQ(strip.RotateDIB(CSetupDIB::DegreesToRadians(45), 0), nullptr);
    auto flat = strip.RotateDIB(0.0, 0);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->GetWidth(), 29694);

    // Every angle of an ordinary picture still turns, the fill where no source pixel falls.
    CSetupDIB square(
        write("square.bmp", bitmapFile(40, 30, 24, [](int, int) { return 0x00102030u; })));
    for (int degrees = 0; degrees < 360; degrees += 15) {
        auto turned = square.RotateDIB(CSetupDIB::DegreesToRadians(degrees), 0x00FFFFFF);
        ASSERT_TRUE(turned) << degrees;
        // Both colours are allowed because the corner depends on the angle: at 0 degrees it is a
        // pixel of the picture, at 45 it lies outside the turned picture and takes the fill.
        EXPECT_EQ(turned->pixel(0, 0) == 0x00FFFFFF || turned->pixel(0, 0) == 0x00102030u, true)
            << degrees;
    }
}

// The transparent colour comes from the first pixel, here 0. The even columns have it and turn
// white in the mask; the odd ones turn black. The mask's own first pixel is therefore white, and
// so is its transparent colour.
TEST_F(Pictures, MaskOfATrueColourPictureMarksTheKeyWhite)
{
    CSetupDIB picture(
        write("p.bmp", bitmapFile(5, 3, 24, [](int x, int) { return x % 2 ? 0x00FF8040u : 0u; })));
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.GetTransparentColor(), 0u);
    auto mask = picture.CreateMaskDIB(0);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetTransparentColor(), 0x00FFFFFFu);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(mask->pixel(x, 1), x % 2 ? 0u : 0x00FFFFFFu) << x;
}

TEST_F(Pictures, MaskOfAPalettePictureIsACopy)
{
    // The twelve values x * 10 + y all differ, so a copy with shifted or swapped pixels would be
    // noticed.
    CSetupDIB picture(
        write("p8.bmp", bitmapFile(6, 2, 8, [](int x, int y) { return x * 10 + y; })));
    ASSERT_TRUE(picture.IsValid());
    auto mask = picture.CreateMaskDIB(0);
    ASSERT_TRUE(mask);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(mask->pixel(x, y), picture.pixel(x, y));
}

TEST_F(Pictures, RotationKeepsOrTurnsTheSize)
{
    // Red grows with x and green with y, so no two pixels are alike and a shift by even one pixel
    // would fail the comparison at angle 0.
    CSetupDIB picture(write("r.bmp", bitmapFile(20, 10, 24, [](int x, int y) {
        return uint32_t(x * 8) | (uint32_t(y * 16) << 8);
    })));
    auto same = picture.RotateDIB(0.0, 0x00FFFFFF);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->GetWidth(), 20);
    EXPECT_EQ(same->GetHeight(), 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(same->pixel(x, y), picture.pixel(x, y));

    auto turned = picture.RotateDIB(CSetupDIB::DegreesToRadians(90), 0x00FFFFFF);
    ASSERT_TRUE(turned);
    // The conversion uses 6.28318 for a full turn, so 90 degrees comes out slightly short of a
    // right angle and the size may be off by one.
    EXPECT_NEAR(turned->GetWidth(), 10, 1);
    EXPECT_NEAR(turned->GetHeight(), 20, 1);
    EXPECT_DOUBLE_EQ(CSetupDIB::DegreesToRadians(360), double(6.28318f));
}

// GetRotatedPoint is asked on the turned copy and takes a point of the source picture. At angle 0
// the point stays put; at 20 degrees it moves but must not pass the right or lower edge of the
// larger copy.
TEST_F(Pictures, RotatedPointFollowsThePixel)
{
    CSetupDIB picture(write("q.bmp", bitmapFile(30, 30, 24, [](int, int) { return 0x00808080u; })));
    auto same = picture.RotateDIB(0.0, 0);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->GetRotatedPoint(14, 29), QPoint(14, 29));
    auto turned = picture.RotateDIB(CSetupDIB::DegreesToRadians(20), 0);
    ASSERT_TRUE(turned);
    const QPoint p = turned->GetRotatedPoint(14, 29);
    EXPECT_NE(p, QPoint(14, 29));
    EXPECT_LT(p.x(), turned->GetWidth());
    EXPECT_LT(p.y(), turned->GetHeight());
}

TEST_F(Pictures, TransparentDrawingLeavesTheBackgroundWhereThePictureIsBlack)
{
    CSetupDIB picture(write("t.bmp", bitmapFile(4, 4, 24, [](int x, int) {
        return x < 2 ? 0u : 0x000000FFu; // left half black (transparent), right half red
    })));
    auto mask = picture.CreateMaskDIB(0);
    QImage target(10, 10, QImage::Format_RGB32);
    // White, unlike the context's green, so green at (0, 0) shows that the background was copied
    // over and not merely left alone.
    target.fill(Qt::white);
    const QRect all(0, 0, 10, 10);
    CSetupMemDC dc(&target, QColor(0, 128, 0), &all);
    dc.drawTransparent(picture, mask.get(), QRect(2, 2, 4, 4));
    dc.copyTo(all);
    EXPECT_EQ(target.pixelColor(0, 0), QColor(0, 128, 0));
    // The picture covers columns 2 to 5 of the target. Columns 2 and 3 are its black half, where
    // the green shows through; 4 and 5 are its red half.
    EXPECT_EQ(target.pixelColor(2, 3), QColor(0, 128, 0));
    EXPECT_EQ(target.pixelColor(5, 3), QColor(255, 0, 0));
}

// Needs the four files in NIMBREL_BIN_DIR before it runs; a missing one would bring up the "File
// Not Found!" box and an invalid picture.
TEST_F(Pictures, TheGeneratedPicturesLoad)
{
    for (const char *name :
        { "Stelvane_top.bmp", "VT_side.bmp", "VT_back.bmp", "Background.bmp" }) {
        CSetupDIB picture(QDir(NIMBREL_BIN_DIR).filePath(name));
        EXPECT_TRUE(picture.IsValid()) << name;
        EXPECT_GT(picture.GetWidth(), 0) << name;
    }
    EXPECT_TRUE(prompter.messageBoxes().empty());
}

} // namespace
