#pragma once

#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Lanes/LaneHeader.h"
#include "Gui/Lanes/LedRowPainting.h"
#include "Gui/Steps/StepGridChild.h"
#include "Service/Patterns/LaneDefinitions.h"

namespace Gui
{
    /** The text an LED's hover bubble gives its value: "muted", "Device B (blue)", "+1 oct",
        "-3 semitones", "as written", "on", ... by the lane's kind. */
    juce::String ledValueText (int lane, int value);

    /** The melodic aspect rows: one LED row per shown melodic lane (0 mute .. 10 entropy) with a
        lane header (die, mutate icon, label) at its left. A click cycles a step's stored value
        and dragging on paints that value along the row (a drag of the steps panel, received as
        a drop target); the die re-rolls, the mutate icon mutates, the label selects the lane
        or is dragged to reorder the rows; a right click opens the lane menu. Lanes read and
        write value set B where the Phrase lane's value is set (the Phrase lane always set A).
        Placed and shown by the steps panel; draws through its one geometry. Message thread. */
    class DeviationLEDsPanel : public StepGridChild,
                               public juce::DragAndDropTarget
    {
    public:
        DeviationLEDsPanel (SelkorEngine& owner, StepsPanel& host);
        ~DeviationLEDsPanel() override;

        static constexpr int paintingState = 2;

        /** The rows' measures: top, pitch G, step width w, the first step column's x, the
            header's left and its label columns, and the page. */
        struct Rows
        {
            float top = 0.0f, pitch = 0.0f, stepWidth = 0.0f, x0 = 0.0f, headerLeft = 0.0f, labelColumns = 0.0f;
            int phraseStart = 0, phraseLength = 0, firstStep = 0, visibleSteps = 0;
            std::vector<int> lanes;

            int count() const noexcept { return (int) lanes.size(); }
            float rowTop (int row) const noexcept { return top + (float) row * pitch; }

            /** The square a click on shown step j of row i hits; empty when it is under 10 px. */
            juce::Rectangle<float> clickArea (int row, int step) const noexcept;
            /** The drawn LED of shown step j of row i: its box and its diameter V. */
            juce::Rectangle<float> ledArea (int row, int step) const noexcept;
        };
        Rows rows() const;

        /** Whether the LED grid is shown: the aspect view mode is 2 or a mono lane is set. */
        bool showsLeds() const noexcept;

        /** The stored step shown step j changes: phrase start + ((j - rotation) mod length). */
        int storedStepOf (int lane, int step) const noexcept;
        /** Whether shown step j reads value set B (the Phrase lane set there; never for lane 7). */
        bool readsSetB (int lane, int step) const noexcept;

        /** The value a click on a step of value v writes: octave -2..3 round, key 0..11 round,
            every other lane on and off. */
        static int nextLedValue (int lane, int value) noexcept;

        /** Whether an LED of the lane with that stored value is lit: above 0, never for the
            octave lane, whose colour alone shows its value. */
        static bool ledLit (int lane, int storedValue) noexcept { return lane != octaveLane && storedValue > 0; }

        /** The shown step playing now, -1 while stopped. */
        int playingStep() const noexcept;
        /** Washed only while the rows show in the step editor or as aspect rows. */
        int playingColumn() const override;

        void showLaneMenu (int lane, juce::Point<int> screenPosition);
        HoverBubbleManager::Info hoverInfo (juce::Point<int> point);

        /** Ends an LED paint gesture (the steps panel's drag ended). */
        void endPaintGesture() noexcept { paintState = 0; }
        void clearDragState() noexcept { endPaintGesture(); }

        int paintGestureState() const noexcept { return paintState; }
        int paintedLane() const noexcept { return paintLane; }
        int paintedValue() const noexcept { return paintValue; }
        int draggedLane() const noexcept { return reorder.lane; }
        int dropRow() const noexcept { return reorder.target; }
        bool rowDragStarted() const noexcept { return reorder.dragging; }

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void parentHierarchyChanged() override;
        bool hitTest (int x, int y) override;

        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragEnter (const SourceDetails&) override {}
        void itemDragMove (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails&) override {}
        void itemDropped (const SourceDetails&) override {}

    private:
        bool headersShown() const noexcept;
        bool stepEditorOrAspects() const noexcept;
        bool isLaneClickBounce() const;
        void stampLaneClick();
        void toggleFocus (int lane);
        void selectLane (int lane);
        bool pressHeader (const Rows& r, const juce::MouseEvent& event);
        void pressLed (const Rows& r, int row, int step, juce::Rectangle<float> area);
        bool paintLedAt (const Rows& r, juce::Point<int> point);
        void paintLeds (juce::Graphics& g, const Rows& r);
        LedRowLayout reorderLayout (const Rows& r) const;

        LaneHeader header;
        int paintState = 0, paintLane = -1, paintStep = -1, paintValue = 0;
        LedRowReorder reorder;
        juce::Rectangle<float> paintedArea;
        juce::Point<int> lastMouse;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviationLEDsPanel)
    };
}
