// A dialog whose code waits while it is open: its own close, asked inside such a wait, inside a
// box that the code opens after it, or while the dialog sets itself up, comes once that code has
// returned to the dialog's loop; and no dialog opens while a window holds a close.
#include "app/common/helddialog.h"

#include "platform/messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Log = std::vector<std::string>;
constexpr int kBoundMs = 3000;

// Calls `on` for every event of one type that reaches the object it watches.
struct EventWatcher : QObject
{
    EventWatcher(QEvent::Type type, std::function<void()> on)
        : type(type)
        , on(std::move(on))
    {
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == type)
            on();
        return false;
    }
    QEvent::Type type;
    std::function<void()> on;
};

class WaitingDialog : public CHeldDialog
{
public:
    explicit WaitingDialog(Log &log)
        : m_log(log)
    {
        QObject::connect(this, &QDialog::finished,
            [this](int result) { m_log.push_back("closed " + std::to_string(result)); });
        // A dialog whose loop never ends fails the test instead of hanging it.
        m_bound.setSingleShot(true);
        QObject::connect(&m_bound, &QTimer::timeout, [this] {
            m_log.push_back("never closed");
            // A hidden dialog's loop does not hear done(): shown again, it does.
            show();
            QDialog::done(-1);
        });
    }

    // Runs as the dialog shows, before its loop.
    std::function<void()> settingUp;
    // Runs as the first handler inside its loop.
    std::function<void()> handler;

    // Hands the dialog an event as the window system does.
    void deliver(QEvent &e) { event(&e); }

    int run()
    {
        m_bound.start(kBoundMs);
        if (handler)
            QTimer::singleShot(0, this, [this] {
                m_log.push_back("handler begins");
                handler();
                m_log.push_back("handler returned");
            });
        return exec();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        if (settingUp) {
            settingUp();
            m_log.push_back("set up");
        }
    }

private:
    Log &m_log;
    QTimer m_bound;
};

void pressEscape(QDialog &dialog)
{
    QCoreApplication::postEvent(
        &dialog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

// A wait of the dialog's code, inside which `inside` happens.
void waitWith(const std::function<void()> &inside)
{
    inside();
    platform::pumpUntil([] { return false; }, 30);
}

// A message box that the dialog's code opens: Qt's own loop, ended after a moment.
void messageBox()
{
    QEventLoop box;
    QTimer::singleShot(30, &box, [&] { box.quit(); });
    box.exec();
}

struct HeldCase
{
    const char *name;
    std::function<void(WaitingDialog &, Log &)> arrange;
    int result;
    Log expected;
};

void PrintTo(const HeldCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeldDialogClose : public testing::TestWithParam<HeldCase>
{
};

TEST_P(HeldDialogClose, ComesOnceTheDialogsCodeHasReturned)
{
    Log log;
    WaitingDialog dialog(log);
    GetParam().arrange(dialog, log);
    EXPECT_EQ(dialog.run(), GetParam().result);
    EXPECT_EQ(log, GetParam().expected);
}

const HeldCase kHeldCases[] = {
    { "EscapeInsideAWait",
        [](WaitingDialog &d, Log &) { d.handler = [&d] { waitWith([&d] { pressEscape(d); }); }; },
        QDialog::Rejected, { "handler begins", "handler returned", "closed 0" } },
    { "AcceptInsideAWait",
        [](WaitingDialog &d, Log &) {
            d.handler = [&d] {
                waitWith([&d] { QMetaObject::invokeMethod(&d, "accept", Qt::QueuedConnection); });
            };
        },
        QDialog::Accepted, { "handler begins", "handler returned", "closed 1" } },
    { "EscapeInsideAWaitThenABox",
        [](WaitingDialog &d, Log &log) {
            d.handler = [&d, &log] {
                waitWith([&d] { pressEscape(d); });
                messageBox();
                log.push_back("after the box");
            };
        },
        QDialog::Rejected, { "handler begins", "after the box", "handler returned", "closed 0" } },
    { "EscapeInsideABox",
        [](WaitingDialog &d, Log &) {
            d.handler = [&d] {
                pressEscape(d);
                messageBox();
            };
        },
        QDialog::Rejected, { "handler begins", "handler returned", "closed 0" } },
    { "EscapeWhileTheDialogSetsItselfUp",
        [](WaitingDialog &d, Log &) { d.settingUp = [&d] { waitWith([&d] { pressEscape(d); }); }; },
        QDialog::Rejected, { "set up", "closed 0" } },
    { "TheDialogsOwnCloseAfterAHeldOneEndsIt",
        [](WaitingDialog &d, Log &) {
            d.handler = [&d] {
                waitWith([&d] { pressEscape(d); });
                d.done(QDialog::Accepted);
            };
        },
        QDialog::Accepted, { "handler begins", "closed 1", "handler returned" } },
};

INSTANTIATE_TEST_SUITE_P(Cases, HeldDialogClose, testing::ValuesIn(kHeldCases),
    [](const testing::TestParamInfo<HeldCase> &info) { return std::string(info.param.name); });

TEST(HeldDialog, DoesNotOpenWhileAWindowHoldsAClose)
{
    Log log;
    platform::HeldClose window;
    platform::MessageTarget inside([&](uint32_t, uintptr_t, intptr_t) {
        EXPECT_TRUE(window.hold(platform::Press::WindowManager, [] {}));
        return intptr_t(0);
    });
    inside.post(platform::kAppMessage);
    platform::pumpMessages();
    ASSERT_TRUE(window.isHeld());

    WaitingDialog dialog(log);
    bool shown = false;
    dialog.settingUp = [&] { shown = true; };
    EXPECT_EQ(dialog.run(), QDialog::Rejected);
    EXPECT_FALSE(shown);
    window.drop();
}

// The window manager's close, as the window system hands it over: marked as the window system's and
// delivered through the application, where input names its press.
void windowManagersClose(QWidget &window)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::instance()->notify(&window, &close);
}

// The window manager's close of a dialog that is up closes it.
TEST(HeldDialog, AWindowManagersCloseOfAShownDialogClosesIt)
{
    Log log;
    WaitingDialog dialog(log);
    dialog.show();
    windowManagersClose(dialog);
    EXPECT_FALSE(dialog.isVisible()) << "a click on the dialog's close box did nothing";
}

// Lets the loop handle everything posted so far, and what that posts in turn (a close held and
// then carried out goes through the queue).
void runTheLoopOverTheQueue()
{
    for (int round = 0; round < 2; ++round) {
        bool reached = false;
        platform::MessageTarget marker([&](uint32_t, uintptr_t, intptr_t) {
            reached = true;
            return intptr_t(0);
        });
        marker.post(platform::kAppMessage);
        ASSERT_TRUE(platform::pumpUntil([&] { return reached; }, kBoundMs))
            << "the loop never came to what was posted";
    }
}

// A desktop's close of a window that a modal dialog keeps input from (a taskbar's close of the
// main window while the sheet is open) is ignored, as the window's other input is: nothing of it
// waits to close the window once the dialog has gone.
TEST(HeldDialog, AWindowManagersCloseOfAWindowUnderAModalOneIsIgnored)
{
    Log log;
    WaitingDialog below(log);
    below.show();
    WaitingDialog above(log);
    above.setParent(&below, above.windowFlags());
    above.handler = [&] {
        windowManagersClose(below);
        above.done(QDialog::Accepted);
    };
    EXPECT_EQ(above.run(), QDialog::Accepted);
    runTheLoopOverTheQueue();
    EXPECT_TRUE(below.isVisible()) << "closed under the modal dialog, or once it had gone";
    below.QDialog::done(QDialog::Rejected);
}

// The window manager's close of a window whose dialog still gets ready (it asks the sensor inside
// its show event, before it is on screen): the window system shows the window unblocked and hands
// it the close, which is that window's. It is carried out once the code beneath has returned, and
// the dialog that was getting ready does not open over a window whose close was asked.
TEST(HeldDialog, AWindowManagersCloseWhileADialogOfTheWindowGetsReadyClosesTheWindowAfterwards)
{
    Log belowLog;
    Log aboveLog;
    WaitingDialog below(belowLog);
    WaitingDialog above(aboveLog);
    above.setParent(&below, above.windowFlags());
    above.settingUp = [&] {
        if (QWindow *handle = above.windowHandle())
            QObject::connect(handle, &QWindow::visibleChanged, [&](bool visible) {
                if (visible)
                    aboveLog.push_back("on screen");
            });
        // The dialog asks the sensor; the window system hands the close over meanwhile.
        bool delivered = false;
        QTimer::singleShot(0, &below, [&] {
            windowManagersClose(below);
            delivered = true;
        });
        EXPECT_TRUE(platform::pumpUntil([&] { return delivered; }, kBoundMs))
            << "the window manager's close never came while the dialog got ready";
    };
    below.handler = [&] { aboveLog.push_back("run " + std::to_string(above.run())); };
    EXPECT_EQ(below.run(), QDialog::Rejected);
    EXPECT_EQ(belowLog, (Log { "handler begins", "handler returned", "closed 0" }));
    EXPECT_EQ(aboveLog, (Log { "set up", "closed 0", "run 0" }));
}

// Return or Space typed at a dialog whose close is held pressed one of its buttons, which are
// going: passed on to the window below, they would press what has the keyboard there, the button
// that opened the dialog, and open it again. Only Escape goes on.
TEST(HeldDialog, ReturnTypedAtAClosingDialogDoesNotOpenItAgain)
{
    Log log;
    WaitingDialog below(log);
    auto *opener = new QPushButton(QStringLiteral("Offsets"), &below);
    int openings = 0;
    Log subLog;
    WaitingDialog sub(subLog);
    sub.setParent(&below, sub.windowFlags());
    auto *ok = new QPushButton(QStringLiteral("OK"), &sub);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &sub, &QDialog::accept);
    QObject::connect(opener, &QPushButton::clicked, [&] {
        if (++openings > 1)
            return;
        sub.handler = [&] {
            // The sub-dialog waits; the person presses Escape, then Return for its OK.
            waitWith([&] {
                pressEscape(sub);
                QCoreApplication::postEvent(
                    &sub, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            });
        };
        sub.run();
    });
    below.handler = [&] {
        opener->setFocus();
        opener->click();
        runTheLoopOverTheQueue();
        below.done(QDialog::Accepted);
    };
    EXPECT_EQ(below.run(), QDialog::Accepted);
    EXPECT_EQ(openings, 1) << "the Return typed at the closing dialog opened it again";
    EXPECT_EQ(subLog, (Log { "handler begins", "handler returned", "closed 0" }));
}

// The main window shows first and then runs a loop of its own, not a dialog's exec, so it is modal
// to nobody: a box that stands on its own beside it (an alarm box) takes its close box as any
// other press.
TEST(HeldDialog, AWindowManagersCloseOfABoxBesideTheRunningMainWindowClosesIt)
{
    QDialog mainWindow;
    mainWindow.show();
    QDialog box(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    box.setModal(false);
    bool boxClosed = false;
    QEventLoop mainWindowsLoop;
    QTimer::singleShot(0, &mainWindow, [&] {
        box.show();
        QCoreApplication::processEvents();
        windowManagersClose(box);
        boxClosed = !box.isVisible();
        mainWindowsLoop.exit();
    });
    mainWindowsLoop.exec(QEventLoop::DialogExec);
    EXPECT_TRUE(boxClosed) << "the box's close box was ignored as if a modal window kept it";
}

// A key, a click and the window manager's close each name themselves while they are delivered,
// inside a wait of another press too, and the outer press is named again once the wait returns.
TEST(InputApplication, EachPressNamesItselfWhereItIsDelivered)
{
    QDialog window;
    QPushButton button(&window);
    window.show();
    std::vector<std::string> seen;
    const auto name = [](platform::Press p) {
        switch (p) {
        case platform::Press::Key:
            return "key";
        case platform::Press::Click:
            return "click";
        case platform::Press::WindowManager:
            return "window manager";
        case platform::Press::Step:
            return "step";
        }
        return "?";
    };
    bool nested = false;
    QObject::connect(&button, &QPushButton::clicked,
        [&] { seen.push_back(std::string("clicked as a ") + name(platform::currentPress())); });
    EventWatcher watcher(QEvent::KeyPress, [&] {
        seen.push_back(std::string("key as a ") + name(platform::currentPress()));
        if (nested)
            return;
        nested = true;
        // A wait of the key's handler, inside which the person clicks.
        platform::pumpUntil(
            [&] {
                QTest::mouseClick(&button, Qt::LeftButton);
                seen.push_back(std::string("in the wait, a ") + name(platform::currentPress()));
                return true;
            },
            1000);
        seen.push_back(std::string("after the wait, a ") + name(platform::currentPress()));
    });
    window.installEventFilter(&watcher);
    QTest::keyClick(&window, Qt::Key_A);
    const std::vector<std::string> expected { "key as a key", "clicked as a click",
        "in the wait, a click", "after the wait, a key" };
    EXPECT_EQ(seen, expected);
}

// A key that a shortcut takes comes first as the shortcut's look at it: that press names its key
// too, so a close it brings passes on the key that was typed.
TEST(InputApplication, AShortcutsLookAtAKeyNamesTheKey)
{
    QDialog window;
    window.show();
    std::vector<int> named;
    EventWatcher watcher(
        QEvent::ShortcutOverride, [&] { named.push_back(platform::currentKey().key); });
    window.installEventFilter(&watcher);
    QKeyEvent look(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &look);
    EXPECT_EQ(named, std::vector<int> { Qt::Key_Escape });
}

} // namespace
