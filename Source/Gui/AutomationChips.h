#pragma once

#include "Gui/ChipStrip.h"

#include <functional>

class SelkorEngine;

namespace Gui
{
    /** What the steps panel does when a chip asks; any may be empty. */
    struct AutomationChipCallbacks
    {
        std::function<void (int lane)> showLane;
        std::function<void (int lane)> disconnectLane;
        std::function<void()> lanesChanged;
    };

    /** The chip row of the automation lanes that follow the shown sequencer: one chip a lane,
        the shown lane selected, a click shows it, a change of the lanes calls lanesChanged.
        The callbacks read the engine live. Message thread. */
    ChipStrip::Model makeAutomationChipModel (SelkorEngine& engine, AutomationChipCallbacks callbacks);

    /** Lanes 11..42 on the shown sequencer's clock, ascending; none while no sequencer is shown. */
    juce::Array<int> automationChipLanes (const SelkorEngine& engine);

    /** The lane's own name, else "Auto " and lane - 10. */
    juce::String automationLaneLabel (const SelkorEngine& engine, int lane);

    /** A sequencer is shown and at least one of the 32 automation lanes is free. */
    bool hasFreeAutomationLane (const SelkorEngine& engine);
}
