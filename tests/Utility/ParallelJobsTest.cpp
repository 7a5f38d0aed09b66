/*
 * Runs batches through Utility::ParallelJobs and counts how often each index was executed. The
 * central promise is that run returns only after the whole batch is done, with no index skipped or
 * repeated. That is tried with no threads, with several, with competing callers and on the shared
 * instance.
 */
#include "Utility/ParallelJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    /** Runs batches of the given sizes on jobs, each job counting its index and taking a little
        while, so that the threads meet inside a batch; true when every index of every batch ran
        exactly once by the time its run returned. */
    bool everyJobRanOnce (Utility::ParallelJobs& jobs, const std::vector<std::size_t>& sizes)
    {
        for (const auto size : sizes)
        {
            // The counters live only for this batch and the jobs hold them by reference, so a job
            // still running after run returned would write to freed memory.
            std::vector<std::atomic<int>> runs (size);

            jobs.run (size, [&runs] (std::size_t index)
            {
                // Being volatile, it keeps the compiler from removing the delay loop.
                volatile int spin = 0;

                for (int i = 0; i < 2000; ++i)
                    spin = spin + i;

                runs[index].fetch_add (1);
            });

            for (const auto& count : runs)
                if (count.load() != 1)
                    return false;
        }

        return true;
    }
}

TEST (ParallelJobsConcurrency, EveryJobRunsOnceBeforeTheBatchEnds)
{
    // Covers the empty batch and drops from 500 back to 2, so that state left over from a large
    // batch would show in the small one after it.
    const std::vector<std::size_t> sizes { 0, 1, 2, 3, 7, 64, 500, 2, 1 };

    for (const auto threads : { 0, 1, 3 })
    {
        SCOPED_TRACE (threads);
        Utility::ParallelJobs jobs (threads);
        EXPECT_EQ (jobs.threadCount(), threads);

        for (int round = 0; round < 20; ++round)
            ASSERT_TRUE (everyJobRanOnce (jobs, sizes)) << "round " << round;
    }
}

TEST (ParallelJobsConcurrency, ACallerFindingTheThreadsBusyRunsItsBatchAlone)
{
    Utility::ParallelJobs jobs (2);
    std::atomic<bool> allFine { true };
    const std::vector<std::size_t> sizes { 40, 3, 200, 1, 17 };

    std::vector<std::thread> callers;

    // Three threads share one instance and start batches at the same time. Failures go through an
    // atomic flag, which is read once all callers have joined.
    for (int caller = 0; caller < 3; ++caller)
        callers.emplace_back ([&]
        {
            for (int round = 0; round < 30; ++round)
                if (! everyJobRanOnce (jobs, sizes))
                    allFine.store (false);
        });

    for (auto& caller : callers)
        caller.join();

    EXPECT_TRUE (allFine.load());
}

TEST (ParallelJobsConcurrency, WithoutThreadsEveryJobRunsOnTheCaller)
{
    Utility::ParallelJobs jobs (0);
    const auto caller = std::this_thread::get_id();
    std::atomic<int> elsewhere { 0 };

    jobs.run (50, [&] (std::size_t) { if (std::this_thread::get_id() != caller) elsewhere.fetch_add (1); });

    EXPECT_EQ (elsewhere.load(), 0);
}

TEST (ParallelJobsConcurrency, TheSharedThreadsStayWhileHeldAndGoAfter)
{
    auto first = Utility::ParallelJobs::shared();
    auto second = Utility::ParallelJobs::shared();
    EXPECT_EQ (first, second);
    EXPECT_GE (first->threadCount(), 0);
    EXPECT_LE (first->threadCount(), 3);

    // A weak pointer watches without holding. Once both holders let go the instance must be gone,
    // so the last line gets a fresh one, kept alive by the temporary until its batch ends.
    std::weak_ptr<Utility::ParallelJobs> watched = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (watched.expired()) << "the last holder stops the threads";
    EXPECT_TRUE (everyJobRanOnce (*Utility::ParallelJobs::shared(), { 10 }));
}
