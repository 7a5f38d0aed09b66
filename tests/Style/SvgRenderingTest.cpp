/*
 * Renders small SVG texts into images and checks single pixels, covering placement, colour
 * replacement and input that cannot be read. Direct rendering reports failure by returning false
 * and parsing by returning null, while the icon functions are expected to hand back a drawable
 * even for unusable text. The images start out transparent, so an alpha of 0 means that nothing
 * was drawn there. The last test also counts the log lines that refused texts leave behind.
 */
#include "Selkor.h"
#include "Style/SvgRendering.h"
#include "Support/HostileXmlTexts.h"
#include "Support/LogCapture.h"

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

        // The scale is the smaller of 40 / 10 and 20 / 10, so 2, which leaves 10 pixels free on
        // either side.
        ASSERT_TRUE (selkor::renderSvgToImage (image, halfBlackSvg, 40, 20, c.colour));

        // Scaled to 20 x 20 and centred: the square spans x 10..30, its left half is drawn.
        EXPECT_EQ (image.getPixelAt (15, 10).getARGB(), c.expected.getARGB());
        // Inside the square but on its unpainted right half, so a colour here would mean that the
        // background had been filled.
        EXPECT_EQ (image.getPixelAt (25, 10).getAlpha(), 0);
        // Left of the square. A picture stretched over the whole 40 x 20 would put its black half
        // on x 0..20 and cover this pixel.
        EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0);
    }
}

TEST (SvgRendering, TextThatIsNotSvgLeavesTheImageAlone)
{
    // Empty text, text that is not XML, and well-formed XML whose root is not svg.
    for (const auto* text : { "", "not xml", "<html><body/></html>" })
    {
        SCOPED_TRACE (text);
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        EXPECT_FALSE (selkor::renderSvgToImage (image, text, 8, 8));
        EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
    }

    // A default-constructed image is null and has no pixels. The SVG is valid here, so the image
    // alone must cause the refusal.
    juce::Image invalid;
    EXPECT_FALSE (selkor::renderSvgToImage (invalid, halfBlackSvg, 8, 8));
}

namespace
{
    // Black on the left half, the icons' grey on the right half.
    const char* blackAndGreySvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" width="10" height="10">
                                       <rect x="0" y="0" width="5" height="10" fill="#000000"/>
                                       <rect x="5" y="0" width="5" height="10" fill="#808080"/></svg>)";

    /** The drawable drawn into a transparent 10 x 10 image. */
    juce::Image drawn (const juce::Drawable& drawable)
    {
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        // The two rectangles of blackAndGreySvg fill its 10 x 10 box, so one unit lands on one
        // pixel and the colours meet at x 5.
        drawable.drawWithin (g, { 0.0f, 0.0f, 10.0f, 10.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
        return image;
    }
}

TEST (IconDrawables, TextThatIsNotSvgGivesADrawableThatDrawsNothing)
{
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce.
    for (const auto* text : { static_cast<const char*> (nullptr), "", "not svg at all", "<html><body/></html>" })
    {
        SCOPED_TRACE (text == nullptr ? "null" : text);
        const auto drawable = selkor::makeIconDrawable (text);
        // Unlike parseSvgDrawable, which returns null for text it refuses, this must give an
        // object that can be drawn without a check.
        ASSERT_NE (drawable, nullptr);
        EXPECT_TRUE (drawable->getDrawableBounds().isEmpty());

        const auto image = drawn (*drawable);

        for (int x = 0; x < 10; ++x)
            EXPECT_EQ (image.getPixelAt (x, 5).getAlpha(), 0) << x;
    }
}

TEST (IconDrawables, TintingTurnsBlackIntoTheColourAndGreyIntoTheSecondUnlessItIsTransparent)
{
    const auto red = juce::Colour (0xffff0000);
    const auto green = juce::Colour (0xff00ff00);

    struct Case { const char* name; juce::Colour second; juce::Colour expectedRight; };

    // A fully transparent second colour means that grey is left as it is, so the right half keeps
    // 0xff808080.
    for (const auto& c : { Case { "second colour transparent", juce::Colour (0x00000000), juce::Colour (0xff808080) },
                           Case { "second colour green", green, green } })
    {
        SCOPED_TRACE (c.name);
        const auto image = drawn (*selkor::makeTintedIconDrawable (blackAndGreySvg, red, c.second));

        // Columns 2 and 7 lie well inside the left and right halves, away from the edge at 5 where
        // colours could blend.
        EXPECT_EQ (image.getPixelAt (2, 5), red);
        EXPECT_EQ (image.getPixelAt (7, 5), c.expectedRight);
    }

    // Without tinting, black stays black, which shows that the red above comes from the tint and
    // not from reading the SVG.
    const auto plain = drawn (*selkor::makeIconDrawable (blackAndGreySvg));
    EXPECT_EQ (plain.getPixelAt (2, 5), juce::Colour (0xff000000));
}

TEST (SvgRenderingRobustness, SvgHidingItsNestingIsRefusedWithOneLine)
{
    for (const auto& hostile : selkor::test::hostileXmlTexts())
    {
        SCOPED_TRACE (hostile.name);
        const auto text = juce::String::fromUTF8 (hostile.text.data(), (int) hostile.text.size());
        // Created anew for each text and before the first call, so the count below covers just
        // this round's two calls.
        const selkor::test::ScopedFrameworkLogCapture log;

        EXPECT_EQ (selkor::parseSvgDrawable (text), nullptr);
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        EXPECT_FALSE (selkor::renderSvgToImage (image, text, 8, 8));

        const auto lines = log.starting ("SVG picture not read: ");
        // One line from parsing and one from rendering. The assertion is fatal because the first
        // line is read next.
        ASSERT_EQ (lines.size(), 2);
        EXPECT_TRUE (selkor::test::isHiddenNestingRefusal (lines[0])) << lines[0];
    }
}
