// The bond membership in the saved state: what a save records of the bond this instance is in,
// and how a restore re-enters that bond.

#include "SelkorEngine.h"

#include "Utility/SystemClock.h"

namespace
{
    namespace ids = selkor::ids;

    /** The saved id comes from a project or settings file: only a 36-character dashed
        hexadecimal text that is not all zero names a bond (and so its files). */
    juce::Uuid savedBondGroupId (const juce::String& text)
    {
        if (text.length() != 36)
            return juce::Uuid::null();

        for (int i = 0; i < 36; ++i)
        {
            const auto c = text[i];
            const auto dash = i == 8 || i == 13 || i == 18 || i == 23;

            if (dash ? c != '-' : juce::CharacterFunctions::getHexDigitValue (c) < 0)
                return juce::Uuid::null();
        }

        return juce::Uuid (text);
    }
}

void SelkorEngine::writeBrainMembership (juce::ValueTree& state)
{
    auto local = state.getChildWithName (ids::unifiedLocal);

    if (! local.isValid())
        return;

    auto* sync = bondState.brainSyncService.get();

    if (auto* bus = sync != nullptr ? sync->bus() : nullptr)
    {
        local.setProperty (ids::groupId, bus->getGroupId().toDashedString(), nullptr);
        local.setProperty (ids::lastSeenRevision, (juce::int64) sync->getLastRevision(), nullptr);
        local.setProperty (ids::groupName, bus->readGroupName(), nullptr);
        return;
    }

    // A state saved while a re-entry waits still names the bond; otherwise saving a membership
    // back would rejoin a bond this instance is not in on the next load.
    if (sync != nullptr && sync->isRejoinWaiting())
        return;

    for (const auto& property : { ids::groupId, ids::lastSeenRevision, ids::groupName })
        local.removeProperty (property, nullptr);
}

void SelkorEngine::restoreBrainMembership()
{
    const auto local = parameters.state.getChildWithName (ids::unifiedLocal);

    if (! local.isValid())
        return;

    const auto savedId = local[ids::groupId].toString();
    const auto id = savedBondGroupId (savedId);

    if (id.isNull())
        return;

    if (const auto* bus = bondBus(); bus != nullptr && bus->getGroupId() == id)
        return;   // already in it

    auto& sync = brainSync();
    const auto revision = (std::uint64_t) juce::jmax<juce::int64> (0, (juce::int64) local.getProperty (ids::lastSeenRevision, 0));

    sync.onRejoined = [this] { afterBondRejoined(); };
    const auto status = sync.rejoin (id, local[ids::groupName].toString(), bondTier(), bondDisplayLabel(), revision);

    if (status == 0)
        afterBondRejoined();
    else if (status != 6 || ! sync.isRejoinWaiting())
        logMessage ("SelkorEngine: could not rejoin brain group %s (status %d)", savedId.toRawUTF8(), status);
}

void SelkorEngine::afterBondRejoined()
{
    setBondEmit (getBondEmit());
    const auto primary = getPrimary();
    const auto claim = getUnifiedLocalTree (true).getProperty (ids::primaryClaim, 0);
    setPrimaryClaim (primary, (std::uint64_t) juce::jmax<juce::int64> (0, (juce::int64) claim));

    const auto* bus = bondBus();
    const auto now = bus != nullptr && bus->clock != nullptr ? bus->clock() : selkor::SystemClock::currentTimeMillis();
    noteBondReentryWithoutFlag (primary ? 0 : now);

    bondState.bondTrackNameWritten = false;
    publishBondTrackName();
    writeBondMembershipToState();
}
