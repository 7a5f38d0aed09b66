/*
 * Turns snapshots of the bond's member list into a choice of Lead. electLeadAmong ranks a snapshot
 * and changes nothing but byAge; succeedByAge and yieldIfOutranked act on what they read by
 * changing only this instance's own claim, so members settle by each applying the same ordering to
 * itself. periodicBondCheck runs both after trying to secure the slot. shareBondParameters moves
 * values one way or the other: a Lead writes changed pairs to the bus, and any other member reads
 * the shared pair and applies it to its own parameters.
 */
#include "SelkorEngine.h"

#include "SelkorProcessor.h"
#include "Engine/Core/EngineUtilities.h"
#include "Utility/SystemClock.h"

#include <cmath>

namespace ids = selkor::ids;

// Who leads the bond, how the Director flag passes between members, the periodic check that
// settles it, and the Lead's shared transpose, root key and input counters.

namespace
{
    /** Among the eligible members that compete, the highest claim; a strictly higher claim
        replaces, so the lower slot keeps a tie. */
    template <typename Competes>
    const BondMember* bondLeadHighestClaim (const std::vector<BondMember>& members, Competes&& competes)
    {
        // The result points into members, so it is usable only while that vector lives, and it is
        // null when nobody qualifies. Claims of 3, 7 and 7 give the second member.
        const BondMember* best = nullptr;

        for (const auto& member : members)
            if (member.alive && ! member.stale && competes (member) && (best == nullptr || member.claim > best->claim))
                best = &member;

        return best;
    }

    LeadElection bondLeadElectionOf (const BondMember& member, bool standalone, std::uint64_t claim)
    {
        return { true, member.self, standalone, claim, member.trackName, member.displayName };
    }

    /** A joined time of 0 counts as the latest possible. */
    std::uint64_t bondLeadJoinOrder (const BondMember& member) noexcept
    {
        return member.joinedMs == 0 ? std::numeric_limits<std::uint64_t>::max() : member.joinedMs;
    }

    // Prefers the bus's own clock, the same choice afterBondRejoined makes when it stamps a
    // re-entry, so the grace period is measured between readings of one clock.
    std::int64_t bondLeadNowMs (const BrainBus& bus)
    {
        return bus.clock != nullptr ? bus.clock() : selkor::SystemClock::currentTimeMillis();
    }

    int bondLeadRoundedParameter (juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
    {
        const auto* value = parameters.getRawParameterValue (id);
        return value != nullptr ? juce::roundToInt (value->load()) : 0;
    }
}

//==============================================================================
LeadElection SelkorEngine::electLeadAmong (const std::vector<BondMember>& members, bool passOverSelf, bool* byAge)
{
    // Cleared before the first return, so a Lead found by console or flag, or none at all, never
    // reads as chosen by age.
    if (byAge != nullptr)
        *byAge = false;

    // A console on tier 2 wins over a member holding the Director flag, whatever their claims;
    // claims are compared only within each group.
    if (const auto* console = bondLeadHighestClaim (members, [] (const BondMember& m) { return m.console && m.tier == 2; }))
        return bondLeadElectionOf (*console, true, console->claim);

    if (const auto* holder = bondLeadHighestClaim (members, [] (const BondMember& m) { return m.directorFlag; }))
        return bondLeadElectionOf (*holder, holder->tier == 2, holder->claim);

    // A newcomer that has still to prove itself alive keeps the choice by age open.
    for (const auto& member : members)
        if (! member.self && ! member.alive && ! member.stale && ! member.reoccupied)
            return {};

    const BondMember* oldest = nullptr;

    for (const auto& member : members)
    {
        // Passing over self affects only this choice by age: a flag or console status of its own
        // has already been honoured above.
        if (! member.alive || member.stale || (member.self && passOverSelf))
            continue;

        // The earliest join time wins and equal times fall to the lower id text, so members
        // reading the same list agree. With times 0, 900 and 500 the third member wins, since 0
        // sorts last.
        if (oldest == nullptr || bondLeadJoinOrder (member) < bondLeadJoinOrder (*oldest)
            || (bondLeadJoinOrder (member) == bondLeadJoinOrder (*oldest)
                && member.id.toDashedString().compare (oldest->id.toDashedString()) < 0))
            oldest = &member;
    }

    if (oldest == nullptr)
        return {};

    if (byAge != nullptr)
        *byAge = true;

    return bondLeadElectionOf (*oldest, oldest->tier == 2, 0);
}

// Ranks another flag holder against this instance by claim, then join time, then id text. As ids
// differ, two holders comparing the same figures cannot both find themselves outranked, so one
// keeps the flag. Claims 5 against 3 settle it at the first step, whatever the join times.
bool SelkorEngine::bondHolderOutranks (const BondMember& holder, std::uint64_t ownClaim, std::uint64_t ownJoinedMs,
                                       const juce::Uuid& ownId)
{
    if (holder.claim != ownClaim)
        return holder.claim > ownClaim;

    if (holder.joinedMs != ownJoinedMs)
        return holder.joinedMs > ownJoinedMs;

    return holder.id.toDashedString().compare (ownId.toDashedString()) < 0;
}

LeadElection SelkorEngine::electLead() const
{
    const auto* bus = bondBus();

    if (bus == nullptr)
        return {};

    // A time of 0 means no re-entry without the flag is on record. Otherwise this instance stands
    // aside from the choice by age until the grace period has fully passed.
    const auto reentered = bondState.reenteredWithoutFlagMs;
    const auto passOverSelf = reentered != 0 && bondLeadNowMs (*bus) - reentered < bondReentryGraceMs;
    return electLeadAmong (bus->readMembers(), passOverSelf);
}

void SelkorEngine::yieldIfOutranked()
{
    const auto* bus = bondBus();

    if (bus == nullptr || ! getPrimary())
        return;

    const auto members = bus->readMembers();
    std::vector<const BondMember*> holders;
    std::uint64_t ownJoinedMs = 0;

    for (const auto& member : members)
    {
        if (member.self)
            ownJoinedMs = member.joinedMs;

        if (! member.stale && member.directorFlag)
            holders.push_back (&member);
    }

    if (holders.size() < 2)
        return;

    const auto local = parameters.state.getChildWithName (ids::unifiedLocal);
    const auto ownClaim = (std::uint64_t) (juce::int64) local.getProperty (ids::primaryClaim, 0);

    for (const auto* holder : holders)
    {
        if (! holder->self && bondHolderOutranks (*holder, ownClaim, ownJoinedMs, bus->getMemberId()))
        {
            logMessage ("bond: yielding the Lead - another member holds a stronger claim");
            setPrimaryClaim (false, 0);
            return;
        }
    }
}

void SelkorEngine::succeedByAge()
{
    const auto* bus = bondBus();

    if (bus == nullptr || getPrimary())
        return;

    const auto members = bus->readMembers();

    // A flag on any member that is not stale blocks succession, even when that member is not yet
    // alive. electLeadAmong would overlook such a holder, so it cannot replace this check.
    for (const auto& member : members)
        if (! member.stale && member.directorFlag)
            return;

    const auto reentered = bondState.reenteredWithoutFlagMs;
    const auto passOverSelf = reentered != 0 && bondLeadNowMs (*bus) - reentered < bondReentryGraceMs;
    auto byAge = false;
    const auto election = electLeadAmong (members, passOverSelf, &byAge);

    // Without the byAge test, a console elected for being one would take the flag here too. Claim
    // 0 is the lowest there is, so a holder with a higher one outranks this successor in
    // yieldIfOutranked.
    if (election.found && byAge && election.isSelf)
    {
        setPrimaryClaim (true, 0);
        logMessage ("bond: no Director held the flag; succeeded to it by age (tier 3)");
    }
}

// The slot comes first, since publishBondTrackName does nothing without one. Succession comes
// before yielding: two members reading the list at the same moment can both take the flag, and the
// outranked one gives it up in this or a later check. Returns whether a bus exists, not whether a
// slot is held.
bool SelkorEngine::periodicBondCheck()
{
    ensureBondSlot();
    publishBondTrackName();
    succeedByAge();
    yieldIfOutranked();

    auto* bus = bondBus();

    if (bus == nullptr)
        return false;

    const auto console = isStandalone() && getBondRole() == 0;
    bus->setCanDriveHost (processor.canRequestHostTransport());
    bus->setConsole (console);

    if (console)
        stopConsoleClock();

    return true;
}

void SelkorEngine::stopConsoleClock()
{
    // A console plays on the bond's clock only: its own stops as a stop outside a bond would.
    switch (loadCached (crossThread.cachedValues.syncType))
    {
        case 0:
            if (! internalTransport.runRequested.load())
                break;

            if (bondState.bondStarted)
                internalTransport.runRequested.store (false);   // the followed clock keeps playing
            else
                stopOwnClock();

            break;

        case 1:
            // Link's transport is not the console's to stop: it takes up the timeline afresh.
            if (hostTransport.isPlaying())
                hostTransport.requestResync();

            break;

        default:
            break;   // a MIDI clock and others start and stop themselves
    }
}

//==============================================================================
void SelkorEngine::shareBondParameters (BrainBus& bus)
{
    const auto lead = isLead();
    bondState.bondFollowerNotLead.store (! lead);

    if (lead)
    {
        // The write argument is a pointer to a BrainBus member function, so one lambda serves both
        // pairs, each with its own record of what was last written.
        const auto share = [&bus] (BondState::SharedPair& written, std::int32_t first, std::int32_t second, auto write)
        {
            if (written.written && written.first == first && written.second == second)
                return;

            // Remembered only once written: a member without its slot tries again next tick.
            if ((bus.*write) (first, second))
                written = { first, second, true };
        };

        share (bondState.directorInputWritten, audioThread.acceptedNoteOns.load(), audioThread.droppedNoteOns.load(),
               &BrainBus::writeDirectorInput);
        share (bondState.sharedParametersWritten, bondLeadRoundedParameter (parameters, "NOTE:TRANSPOSE"),
               bondLeadRoundedParameter (parameters, "NOTE:ROOTKEY"), &BrainBus::writeSharedParameters);
        return;
    }

    const auto shared = bus.readSharedParameters();

    // A sequence already applied is skipped, so a follower's own edit stands until the page
    // carries a different sequence.
    if (! shared.valid || shared.sequence == bondState.sharedSequenceApplied)
        return;

    bondState.sharedSequenceApplied = shared.sequence;
    applySharedParameterValues (shared.first, shared.second);
}

void SelkorEngine::applySharedParameterValues (int transpose, int rootKey)
{
    auto state = parameters.state;
    const std::pair<const char*, int> values[] { { "NOTE:TRANSPOSE", transpose }, { "NOTE:ROOTKEY", rootKey } };

    for (const auto& [id, pageValue] : values)
    {
        auto node = state.getChildWithProperty (ids::id, juce::String (id));

        if (! node.hasType (ids::PARAM))
            continue;

        // Another process wrote the page: its value is held to the parameter's range before
        // the node, the values cached from it and the snapshot see it. Out of range it would
        // play wrong pitches, and at the ends of the 32-bit range overflow the pitch arithmetic.
        const auto value = heldToDeclaredRange (id, pageValue);

        // The parameter holds its last move even before its node shows it.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id));
        const auto current = [&] { return parameter != nullptr ? juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()))
                                                               : juce::roundToInt ((double) node.getProperty (ids::value, 0.0)); };

        if (current() == value)
            continue;

        // No undo entry: the Lead's move is not this member's edit.
        node.setProperty (ids::value, value, nullptr);

        // Setting the node may already have moved the parameter through its tree listener, so it
        // is read again and set directly only if it still differs.
        if (parameter != nullptr && current() != value)
        {
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
            deliverRecordedParameterChanges();
        }
    }
}

int SelkorEngine::heldToDeclaredRange (const juce::String& id, int value) const noexcept
{
    // Both bounds are rounded before the clamp: with a range of -12 to 12, a page value of 30
    // becomes 12. An id without an entry comes back unchanged.
    const auto range = configuration.rangeMap.find (id);

    if (range == configuration.rangeMap.end())
        return value;

    return juce::jlimit (juce::roundToInt (range->second.first), juce::roundToInt (range->second.second), value);
}

bool SelkorEngine::isBondSharedParameterNode (const juce::ValueTree& node)
{
    return node.hasProperty (ids::id) && selkor::bondSharedParameterIds().contains (node[ids::id].toString());
}

BondPairRecord SelkorEngine::getBondDirectorInput() const
{
    const auto* bus = bondBus();
    return bus != nullptr ? bus->readDirectorInput() : BondPairRecord {};
}

bool SelkorEngine::anyMemberCanDriveHost() const
{
    const auto* bus = bondBus();
    return bus != nullptr && bus->anyMemberCanDriveHost();
}

void SelkorEngine::requestBondTransport (bool play)
{
    auto* bus = bondBus();

    if (bus == nullptr)
        return;

    bus->postRequest (bondRequestKind (play));
    noteBondTransportRequest (play);
}

//==============================================================================
void SelkorEngine::noteLocalBondChange() noexcept
{
    if (bondState.brainSyncService != nullptr)
        bondState.brainSyncService->markDirty();
}

BondTransport SelkorEngine::readBondTransport() const noexcept
{
    // The pointer is loaded once, so the null test and the read use the same bus even if another
    // is stored in between.
    const auto* bus = bondState.transportBus.load();
    return bus != nullptr ? bus->readTransport() : BondTransport {};
}

bool SelkorEngine::bondPublishPending() const
{
    return bondState.brainSyncService != nullptr && bondState.brainSyncService->hasUnpublishedChanges();
}
