#include "platform/thread.h"

#include "platform/debugoutput.h"
#include "platform/messages_p.h"
#include "platform/tsan_p.h"

#include <QThread>

#include <array>
#include <utility>

namespace platform {
namespace {

constexpr std::array kQtPriorities { QThread::LowestPriority, QThread::LowPriority,
    QThread::NormalPriority, QThread::HighPriority, QThread::HighestPriority,
    QThread::TimeCriticalPriority };

} // namespace

class Thread::Worker : public QThread
{
public:
    Worker(Body body, std::shared_ptr<Event> stop)
        : m_body(std::move(body))
        , m_stop(std::move(stop))
    {
    }

protected:
    void run() override
    {
        try {
            m_body(*m_stop);
        } catch (...) {
            // Escaping QThread::run would end the process.
            debugOutputF("platform::Thread: '%s' ended by an exception\n",
                objectName().toUtf8().constData());
        }
        // Release this thread's message queue while its event dispatcher still exists.
        detail::releaseCurrentThreadQueue();
        NIMBREL_TSAN_RELEASE(this);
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
    const QDeadlineTimer deadline
        = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    if (!m_worker->wait(deadline))
        return false;
    NIMBREL_TSAN_ACQUIRE(m_worker.get());
    return true;
}

bool Thread::isRunning() const
{
    return m_worker && m_worker->isRunning();
}

} // namespace platform
