#pragma once

#include "Gui/Controls/FittedText.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Steps/StepGridChild.h"

#include <cstdint>

namespace Gui
{
    /** The value-bar editor of the one deviation lane the view shows: the current chord lane in
        the chord view, the current rhythm voice's current lane in the rhythm view, else the
        focused melodic or automation lane. Each step's value (0..100) is a bar cap; the lane's
        threshold a dashed line. The mouse draws values (shift holds the last one in the melodic
        view), the right button opens the lane menu, hovering explains steps and the threshold.
        It never stores the shown lane: every call reads the view state, so a view switch
        between a press and its drag writes to the lane shown then. Placed and shown by the
        steps panel; draws through its one geometry. Message thread. */
    class DeviationEditor : public StepGridChild
    {
    public:
        DeviationEditor (SelkorEngine& owner, StepsPanel& host);
        ~DeviationEditor() override;

        enum class Kind { melodic, rhythm, chord };

        /** The view state as read now, every index clamped (chord lane 0..5, rhythm lane 0..3,
            voice 0..20); rawRhythmLane keeps the stored rhythm lane for the shown-lane test. */
        struct ShownView
        {
            Kind kind = Kind::melodic;
            bool deviationShown = false;
            int chordLane = 0, rhythmLane = 0, rawRhythmLane = 0, voice = 0, focusLane = -1;
        };
        ShownView shownView() const noexcept;

        bool hasShownLane() const noexcept;

        /** The shown step playing now, -1 when none plays or nothing is shown. */
        int playingStep() const noexcept;
        int playingColumn() const override;

        int stepValue (int step) const;
        void setStepValue (int step, int value);
        int thresholdValue() const;
        juce::String thresholdParameterId() const;
        float thresholdY() const noexcept;
        juce::Colour barColour (int step) const;
        juce::String barLabel (int step) const;
        juce::String laneTitle() const;
        juce::Rectangle<int> thresholdLabelArea() const;

        /** The step (offset added in the rhythm view) and the value 0..100 under a point. */
        bool stepAndValueAt (juce::Point<float> point, int& step, int& value) const;

        /** Which of a melodic lane's stored values a shown step reads in the current pass. */
        struct DeviationStep
        {
            int lane = -1, phraseStart = 0, phraseLength = 0;
            std::int64_t absoluteStep = 0;
            int entry = 0;
        };
        DeviationStep melodicDeviationStep (int step) const;

        /** The arithmetic of that entry: period P (at least 1), pass h, step s (shown step plus
            phrase start), iterations and repeats (1..16), the 4-bit impact mask and the
            rotation in per cent of the period. Without settings the entry is s mod 2048. */
        struct TableInputs
        {
            bool hasSettings = true;
            int period = 1, iterations = 1, repeats = 1, impactMask = 15;
            float rotationPercent = 0.0f;
            std::int64_t pass = 0;
            int step = 0;
        };
        static int deviationTableEntry (const TableInputs& in) noexcept;

        /** A rhythm lane's undo label: its capitalised name, "lane <n>" for an index above 3. */
        static juce::String rhythmLaneLabel (int lane);

        HoverBubbleManager::Info hoverInfo (juce::Point<int> point);

        /** The value the last press or unshifted drag wrote; what a shift-drag writes on. */
        int lastValue() const noexcept { return lastWritten; }

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void parentHierarchyChanged() override;

    private:
        /** The lane's length L, its first drawn step and the step width after the rhythm zoom. */
        struct LaneSpan
        {
            int length = 0, offset = 0;
            float stepWidth = 0.0f;
        };
        LaneSpan laneSpan (const ShownView& view) const noexcept;

        bool usable() const noexcept { return geometry != nullptr && geometry->valid; }
        float x0() const noexcept { return geometry->stepsLeft() - (float) getX(); }
        float barAreaHeight() const noexcept { return (float) std::max (1, getHeight() - 8); }
        void showLaneMenu (juce::Point<int> screenPosition);
        void paintBar (juce::Graphics& g, int k, float stepWidth, float line, int laneStep);

        int lastWritten = 0;
        selkor::AbbreviationCache textCache;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviationEditor)
    };
}
