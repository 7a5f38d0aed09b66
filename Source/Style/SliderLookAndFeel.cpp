/*
 * Draws a slider's value label glyph by glyph, so that the unit suffix can be fainter than the
 * number, and picks the font height that makes the text fit. drawLabel takes its font from
 * getLabelFont; labels that don't belong to a slider with a suffix, or are being edited, go to the
 * base class.
 */
#include "Style/SliderLookAndFeel.h"

#include <algorithm>

namespace selkor
{
void SliderLookAndFeel_V4::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto* slider = dynamic_cast<const juce::Slider*> (label.getParentComponent());

    if (slider == nullptr || slider->getTextValueSuffix().isEmpty() || label.isBeingEdited())
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (getLabelFont (label), label.getText(), area.getX(), area.getY(), area.getWidth(),
                          area.getHeight(), label.getJustificationType(), 1, label.getMinimumHorizontalScale());

    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto textColour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha);
    const auto suffixLength = slider->getTextValueSuffix().length();
    const auto glyphCount = glyphs.getNumGlyphs();

    // The unit is read less often than the number: the suffix's glyphs are the last ones.
    if (glyphCount > suffixLength)
    {
        // For "12.5 Hz" with the suffix " Hz", the first 4 of 7 glyphs belong to the number. On a
        // disabled label the suffix ends at 0.5 * 0.4 = 0.2 of the colour's alpha.
        const auto valueGlyphs = glyphCount - suffixLength;

        for (int i = 0; i < glyphCount; ++i)
        {
            g.setColour (i < valueGlyphs ? textColour : textColour.withMultipliedAlpha (0.4f));
            glyphs.getGlyph (i).draw (g);
        }
    }

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

juce::Font SliderLookAndFeel_V4::getLabelFont (juce::Label& label)
{
    auto height = labelFontHeight > 0.0f ? labelFontHeight : 0.7f * (float) label.getHeight();
    const auto font = label.getFont().withHeight (height);
    const auto text = label.getText();
    const auto room = (float) (label.getWidth() - 4);

    // Keeps room above 0 and skips empty text, so the division below has a positive divisor.
    if (label.getWidth() > 4 && text.isNotEmpty())
    {
        const auto textWidth = font.getStringWidthFloat (text);

        if (textWidth > room)
            height = std::max (7.0f, room * height / textWidth);
    }

    return font.withHeight (height);
}
}
