#pragma once

#include "Selkor.h"
#include "Service/RhythmPattern.h"
#include "Service/RhythmStep.h"
#include "Service/RhythmVoice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>

namespace selkor::test
{
    /** A saved state as a host keeps it: 21 rhythm voices of 16 steps, of which three play
        (note 36 on steps 0, 4, 8 and 12; note 38 on steps 4 and 12; note 42 on every even step),
        with the melodic and chord parts muted so that only the rhythm sounds. */
    inline juce::ValueTree rhythmStateTree()
    {
        juce::ValueTree root (selkor::stateType);
        root.setProperty (selkor::ids::schemaVersion, selkor::stateSchemaVersion, nullptr);

        for (const auto* mute : { "MELODIC:MUTE", "CHORD:MUTE" })
        {
            juce::ValueTree parameter (selkor::ids::PARAM);
            parameter.setProperty (selkor::ids::id, mute, nullptr);
            parameter.setProperty (selkor::ids::value, 1.0f, nullptr);
            root.appendChild (parameter, nullptr);
        }

        auto rhythm = root.getOrCreateChildWithName (selkor::ids::rhythm, nullptr);
        std::array<int, 21> notes {};

        for (size_t voice = 0; voice < notes.size(); ++voice)
            notes[voice] = 36 + (int) voice;

        static constexpr const char* laneNames[] { "trigger", "accent", "ratchet", "humanize" };
        normaliseRhythmPattern (rhythm, 21, 16, notes.data(), nullptr, laneNames, 4, defaultRhythmKit().data());

        const auto play = [&rhythm] (int voice, int note, std::initializer_list<int> steps)
        {
            setVoiceNote (rhythm, voice, note, nullptr);

            for (auto step : steps)
                setStepTrig (rhythm, voice, step, true, nullptr);
        };

        play (0, 36, { 0, 4, 8, 12 });
        play (1, 38, { 4, 12 });
        play (2, 42, { 0, 2, 4, 6, 8, 10, 12, 14 });
        return root;
    }

    /** The same state as the block a host hands to setStateInformation. */
    inline juce::MemoryBlock rhythmStateBlock()
    {
        juce::MemoryBlock block;

        if (auto xml = rhythmStateTree().createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, block);

        return block;
    }
}
