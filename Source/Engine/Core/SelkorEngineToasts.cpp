#include "SelkorEngine.h"

void SelkorEngine::postToast (int kind, const juce::String& title, const juce::String& message,
                              const juce::String& actionLabel, std::function<void()> action)
{
    {
        const juce::ScopedLock scope (crossThread.toastLock);
        crossThread.toastQueue.push_back ({ kind, title, message, actionLabel, std::move (action) });

        // The newest notice matters most; a flood of them drops the oldest.
        while (crossThread.toastQueue.size() > maxQueuedToasts)
            crossThread.toastQueue.pop_front();
    }

    // Raised only once the toast is queued: a take that sees the flag finds the toast.
    crossThread.toastsPending.store (true);

    logMessage ("Toast [%d] %s%s%s", kind, title.toRawUTF8(), message.isNotEmpty() ? ": " : "",
                message.toRawUTF8());
}

std::vector<Toast> SelkorEngine::takeToasts()
{
    if (! crossThread.toastsPending.exchange (false))
        return {};

    std::vector<Toast> taken;
    const juce::ScopedLock scope (crossThread.toastLock);
    taken.reserve (crossThread.toastQueue.size());

    for (auto& toast : crossThread.toastQueue)
        taken.push_back (std::move (toast));

    crossThread.toastQueue.clear();
    return taken;
}
