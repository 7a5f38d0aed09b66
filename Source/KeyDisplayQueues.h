#pragma once

#include "FixedFifo.h"

#include <atomic>
#include <cstdint>

/** One note event for the on-screen keyboard displays. */
struct KeyEvent
{
    std::int32_t sequence = 0;  // from the queues' shared counter: the order of the events
    std::uint8_t status = 0;    // the MIDI message's three bytes
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t source = 0;    // 0 to 3: who played the note
    std::int32_t value = 0;     // the source's detail (the melodic device, for example)
    std::int64_t stamp = 0;     // given by the caller
};

/** The two queues of note events that playback and MIDI input leave for the keyboard displays.
    Queue 0 is written by the audio thread, queue 1 by the MIDI input thread; each holds 4096
    events, and a full queue drops the event and raises its overflow flag instead of blocking.
    One shared counter stamps every event, so the message thread can drain both in the order the
    events were queued. */
class KeyDisplayQueues
{
public:
    static constexpr int eventsPerQueue = 4096;

    /** Stamps the event with the next sequence number and queues it (queue 0 or 1). False when
        that queue was full. Never blocks, locks or allocates. */
    bool push (int queue, KeyEvent event) noexcept;

    /** Message thread: hands every queued event to the callback, both queues merged by sequence
        number (lower first), and clears both overflow flags. */
    template <typename Callback>
    void drain (Callback&& callback)
    {
        for (;;)
        {
            const auto* first = queues[0].peek();
            const auto* second = queues[1].peek();

            if (first == nullptr && second == nullptr)
                break;

            const auto takeFirst = second == nullptr || (first != nullptr && comesBefore (*first, *second));
            callback (takeFirst ? *first : *second);
            queues[takeFirst ? 0 : 1].pop();
        }

        overflowed[0].store (false);
        overflowed[1].store (false);
    }

    bool hasOverflowed (int queue) const noexcept { return overflowed[queue == 0 ? 0 : 1].load(); }

    int getNumReady (int queue) const noexcept { return queues[queue == 0 ? 0 : 1].getNumReady(); }

private:
    /** Sequence numbers wrap after 2^32 events; compare them as distances. */
    static bool comesBefore (const KeyEvent& a, const KeyEvent& b) noexcept
    {
        return (std::int32_t) ((std::uint32_t) a.sequence - (std::uint32_t) b.sequence) < 0;
    }

    selkor::FixedFifo<KeyEvent, eventsPerQueue> queues[2];
    std::atomic<bool> overflowed[2] {};
    std::atomic<std::int32_t> nextSequence { 0 };
};
