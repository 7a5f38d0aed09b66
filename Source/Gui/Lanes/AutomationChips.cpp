/*
 * Supplies the content, polling and context menu of the chip row for automation lanes. The model
 * made at the end binds the free functions above it to the engine, so what a chip shows is read
 * when the row asks. A lane belongs to the row when its clock equals the shown sequencer's clock.
 * A plain click goes straight to the showLane callback, while a context click opens a menu whose
 * result is passed on to the matching callback.
 */
#include "Gui/Lanes/AutomationChips.h"

#include "Gui/Lanes/LaneColours.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"

namespace Gui
{
    namespace
    {
        // Clock value that stands for no shown sequencer; the lane list, the free check and the
        // assign label each test for it.
        constexpr int automationChipsNoClock = 127;
        constexpr int automationChipsShowIcon = 19;
        constexpr int automationChipsBreakIcon = 75;
        // Where the lane record keeps the name of the parameter it sends to.
        constexpr size_t automationChipsParameterNameText = 3;

        bool isShownAutomationLane (const SelkorEngine& engine, int lane)
        {
            return lane == loadCached (engine.cachedValues().shownAutomationLane);
        }
    }

    juce::Array<int> automationChipLanes (const SelkorEngine& engine)
    {
        juce::Array<int> lanes;
        const auto clock = engine.shownSequencerClock();

        // Without this return a lane whose raw clock also reads 127 would match below and get a
        // chip although no sequencer is shown.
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
        {
            // The first text that isn't empty wins, so the fallback below is reached without a
            // record or with both texts empty: lane 11 is then "Auto 1" and lane 42 "Auto 32".
            if (const auto name = record->texts[(size_t) AutomationLaneRecord::nameText].get(); name.isNotEmpty())
                return name;
            if (const auto parameter = record->texts[automationChipsParameterNameText].get(); parameter.isNotEmpty())
                return parameter;
        }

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
        // A number of -1 leaves type 1 not set up, while type 5 counts as set up with the same -1
        // because it needs none.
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
        // Decided by comparing text, so a lane 13 that the user really named "Auto 3" is also
        // treated as unnamed and gets no extra number line.
        const auto unnamed = label == "Auto " + n;

        if (! unnamed)
            lines.add ("automation " + n);
        if (isShownAutomationLane (engine, lane))
            lines.add ("shown");
        if (! isAutomationLaneSetUp (engine, lane))
            lines.add ("not set up yet");

        return (unnamed ? "Automation " + n : label) + "\ncontext menu: disconnect";
    }

    juce::String automationChipSignature (const SelkorEngine& engine)
    {
        // With clock 2, shown lane 12, 30 free lanes, lane 11 set up as "Filter" and lane 12
        // neither set up nor named, the text is "2/12/30:11+Filter:12-Auto 2".
        auto text = juce::String (engine.shownSequencerClock()) + "/"
                    + juce::String (loadCached (engine.cachedValues().shownAutomationLane)) + "/"
                    + juce::String (engine.automationLanes.countUnclockedAutomationLanes());

        for (const auto lane : automationChipLanes (engine))
            text << ":" << lane << (isAutomationLaneSetUp (engine, lane) ? "+" : "-") << automationLaneLabel (engine, lane);

        return text;
    }

    juce::PopupMenu automationChipMenu (const SelkorEngine& engine, int lane)
    {
        juce::PopupMenu menu;

        if (lane < firstAutomationLane || lane > lastAutomationLane)
            return menu;

        const auto label = automationLaneLabel (engine, lane);
        selkor::menu::addItem (menu, automationChipShow, "Show " + label, automationChipsShowIcon,
                               ! isShownAutomationLane (engine, lane));
        menu.addSeparator();
        selkor::menu::addItem (menu, automationChipDisconnect, "Disconnect & clear " + label, automationChipsBreakIcon, true);
        return menu;
    }

    void performAutomationChipMenuItem (int itemId, int lane, const AutomationChipCallbacks& callbacks)
    {
        // The null checks let either callback stay empty; calling an empty std::function would
        // throw.
        if (itemId == automationChipShow && callbacks.showLane != nullptr)
            callbacks.showLane (lane);
        else if (itemId == automationChipDisconnect && callbacks.disconnectLane != nullptr)
            callbacks.disconnectLane (lane);
    }

    void showAutomationChipMenu (const SelkorEngine& engine, int lane, AutomationChipCallbacks callbacks)
    {
        auto menu = automationChipMenu (engine, lane);

        if (menu.getNumItems() == 0)
            return;

        // Read once, so that the tutorial entry and the menu's position refer to the same point
        // even if the mouse moves on.
        const auto mouse = juce::Desktop::getMousePosition();
        addTutorialItemAt (menu, mouse);

        // The result handler owns the callbacks, since it may run after this function has
        // returned.
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 }),
                            selkor::menu::Trigger::contextClick,
                            [lane, callbacks = std::move (callbacks)] (int result)
                            { performAutomationChipMenuItem (result, lane, callbacks); });
    }

    ChipStrip::Model makeAutomationChipModel (SelkorEngine& engine, AutomationChipCallbacks callbacks)
    {
        ChipStrip::Model model;
        // These lambdas hold the engine by reference, so the engine must outlive the model and
        // whatever keeps a copy of it.
        model.chipIds = [&engine] { return automationChipLanes (engine); };
        model.chipLabel = [&engine] (int lane) { return automationLaneLabel (engine, lane); };
        model.isChipSelected = [&engine] (int lane) { return isShownAutomationLane (engine, lane); };
        model.isChipDimmed = [&engine] (int lane) { return ! isAutomationLaneSetUp (engine, lane); };
        model.chipColour = [] (int lane) { return selkor::laneChipColour (lane); };
        model.onChipClicked = [callbacks] (int lane)
        {
            if (callbacks.showLane != nullptr)
                callbacks.showLane (lane);
        };
        model.stateSignature = [&engine] { return automationChipSignature (engine); };
        model.onStateChanged = callbacks.lanesChanged;
        model.onChipContextClick = [&engine, callbacks] (int lane) { showAutomationChipMenu (engine, lane, callbacks); };
        return model;
    }
}
