/*
 * Runs queued jobs on one background thread, which takes a job from the front of the queue, runs
 * it outside the lock and sleeps on an event when the queue is empty.
 */
#include "Gui/Fingerprint/FingerprintWorker.h"

namespace Gui
{
    FingerprintWorker::FingerprintWorker() : juce::Thread ("fingerprint") {}

    FingerprintWorker::~FingerprintWorker()
    {
        // The thread must end before the queue, lock and event it uses are destroyed.
        stopAll (4000);
    }

    void FingerprintWorker::add (Job job)
    {
        {
            const juce::ScopedLock scope (lock);
            queue.push_back (std::move (job));
        }
        stopFlag.store (false);
        if (! isThreadRunning())
            startThread();
        jobAdded.signal();
    }

    bool FingerprintWorker::stopAll (int timeoutMs)
    {
        {
            const juce::ScopedLock scope (lock);
            queue.clear();
        }
        // The queue is emptied first, so no waiting job follows the one this flag interrupts.
        stopFlag.store (true);
        signalThreadShouldExit();
        jobAdded.signal();
        return stopThread (timeoutMs);
    }

    void FingerprintWorker::run()
    {
        while (! threadShouldExit())
        {
            Job job;
            {
                const juce::ScopedLock scope (lock);
                if (! queue.empty())
                {
                    job = std::move (queue.front());
                    queue.pop_front();
                }
            }

            if (job == nullptr)
            {
                // A signal from add or stopAll ends the wait early.
                jobAdded.wait (100);
                continue;
            }
            job (stopFlag);
        }
    }
}
