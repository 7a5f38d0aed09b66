/*
 * Checks the records the members of a bond share on the page: transport, shared parameters,
 * director input and requests. The guarded records carry a counter that is even when a write is
 * complete and odd while one is under way, and a reader returns an empty record rather than a
 * half-written one. Single-threaded tests look at the raw bytes through a PageView next to the
 * bus. The concurrency tests read while a thread or a forked process writes, or while the reading
 * bus leaves and rejoins.
 */
#include "Service/Bond/BondPageFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace selkor::test;

namespace
{
    // The transport record follows the slots directly: 0x058 plus 16 slots of 96 bytes is 0x658.
    // It begins with its counter.
    constexpr int transportCounterAt = 0x658;
    constexpr int transportTempoAt = 0x678;

    /** A second mapping of the bus's page, as another process sees it. */
    struct PageView
    {
        // Mapped as not exclusive, hence shared: bytes stored here reach the buses, and theirs
        // show up here.
        explicit PageView (const juce::File& file) : mapped (file, juce::MemoryMappedFile::readWrite, false) {}

        std::uint64_t u64 (int offset) const
        {
            std::uint64_t value = 0;
            // Copied rather than read through a cast pointer, which avoids alignment and aliasing
            // trouble.
            std::memcpy (&value, static_cast<const char*> (mapped.getData()) + offset, 8);
            return value;
        }

        void setU64 (int offset, std::uint64_t value) { std::memcpy (static_cast<char*> (mapped.getData()) + offset, &value, 8); }

        juce::MemoryMappedFile mapped;
    };

    // Bar and beat are fixed, so a test varies just the two fields it checks against each other.
    BondTransport transportAt (double tempo, std::uint64_t steps)
    {
        BondTransport record;
        record.playing = true;
        record.tempoBpm = tempo;
        record.bar = 3;
        record.beat = 2;
        record.stepCounter = steps;
        return record;
    }
}

TEST (BrainBusRecords, TempoIsStoredInThousandthsAndLimited)
{
    struct Case
    {
        double tempo;
        std::uint64_t stored;
        double read;
    };

    // Thousandths are cut, not rounded: 97.1239 gives 97123.9 and is stored as 97123. Values above
    // 1000 are limited to 1000, stored as 1000000, and negative ones become 0.
    const Case cases[] { { 120.0, 120000, 120.0 }, { 1500.0, 1000000, 1000.0 }, { 97.1239, 97123, 97.123 }, { -5.0, 0, 0.0 } };

    BondPageFixture fixture;
    auto& bus = fixture.makeBus();
    ASSERT_EQ (bus.createGroup ("Band", 1, "Member"), 0);
    const PageView view (fixture.pageOf (bus));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tempo);
        ASSERT_TRUE (bus.publishTransport (transportAt (c.tempo, 64)));
        EXPECT_EQ (view.u64 (transportTempoAt), c.stored);

        const auto read = bus.readTransport();
        EXPECT_TRUE (read.valid);
        EXPECT_DOUBLE_EQ (read.tempoBpm, c.read);
        EXPECT_EQ (read.bar, 3);
        EXPECT_EQ (read.beat, 2);
        EXPECT_EQ (read.stepCounter, 64u);
        EXPECT_TRUE (read.playing);
        // The writer's id is part of the record, so a reader can tell which member published it.
        EXPECT_EQ (juce::Uuid (read.writerId.data()), bus.getMemberId());
    }
}

TEST (BrainBusRecords, ARecordLeftOddByADeadWriterReadsEmptyUntilTheNextWrite)
{
    BondPageFixture fixture;
    auto& writer = fixture.makeBus();
    ASSERT_EQ (writer.createGroup ("Band", 1, "Writer"), 0);
    auto& reader = fixture.makeBus();
    ASSERT_EQ (reader.joinGroup (writer.getGroupId(), 1, "Reader"), 0);
    PageView view (fixture.pageOf (writer));

    EXPECT_FALSE (reader.readTransport().valid) << "never written";
    ASSERT_TRUE (writer.publishTransport (transportAt (120.0, 1)));
    // A write adds two to the counter, one step on starting and one on finishing, so the first
    // complete write leaves 2.
    EXPECT_EQ (view.u64 (transportCounterAt), 2u);

    // An odd value claims that a write is still under way. The tempo of 120 is still in the page,
    // but the reader may not trust it and must return zeros.
    view.setU64 (transportCounterAt, 5);   // died between its two stores
    const auto empty = reader.readTransport();
    EXPECT_FALSE (empty.valid);
    EXPECT_EQ (empty.tempoBpm, 0.0);
    EXPECT_EQ (empty.sequence, 0u);

    // The writer does not wait for the odd counter to be finished by anyone, so a dead writer
    // cannot block the record for good.
    ASSERT_TRUE (writer.publishTransport (transportAt (90.0, 2)));
    EXPECT_EQ (view.u64 (transportCounterAt), 8u) << "from the next even value, 6, to 8";
    EXPECT_EQ (reader.readTransport().tempoBpm, 90.0);
    EXPECT_EQ (reader.readTransport().sequence, 8u);

    // The two smaller records follow the same protocol.
    EXPECT_FALSE (reader.readSharedParameters().valid);
    ASSERT_TRUE (writer.writeSharedParameters (-3, 7));
    ASSERT_TRUE (writer.writeDirectorInput (11, 4));
    const auto shared = reader.readSharedParameters();
    const auto director = reader.readDirectorInput();
    EXPECT_TRUE (shared.valid && director.valid);
    EXPECT_EQ (std::make_pair (shared.first, shared.second), std::make_pair (-3, 7));
    EXPECT_EQ (std::make_pair (director.first, director.second), std::make_pair (11, 4));
    EXPECT_EQ (juce::Uuid (shared.writerId.data()), writer.getMemberId());

    BrainBus notJoined;
    EXPECT_FALSE (notJoined.publishTransport (transportAt (120.0, 1)));
    EXPECT_FALSE (notJoined.readTransport().valid);
}

namespace
{
    /** A writer storing tempo k mod 1000 with step counter k for k = 1..writes, and a reader
        on the same page: a record whose two fields disagree was read mixed. */
    struct GuardedRecordRun
    {
        // The buses are already made by the member initialisers, so only the bond is left to set
        // up.
        GuardedRecordRun()
        {
            EXPECT_EQ (writer.createGroup ("Band", 1, "Writer"), 0);
            EXPECT_EQ (reader.joinGroup (writer.getGroupId(), 1, "Reader"), 0);
        }

        void writeAll()
        {
            // Tempos stay between 0 and 999, below the limit of 1000, and are whole numbers, so
            // storing them in thousandths loses nothing. Write 12345 carries tempo 345, and a
            // reader can check one field against the other.
            for (std::uint64_t k = 1; k <= writes; ++k)
                writer.publishTransport (transportAt ((double) (k % 1000), k));
        }

        /** One guarded read; counts it when mixed and returns its step counter. */
        std::uint64_t readOnce()
        {
            const auto record = reader.readTransport();

            // Empty reads are no error here: a reader may meet a write under way. Only a record
            // that calls itself valid has to agree with itself.
            if (record.valid && (std::uint64_t) record.tempoBpm != record.stepCounter % 1000)
                ++mixed;

            return record.stepCounter;
        }

        static constexpr std::uint64_t writes = 20000;
        // Must stay above the two references, since members are initialised in the order of
        // declaration and both come from this fixture.
        BondPageFixture fixture;
        BrainBus& writer = fixture.makeBus();
        BrainBus& reader = fixture.makeBus();
        int mixed = 0;
    };
}

TEST (BrainBusRecordsConcurrency, AGuardedReadNeverMixesTwoWritesOfOneProcess)
{
    GuardedRecordRun run;
    std::atomic<bool> done { false };
    // The writing thread touches neither the reader nor the mixed counter; both belong to the main
    // thread, so the counter needs no atomic.
    std::thread writing ([&] { run.writeAll(); done = true; });

    while (! done.load())
        run.readOnce();

    writing.join();
    EXPECT_EQ (run.mixed, 0);
    // After the join nothing writes any more, so this read must return the last of the 20000
    // writes.
    EXPECT_EQ (run.readOnce(), GuardedRecordRun::writes);
}

TEST (BrainBusRecordsConcurrency, AGuardedReadNeverMixesWritesOfAnotherProcess)
{
    GuardedRecordRun run;
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // The child touches only the shared mapping it inherited, then leaves at once.
        run.writeAll();
        ::_exit (0);
    }

    int status = 0;

    // WNOHANG returns 0 while the child runs, which turns the wait into a loop that keeps reading
    // during the child's writes.
    while (::waitpid (child, &status, WNOHANG) != child)
        run.readOnce();

    EXPECT_EQ (run.mixed, 0);
    // Also shows that the child got through all its writes.
    EXPECT_EQ (run.readOnce(), GuardedRecordRun::writes);
}

TEST (BrainBusRecords, OnlyThePlugInInTheLowestSlotWritesTheTransport)
{
    // Slots 0, 1, 3 and 4 hold standalone programs, 2 and 5 plug-ins.
    BondPageFixture fixture;
    // Filled in join order, so the index is the slot number the assertions are about.
    std::vector<BrainBus*> slots;
    const int tiers[] { 2, 2, 1, 2, 2, 1 };

    for (auto tier : tiers)
    {
        auto& bus = fixture.makeBus();
        ASSERT_EQ (slots.empty() ? bus.createGroup ("Band", tier, "M") : bus.joinGroup (slots[0]->getGroupId(), tier, "M"), 0);
        slots.push_back (&bus);
    }

    // Tier counts before position: slots 0 and 1 are lower but hold tier 2, so slot 2 writes.
    for (size_t slot = 0; slot < slots.size(); ++slot)
        EXPECT_EQ (slots[slot]->isTransportWriter(), slot == 2) << slot;

    // Slot 5 takes over without a heartbeat in between, so the role is worked out from the page
    // when asked for.
    slots[2]->leave();
    EXPECT_TRUE (slots[5]->isTransportWriter()) << "the next plug-in takes over";
    EXPECT_FALSE (slots[0]->isTransportWriter());
}

TEST (BrainBusRecords, ARequestCountsAndCarriesItsKind)
{
    struct Case { int kind, read; };

    BondPageFixture fixture;
    auto& poster = fixture.makeBus();
    auto& host = fixture.makeBus();
    ASSERT_EQ (poster.createGroup ("Band", 2, "Console"), 0);
    ASSERT_EQ (host.joinGroup (poster.getGroupId(), 1, "Plug-in"), 0);
    EXPECT_EQ (host.readRequest(), std::make_pair (0, std::uint64_t { 0 }));

    std::uint64_t count = 0;

    // Kinds 1 to 3 come through as posted. Unknown ones, 9 and -1, read as kind 0 but still raise
    // the count, so a host notices that something was posted.
    for (auto c : { Case { 1, 1 }, Case { 2, 2 }, Case { 3, 3 }, Case { 9, 0 }, Case { -1, 0 } })
    {
        SCOPED_TRACE (c.kind);
        poster.postRequest (c.kind);
        // The macro evaluates its arguments once, so the count goes up by one in each round.
        EXPECT_EQ (host.readRequest(), std::make_pair (c.read, ++count));
        EXPECT_EQ (poster.readRequest(), host.readRequest()) << "the poster sees its own request";
    }

    BrainBus notJoined;
    // Without a page the post has nowhere to go and is dropped, leaving the count at 0.
    notJoined.postRequest (1);
    EXPECT_EQ (notJoined.readRequest().second, 0u);
}

TEST (BrainBusRecordsConcurrency, AnAudioThreadReadNeverMeetsAnUnmappedPage)
{
    // The message thread leaves and rejoins while another thread keeps reading the record;
    // an unmapped page read would fault, and a read never sees a torn record.
    BondPageFixture fixture;
    auto& writer = fixture.makeBus();
    auto& member = fixture.makeBus();
    ASSERT_EQ (writer.createGroup ("Band", 1, "Writer"), 0);
    // Published once and not changed again, so any valid read must show exactly step 7 and tempo
    // 120. The writer stays in the bond throughout, so the member's leaving does not delete the
    // page.
    ASSERT_TRUE (writer.publishTransport (transportAt (120.0, 7)));
    ASSERT_EQ (member.joinGroup (writer.getGroupId(), 1, "Member"), 0);

    std::atomic<bool> done { false };
    std::atomic<int> validReads { 0 }, wrongReads { 0 };
    std::thread reading ([&]
    {
        while (! done.load())
        {
            const auto record = member.readTransport();

            // Invalid reads are expected while the member is out of the bond and are not counted.
            if (record.valid)
                (record.stepCounter == 7 && record.tempoBpm == 120.0 ? validReads : wrongReads).fetch_add (1);
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        member.leave();
        ASSERT_EQ (member.joinGroup (writer.getGroupId(), 1, "Member"), 0);
    }

    // Reads while joined: the condition holds long before the deadline on any machine.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    // The last round ends joined, so a valid read is sure to become possible; the deadline merely
    // keeps a broken build from hanging here.
    while (validReads.load() == 0 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();

    done = true;
    reading.join();
    EXPECT_GT (validReads.load(), 0);
    EXPECT_EQ (wrongReads.load(), 0);
}
