/*
 * Checks three small engine calculations on chosen inputs: the step count with its lower limit of
 * one, the clock of the sequencer on show, and snapping to a grid.
 */
#include "SelkorEngine.h"
#include "Support/EngineFixture.h"

#include <gtest/gtest.h>

namespace
{
    class SelkorEnginePatternLength : public selkor::test::EngineFixture {};
}

TEST_F (SelkorEnginePatternLength, AnEmptyPatternStillCountsOneStep)
{
    engine.melodicSequencer.patternStepCount.store (0);

    EXPECT_EQ (engine.getPatternSteps (false, nullptr), 0);
    EXPECT_EQ (engine.getPatternStepsAtLeastOne (false, nullptr), 1);
}

TEST_F (SelkorEnginePatternLength, TheShownSequencerClockFollowsTheView)
{
    struct Case { int rhythm, chord, voice, clock; };

    // With the rhythm shown, the clock is 16 plus the voice: voice 4 gives 20, voice 0 gives 16.
    for (auto c : { Case { 0, 0, 4, 0 }, Case { 1, 0, 4, 20 }, Case { 1, 0, 0, 16 }, Case { 0, 1, 4, 32 } })
    {
        SCOPED_TRACE (testing::Message() << c.rhythm << c.chord << c.voice);
        bind (engine.cachedValues().showRhythm, c.rhythm);
        bind (engine.cachedValues().showChord, c.chord);
        bind (engine.cachedValues().currentRhythmVoice, c.voice);

        EXPECT_EQ (engine.shownSequencerClock(), c.clock);
    }
}

TEST (SelkorEnginePatternLengthRobustness, SnappingTakesHalvesAwayFromZero)
{
    struct Case { double value, divisions, snapped; };

    // 0.125 with 4 divisions lies at 0.5, rounds up to 1 and gives 0.25. Divisions of zero or less
    // return the value unchanged.
    for (auto c : { Case { 2.5, 1.0, 3.0 }, Case { -2.5, 1.0, -3.0 }, Case { 0.26, 4.0, 0.25 }, Case { 0.125, 4.0, 0.25 },
                    Case { 0.3, 0.0, 0.3 }, Case { 0.3, -2.0, 0.3 } })
    {
        SCOPED_TRACE (testing::Message() << c.value << " / " << c.divisions);
        EXPECT_DOUBLE_EQ (SelkorEngine::snapToGrid (c.value, c.divisions), c.snapped);
    }
}
