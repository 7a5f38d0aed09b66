/*
 * A signal sets one process-wide atomic flag; the next timer tick, about 50 ms later at most while
 * the message loop is free, clears it and calls systemRequestedQuit.
 */
#include "Standalone/QuitSignalWatcher.h"

#include <atomic>
#include <csignal>

namespace
{
    std::atomic<bool> quitSignalled { false };
    static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

    extern "C" void raiseQuitFlag (int)
    {
        quitSignalled.store (true);
    }

    void installQuitHandlers()
    {
        struct sigaction action {};
        action.sa_handler = raiseQuitFlag;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction (SIGTERM, &action, nullptr);
        sigaction (SIGHUP, &action, nullptr);
    }

    constexpr int pollIntervalMs = 50;
}

QuitSignalWatcher::QuitSignalWatcher()
{
    installQuitHandlers();
    startTimer (pollIntervalMs);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    stopTimer();
}

bool QuitSignalWatcher::hasPendingQuit() noexcept
{
    return quitSignalled.load();
}

void QuitSignalWatcher::timerCallback()
{
    // Reading and clearing in one step keeps a signal that lands just afterwards for the next
    // tick; several signals before one tick make one request.
    if (! quitSignalled.exchange (false))
        return;

    handledQuitSignal = true;

    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
