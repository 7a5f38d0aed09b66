#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace selkor
{
    /** A preallocated queue of plain records that any number of threads may push into at once
        while one other thread pops. A writer claims a slot by advancing the write index with a
        compare-and-exchange, copies its record in and then raises the slot's ready flag; the
        reader takes slots in claim order and stops at the first one not yet published. Nothing
        blocks, locks or allocates, so the audio and MIDI device threads may push too. Capacity
        must be a power of two. */
    template <typename Record, int Capacity>
    class MultiWriterFifo
    {
    public:
        static_assert (Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "the indices wrap at 2^32");
        static constexpr int capacity = Capacity;

        MultiWriterFifo() = default;

        /** Any thread. False, and nothing stored, when every slot is taken. */
        bool push (const Record& record) noexcept
        {
            auto claimed = writeIndex.load (std::memory_order_relaxed);

            for (;;)
            {
                // A stale read index only makes the queue look fuller than it is.
                if (claimed - readIndex.load (std::memory_order_acquire) >= (std::uint32_t) Capacity)
                    return false;

                if (writeIndex.compare_exchange_weak (claimed, claimed + 1, std::memory_order_relaxed))
                    break;
            }

            auto& slot = slots[claimed & mask];
            slot.record = record;
            slot.ready.store (true, std::memory_order_release);
            return true;
        }

        /** Reader thread: the oldest record once its writer has published it, else null. */
        const Record* peek() const noexcept
        {
            const auto& slot = slots[readIndex.load (std::memory_order_relaxed) & mask];
            return slot.ready.load (std::memory_order_acquire) ? &slot.record : nullptr;
        }

        /** Reader thread: frees the oldest record's slot (nothing when it is not published). */
        void pop() noexcept
        {
            const auto read = readIndex.load (std::memory_order_relaxed);
            auto& slot = slots[read & mask];

            if (! slot.ready.load (std::memory_order_acquire))
                return;

            slot.ready.store (false, std::memory_order_relaxed);
            readIndex.store (read + 1, std::memory_order_release);
        }

        /** Slots claimed and not yet popped, published or not. */
        int getNumReady() const noexcept
        {
            const auto read = readIndex.load (std::memory_order_acquire);
            return juce::jmax (0, (int) (std::int32_t) (writeIndex.load (std::memory_order_acquire) - read));
        }

    private:
        static constexpr std::uint32_t mask = (std::uint32_t) Capacity - 1;

        struct Slot
        {
            Record record {};
            std::atomic<bool> ready { false };
        };

        std::array<Slot, (size_t) Capacity> slots {};
        std::atomic<std::uint32_t> writeIndex { 0 };
        std::atomic<std::uint32_t> readIndex { 0 };

        JUCE_DECLARE_NON_COPYABLE (MultiWriterFifo)
    };
}
