/*
 * Deals the indices of a batch out to the caller and a few waiting threads through one atomic
 * counter. The batch lives on the caller's stack: run publishes its address under the lock, takes
 * jobs itself, then withdraws the address and waits until no thread is left inside. Nothing may
 * touch the batch once run has returned.
 */
#include "Utility/ParallelJobs.h"

#include <algorithm>
#include <atomic>

#if defined (__linux__)
 #include <sched.h>
#endif

namespace
{
    // Beyond a few, the threads only queue behind one another for memory.
    constexpr int maxSharedThreads = 3;
}

namespace Utility
{
int usableCores()
{
   #if defined (__linux__)
    cpu_set_t allowed;

    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
        return CPU_COUNT (&allowed);
   #endif

    return (int) std::thread::hardware_concurrency();
}

struct ParallelJobs::Batch
{
    const std::function<void (std::size_t)>& job;
    const std::size_t count;
    std::atomic<std::size_t> next { 0 };
};

std::shared_ptr<ParallelJobs> ParallelJobs::shared()
{
    static std::mutex sharing;
    static std::weak_ptr<ParallelJobs> existing;
    const std::lock_guard<std::mutex> locked (sharing);

    if (auto jobs = existing.lock())
        return jobs;

    // One core is left to the caller: 8 usable cores give 3 threads, 2 give 1, and an unknown
    // count of 0 gives -1, clamped to 0.
    auto jobs = std::make_shared<ParallelJobs> (std::clamp (usableCores() - 1, 0, maxSharedThreads));
    existing = jobs;
    return jobs;
}

ParallelJobs::ParallelJobs (int threads)
    : numThreads (std::max (0, threads))
{
}

ParallelJobs::~ParallelJobs()
{
    {
        const std::lock_guard<std::mutex> locked (lock);
        stopping = true;
    }

    wake.notify_all();

    for (auto& thread : threads)
        thread.join();
}

void ParallelJobs::run (std::size_t count, const std::function<void (std::size_t)>& job)
{
    std::unique_lock<std::mutex> use (batchUse, std::try_to_lock);
    Batch batch { job, count };

    if (numThreads == 0 || count < 2 || ! use.owns_lock())
    {
        takeJobs (batch);
        return;
    }

    // Only the holder of batchUse gets here, so two callers cannot both start the threads.
    if (threads.empty())
        startThreads();

    {
        const std::lock_guard<std::mutex> locked (lock);
        current = &batch;
        ++batchesBegun;
    }

    wake.notify_all();
    takeJobs (batch);

    // Every job is taken: the threads still in the batch finish theirs, and one still asleep
    // finds no batch when it wakes.
    std::unique_lock<std::mutex> locked (lock);
    current = nullptr;
    finished.wait (locked, [this] { return threadsInBatch == 0; });
}

void ParallelJobs::startThreads()
{
    threads.reserve ((size_t) numThreads);

    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([this] { work(); });
}

void ParallelJobs::work()
{
    std::size_t seen = 0;
    std::unique_lock<std::mutex> locked (lock);

    for (;;)
    {
        // Without seen, a thread that has finished its share would rejoin the same batch for as
        // long as current is set.
        wake.wait (locked, [this, &seen] { return stopping || (current != nullptr && batchesBegun != seen); });

        if (stopping)
            return;

        seen = batchesBegun;
        auto& batch = *current;
        // Counted before the lock is released, so run cannot see zero and end the batch while this
        // thread still refers to it.
        ++threadsInBatch;
        locked.unlock();

        takeJobs (batch);

        locked.lock();

        if (--threadsInBatch == 0)
            finished.notify_all();
    }
}

void ParallelJobs::takeJobs (Batch& batch)
{
    for (auto index = batch.next.fetch_add (1); index < batch.count; index = batch.next.fetch_add (1))
        batch.job (index);
}
}
