// The four threshold alarms: units, evaluation, the boxes' answers, the tick, the settings.
#include "behaviourtestsupport.h"

#include "platform/clock.h"
#include "registrytestsupport.h"
#include "stationif/wxregistry.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <functional>

using namespace mwtest;

namespace {

// --- Units ---------------------------------------------------------------------------------------

struct UnitCase
{
    int index;
    int unit;
    double value;
    double expected;
    const char *text; // "" when none
};

const UnitCase kUnitCases[] = {
    { 0, 0, 30, 30, "ft" },
    { 0, 1, 30, 9.144, "meters" },
    { 0, 2, 3280.84, 1.0, "km" },
    { 0, 3, 30, 888888, "" },
    { 1, 0, 1013.25, 29.92, "inHg" },
    { 1, 1, 1013.25, 1013.25, "mbars" },
    { 1, 2, 1013.25, 1013.25, "mpa" },
    { 1, 3, 1013.25, 888888, "" },
    { 2, 0, 10, 11.5, "mph" },
    { 2, 1, 10, 10, "Knots" },
    { 2, 2, 10, 18.52, "kph" },
    { 3, 3, 10, 5.14, "mps" },
    { 3, -1, 10, 888888, "" },
    // A no-data or timed-out mark is no value, in any unit.
    { 3, 3, 888888, 888888, "mps" },
    { 2, 3, 999999, 888888, "mps" },
    { 0, 1, 999999, 888888, "meters" },
};

TEST(AlarmUnits, ValueInTheAlarmsUnitAndItsText)
{
    for (const auto &c : kUnitCases) {
        AlarmRecord settings;
        settings.unit = c.unit;
        EXPECT_NEAR(CNimbrelDlg::AlarmUnits(c.index, &settings, c.value, 0), c.expected, 0.01)
            << c.index << " " << c.unit << " " << c.value;
        char text[20] = "";
        CNimbrelDlg::AlarmUnitText(c.index, &settings, text, 19);
        EXPECT_STREQ(text, c.text) << c.index << " " << c.unit;
    }
    AlarmRecord settings;
    char text[8] = "x";
    CNimbrelDlg::AlarmUnitText(4, &settings, text, 5);
    CNimbrelDlg::AlarmUnitText(0, nullptr, text, 5);
    CNimbrelDlg::AlarmUnitText(0, &settings, text, 0);
    EXPECT_STREQ(text, "x");
    settings.unit = 1;
    CNimbrelDlg::AlarmUnitText(2, &settings, text, 3);
    EXPECT_STREQ(text, "Kno");
}

// --- Evaluation, boxes and answers ---------------------------------------------------------------

class Alarms : public testing::Test
{
protected:
    void SetUp() override
    {
        dlg.StartAlarmThread();
        dlg.ActivateAlarms(true);
    }
    void TearDown() override { dlg.StopAlarmThread(); }
    void settings(int index, double threshold, int unit, const char *text = nullptr)
    {
        AlarmRecord &r = dlg.m_alarms[index];
        r.enabled = 1;
        r.unit = unit;
        r.threshold = threshold;
        r.thresholdText = text ? text : QString::number(threshold).toStdString();
        r.level = index >= 2 ? 1 : 0;
    }
    void depth(double feet)
    {
        T_N2KWATERDEPTH d;
        d.validBits = T_N2KWATERDEPTH::DepthValid;
        d.depthFeet = feet;
        dlg.NotifyWaterDepth(&d);
    }
    QString text(int index, int id) const
    {
        auto *label = dlg.AlarmBox(index)->findChild<QLabel *>(QStringLiteral("control%1").arg(id));
        return label ? label->text() : QString();
    }
    QPushButton *button(int index, int id) const
    {
        return dlg.AlarmBox(index)->findChild<QPushButton *>(QStringLiteral("control%1").arg(id));
    }
    // Answers travel through the alarm thread back to the window: wait for them to arrive.
    void waitForState(int index, int state)
    {
        EXPECT_TRUE(platform::pumpUntil([&] { return dlg.Alarm(index).state == state; }, 5000))
            << "alarm " << index << " state " << dlg.Alarm(index).state;
    }
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            dlg.AlarmTick();
    }

    // Shows the main window in the screen's top left corner with its SETUP at `at` on the screen;
    // SETUP, or nullptr when the window has none.
    QWidget *showWithSetupAt(QPoint at)
    {
        dlg.move(0, 0);
        dlg.show();
        auto *setup = dlg.findChild<QWidget *>(QStringLiteral("control1058"));
        if (setup) {
            setup->setGeometry(QRect(dlg.mapFromGlobal(at), QSize(80, 30)));
            setup->show();
        }
        return setup;
    }
    // Ends every alarm and watches the values again, as at the start of a case of a table.
    void rearm()
    {
        dlg.ResetAlarms(true);
        dlg.ActivateAlarms(true);
    }

    Log log;
    BehaviourDlg dlg { log };
};

TEST_F(Alarms, ShallowDepthInMetresShowsItsBox)
{
    settings(0, 10, 1, "10");
    depth(30);
    EXPECT_EQ(dlg.Alarm(0).state, AlarmRecord::Active);
    CAlarmDlg *box = dlg.AlarmBox(0);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Water Depth Alarm"));
    EXPECT_EQ(text(0, CAlarmDlg::IdHeader), QStringLiteral("Water Depth Below Threshold"));
    EXPECT_EQ(text(0, CAlarmDlg::IdValue), QStringLiteral("9.14 meters"));
    EXPECT_EQ(text(0, CAlarmDlg::IdThreshold), QStringLiteral("10 meters"));
    EXPECT_TRUE(button(0, CAlarmDlg::IdSilence)->isVisibleTo(box));
    EXPECT_TRUE(button(0, CAlarmDlg::IdAcknowledge)->isVisibleTo(box));
    EXPECT_FALSE(button(0, CAlarmDlg::IdClear)->isVisibleTo(box));
}

struct ThresholdCase
{
    const char *name;
    int index;
    double value;
    bool raised;
};

// Thresholds: depth 10 ft (low), pressure 1000 mbar (low), both winds 25 knots (high).
const ThresholdCase kThresholdCases[] = {
    { "DepthBelow", 0, 9.9, true },
    { "DepthAt", 0, 10, false },
    { "DepthAbove", 0, 10.1, false },
    { "PressureBelow", 1, 999.9, true },
    { "PressureAt", 1, 1000, false },
    { "AppWindOver", 2, 25.1, true },
    { "AppWindAt", 2, 25, false },
    { "TrueWindOver", 3, 30, true },
    { "TrueWindBelow", 3, 20, false },
    { "TrueWindNoData", 3, 888888, false },
};

TEST_F(Alarms, AValueExactlyAtTheThresholdNeverRaises)
{
    for (const auto &c : kThresholdCases) {
        rearm();
        settings(0, 10, 0);
        settings(1, 1000, 1);
        settings(2, 25, 1);
        settings(3, 25, 1);
        switch (c.index) {
        case 0:
            depth(c.value);
            break;
        case 1:
            dlg.NotifyBarometricPressureBars(c.value);
            break;
        case 2:
            dlg.NotifyWindSpeedAppKts(c.value);
            break;
        default:
            dlg.NotifyWindSpeedTrueKts(c.value);
            break;
        }
        EXPECT_EQ(bool(dlg.Alarm(c.index).raised), c.raised) << c.name;
        EXPECT_EQ(dlg.Alarm(c.index).state == AlarmRecord::Active, c.raised) << c.name;
    }
}

TEST_F(Alarms, DisabledOrUnitWithoutValueNeverRaises)
{
    settings(0, 10, 3); // depth has no unit 3
    depth(1);
    EXPECT_EQ(dlg.Alarm(0).state, AlarmRecord::Idle);
    settings(2, 25, 1);
    dlg.m_alarms[2].enabled = 0;
    dlg.NotifyWindSpeedAppKts(60);
    EXPECT_EQ(dlg.Alarm(2).state, AlarmRecord::Idle);
    dlg.ActivateAlarms(false); // not armed
    settings(3, 25, 1);
    dlg.NotifyWindSpeedTrueKts(60);
    EXPECT_EQ(dlg.Alarm(3).state, AlarmRecord::Idle);
}

TEST_F(Alarms, AcknowledgedAlarmComesBackAfterTenSeconds)
{
    settings(2, 25, 1);
    dlg.NotifyWindSpeedAppKts(30);
    QTest::mouseClick(button(2, CAlarmDlg::IdAcknowledge), Qt::LeftButton);
    waitForState(2, AlarmRecord::Acknowledged);
    EXPECT_FALSE(dlg.AlarmBox(2)->isVisible());
    EXPECT_EQ(dlg.Alarm(2).countdown, 10);
    dlg.NotifyWindSpeedAppKts(31); // still over: refreshed, not shown
    EXPECT_FALSE(dlg.AlarmBox(2)->isVisible());
    tick(9);
    EXPECT_EQ(dlg.Alarm(2).state, AlarmRecord::Acknowledged);
    tick();
    EXPECT_EQ(dlg.Alarm(2).state, AlarmRecord::Active);
    EXPECT_TRUE(dlg.AlarmBox(2)->isVisible());
    EXPECT_EQ(text(2, CAlarmDlg::IdValue), QStringLiteral("31.00 Knots"));
}

TEST_F(Alarms, ConditionEndingWhileAcknowledgedEndsTheAlarm)
{
    settings(3, 25, 1);
    dlg.NotifyWindSpeedTrueKts(30);
    QTest::mouseClick(button(3, CAlarmDlg::IdAcknowledge), Qt::LeftButton);
    waitForState(3, AlarmRecord::Acknowledged);
    dlg.NotifyWindSpeedTrueKts(10);
    EXPECT_EQ(dlg.Alarm(3).state, AlarmRecord::Idle);
    EXPECT_FALSE(dlg.Alarm(3).raised);
    EXPECT_FALSE(dlg.AlarmBox(3)->isVisible());
}

TEST_F(Alarms, ConditionEndingWhileActiveLeavesOnlyClear)
{
    settings(1, 1000, 1);
    dlg.NotifyBarometricPressureBars(990);
    dlg.NotifyBarometricPressureBars(1010);
    EXPECT_EQ(dlg.Alarm(1).state, AlarmRecord::Cleared);
    CAlarmDlg *box = dlg.AlarmBox(1);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(button(1, CAlarmDlg::IdClear)->isVisibleTo(box));
    EXPECT_FALSE(button(1, CAlarmDlg::IdAcknowledge)->isVisibleTo(box));
    EXPECT_FALSE(button(1, CAlarmDlg::IdSilence)->isVisibleTo(box));
    EXPECT_EQ(text(1, CAlarmDlg::IdValue), QStringLiteral("990.00 mbars")); // texts kept
    const int flashes = box->FlashCount();
    tick(2); // flashes every second until answered
    EXPECT_EQ(box->FlashCount(), flashes + 2);
    // A flash shows on the box itself, its header inverted for a moment.
    auto *header = box->findChild<QLabel *>(QStringLiteral("control%1").arg(CAlarmDlg::IdHeader));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(box->Flashing());
    EXPECT_EQ(
        header->palette().color(QPalette::Window), box->palette().color(QPalette::WindowText));
    EXPECT_TRUE(platform::pumpUntil([&] { return !box->Flashing(); }, 5000));
    EXPECT_EQ(header->palette().color(QPalette::Window), box->palette().color(QPalette::Window));
    QTest::mouseClick(button(1, CAlarmDlg::IdClear), Qt::LeftButton);
    waitForState(1, AlarmRecord::Idle);
    EXPECT_FALSE(box->isVisible());
    dlg.NotifyBarometricPressureBars(980); // a new fall raises it again
    EXPECT_EQ(dlg.Alarm(1).state, AlarmRecord::Active);
}

struct ValueGoneCase
{
    const char *name;
    int index;
    const char *shown; // the value line while the value comes
    std::function<void(BehaviourDlg &)> feed;
};

const ValueGoneCase kValueGoneCases[] = {
    { "WaterDepth", 0, "3.00 ft",
        [](BehaviourDlg &d) {
            T_N2KWATERDEPTH shallow;
            shallow.validBits = T_N2KWATERDEPTH::DepthValid;
            shallow.depthFeet = 3;
            d.NotifyWaterDepth(&shallow);
        } },
    { "Barometer", 1, "990.00 mbars",
        [](BehaviourDlg &d) { d.NotifyBarometricPressureBars(990); } },
    { "AppWind", 2, "30.00 Knots", [](BehaviourDlg &d) { d.NotifyWindSpeedAppKts(30); } },
    { "TrueWind", 3, "30.00 Knots", [](BehaviourDlg &d) { d.NotifyWindSpeedTrueKts(30); } },
};

// When the sensor goes silent the main window shows the value gone; so does the alarm's box, and
// the alarm, no longer known to hold, offers only Clear.
TEST_F(Alarms, ABoxShowsAValueGoneAsTheMainWindowDoes)
{
    platform::FakeClock clock { 1'797'215'415'000 };
    platform::ScopedClock scoped { clock };
    settings(0, 10, 0);
    settings(1, 1000, 1);
    settings(2, 25, 1);
    settings(3, 25, 1);
    for (const ValueGoneCase &c : kValueGoneCases) {
        SCOPED_TRACE(c.name);
        dlg.InitHeartBeats();
        c.feed(dlg);
        ASSERT_EQ(dlg.Alarm(c.index).state, AlarmRecord::Active);
        EXPECT_EQ(text(c.index, CAlarmDlg::IdValue).toStdString(), c.shown);
        clock.advance(11'000);
        dlg.ProcessDataTimeOuts();
        platform::pumpMessages();
        EXPECT_EQ(text(c.index, CAlarmDlg::IdValue).toStdString(), "---");
        EXPECT_EQ(dlg.Alarm(c.index).state, AlarmRecord::Cleared);
        EXPECT_TRUE(button(c.index, CAlarmDlg::IdClear)->isVisibleTo(dlg.AlarmBox(c.index)));
        c.feed(dlg); // back, and still passing the threshold: the alarm goes off again
        EXPECT_EQ(dlg.Alarm(c.index).state, AlarmRecord::Active);
        EXPECT_EQ(text(c.index, CAlarmDlg::IdValue).toStdString(), c.shown);
    }
}

struct ReturnCase
{
    const char *name;
    // Brings alarm 3 (true wind over 25 knots) to the state that its box answers.
    std::function<void(BehaviourDlg &, platform::FakeClock &)> bring;
    int answered; // the alarm's state once Return has answered its box
};

const ReturnCase kReturnCases[] = {
    { "active: Acknowledge",
        [](BehaviourDlg &d, platform::FakeClock &) { d.NotifyWindSpeedTrueKts(30); },
        AlarmRecord::Acknowledged },
    { "the condition ended: Clear",
        [](BehaviourDlg &d, platform::FakeClock &) {
            d.NotifyWindSpeedTrueKts(30);
            d.NotifyWindSpeedTrueKts(10);
        },
        AlarmRecord::Idle },
    { "the value gone: Clear",
        [](BehaviourDlg &d, platform::FakeClock &clock) {
            d.NotifyWindSpeedTrueKts(30);
            clock.advance(11'000);
            d.ProcessDataTimeOuts();
        },
        AlarmRecord::Idle },
    { "silenced, then the value gone: Clear",
        [](BehaviourDlg &d, platform::FakeClock &clock) {
            d.NotifyWindSpeedTrueKts(30);
            auto *silence = d.AlarmBox(3)->findChild<QPushButton *>(
                QStringLiteral("control%1").arg(CAlarmDlg::IdSilence));
            d.AlarmBox(3)->activateWindow();
            QTest::mouseClick(silence, Qt::LeftButton);
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return d.Alarm(3).state == AlarmRecord::Silenced; }, 5000));
            clock.advance(11'000);
            d.ProcessDataTimeOuts();
        },
        AlarmRecord::Idle },
};

// Whatever the box offers, the person's first Return presses the answer it offers.
TEST_F(Alarms, ReturnOnABoxPressesTheAnswerItOffers)
{
    platform::FakeClock clock { 1'797'215'415'000 };
    platform::ScopedClock scoped { clock };
    for (const ReturnCase &c : kReturnCases) {
        SCOPED_TRACE(c.name);
        rearm();
        settings(3, 25, 1);
        dlg.InitHeartBeats();
        c.bring(dlg, clock);
        platform::pumpMessages();
        CAlarmDlg *box = dlg.AlarmBox(3);
        ASSERT_TRUE(box->isVisible());
        // The person clicks the box where it has no button, then presses Return once.
        box->activateWindow();
        auto *header
            = box->findChild<QLabel *>(QStringLiteral("control%1").arg(CAlarmDlg::IdHeader));
        QTest::mouseClick(
            box->windowHandle(), Qt::LeftButton, {}, header->mapTo(box, header->rect().center()));
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        waitForState(3, c.answered);
        EXPECT_FALSE(box->isVisible());
    }
}

struct SilenceCase
{
    const char *minutes;
    int seconds;
};

const SilenceCase kSilenceCases[] = {
    { "2", 120 },
    { "119", 7140 },
    { "0", 10 },
    { "120", 10 },
    { "", 10 },
};

TEST_F(Alarms, SilenceForTheMinutesTyped)
{
    settings(2, 25, 1);
    for (const auto &c : kSilenceCases) {
        dlg.NotifyWindSpeedAppKts(10);
        dlg.NotifyWindSpeedAppKts(30);
        ASSERT_EQ(dlg.Alarm(2).state, AlarmRecord::Active) << c.minutes;
        auto *edit = dlg.AlarmBox(2)->findChild<QLineEdit *>(
            QStringLiteral("control%1").arg(CAlarmDlg::IdMinutes));
        edit->setText(QString::fromLatin1(c.minutes));
        QTest::mouseClick(button(2, CAlarmDlg::IdSilence), Qt::LeftButton);
        waitForState(2, AlarmRecord::Silenced);
        EXPECT_EQ(dlg.Alarm(2).countdown, c.seconds) << c.minutes;
        EXPECT_EQ(dlg.Alarm(2).response, AlarmRecord::Silence);
        tick(c.seconds - 1);
        EXPECT_EQ(dlg.Alarm(2).state, AlarmRecord::Silenced) << c.minutes;
        tick();
        EXPECT_EQ(dlg.Alarm(2).state, AlarmRecord::Active) << c.minutes;
        EXPECT_TRUE(dlg.AlarmBox(2)->isVisible());
    }
}

TEST_F(Alarms, OneBoxsAnswerDoesNotAnswerAnotherAgain)
{
    settings(2, 25, 1);
    settings(3, 25, 1);
    dlg.NotifyWindSpeedAppKts(30);
    QTest::mouseClick(button(2, CAlarmDlg::IdAcknowledge), Qt::LeftButton);
    waitForState(2, AlarmRecord::Acknowledged);
    tick(10);
    ASSERT_EQ(dlg.Alarm(2).state, AlarmRecord::Active);
    dlg.NotifyWindSpeedTrueKts(30);
    QTest::mouseClick(button(3, CAlarmDlg::IdAcknowledge), Qt::LeftButton);
    waitForState(3, AlarmRecord::Acknowledged);
    platform::pumpMessages();
    EXPECT_EQ(dlg.Alarm(2).state, AlarmRecord::Active);
    EXPECT_TRUE(dlg.AlarmBox(2)->isVisible());
}

// --- The boxes under the program's modal windows -------------------------------------------------

// The presses that the window system delivers to a window, counted.
class PressCounter : public QObject
{
public:
    explicit PressCounter(QWidget &window) { window.installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

// Runs `inside` from the loop of a modal dialog of `owner` placed at `where` (and of a question
// that the dialog asks, when there is one), with the topmost of them, then closes them.
void underModal(QWidget &owner, const QRect &where, bool question,
    const std::function<void(QWidget &topmost, QWidget &dialog)> &inside)
{
    QDialog dialog(&owner);
    dialog.setWindowTitle(QStringLiteral("Dialog"));
    dialog.setGeometry(where);
    QTimer::singleShot(0, &dialog, [&] {
        if (question) {
            QMessageBox box(QMessageBox::Question, QStringLiteral("CONFIRM RESET"),
                QStringLiteral("Reset?"), QMessageBox::Yes | QMessageBox::No, &dialog);
            QTimer::singleShot(0, &box, [&] {
                inside(box, dialog);
                box.reject();
            });
            box.exec();
        } else {
            inside(dialog, dialog);
        }
        dialog.reject();
    });
    dialog.exec();
}

struct UnderModalCase
{
    const char *name;
    QRect dialog;
    bool question;
    // The screen has room for the boxes beside every modal window, not only beside the question.
    bool room;
};

// The offscreen screen is 800 x 600; the boxes first show in its middle.
const UnderModalCase kUnderModalCases[] = {
    { "a small dialog over the boxes", { 200, 260, 300, 200 }, false, true },
    { "a small dialog over the boxes and its question", { 200, 260, 300, 200 }, true, true },
    { "a dialog filling the screen and its question", { 10, 40, 780, 540 }, true, false },
};

// Boxes that pop up while a window of the program is modal are answered there, by a click or a
// key, as the window system delivers them, while the main window below takes nothing; each box
// lies clear of the question the person is asked, and of every modal window where there is room.
TEST_F(Alarms, BoxesUnderTheProgramsModalWindowsTakePressesAndLeaveThemInSight)
{
    dlg.show();
    PressCounter mainPresses(dlg);
    settings(2, 25, 1);
    settings(3, 25, 1);
    for (const UnderModalCase &c : kUnderModalCases) {
        SCOPED_TRACE(c.name);
        dlg.NotifyWindSpeedAppKts(10);
        dlg.NotifyWindSpeedTrueKts(10);
        underModal(dlg, c.dialog, c.question, [&](QWidget &topmost, QWidget &dialog) {
            dlg.NotifyWindSpeedAppKts(30);
            dlg.NotifyWindSpeedTrueKts(30);
            CAlarmDlg *acknowledged = dlg.AlarmBox(2);
            CAlarmDlg *returned = dlg.AlarmBox(3);
            ASSERT_TRUE(acknowledged->isVisible());
            ASSERT_TRUE(returned->isVisible());
            const auto clear = [&](const QWidget &box, const QWidget &window) {
                return !box.frameGeometry().intersects(window.frameGeometry());
            };
            for (CAlarmDlg *box : { acknowledged, returned }) {
                EXPECT_TRUE(platform::pumpUntil([&] { return clear(*box, topmost); }, 5000))
                    << box->windowTitle().toStdString() << " covers the window on top";
                if (c.room) {
                    EXPECT_TRUE(platform::pumpUntil([&] { return clear(*box, dialog); }, 5000))
                        << box->windowTitle().toStdString() << " covers the dialog";
                }
            }
            QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
            QTest::keyClick(dlg.windowHandle(), Qt::Key_Escape);
            const QWidget *ack = button(2, CAlarmDlg::IdAcknowledge);
            QTest::mouseClick(acknowledged->windowHandle(), Qt::LeftButton, {},
                ack->mapTo(acknowledged, ack->rect().center()));
            button(3, CAlarmDlg::IdAcknowledge)->setFocus();
            QTest::keyClick(returned->windowHandle(), Qt::Key_Return);
            waitForState(2, AlarmRecord::Acknowledged);
            waitForState(3, AlarmRecord::Acknowledged);
            EXPECT_TRUE(topmost.isVisible());
        });
        EXPECT_EQ(mainPresses.presses, 0);
    }
}

// The shown boxes, each as the person sees it on the screen.
std::vector<CAlarmDlg *> shownBoxes(const BehaviourDlg &dlg)
{
    std::vector<CAlarmDlg *> boxes;
    for (int i = 0; i < CNimbrelDlg::kAlarmCount; ++i)
        if (dlg.AlarmBox(i) && dlg.AlarmBox(i)->isVisible())
            boxes.push_back(dlg.AlarmBox(i));
    return boxes;
}

QRect onScreen(const QWidget &widget)
{
    return QRect(widget.mapToGlobal(QPoint()), widget.size());
}

// What of the person's the shown boxes cover: the buttons given and one another; empty when
// nothing.
std::string coveredByBoxes(const BehaviourDlg &dlg, const std::vector<const QWidget *> &buttons)
{
    std::string covered;
    const std::vector<CAlarmDlg *> boxes = shownBoxes(dlg);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const QString title = boxes[i]->windowTitle();
        for (const QWidget *button : buttons)
            if (onScreen(*boxes[i]).intersects(onScreen(*button)))
                covered
                    += title.toStdString() + " covers " + button->objectName().toStdString() + "; ";
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (onScreen(*boxes[i]).intersects(onScreen(*boxes[j])))
                covered += title.toStdString() + " covers " + boxes[j]->windowTitle().toStdString()
                    + "; ";
    }
    return covered;
}

enum class OpenDialog {
    None,
    // Over the main window, over most of the screen, with Save and Cancel in its bottom corners.
    OverMainWindow,
    // The same, over the setup sheet: its body is left clear as a question's is, where there is
    // room.
    OverSheet,
};

struct ClearOfButtonsCase
{
    const char *name;
    int alarms; // the first this many go off
    OpenDialog dialog;
    QRect dialogAt;
    // Where the main window's SETUP and EXIT stand on the screen.
    QPoint setupAt;
    QPoint exitAt;
};

// The offscreen screen is 800 x 600: room for two boxes beside the main window's SETUP in its
// middle, and for four above the dialog's buttons. In the last row the dialog over the sheet
// leaves a strip at the bottom, too low for a box, with SETUP and EXIT in it: a box that stands
// there covers less of the dialog, and a button.
const ClearOfButtonsCase kClearOfButtonsCases[] = {
    { "the main window's SETUP where the boxes first show", 2, OpenDialog::None, {}, { 360, 285 },
        { 0, 0 } },
    { "a dialog with its buttons where it is covered least", 4, OpenDialog::OverMainWindow,
        { 20, 40, 760, 520 }, { 360, 285 }, { 0, 0 } },
    { "the main window's buttons below a dialog over the sheet", 2, OpenDialog::OverSheet,
        { 0, 40, 800, 460 }, { 200, 550 }, { 520, 550 } },
};

// A box never covers a button of the program's windows, nor another box, where the screen has a
// place that covers less.
TEST_F(Alarms, BoxesStandClearOfTheProgramsButtonsAndOfEachOther)
{
    QWidget *setup = showWithSetupAt(QPoint(360, 285));
    ASSERT_NE(setup, nullptr);
    auto *exit = dlg.findChild<QWidget *>(QStringLiteral("control1030"));
    ASSERT_NE(exit, nullptr);
    for (const ClearOfButtonsCase &c : kClearOfButtonsCases) {
        SCOPED_TRACE(c.name);
        setup->move(dlg.mapFromGlobal(c.setupAt));
        exit->setGeometry(QRect(dlg.mapFromGlobal(c.exitAt), QSize(80, 30)));
        exit->setVisible(!c.exitAt.isNull());
        rearm();
        settings(0, 10, 0);
        settings(1, 1000, 1);
        settings(2, 25, 1);
        settings(3, 25, 1);
        for (int i = c.alarms; i < CNimbrelDlg::kAlarmCount; ++i)
            dlg.m_alarms[i].enabled = 0;
        const auto check = [&](std::vector<const QWidget *> buttons) {
            buttons.push_back(setup);
            if (exit->isVisible())
                buttons.push_back(exit);
            raiseAll(dlg);
            ASSERT_EQ(int(shownBoxes(dlg).size()), c.alarms);
            std::string covered;
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return (covered = coveredByBoxes(dlg, buttons)).empty(); }, 5000))
                << covered;
        };
        if (c.dialog == OpenDialog::None) {
            check({});
            continue;
        }
        QDialog sheet(&dlg);
        sheet.setGeometry(100, 60, 600, 420);
        QDialog dialog(c.dialog == OpenDialog::OverSheet ? static_cast<QWidget *>(&sheet) : &dlg);
        dialog.setGeometry(c.dialogAt);
        QPushButton save(QStringLiteral("Save"), &dialog);
        save.setObjectName(QStringLiteral("Save"));
        save.setGeometry(10, c.dialogAt.height() - 40, 90, 28);
        QPushButton cancel(QStringLiteral("Cancel"), &dialog);
        cancel.setObjectName(QStringLiteral("Cancel"));
        cancel.setGeometry(c.dialogAt.width() - 100, c.dialogAt.height() - 40, 90, 28);
        const auto openDialog = [&] {
            QTimer::singleShot(0, &dialog, [&] {
                check({ &save, &cancel });
                dialog.reject();
            });
            dialog.exec();
        };
        if (c.dialog == OpenDialog::OverSheet) {
            QTimer::singleShot(0, &sheet, [&] {
                openDialog();
                sheet.reject();
            });
            sheet.exec();
        } else {
            openDialog();
        }
    }
}

struct GoingBackCase
{
    const char *name;
    // While the dialog is open the person moves the box over the main window's SETUP.
    bool movedOntoSetup;
};

const GoingBackCase kGoingBackCases[] = {
    { "the box left where it was", false },
    { "the box moved by the person over SETUP", true },
};

// A box that stepped away from a dialog goes back to where it stood once the dialog has closed;
// one that the person put over a button while the dialog was open leaves the button free then.
TEST_F(Alarms, BoxesGoBackOnceWhatTheySteppedAwayFromHasGone)
{
    QWidget *setup = showWithSetupAt(QPoint(690, 20));
    ASSERT_NE(setup, nullptr);
    for (const GoingBackCase &c : kGoingBackCases) {
        SCOPED_TRACE(c.name);
        rearm();
        settings(2, 25, 1);
        dlg.NotifyWindSpeedAppKts(30);
        CAlarmDlg *box = dlg.AlarmBox(2);
        ASSERT_TRUE(box->isVisible());
        const QRect before = onScreen(*box);
        // A dialog in the middle of the box: the screen has room for the box only below it.
        underModal(dlg, QRect(300, 250, 200, 100), false, [&](QWidget &, QWidget &dialog) {
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return !box->frameGeometry().intersects(dialog.frameGeometry()); }, 5000))
                << "the box covers the dialog";
            if (c.movedOntoSetup)
                box->move(onScreen(*setup).topLeft() - QPoint(100, 0));
        });
        if (c.movedOntoSetup) {
            EXPECT_TRUE(platform::pumpUntil(
                [&] { return !onScreen(*box).intersects(onScreen(*setup)); }, 5000))
                << "the box stays over SETUP";
        } else {
            EXPECT_TRUE(platform::pumpUntil([&] { return onScreen(*box) == before; }, 5000))
                << "the box stays away at " << box->x() << "," << box->y() << " from " << before.x()
                << "," << before.y();
        }
    }
}

TEST_F(Alarms, BoxesAreCreatedHiddenAndGoWithTheThread)
{
    for (int i = 0; i < CNimbrelDlg::kAlarmCount; ++i) {
        ASSERT_NE(dlg.AlarmBox(i), nullptr);
        EXPECT_FALSE(dlg.AlarmBox(i)->isVisible());
        EXPECT_EQ(dlg.AlarmBox(i)->GetResponse(), -1);
    }
    platform::DebugOutputCapture capture;
    dlg.StopAlarmThread();
    EXPECT_EQ(dlg.AlarmBox(0), nullptr);
    EXPECT_TRUE(capture.contains("CNimbrelDlg::AlarmThread: Exiting\n"));
}

// --- Settings ------------------------------------------------------------------------------------

struct PreferenceCase
{
    const char *name;
    const char *value; // null: none stored
    int enabled; // -1: none stored
    int unit; // -1: none stored
    bool expectEnabled;
    double threshold;
    int expectUnit;
};

const PreferenceCase kPreferenceCases[] = {
    { "Complete", "12.5", 1, 2, true, 12.5, 2 },
    { "NotEnabled", "12.5", 0, 1, false, 12.5, 1 },
    { "EnabledMissing", "40", -1, -1, false, 40, 0 },
    { "NoValueStaysDisabled", nullptr, 1, 1, false, 0, 0 },
    { "EmptyValueStaysDisabled", "", 1, 1, false, 0, 0 },
    { "LeadingNumberOfText", " 7.25 ft", 1, 0, true, 7.25, 0 },
    { "NotANumber", "deep", 1, 0, true, 0, 0 },
};

TEST(AlarmPreferences, ReadPerConnection)
{
    for (const auto &c : kPreferenceCases) {
        testsupport::TempHives hives;
        CWxRegistry registry;
        registry.SetProductKeyName("Nimbrel");
        const int connection = 2;
        for (const char *key : { "WindTrueSpeedAlarm\\High", "DepthAlarm\\Low" }) {
            if (c.value) {
                ASSERT_TRUE(registry.WriteString(key, "Value", c.value, connection));
            }
            if (c.enabled >= 0) {
                ASSERT_TRUE(registry.WriteNumber(key, "Enabled", int32_t(c.enabled), connection));
            }
            if (c.unit >= 0) {
                ASSERT_TRUE(registry.WriteNumber(key, "Unit", int32_t(c.unit), connection));
            }
        }
        Log log;
        BehaviourDlg dlg(log);
        dlg.SetConnection(connection);
        dlg.LoadAlarmPreferences();
        for (int index : { 0, 3 }) {
            const AlarmRecord &r = dlg.Alarm(index);
            EXPECT_EQ(bool(r.enabled), c.expectEnabled) << c.name;
            EXPECT_EQ(r.threshold, c.threshold) << c.name;
            EXPECT_EQ(r.unit, c.expectUnit) << c.name;
            EXPECT_EQ(r.thresholdText, c.value && *c.value ? c.value : "") << c.name;
        }
        EXPECT_EQ(dlg.Alarm(0).level, 0) << c.name;
        EXPECT_EQ(dlg.Alarm(3).level, 1) << c.name;
        EXPECT_FALSE(dlg.Alarm(1).enabled) << c.name; // nothing stored for the barometer
    }
}

TEST_F(Alarms, SetupReloadKeepsARunningAlarm)
{
    testsupport::TempHives hives;
    CWxRegistry registry;
    registry.SetProductKeyName("Nimbrel");
    ASSERT_TRUE(registry.WriteString("WindAppSpeedAlarm\\High", "Value", "20", 1));
    ASSERT_TRUE(registry.WriteNumber("WindAppSpeedAlarm\\High", "Enabled", int32_t(1), 1));
    ASSERT_TRUE(registry.WriteNumber("WindAppSpeedAlarm\\High", "Unit", int32_t(1), 1));
    dlg.NotifyWindSpeedAppKts(22);
    EXPECT_EQ(dlg.Alarm(2).state, AlarmRecord::Idle); // no settings yet
    dlg.ReloadAlarms();
    EXPECT_EQ(dlg.Alarm(2).state, AlarmRecord::Active);
    const int flashes = dlg.AlarmBox(2)->FlashCount();
    dlg.ReloadAlarms();
    EXPECT_EQ(dlg.Alarm(2).state, AlarmRecord::Active);
    EXPECT_EQ(dlg.AlarmBox(2)->FlashCount(), flashes); // refreshed, not raised again
}

} // namespace
