#pragma once

#include "Gui/Controls/KeptPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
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

    /** Draws the button; in a window's paint, on its own toolbar, from a kept picture of the
        toolbar's shading and the button drawn over it at the button's place, drawn again when
        anything it shows changes (see PaintedLook). */
    void paintButton (juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    /** What paintButtonArea's drawing depends on beside the button's own state, bounds, text,
        colours and look-and-feel: a subclass that draws from more fills it and returns true. The
        base draws nothing there and returns true; false keeps no picture. */
    struct AreaLook
    {
        juce::String name;
        std::array<int, 4> values {};
        float scale = 0.0f;
    };

    virtual bool lookOfArea (AreaLook&) const { return true; }

    /** Whether the last paint drew the button afresh into its kept picture (false for one that
        copied the picture or drew without one). */
    bool lastPaintRedrewPicture() const noexcept { return redrewPicture; }

private:
    /** Everything the kept picture shows depends on: a change of any of it draws it again. */
    struct PaintedLook
    {
        juce::Point<int> place;
        juce::Rectangle<int> bounds, contentArea;
        int toolbarWidth = 0, toolbarHeight = 0, style = 0, editingMode = 0;
        juce::uint32 toolbarColour = 0, labelColour = 0, overColour = 0, downColour = 0;
        bool over = false, down = false, enabled = false, toggled = false;
        juce::String text;
        AreaLook area;
        const void* lookAndFeel = nullptr;

        bool operator== (const PaintedLook&) const;
    };

    Gui::KeptPicture keptPicture;
    PaintedLook keptLook;
    bool redrewPicture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HideableToolbarButton)
};
