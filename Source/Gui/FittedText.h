#pragma once

#include "Gui/LabelAbbreviation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** Labels shortened to a pixel width through the abbreviation ladder. Message thread. */
namespace selkor
{
    /** The first candidate of the text's ladder whose one-line width in the font (the laid-out
        glyphs' bounding box, whitespace included) is at most width; the shortest when none is. */
    juce::String abbreviateToWidth (const juce::Font& font, const juce::String& text, float width,
                                    AbbreviationMode vocabulary);

    /** A caller's memory of shortened labels (at most 512 entries), for what shortens on every paint. */
    using AbbreviationCache = std::map<juce::String, juce::String>;

    /** abbreviateToWidth, looked up in and remembered by the cache; a cache grown past 511
        entries is emptied first. The key holds the text, the font's typeface, style, height,
        horizontal scale and tracking, the width and the vocabulary. */
    juce::String abbreviateToWidthCached (AbbreviationCache& cache, const juce::Font& font, const juce::String& text,
                                          float width, AbbreviationMode vocabulary);

    /** Draws one line of text in the area in the context's font and colour, without an ellipsis.
        A text too wide for the area has its glyphs narrowed, to no less than 70 % of their width,
        and is then cut from its end (trailing blanks and separators removed, the first character
        kept). The context's font is left as it was. */
    void drawTextFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification);
}
