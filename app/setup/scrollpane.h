#pragma once

#include <QWidget>

class QScrollBar;

// A child pane whose contents are taller than its view and scroll vertically, in pixels, by its
// scroll bar, the mouse wheel and dragging with the left button. Lines and pages step by a
// twentieth and a tenth of the scroll range, at least 5 pixels. Subclasses fill content() and
// say how tall it is; they hear of the scrolls the user started so that they can pass them on.
class CScrollPane : public QWidget
{
public:
    // The scroll codes of a vertical scroll bar.
    enum ScrollCode {
        LineUp = 0,
        LineDown = 1,
        PageUp = 2,
        PageDown = 3,
        ThumbPosition = 4,
        ThumbTrack = 5,
        Top = 6,
        Bottom = 7,
        EndScroll = 8,
    };
    static constexpr int MinimumStep = 5;
    static constexpr int ScrollBarWidth = 16;

    explicit CScrollPane(QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // The height of everything the pane shows; 0 makes nothing scroll.
    void setContentHeight(int height);
    int contentHeight() const { return m_contentHeight; }
    int viewHeight() const { return height(); }
    int scrollPos() const { return m_scrollPos; }
    // The largest scroll position: content height less the view's, never below 0.
    int scrollRange() const;
    int lineStep() const;
    int pageStep() const;
    QScrollBar *scrollBar() const { return m_bar; }
    int scrollBarMaximum() const;

    // A scroll-bar code; false for a code that does nothing.
    bool applyScrollCode(int code, int position);
    // One wheel notch: towards the user (negative) one line down, away one line up.
    void wheelStep(int delta);
    // Moves by the distance in pixels within 0..range.
    void scrollBy(int distance);
    void scrollTo(int position);
    bool dragging() const { return m_dragging; }

protected:
    // The user's own scrolls; the default does nothing.
    virtual void barScrolled(int code, int position);
    virtual void dragScrolled(int distance);
    // A wheel turned over the pane; the default scrolls one step.
    virtual bool wheelTurned(int delta);

    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onBarAction(int action);
    void updateBar();
    void layoutChildren();

    QWidget *m_content = nullptr;
    QScrollBar *m_bar = nullptr;
    int m_contentHeight = 0;
    int m_scrollPos = 0;
    bool m_dragging = false;
    int m_lastY = 0;
    bool m_settingBar = false;
};
