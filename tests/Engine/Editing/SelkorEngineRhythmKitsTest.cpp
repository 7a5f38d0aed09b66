/*
 * Checks how the engine reshapes a rhythm pattern when a drum kit or a free voice layout is
 * applied. A kit gives instruments to the 21 voices; the steps follow their instrument to its new
 * voice, macro targets that address a voice are rewritten to match, and the notes are replaced or
 * kept by rule. The tests set up the state tree and the settings file directly, call the engine,
 * then read back the tree, the settings and the open transaction. Undo history is cleared or
 * inspected where a change must count as one step. The later tests cover creating the rhythm node,
 * seeding it from the kit named in the settings, and macro targets that match no voice.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/RhythmVoiceFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    // Helpers that go straight to the state tree. They pass a null undo manager, so preparing a
    // test adds nothing to the history that it later inspects.
    struct SelkorEngineRhythmKits : selkor::test::RhythmVoiceFixture
    {
        // Looks the macro up by its id property, such as "MACRO:1", not by its position among the
        // children. No match gives an invalid tree, which aimMacro checks before writing.
        juce::ValueTree macroNode (int macro)
        {
            return engine.parameters.state.getChildWithProperty (ids::id, "MACRO:" + juce::String (macro));
        }

        // A failed ASSERT leaves just this helper, not the calling test, so a missing macro shows
        // up as a failure here and again in the caller's comparisons.
        void aimMacro (int macro, const juce::String& target, const juce::String& label)
        {
            auto node = macroNode (macro);
            ASSERT_TRUE (node.isValid());
            node.setProperty (ids::target, target, nullptr);
            node.setProperty (ids::label, label, nullptr);
        }

        bool trig (int voice, int step) { return getStepTrig (engine.rhythmTree(), voice, step); }
        // A ValueTree is a handle to shared data, so writing through the local copy changes the
        // engine's own pattern.
        void setTrig (int voice, int step) { auto rhythm = engine.rhythmTree(); setStepTrig (rhythm, voice, step, true, nullptr); }
    };
}

// Kits are addressed by index throughout these tests (0 General MIDI, 2 TR-808, 5 Analog Rytm), so
// the order of the names matters as much as the names.
TEST_F (SelkorEngineRhythmKits, TheKitTable)
{
    EXPECT_EQ (engine.rhythmKitCount(), 6);

    const char* names[] { "General MIDI", "Chromatic", "TR-808", "TR-909", "TR-606", "Analog Rytm" };

    for (int kit = 0; kit < 6; ++kit)
        EXPECT_EQ (engine.rhythmKitName (kit), names[kit]);

    // One past the end and a negative index both give an empty name.
    EXPECT_EQ (engine.rhythmKitName (6), "");
    EXPECT_EQ (engine.rhythmKitName (-1), "");

    // With no kit name stored the answer is -1, the same value an unknown name gives.
    EXPECT_EQ (engine.namedRhythmKit(), -1);
    settingsFile->setValue ("rhythm/map", "TR-606");
    EXPECT_EQ (engine.namedRhythmKit(), 4);
    settingsFile->setValue ("rhythm/map", "tr-606");
    EXPECT_EQ (engine.namedRhythmKit(), -1) << "the name must match exactly";
}

// CH moves from voice 2 to voice 10 between these kits. Macro targets count voices from one, so L3
// means voice 2 and has to become L11; a label that begins with the old number is renamed with it.
TEST_F (SelkorEngineRhythmKits, VoicesMoveWithTheirInstrumentAndMacrosFollowThem)
{
    engine.selectRhythmKit (0);
    setTrig (2, 1);    // CH
    setTrig (8, 3);    // HT
    // The six macros separate what may be rewritten from what may not. Macro 1 is the plain case.
    // Macro 2 has three fields where four are needed, L0 and L22 fall outside L1 to L21, and L3x
    // is not a number. Macro 5 shows that the match ignores case, while its label stays because it
    // does not name the voice.
    aimMacro (1, "RHYTHM:L3:TRIGGER:THRESHOLD", "L3 Thresh");
    aimMacro (2, "RHYTHM:L3:TRIGGER", "L3 Three");
    aimMacro (3, "RHYTHM:L0:TRIGGER:THRESHOLD", "L0 Thresh");
    aimMacro (4, "RHYTHM:L22:TRIGGER:THRESHOLD", "L22 Thresh");
    aimMacro (5, "rhythm:l9:ACCENT:THRESHOLD:EXTRA", "Other");
    aimMacro (6, "RHYTHM:L3x:TRIGGER:THRESHOLD", "L3 Thresh");
    // Removed so that the values found after the kit change can only have been written by it.
    settingsFile->removeValue ("macro:1/target");
    settingsFile->removeValue ("macro:1/label");
    // Starts from an empty history, so the single undo at the end must cover the whole kit change.
    engine.undoManager.clearUndoHistory();

    engine.selectRhythmKit (2);

    EXPECT_EQ (engine.getVoiceInstrument (10), "CH");
    EXPECT_TRUE (trig (10, 1));
    EXPECT_EQ (engine.getVoiceInstrument (4), "HT");
    EXPECT_TRUE (trig (4, 3));
    EXPECT_FALSE (trig (2, 1)) << "voice 2 plays LT now, which started empty";
    EXPECT_FALSE (trig (8, 3));

    struct Case { int macro; const char* target; const char* label; };

    for (const auto& c : { Case { 1, "RHYTHM:L11:TRIGGER:THRESHOLD", "L11 Thresh" },
                           Case { 2, "RHYTHM:L3:TRIGGER", "L3 Three" },
                           Case { 3, "RHYTHM:L0:TRIGGER:THRESHOLD", "L0 Thresh" },
                           Case { 4, "RHYTHM:L22:TRIGGER:THRESHOLD", "L22 Thresh" },
                           Case { 5, "RHYTHM:L5:ACCENT:THRESHOLD", "Other" },   // HT moved from 9 to 5; fields after the fourth dropped
                           Case { 6, "RHYTHM:L3x:TRIGGER:THRESHOLD", "L3 Thresh" } })
    {
        SCOPED_TRACE (c.macro);
        EXPECT_EQ (macroNode (c.macro).getProperty (ids::target).toString(), c.target);
        EXPECT_EQ (macroNode (c.macro).getProperty (ids::label).toString(), c.label);
    }

    // The moved target is mirrored into the settings file as well as the tree, so both places
    // agree.
    EXPECT_EQ (settingsFile->getValue ("macro:1/target"), "RHYTHM:L11:TRIGGER:THRESHOLD");
    EXPECT_EQ (settingsFile->getValue ("macro:1/label"), "L11 Thresh");
    EXPECT_EQ (openTransaction().actionId, "rhythm-map");
    EXPECT_EQ (openTransaction().label, "TR-808");
    EXPECT_EQ (engine.currentRhythmKit(), 2);

    // One undo takes back instruments, steps and macro texts together. Nothing is left to undo
    // afterwards, which shows that they shared one transaction.
    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_EQ (engine.getVoiceInstrument (2), "CH");
    EXPECT_TRUE (trig (2, 1));
    EXPECT_EQ (engine.getVoiceInstrument (8), "HT");
    EXPECT_TRUE (trig (8, 3));
    EXPECT_FALSE (trig (10, 1));
    EXPECT_EQ (macroNode (1).getProperty (ids::target).toString(), "RHYTHM:L3:TRIGGER:THRESHOLD");
    EXPECT_EQ (macroNode (1).getProperty (ids::label).toString(), "L3 Thresh");
}

TEST_F (SelkorEngineRhythmKits, AnalogRytmUsesTwelveVoicesAndTwoBassDrums)
{
    engine.selectRhythmKit (0);
    setTrig (0, 2);
    // Marks voice 0's note as chosen by the user, the kind of note a kit change must still
    // overwrite.
    engine.setVoiceNote (0, 60, true);

    engine.selectRhythmKit (5);

    // All 21 voices stay in the tree; the kit shows voices 0 to 11 and hides 12 to 20.
    for (int voice = 0; voice < 21; ++voice)
        EXPECT_EQ (isVoiceHidden (engine.rhythmTree(), voice), voice >= 12) << voice;

    // Voice 4 is displayed as BT but counts as a second BD, so it receives a copy of old voice 0's
    // steps while having its own note, 41.
    EXPECT_EQ (engine.getVoiceDisplayName (4), "BT");
    EXPECT_EQ (::getVoiceNote (engine.rhythmTree(), 4), 41);
    EXPECT_EQ (::getVoiceNote (engine.rhythmTree(), 0), 36) << "a kit replaces every chosen note";
    EXPECT_FALSE (engine.isVoiceNoteSet (0));
    EXPECT_TRUE (trig (0, 2));
    EXPECT_TRUE (trig (4, 2)) << "both BD voices take the lowest old BD voice";
    EXPECT_EQ (engine.currentRhythmKit(), 5);
}

// Unlike a kit, a free layout lets a chosen note travel with its instrument, unless the layout
// brings its own note or an earlier voice already took that instrument.
TEST_F (SelkorEngineRhythmKits, ALayoutKeepsOnlyNotesItMayKeep)
{
    engine.selectRhythmKit (0);
    engine.setVoiceNote (0, 60, true);    // BD, chosen
    engine.setVoiceNote (1, 61, true);    // SD, chosen

    SelkorEngine::VoiceLayout layout;
    layout.instruments = { "BD", "BD", "CH", "SD" };   // voices 4..20 unnamed
    // -1 leaves the note open and 50 fixes it for voice 2. The list may be shorter than the names:
    // voice 3 has no entry and is treated as open.
    layout.notes = { -1, -1, 50 };
    engine.applyVoiceLayout (layout, "test-layout");

    const auto rhythm = engine.rhythmTree();
    // BD keeps its 60 on voice 0. Voice 1 is the second BD and falls back to 36, while SD carries
    // 61 from old voice 1 to voice 3.
    EXPECT_EQ (::getVoiceNote (rhythm, 0), 60);
    EXPECT_TRUE (engine.isVoiceNoteSet (0));
    EXPECT_EQ (::getVoiceNote (rhythm, 1), 36) << "the name is taken by voice 0";
    EXPECT_EQ (::getVoiceNote (rhythm, 2), 50) << "the layout's note";
    EXPECT_EQ (::getVoiceNote (rhythm, 3), 61);

    // Unnamed voices are numbered from one after the last named voice: voice 4 reads AUX1 and
    // voice 20 reads AUX17.
    for (int voice = 4; voice < 21; ++voice)
    {
        EXPECT_EQ (::getVoiceLabel (rhythm, voice), "AUX" + juce::String (voice - 3));
        EXPECT_TRUE (isVoiceHidden (rhythm, voice));
    }

    EXPECT_EQ (openTransaction().actionId, "test-layout");
}

TEST_F (SelkorEngineRhythmKits, UnnamedLayoutVoicesReadAux)
{
    SelkorEngine::VoiceLayout layout;

    // Names voices 0 to 16, so numbering starts at voice 17 as AUX1. The AUX number depends on how
    // many voices are named, not on the voice index.
    for (int voice = 0; voice < 17; ++voice)
        layout.instruments.add (defaultRhythmKit()[(size_t) voice]);

    engine.applyVoiceLayout (layout, {});

    for (int voice = 17; voice < 21; ++voice)
    {
        EXPECT_EQ (engine.getVoiceDisplayName (voice), "AUX" + juce::String (voice - 16));
        EXPECT_TRUE (isVoiceHidden (engine.rhythmTree(), voice));
    }

    // Voice 16 is the last named one and marks the boundary: it stays visible until its name is
    // changed below.
    EXPECT_FALSE (isVoiceHidden (engine.rhythmTree(), 16));

    // A voice named after an "aux" input is hidden whatever the case.
    layout.instruments.set (16, "aux9");
    engine.applyVoiceLayout (layout, {});
    EXPECT_TRUE (isVoiceHidden (engine.rhythmTree(), 16));
}

TEST_F (SelkorEngineRhythmKits, CurrentKit)
{
    // Without a rhythm node the name alone is not enough: the stored note map must also be the one
    // the kit uses. Map 1 fits General MIDI, map 0 does not.
    settingsFile->setValue ("rhythm/map", "General MIDI");
    settingsFile->setValue ("rhythm/notemap", 1);
    EXPECT_EQ (engine.currentRhythmKit(), 0) << "the named kit while there is no rhythm node";
    settingsFile->setValue ("rhythm/notemap", 0);
    EXPECT_EQ (engine.currentRhythmKit(), -1);

    engine.selectRhythmKit (1);
    EXPECT_EQ (engine.currentRhythmKit(), 1);
    // Changing just the note map turns kit 1 into kit 0, because their voices are otherwise alike.
    engine.setDrumNoteMap (1);
    EXPECT_EQ (engine.currentRhythmKit(), 0) << "kits 0 and 1 differ only in their map";

    auto rhythm = engine.rhythmTree();
    // Changing the order value of one voice is enough to match no kit, even though the instruments
    // are unchanged.
    setVoiceOrder (rhythm, 3, 7, nullptr);
    EXPECT_EQ (engine.currentRhythmKit(), -1);
    EXPECT_FALSE (engine.voicesMatchLayout (juce::StringArray (defaultRhythmKit().data(), 21)));
}

TEST_F (SelkorEngineRhythmKits, TheEditableNodeIsCreatedInOneStep)
{
    // Per-voice velocity limits and the channel come from the settings, so a newly created node
    // must pick them up.
    settingsFile->setValue ("rhythm/vlo/2", 50);
    settingsFile->setValue ("rhythm/vhi/2", 60);
    settingsFile->setValue ("rhythm/channel", 9);

    const auto rhythm = engine.editableRhythmTree();
    ASSERT_TRUE (rhythm.isValid());
    // Comparing two ValueTrees tests whether they refer to the same node, not whether their
    // contents are equal.
    EXPECT_EQ (rhythm, engine.rhythmTree());
    EXPECT_EQ (getPatternSteps (rhythm), engine.steps());
    EXPECT_TRUE (rhythmPatternHasShape (rhythm, 21, engine.steps()));
    EXPECT_EQ ((int) getVoice (rhythm, 2).getProperty (ids::velLow), 50);
    EXPECT_EQ ((int) getVoice (rhythm, 2).getProperty (ids::velHigh), 60);
    EXPECT_EQ (getRhythmChannel (rhythm, 0), 9);
    EXPECT_EQ (engine.getRhythmPatternLength(), engine.steps()) << "published";

    // Creation is one transaction: a single undo removes the node and leaves the history empty.
    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_FALSE (engine.rhythmTree().isValid());
    EXPECT_FALSE (engine.undoManager.canUndo());
}

TEST_F (SelkorEngineRhythmKits, ANodeInShapeComesBackUntouched)
{
    const auto rhythm = makeRhythm (12);
    getVoice (rhythm, 2).setProperty (ids::velLow, 33, nullptr);
    // Lowered by hand so that any rebuild request made by the call below would be visible.
    SelkorEngineTestAccess::crossThread (engine).snapshotRebuildRequested.store (false);

    EXPECT_EQ (engine.editableRhythmTree(), rhythm);
    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_FALSE (engine.snapshotRebuildRequested().load()) << "nothing republished";
    EXPECT_EQ ((int) getVoice (rhythm, 2).getProperty (ids::velLow), 33);
}

// Seeding fills a bare rhythm node from the kit named in the settings and reports whether it did.
// It refuses when no kit is named, when the step count is zero, and when voices already exist.
TEST_F (SelkorEngineRhythmKits, SeedingFromTheNamedKit)
{
    juce::ValueTree empty (ids::rhythm);
    EXPECT_FALSE (engine.seedRhythmFromKit (empty, 16)) << "no kit named";

    settingsFile->setValue ("rhythm/map", "Analog Rytm");
    settingsFile->setValue ("rhythm/notemap", 1);
    EXPECT_FALSE (engine.seedRhythmFromKit (empty, 0));
    EXPECT_TRUE (engine.seedRhythmFromKit (empty, 16));
    // All 21 voices are created although the kit shows 12, so hidden voice 12 still has a note
    // from the map.
    EXPECT_EQ (countVoices (empty), 21);
    EXPECT_EQ (::getVoiceLabel (empty, 4), "BT");
    EXPECT_EQ (::getVoiceNote (empty, 4), 41);
    EXPECT_EQ (::getVoiceNote (empty, 12), 60) << "EK from the map";
    EXPECT_TRUE (isVoiceHidden (empty, 12));
    EXPECT_FALSE (isVoiceHidden (empty, 11));

    ::setVoiceNote (empty, 4, 99, nullptr);
    // The refusal leaves the node as it was, so the note changed to 99 survives.
    EXPECT_FALSE (engine.seedRhythmFromKit (empty, 16)) << "voice 0 exists";
    EXPECT_EQ (::getVoiceNote (empty, 4), 99);
}

namespace
{
    using SelkorEngineRhythmKitsRobustness = SelkorEngineRhythmKits;
}

// Malformed or unusable voice numbers must leave both texts alone. Each macro carries the label
// "L3 Thresh", so a target misread as voice 3 would show up in the label too.
TEST_F (SelkorEngineRhythmKitsRobustness, MacroTargetsThatNameNoVoiceAreLeftAlone)
{
    engine.selectRhythmKit (0);

    // The number may hold plain ASCII digits and nothing else: overflow, signs, a space, an empty
    // field and a non-ASCII digit are refused. L18 is well formed, but its voice has no instrument
    // that could be followed to a new place.
    const char* targets[] { "RHYTHM:L99999999999999999999:TRIGGER:THRESHOLD", "RHYTHM:L-3:TRIGGER:THRESHOLD",
                            "RHYTHM::TRIGGER:THRESHOLD", ":::", "RHYTHM:L:TRIGGER:THRESHOLD",
                            "RHYTHM:L\xd9\xa3:TRIGGER:THRESHOLD", "RHYTHM:L 3:TRIGGER:THRESHOLD", "RHYTHM:L+3:A:B",
                            "RHYTHM:L18:TRIGGER:THRESHOLD" };   // voice 17 has no instrument

    for (int i = 0; i < (int) std::size (targets); ++i)
        aimMacro (i + 1, juce::String::fromUTF8 (targets[i]), "L3 Thresh");

    engine.selectRhythmKit (2);

    for (int i = 0; i < (int) std::size (targets); ++i)
    {
        SCOPED_TRACE (targets[i]);
        EXPECT_EQ (macroNode (i + 1).getProperty (ids::target).toString(), juce::String::fromUTF8 (targets[i]));
        EXPECT_EQ (macroNode (i + 1).getProperty (ids::label).toString(), "L3 Thresh");
    }
}
