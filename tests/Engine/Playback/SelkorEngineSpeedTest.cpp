/*
 * Pins the arithmetic that turns speed choices and tempo into step lengths, the limits of the
 * chord part's readers, and the pattern cycle, a least common multiple over lane lengths. The
 * static functions run through tables of cases. The member readers run on an engine whose cached
 * values are bound to chosen numbers or whose parameters are set, so a test has to bind or set
 * first and read afterwards.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/EngineFixture.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
    struct PartReaders : selkor::test::EngineFixture
    {
        // Takes the value in the parameter's own range and converts it, because
        // setValueNotifyingHost expects 0 to 1. The ASSERT leaves only this helper, so after an
        // unknown id the test body goes on.
        void setParameter (const char* id, float realValue)
        {
            auto* parameter = engine.parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
        }
    };
}

TEST (SpeedFactors, ChoicesDoubleFromStepToStep)
{
    struct Case { int index; float melodic, chord; };

    // Melodic choices run from 1/16 at index 0 to 4 at index 6, chord choices from 1/128 to 4 at
    // index 9. Each step doubles, so chord index 3 gives 8/128 = 1/16. An index out of range gives
    // 1 for melodic and 1/16 for chord.
    for (auto c : { Case { 0, 1.0f / 16, 1.0f / 128 }, Case { 3, 0.5f, 1.0f / 16 }, Case { 4, 1.0f, 1.0f / 8 },
                    Case { 6, 4.0f, 0.5f }, Case { 7, 1.0f, 1.0f }, Case { 9, 1.0f, 4.0f }, Case { 10, 1.0f, 1.0f / 16 },
                    Case { -1, 1.0f, 1.0f / 16 } })
    {
        SCOPED_TRACE (c.index);
        EXPECT_FLOAT_EQ (SelkorEngine::speedFactorForIndex (c.index), c.melodic);
        EXPECT_FLOAT_EQ (SelkorEngine::chordSpeedFactorForIndex (c.index), c.chord);
    }
}

TEST (SpeedFactors, StepLengthIsZeroWithoutATempoOrFactor)
{
    struct Case { double factor, bpm, ms; };

    // At 120 bpm a beat lasts 500 ms and a step a quarter of it, 125 ms; factor 2 halves that.
    // Zero, negative and NaN tempos must give 0 and not a division result.
    for (auto c : { Case { 1.0, 120.0, 125.0 }, Case { 2.0, 120.0, 62.5 }, Case { 1.0, 0.0, 0.0 },
                    Case { 0.0, 120.0, 0.0 }, Case { 1.0, -5.0, 0.0 }, Case { 1.0, std::nan (""), 0.0 } })
    {
        SCOPED_TRACE (c.bpm);
        EXPECT_DOUBLE_EQ (SelkorEngine::stepLengthMs (c.factor, c.bpm), c.ms);
    }
}

TEST_F (PartReaders, SpeedAndStepLengthFollowTheSnapshotOrTheLiveValues)
{
    bind (engine.cachedValues().speed, 4.0f);
    bind (engine.cachedValues().bpm, 120.0f);
    // Index 5 is one doubling above index 4, so the factor is 2 and the step 125 / 2 = 62.5 ms.
    bind (engine.rhythmSequencer.speed, 5);

    EXPECT_FLOAT_EQ (engine.getMelodicSpeedFactor(), 1.0f);
    EXPECT_DOUBLE_EQ (engine.getMelodicStepMs(), 125.0);
    EXPECT_DOUBLE_EQ (engine.getRhythmStepMs(), 62.5);
    EXPECT_FLOAT_EQ (engine.getChordSpeedFactor(), 1.0f / 16);   // the declared default, 1/1

    // The snapshot has to be built before the live tempo drops to 0. Unpinned readers then see the
    // 0, while pinned ones still work with the stored 120.
    engine.buildSnapshot (false);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.bpm = 0.0f;
    EXPECT_DOUBLE_EQ (engine.getMelodicStepMs(), 0.0);

    engine.pinSnapshot();
    EXPECT_DOUBLE_EQ (engine.getMelodicStepMs(), 125.0);
    engine.unpinSnapshot();
}

TEST_F (PartReaders, ChordReadersLimitTheirParameters)
{
    struct ScaleCase { float stored; int fallback, index; };

    // Stored 1 and 36 are used as they stand; 0 and 37 take the fallback, which is limited to
    // 0..37.
    for (auto c : { ScaleCase { 0.0f, 40, 37 }, ScaleCase { 37.0f, -2, 0 }, ScaleCase { 37.0f, 12, 12 },
                    ScaleCase { 36.0f, 3, 36 }, ScaleCase { 1.0f, 3, 1 } })
    {
        SCOPED_TRACE (c.stored);
        setParameter ("CHORD:SCALE", c.stored);
        EXPECT_EQ (engine.getChordScaleIndex (c.fallback), c.index);
    }

    setParameter ("CHORD:LENGTH", 80.0f);
    EXPECT_FLOAT_EQ (engine.getChordLength(), 0.8f);
    EXPECT_FLOAT_EQ (engine.chordLengthOf (nullptr), 0.5f);

    setParameter ("CHORD:KEY", 7.0f);
    EXPECT_EQ (engine.getChordKey(), 7);

    EXPECT_FALSE (engine.isChordMuted());
    setParameter ("CHORD:MUTE", 1.0f);
    EXPECT_TRUE (engine.isChordMuted());
    EXPECT_FALSE (engine.isTandrelClock());
}

TEST (PatternCycle, TheLeastCommonMultipleOfThePassCyclesSaturates)
{
    const int mixed[] { 4, 6, 1 };
    EXPECT_EQ (SelkorEngine::patternCycleLengthOf (mixed, 3), 12);
    EXPECT_EQ (SelkorEngine::patternCycleLengthOf (nullptr, 0), 1);

    // Entries of 0 or less must not take part, or the 0 would pull the whole multiple down to 0.
    const int nonPositive[] { 0, -3, 5 };
    EXPECT_EQ (SelkorEngine::patternCycleLengthOf (nonPositive, 3), 5);

    // Coprime cycles beyond the 32-bit range stop at its maximum instead of wrapping.
    const int primes[] { 13, 11, 7, 5, 3, 16, 9, 256, 255, 253, 251, 241 };
    // The multiple reaches 196035840 with 255, and 253 adds the factor 23, which makes 4508824320
    // and passes the limit.
    EXPECT_EQ (SelkorEngine::patternCycleLengthOf (primes, 12), std::numeric_limits<std::int32_t>::max());

    EXPECT_EQ (SelkorEngine::greatestCommonDivisor (12, 18), 6);
    EXPECT_EQ (SelkorEngine::leastCommonMultiple (4, 6), 12);
    EXPECT_EQ (SelkorEngine::leastCommonMultiple (5, 0), 0);
}

TEST_F (PartReaders, TheCycleLengthCountsTheFixedLanesAndAssignedAutomationLanes)
{
    // Lane 0 at 2 x 2 passes, lane 1 at 3 x 1, an assigned automation lane at 5 x 1.
    bind (engine.melodicSequencer.laneParameters[0].values[0], 2);
    bind (engine.melodicSequencer.laneParameters[0].values[1], 2);
    bind (engine.melodicSequencer.laneParameters[1].values[0], 3);
    bind (engine.automationLanes.settings[4].values[0], 5);
    // The automation lane has its length of 5 already but no assignment, so only 4 and 3 count.
    // Assigned below, it gives 4 * 3 * 5 = 60.
    EXPECT_EQ (engine.getPatternCycleLength(), 12);

    bind (engine.automationLanes.lanes[4].numbers[10], 1);   // "type": assigned
    bind (engine.automationLanes.lanes[4].numbers[AutomationLaneRecord::sequencerNumber], 0);   // the melodic clock
    EXPECT_EQ (engine.getPatternCycleLength(), 60);
}

TEST_F (PartReaders, OnlyAutomationLanesOnTheMelodicClockJoinTheCycle)
{
    struct Case { int clock, cycle; };

    bind (engine.melodicSequencer.laneParameters[0].values[0], 2);
    bind (engine.melodicSequencer.laneParameters[0].values[1], 2);
    bind (engine.automationLanes.settings[4].values[0], 5);
    bind (engine.automationLanes.lanes[4].numbers[AutomationLaneRecord::typeNumber], 1);

    // 0..15 the melodic clock, 16..31 a rhythm voice's, 32..47 the chord part's, 127 free.
    for (auto c : { Case { 0, 20 }, Case { 15, 20 }, Case { 16, 4 }, Case { 31, 4 }, Case { 47, 4 }, Case { 127, 4 } })
    {
        SCOPED_TRACE (c.clock);
        bind (engine.automationLanes.lanes[4].numbers[AutomationLaneRecord::sequencerNumber], c.clock);
        EXPECT_EQ (engine.getPatternCycleLength(), c.cycle);

        std::array<SelkorEngine::LaneCycle, 43> lanes;
        const auto count = engine.collectLaneStates (lanes.data(), (int) lanes.size());
        // The lane is collected under the same condition that lets it join the cycle: lengths 4
        // and 5 give 20 and one more entry.
        EXPECT_EQ (count, c.cycle == 20 ? 12 : 11);
    }
}
