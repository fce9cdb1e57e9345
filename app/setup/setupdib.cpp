/*
 * Keeps a Windows bitmap as one memory block: info header, colour table or channel masks, then the
 * pixel rows. Loading checks the block, works out where the table and the pixels begin and takes a
 * transparent colour, and marks the object valid only at the end. The mask and rotation methods
 * copy everything ahead of the pixels into a new object, write its rows and then have
 * finishDerived copy the layout over. Rows are addressed in stored order throughout; the
 * conversion to a QImage is where a bottom-up picture gets turned the right way up.
 */
#include "app/setup/setupdib.h"

#include "app/setup/orientationdebug_p.h"

#include "platform/debugoutput.h"
#include "platform/prompter.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {
// Field offsets of the 40-byte info header.
constexpr int kSize = 0, kWidth = 4, kHeight = 8, kBitCount = 14, kCompression = 16,
              kImageSize = 20, kColorsUsed = 32;
// Loading drops these 14 bytes, so offsets into the block count from the info header.
constexpr int kFileHeaderSize = 14;
// The letters "BM" read with the low byte first.
constexpr uint16_t kBitmapType = 0x4D42;
constexpr int kCompressionNone = 0, kCompressionBitFields = 3;

constexpr CSetupDIB::ColorRef kWhite = 0x00FFFFFF;
constexpr CSetupDIB::ColorRef kBlack = 0;

uint8_t red(CSetupDIB::ColorRef c)
{
    return c & 0xFF;
}
uint8_t green(CSetupDIB::ColorRef c)
{
    return (c >> 8) & 0xFF;
}
uint8_t blue(CSetupDIB::ColorRef c)
{
    return (c >> 16) & 0xFF;
}
// Red sits in the low byte, whereas table entries and 24-bit pixels store blue first; that is why
// callers pass bytes 2, 1, 0 in that order.
CSetupDIB::ColorRef rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return r | (g << 8) | (uint32_t(b) << 16);
}

// Corners of the picture turned by the angle, as the rotation and the point search both use them.
struct Extent
{
    int minx, miny, maxx, maxy;
};
// The corner at the origin stays put, so only the other three are turned, and the 0 in the minimum
// stands for it. For 4 by 2 pixels at a quarter turn (c = 0, s = 1) the corners are (-2, 0), (-2,
// 4) and (0, 4), which gives x from -2 to 0 and y from 0 to 4.
Extent rotatedExtent(int w, int h, double c, double s)
{
    const int x1 = static_cast<int>(-h * s), y1 = static_cast<int>(h * c);
    const int x2 = static_cast<int>(w * c - h * s), y2 = static_cast<int>(h * c + w * s);
    const int x3 = static_cast<int>(w * c), y3 = static_cast<int>(w * s);
    Extent e;
    e.minx = std::min(0, std::min({ x1, x2, x3 }));
    e.miny = std::min(0, std::min({ y1, y2, y3 }));
    e.maxx = std::max({ x1, x2, x3 });
    e.maxy = std::max({ y1, y2, y3 });
    return e;
}

// The position in this table is the error number that ShowError takes, so entries must keep their
// order: LoadDIBFile passes 19 for "File Not Found!".
const std::array<const char *, 22> kErrors = {
    "Not a Windows DIB file!",
    "Couldn't allocate memory!",
    "Error reading file!",
    "Error locking memory!",
    "Error opening file!",
    "Error creating palette!",
    "Error getting a DC!",
    "Error creating Device Dependent Bitmap",
    "StretchBlt() failed!",
    "StretchDIBits() failed!",
    "SetDIBitsToDevice() failed!",
    "Printer: StartDoc failed!",
    "Printing: GetModuleHandle() couldn't find GDI!",
    "Printer: SetAbortProc failed!",
    "Printer: StartPage failed!",
    "Printer: NEWFRAME failed!",
    "Printer: EndPage failed!",
    "Printer: EndDoc failed!",
    "SetDIBits() failed!",
    "File Not Found!",
    "Invalid Handle",
    "General Error on call to DIB function",
};
}

// A failed load leaves the object not valid instead of throwing. The name is cut to 255 characters
// only for keeping; the file is opened by the full name.
CSetupDIB::CSetupDIB(const QString &fileName)
{
    m_fileName = fileName.left(255);
    LoadDIBFile(fileName);
    m_angle = 0.0;
}

CSetupDIB::~CSetupDIB()
{
    if (orientationDebug())
        platform::debugOutput("in CSetupDIB::~CDib\n");
    m_valid = false;
    if (orientationDebug())
        platform::debugOutput("leaving CSetupDIB::~CDib\n");
}

double CSetupDIB::DegreesToRadians(double degrees)
{
    return degrees * static_cast<double>(6.28318f) / 360.0;
}

QString CSetupDIB::errorText(unsigned index)
{
    return index < kErrors.size() ? QString::fromLatin1(kErrors[index])
                                  : QStringLiteral("Undefined Error!");
}

void CSetupDIB::ShowError(unsigned index)
{
    platform::messageBox(errorText(index).toStdString(), {}, platform::MessageButtons::Ok,
        platform::MessageIcon::Error);
}

// A block too short for a header reads as 0 in every field, which lets LoadDIBData fetch fields
// ahead of its size test.
int32_t CSetupDIB::headerField(int offset) const
{
    if (m_block.size() < size_t(kHeaderSize))
        return 0;
    int32_t v = 0;
    // The bit count is a 16-bit field; a four-byte read here would take in the low half of the
    // compression field behind it.
    if (offset == kBitCount)
        return m_block[kBitCount] | (m_block[kBitCount + 1] << 8);
    std::memcpy(&v, m_block.data() + offset, 4);
    return v;
}

// Writes four bytes without looking at the block's size, so the header must already be in place,
// and the two-byte bit count must not be set this way.
void CSetupDIB::setHeaderField(int offset, int32_t value)
{
    std::memcpy(m_block.data() + offset, &value, 4);
}

int CSetupDIB::GetWidth() const
{
    return headerField(kWidth);
}
int CSetupDIB::GetHeight() const
{
    return headerField(kHeight);
}

// A size that does not fit the signed field is stored as 0, which the format permits for
// uncompressed pictures.
int32_t CSetupDIB::imageSizeField(size_t bytes)
{
    return bytes > size_t(INT32_MAX) ? 0 : static_cast<int32_t>(bytes);
}

// Rows are padded to a multiple of four bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) &
// ~31 = 256 bits gives 32 bytes. The result depends on both the header's width and m_bitCount, so
// a new picture needs both set before this is called.
int CSetupDIB::rowSize() const
{
    return ((GetWidth() * m_bitCount + 31) & ~31) / 8;
}

bool CSetupDIB::LoadDIBFile(const QString &fileName)
{
    m_valid = false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(19);
        platform::debugOutput("Exception Thrown: CSetupDIB::LoadDIBFile\n");
        return false;
    }
    return LoadDIBData(file.readAll());
}

bool CSetupDIB::LoadDIBData(const QByteArray &file)
{
    // The old picture goes first, so that a load that fails at any later step leaves an empty,
    // invalid object.
    m_valid = false;
    m_block.clear();
    if (file.size() < kFileHeaderSize
        || (uint8_t(file[0]) | (uint8_t(file[1]) << 8)) != kBitmapType) {
        platform::messageBox("This isn't a bitmap file!");
        return false;
    }
    m_block.assign(file.begin() + kFileHeaderSize, file.end());

    // A header or rows that the file does not hold in full make no picture, and neither does a
    // picture without a row: its first pixel, the transparent colour, would lie behind the file.
    const int headerSize = headerField(kSize);
    m_bitCount = headerField(kBitCount);
    // The block's size is tested before the header fields are relied on, and the width is bounded
    // before rowSize multiplies it. The height may be negative, which marks a top-down picture.
    if (m_block.size() < size_t(kHeaderSize) || headerSize < kHeaderSize
        || size_t(headerSize) > m_block.size() || GetWidth() <= 0 || GetWidth() > kMaxSide
        || GetHeight() == 0 || std::abs(GetHeight()) > kMaxSide
        || !(m_bitCount == 1 || m_bitCount == 4 || m_bitCount == 8 || m_bitCount == 16
            || m_bitCount == 24 || m_bitCount == 32)) {
        platform::debugOutput("CSetupDIB::LoadDIBFile: not a usable bitmap\n");
        m_block.clear();
        return false;
    }
    m_tableOffset = headerSize;
    long long colours = static_cast<uint32_t>(headerField(kColorsUsed));
    // A count of 0 means the full table for the depth: 16 entries for 4 bits, 256 for 8. It is
    // written back so that derived copies carry the explicit number.
    if (colours == 0) {
        colours = 1LL << m_bitCount;
        setHeaderField(kColorsUsed, static_cast<int32_t>(colours));
    }
    // A count above 256, such as the 16777216 that 24 bits yield, is taken as no table. An 8-bit
    // picture with a 40-byte header and a full table has its pixels at 40 + 4 * 256 = 1064.
    const int entries = colours <= 256 ? static_cast<int>(colours) : 0;
    m_pixelOffset = m_tableOffset + 4 * entries;
    // The three channel masks of a bit-field picture stand behind a 40-byte header.
    if (headerField(kCompression) == kCompressionBitFields && headerSize == kHeaderSize)
        m_pixelOffset += 12;
    // This has to pass before the first pixel is read below. A 10 by 2 picture of 24 bits without
    // a table needs 40 + 2 * 32 = 104 bytes; bytes beyond that are accepted.
    const size_t needed = size_t(m_pixelOffset) + size_t(rowSize()) * std::abs(GetHeight());
    if (size_t(m_pixelOffset) > m_block.size() || m_block.size() < needed) {
        platform::debugOutput("CSetupDIB::LoadDIBFile: the file is cut short\n");
        m_block.clear();
        return false;
    }

    // The first stored pixel decides the transparent colour; in a bottom-up picture that is the
    // lower left corner. One-bit pictures take white whatever the pixel holds.
    const uint8_t *p = m_block.data() + m_pixelOffset;
    switch (m_bitCount) {
    case 1:
        m_transparent = kWhite;
        break;
    case 4:
    case 8: {
        // An index beyond the table stands for its last entry; without a table, black.
        const int index = m_bitCount == 8 ? p[0] : p[0] >> 4;
        if (entries > 0) {
            const uint8_t *e = m_block.data() + m_tableOffset + 4 * std::min(index, entries - 1);
            m_transparent = rgb(e[2], e[1], e[0]);
        } else {
            m_transparent = 0;
        }
        break;
    }
    case 16: {
        // The first pixel widened to eight bits a channel, so that it converts back to itself.
        const uint16_t v = p[0] | (p[1] << 8);
        // White packs to 0x7FFF with five bits a channel and to 0xFFFF when green has six, so it
        // tells the two layouts apart.
        if (pixelForm(kWhite) == 0x7FFF)
            m_transparent = rgb(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
        else
            m_transparent = rgb(((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3);
        break;
    }
    case 24:
    case 32:
        m_transparent = rgb(p[2], p[1], p[0]);
        break;
    default:
        m_transparent = 0;
    }
    m_valid = true;
    return true;
}

// Packs a colour into the integer whose low bytes equal the stored pixel, so that callers can
// compare and copy pixels with memcpy on a little-endian machine. Full red becomes 0xFF0000 for 24
// bits, 0x7C00 for 5-5-5 and 0xF800 for 5-6-5. Indexed depths have no such form and give 0.
uint32_t CSetupDIB::pixelForm(ColorRef c) const
{
    switch (m_bitCount) {
    case 32:
    case 24:
        return (uint32_t(red(c)) << 16) | (uint32_t(green(c)) << 8) | blue(c);
    case 16: {
        uint32_t firstMask = 0;
        // The first mask is the one for red; 0x7C00 covers bits 10 to 14 and so marks the 5-5-5
        // layout.
        if (headerField(kSize) == kHeaderSize && m_block.size() >= size_t(kHeaderSize + 4))
            std::memcpy(&firstMask, m_block.data() + kHeaderSize, 4);
        if (headerField(kCompression) == kCompressionBitFields && firstMask == 0x7C00)
            return ((red(c) >> 3) << 10) | ((green(c) >> 3) << 5) | (blue(c) >> 3);
        if (headerField(kCompression) != kCompressionBitFields)
            return ((red(c) >> 3) << 10) | ((green(c) >> 3) << 5) | (blue(c) >> 3);
        return ((red(c) >> 3) << 11) | ((green(c) >> 2) << 5) | (blue(c) >> 3);
    }
    default:
        return 0;
    }
}

// The transforms use the height as a row count and address pixels directly, so top-down pictures
// and compressed rows are turned away; callers then return a null pointer.
bool CSetupDIB::canTransform() const
{
    if (!m_valid || m_block.size() < size_t(kHeaderSize) || GetHeight() < 0)
        return false;
    const int compression = headerField(kCompression);
    return compression == kCompressionNone || compression == kCompressionBitFields;
}

// The copy's block must share this picture's header, table and depth, since the offsets are taken
// over unchanged. The angle is left alone, so RotateDIB sets it afterwards.
void CSetupDIB::finishDerived(CSetupDIB &copy, ColorRef transparent) const
{
    copy.m_fileName = m_fileName;
    copy.m_tableOffset = m_tableOffset;
    copy.m_pixelOffset = m_pixelOffset;
    copy.m_bitCount = m_bitCount;
    copy.m_transparent = transparent;
    copy.m_valid = true;
}

std::unique_ptr<CSetupDIB> CSetupDIB::CreateMaskDIB(ColorRef key) const
{
    if (!canTransform())
        return nullptr;
    auto mask = std::make_unique<CSetupDIB>();
    const int w = GetWidth(), h = GetHeight(), row = rowSize();
    mask->m_block.assign(m_block.begin(), m_block.begin() + m_pixelOffset);
    mask->m_block.resize(size_t(m_pixelOffset) + size_t(row) * h, 0);
    mask->setHeaderField(kImageSize, imageSizeField(size_t(row) * h));
    // Pixels of the key colour become white and the rest black, except that a white key swaps the
    // two. The matching colour also becomes the mask's transparent colour.
    const ColorRef match = key == kWhite ? kBlack : kWhite;
    const ColorRef other = match == kWhite ? kBlack : kWhite;
    const uint8_t *src = m_block.data() + m_pixelOffset;
    uint8_t *dst = mask->m_block.data() + m_pixelOffset;
    const int bytes = m_bitCount / 8;
    if (m_bitCount >= 16) {
        const uint32_t keyForm = pixelForm(key), matchForm = pixelForm(match),
                       otherForm = pixelForm(other);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t at = size_t(y) * row + size_t(x) * bytes;
                // Starting from 0 keeps the bytes above a two- or three-byte pixel clear, without
                // which the comparison with keyForm would fail.
                uint32_t v = 0;
                std::memcpy(&v, src + at, bytes);
                const uint32_t out = v == keyForm ? matchForm : otherForm;
                std::memcpy(dst + at, &out, bytes);
            }
    } else {
        std::memcpy(dst, src, size_t(row) * h);
    }
    finishDerived(*mask, match);
    return mask;
}

// Goes through the pixels of the turned picture and looks up the source pixel for each, so the
// result has no holes. Positions that fall outside the source keep or receive the fill colour,
// which becomes the copy's transparent colour.
std::unique_ptr<CSetupDIB> CSetupDIB::RotateDIB(double radians, ColorRef fill) const
{
    if (!canTransform())
        return nullptr;
    const int w = GetWidth(), h = GetHeight();
    const double c = std::cos(radians), s = std::sin(radians);
    const Extent e = rotatedExtent(w, h, c, s);
    const int W = std::abs(e.maxx) - e.minx, H = std::abs(e.maxy) - e.miny;
    // The corners are cut to whole numbers, so a tiny picture can vanish: 1 by 1 at 45 degrees has
    // width 0 and gives no copy.
    if (W <= 0 || H <= 0)
        return nullptr;
    // A turned copy costs memory and time by its own area, which for a thin strip turned by 45
    // degrees is far beyond the strip's: it may hold four times the picture's pixels (any
    // aspect up to about 6:1 at any angle), and any small picture may be turned.
    const uint64_t area = uint64_t(W) * uint64_t(H);
    // A strip of 1000 by 1 at 45 degrees needs 707 * 707 = 499849 pixels against 4 * 1000, so only
    // the fixed limit can let it through.
    if (area > std::max<uint64_t>(kMaxRotatedPixels, 4 * uint64_t(w) * uint64_t(h))) {
        platform::debugOutput("CSetupDIB::RotateDIB: the turned picture would be too large\n");
        return nullptr;
    }
    auto out = std::make_unique<CSetupDIB>();
    // The depth and the new width must be in place before out->rowSize() below, which reads both.
    out->m_bitCount = m_bitCount;
    out->m_block.assign(m_block.begin(), m_block.begin() + m_pixelOffset);
    out->setHeaderField(kWidth, W);
    out->setHeaderField(kHeight, H);
    const size_t row = size_t(out->rowSize()), srcRow = size_t(rowSize());
    out->setHeaderField(kImageSize, imageSizeField(row * H));
    out->m_block.resize(size_t(m_pixelOffset) + row * H, 0);
    uint8_t *dst = out->m_block.data() + m_pixelOffset;
    const uint8_t *src = m_block.data() + m_pixelOffset;

    // The fill of the indexed forms: the first table entry of the fill colour.
    if (m_bitCount == 1) {
        if (fill == kWhite)
            std::fill(dst, dst + row * H, 0xFF);
    } else if (m_bitCount == 4 || m_bitCount == 8) {
        const int entries = (m_pixelOffset - m_tableOffset) / 4;
        // A fill colour that is not in the table leaves the rows at index 0 from the resize. In a
        // 4-bit picture the index fills both halves of the byte, so entry 3 gives 0x33.
        for (int i = 0; i < entries; ++i) {
            const uint8_t *t = m_block.data() + m_tableOffset + 4 * i;
            if (rgb(t[2], t[1], t[0]) == fill) {
                const uint8_t v = m_bitCount == 8 ? uint8_t(i) : uint8_t((i << 4) | i);
                std::fill(dst, dst + row * H, v);
                break;
            }
        }
    }
    const uint32_t fillForm = pixelForm(fill);
    const int bytes = m_bitCount / 8;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Turns the target position back by the angle. With the 4 by 2 picture at a quarter
            // turn, target (1, 3) comes from source (3, 1), while (0, 3) gives sy = 2 and lies
            // outside. GetRotatedPoint uses the same formula, so the two must change together.
            const int sx = static_cast<int>((y + e.miny) * s + (x + e.minx) * c);
            const int sy = static_cast<int>((y + e.miny) * c - (x + e.minx) * s);
            const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
            uint8_t *d = dst + size_t(y) * row;
            // The source row exists only for a pixel inside the picture.
            const uint8_t *sr = inside ? src + size_t(sy) * srcRow : nullptr;
            switch (m_bitCount) {
            case 1:
                if (inside) {
                    // The leftmost pixel is the top bit: column 10 is mask 0x20 of byte 1. Only
                    // that bit of the target changes, which keeps its neighbours and the fill.
                    const bool bit = (sr[sx / 8] >> (7 - sx % 8)) & 1;
                    const uint8_t m = uint8_t(0x80 >> (x % 8));
                    d[x / 8] = bit ? (d[x / 8] | m) : (d[x / 8] & ~m);
                }
                break;
            case 4:
                if (inside) {
                    // Even columns use the high half of a byte and odd ones the low half, so each
                    // write preserves the other half.
                    const uint8_t nib = (sx % 2) ? sr[sx / 2] & 0x0F : sr[sx / 2] >> 4;
                    d[x / 2] = (x % 2) ? (d[x / 2] & 0xF0) | nib : (d[x / 2] & 0x0F) | (nib << 4);
                }
                break;
            case 8:
                if (inside)
                    d[x] = sr[sx];
                break;
            default:
                if (inside)
                    std::memcpy(d + size_t(x) * bytes, sr + size_t(sx) * bytes, bytes);
                else
                    std::memcpy(d + size_t(x) * bytes, &fillForm, bytes);
            }
        }
    finishDerived(*out, fill);
    out->m_angle = radians;
    return out;
}

// Searches the turned grid for the position whose source is (x, y), running through every row, so
// the cost grows with the turned area. If no position matches, the point comes back unchanged.
QPoint CSetupDIB::GetRotatedPoint(int x, int y) const
{
    if (m_block.size() < size_t(kHeaderSize))
        return QPoint(x, y);
    const double c = static_cast<float>(std::cos(m_angle));
    const double s = static_cast<float>(std::sin(m_angle));
    const Extent e = rotatedExtent(GetWidth(), GetHeight(), c, s);
    const int columns = std::abs(e.maxx) - e.minx, rows = std::abs(e.maxy) - e.miny;
    QPoint result(x, y);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            const int sx = static_cast<int>((i + e.miny) * s + (j + e.minx) * c);
            const int sy = static_cast<int>((i + e.miny) * c - (j + e.minx) * s);
            if (sy != y)
                continue;
            // An exact column ends only the current row; a hit in a later row still replaces the
            // result.
            if (sx == x) {
                result = QPoint(j, i);
                break;
            }
            // Rounding can skip a column, so a neighbour will do: for x = 5, columns 4 and 6 are
            // accepted as well.
            if (x - 2 < sx && sx < x + 2)
                result = QPoint(j, i);
        }
    return result;
}

// Here y counts stored rows, so 0 is the bottom row of a bottom-up picture. A position outside the
// picture, an invalid object or an index beyond the table gives black.
CSetupDIB::ColorRef CSetupDIB::pixel(int x, int y) const
{
    if (!m_valid || x < 0 || y < 0 || x >= GetWidth() || y >= std::abs(GetHeight()))
        return 0;
    const uint8_t *r = m_block.data() + m_pixelOffset + size_t(y) * rowSize();
    auto entry = [&](int index) {
        const int entries = (m_pixelOffset - m_tableOffset) / 4;
        if (index >= entries)
            return ColorRef(0);
        const uint8_t *t = m_block.data() + m_tableOffset + 4 * index;
        return rgb(t[2], t[1], t[0]);
    };
    switch (m_bitCount) {
    case 1:
        return entry((r[x / 8] >> (7 - x % 8)) & 1);
    case 4:
        return entry((x % 2) ? r[x / 2] & 0x0F : r[x / 2] >> 4);
    case 8:
        return entry(r[x]);
    case 16: {
        const uint16_t v = r[2 * x] | (r[2 * x + 1] << 8);
        if (pixelForm(kWhite) == 0x7FFF)
            return rgb(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
        return rgb(((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3);
    }
    default: {
        const uint8_t *p = r + size_t(x) * (m_bitCount / 8);
        return rgb(p[2], p[1], p[0]);
    }
    }
}

QImage CSetupDIB::toImage() const
{
    if (!m_valid)
        return {};
    const int w = GetWidth(), h = std::abs(GetHeight());
    QImage image(w, h, QImage::Format_RGB32);
    const bool bottomUp = GetHeight() > 0;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(bottomUp ? h - 1 - y : y));
        for (int x = 0; x < w; ++x) {
            const ColorRef c = pixel(x, y);
            line[x] = qRgb(red(c), green(c), blue(c));
        }
    }
    return image;
}
