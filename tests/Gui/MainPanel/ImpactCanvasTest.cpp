/*
 * Tests a strip of four segments that shows and edits the low four bits of a slider value. The
 * static helpers for widths, hit testing and bit changes are checked with plain numbers first. The
 * fixture then drives a real canvas through its slider, snapshots and simulated mouse input. A
 * press decides whether the gesture sets or clears bits, and the drag carries that choice over the
 * segments it crosses, all as one undo transaction.
 */
#include "Gui/MainPanel/ImpactCanvas.h"

#include "Style/SelkorLookAndFeel.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour impactTestFill { 0xff555555 };

    /** A 4-segment canvas 100 x 24 over an engine, its value held 0..15 as an attachment would. */
    struct ImpactCanvasFixture : selkor::test::EngineFixture
    {
        ImpactCanvasFixture()
        {
            canvas.setLookAndFeel (&look);
            // Four segments are four bits, hence 0 to 15 in whole steps.
            canvas.slider.setRange (0.0, 15.0, 1.0);
            canvas.setBounds (0, 0, 100, 24);
        }

        ~ImpactCanvasFixture() override { canvas.setLookAndFeel (nullptr); }

        int value() const { return (int) canvas.slider.getValue(); }
        std::int64_t revision() const { return engine.undoManager.editRevision.load(); }

        /** Whether the middle of segment i (25 px each, starting at x 2) is filled. */
        static bool filled (const juce::Image& image, int segment)
        {
            // Samples x 14, 39, 64 and 89 at mid height, well inside each segment, so outlines and
            // gaps cannot disturb the exact colour match.
            return selkor::test::pixelAt (image, 2 + 25 * segment + 12, 12) == impactTestFill;
        }

        // Declared before the canvas so that it is destroyed after it.
        selkor::LookAndFeel_V4 look;
        ImpactCanvas canvas { engine };
    };
}

TEST (ImpactCanvasArithmetic, SegmentsAndBits)
{
    // The integer remainder of the inner width goes to the later segments.
    EXPECT_EQ (ImpactCanvas::segmentWidths (96, 4), juce::Array<int> ({ 24, 24, 24, 24 }));
    // 10 / 4 leaves a base of 2 and a remainder of 2, so the last two segments get 3 and the
    // widths still add up to 10.
    EXPECT_EQ (ImpactCanvas::segmentWidths (10, 4), juce::Array<int> ({ 2, 2, 3, 3 }));
    EXPECT_EQ (ImpactCanvas::segmentWidths (-3, 4), juce::Array<int> ({ 0, 0, 0, 0 }));

    struct Case { float x; int width; int segment; };
    // The result is not clamped: x 100 gives 4, one past the last segment, and x -1 gives -1.
    // Rounding towards zero would wrongly put -1 into segment 0.
    const Case segments[] = { { 0.0f, 100, 0 }, { 24.9f, 100, 0 }, { 25.0f, 100, 1 }, { 99.0f, 100, 3 },
                              { 100.0f, 100, 4 }, { -1.0f, 100, -1 } };

    for (const auto& c : segments)
        EXPECT_EQ (ImpactCanvas::segmentAt (c.x, c.width, 4), c.segment) << c.x;

    // Bits 4 and up are never touched, whatever the segment asked for.
    EXPECT_EQ (ImpactCanvas::applyToValue (0b10101, 0, 4, true), 0b10100);
    // The last argument chooses the change: true clears the segment's bit, false sets it, so
    // setting bit 3 of 0b10000 gives 0b11000.
    EXPECT_EQ (ImpactCanvas::applyToValue (0b10000, 3, 4, false), 0b11000);
    EXPECT_EQ (ImpactCanvas::applyToValue (0b10000, 4, 4, false), 0b10000);
    EXPECT_EQ (ImpactCanvas::applyToValue (0b11111, -1, 4, true), 0b11111);
}

TEST_F (ImpactCanvasFixture, FilledSegmentsShowTheSetBits)
{
    // 5 is 0b0101, so segments 0 and 2 are filled.
    canvas.slider.setValue (5, juce::dontSendNotification);
    const auto image = selkor::test::snapshotOf (canvas);

    EXPECT_TRUE (filled (image, 0));
    EXPECT_FALSE (filled (image, 1));
    EXPECT_TRUE (filled (image, 2));
    EXPECT_FALSE (filled (image, 3));
    selkor::test::saveSnapshot (canvas, "value-5");
}

TEST_F (ImpactCanvasFixture, NarrowCanvasesDrawLessAndLess)
{
    canvas.slider.setValue (15, juce::dontSendNotification);

    const auto paintedPixels = [] (const juce::Image& image)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++count;

        return count;
    };

    struct Case { int width; bool outlined; };

    // At width 4 no segment fits but something is still painted; at width 2 the image stays fully
    // transparent.
    for (const auto& c : { Case { 4, true }, Case { 2, false } })
    {
        SCOPED_TRACE (c.width);
        canvas.setSize (c.width, 24);
        const auto image = selkor::test::snapshotOf (canvas);
        EXPECT_EQ (selkor::test::countPixelsNear (image, image.getBounds(), impactTestFill, 2), 0) << "no segment";
        EXPECT_EQ (paintedPixels (image) > 0, c.outlined);
    }
}

TEST_F (ImpactCanvasFixture, PressAndDragPaintOneChangeAcross)
{
    struct Case
    {
        const char* what;
        int start;
        float from, to;
        int expected;
    };

    // Segments are 25 px wide. In the third case x 60 is segment 2, whose bit is set, so the
    // gesture clears; moving to x 30 reaches segment 1, and 0b1110 loses bits 2 and 1 to become
    // 0b1000.
    const Case cases[] = {
        { "from a filled segment the drag clears", 0b1011, 10.0f, 90.0f, 0b0000 },
        { "from an empty segment the drag sets", 0b0001, 35.0f, 99.0f, 0b1111 },
        { "a drag to the left from a filled segment", 0b1110, 60.0f, 30.0f, 0b1000 },
        { "a drag past the right edge changes nothing more", 0b00001, 80.0f, 140.0f, 0b01001 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        canvas.slider.setValue (c.start, juce::dontSendNotification);
        // Read after the start value is in place, so the difference counts the gesture alone.
        const auto before = revision();
        selkor::test::mouse::drag (canvas, { c.from, 12.0f }, { c.to, 12.0f }, 6);
        EXPECT_EQ (value(), c.expected);
        EXPECT_EQ (revision(), before + 1) << "one transaction for the press, none for the drag";
        EXPECT_EQ (engine.undoManager.lastActionId, "melodic-impact");
    }

    // A right press toggles nothing and opens no transaction.
    canvas.slider.setValue (0, juce::dontSendNotification);
    const auto before = revision();
    selkor::test::mouse::rightClick (canvas, { 10.0f, 12.0f });
    EXPECT_EQ (value(), 0);
    EXPECT_EQ (revision(), before);

    canvas.slider.setValue (0b1001, juce::dontSendNotification);
    selkor::test::saveSnapshot (canvas, "after-drags");
}
