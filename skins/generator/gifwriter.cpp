/*
 * Writes an animation as an endlessly looping GIF whose frames share one palette. The frames are
 * first checked for equal size and brought to one pixel format; their colours are then reduced to
 * at most 256, and each pixel becomes the index of its nearest palette entry. The GIF library is
 * called in the order of the file's layout: screen, loop extension, then control block, descriptor
 * and rows for each frame. A failing step returns false with its reason in error.
 */
#include "skins/generator/gifwriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace skins {

namespace {

// A pixel is stored as a one-byte index, which allows no more entries than this.
constexpr int kPaletteSize = 256;

// One distinct colour and its number of pixels over all frames, which weights both the cuts and
// the averages.
struct Shade
{
    QRgb colour;
    long count;
};

int channel(QRgb colour, int which)
{
    return which == 0 ? qRed(colour) : which == 1 ? qGreen(colour) : qBlue(colour);
}

// Median cut over the colours of all frames; black gets entry 0 of its own, so the black
// background stays exactly black.
std::vector<QRgb> buildPalette(const std::vector<QImage> &frames)
{
    std::map<QRgb, long> histogram;
    for (const QImage &frame : frames)
        for (int y = 0; y < frame.height(); ++y) {
            // Reading the row as QRgb relies on write() having converted the frames to a 32-bit
            // format.
            const auto *row = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            // The mask drops the alpha byte, so that opaque black is counted under key 0, the one
            // erased below.
            for (int x = 0; x < frame.width(); ++x)
                ++histogram[row[x] & 0xFFFFFF];
        }
    histogram.erase(0);

    std::vector<QRgb> palette { 0 };
    std::vector<std::vector<Shade>> boxes(1);
    for (const auto &[colour, count] : histogram)
        boxes[0].push_back({ colour, count });
    if (boxes[0].empty())
        return palette;

    // Returns the largest channel range in a box and sets widest to that channel; a tie keeps the
    // earlier one. The box must not be empty, as the extremes are dereferenced.
    auto spread = [](const std::vector<Shade> &box, int &widest) {
        int best = -1;
        for (int c = 0; c < 3; ++c) {
            const auto [low, high]
                = std::minmax_element(box.begin(), box.end(), [c](const Shade &a, const Shade &b) {
                      return channel(a.colour, c) < channel(b.colour, c);
                  });
            const int range = channel(high->colour, c) - channel(low->colour, c);
            if (range > best) {
                best = range;
                widest = c;
            }
        }
        return best;
    };

    // One place is kept for black, so at most 255 boxes are made. Colours within a box are
    // distinct, so a box of two or more has a spread of at least 1 and can be picked. With 255 or
    // fewer colours besides black, each ends in its own box and is kept exactly.
    while (boxes.size() < std::size_t(kPaletteSize - 1)) {
        std::size_t pick = boxes.size();
        long pickScore = 0;
        int pickChannel = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].size() < 2)
                continue;
            int widest = 0;
            const long score = spread(boxes[i], widest);
            if (score > pickScore) {
                pickScore = score;
                pick = i;
                pickChannel = widest;
            }
        }
        if (pick == boxes.size())
            break;
        auto &box = boxes[pick];
        std::stable_sort(box.begin(), box.end(), [pickChannel](const Shade &a, const Shade &b) {
            return channel(a.colour, pickChannel) < channel(b.colour, pickChannel);
        });
        long total = 0;
        for (const Shade &shade : box)
            total += shade.count;
        long running = 0;
        std::size_t cut = 1;
        // Cuts near the median pixel, leaving at least one shade on either side. Counts 5, 1, 1, 1
        // stop at cut 1, since 5 * 2 >= 8; counts 1, 1, 1, 5 run to the bound at cut 3.
        for (; cut < box.size() - 1; ++cut) {
            running += box[cut - 1].count;
            if (running * 2 >= total)
                break;
        }
        // The upper part is taken out before push_back, which may move the boxes and leave the
        // reference box dangling.
        std::vector<Shade> upper(box.begin() + long(cut), box.end());
        box.resize(cut);
        boxes.push_back(std::move(upper));
    }

    // Each box becomes its mean colour weighted by pixels and rounded: a channel of 10 on three
    // pixels and 20 on one gives 12.5, stored as 13.
    for (const auto &box : boxes) {
        double sums[3] = {};
        long total = 0;
        for (const Shade &shade : box) {
            for (int c = 0; c < 3; ++c)
                sums[c] += double(channel(shade.colour, c)) * shade.count;
            total += shade.count;
        }
        palette.push_back(qRgb(
            int(sums[0] / total + 0.5), int(sums[1] / total + 0.5), int(sums[2] / total + 0.5)));
    }
    return palette;
}

// Finds the entry with the smallest weighted squared distance, the lowest index winning a tie. The
// cache remembers answers by colour alone, so it must not be used with a second palette.
GifByteType nearest(
    const std::vector<QRgb> &palette, QRgb colour, std::unordered_map<QRgb, GifByteType> &cache)
{
    colour &= 0xFFFFFF;
    if (const auto found = cache.find(colour); found != cache.end())
        return found->second;
    long bestDistance = -1;
    std::size_t best = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const long dr = qRed(palette[i]) - qRed(colour);
        const long dg = qGreen(palette[i]) - qGreen(colour);
        const long db = qBlue(palette[i]) - qBlue(colour);
        // Green weighs most and blue least: a difference of 10 costs 400 in green, 300 in red and
        // 200 in blue.
        const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    cache.emplace(colour, GifByteType(best));
    return GifByteType(best);
}

// Closes the file on the early returns; its own error is dropped because the step that failed has
// already been reported.
struct GifCloser
{
    void operator()(GifFileType *file) const
    {
        int error = 0;
        EGifCloseFile(file, &error);
    }
};

struct MapFreer
{
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

} // namespace

bool GifWriter::write(const std::string &path, const Animation &animation, std::string &error)
{
    if (animation.frames.empty()) {
        error = "no frames";
        return false;
    }
    const int width = animation.frames.front().width();
    const int height = animation.frames.front().height();
    std::vector<QImage> frames;
    for (const QImage &frame : animation.frames) {
        // The row loops below use the first frame's width and height for all frames, so a smaller
        // one would be read past its end.
        if (frame.size() != animation.frames.front().size()) {
            error = "frames differ in size";
            return false;
        }
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    }

    const std::vector<QRgb> palette = buildPalette(frames);
    // Entries beyond the palette stay black and unused, as nearest() searches only the palette
    // itself.
    std::array<GifColorType, kPaletteSize> colours {};
    for (std::size_t i = 0; i < palette.size() && i < colours.size(); ++i)
        colours[i] = { GifByteType(qRed(palette[i])), GifByteType(qGreen(palette[i])),
            GifByteType(qBlue(palette[i])) };
    const std::unique_ptr<ColorMapObject, MapFreer> map(
        GifMakeMapObject(kPaletteSize, colours.data()));

    int status = 0;
    // The false lets an existing file be overwritten.
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpenFileName(path.c_str(), false, &status));
    if (!gif || !map) {
        error = std::string("cannot open: ") + GifErrorString(status);
        return false;
    }
    // Loop and frame control extensions belong to GIF89, and the version has to be chosen before
    // the screen description writes the header.
    EGifSetGifVersion(gif.get(), true);
    auto failed = [&](const char *step) {
        error = std::string(step) + ": " + GifErrorString(gif->Error);
        return false;
    };
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()) == GIF_ERROR)
        return failed("screen");

    // Loop for ever.
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    static const GifByteType kLoop[] = { 1, 0, 0 };
    // The length 11 leaves out the terminating zero of the name.
    if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
        || EGifPutExtensionBlock(gif.get(), 11, kNetscape) == GIF_ERROR
        || EGifPutExtensionBlock(gif.get(), 3, kLoop) == GIF_ERROR
        || EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
        return failed("loop");

    // Kept across frames, since they share the palette and mostly repeat colours.
    std::unordered_map<QRgb, GifByteType> cache;
    std::vector<GifByteType> line(std::size_t(width), 0);
    for (const QImage &frame : frames) {
        GraphicsControlBlock control {};
        // The old picture may stay, because the next frame is opaque and covers the whole canvas.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = animation.delay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4] = {};
        const auto length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension)
            == GIF_ERROR)
            return failed("frame control");
        // Without a colour map of its own, the frame uses the one given with the screen.
        if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR)
            return failed("frame");
        for (int y = 0; y < height; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
            for (int x = 0; x < width; ++x)
                line[std::size_t(x)] = nearest(palette, row[x], cache);
            if (EGifPutLine(gif.get(), line.data(), width) == GIF_ERROR)
                return failed("pixels");
        }
    }
    // Released first so that GifCloser does not close it again; this close is checked because it
    // still writes the end of the file.
    GifFileType *file = gif.release();
    if (EGifCloseFile(file, &status) == GIF_ERROR) {
        error = std::string("close: ") + GifErrorString(status);
        return false;
    }
    return true;
}

} // namespace skins
