#pragma once

#include "Gui/Controls/ChipStrip.h"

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

    /** The lane's own name, else the name of the parameter it sends to, else "Auto " and
        lane - 10. */
    juce::String automationLaneLabel (const SelkorEngine& engine, int lane);

    /** A sequencer is shown and at least one of the 32 automation lanes is free. */
    bool hasFreeAutomationLane (const SelkorEngine& engine);

    /** A lane record exists, its type is set and it needs no number (types 4..7) or has one. */
    bool isAutomationLaneSetUp (const SelkorEngine& engine, int lane);

    /** The hover title of the assign chip, "Assign a free automation lane", with the line
        "<n> left" or "none left"; "" and no line while no sequencer is shown. */
    juce::String automationAssignChipLabel (const SelkorEngine& engine, juce::StringArray& lines);

    /** The hover title of a lane's chip: "Automation <n>" or the lane's own label, then
        "\ncontext menu: disconnect"; lines say the lane's number when it has a name, whether it is
        shown and whether it is set up. "" for a lane outside 11..42. */
    juce::String automationChipDescription (const SelkorEngine& engine, int lane, juce::StringArray& lines);

    /** What the chip row polls: the shown sequencer's clock, the shown lane and the free lane
        count, then per chip ":" lane, '+' or '-' for set up or not, and its label. */
    juce::String automationChipSignature (const SelkorEngine& engine);

    /** The ids of a chip's menu rows. */
    enum AutomationChipMenuId { automationChipDisconnect = 1, automationChipShow = 2 };

    /** A chip's menu: "Show <label>" (disabled for the shown lane), a separator and
        "Disconnect & clear <label>"; empty for a lane outside 11..42. */
    juce::PopupMenu automationChipMenu (const SelkorEngine& engine, int lane);

    /** Runs what the menu row of that id asks with the callbacks (copies taken when the menu
        opened); any other id does nothing. */
    void performAutomationChipMenuItem (int itemId, int lane, const AutomationChipCallbacks& callbacks);

    /** Opens the chip's menu at the mouse, with "Explain this" for the component under it. */
    void showAutomationChipMenu (const SelkorEngine& engine, int lane, AutomationChipCallbacks callbacks);
}
