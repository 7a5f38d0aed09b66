#pragma once

#include "Selkor.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"

#include "Support/HostBlockRun.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace selkor::test
{
    /** A saved state with the melodic and chord parts muted and 21 silent rhythm voices of 16
        steps, notes 36 to 56: the fixtures below strike what they need. */
    inline juce::ValueTree mutedPartsStateTree()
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
        return root;
    }

    /** A saved state as a host keeps it: 21 rhythm voices of 16 steps, of which three play
        (note 36 on steps 0, 4, 8 and 12; note 38 on steps 4 and 12; note 42 on every even step),
        with the melodic and chord parts muted so that only the rhythm sounds. */
    inline juce::ValueTree rhythmStateTree()
    {
        auto root = mutedPartsStateTree();
        auto rhythm = root.getChildWithName (selkor::ids::rhythm);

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

    /** The same state with its hi-hat (voice L3, note 42) on the odd steps instead: what plays
        tells it apart from the fixture from the first odd step on. */
    inline juce::ValueTree offbeatHatStateTree()
    {
        auto tree = rhythmStateTree();
        auto rhythm = tree.getChildWithName (selkor::ids::rhythm);

        for (int step = 0; step < 16; ++step)
            setStepTrig (rhythm, 2, step, step % 2 == 1, nullptr);

        return tree;
    }

    /** A state as the block a host hands to setStateInformation. */
    inline juce::MemoryBlock stateBlockOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;

        if (auto xml = tree.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, block);

        return block;
    }

    inline juce::MemoryBlock rhythmStateBlock() { return stateBlockOf (rhythmStateTree()); }

    /** What the fixture state plays from the start of a transport at 120 bpm and 48 kHz, from
        sample from up to sample to, note-offs spelt plainly (withPlainNoteOffs): a step is a
        sixteenth, 48000 x 60 / 120 / 4 = 6000 samples; a hit sounds for half a step, 3000
        samples; every voice sends on the rhythm channel, 16, at the voices' velocity, 80. */
    inline HostMidiEvents rhythmStateEvents (std::int64_t from, std::int64_t to)
    {
        struct Row { int note, firstStep, everySteps; };

        static constexpr Row table[] {
            { 36, 0, 4 },   // steps 0, 4, 8, 12 of each 16-step pass: every 4th step from 0
            { 38, 4, 8 },   // steps 4 and 12: every 8th step from 4
            { 42, 0, 2 },   // the even steps: every 2nd step from 0
        };

        constexpr int stepSamples = 6000, lengthSamples = 3000, channel = 16, velocity = 80;
        HostMidiEvents events;

        for (const auto& row : table)
        {
            for (std::int64_t step = row.firstStep; step * stepSamples < to; step += row.everySteps)
            {
                const auto on = step * stepSamples;
                const auto note = (std::uint8_t) row.note;

                if (on >= from)
                {
                    events.push_back ({ on, { (std::uint8_t) (0x90 | (channel - 1)), note, (std::uint8_t) velocity } });

                    if (on + lengthSamples < to)
                        events.push_back ({ on + lengthSamples, { (std::uint8_t) (0x80 | (channel - 1)), note, 0 } });
                }
            }
        }

        std::sort (events.begin(), events.end());
        return events;
    }
}
