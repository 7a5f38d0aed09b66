/*
 * Checks the notes given to voice names and the default instrument layout of 21 voices. The
 * default notes are derived from that layout through drumVoiceNote, so a change to either table
 * shows up in the last test.
 */
#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Patterns/RhythmKits.h"
#include "Service/Patterns/RhythmPattern.h"

#include <gtest/gtest.h>

TEST (DrumVoiceTables, DrumVoiceNoteMatchesNamesExactly)
{
    struct Case { const char* name; int note; };

    // Unknown names fall back to 38, which covers "XX" and also "bd" and " BD", as case and blanks
    // count. The empty name and "AC" give -1 instead.
    for (const auto& c : { Case { "CR", 49 }, Case { "XX", 38 }, Case { "", -1 }, Case { "bd", 38 },
                           Case { "AC", -1 }, Case { "MONO", 36 }, Case { "POLY", 48 }, Case { "AUX3", 69 },
                           Case { "BD", 36 }, Case { "EK", 60 }, Case { "CY", 49 }, Case { "CL", 75 },
                           Case { "AUX4", 71 }, Case { " BD", 38 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (Service::drumVoiceNote (c.name), c.note);
    }
}

TEST (DrumVoiceTables, DefaultInstrumentsAreOneListForEveryReader)
{
    const auto& instruments = Service::defaultRhythmInstruments ('B');
    const std::array<juce::String, 21> expected { "BD", "SD", "CH", "OH", "CP", "RS", "LT", "MT", "HT", "CY", "CB",
                                                  "CL", "MA", "LC", "MC", "HC", "EK", "", "", "", "" };

    for (size_t voice = 0; voice < expected.size(); ++voice)
        EXPECT_EQ (juce::String (instruments[voice]), expected[voice]) << "voice " << voice;

    // Addresses are compared, not contents: every caller must get the same array, and a second
    // copy with equal entries would fail.
    EXPECT_EQ (&Service::defaultRhythmInstruments ('X'), &instruments);
    EXPECT_EQ (&defaultRhythmKit(), &instruments);

    // The two plain kits lay the voices out as a new pattern does.
    for (size_t kit = 0; kit < 2; ++kit)
        for (size_t voice = 0; voice < expected.size(); ++voice)
            EXPECT_EQ (juce::String (Service::rhythmKitTable()[kit].instruments[voice]), expected[voice]);
}

TEST (DrumVoiceTables, DefaultVoiceNotesFollowTheDefaultInstruments)
{
    const auto notes = Service::defaultRhythmVoiceNotes();
    const auto& instruments = Service::defaultRhythmInstruments();

    for (size_t voice = 0; voice < notes.size(); ++voice)
        EXPECT_EQ (notes[voice], Service::drumVoiceNote (instruments[voice])) << "voice " << voice;

    // The loop only compares two functions with each other, so these lines pin real numbers: BD on
    // voice 0, EK on voice 16, and -1 for voice 17, the first without an instrument.
    EXPECT_EQ (notes[0], 36);
    EXPECT_EQ (notes[16], 60);
    EXPECT_EQ (notes[17], -1);
}
