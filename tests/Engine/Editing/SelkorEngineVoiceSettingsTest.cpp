/*
 * Checks the setters for a voice's hue, note, instrument, velocities, steps, swing and nudge, and
 * for the settings shared by the whole rhythm. A value can live in the settings file, in the
 * rhythm tree and in the live records of the sequencer, and the tests compare those that a setter
 * has to keep in step. They also tell apart setters that refuse a bad value from those that clamp
 * it, and edits that open a named undo step from those that leave the history alone. Some settings
 * work before a rhythm exists and are taken over when one is made.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Engine/Core/Labels.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/RhythmVoiceFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    using SelkorEngineVoiceSettings = selkor::test::RhythmVoiceFixture;
}

TEST_F (SelkorEngineVoiceSettings, VoiceHuesRefuseTheAmberAndOutOfRangeHues)
{
    makeRhythm (16);
    const auto amber = [] (int hue) { return "Hue " + juce::String (hue) + " is the accent's amber (30 to 55), which no voice takes"; };
    const juce::String range ("A hue is 0 to 359, or -1 for the voice family's own");

    struct Case { int voice, hue; bool accepted; juce::String message; };

    // The amber range includes both ends: 30 and 55 are refused, 29 and 56 accepted. 395 is not
    // wrapped round to 35; it gets the range message and not the amber one.
    for (const auto& c : { Case { 1, 45, false, amber (45) }, Case { 1, 395, false, range }, Case { 1, -2, false, range },
                           Case { 1, 30, false, amber (30) }, Case { 1, 55, false, amber (55) },
                           Case { 21, 100, false, "No rhythm voice 21" }, Case { 1, 29, true, {} },
                           Case { 1, 56, true, {} }, Case { 1, 0, true, {} }, Case { 1, 359, true, {} } })
    {
        SCOPED_TRACE (juce::String (c.voice) + " " + juce::String (c.hue));
        // Each round starts from hue 200 with an empty history, so a refused call must leave
        // exactly that behind.
        voiceNode (1).setProperty (ids::hue, 200, nullptr);
        engine.undoManager.clearUndoHistory();
        juce::String message;

        EXPECT_EQ (engine.setVoiceHue (c.voice, c.hue, &message), c.accepted);
        EXPECT_EQ (message, c.message);
        EXPECT_EQ ((int) voiceNode (1).getProperty (ids::hue), c.accepted ? c.hue : 200);
        EXPECT_EQ (engine.undoManager.canUndo(), c.accepted);
    }

    // The same hue again is no refusal: the command runs as a named action.
    ASSERT_TRUE (engine.setVoiceHue (1, 359));
    const auto revision = engine.undoManager.editRevision.load();
    // Cleared first, so that the true read below comes from this call and not from an earlier one.
    engine.panelsRefreshPending().store (false);
    EXPECT_TRUE (engine.setVoiceHue (1, 359));
    // The revision rises although the stored hue stays 359. Step hues differ here: setting one to
    // the value it has leaves nothing to undo.
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision + 1);
    EXPECT_TRUE (engine.panelsRefreshPending().load());
    EXPECT_EQ (openTransaction().actionId, "rhythm-voice-hue");
    EXPECT_EQ (openTransaction().label, "SD 359");
}

TEST_F (SelkorEngineVoiceSettings, HueMinusOneGivesTheVoiceItsFamilyHueBack)
{
    makeRhythm (16);
    ASSERT_TRUE (engine.setVoiceHue (1, 200));
    EXPECT_EQ (engine.getVoiceHue (1), 200);
    EXPECT_TRUE (engine.voiceHasOwnHue (1));

    EXPECT_TRUE (engine.setVoiceHue (1, -1));
    // -1 is a request and is never stored. The property is removed, and getVoiceHue then answers
    // with the family hue.
    EXPECT_FALSE (voiceNode (1).hasProperty (ids::hue));
    EXPECT_FALSE (engine.voiceHasOwnHue (1));
    EXPECT_EQ (engine.getVoiceHue (1), instrumentFamilyHue ("SD"));
    EXPECT_EQ (openTransaction().label, "SD family");
    EXPECT_TRUE (engine.panelsRefreshPending().exchange (false));
}

TEST_F (SelkorEngineVoiceSettings, StepHues)
{
    juce::String message;
    // Runs before makeRhythm on purpose, as it checks the refusal without a pattern.
    EXPECT_FALSE (engine.setStepHue (0, 0, 200, &message));
    EXPECT_EQ (message, "No rhythm pattern");
    EXPECT_FALSE (engine.rhythmTree().isValid()) << "the step hue creates no rhythm node";

    makeRhythm (16);

    struct Case { int step, hue; bool accepted; juce::String message; };

    // The refusals name the step as it was passed in, counted from 0, so 16 is the first one past
    // the pattern's end. The undo label counts from 1 and calls step 15 "step 16".
    for (const auto& c : { Case { 16, 200, false, "No step 16 in the rhythm pattern" },
                           Case { -1, 200, false, "No step -1 in the rhythm pattern" },
                           Case { 3, 40, false, "Hue 40 is the accent's amber (30 to 55), which no hit takes" },
                           Case { 3, 400, false, "A hue is 0 to 359, or -1 for the voice's own" },
                           Case { 15, 200, true, {} } })
    {
        SCOPED_TRACE (c.step);
        // The message is shared by the cases, so an old refusal must not be left for the accepted
        // case to find.
        message.clear();
        EXPECT_EQ (engine.setStepHue (2, c.step, c.hue, &message), c.accepted);
        EXPECT_EQ (message, c.message);
    }

    EXPECT_EQ (engine.getStepHue (2, 15), 200);
    EXPECT_TRUE (engine.stepHasOwnHue (2, 15));
    EXPECT_EQ (openTransaction().actionId, "rhythm-step-hue");
    EXPECT_EQ (openTransaction().label, "CH step 16 200");

    // The hue it has already: true, and nothing to undo.
    engine.undoManager.clearUndoHistory();
    EXPECT_TRUE (engine.setStepHue (2, 15, 200, &message));
    EXPECT_FALSE (engine.undoManager.canUndo());

    EXPECT_TRUE (engine.setStepHue (2, 15, -1, &message));
    // A step without its own hue reads as -1, whereas a voice without one reads as its family hue.
    EXPECT_EQ (engine.getStepHue (2, 15), -1);
    EXPECT_EQ (openTransaction().label, "CH step 16 voice");
}

TEST_F (SelkorEngineVoiceSettings, InstrumentNotesFollowTheChosenDrumNoteMap)
{
    struct Case { int map; const char* name; int note; };

    // The maps give the same instrument different notes. An unknown name such as "ZZ" still gets a
    // note, 38 in map 1, and an empty name gets -1.
    for (const auto& c : { Case { 0, "CY", 45 }, Case { 1, "CY", 49 }, Case { 3, "CY", 51 }, Case { 2, "LT", 43 },
                           Case { 1, "ZZ", 38 }, Case { 1, "", -1 } })
    {
        SCOPED_TRACE (juce::String (c.map) + " " + c.name);
        // Written straight to the settings file: drumNoteForInstrument uses the stored map on its
        // next call, without setDrumNoteMap.
        settingsFile->setValue ("rhythm/notemap", c.map);
        EXPECT_EQ (engine.drumNoteForInstrument (c.name), c.note);
    }

    // The map is set before the rhythm is made, so that its voices start with the notes of map 0,
    // CY on 45.
    settingsFile->setValue ("rhythm/notemap", 0);
    makeRhythm (16);
    ASSERT_EQ (engine.getVoiceInstrument (9), "CY");
    EXPECT_EQ (::getVoiceNote (engine.rhythmTree(), 9), 45);

    // Voice 10 (CB) has a note the user chose; the map leaves it.
    engine.learnVoiceNote (10, 77);
    engine.setDrumNoteMap (3);
    EXPECT_EQ (::getVoiceNote (engine.rhythmTree(), 9), 51);
    EXPECT_EQ (engine.getVoiceNote (9), 51);
    EXPECT_EQ (::getVoiceNote (engine.rhythmTree(), 10), 77);
    EXPECT_TRUE (engine.isVoiceNoteSet (10));
    EXPECT_EQ (openTransaction().actionId, "rhythm-drum-map");
    EXPECT_EQ (openTransaction().label, "TR-909");
    EXPECT_EQ (engine.getDrumNoteMap(), 3);
    EXPECT_EQ (engine.drumNoteMapName (3), "TR-909");
    // Map 3 is the last one with a name; an index past it gives an empty name.
    EXPECT_EQ (engine.drumNoteMapName (4), "");
}

TEST_F (SelkorEngineVoiceSettings, SettingTheInstrumentResetsTheNoteInOneStep)
{
    settingsFile->setValue ("rhythm/notemap", 1);
    makeRhythm (16);
    engine.learnVoiceNote (2, 70);
    // Clears the history so that the undo below can come from setVoiceInstrument alone.
    engine.undoManager.clearUndoHistory();

    engine.setVoiceInstrument (2, "OH");
    EXPECT_EQ (engine.getVoiceInstrument (2), "OH");
    // 46 is the OH note of map 1. The note learned before, 70, is dropped together with its mark,
    // so the voice follows the map again.
    EXPECT_EQ (::getVoiceNote (engine.rhythmTree(), 2), 46);
    EXPECT_FALSE (engine.isVoiceNoteSet (2));
    EXPECT_EQ (engine.getVoiceNote (2), 46);
    EXPECT_EQ (openTransaction().actionId, "rhythm-lane-instrument");
    // The label joins the instrument the voice had before, CH, with the new one.
    EXPECT_EQ (openTransaction().label, "CH OH");

    // Instrument, note and mark must come back with one undo. A second step left in the history
    // would mean the change was split.
    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_EQ (engine.getVoiceInstrument (2), "CH");
    EXPECT_EQ (::getVoiceNote (engine.rhythmTree(), 2), 70);
    EXPECT_TRUE (engine.isVoiceNoteSet (2));
    EXPECT_FALSE (engine.undoManager.canUndo());
}

TEST_F (SelkorEngineVoiceSettings, VoiceNotesAreClampedAndWrittenOutsideUndo)
{
    makeRhythm (16);

    for (const auto& [note, stored] : { std::pair { 200, 127 }, std::pair { -5, 0 }, std::pair { 64, 64 } })
    {
        engine.setVoiceNote (4, note, true);
        EXPECT_EQ (::getVoiceNote (engine.rhythmTree(), 4), stored);
        // The sequencer plays from this live copy, so it has to hold the clamped note as well as
        // the tree.
        EXPECT_EQ (engine.rhythmSequencer.voices[4].settings[RhythmVoiceRecord::note].load(), stored);
        EXPECT_TRUE (engine.isVoiceNoteSet (4));
    }

    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_EQ (engine.voiceNoteRange (4), (std::pair<int, int> { 0, 127 }));
    // Voice 21 does not exist, and -1 stands for no note.
    EXPECT_EQ (engine.storedOrMappedVoiceNote (21), -1);
}

TEST_F (SelkorEngineVoiceSettings, AVoiceWithoutANoteTakesTheKitNoteOfItsLayout)
{
    engine.selectRhythmKit (5);   // "Analog Rytm", map 1
    // Takes away the stored note, so that the lookup has to fall back on the kit and then on the
    // map.
    voiceNode (4).removeProperty (ids::note, nullptr);

    EXPECT_EQ (engine.storedOrMappedVoiceNote (4), 41);
    EXPECT_EQ (engine.storedOrMappedVoiceNote (0), 36);

    // Once the layout is broken the map's note is all that is left.
    engine.setVoiceInstrument (11, "CR");
    voiceNode (4).removeProperty (ids::note, nullptr);
    EXPECT_EQ (engine.storedOrMappedVoiceNote (4), 36);
}

TEST_F (SelkorEngineVoiceSettings, VelocitiesAreClampedAndRememberedWithoutARhythmNode)
{
    struct Case { int velocity, stored; };

    // The low end is 1 and not 0, because a MIDI note-on with velocity 0 means note-off.
    for (const auto& c : { Case { 0, 1 }, Case { -4, 1 }, Case { 200, 127 }, Case { 90, 90 } })
    {
        SCOPED_TRACE (c.velocity);
        engine.setVoiceVelocityLow (3, c.velocity);
        engine.setVoiceVelocityHigh (3, c.velocity);
        EXPECT_EQ (settingsFile->getIntValue ("rhythm/vlo/3"), c.stored);
        EXPECT_EQ (settingsFile->getIntValue ("rhythm/vhi/3"), c.stored);
        EXPECT_EQ (engine.getVoiceVelocityLow (3), c.stored);
        EXPECT_EQ (engine.getVoiceVelocityHigh (3), c.stored);
    }

    // The velocities went to the settings file, and storing them must not create a rhythm as a
    // side effect.
    EXPECT_FALSE (engine.rhythmTree().isValid());

    // The next rhythm node takes the remembered range.
    engine.setVoiceVelocityLow (3, 40);
    makeRhythm (16);
    EXPECT_EQ ((int) voiceNode (3).getProperty (ids::velLow), 40);
    // The high velocity is still 90 from the last case above; changing the low one did not move
    // it.
    EXPECT_EQ ((int) voiceNode (3).getProperty (ids::velHigh), 90);

    engine.setVoiceVelocityHigh (3, 100);
    EXPECT_EQ ((int) voiceNode (3).getProperty (ids::velHigh), 100);
    // With a rhythm in place a change goes to the tree and the live record at once, yet still
    // opens no undo step.
    EXPECT_EQ (engine.rhythmSequencer.voices[3].settings[RhythmVoiceRecord::velocityHigh].load(), 100);
    EXPECT_FALSE (engine.undoManager.canUndo());
}

TEST_F (SelkorEngineVoiceSettings, ChannelAndStepCountsAreClamped)
{
    // Checked without a rhythm first, where the settings file is where the value is stored. The
    // range is 0 to 16.
    for (const auto& [channel, stored] : { std::pair { 20, 16 }, std::pair { -3, 0 }, std::pair { 5, 5 } })
    {
        engine.setRhythmChannel (channel);
        EXPECT_EQ (settingsFile->getIntValue ("rhythm/channel"), stored);
        EXPECT_EQ (engine.getRhythmChannelSetting(), stored);
        EXPECT_EQ (engine.getRhythmPartChannel(), stored);
    }

    // The 32 steps set the upper limit for the voice step counts further down, where 40 becomes
    // 32.
    makeRhythm (32);
    engine.setRhythmChannel (20);
    EXPECT_EQ ((int) engine.rhythmTree().getProperty (ids::rhythmChannel), 16);
    EXPECT_EQ (engine.rhythmSequencer.rhythmChannel.load(), 16);

    // Channel 0 means none, on the audio side too, also after the pattern is published again.
    engine.setRhythmChannel (0);
    EXPECT_EQ (engine.rhythmSequencer.rhythmChannel.load(), 0);
    // Publishing fills the live values again, and it must not replace a stored 0 with some default
    // channel.
    engine.publishRhythmPattern (-1);
    EXPECT_EQ (engine.rhythmSequencer.rhythmChannel.load(), 0);

    for (const auto& [count, stored] : { std::pair { 40, 32 }, std::pair { -3, 0 }, std::pair { 12, 12 } })
    {
        engine.setVoiceSteps (6, count);
        EXPECT_EQ (engine.getVoiceSteps (6), stored);
        EXPECT_EQ (engine.rhythmSequencer.voices[6].voiceSteps.load(), stored);
        EXPECT_EQ (openTransaction().label, "LT " + juce::String (stored));
    }

    // Swing is held to at most 75 and nudge to at least -16. Their undo labels show the number
    // asked for, 90 and -30%, while the label for steps shows the stored count.
    engine.setVoiceSwing (6, 90);
    EXPECT_EQ (engine.getVoiceSwing (6), 75);
    EXPECT_EQ (engine.rhythmSequencer.voices[6].voiceSwing.load(), 75);
    EXPECT_EQ (openTransaction().label, "LT 90");

    engine.setVoiceNudge (6, -30);
    EXPECT_EQ (engine.getVoiceNudge (6), -16);
    EXPECT_EQ (engine.rhythmSequencer.voices[6].voiceNudge.load(), -16);
    EXPECT_EQ (openTransaction().label, "LT -30%");
}

TEST_F (SelkorEngineVoiceSettings, TrainingSetStyleAndClockOutputs)
{
    struct Case { const char* stored; const char* read; };

    // Reading is strict: a lower-case "b" or a two-letter value in the file counts as X. It is the
    // setter that trims and capitalises, so " b " is stored as "B".
    for (const auto& c : { Case { "b", "X" }, Case { "B", "B" }, Case { "D", "D" }, Case { "AB", "X" } })
    {
        settingsFile->setValue ("rhythm/trainset", c.stored);
        EXPECT_EQ (engine.getRhythmTrainingSet(), c.read) << c.stored;
    }

    for (const auto& c : { Case { " b ", "B" }, Case { "Q", "X" }, Case { "c", "C" } })
    {
        engine.setRhythmTrainingSet (c.stored);
        EXPECT_EQ (settingsFile->getValue ("rhythm/trainset"), c.read) << c.stored;
        // exchange also clears the flag, so the next round cannot pass on the flag raised by this
        // one.
        EXPECT_TRUE (SelkorEngineTestAccess::crossThread (engine).viewChangedPending.exchange (false));
    }

    // An empty style reads back as "all".
    engine.setRhythmStyleSetting ({});
    EXPECT_EQ (engine.getRhythmStyleSetting(), "all");
    engine.setRhythmStyleSetting ("dub-techno");
    EXPECT_EQ (engine.getRhythmStyleSetting(), "dub-techno");

    engine.setClockOutPort ("Port A", true);
    // Adding a port twice keeps one entry, and an empty name adds none. The names are stored in
    // one value, a line for each.
    engine.setClockOutPort ("Port A", true);
    engine.setClockOutPort ("Port B", true);
    engine.setClockOutPort ("", true);
    EXPECT_EQ (settingsFile->getValue ("rig/clockOutPorts"), "Port A\nPort B");
    EXPECT_TRUE (engine.isClockOutPort ("Port A"));

    engine.setClockOutPort ("Port A", false);
    EXPECT_FALSE (engine.isClockOutPort ("Port A"));
    EXPECT_EQ (settingsFile->getValue ("rig/clockOutPorts"), "Port B");
}

TEST_F (SelkorEngineVoiceSettings, VoiceColours)
{
    EXPECT_EQ (engine.rhythmVoiceColour (-1), selkor::hueColour (125.0f));

    makeRhythm (16);
    engine.setVoiceInstrument (0, "MONO");
    engine.setVoiceInstrument (2, "POLY");
    auto rhythm = engine.rhythmTree();
    // Voice 0 is frozen in state 1. Voice 1 is frozen in state 3 with hue 200, and voice 3 has the
    // same hue without being frozen.
    setVoiceFrozen (rhythm, 0, 1, nullptr);
    ::setVoiceHue (rhythm, 1, 200, nullptr);
    setVoiceFrozen (rhythm, 1, 3, nullptr);
    ::setVoiceHue (rhythm, 3, 200, nullptr);

    EXPECT_EQ (engine.rhythmVoiceColour (0).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (engine.rhythmVoiceColour (2).getARGB(), 0xFFA563F0u);
    // In frozen state 3 the voice's own hue 200 is passed over for the family hue; voice 3, which
    // is not frozen, shows its 200.
    EXPECT_EQ (engine.rhythmVoiceColour (1), selkor::hueColour ((float) instrumentFamilyHue ("SD")));
    EXPECT_EQ (engine.rhythmVoiceColour (3), selkor::hueColour (200.0f));

    auto* source = engine.parameters.getParameter ("RHYTHM:SOURCE");
    ASSERT_NE (source, nullptr);
    // setValueNotifyingHost takes a value from 0 to 1, so the plain parameter value is converted
    // first.
    source->setValueNotifyingHost (source->convertTo0to1 (1.0f));
    EXPECT_EQ (engine.rhythmAccentColour(), selkor::hueColour (125.0f));
    source->setValueNotifyingHost (source->convertTo0to1 (0.0f));
    EXPECT_EQ (engine.rhythmAccentColour(), selkor::deriveAccentColour (selkor::hueColour (125.0f), false));
    EXPECT_NE (engine.rhythmAccentColour(), selkor::hueColour (125.0f));
}

TEST_F (SelkorEngineVoiceSettings, FreezeHues)
{
    // This is the 0xFFA563F0 that a POLY voice shows. Its hue is 240 + 60 x (165 - 99) / (240 -
    // 99) = 268, the number expected for state 3, and state 4 takes the hue of the accent derived
    // from it.
    const auto accent = selkor::deriveAccentColour (juce::Colour ((juce::uint8) 165, (juce::uint8) 99, (juce::uint8) 240), false);

    struct Case { int state, hue; };

    // The remainder turns a hue that rounds up to 360 into 0. States without a freeze colour, here
    // 0 and 5, give -1.
    for (const auto& c : { Case { 1, 0 }, Case { 2, 240 }, Case { 3, 268 },
                           Case { 4, juce::roundToInt (accent.getHue() * 360.0f) % 360 }, Case { 5, -1 }, Case { 0, -1 } })
        EXPECT_EQ (engine.freezeStateHue (c.state), c.hue) << c.state;

    // A state-3 voice that lost its colouring, in the tree and in a stored variant.
    const auto frozenRhythm = []
    {
        // Builds a new tree on each call, because a ValueTree node can have just one parent and
        // this rhythm is needed in two places.
        juce::ValueTree rhythm (ids::rhythm);
        juce::ValueTree voice (ids::voice, { { ids::index, 5 }, { ids::frozen, 3 } });
        voice.appendChild (juce::ValueTree (ids::pattern), nullptr);
        rhythm.appendChild (voice, nullptr);
        // Voice 6 is in state 3 too, but already carries the freezeHue mark and has no hue.
        rhythm.appendChild (juce::ValueTree (ids::voice, { { ids::index, 6 }, { ids::frozen, 3 }, { ids::freezeHue, 1 } }), nullptr);
        return rhythm;
    };

    juce::ValueTree tree ("Selkor");
    tree.appendChild (frozenRhythm(), nullptr);
    juce::ValueTree variants (ids::variants);
    juce::ValueTree variant ("variant:A01");
    variant.appendChild (frozenRhythm(), nullptr);
    variants.appendChild (variant, nullptr);
    tree.appendChild (variants, nullptr);

    // One call has to reach the current rhythm as well as the rhythm inside each stored variant.
    engine.ensureFreezeHues (tree);

    // A ValueTree is a handle to shared data, so the variant taken before the call shows what the
    // call changed.
    for (auto rhythm : { tree.getChildWithName (ids::rhythm), variant.getChildWithName (ids::rhythm) })
    {
        EXPECT_EQ (::getVoiceHue (rhythm, 5), 268);
        // The call sets the mark along with the hue. Voice 6 shows why: a marked voice is skipped
        // even if it has no hue.
        EXPECT_TRUE (getVoiceFreezeHue (rhythm, 5));
        EXPECT_EQ (::getVoiceHue (rhythm, 6), -1) << "a coloured voice is left alone";
    }
}
