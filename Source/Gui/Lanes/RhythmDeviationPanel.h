#pragma once

#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Lanes/LedRowPainting.h"
#include "Gui/Steps/StepGridChild.h"

namespace Gui
{
    /** The rhythm aspect rows: one LED row per visible deviation lane (trigger, accent, ratchet,
        humanize) of the current rhythm voice under the rhythm grid, each a die (regenerate), a
        mutate button, the label and one LED per shown step: lit where the voice's step has the
        lane's value, dimmer where the lane does not fire this pass or the step is outside the
        lane's impact. A press on a cell toggles the step and dragging on paints the same value
        along the pressed lane (a drag of the steps panel, which this panel receives as a drop
        target); labels reorder, select or fold the deviation display. Keeps no musical data.
        Placed and shown by the steps panel; draws through its one geometry. Message thread. */
    class RhythmDeviationPanel : public StepGridChild,
                                 public juce::DragAndDropTarget
    {
    public:
        RhythmDeviationPanel (SelkorEngine& owner, StepsPanel& host);
        ~RhythmDeviationPanel() override;

        /** A row's lane and the shown step under a point; step -1 for the row's header part. */
        struct Hit
        {
            int lane = -1, row = -1, step = -1;
        };

        static constexpr int paintingKind = 6;

        LedRowLayout rowLayout() const;
        int laneAtRow (int row) const;
        Hit hitAt (juce::Point<float> position) const;

        /** The shown step the rhythm lanes play now; -1 while stopped or without a usable geometry. */
        int playingStep() const noexcept;
        /** Washed only while the pattern has a voice. */
        int playingColumn() const override;

        /** The phrase step the engine evaluates for shown step i. */
        int phraseStepAt (int step) const noexcept;

        void showLaneMenu (int voice, int lane, juce::Point<int> screenPosition);
        HoverBubbleManager::Info hoverInfo (juce::Point<int> position);

        /** Ends a step-paint stroke (the steps panel's drag ended). */
        void endPaintGesture() noexcept;
        void clearDragState() noexcept { endPaintGesture(); }

        int paintGestureKind() const noexcept { return paintKind; }
        int paintedLane() const noexcept { return paintLane; }
        int paintedValue() const noexcept { return paintValue; }

        static juce::String laneTitle (int lane);
        static juce::Colour laneColour (int lane);

        void paint (juce::Graphics& g) override;
        void resized() override;
        void lookAndFeelChanged() override;
        void parentHierarchyChanged() override;
        bool hitTest (int x, int y) override;
        void modifierKeysChanged (const juce::ModifierKeys&) override {}
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragEnter (const SourceDetails&) override {}
        void itemDragMove (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails&) override {}
        void itemDropped (const SourceDetails&) override {}

    private:
        bool usable (const LedRowLayout& layout) const noexcept;
        int currentVoice() const noexcept;
        int currentLane() const noexcept;
        void selectLane (int lane);
        void writeStep (int voice, int lane, int step, int value);
        void paintRow (juce::Graphics& g, const LedRowLayout& layout, int row, int voice, int playing, bool band);

        LedRowPainter painter;
        LedRowReorder reorder;
        int paintKind = 0, paintLane = -1, paintValue = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RhythmDeviationPanel)
    };
}
