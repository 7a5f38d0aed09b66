/*
 * Builds a StepsPanel in a chosen size and checks where its children end up and which sizes it
 * asks for. The tests change the state tree or call the panel's setters, run resized() or
 * updatePaging(), and then compare child bounds with the numbers in geometry(), the record that
 * the layout is derived from. computeGeometry() is also called directly with made-up inputs,
 * without a panel. Two tests draw grid lines into an image and read back single pixels, and the
 * last one counts heap allocations over repeated paging passes.
 */
#include "Gui/Steps/StepsPanel.h"

#include "Gui/Lanes/AutomationPanel.h"
#include "Gui/Controls/ChipStrip.h"
#include "Gui/Lanes/DeviationLEDsPanel.h"
#include "Gui/Steps/MelodicPanel.h"
#include "Gui/Steps/PagerControls.h"
#include "Gui/Steps/RhythmPanel.h"
#include "Support/AllocationCounter.h"
#include "Support/GuiSnapshot.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;
using Gui::StepsPanel;

namespace
{
    class StepsPanelLayout : public selkor::test::StepsPanelFixture
    {
    protected:
        /** The children whose bounds are not empty. */
        static juce::Array<juce::Component*> childrenWithBounds (juce::Component& parent)
        {
            juce::Array<juce::Component*> result;

            // A child counts by its bounds alone. Its visible flag is not consulted, so a hidden
            // child that still has a size is listed and a visible one with zero width or height is
            // not.
            for (auto* child : parent.getChildren())
                if (! child->getBounds().isEmpty())
                    result.add (child);

            return result;
        }
    };

}

TEST_F (StepsPanelLayout, AnEmptyPhraseLeavesOnlyTheAspectRowsAndTheScrollBar)
{
    // With no steps there is nothing to divide the width by, so the geometry must report itself
    // invalid and the children that depend on it must get empty bounds.
    setMelodicSteps (0);
    auto& p = build (500, 300);
    p.resized();

    EXPECT_FALSE (p.geometry().valid);
    const auto placed = childrenWithBounds (p);
    EXPECT_EQ (placed.size(), 2);
    EXPECT_TRUE (placed.contains (&p.melodicAspectRows()));
    EXPECT_TRUE (placed.contains (&p.pagerScrollBar()));
    EXPECT_EQ (p.melodicAspectRows().getBounds(), p.getLocalBounds());
    // The bar sits 3 px down a 16 px pager strip at the panel's bottom: y = 300 - 16 + 3 = 287,
    // and with 10 px of height it ends at 297.
    EXPECT_EQ (p.pagerScrollBar().getBounds(), juce::Rectangle<int> (0, 300 - 16 + 3, 500, 10));
    EXPECT_EQ (p.followedPageIndex(), -1);

    // The arguments start at -1, a value that a real fit would not leave behind, so the checks can
    // tell "not written" from "written as 0". The return value of 0 is the sign that nothing fits.
    float a = -1.0f, b = -1.0f, c = -1.0f, d = -1.0f;
    EXPECT_EQ (p.cellFit (a, b, c, d), 0.0f);
    EXPECT_EQ (a, -1.0f);
    EXPECT_EQ (d, -1.0f);
}

TEST (StepsPanelGeometry, StepsFillTheWidthBesideTheLaneNameColumn)
{
    // Worked through: 500 px less 4 px on both sides is 492; less the 100 px name column is 392;
    // 392 / 16 steps = 24.5 px a step. The steps then start at 3 + 100 + 0 = 103.
    StepsPanel::GeometryInputs in;
    in.bounds = { 0, 0, 500, 300 };
    in.phraseLength = 16;
    in.stepsOnPage = 16;
    in.laneRows = 1;
    in.aspectRows = 1;
    in.laneColumnWidth = 100.0f;

    const auto g = StepsPanel::computeGeometry (in);
    EXPECT_TRUE (g.valid);
    EXPECT_FLOAT_EQ (g.stepWidth, 24.5f);
    EXPECT_EQ (g.leftMargin, 3);
    EXPECT_FLOAT_EQ (g.centringOffset, 0.0f);
    EXPECT_FLOAT_EQ (g.laneColumn, 100.0f);
    EXPECT_FLOAT_EQ (g.stepsLeft(), 103.0f);
    // The inner height is 300 - 8 = 292. After the reserved 16 px, 276 px are shared by 13 units,
    // about 21.23 px each. The 16 px left over are halved, which puts the content 8 px down.
    EXPECT_FLOAT_EQ (g.topOffset, 0.0f + ((292.0f - 13.0f * g.rowUnit) * 0.5f));
    EXPECT_FLOAT_EQ (g.rowUnit, (292.0f - 16.0f) / 13.0f);
    EXPECT_EQ (g.innerOrigin, juce::Point<int> (4, 4));
    EXPECT_EQ (g.innerWidth, 492);
    EXPECT_FLOAT_EQ (g.reservedHeight, 16.0f);

    // A row never grows taller than a step is wide: 16 steps in 100 px give rows of 6 px.
    in.bounds = { 0, 0, 108, 400 };
    in.laneColumnWidth = 0.0f;
    // The width of 108 px less 8 px leaves 100 / 16 = 6.25 px a step, while the height alone would
    // allow (392 - 16) / 13, about 28.9 px a row. The tolerance of 0.75 accepts 6.25 as well as
    // the whole 6.
    const auto narrow = StepsPanel::computeGeometry (in);
    EXPECT_NEAR (narrow.rowScale * narrow.rowUnit, 6.0f, 0.75f);
    EXPECT_LT (narrow.rowScale, 1.0f);

    // A hidden column takes no width of the grid's origin.
    in.bounds = { 0, 0, 500, 300 };
    // The width goes back to 100 so that a laneColumn of 0 can come only from laneColumnShown, not
    // from a width that is still 0.
    in.laneColumnWidth = 100.0f;
    in.laneColumnShown = false;
    EXPECT_FLOAT_EQ (StepsPanel::computeGeometry (in).laneColumn, 0.0f);
}

TEST_F (StepsPanelLayout, TheEditorsSizesFollowTheRowMode)
{
    auto& p = build (600, 300);
    ASSERT_EQ (value (ids::monoLane), 7);
    EXPECT_EQ (p.laneRowCount(), 1);
    EXPECT_EQ (p.preferredHeight (0), 211);
    EXPECT_EQ (p.preferredHeight (1), 211);
    EXPECT_EQ (p.preferredHeight (2), 196);
    EXPECT_EQ (StepsPanel::baseHeight(), 196);

    // A mono lane of -1 shows all 11 lanes instead of one. The ten extra rows add 15 px each, so
    // the wanted height grows from 211 to 211 + 150 = 361.
    p.setMonoLane (-1, false);
    EXPECT_EQ (p.laneRowCount(), 11);
    EXPECT_EQ (p.preferredHeight (0), 361);

    // A step wants 15 px, so 16 steps need 240 px and 32 need 480. The label column may have a
    // fractional width, hence the rounding up of the sum: rounding down would cut the last step.
    EXPECT_EQ (p.preferredWidth(), (int) std::ceil (p.labelColumnWidth() + 16.0f * 15.0f));
    EXPECT_EQ (p.stepsAreaWidth(), 240);
    p.setPageSize (32, false);
    EXPECT_EQ (p.stepsAreaWidth(), 480);
}

TEST_F (StepsPanelLayout, TheAspectRowCapLimitsTheRowsShownButNotTheHeightsWanted)
{
    auto& p = build (600, 400);
    p.setMonoLane (-1, false);
    const auto rows = p.aspectRowCount();
    // More than one row is needed here. With a single row, a cap of 1 would change nothing and the
    // first case could not fail.
    ASSERT_GT (rows, 1);
    const auto wanted = p.preferredHeight (0);
    const auto passes = p.layoutCount();

    struct Case { int cap, rows; };

    // A cap of 0 or -1 sets no limit, 1 leaves one row, and 2 or 5 leave none. The order matters:
    // the count expected in a case differs from the one before it, so a setter that did nothing
    // would be noticed.
    for (const auto& c : { Case { 1, 1 }, Case { 2, 0 }, Case { 0, rows }, Case { 5, 0 }, Case { -1, rows } })
    {
        SCOPED_TRACE (c.cap);
        p.setAspectRowCap (c.cap);
        EXPECT_EQ (p.aspectRowCount(), c.rows);
        EXPECT_EQ (p.preferredHeight (0), wanted) << "the editor's height layout reads the uncapped want";
    }

    EXPECT_GT (p.layoutCount(), passes) << "a new cap lays the panel out again";
}

TEST_F (StepsPanelLayout, TheGridsOneRowStripLosesTwoPixelsAtTheTop)
{
    auto& p = build (600, 300);
    p.setShowAutomation (true, false);
    p.resized();

    const auto unit = std::max (1, (int) p.geometry().rowUnit);
    auto& grid = p.melodicGrid();
    // The strip is one whole-pixel row plus 2 px. componentExtentFor() reports it without those
    // two: the top moves down by 2 and the height is the bare unit, so the bottom edge stays where
    // the grid ends.
    ASSERT_EQ (grid.getHeight(), unit + 2);

    int top = 0, height = 0;
    p.componentExtentFor (grid, top, height);
    EXPECT_EQ (top, grid.getY() + 2);
    EXPECT_EQ (height, unit);

    // Lanes keep their band.
    p.componentExtentFor (p.automationLanesPanel(), top, height);
    EXPECT_EQ (top, p.automationLanesPanel().getY());
}

TEST_F (StepsPanelLayout, TheAutomationViewStacksPagerStripChipsAndLanes)
{
    auto& p = build (700, 320);
    p.setShowAutomation (true, false);
    p.resized();

    const auto& g = p.geometry();
    const auto unit = std::max (1, (int) g.rowUnit);
    const auto aspects = p.melodicAspectRows().getBottom();
    // From here the checks run down the panel, each child starting at the bottom edge of the one
    // above: 14 px of pager, one row plus 2 px of grid, 20 px of chips. The lanes take what is
    // left down to 320, so a change in one height moves everything below it.
    const auto pagerTop = p.pagerLabel().getY();

    EXPECT_EQ (pagerTop, aspects);
    EXPECT_EQ (p.pagerLabel().getHeight(), 14);
    EXPECT_EQ (p.melodicGrid().getY(), pagerTop + 14);
    EXPECT_EQ (p.melodicGrid().getHeight(), unit + 2);
    EXPECT_EQ (p.automationChips().getY(), p.melodicGrid().getBottom());
    EXPECT_EQ (p.automationChips().getHeight(), 20);
    EXPECT_EQ (p.automationLanesPanel().getY(), p.automationChips().getBottom());
    EXPECT_EQ (p.automationLanesPanel().getBottom(), 320);

    // The pager's scroll bar starts where the step columns start (plus 4), the button sits
    // under the lane-name column.
    const auto columns = (int) g.stepsLeft() + 4;
    EXPECT_EQ (p.pagerScrollBar().getX(), columns);
    EXPECT_EQ (p.pagerScrollBar().getY(), pagerTop + 3);
    EXPECT_EQ (p.addAutomationButton().getX(), (int) ((float) g.leftMargin + g.centringOffset));
    // Both edges are cut to whole pixels from their own float sums. Adding a cut width to a cut
    // left edge could land one pixel short, and the chips, which start at this right edge, would
    // shift with it.
    EXPECT_EQ (p.addAutomationButton().getRight(), (int) ((float) g.leftMargin + g.centringOffset + g.laneColumn));
    EXPECT_EQ (p.automationChips().getX(), p.addAutomationButton().getRight());

    EXPECT_TRUE (savePicture().existsAsFile());
}

TEST_F (StepsPanelLayout, TheMelodicViewPutsThePagerUnderTheAspectRows)
{
    // One pass is set up before the panel is built because the caption checked below reads "pass 1
    // of 1".
    makeOnePass();
    root.setProperty (ids::showAspects, 2, nullptr);
    auto& p = build (600, 300);
    p.resized();

    const auto& g = p.geometry();
    EXPECT_EQ (p.melodicAspectRows().getHeight(), g.aspectAreaHeight);
    EXPECT_GT (g.aspectAreaHeight, 0);
    EXPECT_EQ (p.pagerLabel().getY(), g.aspectAreaHeight);
    EXPECT_EQ (p.pagerLabel().getHeight(), 16);
    // The pager is 16 px high here, against 14 in the automation view, and the grid takes the
    // whole rest down to the panel's bottom at 300.
    EXPECT_EQ (p.melodicGrid().getY(), g.aspectAreaHeight + 16);
    EXPECT_EQ (p.melodicGrid().getBottom(), 300);
    EXPECT_FALSE (p.rhythmGrid().isVisible());
    EXPECT_TRUE (p.rhythmGrid().getBounds().isEmpty());
    EXPECT_EQ (p.pagerLabel().getText(), "pass 1 of 1");

    EXPECT_TRUE (savePicture().existsAsFile());
}

TEST_F (StepsPanelLayout, BeatAndBarLinesFollowTheTimeSignature)
{
    // In 7/8 a beat is an eighth note, which is 2 steps, and a bar is 7 x 2 = 14 steps. Bars
    // therefore fall on steps 14 and 28 of the 32.
    root.setProperty (ids::timeSigNumerator, 7, nullptr);
    root.setProperty (ids::timeSigDenominator, 8, nullptr);
    setMelodicSteps (32);
    auto& p = build (600, 300);
    p.setPageSize (32, false);
    p.updatePaging();
    ASSERT_EQ (p.geometry().stepsOnPage, 32);
    // The spacing expected below is for a speed factor of 1, so the test stops here if the engine
    // reports another one.
    ASSERT_FLOAT_EQ (engine.getMelodicSpeedFactor(), 1.0f);

    juce::Image image (juce::Image::ARGB, 330, 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        p.drawBeatLines (g, 0.0f, 10.0f, 32, 0.0f, 20.0f, 1.0f, 0.5f);
    }
    selkor::test::writePng (image, selkor::test::artefactFileFor());

    auto brightness = [&] (int x) { return selkor::test::pixelAt (image, x, 10).getBrightness(); };

    // Beats every 2 steps, bars every 14 steps, 2 px wide.
    for (int x = 0; x < 330; ++x)
    {
        SCOPED_TRACE (x);
        const auto step = x / 10;
        const auto onBeat = x % 10 == 0 && step % 2 == 0 && step > 0 && step < 32;
        // A bar line covers the pixel before the step's edge and the edge itself. For step 14
        // these are x = 139 and x = 140: (139 + 1) / 10 and (140 + 1) / 10 both give 14. Steps 0
        // and 32 are left out because the grid's outer edges get no line.
        const auto onBar = (x % 10 == 0 || x % 10 == 9) && ((x + 1) / 10) % 14 == 0 && (x + 1) / 10 > 0 && (x + 1) / 10 < 32;

        // Bars are asked for first because a bar is also a beat: x = 140 satisfies both conditions
        // and must show the brighter line.
        if (onBar)
            EXPECT_GT (brightness (x), 0.9f);
        else if (onBeat)
            EXPECT_NEAR (brightness (x), 0.5f, 0.05f);
        else
            EXPECT_LT (brightness (x), 0.05f);
    }
}

TEST_F (StepsPanelLayout, SeparatorsOfTheLastPageFadePastTheLastStep)
{
    setMelodicSteps (40);
    auto& p = build (600, 300);
    // The requested page shows up in the geometry after the paging pass. 40 steps at 16 a page
    // make pages of 16, 16 and 8, so page index 2 starts at step 32 with 8 steps.
    p.showPage (2, true);
    p.updatePaging();
    ASSERT_EQ (p.geometry().firstStep, 32);
    ASSERT_EQ (p.geometry().stepsOnPage, 8);

    juce::Image image (juce::Image::ARGB, 200, 10, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        p.drawStepSeparators (g, 0.0f, 10.0f, 39, 0.0f, 10.0f, 35);
    }
    selkor::test::writePng (image, selkor::test::artefactFileFor());

    int lines = 0;

    // Step lines are 10 px apart, so i = 0 to 16 are the lines of steps 32 to 48. Steps 32 to 39
    // are full black apart from 35, which is passed as the marked step and comes out grey; 40 to
    // 48 lie past the phrase and are faded.
    for (int i = 0; i <= 16; ++i)
    {
        SCOPED_TRACE (i);
        const auto colour = selkor::test::pixelAt (image, i * 10, 5);
        const auto step = 32 + i;
        ++lines;

        if (step > 39)
            EXPECT_NEAR (colour.getBrightness(), 0.65f, 0.02f);   // 35 % black over white
        else if (step == 35)
            EXPECT_EQ (colour, juce::Colour (0xff555555));
        else
            EXPECT_EQ (colour, juce::Colours::black);
    }

    EXPECT_EQ (lines, 17);
    EXPECT_EQ (selkor::test::pixelAt (image, 5, 5), juce::Colours::white);   // nothing between lines
}

TEST_F (StepsPanelLayout, APagingPassAllocatesNothingOnceTheNamesAreMeasured)
{
    auto& p = build (900, 320);
    p.updatePaging();   // measures the lane names once
    ASSERT_TRUE (p.geometry().valid);

    int allocations = 0;
    {
        // Only this thread is counted, so work elsewhere in the process cannot disturb the result.
        // The count is copied out before the scope ends, which keeps the assertion's own work out
        // of it.
        selkor::test::CountedAllocations counted (selkor::test::CountedAllocations::Threads::thisOne);

        for (int i = 0; i < 10; ++i)
            p.updatePaging();

        allocations = counted.count();
    }

    EXPECT_EQ (allocations, 0);
}
