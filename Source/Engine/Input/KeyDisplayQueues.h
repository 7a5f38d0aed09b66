#pragma once

#include "Utility/FixedFifo.h"
#include "Utility/MultiWriterFifo.h"

#include <atomic>
#include <cstdint>

/** One note event for the on-screen keyboard displays. */
struct KeyEvent
{
    std::int32_t sequence = 0;  // from the queues' shared counter: the order of the events
    std::uint8_t status = 0;    // the MIDI message's three bytes
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t source = 0;    // 0 to 3: who played the note, which picks the display channel
    std::int32_t value = 0;     // the source's detail (a MIDI channel or an output side)
    std::int64_t stamp = 0;     // the source id: a rhythm hit's voice and step
};

static_assert (sizeof (KeyEvent) == 24, "the queues hold 24-byte records");

/** The two queues of note events that playback and everything else leave for the keyboard displays.
    Queue 0 is written by the audio thread alone; queue 1 by any number of other threads at once
    (MIDI device threads, workers, the message thread). Each holds 4096 events, and a full queue drops
    the event and raises its overflow flag instead of blocking. One shared counter stamps every
    event, so the message thread can drain both in the order the events were queued. */
class KeyDisplayQueues
{
public:
    static constexpr int eventsPerQueue = 4096;

    /** Stamps the event with the next sequence number and queues it (queue 0 or 1). False when
        that queue was full. Never blocks, locks or allocates. */
    bool push (int queue, KeyEvent event) noexcept;

    /** Message thread: takes both overflow flags, then hands every event queued so far to the
        callback, both queues merged by sequence number (lower first). True when either queue had
        dropped an event since the last drain: what was shown is then incomplete. */
    template <typename Callback>
    bool drain (Callback&& callback)
    {
        const auto firstOverflowed = overflowed[0].exchange (false);
        const auto secondOverflowed = overflowed[1].exchange (false);

        // Only what is queued now: writers that keep posting cannot hold the reader here.
        auto firstLeft = audioQueue.getNumReady();
        auto secondLeft = otherQueue.getNumReady();

        for (;;)
        {
            const auto* first = firstLeft > 0 ? audioQueue.peek() : nullptr;
            const auto* second = secondLeft > 0 ? otherQueue.peek() : nullptr;

            if (first == nullptr && second == nullptr)
                break;

            if (second == nullptr || (first != nullptr && comesBefore (*first, *second)))
            {
                callback (*first);
                audioQueue.pop();
                --firstLeft;
            }
            else
            {
                callback (*second);
                otherQueue.pop();
                --secondLeft;
            }
        }

        return firstOverflowed || secondOverflowed;
    }

    bool hasOverflowed (int queue) const noexcept { return overflowed[queue == 1 ? 1 : 0].load(); }

    int getNumReady (int queue) const noexcept
    {
        return queue == 1 ? otherQueue.getNumReady() : audioQueue.getNumReady();
    }

    /** Where the shared counter continues (its wrap is part of normal running). */
    void setNextSequence (std::int32_t next) noexcept { nextSequence.store (next); }

    /** Sequence numbers wrap after 2^32 events; compare them as distances. */
    static bool comesBefore (const KeyEvent& a, const KeyEvent& b) noexcept
    {
        return (std::int32_t) ((std::uint32_t) a.sequence - (std::uint32_t) b.sequence) < 0;
    }

private:
    selkor::FixedFifo<KeyEvent, eventsPerQueue> audioQueue;
    selkor::MultiWriterFifo<KeyEvent, eventsPerQueue> otherQueue;
    std::atomic<bool> overflowed[2] {};
    std::atomic<std::int32_t> nextSequence { 0 };
};
