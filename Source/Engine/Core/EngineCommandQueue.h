#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

/** One piece of work that the audio or a MIDI device thread leaves for the message thread: a
    kind and a few numbers, copied whole. The tick turns it into the state write or call it
    stands for. */
struct EngineCommand
{
    enum class Kind : std::int32_t
    {
        none = 0,
        lanesChanged,       // broadcast "lanes-changed"
        routingRefresh,     // re-sync the rhythm voices and output routes
        styleOriginRefresh, // refresh the style-origin record

        // The control surface: a = macro index 0..15, b = controller number, c = value.
        controlSurface,
        // A rhythm voice's deviation lane: a = target code, b = parameter (set only), c = value.
        rhythmLaneParameter,
        rhythmLaneRoll,

        // The note keyboard that drives the user interface state.
        userScaleMap,       // a, b, c: the 12 entries, four bytes to each, lowest byte first
        stepWrite,          // a = step, b = key, c = octave, d = 1 for the anti-pattern
        temperature,        // value = the temperature 1..5
        laneGenerate,       // a = lane 0..42
        automationLaneGenerate,  // a = automation lane number 0..31
        userScaleReset,
        keyParameter,       // a = 0 for "NOTE:ROOTKEY", 1 for "NOTE:TRANSPOSE"; value = its plain value

        // A parameter id outside the declarations changed off the message thread: text = the id
        // (at most maxTextBytes bytes, zero-terminated), value = its value.
        parameterChange
    };

    static constexpr int maxTextBytes = 63;

    Kind kind = Kind::none;
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    float value = 0.0f;
    std::array<char, maxTextBytes + 1> text {};
};

/** A preallocated, bounded queue of fixed-size records with any number of producer threads and
    one consumer. Pushing never blocks, locks or allocates, so the audio and MIDI device threads
    may push; a full queue refuses the record and counts it.

    Each cell carries a sequence number that says whose turn it is: a producer claims a cell by
    advancing the shared write position with a compare-and-swap, writes the record, then
    publishes it by raising the cell's sequence; the consumer reads only published cells. */
template <typename Record, int Capacity>
class MultiProducerQueue
{
public:
    static_assert (Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "the capacity must be a power of two");

    static constexpr int capacity = Capacity;

    MultiProducerQueue() noexcept
    {
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** Any thread. False, and the drop counted, when the queue is full. */
    bool push (const Record& record) noexcept
    {
        auto position = writePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (std::intptr_t) sequence - (std::intptr_t) position;

            if (difference == 0)
            {
                if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.record = record;
                    // Release: the consumer that sees the new sequence sees the record too.
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                dropped.fetch_add (1, std::memory_order_relaxed);
                return false;
            }
            else
            {
                position = writePosition.load (std::memory_order_relaxed);
            }
        }
    }

    /** The consumer thread only. Hands every published record to handler, oldest first, and
        returns how many. Records pushed while it runs may be handled in this call or the next. */
    template <typename Handler>
    int drain (Handler&& handler)
    {
        int handled = 0;

        for (;;)
        {
            auto& cell = cells[readPosition & mask];

            if (cell.sequence.load (std::memory_order_acquire) != readPosition + 1)
                return handled;

            const auto record = cell.record;
            // Release: the producer that reuses this cell sees that the record was copied out.
            cell.sequence.store (readPosition + mask + 1, std::memory_order_release);
            ++readPosition;
            handler (record);
            ++handled;
        }
    }

    /** Records refused because the queue was full, since construction. */
    std::int64_t getDroppedCount() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    static constexpr size_t mask = (size_t) Capacity - 1;

    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        Record record {};
    };

    std::array<Cell, (size_t) Capacity> cells;
    alignas (64) std::atomic<size_t> writePosition { 0 };
    alignas (64) size_t readPosition = 0;
    std::atomic<std::int64_t> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (MultiProducerQueue)
};

/** The engine's queue of commands from the audio and MIDI device threads, drained by the tick. */
using EngineCommandQueue = MultiProducerQueue<EngineCommand, 256>;
