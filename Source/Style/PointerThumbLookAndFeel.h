#pragma once

#include "Style/SelkorLookAndFeel.h"

namespace selkor
{
    /** The program's look for threshold sliders: vertical sliders with a thin rounded track and
        a pentagon pointer, touching the track from the left, for a thumb; a three-value slider
        also marks its two ends with small arrows. Other slider styles as the program's look.
        Message thread. */
    class PointerThumbLookAndFeel : public LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
    };
}
