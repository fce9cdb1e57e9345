/*
 * Runs the PGN dialog against a fake data object and a recording station, and plays the user by
 * typing into edits and clicking arrows. A test first fills the station's role addresses, the help
 * entries and the dialog's input lists, and then calls OnInitDialog, which builds the tabs from
 * them. Edits travel by posted messages into the dialog's working lists, so the tests pump before
 * they look there. OnOK carries the working values back into m_PgnSettings with a modified mark,
 * while OnCancel leaves those lists as they were. The last test uses the program's own station
 * interface instead of the recording one.
 */
#include "app/common/entabctrl.h"
#include "app/common/setuptooltip.h"
#include "app/setup/bandwidthreadout.h"
#include "app/setup/setupfunction2kdev.h"
#include "app/setup/setupfunction2kdlg.h"
#include "app/setup/setupfunction2kpgns.h"
#include "app/setup/spinbutton.h"
#include "app/setup/tests/transmissiontestsupport.h"
#include "platform/prompter.h"
#include "stationif/wxinterface.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace transmissiontest;
using Dlg = CSetupFunction2kDlg;

// Several rounds are run because an edit takes more than one hop: the tab gets a message first and
// then passes the change on to the dialog. A check made before both have been delivered would
// still see the old working value.
void pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Builds one list entry from the values a test cares about. The defaults describe a setting whose
// priority equals its default, so a test that says nothing of priority starts from an unchanged
// one. Intervals are in milliseconds here, though the dialog shows seconds.
T_PGN_SETTING setting(uint32_t pgn, int intervalMs, int priority = 3, int defaultPriority = 3,
    int defaultInterval = 1000, uint8_t subId = 255, uint8_t access = 0x11)
{
    T_PGN_SETTING s;
    s.pgn = pgn;
    s.subId = subId;
    // Both priorities share one byte, the default in the high four bits and the current one in the
    // low four. Priority 5 with default 2 gives 0x25. A current priority above 15 would run into
    // the default's bits.
    s.priority = static_cast<uint8_t>((defaultPriority << 4) | priority);
    s.interval = intervalMs;
    s.defaultInterval = defaultInterval;
    s.access = access;
    return s;
}

// Holds a dialog that is wired up but not yet opened. Each test adds its addresses and lists and
// then calls OnInitDialog itself, since the tabs and rows are built from what is there at that
// moment.
class PgnDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Numbers are typed in the program's own form here, whatever the user's locale.
        QLocale::setDefault(QLocale::c());
        station.bus = 2;
        dlg.SetDataPtr(&data);
        dlg.SetStation(&station);
        help(130306, 12, false, "130306 Wind Data");
        help(130311, 20, false, "130311 Environmental Parameters");
        help(127250, 12, true, "127250 Vessel Heading");
        help(129025, 10, true, "129025 Position, Rapid Update");
    }
    // Files a help entry under the PGN together with its sub-id, so one PGN can have several
    // titles. The weight goes into the bandwidth sum, and the fast mark decides the shortest
    // interval a row accepts. A second call with the same pair replaces the first.
    void help(uint32_t pgn, int weight, bool fast, const char *title, uint8_t subId = 255)
    {
        station.helps[{ pgn, subId }]
            = { weight, fast, title, std::string("PGN ") + std::to_string(pgn) + " help" };
    }
    // Fills the role's list from slot 0 without passing on a count, and leaves the slots behind
    // the last entry untouched. The caller must not give more entries than the role's array holds.
    void give(int role, std::initializer_list<T_PGN_SETTING> list)
    {
        int i = 0;
        for (const T_PGN_SETTING &s : list)
            dlg.m_PgnSettings[role][i++] = s;
    }
    // Roles given the same address are served by one shared tab. 254 stands for a role with no
    // sensor and yields no tab.
    void assign(int role, int address) { station.roleAddress[role] = address; }
    QStringList titles()
    {
        QStringList t;
        for (int i = 0; i < dlg.tabs()->count(); ++i)
            t << dlg.tabs()->tabText(i);
        return t;
    }
    // The default locale belongs to the whole process, so it is put back here for the tests that
    // run afterwards, even when a test ended early on a failed ASSERT.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    // Use it just for a role that has a page of its own with settings. page() gives null for a
    // role served by another role's tab, and the page's list is null when the sensor has no
    // settings.
    CSetupFunction2kPgns *list(int role) { return dlg.page(role)->list(); }

    // The dialog is declared last so that it is destroyed first, while the data and station it
    // holds pointers to still exist.
    FakeWxData data;
    RecordingStation station;
    platform::ScriptedPrompter prompter;
    Dlg dlg;
};

// The tab order is fixed and differs from the role order: in the first case Attitude has the
// lowest address but comes third. In the third case address 20 serves two roles and 30 serves
// three, whose titles are joined by slashes, while Weather and Wind at 16 give the single title
// "Stelvane".
TEST_F(PgnDialog, OneTabPerSensorAddressTitledByItsRoles)
{
    const struct
    {
        int address[8]; // Attitude, Compass, GPS, Depth, Speed, Temp, Weather, Wind
        QStringList titles;
    } cases[] = {
        { { 10, 11, 12, 13, 14, 15, 16, 17 },
            { "Stelvane", "Compass", "Attitude", "GPS", "Wind", "Water Depth", "Water Speed",
                "Water Temp" } },
        { { 16, 16, 16, 254, 254, 254, 16, 16 }, { "Stelvane" } },
        { { 20, 20, 254, 30, 30, 30, 16, 16 },
            { "Stelvane", "Compass/Attitude", "Water Depth/WaterSpeed/WaterTemp" } },
        { { 252, 254, 254, 254, 254, 254, 254, 254 }, {} },
    };
    for (const auto &c : cases) {
        for (int role = 0; role < 8; ++role)
            assign(role, c.address[role]);
        // The same dialog object is opened again for each case, so this also checks that OnCancel
        // leaves no tabs behind to be counted in the next round.
        dlg.OnInitDialog();
        EXPECT_EQ(titles(), c.titles);
        dlg.OnCancel();
    }
}

TEST_F(PgnDialog, EachTabsBandwidthTipNamesItsSensor)
{
    for (int role = 0; role < 8; ++role)
        assign(role, 10 + role);
    // Moving Wind to the GPS address merges these two roles into one tab. The list is given under
    // Wind, yet the page is reached through GPS, the role that owns the shared tab.
    assign(Dlg::Wind, 30);
    assign(Dlg::Gps, 30);
    give(Dlg::Wind, { setting(130306, 100) });
    dlg.OnInitDialog();
    CSetupToolTip *tip = dlg.page(Dlg::Gps)->toolTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->toolCount(), 4);
    EXPECT_EQ(dlg.page(Dlg::Wind), nullptr); // served by the GPS tab
    // Index 3 follows from the tab order: Stelvane, Compass and Attitude come before it.
    EXPECT_EQ(titles().at(3), "GPS/Wind");
    EXPECT_EQ(dlg.toolTip()->toolCount(), 4);
}

// No address is assigned here. The simulation supplies its own, 1 for the first tab's Compass role
// and 2 for the water roles, and OK must be accepted without a single command reaching the
// station.
TEST_F(PgnDialog, SimulationGivesTwoTabsAndSendsNothing)
{
    data.simulating = true;
    dlg.OnInitDialog();
    EXPECT_EQ(titles(), (QStringList { "Stelvane", "Water Depth/WaterSpeed/WaterTemp" }));
    EXPECT_EQ(dlg.roleAddress(Dlg::Compass), 1);
    EXPECT_EQ(dlg.roleAddress(Dlg::WaterTemp), 2);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(station.commands.empty());
}

TEST_F(PgnDialog, RowsSortedOnceEachWithTheirHelp)
{
    assign(Dlg::Weather, 16);
    // Six entries make five rows, because 130306 with sub-id 3 is given twice. Rows go by rising
    // PGN and then by sub-id, so sub-id 3 stands before the plain 130306, whose sub-id is 255.
    give(Dlg::Weather,
        { setting(130311, 2000), setting(130306, 100, 2, 2, 100, 3), setting(130306, 100),
            setting(129025, 250), setting(130306, 100, 2, 2, 100, 3), setting(999999, 500) });
    help(130306, 12, false, "130306 Wind Data (true)", 3);
    dlg.OnInitDialog();
    CSetupFunction2kDev *page = dlg.page(Dlg::Weather);
    ASSERT_NE(page, nullptr);
    // 999999 has no help of its own: the fallback title stands.
    const QStringList expected = { "129025 Position, Rapid Update", "130306 Wind Data (true)",
        "130306 Wind Data", "130311 Environmental Parameters", "999999" };
    ASSERT_EQ(page->rowCount(), expected.size());
    for (int r = 0; r < page->rowCount(); ++r)
        EXPECT_EQ(list(Dlg::Weather)->label(r)->text(), expected[r]);
    // Row 0 is 129025 with 250 ms, shown as 0.25 seconds and as 1000 / 250 = 4.000 in the
    // frequency field.
    EXPECT_EQ(list(Dlg::Weather)->intervalEdit(0)->text(), "0.25");
    EXPECT_EQ(list(Dlg::Weather)->priorityEdit(1)->text(), "2");
    EXPECT_EQ(list(Dlg::Weather)->frequencyEdit(0)->text(), "4.000");
    EXPECT_EQ(dlg.instructions()->text().left(40), "You can modifiy the transmission  of ind");
    // Lookups: exact, then without sub-id, then the fallback.
    EXPECT_EQ(station.helpRequests.back().pgn, 999999u);
    EXPECT_TRUE(station.helpRequests.back().fallback);
}

// Weather and Wind share address 16 and so have one tab, but each keeps its own list. An edit made
// in the Weather rows must therefore reach both lists, or the two roles would leave the dialog
// with different values for one sensor.
TEST_F(PgnDialog, IntervalEditsReachTheListsInMilliseconds)
{
    assign(Dlg::Weather, 16);
    assign(Dlg::Wind, 16);
    assign(Dlg::Compass, 20);
    give(Dlg::Weather, { setting(130306, 100), setting(130311, 2000) });
    give(Dlg::Wind, { setting(130306, 100), setting(130311, 2000) });
    give(Dlg::Compass, { setting(127250, 100) });
    dlg.OnInitDialog();
    typeInto(list(Dlg::Weather)->intervalEdit(1), "0.57");
    pump();
    EXPECT_EQ(list(Dlg::Weather)->intervalEdit(1)->text(), "0.57");
    // The text is in seconds and the list in milliseconds, so 0.57 has to arrive as exactly 570.
    EXPECT_EQ(dlg.workingList(Dlg::Weather)[1].interval, 570);
    typeInto(list(Dlg::Compass)->intervalEdit(0), "1");
    pump();
    dlg.OnOK();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    for (int role : { Dlg::Weather, Dlg::Wind }) {
        // The mark belongs to the single entry: slot 1 was edited and is marked in both lists,
        // while slot 0 stays at 0.
        EXPECT_EQ(dlg.m_PgnSettings[role][1].interval, 570) << role;
        EXPECT_EQ(dlg.m_PgnSettings[role][1].modified, 1) << role;
        EXPECT_EQ(dlg.m_PgnSettings[role][0].modified, 0) << role;
    }
    EXPECT_EQ(dlg.m_PgnSettings[Dlg::Compass][0].interval, 1000);
    EXPECT_EQ(dlg.m_PgnSettings[Dlg::Compass][0].modified, 1);
}

// A fast row takes intervals down to 0.05 seconds and a normal one down to 0.10. Anything shorter
// falls to 0, which switches the PGN off, and is not lifted to the limit: 0.07 stays in the fast
// row but becomes 0.00 in the normal one. The upper end is 60 seconds, and 75 is pulled back to
// it.
TEST_F(PgnDialog, TypedIntervalsAreHeldToTheRowsLimitsOrRefused)
{
    assign(Dlg::Weather, 16);
    give(Dlg::Weather, { setting(127250, 100), setting(130306, 100) }); // fast, normal
    dlg.OnInitDialog();
    // The order of the cases matters. The last two are refused and expect the 60.00 that the case
    // before them left in row 1.
    const struct
    {
        int row;
        const char *typed;
        const char *shown;
        int ms;
    } cases[] = {
        { 1, "1", "1.00", 1000 },
        { 1, "0.03", "0.00", 0 },
        { 1, "0.07", "0.00", 0 },
        { 0, "0.07", "0.07", 70 },
        { 0, "0.03", "0.00", 0 },
        { 1, "75", "60.00", 60000 },
        // A text that is no interval of the field's form is refused: the one before stays.
        { 1, "2.345", "60.00", 60000 },
        { 1, "1a.5", "60.00", 60000 },
    };
    // Held when the editing ends.
    for (const auto &c : cases) {
        QLineEdit *edit = list(Dlg::Weather)->intervalEdit(c.row);
        typeInto(edit, c.typed);
        // Return ends the editing, and it is then that the limits are applied and the text is
        // rewritten with two decimals.
        QTest::keyClick(edit, Qt::Key_Return);
        pump();
        EXPECT_EQ(edit->text(), c.shown) << c.typed;
        EXPECT_EQ(dlg.workingList(Dlg::Weather)[c.row].interval, c.ms) << c.typed;
    }
    // Typing over the whole text keeps the caret after what was typed.
    QLineEdit *edit = list(Dlg::Weather)->intervalEdit(1);
    // With everything selected, the key replaces the whole text. If the field were reformatted at
    // once, the caret could jump and the next digit would land in the wrong place.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_1);
    EXPECT_EQ(edit->text(), "1");
    EXPECT_EQ(edit->cursorPosition(), 1);
}

TEST_F(PgnDialog, DecimalCommaLocale)
{
    // A QLocale made without arguments copies the current default, here the C locale from SetUp,
    // so it must be taken before the default is changed.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    assign(Dlg::Weather, 16);
    give(Dlg::Weather, { setting(130306, 500) });
    dlg.OnInitDialog();
    QLineEdit *edit = list(Dlg::Weather)->intervalEdit(0);
    EXPECT_EQ(edit->text(), "0,50");
    typeInto(edit, "0,75");
    pump();
    EXPECT_EQ(edit->text(), "0,75");
    // The comma is read as the decimal mark, so 0,75 seconds becomes 750 ms.
    EXPECT_EQ(dlg.workingList(Dlg::Weather)[0].interval, 750);
    QLocale::setDefault(before);
}

// The digit to the right of the caret sets the step. In 12.50, caret 1 stands before the 2 and
// adds a whole second, carets 2 and 3 add a tenth, and carets 4 and 5 change the hundredths. The
// row's limits still hold: from 0.00 the first step up jumps to the shortest interval, 0.05 or
// 0.10, and a step below that interval goes to 0.00.
TEST_F(PgnDialog, SpinStepsByTheDigitAtTheCaret)
{
    assign(Dlg::Weather, 16);
    give(Dlg::Weather, { setting(127250, 100), setting(130306, 100) }); // fast, normal
    dlg.OnInitDialog();
    const struct
    {
        int row;
        const char *text;
        int caret;
        int delta;
        const char *expected;
    } cases[] = {
        { 1, "0.00", 4, 1, "0.10" },
        { 0, "0.00", 4, 1, "0.05" },
        { 0, "0.10", 4, -1, "0.09" },
        { 1, "0.10", 4, -1, "0.00" },
        { 0, "0.05", 4, -1, "0.00" },
        { 1, "12.50", 1, 1, "13.50" },
        { 1, "12.50", 2, 1, "12.60" },
        { 1, "12.50", 3, 1, "12.60" },
        { 1, "12.50", 4, 1, "12.51" },
        { 1, "12.50", 5, -1, "12.49" },
        { 1, "0.50", 0, -1, "0.40" },
        { 1, "0.10", 0, -1, "0.00" },
        { 1, "59.90", 1, 1, "60.00" },
    };
    for (const auto &c : cases) {
        QLineEdit *edit = list(Dlg::Weather)->intervalEdit(c.row);
        typeInto(edit, c.text);
        // Typing has moved the caret, so it is placed after the text is in and before the arrow is
        // clicked.
        edit->setCursorPosition(c.caret);
        CSpinButton *spin = list(Dlg::Weather)->intervalSpin(c.row);
        (c.delta > 0 ? spin->upButton() : spin->downButton())->click();
        pump();
        EXPECT_EQ(edit->text(), c.expected) << c.text << " caret " << c.caret;
    }
}

// A lower number is a higher priority, so the down arrow raises it. Going from the default 3 to 2
// asks first, with No as the preset button, while a step back towards the default or beyond it
// does not ask.
TEST_F(PgnDialog, RaisingThePriorityAboveTheDefaultAsks)
{
    assign(Dlg::Weather, 16);
    give(Dlg::Weather, { setting(130306, 100, 3, 3) });
    dlg.OnInitDialog();
    CSetupFunction2kPgns *rows = list(Dlg::Weather);
    QLineEdit *priority = rows->priorityEdit(0);
    EXPECT_TRUE(priority->isReadOnly());

    // The answer is queued before the click, so that it is ready when the box comes up. After a
    // No, both the field and the working list must still hold 3.
    prompter.answer(platform::MessageAnswer::No);
    rows->prioritySpin(0)->downButton()->click();
    pump();
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Verify Priority modification");
    EXPECT_EQ(prompter.messageBoxes()[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(prompter.messageBoxes()[0].defaultButton, platform::MessageDefault::Second);
    EXPECT_EQ(priority->text(), "3");
    EXPECT_EQ(dlg.workingList(Dlg::Weather)[0].currentPriority(), 3);

    prompter.answer(platform::MessageAnswer::Yes);
    rows->prioritySpin(0)->downButton()->click();
    pump();
    EXPECT_EQ(dlg.workingList(Dlg::Weather)[0].currentPriority(), 2);
    EXPECT_EQ(dlg.workingList(Dlg::Weather)[0].modified, 1);
    // Yellow marks a priority raised above its default. The step back to 3 below turns the field
    // white again and clears the modified mark.
    EXPECT_EQ(rows->priorityColour(0), QColor(255, 255, 0));

    rows->prioritySpin(0)->upButton()->click();
    pump();
    EXPECT_EQ(dlg.workingList(Dlg::Weather)[0].currentPriority(), 3);
    EXPECT_EQ(dlg.workingList(Dlg::Weather)[0].modified, 0);
    EXPECT_EQ(rows->priorityColour(0), QColor(Qt::white));

    // The arrows stop at 7; lowering the priority needs no question.
    for (int i = 0; i < 6; ++i)
        rows->prioritySpin(0)->upButton()->click();
    // Six clicks from 3 pass 4, 5 and 6 and reach 7 with the fourth. The last two change nothing,
    // and the count of boxes stays at the two raised before.
    pump();
    EXPECT_EQ(priority->text(), "7");
    EXPECT_EQ(prompter.messageBoxes().size(), 2u);
}

// The read-out writes its percent as every other number on the dialog: in the user's mark.
TEST_F(PgnDialog, BandwidthInTheUsersDecimalMark)
{
    // Kept so that the test can hand back the locale it found, as the German one is set for the
    // whole process.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    assign(Dlg::Weather, 16);
    give(Dlg::Weather, { setting(130306, 100) });
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.page(Dlg::Weather)->percentText()->text(), "0,48%");
    EXPECT_EQ(dlg.percentText()->text(), "0,48%");
    QLocale::setDefault(before);
}

// A page shows its own load and the dialog shows the sum over the tabs. Weather and Compass each
// come to 0.48 percent, since both have weight 12 every 100 ms, which makes 0.96 together. The
// entry with interval 0 is off and adds nothing, and also avoids a division by zero.
TEST_F(PgnDialog, BandwidthOfAllTabsAndOfEachPage)
{
    assign(Dlg::Weather, 16);
    assign(Dlg::Compass, 20);
    give(Dlg::Weather, { setting(130306, 100) }); // 12 / (0.1 x 25000)
    give(Dlg::Compass, { setting(127250, 100), setting(129025, 0) });
    dlg.OnInitDialog();
    EXPECT_NEAR(dlg.page(Dlg::Weather)->bandwidth(), 0.48, 1e-4);
    EXPECT_EQ(dlg.page(Dlg::Weather)->percentText()->text(), "0.48%");
    EXPECT_NEAR(dlg.totalBandwidth(), 0.96, 1e-4);
    EXPECT_EQ(dlg.percentText()->text(), "0.96%");
    EXPECT_EQ(CBandwidthReadout::ShownColour(dlg.bar()), QColor(0, 255, 0));

    // Switching a PGN off leaves it out of the sum, but it is still a change.
    typeInto(list(Dlg::Compass)->intervalEdit(0), "0");
    pump();
    EXPECT_NEAR(dlg.totalBandwidth(), 0.48, 1e-4);
    EXPECT_NEAR(dlg.page(Dlg::Compass)->bandwidth(), 0.0, 1e-9);
    dlg.OnOK();
    EXPECT_EQ(dlg.m_PgnSettings[Dlg::Compass][0].interval, 0);
    EXPECT_EQ(dlg.m_PgnSettings[Dlg::Compass][0].modified, 1);
}

// The button puts the default interval and priority into the rows of its own page and leaves the
// other tabs alone, so Compass keeps its 500 ms. Raising 130306 from priority 5 to its default 2
// asks no question, because it does not go above the default.
TEST_F(PgnDialog, DefaultsOfOnePageComeBackAsEdits)
{
    assign(Dlg::Weather, 16);
    assign(Dlg::Compass, 20);
    give(Dlg::Weather, { setting(130306, 500, 5, 2, 100), setting(130311, 2000, 3, 3, 1000) });
    give(Dlg::Compass, { setting(127250, 500, 3, 2, 100) });
    dlg.OnInitDialog();
    dlg.page(Dlg::Weather)->defaultsButton()->click();
    pump();
    EXPECT_TRUE(prompter.messageBoxes().empty());
    const auto &w = dlg.workingList(Dlg::Weather);
    EXPECT_EQ(w[0].interval, 100);
    EXPECT_EQ(w[0].currentPriority(), 2);
    EXPECT_EQ(w[1].interval, 1000);
    EXPECT_EQ(list(Dlg::Weather)->intervalEdit(0)->text(), "0.10");
    EXPECT_EQ(dlg.workingList(Dlg::Compass)[0].interval, 500);
}

// The mark compares the final value with the one the dialog was opened with, and does not count
// edits. 500 ms changed to 1000 and back to 500 leaves nothing to send.
TEST_F(PgnDialog, EditsSetBackAreNotMarked)
{
    assign(Dlg::Weather, 16);
    give(Dlg::Weather, { setting(130306, 500) });
    dlg.OnInitDialog();
    typeInto(list(Dlg::Weather)->intervalEdit(0), "1");
    pump();
    typeInto(list(Dlg::Weather)->intervalEdit(0), "0.5");
    pump();
    dlg.OnOK();
    EXPECT_EQ(dlg.m_PgnSettings[Dlg::Weather][0].interval, 500);
    EXPECT_EQ(dlg.m_PgnSettings[Dlg::Weather][0].modified, 0);
}

// Edits live in the working lists until OK, so Cancel has nothing to undo in m_PgnSettings.
TEST_F(PgnDialog, CancelLeavesTheInputLists)
{
    assign(Dlg::Weather, 16);
    give(Dlg::Weather, { setting(130306, 500) });
    dlg.OnInitDialog();
    typeInto(list(Dlg::Weather)->intervalEdit(0), "2");
    pump();
    dlg.OnCancel();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.m_PgnSettings[Dlg::Weather][0].interval, 500);
}

// Closing can overtake a change that is still in the queue. One message is pumped so that the
// second hop is pending when the dialog closes, and the full pump afterwards delivers it to a
// dialog whose page is gone. It must then be ignored, not written to the working list.
TEST_F(PgnDialog, AChangeThatOutlivesItsPageIsDropped)
{
    assign(Dlg::Weather, 16);
    give(Dlg::Weather, { setting(130306, 500) });
    dlg.OnInitDialog();
    typeInto(list(Dlg::Weather)->intervalEdit(0), "2");
    ASSERT_TRUE(platform::pumpOneMessage()); // the tab passes the change on to the dialog
    dlg.OnCancel(); // ... which closes before it reads it
    pump();
    EXPECT_EQ(dlg.workingList(Dlg::Weather)[0].interval, 500);
    EXPECT_EQ(dlg.m_PgnSettings[Dlg::Weather][0].interval, 500);
}

// The page stops at 49 rows, but the dialog's total still counts all 50 entries. With weight 10
// once a second, the page shows 490 / 25000 = 1.96 percent and the dialog 500 / 25000 = 2 percent.
TEST_F(PgnDialog, AFullSensorShowsFortyNineRows)
{
    assign(Dlg::Weather, 16);
    for (int i = 0; i < 50; ++i) {
        const uint32_t pgn = 130000 + i;
        dlg.m_PgnSettings[Dlg::Weather][i] = setting(pgn, 1000);
        help(pgn, 10, false, std::to_string(pgn).c_str());
    }
    dlg.OnInitDialog();
    CSetupFunction2kDev *page = dlg.page(Dlg::Weather);
    EXPECT_EQ(page->rowCount(), 49);
    EXPECT_NEAR(page->bandwidth(), 49 * 10 / 25000.0 * 100, 1e-3);
    EXPECT_NEAR(dlg.totalBandwidth(), 50 * 10 / 25000.0 * 100, 1e-3);

    // The rows scroll with the wheel, at least 5 pixels a notch.
    CSetupFunction2kPgns *rows = list(Dlg::Weather);
    ASSERT_GT(rows->scrollRange(), 0);
    dlg.tabs()->setCurrentIndex(0);
    // An angle of -120 is one notch of the wheel towards the user, which scrolls the rows down.
    // The step is a twentieth of the scroll range, with 5 pixels as the least.
    QWheelEvent wheel(QPointF(5, 5), rows->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rows, &wheel);
    EXPECT_EQ(rows->scrollPos(), std::max(rows->scrollRange() / 20, 5));
}

// Both tabs get the same long list, so that either of them could scroll. A list too short to
// scroll would hide an event sent to the wrong tab.
TEST_F(PgnDialog, OnlyTheShownTabScrolls)
{
    assign(Dlg::Weather, 16);
    assign(Dlg::Compass, 20);
    for (int role : { Dlg::Weather, Dlg::Compass })
        for (int i = 0; i < 50; ++i) {
            const uint32_t pgn = 130000 + i;
            dlg.m_PgnSettings[role][i] = setting(pgn, 1000);
            help(pgn, 10, false, std::to_string(pgn).c_str());
        }
    dlg.OnInitDialog();
    CSetupFunction2kPgns *weather = list(Dlg::Weather);
    CSetupFunction2kPgns *compass = list(Dlg::Compass);
    ASSERT_GT(weather->scrollRange(), 0);
    ASSERT_GT(compass->scrollRange(), 0);

    // A notch and a drag from a list move the list of the tab shown, not the other one.
    for (int tab : { 0, 1 }) {
        dlg.tabs()->setCurrentIndex(tab);
        // The positions are taken anew in each round, because the list moved in the first round
        // keeps its place in the second.
        const int weatherBefore = weather->scrollPos();
        const int compassBefore = compass->scrollPos();
        EXPECT_TRUE(dlg.ScrollMouse(0, -120, {}));
        dlg.ScrollVDrag(0, 10, nullptr);
        const bool weatherMoved = weather->scrollPos() != weatherBefore;
        const bool compassMoved = compass->scrollPos() != compassBefore;
        // Comparing the two flags for inequality demands that exactly one list moved. Together
        // with the final check that both are off zero, it shows that each list had its turn.
        EXPECT_NE(weatherMoved, compassMoved) << "tab " << tab;
    }
    // Each tab in turn: both lists have moved once.
    EXPECT_GT(weather->scrollPos(), 0);
    EXPECT_GT(compass->scrollPos(), 0);
    dlg.OnCancel();
}

// The sensor still gets its tab, but with the message in place of rows, so the page has no list at
// all and the button for the defaults is hidden.
TEST_F(PgnDialog, ASensorWithoutSettingsShowsOnlyTheMessage)
{
    assign(Dlg::Weather, 16);
    assign(Dlg::Compass, 20);
    give(Dlg::Compass, { setting(127250, 100) });
    dlg.OnInitDialog();
    // isVisible() is false for a child of a window that is not shown, so the dialog has to be on
    // screen before visibility can be checked.
    dlg.show();
    CSetupFunction2kDev *page = dlg.page(Dlg::Weather);
    EXPECT_TRUE(page->notSupported()->isVisible());
    EXPECT_TRUE(page->notSupported()->text().startsWith(
        "Functionality required to display current PGN settings not supported."));
    EXPECT_FALSE(page->defaultsButton()->isVisible());
    EXPECT_EQ(page->list(), nullptr);

    // A short list does not scroll.
    dlg.tabs()->setCurrentIndex(1);
    CSetupFunction2kPgns *rows = list(Dlg::Compass);
    EXPECT_EQ(rows->scrollRange(), 0);
    // The list is asked to scroll directly, past the dialog's choice of tab. With a range of 0 the
    // position has to stay at 0 despite the least step of 5 pixels.
    rows->MouseScroll(0, -120, {});
    EXPECT_EQ(rows->scrollPos(), 0);
    dlg.OnCancel();
}

} // namespace

namespace {

// The dialogs over the program's own station interface object, before it has a bus.
class InterfaceData : public transmissiontest::FakeWxData
{
public:
    // The dialog is handed the interface through its data object here, as the test does not call
    // SetStation. The interface is a member, so it lives as long as the data.
    CWxInterface *GetInterface() override { return &wx; }
    CWxInterface wx;
};

// Without a bus all eight roles report 254, so the dialog opens with no tabs and must still cope
// with OK. The input lists stay empty, with PGN 0 in the first slot.
TEST(PgnDialogOverTheStationInterface, NoSensorsNoTabs)
{
    InterfaceData data;
    platform::ScriptedPrompter prompter;
    CSetupFunction2kDlg dlg;
    dlg.SetDataPtr(&data);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.tabs()->count(), 0);
    for (int role = 0; role < 8; ++role)
        EXPECT_EQ(dlg.roleAddress(role), 254);
    // This test sets no locale of its own, so the expected text is put together with the decimal
    // mark of the current default: "0.00%" or "0,00%".
    EXPECT_EQ(dlg.percentText()->text(), QLocale().decimalPoint().prepend('0') + "00%");
    EXPECT_EQ(CBandwidthReadout::ShownColour(dlg.bar()), QColor(0, 255, 0));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_PgnSettings[0][0].pgn, 0u);
}

} // namespace
