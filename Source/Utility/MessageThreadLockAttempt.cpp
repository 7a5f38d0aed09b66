#include "Utility/MessageThreadLockAttempt.h"
#include "Utility/MessageThreadId.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

selkor::MessageThreadLockAttempt::MessageThreadLockAttempt (int timeoutMs)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    held = messageManager == nullptr
        || selkor::isMessageThread()
        || messageManager->currentThreadHasLockedMessageManager()
        || tryToLock (timeoutMs);
}

selkor::MessageThreadLockAttempt::~MessageThreadLockAttempt()
{
    // Lets go only of a lock this attempt took; exit() does nothing otherwise.
    lock.exit();
}

bool selkor::MessageThreadLockAttempt::tryToLock (int timeoutMs)
{
    // tryEnter waits until the message thread answers or the wait is aborted; a second thread
    // aborts it when the time is up. It may also return early without the lock (an abort left
    // over), so it is tried again until the time is up.
    std::mutex watchMutex;
    std::condition_variable watchCondition;
    bool finished = false;
    std::atomic<bool> timedOut { false };

    std::thread watcher ([&]
    {
        std::unique_lock<std::mutex> guard (watchMutex);

        if (! watchCondition.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return finished; }))
        {
            timedOut.store (true);
            lock.abort();
        }
    });

    auto locked = false;

    while (! locked && ! timedOut.load())
        locked = lock.tryEnter();

    {
        const std::lock_guard<std::mutex> guard (watchMutex);
        finished = true;
    }

    watchCondition.notify_one();
    watcher.join();
    return locked;
}
