#include "platform/messages.h"
#include "platform/messages_p.h"

#include "platform/debugoutput.h"
#include "platform/event_p.h"
#include "platform/longwait_p.h"
#include "platform/tsan_p.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace platform {
namespace detail {

struct ThreadQueue;

struct TargetCore
{
    MessageHandler handler;
    std::shared_ptr<ThreadQueue> queue;
    std::atomic<bool> alive { true };
    std::map<uint32_t, int> timers; // our id -> Qt timer id; owning thread only
};

struct SendState
{
    std::shared_ptr<ThreadQueue> sender; // done and result are guarded by sender->mutex
    bool done = false;
    intptr_t result = 0;
};

struct Message
{
    std::shared_ptr<TargetCore> target;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::shared_ptr<SendState> send; // null for a posted message
};

class Waker;

struct ThreadQueue
{
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Message> sent;
    std::deque<Message> posted;
    bool alive = true;
    uint64_t wakeCount = 0;
    Waker *waker = nullptr; // lives on the queue's thread; set and cleared there
    bool drainPosted = false; // a drain event waits in the Qt queue of the waker
    std::thread::id thread = std::this_thread::get_id();

    void wakeLocked();
    void wake()
    {
        std::lock_guard lock(mutex);
        wakeLocked();
    }
    bool enqueue(Message &&m);
    bool dispatchOne(bool sentOnly);
};

namespace {

const QEvent::Type kDrainEvent = QEvent::Type(QEvent::registerEventType());

void complete(const std::shared_ptr<SendState> &state, intptr_t result)
{
    std::lock_guard lock(state->sender->mutex);
    state->done = true;
    state->result = result;
    state->sender->wakeLocked();
}

intptr_t callHandler(const Message &m)
{
    if (!m.target->alive.load())
        return 0;
    try {
        return m.target->handler(m.message, m.wParam, m.lParam);
    } catch (...) {
        debugOutputF("platform: message 0x%X: handler threw; message dropped\n", m.message);
        return 0;
    }
}

} // namespace

// The queue's agent inside Qt's event loop: drains messages when the thread runs Qt's loop, and
// owns the Qt timers behind window and thread timers.
class Waker : public QObject
{
public:
    explicit Waker(ThreadQueue &queue)
        : m_queue(queue)
    {
    }

    struct TimerEntry
    {
        std::weak_ptr<TargetCore> target; // window timer
        std::shared_ptr<std::function<void(uint32_t)>> onTick; // thread timer
        uint32_t id = 0;
    };
    std::map<int, TimerEntry> timers; // Qt timer id -> what it drives
    // One per blocking wait with a time-out; a wait inside a handler adds its own beside the
    // outer one, and each wait ends only the timer it started.
    std::set<int> wakeTimers;

protected:
    bool event(QEvent *e) override
    {
        NIMBREL_TSAN_ACQUIRE(this);
        if (e->type() != kDrainEvent)
            return QObject::event(e);
        size_t budget = 0;
        {
            std::lock_guard lock(m_queue.mutex);
            m_queue.drainPosted = false;
            budget = m_queue.sent.size() + m_queue.posted.size();
        }
        // Only what was waiting now, so that Qt's own events get their turn in between.
        while (budget-- > 0 && m_queue.dispatchOne(false)) { }
        std::lock_guard lock(m_queue.mutex);
        if (!m_queue.sent.empty() || !m_queue.posted.empty())
            m_queue.wakeLocked();
        return true;
    }

    void timerEvent(QTimerEvent *e) override
    {
        if (wakeTimers.erase(e->timerId())) {
            killTimer(e->timerId());
            return;
        }
        const auto it = timers.find(e->timerId());
        if (it == timers.end())
            return;
        const TimerEntry entry = it->second; // the callee may stop the timer
        if (entry.onTick) {
            try {
                (*entry.onTick)(entry.id);
            } catch (...) {
                debugOutputF("platform: thread timer %u: callback threw\n", entry.id);
            }
        } else if (auto target = entry.target.lock()) {
            callHandler(Message { target, kTimerMessage, entry.id, 0, nullptr });
        }
    }

private:
    ThreadQueue &m_queue;
};

void ThreadQueue::wakeLocked()
{
    ++wakeCount;
    cv.notify_all();
    if (waker && !drainPosted) {
        drainPosted = true;
        auto *e = new QEvent(kDrainEvent);
        NIMBREL_TSAN_RELEASE(waker);
        QCoreApplication::postEvent(waker, e);
    }
}

bool ThreadQueue::enqueue(Message &&m)
{
    std::lock_guard lock(mutex);
    if (!alive)
        return false;
    (m.send ? sent : posted).push_back(std::move(m));
    wakeLocked();
    return true;
}

bool ThreadQueue::dispatchOne(bool sentOnly)
{
    Message m;
    {
        std::lock_guard lock(mutex);
        if (!sent.empty()) {
            m = std::move(sent.front());
            sent.pop_front();
        } else if (!sentOnly && !posted.empty()) {
            m = std::move(posted.front());
            posted.pop_front();
        } else {
            return false;
        }
    }
    const intptr_t result = callHandler(m);
    if (m.send)
        complete(m.send, result);
    return true;
}

namespace {

std::shared_ptr<ThreadQueue> mainQueue; // the queue of the thread that runs QCoreApplication
std::mutex mainQueueLock;

void dropWaker(ThreadQueue &q)
{
    Waker *w = nullptr;
    {
        std::lock_guard lock(q.mutex);
        w = q.waker;
        q.waker = nullptr;
        q.drainPosted = false;
    }
    delete w;
}

// A QCoreApplication going away takes the main thread's event dispatcher with it.
void onApplicationGone()
{
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard lock(mainQueueLock);
        q = std::move(mainQueue);
    }
    if (q)
        dropWaker(*q);
}

struct QueueHolder
{
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() { releaseCurrentThreadQueue(); }
};

thread_local QueueHolder holder;

thread_local int t_pumpDepth = 0;

// Counts the thread into one pump for as long as it runs.
class PumpScope
{
public:
    PumpScope() { ++t_pumpDepth; }
    ~PumpScope()
    {
        --t_pumpDepth;
        pumpReturned();
    }
    PumpScope(const PumpScope &) = delete;
    PumpScope &operator=(const PumpScope &) = delete;
};

// Qt delivers events (and so timers and our drain events) only while a QCoreApplication exists.
bool haveDispatcher()
{
    if (!QCoreApplication::instance())
        return false;
    if (QAbstractEventDispatcher::instance())
        return true;
    QEventLoop makesDispatcher; // a thread not started by Qt gets its dispatcher this way
    return QAbstractEventDispatcher::instance() != nullptr;
}

ThreadQueue &currentQueue()
{
    if (!holder.queue)
        holder.queue = std::make_shared<ThreadQueue>();
    return *holder.queue;
}

// Gives the calling thread's queue its agent in Qt's event loop when Qt can run here.
Waker *ensureWaker()
{
    ThreadQueue &q = currentQueue();
    if (!haveDispatcher())
        return nullptr;
    if (q.waker)
        return q.waker;
    auto *w = new Waker(q);
    {
        std::lock_guard lock(q.mutex);
        q.waker = w;
        if (!q.sent.empty() || !q.posted.empty())
            q.wakeLocked();
    }
    if (QCoreApplication::instance()
        && QCoreApplication::instance()->thread() == QThread::currentThread()) {
        std::lock_guard lock(mainQueueLock);
        if (!mainQueue) {
            mainQueue = holder.queue;
            // Qt forgets its post routines once it has run them; a later application re-adds.
            qAddPostRoutine(onApplicationGone);
        }
    }
    return w;
}

void processQtEvents()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!QCoreApplication::instance() || !dispatcher)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Qt sends what the windows asked of the window system (a dialog hidden, a repaint) when its
    // loop is about to wait. A pump may not come back to that loop for a while: the caller's code
    // goes on between pumps. Without this a closed dialog stays on screen, and takes the keys the
    // person presses, until the next real wait.
    emit dispatcher->aboutToBlock();
}

// Blocks the calling thread until its queue is woken (a message, a watched event) or maxMs has
// passed (negative: no limit). `seen` is the wake count read before the caller last looked.
void blockOnce(ThreadQueue &q, uint64_t seen, int maxMs)
{
    if (Waker *w = ensureWaker()) {
        const int wakeTimer = maxMs >= 0 ? w->startTimer(maxMs, Qt::PreciseTimer) : 0;
        if (wakeTimer)
            w->wakeTimers.insert(wakeTimer);
        // A wake after `seen` has left a drain event in Qt's queue, so this cannot miss it.
        {
            std::lock_guard lock(q.mutex);
            if (q.wakeCount != seen && !q.drainPosted)
                q.wakeLocked();
        }
        QAbstractEventDispatcher::instance()->processEvents(
            QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (wakeTimer && w->wakeTimers.erase(wakeTimer))
            w->killTimer(wakeTimer);
        return;
    }
    std::unique_lock lock(q.mutex);
    auto woken = [&] { return q.wakeCount != seen; };
    if (maxMs < 0)
        q.cv.wait(lock, woken);
    else
        q.cv.wait_for(lock, std::chrono::milliseconds(maxMs), woken);
}

uint64_t wakeCountOf(ThreadQueue &q)
{
    std::lock_guard lock(q.mutex);
    return q.wakeCount;
}

int drainAll(ThreadQueue &q)
{
    int n = 0;
    while (q.dispatchOne(false))
        ++n;
    return n;
}

// The pump loop behind the pumpUntil and pumpFor family: pumps until `done` is true or one of
// `events` is set (the lowest index is consumed and returned), or the time-out passes (-1).
int pumpLoop(
    const std::function<bool()> &done, std::span<Event *const> events, int timeoutMs, bool recheck)
{
    ThreadQueue &q = currentQueue();
    ensureWaker();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));

    Waiter waiter;
    waiter.wake = [](void *context) {
        auto *queue = static_cast<ThreadQueue *>(context);
        std::lock_guard lock(queue->mutex);
        queue->wakeLocked();
    };
    waiter.context = &q;
    std::array<std::optional<EventWatch>, kMaxWaitEvents> watches;
    {
        std::lock_guard lock(eventLock());
        for (size_t i = 0; i < events.size(); ++i)
            watches[i].emplace(*events[i], waiter);
    }
    auto satisfied = [&]() -> int {
        if (done)
            return done() ? 0 : -1;
        std::lock_guard lock(eventLock());
        for (size_t i = 0; i < events.size(); ++i)
            if (consumeLocked(*events[i]))
                return int(i);
        return -1;
    };

    int result = -1;
    PumpScope pumping;
    LongWaitScope told;
    for (;;) {
        const uint64_t seen = wakeCountOf(q);
        drainAll(q);
        processQtEvents();
        drainAll(q);
        result = satisfied();
        if (result >= 0)
            break;
        told.check();
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto now = Clock::now();
            if (now >= deadline)
                break;
            wait = int(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        }
        if (recheck && (wait < 0 || wait > kPumpRecheckMs))
            wait = kPumpRecheckMs;
        blockOnce(q, seen, told.capBlock(wait));
    }
    {
        std::lock_guard lock(eventLock());
        for (auto &w : watches)
            w.reset();
    }
    return result;
}

} // namespace

void releaseCurrentThreadQueue()
{
    if (!holder.queue)
        return;
    std::shared_ptr<ThreadQueue> q = std::move(holder.queue);
    std::deque<Message> sent;
    {
        std::lock_guard lock(q->mutex);
        q->alive = false;
        sent.swap(q->sent);
        q->posted.clear();
    }
    for (auto &m : sent)
        complete(m.send, 0);
    dropWaker(*q);
    std::lock_guard lock(mainQueueLock);
    if (mainQueue == q)
        mainQueue.reset();
}

} // namespace detail

using detail::Message;
using detail::TargetCore;

bool MessageHandle::post(uint32_t message, uintptr_t wParam, intptr_t lParam) const
{
    if (!m_core || !m_core->alive.load())
        return false;
    return m_core->queue->enqueue(Message { m_core, message, wParam, lParam, nullptr });
}

intptr_t MessageHandle::send(uint32_t message, uintptr_t wParam, intptr_t lParam) const
{
    if (!m_core || !m_core->alive.load())
        return 0;
    const Message m { m_core, message, wParam, lParam, nullptr };
    if (m_core->queue->thread == std::this_thread::get_id())
        return detail::callHandler(m);

    detail::ThreadQueue &me = detail::currentQueue();
    auto state = std::make_shared<detail::SendState>();
    state->sender = detail::holder.queue;
    Message sentMessage = m;
    sentMessage.send = state;
    if (!m_core->queue->enqueue(std::move(sentMessage)))
        return 0;
    for (;;) {
        while (me.dispatchOne(true)) { }
        std::unique_lock lock(me.mutex);
        me.cv.wait(lock, [&] { return state->done || !me.sent.empty(); });
        if (state->done)
            return state->result;
    }
}

bool MessageHandle::isAlive() const
{
    return m_core && m_core->alive.load();
}

MessageTarget::MessageTarget(MessageHandler handler)
    : m_core(std::make_shared<TargetCore>())
{
    m_core->handler = std::move(handler);
    detail::currentQueue();
    m_core->queue = detail::holder.queue;
    detail::ensureWaker();
}

MessageTarget::~MessageTarget()
{
    m_core->alive.store(false);
    if (detail::Waker *w = m_core->queue->waker; w && isOwnThread()) {
        for (const auto &[id, qtId] : m_core->timers) {
            w->killTimer(qtId);
            w->timers.erase(qtId);
        }
    }
    m_core->timers.clear();
    dropQueued();
}

void MessageTarget::dropQueued()
{
    std::deque<Message> dropped;
    {
        detail::ThreadQueue &q = *m_core->queue;
        std::lock_guard lock(q.mutex);
        for (auto *list : { &q.sent, &q.posted })
            for (auto it = list->begin(); it != list->end();)
                if (it->target == m_core) {
                    dropped.push_back(std::move(*it));
                    it = list->erase(it);
                } else {
                    ++it;
                }
    }
    for (auto &m : dropped)
        if (m.send)
            detail::complete(m.send, 0);
}

MessageHandle MessageTarget::handle() const
{
    MessageHandle h;
    h.m_core = m_core;
    return h;
}

bool MessageTarget::isOwnThread() const
{
    return m_core->queue->thread == std::this_thread::get_id();
}

uint32_t MessageTarget::startTimer(uint32_t id, int intervalMs)
{
    if (id == 0 || intervalMs < 0 || !isOwnThread()) {
        debugOutputF("platform::MessageTarget::startTimer: refused timer %u\n", id);
        return 0;
    }
    detail::Waker *w = detail::ensureWaker();
    if (!w) {
        debugOutput("platform::MessageTarget::startTimer: no event dispatcher on this thread\n");
        return 0;
    }
    stopTimer(id);
    const int qtId = w->startTimer(intervalMs, Qt::PreciseTimer);
    if (qtId == 0)
        return 0;
    w->timers[qtId] = detail::Waker::TimerEntry { m_core, nullptr, id };
    m_core->timers[id] = qtId;
    return id;
}

bool MessageTarget::stopTimer(uint32_t id)
{
    const auto it = m_core->timers.find(id);
    if (it == m_core->timers.end() || !isOwnThread())
        return false;
    if (detail::Waker *w = m_core->queue->waker) {
        w->killTimer(it->second);
        w->timers.erase(it->second);
    }
    m_core->timers.erase(it);
    return true;
}

namespace {
std::atomic<uint32_t> nextThreadTimerId { 1 };
}

uint32_t startThreadTimer(int intervalMs, std::function<void(uint32_t id)> onTick)
{
    detail::Waker *w = detail::ensureWaker();
    if (!w || !onTick || intervalMs < 0) {
        debugOutput("platform::startThreadTimer: refused (no event dispatcher or no callback)\n");
        return 0;
    }
    uint32_t id = nextThreadTimerId++;
    if (id == 0)
        id = nextThreadTimerId++;
    const int qtId = w->startTimer(intervalMs, Qt::PreciseTimer);
    if (qtId == 0)
        return 0;
    w->timers[qtId] = detail::Waker::TimerEntry { {},
        std::make_shared<std::function<void(uint32_t)>>(std::move(onTick)), id };
    return id;
}

bool stopThreadTimer(uint32_t id)
{
    detail::Waker *w = detail::currentQueue().waker;
    if (!w || id == 0)
        return false;
    for (auto it = w->timers.begin(); it != w->timers.end(); ++it)
        if (it->second.onTick && it->second.id == id) {
            w->killTimer(it->first);
            w->timers.erase(it);
            return true;
        }
    return false;
}

int pumpMessages()
{
    detail::ThreadQueue &q = detail::currentQueue();
    detail::ensureWaker();
    detail::PumpScope pumping;
    int n = detail::drainAll(q);
    detail::processQtEvents();
    return n + detail::drainAll(q);
}

bool pumpOneMessage()
{
    detail::ThreadQueue &q = detail::currentQueue();
    detail::ensureWaker();
    detail::PumpScope pumping;
    if (q.dispatchOne(false))
        return true;
    detail::processQtEvents();
    return false;
}

bool pumpUntil(const std::function<bool()> &done, int timeoutMs)
{
    return detail::pumpLoop(done, {}, timeoutMs, true) == 0;
}

bool pumpUntilSet(Event &event, int timeoutMs)
{
    Event *const one = &event;
    return detail::pumpLoop({}, std::span<Event *const>(&one, 1), timeoutMs, false) == 0;
}

int pumpUntilAny(std::span<Event *const> events, int timeoutMs)
{
    if (events.empty() || events.size() > kMaxWaitEvents
        || std::find(events.begin(), events.end(), nullptr) != events.end()) {
        debugOutput("platform::pumpUntilAny: 1 to 64 events, none null\n");
        return kWaitFailed;
    }
    return detail::pumpLoop({}, events, timeoutMs, false);
}

void pumpFor(int ms)
{
    detail::pumpLoop([] { return false; }, {}, std::max(ms, 0), false);
}

int pumpDepth()
{
    // Qt's own loops (a dialog's exec, a message box, a menu) run handlers just as a pump does.
    const int qtLoops = QCoreApplication::instance() ? QThread::currentThread()->loopLevel() : 0;
    return detail::t_pumpDepth + qtLoops;
}

struct ApplicationScope::Private
{
    int argc = 1;
    char name[8] = "nimbrel";
    char *argv[2] = { name, nullptr };
    std::unique_ptr<QCoreApplication> app;
};

ApplicationScope::ApplicationScope()
    : d(std::make_unique<Private>())
{
    if (!QCoreApplication::instance())
        d->app = std::make_unique<QCoreApplication>(d->argc, d->argv);
}

ApplicationScope::~ApplicationScope() = default;

} // namespace platform
