#pragma once

#include "platform/thread.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// A picture control that shows a picture file and plays an animated GIF on a thread of its own.
// It reads the GIF's block structure itself, cuts the file into one single-frame GIF per frame,
// lets Qt's image reader decode each, and composes the frames into an off-screen picture with
// the GIF's timing and disposal rules; any other picture is decoded whole and shown still.
//
// Colours are COLORREF values (red in the low byte), as the main window's other controls take
// them.
class CPictureEx : public QWidget
{
public:
    struct GifFrame
    {
        QImage picture; // the decoded frame, width x height
        int width = 0;
        int height = 0;
        int left = 0;
        int top = 0;
        int delay = -1; // hundredths of a second; -1 without a graphic control extension
        int disposal = 0;
    };

    explicit CPictureEx(QWidget *parent = nullptr);
    ~CPictureEx() override;

    bool LoadFromFile(const QString &path);
    // True when the picture was decoded and the off-screen picture is ready.
    bool LoadFromMemory(const QByteArray &data);
    // Starts the animation thread of an animated GIF (false), or draws a still picture (true when
    // drawn).
    bool StartDrawing();
    // Stops the animation and waits for its thread, up to 5 s.
    void StopAnimation();
    void Unload();
    void SetBackgroundColor(int colour);
    // Empty: the whole picture at its own size; else that part of it stretched over the control.
    void SetPaintRect(const QRect &rect);

    bool IsLoaded() const { return m_loaded; }
    bool IsGif() const { return m_isGif; }
    bool IsPlaying() const { return m_playing; }
    QSize PictureSize() const { return m_pictureSize; }
    QRect PaintRect() const { return m_paintRect; }
    int BackgroundColor() const { return m_background; }
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    const GifFrame &Frame(int index) const { return m_frames.at(static_cast<std::size_t>(index)); }
    int CurrentFrame() const { return m_frameIndex; }
    // A copy of the off-screen picture as it stands.
    QImage Offscreen() const;
    // How long a frame with this delay stays: delay x 10 ms above 4, else 100 ms.
    static int FrameWaitMilliseconds(int delay);

    // The animation one step at a time; the animation thread runs them in turn, and they may be
    // driven directly while it does not run. Resuming puts right what the current frame's
    // disposal would have done when the animation was stopped during that frame.
    void ResumeDisposal();
    // Saves the area under a frame that must be restored, then draws the frame.
    bool ShowCurrentFrame();
    // The frame's disposal, then the next frame (after the last: the first, on a clear picture).
    void EndCurrentFrame();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Block { Application, Comment, GraphicControl, PlainText, Image, Trailer, Unknown };

    Block blockAt(int offset) const;
    // Length of the block at the offset; 0 when it is not recognised or runs past the data.
    int blockLength(int offset) const;
    int subBlocksLength(int offset) const;
    bool advance();
    // Steps over one frame's blocks; fills the frame's fields and its byte range when asked.
    bool skipGraphicBlock(GifFrame *frame = nullptr, int *start = nullptr);
    bool extractFrame(GifFrame &frame, QByteArray &bytes);
    bool prepareOffscreen(int width, int height);
    void fillOffscreen(const QRect &rect, int colour);
    void requestRepaint();
    // A loaded picture that covers the whole control is drawn without the window under it, so
    // that a frame repaints the control alone.
    void updateOpacity();
    void animate(platform::Event &stop);
    int byteAt(int offset) const;
    int wordAt(int offset) const;

    // Parsing state, while loading.
    QByteArray m_data;
    int m_offset = 0;
    int m_globalTableSize = 0;

    bool m_isGif = false;
    QImage m_picture; // a single-frame GIF or any other picture
    std::vector<GifFrame> m_frames;
    QSize m_pictureSize;
    int m_background = 0xFFFFFF;
    QRect m_paintRect;
    bool m_loaded = false;

    // The off-screen picture: written by the animation thread, read by paintEvent.
    mutable std::mutex m_offscreenMutex;
    QImage m_offscreen;
    QImage m_saved; // the area under a frame with disposal 3
    std::atomic<int> m_frameIndex = 0;
    std::atomic<bool> m_playing = false;
    std::atomic<bool> m_exit = false;
    platform::Thread m_thread;
};
