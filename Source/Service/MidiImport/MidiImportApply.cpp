/*
 * Turns a MIDI file into a plan with one row per track, and a plan into engine edits. readPlan
 * reads the file, suggests a role for each track and calls preview, which lands the clips only to
 * count what would happen and to fill the summaries. apply lands them again and writes the results
 * into the engine under one undo group. Both build their grids from the engine's current speeds
 * and accent, so a preview holds only while those stay as they were, and it must be run again when
 * a row's role changes.
 */
#include "Service/MidiImport/MidiImportApply.h"

#include "SelkorEngine.h"
#include "Utility/AtomicWrapper.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    using namespace Service::MidiImport;

    constexpr const char* importActionId = "import-midi";
    constexpr int importMaxSteps = 128;
    constexpr double onsetGroupBeats = 0.0625;   // a sixty-fourth note

    // One role and its words: name is for display and report lines, while id and further are what
    // parseRole accepts, so they must be lower case with underscores for spaces.
    struct RoleWords
    {
        Role role;
        const char* name;
        const char* id;
        std::vector<const char*> further;
    };

    // Built on the first call and never changed after, so the pointers importRoleWords hands out
    // stay valid.
    const std::vector<RoleWords>& importRoleTable()
    {
        static const std::vector<RoleWords> table {
            { Role::Skip, "Skip", "skip", {} },
            { Role::MelodicA, "Melodic A", "melodic_a", { "melodic", "a" } },
            { Role::MelodicB, "Melodic B", "melodic_b", { "b" } },
            { Role::Rhythm, "Rhythm", "rhythm", { "drums" } },
            { Role::Chord, "Chord", "chord", { "chords" } },
        };
        return table;
    }

    // Null for a role that has no entry; roleName and roleId turn that into an empty string.
    const RoleWords* importRoleWords (Role role)
    {
        for (const auto& words : importRoleTable())
            if (words.role == role)
                return &words;
        return nullptr;
    }

    /** Steps of 0.25 beat at factor 1; steps per bar rounded half to even, 1 below 2. */
    void importGridSteps (float speedFactor, const ReadResult& read, double& stepBeats, std::int32_t& stepsPerBar)
    {
        // Speed 2 gives steps of 0.125 beat, so a 4/4 bar holds 4 / 0.125 = 32. Speed 0.5 gives
        // steps of 0.5, where a 5/16 bar of 1.25 beats comes to 2.5 and rounds to 2. A factor of
        // zero or below counts as 1.
        stepBeats = speedFactor > 0.0f ? 0.25 / (double) speedFactor : 0.25;
        const auto perBar = std::nearbyint (beatsPerBar (read.timeSigNumerator, read.timeSigDenominator) / stepBeats);
        stepsPerBar = perBar < 2.0 ? 1 : (std::int32_t) perBar;
    }

    std::int32_t importAccentVelocity (SelkorEngine& engine)
    {
        return juce::jlimit (1, 127, (int) loadCached (engine.cachedValues().baseAccent));
    }

    bool importRoleIsMelodic (Role role) { return role == Role::MelodicA || role == Role::MelodicB; }

    juce::String importNamedCount (int count, const char* singular, const char* plural)
    {
        return countText (count, singular, plural);
    }

    /** Where the lanes of one Rhythm row go: spare voices for unknown names, the write, the
        emptied voices and the report's tail. */
    struct RhythmPlacement
    {
        int written = 0;
        juce::String reportTail;
    };

    // The order matters: pad the lanes, claim the voices they name, prepare spare voices for the
    // rest, write, and only then empty what is unclaimed. lanes is taken by value because it is
    // padded here. written is the count the engine returns, and reportTail is appended to the
    // caller's line.
    RhythmPlacement importPlaceRhythmLanes (SelkorEngine& engine, std::vector<RhythmLaneWrite> lanes,
                                            const RhythmStats& stats, const juce::String& label)
    {
        // A shorter import silences the rest of the pattern instead of leaving old hits behind.
        const auto length = std::max (engine.getPatternLength(), (int) stats.steps);
        // With a pattern of 32 steps and lanes of 16, each lane gets 16 rests; a lane that already
        // reaches the length gets none.
        for (auto& lane : lanes)
        {
            RhythmStepWrite rest;
            rest.trigger = 0;
            rest.accent = 0;
            rest.ratchet = 0;
            rest.humanize = -1;
            while ((int) lane.steps.size() < length)
                lane.steps.push_back (rest);
        }

        // Voices the import owns. They are claimed in a pass of their own before spares are handed
        // out, so that a spare search for one lane cannot take the voice a later lane names.
        std::vector<int> used;
        const auto isUsed = [&used] (int voice) { return std::find (used.begin(), used.end(), voice) != used.end(); };
        for (const auto& lane : lanes)
            if (const auto voice = engine.rhythmVoiceByName (lane.name); voice >= 0 && ! isUsed (voice))
                used.push_back (voice);

        juce::StringArray spareNames;
        const auto order = engine.rhythmVoiceOrder();
        for (const auto& lane : lanes)
        {
            if (engine.rhythmVoiceByName (lane.name) >= 0)
                continue;

            // A voice without an instrument is preferred over one set to AUX; within each kind the
            // first in voice order wins.
            int spare = -1;
            for (const auto voice : order)
                if (! isUsed (voice) && engine.getVoiceInstrument (voice).isEmpty())
                {
                    spare = voice;
                    break;
                }
            if (spare < 0)
                for (const auto voice : order)
                    if (! isUsed (voice) && engine.getVoiceInstrument (voice) == "AUX")
                    {
                        spare = voice;
                        break;
                    }
            if (spare < 0)
                continue;

            // Takes the first of the four names that no voice answers to; when all are taken the
            // instrument stays empty.
            if (engine.getVoiceInstrument (spare).isEmpty())
                for (const auto* name : { "AUX1", "AUX2", "AUX3", "AUX4" })
                    if (engine.rhythmVoiceByName (name) < 0)
                    {
                        engine.setVoiceInstrument (spare, name);
                        break;
                    }

            // The label makes the lane find this voice when it is written.
            engine.setVoiceLabel (spare, lane.name);
            engine.setVoiceNote (spare, lane.note, true);
            engine.setRhythmVoiceHidden (spare, false);
            used.push_back (spare);
            spareNames.add (lane.name);
        }

        RhythmPlacement placement;
        placement.written = engine.importRhythmVoices (lanes, importActionId, label);

        int emptied = 0;
        // If nothing was written the other voices keep their hits, so an import that placed no
        // lane does not wipe the pattern.
        if (placement.written >= 1)
            for (const auto voice : order)
                if (! isUsed (voice))
                {
                    engine.clearRhythmVoice (voice);
                    ++emptied;
                }

        juce::StringArray withoutLane;
        // Looked up after the spares were labelled, so a note whose lane got a spare voice is not
        // listed.
        for (const auto& noteLane : stats.lanes)
        {
            const auto& name = noteLane.voice.isNotEmpty() ? noteLane.voice : noteLane.laneName;
            if (engine.rhythmVoiceByName (name) < 0)
                withoutLane.add (juce::String (noteLane.note));
        }

        // Each part starts with a semicolon because the tail follows the caller's text, as in ";
        // Cowbell on a spare lane; no lane for note 39, 54; 3 other voices emptied".
        auto& tail = placement.reportTail;
        if (! spareNames.isEmpty())
            tail << "; " << spareNames.joinIntoString (", ") << " on " << (spareNames.size() == 1 ? "a spare lane" : "spare lanes");
        if (! withoutLane.isEmpty())
            tail << "; no lane for note " << withoutLane.joinIntoString (", ");
        if (emptied > 0)
            tail << "; " << importNamedCount (emptied, "other voice", "other voices") << " emptied";
        return placement;
    }
}

namespace Service::MidiImport
{
    juce::String roleName (Role role)
    {
        const auto* words = importRoleWords (role);
        return words != nullptr ? juce::String (words->name) : juce::String();
    }

    juce::String roleId (Role role)
    {
        const auto* words = importRoleWords (role);
        return words != nullptr ? juce::String (words->id) : juce::String();
    }

    // Trimmed, lower-cased and with spaces as underscores, " Melodic A " becomes melodic_a; plain
    // "melodic" or "a" gives the same role. role is left as it was when nothing matches.
    bool parseRole (const juce::String& text, Role& role)
    {
        const auto wanted = text.trim().toLowerCase().replaceCharacter (' ', '_');
        for (const auto& words : importRoleTable())
        {
            bool matches = wanted == words.id;
            for (const auto* further : words.further)
                matches = matches || wanted == further;
            if (matches)
            {
                role = words.role;
                return true;
            }
        }
        return false;
    }

    juce::String countText (int count, const juce::String& singular, const juce::String& plural)
    {
        return juce::String (count) + " " + (count == 1 ? singular : plural);
    }

    // A plain search inside the name, whatever the case: "Hi-Hat 2" and "Upbeat" both match. An
    // empty name does not.
    bool looksLikeDrums (const juce::String& trackName)
    {
        const auto name = trackName.toLowerCase();
        for (const auto* word : { "drum", "beat", "perc", "kit", "kick", "hat" })
            if (name.contains (word))
                return true;
        return false;
    }

    // Groups notes by onset and asks whether more than half of the groups hold two notes or more.
    // Two chords in four groups are not enough (4 > 4 fails), three in five are (6 > 5).
    bool isMostlyChords (const std::vector<MidiClip::Note>& notes)
    {
        if (notes.size() < 2)
            return false;

        // The grouping needs ascending starts, and sorting a copy leaves the caller's notes as
        // they are.
        auto ordered = notes;
        std::stable_sort (ordered.begin(), ordered.end(), [] (const MidiClip::Note& a, const MidiClip::Note& b)
                          { return a.startBeat != b.startBeat ? a.startBeat < b.startBeat : a.note < b.note; });

        int groups = 0, chordGroups = 0;
        for (size_t i = 0; i < ordered.size();)
        {
            const auto groupStart = ordered[i].startBeat;
            size_t end = i + 1;
            // Measured from the group's first note, not from the one before, so a run cannot chain
            // into one group: with starts 0, 0.05 and 0.07 the third opens a new group.
            while (end < ordered.size() && ordered[end].startBeat - groupStart < onsetGroupBeats)
                ++end;
            ++groups;
            if (end - i >= 2)
                ++chordGroups;
            i = end;
        }
        return 2 * chordGroups > groups;
    }

    // read supplies only the meter; step length and accent come from the engine as it is now.
    MelodicGrid melodicGrid (SelkorEngine& engine, const ReadResult& read)
    {
        MelodicGrid grid;
        importGridSteps (engine.getMelodicSpeedFactor(), read, grid.stepBeats, grid.stepsPerBar);
        grid.maxSteps = importMaxSteps;
        grid.accentVelocity = importAccentVelocity (engine);
        grid.offGridTolerance = 0.25;
        return grid;
    }

    ChordGrid chordGrid (SelkorEngine& engine, const ReadResult& read)
    {
        ChordGrid grid;
        importGridSteps (engine.getChordSpeedFactor(), read, grid.stepBeats, grid.stepsPerBar);
        grid.maxSteps = importMaxSteps;
        grid.accentVelocity = importAccentVelocity (engine);
        grid.mergeWindow = 0.25;
        grid.offGridTolerance = 0.25;
        return grid;
    }

    RhythmGrid rhythmGrid (SelkorEngine& engine, const ReadResult& read)
    {
        RhythmGrid grid;
        importGridSteps (engine.getRhythmSpeedFactor(), read, grid.stepBeats, grid.stepsPerBar);
        grid.maxSteps = importMaxSteps;
        grid.defaultAccentThreshold = 127;
        grid.offGridTolerance = 0.25;
        // Voices with no instrument are left out; the others bring their own upper velocity, held
        // within 1..127.
        for (const auto voice : engine.rhythmVoiceOrder())
            if (const auto instrument = engine.getVoiceInstrument (voice); instrument.isNotEmpty())
                grid.voices.emplace_back (instrument.toStdString(), juce::jlimit (1, 127, engine.getVoiceVelocityHigh (voice)));
        return grid;
    }

    bool readPlan (SelkorEngine& engine, const juce::File& file, Plan& plan, juce::String& error)
    {
        // The plan is emptied first, so nothing of an earlier file survives a failed read. error
        // is written only on failure.
        plan = Plan {};
        plan.file = file;
        if (! readFile (file, plan.read))
        {
            error = plan.read.error;
            return false;
        }

        bool melodicSeen = false;
        for (int i = 0; i < (int) plan.read.tracks.size(); ++i)
        {
            const auto& clip = plan.read.tracks[(size_t) i];
            TrackRow row;
            row.trackIndex = i;
            row.name = clip.name;
            row.noteCount = (std::int32_t) clip.notes.size();
            // clip.channel is the channel with the highest note count in the track, numbered from
            // 1, and 10 is the General MIDI drum channel.
            row.looksLikeDrums = clip.channel == 10 || looksLikeDrums (clip.name);
            row.mostlyChords = isMostlyChords (clip.notes);
            // Drums are tested first, so a drum track whose hits fall together is not taken for
            // chords.
            if (row.looksLikeDrums)
                row.suggestedRole = Role::Rhythm;
            else if (row.mostlyChords)
                row.suggestedRole = Role::Chord;
            else
            {
                // The first melodic track gets side A and every later one side B: of three, the
                // second and third are both B.
                row.suggestedRole = melodicSeen ? Role::MelodicB : Role::MelodicA;
                melodicSeen = true;
            }
            row.role = row.suggestedRole;
            plan.rows.push_back (std::move (row));
        }

        if (plan.rows.empty())
        {
            error = plan.read.error.isNotEmpty() ? plan.read.error : juce::String ("The file holds no notes.");
            return false;
        }
        preview (engine, plan);
        return true;
    }

    void preview (SelkorEngine& engine, Plan& plan)
    {
        const auto melodic = melodicGrid (engine, plan.read);
        const auto chord = chordGrid (engine, plan.read);
        const auto rhythm = rhythmGrid (engine, plan.read);

        for (auto& row : plan.rows)
        {
            if (row.trackIndex < 0 || row.trackIndex >= (int) plan.read.tracks.size())
                continue;
            const auto& clip = plan.read.tracks[(size_t) row.trackIndex];
            // All three are cleared, not just the one in use, so a changed role leaves no counts
            // of the old one behind.
            row.melodic = {};
            row.rhythm = {};
            row.chord = {};
            if (importRoleIsMelodic (row.role))
                landMelodic (clip, melodic, row.melodic);
            else if (row.role == Role::Rhythm)
                landRhythm (clip, rhythm, row.rhythm);
            else if (row.role == Role::Chord)
                landChords (clip, chord, row.chord);
            row.summarise();
        }
        plan.rootKeyName = suggestRootKey (plan);
    }

    // The most frequent pitch class over the melodic rows, A and B together: notes 57, 69 and 60
    // count A twice and C once and give "A". Empty when no melodic row has notes.
    juce::String suggestRootKey (const Plan& plan)
    {
        std::array<int, 12> counts {};
        int total = 0;
        for (const auto& row : plan.rows)
        {
            if (! importRoleIsMelodic (row.role) || row.trackIndex < 0 || row.trackIndex >= (int) plan.read.tracks.size())
                continue;
            for (const auto& note : plan.read.tracks[(size_t) row.trackIndex].notes)
            {
                // Adding 12 before the second remainder keeps the index in 0..11 even for a
                // negative note.
                ++counts[(size_t) (((note.note % 12) + 12) % 12)];
                ++total;
            }
        }
        if (total == 0)
            return {};

        static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        const auto best = std::max_element (counts.begin(), counts.end());   // the first, lowest, on a tie
        return names[best - counts.begin()];
    }

    // Writes the plan into the engine row by row. A row that cannot land adds its line to the
    // report and the loop goes on, so an import may be partial; ok is true once at least one row
    // has landed.
    ApplyResult apply (SelkorEngine& engine, const Plan& plan)
    {
        ApplyResult result;
        const auto landsSomething = std::any_of (plan.rows.begin(), plan.rows.end(),
                                                 [] (const TrackRow& row) { return row.role != Role::Skip; });
        // Returns before the undo group opens and before a pattern slot is used, so a plan of
        // skipped rows changes nothing.
        if (! landsSomething)
        {
            result.lines.add ("Nothing to import: every track is skipped.");
            return result;
        }

        const auto melodic = melodicGrid (engine, plan.read);
        const auto chord = chordGrid (engine, plan.read);
        const auto rhythm = rhythmGrid (engine, plan.read);
        const auto label = plan.file.getFileName();

        // Lives until the function returns, so the kept copy, every row and the root key fall into
        // one group.
        const SelkorEngine::GestureUndoManager::GroupedEdit group (engine.undoManager, importActionId, label);

        // The copy has to be made before the first row overwrites the pattern. With no free slot
        // the import still goes on.
        if (plan.keepTake)
        {
            result.keptSlot = engine.duplicateVariantToFreeSlot();
            result.lines.add (result.keptSlot.isNotEmpty()
                                  ? "Previous pattern kept in " + result.keptSlot
                                  : juce::String ("No free pattern slot: the previous pattern was not kept (undo is the way back)"));
        }

        // Writing Melodic A rebuilds both melodic sides: a Melodic B row landed before it would be
        // wiped, so the Melodic A rows go first, then every other row in plan order.
        std::vector<const TrackRow*> order;
        for (const auto& row : plan.rows)
            if (row.role == Role::MelodicA)
                order.push_back (&row);
        for (const auto& row : plan.rows)
            if (row.role != Role::MelodicA)
                order.push_back (&row);

        bool melodicLanded = false;
        for (const auto* row : order)
        {
            if (row->role == Role::Skip || row->trackIndex < 0 || row->trackIndex >= (int) plan.read.tracks.size())
                continue;
            const auto& clip = plan.read.tracks[(size_t) row->trackIndex];
            const auto& name = row->name;

            if (importRoleIsMelodic (row->role))
            {
                MelodicStats stats;
                const auto steps = landMelodic (clip, melodic, stats);
                // No import call is made for an empty line, and the row does not count as landed.
                if (steps.empty())
                {
                    result.lines.add (name + ": nothing landed");
                    continue;
                }
                engine.importMelodicSteps (steps, row->role == Role::MelodicB ? 1 : 0, importActionId, label);
                melodicLanded = true;
                ++result.landedCount;
                result.lines.add (name + " -> " + roleName (row->role) + ": " + countText ((int) steps.size(), "step", "steps"));
            }
            else if (row->role == Role::Rhythm)
            {
                RhythmStats stats;
                auto lanes = landRhythm (clip, rhythm, stats);
                const auto placement = importPlaceRhythmLanes (engine, std::move (lanes), stats, label);
                if (placement.written > 0)
                    ++result.landedCount;
                result.lines.add (name + " -> Rhythm: " + countText (placement.written, "voice", "voices") + " on "
                                  + countText (stats.steps, "step", "steps") + placement.reportTail);
            }
            else if (row->role == Role::Chord)
            {
                ChordStats stats;
                const auto chords = landChords (clip, chord, stats);
                if (chords.empty())
                {
                    result.lines.add (name + ": no chords landed");
                    continue;
                }
                const auto written = engine.importChordSteps (chords, true, importActionId, label);
                // A negative count means that no chord pattern could take the chords; zero still
                // counts as landed.
                if (written < 0)
                {
                    result.lines.add (name + ": no chord pattern available");
                    continue;
                }
                ++result.landedCount;
                auto line = name + " -> Chord: " + countText (written, "chord", "chords") + " over "
                          + countText (stats.steps, "step", "steps");
                if (stats.dropped > 0)
                    line << "; " << countText (stats.dropped, "note", "notes") << " dropped (too many per chord)";
                result.lines.add (line);
            }
        }

        // Runs after the rows, when their steps have been handed to the engine. A copied ValueTree
        // refers to the same data, so the call works on the engine's own tree. The name in the
        // report is the plan's suggestion from the last preview, not a value read back.
        if (plan.setRootKey && melodicLanded)
        {
            auto state = engine.parameters.state;
            SelkorEngine::estimateMelodicRootKey (state, &engine.undoManager, 0);
            result.lines.add ("Root key set from the clip" + (plan.rootKeyName.isNotEmpty() ? " (" + plan.rootKeyName + ")" : juce::String()));
        }

        result.ok = result.landedCount > 0;
        return result;
    }

    //==============================================================================
    void TrackRow::summarise()
    {
        // Reads only the counts that belong to role, so role and counts must come from the same
        // preview. A melodic row may read "32 steps, 2 notes flattened, 5 accents".
        juce::StringArray items;
        // Zero counts are left out here; melodic steps and accents bypass this and show even at
        // zero.
        const auto addWhenAny = [&items] (int count, const char* singular, const char* plural, const char* tail)
        {
            if (count > 0)
                items.add (countText (count, singular, plural) + tail);
        };

        switch (role)
        {
            case Role::Skip:
                summary = countText (noteCount, "note", "notes") + ", skipped";
                return;

            case Role::MelodicA:
            case Role::MelodicB:
                items.add (countText (melodic.steps, "step", "steps"));
                addWhenAny (melodic.flattened, "note", "notes", " flattened");
                addWhenAny (melodic.movedOctave, "note", "notes", " moved an octave");
                addWhenAny (melodic.offGrid, "note", "notes", " off the grid");
                addWhenAny (melodic.pastEnd, "note", "notes", " past the end");
                items.add (countText (melodic.accents, "accent", "accents"));
                break;

            case Role::Rhythm:
            {
                items.add (countText (rhythm.steps, "step", "steps"));
                juce::StringArray voices;
                int withoutVoice = 0;
                for (const auto& lane : rhythm.lanes)
                {
                    if (lane.voice.isNotEmpty())
                        voices.add (lane.voice);
                    else
                        ++withoutVoice;
                }
                // Every lane is counted, but only those with a voice are named: four lanes, three
                // of them with voices, give "4 voices: BD SD HH, 1 note has no lane".
                auto lanes = countText ((int) rhythm.lanes.size(), "voice", "voices");
                if (! voices.isEmpty())
                    lanes << ": " << voices.joinIntoString (" ");
                items.add (lanes);
                if (withoutVoice > 0)
                    items.add (countText (withoutVoice, "note has", "notes have") + " no lane");
                addWhenAny (rhythm.offGrid, "hit", "hits", " off the grid");
                addWhenAny (rhythm.pastEnd, "hit", "hits", " past the end");
                break;
            }

            case Role::Chord:
            {
                items.add (countText (chord.steps, "step", "steps"));
                auto chords = countText (chord.chords, "chord", "chords");
                if (chord.singleNotes > 0)
                    chords << " (" << countText (chord.singleNotes, "single note", "single notes") << ")";
                items.add (chords);
                addWhenAny (chord.dropped, "note", "notes", " dropped (too many per chord)");
                addWhenAny (chord.merged, "attack", "attacks", " merged");
                addWhenAny (chord.offGrid, "attack", "attacks", " off the grid");
                addWhenAny (chord.pastEnd, "attack", "attacks", " past the end");
                break;
            }

            default:
                summary = {};
                return;
        }
        summary = items.joinIntoString (", ");
    }
}
