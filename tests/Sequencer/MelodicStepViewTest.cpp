#include "Sequencer/MelodicStepView.h"
#include "SelkorEngine.h"

#include <gtest/gtest.h>

TEST (MelodicStepView, EntropyTransposesWithinMidisRange)
{
    struct Case { int entropy, key, octave, newOctave, newKey; };

    for (auto c : { Case { 5, 7, 3, 4, 0 }, Case { 90, 7, 3, 8, 7 }, Case { -12, 0, 0, -1, 0 },
                    Case { -60, 0, 0, -2, 0 }, Case { 1, 11, 1, 2, 0 } })
    {
        SCOPED_TRACE (juce::String (c.entropy) + " at " + juce::String (c.key) + "/" + juce::String (c.octave));
        const auto moved = transposeByEntropy (c.entropy, c.key, c.octave);
        EXPECT_EQ (moved.octave, c.newOctave);
        EXPECT_EQ (moved.note, c.newKey);
    }
}

TEST (MelodicStepView, FiringLanesRaiseTowardsFull)
{
    EXPECT_EQ (raiseTowardsFull (60, true, 0.5f), 80);
    EXPECT_EQ (raiseTowardsFull (60, true, 0.0f), 60);
    EXPECT_EQ (raiseTowardsFull (60, false, 0.5f), 60);
    EXPECT_EQ (raiseTowardsFull (33, true, 0.5f), 66);    // 33.5 floors
    EXPECT_EQ (raiseTowardsFull (0, true, 1.0f), 100);
}

TEST (MelodicStepView, KeysPassThroughScaleStages)
{
    const auto* table = selkor::scaleSnapTable.data();

    struct Case { int key, scale, root, a, b, shiftBase; bool shift, wrap, rotate, map; int result; };

    for (auto c : { Case { 14, 1, 0, 0, 0, 36, false, false, false, false, 14 },   // map clear: no table
                    Case { 3, 1, 0, 0, 0, 36, false, false, false, true, 2 },      // D# snaps to D in major
                    Case { 3, 1, 2, 0, 0, 36, false, false, false, true, 2 },      // in D major 3 is 1 above the root
                    Case { 5, 0, 0, 0, 0, 40, true, false, false, false, 1 },      // shift 36 - 40 without wrap
                    Case { 1, 0, 0, 0, 0, 40, true, false, false, false, -3 },
                    Case { 1, 0, 0, 0, 0, 40, true, true, false, false, 9 },       // wrapped into the octave
                    Case { 4, 0, 0, 2, 1, 36, false, false, true, false, 0 },      // rotated by the two offsets
                    Case { 4, 0, 0, 12, 1, 36, false, false, true, false, 4 },     // no rotation from 12 on
                    Case { 2, 1, 0, 0, 0, 36, false, false, false, true, 2 },
                    Case { -30, 1, 0, 0, 0, 36, false, false, false, true, 5 },    // far below the root
                    Case { 3, 38, 0, 0, 0, 36, false, false, false, true, 3 } })   // no such row
    {
        SCOPED_TRACE (juce::String (c.key) + " scale " + juce::String (c.scale) + " root " + juce::String (c.root));
        EXPECT_EQ (mapKeyThroughScale (c.key, table, c.scale, c.root, c.a, c.b, c.shiftBase, c.shift, c.wrap, c.rotate,
                                       c.map),
                   c.result);
    }
}

TEST (MelodicStepView, TheMuteOverlayReadsOnePatternOfAtMost128Steps)
{
    EXPECT_EQ (SelkorEngine::muteOverlayIndex (129, 300), 1);
    EXPECT_EQ (SelkorEngine::muteOverlayIndex (17, 16), 1);
    EXPECT_EQ (SelkorEngine::muteOverlayIndex (-1, 16), 15);
}
