#pragma once

#include "Gui/StepGridChild.h"

namespace Gui
{
    /** The chord timeline of the step grid.
        Placed and shown by the steps panel; draws nothing yet. Message thread. */
    class ChordPanel : public StepGridChild
    {
    public:
        using StepGridChild::StepGridChild;
    };
}
