/*
 * Turns the engine's automation lanes into chips: which lanes get one, what each is called, and
 * when the row has changed. The shown sequencer's clock picks the lanes, and the value 127 for it
 * means that there are none to list or assign. The model built at the end holds lambdas that ask
 * the engine again on each call, so nothing is cached here and the engine must outlive the model.
 */
#include "Gui/AutomationChips.h"

#include "Gui/LaneColours.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"

namespace Gui
{
    namespace
    {
        constexpr int automationChipsNoClock = 127;
    }

    juce::Array<int> automationChipLanes (const SelkorEngine& engine)
    {
        juce::Array<int> lanes;
        const auto clock = engine.shownSequencerClock();

        if (clock == automationChipsNoClock)
            return lanes;

        for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
            if (engine.automationLanes.automationLaneClockRaw (lane) == clock)
                lanes.add (lane);

        return lanes;
    }

    juce::String automationLaneLabel (const SelkorEngine& engine, int lane)
    {
        if (const auto* record = engine.getAutomationLane (lane); record != nullptr)
            if (const auto name = record->texts[(size_t) AutomationLaneRecord::nameText].get(); name.isNotEmpty())
                return name;

        // Lane numbers start at 11 and the shown numbers at 1, so lane 13 without a name reads
        // "Auto 3".
        return "Auto " + juce::String (lane - firstAutomationLane + 1);
    }

    bool hasFreeAutomationLane (const SelkorEngine& engine)
    {
        return engine.shownSequencerClock() != automationChipsNoClock
               && engine.automationLanes.countUnclockedAutomationLanes() > 0;
    }

    bool isAutomationLaneSetUp (const SelkorEngine& engine, int lane)
    {
        const auto* record = engine.getAutomationLane (lane);
        if (record == nullptr)
            return false;

        const auto type = loadCached (record->numbers[(size_t) AutomationLaneRecord::typeNumber]);
        const auto number = loadCached (record->numbers[(size_t) AutomationLaneRecord::destinationNumber]);
        // Type 0 is not set up whatever else the lane holds. Types 4 to 7 need no destination
        // number, and the others need one of 0 or more: type 5 with number -1 passes, type 2 with
        // -1 does not.
        return type != 0 && ((type >= 4 && type <= 7) || number >= 0);
    }

    juce::String automationAssignChipLabel (const SelkorEngine& engine, juce::StringArray& lines)
    {
        if (engine.shownSequencerClock() == automationChipsNoClock)
            return {};

        const auto free = engine.automationLanes.countUnclockedAutomationLanes();
        lines.add (free > 0 ? juce::String (free) + " left" : juce::String ("none left"));
        return "Assign a free automation lane";
    }

    juce::String automationChipDescription (const SelkorEngine& engine, int lane, juce::StringArray& lines)
    {
        if (lane < firstAutomationLane || lane > lastAutomationLane)
            return {};

        const auto n = juce::String (lane - firstAutomationLane + 1);
        const auto label = automationLaneLabel (engine, lane);
        // Found by comparing texts, so a lane whose own name equals its default label also counts
        // as unnamed. For a named lane the number goes into the lines, as the title then no longer
        // shows it.
        const auto unnamed = label == "Auto " + n;

        if (! unnamed)
            lines.add ("automation " + n);
        if (lane == loadCached (engine.cachedValues().shownAutomationLane))
            lines.add ("shown");
        if (! isAutomationLaneSetUp (engine, lane))
            lines.add ("not set up yet");

        return (unnamed ? "Automation " + n : label) + "\ncontext menu: disconnect";
    }

    ChipStrip::Model makeAutomationChipModel (SelkorEngine& engine, AutomationChipCallbacks callbacks)
    {
        ChipStrip::Model model;
        model.chipIds = [&engine] { return automationChipLanes (engine); };
        model.chipLabel = [&engine] (int lane) { return automationLaneLabel (engine, lane); };
        model.isChipSelected = [&engine] (int lane) { return lane == loadCached (engine.cachedValues().shownAutomationLane); };
        model.chipColour = [] (int lane) { return selkor::laneChipColour (lane); };
        // The callbacks are captured by value, so the caller's struct may go away after this call.
        model.onChipClicked = [callbacks] (int lane)
        {
            if (callbacks.showLane != nullptr)
                callbacks.showLane (lane);
        };
        model.stateSignature = [&engine]
        {
            // Joins what the row depends on: the clock, the shown lane, the count of free lanes,
            // and each chip's number and label. A rename or a lane moving to another clock
            // therefore gives a different text.
            auto text = juce::String (engine.shownSequencerClock()) + "/"
                        + juce::String (loadCached (engine.cachedValues().shownAutomationLane)) + "/"
                        + juce::String (engine.automationLanes.countUnclockedAutomationLanes());

            for (const auto lane : automationChipLanes (engine))
                text << ":" << lane << automationLaneLabel (engine, lane);

            return text;
        };
        model.onStateChanged = callbacks.lanesChanged;
        return model;
    }
}
