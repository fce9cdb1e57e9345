#include "platform/waitcancel.h"

#include "platform/debugoutput.h"

namespace platform {
namespace {

// Per thread: the search and the window that gives it up share the window thread.
thread_local int g_depth = 0;
thread_local bool g_cancelled = false;

} // namespace

CancellableWaits::CancellableWaits()
{
    ++g_depth;
}

CancellableWaits::~CancellableWaits()
{
    if (--g_depth == 0)
        g_cancelled = false;
}

void cancelWaits()
{
    if (g_depth == 0 || g_cancelled)
        return;
    g_cancelled = true;
    debugOutput("platform::cancelWaits: the search was given up\n");
}

bool waitsCancelled()
{
    return g_cancelled;
}

bool waitsCancellable()
{
    return g_depth > 0;
}

} // namespace platform
