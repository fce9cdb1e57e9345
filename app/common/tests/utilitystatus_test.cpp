/*
 * Follows a status box through its life: opening, changing its texts, growing to fit them, and
 * closing. CUtilityStatus holds at most one box, and text calls without one do nothing. Sizes are
 * compared with values computed from the label's own font metrics, so they do not depend on a
 * particular font. Positions are compared in global coordinates with the centre of a parent window
 * that the fixture shows first.
 */
#include "app/common/utilitystatus.h"

#include "app/common/statusdlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class UtilityStatus : public ::testing::Test
{
protected:
    UtilityStatus()
    {
        parent->setGeometry(10, 60, 780, 400);
        parent->show();
    }
    // This reader and the next one dereference box() unchecked, so a test may call them only while
    // a box is open.
    std::string title() const { return status.box()->titleControl()->text().toStdString(); }
    std::string detail() const { return status.box()->detailControl()->text().toStdString(); }
    // The box is a window of its own, so the parent's rectangle is mapped to global coordinates
    // before the centres are compared.
    QPoint parentCentre() const
    {
        return QRect(parent->mapToGlobal(QPoint()), parent->size()).center();
    }

    // Held by pointer so that a test can delete the parent early. It is declared before status, so
    // status is destroyed first and the parent outlives it in the normal case.
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    CUtilityStatus status;
};

TEST_F(UtilityStatus, TextsNeedAnOpenBox)
{
    status.SetText(QStringLiteral("Title"), QStringLiteral("Detail"));
    status.SizeBox(QStringLiteral("Title"), QStringLiteral("Detail"));
    EXPECT_EQ(status.box(), nullptr);
}

TEST_F(UtilityStatus, OpensOnceWithItsResourceTexts)
{
    status.CreateBox(parent.get());
    // An ASSERT, because the lines below would dereference a null box.
    ASSERT_NE(status.box(), nullptr);
    EXPECT_EQ(status.box()->windowTitle().toStdString(), "Auto-Detecting Sensor Data...");
    EXPECT_EQ(title(), "DETECTING HARDWARE");
    EXPECT_EQ(detail(), "Trying Communications Port X using a Baud Rate of X");
    EXPECT_TRUE(status.box()->isVisible());
    EXPECT_FALSE(status.box()->isModal());

    status.SetText(QStringLiteral("Searching"), QStringLiteral("Port 3"));
    CStatusDlg *first = status.box();
    // A second call while a box is open keeps that box and its current texts; it does not go back
    // to the initial ones.
    status.CreateBox(parent.get());
    EXPECT_EQ(status.box(), first);
    EXPECT_EQ(title(), "Searching");
    EXPECT_EQ(detail(), "Port 3");
}

TEST_F(UtilityStatus, NoTitleShowsTheDefaultTitle)
{
    status.CreateBox(parent.get());
    // Puts up a different title first. Otherwise the default seen below could simply be the one
    // left from opening.
    status.SetText(QStringLiteral("Other"), std::nullopt);
    EXPECT_EQ(title(), "Other");
    status.SetText(
        std::nullopt, QStringLiteral("Checking hardware availablity.\n\nPlease wait..."));
    EXPECT_EQ(title(), "DETECTING HARDWARE");
    EXPECT_EQ(detail(), "Checking hardware availablity.\n\nPlease wait...");
}

TEST_F(UtilityStatus, FittingTextsKeepTheSizeAndCentreTheBox)
{
    status.CreateBox(parent.get());
    const QSize before = status.box()->size();
    const QRect titleBefore = status.box()->titleControl()->geometry();
    const QRect detailBefore = status.box()->detailControl()->geometry();
    // Repeated to show that fitting texts cause no creeping growth or shift from one call to the
    // next.
    for (int i = 0; i < 3; ++i)
        status.SetText(QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_EQ(status.box()->size(), before);
    EXPECT_EQ(status.box()->titleControl()->geometry(), titleBefore);
    EXPECT_EQ(status.box()->detailControl()->geometry(), detailBefore);
    const QPoint centre = status.box()->frameGeometry().center();
    // One pixel of tolerance allows for the integer halving of odd sizes.
    EXPECT_NEAR(centre.x(), parentCentre().x(), 1);
    EXPECT_NEAR(centre.y(), parentCentre().y(), 1);
}

TEST_F(UtilityStatus, LongTextsGrowTheBoxAndTheDetailLine)
{
    status.CreateBox(parent.get());
    QLabel *detailControl = status.box()->detailControl();
    const QSize boxBefore = status.box()->size();
    const QRect detailBefore = detailControl->geometry();
    const QRect titleBefore = status.box()->titleControl()->geometry();
    // The run of wide letters exceeds the label's width, and the two line breaks exceed its
    // height, so both directions have to grow.
    const QString longDetail = QString(50, QLatin1Char('W')) + QStringLiteral("\nsecond\nthird");
    status.SetText(QStringLiteral("T"), longDetail);

    const QFontMetrics metrics(detailControl->font());
    // The space needed is the longest line plus 4 spare pixels. Growth is that need minus what the
    // label already has, and the box grows by the same amount.
    const int extraWidth
        = metrics.horizontalAdvance(QString(50, QLatin1Char('W'))) + 4 - detailBefore.width();
    const int extraHeight = 3 * metrics.height() + 4 - detailBefore.height();
    // A one-line title fits its line as it is.
    ASSERT_GE(status.box()->titleControl()->height(), metrics.height() + 4);
    // If the label had room already, the comparisons below would prove nothing, so the test stops
    // here.
    ASSERT_GT(extraWidth, 0);
    ASSERT_GT(extraHeight, 0);
    // SetText measures twice (after the title, after the detail): only the first pass grows.
    EXPECT_EQ(status.box()->width(), boxBefore.width() + extraWidth);
    EXPECT_EQ(status.box()->height(), boxBefore.height() + extraHeight);
    EXPECT_EQ(detailControl->width(), detailBefore.width() + extraWidth);
    EXPECT_EQ(detailControl->height(), detailBefore.height() + extraHeight);
    EXPECT_EQ(detailControl->y(), detailBefore.y());
    // The widened label moves left by half the growth plus one, but not past the box's edge: with
    // a growth of 200 and a start at 50, 50 - 100 - 1 is negative and becomes 0.
    EXPECT_EQ(detailControl->x(), std::max(0, detailBefore.x() - extraWidth / 2 - 1));
    const QRect titleAfter = status.box()->titleControl()->geometry();
    EXPECT_EQ(titleAfter.size(), titleBefore.size());
    // The title keeps its size and moves right by the same half plus one, which keeps it about
    // central in the wider box.
    EXPECT_EQ(titleAfter.x(), titleBefore.x() + extraWidth / 2 + 1);
    const QPoint centre = status.box()->frameGeometry().center();
    EXPECT_NEAR(centre.x(), parentCentre().x(), 1);
}

TEST_F(UtilityStatus, StandsAboveTheScreenCentreWhenOpened)
{
    CStatusDlg box(nullptr);
    box.OnInitDialog();
    const QRect screen = box.screen()->geometry();
    EXPECT_EQ(box.x(), screen.width() / 2 - box.width() / 2);
    // On a screen 1080 high, a box 100 high would stand at 540 - 50 - 200 = 290.
    EXPECT_EQ(box.y(), screen.height() / 2 - box.height() / 2 - 200);
}

TEST_F(UtilityStatus, DestroyingTwiceOrAfterTheParentIsHarmless)
{
    status.CreateBox(parent.get());
    status.DestroyBox();
    EXPECT_EQ(status.box(), nullptr);
    status.DestroyBox();

    status.CreateBox(parent.get());
    // Deleting a QWidget deletes its children, the box among them. box() must then report null
    // instead of a stale pointer, and the calls after it must do nothing.
    parent.reset();
    EXPECT_EQ(status.box(), nullptr);
    status.SetText(QStringLiteral("x"), QStringLiteral("y"));
    status.DestroyBox();
}

} // namespace
