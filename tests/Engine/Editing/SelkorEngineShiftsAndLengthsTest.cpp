/*
 * Checks the commands that rotate patterns and the ones that change their length, for the melodic,
 * rhythm and chord parts. Most melodic and chord tests number the steps with a "key" property, so
 * the order after an edit shows where each step came from; rhythm tests use trigs for the same
 * purpose. Lengths can be set, doubled or halved directly, or dragged between a begin and an end
 * call, where each new length is built from the pattern saved at the start. The tests also check
 * the live step counts and that a whole drag is a single undo step.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/RhythmVoiceFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    struct SelkorEngineShiftsAndLengths : selkor::test::RhythmVoiceFixture
    {
        // The member is initialised after the base fixture, so the engine already exists. It
        // shares the engine's state, and edits through it are seen by the engine.
        juce::ValueTree root = engine.parameters.state;

        /** Gives a node count children of the type, each with "key" = first + its position. */
        static void fill (juce::ValueTree node, int count, int first, const juce::Identifier& type = ids::step)
        {
            node.removeAllChildren (nullptr);

            for (int i = 0; i < count; ++i)
                node.appendChild (juce::ValueTree (type, { { ids::key, first + i } }), nullptr);
        }

        // Lists the keys in child order. A step without a key would read as 0.
        static std::vector<int> keys (const juce::ValueTree& node)
        {
            std::vector<int> result;

            for (const auto& child : node)
                result.push_back ((int) child[ids::key]);

            return result;
        }

        juce::ValueTree side (bool anti) { return getOrCreateMelodicPattern (root, anti, nullptr); }

        // Keys from 100 upwards mark the anti pattern, so a step that ended up on the wrong side
        // would be recognisable.
        void melodicSides (int count)
        {
            fill (side (false), count, 0);
            fill (side (true), count, 100);
            engine.undoManager.clearUndoHistory();
        }

        bool trig (int voice, int step) { return getStepTrig (engine.rhythmTree(), voice, step); }

        void setTrig (int voice, int step)
        {
            auto rhythm = engine.rhythmTree();
            setStepTrig (rhythm, voice, step, true, nullptr);
        }
    };
}

TEST_F (SelkorEngineShiftsAndLengths, TheMelodicShiftRotatesThePatternAndItsLanesButNotTheAntiPattern)
{
    melodicSides (16);
    auto deviation = getOrCreateMelodicDeviationLane (root, LaneDefinitions::names()[2], nullptr);
    auto automation = getOrCreateAutomationLane (root, "automat5", nullptr);
    fill (deviation, 16, 0);
    fill (automation, 16, 50);
    // Taken before the shift, to show that the anti pattern is left where it was.
    const auto anti = keys (side (true));

    engine.shiftMelodic (1);
    EXPECT_EQ (engine.undoManager.lastActionId, "melodic-shift");
    // Shifting by +1 moves the last step to the front: 0..15 becomes 15, 0, 1 and so on. The
    // automation lane starts at 50, so its last key, 65, comes first.
    EXPECT_EQ (keys (side (false)).front(), 15);
    EXPECT_EQ (keys (side (false))[1], 0);
    EXPECT_EQ (keys (side (true)), anti);
    EXPECT_EQ (keys (deviation).front(), 15);
    EXPECT_EQ (keys (deviation)[1], 0);
    EXPECT_EQ (keys (automation).front(), 65);
    EXPECT_EQ (keys (automation)[1], 50);

    // On top of the earlier +1 this leaves a net shift of -1, so key 1 comes first, and key 51 in
    // the automation lane.
    engine.shiftMelodic (-2);
    EXPECT_EQ (keys (side (false)).front(), 1);
    EXPECT_EQ (keys (deviation).front(), 1);
    EXPECT_EQ (keys (automation).front(), 51);
}

TEST_F (SelkorEngineShiftsAndLengths, AHugeShiftCountIsTakenModuloTheStepCount)
{
    melodicSides (16);
    // 1000003 is 62500 * 16 + 3, so the result is a shift by 3, with 13, 14 and 15 in front.
    engine.shiftMelodic (1000003);

    auto expected = std::vector<int> { 13, 14, 15 };

    for (int i = 0; i < 13; ++i)
        expected.push_back (i);

    EXPECT_EQ (keys (side (false)), expected);

    // A few moves per node, not a million: the count was reduced first.
    EXPECT_LT (engine.undoManager.getNumActionsInCurrentTransaction(), 100000);

    // The negative count must reduce to -3 and exactly cancel the first shift.
    engine.shiftMelodic (-1000003);
    EXPECT_EQ (keys (side (false)).front(), 0);
}

TEST_F (SelkorEngineShiftsAndLengths, AVoiceRotatesWithinItsOwnLength)
{
    auto rhythm = makeRhythm (16);
    // Voice 2 plays 12 of its 16 steps, so step 11 is the last one that rotates and step 15 lies
    // outside the loop.
    setVoiceSteps (rhythm, 2, 12, nullptr);

    for (auto step : { 0, 11, 15 })
    {
        setTrig (2, step);
        setTrig (3, step);
    }

    engine.shiftRhythm (1, 2);
    EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-shift-voice");

    for (int step = 0; step < 16; ++step)
    {
        SCOPED_TRACE (step);
        // Step 0 moves to 1 and step 11 wraps round to 0, while step 15 stays because it is beyond
        // the voice's length.
        EXPECT_EQ (trig (2, step), step == 0 || step == 1 || step == 15);
        EXPECT_EQ (trig (3, step), step == 0 || step == 11 || step == 15) << "only the named voice moves";
    }

    // Voice -1 means every voice, each rotating within its own length. Voice 2 returns to 0 and
    // 11, whereas voice 3 wraps at 16: 0 goes to 15, 11 to 10 and 15 to 14.
    engine.shiftRhythm (-1, -1);
    EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-shift");
    EXPECT_TRUE (trig (2, 0) && trig (2, 11) && trig (2, 15));
    EXPECT_TRUE (trig (3, 10) && trig (3, 14) && trig (3, 15));
    EXPECT_FALSE (trig (3, 0));
}

TEST_F (SelkorEngineShiftsAndLengths, AChordShiftClearsAHoldLeftWithoutAChordBeforeIt)
{
    auto chord = getOrCreateChordPattern (root, nullptr);
    fill (chord, 4, 0);
    // Builds chord, hold, rest, hold. After a shift by one, the last hold lands on step 0 with no
    // chord before it and must be cleared, while the first hold still follows its chord.
    chord.getChild (0).setProperty (ids::mute, 0, nullptr);
    chord.getChild (1).setProperty (ids::hold, 1, nullptr);
    chord.getChild (2).setProperty (ids::mute, 1, nullptr);
    chord.getChild (3).setProperty (ids::hold, 1, nullptr);   // a loaded hold after a rest

    engine.shiftChord (1);
    EXPECT_EQ (engine.undoManager.lastActionId, "chord-shift");
    EXPECT_EQ (keys (chord), (std::vector<int> { 3, 0, 1, 2 }));
    EXPECT_FALSE (isChordHoldStep (chord, 0));
    EXPECT_TRUE (isChordHoldStep (chord, 2)) << "a hold after its chord stays";

    // One step has nothing to rotate: no transaction.
    fill (chord, 1, 0);
    const auto revision = engine.undoManager.editRevision.load();
    engine.shiftChord (1);
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
}

// -1 doubles, -2 halves and a positive count sets the length outright. Results stay within 1 to
// 128: 100 doubled stops at 128, 9 halved rounds down to 4, and 1 halved stays 1.
TEST_F (SelkorEngineShiftsAndLengths, MelodicLengthsDoubleHalveAndSet)
{
    struct Case { int steps, count, expected; };

    for (auto c : { Case { 12, -1, 24 }, Case { 100, -1, 128 }, Case { 1, -2, 1 }, Case { 9, -2, 4 }, Case { 10, 3, 3 },
                    Case { 5, 200, 128 } })
    {
        SCOPED_TRACE (juce::String (c.steps) + " " + juce::String (c.count));
        melodicSides (c.steps);
        engine.setMelodicLength (c.count);

        for (auto anti : { false, true })
        {
            const auto stored = keys (side (anti));
            ASSERT_EQ ((int) stored.size(), c.expected);

            // The line repeats: each new step copies the step a whole length before it.
            for (int i = 0; i < c.expected; ++i)
                EXPECT_EQ (stored[(size_t) i], (anti ? 100 : 0) + i % c.steps);
        }

        // The length the sequencer plays with must follow the stored one.
        EXPECT_EQ (engine.melodicSequencer.patternStepCount.load(), c.expected);
    }
}

TEST_F (SelkorEngineShiftsAndLengths, MelodicLengthZeroKeepsEachLine)
{
    // The two sides get different lengths on purpose. Zero must not level them, and doubling works
    // from each side's own length.
    fill (side (false), 12, 0);
    fill (side (true), 8, 100);
    engine.setMelodicLength (0);
    EXPECT_EQ (side (false).getNumChildren(), 12);
    EXPECT_EQ (side (true).getNumChildren(), 8);
    EXPECT_TRUE (engine.scaleSequencerLength ("melodic", true));
    EXPECT_EQ (side (false).getNumChildren(), 24);
    EXPECT_EQ (side (true).getNumChildren(), 16);
}

TEST_F (SelkorEngineShiftsAndLengths, RhythmLengthsDoubleAndHalveWithinLimits)
{
    struct Case { int steps; bool doubleLength; int expected; };

    for (auto c : { Case { 70, true, 128 }, Case { 3, false, 1 }, Case { 16, true, 32 }, Case { 16, false, 8 } })
    {
        SCOPED_TRACE (c.steps);
        // Removes the node so that makeRhythm builds the next case at its own length.
        root.removeChild (root.getChildWithName (ids::rhythm), nullptr);
        makeRhythm (c.steps);
        setTrig (4, 0);
        EXPECT_TRUE (engine.scaleSequencerLength ("rhythm", c.doubleLength));
        EXPECT_EQ (getPatternSteps (engine.rhythmTree()), c.expected);
        // The length is kept as a pattern value and as the steps stored in each voice, so both are
        // checked, followed by the live copy.
        EXPECT_EQ (countVoiceSteps (getVoice (engine.rhythmTree(), 4)), c.expected);
        EXPECT_EQ (engine.rhythmSequencer.patternLength.load(), c.expected);

        // The first repeated step is the one at the old length, for example step 70 when 70 grows
        // to 128.
        if (c.doubleLength && c.expected > c.steps)
        {
            EXPECT_TRUE (trig (4, c.steps)) << "doubling repeats the pattern";
        }
    }

    // An unknown part name is refused with false.
    EXPECT_FALSE (engine.scaleSequencerLength ("drums", true));
}

TEST_F (SelkorEngineShiftsAndLengths, ARhythmDragIsOneUndoStepBuiltFromTheSavedPattern)
{
    makeRhythm (16);
    setTrig (1, 0);
    setTrig (1, 2);

    // Begin saves the pattern. Both apply calls start from that 16-step copy, so the 20-step
    // result repeats steps 0 to 3 whatever the passing length of 40 did.
    engine.beginRhythmLengthDrag();
    engine.applyRhythmLengthDrag (40);
    EXPECT_EQ (getPatternSteps (engine.rhythmTree()), 40);
    engine.applyRhythmLengthDrag (20);
    engine.endRhythmLengthDrag();

    EXPECT_EQ (getPatternSteps (engine.rhythmTree()), 20);

    for (int step = 16; step < 20; ++step)
        EXPECT_EQ (trig (1, step), trig (1, step - 16)) << step;

    // The two apply calls and the end form one transaction, so a single undo brings back 16 steps
    // with their trigs.
    engine.undoManager.undo();
    EXPECT_EQ (getPatternSteps (engine.rhythmTree()), 16);
    EXPECT_EQ (countVoiceSteps (getVoice (engine.rhythmTree(), 1)), 16);
    EXPECT_TRUE (trig (1, 2));
}

TEST_F (SelkorEngineShiftsAndLengths, AMelodicDragRebuildsFromItsCopiesAndUndoesAsOne)
{
    melodicSides (16);
    engine.beginMelodicLengthDrag();
    // Shrinking to 8 drops steps 8 to 15 from the tree. At 20, step 10 is present again and step
    // 17 repeats key 1, since 17 - 16 = 1.
    engine.applyMelodicLengthDrag (8);
    engine.applyMelodicLengthDrag (20);
    engine.endMelodicLengthDrag();

    const auto stored = keys (side (false));
    ASSERT_EQ (stored.size(), 20u);
    EXPECT_EQ (stored[10], 10) << "the steps a shorter passing length removed come back from the copy";
    EXPECT_EQ (stored[17], 1);

    engine.undoManager.undo();
    EXPECT_EQ (side (false).getNumChildren(), 16);
    EXPECT_EQ (side (true).getNumChildren(), 16);
}

TEST_F (SelkorEngineShiftsAndLengths, ApplyWithoutBeginDoesNothing)
{
    makeRhythm (16);
    melodicSides (16);
    // A deep copy, since another handle to the same node would change along with it. The revision
    // counter additionally shows that no edit was recorded.
    const auto before = root.createCopy();
    const auto revision = engine.undoManager.editRevision.load();

    engine.applyRhythmLengthDrag (40);
    engine.applyMelodicLengthDrag (40);
    engine.applyChordLengthDrag (40);

    EXPECT_TRUE (root.isEquivalentTo (before));
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
}

TEST_F (SelkorEngineShiftsAndLengths, SettingTheChordLengthCreatesAMissingChordPart)
{
    // Starts without a chord node, so setting the length has to create it. The new steps are
    // muted, so the part begins as rests.
    root.removeChild (root.getChildWithName (ids::chord), nullptr);
    engine.setChordLength (4);

    const auto chord = getChordPattern (root);
    ASSERT_EQ (chord.getNumChildren(), 4);
    EXPECT_EQ ((int) chord[ids::steps], 4);

    for (const auto& step : chord)
        EXPECT_EQ ((int) step[ids::mute], 1);

    EXPECT_EQ (engine.chordSequencer.stepCount.load(), 4);
    EXPECT_TRUE (engine.scaleSequencerLength ("chord", true));
    EXPECT_EQ (countChordSteps (root), 8);
    EXPECT_TRUE (engine.scaleSequencerLength ("chord", false));
    EXPECT_EQ (countChordSteps (root), 4);
}
