// The saved state's bond membership and pattern storage for an instance that is never bonded
// and keeps no pattern files: what saving and restoring need of them, and nothing more.

#include "SelkorEngine.h"
#include "Service/LaneSubtrees.h"

void SelkorEngine::writeBrainMembership (juce::ValueTree& state)
{
    // Never bonded: a membership the state carries names a bond this instance is not in, and
    // saving it back would rejoin that bond on the next load.
    auto local = state.getChildWithName (selkor::ids::unifiedLocal);

    if (! local.isValid())
        return;

    for (const auto& property : { selkor::ids::groupId, selkor::ids::lastSeenRevision, selkor::ids::groupName })
        local.removeProperty (property, nullptr);
}

void SelkorEngine::restoreBrainMembership() {}

juce::String SelkorEngine::storePattern (int side)
{
    return getMelodicPatternSide (parameters.state, side == 2)[selkor::ids::name].toString();
}

