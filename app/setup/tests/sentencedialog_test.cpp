/*
 * Drives the sentence set-up dialog through its own widgets, with keys, clicks and wheel events,
 * and checks what the rows show, what they hold and what is written back. Every fixture test calls
 * open with its tables and then works on tab 0 for the user rows or tab 1 for the PC rows. A
 * finished edit changes page(tab)->row(r).record at once, while Sentences keeps the loaded values
 * until OnOK goes through. In a record, interval counts tenths of a second and fineInterval
 * hundredths. Answers for the prompter are queued before the OnOK that asks. The interval parser
 * and the bandwidth readout are also tested without a dialog.
 */
#include "app/common/entabctrl.h"
#include "app/common/setuptooltip.h"
#include "app/common/windowmessages.h"
#include "app/setup/bandwidthreadout.h"
#include "app/setup/setupfunctiondev.h"
#include "app/setup/setupfunctiondlg.h"
#include "app/setup/setupfunctionlist.h"
#include "app/setup/spinbutton.h"
#include "app/setup/tests/transmissiontestsupport.h"
#include "platform/prompter.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using namespace transmissiontest;

// Members are destroyed in reverse order, so dlg, declared last, goes before the data and station
// whose addresses SetUp gives it. Keep it last when adding members.
class SentenceDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Numbers are typed in the program's own form here, whatever the user's locale.
        QLocale::setDefault(QLocale::c());
        // Only addresses are handed over here, so a test can still change data.simulating or
        // station.bus afterwards, as long as it does so before open.
        dlg.SetDataPtr(&data);
        dlg.SetStation(&station);
    }
    // The default locale belongs to the whole process and would leak into later tests. gtest runs
    // TearDown even when a failed ASSERT leaves the test body early, so the reset belongs here and
    // not at the end of each test.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    // Loads all three tables and only then runs OnInitDialog, so the pages start from complete
    // data. Callers mostly pass temporaries, whose addresses are good only until the statement
    // that calls open ends. Leaving out factory means an empty factory table, the case where the
    // display tab has no defaults to offer.
    void open(const T_WX0183_ENABLES &user, const T_WX0183_ENABLES &pc,
        const T_WX0183_ENABLES &factory = T_WX0183_ENABLES {})
    {
        dlg.LoadSentences(CSetupFunctionDlg::FactoryRows, &factory);
        dlg.LoadSentences(CSetupFunctionDlg::UserRows, &user);
        dlg.LoadSentences(CSetupFunctionDlg::PcRows, &pc);
        dlg.OnInitDialog();
    }
    // Valid only while the dialog is open: page(0) is null once OnCancel has run, and the result
    // of page is dereferenced here without a check. Tests that close the dialog read Sentences
    // afterwards instead.
    CSetupFunctionList *list(int tab) { return dlg.page(tab)->list(); }

    FakeWxData data;
    RecordingStation station;
    platform::ScriptedPrompter prompter;
    CSetupFunctionDlg dlg;
};

TEST_F(SentenceDialog, RowsShownFromTheTablesWithTheirHelp)
{
    // The five user rows cover a known name, a slower known name, a name without help (QQQ), the
    // empty name that ends the table, and a row behind it that must not appear. The PC name is in
    // lower case to show that the help lookup ignores case.
    open(table({ sentence("GGA", true, 10), sentence("MDA", true, 15), sentence("QQQ", false, 20),
             sentence("", true, 10), sentence("RMC", true, 10) }),
        table({ sentence("mwvr", true, 5) }));
    ASSERT_NE(dlg.page(0), nullptr);
    ASSERT_NE(dlg.page(1), nullptr);
    EXPECT_EQ(dlg.tabs()->tabText(0), "NMEA 0183 Display Settings");
    EXPECT_EQ(dlg.tabs()->tabText(1), "PC Settings");
    EXPECT_EQ(dlg.windowTitle(), "Enable/Disable Functionality");
    EXPECT_TRUE(dlg.instructions()->text().startsWith(
        "You can enable or disable the Tolvek instrument transmission  of individual"));
    // Nothing has been edited yet, so there is nothing to save.
    EXPECT_FALSE(dlg.saveButton()->isEnabled());

    // The rows stop at the first empty name.
    CSetupFunctionDev *display = dlg.page(0);
    ASSERT_EQ(display->rowCount(), 3);
    struct Shown
    {
        const char *title;
        int length;
        bool ticked;
        const char *interval;
        const char *rate;
    } shown[] = {
        { "GGA - GPS Fix", 82, true, "0:01.00", "1.000" },
        { "MDA - Meteorological Composite/True Wind (North)", 81, true, "0:01.50", "0.667" },
        { "QQQ", 10, false, "0:02.00", "0.000" },
    };
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(list(0)->nameLabel(r)->text(), shown[r].title);
        EXPECT_EQ(display->row(r).typicalLength, shown[r].length);
        EXPECT_EQ(display->row(r).index, r);
        EXPECT_EQ(list(0)->checkBox(r)->isChecked(), shown[r].ticked);
        EXPECT_EQ(list(0)->intervalEdit(r)->isEnabled(), shown[r].ticked);
        EXPECT_EQ(list(0)->intervalEdit(r)->text(), shown[r].interval);
        // The rate is one divided by the interval in seconds, so MDA at 1.5 s gives 0.667. An
        // unticked row shows 0.000 whatever its interval, as QQQ does with 2 s.
        EXPECT_EQ(list(0)->frequencyEdit(r)->text(), shown[r].rate);
    }
    // A name without help still gets a row: its title is the bare name, its length is taken as 10
    // characters, and this text warns that the bandwidth figure is then only rough.
    EXPECT_EQ(display->row(2).text, "\nNo help Available\n\nBandwidth NOT accurate when enabled\n");
    // PC rows are numbered from 50 and display rows from 0, so an index alone tells which tab a
    // row belongs to as long as the first tab has no more than 50 rows.
    EXPECT_EQ(dlg.page(1)->row(0).index, 50);
    EXPECT_EQ(list(1)->nameLabel(0)->text(), "MWV (R) - Relative Wind Direction/Speed (Front/Bow)");
    EXPECT_TRUE(display->note()->text().startsWith("IMPORTANT NOTE:\nEnabling/Disabling NMEA 0183 "
                                                   "settings on this page will ONLY be effective "
                                                   "when using"));
    EXPECT_TRUE(dlg.page(1)->note()->text().contains(QString::fromUtf8("Nimbrel\u2122 Software")));
    // GGA 82 / 480 + MDA 81 / 720 on 4800 baud.
    EXPECT_NEAR(display->GetBandwidth(), 28.333, 0.001);
    // The text keeps two decimals, while the bar takes whole percents only: 28.333 becomes 28.33%
    // and 28.
    EXPECT_EQ(display->percentText()->text(), "28.33%");
    EXPECT_EQ(display->bar()->value(), 28);
    EXPECT_EQ(CBandwidthReadout::ShownColour(display->bar()), QColor(0, 255, 0));

    // Tips: one per row and the two columns in the list; bandwidth, interval and Defaults on the
    // page; Cancel and Save on the dialog.
    EXPECT_EQ(list(0)->toolTip()->toolCount(), 3 + 2);
    EXPECT_EQ(display->toolTip()->toolCount(), 3);
    EXPECT_EQ(dlg.toolTip()->toolCount(), 2);
    EXPECT_EQ(list(0)->helpTexts().at(0), display->row(0).text);

    // Replies relayed while the dialog is open are answered with 0.
    EXPECT_EQ(dlg.Handle().send(WM_ENABLE_MSG, 1, 0), 0);
}

// What a person types into an interval, key by key, and what the row then holds: the edit takes
// what can be an interval and refuses any other key, and shows the interval in full form, within
// its limits, once the editing ends (Return here).
TEST_F(SentenceDialog, KeysTypedIntoAnIntervalAreTheIntervalTaken)
{
    // The last two arguments give the RMC row a fine interval and put it in force, which makes the
    // PC tab work in hundredths. The GGA row has none, so tab 0 works in tenths. The cases below
    // need one tab of each kind.
    open(table({ sentence("GGA", true, 10) }), table({ sentence("RMC", true, 100, 100, true) }));
    // Where the caret stands in "0:01.00" before the keys: all selected, at the end, after "1".
    enum Start { All, End, AfterSeconds };
    // In "0:01.00" the caret position after the seconds is 4 and the end is 7. The expected
    // interval in tenths is not listed, as it follows from hundredths by integer division: 755
    // gives 75, and the least fine interval, 1, gives 0.
    struct Case
    {
        int tab; // 0 in tenths, 1 in hundredths
        Start start;
        const char *keys; // '\b' is Backspace
        const char *shown;
        int hundredths;
    } cases[] = {
        { 0, All, "7.5", "0:07.50", 750 },
        { 0, All, "7", "0:07.00", 700 },
        { 0, All, "1.50", "0:01.50", 150 },
        { 0, All, "12", "0:12.00", 1200 },
        { 0, All, ".", "0:01.00", 100 }, // no interval: the one before stays
        { 0, All, "\b", "0:01.00", 100 },
        { 0, End, "\b\b5", "0:01.50", 150 }, // Backspace deletes
        { 0, AfterSeconds, "\b7", "0:07.00", 700 },
        { 0, All, "0.05", "0:00.10", 10 }, // no hundredths here; raised to the least
        { 0, All, "30", "0:25.00", 2500 }, // held at the greatest
        { 0, All, "1:5", "0:25.00", 2500 },
        { 0, All, "2x.30", "0:02.30", 230 }, // the letter is refused
        { 0, All, "abc", "0:01.00", 100 },
        { 0, End, "5", "0:01.00", 100 }, // a third decimal is refused
        { 1, All, "7.55", "0:07.55", 755 },
        { 1, All, "2:05.5", "2:05.50", 12550 },
        { 1, All, "0", "0:00.01", 1 },
        { 1, All, "1.234", "0:01.23", 123 },
    };
    for (const Case &c : cases) {
        QLineEdit *edit = list(c.tab)->intervalEdit(0);
        // Each case starts again from one second, so a refused entry can be told from a value left
        // over: after "12" has put 1200 in the row, the "." case must bring back 100.
        edit->setText(QStringLiteral("0:01.00"));
        edit->setFocus();
        if (c.start == All)
            edit->selectAll();
        else
            edit->setCursorPosition(c.start == End ? 7 : 4);
        for (const char *k = c.keys; *k; ++k) {
            if (*k == '\b')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else
                QTest::keyClick(edit, *k);
        }
        // Limits and full form are applied only when editing ends. Until then the edit may hold
        // unfinished text such as "1:5", which is 65 s and is held at 25 s on tab 0 once Return is
        // pressed.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text().toStdString(), c.shown) << c.keys;
        EXPECT_EQ(dlg.page(c.tab)->row(0).record.fineInterval, c.hundredths) << c.keys;
        EXPECT_EQ(dlg.page(c.tab)->row(0).record.interval, c.hundredths / 10) << c.keys;
    }
}

// Where the user's decimal mark is a comma, the point most people type for a fraction is that
// comma, never dropped (which would make 2.5 s a 25 s interval).
TEST_F(SentenceDialog, UnderADecimalCommaATypedPointIsTheComma)
{
    open(table({ sentence("GGA", true, 10) }), table({ sentence("RMC", true, 100, 100, true) }));
    // A default-constructed QLocale takes the default in force at that moment, here the C locale
    // from SetUp, so this must come before the switch to German.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct
    {
        int tab;
        const char *keys;
        const char *shown;
        int hundredths;
    } cases[] = {
        { 0, "2.5", "0:02,50", 250 },
        { 0, "2,5", "0:02,50", 250 },
        { 1, "1:05.25", "1:05,25", 6525 },
    };
    for (const auto &c : cases) {
        QLineEdit *edit = list(c.tab)->intervalEdit(0);
        edit->setText(QStringLiteral("0:01,00"));
        edit->setFocus();
        edit->selectAll();
        // The typed point has to be turned into a comma key by key. For "1:05.25" the edit shows
        // "1:05,25", which is 60 + 5.25 s, or 6525 hundredths.
        QTest::keyClicks(edit, QString::fromLatin1(c.keys));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text().toStdString(), c.shown) << c.keys;
        EXPECT_EQ(dlg.page(c.tab)->row(0).record.fineInterval, c.hundredths) << c.keys;
    }
    QLocale::setDefault(before);
}

TEST_F(SentenceDialog, TypedIntervalReachesTheSensorInTenths)
{
    open(table({ sentence("GGA", true, 10), sentence("MDA", true, 15) }), table({}));
    QLineEdit *edit = list(0)->intervalEdit(0);
    // A bare "3" means three seconds: 300 in fineInterval and 30 in interval, the two values
    // checked on the sent record below.
    typeInto(edit, "3");
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(prompter.messageBoxes().empty());

    // The hardware page sends the user rows as they came back, in tenths.
    const SENTENCE_ROWS &user = dlg.Sentences(CSetupFunctionDlg::UserRows);
    T_WX0183_ENABLES sent;
    for (int i = 0; i < user.count; ++i)
        sent.record[sent.count++] = user.row[i].record;
    // Sends one record after another and waits 500 after each, the last one included, hence two
    // waits for two sentences. MDA was not edited and goes out with its loaded 15.
    CUtility0183::TransmitEnables(&station, &sent);
    ASSERT_EQ(station.sentences.size(), 2u);
    EXPECT_EQ(CUtility0183::recordName(station.sentences[0]), "GGA");
    EXPECT_EQ(station.sentences[0].interval, 30);
    EXPECT_EQ(station.sentences[0].fineInterval, 300);
    EXPECT_EQ(station.sentences[1].interval, 15);
    EXPECT_EQ(station.waits, (std::vector<int> { 500, 500 }));
}

// Save follows a comparison with the loaded rows, not the fact that something was touched, so
// ticking a box off and on again disables it once more.
TEST_F(SentenceDialog, UndoneEditsLeaveSaveDisabled)
{
    open(table({ sentence("GGA", true, 10) }),
        table({ sentence("RMC", true, 5, 51, true) })); // the fine interval is in force
    QCheckBox *box = list(0)->checkBox(0);
    box->click();
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
    EXPECT_FALSE(list(0)->intervalEdit(0)->isEnabled());
    box->click();
    EXPECT_FALSE(dlg.saveButton()->isEnabled());

    // The typed values below differ only in hundredths, so they mean something only if the list
    // really is in this mode.
    ASSERT_EQ(list(1)->mode(), CSetupFunctionList::Hundredths);
    EXPECT_EQ(list(1)->intervalEdit(0)->text(), "0:00.51");
    // The comparison is made in tenths: 55 / 10 is 5, the same as the loaded interval, so Save
    // stays disabled although the row now holds 55. With 61 the tenth becomes 6 and Save is
    // enabled.
    typeInto(list(1)->intervalEdit(0), "0:00.55");
    EXPECT_EQ(dlg.page(1)->row(0).record.fineInterval, 55);
    EXPECT_FALSE(dlg.saveButton()->isEnabled()); // same tenth of a second
    typeInto(list(1)->intervalEdit(0), "0:00.61");
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
}

TEST_F(SentenceDialog, SpinStepsTheDigitAtTheCaret)
{
    // The step depends on the caret, the value and the mode. Right after the colon, 15 s steps by
    // 10 s but 1 s by only 1 s; at the end of the text the step is 0.05 s in hundredths mode and
    // 0.1 s in tenths mode. A selection from 0 to 2 steps the minute.
    open(table({ sentence("GGA", true, 10) }), table({ sentence("RMC", true, 100, 100, true) }));
    struct Case
    {
        int tab;
        const char *text;
        int start;
        int end;
        int delta;
        const char *expected;
    } cases[] = {
        { 1, "0:01.00", 7, 7, 1, "0:01.05" }, // hundredths mode, caret at the end
        { 1, "0:15.00", 2, 2, 1, "0:25.00" }, // caret after ':'
        { 1, "0:01.00", 2, 2, 1, "0:02.00" }, // ... a smaller step for a small value
        { 1, "0:01.00", 0, 2, 1, "1:01.00" }, // a selection over ':'
        { 0, "0:00.20", 7, 7, -1, "0:00.10" }, // tenths mode
        { 0, "0:00.10", 7, 7, -1, "0:00.10" }, // stays at the least
        { 0, "0:24.00", 3, 3, 1, "0:25.00" }, // never above the greatest
        { 0, "0:01.00", 5, 5, 1, "0:01.10" },
    };
    for (const Case &c : cases) {
        QLineEdit *edit = list(c.tab)->intervalEdit(0);
        typeInto(edit, c.text);
        // The caret positions in the table count characters of the full form, so the text must
        // stand exactly as listed before the caret is placed.
        ASSERT_EQ(edit->text(), c.text);
        if (c.start == c.end)
            edit->setCursorPosition(c.start);
        else
            edit->setSelection(c.start, c.end - c.start);
        if (c.delta > 0)
            list(c.tab)->spinButton(0)->upButton()->click();
        else
            list(c.tab)->spinButton(0)->downButton()->click();
        EXPECT_EQ(edit->text(), c.expected) << c.text << " " << c.start << ".." << c.end;
        // Reading the text back proves that a spin click updates the row's record as well as the
        // edit.
        const int hundredths = CSetupFunctionList::ExtractInterval(edit->text());
        EXPECT_EQ(dlg.page(c.tab)->row(0).record.fineInterval, hundredths);
    }
}

// Runs without the fixture, so it sets and restores the locale itself; the decimal mark depends on
// it. Text after a colon is seconds, so "1:5" is 65 s, a lone number is seconds too, and decimals
// beyond the second are cut, not rounded: 1.239 gives 123.
TEST(SentenceInterval, ExtractReadsMinutesSecondsAndHundredths)
{
    QLocale::setDefault(QLocale::c());
    const struct
    {
        const char *text;
        int hundredths;
    } cases[] = {
        { "0:07.00", 700 },
        { "1:5", 6500 },
        { "0:05.5", 550 }, // a decimal fraction: 5.5 s
        { "0:05.05", 505 },
        { "7.5", 750 },
        { "0:01.239", 123 },
        { "12", 1200 },
        { "2:", 12000 },
        { "", 0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CSetupFunctionList::ExtractInterval(c.text), c.hundredths) << c.text;
    QLocale::setDefault(QLocale::system());
}

TEST_F(SentenceDialog, ListsOfBothTabsScrollTogether)
{
    T_WX0183_ENABLES many;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "S" + std::to_string(i);
        many.record[many.count++] = sentence(name.c_str(), i % 2 == 0, 10);
    }
    open(many, many);
    CSetupFunctionList *a = list(0);
    CSetupFunctionList *b = list(1);
    // The moves below add up to a line, a page and 20 pixels; with too short a range the positions
    // would stop at the end and the sums would not hold.
    ASSERT_GT(a->scrollRange(), 100);

    // Wheel towards the user over the first list: both move a line down.
    QWheelEvent wheel(QPointF(5, 5), a->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(a, &wheel);
    EXPECT_EQ(a->scrollPos(), a->lineStep());
    EXPECT_EQ(b->scrollPos(), a->lineStep());

    // The second list's scroll bar: a page down.
    const int before = b->scrollPos();
    b->scrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(b->scrollPos(), before + b->pageStep());
    EXPECT_EQ(a->scrollPos(), b->scrollPos());

    // Dragging the first list up scrolls both down.
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(300, 200));
    // The content follows the pointer: from y 200 to y 180 is 20 pixels up, so the scroll position
    // grows by 20.
    QTest::mouseMove(a, QPoint(300, 180));
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(300, 180));
    EXPECT_EQ(a->scrollPos(), before + b->pageStep() + 20);
    EXPECT_EQ(b->scrollPos(), a->scrollPos());
}

TEST_F(SentenceDialog, BandwidthAboveOneHundredPercentAsks)
{
    // GSV (210 characters) ten times a second on 4800 baud: 437.5 %.
    open(table({ sentence("GSV", true, 1) }), table({ sentence("GSV", true, 1) }));
    EXPECT_EQ(CBandwidthReadout::ShownColour(dlg.page(0)->bar()), QColor(255, 0, 0));
    EXPECT_EQ(dlg.page(0)->bar()->value(), 100);
    EXPECT_EQ(dlg.page(0)->percentText()->text(), "437.50%");
    prompter.answer(platform::MessageAnswer::Ok);
    // Starts from the first tab, so that finding the second one current after OnOK shows that OnOK
    // itself switched tabs.
    dlg.tabs()->setCurrentIndex(0);
    // At 0.2 s the sentence still takes 218.75 %, so both tabs are over the limit, yet only one
    // question is asked for the two.
    typeInto(list(0)->intervalEdit(0), "0:00.20");
    dlg.OnOK();
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "BANDWIDTH EXCEEDS 100%");
    EXPECT_EQ(prompter.messageBoxes()[0].buttons, platform::MessageButtons::OkCancel);
    EXPECT_EQ(dlg.tabs()->currentIndex(), 1); // the PC tab is over the limit too
    EXPECT_NE(dlg.page(0), nullptr); // still open
    EXPECT_EQ(dlg.Sentences(CSetupFunctionDlg::UserRows).row[0].record.interval, 1);

    // Ok went back to the dialog and left the stored interval at 1. Cancel does the opposite of
    // what its name suggests: it declines the return, and the save goes through with 2.
    prompter.answer(platform::MessageAnswer::Cancel);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Sentences(CSetupFunctionDlg::UserRows).row[0].record.interval, 2);
}

TEST_F(SentenceDialog, InTheSimulatorSaveSaysSoAndStillCloses)
{
    data.simulating = true;
    // No row is edited and the load is low, so the simulator notice is the only message box that
    // can be expected.
    open(table({ sentence("GGA", true, 10) }), table({}));
    prompter.answer(platform::MessageAnswer::Ok);
    dlg.OnOK();
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].text,
        "Currently running in simulator mode\n\n  Preference will NOT be saved");
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Simulating");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(SentenceDialog, DefaultsComeFromTheFactoryRowsAndThePcTable)
{
    // Both rows differ from the factory table, but only GGA has an entry there, so XYZ must come
    // through the Defaults button unchanged.
    open(table({ sentence("GGA", false, 30), sentence("XYZ", true, 7) }),
        table({ sentence("GSV", false, 10), sentence("MDA", false, 10) }),
        table({ sentence("GGA", true, 10) }));
    dlg.page(0)->defaultsButton()->click();
    EXPECT_TRUE(list(0)->checkBox(0)->isChecked());
    EXPECT_EQ(list(0)->intervalEdit(0)->text(), "0:01.00");
    EXPECT_EQ(list(0)->intervalEdit(1)->text(), "0:00.70"); // no default: untouched
    // The PC tab takes its defaults from the built-in PC table, not from a loaded one: 45 tenths
    // for GSV and 15 for MDA, both enabled.
    dlg.page(1)->defaultsButton()->click();
    EXPECT_EQ(list(1)->intervalEdit(0)->text(), "0:04.50");
    EXPECT_EQ(list(1)->intervalEdit(1)->text(), "0:01.50");
    EXPECT_TRUE(list(1)->checkBox(1)->isChecked());
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
    dlg.OnOK();
    const SENTENCE_ROWS &pc = dlg.Sentences(CSetupFunctionDlg::PcRows);
    EXPECT_EQ(pc.row[0].record.interval, 45);
    EXPECT_NE(pc.row[0].record.flags & EN_SENTENCE_T::Enabled, 0u);
    EXPECT_EQ(pc.row[1].record.interval, 15);
}

TEST_F(SentenceDialog, WithoutFactoryRowsTheDisplayDefaultsChangeNothing)
{
    // With no factory table given, no display row has a default, so the button changes nothing and
    // Save stays disabled.
    open(table({ sentence("GGA", false, 30) }), table({}));
    dlg.page(0)->defaultsButton()->click();
    EXPECT_FALSE(list(0)->checkBox(0)->isChecked());
    EXPECT_EQ(list(0)->intervalEdit(0)->text(), "0:03.00");
    EXPECT_FALSE(dlg.saveButton()->isEnabled());
}

TEST_F(SentenceDialog, MorePcRowsThanUserRowsAllWrittenBack)
{
    open(table({ sentence("GGA", true, 10) }),
        table({ sentence("GGA", true, 10), sentence("RMC", true, 10), sentence("ZDA", true, 10) }));
    // The third PC row has no partner on the display tab. It must be written back all the same,
    // and the edit must not land in a user row.
    typeInto(list(1)->intervalEdit(2), "4");
    dlg.OnOK();
    EXPECT_EQ(dlg.Sentences(CSetupFunctionDlg::PcRows).row[2].record.interval, 40);
    EXPECT_EQ(dlg.Sentences(CSetupFunctionDlg::UserRows).row[0].record.interval, 10);
}

TEST_F(SentenceDialog, CancelKeepsTheLoadedRows)
{
    open(table({ sentence("GGA", true, 10) }), table({}));
    typeInto(list(0)->intervalEdit(0), "5");
    dlg.OnCancel();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.Sentences(CSetupFunctionDlg::UserRows).row[0].record.interval, 10);
    // Closing also takes the pages away, so page and list can no longer be used from here on.
    EXPECT_EQ(dlg.page(0), nullptr);
}

TEST_F(SentenceDialog, EnterAndEscapeInsideTheRowsCloseNothing)
{
    open(table({ sentence("GGA", true, 10) }), table({}));
    dlg.show();
    QLineEdit *edit = list(0)->intervalEdit(0);
    typeInto(edit, "4");
    // A dialog normally closes on Escape and presses its default button on Return. Here both keys
    // must stop at the edit; the stored 10 shows that no save took place either.
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_NE(dlg.page(0), nullptr);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.Sentences(CSetupFunctionDlg::UserRows).row[0].record.interval, 10);
    dlg.OnCancel();
}

TEST_F(SentenceDialog, NmeaTwoThousandPagesEstimateAtItsRate)
{
    // Has to be set before open, as the pages get their baud rate while the dialog is being set
    // up.
    station.bus = 2;
    open(table({ sentence("GSV", true, 1) }), table({}));
    EXPECT_EQ(dlg.page(0)->baudRate(), 250000);
    // At ten bits a character, 250000 baud carries 25000 characters a second; 210 characters ten
    // times a second make 2100, or 8.4 %.
    EXPECT_NEAR(dlg.page(0)->GetBandwidth(), 210 / 2500.0 * 100, 1e-9);
}

TEST(BandwidthReadout, ColourLimits)
{
    // Rows sit on both sides of each limit: 95 is already yellow, 105 is still yellow, and only
    // more than that is red. The bar cuts 94.99 to 94 and stops at 100, while the text shows the
    // true figure.
    const struct
    {
        double percent;
        QColor colour;
        int bar;
        const char *text;
    } cases[] = {
        { 0.0, QColor(0, 255, 0), 0, "0.00%" },
        { 94.99, QColor(0, 255, 0), 94, "94.99%" },
        { 95.0, QColor(255, 255, 0), 95, "95.00%" },
        { 105.0, QColor(255, 255, 0), 100, "105.00%" },
        { 105.01, QColor(255, 0, 0), 100, "105.01%" },
        { 250.0, QColor(255, 0, 0), 100, "250.00%" },
    };
    QLabel text;
    QProgressBar bar;
    CBandwidthReadout::SetUp(&bar);
    for (const auto &c : cases) {
        CBandwidthReadout::Show(&text, &bar, c.percent);
        EXPECT_EQ(CBandwidthReadout::ShownColour(&bar), c.colour) << c.percent;
        EXPECT_EQ(bar.value(), c.bar) << c.percent;
        // In the user's decimal mark, as every number on the dialogs.
        EXPECT_EQ(text.text(),
            QString::fromLatin1(c.text).replace(QLatin1Char('.'), QLocale().decimalPoint()));
    }
}

} // namespace
