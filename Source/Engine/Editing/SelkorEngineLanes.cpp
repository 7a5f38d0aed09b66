/*
 * Finds the settings, state and step values behind a lane number and runs the commands that fill
 * the automation lanes. Fixed lanes and automation lanes live in different storage, and the lookup
 * methods hide that split behind one numbering. Step reads and writes branch on whether
 * followingAutomationLane returns a record: if so the lane's own step numbers are used, otherwise
 * the melodic pattern or anti-pattern. Writes go into the value tree through the undo manager, and
 * the generating commands open their undo transaction before the first write.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/LaneValueLists.h"
#include "Utility/ThreadRandom.h"

namespace ids = selkor::ids;

namespace
{
    bool isAssigned (const AutomationLaneRecord& record) noexcept
    {
        return record.numbers[AutomationLaneRecord::typeNumber].get().get() != 0;
    }

    /** The preferred lane when it is an assigned automation lane, else the lowest assigned one,
        else -1. */
    int lanesPreferredOrLowestAssigned (const SelkorEngine& engine, int preferred) noexcept
    {
        // The preferred number may lie outside the automation lanes, so the record is tested for
        // null here. The loop below stays inside the valid range and dereferences directly.
        if (const auto* record = engine.getAutomationLane (preferred); record != nullptr && isAssigned (*record))
            return preferred;

        for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
            if (isAssigned (*engine.getAutomationLane (lane)))
                return lane;

        return -1;
    }
}

// The fixed lanes' records (0..10) are the melodic sequencer's, the automation lanes' (11..42)
// the automation lane block's.

LaneSettingsRecord* SelkorEngine::laneSettingsRecord (int lane) noexcept
{
    if (lane >= 0 && lane < LaneDefinitions::numFixedLanes)
        return &melodicSequencer.laneParameters[(size_t) lane];

    // Automation records start at index 0 of their own block, so lane 11 maps to entry 0 and lane
    // 42 to entry 31.
    if (lane >= firstAutomationLane && lane <= lastAutomationLane)
        return &automationLanes.settings[(size_t) (lane - firstAutomationLane)];

    return nullptr;
}

// Uses the same mapping as laneSettingsRecord, so a lane number has either both records or
// neither. Callers must handle null for a number outside the two ranges.
LaneStateRecord* SelkorEngine::laneStateRecord (int lane) noexcept
{
    if (lane >= 0 && lane < LaneDefinitions::numFixedLanes)
        return &melodicSequencer.laneSteps[(size_t) lane];

    if (lane >= firstAutomationLane && lane <= lastAutomationLane)
        return &automationLanes.states[(size_t) (lane - firstAutomationLane)];

    return nullptr;
}

const LaneSettingsRecord* SelkorEngine::getLaneSettings (int lane) const noexcept
{
    // The cast lets both overloads share one lookup. The lookup changes nothing, and the result
    // goes out as a pointer to const.
    return const_cast<SelkorEngine*> (this)->laneSettingsRecord (lane);
}

const LaneStateRecord* SelkorEngine::getLaneState (int lane) const noexcept
{
    return const_cast<SelkorEngine*> (this)->laneStateRecord (lane);
}

int SelkorEngine::getLaneStepValue (int step, int lane, bool antiPattern) const noexcept
{
    if (step < 0 || step >= Sequencer::maxSteps || lane < 0 || lane >= LaneDefinitions::numLanes)
        return 0;

    // A lane with a following record has a single set of step numbers, so antiPattern makes no
    // difference to it.
    if (const auto* followed = followingAutomationLane (lane))
        return followed->stepNumbers[(size_t) step].get();

    const auto& steps = antiPattern ? melodicSequencer.antiSteps : melodicSequencer.patternSteps;
    return steps[(size_t) step].values[(size_t) lane].get();
}

void SelkorEngine::setLaneStepValue (int step, int lane, int value, bool antiPattern)
{
    if (step < 0 || step >= Sequencer::maxSteps || lane < 0 || lane >= LaneDefinitions::numLanes)
        return;

    if (followingAutomationLane (lane) != nullptr)
    {
        // Held as a reference to the cached slot, so the second validity test further down sees
        // the binding made by rebindLaneStepCache.
        auto& entry = getAutomationLane (lane)->stepNumbers[(size_t) step];

        // The slot has no tree node behind it yet. The lane node is fetched or created and padded
        // with step children until the wanted index exists: writing step 5 to a lane with 2
        // children appends 4. The cache is then rebound with the old and new child counts.
        if (! entry.getValueTree().isValid())
        {
            const juce::String name (LaneDefinitions::names()[(size_t) lane]);
            auto root = parameters.state;
            auto node = getOrCreateAutomationLane (root, name, &undoManager);
            const auto oldCount = node.getNumChildren();

            while (node.isValid() && node.getNumChildren() <= step)
                node.appendChild (juce::ValueTree (ids::step), &undoManager);

            rebindLaneStepCache (name, oldCount, node.getNumChildren());
        }

        if (! entry.getValueTree().isValid())
            return;

        // 0 is the stored default: it is kept by removing the value.
        if (value == 0)
            entry.getValueTree().removeProperty (ids::gate, &undoManager);
        else
            entry.setValue (value, &undoManager);

        return;
    }

    auto& steps = antiPattern ? melodicSequencer.antiSteps : melodicSequencer.patternSteps;
    auto& entry = steps[(size_t) step].values[(size_t) lane];

    // Pattern steps are not created on demand as above: a slot without a tree node drops the
    // value.
    if (entry.getValueTree().isValid())
        entry.setValue (value, &undoManager);
}

//==============================================================================
void SelkorEngine::beginLaneCommand (const juce::String& actionId)
{
    // A knob gesture's writes belong to the gesture's own transaction.
    if (messageThread.knobGestureCount == 0)
        undoManager.beginAction (actionId, {});
}

// Gives each assigned lane fresh random values from 0 up to, but not including, 100, over that
// lane's own length. Unassigned lanes keep their contents.
void SelkorEngine::generateAutomationLanes()
{
    // Opened ahead of the loop so that the writes to the various lanes belong to one transaction.
    beginLaneCommand ("automation-generate");
    auto root = parameters.state;

    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
    {
        if (! isAssigned (*getAutomationLane (lane)))
            continue;

        const juce::String name (LaneDefinitions::names()[(size_t) lane]);
        const auto length = automationLanes.automationLaneLength (lane);

        for (int step = 0; step < length; ++step)
            writeLaneStepValue (root, name, step, selkor::threadRandom().nextFloat() * 100.0f, &undoManager);
    }
}

int SelkorEngine::generateAutomationGates()
{
    beginLaneCommand ("automation-generate-gates");
    auto root = parameters.state;
    int reseeded = 0;

    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
    {
        if (! isAssigned (*getAutomationLane (lane)))
            continue;

        constexpr juce::int64 freshSeed = 0;
        seedAutomationLane (lanes, root, LaneDefinitions::names()[(size_t) lane], freshSeed, &undoManager, false);
        ++reseeded;
    }

    // Done once after the loop instead of per lane, and skipped when no lane was reseeded.
    if (reseeded > 0)
        connectValues();

    return reseeded;
}

// Differs from focusedAutomationLane only in which cached lane number is preferred. Both return -1
// when no lane is assigned, so check the result before indexing with it.
int SelkorEngine::shownAssignedAutomationLane() const noexcept
{
    return lanesPreferredOrLowestAssigned (*this, crossThread.cachedValues.shownAutomationLane.get().get());
}

int SelkorEngine::focusedAutomationLane() const noexcept
{
    return lanesPreferredOrLowestAssigned (*this, crossThread.cachedValues.focusLane.get().get());
}

int SelkorEngine::assignedAutomationLaneCount() const noexcept
{
    int count = 0;

    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
        if (isAssigned (*getAutomationLane (lane)))
            ++count;

    return count;
}
