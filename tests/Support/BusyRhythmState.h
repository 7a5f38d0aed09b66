#pragma once

#include "Selkor.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/RhythmStateBlock.h"

namespace selkor::test
{
    /** A saved state whose rhythm keeps every key busy: 21 voices of 16 steps, every step struck,
        notes 36 to 56 on channel 16, with the melodic and chord parts muted. A host hands it to
        setStateInformation as stateBlockOf (busyRhythmStateTree()). */
    inline juce::ValueTree busyRhythmStateTree()
    {
        auto root = mutedPartsStateTree();
        auto rhythm = root.getChildWithName (selkor::ids::rhythm);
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
