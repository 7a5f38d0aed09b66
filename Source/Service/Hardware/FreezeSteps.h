#pragma once

#include "Service/Export/MidiClip.h"
#include "Service/Patterns/VoiceStep.h"
#include "Utility/Trig.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

struct RenderedMelodicLine;

namespace Service::Hardware
{
    /** The steps of one melodic line rendered at 24 ticks a step: each note-on lands on the step
        its tick falls in, keeps the first note placed there (a repeat of that note only lengthens
        it), and takes the step's accent, ratchet and micro-timing and, when conditions holds
        entries, entry (stepOffset + step) mod conditionCount. line 0 builds Melodic A, 1 Melodic
        B; channel above 0 keeps only that channel's notes. stepCount records, none for 0 or less.
        Pure; any thread but the audio thread (it allocates). */
    std::vector<VoiceStep> melodicFreezeSteps (const juce::MidiMessageSequence& events, const std::vector<bool>& lineB,
                                               const std::vector<bool>& accent, const std::vector<bool>& ratchet,
                                               const std::vector<int>& micro, int line, int channel, int stepCount,
                                               int transpose, const Utility::Trig::TrigCondition* conditions,
                                               int conditionCount, int stepOffset);

    /** The chord clip's notes as one chord per rhythm step of stepBeats: the notes that start
        first on a step (nearest step) make it, the lowest is the root, the others give up to
        seven intervals above it. stepCount records, none when either argument is 0 or less. */
    std::vector<VoiceStep> chordFreezeSteps (const MidiClip& clip, double stepBeats, int stepCount);

    /** What a melodic freeze merges a line with: the freeze's transposition and condition table. */
    struct FrozenLineSettings
    {
        int transpose = 0;
        const Utility::Trig::TrigCondition* conditions = nullptr;
        int conditionCount = 0;
    };

    /** Builds the rendered line's side (0 Melodic A, 1 Melodic B) for target's size, with no
        channel filter, and copies each sounding step onto a target step that is still off. */
    void mergeFrozenLine (std::vector<VoiceStep>& target, const RenderedMelodicLine& rendered, int line,
                          const FrozenLineSettings& settings);
}
