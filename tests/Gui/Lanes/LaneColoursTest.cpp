/*
 * Pins down the colours given to lanes, their chips and their state levels, the saturation and hue
 * distance helpers behind those checks, and the drawing of LED dots. Most expectations are exact
 * ARGB values or relations between two lane colours; hues are compared with a tolerance.
 * LaneSwatches paints the same functions into one picture, which the last test saves and samples
 * at one point. The tests share no state, so their order does not matter.
 */
#include "Gui/Lanes/LaneColours.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

using namespace selkor;

namespace
{
    // Counts the pixels that match transparent black with tolerance 0 and compares the count with
    // the image's area, so one faintly touched pixel is enough to fail.
    bool laneColoursIsClear (const juce::Image& image)
    {
        return selkor::test::countPixelsNear (image, image.getBounds(), juce::Colours::transparentBlack, 0)
               == image.getWidth() * image.getHeight();
    }

    // Turns a colour into its packed number, so that it can be compared with a hex literal.
    juce::uint32 laneArgb (juce::Colour colour) { return colour.getARGB(); }

    juce::Image blankLedImage (int size = 40)
    {
        // The last argument clears the image. Without it the starting pixels would be undefined
        // and the transparency checks would mean nothing.
        juce::Image image (juce::Image::ARGB, size, size, true);
        return image;
    }


    /** Every lane in a column: its colour, chip colour, three state colours and two LED dots. */
    struct LaneSwatches : public juce::Component
    {
        // The side of one grid square. The picture's size and the sampled pixel in the last test
        // are worked out from it, together with the 40 px label column and the 14 px heading.
        static constexpr int cell = 20;

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff1a1a1a));
            g.setFont (9.0f);

            for (int lane = 0; lane < 43; ++lane)
            {
                // Lane 14, for example, starts at 40 + 14 * 20 = 320.
                const auto x = 40 + lane * cell;
                g.setColour (juce::Colours::white);
                g.drawText (juce::String (lane), x, 0, cell, 12, juce::Justification::centred);

                // The order here must match the first five entries of rowNames below, or the rows
                // would carry the wrong labels.
                const juce::Colour colours[] = { laneColour (lane), laneChipColour (lane), laneStateColour (lane, 0),
                                                 laneStateColour (lane, 1), laneStateColour (lane, 2) };

                for (int row = 0; row < 5; ++row)
                {
                    g.setColour (colours[row]);
                    // An inset of 2 px on each side leaves a 16 x 16 square, so neighbouring
                    // colours stay apart.
                    g.fillRect (x + 2, 14 + row * cell + 2, cell - 4, cell - 4);
                }

                // The dots fill rows 5 and 6, below the five squares: 12 px wide with 4 px around
                // them, the unlit one starting at y = 14 + 100 + 4 = 118.
                drawLedDot (g, (float) x + 4.0f, 14.0f + 5.0f * cell + 4.0f, 12.0f, 12.0f, laneColour (lane), false);
                drawLedDot (g, (float) x + 4.0f, 14.0f + 6.0f * cell + 4.0f, 12.0f, 12.0f, laneColour (lane), true);
            }

            const char* rowNames[] = { "lane", "chip", "low", "mid", "high", "led", "lit" };
            g.setColour (juce::Colours::white);

            for (int row = 0; row < 7; ++row)
                g.drawText (rowNames[row], 2, 14 + row * cell, 36, cell, juce::Justification::centredLeft);
        }
    };
}

TEST (LaneColours, FixedLanesAutomationHuesAndOtherNumbers)
{
    // 43 is the first number past the last lane, -1 lies below the first and 100 is far outside;
    // each falls back to the same grey for lane and chip.
    for (const auto lane : { 43, -1, 100 })
    {
        EXPECT_EQ (laneArgb (laneColour (lane)), 0xff808080u) << "lane " << lane;
        EXPECT_EQ (laneArgb (laneChipColour (lane)), 0xff808080u) << "lane " << lane;
    }

    EXPECT_EQ (laneArgb (laneColour (14)), 0xffff0000u);
    EXPECT_EQ (laneArgb (laneColour (0)), 0xff4ade5fu);
    EXPECT_EQ (laneArgb (laneColour (10)), 0xffff3b5cu);
    EXPECT_EQ (laneArgb (laneChipColour (1)), 0xff4848ffu);   // blue brightened by 0.4
    EXPECT_EQ (laneArgb (laneChipColour (4)), 0xff00b600u);   // lime darkened by 0.4
    EXPECT_EQ (laneArgb (laneChipColour (6)), 0xffa448a4u);   // purple brightened by 0.4

    // The automation lanes cycle through eight full hues, starting at lane 11 on hue 5/8; their
    // chips wear the same colour.
    for (int lane = 11; lane <= 42; ++lane)
    {
        const auto colour = laneColour (lane);
        // The hue is (lane - 6) mod 8, in eighths: lane 11 gives 5/8, lane 14 gives 0, which is
        // the pure red checked above, and lane 42 gives 36 mod 8 = 4, so 0.5. The tolerance covers
        // the rounding to 8-bit channels.
        EXPECT_NEAR (colour.getHue(), (float) (((lane - 6) % 8 + 8) % 8) / 8.0f, 0.002f) << "lane " << lane;
        EXPECT_FLOAT_EQ (colour.getSaturation(), 1.0f);
        EXPECT_EQ (colour.getAlpha(), 255);
        EXPECT_EQ (colour, laneChipColour (lane));
        // Up to lane 34 this compares lanes one full cycle apart. From lane 35 on, lane + 8 would
        // pass 42, so the lane is compared with itself.
        EXPECT_EQ (laneColour (lane), laneColour (lane + 8 <= 42 ? lane + 8 : lane));
    }

    EXPECT_EQ (laneColour (11), laneColour (19));
    EXPECT_NEAR (laneColour (11).getHue(), 5.0f / 8.0f, 0.002f);
    EXPECT_NE (laneColour (11), laneColour (12));
}

TEST (LaneColours, StateColoursByLaneAndLevel)
{
    const juce::Colour dark (0xff333333);

    // Lane 0 runs from its saturated colour down to dark grey, with level 1 halfway between the
    // two.
    EXPECT_EQ (laneStateColour (0, 0), saturatedColour (laneColour (0)));
    EXPECT_EQ (laneStateColour (0, 1), saturatedColour (laneColour (0)).interpolatedWith (dark, 0.5f));
    EXPECT_EQ (laneArgb (laneStateColour (0, 2)), 0xff333333u);

    // These lanes run the other way: dark grey, then white, then the lane's own saturated colour.
    // White is a step of its own here, not a blend of the two ends.
    for (const auto lane : { 2, 3, 4, 5, 9, 10 })
    {
        SCOPED_TRACE (lane);
        EXPECT_EQ (laneStateColour (lane, 0), dark);
        EXPECT_EQ (laneStateColour (lane, 1), juce::Colours::white);
        EXPECT_EQ (laneStateColour (lane, 2), saturatedColour (laneColour (lane)));
        EXPECT_NEAR (laneStateColour (lane, 2).getHue(), laneColour (lane).getHue(), 0.01f);
    }

    // The device ramp runs from red up to the device lane's own blue, saturated; the pattern
    // ramp from its own amber to dark violet.
    EXPECT_EQ (laneArgb (laneStateColour (1, 0)), 0xffff0000u);
    EXPECT_EQ (laneStateColour (1, 2), saturatedColour (laneColour (1)));
    EXPECT_LT (hueDistance (laneStateColour (1, 2), juce::Colour (0xff0000ff)), 0.05f);
    // The middle level is the even blend of both ends, so changing either end moves it too.
    EXPECT_EQ (laneStateColour (1, 1), laneStateColour (1, 0).interpolatedWith (laneStateColour (1, 2), 0.5f));
    EXPECT_EQ (laneStateColour (7, 0), saturatedColour (laneColour (7)));
    EXPECT_EQ (laneStateColour (7, 2), saturatedColour (juce::Colour (0xff9400d3)));

    // These lanes have no ramp: the level is ignored and the plain lane colour comes back without
    // being saturated.
    for (const auto lane : { 6, 8, 11, 30, 42 })
        for (int level = 0; level <= 2; ++level)
            EXPECT_EQ (laneStateColour (lane, level), laneColour (lane)) << "lane " << lane << " level " << level;

    // Levels beyond the ends count as the ends.
    EXPECT_EQ (laneStateColour (2, -3), laneStateColour (2, 0));
    EXPECT_EQ (laneStateColour (1, 9), laneStateColour (1, 2));
}

TEST (LaneColours, SaturationAndHueDistance)
{
    // Saturation, brightness and alpha all start below 1, so the checks can tell the two that are
    // raised to full from the alpha and hue that must survive.
    const auto soft = juce::Colour::fromHSV (0.3f, 0.4f, 0.5f, 0.6f);
    const auto full = saturatedColour (soft);
    EXPECT_NEAR (full.getHue(), 0.3f, 0.005f);
    EXPECT_FLOAT_EQ (full.getSaturation(), 1.0f);
    EXPECT_FLOAT_EQ (full.getBrightness(), 1.0f);
    EXPECT_EQ (full.getAlpha(), soft.getAlpha());

    struct Case { float first, second, distance; };
    // Hue is a circle, so the distance takes the shorter way round: 0.95 to 0.05 is 0.1 and not
    // 0.9, in either order. Half a turn, 0.5, is the largest result.
    const Case cases[] = { { 0.95f, 0.05f, 0.1f }, { 0.05f, 0.95f, 0.1f }, { 0.2f, 0.4f, 0.2f }, { 0.0f, 0.5f, 0.5f }, { 0.3f, 0.3f, 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (hueDistance (juce::Colour::fromHSV (c.first, 1.0f, 1.0f, 1.0f), juce::Colour::fromHSV (c.second, 1.0f, 1.0f, 1.0f)),
                     c.distance, 0.005f) << c.first << " to " << c.second;
}

TEST (LaneColours, LedDotsDrawOnlyWithASizeAndLightTheirCore)
{
    // One negative side is enough to draw nothing, whichever side it is and even when the dot is
    // lit.
    for (const auto& size : { juce::Point<float> (-1.0f, 10.0f), juce::Point<float> (10.0f, -1.0f) })
    {
        auto image = blankLedImage();
        juce::Graphics g (image);
        drawLedDot (g, 5.0f, 5.0f, size.x, size.y, juce::Colours::red, true);
        EXPECT_TRUE (laneColoursIsClear (image)) << size.x << " x " << size.y;
    }

    // Both dots share position, size and colour, so any difference between the two images comes
    // from the lit flag.
    auto unlit = blankLedImage(), lit = blankLedImage();
    {
        juce::Graphics g (unlit);
        drawLedDot (g, 5.0f, 5.0f, 30.0f, 30.0f, juce::Colour (0xff5b7cff), false);
    }
    {
        juce::Graphics g (lit);
        drawLedDot (g, 5.0f, 5.0f, 30.0f, 30.0f, juce::Colour (0xff5b7cff), true);
    }

    // The body fills the box, corners stay clear; lit adds a darker core in the middle.
    EXPECT_EQ (unlit.getPixelAt (20, 30).getAlpha(), 255);
    // The box runs from 5 to 35, so (6, 6) lies inside it but outside the rounded body.
    EXPECT_EQ (unlit.getPixelAt (6, 6).getAlpha(), 0);
    EXPECT_LT (lit.getPixelAt (22, 22).getBrightness(), unlit.getPixelAt (22, 22).getBrightness() - 0.05f);
    // Close to the lower edge both dots match, which shows that the core stays in the middle and
    // does not tint the whole body.
    EXPECT_EQ (lit.getPixelAt (20, 32), unlit.getPixelAt (20, 32));
}

TEST (LaneColours, APictureOfEveryLane)
{
    LaneSwatches swatches;
    // Works out at 40 + 43 * 20 = 900 by 14 + 7 * 20 = 154 px, just enough for the labels, 43
    // lanes and 7 rows.
    swatches.setSize (40 + 43 * LaneSwatches::cell, 14 + 7 * LaneSwatches::cell);
    const auto file = test::saveSnapshot (swatches);
    EXPECT_TRUE (file.existsAsFile());

    const auto image = test::snapshotOf (swatches);
    // The point (330, 24) is the middle of lane 14's square in the top row, which must show that
    // lane's red.
    EXPECT_EQ (test::pixelAt (image, 40 + 14 * LaneSwatches::cell + 10, 14 + 10), juce::Colour (0xffff0000));
}
