// The sheet's sub-dialogs and their own close: OK, Cancel, Escape or the close box pressed while
// a dialog's code waits (a pump, a box or a dialog it opened) is carried out once that code has
// returned, and no sub-dialog opens while a close of the program is held.
#include "app/setup/calcompassdlg.h"
#include "app/setup/calpaddledlg.h"
#include "app/setup/setup2000dlg.h"
#include "app/setup/setupazimuthdlg.h"
#include "app/setup/setupfunction2kdlg.h"
#include "app/setup/setupfunctiondlg.h"
#include "app/setup/setuphelp.h"
#include "app/setup/setupoffsetdlg.h"
#include "app/setup/setupoptionsdlg.h"
#include "app/setup/setuporientationdlg.h"
#include "app/setup/setuppitchrolldlg.h"
#include "app/setup/setuppostdlg.h"

#include "app/common/windowmessages.h"
#include "platform/heldclose.h"
#include "platform/tests/postedwork.h"

#include "calibrationtestsupport.h"
#include "windowbelow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;
constexpr int kBoundMs = 5000;

// Runs what is posted to it, in order, wherever the thread next handles its queue: inside the
// dialog's own pumps, or in a loop that a box or a nested dialog runs.
using Later = testsupport::PostedWork;

// Answers as the scripted prompter does, but a file dialog runs a modal loop of its own while it
// is open, as the real one does.
class LoopingPrompter : public platform::ScriptedPrompter
{
public:
    std::optional<std::string> fileDialog(const platform::FileDialogRequest &request) override
    {
        QEventLoop loop;
        Later quit;
        // What was posted before the box opened is handled in it first.
        quit.post([&loop] { loop.quit(); });
        loop.exec();
        return ScriptedPrompter::fileDialog(request);
    }
};

// How the user closes a dialog.
enum class Press { Button, Escape, CloseBox };

// Each press comes as the window system brings it, and names itself as it is delivered.
void press(QDialog &dialog, Press how, const char *button)
{
    switch (how) {
    case Press::Button:
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->text() == QLatin1String(button) && b->parentWidget() == &dialog)
                QTest::mouseClick(b, Qt::LeftButton);
        break;
    case Press::Escape:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    case Press::CloseBox: {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::instance()->notify(&dialog, &close);
        break;
    }
    }
}

// Runs `work` once the dialog is open and its own loop, at `level`, handles events: not inside a
// wait of its opening.
void inTheDialogsLoop(QDialog *dialog, int level, const std::function<void()> &work)
{
    QTimer::singleShot(0, dialog, [=] {
        // Qt's loops only: the opening of some dialogs pumps while they show.
        const int qtLoops = QThread::currentThread()->loopLevel();
        if (dialog->isVisible() && platform::pumpDepth() == level && qtLoops == level)
            work();
        else
            inTheDialogsLoop(dialog, level, work);
    });
}

// One sub-dialog as the sheet runs it, with one of its own handlers that waits.
struct Subject
{
    QDialog *dialog = nullptr;
    std::function<int()> open;
    // The dialog's own code that waits while the dialog is open.
    std::function<void()> waitingHandler;
    // Ends what that code opened (a nested dialog) once the user has pressed; may be empty.
    std::function<void()> endInner;
    // The text of its own closing button, and the result that button closes with.
    const char *button = "Cancel";
    int buttonResult = QDialog::Rejected;
};

class HeldSubDialogs : public testing::Test
{
protected:
    // Ends whatever a fault left open, so that the case fails, naming it, instead of hanging.
    void SetUp() override
    {
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) {
                    leftOpen.push_back(d->windowTitle().toStdString());
                    d->QDialog::done(-1);
                }
        });
        watchdog.setSingleShot(true);
    }
    void TearDown() override
    {
        EXPECT_TRUE(leftOpen.empty())
            << "left open until the watchdog ended them: " << testing::PrintToString(leftOpen);
    }

    Subject compass()
    {
        return { &compassDlg, [this] { return compassDlg.exec(); },
            // Next: the wizard pumps as it shows the next step.
            [this] { compassDlg.OnOK(); }, {} };
    }
    Subject offsets()
    {
        return { &offsetDlg, [this] { return offsetDlg.exec(); },
            // A page enables the dialog's Close (6): the dialog pumps as it does.
            [this] { offsetDlg.OnBroadCastMsg(6, 1); }, {}, "Close", QDialog::Accepted };
    }
    Subject options()
    {
        return { &optionsDlg, [this] { return optionsDlg.exec(); },
            [this] { optionsDlg.Handle().send(WM_BROADCAST_MSG, 6, 1); }, {}, "Close",
            QDialog::Accepted };
    }
    Subject orientation()
    {
        return { &orientationDlg, [this] { return orientationDlg.exec(); },
            // Change: the azimuth offset dialog runs from the orientation dialog's handler.
            [this] { orientationDlg.OnButtonAzimuth(); },
            [this] { orientationDlg.azimuthDlg().cancelButton()->click(); } };
    }
    Subject settings2000()
    {
        return { &settings2000Dlg, [this] { return settings2000Dlg.DoModal(); },
            [this] { settings2000Dlg.OnButtonHelp(); },
            [this] { settings2000Dlg.helpBox().okButton()->click(); } };
    }
    Subject post()
    {
        // Its Close is disabled while it saves: only Escape and the close box reach it.
        return { &postDlg, [this] { return postDlg.exec(); }, [this] { postDlg.OnBnClickedFile(); },
            {}, nullptr };
    }

    // Opens the dialog as the sheet does and runs the waiting handler in its loop, with the
    // user's press handled inside the wait.
    Log run(Subject &s, Press how, int &result)
    {
        Log log;
        QObject::connect(s.dialog, &QDialog::finished, s.dialog,
            [&log](int r) { log.push_back("closed " + std::to_string(r)); });
        watchdog.start(kBoundMs);
        // Through the queue: what the opening posted to the dialog is handled before.
        inTheDialogsLoop(s.dialog, platform::pumpDepth() + 1, [&] {
            later.post([&] {
                log.push_back("handler begins");
                later.post([&] {
                    log.push_back("pressed");
                    press(*s.dialog, how, s.button);
                    if (s.endInner)
                        s.endInner();
                });
                s.waitingHandler();
                log.push_back("handler returned");
            });
        });
        result = s.open();
        QObject::disconnect(s.dialog, &QDialog::finished, nullptr, nullptr);
        return log;
    }

    LoopingPrompter prompter;
    platform::DebugOutputCapture debug;
    QTimer watchdog;
    Log leftOpen;
    Later later;
    CCalCompassDlg compassDlg;
    CSetupOffsetDlg offsetDlg;
    CSetupOptionsDlg optionsDlg;
    CSetupOrientationDlg orientationDlg;
    CSetup2000Dlg settings2000Dlg;
    CSetupPOSTDlg postDlg;
};

TEST_F(HeldSubDialogs, ACloseInsideAWaitComesOnceAfterTheHandler)
{
    struct Kind
    {
        const char *name;
        std::function<Subject()> make;
    };
    const Kind kinds[] = {
        { "compass wizard, pump", [this] { return compass(); } },
        { "offsets, pump", [this] { return offsets(); } },
        { "options sheet, pump", [this] { return options(); } },
        { "orientation, azimuth dialog", [this] { return orientation(); } },
        { "NMEA 2000 settings, help box", [this] { return settings2000(); } },
        { "self-test, file dialog", [this] { return post(); } },
    };
    for (const Kind &kind : kinds) {
        for (Press how : { Press::Button, Press::Escape, Press::CloseBox }) {
            Subject s = kind.make();
            if (how == Press::Button && !s.button)
                continue;
            // Under a dialog of its own the window manager's close of it is ignored, as all the
            // window system's input to a window that a modal one blocks.
            if (how == Press::CloseBox && s.endInner)
                continue;
            SCOPED_TRACE(std::string(kind.name) + ", press " + std::to_string(int(how)));
            const int expected = how == Press::Button ? s.buttonResult : QDialog::Rejected;
            int result = -2;
            const Log log = run(s, how, result);
            EXPECT_EQ(log,
                (Log { "handler begins", "pressed", "handler returned",
                    "closed " + std::to_string(expected) }));
            EXPECT_EQ(result, expected);
            EXPECT_FALSE(s.dialog->isVisible());
            EXPECT_FALSE(platform::HeldClose::closingUnder(nullptr));
        }
    }
}

// Next pressed inside a wait of the wizard, twice as an impatient person does, is one step once
// the wait has returned: the wizard moves on once and stays open, and no close reaches the window
// below it, then or when the person leaves the wizard.
TEST_F(HeldSubDialogs, NextPressedTwiceInsideAWaitIsOneStepAndNoClose)
{
    WindowBelow below;
    below.show();
    CCalCompassDlg wizard(&below);
    const auto button = [&wizard](const char *text) {
        for (QPushButton *b : wizard.findChildren<QPushButton *>())
            if (b->text() == QLatin1String(text) && b->isVisible())
                return b;
        return static_cast<QPushButton *>(nullptr);
    };
    int stepAfterTheWait = -1;
    bool openAfterTheWait = false;
    watchdog.start(kBoundMs);
    inTheDialogsLoop(&wizard, platform::pumpDepth() + 1, [&] {
        ASSERT_EQ(wizard.step(), 1);
        later.post([&] {
            // The wizard's code waits; the person presses Next twice meanwhile.
            later.post([&] {
                QPushButton *next = button("Next");
                ASSERT_NE(next, nullptr);
                QTest::mouseClick(next, Qt::LeftButton);
                QTest::mouseClick(next, Qt::LeftButton);
            });
            platform::pumpFor(30);
            later.post([&] {
                stepAfterTheWait = wizard.step();
                openAfterTheWait = wizard.isVisible();
                if (QPushButton *cancel = button("Cancel"))
                    QTest::mouseClick(cancel, Qt::LeftButton);
            });
        });
    });
    EXPECT_EQ(wizard.exec(), QDialog::Rejected);
    QCoreApplication::processEvents();
    EXPECT_EQ(stepAfterTheWait, 2) << "the steps held inside the wait";
    EXPECT_TRUE(openAfterTheWait) << "a step closed the wizard";
    EXPECT_EQ(below.closes, 0) << "a step reached the window below as a close";
}

// Next pressed inside a wait is held and carried out once the wait has returned. While that step
// runs (it waits as it shows the next page) the person clicks Next again and then Cancel: the
// Cancel is a click of its own, not the step pressed again, and the wizard cancels once the step
// has run instead of going on.
TEST_F(HeldSubDialogs, NextThenCancelClickedWhileAHeldNextIsCarriedOutCancels)
{
    WindowBelow below;
    below.show();
    CCalCompassDlg wizard(&below);
    const auto button = [&wizard](const char *text) {
        for (QPushButton *b : wizard.findChildren<QPushButton *>())
            if (b->text() == QLatin1String(text) && b->isVisible())
                return b;
        return static_cast<QPushButton *>(nullptr);
    };
    const int level = platform::pumpDepth() + 1;
    bool cancelClicked = false;
    // Clicks Cancel once the wizard's code is inside a wait of the step, not before.
    std::function<void()> cancelInsideTheStep = [&] {
        if (wizard.step() != 2 || platform::pumpDepth() <= level) {
            later.post(cancelInsideTheStep);
            return;
        }
        QPushButton *next = button("Next");
        QPushButton *cancel = button("Cancel");
        ASSERT_NE(next, nullptr);
        ASSERT_NE(cancel, nullptr);
        cancelClicked = true;
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(cancel, Qt::LeftButton);
    };
    watchdog.start(kBoundMs);
    inTheDialogsLoop(&wizard, level, [&] {
        later.post([&] {
            later.post([&] { QTest::mouseClick(button("Next"), Qt::LeftButton); });
            platform::pumpFor(30);
            later.post(cancelInsideTheStep);
        });
    });
    EXPECT_EQ(wizard.exec(), QDialog::Rejected);
    EXPECT_TRUE(cancelClicked);
    EXPECT_FALSE(wizard.isVisible()) << "the wizard went on after its Cancel";
    EXPECT_EQ(wizard.step(), 2) << "the second Next was carried out after the Cancel";
    EXPECT_EQ(below.closes, 0);
}

// The sheet asked to close while it got a sub-dialog ready: none of them opens, and none asks
// the sensor anything.
TEST_F(HeldSubDialogs, NoneOpensWhileACloseIsHeld)
{
    FakeWxData data;
    data.onNmea2000(WxRoleCompass);
    CCalPaddleDlg paddleDlg;
    CSetupPitchRollDlg pitchRollDlg;
    CSetupAzimuthDlg azimuthDlg;
    CSetupFunctionDlg sentenceDlg;
    CSetupFunction2kDlg pgnDlg;
    CSetupHelp helpDlg;
    compassDlg.SetDataPtr(&data);
    paddleDlg.SetDataPtr(&data);
    offsetDlg.SetDataPtr(&data);
    optionsDlg.SetDataPtr(&data);
    orientationDlg.SetDataPtr(&data);
    pitchRollDlg.SetDataPtr(&data);
    azimuthDlg.SetDataPtr(&data);
    struct Kind
    {
        const char *name;
        QDialog *dialog;
        std::function<int()> open;
    };
    const Kind kinds[] = {
        { "compass wizard", &compassDlg, [&] { return compassDlg.exec(); } },
        { "paddle wizard", &paddleDlg, [&] { return paddleDlg.exec(); } },
        { "offsets", &offsetDlg, [&] { return offsetDlg.exec(); } },
        { "options sheet", &optionsDlg, [&] { return optionsDlg.exec(); } },
        { "orientation", &orientationDlg, [&] { return orientationDlg.exec(); } },
        { "levelling assistant", &pitchRollDlg, [&] { return pitchRollDlg.exec(); } },
        { "azimuth offset", &azimuthDlg, [&] { return azimuthDlg.exec(); } },
        { "NMEA 2000 settings", &settings2000Dlg, [&] { return settings2000Dlg.DoModal(); } },
        { "sentences", &sentenceDlg, [&] { return sentenceDlg.DoModal(); } },
        { "PGNs", &pgnDlg, [&] { return pgnDlg.DoModal(); } },
        { "self-test", &postDlg, [&] { return postDlg.exec(); } },
        { "help", &helpDlg, [&] { return helpDlg.DoModal(); } },
    };
    platform::HeldClose sheet;
    platform::HeldClose::Busy gettingReady(sheet);
    ASSERT_TRUE(sheet.hold(platform::Press::WindowManager, [] {}));
    ASSERT_TRUE(platform::HeldClose::closingUnder(nullptr));
    data.wx.nmea2000.calls.clear();
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        bool shown = false;
        // Ends a dialog that opened after all.
        QTimer::singleShot(0, kind.dialog, [&] {
            if (kind.dialog->isVisible()) {
                shown = true;
                kind.dialog->QDialog::done(-1);
            }
        });
        watchdog.start(kBoundMs);
        EXPECT_EQ(kind.open(), QDialog::Rejected);
        QCoreApplication::processEvents();
        EXPECT_FALSE(shown);
        EXPECT_FALSE(kind.dialog->isVisible());
    }
    EXPECT_TRUE(data.wx.nmea2000.calls.empty());
    // A cancelled offset and a cancelled assistant: the orientation dialog takes nothing over.
    EXPECT_EQ(azimuthDlg.m_cancelled, 1);
    EXPECT_EQ(pitchRollDlg.m_cancelled, 1);
    sheet.drop();
}

} // namespace
