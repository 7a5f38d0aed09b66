#pragma once

#include "Gui/Controls/LabelAbbreviation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** Text that fits where it is drawn: labels shortened to a pixel width through the abbreviation
    ladder, one line that squeezes and then cuts itself to its area, and the glossy light drawn
    over coloured pads. Widths are those of the laid-out glyphs on one line, whitespace included.
    Message thread (fonts are measured). */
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

    /** abbreviateToWidthCached under the name the step editors call it by. */
    inline juce::String abbreviateToWidth (AbbreviationCache& cache, const juce::Font& font, const juce::String& text,
                                           float width, AbbreviationMode vocabulary)
    {
        return abbreviateToWidthCached (cache, font, text, width, vocabulary);
    }

    /** A line as drawTextFitted draws it: the font (the given one, or it narrowed) and the text
        (whole, or cut from its end). */
    struct FittedLine
    {
        juce::Font font;
        juce::String text;
    };

    /** How a line of text fits a width: whole in the font when it fits (or when the text or the
        width is empty); else with its glyphs narrowed to width / text width, never below 70 %
        of the font's horizontal scale; and when that still does not fit, cut to the longest
        start that does (at least one character), without trailing blanks and "-", ".", "/",
        ":", "_". Never an ellipsis. */
    FittedLine fitTextLine (const juce::Font& font, const juce::String& text, float width);

    /** Draws one line of text in the area in the context's font and colour, fitted as
        fitTextLine says, without an ellipsis. The context's font is left as it was. */
    void drawTextFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification);

    /** The glossy light of a pad over what is painted already: five ellipses in brighter tints of
        the colour (light from the top, its reflection at the bottom, a soft spot right of the
        centre, edge light left and right), clipped to the area grown by 1.5 with corners of 3.5.
        The intensity (0 to 1) scales every layer's alpha; 0 paints nothing. The context's state
        is restored afterwards. */
    void paintGlossyPad (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float intensity);
}
