#include "Utility/MessageThreadId.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <thread>

namespace
{
    /** Whether the helper answers yes on a thread of its own, after work done there first. */
    template <typename Work>
    bool askedOnAnotherThread (Work&& work)
    {
        bool answer = true;
        std::thread other ([&] { work(); answer = selkor::isMessageThread(); });
        other.join();
        return answer;
    }

    /** Tests that move JUCE's message thread hand it back to the test program's main thread. */
    struct MessageThreadIdMoved : testing::Test
    {
        ~MessageThreadIdMoved() override { selkor::adoptAsMessageThread(); }
    };
}

TEST (MessageThreadId, TheMessageThreadIsToldFromEveryOtherThread)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread()) << "the test program's main thread runs its messages";

    EXPECT_TRUE (selkor::isMessageThread());
    EXPECT_FALSE (askedOnAnotherThread ([] {}));
}

TEST (MessageThreadId, AnotherThreadCannotRecordItself)
{
    EXPECT_FALSE (askedOnAnotherThread ([] { selkor::recordMessageThread(); }));
    EXPECT_TRUE (selkor::isMessageThread());
}

TEST_F (MessageThreadIdMoved, AThreadMadeTheMessageThreadIsRecordedAtOnce)
{
    // The CLAP layer's background loop: its thread becomes the message thread.
    EXPECT_TRUE (askedOnAnotherThread ([] { selkor::adoptAsMessageThread(); }));
    EXPECT_FALSE (selkor::isMessageThread());
}

TEST_F (MessageThreadIdMoved, AMessageThreadMovedBehindItsBackCountsOnceAMessageThreadPathRecordsIt)
{
    // JUCE's VST3 wrapper moves the message thread without telling the program. The helper keeps
    // its record, without a lock, until a path that runs on the new message thread records it.
    EXPECT_TRUE (askedOnAnotherThread ([] { selkor::adoptAsMessageThread(); }));

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    EXPECT_FALSE (selkor::isMessageThread());

    selkor::recordMessageThread();
    EXPECT_TRUE (selkor::isMessageThread());
}
