#pragma once

namespace selkor::test
{
    /** Counts the mutex locks the thread that made it takes while it lives: every
        pthread_mutex_lock, which std::mutex and juce::CriticalSection both end in. Locks of other
        threads are not counted, so the framework's own threads cannot disturb a count. One at a
        time. */
    class CountedMutexLocks
    {
    public:
        CountedMutexLocks() noexcept;
        ~CountedMutexLocks();

        int count() const noexcept;

        CountedMutexLocks (const CountedMutexLocks&) = delete;
        CountedMutexLocks& operator= (const CountedMutexLocks&) = delete;
    };
}
