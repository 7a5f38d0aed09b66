/*
 * Checks a fixed-size queue that takes records from several threads and hands them to one draining
 * thread. The first test fixes the order, the refusal when full and the reuse of cells on a single
 * thread; the second runs four producers against a consumer at the same time.
 */
#include "Engine/Core/EngineCommandQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
    struct Numbered
    {
        int producer = 0;
        int sequence = 0;
    };

    std::vector<int> drainSequences (MultiProducerQueue<Numbered, 8>& queue)
    {
        std::vector<int> seen;
        queue.drain ([&seen] (const Numbered& record) { seen.push_back (record.sequence); });
        return seen;
    }
}

TEST (EngineCommandQueue, DrainsInPushOrderAndCountsWhatAFullQueueDrops)
{
    MultiProducerQueue<Numbered, 8> queue;

    // With 8 cells, records 0 to 7 are accepted, while 8 and 9 are refused and counted. The oldest
    // records are kept, not overwritten.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (queue.push ({ 0, i }), i < 8) << i;

    EXPECT_EQ (queue.getDroppedCount(), 2);
    EXPECT_EQ (drainSequences (queue), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_TRUE (drainSequences (queue).empty());

    // The cells are reused once drained, across the wrap of the positions.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_TRUE (queue.push ({ 0, 100 + round }));
        EXPECT_EQ (drainSequences (queue), std::vector<int> { 100 + round });
    }

    EXPECT_EQ (queue.getDroppedCount(), 2);
}

TEST (EngineCommandQueueConcurrency, EveryRecordOfSeveralProducersArrivesOnceInEachProducersOrder)
{
    constexpr int producers = 4, perProducer = 20000;
    auto queue = std::make_unique<MultiProducerQueue<Numbered, 64>>();
    std::vector<std::thread> threads;

    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&queue, p]
        {
            // A refused record is offered again until it fits, so nothing is lost although 64
            // cells serve 80000 records.
            for (int i = 0; i < perProducer; ++i)
                while (! queue->push ({ p, i }))
                    std::this_thread::yield();
        });

    std::vector<int> nextExpected (producers, 0);
    int received = 0;
    bool inOrder = true;

    // Draining must run alongside the producers: joining them first would never end, as they spin
    // on a full queue. Only this thread touches nextExpected, so it needs no lock.
    while (received < producers * perProducer)
        received += queue->drain ([&] (const Numbered& record)
        {
            // A lost, repeated or swapped record differs from the number expected of its producer,
            // and inOrder then stays false.
            inOrder = inOrder && record.sequence == nextExpected[(size_t) record.producer];
            ++nextExpected[(size_t) record.producer];
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_TRUE (inOrder);
    EXPECT_EQ (nextExpected, std::vector<int> (producers, perProducer));
}
