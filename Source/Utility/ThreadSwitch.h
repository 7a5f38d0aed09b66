#pragma once

#include "Utility/CallingThread.h"

#include <array>
#include <atomic>

namespace selkor
{
    /** A switch each thread turns on and off for itself, held without thread-local storage: in a
        plug-in opened with dlopen, such storage is allocated on a thread's first use of it, and
        that may be an audio thread's first block. The ids of the threads that have it on sit in
        a fixed table, each row claimed with a compare-exchange. Any thread; never allocates,
        never blocks. */
    template <int NumThreads>
    class ThreadSwitch
    {
    public:
        /** Whether the calling thread has the switch on. */
        bool isOn() const noexcept
        {
            const auto self = callingThread();

            for (const auto& row : rows)
                if (row.load() == self)
                    return true;

            return false;
        }

        /** Turns it on for the calling thread. False, and the switch stays off, when NumThreads
            other threads have it on. */
        bool turnOn() noexcept
        {
            if (isOn())
                return true;

            const auto self = callingThread();

            for (auto& row : rows)
            {
                juce::Thread::ThreadID expected = nullptr;

                if (row.compare_exchange_strong (expected, self))
                    return true;
            }

            return false;
        }

        /** Turns it off for the calling thread; nothing when it was off. */
        void turnOff() noexcept
        {
            const auto self = callingThread();

            for (auto& row : rows)
            {
                auto expected = self;
                row.compare_exchange_strong (expected, nullptr);
            }
        }

        void set (bool on) noexcept
        {
            if (on)
                turnOn();
            else
                turnOff();
        }

    private:
        std::array<std::atomic<juce::Thread::ThreadID>, NumThreads> rows {};
    };
}
