#pragma once

#include "Gui/StepGridChild.h"

namespace Gui
{
    /** The value editor of the focused lane, over the grid while it is shown.
        Placed and shown by the steps panel; draws nothing. Message thread. */
    class DeviationEditor : public StepGridChild
    {
    public:
        using StepGridChild::StepGridChild;
    };
}
