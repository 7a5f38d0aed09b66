#pragma once

#include "Engine/Undo/TransactionName.h"
#include "Gui/Steps/MelodicPanel.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MenuPicture.h"
#include "Support/MouseInput.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

namespace selkor::test
{
    /** The note grid of a steps panel in the melodic view over the instance's own 16-step
        phrase A and B (every lane at one pass, velocity 100, length 50 %, chromatic scale), with
        the panel's press clock in the test's hands. Points are in the steps panel's
        coordinates unless a name says otherwise. */
    class MelodicGridFixture : public StepsPanelFixture
    {
    protected:
        juce::uint32 clockMs = 100000;

        Gui::MelodicPanel& makeGrid (int steps = 16, int width = 700, int height = 300)
        {
            setMelodicSteps (steps);
            makeOnePass();
            bind (engine.melodicSequencer.noteVelocity, 100);
            bind (engine.melodicSequencer.noteLength, 50);
            bind (engine.melodicSequencer.scaleMode, 0);

            auto& p = build (width, height);
            p.updatePaging();
            p.resized();
            p.pressClock = [this] { return clockMs; };
            engine.undoManager.clearUndoHistory();
            return p.melodicGrid();
        }

        Gui::MelodicPanel& grid() { return panel->melodicGrid(); }
        const Gui::StepsPanel::Geometry& geo() { return panel->geometry(); }

        /** A step's stored lane value on a side, through the engine's undoable setter. */
        void store (int step, int lane, int value, bool sideB = false) { engine.setLaneStepValue (step, lane, value, sideB); }
        int stored (int step, int lane, bool sideB = false) { return engine.getLaneStepValue (step, lane, sideB); }

        float cellX (int step) { return geo().stepLeft (step) + geo().stepWidth / 2.0f; }

        /** The vertical middle of row j (0 the bottom row) of the expanded grid. */
        float rowY (int row)
        {
            const auto area = grid().noteArea();
            return area.rowTop (11 - row) + area.rowHeight / 2.0f;
        }

        juce::Point<float> local (float x, float y) { return juce::Point<float> (x, y) - grid().getPosition().toFloat(); }

        /** A press of the grid's own handler at a point of the steps panel; the clock moves on first. */
        void press (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, juce::uint32 afterMs = 500)
        {
            clockMs += afterMs;
            grid().mouseDown (mouse::eventAt (grid(), local (x, y), mods));
        }

        void pressCell (int step, int row, juce::uint32 afterMs = 500) { press (cellX (step), rowY (row), juce::ModifierKeys::leftButtonModifier, afterMs); }

        void rightPress (float x, float y) { press (x, y, juce::ModifierKeys::rightButtonModifier); }

        /** The pointer of the grid's own drag over a cell. */
        void dragOver (int step, int row)
        {
            const auto at = local (cellX (step), rowY (row)).roundToInt();
            grid().itemDragMove (juce::DragAndDropTarget::SourceDetails ("melodic-step", &grid(), at));
        }

        bool key (int code) { return grid().keyPressed (juce::KeyPress (code)); }

        /** The undo steps' action ids, oldest first, the open one last. */
        juce::StringArray undoActions()
        {
            engine.undoManager.sealCurrentTransaction();
            juce::StringArray actions;
            for (const auto& name : engine.undoManager.getUndoDescriptions())
                actions.insert (0, parseTransactionName (name).actionId);
            return actions;
        }

        juce::String lastUndoLabel()
        {
            engine.undoManager.sealCurrentTransaction();
            return parseTransactionName (engine.undoManager.getUndoDescriptions()[0]).label;
        }

        /** The grid as painted over the editor's panel colour, kept as the case's PNG. */
        void shoot (const juce::String& caseName)
        {
            juce::Image picture (juce::Image::ARGB, grid().getWidth(), grid().getHeight(), true);
            {
                juce::Graphics g (picture);
                g.fillAll (juce::Colour (0xff222222));
                g.drawImageAt (snapshotOf (grid()), 0, 0);
            }
            EXPECT_TRUE (writePng (picture, artefactFileFor (caseName)));
        }
    };
}
