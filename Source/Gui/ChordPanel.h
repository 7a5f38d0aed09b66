#pragma once

#include "Gui/StepGridChild.h"

class SelkorEngine;

namespace Gui
{
    /** The accent of chord-driven marks in the grids: the chord colour while the chord line was
        written by the trained model, else a magenta (HSL 305 degrees, 1, 0.55). Message thread. */
    juce::Colour chordAccentColour (SelkorEngine& engine);

    /** The chord timeline of the step grid.
        Placed and shown by the steps panel; draws nothing. Message thread. */
    class ChordPanel : public StepGridChild
    {
    public:
        using StepGridChild::StepGridChild;

        /** The first step of the chord block that holds step (a run of holds included); -1 for
            a negative step, a rest or a step past the pattern. Reads the published chord steps. */
        int blockStartAt (int step) const noexcept;
    };
}
