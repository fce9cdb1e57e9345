/*
 * Shows a small framed window with a tool's text and icon once the cursor has rested over that
 * tool's rectangle. A relayed mouse move picks the tool and starts the show delay; when the delay
 * runs out the tip is placed and painted, and the same timer then polls the cursor until it has
 * moved. Both phases compare against m_tipPosition, the cursor point plus the relayed offsets. The
 * tip appears only while active is non-zero and no button press suppresses it.
 */
#include "app/common/setuptooltip.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int MarginX = 12;
constexpr int MarginY = 10;
constexpr int IconGap = 5;

} // namespace

CSetupToolTip::CSetupToolTip()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    , textFont(QApplication::font())
    , fillColour(palette().color(QPalette::Button))
    , frameColour(palette().color(QPalette::WindowText))
{
    // The dialog below keeps the keyboard focus when the tip pops up.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_timer.setSingleShot(false);
    // One repeating timer serves both phases, so m_timerId is read when it fires, not when it is
    // connected.
    m_timer.callOnTimeout(this, [this] { onTimer(m_timerId); });
}

CSetupToolTip::~CSetupToolTip() = default;

bool CSetupToolTip::Create(QWidget *parent)
{
    // The tip stays a window of its own rather than a child of the dialog, so that it never
    // depends on which of the two goes first; it only hides with the dialog.
    setGeometry(0, 0, 0, 0);
    textFont = QApplication::font();
    // A second Create has to drop the link to the earlier parent, whose end would otherwise hide
    // the tip of the new one.
    if (m_parent)
        disconnect(m_parent, nullptr, this, nullptr);
    m_parent = parent;
    if (parent)
        connect(parent, &QObject::destroyed, this, [this] {
            stopTimer();
            hide();
        });
    m_created = true;
    return true;
}

int CSetupToolTip::AddTool(
    QWidget *owner, const QString &text, const QRect *rect, int id, const QPixmap &icon)
{
    if (!owner || !rect || toolCount() >= MaxTools)
        return 0;
    TipToolInfoEx tool;
    tool.id = id;
    tool.owner = owner;
    // Only the pointer is kept: the owner may move the rectangle later, but must keep it alive as
    // long as events are relayed.
    tool.rect = rect;
    tool.text = text;
    tool.icon = icon;
    tool.enabled = true;
    m_tools.push_back(std::move(tool));
    return 1;
}

void CSetupToolTip::EnableTool(QWidget *owner, int id, bool enabled)
{
    const auto tool = std::find_if(m_tools.begin(), m_tools.end(),
        [&](const TipToolInfoEx &t) { return t.id == id && t.owner == owner; });
    if (tool != m_tools.end())
        tool->enabled = enabled;
}

QPoint CSetupToolTip::cursorPosition() const
{
    return QCursor::pos();
}

void CSetupToolTip::armTimer(int id, unsigned interval)
{
    m_timerId = id;
    // A delay above the int range would turn negative in the cast; 0xFFFFFFFF is held to
    // 2147483647 milliseconds.
    m_timer.start(static_cast<int>(std::min<unsigned>(interval, 0x7FFFFFFF)));
}

void CSetupToolTip::stopTimer()
{
    m_timer.stop();
}

void CSetupToolTip::RelayEvent(const QEvent *event, int yOffset, int xOffset)
{
    if (!event)
        return;
    switch (event->type()) {
    case QEvent::MouseMove: {
        if (!active) {
            hide();
            return;
        }
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        const QPoint p = mouse->globalPosition().toPoint() + QPoint(xOffset, yOffset);
        m_xOffset = xOffset;
        m_yOffset = yOffset;
        // A move reported at the same point must neither restart the delay nor hide a tip that is
        // up.
        if (p == m_tipPosition)
            return;
        // Runs before m_tipPosition takes the new point, since the old one is what shows that the
        // cursor has left.
        hideCheck();
        // Where rectangles overlap, the enabled tool added first wins.
        for (const TipToolInfoEx &tool : m_tools) {
            if (!tool.owner || !tool.enabled || !tool.rect)
                continue;
            if (!tool.rect->contains(tool.owner->mapFromGlobal(p)))
                continue;
            m_tipPosition = p;
            setIcon(tool.icon);
            m_tipText = tool.text;
            if (active && !m_suppressed)
                armTimer(ShowTimer, showDelay);
            break;
        }
        return;
    }
    case QEvent::MouseButtonPress:
        hide();
        // The timer may still be running; a tick that finds the button down shows nothing and
        // stops it.
        m_suppressed = 1;
        return;
    case QEvent::MouseButtonRelease:
        m_suppressed = 0;
        return;
    default:
        return;
    }
}

void CSetupToolTip::hideCheck()
{
    // Asking for the cursor, not waiting for an event, also catches it leaving for a window that
    // relays nothing.
    const QPoint p = cursorPosition() + QPoint(m_xOffset, m_yOffset);
    if (p != m_tipPosition || !active || m_suppressed) {
        stopTimer();
        hide();
    }
}

void CSetupToolTip::setIcon(const QPixmap &icon)
{
    m_icon = icon;
    if (icon.isNull()) {
        m_iconWidth = m_iconHeight = 0;
        return;
    }
    m_iconWidth = (2 * (icon.width() / 2)) & 0xFF;
    m_iconHeight = (2 * (icon.height() / 2)) & 0xFF;
    if (m_created)
        update();
}

QSize CSetupToolTip::tipSize() const
{
    const QFontMetrics metrics(textFont);
    const QRect text = maxTextWidth > 0
        ? metrics.boundingRect(
            QRect(0, 0, std::max(maxTextWidth - 2 * MarginX, 1), 1), Qt::TextWordWrap, m_tipText)
        : metrics.boundingRect(QRect(), 0, m_tipText);
    // A text of 100 by 14 pixels gives 124 by 34; an icon 32 wide makes the width 161.
    int width = text.width() + 2 * MarginX;
    int height = text.height() + 2 * MarginY;
    if (!m_icon.isNull()) {
        width += IconGap + m_iconWidth;
        height = std::max(height, m_iconHeight);
    }
    return { width, height };
}

void CSetupToolTip::showTip()
{
    hide();
    // The tip is a plain rectangle: the window's own shape, no mask needed.
    const QSize size = tipSize();

    const QScreen *screen = m_parent ? m_parent->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 0;
    const QRect work = screen ? screen->availableGeometry() : QRect();
    const int workHeight = work.bottom() + 1 - work.top();

    const QPoint c = m_tipPosition - QPoint(m_xOffset, m_yOffset);
    int x = c.x() + MarginX;
    // Too far right, the tip flips to the left: on a screen 1920 wide, a 200-pixel tip at cursor
    // 1800 would end at 2012, so it starts at 1612.
    if (c.x() + size.width() + MarginX > screenWidth)
        x = c.x() - size.width() + MarginX;
    int y = c.y() + MarginY;
    if (c.y() + size.height() + MarginY > workHeight)
        y = c.y() - size.height() + MarginY;
    setGeometry(x, y, size.width(), size.height());
    show(); // tip windows stay above the others
}

void CSetupToolTip::onTimer(int id)
{
    if (id == ShowTimer) {
        // The timer repeats, so without this a suppressed show would be tried again at each
        // interval.
        stopTimer();
        if (!active || m_suppressed)
            return;
        showTip();
        armTimer(HideTimer, hideCheckInterval);
    } else if (id == HideTimer) {
        hideCheck();
    }
}

void CSetupToolTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect region(QPoint(0, 0), tipSize());
    painter.fillRect(region, fillColour);
    painter.setPen(frameColour);
    // A one-pixel pen draws on the right and bottom edges themselves, so the rectangle shrinks by
    // one to stay inside.
    painter.drawRect(region.adjusted(0, 0, -1, -1));

    painter.setFont(textFont);
    painter.setPen(Qt::black);
    // The width tipSize measured the text in: the lines wrap where they were measured, and a
    // margin stays on the right as on the left.
    QRect text = rect().adjusted(0, MarginY, -MarginX, 0);
    text.setLeft(m_icon.isNull() ? MarginX : MarginX + IconGap + m_iconWidth);
    painter.drawText(text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_tipText);
    if (!m_icon.isNull())
        painter.drawPixmap(QRect(MarginX, MarginY, m_iconWidth, m_iconHeight), m_icon);
}
