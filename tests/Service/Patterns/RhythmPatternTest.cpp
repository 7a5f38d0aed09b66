/*
 * Exercises the rhythm pattern tree: bringing it to a wanted number of voices and steps, changing
 * its step count, and ordering its voices for display. Input trees come from makeVoice and
 * makeStep, are changed by the normalise wrapper or the resize and move calls, and are read back
 * through getVoice and getVoiceStep. Where a call must change nothing, the tests compare XML text
 * taken before and after it or count the undo actions. The last test normalises equal trees with
 * and without an undo manager, and has to reseed the thread's random generator before both runs.
 */
#include "Service/Patterns/RhythmPattern.h"
#include "Support/GoldenTree.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    // A voice's lane nodes are named after these entries with "deviation:" in front. The wrapper
    // below passes 4 as their count, so the two must change together.
    const char* const laneNames[] { "trigger", "accent", "ratchet", "humanize" };

    // Gives voice i the note 36 + i, so voice 0 has 36 and voice 20 has 56. A wrong pairing of
    // voice and note then shows up as a wrong number.
    std::array<int, 21> kitNotes()
    {
        std::array<int, 21> notes {};

        for (int i = 0; i < 21; ++i)
            notes[(size_t) i] = 36 + i;

        return notes;
    }

    // Leaving out the undo manager takes the path that writes outside undo. The note table is a
    // local, so its pointer is good only while this call runs.
    void normalise (juce::ValueTree& pattern, int voices, int steps, juce::UndoManager* undoManager = nullptr)
    {
        const auto notes = kitNotes();
        normaliseRhythmPattern (pattern, voices, steps, notes.data(), undoManager, laneNames, 4,
                                defaultRhythmKit().data());
    }

    juce::ValueTree makeStep (std::initializer_list<juce::NamedValueSet::NamedValue> properties)
    {
        return juce::ValueTree (ids::step, properties);
    }

    /** A voice with the given steps in its "pattern", each marked with "note" = its position. */
    juce::ValueTree makeVoice (int index, int steps)
    {
        // The voice has an index but no order, note or instrument, so normalising has to fill
        // those in, and getVoiceOrder falls back to its default.
        juce::ValueTree voice (ids::voice, { { ids::index, index } });
        juce::ValueTree stepList (ids::pattern);

        for (int n = 0; n < steps; ++n)
            stepList.appendChild (makeStep ({ { ids::note, n } }), nullptr);

        voice.appendChild (stepList, nullptr);
        return voice;
    }

    // Keeps the stored order of the properties, so comparing two results also catches properties
    // that were added in a different sequence.
    std::vector<juce::String> propertyNames (const juce::ValueTree& node)
    {
        std::vector<juce::String> names;

        for (int i = 0; i < node.getNumProperties(); ++i)
            names.push_back (node.getPropertyName (i).toString());

        return names;
    }
}

TEST (RhythmPattern, NormalisingAnEmptyPatternBuildsTheDefaultKit)
{
    juce::ValueTree pattern (ids::rhythm);
    normalise (pattern, 21, 16);

    EXPECT_EQ ((int) pattern[ids::steps], 16);
    EXPECT_TRUE (pattern.hasProperty (ids::name));
    ASSERT_EQ (countVoices (pattern), 21);
    EXPECT_TRUE (rhythmPatternHasShape (pattern, 21, 16));

    // The order counts here, because the vectors are compared entry by entry.
    const std::vector<juce::String> plainStep { "trig", "accent", "ratchet", "humanize" };

    for (int i = 0; i < 21; ++i)
    {
        SCOPED_TRACE (i);
        const auto voice = pattern.getChild (i);
        EXPECT_EQ (getVoice (pattern, i), voice);
        EXPECT_EQ ((int) voice[ids::index], i);
        EXPECT_EQ ((int) voice[ids::order], i);
        EXPECT_EQ ((int) voice[ids::note], 36 + i);
        ASSERT_EQ (countVoiceSteps (voice), 16);

        for (int n = 0; n < 16; ++n)
        {
            const auto step = getVoiceStep (voice, n);
            EXPECT_EQ (propertyNames (step), plainStep);

            // The kind is checked as well as the value, since an empty or text property would also
            // turn into 0 when cast to int.
            for (int p = 0; p < step.getNumProperties(); ++p)
                EXPECT_TRUE (step[step.getPropertyName (p)].isInt() && (int) step[step.getPropertyName (p)] == 0);
        }

        for (auto* lane : laneNames)
            EXPECT_EQ (voice.getChildWithName (juce::String ("deviation:") + lane).getNumChildren(), 64) << lane;

        // The kit names 17 instruments, so voices 17 to 20 are the spare ones. They start hidden
        // and are labelled from 1: voice 17 gives 17 - 16, so "AUX1", and voice 20 gives "AUX4".
        const auto aux = i >= 17;
        EXPECT_EQ (voice[ids::instrument].toString(), juce::String (defaultRhythmKit()[(size_t) i]));
        EXPECT_EQ (readFlagProperty (voice, ids::hidden), aux);
        EXPECT_EQ (voice[ids::label].toString(), aux ? "AUX" + juce::String (i - 16) : juce::String());
    }
}

TEST (RhythmPattern, NormalisingTwiceChangesNothing)
{
    juce::ValueTree pattern (ids::rhythm);
    normalise (pattern, 21, 16);
    const auto before = pattern.toXmlString();

    juce::UndoManager undoManager;
    undoManager.beginNewTransaction();
    normalise (pattern, 21, 16, &undoManager);

    // Equal content is not enough: rewriting the same values through undo could still leave the
    // user an undo step that does nothing, so no action may be recorded.
    EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 0);
    EXPECT_EQ (pattern.toXmlString(), before);
}

TEST (RhythmPattern, NormalisingUpgradesOlderPatterns)
{
    juce::ValueTree pattern (ids::rhythm);

    // Four voices more than the 21 asked for below, so numbers 21 to 24 have to be removed.
    for (int i = 0; i < 25; ++i)
        pattern.appendChild (makeVoice (i, 16), nullptr);

    // Without an index this voice can't be matched to a number. It must survive the removal of
    // surplus voices and is not counted as one of the 21.
    juce::ValueTree voiceWithoutIndex (ids::voice);
    pattern.appendChild (voiceWithoutIndex, nullptr);

    // Voice 0 keeps its two steps and gets two loose ones after them.
    auto voice0 = pattern.getChild (0);
    getVoicePattern (voice0).removeAllChildren (nullptr);
    getVoicePattern (voice0).appendChild (makeStep ({ { ids::note, 100 } }), nullptr);
    // Holds a single hit number and no trig, which is the form that normalising splits into
    // separate flags.
    getVoicePattern (voice0).appendChild (makeStep ({ { ids::hit, 5 } }), nullptr);
    // Has both trig and hit. The trig marks it as already split, so its hit number must be left as
    // it is.
    voice0.appendChild (makeStep ({ { ids::note, 101 }, { ids::trig, 1 }, { ids::hit, 2 } }), nullptr);
    voice0.appendChild (makeStep ({ { ids::note, 102 } }), nullptr);
    // This value and the next two differ from what voice 0 would be given by default, "BD", 0 and
    // 36, so overwriting one of them would show.
    voice0.setProperty (ids::instrument, "ZZ", nullptr);
    voice0.setProperty (ids::order, 7, nullptr);
    voice0.setProperty (ids::note, 3, nullptr);

    normalise (pattern, 21, 6);

    // 25 numbered voices and one without a number make 26; removing the four surplus ones leaves
    // 22.
    EXPECT_EQ (countVoices (pattern), 22);
    EXPECT_TRUE (pattern.indexOf (voiceWithoutIndex) >= 0);

    for (int i = 21; i < 25; ++i)
        EXPECT_FALSE (getVoice (pattern, i).isValid()) << i;

    // Two steps of its own, two loose ones moved in after them, and two new plain ones make the 6
    // asked for.
    ASSERT_EQ (countVoiceSteps (voice0), 6);
    EXPECT_EQ (voice0.getChildWithName (ids::step).isValid(), false);
    EXPECT_EQ ((int) getVoiceStep (voice0, 0)[ids::note], 100);
    EXPECT_EQ ((int) getVoiceStep (voice0, 2)[ids::note], 101);
    EXPECT_EQ ((int) getVoiceStep (voice0, 3)[ids::note], 102);
    EXPECT_FALSE (getVoiceStep (voice0, 4).hasProperty (ids::note));

    const auto converted = getVoiceStep (voice0, 1);
    // Hit 5 becomes trig and ratchet without accent, and the hit number itself is removed so that
    // the two forms can't disagree.
    EXPECT_EQ ((int) converted[ids::trig], 1);
    EXPECT_EQ ((int) converted[ids::accent], 0);
    EXPECT_EQ ((int) converted[ids::ratchet], 1);
    EXPECT_EQ ((int) converted[ids::humanize], 0);
    EXPECT_FALSE (converted.hasProperty (ids::hit));

    const auto withTrig = getVoiceStep (voice0, 2);
    // Hit 2 would have meant an accent, but it is not converted here. The missing accent is filled
    // with 0 instead.
    EXPECT_EQ ((int) withTrig[ids::hit], 2);
    EXPECT_EQ ((int) withTrig[ids::accent], 0);

    // What was there stays.
    EXPECT_EQ (voice0[ids::instrument].toString(), "ZZ");
    // The hidden flag comes with an instrument taken from the kit, and this voice already had its
    // own.
    EXPECT_FALSE (voice0.hasProperty (ids::hidden));
    EXPECT_EQ ((int) voice0[ids::order], 7);
    EXPECT_EQ ((int) voice0[ids::note], 3);

    // A voice that got its instrument from the kit is not given an AUX label unless it is empty.
    EXPECT_EQ (getVoice (pattern, 1)[ids::instrument].toString(), "SD");
    EXPECT_EQ (getVoice (pattern, 17)[ids::label].toString(), "AUX1");
}

TEST (RhythmPattern, ANonVoiceChildCarryingAnIndexStaysAndAVoiceIsAppended)
{
    juce::ValueTree pattern (ids::rhythm);
    // Shares index 0 with the voice that is wanted but has another type, which separates lookup by
    // index from lookup by type.
    juce::ValueTree impostor ("other", { { ids::index, 0 } });
    pattern.appendChild (impostor, nullptr);

    normalise (pattern, 1, 4);

    ASSERT_EQ (pattern.getNumChildren(), 2);
    EXPECT_EQ (pattern.getChild (0), impostor);
    // getVoice goes by index alone and returns the first match, so it finds this node and not the
    // new voice. That is why the voice is read below by its child position.
    EXPECT_EQ (getVoice (pattern, 0), impostor);

    const auto voice = pattern.getChild (1);
    EXPECT_TRUE (voice.hasType (ids::voice));
    EXPECT_EQ ((int) voice[ids::index], 0);
    EXPECT_EQ (countVoiceSteps (voice), 4);
}

TEST (RhythmPattern, NormalisingRefusesBadCountsAndHoldsLongOnes)
{
    const auto notes = kitNotes();
    struct Case { int voices, steps; const int* notes; };

    // Zero or negative counts and a missing note table each refuse the whole call. The voice with
    // 3 steps is there so that partly done work, such as resizing or adding lanes, would change
    // the XML.
    for (auto c : { Case { 0, 16, notes.data() }, Case { -1, 16, notes.data() }, Case { 21, 0, notes.data() },
                    Case { 21, -4, notes.data() }, Case { 21, 16, nullptr } })
    {
        SCOPED_TRACE (juce::String (c.voices) + " voices, " + juce::String (c.steps) + " steps");
        juce::ValueTree pattern (ids::rhythm);
        pattern.appendChild (makeVoice (0, 3), nullptr);
        const auto before = pattern.toXmlString();

        normaliseRhythmPattern (pattern, c.voices, c.steps, c.notes, nullptr, laneNames, 4, nullptr);
        EXPECT_EQ (pattern.toXmlString(), before);
    }

    juce::ValueTree pattern (ids::rhythm);
    // A count that is too long is cut to 128 rather than refused, and the stored steps property
    // must agree with the real length of the voices.
    normalise (pattern, 2, 100000);

    EXPECT_EQ ((int) pattern[ids::steps], 128);
    EXPECT_EQ (countVoiceSteps (getVoice (pattern, 0)), 128);
    EXPECT_EQ (countVoiceSteps (getVoice (pattern, 1)), 128);
}

TEST (RhythmPattern, WithoutAnInstrumentListVoicesAreNotHidden)
{
    const auto notes = kitNotes();
    juce::ValueTree pattern (ids::rhythm);
    normaliseRhythmPattern (pattern, 2, 4, notes.data(), nullptr, nullptr, 0, nullptr);

    const auto voice = getVoice (pattern, 1);
    EXPECT_EQ (voice[ids::instrument].toString(), "");
    EXPECT_FALSE (voice.hasProperty (ids::hidden));
    EXPECT_FALSE (voice.hasProperty (ids::label));
    // The single child is the step list: with no lane names given, no deviation nodes are added.
    EXPECT_EQ (voice.getNumChildren(), 1);
}

TEST (RhythmPattern, ShapeNeedsStepsEveryVoiceLengthAndTheVoiceCount)
{
    juce::ValueTree pattern (ids::rhythm, { { ids::steps, 4 } });
    pattern.appendChild (makeVoice (0, 4), nullptr);
    // Number 5 leaves a gap after 0. The shape depends on how many voices there are, not on their
    // numbers.
    pattern.appendChild (makeVoice (5, 4), nullptr);

    EXPECT_TRUE (rhythmPatternHasShape (pattern, 2, 4));
    EXPECT_FALSE (rhythmPatternHasShape (pattern, 3, 4));
    EXPECT_FALSE (rhythmPatternHasShape (pattern, 2, 5));

    // The steps property still says 4 and the voice count is still 2, so just the length of the
    // second voice can make the check fail.
    getVoicePattern (pattern.getChild (1)).removeChild (0, nullptr);
    EXPECT_FALSE (rhythmPatternHasShape (pattern, 2, 4));
}

TEST (RhythmPattern, StepsAreFoundByPositionAmongStepChildrenOnly)
{
    auto voice = makeVoice (0, 3);
    // Put between step 0 and step 1, so from here on a step's position differs from its child
    // index: step 1 is child 2.
    getVoicePattern (voice).addChild (juce::ValueTree ("marker"), 1, nullptr);

    EXPECT_EQ (countVoiceSteps (voice), 3);
    EXPECT_EQ ((int) getVoiceStep (voice, 1)[ids::note], 1);
    EXPECT_EQ ((int) getVoiceStep (voice, 2)[ids::note], 2);
    EXPECT_FALSE (getVoiceStep (voice, 3).isValid());
    EXPECT_FALSE (getVoiceStep (voice, -1).isValid());
    // A voice with no step list at all gives an invalid step, just like a position outside the
    // list.
    EXPECT_FALSE (getVoiceStep (juce::ValueTree (ids::voice), 0).isValid());

    // Shrinking removes only steps, from the end.
    resizeVoiceSteps (voice, 1, nullptr);
    // Step 0 and the marker remain. Cutting by child index would have removed the marker and kept
    // too few or the wrong nodes.
    EXPECT_EQ (getVoicePattern (voice).getNumChildren(), 2);
    EXPECT_TRUE (getVoicePattern (voice).getChild (1).hasType ("marker"));
}

TEST (RhythmPattern, StepCountChangesClampAndRefuseNonPositiveCounts)
{
    juce::ValueTree pattern (ids::rhythm, { { ids::steps, 4 } });
    pattern.appendChild (makeVoice (0, 4), nullptr);
    const auto before = pattern.toXmlString();

    // Refused, not raised to 1. resizeVoiceSteps further down differs: it turns 0 into one step.
    setPatternStepCount (pattern, 0, nullptr);
    setPatternStepCount (pattern, -3, nullptr);
    EXPECT_EQ (pattern.toXmlString(), before);

    setPatternStepCount (pattern, 6, nullptr);
    EXPECT_EQ ((int) pattern[ids::steps], 6);
    EXPECT_EQ (countVoiceSteps (pattern.getChild (0)), 6);
    EXPECT_EQ ((int) getVoiceStep (pattern.getChild (0), 3)[ids::note], 3);
    // Without a source to copy from, added steps are plain ones and carry no note.
    EXPECT_FALSE (getVoiceStep (pattern.getChild (0), 5).hasProperty (ids::note));

    setPatternStepCount (pattern, 500, nullptr);
    EXPECT_EQ ((int) pattern[ids::steps], 128);
    EXPECT_EQ (countVoiceSteps (pattern.getChild (0)), 128);

    auto voice = pattern.getChild (0);
    resizeVoiceSteps (voice, 0, nullptr);
    EXPECT_EQ (countVoiceSteps (voice), 1);
}

TEST (RhythmPattern, LengtheningFromASourceRepeatsItsStepsCyclically)
{
    juce::ValueTree pattern (ids::rhythm, { { ids::steps, 16 } });
    pattern.appendChild (makeVoice (0, 16), nullptr);
    pattern.appendChild (makeVoice (1, 16), nullptr);

    // The source pairs by position: its second child has no steps.
    auto source = pattern.createCopy();
    // createCopy makes separate nodes, so emptying this voice leaves the pattern's own voice 1
    // with its 16 steps.
    source.getChild (1).removeAllChildren (nullptr);

    resizePatternStepsFrom (pattern, 24, source, nullptr);

    EXPECT_EQ ((int) pattern[ids::steps], 24);
    const auto voice0 = pattern.getChild (0);
    const auto voice1 = pattern.getChild (1);
    ASSERT_EQ (countVoiceSteps (voice0), 24);
    ASSERT_EQ (countVoiceSteps (voice1), 24);

    for (int k = 0; k < 8; ++k)
    {
        // A new step n takes source step n mod 16, so step 19 gets a copy of step 3 and its note
        // 3.
        EXPECT_EQ ((int) getVoiceStep (voice0, 16 + k)[ids::note], k);
        // With nothing to copy, the step is a plain one with its four default properties: trig,
        // accent, ratchet and humanize.
        EXPECT_EQ (getVoiceStep (voice1, 16 + k).getNumProperties(), 4);
        EXPECT_FALSE (getVoiceStep (voice1, 16 + k).hasProperty (ids::note));
    }

    // The copies are copies, not the source's own nodes.
    EXPECT_NE (getVoiceStep (voice0, 16), getVoiceStep (source.getChild (0), 0));

    const auto before = pattern.toXmlString();
    resizePatternStepsFrom (pattern, 0, source, nullptr);
    EXPECT_EQ (pattern.toXmlString(), before);

    resizePatternStepsFrom (pattern, 3, source, nullptr);
    EXPECT_EQ (countVoiceSteps (voice0), 3);
}

TEST (RhythmPattern, DisplayOrderIsAStableSortByOrder)
{
    juce::ValueTree pattern (ids::rhythm);

    for (auto [index, order] : std::initializer_list<std::pair<int, int>> { { 0, 2 }, { 1, 0 }, { 2, 2 }, { 3, -1 }, { 4, 1 } })
    {
        auto voice = makeVoice (index, 0);
        voice.setProperty (ids::order, order, nullptr);
        pattern.appendChild (voice, nullptr);
    }

    pattern.appendChild (juce::ValueTree (ids::voice), nullptr);                    // no index: left out
    pattern.appendChild (juce::ValueTree (ids::voice, { { ids::index, -2 } }), nullptr);  // negative: left out
    pattern.appendChild (makeVoice (5, 0), nullptr);                               // order defaults to 5

    // Sorted by order: voice 3 (-1), 1 (0), 4 (1), then 0 and 2, which share order 2 and keep
    // their child order, and last voice 5.
    EXPECT_EQ (voicesInDisplayOrder (pattern, -1), (std::vector<int> { 3, 1, 4, 0, 2, 5 }));
    EXPECT_EQ (voicesInDisplayOrder (pattern, 4), (std::vector<int> { 3, 1, 0, 2, 5 }));
    // A voice without an order property falls back to its own number, and so does number 17, which
    // is not in the pattern at all.
    EXPECT_EQ (getVoiceOrder (pattern, 5), 5);
    EXPECT_EQ (getVoiceOrder (pattern, 17), 17);
}

TEST (RhythmPattern, MovingAVoiceRenumbersTheDisplayOrder)
{
    juce::ValueTree pattern (ids::rhythm);

    for (int i = 0; i < 4; ++i)
        pattern.appendChild (makeVoice (i, 0), nullptr);

    juce::UndoManager undoManager;
    undoManager.beginNewTransaction();
    // Voice 2 is already at position 2 and voice 9 does not exist, so neither move may record an
    // undo action.
    moveVoiceInDisplayOrder (pattern, 2, 2, -1, &undoManager);
    moveVoiceInDisplayOrder (pattern, 9, 0, -1, &undoManager);
    EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 0);

    // The target position is cut to the valid range: 99 becomes the last place, and -5 below
    // becomes the first.
    moveVoiceInDisplayOrder (pattern, 0, 99, -1, &undoManager);
    EXPECT_EQ (voicesInDisplayOrder (pattern, -1), (std::vector<int> { 1, 2, 3, 0 }));

    moveVoiceInDisplayOrder (pattern, 0, -5, -1, &undoManager);
    EXPECT_EQ (voicesInDisplayOrder (pattern, -1), (std::vector<int> { 0, 1, 2, 3 }));

    // The excluded voice is numbered after all the others.
    moveVoiceInDisplayOrder (pattern, 3, 0, 1, &undoManager);
    // Among the voices left when 1 is excluded, 3 moves to the front, giving 3, 0, 2 with orders 0
    // to 2. Voice 1 then gets the next number, 3.
    EXPECT_EQ (voicesInDisplayOrder (pattern, -1), (std::vector<int> { 3, 0, 2, 1 }));
    EXPECT_EQ (getVoiceOrder (pattern, 1), 3);
}

TEST (RhythmPattern, DefaultKitNamesTheFirstSeventeenVoices)
{
    const auto& kit = defaultRhythmKit();
    EXPECT_STREQ (kit[0], "BD");
    EXPECT_STREQ (kit[10], "CB");
    EXPECT_STREQ (kit[16], "EK");

    for (size_t i = 17; i < kit.size(); ++i)
        EXPECT_STREQ (kit[i], "");

    // A second call returns the same object, so a reference or the pointer from data() still
    // refers to the table in use.
    EXPECT_EQ (&defaultRhythmKit(), &kit);
}

namespace
{
    struct NormaliseDifferentialCase
    {
        const char* name;
        int steps;
        // A function and not a tree, because copies of a ValueTree share their nodes. Both runs
        // need a tree of their own, or the second would start from the first one's result.
        std::function<juce::ValueTree()> makePattern;
    };

    /** A voice that has its note and instrument but neither steps nor deviation lanes. */
    juce::ValueTree voiceWithoutChildren (int index)
    {
        return juce::ValueTree (ids::voice, { { ids::index, index }, { ids::note, 40 + index }, { ids::instrument, "BD" } });
    }
}

// Outside undo, new step lists and deviation lanes are built off the tree and copied whole;
// through undo they are written as they always were. Both give the same tree: the same nodes
// in the same places, properties in the same order with the same kinds, and the same seeds
// drawn in the same order.
TEST (RhythmPattern, NormalisingOutsideUndoWritesWhatNormalisingThroughUndoWrites)
{
    const std::vector<NormaliseDifferentialCase> cases {
        { "an empty node at 128 steps", 128, [] { return juce::ValueTree (ids::rhythm); } },
        { "an empty node at 64 steps", 64, [] { return juce::ValueTree (ids::rhythm); } },
        { "an empty node at 16 steps", 16, [] { return juce::ValueTree (ids::rhythm); } },
        { "voices without steps or lanes", 64, []
          {
              juce::ValueTree pattern (ids::rhythm, { { ids::steps, 64 } });

              for (int voice = 0; voice < 21; ++voice)
                  pattern.appendChild (voiceWithoutChildren (voice), nullptr);

              return pattern;
          } },
        { "loose steps, a seeded lane, another child first", 16, []
          {
              // Mixes what can disturb placing and copying: a foreign child ahead of the rest, a
              // loose step with a hit number, and a lane that has a seed but no values. Voice 1
              // has 20 steps and must be cut to 16.
              juce::ValueTree pattern (ids::rhythm);
              auto voice = voiceWithoutChildren (0);
              voice.appendChild (juce::ValueTree ("routing"), nullptr);
              voice.appendChild (makeStep ({ { ids::hit, 2 } }), nullptr);
              voice.appendChild (juce::ValueTree ("deviation:accent", { { ids::seed, 12345 }, { ids::iterations, 2 } }), nullptr);
              pattern.appendChild (voice, nullptr);
              pattern.appendChild (makeVoice (1, 20), nullptr);
              return pattern;
          } },
        { "a lane with seed 0 and a short step list", 128, []
          {
              // A lone voice 3 with 5 of the 128 steps, so its list is extended while the other
              // voices are built whole. Its trigger lane exists already but holds seed 0.
              juce::ValueTree pattern (ids::rhythm);
              auto voice = makeVoice (3, 5);
              voice.appendChild (juce::ValueTree ("deviation:trigger", { { ids::seed, 0 } }), nullptr);
              pattern.appendChild (voice, nullptr);
              return pattern;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto throughUndo = c.makePattern();
        auto outsideUndo = c.makePattern();

        juce::UndoManager undoManager;
        selkor::seedThreadRandom (31);
        normalise (throughUndo, 21, c.steps, &undoManager);
        // Seeding again restarts the random sequence. Without it the second run would carry on
        // where the first stopped and draw other lane seeds.
        selkor::seedThreadRandom (31);
        normalise (outsideUndo, 21, c.steps);

        // XML writes properties as text, so the number 1 and the text "1" look alike there. The
        // canonical form is compared as well as the XML.
        EXPECT_EQ (selkor::test::canonicalTree (outsideUndo), selkor::test::canonicalTree (throughUndo));
        EXPECT_EQ (outsideUndo.toXmlString(), throughUndo.toXmlString());
    }
}
