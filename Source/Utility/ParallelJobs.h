#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Utility
{
    /** The cores the calling thread may run on (its affinity, which taskset and container
        limits narrow): threads beyond them would only take turns with the caller. */
    int usableCores();

    /** A few threads that run the jobs of one batch beside the caller, which takes jobs too: a
        batch never waits for a thread that is slow to wake, only for the jobs already begun.
        For work that only reads, such as comparing two trees that no one writes meanwhile (a
        pattern's voices compared at once take a fraction of the time, the walk being bound by
        memory). One batch at a time: a caller that finds the threads busy runs its batch alone.
        The threads start with the first batch. Any thread but the audio thread. */
    class ParallelJobs
    {
    public:
        /** The threads every instance shares, started when first asked for by anyone and
            stopped when the last holder lets go. */
        static std::shared_ptr<ParallelJobs> shared();

        /** With threads threads beside the caller (none: every batch runs on the caller). */
        explicit ParallelJobs (int threads);
        ~ParallelJobs();

        ParallelJobs (const ParallelJobs&) = delete;
        ParallelJobs& operator= (const ParallelJobs&) = delete;

        /** Runs job (index) for every index below count, each once, and returns when all have
            run. The jobs must not throw, nor start a batch of their own. */
        void run (std::size_t count, const std::function<void (std::size_t)>& job);

        /** The threads beside the caller. */
        int threadCount() const noexcept { return numThreads; }

    private:
        struct Batch;

        void startThreads();
        void work();
        static void takeJobs (Batch& batch);

        const int numThreads;
        std::vector<std::thread> threads;
        std::mutex batchUse;   // held by the caller of the batch that runs

        std::mutex lock;   // guards what follows
        std::condition_variable wake, finished;
        Batch* current = nullptr;
        std::size_t batchesBegun = 0;
        int threadsInBatch = 0;
        bool stopping = false;
    };
}
