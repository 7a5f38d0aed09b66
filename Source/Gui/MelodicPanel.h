#pragma once

#include "Gui/StepGridChild.h"

namespace Gui
{
    /** The melodic note grid of the step grid.
        Placed and shown by the steps panel; draws nothing. Message thread. */
    class MelodicPanel : public StepGridChild
    {
    public:
        using StepGridChild::StepGridChild;

        /** Forgets a paint or drag gesture in progress; there is none. */
        void clearDragState() {}

        /** How far, in steps, a note's drawing may spill past its first column: raised by
            painting, set back to 0 by the steps panel when it records the drawn playhead. */
        int overhang = 0;
    };
}
