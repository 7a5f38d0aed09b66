/*
 * Checks what an engine stores about its bond when a join is refused, when it leaves and when a
 * join succeeds. The refused case runs without a usable bus on top of membership data left in the
 * local tree. The successful case swaps in a bond service that accepts every join, so only the
 * engine's own choices of role, mask and claim are measured.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    /** A bond that lets every join in and remembers the role it was asked for. */
    struct AcceptingBond final : Service::BrainSync
    {
        int joinGroup (const juce::String&, int role, const juce::String&, const juce::var&) override
        {
            joinedRole = role;
            return 0;
        }

        int joinFoundGroup (const juce::String&, int role, const juce::String&) override
        {
            joinedRole = role;
            return 0;
        }

        // Stays -1 until a join arrives, so a join that never reached the service cannot pass for
        // one with a real role.
        int joinedRole = -1;
    };

    // Leaves the traces of an earlier bond in the local tree. Without them, the checks that these
    // properties are gone would pass even if nothing had been removed.
    void writeStaleMembership (SelkorEngine& engine)
    {
        auto local = engine.getUnifiedLocalTree (true);
        local.setProperty (ids::groupId, "g-1", nullptr);
        local.setProperty (ids::groupName, "Old band", nullptr);
        local.setProperty (ids::lastSeenRevision, 9, nullptr);
    }
}

TEST (SelkorEngineBondMembership, ARefusedJoinReturnsTheBondsCodeAndStillWritesTheMembership)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    writeStaleMembership (engine);

    EXPECT_EQ (engine.joinBond ("Band"), Service::BrainSync::noBondBus);

    // Not bonded: writing the membership removes it.
    const auto local = engine.getUnifiedLocalTree (false);
    for (const auto& property : { ids::groupId, ids::groupName, ids::lastSeenRevision })
        EXPECT_FALSE (local.hasProperty (property)) << property.toString();

    // The refused join has already cleared the tree, so it is filled again. Leaving must clear it
    // too, even though the engine is in no bond.
    writeStaleMembership (engine);
    engine.leaveBond();
    EXPECT_FALSE (engine.getUnifiedLocalTree (false).hasProperty (ids::groupId));
}

TEST (SelkorEngineBondMembership, AJoinedInstanceJoinsAsItsTierAndCastsItsChoice)
{
    struct Case { const char* name; juce::AudioProcessor::WrapperType wrapper; bool group; int role; std::uint64_t emit; };

    for (const auto& c : { Case { "a standalone program without the hint listens", juce::AudioProcessor::wrapperType_Standalone, false, 2, 0 },
                           Case { "a found group in a standalone program too", juce::AudioProcessor::wrapperType_Standalone, true, 2, 0 },
                           Case { "a plug-in emits its choice", juce::AudioProcessor::wrapperType_VST3, false, 1, 0 } })
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (c.wrapper);
        auto& engine = processor->getEngine();
        auto bond = std::make_unique<AcceptingBond>();
        // Taken before the move, because the engine owns the service from then on and the test
        // still has to read the role.
        auto& accepting = *bond;
        SelkorEngineTestAccess::bondState (engine).brainSyncService = std::move (bond);

        EXPECT_EQ (c.group ? engine.joinBondGroup ("found") : engine.joinBond ("Band"), 0);

        EXPECT_EQ (accepting.joinedRole, c.role);
        const auto local = engine.getUnifiedLocalTree (false);
        EXPECT_EQ ((std::uint64_t) (juce::int64) local[ids::emit], c.emit);
        // The stored role has to match the stored mask, so the expected value is derived from the
        // mask by the engine's own conversion.
        EXPECT_EQ ((int) local[ids::role], SelkorEngine::roleForEmitMask (c.emit));
        // Joining by name stores a claim of 1, while joining a found group leaves it at 0, so that
        // newcomer does not compete with a lead who holds a claim.
        EXPECT_EQ ((int) engine.getUnifiedLocalTree (false)[ids::primaryClaim], c.group ? 0 : 1);
    }
}
