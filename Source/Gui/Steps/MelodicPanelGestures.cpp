/*
 * Turns presses, drags and keys on the note grid into key-lane writes, cursor moves and menus. A
 * left press finds its cell, starts a drag and opens an undo action before writing; drag moves
 * then write further cells without opening another. Keys move the same cursor, focusStep and
 * focusRow, and write through the same setCell. Mouse points arrive in this component's
 * coordinates and are shifted by its position, since the geometry is in the steps panel's.
 */
#include "Gui/Steps/MelodicPanel.h"

#include "Gui/Controls/PanelDrawing.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>

namespace Gui
{
    //==============================================================================
    bool MelodicPanel::playsPhraseB (int step) const
    {
        return stepAt (step).phraseB;
    }

    // Suppose the keys are shifted by 3. Row 5 then plays 8, the value is 10 - 8 = 2, and key 2
    // plays 5 as wanted. Row 0 gives -3 and row 11 gives 22 - 2 = 20, so results outside 0..11 are
    // normal and must not be clamped.
    int MelodicPanel::keyValueForRow (int step, int row) const
    {
        // The pitch class key `row` plays on this side without the scale; the rows are a
        // rotation of the twelve pitch classes, so 2j - r(j) lands the note back on row j.
        const auto played = Utility::floorMod (engine.melodicNoteAt (row, true, true, true, false, playsPhraseB (step)), 12);
        return 2 * row - played;
    }

    void MelodicPanel::setCell (int step, int row)
    {
        if (geometry == nullptr || ! geometry->valid)
            return;

        // The lane is indexed by stored step, hence the phrase offset: offset 16 and step 3 write
        // step 19. The value and the side written both follow playsPhraseB, because a value
        // computed for one side may play another row on the other.
        engine.setLaneStepValue (geometry->phraseOffset + step, keyLane, keyValueForRow (step, row), playsPhraseB (step));
    }

    MelodicPanel::Cell MelodicPanel::cellAt (juce::Point<float> point) const
    {
        const auto area = noteArea();
        if (! area.valid || ! area.expanded)
            return {};

        // Relies on a valid note area implying that the geometry is set.
        const auto& geo = *geometry;
        const auto top = juce::roundToInt (area.top), bottom = top + juce::roundToInt (area.height);
        if (point.y < (float) top || point.y >= (float) bottom)
            return {};

        const auto width = juce::roundToInt (geo.stepWidth);
        // Where rounding makes neighbours overlap, the first match wins: the earlier column, and
        // below, the lower row.
        for (int i = geo.firstStep; i < geo.firstStep + geo.stepsOnPage; ++i)
        {
            const auto left = juce::roundToInt (geo.stepLeft (i));
            if (point.x < (float) left || point.x >= (float) (left + width))
                continue;

            // Rounded rows can leave gaps. With top 0 and height 125 rows are 10 px high and start
            // at 0, 10 and 21, so y = 20 lies in no row.
            const auto rowHeight = juce::roundToInt (area.height / 12.0f);
            for (int j = 0; j < 12; ++j)
            {
                const auto rowTop = juce::roundToInt (area.top + (float) (11 - j) * area.height / 12.0f);
                if (point.y >= (float) rowTop && point.y < (float) (rowTop + rowHeight))
                    return { juce::jlimit (0, std::max (0, geo.phraseLength - 1), i), j };
            }
            // The column was hit but no row was, so the step is returned with row -1 and the cell
            // is invalid for writing. Columns past the phrase's end count as its last step: column
            // 14 of a 12-step phrase gives 11.
            return { juce::jlimit (0, std::max (0, geo.phraseLength - 1), i), -1 };
        }
        return {};
    }

    //==============================================================================
    void MelodicPanel::mouseDown (const juce::MouseEvent& event)
    {
        // Both branches depend on this check; the menu branch dereferences the geometry without
        // testing it again.
        if (geometry == nullptr || ! geometry->valid)
            return;

        if (event.mods.isPopupMenu())
            pressForMenu (event);
        else
            pressCell (event);
    }

    void MelodicPanel::pressForMenu (const juce::MouseEvent& event)
    {
        const auto& geo = *geometry;
        const auto point = event.position + getPosition().toFloat();
        const auto i = stepIndexAtX (geo, point.x);

        if (i < 0)
        {
            showSpiceMenu (event.getScreenPosition());
            return;
        }
        if (i >= geo.phraseLength)
            return;

        const auto area = noteArea();
        if (! area.valid || point.y < area.top || point.y >= area.top + area.height)
            return;

        if (area.expanded)
        {
            // Only the row of the note the step plays, entropy and the scale on its side included.
            const auto h = area.height / 12.0f;
            // Row edges stay unrounded here, unlike in cellAt. Pitch class 4 in a 240 px area
            // starts 7 x 20 = 140 px below the top.
            const auto rowTop = area.top + (float) (11 - stepAt (i).pc) * h;
            if (point.y < rowTop || point.y >= rowTop + h)
                return;
        }
        showStepMenu (i, event.getScreenPosition());
    }

    void MelodicPanel::pressCell (const juce::MouseEvent& event)
    {
        const auto area = noteArea();
        if (! area.valid || ! area.expanded)
            return;

        // Tested before anything is stored, so a bounced press leaves the cursor, the drag state
        // and the pattern as they were.
        const auto now = panel.pressClockNow();
        if (panel.isPressBounce (now))
            return;

        lastPress = { event.x + getX(), event.y + getY() };

        const auto cell = cellAt (lastPress.toFloat());
        if (cell.step < 0)
            return;

        // A press in a gap between rows still counts for the bounce clock and moves the cursor's
        // step, but it starts no drag and writes nothing.
        panel.lastPressMs = (int) now;
        focusStep = cell.step;
        if (cell.row < 0)
            return;

        focusRow = cell.row;
        // Has to be set before the drag starts, since isInterestedInDragSource accepts the drag by
        // this flag alone.
        dragging = true;
        setMouseCursor (juce::MouseCursor::PointingHandCursor);

        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        {
            // A clear 1 x 1 image is passed because a null one would make JUCE drag a snapshot of
            // the component.
            const juce::Image transparent (juce::Image::ARGB, 1, 1, true);
            container->startDragging ("melodic-step", this, juce::ScaledImage (transparent, 1.0), false);
            if (isShowing() && ! hasKeyboardFocus (false))
                grabKeyboardFocus();
        }

        engine.undoManager.beginAction ("melodic-edit", {});
        // The flag is read again so that nothing is written if clearDragState ran during the calls
        // above.
        if (dragging)
            setCell (cell.step, cell.row);
    }

    void MelodicPanel::itemDragMove (const SourceDetails& details)
    {
        if (! dragging || geometry == nullptr || ! geometry->valid)
            return;

        // The last point is updated even when the pointer is outside the cells; the cursor and the
        // pattern then stay unchanged.
        lastPress = details.localPosition + getPosition();
        const auto cell = cellAt (lastPress.toFloat());
        if (! cell.isValid())
            return;

        // The edit joins the transaction the press opened.
        repaintFocusRing();
        // The ring's place is computed from these two fields, so it is invalidated once before
        // they change and once after. With either call missing, the old or the new ring could be
        // left undrawn or stale.
        focusStep = cell.step;
        focusRow = std::min (cell.row, 11);
        repaintFocusRing();
        setCell (cell.step, cell.row);
    }

    void MelodicPanel::repaintFocusRing()
    {
        const auto ring = focusRingRectangle (noteArea(), 2.0f);
        // An empty ring means the cursor is off the page, where there is nothing to redraw. The
        // extra 3 px take in the stroke's outer half and its soft edge.
        if (! ring.isEmpty())
            repaint (ring.expanded (3.0f).getSmallestIntegerContainer() - getPosition());
    }

    //==============================================================================
    bool MelodicPanel::keyPressed (const juce::KeyPress& key)
    {
        const auto area = noteArea();
        if (! area.valid || ! area.expanded)
            return false;

        if (key == juce::KeyPress::escapeKey)
        {
            giveAwayKeyboardFocus();
            return true;
        }

        const auto& geo = *geometry;
        // At least 1, so that wrapping never divides by zero. The cursor is clamped next because
        // the phrase may have become shorter since it was set.
        const auto length = std::max (1, geo.phraseLength);
        focusStep = juce::jlimit (0, std::max (geo.phraseLength - 1, 0), focusStep);
        focusRow = juce::jlimit (0, 11, focusRow);

        const auto code = key.getKeyCode();
        if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        {
            // Steps wrap while rows stop at the ends: Left on step 0 of 16 gives 15. With 16 steps
            // to a page, moving on to step 16 shows page 1.
            focusStep = Utility::floorMod (focusStep + (code == juce::KeyPress::leftKey ? -1 : 1), length);
            if (focusStep < geo.firstStep || focusStep >= geo.firstStep + geo.stepsOnPage)
                panel.showPage (focusStep / std::max (1, geo.pageSize), true);
        }
        else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        {
            focusRow = juce::jlimit (0, 11, focusRow + (code == juce::KeyPress::upKey ? 1 : -1));
        }
        else if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
        {
            // A key write opens its own undo action, labelled with the one-based stored step:
            // offset 16 and cursor 3 read "step 20".
            engine.undoManager.beginAction ("melodic-edit", "step " + juce::String (geo.phraseOffset + focusStep + 1));
            setCell (focusStep, focusRow);
        }
        else
        {
            // Returning false lets the key travel on to the parent components.
            return false;
        }

        repaint();
        return true;
    }
}
