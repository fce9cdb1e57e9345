#pragma once

#include "platform/messages.h"

#include <functional>
#include <optional>

namespace platform {

namespace detail {
void pumpReturned();
}

// The close of a window whose code may be inside a nested loop: a pumping wait, a dialog's exec
// or a message box keeps the thread's messages flowing, so the window's own close can be handled
// inside it, and the code after the loop would then go on with what the close destroyed. A close
// that comes while the thread is deeper in loops (pumpDepth) than the window's own level is
// held; once the thread is back at that level (a pump has returned, or Qt's loop there is about
// to wait), it is posted to the thread's queue and carried out from there, after the code that
// opened the loop has run to its end. A held close that is handled inside a new loop is held
// again. Create, use and destroy it on the window's thread.
class HeldClose
{
public:
    // carryOut(result) closes the window as its close asked; it asks hold() again, which lets it
    // through at the window's level.
    explicit HeldClose(std::function<void(int result)> carryOut);
    ~HeldClose();
    HeldClose(const HeldClose &) = delete;
    HeldClose &operator=(const HeldClose &) = delete;

    // The depth at which the window's own handlers run (the depth at construction unless set):
    // a window shown from inside a loop sets it there.
    void setLevel(int depth) { m_level = depth; }
    // The window is about to run its own modal loop (exec) here: its handlers run one Qt loop
    // deeper than the caller. Forgets a close held from before.
    void enterOwnLoop();
    int level() const { return m_level; }

    // Marks a stretch of the window's own code that a close must not cut into even where it
    // does not pump (its opening, say, which may run a nested dialog): closes are held while one
    // is open and carried out once the last one has closed and the waits have returned.
    class Busy
    {
    public:
        explicit Busy(HeldClose &held);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        HeldClose &m_held;
    };

    // Asked first by every close of the window: true when the close is held and the caller is
    // to return without closing. A search that the thread runs is given up at once (it ends its
    // waits sooner). Of several closes held together, the first one's result is kept.
    bool hold(int result);
    bool isHeld() const { return m_held.has_value(); }
    // True when a window of the calling thread holds a close: a dialog asked to open now would
    // open under a window that is closing.
    static bool anyHeld();
    // Forgets a held close: the window closed, or opens afresh.
    void drop()
    {
        m_held.reset();
        m_further = 0;
    }
    // The closes asked of the window beyond the one it holds or carries out: held behind a held
    // close, or asked while its close runs (see Closing). Taken as the window closes, they are
    // keys pressed ahead of a slow window, meant for the window below it. Forgets them and any
    // held close.
    int takeFurther();

    // Marks the window's own close while it runs (it may wait: its pages take their leave of the
    // instruments): a close asked meanwhile is held as a further one.
    class Closing
    {
    public:
        explicit Closing(HeldClose &held);
        ~Closing();
        Closing(const Closing &) = delete;
        Closing &operator=(const Closing &) = delete;

    private:
        HeldClose &m_held;
    };

private:
    friend void detail::pumpReturned();
    void pumpReturnedTo(int depth);
    void carryOut();
    static void watchQtLoops();

    std::function<void(int)> m_carryOut;
    int m_level = pumpDepth();
    int m_busy = 0;
    std::optional<int> m_held;
    int m_further = 0;
    int m_closing = 0;
    bool m_posted = false;
    MessageTarget m_target;
};

} // namespace platform
