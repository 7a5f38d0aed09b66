#include "Service/RhythmGrammar/RhythmRolePlacement.h"
#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmVoice.h"

#include <gtest/gtest.h>

namespace
{
    /** 21 voices with the default instruments (BD, SD, CH, ... EK, four empty). */
    juce::ValueTree placementRhythm()
    {
        static const char* const lanes[] { "trigger" };
        std::array<int, Sequencer::numRhythmVoices> notes {};
        notes.fill (36);
        juce::ValueTree rhythm ("rhythm");
        normaliseRhythmPattern (rhythm, Sequencer::numRhythmVoices, 16, notes.data(), nullptr, lanes, 1,
                                Service::defaultRhythmInstruments().data());
        return rhythm;
    }

    Service::RhythmGrammar::RoleTrack placementTrack (const juce::String& name, const juce::StringArray& instruments,
                                                      bool active = true)
    {
        Service::RhythmGrammar::RoleTrack track;
        track.name = name;
        track.instruments = instruments;
        track.active = active;
        return track;
    }
}

TEST (RhythmRolePlacement, RolesTakeTheFirstFreeShownVoiceOfTheirFirstMatchingCandidate)
{
    auto rhythm = placementRhythm();
    // A second snare on voice 17, shown; the first (voice 1) is hidden.
    setVoiceInstrument (rhythm, 17, "SD", nullptr);
    setVoiceHidden (rhythm, 17, false, nullptr);
    setVoiceHidden (rhythm, 1, true, nullptr);

    const std::vector<Service::RhythmGrammar::RoleTrack> tracks {
        placementTrack ("kick", { "BD" }),
        placementTrack ("snare", { "SD", "CP" }),
        placementTrack ("backbeat", { "SD", "CP" }),
        placementTrack ("ghost", { "SD" }),
        placementTrack ("silent", { "RS" }, false),
        placementTrack ("nowhere", { "XX", "bd" }),
        placementTrack ("bare", {}),
    };

    const auto voices = selkor::placeRhythmRoles (tracks, rhythm);
    // The hidden snare is skipped; the later role takes the clap when the snares are gone.
    EXPECT_EQ (voices, (std::vector<int> { 0, 17, 4, -1, -1, -1, -1 }));
}
