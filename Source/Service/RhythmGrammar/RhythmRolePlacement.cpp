/*
 * Assigns rhythm voices greedily: the tracks are walked in order, and a voice given to one is
 * closed to those after it. Track order therefore decides who gets a voice that two tracks want.
 */
#include "Service/RhythmGrammar/RhythmRolePlacement.h"

#include "Sequencer/Sequencer.h"
#include "Service/Patterns/RhythmVoice.h"

#include <array>

namespace selkor
{
std::vector<int> placeRhythmRoles (const std::vector<Service::RhythmGrammar::RoleTrack>& tracks,
                                   const juce::ValueTree& rhythm)
{
    std::vector<int> voiceOfTrack (tracks.size(), -1);
    std::array<bool, Sequencer::numRhythmVoices> taken {};

    for (size_t t = 0; t < tracks.size(); ++t)
    {
        const auto& track = tracks[t];

        if (! track.active || track.excluded || track.instruments.isEmpty())
            continue;

        for (const auto& candidate : track.instruments)
        {
            // The test on voiceOfTrack[t] stops the scan at the lowest matching voice, so one
            // track cannot take two.
            for (int j = 0; j < Sequencer::numRhythmVoices && voiceOfTrack[t] < 0; ++j)
            {
                if (taken[(size_t) j] || isVoiceHidden (rhythm, j) || ::getVoiceInstrument (rhythm, j) != candidate)
                    continue;

                voiceOfTrack[t] = j;
                taken[(size_t) j] = true;
            }

            if (voiceOfTrack[t] >= 0)
                break;
        }
    }

    return voiceOfTrack;
}
}
