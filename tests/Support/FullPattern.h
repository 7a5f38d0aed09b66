#pragma once

#include "Selkor.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"

#include <array>

namespace selkor::test
{
    /** Gives a state a full pattern: 128 more melodic steps and 21 rhythm voices of 128 steps,
        each with its four deviation lanes. The lanes are not brought to the new lengths. */
    inline void addFullPattern (juce::ValueTree root)
    {
        auto pattern = getOrCreateMelodicPattern (root, false, nullptr);

        for (int step = 0; step < 128; ++step)
            pattern.appendChild (juce::ValueTree (selkor::ids::step).setProperty ("key", step % 12, nullptr), nullptr);

        auto rhythm = root.getOrCreateChildWithName (selkor::ids::rhythm, nullptr);
        std::array<int, 21> notes {};

        for (size_t voice = 0; voice < notes.size(); ++voice)
            notes[voice] = 36 + (int) voice;

        static constexpr const char* laneNames[] { "trigger", "accent", "ratchet", "humanize" };
        normaliseRhythmPattern (rhythm, 21, 128, notes.data(), nullptr, laneNames, 4, defaultRhythmKit().data());
    }
}
