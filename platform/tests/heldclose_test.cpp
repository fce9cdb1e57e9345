// The pump depth of a thread and the close that a window holds while its code is inside a
// pumping wait. Needs the Qt application of the program: a window's own level is Qt's loop.
#include "platform/heldclose.h"

#include "platform/event.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/waitcancel.h"
#include "postedwork.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace heldclose_test {
namespace {

using Log = std::vector<std::string>;
constexpr int kBoundMs = 5000;

// Runs whatever is posted to it on the thread that made it, as a handler of a window would.
using Handlers = testsupport::PostedWork;

// Handles what waits in the thread's queue as a window's own loop does: outside every pump.
void runOwnLoopUntil(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

// Lets the window's loop handle everything posted so far (the queue is first in, first out).
void runOwnLoopOverTheQueue(Handlers &handlers)
{
    bool reached = false;
    handlers.post([&] { reached = true; });
    runOwnLoopUntil([&] { return reached; });
    ASSERT_TRUE(reached) << "the window's loop never reached the end of the queue";
}

// A pumping wait that ends once the handler posted before it has run.
void waitFor(Handlers &handlers, std::function<void()> work)
{
    bool ran = false;
    handlers.post([&ran, work = std::move(work)] {
        work();
        ran = true;
    });
    ASSERT_TRUE(platform::pumpUntil([&] { return ran; }, kBoundMs)) << "the handler never ran";
}

// A modal loop of Qt's own (a dialog's exec, a message box) opened by the window's code: `inside`
// runs in it, then it ends.
void runModalLoop(Handlers &handlers, std::function<void()> inside)
{
    QEventLoop loop;
    handlers.post([&] {
        inside();
        loop.quit();
    });
    QTimer::singleShot(kBoundMs, &loop, [&] { loop.quit(); });
    loop.exec();
}

// --- pump depth ------------------------------------------------------------------------------

struct DepthCase
{
    const char *name;
    std::function<void(Handlers &, platform::Event &)> pump;
};

TEST(PumpDepth, EveryPumpCountsTheThreadInWhileItRuns)
{
    const DepthCase cases[] = {
        { "pumpMessages", [](Handlers &, platform::Event &) { platform::pumpMessages(); } },
        { "pumpOneMessage", [](Handlers &, platform::Event &) { platform::pumpOneMessage(); } },
        { "pumpUntil",
            [](Handlers &, platform::Event &e) {
                platform::pumpUntil([&] { return e.isSet(); }, kBoundMs);
            } },
        { "pumpUntilSet",
            [](Handlers &, platform::Event &e) { platform::pumpUntilSet(e, kBoundMs); } },
        { "pumpUntilAny",
            [](Handlers &, platform::Event &e) {
                platform::Event *const events[] = { &e };
                platform::pumpUntilAny(events, kBoundMs);
            } },
        { "pumpFor", [](Handlers &, platform::Event &) { platform::pumpFor(1); } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Handlers handlers;
        platform::Event event(true, false);
        std::vector<int> seen;
        handlers.post([&] {
            seen.push_back(platform::pumpDepth());
            // A wait inside a handler is one deeper.
            waitFor(handlers, [&] { seen.push_back(platform::pumpDepth()); });
            seen.push_back(platform::pumpDepth());
            event.set();
        });
        EXPECT_EQ(platform::pumpDepth(), 0);
        c.pump(handlers, event);
        EXPECT_EQ(seen, (std::vector<int> { 1, 2, 1 }));
        EXPECT_EQ(platform::pumpDepth(), 0);
    }
}

TEST(PumpDepth, QtsOwnLoopsCountAsWell)
{
    Handlers handlers;
    std::vector<int> seen;
    runModalLoop(handlers, [&] {
        seen.push_back(platform::pumpDepth());
        waitFor(handlers, [&] { seen.push_back(platform::pumpDepth()); });
        runModalLoop(handlers, [&] { seen.push_back(platform::pumpDepth()); });
    });
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 2 }));
    EXPECT_EQ(platform::pumpDepth(), 0);
}

// --- held close ------------------------------------------------------------------------------

using platform::Press;

// A top-level window: its close asks first whether it is held.
struct Window
{
    explicit Window(Log &log, QObject *widget = nullptr)
        : log(log)
        , held(widget)
    {
    }
    void close(int result, Press press = Press::Click)
    {
        if (held.hold(press, [this, result, press] { close(result, press); }))
            return;
        log.push_back("closed " + std::to_string(result) + " at depth "
            + std::to_string(platform::pumpDepth()));
        closed = true;
        if (onClosed)
            onClosed();
    }
    // A step: it leaves the window open.
    void next(int page)
    {
        if (held.hold(Press::Step, [this, page] { next(page); }))
            return;
        log.push_back("step " + std::to_string(page));
    }
    Log &log;
    bool closed = false;
    std::function<void()> onClosed;
    platform::HeldClose held;
};

struct HoldCase
{
    const char *name;
    // What the window's code does, with its log; `close(r)` is the window's close handled
    // there and then (as from a handler).
    std::function<void(Window &, Handlers &, Log &)> run;
    Log expected;
};

void PrintTo(const HoldCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeldCloseTest : public testing::TestWithParam<HoldCase>
{
};

TEST_P(HeldCloseTest, CarriedOutOnceTheOutermostWaitHasReturned)
{
    Log log;
    auto window = std::make_unique<Window>(log);
    Handlers handlers;
    GetParam().run(*window, handlers, log);
    log.push_back("back at the window's loop");
    runOwnLoopUntil([&] { return window->closed; });
    EXPECT_EQ(log, GetParam().expected);
    EXPECT_FALSE(window->held.isHeld());
}

const HoldCase kHoldCases[] = {
    { "OutsideAnyWait", [](Window &w, Handlers &, Log &) { w.close(1); },
        { "closed 1 at depth 0", "back at the window's loop" } },
    { "InsideAWait",
        [](Window &w, Handlers &h, Log &log) {
            waitFor(h, [&] { w.close(1); });
            EXPECT_TRUE(w.held.isHeld());
            log.push_back("after the wait");
        },
        { "after the wait", "back at the window's loop", "closed 1 at depth 0" } },
    { "InsideNestedWaits",
        [](Window &w, Handlers &h, Log &log) {
            waitFor(h, [&] {
                waitFor(h, [&] { w.close(1); });
                log.push_back("after the inner wait");
                // Nothing was posted yet: the outer wait has not returned.
                platform::pumpMessages();
                log.push_back("after a further pump");
            });
            log.push_back("after the outer wait");
        },
        { "after the inner wait", "after a further pump", "after the outer wait",
            "back at the window's loop", "closed 1 at depth 0" } },
    { "SeveralClosesKeepTheFirst",
        [](Window &w, Handlers &h, Log &log) {
            waitFor(h, [&] {
                w.close(1);
                w.close(0);
            });
            waitFor(h, [&] { w.close(0); });
            log.push_back("after the waits");
        },
        { "after the waits", "back at the window's loop", "closed 1 at depth 0" } },
    { "PostedIntoANewWaitIsHeldAgain",
        [](Window &w, Handlers &h, Log &log) {
            waitFor(h, [&] { w.close(1); });
            // The close is posted by now; this wait handles it, and holds it again.
            platform::pumpMessages();
            EXPECT_TRUE(w.held.isHeld());
            EXPECT_FALSE(w.closed);
            log.push_back("after the second wait");
        },
        { "after the second wait", "back at the window's loop", "closed 1 at depth 0" } },
    { "AWindowOpenedInsideAWaitHasItsLevelThere",
        [](Window &w, Handlers &h, Log &log) {
            waitFor(h, [&] {
                // The window's loop runs here, one pump deep: its handlers close at once, and
                // a close from a wait of its own is carried out back at this depth.
                w.held.setLevel(platform::pumpDepth());
                waitFor(h, [&] { w.close(2); });
                log.push_back("after the window's wait");
                runOwnLoopUntil([&] { return w.closed; });
            });
        },
        { "after the window's wait", "closed 2 at depth 1", "back at the window's loop" } },
    { "PostedIntoAModalLoopWaitsForTheCodeThatOpenedIt",
        [](Window &w, Handlers &h, Log &log) {
            waitFor(h, [&] { w.close(1); });
            // The close is posted by now; a dialog that the same code opens next handles it in
            // its own loop, and holds it again.
            runModalLoop(h, [&] { log.push_back("inside the modal loop"); });
            EXPECT_TRUE(w.held.isHeld());
            log.push_back("code after the modal loop");
        },
        { "inside the modal loop", "code after the modal loop", "back at the window's loop",
            "closed 1 at depth 0" } },
    { "InsideAModalLoop",
        [](Window &w, Handlers &h, Log &log) {
            runModalLoop(h, [&] { w.close(1); });
            log.push_back("code after the modal loop");
        },
        { "code after the modal loop", "back at the window's loop", "closed 1 at depth 0" } },
    { "AWindowRunningItsOwnModalLoopIsClosedThereOnceItsHandlerHasReturned",
        [](Window &w, Handlers &h, Log &log) {
            // The window's own loop runs one Qt loop deeper than the code that opens it.
            w.held.enterOwnLoop();
            QEventLoop own;
            w.onClosed = [&] { own.quit(); };
            h.post([&] {
                waitFor(h, [&] { w.close(2); });
                runModalLoop(h, [&] { log.push_back("a message box after the wait"); });
                log.push_back("end of the window's handler");
            });
            QTimer::singleShot(kBoundMs, &own, [&] { own.quit(); });
            own.exec();
        },
        { "a message box after the wait", "end of the window's handler", "closed 2 at depth 1",
            "back at the window's loop" } },
    { "InsideTheWindowsBusyCodeOutsideAnyWait",
        [](Window &w, Handlers &h, Log &log) {
            {
                platform::HeldClose::Busy opening(w.held);
                w.close(1);
                waitFor(h, [&] { log.push_back("a wait inside"); });
                log.push_back("end of the busy code");
            }
            log.push_back("after the busy code");
        },
        { "a wait inside", "end of the busy code", "after the busy code",
            "back at the window's loop", "closed 1 at depth 0" } },
};

INSTANTIATE_TEST_SUITE_P(Cases, HeldCloseTest, testing::ValuesIn(kHoldCases),
    [](const testing::TestParamInfo<HoldCase> &info) { return std::string(info.param.name); });

TEST(HeldClose, HoldingGivesUpTheSearchTheThreadRuns)
{
    Log log;
    Window window(log);
    Handlers handlers;
    platform::CancellableWaits search;
    waitFor(handlers, [&] { window.close(1); });
    EXPECT_TRUE(platform::waitsCancelled());
    EXPECT_TRUE(window.held.isHeld());
    window.held.drop();
}

TEST(HeldClose, AWindowGoneBeforeItsHeldCloseIsPostedOrRunGetsNothing)
{
    Log log;
    auto window = std::make_unique<Window>(log);
    Handlers handlers;
    waitFor(handlers, [&] {
        window->close(1);
        window.reset();
    });
    auto another = std::make_unique<Window>(log);
    waitFor(handlers, [&] { another->close(1); });
    another.reset(); // its close is posted already
    runOwnLoopOverTheQueue(handlers);
    EXPECT_TRUE(log.empty());
}

// Presses behind a held close, or while the window's own close runs, were meant for a window
// that is going: Escape was typed ahead for the window below and is counted for it; a click or a
// window manager's close lands on this window only and is void, and so is a step; and so is a
// key that pressed one of its controls (Return, Space), which on the window below would press
// whatever has the keyboard there.
TEST(HeldClose, BehindACloseOnlyEscapeGoesOnToTheWindowBelow)
{
    struct Pressed
    {
        Press press;
        int key = 0; // the key typed, for a press by key
    };
    const Pressed escape { Press::Key, Qt::Key_Escape };
    struct Case
    {
        const char *name;
        bool closing; // the window's own close runs, rather than one being held
        std::vector<Pressed> presses; // after the first close, a click
        std::vector<int> keysAhead;
    };
    const Case cases[] = {
        { "a second click on Close", false, { { Press::Click } }, {} },
        { "a second window manager's close", false, { { Press::WindowManager } }, {} },
        { "a step", false, { { Press::Step } }, {} },
        { "Escape twice", false, { escape, escape }, { Qt::Key_Escape, Qt::Key_Escape } },
        { "Return and Space on its buttons, then Escape", false,
            { { Press::Key, Qt::Key_Return }, { Press::Key, Qt::Key_Space }, escape },
            { Qt::Key_Escape } },
        { "clicks and Escape while the close runs", true,
            { { Press::Click }, escape, { Press::WindowManager }, { Press::Step } },
            { Qt::Key_Escape } },
        { "Return while the close runs", true, { { Press::Key, Qt::Key_Return } }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        Window window(log);
        Handlers handlers;
        // Each press names itself as input does where it enters the program.
        const auto press = [&](const Pressed &p, const std::function<void(Press)> &handle) {
            const platform::PressScope scope(p.press, platform::TypedKey { p.key, 0, {} });
            handle(p.press);
        };
        waitFor(handlers, [&] {
            window.close(1);
            if (!c.closing)
                for (const Pressed &p : c.presses)
                    press(p, [&](Press how) { window.close(0, how); });
        });
        if (c.closing) {
            window.held.drop();
            platform::HeldClose::Closing closing(window.held);
            for (const Pressed &p : c.presses)
                press(p, [&](Press how) {
                    EXPECT_TRUE(window.held.hold(how, [] { ADD_FAILURE() << "carried out"; }));
                });
        }
        runOwnLoopUntil([&] { return c.closing || window.closed; });
        EXPECT_EQ(log, c.closing ? Log {} : Log { "closed 1 at depth 0" });
        std::vector<int> keysAhead;
        for (const platform::TypedKey &key : window.held.takeKeysAhead())
            keysAhead.push_back(key.key);
        EXPECT_EQ(keysAhead, c.keysAhead);
        EXPECT_EQ(window.held.takeKeysAhead().size(), 0u);
    }
}

// A step pressed inside a wait is carried out as that step once the wait has returned, never as
// a close; pressed again meanwhile (an impatient second press) it is not carried out twice; a
// close after it takes its place.
TEST(HeldClose, AStepHeldInsideAWaitIsCarriedOutAsAStep)
{
    struct Case
    {
        const char *name;
        std::function<void(Window &)> inside;
        Log expected;
    };
    const Case cases[] = {
        { "one step", [](Window &w) { w.next(2); }, { "step 2" } },
        { "a double-click", [](Window &w) { w.next(2), w.next(2); }, { "step 2" } },
        { "a step, then Escape", [](Window &w) { w.next(2), w.close(0, Press::Key); },
            { "closed 0 at depth 0" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        Window window(log);
        Handlers handlers;
        waitFor(handlers, [&] { c.inside(window); });
        runOwnLoopOverTheQueue(handlers);
        runOwnLoopOverTheQueue(handlers);
        EXPECT_EQ(log, c.expected);
        EXPECT_FALSE(window.held.isHeld());
        EXPECT_EQ(window.held.takeKeysAhead().size(), 0u) << "a step went on to the window below";
    }
}

// A press held for a window that closed by itself before it came to be carried out has nothing
// left to do: it is not carried out, and not passed below.
TEST(HeldClose, APressOfAWindowThatClosedMeanwhileIsDropped)
{
    for (Press press : { Press::Key, Press::Click, Press::WindowManager }) {
        SCOPED_TRACE(int(press));
        Log log;
        bool open = true;
        platform::HeldClose held(nullptr, [&] { return open; });
        Handlers handlers;
        waitFor(handlers,
            [&] { EXPECT_TRUE(held.hold(press, [&] { log.push_back("carried out"); })); });
        open = false;
        runOwnLoopOverTheQueue(handlers);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(held.takeKeysAhead().size(), 0u);
    }
}

// What a box would tell of is being closed: while its window (or one below it) is closing, no box
// that only tells opens; a question, a box that must reach the person, and a box of another
// window are still shown.
TEST(HeldClose, OnlyABoxThatTellsOfTheClosingWindowIsLeftOut)
{
    QObject below;
    QObject closing(&below);
    QObject page(&closing);
    QObject other(&below);
    Log log;
    Window window(log, &closing);
    Handlers handlers;
    platform::ScriptedPrompter prompter;
    waitFor(handlers, [&] { window.close(1); });
    ASSERT_TRUE(window.held.isClosing());
    const auto box
        = [](QObject *owner, platform::MessageButtons buttons = platform::MessageButtons::Ok,
              platform::MessageWeight weight = platform::MessageWeight::Tells) {
              platform::MessageBoxRequest request;
              request.text = "Unable to communicate";
              request.buttons = buttons;
              request.owner = owner;
              request.weight = weight;
              return request;
          };
    struct Case
    {
        const char *name;
        platform::MessageBoxRequest box;
        bool shown;
    };
    const Case cases[] = {
        { "tells, of the closing window's page", box(&page), false },
        { "tells, without an owner", box(nullptr), false },
        { "tells, of another window", box(&other), true },
        { "tells, of the window below", box(&below), true },
        { "a question", box(&page, platform::MessageButtons::YesNo), true },
        { "an outcome",
            box(&page, platform::MessageButtons::Ok, platform::MessageWeight::MustReach), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = prompter.messageBoxes().size();
        platform::messageBox(c.box);
        EXPECT_EQ(prompter.messageBoxes().size(), before + (c.shown ? 1 : 0));
    }
    window.held.drop();
    platform::messageBox(box(&page));
    EXPECT_EQ(prompter.messageBoxes().size(), 5u);
}

TEST(HeldClose, ADroppedCloseIsNotCarriedOut)
{
    Log log;
    Window window(log);
    Handlers handlers;
    waitFor(handlers, [&] { window.close(1); });
    window.held.drop();
    runOwnLoopOverTheQueue(handlers);
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace heldclose_test
