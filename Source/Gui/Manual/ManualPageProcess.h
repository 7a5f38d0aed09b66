#pragma once

#include "Gui/Manual/ManualPageMessages.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>

namespace Gui
{
    /** The manual's page program as a child process: started with an argument list (posix_spawn,
        never a shell, never a fork of the running process, which may be a host's), in a process
        group of its own, spoken to over a socket pair on its standard input and output (a write
        to a program that has ended raises no SIGPIPE in the host). The socket is polled from a
        timer rather than handed to the event loop: a plug-in's wrapper re-registers all of its
        descriptors with the host whenever one comes or goes, and some hosts' run loops do not
        survive that happening inside their own callbacks.

        close() is bounded: it asks the program to quit and closes the socket, waits at most
        quitWaitMs for it to end, then kills its process group and waits at most killWaitMs more
        to reap it; it never waits beyond that, whatever the program does (answers, is stopped,
        has crashed or was killed). The destructor closes. Message thread. */
    class ManualPageProcess : private juce::Timer
    {
    public:
        ManualPageProcess() = default;
        ~ManualPageProcess() override;

        /** Starts the program with these arguments after its own path; false when it could not
            be started (nothing is left running then). */
        bool start (const juce::File& program, const juce::StringArray& arguments);

        /** Queues a message; what the socket cannot take now goes out as soon as it can. Does
            nothing once the program has ended or before it started. */
        void send (const ManualPageMessages::Message& message);

        void close();

        /** Started and its socket still open. */
        bool isConnected() const noexcept  { return socket >= 0; }

        /** The program's process id, 0 when none was started or it has been reaped. */
        int getProcessId() const noexcept   { return processId; }

        /** Each message the program sends. */
        std::function<void (const ManualPageMessages::Message&)> onMessage;

        /** The program closed its end: it ended, crashed or was killed. Called once. */
        std::function<void()> onEnded;

        static constexpr int quitWaitMs = 1000;
        static constexpr int killWaitMs = 1000;
        /** Output waiting beyond this is dropped: a program that reads nothing is not fed. */
        static constexpr std::size_t maximumPendingBytes = 4 * 1024 * 1024;

    private:
        void readAvailable();
        void flush();
        void disconnect();
        void timerCallback() override;

        /** How often the socket is read and pending output written while the program runs. */
        static constexpr int pollIntervalMs = 10;

        int processId = 0;
        int socket = -1;
        std::string input, output;
        /** Released when the socket closes, and with this: a handler of a message that closed
            or deleted this is noticed before anything else is read. */
        std::shared_ptr<ManualPageProcess*> liveness;

        JUCE_DECLARE_NON_COPYABLE (ManualPageProcess)
    };
}
