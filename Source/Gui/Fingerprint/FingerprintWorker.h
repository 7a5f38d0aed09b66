#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>

namespace Gui
{
    /** One worker thread named "fingerprint" that runs queued jobs one at a time, in the order
        they were added. A job is handed the worker's stop flag, which is set while the worker
        is being stopped, so a long cook can end early. The thread starts with the first job.
        add and stopAll: message thread; the jobs run on the worker. */
    class FingerprintWorker : private juce::Thread
    {
    public:
        using Job = std::function<void (const std::atomic<bool>& stop)>;

        FingerprintWorker();
        ~FingerprintWorker() override;

        void add (Job job);

        /** Drops the queued jobs, asks the running one to stop and waits at most timeoutMs for
            the thread to end; true when it ended. */
        bool stopAll (int timeoutMs);

    private:
        void run() override;

        juce::CriticalSection lock;
        std::deque<Job> queue;
        juce::WaitableEvent jobAdded;
        std::atomic<bool> stopFlag { false };

        JUCE_DECLARE_NON_COPYABLE (FingerprintWorker)
    };
}
