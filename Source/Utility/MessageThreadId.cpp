#include "Utility/MessageThreadId.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace
{
    // Null until a thread was recorded. A thread id is a pointer-sized value; its atomic is
    // lock-free on every platform JUCE supports.
    std::atomic<juce::Thread::ThreadID> recordedMessageThread { nullptr };
    static_assert (std::atomic<juce::Thread::ThreadID>::is_always_lock_free);
}

bool selkor::isMessageThread() noexcept
{
    // The message manager exists from before the first engine until after the last one.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;

    const auto current = juce::Thread::getCurrentThreadId();

    if (const auto recorded = recordedMessageThread.load(); recorded != nullptr)
        return current == recorded;

    if (! juce::MessageManager::existsAndIsCurrentThread())
        return false;

    recordedMessageThread.store (current);
    return true;
}

void selkor::recordMessageThread() noexcept
{
    const auto current = juce::Thread::getCurrentThreadId();

    if (recordedMessageThread.load() != current && juce::MessageManager::existsAndIsCurrentThread())
        recordedMessageThread.store (current);
}

void selkor::adoptAsMessageThread()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    recordedMessageThread.store (juce::Thread::getCurrentThreadId());
}
