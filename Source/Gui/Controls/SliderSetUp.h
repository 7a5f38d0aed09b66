#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selkor
{
    /** Runs `changes` on a slider with its text box taken away, then gives the box back once.
        A slider rebuilds its text box on every change of look-and-feel, style or colour; a
        panel that sets up many sliders pays for one build each rather than one per change.
        `changes` must leave the text box style alone. Message thread. */
    template <typename Changes>
    void setUpSliderWithOneTextBox (juce::Slider& slider, Changes&& changes)
    {
        const auto position = slider.getTextBoxPosition();
        const auto readOnly = ! slider.isTextBoxEditable();
        const auto width = slider.getTextBoxWidth();
        const auto height = slider.getTextBoxHeight();

        slider.setTextBoxStyle (juce::Slider::NoTextBox, readOnly, width, height);
        changes();
        slider.setTextBoxStyle (position, readOnly, width, height);
    }

    /** Gives a slider made without a text box the one a juce::Slider starts with: at the left,
        editable, 80 by 20. */
    inline void giveSliderTheDefaultTextBox (juce::Slider& slider)
    {
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    }
}
