#include "Gui/Toolbar/HideableToolbarButton.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Toolbar/ToolbarFitting.h"

HideableToolbarButton::HideableToolbarButton (int itemId, const juce::String& label,
                                              std::unique_ptr<juce::Drawable> normalImage,
                                              std::unique_ptr<juce::Drawable> toggledImage)
    : juce::ToolbarButton (itemId, label, std::move (normalImage), std::move (toggledImage))
{
    setTitle (label);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void HideableToolbarButton::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() && onRightClick != nullptr)
    {
        onRightClick();
        return;
    }

    juce::ToolbarButton::mouseDown (event);
}

void HideableToolbarButton::resized()
{
    juce::ToolbarButton::resized();
    selkor::fitButtonImage (*this);
}

bool HideableToolbarButton::getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (hidden)
    {
        preferred = minimum = maximum = 0;
        return true;
    }

    juce::ToolbarButton::getToolbarItemSizes (depth, vertical, preferred, minimum, maximum);
    selkor::toolbar::fitToolbarItemSizes (*this, depth, vertical, preferred, maximum, minimum);
    return true;
}
