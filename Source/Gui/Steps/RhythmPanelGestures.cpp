/*
 * Turns mouse input over the rhythm lanes into engine edits. spotAt resolves a local point to a
 * voice, a header part and a step column, and mouseDown uses that to choose between a context
 * menu, a header button, a length drag and a cell toggle. What a press starts is kept in shared
 * members: lengthVoice for a length drag, movedVoice for a reorder, paintVoice with paintValue for
 * painting. mouseDrag continues the first two, while painting arrives through itemDragMove from
 * the drag-and-drop container. mouseUp commits a reorder and ends a length drag.
 */
#include "Gui/Steps/RhythmPanel.h"

#include "Gui/Controls/PanelDrawing.h"
#include "SelkorEngine.h"

#include <cmath>

namespace Gui
{
    namespace
    {
        constexpr int rhythmGestureMaxVoice = 20;
        constexpr int rhythmGestureMaxStep = 127;

        // A label must travel this far before the voice starts moving.
        constexpr int rhythmGestureMoveSlop = 3;
    }

    RhythmPanel::PointerSpot RhythmPanel::spotAt (juce::Point<int> position) const
    {
        // Callers must test valid before reading anything else; the early returns below leave the
        // other fields unresolved.
        PointerSpot spot;
        if (geometry == nullptr || ! geometry->valid)
            return spot;

        const auto& geo = *geometry;
        spot.rows = rowLayout();
        const auto& rows = spot.rows;
        if (! rows.valid || rows.voices.empty() || geo.phraseLength <= 0 || ! std::isfinite (geo.stepWidth)
            || geo.stepWidth <= 0.0f)
            return spot;

        spot.valid = true;
        // Adding getPosition moves the local point into the parent's coordinates, the space that
        // the rows and the step geometry are measured in.
        spot.grid = (position + getPosition()).toFloat();
        spot.gridLeft = geo.stepsLeft();

        const auto count = (int) rows.voices.size();
        const auto laneHeight = rows.compact ? rows.rowHeight : rows.height;
        spot.inRows = spot.grid.y >= rows.top && spot.grid.y < rows.top + laneHeight;

        // The clamp resolves a point above or below the lanes to the nearest row, so inRows, not
        // voice, tells whether the pointer is really on a lane.
        const auto row = juce::jlimit (0, count - 1, (int) std::floor ((spot.grid.y - rows.top) / rows.rowHeight));
        // Voices are listed from the bottom row up: with 4 voices the top row 0 gives index 3 and
        // the bottom row 3 gives index 0.
        spot.listIndex = count - row - 1;
        spot.voice = rows.voices[(size_t) spot.listIndex];

        const auto left = (float) geo.leftMargin;
        spot.header = headerLayout (rows.rowHeight, geo.rowScale * geo.rowUnit, left, spot.gridLeft - left, rows);
        spot.onHeader = spot.grid.x < spot.gridLeft;

        const auto x = spot.grid.x - left;
        // Part 0 is the die, 1 to 4 are the buttons and 5 is everything right of them. With a die
        // of 20 and buttons 16 wide, x = 55 gives 1 + floor (35 / 16) = 3.
        if (x < spot.header.dieSize)
            spot.headerPart = 0;
        else if (spot.header.buttonWidth > 0.0f)
            spot.headerPart = juce::jmin (5, 1 + (int) std::floor ((x - spot.header.dieSize) / spot.header.buttonWidth));

        if (! spot.onHeader)
        {
            // A column off the current page is not stored, which is why callers check for column
            // >= 0 before they use it.
            const auto column = stepIndexAtX (geo, spot.grid.x);
            if (column >= geo.firstStep && column < geo.firstStep + geo.stepsOnPage)
                spot.column = column;
        }
        return spot;
    }

    // True when the cell plays a hit inside the voice's length or when its trigger flag is stored,
    // so hits lying past the length are found too. The column counts from the start of the zoomed
    // window; adding the offset gives the stored step.
    bool RhythmPanel::cellHoldsHit (int voice, int column) const
    {
        int offset = 0;
        const auto n = engine.getZoomedVoiceLength (voice, &offset);
        if (column < 0 || column + offset > rhythmGestureMaxStep)
            return false;
        return (column < n && engine.rhythmHitKindAt (voice, column) > 0)
               || engine.getRhythmStepFlag (voice, "trigger", column + offset);
    }

    // Finds the stored step whose menu a right click on this cell should open, or -1 for none. A
    // cell with a hit answers for itself; otherwise only the first hit to the left is considered,
    // even if a longer one lies behind it.
    int RhythmPanel::stepMenuStepAt (int voice, int column) const
    {
        int offset = 0;
        engine.getZoomedVoiceLength (voice, &offset);
        if (cellHoldsHit (voice, column))
            return juce::jlimit (0, rhythmGestureMaxStep, column + offset);

        // An empty cell belongs to the nearest hit on its left when that hit is long enough to reach it.
        for (int distance = 1; distance <= rhythmGestureMaxStep && column - distance >= 0; ++distance)
        {
            if (! cellHoldsHit (voice, column - distance))
                continue;
            const auto step = juce::jlimit (0, rhythmGestureMaxStep, column - distance + offset);
            // Lengths are per cent of a step. For a hit two columns to the left, a length of 300
            // covers the cell, while 200 ends exactly at its left edge and gives -1.
            return distance * 100 < engine.getRhythmStepLength (voice, step) ? step : -1;
        }
        return -1;
    }

    // Returns the voice whose length edge is under the pointer, or -1. Both the hover cursor and
    // the press ask here, so the cursor shows exactly where a length drag can start.
    int RhythmPanel::lengthHandleAt (juce::Point<int> position) const
    {
        if (geometry == nullptr || ! geometry->valid || engine.phraseZoomAmount() != 0)
            return -1;

        const auto& geo = *geometry;
        if (! std::isfinite (geo.stepWidth) || geo.stepWidth <= 0.0f || geo.phraseLength <= 0)
            return -1;

        const auto band = rhythmBand();
        const auto grid = (position + getPosition()).toFloat();
        if (grid.y < band.top || grid.y >= band.top + band.height)
            return -1;

        const auto voices = engine.visibleRhythmVoices();
        if (voices.empty())
            return -1;

        const auto count = (int) voices.size();
        const auto row = juce::jlimit (0, count - 1, (int) std::floor ((grid.y - band.top) / band.rowHeight));
        const auto voice = voices[(size_t) (count - 1 - row)];
        if (voice > rhythmGestureMaxVoice)
            return -1;

        const auto n = engine.getZoomedVoiceLength (voice, nullptr);
        // The upper bound is inclusive because the handle sits on an edge, not in a cell: a length
        // of 16 on a page showing steps 0 to 15 has its handle at the right border.
        if (n < geo.firstStep || n > geo.firstStep + geo.stepsOnPage)
            return -1;

        const auto edge = geo.stepLeft (n);
        // The handle reaches further right than left. At a step width of 20 it runs from 4 pixels
        // before the edge to 12 after it; at 40 the 24 is capped at 16.
        const auto reach = juce::jlimit (10.0f, 16.0f, 0.6f * geo.stepWidth);
        return grid.x >= edge - 4.0f && grid.x <= edge + reach ? voice : -1;
    }

    //==============================================================================
    void RhythmPanel::mouseMove (const juce::MouseEvent& event)
    {
        // During a length drag the resize cursor set by the press has to stay, even when the
        // pointer leaves the handle.
        if (lengthVoice >= 0)
            return;
        setMouseCursor (lengthHandleAt (event.getPosition()) >= 0 ? juce::MouseCursor::LeftRightResizeCursor
                                                                  : juce::MouseCursor::NormalCursor);
    }

    void RhythmPanel::mouseDown (const juce::MouseEvent& event)
    {
        const auto spot = spotAt (event.getPosition());
        if (! spot.valid)
            return;

        if (event.mods.isPopupMenu())
        {
            if (spot.onHeader && spot.inRows)
            {
                showVoiceMenu (spot.voice, event.getScreenPosition());
            }
            else if (spot.column >= 0 && spot.column < geometry->phraseLength && spot.inRows
                     && spot.voice <= rhythmGestureMaxVoice)
            {
                if (const auto step = stepMenuStepAt (spot.voice, spot.column); step >= 0)
                    showStepMenu (spot.voice, step, event.getScreenPosition());
            }
            return;
        }

        // Context clicks have already returned, so the bounce test applies to other presses only.
        // lastPressMs is written just on the branches that act, so a press that lands on nothing
        // leaves it unchanged.
        const auto now = panel.pressClockNow();
        if (panel.isPressBounce (now))
            return;

        pressPosition = event.getPosition();
        pressYInGrid = (int) spot.grid.y;
        modifiers = event.mods;

        if (spot.onHeader)
        {
            if (spot.inRows && spot.voice <= rhythmGestureMaxVoice)
            {
                panel.lastPressMs = (int) now;
                pressHeader (spot, spot.voice);
            }
            return;
        }

        // The handle is tested before the cells because it overlaps those on both sides of the
        // edge; in the other order a press meant for the handle would toggle a hit.
        if (! spot.rows.compact)
            if (const auto voice = lengthHandleAt (event.getPosition()); voice >= 0)
            {
                panel.lastPressMs = (int) now;
                setLengthDrag (voice, engine.getZoomedVoiceLength (voice, nullptr));
                // Makes the first change of this drag open a new undo step instead of joining an
                // earlier drag's.
                lengthGrouped = false;
                makeVoiceCurrent (voice);
                setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
                repaint();
                return;
            }

        if (spot.inRows && spot.column >= 0 && spot.column < geometry->phraseLength)
        {
            panel.lastPressMs = (int) now;
            pressCell (spot);
        }
    }

    // Parts 0 to 4 act at once on the press. Any other part only arms a reorder, which mouseDrag
    // tracks and mouseUp carries out.
    void RhythmPanel::pressHeader (const PointerSpot& spot, int voice)
    {
        makeVoiceCurrent (voice);

        switch (spot.headerPart)
        {
            case 0: engine.regenerateRhythmVoice (voice, false); break;
            case 1: engine.regenerateRhythmVoice (voice, true); break;
            case 2: engine.mutateRhythmVoice (voice, modifiers.isShiftDown()); break;
            case 3: engine.setRhythmVoiceMuted (voice, ! engine.isRhythmVoiceMuted (voice)); break;
            case 4: engine.clearRhythmVoice (voice); break;
            default:
                movedVoice = voice;
                // This is a list index counted from the bottom row, the same measure as
                // mouseDrag's target. It starts at the voice's own place.
                moveTargetRow = std::max (0, spot.listIndex);
                moved = false;
                break;
        }
        repaint();
    }

    void RhythmPanel::pressCell (const PointerSpot& spot)
    {
        const auto voice = spot.voice;
        int offset = 0;
        engine.getZoomedVoiceLength (voice, &offset);
        const auto step = spot.column + offset;

        // itemDragMove paints only while this value is set.
        dragMode = 5;
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        makeVoiceCurrent (voice);
        engine.toggleRhythmStep (voice, step);
        paintVoice = voice;
        // Read back after the toggle, so the drag spreads whatever the pressed cell became:
        // starting on an empty cell paints hits, starting on a hit removes them.
        paintValue = engine.getRhythmStepFlag (voice, "trigger", step);

        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        {
            // The container needs an image to drag, and a single transparent pixel keeps it
            // invisible. With no container above the panel the toggle still counts, but no
            // painting follows.
            juce::Image transparent (juce::Image::ARGB, 1, 1, true);
            container->startDragging ("rhythm-step", this, juce::ScaledImage (transparent, 1.0), false);
        }
        repaint();
    }

    void RhythmPanel::itemDragMove (const SourceDetails& details)
    {
        if (dragMode != 5 || paintVoice < 0 || geometry == nullptr || ! geometry->valid || geometry->stepWidth <= 0.0f)
            return;

        const auto& geo = *geometry;
        pressPosition = details.localPosition;
        // Only x is used, so a drag that strays into another row goes on painting the voice that
        // was pressed.
        const auto column = stepIndexAtX (geo, (float) (details.localPosition.x + getX()));
        if (column < 0 || column >= geo.phraseLength)
            return;

        int offset = 0;
        engine.getZoomedVoiceLength (paintVoice, &offset);
        // The value is set, not toggled, so crossing the same cell twice does not undo it.
        engine.setRhythmStepTrig (paintVoice, column + offset, paintValue);
        repaint();
    }

    void RhythmPanel::mouseDrag (const juce::MouseEvent& event)
    {
        if (geometry == nullptr || ! geometry->valid)
            return;
        const auto& geo = *geometry;

        if (lengthVoice >= 0)
        {
            if (geo.stepWidth <= 0.0f || geo.phraseLength <= 0)
                return;

            const auto x = (float) (event.getPosition().x + getX());
            // Rounds to the nearest step edge and keeps at least one step. With firstStep 16 and a
            // step width of 20, a pointer 55 pixels into the grid gives 16 + round (2.75) = 19.
            const auto length = juce::jlimit (1, geo.phraseLength,
                                              geo.firstStep + juce::roundToInt ((x - geo.stepsLeft()) / geo.stepWidth));
            if (length == lengthSet)
                return;

            // The full phrase length is passed to the engine as 0: in a phrase of 32, an edge at
            // 20 sends 20 and an edge at 32 sends 0.
            lengthSet = length;
            // The whole drag is one undo step: the first change opens it, the others join it.
            engine.setVoiceSteps (lengthVoice, length < geo.phraseLength ? length : 0, ! lengthGrouped);
            lengthGrouped = true;
            engine.noteStateChanged (true);
            repaint();
            return;
        }

        if (movedVoice >= 0)
        {
            // Once moved is set the distance is no longer checked, so coming back close to the
            // press point does not turn the drag into a click.
            if (! moved && event.getPosition().getDistanceFrom (pressPosition) < rhythmGestureMoveSlop)
                return;
            moved = true;

            const auto band = rhythmBand();
            const auto y = (float) (event.getPosition().y + getY());
            const auto count = band.rowCount;
            // Flips the screen row into a bottom-up list index as spotAt does: with 5 rows, the
            // second from the top gives 5 - 1 - 1 = 3.
            const auto target = count - 1 - juce::jlimit (0, count - 1, (int) std::floor ((y - band.top) / band.rowHeight));
            if (target != moveTargetRow)
            {
                moveTargetRow = target;
                repaint();
            }
        }
    }

    void RhythmPanel::mouseUp (const juce::MouseEvent&)
    {
        if (movedVoice >= 0)
        {
            const auto voice = movedVoice, target = moveTargetRow;
            const auto travelled = moved;
            // The drag members are reset before the engine call, so code that runs during the
            // reorder already sees the drag as finished.
            movedVoice = moveTargetRow = -1;
            moved = false;

            const auto shown = engine.visibleRhythmVoices();
            const auto at = std::find (shown.begin(), shown.end(), voice);
            const auto position = at == shown.end() ? -1 : (int) std::distance (shown.begin(), at);
            // A press without travel, or a drop on the voice's own place, makes no engine call.
            if (travelled && target >= 0 && target != position)
                engine.reorderRhythmVoice (voice, target);
        }

        if (lengthVoice >= 0)
        {
            setLengthDrag (-1, 0);
            setMouseCursor (juce::MouseCursor::NormalCursor);
        }
        repaint();
    }
}
