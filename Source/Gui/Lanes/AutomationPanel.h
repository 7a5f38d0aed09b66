#pragma once

#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Lanes/LaneHeader.h"
#include "Gui/Controls/PanelDrawing.h"
#include "Gui/Steps/StepGridChild.h"

#include <functional>
#include <vector>

namespace Gui
{

    /** The editor of the shown automation lane under the step grid: a value area with beat
        lines, the range limits, the dashed baseline and the step values as a stepped curve
        (runs of equal values drawn as one bar with a knob and a value label), over one row of
        gate LEDs with the lane header in the label column. Values and gates are drawn with the
        mouse; the header's die and mutate icon and a right-click menu re-roll or mutate the
        lane. With no automation lane shown it says so and offers "+ add a lane".

        Drawing, hit tests and hover areas use the steps panel's coordinates (the view's own
        position added to mouse positions, subtracted from areas), so that every column lines
        up with the grid. Keeps no musical data. Message thread. */
    class AutomationPanel : public StepGridChild
    {
    public:
        AutomationPanel (SelkorEngine& owner, StepsPanel& host);
        ~AutomationPanel() override;

        enum class DragMode { none = 0, curve = 1, gateRow = 2 };

        /** The value range of the lane's device definition, as the lane controls hold it. */
        struct DeviceRange
        {
            int valueMin = 0, valueMax = 127, valueOffset = 0;
            const std::vector<AutomationValueLabel>* labels = nullptr;
        };

        /** Where the shown lane lies, in the steps panel's coordinates. */
        struct LaneAreas
        {
            int lane = -1, stepOffset = 0, stepCount = 0, firstStep = 0, stepsOnPage = 0;
            float stepWidth = 0.0f, x0 = 0.0f, rowHeight = 0.0f, top = 0.0f, height = 0.0f;
            float curveTop = 0.0f, curveHeight = 0.0f, gateTop = 0.0f, contentRight = 0.0f;

            /** y of a percentage in the value area. */
            float yOf (float percent) const noexcept { return (100.0f - percent) * curveHeight / 100.0f + curveTop; }
            float stepLeft (int step) const noexcept { return x0 + (float) (step - firstStep) * stepWidth; }
        };

        /** The lane controls the steps panel hands over; null until then. Without them the
            device range is 0..127 with offset 0 and no value labels. */
        AutomationControlsPanel* controls = nullptr;

        juce::TextButton addButton;
        LaneHeader header;
        HitZoneMap labelZones;

        DragMode dragMode = DragMode::none;
        int gatePaintValue = -1;
        float heldFraction = 0.0f;
        juce::ModifierKeys lastMods;

        /** The shown lane's layout; false when there is nothing to edit (no valid geometry, no
            automation lane shown, no steps or no step width). */
        bool laneAreas (LaneAreas& areas) const;

        /** The grid step playing now; -1 when none. */
        int playingStep() const noexcept;
        /** Washed only while a lane is shown. */
        int playingColumn() const override;

        /** At least one automation lane is free (on no clock). */
        bool hasFreeLane() const noexcept;

        /** What the view says while no automation lane is shown: whether a lane is free to
            assign or every one is in use. */
        juce::String emptyStateMessage() const;

        /** Shows and places the add button over the page (in the steps panel's coordinates), or
            hides it. */
        void placeAddButton (bool show, float top, float height, float x0, float width);

        /** Writes the value under the pointer's y into grid step s; see the class comment. */
        void writeCurveValue (int step, float y, int stepOffset, int stepCount, int lane, float curveTop, float curveHeight);

        /** Whether the step's stored gate lives in the second value set: the lane is on no
            sequencer clock and the pattern lane switches the step to the anti-pattern. */
        bool usesSecondBank (int lane, int step, int stepOffset, int stepCount) const noexcept;

        /** The lane's context menu: regenerate, mutate, its paste menu and "Explain this". */
        void showLaneMenu (int lane, juce::Point<int> screenPosition);

        /** The hover bubble at a point in the view's own coordinates. */
        HoverBubbleManager::Info hoverInfo (juce::Point<int> point);

        //==============================================================================
        /** Per grid step: where the lane fires, and the mute and device lanes' flags. */
        struct StepFlags
        {
            bool active = false, muted = false, device = false;
        };

        /** The value a step shows (percent, with whether the baseline stood in) and its device
            value. */
        struct ShownValue
        {
            float percent = 0.0f;
            bool baseline = false;
            int deviceValue = 0;
        };

        StepFlags stepFlags (const LaneAreas& areas, int step) const noexcept;
        ShownValue shownValue (const LaneAreas& areas, int step, bool fires) const noexcept;

        /** The text under a value: the first matching value label, else the device value less
            the offset when the lane has a message type, else empty. */
        juce::String valueText (int deviceValue) const;

        void paint (juce::Graphics& g) override;
        bool hitTest (int x, int y) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void parentHierarchyChanged() override;

    private:
        int shownLane() const noexcept;
        float storedStepValue (int lane, int absoluteStep) const;
        juce::Point<float> toPanel (juce::Point<float> point) const noexcept;
        DeviceRange currentDeviceRange() const;
        void rangeOf (int lane, int& low, int& high) const noexcept;
        float baselineOf (int lane, int low, int high) const noexcept;
        int lanePass (int lane) const noexcept;
        bool firesAt (int lane, int absoluteStep, const LaneAreas& areas) const noexcept;
        int storedGate (int lane, int step, const LaneAreas& areas) const noexcept;
        juce::String defaultLaneName (int lane) const;
        juce::String laneTitle (int lane) const;
        bool followsSequencer (int lane) const noexcept;
        bool splitsOnDevice (int lane) const noexcept;
        juce::Colour segmentColour (int lane, bool device) const;
        void reseed (int lane);
        void paintEmptyState (juce::Graphics& g);
        void paintBaseline (juce::Graphics& g, const LaneAreas& areas, float baseY);
        void paintBars (juce::Graphics& g, const LaneAreas& areas, const std::vector<StepFlags>& flags, float baseY,
                        const DeviceRange& range);
        void paintGateRow (juce::Graphics& g, const LaneAreas& areas, const std::vector<StepFlags>& flags, int playing);

        std::vector<StepFlags> flagsScratch;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationPanel)
    };
}
