#pragma once

#include "Gui/Controls/FittedText.h"
#include "Gui/Controls/PanelDrawing.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class SelkorEngine;

namespace Gui
{
    /** The measures of the deviation LED rows under a step grid, in the rows panel's pixels: a
        die button, a mutate button half as wide and the label fill the lane-name column, then
        one cell per shown step on the grid's own columns. Counts are 0 without a usable
        geometry. */
    struct LedRowLayout
    {
        float top = 0.0f, rowHeight = 0.0f, x0 = 0.0f, cellsX = 0.0f, button = 0.0f, half = 0.0f;
        int stepCount = 0, rows = 0, firstStep = 0, stepsOnPage = 0;
        float stepWidth = 0.0f;

        float cellX (int step) const noexcept { return cellsX + (float) (step - firstStep) * stepWidth; }
        float rowTop (int row) const noexcept { return top + (float) row * rowHeight; }

        /** The row's parts, left to right. */
        juce::Rectangle<float> dieArea (int row) const noexcept;
        juce::Rectangle<float> mutateArea (int row) const noexcept;
        juce::Rectangle<int> labelArea (int row) const noexcept;
    };

    /** The layout of a panel placed over the grid's full width, with the given row count. */
    LedRowLayout ledRowLayout (const StepGridGeometry* geometry, const juce::Component& rowsPanel, int rows);

    /** The selected lane's band (#2A2A2A), reaching 3 px into the neighbouring rows. */
    void paintLedRowBand (juce::Graphics& g, const LedRowLayout& layout, int row, int panelWidth);

    /** The lane colour moved towards #333333 by dim (held to 0..0.45). */
    juce::Colour dimmedLedColour (juce::Colour laneColour, float dim);

    /** One step's LED: its square in the cell, grown by 7.5 % of its side on every side when
        enlarged (the playing step's LED, whose colour the caller brightens). */
    void paintLedCell (juce::Graphics& g, const LedRowLayout& layout, int row, int step, juce::Colour colour, bool lit,
                       bool enlarged);

    /** The playing step when it is one of the shown cells; -1 otherwise. */
    int ledRowPlayingColumn (const LedRowLayout& layout, int playingStep) noexcept;

    /** Over the rows: the playing step's column washed in white at 0.035 (when it is shown),
        the grid's beat lines, and while a label is dragged the amber outline of the target row
        (cellsWide steps wide past the label column). */
    void paintLedRowOverlays (juce::Graphics& g, const StepsPanel& grid, const LedRowLayout& layout, int playingStep,
                              int dragTargetRow, int cellsWide);

    /** The label drag that reorders the rows: pressed on a label, dragging once the pointer is
        3 px away, the target then following the pointer's row (always 0 with fewer than two). */
    struct LedRowReorder
    {
        int lane = -1, target = -1;
        bool dragging = false;

        void press (int pressedLane, int targetRow) noexcept
        {
            lane = pressedLane;
            target = targetRow;
            dragging = false;
        }

        /** True when the target row changed. Nothing without a pressed lane or usable rows. */
        bool drag (const juce::MouseEvent& event, const LedRowLayout& layout) noexcept;

        /** Ends the gesture and hands back what it was. */
        LedRowReorder release() noexcept
        {
            const auto was = *this;
            *this = {};
            return was;
        }

        /** The row to outline while dragging; -1 otherwise. */
        int shownTarget() const noexcept { return lane >= 0 && dragging ? target : -1; }

        /** Whether a finished drag asks the lane to move: it is in the order at another place. */
        bool movesIn (const std::vector<int>& order) const;
    };

    /** What every LED row draws besides its LEDs: the die of the lane's seed, the mutate icon and
        the amber label, shortened to its room with the full title kept as a hit zone. Parses
        its drawables once; each draw recolours a copy. Message thread. */
    class LedRowPainter
    {
    public:
        LedRowPainter();
        ~LedRowPainter();

        /** The face 1..6 of a seed (its unsigned 64-bit value mod 6) and its colour (from its
            magnitude: hue, saturation and brightness cycles). */
        static int dieFace (std::int64_t seed) noexcept;
        static juce::Colour dieColour (std::int64_t seed) noexcept;

        /** The die of the seed in its colour, the pips in pipColour, centred into the area. */
        void drawDie (juce::Graphics& g, std::int64_t seed, juce::Colour pipColour, juce::Rectangle<float> area) const;

        /** The mutate icon in light grey, faint when nothing can be mutated. */
        void drawMutate (juce::Graphics& g, bool canMutate, juce::Rectangle<float> area) const;

        /** The title right-aligned, ending 4 px before the cells, in a font of min (0.6 x row,
            13); a shortened title is kept as the lane's zone. */
        void drawLabel (juce::Graphics& g, int lane, const juce::String& title, juce::Rectangle<int> area, float rowHeight);

        /** The full titles of the lane's shortened label; empty when it was drawn whole. */
        juce::String shortenedTitle (int lane) const { return hitZoneText (zones, lane); }

        /** Forgets the shortened labels (the panel was resized or its look changed). */
        void forgetShortenedLabels() { abbreviations.clear(); }

        bool hasMutateIcon() const noexcept { return mutateIcon != nullptr; }

    private:
        std::array<std::unique_ptr<juce::Drawable>, 6> dieFaces;
        std::unique_ptr<juce::Drawable> mutateIcon;
        selkor::AbbreviationCache abbreviations;
        HitZoneMap zones;
    };
}
