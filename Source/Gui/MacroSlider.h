#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A macro knob: a slider that carries the macro's colour and where its value arc begins, which
    the program's look-and-feel reads when it draws the knob. Message thread. */
class MacroSlider : public juce::Slider
{
public:
    /** The macro's colour; the knob's value arc and cap are drawn in it. */
    juce::Colour colour { juce::Colours::white };

    /** The value arc starts at the start of the knob's travel instead of its middle. */
    bool arcFromStart = false;
};
