#pragma once

#include "Style/SelkorLookAndFeel.h"

namespace selkor
{
    /** The program's look for panels with many small value boxes: a slider's value label shrinks
        its font to fit and draws the value's unit suffix dimmer than the number. Message thread. */
    class SliderLookAndFeel_V4 : public LookAndFeel_V4
    {
    public:
        /** The height value labels start from; 0 or less takes 0.7 of the label's height. */
        void setLabelFontHeight (float height) noexcept  { labelFontHeight = height; }
        float getLabelFontHeight() const noexcept        { return labelFontHeight; }

        void drawLabel (juce::Graphics&, juce::Label&) override;

        /** The label's font at the start height, shrunk so that the text fits the label's width
            less 4 pixels, but never below 7. */
        juce::Font getLabelFont (juce::Label&) override;

    private:
        float labelFontHeight = 0.0f;
    };
}
