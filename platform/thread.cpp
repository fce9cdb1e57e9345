#include "platform/thread.h"

#include "platform/debugoutput.h"
#include "platform/messages_p.h"

#include <QThread>

#include <array>
#include <utility>

namespace platform {
namespace {

constexpr std::array kQtPriorities { QThread::LowestPriority, QThread::LowPriority,
    QThread::NormalPriority, QThread::HighPriority, QThread::HighestPriority,
    QThread::TimeCriticalPriority };

} // namespace

// Set by the thread's last C++ clean-up, after QThread's own end of the thread.
struct EndOfThread
{
    Event *ended = nullptr;
    ~EndOfThread()
    {
        if (ended)
            ended->set();
    }
};

class Thread::Worker : public QThread
{
public:
    Worker(Body body, std::shared_ptr<Event> stop)
        : m_body(std::move(body))
        , m_stop(std::move(stop))
    {
    }

    // Set when the thread touches nothing of this object or of its body any more (manual reset).
    Event ended { true, false };

protected:
    void run() override
    {
        // After run() returns, QThread marks itself finished and wakes its waiters under Qt's own
        // locks, which ThreadSanitizer cannot see: a joiner that found it finished and freed it
        // would look unordered with that. Thread-local objects end after it, in the reverse order
        // of their making; this one is made first, so its event is the thread's last act on
        // anything of ours, and what a join waits for.
        thread_local EndOfThread endOfThread;
        endOfThread.ended = &ended;
        try {
            m_body(*m_stop);
        } catch (...) {
            // Escaping QThread::run would end the process.
            debugOutputF("platform::Thread: '%s' ended by an exception\n",
                objectName().toUtf8().constData());
        }
        // Release this thread's message queue while its event dispatcher still exists.
        detail::releaseCurrentThreadQueue();
    }

private:
    Body m_body;
    std::shared_ptr<Event> m_stop;
};

Thread::Thread() = default;

Thread::~Thread()
{
    if (!m_worker)
        return;
    requestStop();
    if (!join(kDestructorJoinMs)) {
        // Destroying a running QThread is fatal; leaving it is the lesser harm at shut-down.
        debugOutputF("platform::Thread: '%s' did not end in %d ms; left running\n",
            m_worker->objectName().toUtf8().constData(), kDestructorJoinMs);
        (void)m_worker.release();
    }
}

bool Thread::start(Body body, ThreadPriority priority, const std::string &name)
{
    if (isRunning() || !body)
        return false;
    m_worker.reset();
    m_stop->reset();
    m_priority = priority;
    m_worker = std::make_unique<Worker>(std::move(body), m_stop);
    if (!name.empty())
        m_worker->setObjectName(QString::fromStdString(name));
    m_worker->start(kQtPriorities[size_t(priority)]);
    if (!m_worker->isRunning() && !m_worker->isFinished()) {
        // The system gave no thread: nothing will ever set its end.
        m_worker.reset();
        return false;
    }
    return true;
}

void Thread::requestStop()
{
    m_stop->set();
}

bool Thread::join(int timeoutMs)
{
    if (!m_worker)
        return true;
    if (QThread::currentThread() == m_worker.get()) {
        // Its end cannot come while it waits for it.
        debugOutputF("platform::Thread: '%s' cannot join itself\n",
            m_worker->objectName().toUtf8().constData());
        return false;
    }
    if (!m_worker->ended.wait(timeoutMs))
        return false;
    // QThread is done by then; its own wait only confirms that.
    m_worker->wait();
    return true;
}

bool Thread::isRunning() const
{
    return m_worker && !m_worker->ended.isSet();
}

} // namespace platform
