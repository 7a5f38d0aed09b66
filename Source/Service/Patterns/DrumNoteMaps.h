#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The drum note maps and the notes a kit gives its voices. Pure; any thread (the kit lookup
    reads the tree it is given, so the tree's own thread). */
namespace Service
{
    /** The MIDI note of an instrument abbreviation ("BD", "OH", ... 19 of them, exact case) in
        note map 0 (chromatic from 36), 1 (General MIDI), 2 or 3 (General MIDI with other toms,
        or another cymbal); -1 for an unknown abbreviation or map. */
    int drumNoteForAbbreviation (int noteMap, const juce::String& abbreviation);

    /** The note of an instrument in a note map, else the drum voice table's note (38 for a name
        no table knows, -1 for the empty name): the one rule for a voice's default note. */
    int drumNoteInMap (int noteMap, const juce::String& instrument);

    /** "Chromatic", "General MIDI", "TR-808", "TR-909" for maps 0..3; empty otherwise. */
    juce::String drumNoteMapName (int noteMap);

    /** The note of the first kit with per-voice notes whose note map is noteMap, which gives
        this voice a note and names this instrument for it, and whose 21 instruments are those
        of the rhythm node's voices in order; -1 when none does, for an invalid node, a voice
        outside 0..20 or an empty instrument. */
    int kitNoteForVoice (const juce::ValueTree& rhythm, int noteMap, int voice, const juce::String& instrument);
}
