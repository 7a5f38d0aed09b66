/*
 * Checks a pair of bounded event queues that many threads may fill while one thread drains them.
 * Each accepted event carries a number from a counter common to both queues, and a drain uses that
 * order to merge them, reporting once whether anything was dropped since the drain before. The
 * first tests pin down capacity, order and the overflow flag on one thread; the last sets four
 * writers against a live reader, then against none. The stamps identify events, so loss and
 * disorder show in what comes out.
 */
#include "Engine/Input/KeyDisplayQueues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    KeyEvent eventStamped (std::int64_t stamp)
    {
        KeyEvent event;
        event.status = 0x90;
        event.data1 = 60;
        event.data2 = 100;
        event.stamp = stamp;
        return event;
    }

    std::vector<std::int64_t> drainedStamps (KeyDisplayQueues& queues)
    {
        std::vector<std::int64_t> stamps;
        queues.drain ([&stamps] (const KeyEvent& event) { stamps.push_back (event.stamp); });
        return stamps;
    }
}

TEST (KeyDisplayQueues, EachQueueHolds4096EventsAndDropsTheNext)
{
    for (int queue : { 0, 1 })
    {
        SCOPED_TRACE (queue);
        auto queues = std::make_unique<KeyDisplayQueues>();

        for (int i = 0; i < KeyDisplayQueues::eventsPerQueue; ++i)
            ASSERT_TRUE (queues->push (queue, eventStamped (i)));

        // Filling the last slot is not yet an overflow; the flag goes up with the first push that
        // is refused, and only for that queue.
        EXPECT_FALSE (queues->hasOverflowed (queue));
        EXPECT_FALSE (queues->push (queue, eventStamped (4096)));
        EXPECT_TRUE (queues->hasOverflowed (queue));
        EXPECT_FALSE (queues->hasOverflowed (1 - queue));

        const auto stamps = drainedStamps (*queues);
        ASSERT_EQ (stamps.size(), 4096u);
        EXPECT_EQ (stamps.front(), 0);
        // The event that finds no room is the one dropped, so the oldest survive and stamp 4096 is
        // missing.
        EXPECT_EQ (stamps.back(), 4095);
        EXPECT_FALSE (queues->hasOverflowed (queue));

        // The room is free again after the drain.
        EXPECT_TRUE (queues->push (queue, eventStamped (1)));
    }
}

TEST (KeyDisplayQueues, DrainMergesBothQueuesInTheOrderTheEventsCame)
{
    auto queues = std::make_unique<KeyDisplayQueues>();

    // The stamps give the order of pushing. Emptying one queue after the other would yield 1, 2,
    // 4, 0, 3.
    for (auto [queue, stamp] : { std::pair (1, 0), std::pair (0, 1), std::pair (0, 2), std::pair (1, 3), std::pair (0, 4) })
        queues->push (queue, eventStamped (stamp));

    EXPECT_EQ (drainedStamps (*queues), (std::vector<std::int64_t> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE (drainedStamps (*queues).empty());
}

TEST (KeyDisplayQueues, TheOrderHoldsAcrossTheCountersWrap)
{
    auto queues = std::make_unique<KeyDisplayQueues>();
    // The counter starts one below the largest 32-bit value, so the third push wraps to the
    // smallest. A plain less-than would then take the third event ahead of the second, which still
    // waits in the other queue.
    queues->setNextSequence (2147483646);

    for (auto [queue, stamp] : { std::pair (0, 0), std::pair (1, 1), std::pair (0, 2), std::pair (1, 3) })
        queues->push (queue, eventStamped (stamp));

    std::vector<std::int32_t> sequences;
    queues->drain ([&sequences] (const KeyEvent& event) { sequences.push_back (event.sequence); });

    // The smallest value is written as a subtraction because 2147483648 does not fit an int
    // literal.
    EXPECT_EQ (sequences, (std::vector<std::int32_t> { 2147483646, 2147483647, -2147483647 - 1, -2147483647 }));
}

TEST (KeyDisplayQueues, ADrainReportsADroppedEventOnce)
{
    auto queues = std::make_unique<KeyDisplayQueues>();

    // The <= makes one push more than the queue holds, so exactly one event is dropped.
    for (int i = 0; i <= KeyDisplayQueues::eventsPerQueue; ++i)
        queues->push (1, eventStamped (i));

    EXPECT_TRUE (queues->drain ([] (const KeyEvent&) {}));
    EXPECT_FALSE (queues->drain ([] (const KeyEvent&) {}));
}

//==============================================================================
TEST (KeyDisplayQueuesConcurrency, FourWritersAtOnceCorruptNothingAndLoseEventsOnlyWhenFull)
{
    // Several MIDI device threads and workers post into the second queue together, while the
    // message thread drains it.
    constexpr int writers = 4;
    constexpr int eventsPerWriter = 20000;
    auto queues = std::make_unique<KeyDisplayQueues>();
    std::atomic<int> accepted { 0 };
    std::atomic<int> writersDone { 0 };
    std::vector<std::thread> threads;

    for (int writer = 0; writer < writers; ++writer)
    {
        threads.emplace_back ([&, writer]
        {
            for (int i = 0; i < eventsPerWriter; ++i)
            {
                KeyEvent event;
                event.status = 0x90;
                event.data1 = (std::uint8_t) writer;
                event.data2 = (std::uint8_t) (i & 0x7F);
                event.value = i;
                // The stamp repeats the writer in its upper half and the index in its lower half,
                // so a record mixed from two posts contradicts itself.
                event.stamp = ((std::int64_t) writer << 32) | i;

                if (queues->push (1, event))
                    accepted.fetch_add (1);
            }

            writersDone.fetch_add (1);
        });
    }

    // Plain variables are enough here, since take runs on this thread alone.
    std::vector<int> nextOfWriter (writers, 0);
    int received = 0;
    bool intact = true;
    const auto take = [&] (const KeyEvent& event)
    {
        const auto writer = (int) (event.stamp >> 32);
        const auto index = (int) (event.stamp & 0xFFFFFFFF);

        // Every field of a record comes from one post, and each writer's posts keep their order.
        intact = intact && writer >= 0 && writer < writers && event.data1 == writer && event.value == index
              && event.data2 == (index & 0x7F) && index >= nextOfWriter[(size_t) writer];

        // A damaged stamp could name a writer that does not exist, so the range is checked before
        // indexing. Gaps in the index are allowed because a full queue drops events; going
        // backwards is not.
        if (writer >= 0 && writer < writers)
            nextOfWriter[(size_t) writer] = index + 1;

        ++received;
    };

    while (writersDone.load() < writers)
        queues->drain (take);

    for (auto& thread : threads)
        thread.join();

    // Picks up what was pushed between the loop's last drain and the end of the writers.
    queues->drain (take);

    EXPECT_TRUE (intact);
    EXPECT_EQ (received, accepted.load());
    EXPECT_EQ (queues->getNumReady (1), 0);

    // Without a reader, exactly the queue's room is taken and the rest is dropped.
    std::atomic<int> acceptedWhileFull { 0 };
    // The threads must be joined before this, as destroying a joinable std::thread ends the
    // program.
    threads.clear();

    // Together the writers offer 4 * 4096 = 16384 events for 4096 places.
    for (int writer = 0; writer < writers; ++writer)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < KeyDisplayQueues::eventsPerQueue; ++i)
                if (queues->push (1, eventStamped (i)))
                    acceptedWhileFull.fetch_add (1);
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (acceptedWhileFull.load(), KeyDisplayQueues::eventsPerQueue);
    EXPECT_TRUE (queues->hasOverflowed (1));
    EXPECT_EQ (drainedStamps (*queues).size(), (size_t) KeyDisplayQueues::eventsPerQueue);
}
