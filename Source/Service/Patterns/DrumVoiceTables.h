#pragma once

#include "Sequencer/Sequencer.h"

#include <juce_core/juce_core.h>

#include <array>

/** The two fixed drum tables that every creator of rhythm voices reads: the default instrument
    of each of the 21 voices and the MIDI note of each drum instrument name. Constant data; any
    thread. */
namespace Service
{
    /** Instruments of voices 0..20: "BD", "SD", ... "EK", then four empty names. Every training
        set starts from the same list; the letter is taken so callers need not know that. */
    const std::array<const char*, Sequencer::numRhythmVoices>& defaultRhythmInstruments (juce::juce_wchar trainingSet = 'A');

    /** One row of the drum note table: a voice name and its General MIDI note. */
    struct DrumNoteRow
    {
        const char* voice;
        int note;
    };

    /** The program's drum note table, searched from the first row: 26 rows, among them "AC"
        (an accent, no note) and the "MONO" and "POLY" voices. */
    const std::array<DrumNoteRow, 26>& drumNoteRows() noexcept;

    /** The voice of the first row holding note, "MONO", "POLY" and "AC" left out (49 gives
        "CY", not "CR"); empty when no row holds it. */
    juce::String drumVoiceForNote (int note);

    /** The MIDI note of an instrument name, matched exactly (case counts): -1 for the empty name
        and for "AC", which is an accent and plays nothing; 38 for any name outside the table. */
    int drumVoiceNote (const juce::String& instrument);

    /** drumVoiceNote of each default instrument, voice by voice (-1 for the empty names). */
    std::array<int, Sequencer::numRhythmVoices> defaultRhythmVoiceNotes();
}
