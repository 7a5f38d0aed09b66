/*
 * Paints rows of LED cells under a step grid, each led by a die, a mutate icon and a label, and
 * tracks the label drag that reorders them. ledRowLayout converts the grid's geometry into a
 * LedRowLayout, and the painting functions take rows and columns from it, so the LEDs stay under
 * the grid's own steps. LedRowPainter owns the pictures and tints a copy per draw. LedRowReorder
 * takes a press, then drags, then a release, whose returned copy answers movesIn.
 */
#include "Gui/Lanes/LedRowPainting.h"

#include "Gui/Lanes/LaneColours.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "Style/Icons.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        const juce::Colour ledRowMutateGrey { 0xffd3d3d3 };

        // The insets in dieArea and mutateArea can make an area empty or negative in low rows, for
        // example a die button of 6 px or less; nothing is drawn then.
        void ledRowDrawInto (juce::Graphics& g, const juce::Drawable& drawable, juce::Rectangle<float> area)
        {
            if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
                drawable.drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
        }
    }

    juce::Rectangle<float> LedRowLayout::dieArea (int row) const noexcept
    {
        return { x0 + 3.0f, rowTop (row) + 3.0f, button - 6.0f, rowHeight - 6.0f };
    }

    juce::Rectangle<float> LedRowLayout::mutateArea (int row) const noexcept
    {
        return { x0 + button + 2.0f, rowTop (row) + 2.0f, half - 4.0f, rowHeight - 4.0f };
    }

    juce::Rectangle<int> LedRowLayout::labelArea (int row) const noexcept
    {
        return juce::Rectangle<float> (x0 + button + half, rowTop (row), cellsX - x0 - button - half, rowHeight).toNearestInt();
    }

    LedRowLayout ledRowLayout (const StepGridGeometry* geometry, const juce::Component& rowsPanel, int rows)
    {
        LedRowLayout r;

        // The default layout has no steps, which makes LedRowReorder::drag refuse and
        // ledRowPlayingColumn return -1, so callers need no separate validity check for those.
        if (geometry == nullptr || ! geometry->valid)
            return r;

        const auto& geo = *geometry;
        r.top = geo.topOffset;
        r.rowHeight = geo.rowUnit * geo.rowScale;
        // Subtracting the panel's x moves the grid's left edge into the panel's own pixels. With
        // steps starting at 130, the panel at 10, a lane column of 100 and a margin of 8, cellsX
        // is 120 and x0 is 12. A row 20 high then gives a button of min(43.2, 20) = 20, a half of
        // 10 and a label from 42 to 120.
        r.cellsX = geo.stepsLeft() - (float) rowsPanel.getX();
        r.x0 = r.cellsX - geo.laneColumn - (float) geo.leftMargin;
        r.button = std::min ((r.cellsX - r.x0) * 0.4f, r.rowHeight);
        r.half = r.button * 0.5f;
        r.stepCount = geo.phraseLength;
        r.firstStep = geo.firstStep;
        r.stepsOnPage = geo.stepsOnPage;
        r.stepWidth = geo.stepWidth;
        r.rows = rows;
        return r;
    }

    void paintLedRowBand (juce::Graphics& g, const LedRowLayout& r, int row, int panelWidth)
    {
        // The fill is opaque and overlaps the neighbours, so it has to go down before the contents
        // of this row and the rows beside it.
        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillRect (juce::Rectangle<float> (0.0f, r.rowTop (row) - 3.0f, (float) panelWidth, r.rowHeight + 6.0f));
    }

    juce::Colour dimmedLedColour (juce::Colour laneColour, float dim)
    {
        // Holding dim to 0.45 leaves the lane's own colour the larger share, so lanes stay
        // distinguishable even for a dim of 1.
        return laneColour.interpolatedWith (juce::Colour (0xff333333), juce::jlimit (0.0f, 0.45f, dim));
    }

    void paintLedCell (juce::Graphics& g, const LedRowLayout& r, int row, int step, juce::Colour colour, bool lit, bool enlarged)
    {
        auto square = ledRectInCell (r.cellX (step), r.rowTop (row), r.stepWidth, r.rowHeight);

        // A square of 20 grows by 1.5 on each side to 23 and keeps its centre.
        if (enlarged)
            square = square.expanded (0.075f * square.getWidth());

        selkor::drawLedDot (g, square.getX(), square.getY(), std::max (0.0f, square.getWidth()), std::max (0.0f, square.getHeight()),
                            colour, lit);
    }

    int ledRowPlayingColumn (const LedRowLayout& r, int playing) noexcept
    {
        // The phrase can end before the page does: with a first step of 16, 16 steps per page and
        // 24 in all, only 16 to 23 are shown, and a playing step of 24 gives -1.
        return playing >= r.firstStep && playing < std::min (r.firstStep + r.stepsOnPage, r.stepCount) ? playing : -1;
    }

    void paintLedRowOverlays (juce::Graphics& g, const StepsPanel& grid, const LedRowLayout& r, int playing, int dragTargetRow,
                              int cellsWide)
    {
        const auto bottom = r.top + (float) r.rows * r.rowHeight;

        if (const auto column = ledRowPlayingColumn (r, playing); column >= 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.035f));
            g.fillRect (juce::Rectangle<float> (r.cellX (column), r.top, r.stepWidth, bottom - r.top));
        }

        grid.drawBeatLines (g, r.cellsX, r.stepWidth, r.stepCount, r.top, bottom, 0.3f, 0.15f);

        // Drawn last so that the wash and the beat lines do not cover the outline. A target of -1,
        // as shownTarget gives outside a drag, draws none.
        if (dragTargetRow >= 0 && dragTargetRow < r.rows)
        {
            g.setColour (selkor::palette::accent.withAlpha (0.85f));
            g.drawRect (juce::Rectangle<float> (r.x0, r.rowTop (dragTargetRow), (float) cellsWide * r.stepWidth + (r.cellsX - r.x0),
                                                r.rowHeight),
                        2.0f);
        }
    }

    bool LedRowReorder::drag (const juce::MouseEvent& event, const LedRowLayout& r) noexcept
    {
        if (lane < 0 || r.stepCount <= 0 || r.rowHeight <= 0.0f)
            return false;

        // The 3 px threshold applies only until the drag has begun; moving back near the start
        // afterwards does not cancel it.
        if (! dragging && event.getDistanceFromDragStart() < 3)
            return false;

        dragging = true;
        // A pointer above or below the rows is held to the first or last one. With the top at 10
        // and rows 20 high, y = 55 gives 2.25, so row 2.
        const auto row = r.rows < 2 ? 0 : juce::jlimit (0, r.rows - 1, (int) std::floor ((event.position.y - r.top) / std::max (r.rowHeight, 1.0f)));

        // The press already set a target, so a drag can begin and still return false while the
        // pointer stays in that row.
        if (row == target)
            return false;

        target = row;
        return true;
    }

    bool LedRowReorder::movesIn (const std::vector<int>& order) const
    {
        // With the order 4, 2, 7 and lane 7 dragged, target 0 asks for a move and target 2 does
        // not, being its present place. Ask the copy release() returned, as the original is reset
        // by then.
        const auto at = std::find (order.begin(), order.end(), lane);
        return dragging && target >= 0 && at != order.end() && (int) (at - order.begin()) != target;
    }

    //==============================================================================
    LedRowPainter::LedRowPainter()
    {
        // Every fourth picture is a top face at orientation 0; these dice are never turned.
        for (int face = 0; face < 6; ++face)
            dieFaces[(size_t) face] = selkor::diceDrawable (4 * face);

        mutateIcon = selkor::iconDrawable ("menu-mutate", [] (const juce::String& text) { SelkorEngine::logMessage ("%s", text.toRawUTF8()); });
    }

    LedRowPainter::~LedRowPainter() = default;

    int LedRowPainter::dieFace (std::int64_t seed) noexcept
    {
        // The unsigned cast keeps the face within 1..6, which drawDie relies on for its index:
        // seed -1 gives face 4, where a signed remainder would give 0.
        return 1 + (int) ((std::uint64_t) seed % 6u);
    }

    juce::Colour LedRowPainter::dieColour (std::int64_t seed) noexcept
    {
        // The magnitude, taken without overflow for the most negative seed.
        const auto a = seed < 0 ? (std::uint64_t) 0 - (std::uint64_t) seed : (std::uint64_t) seed;
        // Seed 2500000 gives hue 0.25, saturation 0.6 and brightness 0.8. The offsets keep
        // saturation from 0.6 and brightness from 0.7 upwards, so no die turns out grey or dark.
        // Opposite seeds share a colour, though their faces can differ.
        return juce::Colour::fromHSV ((float) (a % 10000000u) / 10000000.0f, (float) (a % 400u) / 1000.0f + 0.6f,
                                      (float) (a % 300u) / 1000.0f + 0.7f, 1.0f);
    }

    void LedRowPainter::drawDie (juce::Graphics& g, std::int64_t seed, juce::Colour pipColour, juce::Rectangle<float> area) const
    {
        const auto& face = dieFaces[(size_t) dieFace (seed) - 1];
        if (face == nullptr)
            return;

        auto die = face->createCopy();
        // The pips are replaced before the body, so pipColour must not be opaque black, or the
        // next replacement would give the pips the body colour too.
        die->replaceColour (juce::Colour (0xff808080), pipColour);
        die->replaceColour (juce::Colour (0xff000000), dieColour (seed));
        ledRowDrawInto (g, *die, area);
    }

    void LedRowPainter::drawMutate (juce::Graphics& g, bool canMutate, juce::Rectangle<float> area) const
    {
        if (mutateIcon == nullptr)
            return;

        auto icon = mutateIcon->createCopy();
        selkor::recolourIcon (*icon, canMutate ? ledRowMutateGrey : ledRowMutateGrey.withAlpha (0.25f));
        ledRowDrawInto (g, *icon, area);
    }

    void LedRowPainter::drawLabel (juce::Graphics& g, int lane, const juce::String& title, juce::Rectangle<int> area,
                                   float rowHeight)
    {
        const auto textWidth = std::max (0, area.getWidth() - 4);

        if (textWidth <= 0 || rowHeight <= 0.0f)
            return;

        const juce::Font font (std::min (0.6f * rowHeight, 13.0f));
        g.setFont (font);
        g.setColour (selkor::palette::accent);
        const auto shown = selkor::abbreviateToWidth (abbreviations, font, title, (float) textWidth, selkor::AbbreviationMode::plain);
        // Taking the 4 px off the width while keeping the left edge puts the gap on the right,
        // between the text and the first cell.
        const juce::Rectangle<int> textArea (area.getX(), area.getY(), textWidth, area.getHeight());
        selkor::drawTextFitted (g, shown, textArea, juce::Justification::centredRight);

        hitZonesFor (zones, lane);
        if (shown != title && title.isNotEmpty())
            zones[lane].push_back ({ textArea, title });
    }
}
