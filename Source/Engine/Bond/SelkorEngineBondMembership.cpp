#include "SelkorEngine.h"

// Joining and leaving a bond. The membership fields in "unifiedLocal" are written whatever the
// bond answered, so the saved state never names a group this instance did not join.

namespace
{
    /** The role this instance joins a bond with: 1, or 2 for a standalone program that carries
        no bond hint. */
    int bondJoinRole (bool standalone, bool hinted)
    {
        return standalone && ! hinted ? 2 : 1;
    }
}

int SelkorEngine::joinBond (const juce::String& groupName)
{
    auto& sync = brainSync();
    const auto hinted = getLaunchOptions().hasBondHint();
    const auto role = bondJoinRole (isStandalone(), hinted);
    const auto label = bondDisplayLabel();

    auto* member = new juce::DynamicObject();
    member->setProperty ("label", label);
    member->setProperty ("role", role);

    return finishBondJoin (sync.joinGroup (groupName, role, label, juce::var (member)), role, hinted, true);
}

int SelkorEngine::joinBondGroup (const juce::String& group)
{
    auto& sync = brainSync();
    const auto hinted = getLaunchOptions().hasBondHint();
    const auto role = bondJoinRole (isStandalone(), hinted);
    return finishBondJoin (sync.joinFoundGroup (group, role, bondDisplayLabel()), role, hinted, false);
}

int SelkorEngine::finishBondJoin (int result, int role, bool hinted, bool claimPrimary)
{
    if (result == 0)
    {
        // A standalone program joins to listen unless it was asked to take part.
        setBondEmit (isStandalone() && ! hinted ? 0 : (std::uint64_t) currentEmitChoice(), role);
        setPrimaryClaim (claimPrimary, claimPrimary);
        refreshBondSurface();
    }

    writeBondMembershipToState();
    return result;
}

void SelkorEngine::leaveBond()
{
    if (bondState.brainSyncService != nullptr)
    {
        bondState.brainSyncService->leave();
        bondState.brainSyncService->rearm();
    }

    writeBondMembershipToState();
}

void SelkorEngine::writeBondMembershipToState()
{
    getUnifiedLocalTree (true);
    auto state = parameters.state;
    writeBrainMembership (state);
    refreshBondTransport();
}
