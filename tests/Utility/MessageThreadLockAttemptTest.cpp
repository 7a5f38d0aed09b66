#include "Utility/MessageThreadLockAttempt.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using selkor::MessageThreadLockAttempt;

TEST (MessageThreadLockAttempt, TheMessageThreadHoldsAtOnce)
{
    const MessageThreadLockAttempt attempt (0);
    EXPECT_TRUE (attempt.holds());
}

TEST (MessageThreadLockAttemptConcurrency, AnotherThreadHoldsTheMessageThreadStillWhileItRunsItsLoop)
{
    std::atomic<bool> finished { false }, held { false }, messageRanWhileHeld { false }, messageRan { false };

    std::thread worker ([&]
    {
        {
            const MessageThreadLockAttempt attempt (60000);
            held = attempt.holds();

            // Posted while held: the message thread runs it only after the attempt lets go.
            juce::MessageManager::callAsync ([&] { messageRan = true; });
            juce::Thread::yield();
            messageRanWhileHeld = messageRan.load();
        }

        finished = true;
    });

    EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&] { return finished.load() && messageRan.load(); }, 60000));
    worker.join();

    EXPECT_TRUE (held.load());
    EXPECT_FALSE (messageRanWhileHeld.load());
}

TEST (MessageThreadLockAttemptConcurrency, AThreadTheMessageThreadWaitsForGivesUpAndTheMessageThreadRunsOn)
{
    // The message thread joins the worker without running its loop, as a host's UI thread
    // waiting for its worker does: an unbounded lock would never return.
    std::atomic<bool> held { true };

    std::thread worker ([&]
    {
        const MessageThreadLockAttempt attempt (50);
        held = attempt.holds();
    });

    worker.join();
    EXPECT_FALSE (held.load());

    // The request the attempt left in the queue lets the message thread go at once.
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
}
