/*
 * Checks the engine's editing commands for single steps: toggling hits, trig conditions, micro
 * timing, random spice and new seeds. Each test calls a command, then compares the stored tree,
 * often the live atomics of the sequencer, and the name of the transaction that was opened.
 * Commands such as the toggle open a named transaction of their own, while writers such as
 * setRhythmStepHitKind join the one the caller opened, and a GroupedEdit gathers several commands
 * under one name. Several commands compare first, so a call that changes nothing must leave no
 * undo step.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/RhythmVoiceFixture.h"
#include "Engine/Undo/TransactionName.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;
    using V = RhythmVoiceRecord;
    using Flavour = Utility::Trig::Flavour;

    struct SelkorEngineStepEdits : selkor::test::RhythmVoiceFixture
    {
        // Reads the stored step node directly. A step beyond the pattern gives an invalid tree, as
        // getChild does for an index out of range.
        juce::ValueTree melodicStep (int step, bool anti = false)
        {
            return getMelodicPatternSide (engine.parameters.state, anti).getChild (step);
        }

        // Counts the steps whose condition can affect playback, which is how the spice tests see
        // how many were placed.
        int conditionedSteps (int voice, int length)
        {
            auto count = 0;

            for (int step = 0; step < length; ++step)
                count += engine.getRhythmTrigCondition (voice, step).isActive() ? 1 : 0;

            return count;
        }

        // Gives every step a hit, so that spice has the whole length to choose from.
        void trigAll (int voice, int length)
        {
            auto rhythm = engine.rhythmTree();

            for (int step = 0; step < length; ++step)
                setStepTrig (rhythm, voice, step, true, nullptr);
        }
    };
}

TEST_F (SelkorEngineStepEdits, AToggleOnAStateWithoutRhythmCreatesItInOneUndoStep)
{
    // The point is a state with no rhythm node: the toggle has to create all 21 voices and set the
    // hit in the same transaction.
    ASSERT_FALSE (engine.rhythmTree().isValid());

    engine.toggleRhythmStep (2, 3);

    const auto rhythm = engine.rhythmTree();
    ASSERT_TRUE (rhythm.isValid());
    EXPECT_EQ (engine.countRhythmVoices(), 21);
    EXPECT_EQ (engine.storedRhythmSteps(), engine.steps());
    EXPECT_EQ (engine.getRhythmStepHitKind (2, 3), 1);
    EXPECT_EQ (engine.rhythmSequencer.voices[2].steps[3][V::trig].load(), 1);

    const auto name = openTransaction();
    EXPECT_EQ (name.actionId, "rhythm-edit");
    // Labels count steps from one, so step 3 is shown as "step 4".
    EXPECT_EQ (name.label, engine.getVoiceDisplayName (2) + " step 4");

    engine.undoManager.undo();
    EXPECT_FALSE (engine.rhythmTree().isValid()) << "one undo removes the node and the toggle";
    EXPECT_EQ (engine.countRhythmVoices(), 0);
    EXPECT_EQ (engine.getRhythmStepHitKind (2, 3), 0);
}

TEST_F (SelkorEngineStepEdits, VoicesAndStepsOutsideTheTableChangeTheTreeOnly)
{
    makeRhythm (16);
    // Watches voice 0, step 0 of the live table, which must not change when an index out of range
    // is used.
    const auto before = engine.rhythmSequencer.voices[0].steps[0][V::trig].load();

    // The state model takes no such voice or step: the transaction opens and nothing else moves.
    engine.toggleRhythmStep (21, 0);
    EXPECT_EQ (openTransaction().actionId, "rhythm-edit");
    engine.toggleRhythmStep (0, 128);

    EXPECT_EQ (engine.rhythmSequencer.voices[0].steps[0][V::trig].load(), before);

    // Step 15 is the last of the 16, and a second toggle takes the hit back to 0 in the live table
    // as well.
    engine.toggleRhythmStep (0, 15);
    EXPECT_EQ (engine.rhythmSequencer.voices[0].steps[15][V::trig].load(), 1);
    engine.toggleRhythmStep (0, 15);
    EXPECT_EQ (engine.rhythmSequencer.voices[0].steps[15][V::trig].load(), 0);
}

TEST_F (SelkorEngineStepEdits, TheConditionWriterKeepsItsRanges)
{
    makeRhythm (16);

    // B is limited to 8 and A to the range 1 to B, so 3:12 becomes 3:8, 0:4 becomes 1:4 and 6:4
    // becomes 4:4.
    struct Case { int ratA, ratB; bool ratNot; int storedA, storedB; bool storedNot; bool hasNot; };

    const Case cases[] {
        { 1, 1, true, 1, 1, false, false },    // no cycle: no negation stored
        { 3, 12, false, 3, 8, false, false },
        { 0, 4, false, 1, 4, false, false },
        { 6, 4, true, 4, 4, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ratA) + ":" + juce::String (c.ratB));
        engine.setRhythmTrigCondition (1, 2, 70, 3, c.ratA, c.ratB, c.ratNot);

        const auto stored = engine.getRhythmTrigCondition (1, 2);
        EXPECT_EQ (stored.prob, 70);
        EXPECT_EQ (stored.cnd, 3);
        EXPECT_EQ (stored.ratA, c.storedA);
        EXPECT_EQ (stored.ratB, c.storedB);
        EXPECT_EQ (stored.ratNot, c.storedNot);
        // The negation is stored as a property only when it is set; a 1:1 ratio drops it even when
        // it was asked for.
        EXPECT_EQ (getVoiceStep (getVoice (engine.rhythmTree(), 1), 2).hasProperty (ids::ratNot), c.hasNot);

        const auto& live = engine.rhythmSequencer.voices[1].steps[2];
        EXPECT_EQ (live[V::probability].load(), 70);
        EXPECT_EQ (live[V::condition].load(), 3);
        EXPECT_EQ (live[V::ratioA].load(), c.storedA);
        EXPECT_EQ (live[V::ratioB].load(), c.storedB);
        // The live table holds integers, so the flag appears there as 1 or 0.
        EXPECT_EQ (live[V::ratioNegated].load(), c.storedNot ? 1 : 0);
        EXPECT_EQ (openTransaction().actionId, "rhythm-trig-condition");
        EXPECT_EQ (openTransaction().label, engine.getVoiceDisplayName (1) + " step 3");
    }
}

// A probability of 100 is the default and is kept by leaving the property out. So 250 is first
// clamped to 100 and then removed, while -5 is stored as 0.
TEST_F (SelkorEngineStepEdits, TheMelodicConditionWriterClampsAndRemoves)
{
    struct Case { int prob; bool hasProb; int storedProb; };

    for (const auto& c : { Case { -5, true, 0 }, Case { 100, false, 100 }, Case { 250, false, 100 }, Case { 40, true, 40 } })
    {
        SCOPED_TRACE (c.prob);
        engine.setMelodicTrigCondition (2, c.prob, 0, 2, 3, false);

        const auto node = melodicStep (2);
        EXPECT_EQ (node.hasProperty (ids::prob), c.hasProb);
        EXPECT_EQ (engine.getMelodicTrigCondition (2).prob, c.storedProb);
        EXPECT_EQ ((int) node[ids::ratA], 2);
        EXPECT_EQ (openTransaction().actionId, "melodic-trig-condition");
        EXPECT_EQ (openTransaction().label, "step 3");
    }

    engine.undoManager.clearUndoHistory();
    // The pattern has 16 steps, so index 16 is the first one past its end.
    engine.setMelodicTrigCondition (16, 50, 0, 1, 1, false);
    EXPECT_FALSE (engine.undoManager.canUndo()) << "a step beyond the pattern opens nothing";
}

TEST_F (SelkorEngineStepEdits, MelodicMicroTimingIsClampedAndComparedFirst)
{
    struct Case { int value, stored; };

    // The range is not symmetric: 300 stops at 191 and -300 at -192.
    for (const auto& c : { Case { 300, 191 }, Case { -300, -192 }, Case { 12, 12 } })
    {
        engine.setMelodicStepMicro (1, c.value, 0);
        EXPECT_EQ (engine.getMelodicStepMicro (1, 0), c.stored) << c.value;
        EXPECT_EQ (openTransaction().actionId, "melodic-micro");
    }

    engine.undoManager.clearUndoHistory();
    // Lowered so that a refresh caused by the repeated value would show. Clearing at the end must
    // raise it again.
    engine.panelsRefreshPending().store (false);
    engine.setMelodicStepMicro (1, 12, 0);
    EXPECT_FALSE (engine.undoManager.canUndo()) << "the same value opens nothing";
    EXPECT_FALSE (engine.panelsRefreshPending().load());

    // Writes a second entry with another last argument, so the single clear below has to reset
    // both.
    engine.setMelodicStepMicro (0, -20, 1);
    EXPECT_EQ (engine.getMelodicStepMicro (0, 1), -20);

    engine.clearMelodicMicro();
    EXPECT_EQ (engine.getMelodicStepMicro (1, 0), 0);
    EXPECT_EQ (engine.getMelodicStepMicro (0, 1), 0);
    EXPECT_EQ (openTransaction().actionId, "melodic-micro-clear");
    EXPECT_TRUE (engine.panelsRefreshPending().load());
}

TEST_F (SelkorEngineStepEdits, CompareFirstCommandsOpenNothingWhenNothingChanges)
{
    makeRhythm (16);
    auto rhythm = engine.rhythmTree();
    // Prepared without undo, so any undoable action found below comes from the commands under
    // test.
    setStepHitKind (rhythm, 4, 2, 2, nullptr);

    engine.setRhythmStepHitKind (4, 2, 2);
    // Hit kind 2 already counts as a hit, so switching the trig on changes nothing.
    engine.setRhythmStepTrig (4, 2, true);
    EXPECT_FALSE (engine.undoManager.canUndo());

    // Opened by the caller to show that the writer neither starts nor names a transaction of its
    // own.
    engine.undoManager.beginAction ("test-edit", {});
    engine.setRhythmStepHitKind (4, 2, 5);
    EXPECT_EQ (engine.getRhythmStepHitKind (4, 2), 5);
    EXPECT_EQ (engine.rhythmSequencer.voices[4].steps[2][V::ratchet].load(), 1);
    EXPECT_EQ (openTransaction().actionId, "test-edit") << "the writer joins the caller's transaction";
}

TEST_F (SelkorEngineStepEdits, AGroupedEditTakesTheCommandsWrites)
{
    makeRhythm (16);

    {
        // The group lasts until the end of this block, and the undo comes after it. Without the
        // group, the two commands would open transactions under their own names.
        SelkorEngine::GestureUndoManager::GroupedEdit group (engine.undoManager, "group-edit", {});
        engine.toggleRhythmStep (0, 1);
        engine.setRhythmTrigCondition (0, 1, 50, 0, 1, 1, false);
        EXPECT_EQ (openTransaction().actionId, "group-edit");
    }

    // One undo takes back the toggle and the condition. A step with no stored condition reads
    // probability 100.
    engine.undoManager.undo();
    EXPECT_EQ (engine.getRhythmStepHitKind (0, 1), 0);
    EXPECT_EQ (engine.getRhythmTrigCondition (0, 1).prob, 100);
}

TEST_F (SelkorEngineStepEdits, SpiceCountsFivePerCentRoundedAwayFromZero)
{
    // Five per cent of 64 is 3.2, giving 3; of 50 it is 2.5, which rounds up to 3; of 16 it is
    // 0.8, giving 1. Without the many flag the count is 1 even for 64 steps.
    struct Case { int length; bool many; int count; };

    for (const auto& c : { Case { 16, true, 1 }, Case { 64, true, 3 }, Case { 50, true, 3 }, Case { 64, false, 1 },
                           Case { 20, true, 1 }, Case { 128, true, 6 } })
        EXPECT_EQ (SelkorEngine::spiceConditionCount (c.length, c.many), c.count) << c.length;

    // Runs the same counts through a real voice. The old node is removed first so that each case
    // starts at its own length with no conditions.
    for (const auto& c : { Case { 16, true, 1 }, Case { 64, true, 3 }, Case { 50, true, 3 } })
    {
        SCOPED_TRACE (c.length);
        auto state = engine.parameters.state;
        state.removeChild (state.getChildWithName (ids::rhythm), nullptr);
        makeRhythm (c.length);
        trigAll (5, c.length);

        engine.spiceRhythmVoice (5, true, Flavour::breathe);
        EXPECT_EQ (conditionedSteps (5, c.length), c.count);
        EXPECT_EQ (openTransaction().actionId, "rhythm-trig-spice");
    }
}

TEST_F (SelkorEngineStepEdits, AVoiceWhoseHitsAllCarryConditionsIsNotSpiced)
{
    makeRhythm (16);
    auto rhythm = engine.rhythmTree();

    // All three hits already have a probability of 60, which makes their conditions active, so no
    // hit is left for spice to use.
    for (int step : { 0, 5, 9 })
    {
        setStepTrig (rhythm, 3, step, true, nullptr);
        setStepProbability (rhythm, 3, step, 60, nullptr);
    }

    engine.spiceRhythmVoice (3, true, Flavour::breathe);
    // No candidates means that no transaction is opened and the three conditions stay.
    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_EQ (conditionedSteps (3, 16), 3);
}

TEST_F (SelkorEngineStepEdits, ABreatheSpiceSparesTheBackbonesBeats)
{
    makeRhythm (16);
    auto rhythm = engine.rhythmTree();
    // Note 36 is the bass drum in General MIDI and gives this voice the backbone role the test
    // relies on.
    setVoiceNote (rhythm, 6, 36, nullptr);
    trigAll (6, 16);

    // One round places few conditions and might miss the beats by luck, so it is repeated.
    // Clearing first keeps conditions from piling up until no free hit is left.
    for (int round = 0; round < 40; ++round)
    {
        engine.clearRhythmTrigConditions (6);
        engine.spiceRhythmVoice (6, false, Flavour::breathe);

        // Every fourth step of the 16 is a beat, and these must stay free of conditions.
        for (int beat : { 0, 4, 8, 12 })
            EXPECT_FALSE (engine.getRhythmTrigCondition (6, beat).isActive()) << beat;
    }

    engine.clearRhythmTrigConditions (6);
    EXPECT_EQ (conditionedSteps (6, 16), 0);
    EXPECT_EQ (openTransaction().actionId, "rhythm-trig-clear");
}

TEST_F (SelkorEngineStepEdits, NewSeedsAreWrittenWhenTheRootLacksThem)
{
    auto root = engine.parameters.state;
    // With the property gone, the reroll has to create it and not merely change an existing value.
    root.removeProperty (ids::trigSeed, nullptr);

    engine.rerollMelodicTrigs();
    EXPECT_TRUE (root.hasProperty (ids::trigSeed));
    const auto seed = (int) root[ids::trigSeed];
    // The seed lies between 1 and 2^30 - 1, so it is not zero and fits a signed int before it is
    // cast to unsigned.
    EXPECT_GE (seed, 1);
    EXPECT_LE (seed, 1073741823);
    EXPECT_EQ (engine.getTrigConditionSeed(), (std::uint32_t) seed);
    EXPECT_EQ (openTransaction().actionId, "melodic-trig-reroll");

    root.removeProperty (ids::seedB, nullptr);
    // True selects the B side and false the A side, and the transaction label names the side.
    engine.reseedMelodicDistribution (true);
    EXPECT_TRUE (root.hasProperty (ids::seedB));
    EXPECT_EQ (openTransaction().actionId, "melodic-reseed");
    EXPECT_EQ (openTransaction().label, "B");

    engine.reseedMelodicDistribution (false);
    EXPECT_TRUE (root.hasProperty (ids::seedA));
    EXPECT_EQ (openTransaction().label, "A");
}

TEST_F (SelkorEngineStepEdits, MelodicSpiceAndClearWriteThePatternSteps)
{
    // Confirms that the pattern starts without conditions, so the one counted later comes from the
    // spice.
    for (int step = 0; step < 16; ++step)
        ASSERT_FALSE (engine.getMelodicTrigCondition (step).isActive());

    engine.spiceMelodicPattern (false, Flavour::breathe);

    auto spiced = 0;

    for (int step = 0; step < 16; ++step)
        spiced += engine.getMelodicTrigCondition (step).isActive() ? 1 : 0;

    // Without the many flag, one step receives a condition.
    EXPECT_EQ (spiced, 1);
    EXPECT_EQ (openTransaction().actionId, "melodic-trig-spice");

    engine.clearMelodicTrigConditions();

    for (int step = 0; step < 16; ++step)
        EXPECT_FALSE (engine.getMelodicTrigCondition (step).isActive()) << step;

    EXPECT_EQ (openTransaction().actionId, "melodic-trig-clear");
}
