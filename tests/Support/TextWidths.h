#pragma once

#include <juce_graphics/juce_graphics.h>

namespace selkor::test
{
    /** Measures texts through one font, the one the component under test draws with, so a test
        states relations ("the label fits its box", "the short form is narrower") instead of pixel
        counts that change with the fonts a machine has. The test machines have DejaVu Sans as the
        default sans-serif face (scripts/install-deps.sh). Message thread. */
    class TextWidths
    {
    public:
        explicit TextWidths (juce::Font fontToMeasureWith) : font (std::move (fontToMeasureWith)) {}

        float of (const juce::String& text) const             { return font.getStringWidthFloat (text); }
        bool fitsIn (const juce::String& text, float widthPixels) const  { return of (text) <= widthPixels; }
        bool isNarrower (const juce::String& text, const juce::String& than) const  { return of (text) < of (than); }

        const juce::Font& getFont() const noexcept { return font; }

        /** The face the font resolved to on this machine ("DejaVu Sans" for the default). */
        juce::String typefaceName() const { return font.getTypefacePtr()->getName(); }

    private:
        juce::Font font;
    };
}
