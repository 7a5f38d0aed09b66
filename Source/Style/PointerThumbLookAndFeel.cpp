/*
 * Draws the two vertical slider styles with a rounded track and a pentagon thumb, and hands other
 * styles to the program's base look. The thumb and the end markers are sized from the track
 * thickness, so they grow with the slider's width until the thickness reaches its cap.
 */
#include "Style/PointerThumbLookAndFeel.h"

#include "Selkor.h"

#include <algorithm>

namespace selkor
{
void PointerThumbLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                juce::Slider& slider)
{
    if (style != juce::Slider::LinearVertical && style != juce::Slider::ThreeValueVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // A quarter of the width, at most 6: a width of 16 gives 4, and from 24 upwards it stays 6.
    const auto t = std::min (0.25f * (float) width, 6.0f);
    const auto cx = (float) x + (float) width / 2.0f;
    const juce::PathStrokeType stroke (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const auto strokeLine = [&g, &stroke, cx] (float fromY, float toY, juce::Colour colour)
    {
        juce::Path line;
        line.startNewSubPath (cx, fromY);
        line.lineTo (cx, toY);
        g.setColour (colour);
        g.strokePath (line, stroke);
    };

    strokeLine ((float) (y + height), (float) y, slider.findColour (juce::Slider::backgroundColourId));

    if (style == juce::Slider::LinearVertical)
    {
        strokeLine ((float) (y + height), sliderPos, slider.findColour (juce::Slider::trackColourId));
    }
    else
    {
        strokeLine (minSliderPos, maxSliderPos, slider.findColour (juce::Slider::thumbColourId).withAlpha (0.55f));

        // The marker's point touches the track's left edge: with t = 4 that is cx - 2, and its
        // base lies 6.4 further left.
        const auto edge = cx - t / 2.0f;
        const auto size = 1.6f * t;
        g.setColour (palette::lightGrey);

        for (const auto p : { minSliderPos, maxSliderPos })
        {
            juce::Path marker;
            marker.addTriangle (edge, p, edge - size, p - 0.6f * size, edge - size, p + 0.6f * size);
            g.fillPath (marker);
            g.drawLine (edge, p, cx + t / 2.0f, p, 1.5f);
        }
    }

    // Drawn pointing up, then turned a quarter clockwise so its point meets the track from the left.
    const auto p = sliderPos;
    juce::Path thumb;
    thumb.startNewSubPath (cx - t, p - t);
    thumb.lineTo (cx, p + 0.2f * t);
    thumb.lineTo (cx, p + t);
    thumb.lineTo (cx - 2.0f * t, p + t);
    thumb.lineTo (cx - 2.0f * t, p + 0.2f * t);
    thumb.closeSubPath();

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    // The pivot is (cx - t, p), so the tip drawn at (cx - t, p - t) lands on (cx, p), the track's
    // centre line at the slider's value, and the flat base ends up at cx - 2t.
    g.fillPath (thumb, juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, cx - t, p));
}
}
