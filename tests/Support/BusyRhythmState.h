#pragma once

#include "Selkor.h"
#include "Service/RhythmPattern.h"
#include "Service/RhythmStep.h"
#include "Service/RhythmVoice.h"

#include <array>

namespace selkor::test
{
    /** A saved state whose rhythm keeps every key busy: 21 voices of 16 steps, every step struck,
        notes 36 to 56 on channel 16, with the melodic and chord parts muted. A host hands it to
        setStateInformation as stateBlockOf (busyRhythmStateTree()). */
    inline juce::ValueTree busyRhythmStateTree()
    {
        juce::ValueTree root (selkor::stateType);
        root.setProperty (selkor::ids::schemaVersion, selkor::stateSchemaVersion, nullptr);

        for (const auto* mute : { "MELODIC:MUTE", "CHORD:MUTE" })
            root.appendChild (juce::ValueTree (selkor::ids::PARAM, { { selkor::ids::id, mute }, { selkor::ids::value, 1.0f } }),
                              nullptr);

        auto rhythm = root.getOrCreateChildWithName (selkor::ids::rhythm, nullptr);
        std::array<int, 21> notes {};

        for (size_t voice = 0; voice < notes.size(); ++voice)
            notes[voice] = 36 + (int) voice;

        static constexpr const char* laneNames[] { "trigger", "accent", "ratchet", "humanize" };
        normaliseRhythmPattern (rhythm, 21, 16, notes.data(), nullptr, laneNames, 4, defaultRhythmKit().data());
        rhythm.setProperty (selkor::ids::rhythmChannel, 16, nullptr);

        for (int voice = 0; voice < 21; ++voice)
        {
            setVoiceNote (rhythm, voice, 36 + voice, nullptr);

            for (int step = 0; step < 16; ++step)
                setStepTrig (rhythm, voice, step, true, nullptr);
        }

        return root;
    }
}
