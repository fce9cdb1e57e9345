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

class SentenceDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Numbers are typed in the program's own form here, whatever the user's locale.
        QLocale::setDefault(QLocale::c());
        dlg.SetDataPtr(&data);
        dlg.SetStation(&station);
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    void open(const T_WX0183_ENABLES &user, const T_WX0183_ENABLES &pc,
        const T_WX0183_ENABLES &factory = T_WX0183_ENABLES {})
    {
        dlg.LoadSentences(CSetupFunctionDlg::FactoryRows, &factory);
        dlg.LoadSentences(CSetupFunctionDlg::UserRows, &user);
        dlg.LoadSentences(CSetupFunctionDlg::PcRows, &pc);
        dlg.OnInitDialog();
    }
    CSetupFunctionList *list(int tab) { return dlg.page(tab)->list(); }

    FakeWxData data;
    RecordingStation station;
    platform::ScriptedPrompter prompter;
    CSetupFunctionDlg dlg;
};

TEST_F(SentenceDialog, RowsShownFromTheTablesWithTheirHelp)
{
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
        EXPECT_EQ(list(0)->frequencyEdit(r)->text(), shown[r].rate);
    }
    EXPECT_EQ(display->row(2).text, "\nNo help Available\n\nBandwidth NOT accurate when enabled\n");
    EXPECT_EQ(dlg.page(1)->row(0).index, 50);
    EXPECT_EQ(list(1)->nameLabel(0)->text(), "MWV (R) - Relative Wind Direction/Speed (Front/Bow)");
    EXPECT_TRUE(display->note()->text().startsWith("IMPORTANT NOTE:\nEnabling/Disabling NMEA 0183 "
                                                   "settings on this page will ONLY be effective "
                                                   "when using"));
    EXPECT_TRUE(dlg.page(1)->note()->text().contains(QString::fromUtf8("Nimbrel\u2122 Software")));
    // GGA 82 / 480 + MDA 81 / 720 on 4800 baud.
    EXPECT_NEAR(display->GetBandwidth(), 28.333, 0.001);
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

TEST_F(SentenceDialog, TypedIntervalsReachTheRowsInTenthsAndHundredths)
{
    open(table({ sentence("GGA", true, 10), sentence("MDA", true, 15) }), table({}));
    struct Case
    {
        const char *typed;
        const char *shown;
        int tenths;
    } cases[] = {
        { "7", "0:07.00", 70 },
        { "0:00.05", "0:00.10", 1 }, // raised to the least interval
        { "0:30.00", "0:25.00", 250 }, // cut to the greatest
        { "1.50", "0:01.50", 15 },
        { "1.5", "0:01.00", 10 }, // digits after the point are hundredths: 1.05 s
        { "2x.30", "0:02.30", 23 },
    };
    QLineEdit *edit = list(0)->intervalEdit(0);
    for (const Case &c : cases) {
        typeInto(edit, c.typed);
        EXPECT_EQ(edit->text(), c.shown) << c.typed;
        EXPECT_EQ(dlg.page(0)->row(0).record.interval, c.tenths) << c.typed;
        EXPECT_EQ(dlg.page(0)->row(0).record.fineInterval, c.tenths * 10) << c.typed;
    }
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
    CUtility0183::TransmitEnables(&station, &sent);
    ASSERT_EQ(station.sentences.size(), 2u);
    EXPECT_EQ(CUtility0183::recordName(station.sentences[0]), "GGA");
    EXPECT_EQ(station.sentences[0].interval, 30);
    EXPECT_EQ(station.sentences[0].fineInterval, 300);
    EXPECT_EQ(station.sentences[1].interval, 15);
    EXPECT_EQ(station.waits, (std::vector<int> { 500, 500 }));
}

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

    ASSERT_EQ(list(1)->mode(), CSetupFunctionList::Hundredths);
    EXPECT_EQ(list(1)->intervalEdit(0)->text(), "0:00.51");
    typeInto(list(1)->intervalEdit(0), "0:00.55");
    EXPECT_EQ(dlg.page(1)->row(0).record.fineInterval, 55);
    EXPECT_FALSE(dlg.saveButton()->isEnabled()); // same tenth of a second
    typeInto(list(1)->intervalEdit(0), "0:00.61");
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
}

TEST_F(SentenceDialog, SpinStepsTheDigitAtTheCaret)
{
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
        const int hundredths = CSetupFunctionList::ExtractInterval(edit->text());
        EXPECT_EQ(dlg.page(c.tab)->row(0).record.fineInterval, hundredths);
    }
}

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
        { "0:05.5", 505 },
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
    dlg.tabs()->setCurrentIndex(0);
    typeInto(list(0)->intervalEdit(0), "0:00.20");
    dlg.OnOK();
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "BANDWIDTH EXCEEDS 100%");
    EXPECT_EQ(prompter.messageBoxes()[0].buttons, platform::MessageButtons::OkCancel);
    EXPECT_EQ(dlg.tabs()->currentIndex(), 1); // the PC tab is over the limit too
    EXPECT_NE(dlg.page(0), nullptr); // still open
    EXPECT_EQ(dlg.Sentences(CSetupFunctionDlg::UserRows).row[0].record.interval, 1);

    prompter.answer(platform::MessageAnswer::Cancel);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Sentences(CSetupFunctionDlg::UserRows).row[0].record.interval, 2);
}

TEST_F(SentenceDialog, InTheSimulatorSaveSaysSoAndStillCloses)
{
    data.simulating = true;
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
    open(table({ sentence("GGA", false, 30), sentence("XYZ", true, 7) }),
        table({ sentence("GSV", false, 10), sentence("MDA", false, 10) }),
        table({ sentence("GGA", true, 10) }));
    dlg.page(0)->defaultsButton()->click();
    EXPECT_TRUE(list(0)->checkBox(0)->isChecked());
    EXPECT_EQ(list(0)->intervalEdit(0)->text(), "0:01.00");
    EXPECT_EQ(list(0)->intervalEdit(1)->text(), "0:00.70"); // no default: untouched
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
    EXPECT_EQ(dlg.page(0), nullptr);
}

TEST_F(SentenceDialog, EnterAndEscapeInsideTheRowsCloseNothing)
{
    open(table({ sentence("GGA", true, 10) }), table({}));
    dlg.show();
    QLineEdit *edit = list(0)->intervalEdit(0);
    typeInto(edit, "4");
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_NE(dlg.page(0), nullptr);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.Sentences(CSetupFunctionDlg::UserRows).row[0].record.interval, 10);
    dlg.OnCancel();
}

TEST_F(SentenceDialog, NmeaTwoThousandPagesEstimateAtItsRate)
{
    station.bus = 2;
    open(table({ sentence("GSV", true, 1) }), table({}));
    EXPECT_EQ(dlg.page(0)->baudRate(), 250000);
    EXPECT_NEAR(dlg.page(0)->GetBandwidth(), 210 / 2500.0 * 100, 1e-9);
}

TEST(BandwidthReadout, ColourLimits)
{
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
        EXPECT_EQ(text.text(), c.text);
    }
}

} // namespace
