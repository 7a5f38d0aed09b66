#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>

/** Sends the ALSA library's own messages to the standalone program's diagnostic log instead of
    letting the library print each one to standard error: the first message of each kind (the
    library's source file, line and function) becomes one "[alsa] " line, and later ones of that
    kind are only counted. Without a MIDI sequencer the library would otherwise complain at every
    attempt to open it.

    The library calls its handler on whichever thread met the problem, the audio thread among
    them, so the handler only formats into a fixed record and queues it; a message-thread timer
    writes the lines. Only the standalone program makes one: in a plug-in the handler belongs to
    the host, whose process it is. One at a time; it installs itself when made and gives the
    library its own handler back when destroyed. Made and destroyed on the message thread. */
class AlsaMessageRoute final : private juce::Timer
{
public:
    AlsaMessageRoute();
    ~AlsaMessageRoute() override;

    /** Writes the lines queued since the last call; the timer calls it. Message thread. */
    void writeQueuedLines();

    /** What the installed handler does with one message, its text already formatted: queues it
        when it is the first of its kind since the route was made. Any thread; never blocks,
        locks or allocates. */
    static void take (const char* file, int line, const char* function, int error, const char* text) noexcept;

    /** Messages not shown since the route was made: repeats of a kind already shown, and
        messages that found the kinds table or the queue full. */
    static std::int64_t unshownMessageCount() noexcept;

    static constexpr int writeIntervalMs = 250;

private:
    void timerCallback() override { writeQueuedLines(); }

    JUCE_DECLARE_NON_COPYABLE (AlsaMessageRoute)
};
