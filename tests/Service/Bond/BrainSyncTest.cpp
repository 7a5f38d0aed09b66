/*
 * Drives the sync between a bond and one instance by hand, with a fake host and a clock the test
 * moves. A raw bus writes snapshots as another member would; the sync picks them up on a tick and
 * offers them to the host. A change of the host's revision goes the other way, out to the bond as
 * a new snapshot. Counters, log lines and the host's records show what the ticks did. Publishing
 * gaps and rejoin attempts depend on the clock, so the size of each time step matters.
 */
#include "Service/Bond/BrainSync.h"
#include "Service/Bond/BondPageFixture.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

using namespace selkor::test;

namespace
{
    /** An instance as the bond service sees it: a state tree, a revision the test moves, and
        a record of what the service asked. */
    struct FakeSyncHost final : Service::BrainSync::Host
    {
        std::uint64_t stateRevision() override { return revision; }
        juce::ValueTree makeSnapshot() override { return state.createCopy(); }

        bool adoptSnapshot (const juce::ValueTree& snapshot) override
        {
            // Recorded before the refusal is decided, so the size of adopted counts offers and not
            // successes.
            adopted.push_back (snapshot);
            return refuses ? false : (state = snapshot.createCopy(), true);
        }

        void exchangeTransport (BrainBus&) override { ++transportSteps; }
        void shareParameters (BrainBus&) override { ++parameterSteps; }
        bool requestHostTransport (int kind) override { requests.push_back (kind); return true; }
        // Stores the number of the running tick, which SyncedPair raises before it calls the sync,
        // so the first is 1.
        bool periodicCheck() override { checksAtTick.push_back (ticks); return true; }
        void leftBond() override { ++bondsLeft; }

        juce::ValueTree state { "Selkor" };
        std::uint64_t revision = 1;
        bool refuses = false;
        std::vector<juce::ValueTree> adopted;
        std::vector<int> requests;
        std::vector<int> checksAtTick;
        int transportSteps = 0, parameterSteps = 0, ticks = 0, bondsLeft = 0;
    };

    /** A bond of one raw member (the writer of hand-made snapshots) and one served instance, on
        the fixture's clock. */
    struct SyncedPair
    {
        SyncedPair()
        {
            sync.setEnabled (false);   // the test ticks
            sync.clock = [this] { return fixture.nowMs; };
            // The sync and its own bus each read a clock, and both must follow the fixture's or
            // their times would drift apart.
            sync.getBus().clock = [this] { return fixture.nowMs; };
            EXPECT_EQ (other.createGroup ("Band", 1, "Other"), 0);
        }

        int joinServed (std::int64_t minimumRevision = 0)
        {
            // minimumRevision is the revision the instance has saved; a value above the bond's
            // latest makes it publish instead of adopt.
            return sync.join (other.getGroupId(), 1, "Served", minimumRevision);
        }

        void tick (int times = 1, int stepMs = Service::BrainSync::tickMs)
        {
            for (int i = 0; i < times; ++i)
            {
                // Time moves first, then the raw member beats, so the sync's tick sees the new
                // time and a page the other member has just beaten on.
                fixture.nowMs += stepMs;
                other.heartbeat();
                ++host.ticks;
                sync.tick();
            }
        }

        /** Writes payload as the next revision by the raw member. */
        std::uint64_t writeByOther (const juce::MemoryBlock& payload, std::uint32_t schema = 19, std::uint64_t minimum = 0)
        {
            const auto [ok, revision] = other.writeSnapshot (payload.getData(), payload.getSize(), schema, minimum);
            EXPECT_TRUE (ok);
            return revision;
        }

        static juce::MemoryBlock payloadOf (const juce::ValueTree& tree)
        {
            juce::MemoryOutputStream out;
            // JUCE's binary form of the tree alone; writeSnapshot puts the header in front of it.
            tree.writeToStream (out);
            return out.getMemoryBlock();
        }

        juce::File snapshotFile (std::uint64_t revision) const
        {
            return fixture.groups.getChildFile (other.getGroupId().toDashedString() + ".state." + juce::String (revision));
        }

        // The order matters: other comes out of the fixture and sync is given the host, so each is
        // declared after what it uses and is destroyed before it.
        BondPageFixture fixture;
        BrainBus& other = fixture.makeBus();
        FakeSyncHost host;
        Service::BrainSync sync { host };
    };

    juce::ValueTree stateNamed (const juce::String& name)
    {
        juce::ValueTree tree ("Selkor");
        tree.setProperty ("presetName", name, nullptr);
        // 19 is the schema the upgrade ends at, so these trees need no change on their way to the
        // host.
        tree.setProperty (selkor::ids::schemaVersion, 19, nullptr);
        return tree;
    }
}

TEST (BrainSync, EditsWithinTheGapArePublishedAsOneRevision)
{
    SyncedPair pair;
    ASSERT_EQ (pair.joinServed(), 0);
    pair.tick();
    EXPECT_EQ (pair.other.latestRevision(), 0u) << "nothing changed since the join";

    ++pair.host.revision;
    pair.tick (1, 10);
    const auto first = pair.other.latestRevision();
    EXPECT_EQ (first, 1u) << "the first publish waits for no gap";

    // Two edits 30 ms apart, within 100 ms of the publish: one revision, at the first tick
    // 100 ms after it.
    ++pair.host.revision;
    pair.tick (1, 30);
    ++pair.host.revision;
    pair.tick (1, 30);
    // Only 60 ms have passed since the publish; the next tick of 40 ms reaches exactly 100, which
    // is enough.
    EXPECT_EQ (pair.other.latestRevision(), first);
    EXPECT_TRUE (pair.sync.hasUnpublishedChanges());
    pair.tick (1, 40);
    EXPECT_EQ (pair.other.latestRevision(), first + 1);
    EXPECT_EQ (pair.sync.getCounters().publishes, 2u);
    EXPECT_FALSE (pair.sync.hasUnpublishedChanges());

    pair.tick (5);
    EXPECT_EQ (pair.other.latestRevision(), first + 1);
    EXPECT_TRUE (pair.host.adopted.empty()) << "its own revision is never adopted back";

    // A change the revision does not count still publishes; one made while adopting does not.
    pair.sync.markDirty();
    // 200 ms clear the gap, and the host's revision has not moved, so the dirty flag alone causes
    // this publish.
    pair.tick (1, 200);
    EXPECT_EQ (pair.other.latestRevision(), first + 2);
}

TEST (BrainSync, AnUnreadableRevisionIsGivenUpAfterTenAttemptsAndANewerOneIsAdopted)
{
    struct Case { const char* name; const char* reason; };

    // The first case is refused by readSnapshot; the second gets through it and fails when the
    // payload is parsed. Both count as attempts in the same way.
    for (const auto c : { Case { "a bad checksum", "sidecar unreadable (status 6)" },
                          Case { "bytes that are no tree", "payload is not a ValueTree" } })
    {
        SCOPED_TRACE (c.name);
        SyncedPair pair;
        ASSERT_EQ (pair.joinServed(), 0);
        const juce::String bad (c.name);

        const auto five = bad.contains ("checksum") ? pair.writeByOther (SyncedPair::payloadOf (stateNamed ("Five")), 19, 5)
                                                    : pair.writeByOther (juce::MemoryBlock ("\x01\x02\x03", 3), 19, 5);
        ASSERT_EQ (five, 5u);

        if (bad.contains ("checksum"))
        {
            juce::MemoryBlock bytes;
            pair.snapshotFile (5).loadFileAsData (bytes);
            // The last byte belongs to the payload, so header and length stay right and only the
            // checksum disagrees.
            static_cast<char*> (bytes.getData())[bytes.getSize() - 1] ^= 0x10;
            pair.snapshotFile (5).replaceWithData (bytes.getData(), bytes.getSize());
        }

        const ScopedFrameworkLogCapture log;
        // Nine failures stay silent. Of the five ticks after them just the first tries again,
        // which makes ten and writes the line.
        pair.tick (9);
        EXPECT_EQ (pair.sync.getCounters().failures, 9u);
        EXPECT_TRUE (log.starting ("BrainSync:").isEmpty());

        pair.tick (5);
        EXPECT_EQ (pair.sync.getCounters().failures, 10u) << "given up: never read again";
        EXPECT_EQ (log.starting ("BrainSync:"),
                   juce::StringArray ("BrainSync: giving up on revision 5 after 10 attempts - " + juce::String (c.reason)
                                      + ". Waiting for a newer one."));

        EXPECT_EQ (pair.writeByOther (SyncedPair::payloadOf (stateNamed ("Six"))), 6u);
        pair.tick();
        ASSERT_EQ (pair.host.adopted.size(), 1u);
        EXPECT_EQ (pair.host.adopted[0]["presetName"].toString(), "Six");
        EXPECT_EQ (pair.sync.getLastRevision(), 6u);
        EXPECT_EQ (pair.sync.getBus().lastRevision(), 6u) << "the slot shows what it adopted";
    }
}

TEST (BrainSync, AnOlderSchemaIsUpgradedBeforeTheHostSeesIt)
{
    SyncedPair pair;
    ASSERT_EQ (pair.joinServed(), 0);
    auto old = stateNamed ("Old");
    old.setProperty (selkor::ids::schemaVersion, 18, nullptr);
    old.setProperty ("showSidebar", 1, nullptr);   // renamed by the upgrade
    // The header's schema matches the 18 inside the tree, as it would from a member of that
    // version.
    pair.writeByOther (SyncedPair::payloadOf (old), 18);

    pair.tick();
    ASSERT_EQ (pair.host.adopted.size(), 1u);
    EXPECT_EQ ((int) pair.host.adopted[0][selkor::ids::schemaVersion], 19);
    EXPECT_FALSE (pair.host.adopted[0].hasProperty ("showSidebar"));
}

TEST (BrainSync, ARefusedSnapshotIsRetriedAndTheDirtyFlagOfAnAdoptionIsDropped)
{
    SyncedPair pair;
    pair.writeByOther (SyncedPair::payloadOf (stateNamed ("One")));
    pair.host.refuses = true;
    // The join still returns 0 when the host refuses the snapshot. It counts as the first failure,
    // and the two ticks below bring the total to three.
    ASSERT_EQ (pair.joinServed(), 0);
    EXPECT_EQ (pair.host.adopted.size(), 1u) << "a join adopts the newest at once";

    pair.tick (2);
    EXPECT_EQ (pair.host.adopted.size(), 3u) << "retried on every tick";
    EXPECT_EQ (pair.sync.getCounters().failures, 3u);

    pair.host.refuses = false;
    pair.tick();
    EXPECT_EQ (pair.sync.getLastRevision(), 1u);
    EXPECT_FALSE (pair.sync.hasUnpublishedChanges());
}

TEST (BrainSync, JoiningBehindTheSavedRevisionPublishesElseAdopts)
{
    struct Case { std::int64_t minimum; std::uint64_t latest; std::size_t adopted; };

    // With 12 on the page and 40 saved, the member publishes its own state as 13, the bond's next
    // number, and not as 40. With nothing saved it adopts 12.
    for (const auto c : { Case { 40, 13, 0 }, Case { 0, 12, 1 } })
    {
        SCOPED_TRACE (c.minimum);
        SyncedPair pair;
        pair.writeByOther (SyncedPair::payloadOf (stateNamed ("Twelve")), 19, 12);
        ASSERT_EQ (pair.joinServed (c.minimum), 0);
        EXPECT_EQ (pair.other.latestRevision(), c.latest);
        EXPECT_EQ (pair.host.adopted.size(), c.adopted);
        EXPECT_EQ (pair.sync.getLastRevision(), c.latest);
    }
}

TEST (BrainSync, EachTickBeatsExchangesAndPassesRequestsAndEveryThirtiethChecks)
{
    SyncedPair pair;
    pair.other.postRequest (2);   // made before the join: not for the newcomer
    ASSERT_EQ (pair.joinServed(), 0);
    // Slot 1 is the served instance, as the raw member made the group before it joined. The
    // members are read again on each call to get the current beat.
    const auto beat = [&] { return memberInSlot (pair.other.readMembers(), 1)->heartbeat; };
    const auto before = beat();

    pair.tick (61);
    EXPECT_EQ (beat(), before + 61);
    EXPECT_EQ (pair.host.transportSteps, 61);
    EXPECT_EQ (pair.host.parameterSteps, 61);
    EXPECT_EQ (pair.host.checksAtTick, (std::vector<int> { 1, 31, 61 }));
    EXPECT_TRUE (pair.host.requests.empty());

    pair.other.postRequest (1);
    pair.tick (2);
    // No tick runs between these two posts, and neither reaches the host: the list below goes from
    // 1 straight to 2.
    pair.other.postRequest (3);
    pair.other.postRequest (7);   // an unknown kind counts but asks nothing
    pair.tick();
    pair.sync.getBus().postRequest (2);   // the poster receives its own request
    pair.tick();
    EXPECT_EQ (pair.host.requests, (std::vector<int> { 1, 2 }));
}

TEST (BrainSync, AWaitingStandaloneJoinsOnceTheBondReappearsAndAPlugInRecreatesIt)
{
    BondPageFixture fixture;
    FakeSyncHost host;
    Service::BrainSync standalone { host };
    standalone.setEnabled (false);
    standalone.clock = [&] { return fixture.nowMs; };
    auto rejoins = 0;
    standalone.onRejoined = [&] { ++rejoins; };
    const juce::Uuid id;

    // No page exists for this fresh id. With 2 as third argument the call returns 6 and waits,
    // while the plug-in below passes 1 and creates the group.
    EXPECT_EQ (standalone.rejoin (id, "Keys / rest", 2, "Selkor App", 4), 6);
    EXPECT_TRUE (standalone.isRejoinWaiting());
    fixture.nowMs += 1999;
    standalone.tick();
    EXPECT_EQ (standalone.bus(), nullptr);

    FakeSyncHost pluginHost;
    Service::BrainSync plugin { pluginHost };
    plugin.setEnabled (false);
    ASSERT_EQ (plugin.rejoin (id, "Keys / rest", 1, "Host", 4), 0);
    EXPECT_EQ (plugin.getBus().readGroupName(), "Keys");
    EXPECT_EQ (plugin.getBus().latestRevision(), 4u) << "published at the saved revision";

    // 1999 + 1 makes 2000 ms since the rejoin call, when the next attempt is due.
    fixture.nowMs += 1;
    standalone.tick();
    ASSERT_NE (standalone.bus(), nullptr);
    EXPECT_EQ (rejoins, 1);
    EXPECT_FALSE (standalone.isRejoinWaiting());
    EXPECT_EQ (host.adopted.size(), 1u) << "it takes the bond's newest snapshot";
    standalone.leave();
    plugin.leave();
}

TEST (BrainSync, AStateTooLargeForASnapshotIsTriedOncePerChange)
{
    SyncedPair pair;
    ASSERT_EQ (pair.joinServed(), 0);
    // One byte over the limit before the tree adds its own, so the serialised state cannot fit.
    pair.host.state.setProperty ("bulk", juce::var (juce::MemoryBlock (BrainBus::maxSnapshotPayload + 1, true)), nullptr);

    const ScopedFrameworkLogCapture log;
    ++pair.host.revision;
    // Steps of 200 ms are longer than the publish gap, so the gap cannot be what keeps the log at
    // one line.
    pair.tick (3, 200);
    EXPECT_EQ (log.starting ("BrainSync: the state is ").size(), 1) << "not serialised again on every tick";
    EXPECT_EQ (pair.other.latestRevision(), 0u);
    EXPECT_FALSE (pair.sync.hasUnpublishedChanges());

    ++pair.host.revision;
    pair.tick (1, 200);
    EXPECT_EQ (log.starting ("BrainSync: the state is ").size(), 2);

    pair.host.state.removeProperty ("bulk", nullptr);
    ++pair.host.revision;
    pair.tick (1, 200);
    EXPECT_EQ (pair.other.latestRevision(), 1u) << "a state that fits is shared again";
}

TEST (BrainSyncRobustness, RandomOrDeepPayloadsBehindAValidHeaderAreRefused)
{
    SyncedPair pair;
    ASSERT_EQ (pair.joinServed(), 0);
    std::mt19937 random (121);
    std::uniform_int_distribution<int> byte (0, 255), length (1, 300);

    // Each revision is tried once and then passed by the next one.
    for (int i = 0; i < 1000; ++i)
    {
        juce::MemoryBlock payload ((size_t) length (random));

        for (size_t k = 0; k < payload.getSize(); ++k)
            payload[k] = (char) byte (random);

        // Half of them start like a tree, so the walk gets past the type.
        if (i % 2 == 0)
            std::memcpy (payload.getData(), "Selkor", std::min<size_t> (7, payload.getSize()));

        pair.writeByOther (payload);
        pair.tick();
    }

    juce::MemoryOutputStream deep;

    // In JUCE's compressed integers zero is one zero byte, while 1 is a length byte of 1 and then
    // the value, hence two bytes for one child. Each level takes 5 bytes, 500000 in all, and the
    // last promised child is absent. Reading that by plain recursion would nest 100000 calls.
    for (int level = 0; level < 100000; ++level)
    {
        deep.write ("n", 2);        // type "n"
        deep.writeByte (0);         // no properties
        deep.writeByte (1);         // one child
        deep.writeByte (1);
    }

    pair.writeByOther (deep.getMemoryBlock());
    pair.tick();

    EXPECT_TRUE (pair.host.adopted.empty() || pair.host.adopted.size() < 5) << "almost nothing random is a tree";
    // 1000 random payloads and the deep one: each ends as exactly one failure or one adoption.
    EXPECT_EQ (pair.sync.getCounters().failures + pair.sync.getCounters().adoptions, 1001u);
}

TEST (BrainSyncRobustness, AMemberWhosePageFileIsCutShortLeavesTheBondAtItsNextTick)
{
    SyncedPair pair;
    ASSERT_EQ (pair.joinServed(), 0);
    pair.tick (3);
    const auto file = pair.fixture.pageOf (pair.other);
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 0), 0);

    const ScopedFrameworkLogCapture log;
    const auto transportSteps = pair.host.transportSteps;
    // Ticks the sync directly: pair.tick would also beat the raw member, whose mapping of the same
    // cut file would add its own log line.
    pair.sync.tick();

    EXPECT_EQ (pair.sync.bus(), nullptr);
    EXPECT_EQ (pair.host.bondsLeft, 1);
    EXPECT_EQ (pair.host.transportSteps, transportSteps) << "nothing more of the tick reads the page";
    EXPECT_EQ (log.starting ("BrainBus: the control page").size(), 1);

    pair.sync.tick();
    EXPECT_EQ (pair.host.bondsLeft, 1);
    EXPECT_EQ (log.starting ("BrainBus:").size(), 1);
}
