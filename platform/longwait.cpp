#include "platform/longwait.h"
#include "platform/longwait_p.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <mutex>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Indicator
{
    int afterMs = kLongWaitMs;
    std::function<void(bool)> shown;
};

std::mutex indicatorLock;
std::shared_ptr<const Indicator> indicator;

std::shared_ptr<const Indicator> currentIndicator()
{
    std::lock_guard lock(indicatorLock);
    return indicator;
}

// A press often waits in several steps (a command tried again, one command after another) with a
// few milliseconds of work between them: a wait that starts this soon after the last one ended
// goes on with it, so that the indicator neither flickers nor starts its second again.
constexpr int kGoesOnMs = 250;

// The GUI thread's outermost wait; only that thread touches these.
int guiWaitDepth = 0;
Clock::time_point guiWaitStart;
Clock::time_point guiWaitEnd;
bool guiWaited = false;
std::shared_ptr<const Indicator> shownBy;
QPointer<QTimer> hideTimer;

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

void hideNow()
{
    // The indicator that showed is the one told, even when another was set meanwhile.
    if (guiWaitDepth == 0)
        if (std::shared_ptr<const Indicator> shown = std::move(shownBy))
            shown->shown(false);
}

// Hides once no wait went on within kGoesOnMs, in whatever loop runs then (the main loop, a box's).
void hideSoon()
{
    if (!hideTimer) {
        hideTimer = new QTimer(QCoreApplication::instance());
        hideTimer->setSingleShot(true);
        hideTimer->setInterval(kGoesOnMs);
        QObject::connect(hideTimer, &QTimer::timeout, hideNow);
    }
    hideTimer->start();
}

} // namespace

void setLongWaitIndicator(int afterMs, std::function<void(bool shown)> shown)
{
    auto next = shown
        ? std::make_shared<const Indicator>(Indicator { std::max(afterMs, 0), std::move(shown) })
        : nullptr;
    std::lock_guard lock(indicatorLock);
    indicator = std::move(next);
}

namespace detail {

LongWaitScope::LongWaitScope()
    : m_counts(onGuiThread())
{
    if (!m_counts || guiWaitDepth++ > 0)
        return;
    const Clock::time_point now = Clock::now();
    if (hideTimer)
        hideTimer->stop();
    if (guiWaited && now - guiWaitEnd <= std::chrono::milliseconds(kGoesOnMs))
        return;
    guiWaitStart = now;
    if (std::shared_ptr<const Indicator> shown = std::move(shownBy))
        shown->shown(false);
}

LongWaitScope::~LongWaitScope()
{
    if (!m_counts || --guiWaitDepth > 0)
        return;
    guiWaitEnd = Clock::now();
    guiWaited = true;
    if (shownBy)
        hideSoon();
}

void LongWaitScope::check()
{
    if (!m_counts || shownBy)
        return;
    std::shared_ptr<const Indicator> now = currentIndicator();
    if (!now || Clock::now() - guiWaitStart < std::chrono::milliseconds(now->afterMs))
        return;
    shownBy = now;
    now->shown(true);
}

int LongWaitScope::capBlock(int waitMs) const
{
    if (!m_counts || shownBy)
        return waitMs;
    std::shared_ptr<const Indicator> now = currentIndicator();
    if (!now)
        return waitMs;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        guiWaitStart + std::chrono::milliseconds(now->afterMs) - Clock::now());
    const int leftMs = int(std::max<int64_t>(left.count(), 0));
    return waitMs < 0 ? leftMs : std::min(waitMs, leftMs);
}

} // namespace detail

} // namespace platform
