/*
 * Renders components to images, keeps them as PNG files in a folder per test suite, and counts or
 * reads pixels for assertions. A snapshot goes from snapshotOf through writePng to the path that
 * artefactFileFor derives from the running test. The pixel helpers work on images in memory and
 * need no file.
 */
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    juce::String plainFileName (const juce::String& name)
    {
        // Separators become underscores before createLegalFileName, which would drop the slashes:
        // "Sizes/Dark mode" gives "Sizes_Dark_mode", not "SizesDark_mode".
        const auto plain = juce::File::createLegalFileName (name.replaceCharacters ("/\\ ", "___"));
        return plain.isEmpty() ? juce::String ("unnamed") : plain;
    }

    bool channelNear (juce::uint8 a, juce::uint8 b, int tolerance)
    {
        // The tolerance is inclusive: with 2, the values 10 and 12 match and 10 and 13 do not.
        return std::abs ((int) a - (int) b) <= tolerance;
    }
}

namespace selkor::test
{
juce::File testArtefactsFolder()
{
    return juce::File (SELKOR_BUILD_FOLDER).getChildFile ("test-artefacts");
}

juce::File artefactFileFor (const juce::String& caseName)
{
    // Null while no test is running; with an empty case name the path then ends in
    // NoTest/unnamed.png.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const juce::String suite = test != nullptr ? test->test_suite_name() : "NoTest";
    const auto name = caseName.isNotEmpty() ? caseName : juce::String (test != nullptr ? test->name() : "");

    return testArtefactsFolder().getChildFile (plainFileName (suite)).getChildFile (plainFileName (name) + ".png");
}

juce::Image snapshotOf (juce::Component& component)
{
    // The fixed scale of 1 keeps one image pixel per component unit, so tests can use component
    // coordinates on any display.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;

    // Test processes running side by side may make a suite's folder (or the artefacts folder above
    // it) at the same moment: the one that loses the race tries once more, and finds it there.
    const auto folder = file.getParentDirectory();
    if (! folder.createDirectory().wasOk() && ! folder.createDirectory().wasOk() && ! folder.isDirectory())
        return false;

    // FileOutputStream appends to an existing file, so the picture of an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, stream))
        return false;

    // The stream buffers its writes, so a full disk may only show up in the status after the
    // flush.
    stream.flush();
    return stream.getStatus().wasOk();
}

juce::File saveSnapshot (juce::Component& component, const juce::String& caseName)
{
    const auto file = artefactFileFor (caseName);

    if (! writePng (snapshotOf (component), file))
    {
        ADD_FAILURE() << "Could not write the snapshot " << file.getFullPathName();
        // No partial picture stays behind; the path is returned all the same, and the test carries
        // on with a recorded failure.
        file.deleteFile();
    }

    return file;
}

juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    // A point outside reads the same as a fully transparent pixel inside.
    if (! image.getBounds().contains (x, y))
        return juce::Colours::transparentBlack;

    return image.getPixelAt (x, y);
}

int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // Clipped to the image, so an area wholly outside counts 0.
    const auto inside = area.getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);

            if (channelNear (c.getAlpha(), colour.getAlpha(), tolerance) && channelNear (c.getRed(), colour.getRed(), tolerance)
                && channelNear (c.getGreen(), colour.getGreen(), tolerance) && channelNear (c.getBlue(), colour.getBlue(), tolerance))
                ++count;
        }

    return count;
}

int countDifferingPixels (const juce::Image& a, const juce::Image& b)
{
    const auto both = a.getBounds().getIntersection (b.getBounds());
    // Pixels that only one image has count as differing: 10x10 against 10x12 starts at 100 + 120 -
    // 2 * 100 = 20. The loop then adds the unequal pixels of the shared area, compared without
    // tolerance.
    auto differing = a.getWidth() * a.getHeight() + b.getWidth() * b.getHeight() - 2 * both.getWidth() * both.getHeight();

    for (int y = 0; y < both.getHeight(); ++y)
        for (int x = 0; x < both.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return differing;
}
}
