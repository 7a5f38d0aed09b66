/*
 * Checks a switch that a thread turns on for itself, with as many rows as its template argument
 * says. A thread takes a row by turning it on and gives it back by turning it off; with none left,
 * turnOn returns false and the caller stays off.
 */
#include "Utility/ThreadSwitch.h"
#include "Support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

TEST (ThreadSwitch, IsOnOnlyForTheThreadThatTurnedItOn)
{
    selkor::ThreadSwitch<2> threadSwitch;
    EXPECT_FALSE (threadSwitch.isOn());
    EXPECT_TRUE (threadSwitch.turnOn());
    EXPECT_TRUE (threadSwitch.turnOn()) << "a second time takes no second row";

    bool onElsewhere = true;
    std::thread ([&] { onElsewhere = threadSwitch.isOn(); }).join();
    EXPECT_FALSE (onElsewhere);
    EXPECT_TRUE (threadSwitch.isOn());

    // One call is enough after two turnOn calls: they are not counted.
    threadSwitch.turnOff();
    EXPECT_FALSE (threadSwitch.isOn());
}

TEST (ThreadSwitch, WithEveryRowTakenAnotherThreadStaysOffUntilOneIsFreed)
{
    selkor::ThreadSwitch<2> threadSwitch;
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::vector<std::thread> holders;
    std::vector<std::future<bool>> turnedOn;

    for (int h = 0; h < 2; ++h)
    {
        std::promise<bool> didTurnOn;
        turnedOn.push_back (didTurnOn.get_future());
        holders.emplace_back ([&, promise = std::move (didTurnOn)]() mutable
        {
            promise.set_value (threadSwitch.turnOn());
            released.wait();
            threadSwitch.turnOff();
        });
    }

    // get() waits until both holders have their rows, so the attempt below meets a full switch;
    // the holders then sleep until release is set.
    for (auto& result : turnedOn)
        EXPECT_TRUE (result.get());

    EXPECT_FALSE (threadSwitch.turnOn());
    EXPECT_FALSE (threadSwitch.isOn());

    release.set_value();

    for (auto& holder : holders)
        holder.join();

    EXPECT_TRUE (threadSwitch.turnOn());
    EXPECT_TRUE (threadSwitch.isOn());
}

TEST (ThreadSwitch, AFreshThreadsFirstUseAllocatesNothing)
{
    selkor::ThreadSwitch<4> threadSwitch;
    // These start at values the checks reject, so a body that did not run would fail.
    int allocations = -1;
    bool wasOn = true, isOn = false;

    std::thread ([&]
    {
        selkor::test::CountedAllocations counter;
        wasOn = threadSwitch.isOn();
        threadSwitch.turnOn();
        isOn = threadSwitch.isOn();
        threadSwitch.turnOff();
        allocations = counter.count();
    }).join();

    EXPECT_EQ (allocations, 0);
    EXPECT_FALSE (wasOn);
    EXPECT_TRUE (isOn);
}
