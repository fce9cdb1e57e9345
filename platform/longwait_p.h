#pragma once

#include <chrono>

namespace platform::detail {

// One pumping wait of the calling thread, as the long-wait indicator sees it: only the GUI
// thread's waits count, timed from the outermost one.
class LongWaitScope
{
public:
    LongWaitScope();
    ~LongWaitScope();
    LongWaitScope(const LongWaitScope &) = delete;
    LongWaitScope &operator=(const LongWaitScope &) = delete;

    // Shows the indicator once the outermost wait has lasted long enough.
    void check();
    // The longest the wait may block before check() has to run again (negative: no limit).
    int capBlock(int waitMs) const;

private:
    bool m_counts = false;
};

} // namespace platform::detail
