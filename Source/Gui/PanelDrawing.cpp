/*
 * Finds a text height at which one line fits an area, and draws the line at it. shrunkTextHeight
 * does the measuring; drawTextShrinkingToFit draws only when that height is above zero.
 */
#include "Gui/PanelDrawing.h"

#include <algorithm>

namespace Gui
{
namespace
{
    constexpr float panelDrawingSmallestTextHeight = 7.0f;
    constexpr int panelDrawingMeasurements = 4;
}

float shrunkTextHeight (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area)
{
    if (text.isEmpty() || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || font.getHeight() <= 0.0f)
        return 0.0f;

    auto height = std::min (area.getHeight(), font.getHeight());

    for (int measured = 0; measured < panelDrawingMeasurements && height >= panelDrawingSmallestTextHeight; ++measured)
    {
        const auto width = font.withHeight (height).getStringWidthFloat (text);

        if (area.getWidth() >= width)
            return height;

        // Text 80 px wide at height 16 in an area 60 px wide tries 16 * 60 / 80 = 12 next. The
        // loop measures again, as glyph widths need not scale exactly with height.
        height *= area.getWidth() / std::max (width, 0.0001f);
    }

    return 0.0f;
}

void drawTextShrinkingToFit (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                             juce::Justification justification)
{
    const auto original = g.getCurrentFont();
    const auto height = shrunkTextHeight (original, text, area);

    if (height <= 0.0f)
        return;

    g.setFont (original.withHeight (height));
    g.drawText (text, area, justification, false);
    g.setFont (original);
}
}
