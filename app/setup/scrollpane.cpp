/*
 * Shows a tall content widget through a shorter view by shifting it up by m_scrollPos. Bar, wheel
 * and drag end in scrollTo, which clamps the position, moves the content and writes the result
 * back to the bar. The user's actions also reach the subclass through barScrolled, dragScrolled or
 * wheelTurned; direct calls to scrollTo or scrollBy do not, so one pane can move another without
 * an echo.
 */
#include "app/setup/scrollpane.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

CScrollPane::CScrollPane(QWidget *parent)
    : QWidget(parent)
    , m_content(new QWidget(this))
    , m_bar(new QScrollBar(Qt::Vertical, this))
{
    m_bar->setRange(0, 0);
    connect(m_bar, &QAbstractSlider::actionTriggered, this,
        [this](int action) { onBarAction(action); });
    layoutChildren();
}

int CScrollPane::scrollRange() const
{
    return std::max(m_contentHeight - viewHeight(), 0);
}

int CScrollPane::lineStep() const
{
    return std::max(scrollRange() / 20, MinimumStep);
}

int CScrollPane::pageStep() const
{
    return std::max(scrollRange() / 10, MinimumStep);
}

int CScrollPane::scrollBarMaximum() const
{
    return m_bar->maximum();
}

void CScrollPane::setContentHeight(int height)
{
    m_contentHeight = std::max(height, 0);
    layoutChildren();
    // The old position may lie past the new range: at 350, cutting the content to 300 in a view of
    // 200 leaves a range of 100, and the position is pulled back to 100.
    scrollTo(m_scrollPos);
}

void CScrollPane::scrollTo(int position)
{
    m_scrollPos = std::clamp(position, 0, scrollRange());
    m_content->move(0, -m_scrollPos);
    updateBar();
}

void CScrollPane::scrollBy(int distance)
{
    scrollTo(m_scrollPos + distance);
}

// The position counts only for the two thumb codes. Steps are cut to what is left, so 10 pixels
// before the end a line of 20 moves 10; the answer is true even when nothing is left to move.
bool CScrollPane::applyScrollCode(int code, int position)
{
    switch (code) {
    case LineUp:
        scrollBy(-std::min(lineStep(), m_scrollPos));
        return true;
    case PageUp:
        scrollBy(-std::min(pageStep(), m_scrollPos));
        return true;
    case LineDown:
        scrollBy(std::min(lineStep(), scrollRange() - m_scrollPos));
        return true;
    case PageDown:
        scrollBy(std::min(pageStep(), scrollRange() - m_scrollPos));
        return true;
    case ThumbPosition:
    case ThumbTrack:
        scrollTo(position);
        return true;
    default:
        return false;
    }
}

void CScrollPane::wheelStep(int delta)
{
    // Only the sign counts: -120 and -30 both move one line.
    if (delta < 0)
        scrollBy(std::min(lineStep(), scrollRange() - m_scrollPos));
    else if (delta > 0)
        scrollBy(-std::min(lineStep(), m_scrollPos));
}

void CScrollPane::barScrolled(int, int) { }

void CScrollPane::dragScrolled(int) { }

bool CScrollPane::wheelTurned(int delta)
{
    wheelStep(delta);
    return true;
}

void CScrollPane::updateBar()
{
    // While this is set onBarAction returns at once, so these writes are not taken for a scroll by
    // the user.
    m_settingBar = true;
    m_bar->setRange(0, scrollRange());
    // The bar's own page step sets the length of its thumb; the distance of a page scroll comes
    // from pageStep() instead.
    m_bar->setPageStep(std::max(viewHeight(), 1));
    m_bar->setSingleStep(lineStep());
    m_bar->setValue(m_scrollPos);
    m_settingBar = false;
}

void CScrollPane::onBarAction(int action)
{
    if (m_settingBar)
        return;
    int code = EndScroll;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = LineDown;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = LineUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = PageDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = PageUp;
        break;
    case QAbstractSlider::SliderMove:
        code = ThumbTrack;
        break;
    default:
        return;
    }
    // Qt has already moved the slider for this action, and applyScrollCode writes the real
    // position back to the bar, so the proposed one must be read first. barScrolled gets this
    // proposal, which can differ from scrollPos().
    const int position = m_bar->sliderPosition();
    applyScrollCode(code, position);
    // The bar shows our position, not the one its own step would give.
    m_bar->setSliderPosition(m_scrollPos);
    barScrolled(code, position);
}

void CScrollPane::layoutChildren()
{
    const int barWidth = ScrollBarWidth;
    m_bar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_content->setGeometry(
        0, -m_scrollPos, std::max(width() - barWidth, 0), std::max(m_contentHeight, height()));
}

void CScrollPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every resize goes back to the top. The position is cleared before layoutChildren, which
    // places the content by it.
    m_scrollPos = 0;
    layoutChildren();
    scrollTo(0);
}

void CScrollPane::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal turn has no y part and is left for the parent.
    if (delta == 0) {
        event->ignore();
        return;
    }
    wheelTurned(delta);
    event->accept();
}

void CScrollPane::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_lastY = event->globalPosition().toPoint().y();
    // Keeps the moves coming when the pointer leaves the pane. The grab must be given back, which
    // both the button's release and the loss of focus do.
    grabMouse();
    event->accept();
}

void CScrollPane::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int y = event->globalPosition().toPoint().y();
    // Dragging up brings the lower rows into view.
    const int distance = m_lastY - y;
    // Updated even when the scroll is clamped, so turning back at either end moves the content at
    // once.
    m_lastY = y;
    const int before = m_scrollPos;
    scrollBy(distance);
    // Reports the distance really moved: at 390 of 400 a drag of 30 passes on 10, and at 400
    // nothing.
    if (m_scrollPos != before)
        dragScrolled(m_scrollPos - before);
    event->accept();
}

void CScrollPane::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        releaseMouse();
    }
    QWidget::mouseReleaseEvent(event);
}

void CScrollPane::focusOutEvent(QFocusEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        releaseMouse();
    }
    QWidget::focusOutEvent(event);
}
