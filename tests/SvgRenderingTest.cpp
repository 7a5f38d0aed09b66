/*
 * Renders a small SVG into a transparent image and reads single pixels back to check placement,
 * scale and colour replacement. A second test feeds in text that is not SVG, and an image without
 * pixels, and expects the renderer to return false.
 */
#include "SvgRendering.h"

#include <gtest/gtest.h>

namespace
{
    // A 10 x 10 view box filled black (the placeholder colour) on its left half.
    const char* halfBlackSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10">
                                    <rect x="0" y="0" width="5" height="10" fill="#000000"/></svg>)";
}

TEST (SvgRendering, DrawsCentredAndReplacesThePlaceholderColour)
{
    struct Case { const char* name; std::optional<juce::Colour> colour; juce::Colour expected; };

    const Case cases[] {
        { "placeholder kept", std::nullopt, juce::Colours::black },
        { "placeholder replaced", juce::Colour (0xffffb000), juce::Colour (0xffffb000) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Image image (juce::Image::ARGB, 40, 20, true);

        // The scale is the smaller of 40 / 10 and 20 / 10, so 2, and the spare 20 px of width are
        // split into 10 on each side.
        ASSERT_TRUE (selkor::renderSvgToImage (image, halfBlackSvg, 40, 20, c.colour));

        // Scaled to 20 x 20 and centred: the square spans x 10..30, its left half is drawn.
        EXPECT_EQ (image.getPixelAt (15, 10).getARGB(), c.expected.getARGB());
        // x = 25 lies in the empty right half of the square, x = 5 in the margin beside it.
        EXPECT_EQ (image.getPixelAt (25, 10).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0);
    }
}

TEST (SvgRendering, TextThatIsNotSvgLeavesTheImageAlone)
{
    for (const auto* text : { "", "not xml", "<html><body/></html>" })
    {
        SCOPED_TRACE (text);
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        EXPECT_FALSE (selkor::renderSvgToImage (image, text, 8, 8));
        EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
    }

    // A default-constructed juce::Image is null, so there is nothing to draw on even though the
    // SVG is valid.
    juce::Image invalid;
    EXPECT_FALSE (selkor::renderSvgToImage (invalid, halfBlackSvg, 8, 8));
}
