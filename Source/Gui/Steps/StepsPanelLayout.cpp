/*
 * Turns the panel's size, phrase and view settings into one Geometry value, then places the child
 * components from it. A resize runs updatePaging, which feeds computeGeometry and stores the
 * result in layout; placeChildren then slices the panel into aspect rows, pager, grid and editor
 * areas. The placement code, the extent query and the line painters read that shared layout, so it
 * has to be refreshed before they run. The wanted sizes are worked out separately, from the row
 * count and the requested page size. When a drag ends, the melodic and rhythm children are put
 * back into their resting state.
 */
#include "Gui/Steps/StepsPanel.h"

#include "Gui/Lanes/AutomationChips.h"
#include "Gui/Lanes/AutomationPanel.h"
#include "Gui/Lanes/AutomationRangeStrip.h"
#include "Gui/Controls/ChipStrip.h"
#include "Gui/Lanes/ChordDeviationPanel.h"
#include "Gui/Steps/ChordPanel.h"
#include "Gui/Lanes/DeviationEditor.h"
#include "Gui/Lanes/DeviationLEDsPanel.h"
#include "Gui/Lanes/DeviationPanel.h"
#include "Gui/Steps/MelodicPanel.h"
#include "Gui/Steps/PagerControls.h"
#include "Gui/Lanes/RhythmDeviationPanel.h"
#include "Gui/Steps/RhythmPanel.h"
#include "SelkorEngine.h"

#include <algorithm>
#include <cmath>

namespace ids = selkor::ids;

// The geometry every hosted child reads, the placement of the children, the wanted sizes and
// the two line painters the grids share.
namespace Gui
{
    namespace
    {
        // Sizes are counted in units first: a step or a row asks for 15 pixels, and the grid below
        // the aspect rows weighs as much as 12 rows.
        constexpr int stepsLayoutPixelsPerUnit = 15;
        constexpr int stepsLayoutGridUnits = 12;
        // Pixels kept out of the division into rows, so they do not grow with the panel. The pager
        // row has the same value but a separate use: this one enters rowUnit and the wanted
        // heights, that one only slices the panel.
        constexpr int stepsLayoutReserved = 16;
        constexpr int stepsLayoutPagerRow = 16;
        // This height and the chip row's add up to 34. The literal 36 used for the range strip in
        // placeChildren equals that sum plus the grid strip's two extra pixels, so the three
        // numbers have to change together.
        constexpr int stepsLayoutAutomationPagerRow = 14;
        constexpr int stepsLayoutChipRow = 20;
    }

    // Works from its inputs alone, in two rounds: an estimated row height settles rowScale, then
    // the height is divided again with the scaled rows. Bounds smaller than the eight-pixel inset
    // count as zero and the step count is at least one, so the divisions by n hold even for an
    // empty phrase.
    StepsPanel::Geometry StepsPanel::computeGeometry (const GeometryInputs& in) noexcept
    {
        Geometry g;
        const auto b = in.bounds;
        const auto w = std::max (0, b.getWidth() - 8);
        const auto h = std::max (0, b.getHeight() - 8);
        const auto n = std::max (1, std::min (in.pageSize, in.phraseLength));
        const auto r = (float) in.laneRows;
        // Zero for hidden rows takes them out of the divisor and also makes the tentative height
        // and rowScale zero, leaving the whole height to the twelve grid units.
        const auto c0 = in.rowsShown ? 1.0f : 0.0f;

        g.innerOrigin = { b.getX() + 4, b.getY() + 4 };
        g.innerWidth = w;
        g.innerHeight = h;
        g.phraseOffset = in.phraseOffset;
        g.phraseLength = in.phraseLength;
        g.pageSize = in.pageSize;
        g.firstStep = in.firstStep;
        g.stepsOnPage = in.stepsOnPage;
        g.pageCount = in.pageCount;
        g.currentPage = in.currentPage;

        // An aspect row is never taller than a step is wide.
        const auto tentativeRow = (float) h / (r * c0 + (float) stepsLayoutGridUnits) * c0;
        // Both operands are integers, so the width is cut to whole pixels: 800 pixels over 64
        // steps give 12, not 12.5.
        const auto widthPerStep = (float) (w / n);
        // With 400 pixels of height and 11 rows the estimate is 400 / 23 = 17.4. Against 12 pixels
        // per step the scale becomes 0.69; with 16 steps of 50 pixels it stays at 1.
        g.rowScale = tentativeRow > widthPerStep && tentativeRow > 0.0f ? c0 * widthPerStep / tentativeRow : c0;

        const auto column = in.laneColumnWidth;
        // The lane column comes off before the steps share the width: (800 - 80) / 16 = 45 pixels,
        // which makes the column 1.78 steps wide. The floor of one pixel keeps the step width
        // above zero when the column is wider than the panel.
        g.stepWidth = std::max ((float) w - column, 1.0f) / (float) n;
        g.laneColumnSteps = g.stepWidth > 0.0f ? column / g.stepWidth : 0.0f;
        g.leftMargin = (int) std::ceil (((float) w - std::floor ((float) n * g.stepWidth + column)) * 0.5f) + 3;
        g.laneColumn = in.laneColumnShown ? g.laneColumnSteps * g.stepWidth : 0.0f;

        const auto units = r * g.rowScale + (float) stepsLayoutGridUnits;
        // For 11 unscaled rows in 400 pixels this is (400 - 16) / 23 = 16.7. The remainder is then
        // the reserved 16 pixels whatever the row count, so topOffset comes out as half of it, 8.
        g.rowUnit = ((float) h - (float) stepsLayoutReserved) / units;
        g.centringOffset = ((float) w - ((float) n + g.laneColumnSteps) * g.stepWidth) * 0.5f;
        g.topOffset = ((float) h - units * g.rowUnit) * 0.5f;
        g.reservedHeight = (float) stepsLayoutReserved;
        // The top offset is part of the area's height, except without rows, where the area is
        // exactly zero and whatever follows starts at the panel's top edge.
        g.aspectAreaHeight = in.aspectRows != 0 ? (int) ((float) in.aspectRows * g.rowScale * g.rowUnit + g.topOffset) : 0;
        g.valid = true;
        return g;
    }

    // Gives the row count used for scaling, not the number of lanes on show; that is
    // aspectRowCount. Because it is fixed at 11 or 1, the row unit does not change when the engine
    // shows more or fewer lanes.
    int StepsPanel::laneRowCount() const noexcept
    {
        return viewValue (ids::showAspects) == 2 || viewValue (ids::monoLane) < 0 ? 11 : 1;
    }

    // A cap of 0 leaves the row count alone, 1 allows at most one row and 2 removes the rows.
    // Clamping comes before the comparison, so a repeated out-of-range value such as 5 counts as 2
    // again and causes no second layout.
    void StepsPanel::setAspectRowCap (int cap)
    {
        cap = juce::jlimit (0, 2, cap);

        if (cap == rowCap)
            return;

        rowCap = cap;
        // While the layout is suspended resized returns at once, so the stored cap then takes
        // effect with the next layout pass.
        resized();
    }

    int StepsPanel::aspectRowCount()
    {
        const auto uncapped = aspectRowCountForView();

        return rowCap == 2 ? 0 : (rowCap == 1 ? std::min (1, uncapped) : uncapped);
    }

    // Only the chord view can answer zero, when both the editor and the aspects are off. Elsewhere
    // an engine count of zero is raised to one, so a row stays on show.
    int StepsPanel::aspectRowCountForView()
    {
        const auto aspects = viewValue (ids::showAspects);
        const auto oneRow = aspects != 2 && viewValue (ids::monoLane) >= 0;

        switch (viewIndex())
        {
            case 2:
                if (viewValue (ids::showEditor) == 0 && aspects == 0)
                    return 0;

                return oneRow ? 1 : std::max (1, engine.shownChordDeviationLaneCount());

            case 1:
                return oneRow ? 1 : std::max (1, engine.shownRhythmDeviationLaneCount());

            default:
                return oneRow ? 1 : std::max (1, engine.shownMelodicDeviationLaneCount());
        }
    }

    // A mode of zero or less asks for the current rows, 1 for a single row and anything higher for
    // none. Eleven rows give (11 + 12) * 15 + 16 = 361 pixels, one row 211, and none 196, which is
    // the value of baseHeight.
    int StepsPanel::preferredHeight (int rowsMode)
    {
        const auto rows = rowsMode <= 0 ? laneRowCount() : (rowsMode == 1 ? 1 : 0);
        return (int) std::ceil ((float) (rows + stepsLayoutGridUnits) * (float) stepsLayoutPixelsPerUnit) + stepsLayoutReserved;
    }

    int StepsPanel::baseHeight() noexcept
    {
        return stepsLayoutGridUnits * stepsLayoutPixelsPerUnit + stepsLayoutReserved;
    }

    // Counts a full page even when the phrase is shorter: 16 steps ask for 240 pixels beside the
    // label column. Rounding up keeps a fractional column from costing the last step a pixel.
    int StepsPanel::preferredWidth()
    {
        return (int) std::ceil (labelColumnWidth() + (float) (std::max (1, pageSizeFor (requestedPageSize)) * stepsLayoutPixelsPerUnit));
    }

    int StepsPanel::stepsAreaWidth() const noexcept
    {
        return pageSizeFor (requestedPageSize) * stepsLayoutPixelsPerUnit;
    }

    // Reports the row height of a cell and how far the cell is from square, measured from the
    // current size and phrase rather than from layout.
    float StepsPanel::cellFit (float& horizontalSlack, float& verticalSlack, float& laneColumnOut, float& rowUnitOut)
    {
        const auto length = phraseLength();

        // Without a phrase the result is 0 and the four outputs keep what the caller put in them,
        // so they need starting values.
        if (length <= 0)
            return 0.0f;

        const auto w = std::max (0, getWidth() - 8);
        const auto h = (float) std::max (0, getHeight() - 8);
        const auto n = std::max (1, std::min (pageSizeFor (requestedPageSize), length));
        const auto r = (float) laneRowCount();
        const auto column = labelColumnWidth();

        // Follows the scale rule of computeGeometry, but counts the rows even when they are hidden
        // and sets no reserved pixels aside, so this rowUnit can differ from layout.rowUnit.
        const auto unit0 = h / (r + (float) stepsLayoutGridUnits);
        const auto widthPerStep = (float) (w / n);
        const auto f = unit0 > widthPerStep && unit0 > 0.0f ? widthPerStep / unit0 : 1.0f;
        const auto rowUnit = h / (r * f + (float) stepsLayoutGridUnits);
        const auto rowHeight = rowUnit * f;
        const auto stepWidth = std::max (1.0f, (float) w - column) / (float) n;

        // At most one of the two slacks is above zero. A step 45 pixels wide with a row 17.4 high
        // leaves 13.8 on the left and right and nothing above or below.
        horizontalSlack = std::max (0.0f, (stepWidth - rowHeight) * 0.5f);
        verticalSlack = std::max (0.0f, (rowHeight - stepWidth) * 0.5f);
        laneColumnOut = column;
        rowUnitOut = rowUnit;
        return rowHeight;
    }

    // Gives a child's vertical extent, leaving out the two pixels that placeChildren adds when it
    // squeezes a grid into a one-row strip.
    void StepsPanel::componentExtentFor (const juce::Component& child, int& top, int& height) const
    {
        top = child.getY();
        height = std::max (1, child.getHeight());

        const auto isGrid = &child == melodicPanel.get() || &child == rhythmPanel.get() || &child == chordPanel.get();
        const auto stripHeight = std::max (1, (int) layout.rowUnit) + 2;

        // The strip is recognised by its height alone: with a rowUnit of 17.4 it is 19 pixels,
        // reported as 17 starting two pixels lower. The sum must stay equal to the one in
        // placeChildren, and a strip cut short by a small panel keeps its full extent.
        if (isGrid && layout.valid && child.getHeight() == stripHeight)
        {
            top += 2;
            height = std::max (1, height - 2);
        }
    }

    // The label reaches four pixels past the lane column, so the scroll bar begins about where the
    // steps do.
    void StepsPanel::layoutPager (juce::Rectangle<int> row)
    {
        const auto labelWidth = (int) ((float) layout.leftMargin + layout.centringOffset + layout.laneColumn) + 4;
        pageLabel->setBounds (row.getX(), row.getY(), labelWidth, row.getHeight());
        scrollBar->setBounds (row.getX() + labelWidth, row.getY() + 3, std::max (0, row.getWidth() - labelWidth),
                              std::max (0, row.getHeight() - 6));
        // updatePaging rewrites the caption and the scroll bar range only when its key differs
        // from the remembered one, hence forgetting comes first. It does not call resized, so this
        // cannot loop.
        forgetCaption();
        updatePaging();
    }

    void StepsPanel::resized()
    {
        if (layoutSuspended)
            return;

        ++layoutPasses;
        // Must come before placeChildren, which reads the layout this stores.
        updatePaging();
        placeChildren();
    }

    void StepsPanel::placeChildren()
    {
        const auto bounds = getLocalBounds();
        const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
        const auto view = viewIndex();

        // No phrase: the melodic aspects take the whole panel and the children listed here are
        // emptied as well as hidden, so no stale bounds remain. The scroll bar keeps a row at the
        // bottom edge.
        if (! layout.valid)
        {
            melodicAspects->setBounds (bounds);

            for (juce::Component* child : { (juce::Component*) melodicPanel.get(), (juce::Component*) rhythmPanel.get(),
                                            (juce::Component*) chordPanel.get(), (juce::Component*) chordAspects.get(),
                                            (juce::Component*) automationPanel.get(), (juce::Component*) rhythmAspects.get(),
                                            (juce::Component*) deviationEditorPanel.get(), (juce::Component*) deviationPanel.get(),
                                            (juce::Component*) rangeStrip.get(), (juce::Component*) addAutomation.get(),
                                            (juce::Component*) automationChipStrip.get(), (juce::Component*) pageLabel.get() })
            {
                child->setBounds ({});
                child->setVisible (false);
            }

            const auto row = std::min (h, stepsLayoutPagerRow);
            scrollBar->setBounds (x, y + h - row + 3, std::max (0, w), std::max (0, row - 6));
            // Called for its effect on the scroll bar's range and position; the returned text is
            // not needed while the label is hidden.
            pagerText();
            return;
        }

        // In a very short panel rowUnit can fall below one, or below zero once the reserved pixels
        // exceed the height, so whole-pixel strips use at least one.
        const auto unit = std::max (1, (int) layout.rowUnit);
        const auto scale = layout.rowScale, rowUnit = layout.rowUnit, top = layout.topOffset;
        const auto aspects = viewValue (ids::showAspects);
        const auto allRows = aspects == 2 || viewValue (ids::monoLane) < 0;
        const auto noChordRows = viewValue (ids::showEditor) == 0 && aspects == 0;

        const auto rhythmRows = allRows ? std::max (1, engine.shownRhythmDeviationLaneCount()) : 1;
        const auto chordRows = noChordRows ? 0 : (allRows ? std::max (1, engine.shownChordDeviationLaneCount()) : 1);
        const auto melodicHeight = layout.aspectAreaHeight;
        const auto rhythmHeight = (int) ((float) rhythmRows * scale * rowUnit + top);
        const auto chordHeight = noChordRows ? 0 : (int) ((float) chordRows * scale * rowUnit + top);

        melodicAspects->setBounds (x, y, w, melodicHeight);
        rhythmAspects->setBounds (x, y, w, rhythmHeight);
        chordAspects->setBounds (x, y, w, chordHeight);

        const auto topHeight = view == 2 ? chordHeight : (view == 1 ? rhythmHeight : melodicHeight);
        // Capping the aspect height at the panel's height keeps the remaining rectangle from
        // getting a negative height.
        auto rest = juce::Rectangle<int> (x, y + std::min (h, topHeight), w, h - std::min (h, topHeight));

        juce::Rectangle<int> pagerRow, gridArea, chipRow, lanesArea, editorArea;
        const auto deviationShown = isDeviationEditorShown();
        const auto automationView = viewValue (ids::showAutomation) != 0 && ! deviationShown;

        if (deviationShown)
        {
            // Slices are taken from the bottom up, so the order decides the stacking: the one-row
            // grid lies lowest, the pager above it, and the editor gets what is left.
            gridArea = rest.removeFromBottom (std::min (rest.getHeight(), unit + 2));
            pagerRow = rest.removeFromBottom (std::min (rest.getHeight(), stepsLayoutPagerRow));
            editorArea = rest;
        }
        else if (automationView)
        {
            pagerRow = rest.removeFromTop (std::min (rest.getHeight(), stepsLayoutAutomationPagerRow));
            // Tested before the slice is removed. If the one-row grid does not fit in full, the
            // chip row and the lanes stay empty instead of sharing a few leftover pixels.
            const auto stripFits = rest.getHeight() >= unit + 2;
            gridArea = rest.removeFromTop (std::min (rest.getHeight(), unit + 2));

            if (stripFits)
            {
                chipRow = rest.removeFromTop (std::min (rest.getHeight(), stepsLayoutChipRow));
                lanesArea = rest;
            }
        }
        else
        {
            pagerRow = rest.removeFromTop (std::min (rest.getHeight(), stepsLayoutPagerRow));
            gridArea = rest;
        }

        melodicPanel->setBounds (view == 0 ? gridArea : juce::Rectangle<int>());
        rhythmPanel->setBounds (view == 1 ? gridArea : juce::Rectangle<int>());
        chordPanel->setBounds (view == 2 ? gridArea : juce::Rectangle<int>());
        deviationEditorPanel->setBounds (editorArea);
        automationPanel->setBounds (lanesArea);
        layoutPager (pagerRow);

        // The chip row: the button under the lane-name column, the chips beside it.
        const auto columnLeft = (float) layout.leftMargin + layout.centringOffset;
        // The column may be wider than the panel, so its right edge is capped at the panel's
        // width. With no lane column both edges coincide and the button is empty, which hides it
        // further down.
        const auto buttonLeft = x + (int) columnLeft;
        const auto buttonRight = x + (int) std::min ((float) w, columnLeft + layout.laneColumn);
        addAutomation->setBounds (buttonLeft, chipRow.getY(), std::max (0, buttonRight - buttonLeft), chipRow.getHeight());
        automationChipStrip->setBounds (juce::Rectangle<int>::leftTopRightBottom (std::max (buttonRight, chipRow.getX()), chipRow.getY(),
                                                                                  chipRow.getRight(), chipRow.getBottom()));
        updateAddAutomationButton();

        const auto gridFits = w >= 1 && gridArea.getHeight() >= 1;
        melodicPanel->setVisible (view == 0 && gridFits);
        rhythmPanel->setVisible (view == 1 && gridFits);
        chordPanel->setVisible (view == 2 && gridFits);
        deviationEditorPanel->setVisible (deviationShown);
        automationPanel->setVisible (automationView);
        automationChipStrip->setVisible (automationView);
        addAutomation->setVisible (automationView && ! addAutomation->getBounds().isEmpty());
        melodicAspects->setVisible (view == 0);
        rhythmAspects->setVisible (view == 1);
        chordAspects->setVisible (view == 2 && chordRows > 0);
        pageLabel->setVisible (true);
        // Passing false raises the component without moving the keyboard focus to it.
        scrollBar->toFront (false);
        pageLabel->toFront (false);

        // The lane settings strip at the right end of the lane-name column.
        const auto columnWidth = std::min ((float) w, layout.laneColumn);
        const auto focus = viewValue (ids::focusLane);
        // The melodic view needs a focused lane from 0 to 15 for these settings; the other two
        // views show them without one.
        const auto settingsShown = viewValue (ids::showDeviation) != 0 && (view != 0 || (focus >= 0 && focus <= 15));
        deviationPanel->refreshThresholds (viewValue (ids::showDeviation) != 0, focus, view == 1, viewValue (ids::currentRhythmVoice),
                                           viewValue (ids::currentRhythmDeviation), view == 2, viewValue (ids::currentChordDeviation));
        deviationPanel->setVisible (settingsShown);

        if (settingsShown)
        {
            // A chord view without rows has a topHeight of zero, so the strip starts at the top
            // offset instead of touching the edge.
            const auto settingsTop = view == 2 && noChordRows ? (int) top : topHeight;
            const auto stripWidth = (int) std::min (columnWidth, 20.0f);
            // The strip sits against the column's right edge, at most 20 pixels wide. The 18
            // equals the pager row's 16 plus the grid strip's two extra pixels, so the strip ends
            // where the deviation editor's area ends.
            deviationPanel->setBounds (x + (int) columnWidth - stripWidth, y + settingsTop, stripWidth,
                                       std::max (0, h - unit - settingsTop - 18));
            deviationPanel->toFront (false);
        }

        const auto rangeShown = viewValue (ids::showAutomation) != 0 && viewValue (ids::showDeviation) == 0;
        rangeStrip->setVisible (rangeShown);

        if (rangeShown)
        {
            const auto left = std::max (x, x + (int) columnWidth - 32);
            const auto rows = aspectRowCount();
            // Adds up the aspect rows, pager, grid strip and chip row, which is where the
            // automation lanes begin. The bottom is held at or below this top, so a short panel
            // gives an empty strip rather than an inverted one.
            const auto stripTop = y + (int) rowUnit + (int) ((float) rows * scale * rowUnit + top) + 36;
            rangeStrip->setBounds (juce::Rectangle<int>::leftTopRightBottom (left, stripTop, x + (int) columnWidth,
                                                                             std::max (stripTop, y + h - (int) rowUnit)));
            rangeStrip->refresh (viewValue (ids::showDeviation) != 0, viewValue (ids::shownAutomationLane));
            rangeStrip->toFront (false);
        }
    }

    // Draws the beats and bars that fall inside the current page. Positions are counted from the
    // start of the phrase, so bars keep their place when the page changes.
    void StepsPanel::drawBeatLines (juce::Graphics& g, float x0, float stepWidth, int phraseLengthSteps, float top,
                                    float bottom, float barAlpha, float beatAlpha) const
    {
        const auto& values = engine.cachedValues();
        const auto denominator = std::max (1, loadCached (values.timeSigDenominator));
        // The beat length in steps: at speed 1 a denominator of 4 gives 4 steps and 8 gives 2.
        // Beats shorter than one step are not drawn, as several would land on the same column.
        const auto beat = (double) engine.getMelodicSpeedFactor() * (16.0 / (double) denominator);

        if (beat < 1.0 || phraseLengthSteps < 2)
            return;

        const auto bar = (double) std::max (1, loadCached (values.timeSigNumerator)) * beat;
        const auto pageEnd = layout.firstStep + std::max (1, layout.stepsOnPage);

        for (int k = 1; (double) k * beat < (double) phraseLengthSteps; ++k)
        {
            const auto r = (double) k * beat;
            const auto t = (int) std::nearbyint (r);

            // The page's two edges get no beat line, nor do the ends of the phrase. On a page
            // covering steps 16 to 31, lines can fall on 17 to 31.
            if (t <= 0 || t >= phraseLengthSteps || t <= layout.firstStep || t >= pageEnd)
                continue;

            const auto bars = r / bar;
            // A speed factor can make the beat fractional, so a bar is accepted within a hundredth
            // instead of by equality. In 6/8 at speed 1 a bar is 12 steps, and the sixth beat
            // gives exactly 1.
            const auto isBar = std::abs (bars - std::nearbyint (bars)) < 0.01;
            const auto lineX = (int) ((float) (t - layout.firstStep) * stepWidth + x0);

            g.setColour (juce::Colours::white.withAlpha (isBar ? barAlpha : beatAlpha));
            g.drawVerticalLine (lineX, top, bottom);

            // The second line one pixel to the left makes a bar two pixels wide.
            if (isBar)
                g.drawVerticalLine (lineX - 1, top, bottom);
        }
    }

    void StepsPanel::drawStepSeparators (juce::Graphics& g, float x0, float stepWidth, int lastStep, float top,
                                         float bottom, int markedStep) const
    {
        // Several pages: the last page keeps a full page of columns.
        const auto count = layout.pageCount <= 1 ? std::max (1, layout.stepsOnPage) : std::max (1, layout.pageSize);

        // One more line than columns, so the last column is closed on its right. A 40-step phrase
        // in pages of 16 has 8 steps on its last page and still gets 17 lines.
        for (int i = 0; i <= count; ++i)
        {
            const auto step = layout.firstStep + i;
            auto colour = juce::Colours::black;

            // Lines past the last step are faint, and this test wins over the mark. A negative
            // markedStep means that no step is marked.
            if (step > lastStep)
                colour = juce::Colours::black.withAlpha (0.35f);
            else if (markedStep >= 0 && step == markedStep)
                colour = juce::Colour (0xff555555);

            g.setColour (colour);
            g.drawVerticalLine ((int) ((float) i * stepWidth + x0), top, bottom);
        }
    }

    void StepsPanel::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details)
    {
        // The source is held weakly and may be gone by now. Focus goes back to it only if it is on
        // screen, wants the keyboard and does not have the focus already.
        if (auto* source = details.sourceComponent.get())
            if (source->isShowing() && source->getParentComponent() != nullptr && source->getWantsKeyboardFocus()
                && ! source->hasKeyboardFocus (false))
                source->grabKeyboardFocus();

        melodicAspects->clearDragState();
        melodicPanel->clearDragState();
        rhythmPanel->clearDragState();
        rhythmAspects->clearDragState();

        for (juce::Component* child : { (juce::Component*) melodicAspects.get(), (juce::Component*) melodicPanel.get(),
                                        (juce::Component*) rhythmPanel.get(), (juce::Component*) rhythmAspects.get() })
        {
            child->setMouseCursor (juce::MouseCursor::NormalCursor);
            child->repaint();
        }
    }
}
