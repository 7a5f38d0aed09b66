// The saved state's bond membership for an instance that is never bonded: what saving and
// restoring need of it, and nothing more.

#include "SelkorEngine.h"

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

