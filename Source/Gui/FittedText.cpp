/*
 * Fits labels to a pixel width in two ways. The abbreviating functions try shorter wordings
 * against a measured width, optionally through a caller's cache, while drawTextFitted keeps the
 * wording, narrows the glyphs and cuts the end only if that is not enough.
 */
#include "Gui/FittedText.h"

#include "Gui/TextFitting.h"

#include <algorithm>

namespace
{
    float fittedTextLineWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement line;
        line.addLineOfText (font, text, 0.0f, 0.0f);
        return line.getBoundingBox (0, -1, true).getWidth();
    }
}

namespace selkor
{
    juce::String abbreviateToWidth (const juce::Font& font, const juce::String& text, float width,
                                    AbbreviationMode vocabulary)
    {
        return abbreviateToFit (text, [&font, width] (const juce::String& candidate)
                                { return fittedTextLineWidth (font, candidate) <= width; },
                                vocabulary);
    }

    juce::String abbreviateToWidthCached (AbbreviationCache& cache, const juce::Font& font, const juce::String& text,
                                          float width, AbbreviationMode vocabulary)
    {
        // Everything that affects the result has to be in the key; a property left out would
        // return a label fitted for another font or width.
        const auto key = juce::StringArray { text, font.getTypefaceName(), font.getTypefaceStyle(),
                                             juce::String (font.getHeight()), juce::String (font.getHorizontalScale()),
                                             juce::String (font.getExtraKerningFactor()), juce::String (width),
                                             juce::String ((int) vocabulary) }
                             .joinIntoString ("\n");

        if (const auto found = cache.find (key); found != cache.end())
            return found->second;

        // Emptying the whole cache bounds it without tracking use; labels still needed are worked
        // out again on their next lookup.
        if (cache.size() > 511)
            cache.clear();

        return cache[key] = abbreviateToWidth (font, text, width, vocabulary);
    }

    void drawTextFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification)
    {
        const auto font = g.getCurrentFont();
        const auto textWidth = font.getStringWidthFloat (text);
        const auto areaWidth = (float) area.getWidth();

        // Also takes empty text and areas without width, so the division below has positive
        // operands.
        if (areaWidth >= textWidth || textWidth <= 0.0f || areaWidth <= 0.0f)
        {
            g.drawText (text, area, justification, false);
            return;
        }

        // Multiplies the scale the font already has. Text of 200 pixels in an area of 160 gets
        // 0.8; in 100 it stops at 0.7 and is cut.
        const auto squeezed = font.withHorizontalScale (font.getHorizontalScale()
                                                        * std::max (areaWidth / textWidth, 0.7f));
        auto shown = text;

        if (squeezed.getStringWidthFloat (text) > areaWidth)
        {
            auto length = text.length();

            // Measures with the narrowed font, and stops at one character even if that is still
            // too wide.
            while (length >= 2 && squeezed.getStringWidthFloat (text.substring (0, length)) > areaWidth)
                --length;

            shown = trimTrailingSeparators (text.substring (0, std::max (1, length)));
        }

        g.setFont (squeezed);
        g.drawText (shown, area, justification, false);
        // Restores the caller's font, which later drawing in this context relies on.
        g.setFont (font);
    }
}
