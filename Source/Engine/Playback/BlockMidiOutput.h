#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The MIDI events one block sends, gathered in storage reserved before playback and handed to
    the host's buffer as the block ends. A host reserves little (JUCE's VST3 wrapper 2048 bytes,
    about 227 events; the standalone player nothing) while one busy step writes hundreds of
    events: written there directly, they would grow the host's buffer on the audio thread.

    Beside the room for events, the reserve keeps room for the note-off of every note sounding on
    the output (16 channels x 128 keys at most), which no other event may take: a note-off is never
    dropped, however full a block is. Other events take the room left: a note-on only while its own
    note-off still fits after it.

    reserve: message thread, while no block runs. Everything else: the audio thread; nothing
    allocates, except that deliverTo grows a host's buffer short of the reserve, once, on the
    first block it hands to it. */
class BlockMidiOutput
{
public:
    /** The bytes an event takes in a juce::MidiBuffer: a 6-byte header, then the message. */
    static constexpr int eventHeaderBytes = 6;
    static constexpr int bytesPerEvent (int messageSize) noexcept { return eventHeaderBytes + messageSize; }

    /** An event of the engine's own: a message of at most 3 bytes (no SysEx goes out in a block). */
    static constexpr int maxBytesPerEvent = eventHeaderBytes + 3;

    /** The keys that can sound at once, and the room their note-offs keep. */
    static constexpr int numKeys = 16 * 128;
    static constexpr int noteOffReserveBytes = numKeys * maxBytesPerEvent;

    /** Makes room for maxEvents events, and beside them the note-offs of every key; the room only
        ever grows. */
    void reserve (int maxEvents);

    /** Where the block's events are written, through add, in the order juce::MidiBuffer keeps:
        by sample position, then in the order they were written. */
    juce::MidiBuffer& events() noexcept { return buffer; }

    /** Adds an event to midi. This output's own buffer takes the note-off of a sounding note
        always, and any other event only within the room for events, leaving the note-offs of the
        notes sounding then theirs: an event that does not fit is not added, the drop is counted
        and the result is false. Any other buffer belongs to a caller off the audio thread (an
        offline render, a test) and takes it as juce::MidiBuffer does. */
    bool add (juce::MidiBuffer& midi, const juce::MidiMessage& message, int samplePosition) noexcept;

    /** Moves the block's events into the host's buffer in their order, after any event it
        already holds at the same position, and empties this buffer. A host's buffer with less
        room than the reserve (and whatever it already holds) is grown to it first: that happens
        on the first block a buffer receives, and never again for it. */
    void deliverTo (juce::MidiBuffer& host) noexcept;

    /** Events dropped since the output was made, because the reserve was full. Any thread. */
    std::int64_t droppedEvents() const noexcept { return dropped.load(); }

    /** Notes whose note-on this output sent and whose note-off it has not sent yet. Audio thread. */
    int soundingNotes() const noexcept { return sounding; }

private:
    bool fits (int bytes, int noteOffsKept) const noexcept;

    juce::MidiBuffer buffer;
    int reservedBytes = 0;        // for events and the note-off reserve together
    int eventBytes = 0;           // of those, what events other than a sounding note's note-off may use
    int otherBytesUsed = 0;       // what this block's other events took of eventBytes
    std::array<bool, numKeys> soundingKeys {};
    int sounding = 0;
    std::atomic<std::int64_t> dropped { 0 };
};
