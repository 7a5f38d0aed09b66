#include "Gui/Manual/ManualPageProcess.h"

#include "SelkorEngine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Gui
{
namespace
{
    /** Whether the process has ended, without reaping it: while its id is held, the process
        group it leads cannot be another's, so killing that group is safe. stillOurs turns false
        when it is no child to wait for any more (reaped elsewhere, or SIGCHLD ignored). */
    bool manualPageProcessHasEnded (int processId, bool& stillOurs)
    {
        for (;;)
        {
            siginfo_t info {};
            info.si_pid = 0;

            if (::waitid (P_PID, (id_t) processId, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
                return info.si_pid == processId;

            if (errno == EINTR)
                continue;

            stillOurs = false;
            return true;
        }
    }

    bool manualPageProcessWaitForEnd (int processId, int timeoutMs, bool& stillOurs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        for (;;)
        {
            if (manualPageProcessHasEnded (processId, stillOurs))
                return true;

            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    /** Signals a host may ignore or handle, which the program gets back at their defaults
        (handled ones are reset by posix_spawn itself). */
    void manualPageProcessDefaultSignals (sigset_t& signals)
    {
        sigemptyset (&signals);

        for (const auto signal : { SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM })
            sigaddset (&signals, signal);
    }
}

ManualPageProcess::~ManualPageProcess()
{
    close();
}

bool ManualPageProcess::start (const juce::File& program, const juce::StringArray& arguments)
{
    close();

    int ends[2] = { -1, -1 };

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);

    // The program's end of the socket becomes its standard input and output (dup2 clears the
    // close-on-exec flag there); the panel's end, close-on-exec, never reaches it.
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);

    sigset_t noSignals, defaultSignals;
    sigemptyset (&noSignals);
    manualPageProcessDefaultSignals (defaultSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &defaultSignals);
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto path = program.getFullPathName().toStdString();
    std::vector<std::string> texts { path };

    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& text : texts)
        argv.push_back (text.data());

    argv.push_back (nullptr);

    pid_t child = 0;
    const auto result = ::posix_spawn (&child, path.c_str(), &actions, &attributes, argv.data(), environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (ends[1]);

    if (result != 0)
    {
        ::close (ends[0]);
        return false;
    }

    processId = (int) child;
    socket = ends[0];
    ::fcntl (socket, F_SETFL, ::fcntl (socket, F_GETFL) | O_NONBLOCK);

    liveness = std::make_shared<ManualPageProcess*> (this);
    startTimer (pollIntervalMs);
    return true;
}

void ManualPageProcess::send (const ManualPageMessages::Message& message)
{
    if (socket < 0)
        return;

    const auto line = ManualPageMessages::format (message);

    if (output.size() + line.size() > maximumPendingBytes)
        return;

    output += line;
    flush();
}

void ManualPageProcess::flush()
{
    while (socket >= 0 && ! output.empty())
    {
        const auto sent = ::send (socket, output.data(), output.size(), MSG_DONTWAIT | MSG_NOSIGNAL);

        if (sent > 0)
        {
            output.erase (0, (std::size_t) sent);
            continue;
        }

        if (sent < 0 && errno == EINTR)
            continue;

        // The rest goes out on a later poll.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;

        // The program's end is gone; its reader sees the end of the stream.
        output.clear();
    }
}

void ManualPageProcess::timerCallback()
{
    const std::weak_ptr<ManualPageProcess*> alive = liveness;
    flush();

    if (! alive.expired())
        readAvailable();
}

void ManualPageProcess::readAvailable()
{
    const std::weak_ptr<ManualPageProcess*> alive = liveness;
    bool ended = false;

    while (socket >= 0 && ! ended)
    {
        char buffer[65536];
        const auto received = ::recv (socket, buffer, sizeof (buffer), MSG_DONTWAIT);

        if (received < 0 && errno == EINTR)
            continue;

        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;

        // The program's last lines are read before its end is reported.
        ended = received <= 0;
        input.append (buffer, received > 0 ? (std::size_t) received : 0u);

        for (auto lineEnd = input.find ('\n'); lineEnd != std::string::npos; lineEnd = input.find ('\n'))
        {
            ManualPageMessages::Message message;
            const auto isMessage = ManualPageMessages::parse (input.substr (0, lineEnd), message);
            input.erase (0, lineEnd + 1);

            if (isMessage && onMessage != nullptr)
            {
                onMessage (message);

                // The handler may have closed or deleted this.
                if (alive.expired())
                    return;
            }
        }

        // A program that never ends its line is not buffered without end.
        ended = ended || input.size() > ManualPageMessages::maximumLineLength;
    }

    if (ended)
    {
        disconnect();

        if (onEnded != nullptr)
            onEnded();
    }
}

void ManualPageProcess::disconnect()
{
    stopTimer();
    liveness.reset();

    if (socket >= 0)
    {
        ::close (socket);
        socket = -1;
    }

    input.clear();
    output.clear();
}

void ManualPageProcess::close()
{
    // Asked first; closing the socket ends the program's input too, the second way it quits.
    if (socket >= 0)
    {
        const auto line = ManualPageMessages::format ({ ManualPageMessages::quit, {} });
        [[maybe_unused]] const auto sent = ::send (socket, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }

    disconnect();

    if (processId <= 0)
        return;

    const auto child = std::exchange (processId, 0);
    bool stillOurs = true;
    auto ended = manualPageProcessWaitForEnd (child, quitWaitMs, stillOurs);

    if (! ended)
    {
        ::kill (-child, SIGKILL);
        ::kill (child, SIGKILL);
        ended = manualPageProcessWaitForEnd (child, killWaitMs, stillOurs);
    }
    else if (stillOurs)
    {
        // The page's own helper processes (WebKit's) go with it.
        ::kill (-child, SIGKILL);
    }

    if (! stillOurs)
        return;

    if (! ended)
    {
        SelkorEngine::logMessage ("manual: the page process %d did not end when killed", child);
        return;
    }

    int status = 0;

    while (::waitpid (child, &status, WNOHANG) < 0 && errno == EINTR)
        ;
}
}
