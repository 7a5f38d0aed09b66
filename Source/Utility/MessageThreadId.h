#pragma once

/** Tells the message thread from every other thread without taking a lock.

    JUCE 7.0.5 answers MessageManager::existsAndIsCurrentThread() under a mutex, which the audio
    and MIDI threads must never take, and they ask on every stopped block, every pass change, every
    host automation event and every clock start or stop. So the message thread's id is recorded
    once, on that thread, and compared with from then on.

    A host may move JUCE's message thread (the VST3 wrapper hands it to the host's run loop while an
    editor is open; the CLAP layer makes the host's main thread or its own background thread it).
    The paths that run on the message thread record it again when it differs: the engine's
    construction, its tick and the editor's creation, and the CLAP layer where it moves it. */
namespace selkor
{
    /** True on the message thread, as JUCE's MessageManager::existsAndIsCurrentThread() would
        answer, without its lock. Any thread, the audio and MIDI threads included. Until a thread
        was recorded it asks the message manager, under its lock, and records a yes: only the
        first answers of a process can take the lock. */
    bool isMessageThread() noexcept;

    /** Records the calling thread when JUCE names it the message thread. One atomic read when it is
        recorded already; otherwise asks the message manager, under its lock. For paths that run
        on the message thread, or that may be called elsewhere but never on the audio or MIDI
        threads. */
    void recordMessageThread() noexcept;

    /** Makes the calling thread JUCE's message thread and records it. For a plug-in layer whose
        host decides which thread runs the message loop. */
    void adoptAsMessageThread();
}
