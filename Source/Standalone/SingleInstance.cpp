#include "Standalone/SingleInstance.h"

#include "Selkor.h"
#include "Utility/Utf8Text.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    // Between tries while the running program opens its socket: a few dozen tries fit the patience.
    constexpr int singleInstanceRetryMs = 20;

    // How long one exchange may take on either side: a launch sends a few hundred bytes, so only
    // a hung peer gets near it, and neither the launch nor the channel's thread waits longer.
    constexpr int singleInstanceExchangeMs = 1000;

    constexpr int singleInstanceBacklog = 8;
    constexpr char singleInstanceAccepted = 'y';

    /** Closes the descriptor it holds when it goes. */
    struct SingleInstanceDescriptor
    {
        explicit SingleInstanceDescriptor (int d) : fd (d) {}
        ~SingleInstanceDescriptor() { if (fd >= 0) ::close (fd); }
        int release() { return std::exchange (fd, -1); }

        int fd;
        JUCE_DECLARE_NON_COPYABLE (SingleInstanceDescriptor)
    };

    /** False when the path does not fit a socket address (about 107 bytes on Linux). */
    bool singleInstanceAddressOf (const juce::File& file, sockaddr_un& address)
    {
        const auto path = file.getFullPathName().toStdString();
        address = {};
        address.sun_family = AF_UNIX;

        if (path.size() >= sizeof (address.sun_path))
            return false;

        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    /** Each argument as UTF-8 with a closing zero byte: no argument of a process holds one, so
        every list, an empty one and empty arguments among it, comes back as it was. */
    std::string singleInstanceEncode (const juce::StringArray& arguments)
    {
        std::string message;

        for (const auto& argument : arguments)
        {
            message += argument.toStdString();
            message += '\0';
        }

        return message;
    }

    /** The arguments of a message, or false when it is not one (not closed by a zero byte, or
        an argument that is not whole UTF-8). */
    bool singleInstanceDecode (const char* bytes, size_t size, juce::StringArray& arguments)
    {
        if (size > 0 && bytes[size - 1] != 0)
            return false;

        for (size_t start = 0; start < size;)
        {
            const auto end = (size_t) (static_cast<const char*> (std::memchr (bytes + start, 0, size - start)) - bytes);

            if (! Utility::isWholeUtf8 (bytes + start, end - start))
                return false;

            arguments.add (juce::String::fromUTF8 (bytes + start, (int) (end - start)));
            start = end + 1;
        }

        return true;
    }

    void singleInstanceSetTimeouts (int fd, int milliseconds)
    {
        const timeval timeout { milliseconds / 1000, (milliseconds % 1000) * 1000 };
        ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));
        ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
    }

    // MSG_NOSIGNAL: a peer that went away must not end this process with SIGPIPE.
    bool singleInstanceSendAll (int fd, const char* bytes, size_t size)
    {
        while (size > 0)
        {
            const auto sent = ::send (fd, bytes, size, MSG_NOSIGNAL);

            if (sent < 0 && errno == EINTR)
                continue;

            if (sent <= 0)
                return false;

            bytes += sent;
            size -= (size_t) sent;
        }

        return true;
    }

    bool singleInstancePeerIsThisUser (int connection)
    {
        ucred peer {};
        socklen_t length = sizeof (peer);
        return ::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
    }

    void singleInstanceLogRefusal (const juce::String& reason)
    {
        juce::Logger::writeToLog ("[instance] a message from a second launch was refused: " + reason);
    }

    void singleInstanceLogNoChannel (const juce::File& file, const juce::String& problem)
    {
        juce::Logger::writeToLog ("[instance] later launches cannot hand over to this one: " + file.getFullPathName()
                                  + ": " + problem);
    }
}

//==============================================================================
/** The listening socket and the thread that reads it. Every wait of the thread also watches a
    wake pipe, so the destructor stops it at once whatever a peer does. */
class SingleInstance::Channel final : private juce::Thread
{
public:
    using Receiver = std::function<void (const juce::StringArray&)>;

    /** Replaces whatever sits at the path (the caller holds the lock, so nobody listens there),
        then listens; null when a step fails. */
    static std::unique_ptr<Channel> open (const juce::File& file, Receiver onArguments)
    {
        sockaddr_un address {};

        if (! singleInstanceAddressOf (file, address))
        {
            singleInstanceLogNoChannel (file, "the path is too long for a socket");
            return nullptr;
        }

        ::unlink (address.sun_path);
        SingleInstanceDescriptor listening (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        int wake[2] { -1, -1 };

        // Owner-only before listen: until then a connect is refused, so the umask's looser mode
        // on the fresh file lets nobody in.
        const auto opened = listening.fd >= 0
                         && ::bind (listening.fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
                         && ::chmod (address.sun_path, S_IRUSR | S_IWUSR) == 0
                         && ::listen (listening.fd, singleInstanceBacklog) == 0
                         && ::pipe2 (wake, O_CLOEXEC | O_NONBLOCK) == 0;

        if (! opened)
        {
            singleInstanceLogNoChannel (file, std::strerror (errno));
            ::unlink (address.sun_path);
            return nullptr;
        }

        std::unique_ptr<Channel> channel (new Channel (file, listening.release(), wake,
                                                       std::make_shared<Receiver> (std::move (onArguments))));
        channel->startThread();
        return channel;
    }

    ~Channel() override
    {
        signalThreadShouldExit();
        const char wakeByte = 0;
        [[maybe_unused]] const auto written = ::write (wakeWrite, &wakeByte, 1);
        stopThread (stopWaitMs);

        ::close (listening);
        ::close (wakeRead);
        ::close (wakeWrite);
        // unlink, not File::deleteFile: the framework tests S_IFDIR as a bit, which a socket's
        // mode holds too, and so tries rmdir on it.
        ::unlink (file.getFullPathName().toRawUTF8());
    }

private:
    // The thread never waits without watching the wake pipe; this only bounds the unexpected.
    static constexpr int stopWaitMs = 2000;

    Channel (const juce::File& f, int listeningSocket, const int wake[2], std::shared_ptr<Receiver> onArguments)
        : juce::Thread ("Selkor instance channel"),
          file (f), listening (listeningSocket), wakeRead (wake[0]), wakeWrite (wake[1]),
          receiver (std::move (onArguments)),
          buffer ((size_t) maxMessageBytes + 1)
    {
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            if (! waitForInput (listening, -1))
                return;

            const auto connection = ::accept4 (listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

            if (connection < 0)
            {
                // Out of descriptors, say: pause rather than spin on a socket that stays readable.
                if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
                    wait (singleInstanceRetryMs);

                continue;
            }

            serve (connection);
            ::close (connection);
        }
    }

    /** Waits until fd is readable (true) or the wake pipe is (false); a timeout counts as
        readable, so the caller's read decides. */
    bool waitForInput (int fd, int timeoutMs)
    {
        for (;;)
        {
            pollfd waits[] { { fd, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
            const auto ready = ::poll (waits, 2, timeoutMs);

            if (ready < 0 && errno == EINTR)
                continue;

            // POLLNVAL: the descriptor is no longer open, and waiting on it would return at once forever.
            return ready >= 0 && waits[1].revents == 0 && (waits[0].revents & POLLNVAL) == 0 && ! threadShouldExit();
        }
    }

    /** Reads one message to its end (the sender shuts its side), at most maxMessageBytes, within
        the exchange's time; hands it on and answers only when it is a list of arguments. */
    void serve (int connection)
    {
        if (! singleInstancePeerIsThisUser (connection))
            return singleInstanceLogRefusal ("the peer is another user");

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (singleInstanceExchangeMs);
        size_t received = 0;

        for (;;)
        {
            const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

            if (leftMs <= 0)
                return singleInstanceLogRefusal ("it did not end within " + juce::String (singleInstanceExchangeMs) + " ms");

            if (! waitForInput (connection, (int) leftMs))
                return;

            const auto count = ::recv (connection, buffer.data() + received, buffer.size() - received, 0);

            if (count == 0)
                break;

            if (count < 0)
            {
                if (errno == EAGAIN || errno == EINTR)
                    continue;

                return;
            }

            received += (size_t) count;

            if (received > (size_t) maxMessageBytes)
                return singleInstanceLogRefusal ("it is longer than " + juce::String (maxMessageBytes) + " bytes");
        }

        juce::StringArray arguments;

        if (! singleInstanceDecode (buffer.data(), received, arguments))
            return singleInstanceLogRefusal ("it is not a list of arguments");

        // The receiver goes with this object on the message thread; a call still queued then finds it gone.
        const std::weak_ptr<Receiver> target = receiver;

        if (! juce::MessageManager::callAsync ([target, arguments] { if (auto r = target.lock()) (*r) (arguments); }))
            return;

        singleInstanceSendAll (connection, &singleInstanceAccepted, 1);
    }

    const juce::File file;
    const int listening, wakeRead, wakeWrite;
    const std::shared_ptr<Receiver> receiver;
    std::vector<char> buffer;   // the channel's thread only
};

//==============================================================================
SingleInstance::SingleInstance (const juce::File& settingsFolder)
    : folder (settingsFolder)
{
}

SingleInstance::~SingleInstance()
{
    // The socket file goes before the lock: once the lock is free the next program may put its
    // own file at that path, and that one must stay. The lock file itself stays: removed, a
    // launch that opened it already and one that makes a new one could both hold "the" lock.
    channel = nullptr;

    if (lockDescriptor >= 0)
        ::close (lockDescriptor);
}

SingleInstance::Outcome SingleInstance::handOver (const juce::StringArray& arguments, int patienceMs)
{
    const auto message = singleInstanceEncode (arguments);
    const auto fitsOneMessage = message.size() <= (size_t) maxMessageBytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (patienceMs);

    for (;;)
    {
        const auto lock = tryTakeLock();

        if (lock == LockState::taken)
            return Outcome::firstInstance;

        if (fitsOneMessage && sendMessage (channelFile(), message.data(), message.size()))
            return Outcome::handedOver;

        // Without a lock file to watch or a message to send, waiting cannot change the answer.
        if (lock == LockState::unavailable || ! fitsOneMessage || std::chrono::steady_clock::now() >= deadline)
            return Outcome::onItsOwn;

        if (onWaitingForChannel != nullptr)
            onWaitingForChannel();

        juce::Thread::sleep (singleInstanceRetryMs);
    }
}

bool SingleInstance::startListening (std::function<void (const juce::StringArray&)> onArguments)
{
    if (! holdsLock)
        return false;

    if (channel == nullptr)
        channel = Channel::open (channelFile(), std::move (onArguments));

    return channel != nullptr;
}

bool SingleInstance::sendMessage (const juce::File& channelFile, const char* bytes, size_t size)
{
    sockaddr_un address {};

    if (! singleInstanceAddressOf (channelFile, address))
        return false;

    SingleInstanceDescriptor connection (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));

    if (connection.fd < 0)
        return false;

    singleInstanceSetTimeouts (connection.fd, singleInstanceExchangeMs);
    char answer = 0;

    // A socket file nobody listens on (left by a killed program) refuses the connect at once.
    return ::connect (connection.fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
        && singleInstanceSendAll (connection.fd, bytes, size)
        && ::shutdown (connection.fd, SHUT_WR) == 0
        && ::recv (connection.fd, &answer, 1, 0) == 1
        && answer == singleInstanceAccepted;
}

juce::File SingleInstance::channelFile() const
{
    return folder.getChildFile (juce::String (selkor::productName) + ".instance.socket");
}

juce::String SingleInstance::commandLineFor (const juce::StringArray& arguments)
{
    juce::StringArray written;

    for (const auto& argument : arguments)
        written.add (argument.containsChar (' ') && ! argument.isQuotedString() ? argument.quoted ('"') : argument);

    return written.joinIntoString (" ");
}

SingleInstance::LockState SingleInstance::tryTakeLock()
{
    if (holdsLock)
        return LockState::taken;

    if (lockDescriptor < 0)
    {
        if (! folder.createDirectory().wasOk())
            return LockState::unavailable;

        // flock, not the framework's InterProcessLock: that one keeps its file in /var/tmp, for
        // every user and HOME alike, and its fcntl lock belongs to the whole process, so two
        // objects in one process would not exclude each other. CLOEXEC: a child the program
        // starts must not keep the lock alive after it.
        const auto lockFile = folder.getChildFile (juce::String (selkor::productName) + ".instance.lock");
        lockDescriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);

        if (lockDescriptor < 0)
            return LockState::unavailable;
    }

    if (::flock (lockDescriptor, LOCK_EX | LOCK_NB) == 0)
    {
        holdsLock = true;
        return LockState::taken;
    }

    return errno == EWOULDBLOCK || errno == EINTR ? LockState::heldElsewhere : LockState::unavailable;
}
