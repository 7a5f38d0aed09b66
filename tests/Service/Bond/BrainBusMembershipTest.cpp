/*
 * Checks how a BrainBus takes, keeps, loses and gives back one of the sixteen slots on a bond's
 * page, and how other members, the group list and the sweep see it. The tests build their bond
 * with bondOf on a BondPageFixture. Where silence matters they move fixture.nowMs by hand and call
 * heartbeat, so the order of clock steps and ticks decides the result. Waits inside the bus code
 * run a callback in which a test lets chosen members beat. The last test writes raw slot bytes
 * from a second thread while a bus reads them.
 */
#include "Service/Bond/BondPageFixture.h"
#include "Service/Bond/BrainBusFiles.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace selkor::test;

namespace
{
    /** A bond of count members on the fixture: the first creates it, the others join. */
    std::vector<BrainBus*> bondOf (BondPageFixture& fixture, int count)
    {
        // Members come back in join order, and the tests rely on that being slot order too: the
        // creator is members[0] in slot 0, the next one slot 1. The vector only points at the
        // buses that makeBus handed out.
        std::vector<BrainBus*> members;
        auto& first = fixture.makeBus();
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value, which a
        // function returning a vector does not allow.
        EXPECT_EQ (first.createGroup ("Band", 1, "Member 0"), 0);
        members.push_back (&first);

        for (int i = 1; i < count; ++i)
        {
            auto& next = fixture.makeBus();
            EXPECT_EQ (next.joinGroup (first.getGroupId(), 1, "Member " + juce::String (i)), 0);
            members.push_back (&next);
        }

        return members;
    }
}

// With sixteen slots occupied, the newcomer's join hangs on what happens during its wait: if every
// holder beats it is refused with 7, if one stays silent it gets that holder's slot.
TEST (BrainBusMembership, AFullBondTakesOnlyTheSlotOfAFrozenMember)
{
    struct Case
    {
        const char* name;
        int frozenSlot;   // -1: every holder beats during the wait
        int expectedStatus;
    };

    for (const auto& c : { Case { "all beating", -1, 7 }, Case { "slot 5 frozen", 5, 0 } })
    {
        SCOPED_TRACE (c.name);
        BondPageFixture fixture;
        const auto members = bondOf (fixture, 16);
        // Plays the part of the other processes: these beats happen while the newcomer is still
        // inside joinGroup, the one moment at which they can save a slot.
        fixture.onClaimWait = [&]
        {
            for (int slot = 0; slot < 16; ++slot)
                if (slot != c.frozenSlot)
                    members[(size_t) slot]->heartbeat();
        };

        auto& newcomer = fixture.makeBus();
        EXPECT_EQ (newcomer.joinGroup (members[0]->getGroupId(), 1, "Newcomer"), c.expectedStatus);
        // One wait of 300 ms in either case. Building the bond recorded none, since those joins
        // still found a free slot.
        EXPECT_EQ (fixture.sleptMs, std::vector<int> { 300 });
        // The -1 of the first case serves twice: no slot is frozen, and a bus that failed to join
        // reports slot -1.
        EXPECT_EQ (newcomer.getSlotIndex(), c.frozenSlot);

        if (c.frozenSlot >= 0)
        {
            // The former holder made no call since losing the slot, so holdsSlot has to notice the
            // new owner by itself.
            EXPECT_FALSE (members[(size_t) c.frozenSlot]->holdsSlot());
            EXPECT_TRUE (newcomer.holdsSlot());
        }
        else
        {
            EXPECT_FALSE (newcomer.isJoined());
            EXPECT_TRUE (newcomer.getMemberId().isNull());
        }
    }
}

// The limit is exclusive: 10000 ms of silence is still tolerated, 10001 ms is not.
TEST (BrainBusMembership, AMemberSilentPastTheThresholdIsEvictedAtAnothersTick)
{
    struct Case
    {
        std::int64_t silentMs;
        bool evicted;
    };

    for (const auto& c : { Case { 10000, false }, Case { 10001, true } })
    {
        SCOPED_TRACE (c.silentMs);
        BondPageFixture fixture;
        const auto members = bondOf (fixture, 2);
        auto& silent = *members[0];
        auto& watcher = *members[1];
        // The watcher ticks on both sides of the clock step, so the silence it can observe is
        // exactly silentMs. Its own second beat comes after the same gap and still keeps its slot.
        watcher.heartbeat();
        fixture.nowMs += c.silentMs;
        watcher.heartbeat();

        EXPECT_EQ (silent.holdsSlot(), ! c.evicted);
        EXPECT_EQ (watcher.readMembers().size(), c.evicted ? 1u : 2u);
        EXPECT_TRUE (watcher.holdsSlot());
    }
}

// The observer first ticks at 0 ms and meets a changed count in slot 3 at 2500 ms, which gives the
// number in the message. The further change at 3500 ms must add no second line.
TEST (BrainBusMembership, ASlotProvedAliveIsLoggedOnce)
{
    BondPageFixture fixture;
    const auto members = bondOf (fixture, 4);
    auto& observer = *members[0];
    auto& late = *members[3];
    // Started once the bond stands, so lines logged while joining are not captured.
    const ScopedFrameworkLogCapture log;

    observer.heartbeat();
    fixture.nowMs += 2500;
    // The late member beats before the observer ticks, because the observer can only notice a beat
    // that is already on the page.
    late.heartbeat();
    observer.heartbeat();
    fixture.nowMs += 1000;
    late.heartbeat();
    observer.heartbeat();

    // Every bus of the process logs; the observer's line about slot 3 is the one asked for.
    EXPECT_EQ (log.starting ("bond: slot 3 "), juce::StringArray ("bond: slot 3 proved alive 2500 ms after we first saw it occupied"));
}

TEST (BrainBusMembership, MembersAreReadAliveStaleOrReoccupied)
{
    BondPageFixture fixture;
    const auto members = bondOf (fixture, 3);
    auto& observer = *members[0];
    auto& beating = *members[1];
    auto& leaving = *members[2];

    observer.heartbeat();

    // Five steps of 5000 ms make 25 seconds, well past the eviction limit in total, while each
    // single gap stays below it. The members survive because they beat, not because little time
    // passed.
    for (int i = 0; i < 5; ++i)
    {
        fixture.nowMs += 5000;
        beating.heartbeat();
        leaving.heartbeat();
        observer.heartbeat();
    }

    // The slot changes hands between two of the observer's ticks.
    leaving.leave();
    // Tier 2 and a new name differ from what the previous holder stored, so leftovers of the old
    // member would show in the checks below.
    auto& successor = fixture.makeBus();
    ASSERT_EQ (successor.joinGroup (observer.getGroupId(), 2, "Successor"), 0);
    ASSERT_EQ (successor.getSlotIndex(), 2);
    // This tick shows the observer a different id in a slot it had seen beating. The proof
    // belonged to the old member, so the new one counts as reoccupied and not yet alive.
    observer.heartbeat();

    auto seen = observer.readMembers();
    ASSERT_EQ (seen.size(), 3u);
    const auto* self = memberInSlot (seen, 0);
    const auto* alive = memberInSlot (seen, 1);
    const auto* reoccupied = memberInSlot (seen, 2);
    ASSERT_TRUE (self != nullptr && alive != nullptr && reoccupied != nullptr);

    EXPECT_TRUE (self->self && self->alive && ! self->stale && ! self->reoccupied);
    EXPECT_TRUE (alive->alive && ! alive->stale && ! alive->reoccupied);
    EXPECT_TRUE (reoccupied->reoccupied && ! reoccupied->alive && ! reoccupied->stale);
    EXPECT_EQ (reoccupied->id, successor.getMemberId());
    EXPECT_EQ (reoccupied->tier, 2);
    EXPECT_EQ (reoccupied->displayName, "Successor");
    // Joining stores a count of 1, and the five rounds add one each.
    EXPECT_EQ (alive->heartbeat, 6u);

    fixture.nowMs += 10001;
    // Read without a tick: staleness is judged against the clock at the time of reading, here
    // 10001 ms after the last beat. The result replaces the vector the earlier pointers were
    // looked up in, so the members are looked up again.
    seen = observer.readMembers();
    EXPECT_TRUE (memberInSlot (seen, 1)->stale);
    EXPECT_TRUE (memberInSlot (seen, 1)->alive) << "proved alive once stays proved";
}

TEST (BrainBusMembership, TheOwnSlotsFieldsReachTheOthers)
{
    BondPageFixture fixture;
    const auto members = bondOf (fixture, 2);
    auto& own = *members[0];
    // Bits are set in the lowest and the third group of sixteen and none in the second, which
    // matches the role expected below: binary 101, or 5.
    own.setEmit (0x0000FFFF00000003ull);
    own.setConsole (true);
    own.setCanDriveHost (true);
    own.setPrimaryFlag (true);
    own.setClaim (42);
    own.setTrackName ("Lead synth");

    // No heartbeat lies between the setters and this read, so each setter must have put its value
    // on the page itself.
    const auto others = members[1]->readMembers();
    const auto seen = memberInSlot (others, 0);
    ASSERT_NE (seen, nullptr);
    EXPECT_EQ (seen->emitMask, 0x0000FFFF00000003ull);
    EXPECT_EQ (seen->role, 5);
    EXPECT_TRUE (seen->console && seen->directorFlag);
    EXPECT_EQ (seen->claim, 42u);
    EXPECT_EQ (seen->trackName, "Lead synth");
    EXPECT_TRUE (own.canDriveHost());
    EXPECT_TRUE (seen->canDriveHost);
    EXPECT_TRUE (members[1]->anyMemberCanDriveHost());
    // Both members joined with tier 1, so the lower slot decides who writes the transport.
    EXPECT_TRUE (own.isTransportWriter());
    EXPECT_FALSE (members[1]->isTransportWriter());

    // The opposite direction: flag value 2 is bit 1, which fills the second group of sixteen, bits
    // 16 to 31, and replaces the mask set before.
    own.setRoleFlags (2);
    EXPECT_EQ (own.emitMask(), 0x00000000FFFF0000ull);
    EXPECT_EQ (own.roleBits(), 2);
}

TEST (BrainBusMembership, AnEvictedMemberTakesANewSlotUnderANewId)
{
    BondPageFixture fixture;
    const auto members = bondOf (fixture, 2);
    auto& stalled = *members[0];
    auto& watcher = *members[1];
    // Copied before the eviction, to compare with the id that reclaimSlot hands out.
    const auto oldId = stalled.getMemberId();

    watcher.heartbeat();
    fixture.nowMs += 10001;
    watcher.heartbeat();
    ASSERT_FALSE (stalled.holdsSlot());

    EXPECT_EQ (stalled.reclaimSlot (1, "Member 0"), 0);
    EXPECT_TRUE (stalled.holdsSlot());
    EXPECT_NE (stalled.getMemberId(), oldId);
    EXPECT_EQ (stalled.reclaimSlot (1, "Member 0"), 0) << "a held slot is kept";

    // A bus that has not opened a page has no group to return to and gets 6, the status a join of
    // a missing page also gives.
    BrainBus notJoined;
    EXPECT_EQ (notJoined.reclaimSlot (1, "Nobody"), 6);
}

TEST (BrainBusMembership, TheLastToLeaveDeletesTheGroupsFiles)
{
    BondPageFixture fixture;
    const auto members = bondOf (fixture, 2);
    const auto g = members[0]->getGroupId().toDashedString();
    ASSERT_TRUE (members[0]->writeSnapshot ("a", 1, 19, 0).first);
    ASSERT_TRUE (members[1]->writeSnapshot ("b", 1, 19, 0).first);
    // The page and the snapshots share the group id as the start of their names, so one pattern
    // finds them: one page and two snapshots make 3.
    const auto countFiles = [&] { return fixture.groups.findChildFiles (juce::File::findFiles, false, g + "*").size(); };
    ASSERT_EQ (countFiles(), 3);

    members[0]->leave();
    // The snapshot of the member that left stays as well; cleaning up is left to whoever leaves
    // last.
    EXPECT_EQ (countFiles(), 3) << "another member stays";
    EXPECT_FALSE (members[0]->isJoined());
    EXPECT_EQ (members[0]->getSlotIndex(), -1);
    EXPECT_EQ (members[1]->readMembers().size(), 1u);

    members[1]->leave();
    EXPECT_EQ (countFiles(), 0);
}

TEST (BrainBusMembership, TheListOfBondsCountsMembersThatBeatDuringTheProbe)
{
    BondPageFixture fixture;
    const auto keys = bondOf (fixture, 3);
    ASSERT_TRUE (keys[0]->renameGroup ("Keys"));
    auto& drums = fixture.makeBus();
    ASSERT_EQ (drums.createGroup ("Drums", 2, "Selkor App"), 0);
    // Has the extension of a page but not its content; both lists must pass over it and still hold
    // two groups.
    fixture.groups.getChildFile ("broken.bus").replaceWithText ("not a page");

    // With a wait of 0 there is nothing to compare, so occupied slots are counted: 3 and 1.
    const auto withoutProbe = listBrainGroups (0, {});
    ASSERT_EQ (withoutProbe.size(), 2u);

    const auto probed = listBrainGroups (150, [&] (int ms)
    {
        EXPECT_EQ (ms, 150);
        keys[1]->heartbeat();
    });
    ASSERT_EQ (probed.size(), 2u);

    for (const auto* list : { &withoutProbe, &probed })
    {
        for (const auto& group : *list)
        {
            const auto isKeys = group.groupId == keys[0]->getGroupId();
            EXPECT_EQ (group.name, isKeys ? "Keys" : "Drums");
            EXPECT_TRUE (group.joinable);
            EXPECT_EQ (group.memberNames, isKeys ? juce::StringArray ("Member 0", "Member 1", "Member 2") : juce::StringArray ("Selkor App"));
            // With the probe, a member counts if it beat during the wait: keys[1] alone gives 1,
            // and Drums, where nobody beat, gives 0. Names and joinable come out the same either
            // way.
            EXPECT_EQ (group.memberCount, list == &withoutProbe ? (isKeys ? 3 : 1) : (isKeys ? 1 : 0));
        }
    }
}

TEST (BrainBusMembership, TheSweepDeletesOnlyOldGroupsWithoutABeat)
{
    BondPageFixture fixture;
    const auto quiet = bondOf (fixture, 1);
    auto& beating = fixture.makeBus();
    ASSERT_EQ (beating.createGroup ("Beating", 1, "Member"), 0);
    ASSERT_TRUE (quiet[0]->writeSnapshot ("a", 1, 19, 0).first);
    const auto broken = fixture.groups.getChildFile ("broken.bus");
    broken.replaceWithText ("not a page");

    EXPECT_EQ (sweepStaleGroups (1, 0, {}), 0) << "every page is younger than a day";

    // Paths and id are fetched before the sweep, while the pages still exist.
    const auto quietPage = fixture.pageOf (*quiet[0]);
    const auto quietId = quiet[0]->getGroupId();
    const auto beatingPage = fixture.pageOf (beating);
    // An age limit of 0 days rules nobody out, so the beat during the wait decides. The result
    // counts groups, not files: the quiet group's page and snapshot count once and the broken page
    // once.
    EXPECT_EQ (sweepStaleGroups (0, 100, [&] (int) { beating.heartbeat(); }), 2);
    EXPECT_FALSE (quietPage.exists());
    EXPECT_FALSE (broken.exists());
    EXPECT_TRUE (beatingPage.exists());
    EXPECT_EQ (fixture.groups.findChildFiles (juce::File::findFiles, false, quietId.toDashedString() + ".state.*").size(), 0);
}

TEST (BrainBusMembershipConcurrency, AReadNeverMixesASlotFromBeforeAndAfterItChangesHands)
{
    BondPageFixture fixture;
    const auto members = bondOf (fixture, 2);
    auto& reader = *members[1];

    // Another process gives slot 2 up and takes it again, over and over, as two members in
    // turn, the way a bus does: cleared with its tier first, claimed with its tier last.
    juce::MemoryMappedFile view (fixture.pageOf (reader), juce::MemoryMappedFile::readWrite, false);
    // Slots start at 0x058 and take 96 bytes each, so slot 2 begins at 0x118. The bond's two buses
    // hold slots 0 and 1, which leaves this one to the thread below.
    auto* slot = static_cast<std::uint8_t*> (view.getData()) + 0x058 + 96 * 2;
    ASSERT_NE (view.getData(), nullptr);

    // Fills the whole 24-byte field, with zeros after the text, so that no letters of a longer
    // earlier name remain.
    const auto storeText = [] (std::uint8_t* at, const char* text)
    {
        for (int i = 0; i < 24; ++i)
            brainPageStore<std::uint8_t> (at + i, i < (int) std::strlen (text) ? (std::uint8_t) text[i] : 0);
    };

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    // A plain int is enough: the thread below changes it, and it is read after the join.
    int rounds = 0;

    std::thread owners ([&]
    {
        // Until the reader has met the slot taken often enough, each holder holding it a moment;
        // a reader that never meets it ends the run after a bounded number of changes.
        for (int round = 0; round < 2000 || (reads.load() < 2000 && round < 2000000); ++round, ++rounds)
        {
            // Alternates between 1 and 2. The same number goes into the id, process id, heartbeat
            // and claim, so any field taken from the other member gives itself away.
            const auto member = (std::uint8_t) (1 + round % 2);

            brainPageStore<std::uint8_t> (slot + 16, 0, std::memory_order_release);

            for (int i = 0; i < 96; ++i)
                brainPageStore<std::uint8_t> (slot + i, 0);

            for (int i = 0; i < 16; ++i)
                brainPageStore<std::uint8_t> (slot + i, member);

            brainPageStore<std::int32_t> (slot + 20, member);
            brainPageStore<std::uint64_t> (slot + 24, member, std::memory_order_release);
            storeText (slot + 40, member == 1 ? "First" : "Second");
            storeText (slot + 64, member == 1 ? "First track" : "Second track");
            brainPageStore<std::uint64_t> (slot + 88, member);
            // A nonzero tier marks the slot as taken. Stored last and with release order, it lets
            // a reader that acquires it see the fields stored before.
            brainPageStore<std::uint8_t> (slot + 16, 1, std::memory_order_release);
            std::this_thread::yield();
        }

        done = true;
    });

    int mixed = 0;

    while (! done.load())
    {
        const auto seen = reader.readMembers();

        if (const auto* member = memberInSlot (seen, 2))
        {
            // Also steers the other thread, which goes on until it has made 2000 rounds and 2000
            // such reads are counted, or gives up at 2000000 rounds.
            ++reads;
            const auto first = member->processId == 1;
            // The process id picks the member the rest must match. Checking the first and the last
            // id byte catches an id that was cut in the middle.
            const auto whole = member->processId == (first ? 1 : 2)
                            && member->id.getRawData()[0] == member->processId && member->id.getRawData()[15] == member->processId
                            && member->heartbeat == (std::uint64_t) member->processId && member->claim == (std::uint64_t) member->processId
                            && member->displayName == (first ? "First" : "Second")
                            && member->trackName == (first ? "First track" : "Second track");
            mixed += whole ? 0 : 1;
        }
    }

    owners.join();
    EXPECT_GT (reads.load(), 0) << "the reader met the slot taken";
    EXPECT_EQ (mixed, 0) << "of " << reads.load() << " reads over " << rounds << " changes of hands";
}
