/*
 * Drives the engine's step clock in two ways and checks where it lands. Some tests call
 * advanceStep directly with an offered step, a boundary in samples and a step length; others place
 * a fake host at a position and run whole audio blocks, so the engine finds the boundaries itself.
 * Both paths end in the same shared state: total step, step in the pattern, pass and the anchor,
 * the sample time of the last boundary taken. Further tests cover what hangs on that clock, namely
 * the rhythm part, pending snapshots, queued variants and the phrase zoom window. preparePlay
 * comes before a direct run of steps, so that cases in a loop do not inherit a running step.
 */
#include "Engine/Snapshots/ScopedSnapshotPin.h"
#include "Support/SelkorEngineTestAccess.h"
#include "SelkorEngine.h"
#include "Support/EngineFixture.h"
#include "Support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
    /** 48 kHz, 120 bpm, 4/4 at 1/16: 6000 samples a step, 16 steps a pattern. */
    class SelkorEngineMasterClock : public selkor::test::EngineFixture
    {
    protected:
        SelkorEngineMasterClock()
        {
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            engine.prepareToPlay (48000.0, 512);
            processor->setPlayHead (&playHead);
            // Stored before the snapshot is built, so the build finds the 16 steps in place.
            engine.melodicSequencer.patternStepCount.store (16);
            engine.buildSnapshot (false);
        }

        // The play head is a member of this class and is destroyed before the base fixture's
        // processor, which would otherwise keep a pointer to a dead object.
        ~SelkorEngineMasterClock() override { processor->setPlayHead (nullptr); }

        void hostAtStep (double step)
        {
            playHead.play (120.0, 4, 4);
            playHead.info.setIsPlaying (true);
            // Host positions are in quarter notes and a step is a sixteenth: step 7.5 becomes 7.5
            // / 4 = 1.875.
            playHead.info.setPpqPosition (step / 4.0);
        }

        void runBlock (int numSamples)
        {
            juce::AudioBuffer<float> audio (2, numSamples);
            audio.clear();
            engine.processBlock (audio, midi);
        }

        selkor::test::FakePlayHead playHead;
        juce::MidiBuffer midi;
    };

    /** Outside values; the sanitizer build runs these as well. */
    class SelkorEngineMasterClockRobustness : public SelkorEngineMasterClock {};
}

//==============================================================================
TEST_F (SelkorEngineMasterClock, AnOfferedStepOneAwayIsAbsorbedAndTwoAwayIsTaken)
{
    struct Case { std::int64_t offered, expected; };

    // Running on step 10 from sample 0, the boundary at 6000 expects step 11.
    for (auto c : { Case { 10, 11 }, Case { 11, 11 }, Case { 12, 11 }, Case { 13, 13 }, Case { 9, 9 } })
    {
        SCOPED_TRACE (c.offered);
        engine.preparePlay();
        engine.advanceStep (10, 0, 16, 0, 6000);
        ASSERT_EQ (engine.totalSteps().load(), 10);

        // The clock's own count wins while the offer is within one step of it: 10 and 12 both give
        // 11. At 13 or 9 the gap is two, so the host has really moved and its step is taken. The
        // anchor moves to the boundary in either case.
        engine.advanceStep (c.offered, 0, 16, 6000, 6000);
        EXPECT_EQ (engine.totalSteps().load(), c.expected);
        EXPECT_EQ (engine.stepInPattern().load(), (int) (c.expected % 16));
        EXPECT_EQ (engine.melodicSequencer.anchorTime, 6000);
    }
}

TEST_F (SelkorEngineMasterClock, ExactlyHalfAStepAfterTheAnchorRoundsUpToTheNextStep)
{
    struct Case { std::int64_t boundary; int expected; };

    // Below half a step the boundary belongs to the running step; half a step is already the next.
    for (auto c : { Case { 2999, 10 }, Case { 3000, 11 }, Case { 9000, 12 } })
    {
        SCOPED_TRACE (c.boundary);
        engine.preparePlay();
        engine.advanceStep (10, 0, 16, 0, 6000);
        // The expected step is the running one plus the elapsed steps, rounded: 2999 / 6000 gives
        // 0, 3000 / 6000 gives 1 and 9000 / 6000 = 1.5 gives 2. The offered 11 is never more than
        // one away from that, so the count decides.
        engine.advanceStep (11, 0, 16, c.boundary, 6000);
        EXPECT_EQ (engine.totalSteps().load(), c.expected);
    }
}

TEST_F (SelkorEngineMasterClock, TwoBoundariesInOneBlockGiveConsecutiveSteps)
{
    hostAtStep (0.0);
    // Boundaries fall at samples 0 and 6000, and the remaining 400 samples reach no third one. The
    // anchor must be the later boundary, not the block's start.
    runBlock (6400);

    EXPECT_EQ (engine.totalSteps().load(), 1);
    EXPECT_EQ (engine.stepInPattern().load(), 1);
    EXPECT_EQ (engine.melodicSequencer.anchorTime, 6000);
}

TEST_F (SelkorEngineMasterClock, APositionAHairPastAStepPlaysThatStepAtTheBlocksStart)
{
    // The step in progress at the first block's start, 7, begins 3000 samples into it; step 8
    // at the second block's start.
    hostAtStep (7.5);
    runBlock (9000);
    ASSERT_EQ (engine.stepInPattern().load(), 7);

    // The first boundary's offset rounds to a whole step here; it is the block's first sample.
    hostAtStep (8.0 + 1e-9);
    runBlock (64);

    EXPECT_EQ (engine.stepInPattern().load(), 8);
    EXPECT_EQ (engine.melodicSequencer.anchorTime, 9000);
}

TEST_F (SelkorEngineMasterClock, ABlockAtOrBeforeTheSongStartStopsTheCounters)
{
    hostAtStep (4.5);
    runBlock (6000);
    ASSERT_EQ (engine.stepInPattern().load(), 4);
    // Cleared after the first block, so that finding it set at the end proves the second block
    // asked for the redraw.
    SelkorEngineTestAccess::crossThread (engine).stepsViewDirty.store (false);

    hostAtStep (-4.5);   // no boundary falls inside the block
    runBlock (512);

    EXPECT_EQ (engine.stepInPattern().load(), -1);
    EXPECT_EQ (engine.currentPass().load(), -1);
    EXPECT_TRUE (engine.stepsViewDirty().load());
}

TEST_F (SelkorEngineMasterClock, ARhythmAtTwiceTheSpeedTakesTwoStepsPerMelodicBoundary)
{
    bind (engine.rhythmSequencer.speed, 5);   // 1/32 against the melodic 1/16
    const auto rhythmStep = [this]
    {
        const auto& clock = engine.rhythmSequencer;
        // Turns loop number and position within the loop into one running count, so it can be
        // compared with twice the melodic step. The cast comes first to make the multiplication
        // 64-bit.
        return (std::int64_t) clock.loopSteps * clock.loopCount + clock.currentStep - clock.stepOffset;
    };

    engine.preparePlay();
    engine.advanceStep (10, 0, 16, 0, 6000);
    ASSERT_EQ (engine.rhythmSequencer.samplesPerStep, 3000);
    EXPECT_EQ (rhythmStep(), 20);

    for (std::int64_t step = 11; step <= 13; ++step)
    {
        engine.advanceStep (step, 0, 16, (step - 10) * 6000, 6000);
        EXPECT_EQ (rhythmStep(), 2 * step);
        // The rhythm is anchored anew at each melodic boundary, although one of its own steps lies
        // between two of them: melodic step 12 at sample 12000 gives rhythm step 24.
        EXPECT_EQ (engine.rhythmSequencer.anchorTime, (step - 10) * 6000);
    }
}

TEST_F (SelkorEngineMasterClock, APassChangeTakesTheWaitingSnapshotAndMakesAQueuedSwitchDue)
{
    engine.preparePlay();
    engine.advanceStep (14, 0, 16, 0, 6000);
    engine.buildSnapshot (true);
    // A variant is queued, but with switchNow at 0 it is not due yet.
    engine.variants.futureIndex = 3;
    engine.variants.switchNow = 0;
    ASSERT_TRUE (engine.hasPendingSnapshot());

    // Inside the pass nothing moves.
    engine.advanceStep (15, 0, 16, 6000, 6000);
    EXPECT_TRUE (engine.hasPendingSnapshot());
    EXPECT_EQ (engine.variants.switchNow.load(), 0);

    // Step 16 of a 16-step pattern opens pass 16 / 16 = 1. The waiting snapshot has to be taken
    // and the switch marked due at this same boundary.
    engine.advanceStep (16, 0, 16, 12000, 6000);
    EXPECT_EQ (engine.currentPass().load(), 1);
    EXPECT_FALSE (engine.hasPendingSnapshot());
    EXPECT_EQ (engine.variants.switchNow.load(), 1);
}

//==============================================================================
TEST_F (SelkorEngineMasterClock, TheTimeToThePatternsEndCountsFromTheRunningStep)
{
    // Before a step has played there is no end to count to, and -1 says so.
    EXPECT_EQ (engine.msUntilPatternEnd(), -1.0);

    // Step 5 begins 3000 samples into the block; the block ends 1500 samples later.
    hostAtStep (5.5);
    runBlock (4500);

    // 11 steps of 125 ms to go, 31.25 ms of the current one already gone.
    ASSERT_EQ (engine.totalSteps().load(), 5);
    EXPECT_DOUBLE_EQ (engine.msUntilPatternEnd(), 1343.75);
}

//==============================================================================
TEST_F (SelkorEngineMasterClock, ThePhraseZoomKeepsTheNearestWholeNumberOfSteps)
{
    struct Case { int steps, zoom, length, start; };

    // A negative zoom keeps the front of the pattern, a positive one the tail, so start is steps
    // minus length: 7 at 30 gives 4.9, hence 5 from step 2. Exact halves go to the even number:
    // 2.5 gives 2, 3.5 gives 4 and 1.5 gives 2. At 100 either way one step remains, never none.
    for (auto c : { Case { 16, 0, 16, 0 }, Case { 16, -50, 8, 0 }, Case { 16, 50, 8, 8 }, Case { 16, 100, 1, 15 },
                    Case { 16, -100, 1, 0 }, Case { 5, -50, 2, 0 }, Case { 7, -30, 5, 0 }, Case { 7, 30, 5, 2 },
                    Case { 7, -50, 4, 0 }, Case { 3, 50, 2, 1 }, Case { 128, -1, 127, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.steps << " steps at " << c.zoom);
        bind (engine.melodicSequencer.phraseZoom, c.zoom);
        auto start = -1;

        EXPECT_EQ (engine.applyPhraseZoom (c.steps, start), c.length);
        EXPECT_EQ (start, c.start);
    }
}

TEST_F (SelkorEngineMasterClock, TheZoomedPatternLengthFollowsTheZoom)
{
    bind (engine.melodicSequencer.phraseZoom, 50);
    auto start = -1;

    EXPECT_EQ (engine.getPatternSteps (true, &start), 8);
    EXPECT_EQ (start, 8);
    // Without the zoom the full length comes back and start is overwritten with 0, so the 8 from
    // the call before does not linger.
    EXPECT_EQ (engine.getPatternSteps (false, &start), 16);
    EXPECT_EQ (start, 0);

    engine.melodicSequencer.patternStepCount.store (0);
    EXPECT_EQ (engine.getPatternStepsAtLeastOne (true, nullptr), 1);
}

TEST_F (SelkorEngineMasterClockRobustness, ABoundaryOfAPatternWithoutStepsLeavesTheClockAlone)
{
    engine.preparePlay();
    engine.advanceStep (10, 0, 16, 0, 6000);

    for (auto steps : { 0, -3 })
    {
        SCOPED_TRACE (steps);
        // Step 40 would be taken as a jump in a valid pattern. With 0 or -3 steps there is no
        // position to compute, so both the total and the anchor must stay as they were.
        engine.advanceStep (40, 0, steps, 12000, 6000);
        EXPECT_EQ (engine.totalSteps().load(), 10);
        EXPECT_EQ (engine.melodicSequencer.anchorTime, 0);
    }
}

TEST_F (SelkorEngineMasterClock, AMacroOnThePhraseZoomMovesTheWindow)
{
    bind (engine.melodicSequencer.phraseZoom, 50);
    auto start = -1;
    EXPECT_EQ (engine.applyPhraseZoom (16, start), 8);
    EXPECT_EQ (start, 8);

    // Half a pull down bends the stored 50 to -25 across the zoom's -100..100: the first 12 steps.
    for (int n = 1; n <= 16; ++n)
        engine.parameterNode ("MACRO:" + juce::String (n)).setProperty (selkor::ids::target, juce::String(), nullptr);

    auto macro = engine.parameterNode ("MACRO:9");
    macro.setProperty (selkor::ids::target, "PATTERN:ZOOM", nullptr);
    // From 50 down to -100 is a distance of 150; half of it is 75, and 50 - 75 = -25. That keeps
    // 16 * 0.75 = 12 steps from the front.
    macro.setProperty (selkor::ids::value, -0.5f, nullptr);
    engine.rebuildModulationSlots();
    engine.buildSnapshot (false);

    EXPECT_EQ (engine.applyPhraseZoom (16, start), 12);
    EXPECT_EQ (start, 0);

    // A block reads the amount its snapshot's builder worked out, whatever the macro does since.
    macro.setProperty (selkor::ids::value, 0.0f, nullptr);
    // While the pin is held the zoom is read from the snapshot. A live read with the macro back at
    // 0 would give the stored 50 again, so 8 steps from step 8.
    ScopedSnapshotPin pin (engine);
    ASSERT_NE (pin.snapshot(), nullptr);
    EXPECT_EQ (pin.snapshot()->melodic.zoomAmount, -25);
    EXPECT_EQ (engine.applyPhraseZoom (16, start), 12);
    EXPECT_EQ (start, 0);
}
