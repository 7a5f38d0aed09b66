#pragma once

#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Lanes/LedRowPainting.h"
#include "Gui/Steps/StepGridChild.h"

namespace Gui
{
    /** The chord aspect rows: one LED row per visible chord deviation lane under the chord
        grid, each a die (regenerate), a mutate button, the lane's label and one LED per shown
        step: lit where the step carries the lane's flag, dimmed where the lane does not fire
        this pass. Rows are selected, toggled step by step, reordered by dragging their label,
        hidden from the lane menu and explained by hover bubbles. Keeps no musical data: paint
        reads the engine, every change is an engine command. Placed and shown by the steps
        panel; draws through its one geometry. Message thread. */
    class ChordDeviationPanel : public StepGridChild
    {
    public:
        ChordDeviationPanel (SelkorEngine& owner, StepsPanel& host);
        ~ChordDeviationPanel() override;

        using RowLayout = LedRowLayout;

        enum class Part { none, die, mutate, label, cell };

        struct Hit
        {
            int lane = -1, row = -1;
            Part part = Part::none;
            int step = -1;
        };

        RowLayout rowLayout() const;
        int laneAtRow (int row) const;
        Hit hitAt (juce::Point<float> position) const;

        /** The chord step playing now, -1 while stopped or without steps. */
        int playingStep() const noexcept;
        int playingColumn() const override;

        void showLaneMenu (int lane, juce::Point<int> screenPosition);
        HoverBubbleManager::Info hoverInfo (juce::Point<int> position);

        /** The reorder gesture, for the tests. */
        int draggedLane() const noexcept { return reorder.lane; }
        int dragTargetRow() const noexcept { return reorder.target; }

        void paint (juce::Graphics& g) override;
        void resized() override;
        void lookAndFeelChanged() override;
        void parentHierarchyChanged() override;
        void mouseMove (const juce::MouseEvent& event) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        std::int64_t laneSeed (int lane) const;
        void selectLane (int lane);
        void paintRow (juce::Graphics& g, const RowLayout& rows, int row, int selectedLane, int playing);

        LedRowPainter painter;
        LedRowReorder reorder;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDeviationPanel)
    };
}
