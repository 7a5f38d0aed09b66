#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A macro knob or range slider: a slider that carries the macro's colour, which the program's
    look-and-feel reads when it draws the knob, and reports its presses. Right-clicks reach the
    slider itself ("selkorContextRoute" 0). Made without a text box: the panel's knobs and
    ranges show none, and a box built first would be built again on every change of style or
    look-and-feel before it goes. Message thread. */
class MacroSlider : public juce::Slider
{
public:
    MacroSlider();

    /** A left press, after the slider's own handling, with its click count. */
    std::function<void (int)> onLeftPress;

    /** A right press; the slider itself does nothing with it. */
    std::function<void()> onRightPress;

    /** The macro's colour; the knob's value arc and cap are drawn in it. */
    juce::Colour colour { juce::Colours::white };

    /** The value arc starts at the start of the knob's travel instead of its middle. */
    bool arcFromStart = false;

    void mouseDown (const juce::MouseEvent&) override;
};
