/*
 * Chooses at construction who pumps the JUCE message queue and keeps to that choice. If the host
 * grants a timer or has usable fd calls, its main thread becomes the message thread, and onTimer
 * and onFd do the work; otherwise a shared background thread pumps. Changes to the framework's fds
 * reach the host through syncFdsWithHost, either at once on the host's main thread or later
 * through fdsChanged.
 */
#include "Clap/ClapHostEventLoop.h"
#include "Utility/MessageThreadId.h"

#include <algorithm>

namespace juce
{
    // The framework's Linux message pump (juce_linux_Messaging.cpp); its own plug-in clients
    // call it from their hosts' run loops in the same way.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace selkor::clap
{
    /** The message thread for hosts that offer neither timers nor file-descriptor
        callbacks; shared by every such instance in the process. */
    class ClapHostEventLoop::BackgroundMessageThread final : private juce::Thread
    {
    public:
        BackgroundMessageThread() : juce::Thread ("Selkor CLAP message thread")
        {
            // Waits up to ten seconds for run to adopt the message-thread role, so that the
            // creator normally continues with that role already settled.
            startThread();
            started.wait (10000);
        }

        ~BackgroundMessageThread() override
        {
            signalThreadShouldExit();
            // A timeout of -1 waits for as long as it takes; the thread sees the exit flag after
            // its current message or its 2 ms pause.
            stopThread (-1);
        }

    private:
        void run() override
        {
            // Has to run on the new thread itself, and before the signal that releases the
            // constructor.
            selkor::adoptAsMessageThread();
            started.signal();

            while (! threadShouldExit())
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    wait (2);
        }

        juce::WaitableEvent started;
    };

    ClapHostEventLoop::ClapHostEventLoop (const Host& hostToUse)
        : host (hostToUse),
          mainThread (std::this_thread::get_id())
    {
        if (host.getExtension != nullptr)
        {
            timers = static_cast<const HostTimerSupport*> (host.getExtension (&host, extTimerSupport));
            fds = static_cast<const HostPosixFdSupport*> (host.getExtension (&host, extPosixFdSupport));
        }

        // An extension that lacks either function counts as absent, so later code need only test
        // the pointer.
        if (timers != nullptr && (timers->registerTimer == nullptr || timers->unregisterTimer == nullptr))
            timers = nullptr;

        if (fds != nullptr && (fds->registerFd == nullptr || fds->unregisterFd == nullptr))
            fds = nullptr;

        if (timers != nullptr && ! timers->registerTimer (&host, timerPeriodMs, &timerId))
            timerId = invalidId;

        drivenByHost = timerId != invalidId || fds != nullptr;

        if (! drivenByHost)
        {
            // The first instance to get here starts the thread, and the last one to release its
            // pointer stops it.
            backgroundThread = std::make_unique<juce::SharedResourcePointer<BackgroundMessageThread>>();
            return;
        }

        selkor::adoptAsMessageThread();

        if (fds != nullptr)
        {
            // Listening starts before the first sync, which then picks up the fds that already
            // exist.
            juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
            syncFdsWithHost();
        }
    }

    ClapHostEventLoop::~ClapHostEventLoop()
    {
        if (fds != nullptr)
        {
            // Stops change callbacks first, so that none can alter the list while it is being
            // walked.
            juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

            for (auto fd : fdsRegisteredWithHost)
                fds->unregisterFd (&host, fd);
        }

        if (timerId != invalidId)
            timers->unregisterTimer (&host, timerId);
    }

    void ClapHostEventLoop::onTimer()
    {
        // The flag is cleared before the sync, so a change that arrives during it stays marked for
        // the next call.
        if (fdsChanged.exchange (false))
            syncFdsWithHost();

        dispatchPendingMessages();
    }

    void ClapHostEventLoop::onFd (int fd)
    {
        if (! drivenByHost)
            return;

        if (fdsChanged.exchange (false))
            syncFdsWithHost();

        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }

    void ClapHostEventLoop::dispatchPendingMessages()
    {
        if (! drivenByHost)
            return;

        // Bounded, so that a stream of self-reposting messages cannot hold the host's
        // main thread; whatever is left runs on the next tick.
        for (int round = 0; round < 64; ++round)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                break;
    }

    void ClapHostEventLoop::fdCallbacksChanged()
    {
        // The host's fd calls belong to its main thread; elsewhere, the next tick syncs.
        if (isHostMainThread())
            syncFdsWithHost();
        else
            fdsChanged = true;
    }

    void ClapHostEventLoop::syncFdsWithHost()
    {
        if (fds == nullptr)
            return;

        // Only differences reach the host: with 5 and 7 registered and 5 and 9 wanted, 7 is
        // unregistered, 9 is registered and 5 is left alone. Sorting is needed for the binary
        // search.
        auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
        std::sort (wanted.begin(), wanted.end());

        for (auto fd : fdsRegisteredWithHost)
            if (! std::binary_search (wanted.begin(), wanted.end(), fd))
                fds->unregisterFd (&host, fd);

        std::vector<int> registered;

        for (auto fd : wanted)
        {
            const auto alreadyRegistered = std::find (fdsRegisteredWithHost.begin(), fdsRegisteredWithHost.end(), fd)
                                               != fdsRegisteredWithHost.end();

            // An fd the host refuses is left out of the list, so the next sync tries it again.
            if (alreadyRegistered || fds->registerFd (&host, fd, posixFdRead | posixFdError))
                registered.push_back (fd);
        }

        fdsRegisteredWithHost = std::move (registered);
    }
}
