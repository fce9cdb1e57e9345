#pragma once

// Qt hands events between threads under its own futex-based locks, which ThreadSanitizer cannot
// see; these marks tell it about the hand-over so that it still checks everything else.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#define NIMBREL_TSAN_ACQUIRE(address)                                                              \
    __tsan_acquire(const_cast<void *>(static_cast<const void *>(address)))
#define NIMBREL_TSAN_RELEASE(address)                                                              \
    __tsan_release(const_cast<void *>(static_cast<const void *>(address)))
#else
#define NIMBREL_TSAN_ACQUIRE(address) ((void)(address))
#define NIMBREL_TSAN_RELEASE(address) ((void)(address))
#endif
