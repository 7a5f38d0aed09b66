#include "Gui/FittedText.h"

#include "Gui/TextFitting.h"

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
        const auto key = juce::StringArray { text, font.getTypefaceName(), font.getTypefaceStyle(),
                                             juce::String (font.getHeight()), juce::String (font.getHorizontalScale()),
                                             juce::String (font.getExtraKerningFactor()), juce::String (width),
                                             juce::String ((int) vocabulary) }
                             .joinIntoString ("\n");

        if (const auto found = cache.find (key); found != cache.end())
            return found->second;

        if (cache.size() > 511)
            cache.clear();

        return cache[key] = abbreviateToWidth (font, text, width, vocabulary);
    }
}
