/*
 * Splits presses by button: a right press calls onRightPress and stops there, while other presses
 * run the slider's own handling first and onLeftPress after it.
 */
#include "Gui/MainPanel/MacroSlider.h"

#include "SelkorIdentifiers.h"

MacroSlider::MacroSlider()
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
{
    getProperties().set (selkor::componentProperties::selkorContextRoute, 0);
}

void MacroSlider::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        if (onRightPress != nullptr)
            onRightPress();
        return;
    }

    juce::Slider::mouseDown (event);

    if (onLeftPress != nullptr)
        onLeftPress (event.getNumberOfClicks());
}
