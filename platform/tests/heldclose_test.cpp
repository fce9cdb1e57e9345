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

// A top-level window: its close asks first whether it is held.
struct Window
{
    explicit Window(Log &log)
        : log(log)
    {
    }
    void close(int result)
    {
        if (held.hold(result))
            return;
        log.push_back("closed " + std::to_string(result) + " at depth "
            + std::to_string(platform::pumpDepth()));
        closed = true;
        if (onClosed)
            onClosed();
    }
    Log &log;
    bool closed = false;
    std::function<void()> onClosed;
    platform::HeldClose held { [this](int result) { close(result); } };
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

// Closes asked beyond the one the window holds or is carrying out were pressed ahead for the
// window below: counted, handed over once, and forgotten when the window opens afresh.
TEST(HeldClose, ClosesBeyondTheOneHeldOrRunningAreCountedAsFurther)
{
    Log log;
    Window window(log);
    Handlers handlers;
    waitFor(handlers, [&] {
        window.close(1);
        window.close(0);
        window.close(0);
    });
    {
        platform::HeldClose::Closing closing(window.held);
        EXPECT_TRUE(window.held.hold(0)) << "a close asked while the window closes is held";
    }
    EXPECT_EQ(window.held.takeFurther(), 3);
    EXPECT_FALSE(window.held.isHeld());
    EXPECT_EQ(window.held.takeFurther(), 0);

    waitFor(handlers, [&] {
        window.close(1);
        window.close(1);
    });
    window.held.enterOwnLoop();
    EXPECT_EQ(window.held.takeFurther(), 0);
    runOwnLoopOverTheQueue(handlers);
    EXPECT_TRUE(log.empty());
}

// What a box would tell of is being closed: while a close is held no box that only tells opens,
// and a question is still asked.
TEST(HeldClose, NoBoxThatOnlyTellsOpensWhileACloseIsHeld)
{
    Log log;
    Window window(log);
    Handlers handlers;
    platform::ScriptedPrompter prompter;
    prompter.answer(platform::MessageAnswer::Yes);
    waitFor(handlers, [&] { window.close(1); });
    ASSERT_TRUE(window.held.isHeld());
    EXPECT_EQ(platform::messageBox("Unable to communicate", "Communication Error"),
        platform::MessageAnswer::Ok);
    EXPECT_EQ(platform::messageBox("Keep the changes?", "Confirm", platform::MessageButtons::YesNo),
        platform::MessageAnswer::Yes);
    ASSERT_EQ(prompter.messageBoxes().size(), 1u);
    EXPECT_EQ(prompter.messageBoxes()[0].caption, "Confirm");
    window.held.drop();
    platform::messageBox("Unable to communicate", "Communication Error");
    EXPECT_EQ(prompter.messageBoxes().size(), 2u);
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
