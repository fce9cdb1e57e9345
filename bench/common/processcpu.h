#pragma once

#include <sys/resource.h>

namespace benchsupport {

// User plus system CPU time of the whole process so far, in seconds: what the idle-cost
// benchmarks compare before and after a quiet second.
inline double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

} // namespace benchsupport
