/*
 * Checks a clock that can be held still, moved by hand and released. The hold is static state
 * shared by the whole program, so both tests first assert that nothing is held and release it
 * before they end.
 */
#include "Utility/SystemClock.h"

#include <gtest/gtest.h>

using selkor::SystemClock;

TEST (SystemClock, HeldReadingsStandStillAndMoveTogether)
{
    ASSERT_FALSE (SystemClock::isHeld());
    SystemClock::hold();
    const auto counter = SystemClock::millisecondCounter();
    const auto epoch = SystemClock::currentTimeMillis();

    // A second hold keeps the moment already held, however long the system's clocks ran since.
    SystemClock::hold();
    // Waits until the system's counter has moved at least 3 ms, so an unchanged reading means
    // something. The deadline ends the wait after 5 seconds.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (juce::Time::getMillisecondCounter() < counter + 3 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::yield();

    EXPECT_EQ (SystemClock::millisecondCounter(), counter);
    EXPECT_EQ (SystemClock::currentTimeMillis(), epoch);

    // Steps add up and may go backwards: 1500 - 500 + 86400000 moves both readings by 86401000 ms.
    for (auto step : { (std::int64_t) 1500, (std::int64_t) -500, (std::int64_t) 86400000 })
        SystemClock::advanceHeld (step);

    const auto moved = (std::int64_t) 1500 - 500 + 86400000;
    EXPECT_EQ (SystemClock::millisecondCounter(), counter + (juce::uint32) moved);
    EXPECT_EQ (SystemClock::currentTimeMillis(), epoch + moved);

    SystemClock::release();
    EXPECT_FALSE (SystemClock::isHeld());
}

TEST (SystemClock, WhenNotHeldItFollowsTheSystemAndIgnoresAdvancing)
{
    ASSERT_FALSE (SystemClock::isHeld());
    SystemClock::advanceHeld (1000000);

    // System readings taken before and after bracket the clock's own, so no exact match is needed.
    const auto systemCounterBefore = juce::Time::getMillisecondCounter();
    const auto systemEpochBefore = juce::Time::currentTimeMillis();
    const auto counter = SystemClock::millisecondCounter();
    const auto epoch = SystemClock::currentTimeMillis();

    EXPECT_GE (counter, systemCounterBefore);
    EXPECT_LE (counter, juce::Time::getMillisecondCounter());
    EXPECT_GE (epoch, systemEpochBefore);
    EXPECT_LE (epoch, juce::Time::currentTimeMillis());

    // A new hold starts from the present, not from an offset left by an earlier one.
    SystemClock::hold();
    // Were this offset to outlive the release, the next hold would read about 5 seconds ahead of
    // the system.
    SystemClock::advanceHeld (5000);
    SystemClock::release();
    SystemClock::hold();
    EXPECT_LE (SystemClock::currentTimeMillis(), juce::Time::currentTimeMillis());
    SystemClock::release();
}
