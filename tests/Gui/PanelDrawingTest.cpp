/*
 * Checks text that is lowered until it fits its area, first as a height and then as pixels. A
 * height of 0 means the text is left out. The height tests feed areas to the calculation directly,
 * while the last test draws into a cleared image, counts what was painted and makes sure the
 * caller's font is still set afterwards.
 */
#include "Gui/PanelDrawing.h"

#include "Support/GuiSnapshot.h"
#include "Support/TextWidths.h"

#include <gtest/gtest.h>

namespace
{
    // Subtracts the pixels that are transparent black from the total, so a cleared image nobody
    // drew on gives 0.
    int paintedPixels (const juce::Image& image)
    {
        return image.getWidth() * image.getHeight()
               - selkor::test::countPixelsNear (image, image.getBounds(), juce::Colours::transparentBlack, 0);
    }
}

TEST (PanelDrawing, ShrunkTextStartsAtTheSmallerOfAreaAndFont)
{
    const juce::Font font (14.0f);
    const auto wide = 1000.0f;

    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (font, "Amin7", { 0.0f, 0.0f, wide, 20.0f }), 14.0f);
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (font, "Amin7", { 0.0f, 0.0f, wide, 10.0f }), 10.0f);
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (font, "", { 0.0f, 0.0f, wide, 20.0f }), 0.0f);
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (font, "Amin7", { 0.0f, 0.0f, 0.0f, 20.0f }), 0.0f);
    // The area caps the start at 6.5, under the 7.0 the next test expects as the least height, so
    // the answer is 0 and not 6.5.
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (font, "Amin7", { 0.0f, 0.0f, wide, 6.5f }), 0.0f);
}

TEST (PanelDrawing, ShrunkTextFitsOrIsLeftOut)
{
    const selkor::test::TextWidths widths (juce::Font (14.0f));
    const juce::String text ("Cmaj7 over E");
    const auto fullWidth = widths.of (text);

    // Two thirds of the width: the text fits once lowered, and no higher than it needs.
    const juce::Rectangle<float> narrower { 0.0f, 0.0f, fullWidth * 0.66f, 20.0f };
    const auto height = Gui::shrunkTextHeight (widths.getFont(), text, narrower);
    EXPECT_GE (height, 7.0f);
    EXPECT_LT (height, 14.0f);
    EXPECT_LE (widths.getFont().withHeight (height).getStringWidthFloat (text), narrower.getWidth());

    // A quarter of the width would need about 3.5 px: nothing.
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (widths.getFont(), text, { 0.0f, 0.0f, fullWidth * 0.25f, 20.0f }), 0.0f);
}

TEST (PanelDrawing, DrawTextShrinkingToFitDrawsAndKeepsTheFont)
{
    struct Case { const char* name; float widthShare; bool draws; };

    // From 14 px, a share of 0.7 needs about 9.8 px and is drawn; 0.25 needs about 3.5 px and is
    // not.
    for (auto c : { Case { "whole", 1.2f, true }, Case { "shrunk", 0.7f, true }, Case { "left_out", 0.25f, false } })
    {
        SCOPED_TRACE (c.name);
        const juce::Font font (14.0f, juce::Font::bold);
        const juce::String text ("Dmin7b5");
        const auto width = font.getStringWidthFloat (text) * c.widthShare;

        juce::Image image (juce::Image::ARGB, (int) std::ceil (width) + 4, 24, true);
        {
            // The context ends with this block, before the pixels are read, so no drawing is still
            // pending in it.
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            Gui::drawTextShrinkingToFit (g, text, { 2.0f, 2.0f, width, 20.0f }, juce::Justification::centred);
            EXPECT_EQ (g.getCurrentFont(), font);
        }

        EXPECT_EQ (paintedPixels (image) > 0, c.draws);
        selkor::test::writePng (image, selkor::test::artefactFileFor (c.name));
    }
}
