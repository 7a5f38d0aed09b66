#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A toolbar button that its owner can hide without leaving a gap, that answers a right-click
    with an action of its own instead of pressing, and that is at least as wide as its label.
    Its face can be replaced by selkor::setButtonImage and follows the content area. Message
    thread only. */
class HideableToolbarButton : public juce::ToolbarButton
{
public:
    /** Either image may be null. */
    HideableToolbarButton (int itemId, const juce::String& label,
                           std::unique_ptr<juce::Drawable> normalImage,
                           std::unique_ptr<juce::Drawable> toggledImage);

    /** Runs for a right-button press in place of pressing the button. */
    std::function<void()> onRightClick;

    /** A hidden button reports zero sizes, so the bar closes the gap; whoever sets it also sets
        the button's visibility to the opposite. */
    bool hidden = false;

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

    /** Zero sizes while hidden; else the button's square, widened to its label on a horizontal
        bar (the minimum too when the button is on no bar or all of its bar's items fit). */
    bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HideableToolbarButton)
};
