/*
 * Chooses the accent of chord marks and finds where a step's chord block begins, scanning forward
 * from step 0 until the scan passes that step.
 */
#include "Gui/ChordPanel.h"

#include "SelkorEngine.h"
#include "SelkorPalette.h"

#include <algorithm>

namespace Gui
{
    juce::Colour chordAccentColour (SelkorEngine& engine)
    {
        return engine.chordLineIsTrained() == 1 ? selkor::palette::chord : juce::Colour::fromHSL (305.0f / 360.0f, 1.0f, 0.55f, 1.0f);
    }

    int ChordPanel::blockStartAt (int step) const noexcept
    {
        const auto length = juce::jlimit (0, 128, engine.chordStepCount());

        if (step < 0 || step >= length)
            return -1;

        const auto steps = engine.chordLaneReaders (0);
        auto i = 0;

        // Holds before the first onset sound on from the end of the pattern: one block from 0.
        while (i < length && steps.stepHeld (i))
            ++i;

        if (step < i)
            return 0;

        while (i < length)
        {
            if (steps.stepMuted (i))
            {
                if (i == step)
                    return -1;

                // A hold right after a rest becomes the start of its own block on the next pass.
                ++i;
                continue;
            }

            const auto start = i++;

            while (i < length && steps.stepHeld (i))
                ++i;

            // Smaller steps have already returned, so step is at least start: an onset at 2 held
            // through 4 leaves i at 5, and step 4 gives 2.
            if (step < i)
                return start;
        }

        return -1;
    }
}
