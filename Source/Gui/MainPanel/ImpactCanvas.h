#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

/** A small bit mask edited as a row of toggle segments, one bit per segment from the left; a
    filled segment is a set bit. A press toggles the segment under it and a drag paints the same
    change across the segments it passes. The value lives in the inner slider, which the owner
    attaches to a parameter (it is never a child and never shown), so the canvas stores nothing
    of its own. The owner sets name, title and tooltip. Message thread only. */
class ImpactCanvas : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    explicit ImpactCanvas (SelkorEngine& engine);
    ~ImpactCanvas() override;

    /** Holds the value; bit i belongs to segment i (the value read as an integer). Never shown,
        so it has no text box to build. */
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

    SelkorEngine* engine = nullptr;
    int segmentCount = 4;
    /** Whether the press (and its drag) clears bits; set at each press. */
    bool clearing = false;

    /** The segment under x in a canvas w wide: floor (x / w x count); may lie outside 0..count - 1. */
    static int segmentAt (float x, int width, int count) noexcept;

    /** The value with bit segment cleared or set; outside 0..count - 1 the value itself. */
    static int applyToValue (int value, int segment, int count, bool clear) noexcept;

    /** The widths of count segments sharing the inner width from the left: segment i gets
        min (rest, rest / (count - i)), so the integer remainder goes to the later ones. */
    static juce::Array<int> segmentWidths (int innerWidth, int count);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int currentMask() const noexcept;
    void applyAt (float x);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpactCanvas)
};
