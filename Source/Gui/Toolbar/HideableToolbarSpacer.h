#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small gap of a toolbar row that its owner can close: 4 px wide, or nothing while hidden.
    Whoever sets the flag also sets the spacer's visibility. Message thread only. */
class HideableToolbarSpacer : public juce::ToolbarItemComponent
{
public:
    HideableToolbarSpacer (int itemId, const juce::String& label);

    static constexpr int width = 4;

    bool hidden = false;

    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
    void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
    void contentAreaChanged (const juce::Rectangle<int>&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HideableToolbarSpacer)
};
