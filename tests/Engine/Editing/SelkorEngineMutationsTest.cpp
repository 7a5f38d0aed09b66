/*
 * Checks the random mutations that swap values within a rhythm voice or a deviation lane. A
 * mutation only exchanges values, so the lane tests compare sorted copies to prove that none is
 * lost or made up, and then compare by index to see which places changed. A lane table holds one
 * entry for each step of each iteration, and the marked steps, the threshold and the current pass
 * decide which entries take part. Fixed seeds make the draws repeatable, and setup clears the undo
 * history so that it tells of the mutation alone.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmStep.h"
#include "Support/RhythmVoiceFixture.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    namespace ids = selkor::ids;
    // The values index a lane's settings array, so their order matters: iterations is 0, threshold
    // 3 and rotation 5. The chord lanes below are bound through the same indices.
    enum Family { iterations = 0, repeats, impact, threshold, pulses, rotation };

    /** A rhythm node of the given length whose voice 0 lanes are bound to test settings (before
        the publish sizes them) and whose tables live in the tree, as a mutation writes them. */
    struct SelkorEngineMutations : selkor::test::RhythmVoiceFixture
    {
        juce::ValueTree makeVoice (int steps, int laneThreshold = 50)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                // Four iterations make a table four times as long as the pattern, so 16 steps give
                // 64 entries.
                auto& settings = engine.rhythmSequencer.voices[0].lanes[(size_t) lane].settings;
                bind (settings[iterations], 4);
                bind (settings[repeats], 1);
                bind (settings[impact], 15);
                bind (settings[threshold], laneThreshold);
                bind (settings[pulses], 0);
                bind (settings[rotation], 0);
            }

            auto rhythm = makeRhythm (steps);
            engine.publishRhythmPattern (-1);
            // Setup edits must not stay in the history, as some tests expect canUndo to be false
            // after a mutation that finds nothing to swap.
            engine.undoManager.clearUndoHistory();
            SelkorEngineTestAccess::clockMarkers (engine).currentPass.store (0);
            return rhythm;
        }

        juce::ValueTree lane (const char* name) { return getVoiceDeviationLane (engine.rhythmTree(), 0, name); }

        /** Writes the lane's step values from value (index), outside the undo history. */
        template <typename Fn>
        static void fillLane (juce::ValueTree laneNode, Fn value)
        {
            // Only nodes that exist are filled, so the table must already have its full size.
            for (int i = 0; i < laneNode.getNumChildren(); ++i)
                laneNode.getChild (i).setProperty (ids::value, value (i), nullptr);
        }

        static std::vector<int> valuesOf (const juce::ValueTree& laneNode)
        {
            // The values are copied out because a ValueTree handle would follow the mutation and
            // leave nothing to compare with.
            std::vector<int> values;

            for (const auto& child : laneNode)
                values.push_back ((int) child[ids::value]);

            return values;
        }

        static std::vector<int> sorted (std::vector<int> values)
        {
            std::sort (values.begin(), values.end());
            return values;
        }
    };
}

//==============================================================================
TEST (SelkorEngineMutationCount, OneSwapOrAboutFivePerCentOfTheScannedSteps)
{
    struct Case { int scanned; bool many; int swaps; };

    // With many set, the count is 5 per cent of the scanned steps, halves rounded up, and at least
    // 1: 30 gives 1.5 and so 2, 50 gives 2.5 and so 3, 128 gives 6.4 and so 6, and 0 still gives
    // 1.
    for (const auto& c : { Case { 64, false, 1 }, Case { 32, true, 2 }, Case { 30, true, 2 }, Case { 20, true, 1 },
                           Case { 16, true, 1 }, Case { 50, true, 3 }, Case { 128, true, 6 }, Case { 0, true, 1 } })
        EXPECT_EQ (SelkorEngine::mutationSwapCount (c.scanned, c.many), c.swaps) << c.scanned << " many " << c.many;
}

TEST_F (SelkorEngineMutations, AVoiceThatAllSoundsOrNoneIsLeftAlone)
{
    auto rhythm = makeVoice (16);
    const auto revision = engine.undoManager.editRevision.load();

    // A swap needs one hit and one rest. With no hits here, and with 16 hits further down, there
    // is no pair, and the call must return without opening a transaction.
    engine.mutateRhythmVoice (0, true);
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision) << "no hits";

    for (int step = 0; step < 16; ++step)
        setStepTrig (rhythm, 0, step, true, nullptr);

    engine.mutateRhythmVoice (0, false);
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision) << "no rests";
    EXPECT_FALSE (engine.undoManager.canUndo());
}

TEST_F (SelkorEngineMutations, ManySwapsTwoPairsOnThirtyTwoStepsAndMovesOnlyTheHits)
{
    auto rhythm = makeVoice (32);
    const int hits[] { 1, 5, 9 };

    for (auto step : hits)
        setStepTrig (rhythm, 0, step, true, nullptr);

    // Accent and ratchet sit on different hits, so each can be seen to travel with its own
    // trigger.
    setStepAccent (rhythm, 0, 5, true, nullptr);
    setStepRatchet (rhythm, 0, 9, true, nullptr);

    // Steps 0, 3, 6 and on to 30 get four values that depend on the step, such as 10, 2, 49 and -7
    // at step 9. Step 9 is also a hit, so a swap that took these values along would change the
    // list compared at the end.
    for (int step = 0; step < 32; step += 3)
    {
        setStepHumanize (rhythm, 0, step, step + 1, nullptr);
        setStepCondition (rhythm, 0, step, 1 + step % 4, nullptr);
        setStepNote (rhythm, 0, step, 40 + step, nullptr);
        setStepMicro (rhythm, 0, step, step - 16, nullptr);
    }

    // The steps were written straight into the tree, so the pattern is published again before the
    // mutation.
    engine.publishRhythmPattern (-1);

    const auto others = [&]
    {
        std::vector<int> values;

        for (int step = 0; step < 32; ++step)
            for (auto v : { getStepHumanize (rhythm, 0, step), getStepCondition (rhythm, 0, step),
                            getStepNote (rhythm, 0, step), getStepMicro (rhythm, 0, step) })
                values.push_back (v);

        return values;
    };

    const auto before = others();
    selkor::seedThreadRandom (11);
    engine.mutateRhythmVoice (0, true);
    EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-mutate");

    int trigs = 0, accents = 0, ratchets = 0, stayed = 0;

    for (int step = 0; step < 32; ++step)
    {
        const auto trig = getStepTrig (rhythm, 0, step);
        trigs += trig ? 1 : 0;
        accents += getStepAccent (rhythm, 0, step) ? 1 : 0;
        ratchets += getStepRatchet (rhythm, 0, step) ? 1 : 0;
        // Flag 0 is the trigger and flag 1 the accent. Both must match the tree without another
        // publish from the test.
        EXPECT_EQ (engine.liveRhythmStepFlag (0, 0, step), trig) << "the audio side follows, step " << step;
        EXPECT_EQ (engine.liveRhythmStepFlag (0, 1, step), getStepAccent (rhythm, 0, step));

        if (getStepAccent (rhythm, 0, step) || getStepRatchet (rhythm, 0, step))
        {
            EXPECT_TRUE (trig) << "accent and ratchet travel with their hit, step " << step;
        }
    }

    for (auto step : hits)
        stayed += getStepTrig (rhythm, 0, step) ? 1 : 0;

    EXPECT_EQ (trigs, 3);
    EXPECT_EQ (accents, 1);
    EXPECT_EQ (ratchets, 1);
    // Thirty-two steps with many set allow two swaps, each taking a different hit to a rest, so
    // one of the three hits stays.
    EXPECT_EQ (stayed, 1) << "two of the three hits moved";
    EXPECT_EQ (others(), before) << "humanize, conditions, notes and micro stay where they were";
}

TEST_F (SelkorEngineMutations, AnAccentLaneMutationNeverTouchesAccentedSteps)
{
    auto rhythm = makeVoice (16);

    for (auto step : { 0, 2, 3, 7, 12 })
        setStepAccent (rhythm, 0, step, true, nullptr);

    engine.publishRhythmPattern (-1);
    auto accent = lane ("accent");
    ASSERT_EQ (accent.getNumChildren(), 64);
    // Since 37 and 100 share no factor, the 64 values all differ, starting 1, 38, 75, 12, and a
    // swap cannot hide behind equal values.
    fillLane (accent, [] (int i) { return 1 + (i * 37) % 100; });
    const auto before = valuesOf (accent);
    selkor::seedThreadRandom (5);

    for (int round = 0; round < 20; ++round)
        engine.mutateRhythmDeviation (0, "accent", true);

    const auto after = valuesOf (accent);
    EXPECT_NE (after, before);
    EXPECT_EQ (sorted (after), sorted (before));

    // Entry i belongs to step i % 16, so the accent on step 2 shields entries 2, 18, 34 and 50.
    for (int i = 0; i < 64; ++i)
        if (getStepAccent (rhythm, 0, i % 16))
        {
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << "index " << i;
        }

    EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-deviation-mutate");
    EXPECT_EQ (parseTransactionName (engine.undoManager.getCurrentTransactionName()).label, "Accent");
}

TEST_F (SelkorEngineMutations, OnePassMutatesItsOwnPageAndManyReachesEveryPage)
{
    makeVoice (16);
    auto trigger = lane ("trigger");
    ASSERT_EQ (trigger.getNumChildren(), 64);
    // Alternating 20 and 80 puts half of each page on either side of the threshold of 50, so there
    // are pairs to swap on all four pages.
    fillLane (trigger, [] (int i) { return i % 2 == 0 ? 20 : 80; });
    SelkorEngineTestAccess::clockMarkers (engine).currentPass.store (2);   // page 2: indices 32..47
    ASSERT_TRUE (engine.canMutateRhythmDeviation (0, "trigger"));

    const auto before = valuesOf (trigger);
    selkor::seedThreadRandom (9);

    for (int round = 0; round < 30; ++round)
        engine.mutateRhythmDeviation (0, "trigger", false);

    auto after = valuesOf (trigger);
    EXPECT_EQ (sorted (after), sorted (before));

    // With many off, only the page of the current pass may change, so entries 0..31 and 48..63
    // must be untouched after 30 rounds.
    for (int i = 0; i < 64; ++i)
        if (i < 32 || i >= 48)
        {
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << "index " << i;
        }

    EXPECT_NE (after, before);

    // The lane goes back to the same start values, which keeps the copy in before valid for the
    // second half.
    fillLane (trigger, [] (int i) { return i % 2 == 0 ? 20 : 80; });
    std::array<bool, 4> pagesChanged {};

    for (int round = 0; round < 30; ++round)
        engine.mutateRhythmDeviation (0, "trigger", true);

    after = valuesOf (trigger);
    EXPECT_EQ (sorted (after), sorted (before));

    // The index divided by 16 gives the page, and one changed entry is enough to mark it.
    for (int i = 0; i < 64; ++i)
        pagesChanged[(size_t) (i / 16)] = pagesChanged[(size_t) (i / 16)] || after[(size_t) i] != before[(size_t) i];

    EXPECT_EQ (pagesChanged, (std::array<bool, 4> { true, true, true, true }));
}

TEST_F (SelkorEngineMutations, ThresholdZeroLeavesNothingToSwap)
{
    makeVoice (16, 0);
    auto ratchet = lane ("ratchet");
    // The values are all at least 1, so none lies on the far side of a threshold of 0 and no pair
    // can be found.
    fillLane (ratchet, [] (int i) { return 1 + i % 100; });
    const auto before = valuesOf (ratchet);

    EXPECT_FALSE (engine.canMutateRhythmDeviation (0, "ratchet"));
    engine.mutateRhythmDeviation (0, "ratchet", true);
    EXPECT_EQ (valuesOf (ratchet), before);
    EXPECT_FALSE (engine.undoManager.canUndo());

    // Voice 21, chord lane 6 and melodic lane 43 are each one past the end and simply give false.
    EXPECT_FALSE (engine.canMutateRhythmDeviation (21, "ratchet"));
    EXPECT_FALSE (engine.canMutateChordDeviation (6));
    EXPECT_FALSE (engine.canMutateMelodicDeviation (43));
}

//==============================================================================
TEST_F (SelkorEngineMutations, AChordLaneMutationRaisesTheRepublishAndChordRefreshFlags)
{
    auto state = engine.parameters.state;
    // The old chord node is removed so that the pattern has just the eight steps added here.
    state.removeChild (state.getChildWithName (ids::chord), nullptr);
    auto pattern = getOrCreateChordPattern (state, nullptr);

    for (int i = 0; i < 8; ++i)
        pattern.appendChild (juce::ValueTree (ids::step, { { ids::intervals, "4,7" } }), nullptr);

    // The mark on step 3 shields that step in both iterations, which are entries 3 and 11 of the
    // 16 in the table.
    pattern.getChild (3).setProperty ("dev:bright", 1, nullptr);

    for (int lane = 0; lane < 6; ++lane)
    {
        auto& settings = engine.chordSequencer.lanes[(size_t) lane].settings;
        bind (settings[iterations], 2);
        bind (settings[repeats], 1);
        bind (settings[threshold], 50);
    }

    engine.publishChordPattern();
    auto bright = getChordDeviationLane (state, "bright");
    ASSERT_EQ (bright.getNumChildren(), 16);
    fillLane (bright, [] (int i) { return i % 3 == 0 ? 10 : 90; });
    engine.undoManager.clearUndoHistory();
    // Both flags are lowered first, so finding them raised afterwards shows that the mutations
    // raised them.
    SelkorEngineTestAccess::crossThread (engine).snapshotRebuildRequested.store (false);
    SelkorEngineTestAccess::crossThread (engine).chordRefreshPending.store (false);

    const auto before = valuesOf (bright);
    ASSERT_TRUE (engine.canMutateChordDeviation (0));
    selkor::seedThreadRandom (21);

    for (int round = 0; round < 10; ++round)
        engine.mutateChordDeviation (0, true);

    const auto after = valuesOf (bright);
    EXPECT_EQ (sorted (after), sorted (before));
    EXPECT_NE (after, before);
    EXPECT_EQ (after[3], before[3]) << "a marked step keeps its value";
    EXPECT_EQ (after[11], before[11]);
    EXPECT_TRUE (engine.snapshotRebuildRequested().load());
    EXPECT_TRUE (engine.chordRefreshPending().load());
    EXPECT_EQ (engine.undoManager.lastActionId, "chord-deviation-mutate");
    EXPECT_EQ (parseTransactionName (engine.undoManager.getCurrentTransactionName()).label, "Bright");
}

TEST_F (SelkorEngineMutations, AMelodicLaneMutationSkipsStepsWithValuesAndIsLabelledWithTheLanesName)
{
    constexpr int accentLane = 2;
    constexpr int length = 8;
    // The step count and step values are set straight on the sequencer, as this test does not go
    // through a published pattern.
    engine.melodicSequencer.patternStepCount.store (length);
    SelkorEngineTestAccess::clockMarkers (engine).currentPass.store (0);

    // Step 5 holds an accent in the anti-pattern, so its table entries never move.
    for (int step = 0; step < length; ++step)
    {
        bind (engine.melodicSequencer.patternSteps[(size_t) step].values[accentLane], 0);
        bind (engine.melodicSequencer.antiSteps[(size_t) step].values[accentLane], step == 5 ? 1 : 0);
    }

    auto state = engine.parameters.state;
    auto laneNode = getOrCreateDeviationLane (state, LaneDefinitions::names()[accentLane], nullptr);
    laneNode.removeAllChildren (nullptr);

    for (int i = 0; i < length * 4; ++i)
        laneNode.appendChild (juce::ValueTree (ids::step, { { ids::value, i % 2 == 0 ? 10 : 90 } }), nullptr);

    // The getters hand out const pointers, and the casts let the setup load and bind the engine's
    // own records.
    auto* record = const_cast<LaneStateRecord*> (engine.getLaneState (accentLane));
    ASSERT_NE (record, nullptr);
    // The table was filled by hand in the tree, so it is also loaded into the lane's record before
    // the mutations run.
    engine.loadDeviationLaneState (state, *record, LaneDefinitions::names()[accentLane]);

    auto& settings = const_cast<LaneSettingsRecord*> (engine.getLaneSettings (accentLane))->values;
    bind (settings[LaneSettingsRecord::iterationsSetting], 4);
    bind (settings[LaneSettingsRecord::repeatsSetting], 1);
    bind (settings[LaneSettingsRecord::thresholdSetting], 50);
    engine.undoManager.clearUndoHistory();

    const auto before = valuesOf (laneNode);
    ASSERT_TRUE (engine.canMutateMelodicDeviation (accentLane));
    selkor::seedThreadRandom (4);

    for (int round = 0; round < 20; ++round)
        engine.mutateMelodicDeviation (accentLane, true);

    const auto after = valuesOf (laneNode);
    EXPECT_EQ (sorted (after), sorted (before));
    EXPECT_NE (after, before);

    // Step 5 recurs once in each iteration, at entries 5, 13, 21 and 29. Each holds 90, so a swap
    // would show up as 10.
    for (int i = 5; i < length * 4; i += length)
        EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << "index " << i;

    EXPECT_EQ (engine.undoManager.lastActionId, "melodic-deviation-mutate");
    EXPECT_EQ (parseTransactionName (engine.undoManager.getCurrentTransactionName()).label,
               engine.laneDisplayName (accentLane));

    // At a threshold of 0 the values 10 and 90 lie on the same side, so the lane that was mutated
    // above can no longer be.
    bind (settings[LaneSettingsRecord::thresholdSetting], 0);
    EXPECT_FALSE (engine.canMutateMelodicDeviation (accentLane));
}
