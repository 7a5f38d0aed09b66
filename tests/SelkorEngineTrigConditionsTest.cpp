/*
 * Checks how chance mutes the steps of a 16-step melodic line, and where those mutes are visible.
 * A typical test binds step probabilities, places the clock by writing the engine's atomics, calls
 * one update method by hand and reads the result straight back. The playback table, the editor
 * table and the remembered pass are separate state, refreshed by separate calls. Expected results
 * come from Utility::Trig::evaluateTrigConditions, fed with the same records, seed and pass.
 */
#include "SelkorEngine.h"
#include "Support/EngineFixture.h"
#include "Utility/Trig.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>

namespace
{
    /** A 16-step melodic line whose master clock the test places by hand. */
    class SelkorEngineTrigConditions : public selkor::test::EngineFixture
    {
    protected:
        // Indexes the step array without a bounds check, so step must be a valid, non-negative
        // index.
        void setProbability (int step, int percent)
        {
            bind (engine.melodicSequencer.patternSteps[(size_t) step].values[MelodicStepRecord::probability], percent);
        }

        // Sets both clocks together so that they agree: 130 gives step 130 % 16 = 2, in pass 130 /
        // 16 = 8.
        void masterAt (int absoluteStep)
        {
            engine.totalSteps.store (absoluteStep);
            engine.stepInPattern.store (absoluteStep % 16);
        }

        // Copies the atomics one by one into a plain array that can be compared with ==. The loads
        // are separate, so the copy is coherent only while nothing else writes the table.
        std::array<std::uint8_t, 16> playbackTable() const
        {
            std::array<std::uint8_t, 16> table {};

            for (int i = 0; i < 16; ++i)
                table[(size_t) i] = engine.melodicConditions.playback[(size_t) i].load();

            return table;
        }

        // Scans the whole 128-entry table and not just the line's 16 steps, so a leftover mute
        // past the end of the line would raise the count.
        int mutedSteps (const std::array<std::atomic<std::uint8_t>, 128>& table) const
        {
            auto muted = 0;

            for (const auto& entry : table)
                muted += entry.load() != 0 ? 1 : 0;

            return muted;
        }
    };

    /** Outside values; the sanitizer build runs these as well. */
    class SelkorEngineTrigConditionsRobustness : public SelkorEngineTrigConditions {};
}

TEST_F (SelkorEngineTrigConditions, AChanceDecidesOncePerPassFromSeedPassAndStepOnly)
{
    for (int step = 0; step < 16; ++step)
        setProbability (step, 50);

    // Must match the 1234u handed to the evaluator below, or the two tables would be drawn from
    // different seeds.
    bind (engine.cachedValues.trigSeed, 1234);

    for (auto pass : { 0, 3 })
    {
        SCOPED_TRACE (pass);
        masterAt (pass * 16);
        engine.updateMelodicConditions (16);
        const auto atPassStart = playbackTable();

        // Step 11 of the same pass, which for pass 3 is 48 + 11 = 59. Recomputing in mid-pass has
        // to reproduce the table from the pass start, or a step could change its mind between two
        // updates.
        masterAt (pass * 16 + 11);
        engine.updateMelodicConditions (16);
        EXPECT_EQ (playbackTable(), atPassStart);

        std::array<Utility::Trig::TrigCondition, 16> records;
        engine.copyStepConditions (records.data(), 16);
        std::array<std::uint8_t, 16> expected {};
        Utility::Trig::evaluateTrigConditions (records.data(), 16, 1234u, pass, 32, false, false, expected.data(), nullptr,
                                               false, nullptr, false);
        EXPECT_EQ (atPassStart, expected);
    }
}

TEST_F (SelkorEngineTrigConditions, TheEditorShowsNoConditionMutesWhileStopped)
{
    for (int step = 0; step < 16; ++step)
        setProbability (step, 0);

    masterAt (3);
    engine.enginePlaying.store (true);
    engine.updateMelodicEditorConditions (16);
    // Shows that the table was full of mutes, so the zero further down comes from the stopped
    // state.
    ASSERT_EQ (mutedSteps (engine.melodicConditions.editor), 16);

    engine.enginePlaying.store (false);
    engine.updateMelodicEditorConditions (16);
    EXPECT_EQ (mutedSteps (engine.melodicConditions.editor), 0);
    EXPECT_FALSE (engine.muteOverlayAt (2, false));
}

TEST_F (SelkorEngineTrigConditions, TheMuteLaneReadsTheWrappedStepUnlessTheThreadSuspendedTheOverlay)
{
    setProbability (2, 0);
    masterAt (130);
    engine.updateMelodicConditions (16);
    ASSERT_TRUE (engine.muteOverlayAt (2, true));
    // Step 131 wraps to 3, which keeps its default probability and reads 0, so the 1 read for step
    // 130 has to come from the mute.
    ASSERT_EQ (engine.laneValueAt (0, -1, 3, 0, 16, nullptr, 2, nullptr, 131), 0);

    // Step 130 of a 16-step line is step 2.
    EXPECT_EQ (engine.laneValueAt (0, -1, 130, 0, 16, nullptr, 2, nullptr, 130), 1);

    int suspendedValue = -1;
    // The suspension belongs to a thread, so it is tried on a separate worker. The same saved
    // variable goes through both calls, and the lane is read between them.
    std::thread worker ([&]
    {
        bool saved = false;
        SelkorEngine::suspendMuteOverlayForThread (saved);
        suspendedValue = engine.laneValueAt (0, -1, 130, 0, 16, nullptr, 2, nullptr, 130);
        SelkorEngine::restoreMuteOverlayForThread (saved);
    });
    // Joining first makes the worker's write to a plain int visible here without a data race.
    worker.join();

    EXPECT_EQ (suspendedValue, 0);
    EXPECT_EQ (engine.laneValueAt (0, -1, 130, 0, 16, nullptr, 2, nullptr, 130), 1);
}

TEST_F (SelkorEngineTrigConditions, ThePreviousPassResultMovesOnlyWithThePass)
{
    for (int step = 0; step < 16; ++step)
        setProbability (step, 50);

    masterAt (0);
    engine.updateMelodicPreviousPass (16);
    EXPECT_EQ (engine.melodicConditions.rememberedPass.load(), 0);
    EXPECT_FALSE (engine.melodicConditions.previousPassResult.load());

    // Pass 1 stores what pass 0 left; the steps of the same pass leave it alone.
    std::array<Utility::Trig::TrigCondition, 16> records;
    // The expectation is the evaluator's return value for pass 0, worked out with the engine's own
    // seed. The scratch table is filled but not looked at.
    engine.copyStepConditions (records.data(), 16);
    std::array<std::uint8_t, 16> scratch {};
    const auto afterPassZero = Utility::Trig::evaluateTrigConditions (records.data(), 16, engine.getTrigConditionSeed(), 0,
                                                                      32, false, false, scratch.data(), nullptr, false,
                                                                      nullptr, false);
    masterAt (16);
    engine.updateMelodicPreviousPass (16);
    EXPECT_EQ (engine.melodicConditions.rememberedPass.load(), 1);
    EXPECT_EQ (engine.melodicConditions.previousPassResult.load(), afterPassZero);

    // Planted by hand: 20 / 16 is still pass 1, so the true must survive the next call, and its
    // loss after the step back to pass 0 then shows a real clear.
    engine.melodicConditions.previousPassResult.store (true);
    masterAt (20);
    engine.updateMelodicPreviousPass (16);
    EXPECT_TRUE (engine.melodicConditions.previousPassResult.load()) << "the same pass changes nothing";

    masterAt (5);
    engine.updateMelodicPreviousPass (16);
    EXPECT_EQ (engine.melodicConditions.rememberedPass.load(), 0);
    EXPECT_FALSE (engine.melodicConditions.previousPassResult.load()) << "a pass going backwards clears it";
}

TEST_F (SelkorEngineTrigConditions, AStartForgetsEveryRememberedPassAndTheFill)
{
    // These values differ from the reset state, so each check below needs an actual write. The -1
    // matches no pass of a non-negative clock, which keeps pass 0 distinct from no pass at all.
    engine.melodicConditions.rememberedPass.store (7);
    engine.melodicConditions.previousPassResult.store (true);
    engine.melodicConditions.fill.store (true);

    engine.preparePlay();

    EXPECT_EQ (engine.melodicConditions.rememberedPass.load(), -1);
    EXPECT_FALSE (engine.melodicConditions.previousPassResult.load());
    EXPECT_FALSE (engine.melodicConditions.fill.load());
}

TEST_F (SelkorEngineTrigConditionsRobustness, NoCountOrNoRunningClockLeavesThePlaybackTableEmpty)
{
    setProbability (4, 0);
    masterAt (4);
    engine.updateMelodicConditions (16);
    ASSERT_TRUE (engine.muteOverlayAt (4, true));

    engine.updateMelodicConditions (0);
    EXPECT_EQ (mutedSteps (engine.melodicConditions.playback), 0);

    // Fills the table again, since the zero count has just emptied it and the next check would
    // otherwise pass without any clearing.
    engine.updateMelodicConditions (16);
    engine.stepInPattern.store (-1);
    engine.updateMelodicConditions (16);
    EXPECT_EQ (mutedSteps (engine.melodicConditions.playback), 0);
}

TEST_F (SelkorEngineTrigConditionsRobustness, AStepOutsideTheTablesIsNeverMuted)
{
    for (int step = 0; step < 16; ++step)
        setProbability (step, 0);

    masterAt (0);
    engine.updateMelodicConditions (16);
    ASSERT_TRUE (engine.muteOverlayAt (0, true));

    // The tables hold 128 entries, so 128 is the first index past the end. Wrapping would be
    // caught in the playback table, as 128 % 16 = 0 and 1000 % 16 = 8 both land on a muted step.
    for (auto step : { -1, 128, 1000 })
    {
        SCOPED_TRACE (step);
        EXPECT_FALSE (engine.muteOverlayAt (step, true));
        EXPECT_FALSE (engine.muteOverlayAt (step, false));
    }
}
