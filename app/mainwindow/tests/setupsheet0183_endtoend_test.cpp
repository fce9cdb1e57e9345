// The setup sheet of the main window on the NMEA 0183 instrument emulator, over the real station
// interface and station library: each dialog of the sheet that asks the instrument something
// gets its answer through the program's own path, a value saved is read back, and a question
// the instrument leaves unanswered is told to the person.
#include "app/common/utility0183.h"
#include "app/mainwindow/alarmdlg.h"
#include "app/setup/calcompassdlg.h"
#include "app/setup/setupaltitudedlg.h"
#include "app/setup/setupdampingdlg.h"
#include "app/setup/setupdlg.h"
#include "app/setup/setupflashdlg.h"
#include "app/setup/setupfunctiondev.h"
#include "app/setup/setupfunctiondlg.h"
#include "app/setup/setupfunctionlist.h"
#include "app/setup/setupgpsdlg.h"
#include "app/setup/setuphardwaredlg.h"
#include "app/setup/setupoffsetdepthdlg.h"
#include "app/setup/setupoffsetdlg.h"
#include "app/setup/setupoffsettempdlg.h"
#include "app/setup/setupoptionsdlg.h"
#include "app/setup/setuporientationdlg.h"
#include "app/setup/setuppostdlg.h"
#include "app/setup/setuptruewinddlg.h"
#include "app/setup/tiltoffsetdlg.h"
#include "mainwindowendtoend.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/qtprompter.h"
#include "station0183/nmeatext.h"
#include "station0183/proprietarycommandset.h"
#include "stationif/wxinterface.h"
#include "testing/support/dialogloop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace mainwindowendtoend;

// Drives the setup sheet as a person does, with clicks, typed text and changes of tab, and
// compares what the dialogs show with what the emulated instrument's model holds. Each test works
// inside runSetupSheet and first waits in identityRead, because the page's buttons are of use once
// the instrument has been read. A dialog above the sheet blocks the click that opens it, so
// whileModal runs the checks from a timer inside that dialog's loop and then closes it. The tests
// share the fixture's instrument, prompter and stored settings; whatever the window must find when
// it starts is stored before startWindow.
class Sheet0183 : public MainWindowEndToEnd
{
protected:
    // The order counts: storeEarlierRun comes before startWindow, so that the window starts on the
    // stored values. A fatal failure inside a helper returns from that helper alone, and the
    // ASSERT_NO_FATAL_FAILURE wrappers carry it on, so no window is started on an instrument that
    // failed to start.
    void SetUp() override
    {
        CInstrumentEmulator::Options options;
        options.drift = false;
        ASSERT_NO_FATAL_FAILURE(startInstrument(options));
        storeEarlierRun();
        ASSERT_NO_FATAL_FAILURE(startWindow());
    }
    // What an earlier run left stored beside the instrument's connection, for the window to
    // start on.
    virtual void storeEarlierRun() {}
};

// Runs `open`, which shows a modal dialog above `below`; `inside` runs once it shows and closes
// it.
template <class D>
void whileModal(
    QDialog &below, const std::function<void()> &open, const std::function<void(D &)> &inside)
{
    const testsupport::DialogLoop dialogLoop;
    const int64_t pressed = platform::monotonicMs();
    bool toldLate = false;
    // open() does not return while the dialog is up, but the dialog's own event loop still
    // delivers timer ticks, and that is how `inside` gets to run. The timer is a local of this
    // function, so no tick can reach the captured references after the return.
    QTimer watch;
    bool ran = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A tick is passed over while no modal dialog is active, while `below` is still the active
        // one, or while the new dialog is active but not yet in its own loop. The last case
        // matters: a dialog rejected before its exec() begins would be shown by exec() afterwards,
        // with this timer already stopped and nobody left to close it.
        if (!d || d == &below || ran || !dialogLoop.inside()) {
            // Said once, while it still hangs: the runner's time-out would say nothing of where.
            if (!ran && !toldLate && platform::monotonicMs() - pressed > kWaitMs) {
                toldLate = true;
                ADD_FAILURE() << "no dialog in its own loop " << kWaitMs / 1000
                              << " s after the press: the active modal window is "
                              << (d ? d->metaObject()->className() : "none") << ", "
                              << dialogLoop.where();
            }
            return;
        }
        // Stopped and marked before `inside` runs, since `inside` may run event loops of its own:
        // the orientation test opens the tilt dialog from there. A further tick would then take
        // that inner dialog for this one.
        watch.stop();
        ran = true;
        auto *wanted = dynamic_cast<D *>(d);
        if (wanted)
            inside(*wanted);
        else
            ADD_FAILURE() << "another dialog opened: " << d->metaObject()->className();
        // Closes whatever is still open, also a dialog of the wrong type or one whose `inside` was
        // left early by a failed ASSERT, because open() would otherwise block for good. A dialog
        // that `inside` has closed itself is passed over.
        if (d->isVisible())
            d->reject();
    });
    watch.start(20);
    open();
    // Reached with `ran` false when open() returned without a dialog, for instance because the
    // button was greyed: click() does nothing on a disabled button.
    EXPECT_TRUE(ran) << "the dialog did not open";
}

// A number as the user types it where the program shows numbers in the local form.
QString local(const char *us)
{
    // Replaces the decimal point alone. Where the locale uses a comma, "12.3" becomes "12,3" and
    // "0:03.00" becomes "0:03,00", the colon staying as it is.
    return QString::fromLatin1(us).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// Selecting all makes the first key replace the old text instead of adding to it. Key strokes are
// used rather than setText() because they pass through the edit's validator and emit textEdited,
// which setText() does not.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

QAbstractButton *button(CSetupHardwareDlg &page, int id)
{
    // Gives null when the id belongs to a control that is not a button. The callers use the result
    // at once, so they must pass the id of a button.
    return qobject_cast<QAbstractButton *>(page.Control(id));
}

// The hardware page once the instrument's identity and self-test have been read; a failure names
// what is still missing.
::testing::AssertionResult identityRead(CSetupHardwareDlg &page)
{
    const auto postRead = [&] {
        // The text is read as a Qt property, so the status control may be of any widget class that
        // has one. "--" is what it shows before a self-test result has arrived.
        const QWidget *status = page.Control(CSetupHardwareDlg::IdPOSTStatus);
        return status && status->property("text").toString() != QStringLiteral("--");
    };
    const auto functionEnabled
        = [&] { return button(page, CSetupHardwareDlg::IdFunction)->isEnabled(); };
    // Both conditions must hold at the same moment. After a time-out each is asked once more for
    // the message, which therefore names just the part that is missing then.
    if (platform::pumpUntil([&] { return postRead() && functionEnabled(); }, kWaitMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << (postRead() ? "" : "the self-test status still reads \"--\"; ")
        << (functionEnabled() ? "" : "the function button is still greyed");
}

TEST_F(Sheet0183, RetestShowsTheInstrumentsNewSelfTest)
{
    runSetupSheet([&](CSetupDlg &sheet) {
        CSetupHardwareDlg &page = sheet.HardwarePage();
        // A failed ASSERT returns from the lambda it stands in and not from the test. Here that
        // ends the work on the sheet; in a lambda given to whileModal it ends the work on that
        // dialog alone, and the code after whileModal still runs.
        ASSERT_TRUE(identityRead(page));
        EXPECT_EQ(text(page, CSetupHardwareDlg::IdPOSTStatus).toStdString(), "PASS");
        // Changed in the instrument, behind the page's back: the page has just been seen to show
        // PASS, so a FAIL can come only from results asked for again.
        instrument->withModel([](CInstrumentModel &m) { return m.postResults()[5] = 7; });
        button(page, CSetupHardwareDlg::IdRetest)->click();
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return text(page, CSetupHardwareDlg::IdPOSTStatus) == QStringLiteral("FAIL"); },
            kWaitMs))
            << "after Retest: " << text(page, CSetupHardwareDlg::IdPOSTStatus).toStdString();
        whileModal<CSetupPOSTDlg>(
            sheet, [&] { button(page, CSetupHardwareDlg::IdDetails)->click(); },
            [&](CSetupPOSTDlg &details) {
                QStringList shown;
                // Hidden labels are left out, so a text counts only if the person can see it.
                // contains() compares whole labels, so a 7 inside a longer text would not be taken
                // for the result set above.
                for (QLabel *l : details.findChildren<QLabel *>())
                    if (l->isVisible())
                        shown << l->text();
                EXPECT_TRUE(shown.contains(QStringLiteral("Sonar Transceiver")))
                    << shown.join(QLatin1Char('|')).toStdString();
                EXPECT_TRUE(shown.contains(QStringLiteral("7")))
                    << shown.join(QLatin1Char('|')).toStdString();
            });
    });
}

// The row of that sentence on a tab of the sentence dialog, -1 when none.
int sentenceRow(CSetupFunctionDlg &dialog, int tab, const char *name)
{
    // A tab without a page gives null, which ends the loop before it starts and yields -1. The
    // tests use tab 0 for the instrument's own table and tab 1 for the PC's.
    CSetupFunctionDev *dev = dialog.page(tab);
    for (int i = 0; dev && i < dev->list()->count(); ++i)
        if (std::string(dev->row(i).record.name) == name)
            return i;
    return -1;
}

TEST_F(Sheet0183, SentenceEnableSavedForOtherDisplaysReadsBack)
{
    // Reads the user set straight from the model, past all dialogs: 1 for enabled, 0 for disabled,
    // and -1 for a sentence the instrument does not have, so that a missing record is not mistaken
    // for one switched off.
    const auto userEnabled = [&](const char *name) {
        return instrument->withModel([&](CInstrumentModel &m) {
            const T_WX0183_ENABLES &t = m.userEnables();
            for (int i = 0; i < t.count; ++i)
                if (std::string(t.record[i].name) == name)
                    return int(t.record[i].flags & EN_SENTENCE_T::Enabled);
            return -1;
        });
    };
    // The sentence has to start switched off. Otherwise the single click below would disable it,
    // and the read-back would prove nothing.
    ASSERT_EQ(userEnabled("DTM"), 0);
    runSetupSheet([&](CSetupDlg &sheet) {
        CSetupHardwareDlg &page = sheet.HardwarePage();
        ASSERT_TRUE(identityRead(page));
        whileModal<CSetupFunctionDlg>(
            sheet, [&] { button(page, CSetupHardwareDlg::IdFunction)->click(); },
            [&](CSetupFunctionDlg &dialog) {
                const int row = sentenceRow(dialog, 0, "DTM");
                ASSERT_GE(row, 0) << "the instrument's own table has no DTM row";
                QCheckBox *box = dialog.page(0)->list()->checkBox(row);
                ASSERT_FALSE(box->isChecked());
                box->click();
                ASSERT_TRUE(dialog.saveButton()->isEnabled());
                dialog.saveButton()->click();
            });
        // Asked without waiting: by the time the dialog has closed after Save, the instrument must
        // already hold the enable.
        EXPECT_EQ(userEnabled("DTM"), 1) << "the instrument did not store the enable";
        whileModal<CSetupFunctionDlg>(
            sheet, [&] { button(page, CSetupHardwareDlg::IdFunction)->click(); },
            [&](CSetupFunctionDlg &dialog) {
                const int row = sentenceRow(dialog, 0, "DTM");
                ASSERT_GE(row, 0);
                EXPECT_TRUE(dialog.page(0)->list()->checkBox(row)->isChecked())
                    << "the saved enable did not read back";
            });
    });
}

// The program's own sentence set: the sentences its stored preferences ask for.
T_WX0183_ENABLES storedOwnSet()
{
    // Read anew at each call, so a comparison made after Save is against what Save has just
    // stored.
    T_WX0183_ENABLES own;
    CUtility0183().ReadPreferences(1, &own);
    return own;
}

// Where the sentences the instrument sends now differ from the program's own set; empty when
// they agree.
std::string sendingOtherThanOwnSet(CInstrumentEmulator &instrument)
{
    const T_WX0183_ENABLES own = storedOwnSet();
    return instrument.withModel([&](CInstrumentModel &m) {
        std::string differ;
        const T_WX0183_ENABLES &active = m.activeEnables();
        for (int i = 0; i < active.count; ++i) {
            const EN_SENTENCE_T &a = active.record[i];
            // The two tables are matched by name, not by position. A sentence of the instrument
            // that the program's set does not have counts as one wanted off.
            const int at = CUtility0183::FindSentence(&own, QString::fromLatin1(a.name));
            const bool wanted = at >= 0 && (own.record[at].flags & EN_SENTENCE_T::Enabled);
            const bool on = a.flags & EN_SENTENCE_T::Enabled;
            // Intervals matter only for a sentence that is on. The index is valid there: the
            // second half is reached only when `on` equals `wanted`, and `wanted` is true only if
            // `at` was found. With 30 stored for GGA and the instrument sending it at 10, the
            // result holds "GGA on at 10; ".
            if (on != wanted || (on && a.interval != own.record[at].interval))
                differ += std::string(a.name)
                    + (on ? " on at " + std::to_string(a.interval) : std::string(" off")) + "; ";
        }
        return differ;
    });
}

std::string storedSentence(const char *name)
{
    const auto value = hivehelpers::stored(hivehelpers::User, kConnect1 + "\\NMEA 0183", name);
    return value && value->toText() ? *value->toText() : std::string("<none>");
}

// The sheet on the instrument, with the program's own sentence set stored by an earlier run: its
// defaults, which differ from the instrument's factory set.
class OwnSentences0183 : public Sheet0183
{
protected:
    void storeEarlierRun() override
    {
        T_WX0183_ENABLES own;
        // The count comes from the parser, which is told the capacity of the record array; the
        // loop below relies on it to stay within the filled records.
        own.count = CUtility0183::ParseSentenceTable(
            QString::fromLatin1(CUtility0183::PcDefaults), own.record, own.MaxRecords);
        for (int i = 0; i < own.count; ++i) {
            // Each sentence is stored under its name as enable, interval and fine interval. GGA
            // every 3 s becomes "1,30,300": the interval counts tenths of a second, the fine one
            // hundredths. Masking the flags keeps any other flag bits out of the first field.
            const EN_SENTENCE_T &r = own.record[i];
            const std::string value = std::to_string(r.flags & EN_SENTENCE_T::Enabled) + ","
                + std::to_string(r.interval) + "," + std::to_string(r.fineInterval);
            hivehelpers::store(hivehelpers::User, kConnect1 + "\\NMEA 0183", r.name,
                platform::RegistryValue::text(value));
        }
    }
};

// However the sentence dialog ends, the instrument is left sending the program's own sentences:
// gathering the dialog's tables switches it to its user and its factory set, and neither may
// stay, nor be read back as the program's own set the next time.
TEST_F(OwnSentences0183, SentenceDialogLeavesTheInstrumentOnTheProgramsOwnSet)
{
    enum class End { Cancel, Escape, CloseBox };
    const struct
    {
        const char *name;
        End end;
    } endings[] = {
        { "Cancel", End::Cancel },
        { "Escape", End::Escape },
        { "close box", End::CloseBox },
    };
    // Taken after the window has started, so these also show that starting it left the earlier
    // run's set as it was. The same strings are the yardstick after every ending below.
    ASSERT_EQ(storedSentence("GGA"), "1,30,300");
    ASSERT_EQ(storedSentence("HDG"), "1,5,50");
    runSetupSheet([&](CSetupDlg &sheet) {
        CSetupHardwareDlg &page = sheet.HardwarePage();
        ASSERT_TRUE(identityRead(page));
        const auto openSentences = [&](const std::function<void(CSetupFunctionDlg &)> &inside) {
            whileModal<CSetupFunctionDlg>(
                sheet, [&] { button(page, CSetupHardwareDlg::IdFunction)->click(); }, inside);
        };
        // The PC tab shows the program's own set: GGA every 3 s (the instrument's factory set
        // has it every second).
        const auto pcInterval = [](CSetupFunctionDlg &dialog, const char *name) {
            // Tab 1 is the PC's. A missing row gives "<no row>", so the comparison fails with that
            // text and no edit is asked for at row -1.
            const int row = sentenceRow(dialog, 1, name);
            return row < 0 ? std::string("<no row>")
                           : dialog.page(1)->list()->intervalEdit(row)->text().toStdString();
        };
        for (const auto &e : endings) {
            SCOPED_TRACE(e.name);
            openSentences([&](CSetupFunctionDlg &dialog) {
                // From the second ending on, this also checks the one before it: had the unsaved
                // 0:07.00 been kept, it would show here.
                EXPECT_EQ(pcInterval(dialog, "GGA"), local("0:03.00").toStdString())
                    << "the PC tab does not show the program's own set";
                // Leaves a real unsaved change in the dialog. Stored by mistake, it would read
                // "1,70,700", which the check after the dialog would catch.
                typeInto(dialog.page(1)->list()->intervalEdit(sentenceRow(dialog, 1, "GGA")),
                    local("0:07.00"));
                switch (e.end) {
                case End::Cancel:
                    dialog.cancelButton()->click();
                    break;
                case End::Escape: {
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    // Sent to the dialog itself, so it does not depend on which control has the
                    // focus. sendEvent() returns only after the key has been handled, and the
                    // visibility check below can follow at once.
                    QApplication::sendEvent(&dialog, &key);
                    break;
                }
                case End::CloseBox:
                    dialog.close();
                    break;
                }
                // Must stand inside the lambda: whileModal rejects a dialog that is still open as
                // soon as the lambda returns, which would hide an ending that does not close it.
                EXPECT_FALSE(dialog.isVisible());
            });
            // Checked at each ending, after the dialog has gone, because each opening switches the
            // instrument through its other sets again.
            EXPECT_EQ(sendingOtherThanOwnSet(*instrument), "");
            EXPECT_EQ(storedSentence("GGA"), "1,30,300") << "a dialog left unsaved stored";
        }

        // Save stores what the person set on the PC tab, and nothing else changes.
        openSentences([&](CSetupFunctionDlg &dialog) {
            EXPECT_EQ(pcInterval(dialog, "GGA"), local("0:03.00").toStdString())
                << "the PC tab does not show the program's own set";
            const int hdg = sentenceRow(dialog, 1, "HDG");
            ASSERT_GE(hdg, 0);
            QCheckBox *box = dialog.page(1)->list()->checkBox(hdg);
            ASSERT_TRUE(box->isChecked());
            box->click();
            ASSERT_TRUE(dialog.saveButton()->isEnabled());
            dialog.saveButton()->click();
        });
        // Only the first field may change: HDG goes from "1,5,50" to "0,5,50" and keeps its
        // intervals for the day it is switched on again. GGA and MDA show that sentences nobody
        // touched are stored as before.
        EXPECT_EQ(storedSentence("HDG"), "0,5,50");
        EXPECT_EQ(storedSentence("GGA"), "1,30,300");
        EXPECT_EQ(storedSentence("MDA"), "1,15,150");
        // The own set read here is the one just saved, so this passes only if the instrument has
        // also stopped sending HDG.
        EXPECT_EQ(sendingOtherThanOwnSet(*instrument), "");
    });
}

// The sheet closed while the tables are gathered: its close waits for the gathering, the dialog
// does not open, and the instrument is left sending the program's own set.
TEST_F(OwnSentences0183, SheetClosedWhileTheSentencesAreGatheredLeavesTheProgramsOwnSet)
{
    bool closePressed = false;
    bool dialogOpened = false;
    runSetupSheet([&](CSetupDlg &sheet) {
        CSetupHardwareDlg &page = sheet.HardwarePage();
        ASSERT_TRUE(identityRead(page));
        // Recognises the factory set by its first active record, an enabled MDL. The state is a
        // passing one during the gathering, so it is polled from the timer below.
        const auto onFactorySet = [&] {
            return instrument->withModel([](CInstrumentModel &m) {
                const T_WX0183_ENABLES &active = m.activeEnables();
                return active.count > 0 && std::string(active.record[0].name) == "MDL"
                    && (active.record[0].flags & EN_SENTENCE_T::Enabled);
            });
        };
        QTimer watch;
        // Each tick does two things. It rejects the sentence dialog should it open after all,
        // since a modal dialog would otherwise hold the test up for good, and it closes the sheet
        // the first time the factory set is seen on the instrument.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *d = dynamic_cast<CSetupFunctionDlg *>(QApplication::activeModalWidget())) {
                dialogOpened = true;
                d->reject();
            }
            if (!closePressed && onFactorySet()) {
                // Set before the call, so that a tick arriving while close() is being handled does
                // not close the sheet a second time.
                closePressed = true;
                // Its Close button is greyed while the page asks the sensor: the close box.
                sheet.close();
            }
        });
        watch.start(20);
        // `watch` ends with this lambda, right after the press. Its ticks can therefore come only
        // while click() is running, that is, while the page gathers the tables and lets events
        // through.
        button(page, CSetupHardwareDlg::IdFunction)->click();
    });
    // Without this the two checks below could pass on a run in which the sheet was never closed
    // during the gathering.
    EXPECT_TRUE(closePressed) << "the instrument was never switched to its factory set";
    EXPECT_FALSE(dialogOpened);
    EXPECT_EQ(sendingOtherThanOwnSet(*instrument), "");
    EXPECT_EQ(storedSentence("GGA"), "1,30,300");
}

// One page of the options sheet: what the person changes and saves, what the instrument then
// holds, and what the page shows when the sheet is opened again.
struct OptionsCase
{
    const char *tab;
    std::function<void(CSetupOptionsDlg &)> changeAndSave;
    // Every page's settings are flattened to a list of ints, so one comparison in the test serves
    // all the cases.
    std::function<std::vector<int>(CInstrumentModel &)> stored;
    std::vector<int> expectedStored;
    std::function<bool(CSetupOptionsDlg &)> readBack;
};

// Each case runs within the same sheet on the same instrument, so what one page saved is still
// there for the next. The cases do not disturb each other because each changes settings that the
// others neither change nor check.
std::vector<OptionsCase> optionsCases()
{
    return {
        { "Altitude",
            [](CSetupOptionsDlg &o) {
                CSetupAltitudeDlg &page = *o.altitudePage();
                // The edit is enabled by the instrument's answer. Typing into a greyed field would
                // change nothing, and the failure would then show up only later, as a Save button
                // that stays greyed.
                ASSERT_TRUE(page.altitudeEdit()->isEnabled()) << "no answer to the query";
                typeInto(page.altitudeEdit(), local("12.3"));
                page.positionRadio(1)->click();
                page.pressureRadio(1)->click();
                ASSERT_TRUE(page.saveButton()->isEnabled());
                page.saveButton()->click();
            },
            [](CInstrumentModel &m) {
                // The altitude is held in tenths: 12.3 typed and the second radio button chosen in
                // both groups give 123, 1, 1.
                return std::vector<int>(m.altitude().begin(), m.altitude().end());
            },
            { 123, 1, 1 },
            [](CSetupOptionsDlg &o) {
                CSetupAltitudeDlg &page = *o.altitudePage();
                return page.altitudeEdit()->text() == local("12.3")
                    && page.positionRadio(1)->isChecked() && page.pressureRadio(1)->isChecked();
            } },
        { "GPS",
            [](CSetupOptionsDlg &o) {
                CSetupGPSDlg &page = *o.gpsPage();
                ASSERT_TRUE(page.fixRadio(2)->isEnabled()) << "no answer to the fix query";
                ASSERT_TRUE(page.waasRadio(1)->isEnabled()) << "no answer to the WAAS query";
                // The starting choices are checked so that both clicks below are real changes.
                // Clicking a radio button that is already chosen would leave nothing to save.
                ASSERT_TRUE(page.fixRadio(3)->isChecked());
                ASSERT_TRUE(page.waasRadio(2)->isChecked());
                page.fixRadio(2)->click();
                page.waasRadio(1)->click();
                ASSERT_TRUE(page.saveButton()->isEnabled());
                page.saveButton()->click();
            },
            [](CInstrumentModel &m) { return std::vector<int> { m.options()[1], m.options()[2] }; },
            { 2, 1 },
            [](CSetupOptionsDlg &o) {
                CSetupGPSDlg &page = *o.gpsPage();
                return page.fixRadio(2)->isChecked() && page.waasRadio(1)->isChecked();
            } },
        { "TrueWind",
            [](CSetupOptionsDlg &o) {
                CSetupTrueWindDlg &page = *o.trueWindPage();
                ASSERT_TRUE(page.optionCheck()->isEnabled()) << "no answer to the query";
                ASSERT_FALSE(page.optionCheck()->isChecked());
                page.optionCheck()->click();
                ASSERT_TRUE(page.saveButton()->isEnabled());
                page.saveButton()->click();
            },
            [](CInstrumentModel &m) { return std::vector<int> { m.options()[0] }; }, { 1 },
            [](CSetupOptionsDlg &o) { return o.trueWindPage()->optionCheck()->isChecked(); } },
        { "Damping",
            [](CSetupOptionsDlg &o) {
                CSetupDampingDlg &page = *o.dampingPage();
                ASSERT_TRUE(page.compassEdit()->isEnabled()) << "no answer to the query";
                typeInto(page.compassEdit(), local("2.00"));
                typeInto(page.pitchRollEdit(), local("1.25"));
                // The box may already be ticked, and a click would then clear it.
                if (!page.rateGyroCheck()->isChecked())
                    page.rateGyroCheck()->click();
                ASSERT_TRUE(page.saveButton()->isEnabled());
                page.saveButton()->click();
            },
            [](CInstrumentModel &m) {
                // Both dampings are held in twentieths: 1.25 is kept as 25, and 2.00, with the
                // rate gyro box ticked, as -40, so the compass value carries a sign that the page
                // does not show.
                return std::vector<int> { m.compass().record.dampRateGyro,
                    m.compass().record.dampPitchRoll };
            },
            { -40, 25 },
            [](CSetupOptionsDlg &o) {
                CSetupDampingDlg &page = *o.dampingPage();
                return page.compassEdit()->text() == local("2.00")
                    && page.pitchRollEdit()->text() == local("1.25")
                    && page.rateGyroCheck()->isChecked();
            } },
    };
}

TEST_F(Sheet0183, EachOptionsPageSavesAndReadsBack)
{
    const auto openOptions
        = [&](CSetupDlg &sheet, const char *tab, const std::function<void(CSetupOptionsDlg &)> &f) {
              whileModal<CSetupOptionsDlg>(
                  sheet,
                  [&] { button(sheet.HardwarePage(), CSetupHardwareDlg::IdOptions)->click(); },
                  [&](CSetupOptionsDlg &options) {
                      // The pages are used only after the options dialog has its answers. Before
                      // that their controls may still be greyed, and the "no answer" checks of the
                      // cases would fail too early.
                      ASSERT_TRUE(
                          platform::pumpUntil([&] { return !options.isWaiting(); }, kWaitMs));
                      clickTab(*options.tabCtrl(), QString::fromLatin1(tab));
                      f(options);
                      options.closeButton()->click();
                  });
          };
    runSetupSheet([&](CSetupDlg &sheet) {
        ASSERT_TRUE(identityRead(sheet.HardwarePage()));
        for (const OptionsCase &c : optionsCases()) {
            SCOPED_TRACE(c.tab);
            openOptions(sheet, c.tab, c.changeAndSave);
            // The model is asked between the two openings, so a value that never reached the
            // instrument is told apart from one that reached it but is not shown again.
            EXPECT_EQ(instrument->withModel(c.stored), c.expectedStored)
                << "the instrument did not store what was saved";
            // Starts as false and is set only inside the dialog, so an opening that fails or times
            // out counts as not read back.
            bool shown = false;
            openOptions(sheet, c.tab, [&](CSetupOptionsDlg &o) { shown = c.readBack(o); });
            EXPECT_TRUE(shown) << "the saved values did not read back";
        }
    });
}

// A control of an offsets page, named by its template id alone.
template <class W = QWidget> W *offsetControl(QWidget &page, int id)
{
    // The object name is the bare number here, without the "control" prefix used for the main
    // window's controls. The result is null if no child has that name or if it is not a W.
    return page.findChild<W *>(QString::number(id));
}

QString pageText(QWidget &page, int id)
{
    // A missing control gives a text that names its id, so the failing comparison says which one
    // was not found.
    auto *control = offsetControl(page, id);
    return control ? control->property("text").toString() : QStringLiteral("(no control %1)").arg(id);
}

// The depth offset travels to the instrument, which reports it in the depth sentence it passes
// on; the water-temperature offsets cannot be asked for on NMEA 0183, which the page says.
TEST_F(Sheet0183, DepthOffsetSavedReadsBackAndTemperatureOffsetsAreUnavailable)
{
    const auto openOffsets = [&](CSetupDlg &sheet, const std::function<void(CSetupOffsetDlg &)> &f) {
        whileModal<CSetupOffsetDlg>(
            sheet, [&] { button(sheet.HardwarePage(), CSetupHardwareDlg::IdOffsets)->click(); },
            [&](CSetupOffsetDlg &offsets) {
                CSetupOffsetDepthDlg &depth = offsets.depthPage();
                // Every opening waits for the instrument's report before the checks run; `f` may
                // therefore use savedOffset() at once, as the second opening does.
                ASSERT_TRUE(platform::pumpUntil([&] { return depth.received(); }, kWaitMs))
                    << "no depth offset: " << pageText(depth, CSetupOffsetDepthDlg::IdInstructions).toStdString();
                f(offsets);
            });
    };
    runSetupSheet([&](CSetupDlg &sheet) {
        ASSERT_TRUE(identityRead(sheet.HardwarePage()));
        openOffsets(sheet, [&](CSetupOffsetDlg &offsets) {
            CSetupOffsetDepthDlg &depth = offsets.depthPage();
            auto *units = offsetControl<QComboBox>(depth, CSetupOffsetDepthDlg::IdUnits);
            ASSERT_NE(units, nullptr);
            // Chosen before the number is typed, so that the number is entered in metres: 1.50 m
            // must then be held as 1500 mm, both by the page and by the instrument.
            units->setCurrentIndex(1); // metres
            auto *edit = offsetControl<QLineEdit>(depth, CSetupOffsetDepthDlg::IdOffset);
            ASSERT_NE(edit, nullptr);
            typeInto(edit, local("1.50"));
            auto *save = offsetControl<QAbstractButton>(depth, CSetupOffsetDepthDlg::IdSave);
            ASSERT_TRUE(save->isEnabled());
            save->click();
            // The page asks again; the answer is in the depth sentence that comes next.
            EXPECT_TRUE(
                platform::pumpUntil([&] { return depth.savedOffset() == 1500; }, kWaitMs))
                << "shown after Save: " << depth.savedOffset();

            clickTab(*offsets.tabControl(), QStringLiteral("Temperature"));
            CSetupOffsetTempDlg &temperature = offsets.temperaturePage();
            EXPECT_EQ(pageText(temperature, 1386).toStdString(),
                "No Temperature Offset available from selected sensor");
            EXPECT_FALSE(offsetControl(temperature, 1513)->isEnabled());
        });
        // Asked of the model itself, since the page could show the right figure without the
        // instrument having taken it.
        EXPECT_EQ(instrument->withModel([](CInstrumentModel &m) { return m.depthOffsetMm(); }), 1500);
        openOffsets(sheet, [&](CSetupOffsetDlg &offsets) {
            EXPECT_EQ(offsets.depthPage().savedOffset(), 1500) << "the saved offset did not read back";
        });
    });
}

// The pitch and roll offsets changed in their own dialogs travel to the instrument with Save,
// and the orientation dialog opened again shows what the instrument then reports.
TEST_F(Sheet0183, AttitudeOffsetsSavedReadBack)
{
    using Axis = CSetupOrientationDlg::Axis;
    const auto openOrientation = [&](CSetupDlg &sheet,
                                     const std::function<void(CSetupOrientationDlg &)> &f) {
        whileModal<CSetupOrientationDlg>(
            sheet, [&] { button(sheet.HardwarePage(), CSetupHardwareDlg::IdOrientation)->click(); },
            f);
    };
    // Types the value into the tilt dialog that `change` opens and confirms it.
    const auto changeTilt = [](CSetupOrientationDlg &o, Axis axis, const char *value) {
        // `o` is passed as the dialog below, not the sheet: the orientation dialog is the active
        // one when the button is pressed, and with the sheet named instead the first tick could
        // take it for the wrong dialog and close it.
        whileModal<CTiltOffsetDlg>(
            o, [&] { o.changeButton(axis)->click(); },
            [&](CTiltOffsetDlg &tilt) {
                typeInto(tilt.offsetEdit(), local(value));
                tilt.okButton()->click();
            });
    };
    runSetupSheet([&](CSetupDlg &sheet) {
        ASSERT_TRUE(identityRead(sheet.HardwarePage()));
        openOrientation(sheet, [&](CSetupOrientationDlg &o) {
            changeTilt(o, Axis::Pitch, "2.5");
            changeTilt(o, Axis::Roll, "-3.0");
            // Edited values are in tenths of a degree, so 2.5 becomes 25 and -3.0 becomes -30.
            // They are checked before Save to show that OK in the tilt dialog handed its value
            // back.
            ASSERT_EQ(o.editedValue(Axis::Pitch), 25)
                << o.valueText(Axis::Pitch)->text().toStdString();
            ASSERT_EQ(o.editedValue(Axis::Roll), -30)
                << o.valueText(Axis::Roll)->text().toStdString();
            ASSERT_TRUE(o.saveButton()->isEnabled());
            o.saveButton()->click();
        });
        const auto stored = [&] {
            return instrument->withModel([](CInstrumentModel &m) { return m.attitudeOffsets(); });
        };
        // Polled, so the instrument may take the offsets some time after Save. The first of the
        // three values is one this test does not touch and must still be 0; pitch and roll follow.
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return stored() == std::array<int, 3> { 0, 25, -30 };
            },
            kWaitMs))
            << "the instrument holds " << stored()[0] << ", " << stored()[1] << ", " << stored()[2];
        openOrientation(sheet, [&](CSetupOrientationDlg &o) {
            // The dialog opens before the instrument's report is in, so the sensor's values are
            // waited for. Only then do the texts and the greyed Save button below mean anything.
            EXPECT_TRUE(platform::pumpUntil(
                [&] {
                    return o.sensorValue(Axis::Pitch) == 25 && o.sensorValue(Axis::Roll) == -30;
                },
                kWaitMs))
                << "shown: " << o.valueText(Axis::Pitch)->text().toStdString() << " and "
                << o.valueText(Axis::Roll)->text().toStdString();
            EXPECT_EQ(o.valueText(Axis::Pitch)->text().toStdString(), "2.5");
            EXPECT_EQ(o.valueText(Axis::Roll)->text().toStdString(), "-3.0");
            EXPECT_FALSE(o.saveButton()->isEnabled()) << "nothing changed, yet Save is offered";
        });
    });
}

// How the instrument's compass calibration run ends with the vessel as it is, and what the
// wizard then tells the person.
struct CompassRunCase
{
    const char *name;
    // Put into the model as its roll before the wizard opens: -2 degrees lets the run complete, 32
    // ends it with the tilt error.
    double heelDegrees;
    int endState; // the instrument's calibration state afterwards
    const char *outcome;
    const char *lastButton;
};

// Both runs use one sheet and one instrument, the good one first. The heeled run therefore has to
// replace an end state of 1 with 2, and cannot pass on a state left from before.
TEST_F(Sheet0183, CompassCalibrationRunsToItsOutcome)
{
    const CompassRunCase cases[] = {
        { "calm", -2.0, 1, "Calibration COMPLETED successfully.\n\n", "OK" },
        { "heeled", 32.0, 2,
            "Calibration NOT COMPLETE.\n\nTilt Error\n\nPlease start over.\n\n\nSelect RESTART to "
            "restart.\nSelect CANCEL to cancel Calibration.",
            "Restart" },
    };
    const auto control
        = [](CCalCompassDlg &w, int id) { return w.findChild<QWidget *>(QString::number(id)); };
    runSetupSheet([&](CSetupDlg &sheet) {
        CSetupHardwareDlg &page = sheet.HardwarePage();
        ASSERT_TRUE(identityRead(page));
        QAbstractButton *calibrate = button(page, CSetupHardwareDlg::IdCalCompass);
        // Waited for apart from identityRead, which does not look at this button. It stays greyed
        // until compass data has come, and a click on it before then would open no wizard.
        ASSERT_TRUE(platform::pumpUntil([&] { return calibrate->isEnabled(); }, kWaitMs))
            << "the instrument's compass data never came";
        for (const CompassRunCase &c : cases) {
            SCOPED_TRACE(c.name);
            instrument->withModel([&](CInstrumentModel &m) {
                m.setValue(CInstrumentModel::Quantity::RollD, c.heelDegrees);
            });
            whileModal<CCalCompassDlg>(
                sheet, [&] { calibrate->click(); },
                [&](CCalCompassDlg &wizard) {
                    auto *next = qobject_cast<QPushButton *>(control(wizard, CCalCompassDlg::IdOk));
                    auto *instructions
                        = qobject_cast<QLabel *>(control(wizard, CCalCompassDlg::IdInstructions));
                    ASSERT_TRUE(next && instructions);
                    next->click(); // the mounting advice read
                    next->click(); // turning: the run starts
                    // Step 5 or above means the run is over, well or badly. The text, the button
                    // and the instrument's state then tell which of the two it was.
                    ASSERT_TRUE(platform::pumpUntil([&] { return wizard.step() >= 5; }, kWaitMs))
                        << "the run did not end; step " << wizard.step() << ": "
                        << instructions->text().toStdString();
                    EXPECT_EQ(instructions->text().toStdString(), c.outcome);
                    EXPECT_TRUE(next->isVisible());
                    EXPECT_EQ(next->text().toStdString(), c.lastButton);
                    // Only the completed run offers OK, and pressing it must close the wizard. The
                    // heeled run stops at Restart, which is not pressed; whileModal then rejects
                    // the wizard, and the state checked below must outlast that.
                    if (next->text() == QLatin1String("OK")) {
                        next->click();
                        EXPECT_FALSE(wizard.isVisible()) << "OK did not close the wizard";
                    }
                });
            EXPECT_EQ(
                instrument->withModel([](CInstrumentModel &m) { return m.compass().record.state; }),
                c.endState);
        }
    });
}

// Restore Factory Defaults after the person confirms it: the settings changed on the instrument
// go back to the factory's, and the options page shows them. Declined, nothing changes.
TEST_F(Sheet0183, FactoryDefaultsRestoredOnlyWhenConfirmed)
{
    // A snapshot of the three groups of settings that the test changes; two snapshots are equal
    // only when all three agree.
    struct Held
    {
        std::array<int, 5> options;
        std::array<int, 3> attitude;
        int depthMm;
        bool operator==(const Held &o) const
        {
            return options == o.options && attitude == o.attitude && depthMm == o.depthMm;
        }
    };
    // Taken in one withModel call, so that the three parts belong to the same moment.
    const auto held = [&] {
        return instrument->withModel([](CInstrumentModel &m) {
            return Held { m.options(), m.attitudeOffsets(), m.depthOffsetMm() };
        });
    };
    // Read from the fresh instrument before anything is changed, so the expected factory values
    // are not written down here and follow the emulator if its defaults change.
    const Held factory = held();
    // Must match the commands sent below: SOPT,1,1 sets the first option to 1, SOPT,2,2 the second
    // to 2 and SOPT,3,1 the third to 1, while SOFA gives the attitude offsets and SOFD the depth
    // offset in mm.
    const Held changed { { 1, 2, 1, 0, 0 }, { 100, 20, -30 }, 1500 };
    const struct
    {
        const char *name;
        platform::MessageAnswer answer;
        Held expected;
    } cases[] = {
        { "declined", platform::MessageAnswer::Cancel, changed },
        { "confirmed", platform::MessageAnswer::Ok, factory },
    };
    runSetupSheet([&](CSetupDlg &sheet) {
        CSetupHardwareDlg &page = sheet.HardwarePage();
        ASSERT_TRUE(identityRead(page));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            // Fed to the model as finished sentences, past the program, so the test does not
            // depend on the option pages. Every round sends them again and so starts from the same
            // settings, whatever the round before has left.
            instrument->withModel([](CInstrumentModel &m) {
                for (const char *command :
                    { "SOPT,1,1", "SOPT,2,2", "SOPT,3,1", "SOFA,100,20,-30", "SOFD,1500" }) {
                    const std::string body
                        = std::string(CProprietaryCommandSet::Address) + ',' + command;
                    m.handleLine(nmea0183::makeSentence(body), 0);
                }
            });
            ASSERT_TRUE(held() == changed) << "the instrument did not take the changed settings";
            const size_t asked = prompter.messageBoxes().size();
            // Handed over before the press, because the question is asked while click() is running
            // and needs its answer there.
            prompter.answer(c.answer);
            button(page, CSetupHardwareDlg::IdDefaults)->click();
            const auto boxes = prompter.messageBoxes();
            ASSERT_EQ(boxes.size(), asked + 1) << "the person was not asked";
            EXPECT_EQ(boxes.back().text,
                "Are you sure you want to reset the sensor EEPROM\nto the factory defaults?");
            EXPECT_EQ(boxes.back().caption, "CONFIRM RESET");
            // For the declined case this holds at once and proves little, since a reset might
            // still be on its way. The comparison at the end of the round, after the options
            // dialog has come and gone, is what catches one that arrives late.
            EXPECT_TRUE(platform::pumpUntil([&] { return held() == c.expected; }, kWaitMs))
                << "the instrument holds options " << held().options[0] << "," << held().options[1]
                << "," << held().options[2] << ", attitude " << held().attitude[0] << ","
                << held().attitude[1] << "," << held().attitude[2] << ", depth " << held().depthMm;
            whileModal<CSetupOptionsDlg>(
                sheet, [&] { button(page, CSetupHardwareDlg::IdOptions)->click(); },
                [&](CSetupOptionsDlg &options) {
                    ASSERT_TRUE(platform::pumpUntil([&] { return !options.isWaiting(); }, kWaitMs));
                    clickTab(*options.tabCtrl(), QStringLiteral("TrueWind"));
                    EXPECT_EQ(options.trueWindPage()->optionCheck()->isChecked(),
                        c.expected.options[0] == 1)
                        << "the options page does not show what the instrument holds";
                    options.closeButton()->click();
                });
            EXPECT_TRUE(held() == c.expected) << "the instrument's settings changed later";
        }
    });
}

// The header record of a firmware file for one slot: product code, boot-loader version needed
// and firmware version (thousandths), then the description and the name.
std::string firmwareHeader(
    int slot, int product, int required, int version, const char *description, const char *name)
{
    // Writes each character as two upper-case hex digits and closes the text with a zero byte:
    // "WX1" becomes "57583100".
    const auto hexText = [](const char *text) {
        std::string hex;
        for (const char *c = text; *c; ++c)
            hex += QStringLiteral("%1")
                       .arg(uchar(*c), 2, 16, QLatin1Char('0'))
                       .toUpper()
                       .toStdString();
        return hex + "00";
    };
    // For product 0x5731, slot 1, required 1000 and version 1050 this gives "5731", "01", "00",
    // "03E8" and "041A". The widths are minimum widths: a product, requirement or version above
    // 65535, or a slot above 255, would take more digits and shift all that follows.
    const QString fields = QStringLiteral("%1%2%3%4%5")
                               .arg(product, 4, 16, QLatin1Char('0'))
                               .arg(slot, 2, 16, QLatin1Char('0'))
                               .arg(QStringLiteral("00"))
                               .arg(required, 4, 16, QLatin1Char('0'))
                               .arg(version, 4, 16, QLatin1Char('0'))
                               .toUpper();
    // The zeros are filler that puts the fields at fixed places: the product code begins at
    // character 16, counted from 0, the required boot loader at 24, the version at 28 and the
    // description at 54.
    return "S0" + std::string(14, '0') + fields.toStdString() + std::string(22, '0')
        + hexText(description) + hexText(name) + "FF";
}

// A firmware file chosen on the Update Flash page is checked against what the instrument's boot
// loader reports: one made for it passes, one for another product or a newer boot loader is
// refused and the person is told why.
TEST_F(Sheet0183, FirmwareFileCheckedAgainstTheBootLoader)
{
    // Each refused file differs from the good one in a single field, so the status text shows
    // which check turned it down. The good file comes first, and the refusals must then take back
    // what it had allowed.
    const struct
    {
        const char *name;
        int product, required;
        bool valid;
        const char *status;
    } cases[] = {
        { "made for it", 0x5731, 1000, true, "READY to PROGRAM/VERIFY" },
        { "other product", 0x0003, 1000, false, "ERROR: Sensor data does not match File data" },
        { "newer boot loader", 0x5731, 2000, false,
            "ERROR: Minimum BOOTLOADER requirements not met" },
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    runSetupSheet([&](CSetupDlg &sheet) {
        ASSERT_TRUE(identityRead(sheet.HardwarePage()));
        clickTab(sheet.TabCtrl(), QStringLiteral("Update Flash"));
        CSetupFlashDlg &flash = sheet.FlashPage();
        // The page is used only once the tab change has brought it up.
        ASSERT_TRUE(platform::pumpUntil([&] { return flash.isVisible(); }, kWaitMs));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path
                = folder.filePath(QString::fromLatin1(c.name) + ".qz").toStdString();
            {
                // The braces around the stream matter: it is closed, and its text written out,
                // before the page opens the file.
                std::ofstream file(path);
                file << firmwareHeader(
                    1, c.product, c.required, 1050, "Tolvek Technology WX1", "WX1 APP")
                     << "\nS1130000000102030405060708090A0B0C0D0E0F74\nS9030000FC\n";
            }
            const size_t boxes = prompter.messageBoxes().size();
            prompter.answerPath(path);
            // An answer is made ready only where a box is expected, so none lies waiting for a
            // question that must not come.
            if (!c.valid)
                prompter.answer(platform::MessageAnswer::Ok);
            auto *select
                = qobject_cast<QAbstractButton *>(flash.Control(CSetupFlashDlg::IdSelectFile));
            ASSERT_NE(select, nullptr);
            select->click();
            // The button comes back when the check of the file is over; the results below are read
            // only then.
            EXPECT_TRUE(platform::pumpUntil([&] { return select->isEnabled(); }, kWaitMs));
            EXPECT_EQ(flash.FileValid(), c.valid)
                << "master boot loader reported " << flash.Sensor(1).boot << ", product "
                << flash.Sensor(1).product;
            EXPECT_EQ(
                flash.Control(CSetupFlashDlg::IdStatus)->property("text").toString().toStdString(),
                c.status);
            // PROGRAM must follow the latest file: the good one has enabled it, and each refusal
            // has to grey it again.
            EXPECT_EQ(flash.Control(CSetupFlashDlg::IdProgram)->isEnabled(), c.valid);
            EXPECT_EQ(prompter.messageBoxes().size(), boxes + (c.valid ? 0 : 1))
                << "a refusal is told in one box, a file that passes in none";
        }
    });
}

// A firmware file that passes is programmed into the instrument from the PROGRAM button; the page
// then reads the instrument's versions again and says how the job ended.
TEST_F(Sheet0183, FirmwareProgrammedFromTheUpdateFlashPage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("wx1.qz")).toStdString();
    {
        std::ofstream file(path);
        file << firmwareHeader(1, 0x5731, 1000, 1050, "Tolvek Technology WX1", "WX1 APP")
             << "\nS1130000000102030405060708090A0B0C0D0E0F74\nS9030000FC\n";
    }
    runSetupSheet([&](CSetupDlg &sheet) {
        ASSERT_TRUE(identityRead(sheet.HardwarePage()));
        clickTab(sheet.TabCtrl(), QStringLiteral("Update Flash"));
        CSetupFlashDlg &flash = sheet.FlashPage();
        ASSERT_TRUE(platform::pumpUntil([&] { return flash.isVisible(); }, kWaitMs));
        auto *select = qobject_cast<QAbstractButton *>(flash.Control(CSetupFlashDlg::IdSelectFile));
        prompter.answerPath(path);
        select->click();
        // Programming needs a file that has passed. If this one did not, pressing PROGRAM would
        // test nothing.
        ASSERT_TRUE(flash.FileValid());
        // The person's offsets, options and fixed altitude, which the page keeps across the
        // factory reset that follows the programming.
        instrument->withModel([](CInstrumentModel &m) {
            // Each command begins with its comma because it is joined directly to the address. The
            // altitude is in tenths, so 1234 stands for 123.4.
            for (const char *command : { ",SOFA,100,20,-30", ",SOPT,1,1", ",SALT,1234,1,1" })
                m.handleLine(nmea0183::makeSentence(
                                 std::string(CProprietaryCommandSet::Address) + command),
                    0);
        });
        // The whole array is kept, not just the option that was set, so the comparison after the
        // job also notices a change in the others. The check on the first option makes sure that
        // there is a setting to lose.
        const auto options = instrument->withModel([](CInstrumentModel &m) { return m.options(); });
        ASSERT_EQ(options[0], 1) << "the true-wind option was not set before the programming";
        const size_t boxes = prompter.messageBoxes().size();
        // No events are pumped between this press and the checks, so click() has to return only
        // after the programming, the reset and the restoring of the settings are done.
        qobject_cast<QAbstractButton *>(flash.Control(CSetupFlashDlg::IdProgram))->click();
        std::string asked;
        const auto all = prompter.messageBoxes();
        // Collects the caption and text of any box shown since the press, so a failure says what
        // the person was asked and not merely that something was.
        for (size_t i = boxes; i < all.size(); ++i)
            asked += "[" + all[i].caption + ": " + all[i].text + "] ";
        EXPECT_TRUE(asked.empty())
            << "a newer firmware needs no question and a success no box: " << asked;
        EXPECT_EQ(flash.JobStatus(), 0);
        EXPECT_EQ(
            flash.Control(CSetupFlashDlg::IdStatus)->property("text").toString().toStdString(),
            "PROGRAMMING COMPLETE\n");
        // Read back in binary and through stream-buffer iterators, which skip no white space, so
        // the comparison with the instrument's image is byte for byte, line ends included.
        std::ifstream file(path, std::ios::binary);
        const std::string sent(
            (std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(
            instrument->withModel([](CInstrumentModel &m) { return m.firmwareImage(); }), sent)
            << "the instrument does not hold the file programmed";
        EXPECT_TRUE(select->isEnabled()) << "the page stays locked after the job";
        // The array stands in parentheses because the macro would otherwise split its arguments at
        // the commas between the braces.
        EXPECT_EQ(instrument->withModel([](CInstrumentModel &m) { return m.attitudeOffsets(); }),
            (std::array<int, 3> { 100, 20, -30 }))
            << "the attitude offsets were lost with the programming";
        EXPECT_EQ(instrument->withModel([](CInstrumentModel &m) { return m.options(); }), options)
            << "the options were lost with the programming";
        EXPECT_EQ(instrument->withModel([](CInstrumentModel &m) { return m.altitude(); }),
            (std::array<int, 3> { 1234, 1, 1 }))
            << "the fixed altitude was lost with the programming";
    });
}

// Gives position, then size: a 300 by 150 frame at 10,20 reads "10,20 300x150".
std::string describe(const QRect &r)
{
    return QString::asprintf("%d,%d %dx%d", r.x(), r.y(), r.width(), r.height()).toStdString();
}

// Alarms over the instrument's wind: the apparent and the true wind speed over 0 knots.
class AlarmsUnderTheSheet0183 : public MainWindowEndToEnd
{
protected:
    // The alarms are stored after the instrument has started and before the window does, so that
    // the window finds them enabled when it starts. With the limit at 0, any wind above nothing
    // raises both.
    void SetUp() override
    {
        CInstrumentEmulator::Options options;
        options.drift = false;
        ASSERT_NO_FATAL_FAILURE(startInstrument(options));
        for (const char *alarm : { "WindAppSpeedAlarm", "WindTrueSpeedAlarm" }) {
            const std::string key = kConnect1 + "\\" + alarm + "\\High";
            using hivehelpers::store;
            using platform::RegistryValue;
            store(hivehelpers::User, key, "Value", RegistryValue::text("0"));
            store(hivehelpers::User, key, "Enabled", RegistryValue::number(1));
            store(hivehelpers::User, key, "Unit", RegistryValue::number(1));
        }
        ASSERT_NO_FATAL_FAILURE(startWindow());
    }
    // The box of an alarm once the instrument's values have raised it.
    CAlarmDlg *raisedBox(int index)
    {
        CAlarmDlg *box = dlg->AlarmBox(index);
        // An index without a box keeps the condition false until the time runs out. The caller
        // gets null in that case, as it does for a box that stayed hidden, and must check for it.
        const bool shown = platform::pumpUntil([&] { return box && box->isVisible(); }, kWaitMs);
        EXPECT_TRUE(shown) << "the box of alarm " << index << " did not show";
        return shown ? box : nullptr;
    }
    // The box's Acknowledge clicked, as the window system delivers a person's click.
    static void acknowledge(CAlarmDlg &box)
    {
        auto *button = box.findChild<QPushButton *>(
            QStringLiteral("control%1").arg(CAlarmDlg::IdAcknowledge));
        ASSERT_NE(button, nullptr);
        // Clicks on the window, not on the button widget. Such a click passes through Qt's
        // window-system handling, where a modal dialog can block it; one sent to the widget would
        // get there regardless and show nothing about modality. The button's centre is therefore
        // given in the box's coordinates.
        QTest::mouseClick(
            box.windowHandle(), Qt::LeftButton, {}, button->mapTo(&box, button->rect().center()));
    }
    ::testing::AssertionResult acknowledged(int index)
    {
        // Polled rather than read at once, so the main window may take a moment to record the
        // click. A failure gives the state the alarm is really in.
        if (platform::pumpUntil(
                [&] { return dlg->Alarm(index).state == AlarmRecord::Acknowledged; }, kWaitMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "alarm " << index << " is in state " << dlg->Alarm(index).state;
    }
};

// The boxes are answered while the sheet is open, and while it asks a question, which they leave
// in sight; the main window below the sheet takes no press meanwhile.
TEST_F(AlarmsUnderTheSheet0183, BoxesAreAnsweredWhileTheSheetAndItsQuestionAreOpen)
{
    // Alarm 2 is the apparent and alarm 3 the true wind speed. Both boxes are up before the sheet
    // opens, so they are windows that were there before the modal dialog.
    CAlarmDlg *apparent = raisedBox(2);
    CAlarmDlg *trueWind = raisedBox(3);
    ASSERT_TRUE(apparent && trueWind);
    QWidget *exit = dlg->findChild<QWidget *>(QStringLiteral("control%1").arg(Window::IdExit));
    ASSERT_NE(exit, nullptr);
    const size_t boxesAsked = prompter.messageBoxes().size();
    runSetupSheet([&](CSetupDlg &sheet) {
        CSetupHardwareDlg &page = sheet.HardwarePage();
        ASSERT_TRUE(identityRead(page));
        // Pressed through the window, so that the open sheet can block it. Its effect is judged at
        // the end of the test, where the number of boxes must still be `boxesAsked`.
        QTest::mouseClick(
            dlg->windowHandle(), Qt::LeftButton, {}, exit->mapTo(dlg.get(), exit->rect().center()));
        acknowledge(*apparent);
        EXPECT_TRUE(acknowledged(2));
        // The sheet's question as the program shows it; it is declined when the test is done.
        platform::QtPrompter shown;
        // From here the question is a real message box on the screen, which the recording prompter
        // would not show. `shown` lives only in this lambda, so the fixture's prompter has to be
        // put back before the lambda ends.
        platform::setPrompter(&shown);
        whileModal<QMessageBox>(
            sheet, [&] { button(page, CSetupHardwareDlg::IdDefaults)->click(); },
            [&](QMessageBox &question) {
                EXPECT_EQ(question.windowTitle(), QStringLiteral("CONFIRM RESET"));
                // Waited for, since the alarm box may move aside only after the question has
                // appeared. Frame geometry is compared, so the title bars and borders count as
                // well.
                EXPECT_TRUE(platform::pumpUntil(
                    [&] { return !trueWind->frameGeometry().intersects(question.frameGeometry()); },
                    kWaitMs))
                    << "the box at " << describe(trueWind->frameGeometry())
                    << " covers the question at " << describe(question.frameGeometry());
                acknowledge(*trueWind);
                EXPECT_TRUE(acknowledged(3));
                // Answering the alarm must leave the question open. This has to be checked here,
                // because whileModal closes the question straight afterwards.
                EXPECT_TRUE(question.isVisible());
            });
        platform::setPrompter(&prompter);
        EXPECT_TRUE(sheet.isVisible());
    });
    // A click that reached the exit button would have asked whether to exit.
    EXPECT_EQ(prompter.messageBoxes().size(), boxesAsked);
    // The click on Exit must not have closed the window without asking either.
    EXPECT_TRUE(dlg->isVisible());
}

} // namespace
