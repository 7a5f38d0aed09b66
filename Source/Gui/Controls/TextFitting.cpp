/*
 * Decides how a text is shortened until it fits, and how much room button text, chips and inline
 * icons take. abbreviateToFit tries the forms of the abbreviation ladder against a test, and
 * fitsInLinesTest supplies the test that wraps words in a font; abbreviateToLines joins the two.
 * setFullText keeps the unshortened text on the component. The measuring functions hold no state,
 * so layout and drawing get the same numbers when they pass the same arguments.
 */
#include "Gui/Controls/TextFitting.h"
#include "Style/SelkorLookAndFeel.h"
#include "Selkor.h"

#include <algorithm>
#include <cmath>

namespace selkor
{
namespace
{
    /** The height of the outline the glyphs draw, not of the font's line box. */
    float textFittingInkHeight (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);

        // The outline is measured because the font's own height includes room above and below the
        // letter, while inlineIconBox needs the height of the drawn "H" and "x" themselves.
        juce::Path outline;
        glyphs.createPath (outline);
        return outline.getBounds().getHeight();
    }

    /** The indent beside a button's text at one edge: smaller where the edge joins a neighbour. */
    int textFittingButtonIndent (int fontIndent, int height, bool connected)
    {
        // For a button 22 high whose font indent is 8, a free edge gets min (8, 11 / 2 + 2) = 7
        // and a joined edge min (8, 11 / 4 + 2) = 4, in integer division.
        return std::min (fontIndent, (height / 2) / (connected ? 4 : 2) + 2);
    }
}

bool fitsInLines (const juce::Font& font, const juce::String& text, float width, int lines)
{
    juce::StringArray words;
    words.addTokens (text, " ", {});
    words.removeEmptyStrings();

    const auto space = font.getStringWidthFloat (" ");
    auto lineWidth = 0.0f;
    // Counting starts at one line, so a text without words fits whenever at least one line is
    // allowed, and does not fit into zero lines.
    auto lineCount = 1;
    auto firstWord = true;

    for (const auto& word : words)
    {
        const auto wordWidth = font.getStringWidthFloat (word);

        if (wordWidth > width)
            return false;

        // A word opens a new line only when the current one already holds something. In a width of
        // 100 with a space of 4, a line of 60 takes a word of 36 (exactly 100) but wraps one of
        // 37.
        if (lineWidth > 0.0f && width < space + lineWidth + wordWidth)
        {
            ++lineCount;
            lineWidth = wordWidth;
        }
        else
        {
            lineWidth = firstWord ? wordWidth : lineWidth + space + wordWidth;
        }

        firstWord = false;
    }

    return lineCount <= lines;
}

FitTest fitsInLinesTest (const juce::Font& font, float width, int lines)
{
    return [font, width, lines] (const juce::String& candidate) { return fitsInLines (font, candidate, width, lines); };
}

juce::String abbreviateToFit (const juce::String& label, const FitTest& fits, AbbreviationMode vocabulary)
{
    if (! fits)
        return label;

    const auto candidates = abbreviationLadder (label, vocabulary);

    for (const auto& candidate : candidates)
        if (fits (candidate))
            return candidate;

    return candidates.isEmpty() ? juce::String() : candidates[candidates.size() - 1];
}

juce::String abbreviateToLines (const juce::Font& font, const juce::String& text, float width, int lines)
{
    return abbreviateToFit (text, fitsInLinesTest (font, width, lines), AbbreviationMode::plain);
}

void setFullText (juce::Component& component, const juce::String& fullText, const juce::String& shownText)
{
    auto& properties = component.getProperties();
    const auto& key = componentProperties::selkorFullText;

    if (shownText != fullText && fullText.isNotEmpty())
    {
        const auto* stored = properties.getVarPointer (key);

        if (stored == nullptr || ! stored->isString() || stored->toString() != fullText)
            properties.set (key, fullText);
    }
    else if (properties.contains (key))
    {
        properties.remove (key);
    }
}

int LookAndFeel_V4::buttonWidthForText (const juce::Button& button, const juce::String& text, int height)
{
    if (height <= 0)
        height = 22;

    // The framework's text-button font for the height, as drawButtonText uses it.
    const juce::Font font (std::min (16.0f, 0.6f * (float) height));
    const auto fontIndent = juce::roundToInt (0.6f * font.getHeight());
    const auto left = textFittingButtonIndent (fontIndent, height, button.isConnectedOnLeft());
    const auto right = textFittingButtonIndent (fontIndent, height, button.isConnectedOnRight());
    const auto inset = std::max (0, (int) button.getProperties()[componentProperties::textInsetRight]);

    return inset + (int) std::ceil (font.getStringWidthFloat (text)) + left + right;
}

int chipWidthFor (const juce::String& text, int height)
{
    const auto h = std::max (height, 0);
    const auto margin = juce::roundToInt (0.08 * h);
    const auto icon = juce::roundToInt (0.55 * h);

    if (text.isEmpty())
        return 2 * margin;

    // At a height of 60 the margin is 5 and the icon 33, which leaves 17 for the text; 0.85 x 17
    // is 14.45, so the font is held at 14.
    const auto free = h - 2 * margin - icon;

    if (free <= 0)
        return 2 * margin;

    const juce::Font font (std::min (14.0f, 0.85f * (float) free));
    return 2 * margin + (int) std::ceil (font.getStringWidthFloat (text)) + 1;
}

juce::Rectangle<float> inlineIconBox (const juce::Font& font, juce::Rectangle<int> textArea, float rightX, float scale)
{
    // Written as a negation so that a NaN scale is replaced as well as zero and negative ones; the
    // scale is a divisor below.
    if (! (scale > 0.0f))
        scale = 1.0f;

    const auto capitalHeight = textFittingInkHeight (font, "H");
    const auto lowerCaseHeight = textFittingInkHeight (font, "x");
    const auto side = std::max ((float) juce::roundToInt (capitalHeight * scale) / scale, 1.0f / scale);

    const auto baseline = (float) textArea.getY() + ((float) textArea.getHeight() - font.getHeight()) / 2.0f
                          + font.getAscent();
    const auto top = (float) juce::roundToInt ((baseline - lowerCaseHeight / 2.0f - side / 2.0f) * scale) / scale;

    return { rightX - side, top, side, side };
}

float cornerRadiusFor (float limit, float height)
{
    return std::max (0.0f, std::min (0.4f * height, limit));
}

juce::Colour contrastShade (juce::Colour colour)
{
    // The framework's perceived brightness: sqrt (0.241 r^2 + 0.691 g^2 + 0.068 b^2).
    return colour.getPerceivedBrightness() > 0.45f ? colour.darker (0.8f) : colour.brighter (1.4f);
}

std::unique_ptr<juce::Drawable> svgWithShade (const juce::String& svgText, juce::Colour colour)
{
    return makeTintedIconDrawable (svgText, colour, contrastShade (colour));
}

juce::PopupMenu::Options menuOptionsAt (juce::Point<int> screenPoint)
{
    return juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x, screenPoint.y, 0, 0 });
}
}
