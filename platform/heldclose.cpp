#include "platform/heldclose.h"

#include "platform/debugoutput.h"
#include "platform/messages_p.h"
#include "platform/waitcancel.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform {
namespace {

constexpr uint32_t kCarryOutMessage = kAppMessage;

// The windows of this thread that may hold a press.
thread_local std::vector<HeldClose *> t_windows;
// The event dispatcher of this thread whose waits tell the held presses that a loop went idle.
thread_local QPointer<QAbstractEventDispatcher> t_watched;
// The press named last on this thread, with the loop depth it was named at.
thread_local std::optional<PressScope::Named> t_press;

const char *name(Press press)
{
    switch (press) {
    case Press::Key:
        return "key";
    case Press::Click:
        return "click";
    case Press::WindowManager:
        return "window manager's close";
    case Press::Step:
        return "step";
    }
    return "press";
}

} // namespace

PressScope::PressScope(std::optional<Press> press, TypedKey key)
    : m_outer(t_press)
    , m_set(press.has_value())
{
    if (m_set)
        t_press = Named { *press, pumpDepth(), std::move(key) };
}

PressScope::~PressScope()
{
    if (m_set)
        t_press = m_outer;
}

// A wait deeper than where the press was named delivers events of its own: they are not that
// press.
Press currentPress()
{
    if (!t_press || t_press->depth != pumpDepth())
        return Press::Click;
    return t_press->press;
}

TypedKey currentKey()
{
    if (!t_press || t_press->depth != pumpDepth() || t_press->press != Press::Key)
        return {};
    return t_press->key;
}

HeldClose::HeldClose(QObject *window, std::function<bool()> isOpen)
    : m_window(window)
    , m_isOpen(std::move(isOpen))
    , m_target([this](uint32_t message, uintptr_t, intptr_t) -> intptr_t {
        if (message == kCarryOutMessage)
            this->carryOut();
        return 0;
    })
{
    t_windows.push_back(this);
}

HeldClose::~HeldClose()
{
    t_windows.erase(std::remove(t_windows.begin(), t_windows.end(), this), t_windows.end());
}

HeldClose::Busy::Busy(HeldClose &held)
    : m_held(held)
{
    ++m_held.m_busy;
}

HeldClose::Busy::~Busy()
{
    if (--m_held.m_busy == 0)
        m_held.pumpReturnedTo(pumpDepth());
}

bool HeldClose::closingUnder(const QObject *owner)
{
    return std::any_of(t_windows.begin(), t_windows.end(), [owner](const HeldClose *w) {
        if (!w->isClosing())
            return false;
        if (!owner)
            return true;
        for (const QObject *o = owner; o; o = o->parent())
            if (o == w->m_window)
                return true;
        return false;
    });
}

void HeldClose::enterOwnLoop()
{
    m_level = pumpDepth() + 1;
    drop();
}

// Qt's loops (a dialog's, a message box's) return without telling anyone; each of them, the
// window's own included, goes back to its dispatcher between events, which is where the thread
// can be back at a window's level with nothing of that window's code beneath.
void HeldClose::watchQtLoops()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || t_watched == dispatcher)
        return;
    t_watched = dispatcher;
    // Both: a loop that handles events without waiting between them only wakes.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
        [] { detail::pumpReturned(); }, Qt::DirectConnection);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher,
        [] { detail::pumpReturned(); }, Qt::DirectConnection);
}

bool HeldClose::mustWait() const
{
    return pumpDepth() > m_level || m_busy > 0;
}

bool HeldClose::hold(Press press, std::function<void()> again)
{
    // At the window's level, outside its own close, a press is carried out now: the window's own
    // code closing it, or a person's press handled by its loop.
    if (m_closing == 0 && !mustWait())
        return false;
    if (isClosing()) {
        if (press == Press::Key && currentKey().key == Qt::Key_Escape) {
            m_keysAhead.push_back(currentKey());
            debugOutput("platform::HeldClose: Escape typed ahead of a closing window\n");
        } else if (press == Press::Key) {
            // Return, Space or text pressed a control of this window: on the window below it
            // would press whatever has the keyboard there (often the button that opened this one).
            debugOutput("platform::HeldClose: a key of a closing window's controls is void\n");
        } else {
            debugOutputF("platform::HeldClose: a %s of a closing window is void\n", name(press));
        }
        return true;
    }
    watchQtLoops();
    if (press == Press::Step) {
        if (m_held) {
            debugOutput("platform::HeldClose: a step pressed again inside a wait is dropped\n");
            return true;
        }
        m_held = HeldPress { press, std::move(again), currentKey() };
        debugOutputF(
            "platform::HeldClose: step held inside %d nested loop(s)\n", pumpDepth() - m_level);
        return true;
    }
    if (m_held)
        debugOutput("platform::HeldClose: a close takes the place of the step held before it\n");
    m_held = HeldPress { press, std::move(again), currentKey() };
    debugOutputF("platform::HeldClose: close (%s) held inside %d nested loop(s)\n", name(press),
        pumpDepth() - m_level);
    cancelWaits();
    return true;
}

void HeldClose::drop()
{
    m_held.reset();
    m_keysAhead.clear();
}

std::vector<TypedKey> HeldClose::takeKeysAhead()
{
    std::vector<TypedKey> keys = std::move(m_keysAhead);
    drop();
    return keys;
}

HeldClose::Closing::Closing(HeldClose &held)
    : m_held(held)
{
    ++m_held.m_closing;
}

HeldClose::Closing::~Closing()
{
    --m_held.m_closing;
}

void HeldClose::pumpReturnedTo(int depth)
{
    if (m_held && !m_posted && depth <= m_level && m_busy == 0)
        m_posted = m_target.post(kCarryOutMessage);
}

void HeldClose::carryOut()
{
    m_posted = false;
    // Handled inside a new wait: it stays held until that wait returns.
    if (!m_held || mustWait())
        return;
    HeldPress held = std::move(*m_held);
    m_held.reset();
    // The window closed by itself meanwhile: what was asked of it has happened, or is void.
    if (m_isOpen && !m_isOpen())
        return;
    // The window may go away inside; nothing of this object is used after.
    PressScope scope(held.press, std::move(held.key));
    held.again();
}

namespace detail {

void pumpReturned()
{
    if (t_windows.empty())
        return;
    const int depth = pumpDepth();
    // A window may post (and so be reached) only; none is removed from here.
    for (HeldClose *window : t_windows)
        window->pumpReturnedTo(depth);
}

} // namespace detail
} // namespace platform
