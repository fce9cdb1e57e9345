// The animated picture control: GIFs built here frame by frame with giflib, cut into frames,
// stepped through their disposals, played on the control's thread; still pictures and broken
// files.
#include "app/mainwindow/pictureex.h"
#include "platform/messages.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Palette indexes of the test pictures.
enum : int { Black, Red, Green, Blue };
const QColor kColours[] = { Qt::black, Qt::red, Qt::green, Qt::blue };

// One frame for makeGif: a block of a single palette colour at a place given in logical screen
// coordinates. A braced list of these describes a whole animation.
struct TestFrame
{
    QRect rect;
    int colour;
    std::optional<int> delay; // none: no graphic control extension
    // Travels in the same graphic control extension as the delay, so it reaches the file only when
    // a delay is given. GIF codes: 1 leaves the frame in place, 2 clears its area to the
    // background, 3 puts back what was there before.
    int disposal = 0;
};

// Write callback for giflib. UserData is the byte array handed to EGifOpen, and giflib takes any
// count other than the requested length as a failed write, hence the returned length.
int appendTo(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

// An 8 x 8 GIF of one-coloured frames.
QByteArray makeGif(const std::vector<TestFrame> &frames, QSize screen = QSize(8, 8))
{
    // giflib keeps a pointer to this array and writes through it until EGifCloseFile, which also
    // adds the trailer. The bytes are a complete GIF only after that call.
    QByteArray bytes;
    int error = 0;
    GifFileType *gif = EGifOpen(&bytes, appendTo, &error);
    EXPECT_NE(gif, nullptr);
    // Selects GIF89a, the version that defines the graphic control extension written below.
    EGifSetGifVersion(gif, true);
    // The order must match the palette enum, since a frame's colour is written as an index into
    // this table.
    GifColorType colours[4] = { { 0, 0, 0 }, { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
    ColorMapObject *map = GifMakeMapObject(4, colours);
    // The 2 is the colour resolution in bits, enough for four entries. giflib copies the map into
    // its own structure, so it can be freed straight away.
    EGifPutScreenDesc(gif, screen.width(), screen.height(), 2, Black, map);
    GifFreeMapObject(map);
    for (const TestFrame &f : frames) {
        if (f.delay) {
            GraphicsControlBlock control {};
            control.DisposalMode = f.disposal;
            // GIF delays count hundredths of a second: 5 means 50 ms.
            control.DelayTime = *f.delay;
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType extension[4] = {};
            EGifGCBToExtension(&control, extension);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        }
        // Not interlaced and without a local palette, so the rows follow from top to bottom and
        // the indexes refer to the global map.
        EGifPutImageDesc(
            gif, f.rect.x(), f.rect.y(), f.rect.width(), f.rect.height(), false, nullptr);
        // A frame has one colour, so a single row of indexes serves for every line of it.
        std::vector<GifPixelType> line(std::size_t(f.rect.width()), GifPixelType(f.colour));
        for (int y = 0; y < f.rect.height(); ++y)
            EGifPutLine(gif, line.data(), f.rect.width());
    }
    EGifCloseFile(gif, &error);
    return bytes;
}

// Reads the off-screen picture and not the painted control, so the checks see the effect of frames
// and disposals without any stretching.
QColor at(const CPictureEx &picture, int x, int y)
{
    return QColor(picture.Offscreen().pixel(x, y));
}

// One frame for each path: a full red one that stays, a green one cleared to the background, and a
// blue one without an extension, which must load with delay -1 and disposal 0.
const std::vector<TestFrame> kThreeFrames = {
    { QRect(0, 0, 8, 8), Red, 5, 1 },
    { QRect(2, 2, 2, 2), Green, 3, 2 },
    { QRect(4, 4, 2, 2), Blue, std::nullopt },
};

TEST(PictureEx, CutsAnAnimatedGifIntoItsFrames)
{
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFromMemory(makeGif(kThreeFrames)));
    EXPECT_TRUE(picture.IsGif());
    EXPECT_EQ(picture.PictureSize(), QSize(8, 8));
    EXPECT_EQ(picture.size(), QSize(8, 8));
    ASSERT_EQ(picture.FrameCount(), 3);
    struct Expected
    {
        QRect rect;
        int delay, disposal, waitMs;
    };
    // A delay of 5 is waited as it stands, 5 x 10 = 50 ms. The shorter 3 and the missing delay
    // (-1) both become 100 ms.
    const Expected expected[] = { { QRect(0, 0, 8, 8), 5, 1, 50 }, { QRect(2, 2, 2, 2), 3, 2, 100 },
        { QRect(4, 4, 2, 2), -1, 0, 100 } };
    for (int i = 0; i < 3; ++i) {
        const auto &f = picture.Frame(i);
        EXPECT_EQ(QRect(f.left, f.top, f.width, f.height), expected[i].rect) << i;
        EXPECT_EQ(f.picture.size(), expected[i].rect.size()) << i;
        EXPECT_EQ(f.delay, expected[i].delay) << i;
        EXPECT_EQ(f.disposal, expected[i].disposal) << i;
        EXPECT_EQ(CPictureEx::FrameWaitMilliseconds(f.delay), expected[i].waitMs) << i;
    }
    // 4 is the longest delay below the accepted 5, so this fixes the border between the two rules.
    EXPECT_EQ(CPictureEx::FrameWaitMilliseconds(4), 100);
}

TEST(PictureEx, StepsThroughTheFramesWithTheirDisposals)
{
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFromMemory(makeGif(kThreeFrames)));
    // Red is the low byte here: 0x00FFFF is red 255, green 255, blue 0. Read as red-green-blue it
    // would be cyan.
    picture.SetBackgroundColor(0x00FFFF); // yellow
    const QColor yellow(Qt::yellow);
    EXPECT_EQ(at(picture, 0, 0), yellow);

    ASSERT_TRUE(picture.ShowCurrentFrame());
    EXPECT_EQ(at(picture, 0, 0), QColor(Qt::red));
    picture.EndCurrentFrame(); // left in place
    EXPECT_EQ(picture.CurrentFrame(), 1);
    EXPECT_EQ(at(picture, 2, 2), QColor(Qt::red));

    picture.ShowCurrentFrame();
    EXPECT_EQ(at(picture, 2, 2), QColor(Qt::green));
    EXPECT_EQ(at(picture, 1, 1), QColor(Qt::red));
    picture.EndCurrentFrame(); // back to the background
    // The green frame covers pixels 2 and 3 both ways. Its two corners turn yellow, not the red
    // that lay beneath, which tells disposal 2 from disposal 3; the pixel at 4, 4 lies just
    // outside and stays red.
    EXPECT_EQ(at(picture, 2, 2), yellow);
    EXPECT_EQ(at(picture, 3, 3), yellow);
    EXPECT_EQ(at(picture, 4, 4), QColor(Qt::red));

    picture.ShowCurrentFrame();
    EXPECT_EQ(at(picture, 5, 5), QColor(Qt::blue));
    picture.EndCurrentFrame(); // after the last frame: the first, on a clear picture
    EXPECT_EQ(picture.CurrentFrame(), 0);
    EXPECT_EQ(at(picture, 5, 5), yellow);
    EXPECT_EQ(at(picture, 0, 0), yellow);
}

TEST(PictureEx, ResumingDuringARestoringFrameRestoresTheSavedAreaFirst)
{
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFromMemory(makeGif({ { QRect(0, 0, 8, 8), Red, 10, 1 },
        { QRect(2, 2, 2, 2), Green, 10, 3 }, { QRect(6, 6, 2, 2), Blue, 10, 1 } })));
    picture.ShowCurrentFrame();
    picture.EndCurrentFrame();
    picture.ShowCurrentFrame();
    EXPECT_EQ(at(picture, 2, 2), QColor(Qt::green));
    // Stopped while the green frame shows; the next start puts back what lay under it.
    picture.ResumeDisposal();
    EXPECT_EQ(at(picture, 2, 2), QColor(Qt::red));
    // The step stays at the green frame: resuming undoes its drawing without moving on, so the
    // next ShowCurrentFrame draws it again over the restored red.
    EXPECT_EQ(picture.CurrentFrame(), 1);
}

TEST(PictureEx, PlaysOnItsOwnThreadUntilStopped)
{
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFromMemory(makeGif(kThreeFrames)));
    EXPECT_FALSE(picture.StartDrawing()); // animated: the thread draws
    const QDeadlineTimer deadline(10000);
    // Messages are pumped while waiting, for at most 10 seconds. The first frame lasts 50 ms, so
    // the deadline check below fails only if the animation did not move in time.
    platform::pumpUntil([&] { return picture.CurrentFrame() != 0; }, 10000);
    EXPECT_NE(picture.CurrentFrame(), 0);
    EXPECT_FALSE(deadline.hasExpired());
    picture.StopAnimation();
    EXPECT_FALSE(picture.IsPlaying());
    // Messages still queued when the animation stopped are pumped next; none of them may move the
    // frame on.
    const int stoppedAt = picture.CurrentFrame();
    platform::pumpMessages();
    EXPECT_EQ(picture.CurrentFrame(), stoppedAt);
    // Stopping twice, and unloading a stopped picture, are harmless.
    picture.StopAnimation();
    picture.Unload();
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_EQ(picture.BackgroundColor(), 0xFFFFFF);
}

// One frame is no animation even with a delay of its own: the frame count stays 0 and StartDrawing
// draws the picture itself, returning true, without starting to play.
TEST(PictureEx, ASingleFrameGifIsShownStill)
{
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFromMemory(makeGif({ { QRect(0, 0, 8, 8), Blue, 10, 1 } })));
    EXPECT_EQ(picture.FrameCount(), 0);
    EXPECT_TRUE(picture.StartDrawing());
    EXPECT_FALSE(picture.IsPlaying());
    EXPECT_EQ(at(picture, 3, 3), QColor(Qt::blue));
}

TEST(PictureEx, OtherPicturesAreShownStillAtTheirOwnSize)
{
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "BMP"));
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFromMemory(bytes));
    EXPECT_FALSE(picture.IsGif());
    EXPECT_EQ(picture.PictureSize(), QSize(5, 3));
    EXPECT_TRUE(picture.StartDrawing());
    // The last column and last row of the 5 x 3 picture, so a picture cut short on either side
    // would fail here.
    EXPECT_EQ(at(picture, 4, 2), QColor(Qt::green));
}

TEST(PictureEx, BrokenDataIsRefused)
{
    const QByteArray good = makeGif(kThreeFrames);
    // The cuts follow the GIF layout: 13 bytes of signature and screen descriptor, 12 of palette
    // (4 colours x 3), 8 of graphic control extension, 10 of image descriptor, then 3 of pixel
    // data. So "truncated" keeps 46 bytes and "headerOnly" 25.
    const std::pair<const char *, QByteArray> cases[] = {
        // The first frame's pixels end beyond the data.
        { "truncated", good.left(13 + 12 + 8 + 10 + 3) },
        { "headerOnly", good.left(13 + 12) },
        { "shortHeader", QByteArray("GIF89a") },
        { "unknownBlock", good.left(13 + 12) + QByteArray("\x99\x00\x00", 3) },
        { "trailerFirst", good.left(13 + 12) + QByteArray(";") },
        { "notAPicture", QByteArray("hello, world") },
        { "empty", QByteArray() },
    };
    for (const auto &[name, bytes] : cases) {
        // A fresh picture for each case, so that nothing left by an earlier one can hide a wrong
        // result.
        CPictureEx picture;
        EXPECT_FALSE(picture.LoadFromMemory(bytes)) << name;
        EXPECT_FALSE(picture.IsLoaded()) << name;
        EXPECT_FALSE(picture.StartDrawing()) << name;
    }
    CPictureEx picture;
    EXPECT_FALSE(picture.LoadFromFile(QStringLiteral("/nonexistent/picture.gif")));
}

// Sets the image descriptor of the frame after the index-th graphic control extension.
void setFrameRect(QByteArray &gif, int index, QRect rect)
{
    // Starting at -1 makes the first search begin at byte 0, and each later one just behind the
    // previous match. Frames made without a delay have no extension and are not counted.
    qsizetype at = -1;
    for (int i = 0; i <= index; ++i)
        at = gif.indexOf(QByteArray("\x21\xF9", 2), at + 1);
    ASSERT_GE(at, 0);
    // The extension takes 8 bytes: introducer, label, size, four data bytes and terminator. The
    // image descriptor follows it directly, and 0x2C is its separator.
    const qsizetype descriptor = at + 8;
    ASSERT_EQ(uint8_t(gif[descriptor]), 0x2C);
    const int fields[] = { rect.x(), rect.y(), rect.width(), rect.height() };
    for (int i = 0; i < 4; ++i) {
        // Left, top, width and height are 16-bit values with the low byte first. 300 is 0x012C and
        // is stored as 2C 01.
        gif[descriptor + 1 + 2 * i] = char(fields[i] & 0xFF);
        gif[descriptor + 2 + 2 * i] = char((fields[i] >> 8) & 0xFF);
    }
}

// A frame never reaches beyond the logical screen: what the off-screen picture holds, what is
// saved under a frame and what is drawn stay within it, however large the frame says it is.
TEST(PictureEx, FramesAreCutToTheLogicalScreen)
{
    // The file is made with ordinary frames and changed afterwards, so only the descriptors are
    // out of range while the pixel data remains that of 2 x 2 frames.
    QByteArray gif = makeGif({ { QRect(0, 0, 8, 8), Red, 5, 1 }, { QRect(2, 2, 2, 2), Green, 5, 3 },
        { QRect(4, 4, 2, 2), Blue, 5, 3 } });
    setFrameRect(gif, 1, QRect(2, 2, 65535, 65535));
    setFrameRect(gif, 2, QRect(300, 4, 2, 2)); // beside the screen
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFromMemory(gif));
    ASSERT_EQ(picture.FrameCount(), 3);
    const QRect screen(0, 0, 8, 8);
    for (int i = 0; i < 3; ++i) {
        const auto &f = picture.Frame(i);
        const QRect rect(f.left, f.top, f.width, f.height);
        EXPECT_TRUE(rect.isEmpty() || screen.contains(rect)) << i;
        EXPECT_LE(f.picture.width() * f.picture.height(), 64) << i;
    }
    // From column and row 2 the 8 x 8 screen has 8 - 2 = 6 left, so 65535 is cut to 6.
    EXPECT_EQ(QRect(picture.Frame(1).left, picture.Frame(1).top, picture.Frame(1).width,
                  picture.Frame(1).height),
        QRect(2, 2, 6, 6));
    // A frame wholly beside the screen keeps its place in the sequence but has nothing to draw,
    // unlike a frame whose own descriptor has no pixels, which is dropped.
    EXPECT_EQ(picture.Frame(2).width, 0);
    // Three steps play every frame and wrap round to a clear picture; the fourth draws the red
    // frame again and leaves it, which is why red is expected below.
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(picture.ShowCurrentFrame());
        picture.EndCurrentFrame();
    }
    EXPECT_EQ(picture.Offscreen().size(), QSize(8, 8));
    EXPECT_EQ(at(picture, 0, 0), QColor(Qt::red));
}

// Sizes no picture of ours can have are refused before anything is decoded or drawn.
TEST(PictureEx, ImpossibleSizesAreRefused)
{
    CPictureEx picture;
    QByteArray hugeScreen = makeGif(kThreeFrames);
    // Bytes 6 to 9 hold the logical screen's width and height, low byte first, so this claims
    // 65535 x 65535.
    hugeScreen[6] = hugeScreen[7] = hugeScreen[8] = hugeScreen[9] = char(0xFF);
    EXPECT_FALSE(picture.LoadFromMemory(hugeScreen));
    EXPECT_FALSE(picture.IsLoaded());
    QByteArray wideScreen = makeGif(kThreeFrames); // 65527 x 252
    wideScreen[6] = char(0xF7);
    wideScreen[7] = char(0xFF);
    wideScreen[8] = char(252);
    wideScreen[9] = 0;
    EXPECT_FALSE(picture.LoadFromMemory(wideScreen));
    // The limit holds for still pictures too. One bit a pixel keeps this bitmap near half a
    // megabyte although it has 2049 x 2048 pixels.
    QImage bigStill(2049, 2048, QImage::Format_Mono);
    bigStill.fill(0);
    QByteArray bigBitmap;
    QBuffer buffer(&bigBitmap);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(bigStill.save(&buffer, "BMP"));
    EXPECT_FALSE(picture.LoadFromMemory(bigBitmap));
    QByteArray noScreen = makeGif(kThreeFrames);
    noScreen[6] = noScreen[7] = 0;
    EXPECT_FALSE(picture.LoadFromMemory(noScreen));

    // A frame without pixels is dropped; the others play.
    QByteArray empty = makeGif(kThreeFrames);
    // The same object loads this file after four refusals, so a refused picture must not block a
    // later one.
    setFrameRect(empty, 1, QRect(2, 2, 0, 2));
    ASSERT_TRUE(picture.LoadFromMemory(empty));
    EXPECT_EQ(picture.FrameCount(), 2);
}

// A paint rectangle shows that part of the picture stretched over the control.
TEST(PictureEx, PaintRectangleChoosesThePartShown)
{
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadFromMemory(
        makeGif({ { QRect(0, 0, 8, 8), Red, 10, 1 }, { QRect(0, 4, 8, 4), Blue, 10, 1 } })));
    picture.ShowCurrentFrame();
    picture.EndCurrentFrame();
    picture.ShowCurrentFrame();
    // Picture rows 2 to 5: rows 2 and 3 are red from the first frame, rows 4 and 5 blue from the
    // second.
    picture.SetPaintRect(QRect(0, 2, 8, 4));
    const QImage shown = picture.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(1, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(1, 3)), QColor(Qt::blue));
    // An empty rectangle brings back the whole picture, whose bottom row is blue.
    picture.SetPaintRect(QRect());
    EXPECT_EQ(QColor(picture.grab().toImage().pixel(1, 7)), QColor(Qt::blue));
}

// The indicator pictures the program ships load as animations.
TEST(PictureEx, ShippedIndicatorsAreAnimated)
{
    for (const char *name : { "windsock-0-3.gif", "warningflag4.gif", "satellite-connected.gif",
             "satellite-notconnected.gif", "freezingpoint.gif" }) {
        CPictureEx picture;
        ASSERT_TRUE(picture.LoadFromFile(QStringLiteral(NIMBREL_BIN_DIR "/") + name)) << name;
        // A single-frame GIF counts 0 frames, so more than 1 means the file was really taken as an
        // animation.
        EXPECT_GT(picture.FrameCount(), 1) << name;
    }
}

} // namespace
