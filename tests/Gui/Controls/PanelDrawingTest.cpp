/*
 * Tests drawing helpers for panels: text lowered until it fits its area, hit zones stored under a
 * key, and the step that lies at a given x. The text tests go from the computed height to the
 * drawn pixels, and then to a made-up width function that makes the number of measurements
 * visible. The hit zone test works on one map from start to end, so its later checks depend on the
 * keys filled earlier. The step tests first use a geometry filled in by hand, then one computed by
 * the steps panel.
 */
#include "Gui/Controls/PanelDrawing.h"

#include "Support/GuiSnapshot.h"
#include "Support/TextWidths.h"

#include <gtest/gtest.h>

namespace
{
    // Takes the pixels that match transparent black exactly off the total. On an image that starts
    // out cleared, anything above zero means that something was drawn.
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

    // The first height tried is the smaller of font and area: 14 in an area 20 px high, 10 in one
    // 10 px high. A result of 0 means that the text is left out, which happens for an empty text,
    // for an area without width and for a start height as low as 6.5.
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (font, "Amin7", { 0.0f, 0.0f, wide, 20.0f }), 14.0f);
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (font, "Amin7", { 0.0f, 0.0f, wide, 10.0f }), 10.0f);
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (font, "", { 0.0f, 0.0f, wide, 20.0f }), 0.0f);
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (font, "Amin7", { 0.0f, 0.0f, 0.0f, 20.0f }), 0.0f);
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (font, "Amin7", { 0.0f, 0.0f, wide, 6.5f }), 0.0f);
}

TEST (PanelDrawing, ShrunkTextFitsOrIsLeftOut)
{
    const selkor::test::TextWidths widths (juce::Font (14.0f));
    const juce::String text ("Cmaj7 over E");
    const auto fullWidth = widths.of (text);

    // Two thirds of the width: the text fits once lowered, and no higher than it needs.
    const juce::Rectangle<float> narrower { 0.0f, 0.0f, fullWidth * 0.66f, 20.0f };
    // Scaling by the width alone gives about 14 x 0.66 = 9.2. The checks are bounds instead, as a
    // font's width need not follow its height exactly. The lower bound of 7 also rules out 0, the
    // answer for text left out, which the check against 14 would let pass.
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

    // The shares refer to the text's width at 14 px: 1.2 needs no shrinking, 0.7 lowers the text
    // to about 9.8 px, and 0.25 would need about 3.5 px, too small to be drawn.
    for (auto c : { Case { "whole", 1.2f, true }, Case { "shrunk", 0.7f, true }, Case { "left_out", 0.25f, false } })
    {
        SCOPED_TRACE (c.name);
        const juce::Font font (14.0f, juce::Font::bold);
        const juce::String text ("Dmin7b5");
        const auto width = font.getStringWidthFloat (text) * c.widthShare;

        // Leaves 2 px around the text area and starts out cleared, which the pixel count below
        // relies on.
        juce::Image image (juce::Image::ARGB, (int) std::ceil (width) + 4, 24, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            Gui::drawTextShrinkingToFit (g, text, { 2.0f, 2.0f, width, 20.0f }, juce::Justification::centred);
            // Has to be asked while the context is alive. The caller's font must be back in place
            // whether the text was shrunk or left out.
            EXPECT_EQ (g.getCurrentFont(), font);
        }

        EXPECT_EQ (paintedPixels (image) > 0, c.draws);
        selkor::test::writePng (image, selkor::test::artefactFileFor (c.name));
    }
}

TEST (PanelDrawing, ShrinkingGivesUpAfterFourMeasurements)
{
    // A text that never gets narrower than the area: four widths measured, then nothing.
    int measured = 0;
    // Scaled by 100 / 120 a time, the heights tried would be 40, 33.3, 27.8 and 23.1, still far
    // above the sizes that are refused as too small. So it is the limit on measurements that ends
    // the search here, not the height.
    const auto stubborn = [&measured] (float) { ++measured; return 120.0f; };
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (stubborn, 40.0f, { 0.0f, 0.0f, 100.0f, 40.0f }), 0.0f);
    EXPECT_EQ (measured, 4);

    // One whose width follows its height fits on the second measurement, at the scaled height.
    measured = 0;
    // At 14 px the width is 70 for an area of 50, and 14 x 50 / 70 = 10. At that height the width
    // is exactly 50, which counts as fitting.
    const auto proportional = [&measured] (float height) { ++measured; return height * 5.0f; };
    EXPECT_FLOAT_EQ (Gui::shrunkTextHeight (proportional, 14.0f, { 0.0f, 0.0f, 50.0f, 20.0f }), 10.0f);
    EXPECT_EQ (measured, 2);
}

TEST (PanelDrawing, HitZonesKeepInsertionOrderAndBoundTheirKeys)
{
    Gui::HitZoneMap map;
    // Comes before the zones are added, as it leaves the key present with an empty list, dropping
    // what an earlier fill had put there.
    Gui::hitZonesFor (map, 3);
    map[3].push_back ({ { 0, 0, 20, 10 }, "first" });
    map[3].push_back ({ { 10, 0, 20, 10 }, "second" });

    struct Case { const char* name; juce::Point<int> point; int key; const char* found; };

    // The zones span x 0 to 20 and x 10 to 30, so 15 lies in both and the one added first wins.
    // The right and bottom edges are outside: neither x 30 nor y 10 hits a zone.
    for (auto c : { Case { "overlap_first_added", { 15, 5 }, 3, "first" },
                    Case { "second_only", { 25, 5 }, 3, "second" },
                    Case { "right_edge_outside", { 30, 5 }, 3, nullptr },
                    Case { "bottom_edge_outside", { 5, 10 }, 3, nullptr },
                    Case { "key_never_filled", { 5, 5 }, 4, nullptr } })
    {
        SCOPED_TRACE (c.name);
        const auto* zone = Gui::findHitZone (map, c.point, c.key);
        EXPECT_EQ (zone == nullptr ? juce::String() : zone->text, juce::String (c.found == nullptr ? "" : c.found));
    }

    EXPECT_EQ (Gui::hitZoneText (map, 3), "first\nsecond");
    EXPECT_EQ (Gui::hitZoneText (map, 4), "");
    EXPECT_EQ (map.count (4), 0u) << "looking a key up never creates it";

    // Filling a key again leaves it present and empty.
    Gui::hitZonesFor (map, 3);
    // Checked before map[3] is used, since operator[] on a standard map adds a missing key and the
    // list would then be empty in any case.
    ASSERT_EQ (map.count (3), 1u);
    EXPECT_TRUE (map[3].empty());

    // 512 keys: an existing one keeps the others, a 513th distinct one clears them.
    for (int key = 0; key < 512; ++key)
    {
        // Key 3 is still there from above and is merely filled again, so the loop ends at exactly
        // 512 keys.
        Gui::hitZonesFor (map, key);
        map[key].push_back ({ { 0, 0, 1, 1 }, juce::String (key) });
    }

    ASSERT_EQ (map.size(), 512u);
    Gui::hitZonesFor (map, 7);
    EXPECT_EQ (map.size(), 512u);
    EXPECT_EQ (Gui::hitZoneText (map, 8), "8");

    Gui::hitZonesFor (map, 9000);
    EXPECT_EQ (map.size(), 1u);
    EXPECT_EQ (map.count (9000), 1u);
}

TEST (PanelDrawing, StepIndexAtXFollowsTheStepGrid)
{
    // The first shown step, 16, begins at x = 3 + 100 + 7 = 110.
    Gui::StepGridGeometry g;
    g.leftMargin = 3;
    g.laneColumn = 100.0f;
    g.centringOffset = 7.0f;
    g.stepWidth = 20.0f;
    g.firstStep = 16;
    g.stepsOnPage = 16;
    g.phraseLength = 64;

    struct Case { const char* name; float stepWidth; float x; int step; };

    // Inside the page the result is 16 plus the whole steps from 110: 155 is 2.25 steps in, so 18.
    // To the left, the negative count comes back without the 16 added: 60 is 2.5 steps out, so -3.
    // Past the page, the result is raised to at least the phrase length, so that it cannot pass
    // for a step: 16 + 16 = 32 becomes 64, while 16 + 60 = 76 stays. A width of 0.5 counts as 1,
    // so 3.5 px make 3 steps, not 7.
    for (auto c : { Case { "first_left_edge", 20.0f, 110.0f, 16 },
                    Case { "one_pixel_left", 20.0f, 109.0f, -1 },
                    Case { "far_left", 20.0f, 60.0f, -3 },
                    Case { "inside_third", 20.0f, 155.0f, 18 },
                    Case { "last_shown", 20.0f, 110.0f + 15.0f * 20.0f + 19.0f, 31 },
                    Case { "right_of_page_is_outside", 20.0f, 110.0f + 16.0f * 20.0f, 64 },
                    Case { "far_right_stays_outside", 20.0f, 110.0f + 60.0f * 20.0f, 76 },
                    Case { "narrow_steps_divide_by_one", 0.5f, 113.5f, 19 } })
    {
        SCOPED_TRACE (c.name);
        g.stepWidth = c.stepWidth;
        EXPECT_EQ (Gui::stepIndexAtX (g, c.x), c.step);
    }
}

TEST (PanelDrawing, StepIndexAtXMeetsTheGridsOwnStepEdges)
{
    // The steps panel's own geometry with a fractional step width and a centring offset: the
    // x the grid gives as step s's left edge is step s, and just left of it is the step before.
    Gui::StepsPanel::GeometryInputs in;
    // The inputs have to agree with one another: 48 steps at 16 a page make 3 pages, and page 1,
    // counted from 0, begins at step 16.
    in.bounds = { 0, 0, 777, 300 };
    in.phraseLength = 48;
    in.pageSize = 16;
    in.firstStep = 16;
    in.stepsOnPage = 16;
    in.pageCount = 3;
    in.currentPage = 1;
    in.laneRows = 3;
    in.aspectRows = 1;
    in.laneColumnWidth = 93.3f;
    const auto g = Gui::StepsPanel::computeGeometry (in);
    ASSERT_TRUE (g.valid);
    // A whole step width would leave little to round, and the edge checks below would then prove
    // much less.
    ASSERT_NE (g.stepWidth, std::floor (g.stepWidth));

    for (int s = g.firstStep; s < g.firstStep + g.stepsOnPage; ++s)
    {
        SCOPED_TRACE (s);
        const auto edge = g.stepLeft (s);
        EXPECT_EQ (Gui::stepIndexAtX (g, edge), s);
        // nextafter() gives the closest float below the edge, so a rounding difference between the
        // two calculations would show as a wrong step. Left of the page's first step the answer is
        // -1, not step 15 of the page before.
        EXPECT_EQ (Gui::stepIndexAtX (g, std::nextafter (edge, -1.0e9f)), s == g.firstStep ? -1 : s - 1);
    }
}
