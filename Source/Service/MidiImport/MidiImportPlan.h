#pragma once

#include "Service/MidiImport/ChordLander.h"
#include "Service/MidiImport/MelodicLander.h"
#include "Service/MidiImport/MidiFileReader.h"
#include "Service/MidiImport/RhythmLander.h"

/** One MIDI import in preparation: the file's contents and, per imported track, what it would
    land as. Plain values, copied into the import dialog; message thread. */
namespace Service::MidiImport
{
    /** What a track lands as; stored as a 32-bit value. */
    enum class Role : std::int32_t
    {
        Skip = 0,
        MelodicA = 1,   // the melodic pattern
        MelodicB = 2,   // the melodic anti-pattern
        Rhythm = 3,
        Chord = 4
    };

    /** One imported track as the dialog lists it. */
    struct TrackRow
    {
        std::int32_t trackIndex = 0;   // into the plan's read.tracks, not the file's track number
        juce::String name;
        std::int32_t noteCount = 0;
        bool looksLikeDrums = false;
        bool mostlyChords = false;
        Role suggestedRole = Role::Skip;
        Role role = Role::Skip;        // starts as suggestedRole
        MelodicStats melodic;          // previews of the roles
        RhythmStats rhythm;
        ChordStats chord;
        juce::String summary;

        /** Rebuilds summary from the role and the statistics of that role. */
        void summarise();
    };

    struct Plan
    {
        juce::File file;
        ReadResult read;
        std::vector<TrackRow> rows;    // one per read.tracks entry, same order
        bool keepTake = true;          // keep the current pattern in a free slot before landing
        bool setRootKey = false;       // set the melodic root key from the landed steps
        juce::String rootKeyName;      // "C" .. "B", or empty
    };
}
