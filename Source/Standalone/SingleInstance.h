#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Keeps one standalone program per settings folder, and so per user: a later launch hands its
    arguments to the program that runs already and ends, instead of opening a second window.

    A lock file in the folder tells who runs; a Unix domain socket beside it carries a second
    launch's arguments. The kernel drops the lock of a process that dies, so a socket file left
    by a killed program is taken for what it is and replaced by the next launch.

    One thread at a time calls an object (the message thread in the program). The socket is read
    on a thread of its own; what arrives is handed to the message thread. */
class SingleInstance
{
public:
    /** Nothing is opened yet; the folder is created when first needed. */
    explicit SingleInstance (const juce::File& settingsFolder);

    /** Stops listening, removes the socket file and releases the lock. */
    ~SingleInstance();

    enum class Outcome
    {
        handedOver,      // a running program took the arguments: this launch ends
        firstInstance,   // this object holds the lock now: start listening and run
        onItsOwn         // someone holds the lock but took nothing: run anyway, without listening
    };

    /** Takes the lock when it is free (no waiting then); else gives the arguments to the program
        that holds it, trying again for up to patienceMs while that program is still opening its
        socket, or until the lock comes free. */
    Outcome handOver (const juce::StringArray& arguments, int patienceMs = defaultPatienceMs);

    /** Opens the socket (replacing a file a killed program left) and starts its thread. Each
        accepted launch's arguments reach onArguments on the message thread, never after this
        object is gone. False when this object does not hold the lock or the socket could not be
        opened; the program then runs without taking hand-overs. */
    bool startListening (std::function<void (const juce::StringArray& arguments)> onArguments);

    /** Called on the handing thread before each pause of handOver while another holds the lock
        and took nothing yet (tests wait for it). */
    std::function<void()> onWaitingForChannel;

    /** The socket a second launch connects to. */
    juce::File channelFile() const;

    /** One exchange with a listener: sends the bytes, closes the sending side and waits for the
        answer, each step bounded in time. True when the listener took the message. handOver
        sends encoded arguments through it; anything else is a message the listener refuses. */
    static bool sendMessage (const juce::File& channelFile, const char* bytes, size_t size);

    /** The arguments as one command line the way the framework writes one: an argument holding a
        space and not quoted already is put in double quotes, so StringArray::fromTokens with
        quotes kept, and unquoted, give it back whole. */
    static juce::String commandLineFor (const juce::StringArray& arguments);

    /** A message above this many bytes is refused unread: the arguments of a launch come nowhere
        near it, and the listener never holds more. */
    static constexpr int maxMessageBytes = 64 * 1024;

    /** Long enough for a first program to get from its lock to its socket, short enough that a
        launch whose running program hangs still starts soon. */
    static constexpr int defaultPatienceMs = 1000;

private:
    enum class LockState { taken, heldElsewhere, unavailable };

    LockState tryTakeLock();

    class Channel;

    const juce::File folder;
    int lockDescriptor = -1;
    bool holdsLock = false;
    std::unique_ptr<Channel> channel;

    JUCE_DECLARE_NON_COPYABLE (SingleInstance)
};
