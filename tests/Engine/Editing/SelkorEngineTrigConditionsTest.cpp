/*
 * Checks how the engine turns per-step probabilities and conditions into mute tables, for the
 * melodic line and for separate rhythm voices. The tests write step values, place the clock
 * markers by hand, call an update method, then read the tables or the overlay queries that answer
 * from them. Where chance decides, the expected result is computed rather than written down: the
 * step records are copied out of the engine and passed to evaluateTrigConditions with the seed,
 * pass and lane expected of the engine. The clock has to be placed before the update call, because
 * the pass is taken from it.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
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
        // A percentage of 0 mutes the step whatever the seed, which gives a test a fixed outcome;
        // 50 leaves it to the seeded draw. The step is cast straight to an index, so it must not
        // be negative.
        void setProbability (int step, int percent)
        {
            bind (engine.melodicSequencer.patternSteps[(size_t) step].values[MelodicStepRecord::probability], percent);
        }

        // Both markers must agree: the total gives the pass and the remainder gives the step, so
        // 130 means pass 8, step 2. Pass a non-negative value, since % keeps the sign; a stopped
        // clock is made by storing -1 in stepInPattern afterwards.
        void masterAt (int absoluteStep)
        {
            SelkorEngineTestAccess::clockMarkers (engine).totalSteps.store (absoluteStep);
            SelkorEngineTestAccess::clockMarkers (engine).stepInPattern.store (absoluteStep % 16);
        }

        // Copies the atomics into a plain array so that two moments can be compared with
        // EXPECT_EQ. It covers the first 16 of the table's 128 entries.
        std::array<std::uint8_t, 16> playbackTable() const
        {
            std::array<std::uint8_t, 16> table {};

            for (int i = 0; i < 16; ++i)
                table[(size_t) i] = engine.melodicConditions().playback[(size_t) i].load();

            return table;
        }

        // Counts over the full 128 entries, so a result of 0 also shows that nothing is left
        // behind past the 16 steps of the line.
        int mutedSteps (const std::array<std::atomic<std::uint8_t>, 128>& table) const
        {
            auto muted = 0;

            for (const auto& entry : table)
                muted += entry.load() != 0 ? 1 : 0;

            return muted;
        }
    };

    /** The rhythm voices' tables, their clock placed by hand like the master's. */
    class SelkorEngineVoiceTrigConditions : public SelkorEngineTrigConditions
    {
    protected:
        // With the default kind the probability alone decides the step.
        void setVoiceStep (int voice, int step, int probability, int kind = Utility::Trig::kindNone)
        {
            auto& values = engine.rhythmSequencer.voices[(size_t) voice].steps[(size_t) step];
            values[RhythmVoiceRecord::probability].store (probability);
            values[RhythmVoiceRecord::condition].store (kind);
        }

        // Reads the raw table entry, without the wrapping and the playing check that
        // voiceMuteOverlayAt adds, so step must already be a table index.
        bool blocked (int voice, int step) const
        {
            return engine.voiceConditions()[(size_t) voice].playback[(size_t) step].load() != 0;
        }
    };

    /** Outside values; the sanitizer build runs these as well. */
    class SelkorEngineTrigConditionsRobustness : public SelkorEngineTrigConditions {};
}

TEST_F (SelkorEngineTrigConditions, AChanceDecidesOncePerPassFromSeedPassAndStepOnly)
{
    for (int step = 0; step < 16; ++step)
        setProbability (step, 50);

    bind (engine.cachedValues().trigSeed, 1234);

    for (auto pass : { 0, 3 })
    {
        SCOPED_TRACE (pass);
        masterAt (pass * 16);
        engine.updateMelodicConditions (16);
        const auto atPassStart = playbackTable();

        // Step 59 for pass 3 is still 59 / 16 = 3, so recomputing in the middle of the pass must
        // reproduce the table made at step 48.
        masterAt (pass * 16 + 11);
        engine.updateMelodicConditions (16);
        EXPECT_EQ (playbackTable(), atPassStart);

        std::array<Utility::Trig::TrigCondition, 16> records;
        engine.copyStepConditions (records.data(), 16);
        std::array<std::uint8_t, 16> expected {};
        // The melodic line draws as lane 32, while a voice uses its own number from 0 to 20, so
        // the two cannot share a lane.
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
    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (true);
    engine.updateMelodicEditorConditions (16);
    ASSERT_EQ (mutedSteps (engine.melodicConditions().editor), 16);

    // The clock stays on step 3 for both updates, so the playing flag alone takes the count from
    // 16 to 0.
    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (false);
    engine.updateMelodicEditorConditions (16);
    EXPECT_EQ (mutedSteps (engine.melodicConditions().editor), 0);
    EXPECT_FALSE (engine.muteOverlayAt (2, false));
}

TEST_F (SelkorEngineTrigConditions, TheMuteLaneReadsTheWrappedStepUnlessTheThreadSuspendedTheOverlay)
{
    setProbability (2, 0);
    masterAt (130);
    engine.updateMelodicConditions (16);
    ASSERT_TRUE (engine.muteOverlayAt (2, true));
    // Step 131 wraps to step 3, which has no mute. Reading 0 here shows that the 1 expected below
    // comes from the mute on step 2.
    ASSERT_EQ (engine.laneValueAt (0, -1, 3, 0, 16, nullptr, 2, nullptr, 131), 0);

    // Step 130 of a 16-step line is step 2.
    EXPECT_EQ (engine.laneValueAt (0, -1, 130, 0, 16, nullptr, 2, nullptr, 130), 1);

    // Starts at -1, a value neither expected result has, so a worker that stored nothing would
    // fail the check.
    int suspendedValue = -1;
    // The suspension belongs to the calling thread, so it needs a second thread to show that this
    // one still reads the mute afterwards. The join orders the worker's write before the read,
    // which is why a plain int is enough.
    std::thread worker ([&]
    {
        bool saved = false;
        SelkorEngine::suspendMuteOverlayForThread (saved);
        suspendedValue = engine.laneValueAt (0, -1, 130, 0, 16, nullptr, 2, nullptr, 130);
        SelkorEngine::restoreMuteOverlayForThread (saved);
    });
    worker.join();

    EXPECT_EQ (suspendedValue, 0);
    EXPECT_EQ (engine.laneValueAt (0, -1, 130, 0, 16, nullptr, 2, nullptr, 130), 1);
}

TEST_F (SelkorEngineTrigConditions, ThePreviousPassResultMovesOnlyWithThePass)
{
    for (int step = 0; step < 16; ++step)
        setProbability (step, 50);

    // Pass 0 has no pass before it, so its number is remembered while the result stays false.
    masterAt (0);
    engine.updateMelodicPreviousPass (16);
    EXPECT_EQ (engine.melodicConditions().rememberedPass.load(), 0);
    EXPECT_FALSE (engine.melodicConditions().previousPassResult.load());

    // Pass 1 stores what pass 0 left; the steps of the same pass leave it alone.
    std::array<Utility::Trig::TrigCondition, 16> records;
    engine.copyStepConditions (records.data(), 16);
    std::array<std::uint8_t, 16> scratch {};
    // What carries over to the next pass is the return value; the scratch table just receives the
    // mutes.
    const auto afterPassZero = Utility::Trig::evaluateTrigConditions (records.data(), 16, engine.getTrigConditionSeed(), 0,
                                                                      32, false, false, scratch.data(), nullptr, false,
                                                                      nullptr, false);
    masterAt (16);
    engine.updateMelodicPreviousPass (16);
    EXPECT_EQ (engine.melodicConditions().rememberedPass.load(), 1);
    EXPECT_EQ (engine.melodicConditions().previousPassResult.load(), afterPassZero);

    // Step 20 is still pass 1, so the planted true has to survive the update.
    SelkorEngineTestAccess::crossThread (engine).melodicConditions.previousPassResult.store (true);
    masterAt (20);
    engine.updateMelodicPreviousPass (16);
    EXPECT_TRUE (engine.melodicConditions().previousPassResult.load()) << "the same pass changes nothing";

    // Step 5 lies in pass 0, below the remembered pass 1, as after a jump back in the song.
    masterAt (5);
    engine.updateMelodicPreviousPass (16);
    EXPECT_EQ (engine.melodicConditions().rememberedPass.load(), 0);
    EXPECT_FALSE (engine.melodicConditions().previousPassResult.load()) << "a pass going backwards clears it";
}

TEST_F (SelkorEngineTrigConditions, AStartForgetsEveryRememberedPassAndTheFill)
{
    SelkorEngineTestAccess::crossThread (engine).melodicConditions.rememberedPass.store (7);
    SelkorEngineTestAccess::crossThread (engine).melodicConditions.previousPassResult.store (true);
    SelkorEngineTestAccess::crossThread (engine).melodicConditions.fill.store (true);

    for (auto& voice : SelkorEngineTestAccess::crossThread (engine).voiceConditions)
    {
        voice.rememberedPass.store (3);
        voice.previousPassResult.store (true);
    }

    engine.preparePlay();

    // -1 matches no real pass. If 0 were left here, a start in pass 0 would look like the same
    // pass continuing, and the update would change nothing.
    EXPECT_EQ (engine.melodicConditions().rememberedPass.load(), -1);
    EXPECT_FALSE (engine.melodicConditions().previousPassResult.load());
    EXPECT_FALSE (engine.melodicConditions().fill.load());

    for (const auto& voice : engine.voiceConditions())
    {
        EXPECT_EQ (voice.rememberedPass.load(), -1);
        EXPECT_FALSE (voice.previousPassResult.load());
    }
}

TEST_F (SelkorEngineTrigConditionsRobustness, NoCountOrNoRunningClockLeavesThePlaybackTableEmpty)
{
    setProbability (4, 0);
    masterAt (4);
    engine.updateMelodicConditions (16);
    // Makes sure there is a mute to clear; otherwise the count of 0 below would prove nothing.
    ASSERT_TRUE (engine.muteOverlayAt (4, true));

    engine.updateMelodicConditions (0);
    EXPECT_EQ (mutedSteps (engine.melodicConditions().playback), 0);

    // Fills the table again before the clock stops, so the second check also starts from a table
    // with a mute. The total stays at 4, and only the step marker says that the clock is not
    // running.
    engine.updateMelodicConditions (16);
    SelkorEngineTestAccess::clockMarkers (engine).stepInPattern.store (-1);
    engine.updateMelodicConditions (16);
    EXPECT_EQ (mutedSteps (engine.melodicConditions().playback), 0);
}

TEST_F (SelkorEngineTrigConditionsRobustness, AStepOutsideTheTablesIsNeverMuted)
{
    for (int step = 0; step < 16; ++step)
        setProbability (step, 0);

    masterAt (0);
    engine.updateMelodicConditions (16);
    ASSERT_TRUE (engine.muteOverlayAt (0, true));

    // -1 and 128 lie just outside the 128 entries. Every step of the line is set to mute, so
    // wrapping 128 to 0 or 1000 to 8 would wrongly answer true.
    for (auto step : { -1, 128, 1000 })
    {
        SCOPED_TRACE (step);
        EXPECT_FALSE (engine.muteOverlayAt (step, true));
        EXPECT_FALSE (engine.muteOverlayAt (step, false));
    }
}

//==============================================================================
TEST_F (SelkorEngineVoiceTrigConditions, AVoicesTableIsItsOwnPassOfItsConditionsWithItsNumberAsLane)
{
    for (int step = 0; step < 16; ++step)
        setVoiceStep (5, step, 50);

    bind (engine.cachedValues().trigSeed, 99);
    // Step 35 is step 3 of pass 2, so the table is built from the middle of a pass, yet must match
    // a whole evaluation of pass 2.
    masterAt (2 * 16 + 3);
    engine.updateVoiceConditions (5, 16, -1);

    std::array<Utility::Trig::TrigCondition, 16> records;
    engine.copyVoiceConditions (5, records.data(), 16);
    std::array<std::uint8_t, 16> expected {};
    Utility::Trig::evaluateTrigConditions (records.data(), 16, 99u, 2, 5, false, false, expected.data(), nullptr, false,
                                           nullptr, false);

    for (int step = 0; step < 16; ++step)
    {
        EXPECT_EQ (blocked (5, step), expected[(size_t) step] != 0) << step;
        // Adding 128 puts the step past the end of the table, and only wrapping by the length of
        // 16 brings it back: 131 becomes 3. The 40 is a non-negative absolute step, which selects
        // the playback table.
        EXPECT_EQ (engine.voiceMuteOverlayAt (5, step + 16 * 8, 16, 40), expected[(size_t) step] != 0) << step;
    }

    EXPECT_TRUE (engine.voiceConditions()[5].playbackActive.load());
    EXPECT_FALSE (engine.voiceConditions()[6].playbackActive.load());
}

TEST_F (SelkorEngineVoiceTrigConditions, TheOverlayAnswersFromPlaybackEditorOrNothing)
{
    setVoiceStep (3, 2, 0);
    masterAt (5);
    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (true);
    // Both tables are filled once, while playing, and the loop below merely flips the flag. The
    // stopped case with no absolute step therefore gets its false from the overlay's own check,
    // not from a cleared table.
    engine.updateVoiceConditions (3, 16, -1);
    engine.updateVoiceEditorConditions (3, 16, -1);

    struct Case { int step, length; std::int64_t absoluteStep; bool running, muted; };

    // 18 - 16 and -14 + 16 both land on step 2, the muted one; a plain % would leave -14 negative.
    for (const auto c : { Case { 2, 16, 5, true, true },     // the playback table, during playback
                          Case { 18, 16, 5, false, true },   // wrapped into the line
                          Case { -14, 16, 5, true, true },   // never negative
                          Case { 3, 16, 5, true, false },
                          Case { 2, 16, -1, true, true },    // no step: the editor's table
                          Case { 2, 16, -1, false, false },  // and nothing while stopped
                          Case { 2, 0, 5, true, false } })   // no line
    {
        SCOPED_TRACE (testing::Message() << c.step << " of " << c.length << " at " << c.absoluteStep);
        SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (c.running);
        EXPECT_EQ (engine.voiceMuteOverlayAt (3, c.step, c.length, c.absoluteStep), c.muted);
    }

    // 21 is the first number past the last voice, 20.
    EXPECT_FALSE (engine.voiceMuteOverlayAt (21, 2, 16, 5));
    EXPECT_FALSE (engine.voiceMuteOverlayAt (-1, 2, 16, 5));
}

TEST_F (SelkorEngineVoiceTrigConditions, ANeighbourConditionReadsTheVoiceEvaluatedBeforeIt)
{
    using namespace Utility::Trig;
    setVoiceStep (1, 0, 100, kindNeighbour);

    // The neighbour plays its first step on the first pass only.
    setVoiceStep (0, 0, 100, kindFirst);

    for (auto pass : { 0, 1 })
    {
        SCOPED_TRACE (pass);
        masterAt (pass * 16);
        // Voice 0 must be updated first, because voice 1 names it as its neighbour in the last
        // argument and reads its result. In pass 0 both play; in pass 1 kindFirst blocks voice 0,
        // and voice 1 follows. Probabilities of 100 keep chance out of it.
        engine.updateVoiceConditions (0, 16, -1);
        engine.updateVoiceConditions (1, 16, 0);
        EXPECT_EQ (blocked (0, 0), pass != 0);
        EXPECT_EQ (blocked (1, 0), pass != 0);
    }
}

TEST_F (SelkorEngineVoiceTrigConditions, AVoicesPreviousPassMovesOnlyWithItsPass)
{
    for (int step = 0; step < 16; ++step)
        setVoiceStep (7, step, 50);

    // A reference into the engine's live state, so the reads below see what each update stored.
    auto& voice = SelkorEngineTestAccess::crossThread (engine).voiceConditions[7];
    masterAt (0);
    engine.updateVoicePreviousPass (7, 16);
    EXPECT_EQ (voice.rememberedPass.load(), 0);

    std::array<Utility::Trig::TrigCondition, 16> records;
    engine.copyVoiceConditions (7, records.data(), 16);
    std::array<std::uint8_t, 16> scratch {};
    const auto afterPassZero = Utility::Trig::evaluateTrigConditions (records.data(), 16, engine.getTrigConditionSeed(), 0,
                                                                      7, false, false, scratch.data(), nullptr, false,
                                                                      nullptr, false);
    masterAt (16);
    engine.updateVoicePreviousPass (7, 16);
    EXPECT_EQ (voice.rememberedPass.load(), 1);
    EXPECT_EQ (voice.previousPassResult.load(), afterPassZero);

    voice.previousPassResult.store (true);
    // Step 3 is back in pass 0, below the remembered 1, so the planted true must be cleared rather
    // than carried over.
    masterAt (3);
    engine.updateVoicePreviousPass (7, 16);
    EXPECT_EQ (voice.rememberedPass.load(), 0);
    EXPECT_FALSE (voice.previousPassResult.load());
}

TEST_F (SelkorEngineTrigConditionsRobustness, AVoiceOutsideTheVoicesReadsNeutralConditions)
{
    std::array<Utility::Trig::TrigCondition, 4> records;
    // Filled beforehand so that the check depends on copyVoiceConditions overwriting each record,
    // even for a voice that does not exist.
    records.fill ({ 0, 3, 2, 4, true });

    engine.copyVoiceConditions (21, records.data(), 4);

    for (const auto& record : records)
        EXPECT_FALSE (record.isActive());

    masterAt (0);
    // A voice below the range, a neighbour above it and a voice above it: these calls need only
    // return without reaching outside the tables. Voice 0 has no condition set, so its overlay
    // must stay false.
    engine.updateVoiceConditions (-1, 16, 0);
    engine.updateVoiceConditions (0, 16, 99);
    engine.updateVoicePreviousPass (40, 16);
    EXPECT_FALSE (engine.voiceMuteOverlayAt (0, 0, 16, 0));
}
