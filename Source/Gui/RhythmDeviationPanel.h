#pragma once

#include "Gui/StepGridChild.h"

namespace Gui
{
    /** The rhythm aspect rows: one row per visible deviation lane of the current voice.
        Placed and shown by the steps panel; draws nothing. Message thread. */
    class RhythmDeviationPanel : public StepGridChild
    {
    public:
        using StepGridChild::StepGridChild;

        /** Forgets a paint or drag gesture in progress; there is none. */
        void clearDragState() {}
    };
}
