#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace selkor
{
    /** A preallocated single-producer, single-consumer queue of plain records that holds exactly
        Capacity of them (juce::AbstractFifo keeps one slot free, so it gets one more). Pushing and
        popping never block, lock or allocate: one thread pushes, one other thread pops. */
    template <typename Record, int Capacity>
    class FixedFifo
    {
    public:
        static constexpr int capacity = Capacity;

        FixedFifo() = default;

        /** Producer thread. False, and nothing stored, when the queue is full. */
        bool push (const Record& record) noexcept
        {
            const auto scope = fifo.write (1);

            if (scope.blockSize1 < 1)
                return false;

            records[(size_t) scope.startIndex1] = record;
            return true;
        }

        /** Consumer thread: the oldest record, or null when the queue is empty. */
        const Record* peek() const noexcept
        {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            fifo.prepareToRead (1, start1, size1, start2, size2);
            return size1 > 0 ? &records[(size_t) start1] : nullptr;
        }

        /** Consumer thread: drops the oldest record (nothing when empty). */
        void pop() noexcept
        {
            if (fifo.getNumReady() > 0)
                fifo.finishedRead (1);
        }

        int getNumReady() const noexcept { return fifo.getNumReady(); }

    private:
        juce::AbstractFifo fifo { Capacity + 1 };
        std::array<Record, (size_t) Capacity + 1> records {};

        JUCE_DECLARE_NON_COPYABLE (FixedFifo)
    };
}
