#pragma once

#include "Gui/StepGridChild.h"

namespace Gui
{
    /** The rhythm voice grid: one row per shown rhythm voice.
        Placed and shown by the steps panel; draws nothing yet. Message thread. */
    class RhythmPanel : public StepGridChild
    {
    public:
        using StepGridChild::StepGridChild;

        /** Forgets a paint or drag gesture in progress; there is none yet. */
        void clearDragState() {}
    };
}
