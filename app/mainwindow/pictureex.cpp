/*
 * Shows a still picture or an animated GIF in a widget. Loading decodes everything up front: a GIF
 * with several frames is cut into one-frame GIFs for Qt's reader, anything else becomes a single
 * picture, and an off-screen image is prepared. StartDrawing then draws the still picture once or
 * starts a thread that composes frame after frame on that image, while paintEvent only copies from
 * it. The mutex guards the off-screen image, which both threads use, and the frames stay unchanged
 * while the thread runs. Unload therefore stops the thread before it frees anything, and each load
 * begins with it.
 */
#include "app/mainwindow/pictureex.h"

#include "platform/debugoutput.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

#include <algorithm>

namespace {

// Signature and version take 6 bytes of a GIF, the logical screen descriptor 7.
constexpr int kHeaderSize = 13;
// Not a limit on the wait: after this time StopAnimation writes a debug line and goes on waiting.
constexpr int kStopWaitMs = 5000;
// A file of a few bytes can announce a logical screen of 65535 x 65535 and any number of frames.
// The control shows small indicators in a 1024 x 768 window: a larger screen than this is not a
// picture of ours and is refused.
constexpr qint64 kMaxScreenPixels = qint64(2048) * 2048;
// The reader draws every frame on the whole logical screen, so each frame decoded costs a screen;
// the frames beyond this many pixels are dropped (our indicators decode a few hundred thousand).
constexpr qint64 kMaxDecodedPixels = 4 * kMaxScreenPixels;

// Decodes with Qt's reader, which then allocates no picture beyond our largest screen (four bytes
// a pixel, in megabytes, with room for the reader's own rounding).
QImage decodePicture(const QByteArray &data, const char *format = nullptr)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // 2048 x 2048 pixels of four bytes are 16 megabytes, so the limit comes to 17.
    reader.setAllocationLimit(int(kMaxScreenPixels * 4 / (1024 * 1024)) + 1);
    return reader.read();
}

QColor colourOf(int colourRef)
{
    return QColor(colourRef & 0xFF, (colourRef >> 8) & 0xFF, (colourRef >> 16) & 0xFF);
}

int colourRefOf(const QColor &colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

// Size in bytes of a colour table announced by a packed byte.
int colourTableSize(int packed)
{
    // The top bit says that a table exists, the low three bits give its size. 0x87 means 2^8 = 256
    // entries of three bytes, 768 in all; 0x80 means two entries, 6 bytes; 0x07 means no table.
    return (packed & 0x80) ? 3 * (1 << ((packed & 0x07) + 1)) : 0;
}

} // namespace

// Without a picture the control draws nothing, and what lies under it shows.
CPictureEx::CPictureEx(QWidget *parent)
    : QWidget(parent)
{
}

CPictureEx::~CPictureEx()
{
    Unload();
}

// Yields -1 outside the data, which no real byte can be, as bytes are read unsigned. The parser
// relies on this instead of checking offsets itself.
int CPictureEx::byteAt(int offset) const
{
    if (offset < 0 || offset >= m_data.size())
        return -1;
    return static_cast<unsigned char>(m_data.at(offset));
}

// Low byte first: 0x40 0x01 gives 320. A word that runs past the data reads as 0.
int CPictureEx::wordAt(int offset) const
{
    const int low = byteAt(offset), high = byteAt(offset + 1);
    return low < 0 || high < 0 ? 0 : low | (high << 8);
}

CPictureEx::Block CPictureEx::blockAt(int offset) const
{
    switch (byteAt(offset)) {
    case 0x21:
        switch (byteAt(offset + 1)) {
        case 0x01:
            return Block::PlainText;
        case 0xF9:
            return Block::GraphicControl;
        case 0xFE:
            return Block::Comment;
        case 0xFF:
            return Block::Application;
        default:
            return Block::Unknown;
        }
    case 0x2C:
        return Block::Image;
    case 0x3B:
        return Block::Trailer;
    default:
        return Block::Unknown;
    }
}

// A chain is a size byte followed by that many bytes, repeated until a size of 0. The bytes 3, a,
// b, c, 0 give 4 + 1 = 5. Each round moves on by at least one byte, so the loop ends at the
// terminator or at the end of the data.
int CPictureEx::subBlocksLength(int offset) const
{
    int length = 0;
    for (;;) {
        const int size = byteAt(offset + length);
        if (size < 0)
            return -1; // the chain runs past the data
        length += 1 + size;
        if (size == 0)
            return length;
    }
}

// `with` adds the chain of sub-blocks to the fixed part before it. For an image that part is the
// 10-byte descriptor, one byte of code size and the local colour table: with packed 0x81 it is 11
// + 12 = 23 bytes. A result of 0 means that the block cannot be measured, and advance then refuses
// to move.
int CPictureEx::blockLength(int offset) const
{
    const auto with = [&](int fixed) {
        const int chain = subBlocksLength(offset + fixed);
        return chain < 0 ? 0 : fixed + chain;
    };
    switch (blockAt(offset)) {
    case Block::Application:
        return with(14);
    case Block::Comment:
        return with(2);
    case Block::GraphicControl:
        return 8;
    case Block::PlainText:
        return with(15);
    case Block::Image: {
        const int packed = byteAt(offset + 9);
        return packed < 0 ? 0 : with(11 + colourTableSize(packed));
    }
    case Block::Trailer:
        return 1;
    default:
        return 0;
    }
}

bool CPictureEx::advance()
{
    const int length = blockLength(m_offset);
    if (length <= 0 || m_offset + length > m_data.size())
        return false;
    m_offset += length;
    return true;
}

// Consumes one graphic unit: application and comment blocks, an optional graphic control, then an
// image or plain text. `start` is set behind the leading blocks, so those do not go into the
// extracted frame. False means the trailer, an unknown block or cut-off data. Counting and
// extracting both use this function, so they divide the data alike.
bool CPictureEx::skipGraphicBlock(GifFrame *frame, int *start)
{
    Block block = blockAt(m_offset);
    while (block == Block::Application || block == Block::Comment) {
        if (!advance())
            return false;
        block = blockAt(m_offset);
    }
    if (block == Block::Unknown || block == Block::Trailer)
        return false;
    if (start)
        *start = m_offset;
    if (frame) {
        // The defaults for a unit without a graphic control; FrameWaitMilliseconds turns the -1
        // into 100 ms.
        frame->delay = -1;
        frame->disposal = 0;
    }
    if (block == Block::GraphicControl) {
        if (frame && m_offset + 8 <= m_data.size()) {
            // The disposal method sits in bits 2 to 4: a packed byte of 0x09 gives 2. The delay is
            // in hundredths of a second.
            frame->disposal = (byteAt(m_offset + 3) >> 2) & 0x07;
            frame->delay = wordAt(m_offset + 4);
        }
        if (!advance())
            return false;
        for (block = blockAt(m_offset); block != Block::Image; block = blockAt(m_offset)) {
            if (block == Block::Trailer || block == Block::Unknown)
                return false;
            if (block == Block::PlainText)
                return advance();
            if (!advance())
                return false;
        }
    }
    if (block == Block::PlainText)
        return advance();
    if (frame) {
        frame->left = wordAt(m_offset + 1);
        frame->top = wordAt(m_offset + 3);
        frame->width = wordAt(m_offset + 5);
        frame->height = wordAt(m_offset + 7);
    }
    return advance();
}

// Builds a complete GIF holding one frame: the header with the global colour table, the bytes the
// unit occupies and the trailer byte. m_offset is left behind the unit, ready for the next call.
bool CPictureEx::extractFrame(GifFrame &frame, QByteArray &bytes)
{
    int start = 0;
    if (!skipGraphicBlock(&frame, &start))
        return false;
    const int header = kHeaderSize + m_globalTableSize;
    bytes = m_data.left(header);
    bytes.append(m_data.constData() + start, m_offset - start);
    bytes.append(';');
    return true;
}

// A file that cannot be opened leaves the present picture in place, because Unload runs only in
// LoadFromMemory.
bool CPictureEx::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return LoadFromMemory(file.readAll());
}

bool CPictureEx::LoadFromMemory(const QByteArray &data)
{
    Unload();
    m_data = data;
    const auto forget = [this] {
        m_data.clear();
        return false;
    };
    if (!m_data.startsWith("GIF")) {
        m_picture = decodePicture(m_data);
        m_data.clear();
        if (qint64(m_picture.width()) * m_picture.height() > kMaxScreenPixels)
            m_picture = QImage();
        if (m_picture.isNull())
            return false;
        m_pictureSize = m_picture.size();
        return prepareOffscreen(m_pictureSize.width(), m_pictureSize.height());
    }

    m_isGif = true;
    if (m_data.size() < kHeaderSize)
        return forget();
    const int packed = byteAt(10);
    if (packed & 0x80) {
        m_globalTableSize = colourTableSize(packed);
        const int index = kHeaderSize + 3 * byteAt(11);
        if (index + 2 < m_data.size())
            m_background = byteAt(index) | (byteAt(index + 1) << 8) | (byteAt(index + 2) << 16);
    }
    m_pictureSize = QSize(wordAt(6), wordAt(8));
    const qint64 screenPixels = qint64(m_pictureSize.width()) * m_pictureSize.height();
    if (screenPixels <= 0 || screenPixels > kMaxScreenPixels) {
        platform::debugOutput("CPictureEx::LoadFromMemory: impossible logical screen size\n");
        return forget();
    }
    m_offset = kHeaderSize + m_globalTableSize;
    // Without a first graphic unit there is nothing to show. The counting that follows moves
    // m_offset on through the data, so it is set back before the frames are extracted.
    if (m_offset > m_data.size() || !skipGraphicBlock())
        return forget();
    int count = 1;
    while (skipGraphicBlock())
        ++count;

    if (count == 1) {
        m_picture = decodePicture(m_data, "GIF");
        m_data.clear();
        if (m_picture.isNull())
            return false;
        return prepareOffscreen(m_pictureSize.width(), m_pictureSize.height());
    }

    m_offset = kHeaderSize + m_globalTableSize;
    GifFrame frame;
    QByteArray bytes;
    qint64 decodedPixels = 0;
    while (extractFrame(frame, bytes)) {
        if (frame.width <= 0 || frame.height <= 0)
            continue; // an image without pixels
        // Charged before decoding, and by the full screen however small the frame is. A 1024 x 768
        // screen is 786432 pixels, so 21 frames fit and the 22nd ends the loop.
        decodedPixels += screenPixels;
        if (decodedPixels > kMaxDecodedPixels) {
            platform::debugOutput(
                "CPictureEx::LoadFromMemory: too many frames, the rest dropped\n");
            break;
        }
        QImage decoded = decodePicture(bytes, "GIF");
        if (decoded.isNull())
            continue;
        // A frame shows only on the logical screen: the off-screen picture, and the area saved
        // under a frame, are never larger. What falls outside is cut off (all of it, for a frame
        // beside the screen, which then only keeps its time).
        const QRect own = QRect(frame.left, frame.top, frame.width, frame.height)
            & QRect(QPoint(0, 0), m_pictureSize);
        frame.left = own.left();
        frame.top = own.top();
        frame.width = own.width();
        frame.height = own.height();
        // The reader places a frame on the whole logical screen; keep the frame's own part.
        if (decoded.size() != own.size() && decoded.rect().contains(own))
            decoded = decoded.copy(own);
        else if (decoded.size() != own.size())
            decoded = decoded.copy(QRect(QPoint(0, 0), own.size()));
        frame.picture = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_frames.push_back(frame);
    }
    m_data.clear();
    if (m_frames.empty())
        return false;
    return prepareOffscreen(m_pictureSize.width(), m_pictureSize.height());
}

bool CPictureEx::prepareOffscreen(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    resize(width, height);
    QImage offscreen(width, height, QImage::Format_RGB32);
    if (offscreen.isNull())
        return false;
    const QPalette palette = QApplication::palette();
    m_background = colourRefOf(palette.color(QPalette::Button));
    offscreen.fill(palette.color(QPalette::Window));
    {
        std::lock_guard lock(m_offscreenMutex);
        m_offscreen = std::move(offscreen);
    }
    m_loaded = true;
    // The resize above may already have caused an update, but while m_loaded was still false;
    // opacity has to be worked out again now.
    updateOpacity();
    return true;
}

void CPictureEx::updateOpacity()
{
    const QSize covered = m_paintRect.width() > 0 ? m_paintRect.size() : m_pictureSize;
    const bool opaque = m_loaded && covered.width() >= width() && covered.height() >= height();
    // An opaque widget promises Qt to paint all of its pixels. A 32 x 32 picture in a 40 x 32
    // widget leaves a strip unpainted, so the promise must not be made there.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void CPictureEx::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateOpacity();
}

void CPictureEx::fillOffscreen(const QRect &rect, int colour)
{
    std::lock_guard lock(m_offscreenMutex);
    QPainter painter(&m_offscreen);
    painter.fillRect(rect, colourOf(colour));
}

void CPictureEx::SetBackgroundColor(int colour)
{
    if (!m_loaded)
        return;
    m_background = colour;
    std::lock_guard lock(m_offscreenMutex);
    m_offscreen.fill(colourOf(colour));
}

void CPictureEx::SetPaintRect(const QRect &rect)
{
    m_paintRect = rect;
    updateOpacity();
}

QImage CPictureEx::Offscreen() const
{
    std::lock_guard lock(m_offscreenMutex);
    return m_offscreen.copy();
}

// Delays of 4 or less, the missing one included, become 100 ms; 5 becomes 50 ms.
int CPictureEx::FrameWaitMilliseconds(int delay)
{
    return delay > 4 ? delay * 10 : 100;
}

// The animation thread must not touch the widget itself, so the update is queued to run in the
// widget's own thread.
void CPictureEx::requestRepaint()
{
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

// True is returned only for a still picture that was drawn; a started animation gives false, just
// like having nothing to draw. The frame index is not reset, so after StopAnimation an animation
// goes on from the frame where it stopped.
bool CPictureEx::StartDrawing()
{
    if (!m_loaded)
        return false;
    if (m_isGif && m_frames.size() > 1) {
        m_exit = false;
        // Playing from here on, so that a caller sees it before the thread gets going.
        m_playing = true;
        m_thread.start([this](platform::Event &stop) { animate(stop); },
            platform::ThreadPriority::Normal, "PictureEx");
        return false;
    }
    if (m_picture.isNull())
        return false;
    {
        std::lock_guard lock(m_offscreenMutex);
        QPainter painter(&m_offscreen);
        painter.drawImage(QRect(QPoint(0, 0), m_pictureSize), m_picture);
    }
    update();
    return true;
}

// m_exit is tested on both sides of the wait, so a stop leaves the current frame on the picture
// and the index on it. The next start begins with ResumeDisposal, which clears that frame away as
// its disposal asks before it is drawn again.
void CPictureEx::animate(platform::Event &stop)
{
    m_playing = true;
    try {
        ResumeDisposal();
        while (!m_exit) {
            ShowCurrentFrame();
            if (m_exit)
                break;
            const int index = m_frameIndex;
            stop.wait(FrameWaitMilliseconds(m_frames[static_cast<std::size_t>(index)].delay));
            if (m_exit)
                break;
            EndCurrentFrame();
        }
    } catch (...) {
        platform::debugOutput("EXCEPTION THROWN: CPictureEx::ThreadAnimation\n");
    }
    m_playing = false;
}

// Disposal 2 paints the frame's area with the background, 3 puts back what ShowCurrentFrame saved,
// and other values leave the frame standing. The lock is taken here, so callers must not hold it.
void CPictureEx::ResumeDisposal()
{
    const int index = m_frameIndex;
    if (index < 0 || index >= FrameCount())
        return;
    const GifFrame &f = m_frames[static_cast<std::size_t>(index)];
    const QRect rect(f.left, f.top, f.width, f.height);
    std::lock_guard lock(m_offscreenMutex);
    QPainter painter(&m_offscreen);
    if (f.disposal == 2) {
        painter.fillRect(rect, colourOf(m_background));
    } else if (f.disposal == 3 && !m_saved.isNull()) {
        painter.drawImage(rect.topLeft(), m_saved);
        m_saved = QImage();
    }
}

bool CPictureEx::ShowCurrentFrame()
{
    const int index = m_frameIndex;
    if (index < 0 || index >= FrameCount())
        return false;
    const GifFrame &f = m_frames[static_cast<std::size_t>(index)];
    const QRect rect(f.left, f.top, f.width, f.height);
    {
        std::lock_guard lock(m_offscreenMutex);
        // Has to be copied before the frame is drawn over it.
        if (f.disposal == 3)
            m_saved = m_offscreen.copy(rect);
        QPainter painter(&m_offscreen);
        painter.drawImage(rect, f.picture);
    }
    requestRepaint();
    return true;
}

void CPictureEx::EndCurrentFrame()
{
    int index = m_frameIndex;
    if (index < 0 || index >= FrameCount())
        return;
    ResumeDisposal();
    // The index is advanced in a local and stored once, so m_frameIndex never holds the value
    // FrameCount(). Wrapping round clears the whole picture, so that remains of the last frames do
    // not show under the first.
    if (++index >= FrameCount()) {
        index = 0;
        std::lock_guard lock(m_offscreenMutex);
        m_offscreen.fill(colourOf(m_background));
    }
    m_frameIndex = index;
}

// m_exit is set before the stop request, so the thread finds it set when the wait ends. The caller
// must not hold the off-screen mutex, which the thread may need to finish its frame, and must not
// be the animation thread itself, as it waits for that thread to end.
void CPictureEx::StopAnimation()
{
    m_playing = false;
    m_exit = true;
    m_thread.requestStop();
    if (!m_thread.join(kStopWaitMs)) {
        // It draws from the frames and the picture: wait on rather than free them under it.
        platform::debugOutput("CPictureEx::StopAnimation: animation thread still busy\n");
        m_thread.join(platform::kInfinite);
    }
    m_exit = false;
}

void CPictureEx::Unload()
{
    StopAnimation();
    m_picture = QImage();
    m_frames.clear();
    {
        std::lock_guard lock(m_offscreenMutex);
        m_offscreen = QImage();
        m_saved = QImage();
    }
    m_paintRect = QRect();
    m_data.clear();
    m_isGif = false;
    m_loaded = false;
    m_globalTableSize = 0;
    m_offset = 0;
    m_frameIndex = 0;
    m_pictureSize = QSize();
    m_background = 0xFFFFFF;
    updateOpacity();
}

void CPictureEx::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    std::lock_guard lock(m_offscreenMutex);
    if (m_offscreen.isNull())
        return;
    if (m_paintRect.width() <= 0) {
        painter.drawImage(QPoint(0, 0), m_offscreen);
        return;
    }
    const int width = m_offscreen.width(), height = m_offscreen.height();
    // Position and size are limited to the image's own. A paint rectangle at 32, 0 of 32 x 32 on a
    // 128 x 32 picture shows the second of four squares, drawn at the widget's origin.
    const QRect source(std::min(width, m_paintRect.left()), std::min(height, m_paintRect.top()),
        std::min(width, m_paintRect.width()), std::min(height, m_paintRect.height()));
    painter.drawImage(QRect(0, 0, m_paintRect.width(), m_paintRect.height()), m_offscreen, source);
}
