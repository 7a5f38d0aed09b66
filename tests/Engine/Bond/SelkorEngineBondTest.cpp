/*
 * Exercises the engine's bond calls on an instance that has joined nothing: joins are refused,
 * stale membership is cleared from a state, and the primary claim, host label and content
 * fingerprint work without a bus. The tests prepare or edit value trees by hand, then call the
 * engine and compare.
 */
#include "SelkorEngine.h"
#include "Support/EngineFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    struct SelkorEngineBond : selkor::test::EngineFixture {};
}

TEST_F (SelkorEngineBond, NoJoinSucceedsWithoutABondBus)
{
    auto& sync = engine.brainSync();
    EXPECT_EQ (&sync, &engine.brainSync()) << "created once";
    // Status 0 means success, so both ways of joining must answer with something else when there
    // is no bus.
    EXPECT_NE (sync.joinGroup ("studio", 0, "Selkor", {}), 0);
    EXPECT_NE (sync.joinFoundGroup ("studio", 0, "Selkor"), 0);
    EXPECT_EQ (engine.currentEmitChoice(), 0);
    EXPECT_FALSE (engine.isPassiveStandaloneMember());
}

TEST_F (SelkorEngineBond, AnUnbondedInstanceSavesNoMembership)
{
    juce::ValueTree state ("state");
    // A ValueTree is a handle to shared data: this one stays attached to the node inside state, so
    // the removals made through state show up here.
    auto local = state.getOrCreateChildWithName (ids::unifiedLocal, nullptr);
    local.setProperty (ids::groupId, "g-1", nullptr);
    local.setProperty (ids::lastSeenRevision, 12, nullptr);
    local.setProperty (ids::groupName, "studio", nullptr);
    local.setProperty (ids::demoSound, 1, nullptr);

    engine.writeBrainMembership (state);

    EXPECT_FALSE (local.hasProperty (ids::groupId));
    EXPECT_FALSE (local.hasProperty (ids::lastSeenRevision));
    EXPECT_FALSE (local.hasProperty (ids::groupName));
    EXPECT_TRUE (local.hasProperty (ids::demoSound)) << "what is not membership stays";
}

TEST_F (SelkorEngineBond, ThePrimaryClaimLivesInTheLocalNode)
{
    auto root = engine.parameters.state;
    // Removing the node first proves that setting the claim creates it again.
    root.removeChild (root.getChildWithName (ids::unifiedLocal), nullptr);

    engine.setPrimaryClaim (true, 0);

    const auto local = root.getChildWithName (ids::unifiedLocal);
    ASSERT_TRUE (local.isValid());
    EXPECT_EQ ((int) local[ids::primary], 1);
    EXPECT_EQ ((int) local[ids::primaryClaim], 0);
}

TEST_F (SelkorEngineBond, ALabelNamesThePlugInsHost)
{
    // A test process is no host the framework knows.
    EXPECT_EQ (engine.bondDisplayLabel(), juce::String());
}

TEST_F (SelkorEngineBond, TheFingerprintFollowsTheContentOnly)
{
    auto root = engine.parameters.state;
    // With both nodes gone, appending even an empty rhythm node changes the content, while a
    // property on the root does not count as content.
    root.removeChild (root.getChildWithName (ids::rhythm), nullptr);
    root.removeChild (root.getChildWithName (ids::chord), nullptr);

    const auto first = engine.contentFingerprint();
    EXPECT_EQ (engine.contentFingerprint(), first);

    root.setProperty ("unrelated", 1, nullptr);
    EXPECT_EQ (engine.contentFingerprint(), first);

    root.appendChild (juce::ValueTree (ids::rhythm), nullptr);
    EXPECT_NE (engine.contentFingerprint(), first);
}
