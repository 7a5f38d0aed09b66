/*
 * Decides which parts and channels this instance plays in a bond, and whether it directs. The cast
 * is a 48-bit emit mask, 16 channel bits per part, with a 3-bit role derived from it; setBondEmit
 * writes both together, and setBondRoleBits goes through it. Outside a bond the stored cast is
 * ignored and every part is emitted. Directing is settled by an election among the members, which
 * claimLead enters with a claim above those it can see.
 */
#include "SelkorEngine.h"

#include "SelkorProcessor.h"
#include "Service/Patterns/LaneSubtrees.h"

namespace ids = selkor::ids;

// What a member casts, who directs the bond, and starting or joining one. The cast and the
// Director flag live in the state's "unifiedLocal" node; the members come from the bond's bus.

namespace
{
    // Part number times 16 is the shift of its field: chord in bits 0 to 15, melodic in 16 to 31,
    // rhythm in 32 to 47.
    constexpr std::uint64_t bondCastFieldMask = 0xFFFFull;
    constexpr std::uint64_t bondCastAllBits = 0xFFFFFFFFFFFFull;

    /** The role bit of channel field 0 chord, 1 melodic, 2 rhythm. */
    constexpr int bondCastRoleBitOfField (int field) noexcept { return 1 << field; }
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

    // Without a bond, or while the election finds nobody, the instance's own saved flag decides.
    return getPrimary();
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

    // A stored mask wins because it can name single channels; without one the role is widened to
    // all 16 channels of each of its parts. A stored mask of 0 is a valid cast of nothing.
    if (local.hasProperty (ids::emit))
        return (std::uint64_t) (juce::int64) local.getProperty (ids::emit) & bondCastAllBits;

    return emitMaskForRole (getBondRole());
}

std::uint64_t SelkorEngine::emitMaskForRole (int roleBits) noexcept
{
    // Role 5 (chord and rhythm) gives 0xFFFF0000FFFF.
    std::uint64_t mask = 0;

    for (int field = 0; field < 3; ++field)
        if ((roleBits & bondCastRoleBitOfField (field)) != 0)
            mask |= bondCastFieldMask << (16 * field);

    return mask;
}

int SelkorEngine::roleForEmitMask (std::uint64_t emitMask) noexcept
{
    int role = 0;

    // One channel is enough to set a part's bit: 0x20000, melodic channel 2 alone, gives role 2.
    // Going back through emitMaskForRole would therefore widen it to all melodic channels.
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

    if (auto* bus = bondBus())
        bus->setEmit (mask);

    // The cast is saved with the project but is no parameter: hosts learn of it this way.
    if (changed)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));

    // Must follow the property writes, since it reads the cast back from the state to set what the
    // audio side emits.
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

    // The order is the preference: melodic, then chord, then rhythm. This instance and stale
    // members do not occupy a part; 0 means that all three are taken.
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

void SelkorEngine::claimLead()
{
    const auto* bus = bondBus();

    if (bus == nullptr)
        return;

    // This instance's own claim counts too, so the new one exceeds both: with live claims 3 and 5
    // it becomes 6.
    std::uint64_t highest = 0;

    for (const auto& member : bus->readMembers())
        if (! member.stale)
            highest = std::max (highest, member.claim);

    setPrimaryClaim (true, highest + 1);
}

int SelkorEngine::startBond (const juce::String& name)
{
    return finishBondJoin (brainSync().createGroup (name, bondTier(), bondDisplayLabel()), getLaunchOptions().hasBondHint(), true);
}

int SelkorEngine::joinExistingBond (const juce::Uuid& groupId)
{
    return finishBondJoin (brainSync().join (groupId, bondTier(), bondDisplayLabel(), 0), getLaunchOptions().hasBondHint(), false);
}

juce::String SelkorEngine::defaultBondName (const juce::String& trackName, const juce::StringArray& takenNames)
{
    const auto trimmed = trackName.trim();

    if (trimmed.isNotEmpty())
        return trimmed;

    // With "Bond 1" and "Bond 2" taken the result is "Bond 3". The comparison respects case, so
    // "bond 3" does not block it.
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

    // Content that still matches the fresh-piece mark is nobody's work, even if it has rhythm or
    // chord nodes, so this test comes before the look at the nodes.
    if (mark.isSet && mark.fingerprint == contentFingerprint())
        return false;

    const auto state = parameters.state;

    if (state.getChildWithName (ids::rhythm).isValid() || state.getChildWithName (ids::chord).isValid())
        return true;

    const auto melodic = getMelodicPatternSide (state, false);
    return melodic.isValid() && (int) melodic.getProperty (ids::init, 0) != 1;
}
