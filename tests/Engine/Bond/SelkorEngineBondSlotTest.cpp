/*
 * Checks what an engine publishes about itself into its bond slot and how it recovers once another
 * member has evicted it. The first test goes through the engine's own calls alone. The second
 * gives the engine's bus the fixture's clock, so that a stall is made by advancing nowMs while
 * only a second bus, the watcher, keeps beating. The engine must then take a new slot and publish
 * itself again, or give up when the page is full.
 */
#include "SelkorEngine.h"
#include "Service/Bond/BondPageFixture.h"
#include "Support/LogCapture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;

TEST (SelkorEngineBondSlot, ABondedInstancePublishesItsIdentityIntoItsSlot)
{
    BondPageFixture fixture;
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    EXPECT_EQ (engine.bondTier(), 1);
    EXPECT_FALSE (engine.hasBondBus());
    EXPECT_TRUE (engine.getBondMembers().empty());

    engine.setTrackName ("Bass");
    ASSERT_EQ (engine.startBond ("Band"), 0);
    EXPECT_TRUE (engine.hasBondBus());

    auto members = engine.getBondMembers();
    ASSERT_EQ (members.size(), 1u);
    EXPECT_TRUE (members[0].self);
    EXPECT_EQ (members[0].tier, 1);
    EXPECT_EQ (members[0].trackName, "Bass");
    EXPECT_TRUE (members[0].directorFlag);
    EXPECT_EQ (members[0].claim, 1u);
    EXPECT_EQ (members[0].emitMask, engine.getBondEmit());

    engine.setTrackName ("Bass 2");
    engine.setBondEmit (0xFFFFull);
    // The list is read a second time because both setters ran after the join: their values must
    // reach the slot without joining again.
    members = engine.getBondMembers();
    EXPECT_EQ (members[0].trackName, "Bass 2");
    EXPECT_EQ (members[0].emitMask, 0xFFFFull);
    EXPECT_EQ (members[0].role, 1);

    engine.leaveBond();
    EXPECT_FALSE (engine.hasBondBus());
    EXPECT_EQ (fixture.groups.findChildFiles (juce::File::findFiles, false, "*.bus").size(), 0) << "the last member leaves no page";

    // The tier follows the wrapper type and needs no bond: 1 for the VST3 instance above, 2 for a
    // standalone one.
    auto standalone = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (standalone->getEngine().bondTier(), 2);
}

TEST (SelkorEngineBondSlot, AnEvictedInstanceRetakesASlotAndRepublishesOrStaysOutOfAFullBond)
{
    BondPageFixture fixture;
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    engine.setTrackName ("Keys");
    ASSERT_EQ (engine.startBond ("Band"), 0);
    engine.setBondEmit (0x00FF00000000ull);
    auto* bus = engine.bondBus();
    ASSERT_NE (bus, nullptr);
    // Both hooks hold the fixture by reference, so it must outlive the bus. The replaced sleep
    // never waits; it runs onClaimWait if one is set, which lets the test act in the middle of a
    // claim.
    bus->clock = [&fixture] { return fixture.nowMs; };
    bus->sleep = [&fixture] (int) { if (fixture.onClaimWait != nullptr) fixture.onClaimWait(); };
    const auto firstId = bus->getMemberId();

    auto& watcher = fixture.makeBus();
    ASSERT_EQ (watcher.joinGroup (bus->getGroupId(), 1, "Watcher"), 0);
    watcher.heartbeat();
    // Only the watcher beats on both sides of the 10001 ms jump, so its second heartbeat finds the
    // engine's last beat too old and the slot is lost.
    fixture.nowMs += 10001;
    watcher.heartbeat();
    ASSERT_FALSE (bus->holdsSlot());

    {
        const ScopedLogCapture log;
        engine.ensureBondSlot();
        EXPECT_EQ (log.countLinesContaining ("bond: lost our slot and took a new one - the message thread must have stalled past the stale threshold"), 1);
    }

    EXPECT_TRUE (bus->holdsSlot());
    EXPECT_NE (bus->getMemberId(), firstId);
    const auto seen = watcher.readMembers();
    const auto retaken = memberInSlot (seen, bus->getSlotIndex());
    ASSERT_NE (retaken, nullptr);
    EXPECT_EQ (retaken->id, bus->getMemberId());
    // The member id is new, so nothing carries over by itself: mask, director flag, claim and name
    // must all be written into the new slot.
    EXPECT_EQ (retaken->emitMask, 0x00FF00000000ull);
    EXPECT_TRUE (retaken->directorFlag);
    EXPECT_EQ (retaken->claim, 1u);
    EXPECT_EQ (retaken->trackName, "Keys");

    // Evicted again, with every other slot taken by members that keep beating.
    watcher.heartbeat();
    fixture.nowMs += 10001;
    watcher.heartbeat();
    ASSERT_FALSE (bus->holdsSlot());
    std::vector<BrainBus*> others { &watcher };

    // The watcher counts as the first of the 16, so fifteen more buses join and leave no slot for
    // the engine.
    while (others.size() < 16)
    {
        auto& member = fixture.makeBus();
        ASSERT_EQ (member.joinGroup (bus->getGroupId(), 1, "Other"), 0);
        others.push_back (&member);
    }

    // The others beat while the engine's claim sleeps, so none of them looks stale and gives up
    // its slot.
    fixture.onClaimWait = [&] { for (auto* other : others) other->heartbeat(); };

    {
        const ScopedLogCapture log;
        engine.ensureBondSlot();
        EXPECT_EQ (log.countLinesContaining ("bond: evicted and the bond is full - this instance is no longer a member"), 1);
    }

    EXPECT_FALSE (bus->holdsSlot());
    EXPECT_TRUE (engine.hasBondBus()) << "the page stays mapped for the next check";
    engine.leaveBond();
}
