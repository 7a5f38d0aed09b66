#pragma once

#include "Service/MidiImport/MidiImportPlan.h"

class SelkorEngine;

/** A read MIDI file turned into a plan of where each track lands, previewed on the step grids
    without writing, and applied as one "import-midi" undo step that keeps the current pattern as a
    take, lands every track through the engine's import commands and reports in short lines.
    Message thread. */
namespace Service::MidiImport
{
    struct ApplyResult
    {
        bool ok = false;                 // at least one track landed
        juce::String keptSlot;           // the slot that received the previous pattern; empty when none
        std::int32_t landedCount = 0;
        juce::StringArray lines;         // the report, in order
    };

    /** "Skip", "Melodic A", "Melodic B", "Rhythm", "Chord"; empty for any other value. */
    juce::String roleName (Role role);
    /** "skip", "melodic_a", "melodic_b", "rhythm", "chord"; empty for any other value. */
    juce::String roleId (Role role);
    /** A role from its id or a further word ("melodic", "a", "b", "drums", "chords"), trimmed, in
        any case, blanks as "_"; false with the role unchanged when nothing matches. */
    bool parseRole (const juce::String& text, Role& role);

    /** A channel-10 track, or a name holding "drum", "beat", "perc", "kit", "kick" or "hat". */
    bool looksLikeDrums (const juce::String& trackName);
    /** More than half of the onset groups (notes starting within a sixty-fourth of the group's
        first) hold two or more notes; false below 2 notes. */
    bool isMostlyChords (const std::vector<MidiClip::Note>& notes);

    MelodicGrid melodicGrid (SelkorEngine& engine, const ReadResult& read);
    ChordGrid chordGrid (SelkorEngine& engine, const ReadResult& read);
    RhythmGrid rhythmGrid (SelkorEngine& engine, const ReadResult& read);

    /** Reads the file into a fresh plan with a guessed role per track, previewed; false with the
        reader's message when the file yields no track. */
    bool readPlan (SelkorEngine& engine, const juce::File& file, Plan& plan, juce::String& error);

    /** Refreshes every row's statistics and summary and the suggested root key; writes nothing. */
    void preview (SelkorEngine& engine, Plan& plan);

    /** Lands the plan in one undo step and reports what happened. */
    ApplyResult apply (SelkorEngine& engine, const Plan& plan);

    /** The name of the most frequent pitch class of the melodic rows' notes (the lowest on a tie);
        empty without melodic notes. */
    juce::String suggestRootKey (const Plan& plan);

    /** "1 step", "0 steps", "2 notes". */
    juce::String countText (int count, const juce::String& singular, const juce::String& plural);
}
