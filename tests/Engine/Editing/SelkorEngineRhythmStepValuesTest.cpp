/*
 * Checks the writers that set single values on one rhythm step: note, length, velocity, micro
 * timing, origin, flags, chord, intervals and deviation. A written value lands in the state tree,
 * and for many of them the tests also read the atomics that the sequencer plays from, so the two
 * copies must agree. Values are clamped before they are stored. Writing what the step already
 * holds must leave the undo history empty, which is why several tests clear the history halfway
 * and repeat a write.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Support/RhythmVoiceFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;
    using V = RhythmVoiceRecord;

    struct SelkorEngineRhythmStepValues : selkor::test::RhythmVoiceFixture
    {
        // Reads the raw node, past the engine's getters, to see exactly which text or property was
        // stored.
        juce::ValueTree stepNode (int voice, int step) { return getVoiceStep (getVoice (engine.rhythmTree(), voice), step); }
    };
}

TEST_F (SelkorEngineRhythmStepValues, ValuesAreClampedAndTheStoredValueWritesNothing)
{
    makeRhythm (16);

    struct Case { const char* what; int value, stored, live; };

    // The range for a note is -1 to 127, so 200 becomes 127 and -7 becomes -1. The stored and the
    // live value are checked separately.
    const Case notes[] { { "note", 200, 127, 127 }, { "note", -7, -1, -1 }, { "note", 60, 60, 60 } };

    for (const auto& c : notes)
    {
        engine.setRhythmStepNote (2, 5, c.value);
        EXPECT_EQ (engine.getRhythmStepNote (2, 5), c.stored) << c.value;
        EXPECT_EQ (engine.rhythmSequencer.voices[2].steps[5][V::stepNote].load(), c.live) << c.value;
    }

    engine.setRhythmStepLength (2, 5, 20000);
    EXPECT_EQ (engine.getRhythmStepLength (2, 5), 12800);
    EXPECT_EQ (engine.rhythmSequencer.voices[2].steps[5][V::length].load(), 12800);

    engine.setRhythmStepVelocity (2, 5, 300);
    EXPECT_EQ (engine.getRhythmStepVelocity (2, 5), 127);

    engine.setRhythmStepMicro (2, 5, -500);
    EXPECT_EQ (engine.getRhythmStepMicro (2, 5), -192);
    EXPECT_EQ (engine.rhythmSequencer.voices[2].steps[5][V::micro].load(), -192);

    engine.setRhythmStepOrigin (2, 5, StepOrigin::chordAlgo);
    EXPECT_EQ (engine.rhythmSequencer.voices[2].steps[5][V::origin].load(), (int) StepOrigin::chordAlgo);

    // The writers join the caller's transaction and write nothing for a value the step holds.
    engine.undoManager.clearUndoHistory();
    // Starting a transaction does not by itself make anything undoable; a write has to follow. The
    // values repeated below are the clamped ones from above, such as 12800 for 20000.
    engine.undoManager.beginNewTransaction();
    engine.setRhythmStepNote (2, 5, 60);
    engine.setRhythmStepLength (2, 5, 12800);
    engine.setRhythmStepMicro (2, 5, -192);
    engine.setRhythmStepOrigin (2, 5, StepOrigin::chordAlgo);
    EXPECT_FALSE (engine.undoManager.canUndo());
}

// Flags are addressed by exact, case-sensitive lane names: "Trigger" is ignored while "trigger" is
// written.
TEST_F (SelkorEngineRhythmStepValues, FlagsAreWrittenByLaneName)
{
    makeRhythm (16);

    engine.setRhythmStepFlag (1, "humanize", 3, true);
    engine.setRhythmStepFlag (1, "Trigger", 3, true);
    EXPECT_FALSE (engine.undoManager.canUndo()) << "other names write nothing";

    for (const auto* lane : { "trigger", "accent", "ratchet" })
    {
        engine.setRhythmStepFlag (1, lane, 3, true);
        EXPECT_TRUE (engine.getRhythmStepFlag (1, lane, 3)) << lane;
    }

    // Trigger, accent and ratchet together read as hit kind 5, and the live flag of lane 2
    // follows.
    EXPECT_EQ (engine.getRhythmStepHitKind (1, 3), 5);
    EXPECT_TRUE (engine.liveRhythmStepFlag (1, 2, 3));
    // An unknown lane name reads as false instead of failing.
    EXPECT_FALSE (engine.getRhythmStepFlag (1, "humanize", 3));
}

TEST_F (SelkorEngineRhythmStepValues, APaddedChordNameOfTheStoredChordWritesNothing)
{
    makeRhythm (16);
    engine.setRhythmStepChord (0, 2, "Cm7");
    ASSERT_EQ (stepNode (0, 2)[ids::chord].toString(), "Cm7");

    engine.undoManager.clearUndoHistory();
    // The name is trimmed before it is compared. Otherwise the padded form would count as a change
    // and leave an undo step that alters nothing.
    engine.setRhythmStepChord (0, 2, " Cm7 ");
    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_EQ (stepNode (0, 2)[ids::chord].toString(), "Cm7");

    engine.setRhythmStepChord (0, 2, " Dm ");
    EXPECT_TRUE (engine.undoManager.canUndo());
    EXPECT_EQ (stepNode (0, 2)[ids::chord].toString(), "Dm") << "the state model keeps chord names trimmed";
}

TEST_F (SelkorEngineRhythmStepValues, IntervalsCompareTheirPackedForms)
{
    makeRhythm (16);
    // Sets extra bits on the default shape, so the value written is a real change from an
    // untouched step.
    const auto shape = unpackIntervals (packIntervals (getStepIntervals ({}, 0, 0)) | (3u | (7u << 7)));

    engine.setRhythmStepIntervals (4, 1, shape);
    EXPECT_EQ (packIntervals (engine.getRhythmStepIntervals (4, 1)), packIntervals (shape));
    EXPECT_EQ (engine.rhythmSequencer.voices[4].stepIntervals (1), (std::int64_t) packIntervals (shape));

    engine.undoManager.clearUndoHistory();
    engine.setRhythmStepIntervals (4, 1, shape);
    EXPECT_FALSE (engine.undoManager.canUndo());
}

// Deviation values sit in a table with one page of steps per pass. The index is pass times step
// count plus step, here 2 * 16 + 5 = 37, and the write must reach that entry.
TEST_F (SelkorEngineRhythmStepValues, TheValueNowIsTheTableEntryOfThePassNow)
{
    makeRhythm (16);
    // With the transport stopped, the pass is the one stored here, so the expected index is fixed.
    SelkorEngineTestAccess::clockMarkers (engine).currentPass.store (2);
    ASSERT_FALSE (engine.isTransportRunning());

    // Iterations 4 by default: pass 2 reads the third page.
    EXPECT_EQ (engine.rhythmLaneTableIndex (0, 1, 5), 2 * 16 + 5);

    engine.setRhythmDeviationValueNow (0, 1, 5, 150);
    const auto node = getVoiceDeviationStep (engine.rhythmTree(), 0, "accent", 2 * 16 + 5);
    ASSERT_TRUE (node.isValid());
    // 150 is clamped to 100 before it is stored.
    EXPECT_EQ ((int) node[ids::value], 100);
    EXPECT_EQ (engine.rhythmDeviationValueNow (0, 1, 5), 100);

    engine.setRhythmDeviationValueNow (0, 1, 5, 7);
    EXPECT_EQ (engine.rhythmDeviationValueNow (0, 1, 5), 7);
    // Voice 21 and lane 4 lie just past the end, and both lookups answer 0.
    EXPECT_EQ (engine.rhythmLaneTableIndex (21, 1, 5), 0);
    EXPECT_EQ (engine.rhythmDeviationValueNow (0, 4, 5), 0);
}
