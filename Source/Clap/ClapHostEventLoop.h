#pragma once

#include "Clap/ClapAbi.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace selkor::clap
{
    /** Runs the framework's message loop inside a CLAP host on Linux.

        With the host's "clap.timer-support" or "clap.posix-fd-support", the host's main thread
        becomes the message thread: the framework's file descriptors (its message queue and
        the display connection) are registered with the host and a host timer dispatches what
        is pending, so timers, repaints and posted messages all run on the thread the host
        calls the plug-in on. Without either extension a background thread runs the loop, as
        the framework's own Linux plug-in clients do until a host run loop is attached.

        One per plug-in instance; every instance registers with its own host. Main thread
        only, except fdCallbacksChanged, which may come from any thread. */
    class ClapHostEventLoop final : private juce::LinuxEventLoopInternal::Listener
    {
    public:
        /** The host's main thread is the calling thread. */
        explicit ClapHostEventLoop (const Host&);
        ~ClapHostEventLoop() override;

        /** True when the host's main thread runs the message loop. */
        bool isDrivenByHost() const noexcept { return drivenByHost; }

        /** True when called on the host's main thread (the one that made this loop). */
        bool isHostMainThread() const noexcept { return std::this_thread::get_id() == mainThread; }

        bool ownsTimer (Id id) const noexcept { return id != invalidId && id == timerId; }

        /** The host's timer and file-descriptor callbacks. */
        void onTimer();
        void onFd (int fd);

        /** Dispatches every message that is waiting now, without blocking. */
        void dispatchPendingMessages();

        /** How often the host timer dispatches messages. */
        static constexpr std::uint32_t timerPeriodMs = 10;

    private:
        class BackgroundMessageThread;

        void fdCallbacksChanged() override;
        void syncFdsWithHost();

        const Host& host;
        const HostTimerSupport* timers = nullptr;
        const HostPosixFdSupport* fds = nullptr;
        const std::thread::id mainThread;
        bool drivenByHost = false;
        Id timerId = invalidId;
        std::vector<int> fdsRegisteredWithHost;
        std::atomic<bool> fdsChanged { false };
        std::unique_ptr<juce::SharedResourcePointer<BackgroundMessageThread>> backgroundThread;

        JUCE_DECLARE_NON_COPYABLE (ClapHostEventLoop)
    };
}
