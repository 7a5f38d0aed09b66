#include "SelkorEngine.h"

#include "SelkorProcessor.h"
#include "Service/Patterns/LaneSubtrees.h"

namespace ids = selkor::ids;

// What a member casts, who directs the bond, and starting or joining one. The cast and the
// Director flag live in the state's "unifiedLocal" node; the members come from the bond's bus.

namespace
{
    constexpr std::uint64_t bondCastFieldMask = 0xFFFFull;
    constexpr std::uint64_t bondCastAllBits = 0xFFFFFFFFFFFFull;

    /** The role bit of channel field 0 chord, 1 melodic, 2 rhythm. */
    constexpr int bondCastRoleBitOfField (int field) noexcept { return 1 << field; }

    /** Eligible members compete by claim; a strictly higher claim replaces, so the lower slot
        keeps a tie. */
    const BondMember* bondCastHighestClaim (const std::vector<BondMember>& members,
                                            const std::function<bool (const BondMember&)>& competes)
    {
        const BondMember* best = nullptr;

        for (const auto& member : members)
            if (member.alive && ! member.stale && competes (member) && (best == nullptr || member.claim > best->claim))
                best = &member;

        return best;
    }

    LeadElection bondCastElectionOf (const BondMember& member, bool standalone, std::uint64_t claim)
    {
        return { true, member.self, standalone, claim, member.trackName, member.displayName };
    }
}

bool SelkorEngine::isBonded() const
{
    return bondBus() != nullptr;
}

BrainBus* SelkorEngine::bondBus() const
{
    return bondState.brainSyncService != nullptr ? bondState.brainSyncService->bus() : nullptr;
}

bool SelkorEngine::isLead() const
{
    if (isBonded())
        if (const auto election = electLead(); election.found)
            return election.isSelf;

    const auto local = parameters.state.getChildWithName (ids::unifiedLocal);
    return local.isValid() && (bool) local.getProperty (ids::primary, false);
}

int SelkorEngine::getBondRole() const
{
    const auto local = parameters.state.getChildWithName (ids::unifiedLocal);
    return local.isValid() ? juce::jlimit (0, 7, (int) local.getProperty (ids::role, 0)) : 0;
}

std::uint64_t SelkorEngine::getBondEmit() const
{
    if (! isBonded())
        return allBondParts;

    const auto local = parameters.state.getChildWithName (ids::unifiedLocal);

    if (! local.isValid())
        return 0;

    if (local.hasProperty (ids::emit))
        return (std::uint64_t) (juce::int64) local.getProperty (ids::emit) & bondCastAllBits;

    return emitMaskForRole (getBondRole());
}

std::uint64_t SelkorEngine::emitMaskForRole (int roleBits) noexcept
{
    std::uint64_t mask = 0;

    for (int field = 0; field < 3; ++field)
        if ((roleBits & bondCastRoleBitOfField (field)) != 0)
            mask |= bondCastFieldMask << (16 * field);

    return mask;
}

int SelkorEngine::roleForEmitMask (std::uint64_t emitMask) noexcept
{
    int role = 0;

    for (int field = 0; field < 3; ++field)
        if (((emitMask >> (16 * field)) & bondCastFieldMask) != 0)
            role |= bondCastRoleBitOfField (field);

    return role;
}

void SelkorEngine::setBondEmit (std::uint64_t emitMask)
{
    const auto mask = emitMask & bondCastAllBits;
    const auto role = roleForEmitMask (mask);
    auto local = getUnifiedLocalTree (true);
    const auto changed = ! local.hasProperty (ids::emit) || (std::uint64_t) (juce::int64) local[ids::emit] != mask;
    local.setProperty (ids::emit, (juce::int64) mask, nullptr);
    local.setProperty (ids::role, role, nullptr);
    setBondEmit (mask, role);

    if (auto* bus = bondBus())
        bus->setEmit (mask);

    // The cast is saved with the project but is no parameter: hosts learn of it this way.
    if (changed)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));

    refreshBondTransport();
}

void SelkorEngine::setBondRoleBits (int roleBits)
{
    setBondEmit (emitMaskForRole (roleBits));
}

int SelkorEngine::firstFreePart() const
{
    const auto* bus = bondBus();

    if (bus == nullptr)
        return 0;

    const auto members = bus->readMembers();

    for (const auto bit : { 2, 1, 4 })
    {
        const auto taken = std::any_of (members.begin(), members.end(), [bit] (const BondMember& member)
        {
            return ! member.self && ! member.stale && (member.role & bit) != 0;
        });

        if (! taken)
            return bit;
    }

    return 0;
}

LeadElection SelkorEngine::electLead() const
{
    const auto* bus = bondBus();

    if (bus == nullptr)
        return {};

    const auto members = bus->readMembers();

    if (const auto* console = bondCastHighestClaim (members, [] (const BondMember& m) { return m.console && m.tier == 2; }))
        return bondCastElectionOf (*console, true, console->claim);

    if (const auto* holder = bondCastHighestClaim (members, [] (const BondMember& m) { return m.directorFlag; }))
        return bondCastElectionOf (*holder, holder->tier == 2, holder->claim);

    // A newcomer that has still to prove itself alive keeps the choice by age open.
    for (const auto& member : members)
        if (! member.self && ! member.alive && ! member.stale)
            return {};

    const BondMember* oldest = nullptr;
    const auto joinedOrder = [] (const BondMember& m) { return m.joinedMs == 0 ? std::numeric_limits<std::uint64_t>::max() : m.joinedMs; };

    for (const auto& member : members)
        if (member.alive && ! member.stale && (oldest == nullptr || joinedOrder (member) < joinedOrder (*oldest)))
            oldest = &member;

    return oldest != nullptr ? bondCastElectionOf (*oldest, oldest->tier == 2, 0) : LeadElection {};
}

void SelkorEngine::claimLead()
{
    const auto* bus = bondBus();

    if (bus == nullptr)
        return;

    std::uint64_t highest = 0;

    for (const auto& member : bus->readMembers())
        if (! member.stale)
            highest = std::max (highest, member.claim);

    auto local = getUnifiedLocalTree (true);
    local.setProperty (ids::primary, 1, nullptr);
    local.setProperty (ids::primaryClaim, (juce::int64) (highest + 1), nullptr);
    publishBondFlags();
    refreshBondTransport();
}

int SelkorEngine::startBond (const juce::String& name)
{
    const auto status = brainSync().createGroup (name, bondTier(), bondDisplayLabel());

    if (status == 0)
    {
        setPrimaryClaim (true, true);
        setBondEmit (isStandalone() && ! getLaunchOptions().hasBondHint() ? 0 : emitMaskForRole (firstFreePart()));
        bondState.bondTrackNameWritten = false;
        publishBondTrackName();
    }

    writeBondMembershipToState();
    return status;
}

int SelkorEngine::joinExistingBond (const juce::Uuid& groupId)
{
    const auto status = brainSync().join (groupId, bondTier(), bondDisplayLabel(), 0);

    if (status == 0)
    {
        setPrimaryClaim (false, false);
        setBondEmit (isStandalone() && ! getLaunchOptions().hasBondHint() ? 0 : emitMaskForRole (firstFreePart()));
        bondState.bondTrackNameWritten = false;
        publishBondTrackName();
    }

    writeBondMembershipToState();
    return status;
}

juce::String SelkorEngine::defaultBondName (const juce::String& trackName, const juce::StringArray& takenNames)
{
    const auto trimmed = trackName.trim();

    if (trimmed.isNotEmpty())
        return trimmed;

    for (int number = 1; number <= 9999; ++number)
    {
        const auto candidate = "Bond " + juce::String (number);

        if (! takenNames.contains (candidate, false))
            return candidate;
    }

    return "Bond";
}

bool SelkorEngine::hasOwnPiece() const
{
    const auto& mark = freshPieceMark();

    if (mark.isSet && mark.fingerprint == contentFingerprint())
        return false;

    const auto state = parameters.state;

    if (state.getChildWithName (ids::rhythm).isValid() || state.getChildWithName (ids::chord).isValid())
        return true;

    const auto melodic = getMelodicPatternSide (state, false);
    return melodic.isValid() && (int) melodic.getProperty (ids::init, 0) != 1;
}
