#pragma once

#include "Engine/Undo/TransactionName.h"
#include "Gui/Steps/RhythmPanel.h"
#include "SelkorEngine.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MenuPicture.h"
#include "Support/MouseInput.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

namespace selkor::test
{
    /** A rhythm part of 21 voices, the first few shown, in the rhythm view of a steps panel,
        with the panel's press clock in the test's hands. Points are in the steps panel's
        coordinates unless a name says otherwise. */
    class RhythmGridFixture : public StepsPanelFixture
    {
    protected:
        juce::uint32 clockMs = 100000;

        Gui::RhythmPanel& makeGrid (int shownVoices, int steps = 16, int width = 700, int height = 320)
        {
            makeRhythmVoices (21);
            root.getChildWithName (selkor::ids::rhythm).setProperty (selkor::ids::steps, steps, nullptr);
            engine.publishRhythmPattern (-1);
            for (int v = shownVoices; v < 21; ++v)
                engine.setRhythmVoiceHidden (v, true);

            auto& p = build (width, height);
            p.setRhythmView (true, false);
            p.updatePaging();
            p.resized();
            p.pressClock = [this] { return clockMs; };
            engine.undoManager.clearUndoHistory();
            return p.rhythmGrid();
        }

        Gui::RhythmPanel& grid() { return panel->rhythmGrid(); }
        const Gui::StepsPanel::Geometry& geo() { return panel->geometry(); }

        float stepX (int step) { return geo().stepsLeft() + (float) (step - geo().firstStep) * geo().stepWidth; }
        float cellMiddle (int step) { return stepX (step) + geo().stepWidth / 2.0f; }

        /** The middle of the row at list position i. */
        float rowMiddle (int i)
        {
            const auto rows = grid().rowLayout();
            return rows.rowTop (i) + rows.rowHeight / 2.0f;
        }

        /** The voice's trigger lane reversed: the steps without a stored trigger play. */
        void reverseTriggerLane (int voice)
        {
            auto& lane = engine.rhythmSequencer.voices[(size_t) voice].lanes[0];
            const int laneSettings[] { 4, 1, 15, 100, 0, 0 };
            for (size_t i = 0; i < 6; ++i)
                bind (lane.settings[i], laneSettings[i]);
            for (auto& step : lane.steps)
                bind (step, 50);
        }

        juce::Point<float> local (float x, float y) { return juce::Point<float> (x, y) - grid().getPosition().toFloat(); }

        /** A press of the grid's own handler at a point of the steps panel; the clock moves on first. */
        void press (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, juce::uint32 afterMs = 500)
        {
            clockMs += afterMs;
            grid().mouseDown (mouse::eventAt (grid(), local (x, y), mods));
        }

        void dragTo (float x, float y, juce::Point<float> from, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            grid().mouseDrag (mouse::eventAt (grid(), local (x, y), mods, 1, local (from.x, from.y), true));
        }

        void release (float x, float y)
        {
            grid().mouseUp (mouse::eventAt (grid(), local (x, y)));
        }

        /** The undo steps' action ids, oldest first, the open one last. */
        juce::StringArray undoActions()
        {
            engine.undoManager.sealCurrentTransaction();
            juce::StringArray actions;
            for (const auto& name : engine.undoManager.getUndoDescriptions())
                actions.insert (0, parseTransactionName (name).actionId);
            return actions;
        }

        /** The grid as painted over the editor's panel colour, kept as the case's PNG. */
        juce::Image shoot (const juce::String& caseName)
        {
            juce::Image picture (juce::Image::ARGB, grid().getWidth(), grid().getHeight(), true);
            {
                juce::Graphics g (picture);
                g.fillAll (juce::Colour (0xff222222));
                g.drawImageAt (snapshotOf (grid()), 0, 0);
            }
            EXPECT_TRUE (writePng (picture, artefactFileFor (caseName)));
            return picture;
        }

        /** A captured menu written out as a list of its rows, kept as the case's PNG. */
        static void shootMenu (const ShownMenu& shown, const juce::String& caseName, int maxDepth = 1)
        {
            writeMenuPicture (shown, caseName, maxDepth);
        }
    };
}
