#include "app/setup/setuphelp.h"
#include "app/setup/setuphelptext.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Opens the box modally and closes it from inside its loop once `check` has looked at it.
template <class Check> int runBox(CSetupHelp &box, Check check)
{
    QTimer::singleShot(0, &box, [&] {
        check();
        box.accept();
    });
    return box.DoModal();
}

QString longText()
{
    QString text;
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("Line %1 of a long help text that wraps and wraps again.\n").arg(i);
    return text;
}

TEST(SetupHelp, WithoutTextOrTitleTheBoxSaysSo)
{
    CSetupHelp box;
    QString caption, text;
    EXPECT_EQ(runBox(box,
                  [&] {
                      caption = box.windowTitle();
                      text = box.pane()->text();
                  }),
        QDialog::Accepted);
    EXPECT_EQ(caption, "Help");
    EXPECT_EQ(text, "No Help Available");
    EXPECT_EQ(box.pane(), nullptr); // torn down on the way out
}

TEST(SetupHelp, TitleTextAndWhitePane)
{
    CSetupHelp box;
    box.m_Title = "NMEA 2000 Setup Help";
    box.m_HelpText = "Address Information:\n  Device Instance";
    QColor colour;
    runBox(box, [&] {
        EXPECT_EQ(box.windowTitle(), "NMEA 2000 Setup Help");
        EXPECT_EQ(box.pane()->text(), "Address Information:\n  Device Instance");
        colour = box.pane()->backColor();
    });
    EXPECT_EQ(colour, QColor(Qt::white));
}

TEST(SetupHelp, ShortTextDoesNotScroll)
{
    CSetupHelp box;
    box.m_HelpText = "One line.";
    box.OnInitDialog();
    CSetupHelpText *pane = box.pane();
    EXPECT_EQ(pane->contentHeight(), pane->viewHeight());
    EXPECT_EQ(pane->scrollRange(), 0);
    pane->wheelStep(-120);
    EXPECT_EQ(pane->scrollPos(), 0);
}

TEST(SetupHelp, LongTextScrollsByBarWheelAndDrag)
{
    CSetupHelp box;
    box.m_HelpText = longText();
    box.OnInitDialog();
    box.show();
    CSetupHelpText *pane = box.pane();
    const int range = pane->scrollRange();
    ASSERT_GT(range, 200);
    const int line = std::max(range / 20, 5);
    const int page = std::max(range / 10, 5);

    struct Step
    {
        int code;
        int position;
        int expected;
    } steps[] = {
        { CScrollPane::LineDown, 0, line }, { CScrollPane::PageDown, 0, line + page },
        { CScrollPane::LineUp, 0, page }, { CScrollPane::ThumbTrack, range - 2, range - 2 },
        { CScrollPane::PageDown, 0, range }, // never past the end
        { CScrollPane::EndScroll, 0, range }, // ignored
        { CScrollPane::ThumbPosition, 0, 0 }, { CScrollPane::PageUp, 0, 0 }, // never past the top
    };
    for (const Step &s : steps) {
        pane->applyScrollCode(s.code, s.position);
        EXPECT_EQ(pane->scrollPos(), s.expected) << "code " << s.code;
        EXPECT_EQ(pane->scrollBar()->value(), s.expected);
        EXPECT_EQ(pane->content()->y(), -s.expected);
    }

    // The wheel towards the user moves down a line; over the OK button it scrolls the pane too.
    QWheelEvent towardsUser(QPointF(5, 5), pane->mapToGlobal(QPointF(5, 5)), QPoint(),
        QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pane, &towardsUser);
    EXPECT_EQ(pane->scrollPos(), line);
    // The button leaves the wheel to the box (Qt propagates only real wheel events, so the test
    // hands it on itself).
    box.okButton()->setFocus();
    QWheelEvent overOk(QPointF(5, 5), box.okButton()->mapToGlobal(QPointF(5, 5)), QPoint(),
        QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &overOk);
    EXPECT_EQ(pane->scrollPos(), 2 * line);

    // Dragging up by 30 pixels brings text from below into view.
    QTest::mousePress(pane, Qt::LeftButton, {}, QPoint(50, 100));
    QTest::mouseMove(pane, QPoint(50, 70));
    EXPECT_EQ(pane->scrollPos(), 2 * line + 30);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(50, 70));
    EXPECT_FALSE(pane->dragging());
    box.reject();
}

TEST(SetupHelp, EscapeClosesTheBox)
{
    CSetupHelp box;
    QTimer::singleShot(0, &box, [&] {
        box.pane()->setFocus();
        QTest::keyClick(box.pane(), Qt::Key_Escape);
    });
    EXPECT_EQ(box.DoModal(), QDialog::Rejected);
}

} // namespace
