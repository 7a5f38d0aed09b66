/*
 * Derives a chip's text size from its height, then measures the text for the width.
 */
#include "Gui/TextFitting.h"

#include <algorithm>
#include <cmath>

namespace selkor
{
int chipWidthFor (const juce::String& text, int height)
{
    const auto h = std::max (height, 0);
    const auto margin = juce::roundToInt (0.08 * h);
    const auto icon = juce::roundToInt (0.55 * h);

    if (text.isEmpty())
        return 2 * margin;

    // At height 40, margins of 3 and an icon of 22 leave 12.
    const auto free = h - 2 * margin - icon;

    if (free <= 0)
        return 2 * margin;

    const juce::Font font (std::min (14.0f, 0.85f * (float) free));
    return 2 * margin + (int) std::ceil (font.getStringWidthFloat (text)) + 1;
}
}
