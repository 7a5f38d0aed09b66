/*
 * Fills and drains the two queues of KeyDisplayQueues to pin down how much each one holds, what
 * becomes of an event that no longer fits, and in which order a drain hands events over. The
 * events differ only in their stamp, so the list of drained stamps shows which ones survived and
 * in what sequence.
 */
#include "KeyDisplayQueues.h"

#include <gtest/gtest.h>

#include <memory>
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

        EXPECT_FALSE (queues->hasOverflowed (queue));
        EXPECT_FALSE (queues->push (queue, eventStamped (4096)));
        EXPECT_TRUE (queues->hasOverflowed (queue));
        // 1 - queue is the other queue (0 gives 1, 1 gives 0): an overflow is recorded per queue.
        EXPECT_FALSE (queues->hasOverflowed (1 - queue));

        const auto stamps = drainedStamps (*queues);
        ASSERT_EQ (stamps.size(), 4096u);
        // First stamp 0 and last stamp 4095 show that the refused event was the new one, 4096, and
        // that it displaced no older event.
        EXPECT_EQ (stamps.front(), 0);
        EXPECT_EQ (stamps.back(), 4095);
        // Draining also clears the overflow mark.
        EXPECT_FALSE (queues->hasOverflowed (queue));

        // The room is free again after the drain.
        EXPECT_TRUE (queues->push (queue, eventStamped (1)));
    }
}

TEST (KeyDisplayQueues, DrainMergesBothQueuesInTheOrderTheEventsCame)
{
    auto queues = std::make_unique<KeyDisplayQueues>();

    // Queue 1 gets stamps 0 and 3, queue 0 gets 1, 2 and 4. Emptying one queue after the other
    // would give 0, 3, 1, 2, 4 or 1, 2, 4, 0, 3, so only a real merge passes.
    for (auto [queue, stamp] : { std::pair (1, 0), std::pair (0, 1), std::pair (0, 2), std::pair (1, 3), std::pair (0, 4) })
        queues->push (queue, eventStamped (stamp));

    EXPECT_EQ (drainedStamps (*queues), (std::vector<std::int64_t> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE (drainedStamps (*queues).empty());
}
