#include "Support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace selkor::test
{
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

bool runMessageLoopUntilIdle (int timeoutMs)
{
    // Messages are handled in order, so once this marker has run, everything queued
    // before it has too. The flag is shared because a timed-out marker may still run.
    auto markerHandled = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([markerHandled] { markerHandled->store (true); });

    return runMessageLoopUntil ([markerHandled] { return markerHandled->load(); }, timeoutMs);
}

void pauseBetweenHostCalls()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (3));
}
}
