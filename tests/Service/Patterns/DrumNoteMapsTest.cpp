/*
 * Checks how an instrument abbreviation becomes a note number. drumNoteForAbbreviation looks it up
 * in one of several numbered maps, while kitNoteForVoice answers from a kit, and only if the
 * rhythm's voices match that kit's layout. In both, -1 means there is no note. The last test pins
 * the kit table's order and contents, which the other tests rely on when they pick kits by
 * position.
 */
#include "Selkor.h"
#include "Service/Patterns/DrumNoteMaps.h"
#include "Service/Patterns/RhythmKits.h"

#include <gtest/gtest.h>

namespace
{
    /** A rhythm node whose voices 0..20 play the given instruments. */
    juce::ValueTree rhythmWith (const std::array<const char*, 21>& instruments)
    {
        juce::ValueTree rhythm (selkor::ids::rhythm);

        for (int voice = 0; voice < 21; ++voice)
        {
            juce::ValueTree node (selkor::ids::voice);
            node.setProperty (selkor::ids::index, voice, nullptr);

            // An empty name leaves the property off instead of storing an empty string, so a kit
            // entry without an instrument becomes a voice without one.
            if (juce::String (instruments[(size_t) voice]).isNotEmpty())
                node.setProperty (selkor::ids::instrument, instruments[(size_t) voice], nullptr);

            rhythm.appendChild (node, nullptr);
        }

        return rhythm;
    }

    // Picks the kit by position; SixKitsOfTwentyOneVoices fails if another kit moves into slot 5.
    const Service::RhythmKit& analogRytm()
    {
        return Service::rhythmKitTable()[5];
    }
}

TEST (DrumNoteMaps, NotesOfAbbreviations)
{
    struct Case { int map; const char* abbreviation; int note; };

    // The same abbreviation can differ by map: "OH" is 46 in map 1 and 39 in map 0. Matching is
    // exact, so "oh" and " OH" find nothing, and map numbers -1 and 4 are out of range.
    for (const auto& c : { Case { 1, "OH", 46 }, Case { 0, "OH", 39 }, Case { 1, "XX", -1 },
                           Case { 0, "BD", 36 }, Case { 0, "RD", 54 }, Case { 0, "CH", 38 },
                           Case { 1, "CY", 49 }, Case { 2, "LT", 43 }, Case { 2, "HT", 50 },
                           Case { 3, "CY", 51 }, Case { 3, "LT", 41 }, Case { 1, "CL", 75 },
                           Case { 1, "oh", -1 }, Case { 1, " OH", -1 }, Case { 4, "BD", -1 }, Case { -1, "BD", -1 } })
    {
        SCOPED_TRACE (juce::String (c.map) + " " + c.abbreviation);
        EXPECT_EQ (Service::drumNoteForAbbreviation (c.map, c.abbreviation), c.note);
    }
}

TEST (DrumNoteMaps, MapZeroNumbersTheInstrumentsChromatically)
{
    // EXPECT_EQ evaluates each argument once, so the note rises by one per name: BD is 36 and RD,
    // the nineteenth, is 54. The order of the list is therefore part of the check.
    int note = 36;

    for (auto* abbreviation : { "BD", "SD", "CH", "OH", "CP", "RS", "LT", "MT", "HT", "CY", "CB", "CL", "MA",
                                "LC", "MC", "HC", "EK", "CR", "RD" })
        EXPECT_EQ (Service::drumNoteForAbbreviation (0, abbreviation), note++) << abbreviation;
}

TEST (DrumNoteMaps, KitNotesComeFromAKitTheVoicesMatch)
{
    const auto rytm = rhythmWith (analogRytm().instruments);

    EXPECT_EQ (Service::kitNoteForVoice (rytm, 1, 0, "BD"), 36);
    // Voices 0 and 4 both play BD yet get 36 and 41, so the voice index decides the note and not
    // the abbreviation alone.
    EXPECT_EQ (Service::kitNoteForVoice (rytm, 1, 4, "BD"), 41);  // the second bass drum
    EXPECT_EQ (Service::kitNoteForVoice (rytm, 1, 11, "CB"), 51);

    // A voice the kit gives no note, another instrument, another map, an empty instrument.
    EXPECT_EQ (Service::kitNoteForVoice (rytm, 1, 12, "EK"), -1);
    // Voice 0 plays BD in this rhythm, so asking for SD there gives no note.
    EXPECT_EQ (Service::kitNoteForVoice (rytm, 1, 0, "SD"), -1);
    EXPECT_EQ (Service::kitNoteForVoice (rytm, 0, 0, "BD"), -1);
    EXPECT_EQ (Service::kitNoteForVoice (rytm, 1, 0, ""), -1);
    // Voices run from 0 to 20, which puts 21 and -1 just outside at either end.
    EXPECT_EQ (Service::kitNoteForVoice (rytm, 1, 21, "BD"), -1);
    EXPECT_EQ (Service::kitNoteForVoice (rytm, 1, -1, "BD"), -1);
    EXPECT_EQ (Service::kitNoteForVoice ({}, 1, 0, "BD"), -1);

    // Kits without notes never answer, even when the voices match them.
    EXPECT_EQ (Service::kitNoteForVoice (rhythmWith (Service::rhythmKitTable()[0].instruments), 1, 0, "BD"), -1);

    // One voice off the layout and the kit no longer applies.
    auto changed = rytm.createCopy();
    // The change is on voice 20 while the question is about voice 0, which shows that the whole
    // layout has to match. createCopy makes a deep copy, so rytm itself stays as it was.
    changed.getChild (20).setProperty (selkor::ids::instrument, "CR", nullptr);
    EXPECT_EQ (Service::kitNoteForVoice (changed, 1, 0, "BD"), -1);
}

TEST (RhythmKits, SixKitsOfTwentyOneVoices)
{
    juce::StringArray names;

    for (const auto& kit : Service::rhythmKitTable())
        names.add (kit.name);

    EXPECT_EQ (names.joinIntoString (","), "General MIDI,Chromatic,TR-808,TR-909,TR-606,Analog Rytm");
    EXPECT_EQ (analogRytm().voicesInUse, 12);
    // Voice 4 is labelled "BT" although its instrument is BD, so labels can't stand in for
    // abbreviations in lookups.
    EXPECT_EQ (juce::String (analogRytm().labels[4]), "BT");

    for (const auto& kit : Service::rhythmKitTable())
        EXPECT_EQ (kit.hasNotes(), juce::String (kit.name) == "Analog Rytm") << kit.name;
}
