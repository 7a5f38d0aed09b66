/*
 * Checks that a kept picture's own draw() leaves a target byte for byte the same as letting the
 * renderer draw its image at the same spot. One picture lives through a series of steps that
 * redraw parts of it or start it anew. After a step, each draw case gets fresh targets that are
 * set up alike, and the two ways of drawing are compared. The steps build on one another, so their
 * order matters. The drawn targets are also collected on one sheet, which is written out as a PNG.
 */
#include "Gui/Controls/KeptPicture.h"

#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
    constexpr int pictureWidth = 61, pictureHeight = 37;
    const juce::Colour ground (0xff20262c);

    /** Shapes with soft edges and see-through colours, so that each pixel of the picture is its own. */
    void drawShapes (juce::Graphics& g, float shift)
    {
        // The shift moves the ellipse to the right but the text and the line's far end to the
        // left, while the gradient stays put. A part redrawn with another shift therefore differs
        // from what was there before, and a stale copy of it would show in the comparison.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x80ff8040), 0.0f, 0.0f, juce::Colour (0xc02060ff),
                                                 (float) pictureWidth, (float) pictureHeight, false));
        g.fillEllipse (3.3f + shift, 2.6f, 40.0f, 29.5f);
        g.setColour (juce::Colour (0x9940ff90));
        g.drawLine (0.0f, 36.0f, 60.0f - shift, 1.0f, 2.7f);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.drawText ("Ab", juce::Rectangle<float> (30.0f - shift, 10.0f, 30.0f, 20.0f), juce::Justification::centred);
    }

    /** A target that is not blank and not opaque everywhere, so that a copy where the renderer
        blends, or a pixel written outside the clip, shows. */
    juce::Image targetOf (juce::Image::PixelFormat format)
    {
        // The software type is named because the default is the platform's own, whose renderer may
        // differ. Clearing matters as well: the fill below leaves a border of 5 px at the sides
        // and 3 px at top and bottom, which must start out the same in both targets.
        juce::Image target (format, 150, 90, true, juce::SoftwareImageType());
        juce::Graphics g (target);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x3300ffff), 0.0f, 0.0f, juce::Colour (0xeeff0066), 150.0f, 90.0f,
                                                 false));
        g.fillRect (5, 3, 140, 84);
        return target;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // The formats have to match before bytes are compared, as the row length below uses the
        // first image's pixel stride for both.
        if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return false;

        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);

        // Rows are compared one at a time over width times stride bytes, so padding at the end of
        // a row has no say. There is no tolerance: a difference of 1 in a single channel fails.
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), (size_t) (a.getWidth() * first.pixelStride)) != 0)
                return false;
        return true;
    }

    struct DrawCase
    {
        const char* name;
        juce::Image::PixelFormat format;
        int x, y;
        // Runs before the layer begins, so an origin or clip set here is already in force when the
        // layer opens.
        std::function<void (juce::Graphics&)> prepare;
        float layerOpacity = 0.0f;      // above 0: drawn in a layer of that opacity
    };

    const std::vector<DrawCase>& drawCases()
    {
        // Built once, as the test asks for the list again in each pass of its loop. Of the 61 x 37
        // picture in the 150 x 90 target, 31 x 17 pixels remain at -30, -20 and 30 x 20 at 120,
        // 70. Scaled by 1.5, the picture starts at 30, 22.5, so its rows no longer begin on a
        // whole pixel.
        static const std::vector<DrawCase> cases {
            { "plain", juce::Image::ARGB, 20, 15, [] (juce::Graphics&) {} },
            { "into an opaque picture", juce::Image::RGB, 20, 15, [] (juce::Graphics&) {} },
            { "moved origin", juce::Image::ARGB, 4, 9, [] (juce::Graphics& g) { g.setOrigin (31, 17); } },
            { "clipped to a rectangle", juce::Image::ARGB, 20, 15, [] (juce::Graphics& g) { g.reduceClipRegion (27, 19, 33, 21); } },
            { "a hole in the clip", juce::Image::ARGB, 20, 15, [] (juce::Graphics& g) { g.excludeClipRegion ({ 30, 20, 12, 9 }); } },
            { "clip of several rectangles", juce::Image::ARGB, 20, 15,
              [] (juce::Graphics& g)
              {
                  // At 20, 15 the picture covers x 20 to 81 and y 15 to 52. This first rectangle
                  // sticks out of it at the left, top and bottom, the second at the right, and the
                  // third ends at y 14 and misses it altogether.
                  juce::RectangleList<int> list ({ 18, 14, 10, 50 });
                  list.add ({ 40, 30, 60, 5 });
                  list.add ({ 70, 10, 4, 4 });
                  g.reduceClipRegion (list);
              } },
            { "clipped to a path", juce::Image::ARGB, 20, 15,
              [] (juce::Graphics& g)
              {
                  juce::Path round;
                  // The ellipse lies wholly inside the picture, and its curved edge covers some
                  // pixels only in part, so there the clip has to blend rather than just let
                  // through or block.
                  round.addEllipse (25.5f, 18.0f, 40.0f, 25.0f);
                  g.reduceClipRegion (round);
              } },
            { "half off the left and top", juce::Image::ARGB, -30, -20, [] (juce::Graphics&) {} },
            { "past the right and bottom", juce::Image::ARGB, 120, 70, [] (juce::Graphics&) {} },
            { "nowhere visible", juce::Image::ARGB, 20, 15, [] (juce::Graphics& g) { g.reduceClipRegion (0, 0, 10, 10); } },
            { "half opaque", juce::Image::ARGB, 20, 15, [] (juce::Graphics& g) { g.setOpacity (0.5f); } },
            { "scaled", juce::Image::ARGB, 20, 15, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); } },
            { "in a see-through layer", juce::Image::ARGB, 20, 15, [] (juce::Graphics&) {}, 0.6f },
            { "in a layer drawn whole", juce::Image::ARGB, 20, 15, [] (juce::Graphics& g) { g.setOrigin (3, 2); }, 1.0f },
            { "in a layer of an opaque picture", juce::Image::RGB, 20, 15, [] (juce::Graphics& g) { g.excludeClipRegion ({ 30, 20, 12, 9 }); }, 1.0f },
        };
        return cases;
    }

    /** The case's target after the picture is drawn into it by the picture itself or as the
        renderer draws the image. */
    juce::Image drawnInto (const DrawCase& drawCase, Gui::KeptPicture& kept, bool byThePicture)
    {
        auto target = targetOf (drawCase.format);
        {
            // The Graphics ends with this scope, so whatever it still has to do to the image is
            // done before the target is handed back.
            juce::Graphics g (target);
            drawCase.prepare (g);
            // An opacity of 1 still opens a layer: the picture then lands in the layer first and
            // reaches the target when the layer ends.
            if (drawCase.layerOpacity > 0.0f)
                g.beginTransparencyLayer (drawCase.layerOpacity);
            if (byThePicture)
                kept.draw (g, drawCase.x, drawCase.y);
            else
                g.drawImageAt (kept.picture(), drawCase.x, drawCase.y);
            if (drawCase.layerOpacity > 0.0f)
                g.endTransparencyLayer();
        }
        return target;
    }
}

TEST (KeptPicture, ItsDrawingIsWhatTheRendererDrawsOfItsImageAfterEveryRedraw)
{
    Gui::KeptPicture kept;
    const auto drawPicture = [&kept] (const juce::RectangleList<int>& areas, float shift)
    {
        kept.redraw (areas, ground, [shift] (juce::Graphics& g) { drawShapes (g, shift); });
    };

    kept.start (pictureWidth, pictureHeight, ground);
    drawPicture (juce::RectangleList<int> ({ 0, 0, pictureWidth, pictureHeight }), 0.0f);

    // Each step changes the picture between drawings: a part redrawn, parts apart, a new size.
    const std::vector<std::pair<const char*, std::function<void()>>> steps {
        { "first drawing", [] {} },
        { "a stretch redrawn", [&] { drawPicture (juce::RectangleList<int> ({ 10, 0, 14, pictureHeight }), 3.0f); } },
        { "two parts redrawn",
          [&]
          {
              juce::RectangleList<int> parts ({ 0, 5, 8, 9 });
              // This part ends exactly at the picture's lower right corner: 40 + 21 = 61 and 20 +
              // 17 = 37.
              parts.add ({ 40, 20, 21, 17 });
              drawPicture (parts, 6.5f);
          } },
        { "started again at another size",
          [&]
          {
              // The picture is now 54 x 41, narrower but taller. The redraw below still names a
              // width of 61, so its area reaches 7 px past the right edge.
              kept.start (pictureWidth - 7, pictureHeight + 4, ground);
              drawPicture (juce::RectangleList<int> ({ 0, 0, pictureWidth, pictureHeight + 4 }), 1.0f);
          } },
        { "forgotten and started again",
          [&]
          {
              kept.forget();
              kept.start (pictureWidth, pictureHeight, ground);
              drawPicture (juce::RectangleList<int> ({ 0, 0, pictureWidth, pictureHeight }), 9.0f);
          } },
    };

    // One column for a case and one row for a step, in tiles of the target's size: 15 cases and 5
    // steps make 2250 x 450 pixels.
    juce::Image sheet (juce::Image::ARGB, 150 * (int) drawCases().size(), 90 * (int) steps.size(), true);

    for (size_t step = 0; step < steps.size(); ++step)
    {
        steps[step].second();

        for (size_t c = 0; c < drawCases().size(); ++c)
        {
            const auto& drawCase = drawCases()[c];
            SCOPED_TRACE (juce::String (steps[step].first) + ", " + drawCase.name);
            // Drawn anew after the step, so that both sides start from the same state of the
            // picture.
            const auto expected = drawnInto (drawCase, kept, false);
            const auto drawn = drawnInto (drawCase, kept, true);
            EXPECT_TRUE (samePixels (drawn, expected));

            // Drawn twice, the second drawing copies from what the first brought up to date.
            EXPECT_TRUE (samePixels (drawnInto (drawCase, kept, true), expected));

            juce::Graphics g (sheet);
            g.drawImageAt (drawn.convertedToFormat (juce::Image::ARGB), 150 * (int) c, 90 * (int) step);
        }
    }

    EXPECT_TRUE (selkor::test::writePng (sheet, selkor::test::artefactFileFor()));
}
