/*
 * Paints vertical sliders with PointerThumbLookAndFeel straight into images and reads back single
 * pixels to check where the track, value line, thumb and end markers land. Nothing is put on
 * screen: drawnSlider calls drawLinearSlider with positions given in pixels, and near tests one
 * pixel of the returned picture. The last case takes a horizontal style instead, which has to come
 * out pixel for pixel as selkor::LookAndFeel_V4 draws it.
 */
#include "Style/PointerThumbLookAndFeel.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::countPixelsNear;

    // These four and black lie far enough apart that the tolerance of 6 in near cannot take one
    // for another.
    const juce::Colour trackBackground { 0xff444444 };
    const juce::Colour valueTrack { 0xffffb000 };
    const juce::Colour thumb { 0xff00c0ff };
    const juce::Colour markers { 0xffd3d3d3 };

    /** A 30 x 200 vertical slider drawn on black: the track's centre line is x = 15 and its
        width 6, so the thumb spans x 3..15 and y p - 6..p + 6. */
    juce::Image drawnSlider (selkor::PointerThumbLookAndFeel& laf, juce::Slider::SliderStyle style, float position,
                             float minPosition, float maxPosition, const juce::String& caseName)
    {
        // The slider carries the colours; its range and value stay at their defaults, because the
        // position to draw at is handed over separately, in pixels.
        juce::Slider slider (style, juce::Slider::NoTextBox);
        slider.setColour (juce::Slider::backgroundColourId, trackBackground);
        slider.setColour (juce::Slider::trackColourId, valueTrack);
        slider.setColour (juce::Slider::thumbColourId, thumb);

        juce::Image image (juce::Image::ARGB, 30, 200, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            laf.drawLinearSlider (g, 0, 0, 30, 200, position, minPosition, maxPosition, style, slider);
        }
        EXPECT_TRUE (selkor::test::writePng (image, selkor::test::artefactFileFor (caseName)));
        return image;
    }

    bool near (const juce::Image& image, int x, int y, juce::Colour colour)
    {
        return countPixelsNear (image, { x, y, 1, 1 }, colour, 6) == 1;
    }
}

TEST (PointerThumbLookAndFeel, AVerticalSliderHasAThinTrackAndAPentagonPointerFromTheLeft)
{
    selkor::PointerThumbLookAndFeel laf;
    const auto picture = drawnSlider (laf, juce::Slider::LinearVertical, 100.0f, 0.0f, 0.0f, "vertical at 100");

    // Pixel positions grow downwards, so with the thumb at 100, y = 150 is on the value side and y
    // = 50 on the empty side.
    EXPECT_TRUE (near (picture, 15, 150, valueTrack)) << "the value line runs from the bottom";
    EXPECT_TRUE (near (picture, 15, 50, trackBackground)) << "the rest of the track";
    EXPECT_TRUE (near (picture, 22, 150, juce::Colours::black)) << "the track is thin";
    EXPECT_TRUE (near (picture, 6, 100, thumb)) << "the thumb sits left of the track";
    // The thumb's side starts at y = 100 - 6 = 94, so 91 is just above it.
    EXPECT_TRUE (near (picture, 6, 91, juce::Colours::black)) << "no higher than its side";
    EXPECT_TRUE (near (picture, 22, 100, juce::Colours::black)) << "and nothing of it right of the track";
}

TEST (PointerThumbLookAndFeel, AThreeValueSliderMarksItsEndsAndTheRangeBetween)
{
    selkor::PointerThumbLookAndFeel laf;
    const auto picture = drawnSlider (laf, juce::Slider::ThreeValueVertical, 100.0f, 160.0f, 40.0f, "three values");

    // The minimum end is the larger number, 160, since low values sit at the bottom of a vertical
    // slider.
    for (const auto end : { 160, 40 })
    {
        SCOPED_TRACE (end);
        EXPECT_TRUE (near (picture, 8, end, markers)) << "an arrow at each end";
    }

    EXPECT_TRUE (near (picture, 6, 100, thumb));
    // y = 130 lies between the thumb (94..106) and the end at 160. The mix per channel is 0.55 of
    // the thumb plus 0.45 of the track, about (31, 136, 171).
    EXPECT_TRUE (near (picture, 15, 130, trackBackground.overlaidWith (thumb.withAlpha (0.55f))))
        << "the range between the ends in the thumb colour at 0.55 over the track";
    EXPECT_TRUE (near (picture, 15, 190, trackBackground)) << "the track outside the range";
}

TEST (PointerThumbLookAndFeel, OtherStylesAreDrawnAsTheProgramsLook)
{
    selkor::PointerThumbLookAndFeel laf;
    selkor::LookAndFeel_V4 program;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Image ours (juce::Image::ARGB, 200, 30, true), theirs (juce::Image::ARGB, 200, 30, true);
    {
        juce::Graphics g (ours);
        laf.drawLinearSlider (g, 0, 0, 200, 30, 80.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    }
    {
        juce::Graphics g (theirs);
        program.drawLinearSlider (g, 0, 0, 200, 30, 80.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    }

    EXPECT_EQ (selkor::test::countDifferingPixels (ours, theirs), 0);
    // Two blank pictures would also be equal, so the count of untouched pixels must lie strictly
    // between none and the whole 6000.
    EXPECT_GT (countPixelsNear (ours, ours.getBounds(), juce::Colours::transparentBlack, 0), 0);
    EXPECT_LT (countPixelsNear (ours, ours.getBounds(), juce::Colours::transparentBlack, 0), 200 * 30) << "something is drawn";
}
