/*
 * Tests the tab control's colours, draw modes, slots and page handling by driving a real control
 * in a shown dialog. The fixture builds the dialog, the control and a stock of hidden pages; each
 * test loads the pages it needs, then sends mouse or key events or calls the control directly.
 * Results are read from the control's state, the pages' visibility, grabbed pixels and captured
 * debug output. The draw style is shared by every control, so the fixture resets it after each
 * test.
 */
#include "app/common/entabctrl.h"

#include "platform/debugoutput.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Opens the colour functions to the tests, so that expected colours are worked out from the
// control's own face and text colours and hold under any palette.
class Probe : public CEnTabCtrl
{
public:
    using CEnTabCtrl::CEnTabCtrl;
    using CEnTabCtrl::GetTabColor;
    using CEnTabCtrl::GetTabTextColor;
    QColor face() const { return buttonFace(); }
    QColor text() const { return windowText(); }
};

class TabCtrl : public ::testing::Test
{
protected:
    TabCtrl()
    {
        dialog.setGeometry(0, 0, 400, 300);
        tabs = new Probe(&dialog);
        // The control stands away from the dialog's corner, so a mix-up between its coordinates
        // and the dialog's shows in the page geometry test.
        tabs->setGeometry(10, 10, 380, 280);
        // Twelve pages are two more than the control has slots, which lets a test overfill it.
        for (int i = 0; i < 12; ++i) {
            pages.push_back(new QWidget(&dialog));
            // Hidden explicitly before the dialog shows, or the pages would all appear with it and
            // the visibility checks would mean nothing.
            pages.back()->hide();
        }
        dialog.show();
    }
    // The style is static and would otherwise leak into the next test.
    ~TabCtrl() override { CEnTabCtrl::SetDrawStyle(false, 0); }

    void click(int item)
    {
        // Sends the press and the release straight to the control at the middle of the tab.
        // sendEvent returns after the event is handled, so results can be checked at once and the
        // events can live on the stack.
        const QPoint at = tabs->tabRect(item).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, tabs->mapToGlobal(at), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tabs, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, tabs->mapToGlobal(at), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tabs, &release);
    }
    void key(Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        // Goes to the control directly, so it need not have the keyboard focus.
        QApplication::sendEvent(tabs, &press);
    }
    void loadThree()
    {
        // The first argument counts from 1 while slots count from 0, so these pages land in slots
        // 0, 1 and 2.
        tabs->LoadTabs(1,
            { { pages[0], QStringLiteral("Hardware") }, { pages[1], QStringLiteral("Options") },
                { pages[2], QStringLiteral("Offsets") } });
    }

    QWidget dialog;
    Probe *tabs = nullptr;
    std::vector<QWidget *> pages;
};

TEST(TabColours, DarkenAndLighten)
{
    // Channels are cut to whole numbers and held to 255: 51 times 0.5 is 25.5 and gives 25, while
    // 200 times 1.4 is 280 and gives 255.
    const struct
    {
        QColor in;
        double f;
        bool lighten;
        QColor out;
    } cases[] = {
        { QColor(200, 100, 51), 0.5, false, QColor(100, 50, 25) },
        { QColor(200, 100, 51), 1.5, false, QColor(200, 100, 51) }, // held to 1
        { QColor(200, 100, 51), -1.0, false, QColor(0, 0, 0) },
        { QColor(200, 100, 51), 1.4, true, QColor(255, 140, 71) },
        { QColor(200, 100, 51), 0.5, true, QColor(200, 100, 51) }, // at least 1
        { QColor(10, 20, 30), 0.9, false, QColor(9, 18, 27) },
    };
    for (const auto &c : cases) {
        const QColor out = c.lighten ? CBaseTabCtrl::LightenColor(c.in, c.f)
                                     : CBaseTabCtrl::DarkenColor(c.in, c.f);
        EXPECT_EQ(out, c.out) << c.f;
    }
}

TEST_F(TabCtrl, ColoursFollowTheDrawStyle)
{
    const QColor face = tabs->face();
    const QColor bk(100, 150, 200);
    const QColor grey = tabs->palette().color(QPalette::Disabled, QPalette::WindowText);
    using E = CEnTabCtrl;
    // Each row pairs a style with the colours it must give. A background colour alone changes only
    // unselected tabs; the selected tab takes it up when lightening and ColoursFromBackground are
    // both set. With both disabled-text styles set, grey wins over darkened.
    const struct
    {
        int style;
        bool background;
        QColor unselected;
        QColor selected;
        QColor disabledText;
    } cases[] = {
        { 0, false, face, face, tabs->text() },
        { 0, true, bk, face, tabs->text() },
        { E::UnselectedDarkened, false, E::DarkenColor(face, 0.9), face, tabs->text() },
        { E::SelectedLightened, false, face, E::LightenColor(face, 1.4), tabs->text() },
        { E::SelectedLightened | E::ColoursFromBackground, true, bk, E::LightenColor(bk, 1.4),
            E::DarkenColor(bk, 0.5) },
        { E::UnselectedDarkened | E::ColoursFromBackground, true, E::DarkenColor(bk, 0.9), face,
            E::DarkenColor(bk, 0.5) },
        { E::ColoursFromBackground, false, face, face, E::DarkenColor(face, 0.5) },
        { E::DisabledTextGrey | E::DisabledTextDarkened, false, face, face, grey },
        { E::DisabledTextDarkened, false, face, face, E::DarkenColor(face, 0.5) },
    };
    for (const auto &c : cases) {
        CEnTabCtrl::SetDrawStyle(true, c.style);
        // An invalid colour stands for no background, and the face colour is used in its place.
        tabs->SetBkgndColor(c.background ? bk : QColor());
        EXPECT_EQ(tabs->GetTabColor(false), c.unselected) << c.style;
        EXPECT_EQ(tabs->GetTabColor(true), c.selected) << c.style;
        EXPECT_EQ(tabs->GetTabTextColor(false), c.disabledText) << c.style;
        EXPECT_EQ(tabs->GetTabTextColor(true), tabs->text()) << c.style;
    }
    // Switching the style off stores 0 whatever flags come with it.
    CEnTabCtrl::SetDrawStyle(false, 0xFF);
    EXPECT_EQ(CEnTabCtrl::drawStyle(), 0);
}

TEST_F(TabCtrl, DrawModes)
{
    EXPECT_EQ(tabs->SetDrawMode(2), 1);
    EXPECT_EQ(tabs->drawMode(), 2);
    // A refused mode returns 0 and leaves the earlier one in force, as the check for 2 below
    // confirms.
    EXPECT_EQ(tabs->SetDrawMode(3), 0);
    EXPECT_EQ(tabs->SetDrawMode(-1), 0);
    EXPECT_EQ(tabs->drawMode(), 2);
    EXPECT_EQ(tabs->SetDrawMode(0), 1);
}

TEST_F(TabCtrl, PagesStartDisabled)
{
    // Must exist before the tabs are loaded, since the messages come during loading.
    platform::DebugOutputCapture capture;
    loadThree();
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_TRUE(capture.contains("CEnTabCtrl::LoadTabsFromParamInfo: Adding Tab 0\n"));
    EXPECT_TRUE(capture.contains("CEnTabCtrl::AddTab: Tab added\n"));
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_FALSE(tabs->IsTabEnabled(slot));
        EXPECT_FALSE(pages[slot]->isEnabled());
    }
    tabs->EnableTab(1);
    EXPECT_TRUE(tabs->IsTabEnabled(1));
    EXPECT_TRUE(pages[1]->isEnabled());
    tabs->EnableAllTabs();
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(tabs->IsTabEnabled(slot));
    tabs->DisableTab(2);
    EXPECT_FALSE(tabs->IsTabEnabled(2));
    EXPECT_FALSE(pages[2]->isEnabled());
    tabs->DisableAllTabs();
    EXPECT_FALSE(tabs->IsTabEnabled(0));
    // Slots 3 and 9 exist but hold no page; -1, 10 and 100 lie outside the ten slots. Both kinds
    // must be ignored without effect.
    for (const int slot : { -1, 3, 9, 10, 100 }) {
        tabs->EnableTab(slot);
        EXPECT_FALSE(tabs->IsTabEnabled(slot)) << slot;
        EXPECT_FALSE(tabs->IsCurrentTab(slot)) << slot;
    }
}

TEST_F(TabCtrl, LoadFromALateSlotAddsWhatFits)
{
    // Starting at 9 leaves only slots 8 and 9, so the third page is dropped.
    tabs->LoadTabs(9,
        { { pages[0], QStringLiteral("a") }, { pages[1], QStringLiteral("b") },
            { pages[2], QStringLiteral("c") } });
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->page(8), pages[0]);
    EXPECT_EQ(tabs->page(9), pages[1]);
    tabs->EnableAllTabs();
    // Tab index and slot differ here: the second tab on the control is the page in slot 9.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->shownSlot(), 9);
    EXPECT_TRUE(pages[1]->isVisible());

    // A null page ends the list; loading again starts empty.
    tabs->LoadTabs(1,
        { { pages[3], QStringLiteral("x") }, { nullptr, QStringLiteral("y") },
            { pages[4], QStringLiteral("z") } });
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->page(8), nullptr);
    EXPECT_EQ(tabs->shownSlot(), -1);
}

TEST_F(TabCtrl, AppendFillsFreeSlotsUpToTen)
{
    // The return value is 1 even when the slots are full, so only the count tells whether a page
    // was taken.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(tabs->AppendTab(pages[i], QString::number(i)), 1);
    EXPECT_EQ(tabs->count(), 10);
    EXPECT_EQ(tabs->page(9), pages[9]);
    EXPECT_EQ(tabs->AppendTab(nullptr, QStringLiteral("none")), 1);
    tabs->AddTab(QStringLiteral("out"), 10, pages[11]);
    tabs->AddTab(QStringLiteral("out"), -1, pages[11]);
    EXPECT_EQ(tabs->count(), 10);
}

TEST_F(TabCtrl, SelectedPageShowsOverTheDisplayArea)
{
    loadThree();
    tabs->EnableAllTabs();
    tabs->ShowSelectedTab();
    EXPECT_EQ(tabs->shownSlot(), 0);
    EXPECT_TRUE(tabs->IsCurrentTab(0));
    // displayRect is in the control's coordinates and the pages' geometry in the dialog's, hence
    // the shift by the control's position.
    const QRect display = tabs->displayRect().translated(tabs->pos());
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(pages[slot]->geometry(), display) << slot;
        EXPECT_EQ(pages[slot]->isVisible(), slot == 0) << slot;
    }
    EXPECT_GT(display.top(), tabs->y() + tabs->tabRect(0).bottom());

    click(2);
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_TRUE(pages[2]->isVisible());
    EXPECT_FALSE(pages[0]->isVisible());
    EXPECT_TRUE(tabs->IsCurrentTab(2));
}

// The page's area right under the selected tab is the page's, as everywhere else on it: no block
// of the tab's colour stands over the page's top-left corner.
TEST_F(TabCtrl, NothingOfTheSelectedTabStandsOverThePage)
{
    loadThree();
    tabs->EnableAllTabs();
    for (const int item : { 0, 1 }) {
        tabs->setCurrentIndex(item);
        const QImage image = tabs->grab().toImage();
        const QRect display = tabs->displayRect();
        const QRect tab = tabs->tabRect(item);
        const QColor page(image.pixel(display.center()));
        // Goes down the column under the tab's middle for two tab heights: with a tab 24 high, dy
        // runs 2, 5 and so on to 47.
        for (int dy = 2; dy < 2 * tab.height(); dy += 3)
            EXPECT_EQ(QColor(image.pixel(tab.center().x(), display.top() + dy)), page)
                << "item " << item << ", " << dy << " pixels into the page";
    }
}

TEST_F(TabCtrl, DisabledPagesRefuseClicksButNotTheKeyboard)
{
    loadThree();
    tabs->EnableTab(0);
    tabs->ShowSelectedTab();
    click(1);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->shownSlot(), 0);
    // The arrow key reaches a disabled page and shows it, although the click just before was
    // refused.
    key(Qt::Key_Right);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->shownSlot(), 1);
    EXPECT_TRUE(pages[1]->isVisible());
    click(0);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(TabCtrl, OwnerDrawnTabsInTheirColours)
{
    loadThree();
    tabs->EnableAllTabs();
    tabs->SetDrawMode(2);
    CEnTabCtrl::SetDrawStyle(true, CEnTabCtrl::SelectedLightened | CEnTabCtrl::UnselectedDarkened);
    tabs->setCurrentIndex(1);
    platform::DebugOutputCapture capture;
    const QImage image = tabs->grab().toImage();
    const QColor face = tabs->face();
    const auto sample = [&](int item) {
        const QRect r = tabs->tabRect(item);
        // Three pixels in from the right edge and just below the middle, where the tab's fill is
        // expected and not its label.
        return QColor(image.pixel(r.right() - 3, r.top() + 2 + r.height() / 2));
    };
    EXPECT_EQ(sample(1), CEnTabCtrl::LightenColor(face, 1.4));
    EXPECT_EQ(sample(0), CEnTabCtrl::DarkenColor(face, 0.9));
    EXPECT_EQ(sample(2), CEnTabCtrl::DarkenColor(face, 0.9));
    EXPECT_TRUE(capture.contains("CEnTabCtrl::DrawItem: 1 Selected Enabled "));
    EXPECT_TRUE(capture.contains("CEnTabCtrl::DrawItem: 0 Not Selected Enabled "));

    // The other modes and the gradient paint without failing.
    CEnTabCtrl::SetDrawStyle(true, 0x3F);
    // The capture from above is still open, so the last check covers these paints too.
    for (const int mode : { 0, 1, 2 }) {
        tabs->SetDrawMode(mode);
        EXPECT_FALSE(tabs->grab().isNull());
    }
    EXPECT_FALSE(capture.contains("Exception thrown"));
}

TEST_F(TabCtrl, PagesThatGoAwayAreForgotten)
{
    loadThree();
    tabs->EnableAllTabs();
    delete pages[0];
    // The control must notice the deletion by itself; clearing this entry only keeps the fixture's
    // list from dangling.
    pages[0] = nullptr;
    tabs->ShowSelectedTab();
    EXPECT_EQ(tabs->page(0), nullptr);
    EXPECT_FALSE(tabs->IsTabEnabled(0));
    // Has to pass over the emptied slot without touching the deleted page.
    tabs->EnableAllTabs();
}

} // namespace
