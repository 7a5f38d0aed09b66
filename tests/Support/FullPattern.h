#pragma once

#include "Selkor.h"
#include "Engine/Core/Labels.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"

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

    /** Fills the rhythm voices of a full pattern with what generators overwrite or must leave:
        hits of every kind, step notes, velocities, micro-timing, trig conditions and ratios on
        a spread of steps, voice loops, swing and nudge, a label, and voice 5 hidden. Without
        undo; the same content every time. */
    inline void addPatternContent (juce::ValueTree rhythm)
    {
        for (int voice = 0; voice < 21; ++voice)
        {
            for (int n = 0; n < getPatternSteps (rhythm); ++n)
            {
                const auto mix = (n * 7 + voice * 3) % 11;

                if (mix > 3)
                    continue;

                setStepHitKind (rhythm, voice, n, mix == 0 ? 1 : mix == 1 ? 2 : mix == 2 ? 5 : 1, nullptr);
                setStepMicro (rhythm, voice, n, (mix - 2) * 40, nullptr);
                setStepNote (rhythm, voice, n, mix == 3 ? 40 + voice : -1, nullptr);
                setStepVelocity (rhythm, voice, n, 30 + 20 * mix, nullptr);
                setStepProbability (rhythm, voice, n, mix == 1 ? 60 : 100, nullptr);
                setStepCondition (rhythm, voice, n, mix == 2 ? 3 : 0, nullptr);
                setStepRatio (rhythm, voice, n, 1, mix == 3 ? 3 : 1, nullptr);
                setStepRatioNot (rhythm, voice, n, mix == 3, nullptr);
                setStepLength (rhythm, voice, n, mix == 0 ? 150 : 0, nullptr);
            }

            setVoiceSteps (rhythm, voice, voice % 4 == 0 ? 12 : 0, nullptr);
            setVoiceSwing (rhythm, voice, voice % 3 == 0 ? 60 : 0, nullptr);
            setVoiceNudge (rhythm, voice, voice % 5 == 0 ? -4 : 0, nullptr);
        }

        setVoiceLabel (rhythm, 3, "Clap two", nullptr);
        setVoiceHidden (rhythm, 5, true, nullptr);
    }

    /** Gives a state a full pattern (addFullPattern) and stores its melodic and rhythm parts in
        all 128 pattern slots: the largest state the clipboard and the paste menus meet. */
    inline void addFullPatternInEverySlot (juce::ValueTree root)
    {
        addFullPattern (root);
        auto variantsNode = root.getOrCreateChildWithName (selkor::ids::variants, nullptr);

        for (int slot = 0; slot < 128; ++slot)
        {
            juce::ValueTree variant (selkor::variantKey (slot));
            variant.appendChild (root.getChildWithName (selkor::ids::melodic).createCopy(), nullptr);
            variant.appendChild (root.getChildWithName (selkor::ids::rhythm).createCopy(), nullptr);
            variantsNode.removeChild (variantsNode.getChildWithName (variant.getType()), nullptr);
            variantsNode.appendChild (variant, nullptr);
        }
    }
}
