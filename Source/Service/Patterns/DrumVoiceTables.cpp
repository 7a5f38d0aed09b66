/*
 * Holds the default instrument of each rhythm voice and the note of each drum name, and searches
 * the note table in both directions. The default notes are derived by passing the default
 * instruments through the name lookup, so a change to either table carries over to them.
 */
#include "Service/Patterns/DrumVoiceTables.h"

namespace Service
{
const std::array<const char*, Sequencer::numRhythmVoices>& defaultRhythmInstruments (juce::juce_wchar)
{
    static constexpr std::array<const char*, Sequencer::numRhythmVoices> instruments {
        "BD", "SD", "CH", "OH", "CP", "RS", "LT", "MT", "HT", "CY", "CB",
        "CL", "MA", "LC", "MC", "HC", "EK", "", "", "", ""
    };

    return instruments;
}

const std::array<DrumNoteRow, 26>& drumNoteRows() noexcept
{
    // Row order decides which name a shared note gives back: 49 is in both "CY" and "CR", 36 in
    // "BD" and "MONO", 48 in "HT" and "POLY", and the earlier row wins.
    static constexpr std::array<DrumNoteRow, 26> rows {{
        { "BD", 36 }, { "EK", 60 }, { "SD", 38 }, { "RS", 37 }, { "CP", 39 }, { "LC", 64 }, { "MC", 63 },
        { "HC", 62 }, { "LT", 41 }, { "MT", 45 }, { "HT", 48 }, { "CH", 42 }, { "OH", 46 }, { "CY", 49 },
        { "CL", 75 }, { "MA", 70 }, { "CB", 56 }, { "CR", 49 }, { "RD", 51 }, { "AUX1", 67 }, { "AUX2", 68 },
        { "AUX3", 69 }, { "AUX4", 71 }, { "AC", -1 }, { "MONO", 36 }, { "POLY", 48 }
    }};

    return rows;
}

juce::String drumVoiceForNote (int note)
{
    for (const auto& row : drumNoteRows())
    {
        const juce::String voice (row.voice);

        // Leaving "AC" out also means that -1 finds no voice, though its row holds that number.
        if (row.note == note && voice != "MONO" && voice != "POLY" && voice != "AC")
            return voice;
    }

    return {};
}

int drumVoiceNote (const juce::String& instrument)
{
    if (instrument.isEmpty())
        return -1;

    for (const auto& row : drumNoteRows())
        if (instrument == row.voice)
            return row.note;

    // An unknown drum still sounds: the snare's note is the one every drum machine maps.
    return 38;
}

std::array<int, Sequencer::numRhythmVoices> defaultRhythmVoiceNotes()
{
    const auto& instruments = defaultRhythmInstruments();
    std::array<int, Sequencer::numRhythmVoices> notes {};

    // Voice 2 is "CH" and gets 42; voices 17 to 20 have empty names and get -1.
    for (size_t voice = 0; voice < notes.size(); ++voice)
        notes[voice] = drumVoiceNote (instruments[voice]);

    return notes;
}
}
