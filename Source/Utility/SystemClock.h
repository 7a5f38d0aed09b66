#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace selkor
{
    /** The system's millisecond counter and wall clock, read through one place so that a test
        can stop both and move them forward together instead of sleeping.

        Any thread: a reading is a few atomic loads, never a lock or an allocation. Holding and
        advancing are for tests, on one thread at a time. */
    class SystemClock
    {
    public:
        /** juce::Time::getMillisecondCounter(); while held, the held reading. Wraps as the
            framework's counter does. */
        static juce::uint32 millisecondCounter() noexcept;

        /** Milliseconds since 1970 of the system clock, as juce::Time::currentTimeMillis();
            while held, the held reading. */
        static std::int64_t currentTimeMillis() noexcept;

        /** Stops both readings at their present values. Holding again keeps the held moment. */
        static void hold() noexcept;

        /** Moves both held readings forward by the same milliseconds; nothing while not held. */
        static void advanceHeld (std::int64_t milliseconds) noexcept;

        /** Both readings follow the system again. */
        static void release() noexcept;

        static bool isHeld() noexcept;
    };
}
