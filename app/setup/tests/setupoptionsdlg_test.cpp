/*
 * Opens the options sheet with its four pages, altitude, GPS, true wind and damping on tabs 0 to
 * 3, over a fake sensor. Registered replies go to the sheet's window, which posts them on to the
 * pages, so a test that sends one itself has to pump messages before it looks. The tests click and
 * type like a person and check the commands recorded, the boxes asked and whether the sheet stays
 * open. Altitudes travel in tenths of a metre and damping in twentieths, a negative compass
 * damping meaning that the rate gyro is on.
 */
#include "app/setup/setupoptionsdlg.h"

#include "app/common/entabctrl.h"
#include "app/common/windowmessages.h"
#include "app/setup/setupaltitudedlg.h"
#include "app/setup/setupdampingdlg.h"
#include "app/setup/setupgpsdlg.h"
#include "app/setup/setuptruewinddlg.h"

#include "platform/tests/commalocale.h"

#include "notsavedbox.h"
#include "setuptestsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using platform::MessageAnswer;

namespace {

// Bit n of flags marks value[n] as valid and belongs to option n + 1: 7 covers all three, 6 leaves
// out true wind, 1 carries nothing else.
T_WX0183_OPTIONS optionsRecord(uint32_t flags, int trueWind, int fix, int waas)
{
    T_WX0183_OPTIONS r;
    r.validBits = flags;
    r.value[0] = trueWind;
    r.value[1] = fix;
    r.value[2] = waas;
    return r;
}

// A state of 0 is a plain answer; the damping page ignores records with states 3 and 5. Damping
// counts in twentieths, so 35 is 1.75 and 60 is 3.00; a compass value below zero has the same size
// with the rate gyro on.
T_WX0183_COMPASSCAL compassRecord(int state, int angular, int pitchRoll, int compass)
{
    T_WX0183_COMPASSCAL r;
    r.state = state;
    r.angular = angular;
    r.dampPitchRoll = pitchRoll;
    r.dampRateGyro = compass;
    return r;
}

// A sheet over a sensor that answers what the test tells it to; replies travel as the main
// window sends them: to the sheet's own window, which posts them on to its pages.
class OptionsSheet : public testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        data.wx = &wx;
        // The interface goes into data before the sheet gets its pointer, and the replies are in
        // place before a test opens the sheet, which queries as it initialises.
        sheet.SetDataPtr(&data);
        answerEverything();
    }
    // The default locale belongs to the whole process, and some tests switch it to German.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // The sensor replies with this record whenever asked for an option.
    void answerOptions(const T_WX0183_OPTIONS &r)
    {
        // The message carries an address, so the record is kept in the fixture, where it outlives
        // this call. The replies read it when they run: calling this again changes what later
        // queries get, for all three options.
        options = r;
        for (int o = 1; o <= 3; ++o)
            wx.sensor.replies["QueryOption(" + std::to_string(o) + ")"] = [this] {
                sheet.Handle().send(WM_INFO_MSG, InOptions, reinterpret_cast<intptr_t>(&options));
            };
    }
    void answerAltitude(int altitude, int position, int pressure)
    {
        // Altitude in tenths of a metre, then the position and pressure settings. The reply is
        // registered under the bare name, though the call is recorded with parentheses.
        altitudeReply = { altitude, position, pressure };
        wx.sensor.replies["QueryFixedAltitude"] = [this] {
            sheet.Handle().send(
                WM_INFO_MSG, InAltitude, reinterpret_cast<intptr_t>(&altitudeReply));
        };
    }
    void answerCompass(const T_WX0183_COMPASSCAL &r)
    {
        // CompassCalCommand(-1) is the call that reads the values the sensor holds, so a test that
        // saves registers the new record here first.
        compass = r;
        wx.sensor.replies["CompassCalCommand(-1)"] = [this] {
            sheet.Handle().send(WM_INFO_MSG, InCompassCal, reinterpret_cast<intptr_t>(&compass));
        };
    }
    void answerEverything()
    {
        // Every option valid, true wind off, fix mode 3 and WAAS 2; 12.3 m; damping 1.75 and 3.00
        // with the rate gyro on, as -60 is negative.
        answerOptions(optionsRecord(7, 0, 3, 2));
        answerAltitude(123, 1, 2);
        answerCompass(compassRecord(0, 7, 35, -60));
    }
    void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        // Selected text is replaced by the first key, so the old value does not stay in front. Key
        // presses also raise textEdited, which setText does not.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The damping page of a sensor that holds pitch and roll 35 and compass 60, with the person's
    // edits over them: 2 for the compass and 1.25 for pitch and roll.
    CSetupDampingDlg *dampingEdited()
    {
        // 60 and not -60, so the rate gyro starts switched off. The two edits then stand for 2 *
        // 20 = 40 and 1.25 * 20 = 25 in the sensor's units.
        answerCompass(compassRecord(0, 7, 35, 60));
        sheet.OnInitDialog();
        CSetupDampingDlg *page = sheet.dampingPage();
        typeInto(page->compassEdit(), "2");
        typeInto(page->pitchRollEdit(), "1.25");
        return page;
    }

    RecordingWxInterface wx;
    FakeWxData data;
    CSetupOptionsDlg sheet;
    // Replies point into these three records, so they have to stay in place until the pages have
    // handled the messages.
    T_WX0183_OPTIONS options;
    ReplyAltitude altitudeReply;
    T_WX0183_COMPASSCAL compass;
    platform::ScriptedPrompter prompter;
};

TEST_F(OptionsSheet, OpeningQueriesEveryPageAndShowsTheReplies)
{
    answerEverything();
    // What the sensor can do is told first, so the initialisation queries WAAS and enables the
    // rate gyro box.
    sheet.SetWAASAvailability(2);
    sheet.SetRateGyroAvailability(true);
    sheet.OnInitDialog();

    const auto &calls = wx.sensor.calls;
    // Transmission goes off before the queries and must be on again after them.
    EXPECT_EQ(calls.front(), "EnableTransmission(false)");
    EXPECT_EQ(calls.back(), "EnableTransmission(true)");
    for (const char *call : { "ClearOptions()", "QueryOption(1)", "QueryFixedAltitude()",
             "QueryOption(2)", "QueryOption(3)", "CompassCalCommand(-1)" })
        EXPECT_TRUE(wx.sensor.has(call)) << call;

    EXPECT_EQ(sheet.altitudePage()->altitudeEdit()->text(), "12.3");
    EXPECT_TRUE(sheet.altitudePage()->positionRadio(1)->isChecked());
    EXPECT_TRUE(sheet.altitudePage()->pressureRadio(2)->isChecked());
    EXPECT_FALSE(sheet.altitudePage()->saveButton()->isEnabled());
    EXPECT_TRUE(sheet.gpsPage()->fixRadio(3)->isChecked());
    EXPECT_TRUE(sheet.gpsPage()->waasRadio(2)->isChecked());
    EXPECT_TRUE(sheet.gpsPage()->fixRadio(2)->isEnabled());
    EXPECT_FALSE(sheet.trueWindPage()->optionCheck()->isChecked());
    EXPECT_TRUE(sheet.trueWindPage()->optionCheck()->isEnabled());
    // The sensor holds -60: the edit shows its size, 60 / 20 = 3.00, and the sign goes to the rate
    // gyro box.
    EXPECT_EQ(sheet.dampingPage()->compassEdit()->text(), "3.00");
    EXPECT_EQ(sheet.dampingPage()->pitchRollEdit()->text(), "1.75");
    EXPECT_TRUE(sheet.dampingPage()->rateGyroCheck()->isChecked());
    EXPECT_TRUE(sheet.dampingPage()->rateGyroCheck()->isEnabled());
    EXPECT_FALSE(sheet.isWaiting());
}

TEST_F(OptionsSheet, RepliesReachOnlyThePagesThatReadThem)
{
    answerEverything();
    sheet.SetWAASAvailability(2);
    sheet.OnInitDialog();

    // The user's own choices stay; only the sensor values follow the later replies.
    T_WX0183_OPTIONS later = optionsRecord(7, 1, 2, 0);
    // The message holds only the address of the local record, so both records have to live until
    // the pump below has handed them to the pages.
    sheet.Handle().send(WM_INFO_MSG, InOptions, reinterpret_cast<intptr_t>(&later));
    ReplyAltitude altitude { 500, 0, 1 };
    sheet.Handle().send(WM_INFO_MSG, InAltitude, reinterpret_cast<intptr_t>(&altitude));
    platform::pumpMessages();

    // True Wind takes code 5 (GPS awaits nothing now, so it keeps its values); Altitude code 6.
    EXPECT_TRUE(sheet.trueWindPage()->optionCheck()->isChecked());
    EXPECT_EQ(sheet.gpsPage()->sensorFix(), 3);
    EXPECT_EQ(sheet.altitudePage()->altitudeEdit()->text(), "50.0");
    EXPECT_EQ(sheet.dampingPage()->sensorCompass(), 60);
}

TEST_F(OptionsSheet, InSimulationNothingIsSentAndSavesOnlyTellTheUser)
{
    data.simulating = true;
    sheet.OnInitDialog();
    platform::pumpMessages();

    EXPECT_TRUE(wx.sensor.calls.empty());
    QCheckBox *check = sheet.trueWindPage()->optionCheck();
    EXPECT_TRUE(check->isEnabled());
    EXPECT_FALSE(check->isChecked());

    check->click();
    EXPECT_TRUE(sheet.trueWindPage()->saveButton()->isEnabled());
    prompter.answer(MessageAnswer::Ok);
    sheet.trueWindPage()->saveButton()->click();
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].text,
        "Currently running in simulator mode\n\n  True Wind COG option will NOT be saved");
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Simulating");
    // Save is disabled again once the notice is closed, although nothing was sent.
    EXPECT_FALSE(sheet.trueWindPage()->saveButton()->isEnabled());
    EXPECT_TRUE(wx.sensor.calls.empty());
}

TEST_F(OptionsSheet, ARefusedExitKeepsTheSheetOnThatPage)
{
    answerEverything();
    sheet.SetWAASAvailability(2);
    sheet.OnInitDialog();
    sheet.show();

    sheet.gpsPage()->fixRadio(2)->click();
    ASSERT_TRUE(sheet.gpsPage()->saveButton()->isEnabled());
    prompter.answer(MessageAnswer::Cancel);
    sheet.closeButton()->click();

    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "GPS Option modified");
    EXPECT_TRUE(sheet.isVisible());
    // The sheet turns to the page whose change was not settled, GPS on tab 1.
    EXPECT_EQ(sheet.tabCtrl()->currentIndex(), 1);
    EXPECT_TRUE(sheet.Handle());
}

TEST_F(OptionsSheet, ChangesOnTwoPagesAreAskedInTabOrder)
{
    answerEverything();
    sheet.SetWAASAvailability(2);
    sheet.OnInitDialog();
    sheet.show();

    // Changes on tabs 0 and 2; the page between has none and asks nothing.
    sheet.altitudePage()->positionRadio(0)->click();
    sheet.trueWindPage()->optionCheck()->click();
    wx.sensor.calls.clear();
    // The first answer goes to the altitude page, which drops its change, the second to the true
    // wind page, which sends SetOption(1,1).
    prompter.answer(MessageAnswer::No);
    prompter.answer(MessageAnswer::Yes);
    sheet.closeButton()->click();

    ASSERT_EQ(prompter.messageBoxes().size(), 2u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Altitude modified");
    EXPECT_EQ(prompter.messageBoxes()[1].caption, "True Wind Option modified");
    EXPECT_TRUE(wx.sensor.has("SetOption(1,1)"));
    EXPECT_FALSE(wx.sensor.has("SetFixedAltitude(123,0,2)"));
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(sheet.Handle());
}

// The instrument's port gone: a Yes to "save them?" whose save cannot go out is told as a Save's
// is, and the sheet stays open on that page with the edits; a later Close asks again, and once
// the port is back the same Yes saves and the sheet closes.
TEST_F(OptionsSheet, AYesThatCannotGoOutKeepsTheSheetOpenWithTheEdits)
{
    struct Case
    {
        const char *caption;
        const char *what;
        int tab;
        // Makes the edits and returns the page; a function, because the edits can only be made
        // once the sheet has been initialised for that round.
        std::function<COptionsPage *()> edit;
        std::function<bool()> editsShown;
        std::function<bool()> sensorValuesKept;
        // One command the save must send, not necessarily the only one.
        const char *sentOnceBack;
    };
    const Case cases[] = {
        { "Altitude modified", "Altitude settings", 0,
            [&] {
                // 50 m is sent as 500 tenths; the pressure setting 2 is untouched and goes along
                // as the sensor reported it.
                typeInto(sheet.altitudePage()->altitudeEdit(), "50");
                sheet.altitudePage()->positionRadio(0)->click();
                return sheet.altitudePage();
            },
            [&] {
                return sheet.altitudePage()->altitudeEdit()->text() == "50"
                    && sheet.altitudePage()->positionRadio(0)->isChecked();
            },
            [&] { return sheet.altitudePage()->sensorAltitude() == 123; },
            "SetFixedAltitude(500,0,2)" },
        { "GPS Option modified", "GPS options", 1,
            [&] {
                sheet.gpsPage()->fixRadio(2)->click();
                sheet.gpsPage()->waasRadio(1)->click();
                return sheet.gpsPage();
            },
            [&] {
                return sheet.gpsPage()->fixRadio(2)->isChecked()
                    && sheet.gpsPage()->waasRadio(1)->isChecked();
            },
            [&] { return sheet.gpsPage()->sensorFix() == 3; }, "SetOption(2,2)" },
        { "True Wind Option modified", "True Wind COG option", 2,
            [&] {
                sheet.trueWindPage()->optionCheck()->click();
                return sheet.trueWindPage();
            },
            [&] { return sheet.trueWindPage()->optionCheck()->isChecked(); },
            [&] { return sheet.trueWindPage()->sensorValue() == 0; }, "SetOption(1,1)" },
        { "Damping modified", "Damping Coefficients", 3,
            [&] {
                // Compass and rate gyro change too, but the round checks only the pitch and roll
                // command, 1.25 * 20 = 25.
                typeInto(sheet.dampingPage()->compassEdit(), "2");
                typeInto(sheet.dampingPage()->pitchRollEdit(), "1.25");
                sheet.dampingPage()->rateGyroCheck()->click();
                return sheet.dampingPage();
            },
            [&] {
                // Only the first character is compared, so 2 and 2.00 both pass.
                return sheet.dampingPage()->compassEdit()->text().startsWith("2")
                    && sheet.dampingPage()->pitchRollEdit()->text() == "1.25"
                    && sheet.dampingPage()->rateGyroCheck()->isChecked();
            },
            [&] {
                return sheet.dampingPage()->sensorCompass() == 60
                    && sheet.dampingPage()->sensorPitchRoll() == 35;
            },
            "CompassCalDampPitchRoll(25)" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        wx.sensor.linkUp = true;
        answerEverything();
        // Replaces the -60 of answerEverything, so the rate gyro starts off and the click of the
        // damping round switches it on.
        answerCompass(compassRecord(0, 7, 35, 60));
        sheet.SetWAASAvailability(2);
        sheet.SetRateGyroAvailability(true);
        sheet.OnInitDialog();
        sheet.show();
        COptionsPage *page = c.edit();
        ASSERT_TRUE(page->saveButton()->isEnabled());
        // Each page its own answers, so that a page that fails leaves none to the next.
        platform::ScriptedPrompter boxes;

        wx.sensor.linkUp = false;
        // Yes to the question, then Ok to the notice that the save did not go out.
        boxes.answer(MessageAnswer::Yes);
        boxes.answer(MessageAnswer::Ok);
        sheet.closeButton()->click();
        EXPECT_EQ(boxes.messageBoxes().size(), 2u);
        // Fewer boxes could not be indexed below; continue leaves this round only, so the
        // remaining pages are still tried.
        if (boxes.messageBoxes().size() != 2u)
            continue;
        EXPECT_EQ(boxes.messageBoxes()[0].caption, c.caption);
        EXPECT_TRUE(toldNotSaved(boxes.messageBoxes()[1], c.what));
        EXPECT_TRUE(sheet.isVisible()) << "the sheet closed over edits that were not saved";
        EXPECT_TRUE(sheet.Handle());
        EXPECT_EQ(sheet.tabCtrl()->currentIndex(), c.tab);
        EXPECT_TRUE(c.editsShown());
        // The edits must not have been taken over as what the sensor holds, or the next close
        // would find no change and lose them.
        EXPECT_TRUE(c.sensorValuesKept());
        EXPECT_TRUE(page->saveButton()->isEnabled());

        wx.sensor.linkUp = true;
        wx.sensor.calls.clear();
        // One answer is enough now that the command goes out; the question is the third box,
        // counting the two from the refused close.
        boxes.answer(MessageAnswer::Yes);
        sheet.closeButton()->click();
        ASSERT_EQ(boxes.messageBoxes().size(), 3u);
        EXPECT_EQ(boxes.messageBoxes()[2].caption, c.caption);
        EXPECT_TRUE(wx.sensor.has(c.sentOnceBack)) << testing::PrintToString(wx.sensor.calls);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(boxes.answersLeft(), 0u);
    }
}

TEST_F(OptionsSheet, EscapeRunsTheSameExitCheckAsClose)
{
    answerEverything();
    sheet.OnInitDialog();
    sheet.show();
    sheet.trueWindPage()->optionCheck()->click();
    prompter.answer(MessageAnswer::Cancel);
    // Left to QDialog, Escape would reject the sheet and close it without the question.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(OptionsSheet, BroadcastsEnableTheCloseButtonAndTheTabs)
{
    sheet.OnInitDialog();
    // Code 1 switches the Close button and the tabs together, code 6 only the Close button: the
    // tabs enabled before stay so.
    sheet.Handle().send(WM_BROADCAST_MSG, 1, 0);
    EXPECT_FALSE(sheet.closeButton()->isEnabled());
    EXPECT_FALSE(sheet.tabCtrl()->IsTabEnabled(0));
    sheet.Handle().send(WM_BROADCAST_MSG, 1, 1);
    EXPECT_TRUE(sheet.closeButton()->isEnabled());
    EXPECT_TRUE(sheet.tabCtrl()->IsTabEnabled(0));
    sheet.Handle().send(WM_BROADCAST_MSG, 6, 0);
    EXPECT_FALSE(sheet.closeButton()->isEnabled());
    EXPECT_TRUE(sheet.tabCtrl()->IsTabEnabled(0));
}

TEST_F(OptionsSheet, RunsModallyUntilClosed)
{
    // Replies are handled while the sheet still initialises; Close once it shows.
    bool handleSeen = false;
    QTimer poll;
    // exec() blocks, so the close has to come from a timer in its event loop. The handle is read
    // before the click, because closing clears it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sheet.isVisible()) {
            handleSeen = bool(sheet.Handle());
            sheet.closeButton()->click();
        }
    });
    poll.start(20);
    EXPECT_EQ(sheet.exec(), QDialog::Accepted);
    EXPECT_TRUE(handleSeen);
    EXPECT_FALSE(sheet.Handle());

    // Opened again, the pages are back with fresh replies.
    handleSeen = false;
    wx.sensor.calls.clear();
    // The poll timer still runs and closes this second round as well.
    EXPECT_EQ(sheet.exec(), QDialog::Accepted);
    EXPECT_TRUE(handleSeen);
    EXPECT_TRUE(wx.sensor.has("QueryFixedAltitude()"));
    EXPECT_EQ(sheet.altitudePage()->altitudeEdit()->text(), "12.3");
    EXPECT_TRUE(prompter.messageBoxes().empty());
}

TEST_F(OptionsSheet, HelpOpensTheHelpBoxWithThePagesTitle)
{
    sheet.OnInitDialog();
    struct Case
    {
        COptionsPage *page;
        const char *title;
    };
    for (const Case &c : { Case { sheet.altitudePage(), "Altitude Option Help" },
             Case { sheet.gpsPage(), "GPS Option Help" },
             Case { sheet.trueWindPage(), "True Wind Option Help" },
             Case { sheet.dampingPage(), "Damping Help" } }) {
        bool shown = false;
        // The click on Help below does not return until the box closes, so this timer, fired by
        // the box's event loop, has to be set first. Capturing by reference works because the box
        // closes before the locals go.
        QTimer::singleShot(0, [&] {
            shown = c.page->helpBox().isVisible();
            c.page->helpBox().okButton()->click();
        });
        c.page->helpButton()->click();
        EXPECT_TRUE(shown) << c.title;
        EXPECT_EQ(c.page->helpBox().m_Title, c.title);
        EXPECT_FALSE(c.page->helpBox().m_HelpText.isEmpty());
    }
}

// ---- pages ------------------------------------------------------------------------------------

TEST_F(OptionsSheet, TrueWindSaveSendsTheOptionAndQueriesAgain)
{
    answerOptions(optionsRecord(1, 1, 0, 0));
    sheet.OnInitDialog();
    CSetupTrueWindDlg *page = sheet.trueWindPage();
    EXPECT_TRUE(page->optionCheck()->isChecked());
    EXPECT_FALSE(page->saveButton()->isEnabled());

    page->optionCheck()->click();
    EXPECT_TRUE(page->saveButton()->isEnabled());
    // Save queries the option again; without the new record the sensor would still report the old
    // 1.
    answerOptions(optionsRecord(1, 0, 0, 0));
    wx.sensor.calls.clear();
    page->saveButton()->click();
    EXPECT_EQ(wx.sensor.calls, (std::vector<std::string> { "SetOption(1,0)", "QueryOption(1)" }));
    EXPECT_FALSE(page->saveButton()->isEnabled());
}

TEST_F(OptionsSheet, TrueWindIgnoresRecordsWithoutItsOption)
{
    answerOptions(optionsRecord(1, 0, 0, 0));
    sheet.OnInitDialog();
    // 6 lacks the bit for true wind, so its value 1 does not count; the second record has the bit,
    // but 2 is neither on nor off.
    for (const T_WX0183_OPTIONS &r : { optionsRecord(6, 1, 3, 2), optionsRecord(1, 2, 0, 0) }) {
        sheet.Handle().send(WM_INFO_MSG, InOptions, reinterpret_cast<intptr_t>(&r));
        platform::pumpMessages();
        EXPECT_FALSE(sheet.trueWindPage()->optionCheck()->isChecked());
        EXPECT_EQ(sheet.trueWindPage()->sensorValue(), 0);
    }
}

TEST_F(OptionsSheet, AltitudeEditIsHeldWithinItsLimits)
{
    answerAltitude(123, 1, 2);
    sheet.OnInitDialog();
    QLineEdit *edit = sheet.altitudePage()->altitudeEdit();
    struct Case
    {
        const char *typed;
        const char *shown;
    };
    // The last text, 12.34, is cut to the 12.3 that the sensor reported, which is why Save is
    // disabled after the loop although the field was edited.
    for (const Case &c :
        { Case { "50000", "40000.0" }, Case { "-2000", "-999.9" }, Case { "12.34", "12.3" } }) {
        typeInto(edit, c.typed);
        EXPECT_EQ(edit->text(), c.shown) << c.typed;
    }
    EXPECT_FALSE(sheet.altitudePage()->saveButton()->isEnabled());
    edit->clear();
    EXPECT_TRUE(sheet.altitudePage()->saveButton()->isEnabled());

    // An empty altitude is "not supported", sent as such.
    wx.sensor.calls.clear();
    sheet.altitudePage()->saveButton()->click();
    EXPECT_TRUE(wx.sensor.has("SetFixedAltitude(999999,1,2)"));
}

// The help names the range that the field takes: both its ends are taken as typed, and what lies
// past them is held at them.
TEST_F(OptionsSheet, AltitudeHelpNamesTheRangeTheFieldTakes)
{
    answerAltitude(123, 1, 2);
    sheet.OnInitDialog();
    CSetupAltitudeDlg &page = *sheet.altitudePage();
    QTimer::singleShot(0, [&] { page.helpBox().okButton()->click(); });
    page.helpButton()->click();
    const QString help = page.helpBox().m_HelpText;
    EXPECT_TRUE(help.contains(QStringLiteral("(-999.9 to 40000.0, to the nearest .1 meter)")))
        << help.left(120).toStdString();
    QLineEdit *edit = page.altitudeEdit();
    // Both ends and values just beyond them: 40000.1 goes back to 40000.0 and -1000 to -999.9.
    for (const auto &[typed, shown] :
        { std::pair { "40000.0", "40000.0" }, std::pair { "-999.9", "-999.9" },
            std::pair { "40000.1", "40000.0" }, std::pair { "-1000", "-999.9" } }) {
        typeInto(edit, QString::fromLatin1(typed));
        EXPECT_EQ(edit->text().toStdString(), shown) << typed;
    }
}

TEST_F(OptionsSheet, AltitudeReplyKeepsTheUsersTextAndShowsTheLocaleForm)
{
    QLocale::setDefault(QLocale(QLocale::German));
    // A pressure of 0 has no radio of its own and shows as choice 2.
    answerAltitude(123, 1, 0);
    sheet.OnInitDialog();
    QLineEdit *edit = sheet.altitudePage()->altitudeEdit();
    EXPECT_EQ(edit->text(), "12,3");
    EXPECT_TRUE(sheet.altitudePage()->pressureRadio(2)->isChecked());

    typeInto(edit, "20");
    // The page records the new sensor value but leaves the typed 20 alone, so a reply cannot wipe
    // out an unsaved edit.
    ReplyAltitude later { 456, 1, 0 };
    sheet.Handle().send(WM_INFO_MSG, InAltitude, reinterpret_cast<intptr_t>(&later));
    platform::pumpMessages();
    EXPECT_EQ(edit->text(), "20");
    EXPECT_EQ(sheet.altitudePage()->sensorAltitude(), 456);
}

TEST_F(OptionsSheet, AltitudeMessageNamesWhatIsNotSupported)
{
    constexpr int N = COptionsPage::NoValue;
    struct Case
    {
        int altitude, position, pressure;
        const char *text;
    };
    // An unsupported altitude takes precedence over position: with both missing but pressure
    // present only altitude is named. With all three missing the text speaks of the whole feature.
    const Case cases[] = {
        { 10, 0, 1, "" },
        { 10, 0, N, "Sensor does not support barometric pressure setting." },
        { 10, N, 1, "Sensor does not support position calculation setting." },
        { 10, N, N,
            "Sensor does not support position calculations OR barometric pressure setting." },
        { N, 0, N, "Sensor does not support fixed altitude or barometric pressure setting." },
        { N, N, 1, "Sensor does not support fixed altitude setting." },
        { N, N, N, "Sensor does not support this feature." },
    };
    sheet.OnInitDialog();
    for (const Case &c : cases) {
        ReplyAltitude r { c.altitude, c.position, c.pressure };
        // Drops what the previous round left as a change, so this reply is shown in full.
        sheet.altitudePage()->OnCancel();
        sheet.Handle().send(WM_INFO_MSG, InAltitude, reinterpret_cast<intptr_t>(&r));
        platform::pumpMessages();
        EXPECT_EQ(sheet.altitudePage()->messageText()->text(), c.text)
            << c.altitude << c.position << c.pressure;
        EXPECT_EQ(sheet.altitudePage()->altitudeEdit()->isEnabled(), c.altitude != N);
    }
}

// Values the radios cannot show one to one (the NMEA 0183 instrument reports position 254 and
// pressure 0 while it holds no altitude) are not a change: an untouched sheet closes without a
// question and sends nothing, and a real change sends the untouched values as the sensor has them.
TEST_F(OptionsSheet, AltitudeAsksOnlyAfterARealChange)
{
    constexpr int N = COptionsPage::NoValue;
    struct Case
    {
        int altitude, position, pressure;
    };
    // 254 for position and 0 or 7 for pressure have no radio that stands for exactly that value,
    // so comparing what the radios read back would report a change nobody made.
    const Case cases[]
        = { { N, 254, 0 }, { 123, 254, 0 }, { 123, 1, 2 }, { -50, 0, 7 }, { N, N, N } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.altitude << "," << c.position << "," << c.pressure);
        answerAltitude(c.altitude, c.position, c.pressure);
        answerOptions(optionsRecord(31, 0, 3, 1));
        sheet.OnInitDialog();
        sheet.show();
        EXPECT_FALSE(sheet.altitudePage()->saveButton()->isEnabled());
        // Cleared after opening, so only calls made by closing are searched; rfind at position 0
        // matches just the texts that begin with Set.
        wx.sensor.calls.clear();
        sheet.closeButton()->click();
        EXPECT_TRUE(prompter.messageBoxes().empty());
        EXPECT_TRUE(std::none_of(wx.sensor.calls.begin(), wx.sensor.calls.end(),
            [](const std::string &call) { return call.rfind("Set", 0) == 0; }));
        EXPECT_FALSE(sheet.isVisible());
    }

    answerAltitude(N, 254, 0);
    sheet.OnInitDialog();
    sheet.show();
    // 254 shows as position 1: choosing 0 is a change, going back to 1 is none, even though the
    // sensor did not report 1.
    sheet.altitudePage()->positionRadio(0)->click();
    EXPECT_TRUE(sheet.altitudePage()->saveButton()->isEnabled());
    sheet.altitudePage()->positionRadio(1)->click();
    EXPECT_FALSE(sheet.altitudePage()->saveButton()->isEnabled());
    sheet.altitudePage()->positionRadio(0)->click();
    prompter.answer(MessageAnswer::Yes);
    wx.sensor.calls.clear();
    sheet.closeButton()->click();
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Altitude modified");
    // Only the position was changed. Altitude goes back as NoValue, 999999, and pressure as the
    // sensor's own 0, not as the radio shown.
    EXPECT_TRUE(wx.sensor.has("SetFixedAltitude(999999,0,0)"));
}

// An altitude that the sensor reports outside what the field takes was never a setting of the
// field (on NMEA 2000 it comes unconverted): it shows as no altitude and a saved change of an
// option does not send it back. Altitudes at the field's limits show as they are.
TEST_F(OptionsSheet, AltitudeOutsideTheFieldsLimitsIsNoAltitude)
{
    struct Case
    {
        int reported;
        const char *shown;
        int sent;
    };
    // In tenths of a metre the field takes -9999 to 400000, so 400001 and -10000 are the first
    // values outside.
    for (const Case &c : { Case { 9999990, "", COptionsPage::NoValue },
             Case { 400001, "", COptionsPage::NoValue }, Case { -10000, "", COptionsPage::NoValue },
             Case { 400000, "40000.0", 400000 }, Case { -9999, "-999.9", -9999 } }) {
        SCOPED_TRACE(c.reported);
        answerAltitude(c.reported, 1, 2);
        sheet.OnInitDialog();
        sheet.show();
        EXPECT_EQ(sheet.altitudePage()->altitudeEdit()->text().toStdString(), c.shown);
        EXPECT_FALSE(sheet.altitudePage()->saveButton()->isEnabled());
        wx.sensor.calls.clear();
        // The command carries all three settings, so saving a position change shows what is sent
        // for an altitude that was not edited.
        sheet.altitudePage()->positionRadio(0)->click();
        sheet.altitudePage()->saveButton()->click();
        const std::string sent = "SetFixedAltitude(" + std::to_string(c.sent) + ",0,2)";
        EXPECT_TRUE(wx.sensor.has(sent))
            << "expected " << sent << " among " << testing::PrintToString(wx.sensor.calls);
        sheet.closeButton()->click();
    }
}

TEST_F(OptionsSheet, GpsWithoutWaasQueriesTheFixModeOnly)
{
    answerOptions(optionsRecord(2, 0, 1, 0));
    sheet.SetWAASAvailability(0);
    sheet.OnInitDialog();
    // With no WAAS on offer option 3 is not asked for, and the page stays on choice 0, disabled.
    EXPECT_FALSE(wx.sensor.has("QueryOption(3)"));
    CSetupGPSDlg *page = sheet.gpsPage();
    EXPECT_TRUE(page->waasRadio(0)->isChecked());
    EXPECT_FALSE(page->waasRadio(0)->isEnabled());
    // A fix mode of 1 shows as automatic, and reads back as 3: a change.
    EXPECT_TRUE(page->fixRadio(3)->isChecked());
    // True means a difference: the sensor holds 1 and the chosen radio stands for 3.
    EXPECT_TRUE(page->CompareOptions());
}

TEST_F(OptionsSheet, GpsSavesOnlyTheOptionThatChanged)
{
    answerOptions(optionsRecord(6, 0, 3, 2));
    sheet.SetWAASAvailability(2);
    sheet.OnInitDialog();
    CSetupGPSDlg *page = sheet.gpsPage();
    page->waasRadio(1)->click();
    wx.sensor.calls.clear();
    page->saveButton()->click();
    // Only WAAS went from 2 to 1; the fix mode still equals the sensor's 3 and is not sent.
    EXPECT_EQ(wx.sensor.calls.front(), "SetOption(3,1)");
    EXPECT_FALSE(wx.sensor.has("SetOption(2,3)"));
}

TEST_F(OptionsSheet, GpsOnNmea2000HidesTheReportAsGpsChoice)
{
    wx.SetCommBus(WxBus2000);
    data.simulating = true;
    sheet.OnInitDialog();
    // Told after the sheet was initialised, so the page has to adapt while it is already up.
    sheet.SetWAASAvailability(2);
    // isHidden is used because the sheet is not shown here, where isVisible would be false for any
    // control.
    EXPECT_TRUE(sheet.gpsPage()->waasRadio(1)->isHidden());
}

TEST_F(OptionsSheet, DampingEditsAreHeldAndTruncatedToTwentieths)
{
    answerCompass(compassRecord(0, 7, 35, -60));
    sheet.SetRateGyroAvailability(true);
    sheet.OnInitDialog();
    CSetupDampingDlg *page = sheet.dampingPage();
    struct Case
    {
        QLineEdit *edit;
        const char *typed;
        const char *shown;
    };
    // As typed while the person types; held and cut when the editing ends.
    for (const Case &c : { Case { page->compassEdit(), "130", "120.00" },
             Case { page->compassEdit(), "0.07", "0.05" },
             Case { page->pitchRollEdit(), "11", "10.00" } }) {
        typeInto(c.edit, c.typed);
        EXPECT_EQ(c.edit->text(), c.typed);
        // Return ends the editing. 0.07 is 1.4 twentieths and is cut to 1, shown as 0.05; 120 and
        // 10 are the upper limits.
        QTest::keyClick(c.edit, Qt::Key_Return);
        EXPECT_EQ(c.edit->text(), c.shown) << c.typed;
    }
}

TEST_F(OptionsSheet, DampingRateGyroAloneSendsTheNegatedCompassDamping)
{
    answerCompass(compassRecord(0, 7, 35, 60));
    sheet.SetRateGyroAvailability(true);
    sheet.OnInitDialog();
    CSetupDampingDlg *page = sheet.dampingPage();
    EXPECT_FALSE(page->rateGyroCheck()->isChecked());
    page->rateGyroCheck()->click();
    ASSERT_TRUE(page->saveButton()->isEnabled());
    wx.sensor.calls.clear();
    page->saveButton()->click();
    // The gyro state is sent as the sign of the compass damping, so the unchanged 60 goes out as
    // -60; pitch and roll are the same and are left out.
    EXPECT_EQ(wx.sensor.calls.front(), "CompassCalDampRateGyro(-60)");
    EXPECT_FALSE(wx.sensor.has("CompassCalDampPitchRoll(35)"));
}

// A sensor answers each command with the record it then holds; on a busy machine that answer
// can be handled while the page is still sending the next value, and rewrites the edits with what
// the sensor held before. Both values typed are what is sent.
TEST_F(OptionsSheet, DampingSaveSendsBothValuesWhenTheSensorAnswersInBetween)
{
    CSetupDampingDlg *page = dampingEdited();
    ASSERT_TRUE(page->saveButton()->isEnabled());
    // What the sensor holds between the two commands: the new compass 40 and the old pitch and
    // roll 35. If the page read its edits again after this reply, it would send 35 in place of 25.
    T_WX0183_COMPASSCAL compassSaved = compassRecord(0, 7, 35, 40);
    wx.sensor.replies["CompassCalDampRateGyro(40)"] = [&] {
        sheet.Handle().send(WM_INFO_MSG, InCompassCal, reinterpret_cast<intptr_t>(&compassSaved));
    };
    T_WX0183_COMPASSCAL bothSaved = compassRecord(0, 7, 25, 40);
    wx.sensor.replies["CompassCalDampPitchRoll(25)"] = [&] {
        sheet.Handle().send(WM_INFO_MSG, InCompassCal, reinterpret_cast<intptr_t>(&bothSaved));
    };
    answerCompass(bothSaved);
    wx.sensor.calls.clear();
    page->saveButton()->click();
    EXPECT_TRUE(wx.sensor.has("CompassCalDampRateGyro(40)"));
    EXPECT_TRUE(wx.sensor.has("CompassCalDampPitchRoll(25)"));
    EXPECT_EQ(page->compassEdit()->text(), "2.00");
    EXPECT_EQ(page->pitchRollEdit()->text(), "1.25");
    EXPECT_FALSE(page->saveButton()->isEnabled());
}

// The instrument's port gone: nothing of a Save or of the defaults reached the sensor. The person
// is told; the edits stay edits, never taken as the sensor's values.
TEST_F(OptionsSheet, DampingThatCannotGoOutIsToldAndStaysAnEdit)
{
    CSetupDampingDlg *page = dampingEdited();
    ASSERT_TRUE(page->saveButton()->isEnabled());
    wx.sensor.linkUp = false;
    const struct
    {
        const char *name;
        QPushButton *button;
        const char *what;
    } presses[] = {
        { "save", page->saveButton(), "Damping Coefficients" },
        { "defaults", page->defaultsButton(), "Damping Defaults" },
    };
    for (const auto &press : presses) {
        SCOPED_TRACE(press.name);
        // The prompter keeps every box, so each press is measured against the count before it.
        const std::size_t told = prompter.messageBoxes().size();
        press.button->click();
        ASSERT_EQ(prompter.messageBoxes().size(), told + 1);
        EXPECT_TRUE(toldNotSaved(prompter.messageBoxes().back(), press.what));
        EXPECT_EQ(page->sensorCompass(), 60);
        EXPECT_EQ(page->sensorPitchRoll(), 35);
        EXPECT_EQ(page->compassEdit()->text(), "2.00");
        EXPECT_EQ(page->pitchRollEdit()->text(), "1.25");
        EXPECT_TRUE(page->saveButton()->isEnabled());
    }

    // the port back: the same Save goes out and the values become the sensor's
    wx.sensor.linkUp = true;
    // Set before the save, so that the sensor then reports the values it was sent.
    answerCompass(compassRecord(0, 7, 25, 40));
    wx.sensor.calls.clear();
    page->saveButton()->click();
    EXPECT_TRUE(wx.sensor.has("CompassCalDampRateGyro(40)"));
    EXPECT_TRUE(wx.sensor.has("CompassCalDampPitchRoll(25)"));
    EXPECT_EQ(page->sensorCompass(), 40);
    EXPECT_EQ(page->sensorPitchRoll(), 25);
}

TEST_F(OptionsSheet, DampingIgnoresCalibrationProgress)
{
    answerCompass(compassRecord(0, 7, 35, 60));
    sheet.OnInitDialog();
    for (int state : { 3, 5 }) {
        // 100 twentieths would show as 5.00; the edit keeps 3.00 because records with these states
        // are not taken.
        T_WX0183_COMPASSCAL r = compassRecord(state, 7, 100, 100);
        sheet.Handle().send(WM_INFO_MSG, InCompassCal, reinterpret_cast<intptr_t>(&r));
        platform::pumpMessages();
        EXPECT_EQ(sheet.dampingPage()->compassEdit()->text(), "3.00");
    }
}

TEST_F(OptionsSheet, DampingDefaultsWriteBackTheAngularValue)
{
    answerCompass(compassRecord(0, 7, 35, -60));
    sheet.SetRateGyroAvailability(true);
    sheet.OnInitDialog();
    // The defaults bring angular to 0, but the page puts back the 7 it read on opening. The new
    // damping of 30 comes from the sensor and shows as 1.50; the page does not send it.
    answerCompass(compassRecord(0, 0, 30, 30));
    wx.sensor.calls.clear();
    sheet.dampingPage()->defaultsButton()->click();
    EXPECT_EQ(wx.sensor.calls.front(), "CompassCalCommand(5)");
    EXPECT_TRUE(wx.sensor.has("CompassCalSetAngular(7)"));
    EXPECT_FALSE(wx.sensor.has("CompassCalDampRateGyro(30)"));
    EXPECT_EQ(sheet.dampingPage()->compassEdit()->text(), "1.50");
}

TEST_F(OptionsSheet, DampingReadsTheLocaleDecimalCharacter)
{
    // The user's locale as Qt takes it from the environment: for Qt and for the C library.
    CommaLocale comma;
    ASSERT_TRUE(comma.active()) << CommaLocale::Name << " is missing: run scripts/setup";
    QLocale::setDefault(QLocale(QLocale::German));
    answerCompass(compassRecord(0, 7, 35, 60));
    sheet.OnInitDialog();
    CSetupDampingDlg *page = sheet.dampingPage();
    // Read only up to the comma, this would be 1 and send 20; the whole value gives 1.5 * 20 = 30.
    typeInto(page->pitchRollEdit(), "1,5");
    wx.sensor.calls.clear();
    page->saveButton()->click();
    EXPECT_EQ(wx.sensor.calls.front(), "CompassCalDampPitchRoll(30)");
}

} // namespace

// A Save whose command keeps the sensor waiting (the access-level exchange on NMEA 2000 waits up to
// 5 s an attempt, four attempts) shows the wait cursor from a second on, through the attempts,
// until the command returns; a prompt one shows nothing. The wait is the product's own: the
// program's application object shows it for every pumping wait of the window thread.
TEST_F(OptionsSheet, ASaveThatWaitsOnTheSensorShowsTheWaitCursorUntilItReturns)
{
    // In the last case neither wait reaches a second by itself: 0.7 s + 0.7 s = 1.4 s, so the
    // waits of one command have to be counted together.
    const struct
    {
        const char *name;
        std::vector<int> waitsMs; // the command's waits, one after the other
        bool shown;
    } cases[] = {
        { "prompt answer", {}, false },
        { "answer after 1.5 s", { 1500 }, true },
        { "two attempts of 0.7 s", { 700, 700 }, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CSetupDampingDlg *page = dampingEdited();
        ASSERT_TRUE(page->saveButton()->isEnabled());
        // Stands in for a command that blocks while messages are still handled; c is captured by
        // reference, so the reply is erased at the end of the round.
        wx.sensor.replies["CompassCalDampPitchRoll(25)"] = [&c] {
            for (int ms : c.waitsMs)
                platform::pumpFor(ms);
        };
        // The sheet's own wait for the sensor's values is over.
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::overrideCursor(); }, 10000));
        bool waitCursorSeen = false;
        QTimer look;
        // Looks every 10 ms while the command pumps messages; once seen, the cursor stays noted
        // even if it is gone when the command returns.
        QObject::connect(&look, &QTimer::timeout, [&] {
            const QCursor *cursor = QApplication::overrideCursor();
            waitCursorSeen = waitCursorSeen || (cursor && cursor->shape() == Qt::WaitCursor);
        });
        look.start(10);
        page->saveButton()->click();
        look.stop();
        EXPECT_TRUE(wx.sensor.has("CompassCalDampPitchRoll(25)"));
        EXPECT_EQ(waitCursorSeen, c.shown);
        // Qt's own loop, as the main window's: a wait of ours would go on with the last one.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::overrideCursor(); }, 10000))
            << "the wait cursor stayed";
        wx.sensor.replies.erase("CompassCalDampPitchRoll(25)");
    }
}
