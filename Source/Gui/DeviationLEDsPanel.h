#pragma once

#include "Gui/StepGridChild.h"

namespace Gui
{
    /** The melodic aspect rows: one LED row per melodic lane above the note grid.
        Placed and shown by the steps panel; draws nothing. Message thread. */
    class DeviationLEDsPanel : public StepGridChild
    {
    public:
        using StepGridChild::StepGridChild;

        /** Forgets a paint or drag gesture in progress; there is none. */
        void clearDragState() {}
    };
}
