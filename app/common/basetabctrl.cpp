/*
 * Paints a tab bar in one of three draw modes and works out where its pages go. paintEvent lays
 * the background first, then either hands the whole control to paintOwnerDrawn or lets QTabBar
 * paint and adds the page frame on top, followed in mode 1 by DrawItem for each tab. Colours and
 * shapes come through virtual operations, so a subclass can replace them one at a time.
 * Background, frame and page area are all measured from the bottom of the tab row, so their
 * 2-pixel margins must change together.
 */
#include "app/common/basetabctrl.h"

#include "platform/debugoutput.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>

#include <algorithm>

namespace {

int scaled(int channel, double f)
{
    // Truncates, then caps: 200 times 1.4 gives 280, held to 255. Nothing here stops a negative
    // result; the callers' limits on f do.
    return std::min(255, static_cast<int>(channel * f));
}

// The rectangle that holds every tab.
QRect tabRow(const QTabBar &bar)
{
    // With no tabs this stays a null rectangle, whose bottom() is -1, so callers that add 1 get a
    // row height of 0.
    QRect row;
    for (int i = 0; i < bar.count(); ++i)
        row = row.united(bar.tabRect(i));
    return row;
}

} // namespace

CBaseTabCtrl::CBaseTabCtrl(int drawMode, QWidget *parent)
    : QTabBar(parent)
    , m_drawMode(drawMode >= 0 && drawMode <= 2 ? drawMode : 0)
{
    setDrawBase(false);
    // Tabs keep their own width, which leaves the stretch right of the last tab that
    // paintBackground fills.
    setExpanding(false);
}

void CBaseTabCtrl::SetBkgndColor(const QColor &colour)
{
    m_background = colour;
    update();
}

int CBaseTabCtrl::SetDrawMode(int mode)
{
    if (mode < 0 || mode > 2)
        return 0;
    m_drawMode = mode;
    update();
    return 1;
}

QRect CBaseTabCtrl::displayRect() const
{
    const int rowBottom = std::max(tabRow(*this).bottom() + 1, 0);
    // Both corners are inclusive. A control of 200 by 150 whose row ends at y 23 gives (2, 26) to
    // (197, 147), leaving a 2-pixel ring for the frame.
    return QRect(QPoint(2, rowBottom + 2), QPoint(width() - 3, height() - 3));
}

QColor CBaseTabCtrl::DarkenColor(const QColor &colour, double f)
{
    f = std::clamp(f, 0.0, 1.0);
    return QColor(scaled(colour.red(), f), scaled(colour.green(), f), scaled(colour.blue(), f));
}

QColor CBaseTabCtrl::LightenColor(const QColor &colour, double f)
{
    f = std::max(f, 1.0);
    return QColor(scaled(colour.red(), f), scaled(colour.green(), f), scaled(colour.blue(), f));
}

QColor CBaseTabCtrl::buttonFace() const
{
    return palette().color(QPalette::Active, QPalette::Button);
}

QColor CBaseTabCtrl::windowText() const
{
    return palette().color(QPalette::Active, QPalette::WindowText);
}

QColor CBaseTabCtrl::GetTabColor(bool) const
{
    return buttonFace();
}

QColor CBaseTabCtrl::GetTabTextColor(bool) const
{
    return windowText();
}

void CBaseTabCtrl::DrawItem(QPainter &painter, const DrawItemStruct &item)
{
    painter.fillRect(item.rect, GetTabColor(item.selected));
    painter.setPen(GetTabTextColor(true));
    painter.drawText(item.rect, Qt::AlignCenter, tabText(item.item));
}

void CBaseTabCtrl::DrawMainBorder(QPainter &painter, const DrawItemStruct &item)
{
    painter.setPen(GetTabColor(false).darker(150));
    // A one-pixel pen makes drawRect cover one column and one row more than its rectangle, so it
    // is shrunk to stay inside item.rect.
    painter.drawRect(item.rect.adjusted(0, 0, -1, -1));
}

void CBaseTabCtrl::DrawItemBorder(QPainter &painter, const DrawItemStruct &item)
{
    painter.setPen(GetTabColor(item.selected).darker(150));
    painter.drawRect(item.rect.adjusted(0, 0, -1, -1));
}

void CBaseTabCtrl::paintBackground(QPainter &painter)
{
    try {
        const QColor colour = m_background.isValid() ? m_background : buttonFace();
        const QRect row = tabRow(*this);
        const int rowHeight = std::max(row.bottom() + 1, 0);
        // Above the row, a strip at the left edge, and right of the last tab.
        if (row.top() > 0)
            painter.fillRect(QRect(0, 0, width(), row.top()), colour);
        painter.fillRect(QRect(0, 0, 2, rowHeight + 2), colour);
        const int rightOfTabs = row.width() + 2;
        painter.fillRect(QRect(rightOfTabs, 0, width() - rightOfTabs, rowHeight + 2), colour);
    } catch (...) {
        platform::debugOutput("Exception thrown: CBaseTabCtrl::OnEraseBkgnd\n");
    }
}

void CBaseTabCtrl::paintEvent(QPaintEvent *event)
{
    try {
        QPainter painter(this);
        paintBackground(painter);
        if (m_drawMode == 2) {
            paintOwnerDrawn(painter);
            return;
        }
        // QTabBar opens its own painter on this widget, and a widget takes only one active painter
        // at a time.
        painter.end();
        QTabBar::paintEvent(event);
        // The page's frame after the tabs: the style paints the selected tab's shape further
        // down than the tab row, which would stand as a block over the page's top-left corner.
        QPainter over(this);
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        frame.rect = displayRect().adjusted(-2, -2, 2, 2);
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &over, this);
        if (m_drawMode == 1) {
            for (int i = 0; i < count(); ++i) {
                DrawItemStruct item { i, i == currentIndex(), tabRect(i) };
                DrawItem(over, item);
            }
        }
    } catch (...) {
        platform::debugOutput("Exception thrown: CBaseTabCtrl::OnPaint\n");
    }
}

void CBaseTabCtrl::paintOwnerDrawn(QPainter &painter)
{
    QRect client = rect();
    client.setTop(displayRect().top() - 2);
    DrawMainBorder(painter, DrawItemStruct { -1, false, client });
    const int selected = currentIndex();
    // Painted from last to first, so where neighbours overlap the left one wins; the selected tab
    // comes after them all.
    for (int i = count() - 1; i >= 0; --i) {
        if (i == selected)
            continue;
        const DrawItemStruct item { i, false, tabRect(i).adjusted(0, 0, 0, -2) };
        DrawItem(painter, item);
        DrawItemBorder(painter, item);
    }
    if (selected >= 0) {
        // Two rows taller at each end: a tab on rows 0 to 23 gets -2 to 25, which covers the
        // frame's top line at row 24 and joins the tab to its page.
        const DrawItemStruct item { selected, true, tabRect(selected).adjusted(0, -2, 0, 2) };
        DrawItem(painter, item);
        DrawItemBorder(painter, item);
    }
}
