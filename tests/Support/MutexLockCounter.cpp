#include "Support/MutexLockCounter.h"

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>

namespace
{
    using MutexLock = int (*) (pthread_mutex_t*);

    std::atomic<bool> countingLocks { false };
    std::atomic<pthread_t> countedThread {};
    std::atomic<int> locksCounted { 0 };
    std::atomic<MutexLock> nextMutexLock { nullptr };

    MutexLock nextLockFunction() noexcept
    {
        // Looked up on first use without a guard: a guarded static could itself lock. Two threads
        // that race here both store the same address.
        auto function = nextMutexLock.load (std::memory_order_relaxed);

        if (function == nullptr)
        {
            function = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
            nextMutexLock.store (function, std::memory_order_relaxed);
        }

        return function;
    }
}

// Every call of the program and of the libraries it loads reaches this one first, then the next
// definition in load order: the C library's, or a sanitizer's, which still sees every lock.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    // Relaxed: the counted thread set both values itself before its own locks, and any other
    // thread only has to tell that it is not the counted one.
    if (countingLocks.load (std::memory_order_relaxed)
        && pthread_equal (countedThread.load (std::memory_order_relaxed), pthread_self()) != 0)
        locksCounted.fetch_add (1, std::memory_order_relaxed);

    return nextLockFunction() (mutex);
}

namespace selkor::test
{
    CountedMutexLocks::CountedMutexLocks() noexcept
    {
        locksCounted.store (0);
        countedThread.store (pthread_self());
        countingLocks.store (true);
    }

    CountedMutexLocks::~CountedMutexLocks()
    {
        countingLocks.store (false);
    }

    int CountedMutexLocks::count() const noexcept
    {
        return locksCounted.load();
    }
}
