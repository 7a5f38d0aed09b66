#pragma once

#include "Utility/Trig.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace Service::Hardware
{
    /** One rhythm voice as it plays over a number of steps, in plain values for the device
        writers. Lengths count 24 ticks a step. */
    struct RenderedVoice
    {
        int voice = -1;
        int note = -1;
        juce::String name;                  // instrument, trimmed, else "note " and the note
        std::vector<bool> gates;
        std::vector<int> velocities;
        std::vector<bool> ratchets;
        std::vector<Utility::Trig::TrigCondition> conditions;
        std::vector<int> notes;
        std::vector<double> lengths;
        bool deviceMuted = false;           // muted, or not handed to the device
    };

    /** Where each source goes: text keys ("melodicA", "melodicA:w", "rhythm:3", ...) to a
        device track or a rhythm voice. */
    using TrackMap = std::map<juce::String, int>;
}
