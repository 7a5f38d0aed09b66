/*
 * Both ways of joining pass their result to finishBondJoin, and joining, leaving and re-entering a
 * bond all end in writeBondMembershipToState, which brings the joined flag, the saved fields and
 * the transport into line with the bus. ensureBondSlot, run by the periodic check, tries to take a
 * new slot when the old one is lost and then publishes this member's details again.
 */
#include "SelkorEngine.h"

namespace ids = selkor::ids;

// Joining and leaving a bond. The membership fields in "unifiedLocal" are written whatever the
// bond answered, so the saved state never names a group this instance did not join.

int SelkorEngine::joinBond (const juce::String& groupName)
{
    auto& sync = brainSync();
    const auto hinted = getLaunchOptions().hasBondHint();
    const auto role = bondTier();
    const auto label = bondDisplayLabel();

    // Wrapping the raw pointer in juce::var below hands over ownership, since DynamicObject is
    // reference counted.
    auto* member = new juce::DynamicObject();
    member->setProperty ("label", label);
    member->setProperty ("role", role);

    return finishBondJoin (sync.joinGroup (groupName, role, label, juce::var (member)), hinted, true);
}

int SelkorEngine::joinBondGroup (const juce::String& group)
{
    auto& sync = brainSync();
    const auto hinted = getLaunchOptions().hasBondHint();
    return finishBondJoin (sync.joinFoundGroup (group, bondTier(), bondDisplayLabel()), hinted, false);
}

int SelkorEngine::finishBondJoin (int result, bool hinted, bool claimPrimary)
{
    if (result == 0)
    {
        // A standalone program joins to listen unless it was asked to take part.
        setBondEmit (isStandalone() && ! hinted ? 0 : emitMaskForRole (currentEmitChoice()));
        // joinBond asks for the Director flag with claim 1; joinBondGroup enters without it, at
        // claim 0.
        setPrimaryClaim (claimPrimary, claimPrimary ? 1 : 0);
        // Forgetting the last write makes publishBondTrackName send the name to the new slot even
        // if it is unchanged.
        bondState.bondTrackNameWritten = false;
        publishBondTrackName();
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
    updateBondBusFlag();

    // writeBrainMembership gives up when this node is missing, so it is asked for first.
    getUnifiedLocalTree (true);
    auto state = parameters.state;
    writeBrainMembership (state);
    refreshBondTransport();
}

void SelkorEngine::updateBondBusFlag() noexcept
{
    bondState.bondBusJoined.store (bondBus() != nullptr);
}

std::vector<BondMember> SelkorEngine::getBondMembers() const
{
    if (const auto* bus = bondBus())
        return bus->readMembers();

    return {};
}

void SelkorEngine::publishBondTrackName()
{
    auto* bus = bondBus();

    // Without a slot nothing is recorded as written, so the name still goes out once one is held.
    if (bus == nullptr || ! bus->holdsSlot())
        return;

    const auto& name = getTrackName();

    if (bondState.bondTrackNameWritten && bondState.lastBondTrackName == name)
        return;

    bondState.lastBondTrackName = name;
    bondState.bondTrackNameWritten = true;
    bus->setTrackName (name);
}

void SelkorEngine::publishBondFlags()
{
    auto* bus = bondBus();

    if (bus == nullptr)
        return;

    const auto local = parameters.state.getChildWithName (ids::unifiedLocal);
    bus->setPrimaryFlag (local.isValid() && (bool) local.getProperty (ids::primary, false));
    // A negative saved claim is held to 0; cast straight to unsigned, -1 would become the highest
    // claim possible.
    bus->setClaim (local.isValid() ? (std::uint64_t) std::max<juce::int64> (0, (juce::int64) local.getProperty (ids::primaryClaim, 0)) : 0);
}

void SelkorEngine::ensureBondSlot()
{
    auto* bus = bondBus();
    // Refreshed before the early return, so the flag follows the bus even when the slot is intact.
    updateBondBusFlag();

    if (bus == nullptr || bus->holdsSlot())
        return;

    const auto result = bus->reclaimSlot (bondTier(), bondDisplayLabel());

    if (result == 0)
    {
        logMessage ("bond: lost our slot and took a new one - the message thread must have stalled past the stale threshold");
        setBondEmit (getBondEmit());
        publishBondFlags();
        bondState.bondTrackNameWritten = false;
        publishBondTrackName();
        refreshBondTransport();
    }
    else if (result == 7)
    {
        // The page stays mapped without a slot; the next check tries again.
        logMessage ("bond: evicted and the bond is full - this instance is no longer a member");
    }
}
