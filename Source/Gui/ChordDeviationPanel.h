#pragma once

#include "Gui/HoverBubbleManager.h"
#include "Gui/LabelAbbreviation.h"
#include "Gui/FittedText.h"
#include "Gui/PanelDrawing.h"
#include "Gui/StepGridChild.h"

#include <array>
#include <memory>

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

        /** The rows' measures in the panel's own pixels; counts 0 without a usable geometry. */
        struct RowLayout
        {
            float top = 0.0f, rowHeight = 0.0f, x0 = 0.0f, cellsX = 0.0f, button = 0.0f, half = 0.0f;
            int stepCount = 0, rows = 0, firstStep = 0, stepsOnPage = 0;
            float stepWidth = 0.0f;

            float cellX (int step) const noexcept { return cellsX + (float) (step - firstStep) * stepWidth; }
        };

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

        void showLaneMenu (int lane, juce::Point<int> screenPosition);
        HoverBubbleManager::Info hoverInfo (juce::Point<int> position);

        /** The die's face 1..6 and colour for a lane seed. */
        static int dieFace (std::int64_t seed) noexcept;
        static juce::Colour dieColour (std::int64_t seed) noexcept;

        /** The reorder gesture, for the tests. */
        int draggedLane() const noexcept { return dragLane; }
        int dragTargetRow() const noexcept { return dragTarget; }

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

        std::array<std::unique_ptr<juce::Drawable>, 6> dieFaces;
        std::unique_ptr<juce::Drawable> mutateIcon;
        selkor::AbbreviationCache abbreviations;
        HitZoneMap labelZones;
        int dragLane = -1, dragTarget = -1;
        bool dragging = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDeviationPanel)
    };
}
