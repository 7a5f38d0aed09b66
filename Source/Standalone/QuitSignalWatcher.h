#pragma once

#include "Selkor.h"

/** Turns SIGTERM and SIGHUP into the application's ordinary quit request, so the
    standalone program saves its state when the session or a service manager ends it.

    The signal handler only raises a flag; a message-thread timer makes the request.
    Message thread only. */
class QuitSignalWatcher final : private juce::Timer
{
public:
    QuitSignalWatcher();
    ~QuitSignalWatcher() override;

    /** True once a watched signal arrived and has not been handled yet. */
    static bool hasPendingQuit() noexcept;

    /** True once this watcher turned a signal into a quit request: the quit then ends the
        process with a status that tells a failed save. */
    bool hasHandledQuitSignal() const noexcept { return handledQuitSignal; }

private:
    void timerCallback() override;

    bool handledQuitSignal = false;
};
