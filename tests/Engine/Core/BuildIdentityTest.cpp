/*
 * Checks that the build's commit is cut out of its stamp text and that the build time is the
 * executable's modification time, the same for every thread that asks.
 */
#include "Engine/Core/BuildIdentity.h"

#include <gtest/gtest.h>

#include <thread>

TEST (BuildIdentity, CommitIsEightLowerCaseHexDigitsOfTheStamp)
{
    const auto commit = selkor::buildCommit();

    EXPECT_EQ (commit.length(), 8);
    EXPECT_TRUE (commit.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (juce::String (selkor::buildStamp()), "SELKOR_BUILD commit=" + commit);
}

TEST (BuildIdentity, CommitIsWhatFollowsTheFirstMarker)
{
    struct Case { const char* stamp; const char* commit; };

    // Everything after the first "commit=" is taken as it stands, even a second marker, so the
    // last case gives "ab commit=cd". Without a marker the result is empty.
    for (auto c : { Case { "SELKOR_BUILD commit=0a1b2c3d", "0a1b2c3d" },
                    Case { "SELKOR_BUILD", "" },
                    Case { "commit=ab commit=cd", "ab commit=cd" } })
    {
        SCOPED_TRACE (c.stamp);
        EXPECT_EQ (selkor::commitOfStamp (c.stamp), c.commit);
    }
}

TEST (BuildIdentity, TimestampIsComputedOnceForEveryThread)
{
    juce::Time seenByFirst, seenBySecond;
    std::thread first ([&seenByFirst] { seenByFirst = selkor::buildTimestamp(); });
    std::thread second ([&seenBySecond] { seenBySecond = selkor::buildTimestamp(); });
    // Both joins must come before the comparison, since the threads write these variables without
    // a lock.
    first.join();
    second.join();

    EXPECT_EQ (seenByFirst, seenBySecond);
    EXPECT_EQ (selkor::buildTimestamp(), seenByFirst);
    EXPECT_EQ (seenByFirst, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getLastModificationTime());
}
