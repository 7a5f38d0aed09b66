#include "Utility/SystemClock.h"

#include <atomic>

namespace
{
    // The held moment is kept as the two readings taken when holding began, plus one offset that
    // advancing raises, so both clocks always move by the same amount.
    std::atomic<bool> systemClockHeld { false };
    std::atomic<juce::uint32> systemClockHeldCounter { 0 };
    std::atomic<std::int64_t> systemClockHeldEpochMs { 0 };
    std::atomic<std::int64_t> systemClockOffsetMs { 0 };
}

namespace selkor
{
juce::uint32 SystemClock::millisecondCounter() noexcept
{
    if (! systemClockHeld.load())
        return juce::Time::getMillisecondCounter();

    // Unsigned arithmetic: the sum wraps round like the framework's counter.
    return systemClockHeldCounter.load() + (juce::uint32) (std::uint64_t) systemClockOffsetMs.load();
}

std::int64_t SystemClock::currentTimeMillis() noexcept
{
    if (! systemClockHeld.load())
        return juce::Time::currentTimeMillis();

    return systemClockHeldEpochMs.load() + systemClockOffsetMs.load();
}

void SystemClock::hold() noexcept
{
    if (systemClockHeld.load())
        return;

    systemClockHeldCounter.store (juce::Time::getMillisecondCounter());
    systemClockHeldEpochMs.store (juce::Time::currentTimeMillis());
    systemClockOffsetMs.store (0);
    systemClockHeld.store (true);
}

void SystemClock::advanceHeld (std::int64_t milliseconds) noexcept
{
    if (systemClockHeld.load())
        systemClockOffsetMs.fetch_add (milliseconds);
}

void SystemClock::release() noexcept
{
    systemClockHeld.store (false);
    systemClockOffsetMs.store (0);
}

bool SystemClock::isHeld() noexcept
{
    return systemClockHeld.load();
}
}
