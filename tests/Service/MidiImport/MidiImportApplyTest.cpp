/*
 * Follows an import from a file to the engine's patterns: readPlan turns tracks into rows with a
 * guessed role, preview writes each row's summary, and apply lands the rows and reports in lines
 * of text. The tests run on the engine of EngineFixture and compare its parameter state and its
 * number of undo steps before and after. Most plans are made straight from clips, so only the role
 * guessing goes through a written MIDI file. Report lines are mostly compared word for word.
 */
#include "Service/MidiImport/MidiImportApply.h"

#include "Engine/Undo/TransactionName.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/EngineFixture.h"
#include "Support/MidiImportPlanFixture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    using namespace Service::MidiImport;

    // Each pair is a start beat and a note number. Notes last 0.2 beat, less than a sixteenth
    // step, and the channel is set on the clip and on each note alike.
    MidiClip clipOf (const juce::String& name, int channel, std::vector<std::pair<double, int>> notes, double length = 4.0,
                     int velocity = 100)
    {
        MidiClip clip;
        clip.name = name;
        clip.channel = channel;
        clip.lengthBeats = length;
        for (const auto& [beat, note] : notes)
            clip.notes.push_back ({ beat, 0.2, note, velocity, 0, channel });
        return clip;
    }

    /** A melodic line of one note per beat over the bar. */
    MidiClip lineClip (const juce::String& name, int firstNote = 48)
    {
        // From 48 this gives 48, 50, 52 and 53. On sixteenth steps they fall on steps 0, 4, 8 and
        // 12.
        return clipOf (name, 1, { { 0.0, firstNote }, { 1.0, firstNote + 2 }, { 2.0, firstNote + 4 }, { 3.0, firstNote + 5 } });
    }

    /** Ten onset groups, the first `chordGroups` of them three-note chords. */
    MidiClip groupsClip (const juce::String& name, int chordGroups)
    {
        std::vector<std::pair<double, int>> notes;
        for (int g = 0; g < 10; ++g)
        {
            notes.push_back ({ g * 0.5, 60 });
            if (g < chordGroups)
            {
                // Offsets of 0.01 and 0.02 beat are small enough to stay in one onset group with
                // the note at the group's start. Six chord groups make 6 x 3 + 4 = 22 notes.
                notes.push_back ({ g * 0.5 + 0.01, 64 });
                notes.push_back ({ g * 0.5 + 0.02, 67 });
            }
        }
        return clipOf (name, 2, notes, 8.0);
    }

    /** A plan over clips with the roles given, as the dialog holds it. */
    Plan planOf (std::vector<std::pair<MidiClip, Role>> tracks, const juce::String& fileName = "song.mid")
    {
        return selkor::test::importPlanOf (std::move (tracks), fileName);
    }

    /** Writes the clips as a type-1 MIDI file: one track each, named, at 480 ticks a beat. */
    juce::File writeMidi (const juce::File& folder, const std::vector<MidiClip>& clips)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        for (const auto& clip : clips)
        {
            juce::MidiMessageSequence track;
            // Meta event type 3 is the track name, which the reader takes as the clip's name.
            track.addEvent (juce::MidiMessage::textMetaEvent (3, clip.name), 0.0);
            for (const auto& note : clip.notes)
            {
                track.addEvent (juce::MidiMessage::noteOn (note.channel, note.note, (juce::uint8) note.velocity), note.startBeat * 480.0);
                track.addEvent (juce::MidiMessage::noteOff (note.channel, note.note), (note.startBeat + note.lengthBeats) * 480.0);
            }
            track.updateMatchedPairs();
            file.addTrack (track);
        }
        auto target = folder.getChildFile ("song.mid");
        juce::FileOutputStream out (target);
        // A FileOutputStream on an existing file starts at its end, so it has to go back to the
        // start and truncate or a second song.mid would be appended to the first. The stream
        // writes out its buffer when it goes out of scope, before the caller reads the file.
        out.setPosition (0);
        out.truncate();
        file.writeTo (out, 1);
        return target;
    }

    /** The part without the voices' MIDI notes and note-set flags, which an import writes
        without undo (they stay after one). */
    juce::ValueTree withoutVoiceNotes (const juce::ValueTree& part)
    {
        // A ValueTree is a handle to shared data, so the properties must be removed from a deep
        // copy; otherwise the comparison would change the engine's state.
        auto copy = part.createCopy();
        for (auto voice : copy)
            if (voice.hasType ("voice"))
            {
                voice.removeProperty ("note", nullptr);
                voice.removeProperty ("noteSet", nullptr);
            }
        return copy;
    }

    class MidiImportApplying : public selkor::test::EngineFixture
    {
    protected:
        /** Names every voice, without labels: the first three BD, SD, CH, the others "X" + index. */
        void nameVoices (int leaveEmpty = -1)
        {
            for (int v = 0; v < 21; ++v)
            {
                // Notes 36, 38 and 42 find their lanes through the names BD, SD and CH. The first
                // three voices are chosen before leaveEmpty is looked at, so only an index from 3
                // up leaves a voice empty.
                engine.setVoiceInstrument (v, v == 0 ? "BD" : v == 1 ? "SD" : v == 2 ? "CH" : v == leaveEmpty ? "" : "X" + juce::String (v));
                engine.setVoiceLabel (v, {});
            }
        }

        // Counts the steps that can be undone, so an equal count before and after shows that a
        // call opened none.
        int undoSteps() { return engine.undoManager.getUndoDescriptions().size(); }
    };
}

TEST (MidiImportTexts, RolesCountsAndDrumNames)
{
    struct RoleCase { const char* text; bool parses; Role role; };
    // A text that does not parse must leave role as it was: the last two cases expect the Chord it
    // is set to before the call. Plain "melodic" means Melodic A.
    for (const auto& c : { RoleCase { " Melodic A ", true, Role::MelodicA }, RoleCase { "melodic", true, Role::MelodicA },
                           RoleCase { "B", true, Role::MelodicB }, RoleCase { "drums", true, Role::Rhythm },
                           RoleCase { "chords", true, Role::Chord }, RoleCase { "skip", true, Role::Skip },
                           RoleCase { "x", false, Role::Chord }, RoleCase { "", false, Role::Chord } })
    {
        auto role = Role::Chord;
        EXPECT_EQ (parseRole (c.text, role), c.parses) << c.text;
        EXPECT_EQ (role, c.role) << c.text;
    }
    EXPECT_EQ (roleName (Role::MelodicB), "Melodic B");
    EXPECT_EQ (roleId (Role::MelodicA), "melodic_a");
    // A value outside the enum gives an empty name.
    EXPECT_TRUE (roleName ((Role) 7).isEmpty());

    // Only 1 takes the singular; 0 takes the plural.
    EXPECT_EQ (countText (1, "step", "steps"), "1 step");
    EXPECT_EQ (countText (0, "step", "steps"), "0 steps");
    EXPECT_EQ (countText (2, "note", "notes"), "2 notes");

    for (const auto* name : { "Hi-Hat", "Drumkit", "Kickdrum", "Beats", "PERC 2" })
        EXPECT_TRUE (looksLikeDrums (name)) << name;
    EXPECT_FALSE (looksLikeDrums ("Piano"));

    // Notes 0.05 beat apart are one onset group, a sixty-fourth apart two.
    EXPECT_TRUE (isMostlyChords (clipOf ("", 1, { { 0.0, 60 }, { 0.05, 64 } }).notes));
    EXPECT_FALSE (isMostlyChords (clipOf ("", 1, { { 0.0, 60 }, { 0.0625, 64 } }).notes));
    // More than half of the onset groups must be chords: 6 of 10 are enough, 5 of 10 are not.
    EXPECT_TRUE (isMostlyChords (groupsClip ("", 6).notes));
    EXPECT_FALSE (isMostlyChords (groupsClip ("", 5).notes));
    EXPECT_FALSE (isMostlyChords (clipOf ("", 1, { { 0.0, 60 } }).notes));
}

TEST_F (MidiImportApplying, ReadingAFileGuessesEachTracksRole)
{
    selkor::test::TemporaryFolder folder;
    const auto file = writeMidi (folder.folder, { clipOf ("Piano", 10, { { 0.0, 36 }, { 1.0, 38 } }),
                                                   clipOf ("Hi-Hat", 1, { { 0.0, 42 }, { 0.5, 42 } }),
                                                   lineClip ("Bass"), groupsClip ("Keys", 6), groupsClip ("Arp", 5),
                                                   lineClip ("Lead", 60) });
    Plan plan;
    juce::String error;
    ASSERT_TRUE (readPlan (engine, file, plan, error)) << error;
    ASSERT_EQ (plan.rows.size(), 6u);

    // Channel 10 makes "Piano" a rhythm track, and the name alone does so for "Hi-Hat" on channel
    // 1. Keys has 6 chord groups in 10 and becomes a chord track, while Arp with 5 counts as
    // melodic. The first melodic track gets Melodic A and all later ones Melodic B, so two rows
    // can share a role.
    const Role expected[] { Role::Rhythm, Role::Rhythm, Role::MelodicA, Role::Chord, Role::MelodicB, Role::MelodicB };
    for (size_t i = 0; i < plan.rows.size(); ++i)
    {
        EXPECT_EQ (plan.rows[i].role, expected[i]) << plan.rows[i].name;
        EXPECT_EQ (plan.rows[i].suggestedRole, expected[i]);
        EXPECT_TRUE (plan.rows[i].summary.isNotEmpty()) << plan.rows[i].name;
    }
    EXPECT_TRUE (plan.rows[2].summary.startsWith ("16 steps")) << plan.rows[2].summary;

    // A row switched to Skip reads its note count; the preview writes nothing.
    const auto steps = undoSteps();
    // Changing the role does not touch the summary; the text follows only when preview runs again.
    plan.rows[3].role = Role::Skip;
    preview (engine, plan);
    EXPECT_EQ (plan.rows[3].summary, "22 notes, skipped");
    EXPECT_EQ (undoSteps(), steps);

    juce::String missing;
    EXPECT_FALSE (readPlan (engine, folder.folder.getChildFile ("none.mid"), plan, missing));
    EXPECT_TRUE (missing.isNotEmpty());
}

TEST_F (MidiImportApplying, TheRootKeySuggestionCountsMelodicPitchClasses)
{
    // 62 is a D and 60 a C. The drum row holds 61 three times, which would win if its notes were
    // counted.
    auto plan = planOf ({ { clipOf ("A", 1, { { 0.0, 62 }, { 1.0, 60 } }), Role::MelodicA },
                          { clipOf ("Drums", 10, { { 0.0, 61 }, { 1.0, 61 }, { 2.0, 61 } }), Role::Rhythm } });
    EXPECT_EQ (suggestRootKey (plan), "C");   // D and C once each: the lowest wins
    // Without a melodic row there is nothing to count, as chord rows do not take part, and the
    // suggestion is empty.
    plan.rows[0].role = Role::Chord;
    EXPECT_TRUE (suggestRootKey (plan).isEmpty());
}

TEST_F (MidiImportApplying, GridsFollowTheSpeedsAndTheMeter)
{
    ReadResult read;
    // Speeds are set by their index in a list. A step of 1/8 is half a beat, so a bar of 4 beats
    // has 8 steps.
    engine.setParameterChildValue ("SPEED", 3.0f);          // 1/8
    auto melodic = melodicGrid (engine, read);
    EXPECT_DOUBLE_EQ (melodic.stepBeats, 0.5);
    EXPECT_EQ (melodic.stepsPerBar, 8);
    EXPECT_EQ (melodic.maxSteps, 128);

    // The same index 3 means 1/1 here, as the chord speed has a list of its own.
    engine.setParameterChildValue ("CHORD:SPEED", 3.0f);    // 1/1
    const auto chord = chordGrid (engine, read);
    EXPECT_DOUBLE_EQ (chord.stepBeats, 4.0);
    EXPECT_EQ (chord.stepsPerBar, 1);

    engine.setParameterChildValue ("SPEED", 2.0f);          // 1/4
    // At 1/4 a step is one beat, so 7/8 and 5/8 give 3.5 and 2.5 steps a bar. A half goes to the
    // even neighbour, which is up for the first and down for the second.
    read.timeSigNumerator = 7;
    read.timeSigDenominator = 8;
    EXPECT_EQ (melodicGrid (engine, read).stepsPerBar, 4);  // 3.5 to the even 4
    read.timeSigNumerator = 5;
    EXPECT_EQ (melodicGrid (engine, read).stepsPerBar, 2);  // 2.5 to the even 2
}

TEST_F (MidiImportApplying, AllSkippedImportsNothing)
{
    const auto steps = undoSteps();
    // With nothing to land, apply fails with a single line and opens no undo step, so the user's
    // next undo still takes back their own last edit.
    const auto result = apply (engine, planOf ({ { lineClip ("Bass"), Role::Skip } }));
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.lines, juce::StringArray ("Nothing to import: every track is skipped."));
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (MidiImportApplying, OneUndoStepLandsEveryTrackAndReports)
{
    nameVoices();
    // The Melodic B row stands first on purpose, to show that the landing order follows the roles
    // and not the rows.
    auto plan = planOf ({ { lineClip ("Lead", 60), Role::MelodicB }, { lineClip ("Bass"), Role::MelodicA },
                          { clipOf ("Drums", 10, { { 0.0, 36 }, { 1.0, 38 }, { 2.0, 36 }, { 2.5, 42 } }), Role::Rhythm } });
    plan.keepTake = true;
    plan.setRootKey = true;
    preview (engine, plan);
    // Taken after the voices are named and the preview is made, so the comparison after the undo
    // covers the import alone.
    const auto before = engine.parameters.state.createCopy();
    const auto steps = undoSteps();

    const auto result = apply (engine, plan);
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.landedCount, 3);
    ASSERT_EQ (result.lines.size(), 5);
    EXPECT_TRUE (result.lines[0].startsWith ("Previous pattern kept in ")) << result.lines[0];
    // The slot's name is the last word of the line, and the checks after the undo use it to find
    // the slot.
    EXPECT_EQ (result.keptSlot, result.lines[0].fromLastOccurrenceOf (" ", false, false));
    // Melodic A lands first (it rebuilds both sides), so the Melodic B row placed before it keeps its steps.
    EXPECT_EQ (result.lines[1], "Bass -> Melodic A: 16 steps");
    EXPECT_EQ (result.lines[2], "Lead -> Melodic B: 16 steps");
    const auto antiPattern = getMelodicPatternSide (engine.parameters.state, true);
    ASSERT_GE (antiPattern.getNumChildren(), 1);
    EXPECT_EQ ((int) antiPattern.getChild (0).getProperty ("key", -1), 0) << "Lead's first note, C, is still there";
    // Lead's second note, 62, starts on beat 1, which is step 4, and D is key 2.
    EXPECT_EQ ((int) antiPattern.getChild (4).getProperty ("key", -1), 2);
    // The drum notes use BD, SD and CH, so 21 - 3 = 18 voices are left to be emptied.
    EXPECT_EQ (result.lines[3], "Drums -> Rhythm: 3 voices on 16 steps; 18 other voices emptied");
    EXPECT_TRUE (result.lines[4].startsWith ("Root key set from the clip (")) << result.lines[4];
    // Keeping the take, landing three tracks and setting the root key add a single step between
    // them.
    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_EQ (parseTransactionName (engine.undoManager.getUndoDescription()).actionId, "import-midi");

    // One undo takes the whole import back: the three parts as they were (but for the voices' MIDI
    // notes), and no kept take. The current slot may now hold the stored copy of the live pattern:
    // variant bookkeeping, no edit.
    engine.undoManager.undo();
    for (const auto* part : { "rhythm", "melodic", "chord" })
        EXPECT_TRUE (withoutVoiceNotes (engine.parameters.state.getChildWithName (part))
                         .isEquivalentTo (withoutVoiceNotes (before.getChildWithName (part)))) << part;
    const auto kept = engine.parameters.state.getChildWithName ("variants").getChildWithName ("variant:" + result.keptSlot);
    // After the undo the slot's node may be gone or may remain without children; either way no
    // take is left in it.
    EXPECT_TRUE (! kept.isValid() || kept.getNumChildren() == 0) << result.keptSlot;
}

TEST_F (MidiImportApplying, DrumLanesFindSpareVoicesOrReportTheNotes)
{
    // Voice 20 is left without an instrument, which makes it the one spare lane.
    nameVoices (20);
    const auto spare = apply (engine, planOf ({ { clipOf ("Drums", 10, { { 0.0, 36 }, { 1.0, 81 } }), Role::Rhythm } }));
    ASSERT_EQ (spare.lines.size(), 1);

    // Note 36 goes to BD and note 81, which no voice plays, to the spare lane. That fills 2
    // voices, and 21 - 2 = 19 are emptied.
    EXPECT_EQ (spare.lines[0], "Drums -> Rhythm: 2 voices on 16 steps; N81 on a spare lane; 19 other voices emptied");
    EXPECT_EQ (engine.getVoiceInstrument (20), "AUX1");
    // The new lane is found by its label N81, while its instrument is AUX1.
    EXPECT_EQ (engine.rhythmVoiceByName ("N81"), 20);

    // Undo takes the spare voice's instrument and label back.
    engine.undoManager.undo();
    EXPECT_EQ (engine.getVoiceInstrument (20), "");
    EXPECT_LT (engine.rhythmVoiceByName ("N81"), 0);

    // An "AUX" voice is reused and keeps its name; with no spare voice left the notes are reported.
    engine.setVoiceInstrument (20, "AUX");
    auto reused = apply (engine, planOf ({ { clipOf ("Drums", 10, { { 0.0, 81 } }), Role::Rhythm } }));
    EXPECT_EQ (engine.getVoiceInstrument (20), "AUX");
    EXPECT_TRUE (reused.lines[0].contains ("; N81 on a spare lane")) << reused.lines[0];
    // Takes the reused lane's label back before the voices are named again.
    engine.undoManager.undo();

    // Every voice now has an instrument, so notes 81 and 82 find no lane. They are listed in the
    // report and the import goes on with note 36 alone.
    nameVoices();
    const auto none = apply (engine, planOf ({ { clipOf ("Drums", 10, { { 0.0, 36 }, { 1.0, 81 }, { 2.0, 82 } }), Role::Rhythm } }));
    EXPECT_EQ (none.lines[0], "Drums -> Rhythm: 1 voice on 16 steps; no lane for note 81, 82; 20 other voices emptied");
}

TEST_F (MidiImportApplying, NoFreeSlotStillLandsTheTracks)
{
    // Fill every other slot through the engine's own duplicate command.
    while (engine.duplicateVariantToFreeSlot().isNotEmpty()) {}
    auto plan = planOf ({ { lineClip ("Bass"), Role::MelodicA } });
    // The take cannot be kept, but that is only reported as the first line. The track lands all
    // the same and ok stays true.
    plan.keepTake = true;
    const auto result = apply (engine, plan);
    ASSERT_EQ (result.lines.size(), 2);
    EXPECT_EQ (result.lines[0], "No free pattern slot: the previous pattern was not kept (undo is the way back)");
    EXPECT_EQ (result.lines[1], "Bass -> Melodic A: 16 steps");
    EXPECT_TRUE (result.ok);
}

TEST_F (MidiImportApplying, ARootKeyLineNeedsAMelodicTrack)
{
    auto plan = planOf ({ { groupsClip ("Keys", 10), Role::Chord } });
    // The wish for a root key has no effect here, because chord rows give no suggestion to set it
    // from. All lines are searched, since the root key line has no fixed place in the report.
    plan.setRootKey = true;
    const auto result = apply (engine, plan);
    for (const auto& line : result.lines)
        EXPECT_FALSE (line.startsWith ("Root key")) << line;
    EXPECT_TRUE (result.lines[0].startsWith ("Keys -> Chord: ")) << result.lines[0];
}
