/*
 * Follows a bond membership through saving and restoring. Three properties in the unified local
 * node, the group id, its name and the last seen revision, are written by writeBrainMembership and
 * read back by restoreBrainMembership. What a restore does depends on the wrapper: a plug-in
 * recreates a bond that is gone, while a standalone program waits and tries again from tick. The
 * fixture's clock drives those attempts, and the log shows which outcomes count as failures.
 */
#include "Engine/SavedState/StateBlock.h"
#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Service/Bond/BondPageFixture.h"
#include "Support/BondedEngine.h"
#include "Support/LogCapture.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    /** A bonded engine with a membership to save or restore. */
    struct ClockedInstance : BondedEngine
    {
        using BondedEngine::BondedEngine;

        // Writes into the engine's live tree, as if a saved state had just been loaded. Nothing is
        // joined until restoreBrainMembership is called.
        void saveMembership (const juce::String& groupId, const juce::String& name, juce::int64 revision)
        {
            auto local = engine.getUnifiedLocalTree (true);
            local.setProperty (ids::groupId, groupId, nullptr);
            local.setProperty (ids::groupName, name, nullptr);
            local.setProperty (ids::lastSeenRevision, revision, nullptr);
        }
    };

    // True only if all three properties are there. To prove that a membership is gone, its
    // negation is too weak, since it also holds when two of the three remain; the check after
    // leaveBond therefore tests each one.
    bool holdsMembership (const juce::ValueTree& local)
    {
        return local.hasProperty (ids::groupId) && local.hasProperty (ids::lastSeenRevision) && local.hasProperty (ids::groupName);
    }
}

TEST (SelkorEngineSavedStateBond, TheSavedMembershipNamesTheBondWhileJoinedOrWaiting)
{
    BondPageFixture fixture;
    ClockedInstance plugin (fixture, juce::AudioProcessor::wrapperType_VST3);
    ASSERT_EQ (plugin.engine.startBond ("Keys"), 0);

    auto state = plugin.engine.parameters.state.createCopy();
    plugin.engine.writeBrainMembership (state);
    const auto local = state.getChildWithName (ids::unifiedLocal);
    EXPECT_EQ (local[ids::groupId].toString(), plugin.engine.bondBus()->getGroupId().toDashedString());
    EXPECT_EQ (local[ids::groupId].toString().length(), 36);
    EXPECT_EQ ((juce::int64) local[ids::lastSeenRevision], 1) << "the start published revision 1";
    EXPECT_EQ (local[ids::groupName].toString(), "Keys");

    // The host's save records it too.
    juce::MemoryBlock block;
    plugin.engine.getStateInformation (block);
    const auto xml = selkor::stateblock::parse (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* savedLocal = xml->getChildByName (ids::unifiedLocal);
    ASSERT_NE (savedLocal, nullptr);
    EXPECT_EQ (savedLocal->getStringAttribute (ids::groupId), local[ids::groupId].toString());

    plugin.engine.leaveBond();
    // The same copy is written again on purpose: it still holds the properties of the first write,
    // which an engine that has left must remove.
    plugin.engine.writeBrainMembership (state);
    EXPECT_FALSE (local.hasProperty (ids::groupId) || local.hasProperty (ids::lastSeenRevision) || local.hasProperty (ids::groupName));

    // A standalone program waiting for its bond to reappear keeps naming it.
    ClockedInstance standalone (fixture, juce::AudioProcessor::wrapperType_Standalone);
    // The id is freshly generated, so no page exists for it and the standalone instance can only
    // wait.
    standalone.saveMembership (juce::Uuid().toDashedString(), "Keys", 3);
    standalone.engine.restoreBrainMembership();
    ASSERT_TRUE (standalone.engine.brainSync().isRejoinWaiting());
    auto waiting = standalone.engine.parameters.state.createCopy();
    standalone.engine.writeBrainMembership (waiting);
    EXPECT_TRUE (holdsMembership (waiting.getChildWithName (ids::unifiedLocal)));
}

TEST (SelkorEngineSavedStateBond, AnUnusableSavedIdIsIgnoredWithoutALine)
{
    BondPageFixture fixture;

    // The ids fail in different ways: one is the null id, one has 36 hex digits but no dashes, one
    // has the right length and dashes but starts with a letter that is no hex digit, and one is a
    // path. None may join, log or leave a file in the groups folder.
    for (const auto* id : { "", "not-a-group", "00000000-0000-0000-0000-000000000000", "0123456789abcdef0123456789abcdef0123",
                            "g1234567-89ab-cdef-0123-456789abcdef", "../../../../etc/passwd-0000-0000-00000" })
    {
        SCOPED_TRACE (id);
        ClockedInstance instance (fixture, juce::AudioProcessor::wrapperType_VST3);
        instance.saveMembership (id, "Keys", 1);

        const ScopedLogCapture log;
        instance.engine.restoreBrainMembership();
        EXPECT_FALSE (instance.engine.isBonded());
        EXPECT_TRUE (log.getLines().isEmpty());
        EXPECT_EQ (fixture.groups.getNumberOfChildFiles (juce::File::findFiles), 0);
    }

    ClockedInstance withoutNode (fixture, juce::AudioProcessor::wrapperType_VST3);
    auto root = withoutNode.engine.parameters.state;
    // A state without any local node must be as harmless as one with a bad id.
    root.removeChild (root.getChildWithName (ids::unifiedLocal), nullptr);
    withoutNode.engine.restoreBrainMembership();
    EXPECT_FALSE (withoutNode.engine.isBonded());
}

TEST (SelkorEngineSavedStateBond, APlugInRecreatesAGoneBondAndAWaitingStandaloneJoinsIt)
{
    BondPageFixture fixture;
    const juce::Uuid id;
    ClockedInstance standalone (fixture, juce::AudioProcessor::wrapperType_Standalone);
    standalone.saveMembership (id.toDashedString(), "Keys / rest", 2);

    {
        const ScopedLogCapture log;
        standalone.engine.restoreBrainMembership();
        EXPECT_TRUE (log.getLines().isEmpty()) << "waiting is no failure";
    }

    EXPECT_FALSE (standalone.engine.isBonded());
    EXPECT_TRUE (standalone.engine.brainSync().isRejoinWaiting());

    ClockedInstance plugin (fixture, juce::AudioProcessor::wrapperType_VST3);
    // The value 33 marks the plug-in's settings, so that finding it in the standalone instance
    // later proves the snapshot came from the bond.
    plugin.engine.parameters.state.getChildWithProperty (ids::id, "NOTE:VELOCITY").setProperty (ids::value, 33, nullptr);
    plugin.saveMembership (id.toDashedString(), "Keys / rest", 7);
    plugin.engine.restoreBrainMembership();
    ASSERT_TRUE (plugin.engine.isBonded());
    EXPECT_EQ (plugin.engine.bondBus()->getGroupId(), id);
    // The saved name was "Keys / rest"; the recreated page carries only the part before the slash,
    // without the space.
    EXPECT_EQ (plugin.engine.bondBus()->readGroupName(), "Keys");
    // The page is new, yet its revisions continue from the saved 7 instead of starting again at 1.
    EXPECT_GE (plugin.engine.bondBus()->latestRevision(), 7u);

    // The waiting time counts from the restore. A tick at 1999 ms does nothing, and one more
    // millisecond makes exactly 2000, which is enough.
    fixture.nowMs += 1999;
    standalone.engine.brainSync().tick();
    EXPECT_FALSE (standalone.engine.isBonded()) << "the next attempt comes 2000 ms after the last";
    fixture.nowMs += 1;
    standalone.engine.brainSync().tick();
    ASSERT_TRUE (standalone.engine.isBonded());
    EXPECT_EQ ((int) standalone.engine.parameters.state.getChildWithProperty (ids::id, "NOTE:VELOCITY")[ids::value], 33)
        << "it adopts the bond's newest snapshot";
    EXPECT_TRUE (holdsMembership (standalone.engine.getUnifiedLocalTree (false))) << "written after the re-entry";

    standalone.engine.leaveBond();
    plugin.engine.leaveBond();
}

TEST (SelkorEngineSavedStateBond, AnyOtherFailureIsLoggedWithItsStatus)
{
    BondPageFixture fixture;
    const juce::Uuid id;
    // The id is well formed and its page file exists, but holds just 4095 zero bytes. Unlike a
    // missing page, this is neither recreated nor waited for: the join fails with status 4, and
    // that is logged once.
    fixture.writePageFile (id, juce::MemoryBlock (4095, true));
    ClockedInstance instance (fixture, juce::AudioProcessor::wrapperType_VST3);
    instance.saveMembership (id.toDashedString(), "Keys", 0);

    const ScopedLogCapture log;
    instance.engine.restoreBrainMembership();
    EXPECT_EQ (log.countLinesContaining ("SelkorEngine: could not rejoin brain group " + id.toDashedString() + " (status 4)"), 1);
    EXPECT_FALSE (instance.engine.isBonded());
}
