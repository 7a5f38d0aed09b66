#pragma once

#include "Gui/StepGridChild.h"

namespace Gui
{
    /** The automation lanes of the shown sequencer.
        Placed and shown by the steps panel; draws nothing. Message thread. */
    class AutomationPanel : public StepGridChild
    {
    public:
        using StepGridChild::StepGridChild;
    };
}
