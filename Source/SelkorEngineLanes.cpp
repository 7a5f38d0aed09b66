#include "SelkorEngine.h"

// The fixed lanes' records (0..10) are the melodic sequencer's; until it holds them only the
// automation lanes have records, and a lane without one reads as missing (its deviation gives 0).

const LaneSettingsRecord* SelkorEngine::getLaneSettings (int lane) const noexcept
{
    if (lane < firstAutomationLane || lane > lastAutomationLane)
        return nullptr;

    return &automationLanes.settings[(size_t) (lane - firstAutomationLane)];
}

const LaneStateRecord* SelkorEngine::getLaneState (int lane) const noexcept
{
    if (lane < firstAutomationLane || lane > lastAutomationLane)
        return nullptr;

    return &automationLanes.states[(size_t) (lane - firstAutomationLane)];
}

int SelkorEngine::getLaneStepValue (int step, int lane, bool) const noexcept
{
    if (step < 0 || step > 127 || lane < 0 || lane >= LaneDefinitions::numLanes)
        return 0;

    if (automationLanes.automationLaneFollowsSequencer (lane))
        return automationLanes.lanes[(size_t) (lane - firstAutomationLane)].stepNumbers[(size_t) step].get();

    // The melodic pattern's step table is not mirrored yet: every melodic lane step reads 0.
    return 0;
}
