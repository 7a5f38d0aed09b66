/*
 * Finds the MIDI note for a drum instrument, either from four fixed note maps or from a kit that
 * matches the whole rhythm. A map lookup turns the abbreviation into a column and falls back to
 * the drum voice table when the map has no answer. The kit lookup is separate and signals "no
 * note" with -1, so the caller chooses what to use instead.
 */
#include "Service/Patterns/DrumNoteMaps.h"

#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Patterns/RhythmKits.h"
#include "Service/Patterns/RhythmVoice.h"

#include <array>

namespace Service
{
namespace
{
    // The position of a name here is its column in every row of noteMaps, so a name added or moved
    // must change all four rows too. In map 2, "LT" is column 2 and gives 43.
    constexpr std::array<const char*, 19> abbreviations { "BD", "SD", "LT", "MT", "HT", "RS", "CP",
                                                          "CB", "CY", "OH", "CH", "EK", "LC", "MC",
                                                          "HC", "CL", "MA", "CR", "RD" };

    // Rows are the note maps, columns follow abbreviations. Map 0 numbers the instruments
    // chromatically from 36; map 1 is General MIDI; maps 2 and 3 differ from it in the toms
    // and in the cymbal.
    constexpr std::array<std::array<int, 19>, 4> noteMaps { {
        { 36, 37, 42, 43, 44, 41, 40, 46, 45, 39, 38, 52, 49, 50, 51, 47, 48, 53, 54 },
        { 36, 38, 41, 45, 48, 37, 39, 56, 49, 46, 42, 60, 64, 63, 62, 75, 70, 49, 51 },
        { 36, 38, 43, 47, 50, 37, 39, 56, 49, 46, 42, 60, 64, 63, 62, 75, 70, 49, 51 },
        { 36, 38, 41, 45, 48, 37, 39, 56, 51, 46, 42, 60, 64, 63, 62, 75, 70, 49, 51 },
    } };

    constexpr std::array<const char*, 4> noteMapNames { "Chromatic", "General MIDI", "TR-808", "TR-909" };

    // Every voice has to match, unnamed ones included: one changed instrument anywhere in the
    // rhythm rules the kit out.
    bool voicesMatch (const juce::ValueTree& rhythm, const RhythmKit& kit)
    {
        for (int voice = 0; voice < (int) kit.instruments.size(); ++voice)
            if (getVoiceInstrument (rhythm, voice) != juce::String (kit.instruments[(size_t) voice]))
                return false;

        return true;
    }
}

int drumNoteForAbbreviation (int noteMap, const juce::String& abbreviation)
{
    if (noteMap < 0 || noteMap >= (int) noteMaps.size())
        return -1;

    for (size_t column = 0; column < abbreviations.size(); ++column)
        if (abbreviation == abbreviations[column])
            return noteMaps[(size_t) noteMap][column];

    return -1;
}

// "AUX1" has no column, so it gets 67 from the drum voice table in any map. "AC" stays -1, as both
// lookups refuse it.
int drumNoteInMap (int noteMap, const juce::String& instrument)
{
    const auto note = drumNoteForAbbreviation (noteMap, instrument);
    return note >= 0 ? note : drumVoiceNote (instrument);
}

juce::String drumNoteMapName (int noteMap)
{
    return noteMap >= 0 && noteMap < (int) noteMapNames.size() ? noteMapNames[(size_t) noteMap] : "";
}

int kitNoteForVoice (const juce::ValueTree& rhythm, int noteMap, int voice, const juce::String& instrument)
{
    if (! rhythm.isValid() || voice < 0 || voice > 20 || instrument.isEmpty())
        return -1;

    for (const auto& kit : rhythmKitTable())
    {
        // The guard above keeps voice within 0..20, which this index relies on.
        const auto note = kit.notes[(size_t) voice];

        // The cheap tests come first, so the walk over all the voices runs only for a kit that
        // could supply the note.
        if (kit.hasNotes() && note >= 0 && kit.noteMap == noteMap
            && instrument == kit.instruments[(size_t) voice] && voicesMatch (rhythm, kit))
            return note;
    }

    return -1;
}
}
