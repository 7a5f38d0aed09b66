#include "Gui/Controls/FittedText.h"

#include "Gui/Controls/TextFitting.h"

#include <algorithm>

namespace
{
    float fittedTextLineWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement line;
        line.addLineOfText (font, text, 0.0f, 0.0f);
        return line.getBoundingBox (0, -1, true).getWidth();
    }

    // A text narrowed by exactly area / width measures the area give or take rounding in the
    // scale; without this slack such a text would lose its last character.
    constexpr float fittedTextSlack = 0.01f;

    /** How many leading glyphs of the laid-out line end inside the width: where the exact
        search for the cut starts, so a long text is not measured once per character. The whole
        length when the glyphs do not match the characters one to one. */
    int fittedTextGlyphsWithin (juce::GlyphArrangement& line, int textLength, float width)
    {
        if (line.getNumGlyphs() != textLength)
            return textLength;

        int count = 0;

        while (count < line.getNumGlyphs() && line.getGlyph (count).getRight() <= width + fittedTextSlack)
            ++count;

        return count;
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
        // Built by appending: a hit must cost little more than the lookup itself.
        juce::String key;
        key.preallocateBytes ((size_t) text.getNumBytesAsUTF8() + 64);
        key << text << '\n' << font.getTypefaceName() << '\n' << font.getTypefaceStyle() << '\n'
            << font.getHeight() << '\n' << font.getHorizontalScale() << '\n' << font.getExtraKerningFactor() << '\n'
            << width << '\n' << (int) vocabulary;

        if (const auto found = cache.find (key); found != cache.end())
            return found->second;

        if (cache.size() > 511)
            cache.clear();

        return cache[key] = abbreviateToWidth (font, text, width, vocabulary);
    }

    FittedLine fitTextLine (const juce::Font& font, const juce::String& text, float width)
    {
        const auto textWidth = fittedTextLineWidth (font, text);

        if (width >= textWidth || textWidth <= 0.0f || width <= 0.0f)
            return { font, text };

        const auto squeezed = font.withHorizontalScale (font.getHorizontalScale() * std::max (width / textWidth, 0.7f));

        juce::GlyphArrangement squeezedLine;
        squeezedLine.addLineOfText (squeezed, text, 0.0f, 0.0f);

        if (squeezedLine.getBoundingBox (0, -1, true).getWidth() <= width + fittedTextSlack)
            return { squeezed, text };

        // The longest start that fits, searched downwards as from the whole text, but from just
        // above where the glyphs of the line cross the width (two more: a start ends without
        // the kerning towards the next character, so it may reach a little further).
        auto length = std::min (text.length(), fittedTextGlyphsWithin (squeezedLine, text.length(), width) + 2);

        while (length >= 2 && fittedTextLineWidth (squeezed, text.substring (0, length)) > width + fittedTextSlack)
            --length;

        return { squeezed, trimTrailingSeparators (text.substring (0, std::max (1, length))) };
    }

    void drawTextFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification)
    {
        const auto previous = g.getCurrentFont();
        const auto line = fitTextLine (previous, text, (float) area.getWidth());

        g.setFont (line.font);
        g.drawText (line.text, area, justification, false);
        g.setFont (previous);
    }

    void paintGlossyPad (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float intensity)
    {
        struct GlossLayer
        {
            float tint, alpha, left, top, width, height;   // geometry in parts of the grown area
        };

        static constexpr GlossLayer layers[] {
            { 0.6f,  0.35f, -0.05f, -0.35f, 1.1f, 0.7f  },   // light from the top
            { 0.3f,  0.2f,  -0.05f,  0.65f, 1.1f, 0.7f  },   // its reflection at the bottom
            { 0.25f, 0.12f,  0.45f,  0.5f,  0.6f, 0.55f },   // a soft spot right of the centre
            { 0.25f, 0.15f, -0.3f,  -0.05f, 0.6f, 1.1f  },   // edge light, left
            { 0.25f, 0.15f,  0.7f,  -0.05f, 0.6f, 1.1f  },   // edge light, right
        };

        const juce::Graphics::ScopedSaveState savedState (g);

        const auto x = area.getX() - 1.5f;
        const auto y = area.getY() - 1.5f;
        const auto w = std::max (area.getWidth() + 3.0f, 0.0f);
        const auto h = std::max (area.getHeight() + 3.0f, 0.0f);

        juce::Path outline;
        outline.addRoundedRectangle (x, y, w, h, 3.5f, 3.5f);
        g.reduceClipRegion (outline);

        for (const auto& layer : layers)
        {
            g.setColour (colour.brighter (layer.tint).withAlpha (intensity * layer.alpha));
            g.fillEllipse (x + layer.left * w, y + layer.top * h, layer.width * w, layer.height * h);
        }
    }
}
