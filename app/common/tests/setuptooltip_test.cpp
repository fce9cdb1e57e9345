/*
 * Drives a CSetupToolTip without waiting for real time: the fixture sets the cursor position,
 * passes mouse events to RelayEvent and calls onTimer itself. A move looks up the enabled tool
 * under the cursor, takes its text and arms ShowTimer. Firing that timer opens the tip and arms
 * HideTimer, whose check closes the tip once the cursor has left its place. The other tests cover
 * what breaks this cycle: held buttons, disabled tools, an inactive tip, a full tool list and
 * owner windows that are destroyed early.
 */
#include "app/common/setuptooltip.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tip with the cursor and the timers in the test's hands.
class Tip : public CSetupToolTip
{
public:
    // Must agree with the position in the relayed event, so moveTo sets both. Tests also change it
    // alone, to let the cursor wander without an event.
    QPoint cursor;
    using CSetupToolTip::onTimer;

protected:
    QPoint cursorPosition() const override { return cursor; }
};

// Starts with two enabled tools, ids 7 and 8, whose rectangles are in the dialog's own
// coordinates. They don't overlap: the first covers y 20 to 49, the second y 60 to 89.
class ToolTip : public ::testing::Test
{
protected:
    ToolTip()
    {
        dialog.setGeometry(0, 0, 800, 600);
        dialog.show();
        tip.Create(&dialog);
        tip.showDelay = 200;
        tip.hideCheckInterval = 1000;
        tip.maxTextWidth = 400;
        tip.active = 1;
        EXPECT_EQ(tip.AddTool(&dialog, QStringLiteral("Port of the instrument"), &portRect, 7), 1);
        EXPECT_EQ(tip.AddTool(&dialog, QStringLiteral("Baud rate"), &baudRect, 8), 1);
    }

    void moveTo(QPoint global)
    {
        tip.cursor = global;
        QMouseEvent move(QEvent::MouseMove, dialog.mapFromGlobal(global), global, Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        tip.RelayEvent(&move, 0, 0);
    }
    void button(QEvent::Type type)
    {
        QMouseEvent e(type, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        tip.RelayEvent(&e, 0, 0);
    }
    // The centre of portRect is (69, 34) in the dialog, then mapped to the screen because moveTo
    // takes global positions.
    QPoint inPort() const { return dialog.mapToGlobal(portRect.center()); }

    QWidget dialog;
    QRect portRect { 20, 20, 100, 30 };
    QRect baudRect { 20, 60, 100, 30 };
    Tip tip;
};

TEST_F(ToolTip, ShowsAfterTheCursorRestsInAnEnabledTool)
{
    moveTo(inPort());
    EXPECT_EQ(tip.tipText().toStdString(), "Port of the instrument");
    EXPECT_EQ(tip.pendingTimer(), CSetupToolTip::ShowTimer);
    EXPECT_EQ(tip.pendingInterval(), 200);
    EXPECT_FALSE(tip.isVisible());

    tip.onTimer(CSetupToolTip::ShowTimer);
    ASSERT_TRUE(tip.isVisible());
    // The tip's corner lies 12 pixels right of the cursor and 10 below it.
    EXPECT_EQ(tip.pos(), inPort() + QPoint(12, 10));
    EXPECT_EQ(tip.size(), tip.tipSize());
    EXPECT_EQ(tip.pendingTimer(), CSetupToolTip::HideTimer);
    EXPECT_EQ(tip.pendingInterval(), 1000);

    // The hide check leaves a tip whose cursor has not moved.
    tip.onTimer(CSetupToolTip::HideTimer);
    EXPECT_TRUE(tip.isVisible());
    // A single pixel is enough for the next hide check to close the tip. Afterwards pendingTimer
    // is 0, which means that no timer is armed.
    tip.cursor += QPoint(1, 0);
    tip.onTimer(CSetupToolTip::HideTimer);
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(tip.pendingTimer(), 0);
}

TEST_F(ToolTip, EveryMoveRestartsTheWaitAndHides)
{
    moveTo(inPort());
    tip.onTimer(CSetupToolTip::ShowTimer);
    ASSERT_TRUE(tip.isVisible());
    // The move itself hides the old tip. The second tool's text is already set, but it has to wait
    // for its own ShowTimer.
    moveTo(dialog.mapToGlobal(baudRect.center()));
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(tip.tipText().toStdString(), "Baud rate");
    EXPECT_EQ(tip.pendingTimer(), CSetupToolTip::ShowTimer);

    moveTo(dialog.mapToGlobal(QPoint(500, 500))); // no tool here
    EXPECT_EQ(tip.pendingTimer(), 0);
    EXPECT_FALSE(tip.isVisible());
}

TEST_F(ToolTip, ButtonsHeldSuppressTips)
{
    moveTo(inPort());
    tip.onTimer(CSetupToolTip::ShowTimer);
    button(QEvent::MouseButtonPress);
    EXPECT_FALSE(tip.isVisible());
    EXPECT_TRUE(tip.suppressed());
    moveTo(dialog.mapToGlobal(baudRect.center()));
    EXPECT_EQ(tip.pendingTimer(), 0);
    // Firing the timer by hand shows that suppression is also checked when the tip is about to
    // open, not just when the timer is armed.
    tip.onTimer(CSetupToolTip::ShowTimer);
    EXPECT_FALSE(tip.isVisible());

    button(QEvent::MouseButtonRelease);
    EXPECT_FALSE(tip.suppressed());
    moveTo(inPort());
    EXPECT_EQ(tip.pendingTimer(), CSetupToolTip::ShowTimer);
    // Double clicks and other events change nothing.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(), QPointF(), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    tip.RelayEvent(&twice, 0, 0);
    EXPECT_FALSE(tip.suppressed());
    // A null event has to be accepted without a crash.
    tip.RelayEvent(nullptr, 0, 0);
}

TEST_F(ToolTip, DisabledToolsAndInactiveTips)
{
    // A tool is found by owner and id together, so neither of the next two calls may switch this
    // one back on.
    tip.EnableTool(&dialog, 7, false);
    tip.EnableTool(&dialog, 99, true); // no such id: nothing
    QWidget other;
    tip.EnableTool(&other, 7, true); // another owner: nothing
    moveTo(inPort());
    EXPECT_EQ(tip.pendingTimer(), 0);
    EXPECT_TRUE(tip.tipText().isEmpty());

    tip.EnableTool(&dialog, 7, true);
    // One pixel away from the previous move, so the outcome doesn't depend on how a repeated
    // position is treated.
    moveTo(inPort() + QPoint(1, 0));
    tip.onTimer(CSetupToolTip::ShowTimer);
    ASSERT_TRUE(tip.isVisible());
    // Clearing active doesn't close the open tip by itself here; the next move does, and a later
    // ShowTimer opens nothing.
    tip.active = 0;
    moveTo(inPort() + QPoint(2, 0));
    EXPECT_FALSE(tip.isVisible());
    tip.onTimer(CSetupToolTip::ShowTimer);
    EXPECT_FALSE(tip.isVisible());
}

TEST_F(ToolTip, OpensAwayFromTheScreenEdges)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QRect corner(0, 0, 0, 0);
    // A tool that covers the whole dialog, which covers the whole screen.
    dialog.setGeometry(screen);
    // Tool rectangles are relative to their owner, hence the origin at (0, 0) with the screen's
    // size.
    corner = QRect(QPoint(0, 0), screen.size());
    tip.AddTool(&dialog, QStringLiteral("Everywhere"), &corner, 9);
    tip.EnableTool(&dialog, 7, false);
    tip.EnableTool(&dialog, 8, false);
    // Five pixels from the right edge of the screen and from the bottom of the available area, too
    // close for the usual offset of (12, 10). This treats the screen's origin as (0, 0).
    const QPoint c(screen.width() - 5, work.height() - 5);
    moveTo(c);
    tip.onTimer(CSetupToolTip::ShowTimer);
    const QSize size = tip.tipSize();
    // The tip's full size is taken off the usual position on both axes. A tip 100 wide and 40 high
    // would open at (c.x - 88, c.y - 30).
    EXPECT_EQ(tip.pos(), QPoint(c.x() - size.width() + 12, c.y() - size.height() + 10));
}

TEST_F(ToolTip, SizeWrapsAtTheMaximumWidthAndMakesRoomForTheIcon)
{
    QRect everywhere(0, 0, 800, 600);
    QPixmap icon(32, 32);
    icon.fill(Qt::red);
    const QString longText = QString(QStringLiteral("word ")).repeated(80);
    tip.AddTool(&dialog, longText, &everywhere, 10, icon);
    tip.EnableTool(&dialog, 7, false);
    tip.EnableTool(&dialog, 8, false);
    moveTo(dialog.mapToGlobal(QPoint(300, 300)));
    const QSize size = tip.tipSize();
    // maxTextWidth limits the text alone. The icon's 32 pixels and 5 more are added to it, so the
    // box may be up to 437 wide.
    EXPECT_LE(size.width(), 400 + 5 + 32);
    EXPECT_GT(size.height(), 3 * QFontMetrics(tip.textFont).height());

    tip.onTimer(CSetupToolTip::ShowTimer);
    const QImage image = tip.grab().toImage();
    // Pixel (28, 26) is the middle of a 32 by 32 icon drawn at (12, 10).
    EXPECT_EQ(QColor(image.pixel(12 + 16, 10 + 16)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(0, 0)), tip.frameColour);
    EXPECT_EQ(QColor(image.pixel(3, size.height() - 3)), tip.fillColour);
}

// The text keeps the same margin from the box's right edge as from its left, wrapped or not, with
// or without an icon: no text pixel in the last columns inside the frame.
TEST_F(ToolTip, TextKeepsItsMarginFromTheRightEdge)
{
    QRect everywhere(0, 0, 800, 600);
    QPixmap icon(32, 32);
    icon.fill(Qt::red);
    tip.EnableTool(&dialog, 7, false);
    tip.EnableTool(&dialog, 8, false);
    // Short words fill a wrapped line up to the last few pixels before its measured width.
    const QString wrapped = QStringLiteral("a i ").repeated(60);
    // Raised before each use, so the ids run from 21 to 24 and stay clear of the fixture's 7 and
    // 8. It also shifts the cursor by a pixel in each pass.
    int id = 20;
    for (const QString &text : { wrapped, QStringLiteral("Baud rate of the port") })
        for (const QPixmap &withIcon : { QPixmap(), icon }) {
            tip.AddTool(&dialog, text, &everywhere, ++id, withIcon);
            moveTo(dialog.mapToGlobal(QPoint(300 + id, 300)));
            tip.onTimer(CSetupToolTip::ShowTimer);
            const QImage image = tip.grab().toImage();
            // Counts pixels that differ from the fill in the seven columns before the last one.
            // The outermost row and column are left out because the frame is drawn there.
            int inMargin = 0;
            for (int y = 1; y < image.height() - 1; ++y)
                for (int x = image.width() - 8; x < image.width() - 1; ++x)
                    inMargin += QColor(image.pixel(x, y)) != tip.fillColour;
            EXPECT_EQ(inMargin, 0) << text.toStdString() << (withIcon.isNull() ? "" : " (icon)");
            // All these tools cover the same rectangle, so each is switched off before the next is
            // added.
            tip.EnableTool(&dialog, id, false);
        }
}

TEST_F(ToolTip, AtMost199Tools)
{
    QRect r(0, 0, 1, 1);
    // Begins at 2 because of the fixture's tools and adds 197 more. The ids 7 and 8 come up again
    // on the way and are accepted, so ids need not be unique.
    for (int i = tip.toolCount(); i < 199; ++i)
        ASSERT_EQ(tip.AddTool(&dialog, QStringLiteral("t"), &r, i), 1);
    EXPECT_EQ(tip.AddTool(&dialog, QStringLiteral("t"), &r, 200), 0);
    EXPECT_EQ(tip.toolCount(), 199);
    Tip fresh;
    EXPECT_EQ(fresh.AddTool(nullptr, QStringLiteral("t"), &r, 1), 0);
    EXPECT_EQ(fresh.AddTool(&dialog, QStringLiteral("t"), nullptr, 1), 0);
}

TEST_F(ToolTip, OwnersThatCloseAreSkipped)
{
    auto owner = std::make_unique<QWidget>(&dialog);
    owner->setGeometry(0, 0, 800, 600);
    QRect all(0, 0, 800, 600);
    Tip fresh;
    fresh.Create(&dialog);
    fresh.active = 1;
    fresh.AddTool(owner.get(), QStringLiteral("gone"), &all, 1);
    // The tool outlives its owner here. The move at (5, 5) would hit its rectangle, so a pending
    // timer would mean that the dead owner was still used.
    owner.reset();
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), dialog.mapToGlobal(QPointF(5, 5)),
        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    fresh.RelayEvent(&move, 0, 0);
    EXPECT_EQ(fresh.pendingTimer(), 0);
}

} // namespace

namespace {

// The tip is a local variable, so destroying the dialog must not delete it; it has to end up
// hidden with no timer armed, and still be usable for the last two checks.
TEST(ToolTipLifetime, TheDialogMayGoFirst)
{
    auto dialog = std::make_unique<QWidget>();
    dialog->show();
    Tip tip;
    tip.Create(dialog.get());
    tip.active = 1;
    QRect all(0, 0, 100, 100);
    tip.AddTool(dialog.get(), QStringLiteral("x"), &all, 1);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), dialog->mapToGlobal(QPointF(5, 5)),
        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    tip.RelayEvent(&move, 0, 0);
    tip.onTimer(CSetupToolTip::ShowTimer);
    EXPECT_TRUE(tip.isVisible());
    dialog.reset();
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(tip.pendingTimer(), 0);
}

} // namespace
