#pragma once

#include <juce_events/juce_events.h>

namespace selkor
{
    /** Holds JUCE's message thread still for the calling thread, as juce::MessageManagerLock
        does, but waits for it at most a given time.

        A host may call a plug-in from a thread of its own while the message thread is busy, or
        while the message thread (the host's UI thread once an editor is open) waits for that
        very call: an unbounded lock would hang both. On the message thread, on a thread that
        holds it already, and with no message manager, there is nothing to wait for and the
        attempt holds at once. Any thread but the audio and MIDI threads: it may block for the
        time given and starts a thread that ends the wait. */
    class MessageThreadLockAttempt
    {
    public:
        explicit MessageThreadLockAttempt (int timeoutMs);
        ~MessageThreadLockAttempt();

        /** True when the message thread is held still (or needs no holding) until destruction. */
        bool holds() const noexcept { return held; }

    private:
        bool tryToLock (int timeoutMs);

        juce::MessageManager::Lock lock;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (MessageThreadLockAttempt)
    };
}
