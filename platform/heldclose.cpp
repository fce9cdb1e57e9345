#include "platform/heldclose.h"

#include "platform/debugoutput.h"
#include "platform/messages_p.h"
#include "platform/waitcancel.h"

#include <QAbstractEventDispatcher>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

constexpr uint32_t kCarryOutMessage = kAppMessage;

// The windows of this thread that may hold a close.
thread_local std::vector<HeldClose *> t_windows;
// The event dispatcher of this thread whose waits tell the held closes that a loop went idle.
thread_local QPointer<QAbstractEventDispatcher> t_watched;

} // namespace

HeldClose::HeldClose(std::function<void(int result)> carryOut)
    : m_carryOut(std::move(carryOut))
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

bool HeldClose::anyHeld()
{
    return std::any_of(
        t_windows.begin(), t_windows.end(), [](const HeldClose *w) { return w->isHeld(); });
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

bool HeldClose::hold(int result)
{
    if (m_closing > 0) {
        ++m_further;
        return true;
    }
    if (pumpDepth() <= m_level && m_busy == 0)
        return false;
    watchQtLoops();
    if (!m_held) {
        m_held = result;
        debugOutputF(
            "platform::HeldClose: close held inside %d nested loop(s)\n", pumpDepth() - m_level);
    } else {
        ++m_further;
    }
    cancelWaits();
    return true;
}

int HeldClose::takeFurther()
{
    const int further = m_further;
    drop();
    return further;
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
    if (!m_held || pumpDepth() > m_level || m_busy > 0)
        return;
    const int result = *m_held;
    m_held.reset();
    // The window may go away inside; nothing of this object is used after.
    m_carryOut(result);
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
