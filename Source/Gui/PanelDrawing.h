#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing helpers shared by the panels around the step grid. Message thread (fonts are
    measured). */
namespace Gui
{
    /** Draws the text on one line inside the area in the context's current font, lowering its
        height until the text fits: it starts at min(area height, font height) and tries at most
        four heights, each scaled by area width / text width, never one below 7 px. Nothing is
        drawn for an empty text, an empty area or a text that fits no tried height. The
        context's font is left as it was. */
    /** The height drawTextShrinkingToFit draws the text at in the font (its height the start's
        upper bound) inside the area; 0 when it draws nothing. */
    float shrunkTextHeight (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area);

    void drawTextShrinkingToFit (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                 juce::Justification justification);
}
