/*
 * Drives the background worker from the test thread: three quick jobs must run in the order they
 * were added, then an endless one leaves its loop when stopAll raises the flag that each job
 * receives.
 */
#include "Gui/Fingerprint/FingerprintWorker.h"

#include <gtest/gtest.h>

TEST (FingerprintWorker, RunsJobsInOrderOnItsNamedThreadAndStopsALongOne)
{
    Gui::FingerprintWorker worker;
    juce::StringArray seen;
    juce::CriticalSection lock;
    juce::WaitableEvent done;

    for (int i = 0; i < 3; ++i)
        worker.add ([&, i] (const std::atomic<bool>&)
        {
            const juce::ScopedLock scope (lock);
            seen.add (juce::Thread::getCurrentThread()->getThreadName() + " " + juce::String (i));
            if (i == 2)
                done.signal();
        });
    ASSERT_TRUE (done.wait (10000));
    {
        const juce::ScopedLock scope (lock);
        EXPECT_EQ (seen, juce::StringArray ({ "fingerprint 0", "fingerprint 1", "fingerprint 2" }));
    }

    juce::WaitableEvent started;
    std::atomic<bool> ended { false };
    worker.add ([&] (const std::atomic<bool>& stop)
    {
        started.signal();
        while (! stop.load())
            juce::Thread::yield();
        ended = true;
    });
    // Without this wait the stop could come before the job has begun, and the test would not show
    // a running job being ended.
    ASSERT_TRUE (started.wait (10000));
    EXPECT_TRUE (worker.stopAll (4000));
    EXPECT_TRUE (ended.load()) << "the stop flag ends the running job";
}
