/*
 * Puts the offsets dialog, with its depth page and temperature page, in front of a fake sensor.
 * Opening the dialog or saving on a page sends queries; a hook on the fake answers them by posting
 * a reply to the dialog's window, which hands it on to the page concerned. A reply must therefore
 * be set before open() or before the save whose re-query it answers. The tests then compare texts,
 * button states, recorded commands and message boxes. Offsets travel as whole thousandths of a
 * metre or of a degree Celsius, and the edits show two decimals.
 */
#include "app/setup/setupoffsetdlg.h"

#include "app/common/entabctrl.h"
#include "app/common/windowmessages.h"
#include "app/setup/offsetvalues.h"

#include "calibrationtestsupport.h"
#include "notsavedbox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::MessageAnswer;
using Calls = std::vector<std::string>;

// Appears as @40 in the recorded calls that the tests compare.
constexpr uint8_t Node = 40;

TEST(OffsetValues, RoundingAndTemperatureDifferences)
{
    using namespace offsetvalues;
    // Rounds to the nearest ten, halves away from zero: 15 gives 20 and -15 gives -20, while 14
    // drops to 10.
    const int32_t rounded[][2]
        = { { 15, 20 }, { -15, -20 }, { 14, 10 }, { 1234, 1230 }, { -1235, -1240 }, { 0, 0 } };
    for (const auto &r : rounded)
        EXPECT_EQ(RoundOffset(r[0]), r[1]) << r[0];
    // A difference scales by 9/5 without the 32 degree shift: 9990 * 9 / 5 = 17982, which then
    // rounds to 17980.
    EXPECT_EQ(DeltaCToF(9990), 17982);
    EXPECT_EQ(RoundOffset(DeltaCToF(9990)), 17980);
    // The fraction is cut toward zero: -1000 * 5 / 9 is -555.6 and gives -555, -1001 * 9 / 5 is
    // -1801.8 and gives -1801.
    EXPECT_EQ(DeltaFToC(-1000), -555);
    EXPECT_EQ(DeltaCToF(-1001), -1801);
}

// Holds the dialog with everything it talks to. The dialog is the last member and so is destroyed
// first, while the fake sensor and the reply buffers that messages point to still exist.
class OffsetsDialog : public testing::Test
{
protected:
    // The C locale makes the edits use a decimal point whatever the machine's settings.
    OffsetsDialog() { QLocale::setDefault(QLocale::c()); }

    // The sensor answers each query with the replies of `depth` and `temperature` (none when
    // unset), through the dialog as the main window would.
    void sensorAnswers()
    {
        // Matches the exact text of a call. Without a depth reply it moves the fake clock on by
        // 3000 so that the page's wait can end without real time passing. The posted message
        // carries the address of the optional's value, not a copy, so the optional must keep its
        // value until the message is handled.
        data.wx.nmea2000.onCall = [this](const std::string &call) {
            if (call == "QueryOffsetInfo(@40,1,0)") {
                if (depthReply)
                    dlg.Window().post(
                        WM_OFFSET_MSG, OfDepth, reinterpret_cast<intptr_t>(&*depthReply));
                else
                    data.wx.clock.advance(3000);
            } else if (call == "QueryOffsetInfo(@40,2,0)" && temperatureReply) {
                dlg.Window().post(
                    WM_OFFSET_MSG, OfTemperature, reinterpret_cast<intptr_t>(&*temperatureReply));
            }
        };
    }
    void open()
    {
        // The role and the hook must be in place before show(), because the dialog sends its
        // queries while it opens.
        data.onNmea2000(WxRoleWaterDepth, Node);
        sensorAnswers();
        dlg.SetDataPtr(&data);
        dlg.show();
    }
    template <class T> T *child(QWidget &page, int id)
    {
        // Controls carry their numeric id as object name; the result is null if the id or the
        // widget type does not match.
        return page.findChild<T *>(QString::number(id));
    }
    QLineEdit *depthEdit()
    {
        return child<QLineEdit>(dlg.depthPage(), CSetupOffsetDepthDlg::IdOffset);
    }
    QPushButton *depthButton(int id) { return child<QPushButton>(dlg.depthPage(), id); }
    QLineEdit *tempEdit(int row)
    {
        // The fourth id of a row is that of its edit; rows 1 and 2 show slots 1 and 2 of the
        // reply.
        return child<QLineEdit>(dlg.temperaturePage(), CSetupOffsetTempDlg::kRowIds[row][3]);
    }
    QPushButton *tempButton(int id) { return child<QPushButton>(dlg.temperaturePage(), id); }
    QPushButton *closeButton() { return dlg.findChild<QPushButton *>("1"); }
    // Bit n of flags tells that slot n holds a value: 0b110 offers water and secondary but no
    // device offset, 0b010 only water.
    static ReplyTemperatureOffsets temperatures(int flags, int device, int water, int secondary)
    {
        ReplyTemperatureOffsets r;
        r.flags = flags;
        r.slot[0].value = device;
        r.slot[1].value = water;
        r.slot[2].value = secondary;
        return r;
    }
    Calls calls(const std::string &name) { return data.calls2000(name); }

    platform::ScriptedPrompter prompter;
    platform::DebugOutputCapture debug;
    FakeWxData data;
    // Unset means that the sensor does not answer that query.
    std::optional<int32_t> depthReply;
    std::optional<ReplyTemperatureOffsets> temperatureReply;
    CSetupOffsetDlg dlg;
};

TEST_F(OffsetsDialog, DepthOffsetInMetresIsShownEditedAndSaved)
{
    data.units[3] = 1;
    // 1234 thousandths are rounded to 1230, so the edit reads 1.23; depth unit 1 is metres.
    depthReply = 1234;
    open();
    EXPECT_TRUE(dlg.Window());
    EXPECT_TRUE(debug.contains("CSetupOffsetDlg::OnInitDialog: Requesting Data\n"));
    EXPECT_EQ(data.wx.nmea0183.calls.size(), 0u);
    EXPECT_EQ(dlg.depthPage().savedOffset(), 1230);
    EXPECT_EQ(depthEdit()->text(), "1.23");
    EXPECT_TRUE(depthEdit()->isEnabled());
    EXPECT_FALSE(depthButton(CSetupOffsetDepthDlg::IdSave)->isEnabled());
    EXPECT_TRUE(depthButton(CSetupOffsetDepthDlg::IdZero)->isEnabled());
    EXPECT_EQ(child<QLabel>(dlg.depthPage(), CSetupOffsetDepthDlg::IdInstructions)->text().left(40),
        "Enter a negative or positive offset of t");

    depthEdit()->setText("1.5");
    EXPECT_TRUE(depthButton(CSetupOffsetDepthDlg::IdSave)->isEnabled());
    // The save asks the sensor again and the page takes that answer, so the fake must report the
    // new value by then.
    depthReply = 1500;
    data.wx.nmea2000.calls.clear();
    dlg.depthPage().OnOK();
    EXPECT_EQ(calls("SetOffsetDepth"), (Calls { "SetOffsetDepth(@40,1500)" }));
    EXPECT_EQ(calls("QueryOffsetInfo"), (Calls { "QueryOffsetInfo(@40,1,0)" }));
    EXPECT_EQ(depthEdit()->text(), "1.50");
    EXPECT_FALSE(depthButton(CSetupOffsetDepthDlg::IdSave)->isEnabled());
    EXPECT_TRUE(closeButton()->isEnabled());
}

TEST_F(OffsetsDialog, DepthOffsetTypedInFeet)
{
    depthReply = 0;
    open();
    EXPECT_EQ(depthEdit()->text(), "0.00");
    // 1.23 ft is 374.9 mm, which rounds to 370; read back, 370 mm is 1.21 ft, so the text changes
    // after the save.
    depthEdit()->setText("1.23");
    EXPECT_EQ(dlg.depthPage().editedOffset(), 370);
    depthReply = 370;
    dlg.depthPage().OnOK();
    EXPECT_EQ(calls("SetOffsetDepth").back(), "SetOffsetDepth(@40,370)");
    EXPECT_EQ(depthEdit()->text(), "1.21");

    // Switching units rewrites the edit, not the saved value.
    child<QComboBox>(dlg.depthPage(), CSetupOffsetDepthDlg::IdUnits)->setCurrentIndex(1);
    EXPECT_EQ(depthEdit()->text(), "0.37");
    EXPECT_EQ(dlg.depthPage().savedOffset(), 370);
}

TEST_F(OffsetsDialog, DepthEditIsHeldToItsLimits)
{
    struct Case
    {
        int unit;
        const char *typed;
        const char *shown;
    };
    // The limit is 32.76 m in both directions, which is 107.48 ft (32.76 / 0.3048). A third
    // decimal is cut off as it is entered.
    const Case cases[] = { { 1, "40", "32.76" }, { 1, "-40", "-32.76" }, { 0, "200", "107.48" },
        { 1, "1.234", "1.23" } };
    depthReply = 0;
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        child<QComboBox>(dlg.depthPage(), CSetupOffsetDepthDlg::IdUnits)->setCurrentIndex(c.unit);
        depthEdit()->setText(c.typed);
        EXPECT_EQ(depthEdit()->text(), c.shown);
    }
}

TEST_F(OffsetsDialog, DepthCancelAndZero)
{
    data.units[3] = 1;
    depthReply = 2000;
    open();
    // Zero only fills the edit; nothing goes to the sensor until a save, so Cancel can still bring
    // the 2.00 back.
    dlg.depthPage().OnButtonDefaults();
    EXPECT_EQ(depthEdit()->text(), "0.00");
    EXPECT_TRUE(depthButton(CSetupOffsetDepthDlg::IdSave)->isEnabled());
    dlg.depthPage().OnCancel();
    EXPECT_EQ(depthEdit()->text(), "2.00");
    EXPECT_FALSE(depthButton(CSetupOffsetDepthDlg::IdSave)->isEnabled());
    EXPECT_TRUE(calls("SetOffsetDepth").empty());
}

TEST_F(OffsetsDialog, WithoutRepliesThePagesStayDisabled)
{
    open();
    EXPECT_FALSE(dlg.depthPage().received());
    EXPECT_FALSE(depthEdit()->isEnabled());
    EXPECT_FALSE(depthButton(CSetupOffsetDepthDlg::IdZero)->isEnabled());
    EXPECT_FALSE(depthButton(CSetupOffsetDepthDlg::IdSave)->isEnabled());
    EXPECT_EQ(child<QLabel>(dlg.depthPage(), CSetupOffsetDepthDlg::IdInstructions)->text(),
        "No Depth Offset available from selected sensor");
    EXPECT_FALSE(tempEdit(1)->isEnabled());
    EXPECT_EQ(child<QLabel>(dlg.temperaturePage(), CSetupOffsetTempDlg::IdInstructions)->text(),
        "No Temperature Offset available from selected sensor");
    EXPECT_FALSE(CSetupOffsetDepthDlg::requestRunning());
    // A late reply still fills the page.
    const int32_t late = 500;
    dlg.Window().send(WM_OFFSET_MSG, OfDepth, reinterpret_cast<intptr_t>(&late));
    platform::pumpMessages();
    EXPECT_EQ(dlg.depthPage().savedOffset(), 500);
    EXPECT_TRUE(depthButton(CSetupOffsetDepthDlg::IdZero)->isEnabled());
}

TEST_F(OffsetsDialog, SimulatingSendsNothingAndRefusesSaves)
{
    data.simulating = true;
    open();
    EXPECT_TRUE(data.wx.nmea2000.calls.empty());
    EXPECT_FALSE(depthEdit()->isEnabled());
    // Simulation switched on after the offsets arrived: a save only tells.
    data.simulating = false;
    depthReply = 100;
    // Asks directly while simulation is off, so the page holds a sensor's offset before the mode
    // changes.
    dlg.depthPage().Request(false);
    data.simulating = true;
    data.wx.nmea2000.calls.clear();
    depthEdit()->setText("0.50");
    dlg.depthPage().OnOK();
    EXPECT_TRUE(data.wx.nmea2000.calls.empty());
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].text,
        "Currently running in simulator mode\n\n  Depth offset will NOT be saved");
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Simulating");
}

TEST_F(OffsetsDialog, TemperatureOffsetsShownAndZeroSavesBoth)
{
    // Slot 0 is not flagged, so its 999999 is ignored. 1505 rounds to 1510 and shows as 1.51,
    // -2004 to -2000 and shows as -2.00.
    temperatureReply = temperatures(0b110, 999999, 1505, -2004);
    open();
    EXPECT_EQ(calls("ClearOffsetInfo"), (Calls { "ClearOffsetInfo(2)" }));
    EXPECT_EQ(tempEdit(1)->text(), "1.51");
    EXPECT_EQ(tempEdit(2)->text(), "-2.00");
    EXPECT_TRUE(tempEdit(1)->isEnabled());
    EXPECT_FALSE(tempButton(CSetupOffsetTempDlg::IdSave)->isEnabled());
    EXPECT_EQ(child<QLabel>(dlg.temperaturePage(), CSetupOffsetTempDlg::IdInstructions)->text(),
        "Enter a negative or positive temperature offset. ");

    dlg.temperaturePage().OnButtonDefaults();
    EXPECT_EQ(tempEdit(1)->text(), "0.00");
    EXPECT_EQ(tempEdit(2)->text(), "0.00");
    EXPECT_TRUE(tempButton(CSetupOffsetTempDlg::IdSave)->isEnabled());
    temperatureReply = temperatures(0b110, 0, 0, 0);
    data.wx.nmea2000.calls.clear();
    dlg.temperaturePage().OnOK();
    EXPECT_EQ(calls("SetOffsetTemperature"),
        (Calls { "SetOffsetTemperature(@40,1,0)", "SetOffsetTemperature(@40,2,0)" }));
    // After saving, the page sends three queries; the hook answers only the first of them, with
    // the whole record.
    EXPECT_EQ(calls("QueryOffsetInfo"),
        (Calls {
            "QueryOffsetInfo(@40,2,0)", "QueryOffsetInfo(@40,2,1)", "QueryOffsetInfo(@40,2,2)" }));
    EXPECT_EQ(tempEdit(1)->text(), "0.00");
    EXPECT_FALSE(tempButton(CSetupOffsetTempDlg::IdSave)->isEnabled());
}

TEST_F(OffsetsDialog, TemperatureInFahrenheit)
{
    data.units[0] = 1;
    // 1000 is a difference of 1.00 C, or 1.80 F. Slot 2 is not flagged and its edit stays empty.
    temperatureReply = temperatures(0b010, 0, 1000, 0);
    open();
    EXPECT_EQ(tempEdit(1)->text(), "1.80");
    EXPECT_EQ(tempEdit(2)->text(), "");
    // The limit of 9990 thousandths Celsius is 17.98 F after rounding, so 20 is held there; -9 F
    // is sent as -5000.
    tempEdit(1)->setText("20");
    EXPECT_EQ(tempEdit(1)->text(), "17.98");
    tempEdit(1)->setText("-9");
    data.wx.nmea2000.calls.clear();
    dlg.temperaturePage().OnOK();
    EXPECT_EQ(calls("SetOffsetTemperature"), (Calls { "SetOffsetTemperature(@40,1,-5000)" }));

    // The measured water temperature in the unit shown.
    const double celsius = 10.0;
    // A measured temperature is absolute, so 10 C shows as 50 F, with the 32 degrees that an
    // offset leaves out.
    dlg.Window().send(WM_MEASUREDDATA_MSG, MdWaterTemp, reinterpret_cast<intptr_t>(&celsius));
    platform::pumpMessages();
    EXPECT_EQ(child<QLabel>(dlg.temperaturePage(), 1515)->text(), "50.00");
}

// The main window passes the measured depth on in feet; the page shows it in either unit.
TEST_F(OffsetsDialog, MeasuredDepthInFeetIsShownInTheChosenUnit)
{
    data.units[3] = 1;
    depthReply = 0;
    open();
    {
        double feet = 40.5;
        dlg.Window().send(WM_MEASUREDDATA_MSG, MdDepth, reinterpret_cast<intptr_t>(&feet));
        // The dialog must have taken the value by the time send returns, as the pointer leads to
        // this variable.
        feet = -1.0; // the sender's buffer is reused at once
    }
    auto *depth = child<QLabel>(dlg.depthPage(), CSetupOffsetDepthDlg::IdDepth);
    EXPECT_EQ(depth->text(), "12.34");
    // The page keeps the measured feet, not the text: converting the shown 12.34 m back would give
    // 40.49.
    child<QComboBox>(dlg.depthPage(), CSetupOffsetDepthDlg::IdUnits)->setCurrentIndex(0);
    EXPECT_EQ(depth->text(), "40.50");
    // Other codes are not relayed.
    const double pitch = 3.0;
    dlg.Window().send(WM_MEASUREDDATA_MSG, MdPitch, reinterpret_cast<intptr_t>(&pitch));
    EXPECT_EQ(depth->text(), "40.50");
}

TEST_F(OffsetsDialog, ClosingWithAChangeAsksFirst)
{
    depthReply = 1000;
    data.units[3] = 1;
    open();
    depthEdit()->setText("2");
    // Leaves the changed page, so the refused close has to bring tab 0 back.
    dlg.tabControl()->setCurrentIndex(1);

    prompter.answer(MessageAnswer::Cancel);
    dlg.OnOK();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.tabControl()->shownSlot(), 0);
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Depth Offset modified");
    EXPECT_EQ(prompter.messageBoxes()[0].text,
        "Depth offset has been modified.\n\nWould you like to save?\n\nSelect YES to save "
        "current values\nSelect NO to discard current values\nSelect CANCEL to view settings\n");
    EXPECT_EQ(prompter.messageBoxes()[0].buttons, platform::MessageButtons::YesNoCancel);

    // No drops the edit and closes as accepted; both windows are gone and nothing was sent.
    prompter.answer(MessageAnswer::No);
    dlg.OnOK();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(calls("SetOffsetDepth").empty());
    EXPECT_FALSE(dlg.Window());
    EXPECT_FALSE(dlg.depthPage().Window());
    EXPECT_FALSE(dlg.waiting());
}

TEST_F(OffsetsDialog, YesSavesOnTheWayOut)
{
    depthReply = 1000;
    data.units[3] = 1;
    open();
    depthEdit()->setText("2");
    prompter.answer(MessageAnswer::Yes);
    dlg.OnOK();
    EXPECT_EQ(calls("SetOffsetDepth"), (Calls { "SetOffsetDepth(@40,2000)" }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// The sensor's gateway gone: a Yes on Close whose save cannot go out is told as a Save's is, and
// the dialog stays open on that page with the edit; a later Close asks again, and once the
// gateway is back the same Yes saves and the dialog closes.
TEST_F(OffsetsDialog, AYesThatCannotGoOutKeepsTheDialogOpenWithTheEdit)
{
    struct Case
    {
        const char *caption;
        const char *what;
        int tab;
        // A function, because the edit is looked up afterwards, once the dialog is open.
        std::function<QLineEdit *()> edit;
        const char *sentOnceBack;
    };
    const Case cases[] = {
        { "Depth Offset modified", "Depth offset", 0, [&] { return depthEdit(); },
            "SetOffsetDepth(@40,2000)" },
        { "Temperature Offset modified", "Temperature Offset(s)", 1, [&] { return tempEdit(1); },
            "SetOffsetTemperature(@40,1,2000)" },
    };
    data.units[3] = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        depthReply = 1000;
        temperatureReply = temperatures(0b110, 999999, 1505, -2004);
        data.wx.nmea2000.linkUp = true;
        open();
        QLineEdit *edit = c.edit();
        ASSERT_TRUE(edit->isEnabled());
        edit->setText("2");
        // Shows the other page (1 - 0 = 1, 1 - 1 = 0), so the failed save has to switch back.
        dlg.tabControl()->setCurrentIndex(1 - c.tab);
        // Each page its own answers, so that a page that fails leaves none to the next.
        platform::ScriptedPrompter boxes;

        data.wx.nmea2000.linkUp = false;
        // Yes answers the question to save, Ok the notice that it was not saved.
        boxes.answer(MessageAnswer::Yes);
        boxes.answer(MessageAnswer::Ok);
        dlg.OnOK();
        EXPECT_EQ(boxes.messageBoxes().size(), 2u);
        // Leaves this case instead of reading boxes that are not there, while the other case still
        // runs.
        if (boxes.messageBoxes().size() != 2u)
            continue;
        EXPECT_EQ(boxes.messageBoxes()[0].caption, c.caption);
        EXPECT_TRUE(toldNotSaved(boxes.messageBoxes()[1], c.what));
        EXPECT_TRUE(dlg.isVisible()) << "the dialog closed over an edit that was not saved";
        EXPECT_TRUE(dlg.Window());
        EXPECT_EQ(dlg.tabControl()->shownSlot(), c.tab);
        EXPECT_EQ(edit->text(), "2");
        EXPECT_TRUE(edit->isEnabled());
        EXPECT_TRUE(closeButton()->isEnabled());

        data.wx.nmea2000.linkUp = true;
        data.wx.nmea2000.calls.clear();
        boxes.answer(MessageAnswer::Yes);
        dlg.OnOK();
        ASSERT_EQ(boxes.messageBoxes().size(), 3u);
        EXPECT_EQ(boxes.messageBoxes()[2].caption, c.caption);
        // The first 14 characters are the whole of SetOffsetDepth and only SetOffsetTempe of the
        // other name. The single call expected also shows that the untouched secondary offset is
        // not sent.
        EXPECT_EQ(calls(std::string(c.sentOnceBack).substr(0, 14)), Calls { c.sentOnceBack });
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(boxes.answersLeft(), 0u);
    }
}

TEST_F(OffsetsDialog, EscapeClosesWithoutAsking)
{
    depthReply = 1000;
    open();
    depthEdit()->setText("2");
    // Copied before closing, because dlg.Window() is empty afterwards.
    const platform::MessageHandle window = dlg.Window();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(prompter.messageBoxes().empty());
    EXPECT_FALSE(dlg.Window());
    // Replies that still reach its old handle are dropped.
    const int32_t late = 3000;
    window.send(WM_OFFSET_MSG, OfDepth, reinterpret_cast<intptr_t>(&late));
    platform::pumpMessages();
    EXPECT_NE(dlg.depthPage().savedOffset(), 3000);
}

TEST_F(OffsetsDialog, HelpBoxesOfThePages)
{
    open();
    const auto closeHelp = [](CSetupHelp &box) {
        // Fires inside the help box's own event loop, which blocks OnButtonHelp; it therefore has
        // to be armed before that call.
        QTimer::singleShot(0, &box, [&box] { box.done(QDialog::Accepted); });
    };
    closeHelp(dlg.depthPage().helpBox());
    dlg.depthPage().OnButtonHelp();
    EXPECT_EQ(dlg.depthPage().helpBox().m_Title, "Depth Offset Help");
    EXPECT_EQ(
        dlg.depthPage().helpBox().m_HelpText, "No Depth Offset available from selected sensor");
    closeHelp(dlg.temperaturePage().helpBox());
    dlg.temperaturePage().OnButtonHelp();
    EXPECT_EQ(dlg.temperaturePage().helpBox().m_Title, "Temperature Offset Help");
    EXPECT_EQ(dlg.temperaturePage().helpBox().m_HelpText,
        "No Temperature Offset available from selected sensor");
}

TEST_F(OffsetsDialog, BroadcastsSwitchCloseAndTabs)
{
    depthReply = 0;
    open();
    struct Case
    {
        uintptr_t code;
        intptr_t lParam;
        bool close;
        bool tabs;
    };
    // The upper half of lParam plays no part: 0x10001 counts as on, 0x10000 as off. Code 1
    // switches Close and the tabs, code 6 Close alone, so in the third row the tabs stay on from
    // the second.
    const Case cases[] = { { 1, 0, false, false }, { 1, 1, true, true }, { 6, 0, false, true },
        { 6, 0x10001, true, true }, { 1, 0x10000, false, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code * 1000 + c.lParam);
        dlg.Window().send(WM_BROADCAST_MSG, c.code, c.lParam);
        EXPECT_EQ(closeButton()->isEnabled(), c.close);
        EXPECT_EQ(dlg.tabControl()->IsTabEnabled(0), c.tabs);
        EXPECT_EQ(dlg.tabControl()->IsTabEnabled(1), c.tabs);
    }
}

} // namespace
