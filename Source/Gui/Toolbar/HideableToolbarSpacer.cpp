/*
 * Reports one fixed gap, or zero while hidden, on bars of either direction, and lets clicks
 * through to what lies behind.
 */
#include "Gui/Toolbar/HideableToolbarSpacer.h"

HideableToolbarSpacer::HideableToolbarSpacer (int itemId, const juce::String& label)
    : juce::ToolbarItemComponent (itemId, label, false)
{
    setInterceptsMouseClicks (false, false);
}

bool HideableToolbarSpacer::getToolbarItemSizes (int, bool, int& preferred, int& minimum, int& maximum)
{
    preferred = minimum = maximum = hidden ? 0 : width;
    return true;
}
