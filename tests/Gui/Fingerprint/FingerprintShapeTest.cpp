/*
 * Pins down how shapes get their colours, how the curve builders turn points into path commands,
 * and what painting leaves in an image. The builder tests compare control points with hand-worked
 * numbers and need no drawing. The painting tests go through painted(), which draws on black and
 * hands back the image so that single pixels can be read. Coordinates are those of the screen,
 * with y growing downwards, which decides what clockwise and hanging mean here.
 */
#include "Gui/Fingerprint/FingerprintShape.h"

#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    using namespace Gui;

    // Leaves the source at its default, which the cases below rely on to mean a palette lookup.
    FingerprintColour paletteColour (int palette, float position, float fade = 0.0f)
    {
        FingerprintColour colour;
        colour.paletteIndex = palette;
        colour.position = position;
        colour.fade = fade;
        return colour;
    }

    FingerprintColour sourceColour (std::int32_t source)
    {
        FingerprintColour colour;
        colour.source = source;
        return colour;
    }

    // An array lets one EXPECT_EQ compare the three channels and print them together when they
    // differ.
    std::array<int, 3> rgbOf (const FingerprintColour& colour)
    {
        const auto rgb = resolveColour (colour);
        return { rgb.getRed(), rgb.getGreen(), rgb.getBlue() };
    }

    void expectPoint (float x, float y, float ex, float ey)
    {
        EXPECT_NEAR (x, ex, 1e-3);
        EXPECT_NEAR (y, ey, 1e-3);
    }

    // Grey on the black ground of painted(), so a channel above 0 shows where the stroke went.
    FingerprintShape polylineOf (std::vector<juce::Point<float>> points, bool closed, float strokeWidth)
    {
        FingerprintShape shape;
        shape.kind = FingerprintShape::polyline;
        shape.points = std::move (points);
        shape.closed = closed;
        shape.strokeWidth = strokeWidth;
        shape.colour = sourceColour (FingerprintColour::grey);
        return shape;
    }

    /** The shapes painted over black on a picture of the given size, kept under test-artefacts. */
    juce::Image painted (std::vector<FingerprintShape> shapes, const juce::String& caseName, juce::Rectangle<int> clip = { 0, 0, 80, 60 })
    {
        // The picture stays 80 by 60 whatever the clip is; the clip only limits where the shapes
        // may paint.
        juce::Image image (juce::Image::RGB, 80, 60, true);
        {
            // The inner block destroys the Graphics before the image is written and read, so that
            // anything the drawing context still holds has reached the pixels.
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            paintFingerprintShapes (g, shapes, clip);
        }
        EXPECT_TRUE (selkor::test::writePng (image, selkor::test::artefactFileFor (caseName)));
        return image;
    }
}

TEST (FingerprintShape, ColoursFollowTheirPaletteStops)
{
    struct Case { const char* name; FingerprintColour colour; std::array<int, 3> rgb; };

    // A full fade mixes in 45 % of grey 140: a channel of 240 becomes 240 x 0.55 + 140 x 0.45 =
    // 195. The tie case starts from a channel of 50: 27.5 + 63 = 90.5. Positions past either end
    // are held at the end stop, and one that is not a number resolves like position 0.
    const Case cases[] = {
        { "palette 1 on its stop", paletteColour (1, 0.2f), { 240, 85, 192 } },
        { "faded 45 % to grey", paletteColour (1, 0.2f, 1.0f), { 195, 110, 169 } },
        { "fade beyond 1 held", paletteColour (1, 0.2f, 3.0f), { 195, 110, 169 } },
        { "first stop", paletteColour (0, -1.0f), { 0, 217, 192 } },
        { "last stop", paletteColour (0, 1.0f), { 165, 99, 240 } },
        { "beyond the last", paletteColour (0, 1.5f), { 165, 99, 240 } },
        { "beyond the first", paletteColour (0, -7.0f), { 0, 217, 192 } },
        { "a shared stop", paletteColour (0, 0.0f), { 255, 176, 0 } },
        { "palette 2", paletteColour (2, 0.55f), { 255, 140, 0 } },
        { "unknown palette is palette 0", paletteColour (5, 1.0f), { 165, 99, 240 } },
        { "between stops", paletteColour (2, 0.775f), { 255, 110, 100 } },
        // 90.5 on red and blue goes to the even 90.
        { "halves go to even", paletteColour (0, -0.45f, 1.0f), { 90, 176, 90 } },
        { "grey", sourceColour (FingerprintColour::grey), { 140, 140, 140 } },
        { "background", sourceColour (FingerprintColour::background), { 26, 26, 26 } },
        { "not a number", paletteColour (0, std::nanf ("")), { 255, 176, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (rgbOf (c.colour), c.rgb);
    }
}

TEST (FingerprintShape, SmoothCurvesNeedTwoPoints)
{
    const auto colour = paletteColour (0, 0.3f);
    // With fewer than two points the command list stays empty, and painting such a shape must
    // leave the image untouched, as the last test checks.
    EXPECT_TRUE (smoothCurve ({}, 0.5f, colour, 1.0f, 1.0f).commands.empty());
    EXPECT_TRUE (smoothCurve ({ { 3.0f, 4.0f } }, 0.5f, colour, 1.0f, 1.0f).commands.empty());

    const auto two = smoothCurve ({ { 0.0f, 0.0f }, { 30.0f, 60.0f } }, 0.5f, colour, 0.7f, 2.0f);
    EXPECT_EQ (two.kind, FingerprintShape::path);
    EXPECT_FLOAT_EQ (two.alpha, 0.7f);
    EXPECT_FLOAT_EQ (two.strokeWidth, 2.0f);
    EXPECT_FALSE (two.filled || two.closed);
    ASSERT_EQ (two.commands.size(), 2u);
    EXPECT_EQ (two.commands[0].verb, PathCommand::move);
    EXPECT_EQ (two.commands[1].verb, PathCommand::cubic);
    // An end point has no outer neighbour and stands in for it, so each handle is t times a third
    // of the span: 0.5 x 30 / 3 = 5 across and 0.5 x 60 / 3 = 10 down.
    expectPoint (two.commands[1].x1, two.commands[1].y1, 5.0f, 10.0f);
    expectPoint (two.commands[1].x2, two.commands[1].y2, 25.0f, 50.0f);
    expectPoint (two.commands[1].x3, two.commands[1].y3, 30.0f, 60.0f);

    // The middle point's neighbours set the tangents: p1 + t (p2 - p0) / 3.
    const auto three = smoothCurve ({ { 0.0f, 0.0f }, { 30.0f, 0.0f }, { 60.0f, 30.0f } }, 0.9f, colour, 1.0f, 1.0f);
    ASSERT_EQ (three.commands.size(), 3u);
    // The two handles at the middle point mirror each other, 18 across and 9 down: (48, 9) after
    // it and (12, -9) before it. That keeps the curve free of a corner there.
    expectPoint (three.commands[2].x1, three.commands[2].y1, 30.0f + 0.9f * 60.0f / 3.0f, 0.9f * 30.0f / 3.0f);
    expectPoint (three.commands[1].x2, three.commands[1].y2, 30.0f - 0.9f * 60.0f / 3.0f, -0.9f * 30.0f / 3.0f);
}

TEST (FingerprintShape, ArchesHangFromTheirBaseline)
{
    // The span from 10 to 50 gives a half-width of 20 around x = 30, and the depth of 20 below the
    // baseline of 100 puts the lowest point at 120.
    const auto arch = archShape (10.0f, 50.0f, 100.0f, 20.0f, paletteColour (0, 0.0f), 0.5f, 0.9f);
    ASSERT_EQ (arch.commands.size(), 3u);
    // The usual handle length for drawing a quarter circle of radius 1 as a cubic. The half-width
    // scales it across and the depth scales it down; here both give about 11.05.
    const auto k = 0.5522848f;
    expectPoint (arch.commands[0].x1, arch.commands[0].y1, 10.0f, 100.0f);
    expectPoint (arch.commands[1].x1, arch.commands[1].y1, 10.0f, 100.0f + k * 20.0f);
    expectPoint (arch.commands[1].x2, arch.commands[1].y2, 30.0f - k * 20.0f, 120.0f);
    expectPoint (arch.commands[1].x3, arch.commands[1].y3, 30.0f, 120.0f);
    expectPoint (arch.commands[2].x1, arch.commands[2].y1, 30.0f + k * 20.0f, 120.0f);
    expectPoint (arch.commands[2].x3, arch.commands[2].y3, 50.0f, 100.0f);

    // A narrow or reversed span keeps a half-width of 1.
    const auto narrow = archShape (20.0f, 20.0f, 0.0f, -5.0f, paletteColour (0, 0.0f), 1.0f, 1.0f);
    expectPoint (narrow.commands[0].x1, narrow.commands[0].y1, 19.0f, 0.0f);
    // A negative depth turns the arch upwards: from the baseline at 0 it reaches -5.
    expectPoint (narrow.commands[1].x3, narrow.commands[1].y3, 20.0f, -5.0f);
}

TEST (FingerprintShape, BentLinesBendTowardTheirThirdPointByAmount)
{
    // Each control point starts at its own end of the line and goes the given share of the way to
    // the third point: half the way from (40, 0) to (20, 20) is (30, 10). At 0 the line is
    // straight. An amount above 1 is held at 1, where both control points meet in the third point.
    struct Case { float amount; juce::Point<float> c1, c2; };

    for (auto c : { Case { 0.0f, { 0, 0 }, { 40, 0 } }, Case { 0.5f, { 10, 10 }, { 30, 10 } }, Case { 2.0f, { 20, 20 }, { 20, 20 } } })
    {
        SCOPED_TRACE (c.amount);
        const auto line = bentLine ({ 0, 0 }, { 40, 0 }, { 20, 20 }, c.amount, paletteColour (0, 0.0f), 1.0f, 1.0f);
        ASSERT_EQ (line.commands.size(), 2u);
        expectPoint (line.commands[1].x1, line.commands[1].y1, c.c1.x, c.c1.y);
        expectPoint (line.commands[1].x2, line.commands[1].y2, c.c2.x, c.c2.y);
        expectPoint (line.commands[1].x3, line.commands[1].y3, 40.0f, 0.0f);
    }
}

TEST (FingerprintShape, ArcsAreMadeOfQuarterTurnsAtMost)
{
    const auto pi = juce::MathConstants<float>::pi;
    const auto colour = paletteColour (0, 0.0f);

    // One move and four quarter turns make five commands. Angle 0 points to the right, so the arc
    // starts at (60, 50).
    const auto full = arcShape ({ 50, 50 }, 10.0f, 0.0f, 2.0f * pi, colour, 1.0f, 1.0f);
    ASSERT_EQ (full.commands.size(), 5u);
    expectPoint (full.commands[0].x1, full.commands[0].y1, 60.0f, 50.0f);
    expectPoint (full.commands[1].x3, full.commands[1].y3, 50.0f, 60.0f);     // clockwise on screen: down first
    expectPoint (full.commands[4].x3, full.commands[4].y3, 60.0f, 50.0f);

    // Backwards a quarter: one segment that leaves upwards.
    const auto back = arcShape ({ 50, 50 }, 10.0f, 0.0f, -pi / 2.0f, colour, 1.0f, 1.0f);
    ASSERT_EQ (back.commands.size(), 2u);
    expectPoint (back.commands[1].x1, back.commands[1].y1, 60.0f, 50.0f - 0.5522848f * 10.0f);
    expectPoint (back.commands[1].x3, back.commands[1].y3, 50.0f, 40.0f);

    // A short arc is one short segment; more than two turns stop after eight quarters.
    EXPECT_EQ (arcShape ({ 0, 0 }, 5.0f, 0.0f, 0.3f, colour, 1.0f, 1.0f).commands.size(), 2u);
    // A sweep of 5 pi is ten quarters. Stopping after eight ends the arc where it began, at (60,
    // 50); ten would have ended at (40, 50).
    const auto long_ = arcShape ({ 50, 50 }, 10.0f, 0.0f, 5.0f * pi, colour, 1.0f, 1.0f);
    ASSERT_EQ (long_.commands.size(), 9u);
    expectPoint (long_.commands.back().x3, long_.commands.back().y3, 60.0f, 50.0f);
    // Equal angles leave the opening move and no segment.
    EXPECT_EQ (arcShape ({ 0, 0 }, 5.0f, 1.0f, 1.0f, colour, 1.0f, 1.0f).commands.size(), 1u);
}

TEST (FingerprintShape, PaintingClampsAlphaAndClipsToTheBounds)
{
    FingerprintShape block;
    block.kind = FingerprintShape::rect;
    block.filled = true;
    // The block covers the whole picture, so the clip alone decides which pixels stay black.
    block.area = { 0.0f, 0.0f, 80.0f, 60.0f };
    block.colour = sourceColour (FingerprintColour::grey);
    block.alpha = 1.7f;

    const auto image = painted ({ block }, "opaque grey clipped to the left half", { 0, 0, 40, 60 });
    EXPECT_EQ (selkor::test::pixelAt (image, 10, 10), juce::Colour (140, 140, 140));
    EXPECT_EQ (selkor::test::pixelAt (image, 60, 10), juce::Colours::black);

    auto faint = block;
    faint.alpha = 0.5f;
    const auto half = selkor::test::pixelAt (painted ({ faint }, "half alpha"), 10, 10);
    // Half of 140 over black is 70; the tolerance leaves room for rounding when eight-bit values
    // are blended.
    EXPECT_NEAR (half.getRed(), 70, 2);

    auto none = block;
    // An alpha that is not a number must count as 0, so the block leaves no trace.
    none.alpha = std::nanf ("");
    EXPECT_EQ (selkor::test::pixelAt (painted ({ none }, "alpha not a number"), 10, 10), juce::Colours::black);
}

TEST (FingerprintShape, OnlyThreePointsOrMoreCloseAPolyline)
{
    // A closed pair is stroked as the open line it is: round caps past both ends.
    const auto closedPair = painted ({ polylineOf ({ { 20, 30 }, { 60, 30 } }, true, 8.0f) }, "closed pair");
    const auto openPair = painted ({ polylineOf ({ { 20, 30 }, { 60, 30 } }, false, 8.0f) }, "open pair");
    EXPECT_EQ (selkor::test::countDifferingPixels (closedPair, openPair), 0);
    // The cap of a stroke 8 wide reaches 4 past the end at x = 60, so x = 62 is covered.
    EXPECT_GT (selkor::test::pixelAt (closedPair, 62, 30).getRed(), 100);

    // The point (20, 30) is the middle of the side from (30, 50) back to (10, 10), which is drawn
    // only when the polyline is closed.
    const std::vector<juce::Point<float>> triangle { { 10, 10 }, { 50, 10 }, { 30, 50 } };
    const auto closed = painted ({ polylineOf (triangle, true, 2.0f) }, "closed triangle");
    const auto open = painted ({ polylineOf (triangle, false, 2.0f) }, "open triangle");
    EXPECT_GT (selkor::test::pixelAt (closed, 20, 30).getRed(), 60);    // on the closing side
    EXPECT_EQ (selkor::test::pixelAt (open, 20, 30), juce::Colours::black);
}

TEST (FingerprintShape, CirclesPathsAndEmptyShapesPaint)
{
    FingerprintShape ring;
    ring.kind = FingerprintShape::circle;
    ring.centre = { 40, 30 };
    ring.radius = 20.0f;
    ring.strokeWidth = 2.0f;
    ring.colour = paletteColour (0, 0.0f);

    auto disc = ring;
    disc.filled = true;

    const auto rings = painted ({ ring }, "ring");
    EXPECT_EQ (selkor::test::pixelAt (rings, 40, 30), juce::Colours::black);
    // A stroke of 2 centred on the radius of 20 covers x from 59 to 61 here, while the middle of
    // the ring stays black.
    EXPECT_GT (selkor::test::pixelAt (rings, 60, 30).getRed(), 100);
    EXPECT_EQ (selkor::test::pixelAt (painted ({ disc }, "disc"), 40, 30), juce::Colour (255, 176, 0));

    auto arch = archShape (10.0f, 70.0f, 10.0f, 40.0f, paletteColour (2, -1.0f), 1.0f, 3.0f);
    const auto arches = painted ({ arch }, "arch");
    // The baseline at 10 plus the depth of 40 puts the lowest point at (40, 50).
    EXPECT_GT (selkor::test::pixelAt (arches, 40, 50).getBlue(), 150);   // its lowest point

    // A curve of one point and a closed polyline of none must both be accepted and paint nothing;
    // the tolerance of 0 demands pure black in the whole picture.
    const auto nothing = painted ({ smoothCurve ({ { 10, 10 } }, 0.5f, paletteColour (0, 0.0f), 1.0f, 4.0f),
                                    polylineOf ({}, true, 3.0f) }, "empty shapes");
    EXPECT_EQ (selkor::test::countPixelsNear (nothing, { 0, 0, 80, 60 }, juce::Colours::black, 0), 80 * 60);
}
