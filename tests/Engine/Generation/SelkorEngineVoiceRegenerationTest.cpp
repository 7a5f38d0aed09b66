/*
 * Exercises the engine's work on single voices: regenerating, freezing, thawing and clearing them,
 * moving swing into the steps' micro-timing and back, and answering which styles and instruments
 * the current training set knows. A typical test edits a 16-step rhythm directly in the state
 * tree, without an undo manager, runs one engine action and then fetches the tree again to see
 * what was written. Where it matters, the test also checks the undo step that was opened and the
 * atomic records the sequencer plays from. The mono lane's pitch calculation is tested alone, as a
 * static function.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Models/TrainedRhythmGeneration.h"
#include "Support/VoiceLineFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    struct SelkorEngineVoiceRegeneration : selkor::test::VoiceLineFixture
    {
        SelkorEngineVoiceRegeneration()
        {
            selkor::setTrainedRhythmClockOverride (selkor::test::RhythmModelFixtures::clockSeed);
            // Toasts raised while the engine was being set up would upset the tests that expect an
            // exact number of them.
            engine.takeToasts();
        }

        ~SelkorEngineVoiceRegeneration() override { selkor::setTrainedRhythmClockOverride (std::nullopt); }

        void setSwing (float swing, int grid)
        {
            engine.setParameterChildValue ("RHYTHM:SWING", swing);
            engine.setParameterChildValue ("RHYTHM:SWING:GRID", (float) grid);
            // The asserts make sure that both values have reached the sequencer's side before a
            // test relies on them.
            ASSERT_EQ (loadCached (engine.rhythmSequencer.swing), swing);
            ASSERT_EQ (loadCached (engine.rhythmSequencer.swingGrid), grid);
        }

        // Reads the parameter's node in the state, not the sequencer's cached value that setSwing
        // checks.
        float storedGlobalSwing() { return (float) engine.parameterNode ("RHYTHM:SWING")[ids::value]; }
    };
}

//==============================================================================
TEST_F (SelkorEngineVoiceRegeneration, RegeneratingAVoiceKeepsTheStepsBeyondItsOwnLength)
{
    installRhythmModel ("voice.bin", "X");   // "BD" always answers 5
    auto rhythm = makeShownRhythm (16);
    ASSERT_EQ (::getVoiceInstrument (rhythm, 0), "BD");
    ::setVoiceSteps (rhythm, 0, 8, nullptr);

    // Steps 8 to 15 lie beyond the voice's length of 8. They mix empty and set steps, so a stray 5
    // written there would show everywhere but at step 11, which holds 5 already.
    const int kinds[16] { 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 1, 5, 0, 0, 2, 1 };

    for (int step = 0; step < 16; ++step)
        setStepHitKind (rhythm, 0, step, kinds[step], nullptr);

    engine.publishRhythmPattern (-1);

    EXPECT_EQ (actionOpenedBy ([this] { engine.regenerateRhythmVoice (0, false); }), "rhythm-voice-regen");
    EXPECT_EQ (openTransaction().label, "BD");

    rhythm = engine.rhythmTree();

    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (getStepHitKind (rhythm, 0, step), step < 8 ? 5 : kinds[step]) << step;

    // The flag asks for a continuation instead of a fresh line, which the undo step shows by its
    // own action id.
    EXPECT_EQ (actionOpenedBy ([this] { engine.regenerateRhythmVoice (0, true); }), "rhythm-voice-continue");
}

TEST_F (SelkorEngineVoiceRegeneration, RegeneratingAFrozenVoiceThawsItCompletely)
{
    installRhythmModel ("voice.bin", "X");
    makeShownRhythm (16);

    std::vector<VoiceStep> line (16);

    // Note, velocity and micro-timing get values that differ from the ones checked at the end, so
    // a field the thaw leaves behind is noticed.
    for (auto& record : line)
    {
        record.active = true;
        record.note = 64;
        record.velocity = 90;
        record.length = 100;
        record.micro = 20;
    }

    ASSERT_TRUE (engine.freezeLineIntoVoice (line, 0, true, 5, "FRZ B"));
    // The frozen state is a number, not a yes or no: this freeze gives 2, and 0 stands for a voice
    // that is not frozen.
    ASSERT_EQ (isVoiceFrozen (engine.rhythmTree(), 0), 2);

    engine.regenerateRhythmVoice (0, false);

    const auto rhythm = engine.rhythmTree();
    // Each field has its own value for "unset": -1 for the hue and the step notes, where 0 is a
    // valid MIDI note, 0 for channel, velocity and micro-timing, and an empty string for the
    // label.
    EXPECT_EQ (isVoiceFrozen (rhythm, 0), 0);
    EXPECT_FALSE (getVoiceFreezeHue (rhythm, 0));
    EXPECT_EQ (::getVoiceHue (rhythm, 0), -1);
    EXPECT_EQ (getVoiceLabel (rhythm, 0), "");
    EXPECT_EQ (getVoiceChannel (rhythm, 0), 0);

    for (int step = 0; step < 16; ++step)
    {
        SCOPED_TRACE (step);
        EXPECT_EQ (getStepNote (rhythm, 0, step), -1);
        EXPECT_EQ (getStepVelocity (rhythm, 0, step), 0);
        EXPECT_EQ (getStepMicro (rhythm, 0, step), 0);
        EXPECT_EQ (getStepHitKind (rhythm, 0, step), 5);
    }

    // The audio side plays the thawed voice.
    EXPECT_EQ (engine.rhythmSequencer.voices[0].frozen.load(), 0);
    // The note of step 3 was 64 in the frozen line. Finding -1 here shows that regenerating
    // publishes to the sequencer by itself, as the test makes no publishing call.
    EXPECT_EQ (engine.rhythmSequencer.voices[0].steps[3][RhythmVoiceRecord::stepNote].load(), -1);
}

TEST_F (SelkorEngineVoiceRegeneration, AFailedRegenerationWritesNothing)
{
    auto rhythm = makeShownRhythm (16);   // no model at all
    setStepHitKind (rhythm, 0, 4, 1, nullptr);

    EXPECT_EQ (actionOpenedBy ([this] { engine.regenerateRhythmVoice (0, false); }), "rhythm-voice-regen");
    // The step is opened under its usual name even though generation fails, but it stays empty, so
    // there is nothing in it to undo.
    EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), 0);
    EXPECT_EQ (getStepHitKind (engine.rhythmTree(), 0, 4), 1);
}

TEST_F (SelkorEngineVoiceRegeneration, PolyAndEmptyMonoLanesExplainThemselvesAndWriteNothing)
{
    struct Case { const char* instrument; int kind; const char* title; const char* message; };

    // Neither lane may open an undo step, unlike the failed drum voice above. MONO gets a warning
    // because this test installs no melodic model, while POLY is refused with plain information.
    const Case cases[] {
        { "POLY", Toast::information, "A POLY lane has no generator yet",
          "A POLY lane holds a whole chord on each step. Nothing generates one yet, so its content comes from Freeze chord here." },
        { "MONO", Toast::warning, "No line for this lane",
          "The melodic model produced nothing for the current training, so the lane is unchanged." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.instrument);
        auto rhythm = makeShownRhythm (16);
        setVoiceInstrument (rhythm, 3, c.instrument, nullptr);
        setStepHitKind (rhythm, 3, 6, 2, nullptr);
        // With the history empty, canUndo below can only report something that the regeneration
        // itself added.
        engine.undoManager.clearUndoHistory();

        EXPECT_EQ (actionOpenedBy ([this] { engine.regenerateRhythmVoice (3, false); }), "");

        const auto toasts = engine.takeToasts();
        ASSERT_EQ (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].kind, c.kind);
        EXPECT_EQ (toasts[0].title, c.title);
        EXPECT_EQ (toasts[0].message, c.message);
        EXPECT_EQ (getStepHitKind (engine.rhythmTree(), 3, 6), 2);
        EXPECT_FALSE (engine.undoManager.canUndo());

        // Takes the rhythm out of the state, so that the next case does not start with this one's
        // lane.
        engine.parameters.state.removeChild (engine.rhythmTree(), nullptr);
    }
}

TEST (SelkorEngineMonoLane, SampledNotesFollowRootKeyScaleAndTranspose)
{
    struct Case { const char* name; int sampled, rootKey, patternRoot, mode, scaleKey, transpose, note; };

    // Key choices count downwards from C at 11, so D is 11 - 2 = 9, and 12 means no root key.
    // Transpose counts downwards too, around 36: a choice of 24 is 36 - 24 = 12 semitones up. A
    // mode of -1 leaves the note unsnapped.
    constexpr int none = 12, major = 1, chromatic = 0, keyOfC = 11, keyOfD = 9, straight = 36;

    for (auto c : { Case { "scale moves C# to C", 61, none, 0, major, keyOfC, straight, 60 },
                    Case { "scale keeps C, an octave up", 60, none, 0, major, keyOfC, 24, 72 },
                    Case { "scale in D moves D# to D", 63, none, 0, major, keyOfD, straight, 62 },
                    Case { "root key D over a root of C", 60, keyOfD, 0, chromatic, keyOfC, straight, 62 },
                    Case { "root key D over a root of D", 62, keyOfD, 2, chromatic, keyOfC, straight, 62 },
                    Case { "no scale", 61, none, 0, -1, keyOfC, straight, 61 },
                    Case { "above 127 folds down", 127, none, 0, chromatic, keyOfC, 33, 118 },
                    Case { "below 0 folds up", 0, none, 0, chromatic, keyOfC, 39, 9 },
                    Case { "a sampled note above 127 is held first", 200, none, 0, chromatic, keyOfC, straight, 127 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SelkorEngine::monoLaneNote (c.sampled, c.rootKey, c.patternRoot, c.mode, c.scaleKey, c.transpose,
                                               selkor::scaleSnapTable),
                   c.note);
    }
}

//==============================================================================
TEST_F (SelkorEngineVoiceRegeneration, FreezingSwingMovesItIntoTheStepsAndThawingGivesItBack)
{
    // The off-beat is every second step on grid 1 and every second pair of steps on grid 0, hence
    // steps 1 and 2. Four steps later is an off-beat on both grids.
    struct Case { int grid, offBeatStep, micro, thawedSwing; };

    // 66 delays the off-beats by 0.32 of a step on sixteenths (123/384) and twice that on eighths,
    // which the micro-timing range holds at 191.
    for (auto c : { Case { 1, 1, 123, 66 }, Case { 0, 2, 191, 62 } })
    {
        SCOPED_TRACE (c.grid);
        auto rhythm = makeShownRhythm (16);

        // Thawing measures only voices that have trigs, so voice 0 gets one on every step.
        for (int step = 0; step < 16; ++step)
            setStepTrig (rhythm, 0, step, true, nullptr);

        engine.publishRhythmPattern (-1);
        setSwing (66.0f, c.grid);

        EXPECT_EQ (actionOpenedBy ([this] { engine.freezeSwingToMicro(); }), "rhythm-freeze-swing-to-micro");

        rhythm = engine.rhythmTree();
        EXPECT_EQ (getStepMicro (rhythm, 0, 0), 0);
        EXPECT_EQ (getStepMicro (rhythm, 0, c.offBeatStep), c.micro);
        EXPECT_EQ (getStepMicro (rhythm, 0, c.offBeatStep + 4), c.micro);
        EXPECT_EQ (getStepMicro (rhythm, 5, c.offBeatStep), c.micro);   // no trigs: frozen all the same
        EXPECT_EQ (::getVoiceSwing (rhythm, 0), 0);
        EXPECT_EQ (::getVoiceNudge (rhythm, 0), 0);
        // 50 is straight. Once the delay sits in the steps, leaving the global swing at 66 would
        // delay the off-beats twice.
        EXPECT_EQ (storedGlobalSwing(), 50.0f);

        EXPECT_EQ (actionOpenedBy ([this] { engine.thawMicroToSwing(); }), "rhythm-thaw-micro-to-swing");

        rhythm = engine.rhythmTree();
        // The way back reads the swing from the micro-timing. 123/384 is 0.32 of a step, and 50 +
        // 50 * 0.32 gives 66. On eighths 191/384 is 0.497 of a step, half of which is 0.249, and
        // 50 + 50 * 0.249 gives 62: what the limit cut off is lost.
        EXPECT_EQ (::getVoiceSwing (rhythm, 0), c.thawedSwing);
        EXPECT_EQ (::getVoiceNudge (rhythm, 0), 0);
        EXPECT_EQ (getStepMicro (rhythm, 0, c.offBeatStep), 0);
        // The swing returns to the voice and not to the global parameter, which stays straight.
        EXPECT_EQ (storedGlobalSwing(), 50.0f);

        engine.parameters.state.removeChild (engine.rhythmTree(), nullptr);
    }
}

TEST_F (SelkorEngineVoiceRegeneration, FreezingUsesTheVoicesOwnSwingAndNudge)
{
    auto rhythm = makeShownRhythm (16);
    ::setVoiceSwing (rhythm, 2, 75, nullptr);
    ::setVoiceNudge (rhythm, 2, -10, nullptr);
    setStepMicro (rhythm, 2, 1, 100, nullptr);
    engine.publishRhythmPattern (-1);
    // The global swing is straight, so whatever appears in the steps comes from voice 2's own
    // settings.
    setSwing (50.0f, 1);

    engine.freezeSwingToMicro();

    rhythm = engine.rhythmTree();
    // A nudge of -0.1 of a step is -38.4, to -38; an off-beat at 75 is 0.5 - 0.1 of a step, 153.6,
    // to 154, which with its own 100 is held at 191.
    EXPECT_EQ (getStepMicro (rhythm, 2, 0), -38);
    EXPECT_EQ (getStepMicro (rhythm, 2, 1), 191);
    EXPECT_EQ (getStepMicro (rhythm, 2, 3), 154);
    // Voice 3 has no swing of its own set and follows the global 50, so its off-beat stays where
    // it was.
    EXPECT_EQ (getStepMicro (rhythm, 3, 1), 0);
}

TEST_F (SelkorEngineVoiceRegeneration, ThawingTrigsOnTheBeatStraightensAndLeavesVoicesWithoutTrigs)
{
    auto rhythm = makeShownRhythm (16);
    setSwing (50.0f, 1);

    // With trigs on the beat alone, no off-beat exists to measure a swing from, and their
    // micro-timing is 0. The 60 and 5 set below are therefore replaced by 0 and 0, not kept.
    for (int step : { 0, 4, 8 })
        setStepTrig (rhythm, 0, step, true, nullptr);

    ::setVoiceSwing (rhythm, 0, 60, nullptr);
    ::setVoiceNudge (rhythm, 0, 5, nullptr);

    // Voice 1 only delays its trigs: that is a nudge, not a swing.
    for (int step : { 0, 1 })
    {
        setStepTrig (rhythm, 1, step, true, nullptr);
        setStepMicro (rhythm, 1, step, 20, nullptr);
    }

    ::setVoiceSwing (rhythm, 5, 70, nullptr);
    // Voice 5 has micro-timing but no trig, so there is nothing to measure, and both its swing and
    // this step must come through untouched.
    setStepMicro (rhythm, 5, 3, 40, nullptr);
    engine.publishRhythmPattern (-1);

    engine.thawMicroToSwing();

    rhythm = engine.rhythmTree();
    EXPECT_EQ (::getVoiceSwing (rhythm, 0), 0);
    EXPECT_EQ (::getVoiceNudge (rhythm, 0), 0);
    EXPECT_EQ (::getVoiceSwing (rhythm, 1), 0);
    EXPECT_EQ (::getVoiceNudge (rhythm, 1), 5);   // 20/384 of a step is 5.2 hundredths
    EXPECT_EQ (getStepMicro (rhythm, 1, 1), 0);
    EXPECT_EQ (::getVoiceSwing (rhythm, 5), 70);
    EXPECT_EQ (getStepMicro (rhythm, 5, 3), 40);
}

TEST_F (SelkorEngineVoiceRegeneration, ClearingAVoiceEmptiesItsOwnLengthAndThawsIt)
{
    auto rhythm = makeShownRhythm (16);

    std::vector<VoiceStep> line (8);

    for (auto& record : line)
    {
        record.active = true;
        record.note = 64;
        record.velocity = 90;
    }

    ASSERT_TRUE (engine.freezeLineIntoVoice (line, 4, false, 6, "FRZ A"));
    rhythm = engine.rhythmTree();
    // The voice takes its length from the frozen line, eight steps of the rhythm's sixteen.
    ASSERT_EQ (::getVoiceSteps (rhythm, 4), 8);

    // These steps lie beyond the voice's length and are written after the freeze; clearing has to
    // leave them alone.
    for (int step = 8; step < 16; ++step)
        setStepHitKind (rhythm, 4, step, 2, nullptr);

    engine.publishRhythmPattern (-1);

    EXPECT_EQ (actionOpenedBy ([this] { engine.clearRhythmVoice (4); }), "rhythm-voice-clear");
    // The undo step carries the label the voice had before the clear, although the clear itself
    // empties that label. In the first test, a voice without one was named by its instrument.
    EXPECT_EQ (openTransaction().label, "FRZ A");

    rhythm = engine.rhythmTree();
    const auto& record = engine.rhythmSequencer.voices[4];

    for (int step = 0; step < 16; ++step)
    {
        SCOPED_TRACE (step);
        const auto beyond = step >= 8;
        EXPECT_EQ (getStepHitKind (rhythm, 4, step), beyond ? 2 : 0);
        EXPECT_EQ (getStepNote (rhythm, 4, step), -1);
        // The kind 2 steps beyond the length still reach the sequencer as trigs, so the record
        // mirrors the whole row and not just the part that plays.
        EXPECT_EQ (record.steps[(size_t) step][RhythmVoiceRecord::trig].load(), beyond ? 1 : 0);
    }

    EXPECT_EQ (isVoiceFrozen (rhythm, 4), 0);
    EXPECT_EQ (getVoiceLabel (rhythm, 4), "");
    EXPECT_EQ (getVoiceChannel (rhythm, 4), 0);
    EXPECT_EQ (record.frozen.load(), 0);
    EXPECT_EQ (record.settings[RhythmVoiceRecord::channel].load(), 0);

    // An index past the last voice is ignored and opens no undo step.
    EXPECT_EQ (actionOpenedBy ([this] { engine.clearRhythmVoice (21); }), "");
}

//==============================================================================
TEST_F (SelkorEngineVoiceRegeneration, StyleNamesComeFromTheCurrentTrainingSetsModel)
{
    installRhythmModel ("full-with-all.bin", "X");
    installRhythmModel ("voice.bin", "A");

    // A model whose only style has no name lists no styles.
    juce::MemoryOutputStream unnamed;
    unnamed.write ("QRIP", 4);
    unnamed.writeShort (2);
    unnamed.writeByte (1);    // one style
    unnamed.writeByte (1);    // one column
    unnamed.writeByte (0);    // style ""
    // Names carry their length in one byte in front: the 0 above is a complete empty name, and
    // this 2 announces "BD".
    unnamed.writeByte (2);
    unnamed.write ("BD", 2);
    unnamed.writeInt (0);     // an empty table
    ASSERT_TRUE (selkor::rhythmModelFile ("C").replaceWithData (unnamed.getData(), unnamed.getDataSize()));

    struct Case { const char* set; juce::StringArray styles; };

    // "B" has no model file and still offers "all". "X" comes a second time to show that the list
    // follows the set back again.
    for (const auto& c : { Case { "X", { "techno", "all" } }, Case { "A", { "all" } }, Case { "B", { "all" } },
                           Case { "C", { "all" } }, Case { "X", { "techno", "all" } } })
    {
        SCOPED_TRACE (c.set);
        engine.setRhythmTrainingSet (c.set);
        EXPECT_EQ (engine.trainedStyleNames(), c.styles);
    }
}

TEST_F (SelkorEngineVoiceRegeneration, TrainedInstrumentsAreReadAgainOnlyForAnotherTrainingSet)
{
    // An empty name is answered without reading the model: the model put in afterwards is read.
    EXPECT_FALSE (engine.isInstrumentTrained (""));
    installRhythmModel ("voice.bin", "X");   // BD, SD, CH, OH
    EXPECT_TRUE (engine.isInstrumentTrained ("OH"));
    // Names are matched with their case.
    EXPECT_FALSE (engine.isInstrumentTrained ("oh"));
    EXPECT_FALSE (engine.isInstrumentTrained ("AC"));

    // The same set keeps what was read.
    installRhythmModel ("full-with-all.bin", "X");   // BD, SD, CH, AC
    // OH is in the file read first but not in the one that has replaced it, so a true answer can
    // only come from memory.
    EXPECT_TRUE (engine.isInstrumentTrained ("OH"));

    engine.setRhythmTrainingSet ("A");   // no model
    EXPECT_FALSE (engine.isInstrumentTrained ("BD"));

    // Leaving the set and coming back drops what was remembered, so the second file is read at
    // last: OH is gone and AC is there.
    engine.setRhythmTrainingSet ("X");
    EXPECT_FALSE (engine.isInstrumentTrained ("OH"));
    EXPECT_TRUE (engine.isInstrumentTrained ("AC"));
}

TEST_F (SelkorEngineVoiceRegeneration, AMonoLanePlaysTheMelodicModelsLineThroughThePitchSettings)
{
    const auto script = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/TrainedModels/write_mono_lane_model.py");
    juce::ChildProcess python;
    ASSERT_TRUE (python.start (juce::StringArray { "python3", script.getFullPathName(),
                                                   selkor::melodicModelFile (1).getFullPathName() }));
    // This blocks until the script closes its output, so the engine does not look for the model
    // while it is still being written.
    const auto output = python.readAllProcessOutput();
    ASSERT_EQ (python.getExitCode(), 0u) << output;

    // No root key, the chromatic scale, an octave up.
    for (const auto& [id, choice] : { std::pair<const char*, int> { "NOTE:ROOTKEY", 12 }, { "SCALE:MODE", 0 },
                                      { "SCALE:KEY", 11 }, { "NOTE:TRANSPOSE", 24 } })
        engine.setParameterChildValue (id, (float) choice);

    ASSERT_EQ (loadCached (engine.melodicSequencer.noteRootKey), 12);
    ASSERT_EQ (loadCached (engine.melodicSequencer.noteTranspose), 24);

    auto rhythm = makeShownRhythm (16);
    setVoiceInstrument (rhythm, 3, "MONO", nullptr);
    ::setVoiceSteps (rhythm, 3, 6, nullptr);
    // Step 9 lies beyond the lane's six steps. Unlike the drum voice in the first test, a mono
    // lane does not keep such steps: the loop below expects it empty.
    setStepHitKind (rhythm, 3, 9, 2, nullptr);

    // The model plays note 60 accented, 61 sliding and a muted 62, in turn.
    engine.regenerateRhythmVoice (3, false);

    EXPECT_TRUE (engine.takeToasts().empty());
    rhythm = engine.rhythmTree();
    EXPECT_EQ (::getVoiceSteps (rhythm, 3), 6);

    struct Expected { bool trig, accent; int note, velocity, length; };
    // The octave up turns 60 into 72 and 61 into 73. An accent shows as velocity 110 against 80, a
    // slide as length 110 against 50, and the muted step is left empty with note -1.
    const Expected expected[] { { true, true, 72, 110, 50 }, { true, false, 73, 80, 110 }, { false, false, -1, 0, 0 } };

    for (int step = 0; step < 16; ++step)
    {
        SCOPED_TRACE (step);
        const auto e = step < 6 ? expected[step % 3] : Expected { false, false, -1, 0, 0 };
        EXPECT_EQ (getStepTrig (rhythm, 3, step), e.trig);
        EXPECT_EQ (getStepAccent (rhythm, 3, step), e.accent);
        EXPECT_EQ (getStepNote (rhythm, 3, step), e.note);
        EXPECT_EQ (getStepVelocity (rhythm, 3, step), e.velocity);
        EXPECT_EQ (getStepLength (rhythm, 3, step), e.length);
    }

    // The voice's own note follows the new line too and matches its first step.
    EXPECT_EQ (::getVoiceNote (rhythm, 3), 72);
}
