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

    /** The note of the first kit with per-voice notes whose note map is noteMap, which gives
        this voice a note and names this instrument for it, and whose 21 instruments are those
        of the rhythm node's voices in order; -1 when none does, for an invalid node, a voice
        outside 0..20 or an empty instrument. */
    int kitNoteForVoice (const juce::ValueTree& rhythm, int noteMap, int voice, const juce::String& instrument);
}
