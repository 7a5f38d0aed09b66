/*
 * Checks the snapshot helpers against a small panel whose colours and pixel counts can be worked
 * out by hand. The first test sends the picture through saveSnapshot and loads the PNG from disk
 * again, so naming, writing and painting are checked together. The other two stay in memory and
 * probe the edges: coordinates outside the image, areas that overlap it partly or not at all, and
 * pictures of unequal size.
 */
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    /** Amber left half, a blue 10 x 10 square at (60, 10) on dark grey. */
    struct TwoColourPanel final : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff222222));
            g.setColour (juce::Colour (0xffffb000));
            g.fillRect (getLocalBounds().removeFromLeft (getWidth() / 2));
            g.setColour (juce::Colour (0xff1414ff));
            g.fillRect (60, 10, 10, 10);
        }
    };
}

TEST (GuiSnapshot, WritesThePictureUnderTheSuiteAndCaseName)
{
    TwoColourPanel panel;
    panel.setSize (100, 40);

    const auto file = selkor::test::saveSnapshot (panel);
    EXPECT_EQ (file, selkor::test::testArtefactsFolder().getChildFile ("GuiSnapshot/WritesThePictureUnderTheSuiteAndCaseName.png"));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (selkor::test::artefactFileFor ("a/b c").getFileName(), "a_b_c.png");
    // CMake keeps CMakeCache.txt at the top of a build tree, so finding it beside the folder shows
    // that the folder lies directly in that tree.
    EXPECT_TRUE (selkor::test::testArtefactsFolder().getSiblingFile ("CMakeCache.txt").existsAsFile())
        << "the pictures go into the build tree";

    // The PNG holds what the component painted, at scale 1.
    const auto read = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (read.isValid());
    EXPECT_EQ (read.getBounds(), juce::Rectangle<int> (0, 0, 100, 40));
    EXPECT_EQ (selkor::test::pixelAt (read, 10, 10).getARGB(), 0xffffb000u);
    EXPECT_EQ (selkor::test::pixelAt (read, 65, 15).getARGB(), 0xff1414ffu);
    EXPECT_EQ (selkor::test::pixelAt (read, 90, 35).getARGB(), 0xff222222u);
}

TEST (GuiSnapshot, PixelProbesStayInsideTheImage)
{
    TwoColourPanel panel;
    panel.setSize (100, 40);
    const auto image = selkor::test::snapshotOf (panel);

    EXPECT_EQ (selkor::test::pixelAt (image, -1, 0), juce::Colours::transparentBlack);
    // With a width of 100 the last column is 99, so x = 100 is the first one outside.
    EXPECT_EQ (selkor::test::pixelAt (image, 100, 0), juce::Colours::transparentBlack);

    struct Case { juce::Rectangle<int> area; juce::Colour colour; int tolerance, count; };

    // The square gives 10 * 10 = 100 pixels, whether the area is the whole panel or just surrounds
    // it. Blue 0x08 against the painted 0x00 differs by exactly 8, which still counts; 0x10
    // differs by 16 and does not.
    for (auto c : { Case { { 0, 0, 100, 40 }, juce::Colour (0xff1414ff), 0, 100 },
                    Case { { 55, 5, 20, 20 }, juce::Colour (0xff1414ff), 0, 100 },
                    Case { { -50, -50, 100, 100 }, juce::Colour (0xffffb000), 0, 50 * 40 },     // cut to the image
                    Case { { 0, 0, 100, 40 }, juce::Colour (0xffffb008), 8, 50 * 40 },
                    Case { { 0, 0, 100, 40 }, juce::Colour (0xffffb010), 8, 0 },
                    Case { { 200, 0, 10, 10 }, juce::Colour (0xff222222), 0, 0 } })
    {
        SCOPED_TRACE (c.area.toString());
        EXPECT_EQ (selkor::test::countPixelsNear (image, c.area, c.colour, c.tolerance), c.count);
    }
}

TEST (GuiSnapshot, DifferingPixelsCountChangedPixelsAndTheRestOfALargerPicture)
{
    juce::Image a (juce::Image::ARGB, 10, 10, true), b (juce::Image::ARGB, 10, 10, true);
    EXPECT_EQ (selkor::test::countDifferingPixels (a, b), 0);

    b.setPixelAt (3, 4, juce::Colours::red);
    EXPECT_EQ (selkor::test::countDifferingPixels (a, b), 1);

    const juce::Image wider (juce::Image::ARGB, 12, 10, true);
    // Both pictures are fully transparent, so only the extra columns count: 2 * 10 = 20.
    EXPECT_EQ (selkor::test::countDifferingPixels (a, wider), 20);
}
