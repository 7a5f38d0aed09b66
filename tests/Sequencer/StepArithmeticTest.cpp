#include "Sequencer/StepArithmetic.h"
#include "SelkorEngine.h"

#include <gtest/gtest.h>

#include <vector>

TEST (StepArithmetic, SwingIsHeldToItsRangeAndFollowsTheGrid)
{
    struct Case { int step, loopStart; float swing; int grid; float offset; };

    for (auto c : { Case { 1, 0, 90.0f, 1, 0.5f }, Case { 3, 0, 90.0f, 1, 0.5f }, Case { 2, 0, 90.0f, 1, 0.0f },
                    Case { 2, 0, 90.0f, 0, 1.0f }, Case { 6, 0, 90.0f, 0, 1.0f }, Case { 10, 0, 90.0f, 0, 1.0f },
                    Case { 4, 0, 90.0f, 0, 0.0f }, Case { 1, 0, 90.0f, 0, 0.0f },
                    Case { 1, 0, 10.0f, 1, -0.5f }, Case { 2, 0, 10.0f, 0, -1.0f },
                    Case { 1, 0, 50.0f, 1, 0.0f }, Case { 5, 0, 60.0f, 1, 0.2f },
                    Case { 0, 1, 75.0f, 1, 0.5f },      // a difference of -1 counts as odd
                    Case { 0, 2, 75.0f, 0, 1.0f } })    // -2 lies at 2 mod 4
    {
        SCOPED_TRACE (juce::String (c.step) + " from " + juce::String (c.loopStart) + " swing " + juce::String (c.swing));
        EXPECT_FLOAT_EQ (swingOffset (c.step, c.loopStart, c.swing, c.grid), c.offset);
    }
}

TEST (StepArithmetic, PercentsMapIntoRanges)
{
    struct Case { double percent; int low, high, value; };

    for (auto c : { Case { 50.0, 0, 127, 63 }, Case { 50.0, 0, 16383, 8192 }, Case { 100.0, 0, 127, 127 },
                    Case { 150.0, 0, 127, 127 }, Case { -20.0, 10, 127, 10 }, Case { 0.0, 5, 20, 5 },
                    Case { 99.999, 0, 127, 127 },      // rounds to 100.00 before scaling
                    Case { 33.333, 0, 16383, 5460 }, Case { 1e300, 0, 127, 127 }, Case { -1e300, 0, 127, 0 },
                    Case { std::nan (""), 3, 127, 3 } })
    {
        SCOPED_TRACE (juce::String (c.percent) + " into " + juce::String (c.low) + ".." + juce::String (c.high));
        EXPECT_EQ (percentToRange (c.percent, c.low, c.high), c.value);
    }

    EXPECT_EQ (clampToPercentRange (150, 120, 40), 100);
    EXPECT_EQ (clampToPercentRange (10, 80, 40), 40);
    EXPECT_EQ (clampToPercentRange (50, -5, 30), 30);
}

TEST (StepArithmetic, LeastCommonMultipleTakesMagnitudes)
{
    struct Case { std::int64_t a, b, multiple; };

    for (auto c : { Case { 0, 5, 0 }, Case { 5, 0, 0 }, Case { -4, 6, 12 }, Case { 4, -6, 12 }, Case { 3, 5, 15 },
                    Case { 1 << 20, 3 << 20, 3 << 20 } })
    {
        SCOPED_TRACE (juce::String (c.a) + ", " + juce::String (c.b));
        EXPECT_EQ (SelkorEngine::leastCommonMultiple (c.a, c.b), c.multiple);
    }
}

TEST (StepArithmetic, ChannelsSpreadFromTheBase)
{
    const auto noLanes = [] (int, int, int) { return 0; };

    EXPECT_EQ (distributedStepChannel (20, 0, 5, 0, 16, -1, 0, 0, 0, noLanes), 16);
    EXPECT_EQ (distributedStepChannel (0, 0, 5, 0, 16, -1, 0, 0, 0, noLanes), 1);
    EXPECT_EQ (distributedChannelAt (15, 3, 3, 0), 2);
    EXPECT_EQ (distributedChannelAt (1, 0, 0, 0), 1);

    // Round robin over 4 from channel 3, channel 4 excluded: position 1 moves on to position 2.
    EXPECT_EQ (distributedChannelAt (3, 3, 1, 1u << 3), 5);

    // Every channel of a two-channel cycle excluded: back to position 0.
    EXPECT_EQ (distributedChannelAt (5, 1, 1, (1u << 4) | (1u << 5)), 5);
}

TEST (StepArithmetic, SpreadCountsOnlyTheDevicesUnmutedNotes)
{
    // Step 1 is muted and step 2 belongs to the other device, so step 3 is the device's second
    // note: round robin over 4 channels from 1 puts it on channel 2.
    std::vector<int> counters;
    const auto lanes = [&counters] (int lane, int step, int counter)
    {
        counters.push_back (counter);
        return lane == 0 ? (step == 1 ? 1 : 0) : (step == 2 ? 1 : 0);
    };

    EXPECT_EQ (distributedStepChannel (1, 0, 3, 0, 16, 40, 3, 0, 0, lanes), 2);
    ASSERT_FALSE (counters.empty());
    EXPECT_EQ (counters.front(), 37);   // step 0 of a step-3 query counted 40

    // Step 19 of a 16-step loop wraps to step 3.
    EXPECT_EQ (distributedStepChannel (1, 0, 19, 0, 16, -1, 3, 0, 0, lanes), 2);
    EXPECT_EQ (distributedStepChannel (1, 1, 2, 0, 16, -1, 3, 0, 0, lanes), 1);
}

TEST (StepArithmetic, MostCommonPitchClassPrefersUnmutedKeys)
{
    const int tie[] = { 2, 2, 5, 5 };
    EXPECT_EQ (mostCommonPitchClass (tie, nullptr, 4), 2);

    const int keys[] = { 7, 7, 7, 4, 13, -1, 13 };
    const int flags[] = { 1, 1, 1, 0, 0, 0, 0 };
    EXPECT_EQ (mostCommonPitchClass (keys, nullptr, 7), 7);
    EXPECT_EQ (mostCommonPitchClass (keys, flags, 7), 4);

    const int allMuted[] = { 1, 1, 1, 1, 0, 0, 0 };
    EXPECT_EQ (mostCommonPitchClass (keys, allMuted, 7), 7);

    const int outside[] = { 12, -3 };
    EXPECT_EQ (mostCommonPitchClass (outside, nullptr, 2), 0);
    EXPECT_EQ (mostCommonPitchClass (nullptr, nullptr, 3), 0);
}

TEST (StepArithmetic, PitchMapsRoundTripThroughOneWord)
{
    const PitchMap map { 0, -1, 11, 3, 4, 5, 6, 7, 8, 9, 10, 2 };
    const auto packed = packPitchMap (map);
    EXPECT_EQ (unpackPitchMap (packed), map);
    EXPECT_EQ (packed >> 48, 0u);
    EXPECT_EQ ((packed >> 4) & 0xF, 0u);

    const PitchMap wild { -7, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    const auto saturated = unpackPitchMap (packPitchMap (wild));
    EXPECT_EQ (saturated[0], -1);
    EXPECT_EQ (saturated[1], 11);

    // The caller's marks above bit 48 do not disturb the entries.
    EXPECT_EQ (unpackPitchMap (packed | (1ull << 63) | (2ull << 62)), map);
}

namespace
{
    NoteSet noteSet (std::initializer_list<int> notes)
    {
        NoteSet set;

        for (auto n : notes)
            set.notes[(size_t) set.count++] = n;

        return set;
    }

    std::vector<int> notesOf (const NoteSet& set)
    {
        return { set.notes.begin(), set.notes.begin() + set.count };
    }
}

TEST (StepArithmetic, ChordChangesStopStartAndKeepNotes)
{
    const auto held = noteSet ({ 60, 64, 67 });
    const int next[] = { 60, 65, 69 };

    const auto lists = diffChordNotes (held, next, 3, false);
    EXPECT_EQ (notesOf (lists.stop), (std::vector<int> { 64, 67 }));
    EXPECT_EQ (notesOf (lists.start), (std::vector<int> { 65, 69 }));
    EXPECT_EQ (notesOf (lists.keep), (std::vector<int> { 60 }));
    EXPECT_EQ (notesOf (mergeNoteLists (lists)), (std::vector<int> { 60, 65, 69 }));

    const auto retriggered = diffChordNotes (held, next, 3, true);
    EXPECT_EQ (notesOf (retriggered.stop), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (notesOf (retriggered.start), (std::vector<int> { 60, 65, 69 }));
    EXPECT_EQ (retriggered.keep.count, 0);

    EXPECT_EQ (diffChordNotes (held, nullptr, 3, false).stop.count, 3);
    EXPECT_EQ (diffChordNotes (held, next, -2, false).start.count, 0);

    auto overfull = held;
    overfull.count = 50;   // read as eight
    EXPECT_EQ (diffChordNotes (overfull, next, 3, false).stop.count + diffChordNotes (overfull, next, 3, false).keep.count, 8);
}

TEST (StepArithmetic, MergeKeepsEqualNotesAndStopsAtEight)
{
    ChordNoteLists lists;
    lists.start = noteSet ({ 48, 60, 72, 74, 76 });
    lists.keep = noteSet ({ 50, 60, 70, 80, 90 });
    EXPECT_EQ (notesOf (mergeNoteLists (lists)), (std::vector<int> { 48, 50, 60, 60, 70, 72, 74, 76 }));
}

TEST (StepArithmetic, AbsoluteClockStepNeedsARunningClock)
{
    struct Case { SequencerClock clock; std::int64_t step; };

    for (auto c : { Case { { 3, 0, 16, 4, 2 }, 35 }, Case { { 5, 4, 8, 1, 1 }, 9 }, Case { { -1, 0, 16, 4, 2 }, -1 },
                    Case { { 3, 0, 0, 4, 2 }, -1 }, Case { { 3, 0, 16, 0, 2 }, -1 } })
    {
        SCOPED_TRACE (c.step);
        EXPECT_EQ (absoluteClockStep (c.clock), c.step);
    }
}
