#pragma once

#include "platform/messages.h"

#include <functional>
#include <optional>

namespace platform {

namespace detail {
void pumpReturned(int depth);
}

// The close of a top-level window whose code may be inside a pumping wait: a wait keeps the
// thread's messages flowing, so the window's own close can be handled inside it, and the code
// after the wait would then go on with what the close destroyed. A close that comes while the
// thread is deeper in pumps than the window's own level is held; once the outermost of those
// pumps has returned, it is posted to the thread's queue and carried out from there, after the
// code that started the wait has run to its end. A held close that is handled inside a new
// wait is held again. Create, use and destroy it on the window's thread.
class HeldClose
{
public:
    // carryOut(result) closes the window as its close asked; it asks hold() again, which lets it
    // through at the window's level.
    explicit HeldClose(std::function<void(int result)> carryOut);
    ~HeldClose();
    HeldClose(const HeldClose &) = delete;
    HeldClose &operator=(const HeldClose &) = delete;

    // The pump depth at which the window's own loop runs (the depth at construction unless set):
    // a modal window opened from inside a pump sets it when its loop starts.
    void setLevel(int depth) { m_level = depth; }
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
    // Forgets a held close: the window closed, or opens afresh.
    void drop() { m_held.reset(); }

private:
    friend void detail::pumpReturned(int depth);
    void pumpReturnedTo(int depth);
    void carryOut();

    std::function<void(int)> m_carryOut;
    int m_level = pumpDepth();
    int m_busy = 0;
    std::optional<int> m_held;
    bool m_posted = false;
    MessageTarget m_target;
};

} // namespace platform
