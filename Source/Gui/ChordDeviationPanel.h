#pragma once

#include "Gui/StepGridChild.h"

namespace Gui
{
    /** The chord aspect rows: one row per shown chord deviation lane.
        Placed and shown by the steps panel; draws nothing. Message thread. */
    class ChordDeviationPanel : public StepGridChild
    {
    public:
        using StepGridChild::StepGridChild;
    };
}
