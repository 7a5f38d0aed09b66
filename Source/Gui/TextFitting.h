#pragma once

#include <juce_graphics/juce_graphics.h>

/** Widths that measuring and drawing must agree on. Message thread (fonts are measured). */
namespace selkor
{
    /** The width in pixels of a toolbar chip of the given height: an icon of 0.55 x height
        above the text, in a font of 0.85 x the height left free (at most 14), with margins of
        0.08 x height on each side. Only the margins when the text is empty or has no room. */
    int chipWidthFor (const juce::String& text, int height);
}
