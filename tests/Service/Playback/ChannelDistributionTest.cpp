/*
 * Checks the integer codes that spread notes over channels: what a code means, how it shrinks to
 * the channels available, and which slot it picks. The code holds both family and channel count,
 * so all three tests rest on the same numbering.
 */
#include "Service/Playback/ChannelDistribution.h"

#include <gtest/gtest.h>

#include <vector>

TEST (ChannelDistribution, CodesNameTheirChannelCounts)
{
    struct Case { int code, channels; const char* text; };

    // Codes 1..15 have code + 1 channels, 16..30 code - 14 and from 31 on code - 29. Zero and
    // below mean one channel, and past 45 the text is empty.
    for (auto c : { Case { 0, 1, "Single channel" }, Case { -4, 1, "Single channel" },
                    Case { 1, 2, "Round Robin, 2 channels" }, Case { 3, 4, "Round Robin, 4 channels" },
                    Case { 15, 16, "Round Robin, 16 channels" }, Case { 16, 2, "Random Any, 2 channels" },
                    Case { 17, 3, "Random Any, 3 channels" }, Case { 30, 16, "Random Any, 16 channels" },
                    Case { 31, 2, "Random Other, 2 channels" }, Case { 45, 16, "Random Other, 16 channels" },
                    Case { 46, 17, "" }, Case { 60, 31, "" } })
    {
        SCOPED_TRACE (c.code);
        EXPECT_EQ (passCycleLength (c.code), c.channels);
        EXPECT_EQ (distributeLongForm (c.code), c.text);
    }
}

TEST (ChannelDistribution, ClampingKeepsTheFamily)
{
    struct Case { int code, available, clamped; };

    // Code 40 has 40 - 29 = 11 channels; with 5 available it becomes 29 + 5 = 34.
    for (auto c : { Case { 18, 3, 17 }, Case { 3, 4, 3 }, Case { 5, 3, 2 }, Case { 40, 5, 34 },
                    Case { 15, 20, 15 }, Case { 9, 1, 0 }, Case { 0, 8, 0 }, Case { -2, 8, 0 }, Case { 30, 16, 30 } })
    {
        SCOPED_TRACE (juce::String (c.code) + " in " + juce::String (c.available));
        EXPECT_EQ (clampPassCycle (c.code, c.available), c.clamped);
    }
}

TEST (ChannelDistribution, PicksFollowTheFamily)
{
    // Round robin from the start.
    std::vector<int> slots;

    // Each pick is fed back as the previous slot for the next.
    for (int counter = 0, previous = -1; counter < 5; ++counter)
        slots.push_back (previous = pickPassInCycle (3, 99, counter, previous));

    EXPECT_EQ (slots, (std::vector<int> { 0, 1, 2, 3, 0 }));

    // Random other never takes the same slot twice in a row; random any does, now and then.
    int repeatsOfAny = 0;

    // Codes 33 and 18 both have four slots, so the families differ only in whether a repeat is
    // allowed.
    for (int counter = 0, previousOther = -1, previousAny = -1; counter < 1000; ++counter)
    {
        const auto other = pickPassInCycle (33, 1234, counter, previousOther);
        ASSERT_NE (other, previousOther) << counter;
        ASSERT_GE (other, 0);
        ASSERT_LT (other, 4);
        previousOther = other;

        const auto any = pickPassInCycle (18, 1234, counter, previousAny);
        ASSERT_GE (any, 0);
        ASSERT_LT (any, 4);
        repeatsOfAny += any == previousAny ? 1 : 0;
        previousAny = any;
    }

    EXPECT_GT (repeatsOfAny, 0);

    // The random families are fixed by seed and counter.
    EXPECT_EQ (pickPassInCycle (20, 7, 41, -1), pickPassInCycle (20, 7, 41, 3));
    // A single channel leaves only slot 0, whatever came before.
    EXPECT_EQ (pickPassInCycle (0, 7, 41, 3), 0);
    EXPECT_EQ (pickPassInCycle (-1, 7, 41, 3), 0);
}
