#pragma once

#include "platform/messages.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace platform {

namespace detail {
void pumpReturned();
}

// How a press reached a window. A close comes by a key (Escape, which a person may type ahead of
// a slow window without aiming at it), by a click (Close, Cancel, OK, Save: on one button of one
// window) or through the window manager (the close box, Alt+F4, the session's end: addressed to
// one window). A step (Next, Back, Start) moves the window on and leaves it open.
enum class Press { Key, Click, WindowManager, Step };

// A key as it was typed (the window system's key code, modifiers and text): typed ahead of a
// window that was closing, it goes on to the window below as this same key.
struct TypedKey
{
    int key = 0;
    int modifiers = 0;
    std::string text;
};

// Names the press that the code run inside it handles: set where input enters the program, for
// each event while it is delivered, and where a held press is carried out. It names the press of
// the loop it was made in only: an event that a wait inside it (a pump, a dialog's or a box's
// loop) delivers is no part of that press and names its own, and once the wait has returned the
// press is this one again. Where no scope names one, the code runs by itself (a timer, a reply):
// its closes count as clicks, addressed to their window.
class PressScope
{
public:
    // Without a press, the press stays as it was.
    explicit PressScope(std::optional<Press> press, TypedKey key = {});
    ~PressScope();
    PressScope(const PressScope &) = delete;
    PressScope &operator=(const PressScope &) = delete;

    // A press as named, with the loop depth it was named at.
    struct Named
    {
        Press press;
        int depth;
        TypedKey key;
    };

private:
    std::optional<Named> m_outer;
    bool m_set = false;
};

// The press being handled now on the calling thread (see PressScope).
Press currentPress();
// The key of the press being handled now, when it is a key.
TypedKey currentKey();

// The presses of a window whose code may be inside a nested loop: a pumping wait, a dialog's exec
// or a message box keeps the thread's messages flowing, so the window's own close (or a step of
// it) can be handled inside it, and the code after the loop would then go on with what the press
// changed. A press that comes while the thread is deeper in loops (pumpDepth) than the window's
// own level is held; once the thread is back at that level (a pump has returned, or Qt's loop
// there is about to wait), it is posted to the thread's queue and carried out from there, as the
// press it was, after the code that opened the loop has run to its end. A held press that is
// handled inside a new loop is held again. Create, use and destroy it on the window's thread.
class HeldClose
{
public:
    // `window` is the window whose presses these are (nullptr in tests without one): boxes and
    // dialogs owned by it or by anything on it count it as theirs (see closingUnder). `isOpen`
    // tells whether it is still open when a held press comes to be carried out; without it, it is.
    explicit HeldClose(QObject *window = nullptr, std::function<bool()> isOpen = {});
    ~HeldClose();
    HeldClose(const HeldClose &) = delete;
    HeldClose &operator=(const HeldClose &) = delete;

    // The depth at which the window's own handlers run (the depth at construction unless set):
    // a window shown from inside a loop sets it there.
    void setLevel(int depth) { m_level = depth; }
    // The window is about to run its own modal loop (exec) here: its handlers run one Qt loop
    // deeper than the caller. Forgets what was held from before.
    void enterOwnLoop();
    int level() const { return m_level; }

    // Marks a stretch of the window's own code that a press must not cut into even where it
    // does not pump (its opening, say, which may run a nested dialog): presses are held while
    // one is open and carried out once the last one has closed and the waits have returned.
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

    // Asked first by every close and every step of the window, with the handler that carries the
    // press out again: true when the caller is to return at once, the press being held or void.
    // - While the window's close runs, or behind a held close, Escape was typed ahead for the
    //   window below and is kept (takeKeysAhead); any other key (Return, Space, text), a click,
    //   a window manager's close or a step is void: it was meant for this window's controls,
    //   which are going.
    // - Otherwise, inside a wait, the press is held; at the window's level it goes through. A
    //   held close gives up the search the thread runs (its waits end sooner) and takes the place
    //   of a step held before it; a step pressed while another is held is dropped, as a person's
    //   repeated press.
    bool hold(Press press, std::function<void()> again);
    // A close, pressed the way the current event came (currentPress).
    bool holdClose(std::function<void()> again) { return hold(currentPress(), std::move(again)); }
    bool isHeld() const { return m_held.has_value(); }
    // A close is held, or the window's own close is running.
    bool isClosing() const { return m_closing > 0 || (m_held && m_held->press != Press::Step); }
    // True when a window that `owner` stands on (`owner` itself, its parents and the windows
    // below them) is closing: what opens for `owner` now, a dialog or a box that only tells,
    // would tell of or stand on a window that is going. Without an owner, any window of the
    // calling thread counts.
    static bool closingUnder(const QObject *owner);
    // Forgets what is held and the keys counted ahead: the window closed, or opens afresh.
    void drop();
    // The keys typed ahead while the window was closing, in order: keys meant for the window
    // below. Forgets them and whatever is held (a press of this window, which has closed).
    std::vector<TypedKey> takeKeysAhead();

    // Marks the window's own close while it runs (it may wait: its pages take their leave of the
    // instruments): presses meanwhile are counted ahead or void, as for a held close.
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
    struct HeldPress
    {
        Press press;
        std::function<void()> again;
        // The key of a press by key, named again when it is carried out.
        TypedKey key;
    };

    friend void detail::pumpReturned();
    void pumpReturnedTo(int depth);
    bool mustWait() const;
    void carryOut();
    static void watchQtLoops();

    QObject *m_window = nullptr;
    std::function<bool()> m_isOpen;
    int m_level = pumpDepth();
    int m_busy = 0;
    std::optional<HeldPress> m_held;
    std::vector<TypedKey> m_keysAhead;
    int m_closing = 0;
    bool m_posted = false;
    MessageTarget m_target;
};

} // namespace platform
