#include "Engine/Playback/BlockMidiOutput.h"

void BlockMidiOutput::reserve (int maxEvents)
{
    eventBytes = juce::jmax (eventBytes, juce::jmax (0, maxEvents) * maxBytesPerEvent);
    reservedBytes = eventBytes + noteOffReserveBytes;
    buffer.ensureSize ((size_t) reservedBytes);
}

bool BlockMidiOutput::fits (int bytes, int noteOffsKept) const noexcept
{
    return otherBytesUsed + bytes <= eventBytes
        && (int) buffer.data.size() + bytes + noteOffsKept * maxBytesPerEvent <= reservedBytes;
}

bool BlockMidiOutput::add (juce::MidiBuffer& midi, const juce::MidiMessage& message, int samplePosition) noexcept
{
    if (&midi != &buffer)
    {
        midi.addEvent (message, samplePosition);
        return true;
    }

    // An empty buffer is a new block (deliverTo and a bypass empty it): its room is whole again.
    if (buffer.data.isEmpty())
        otherBytesUsed = 0;

    const auto bytes = bytesPerEvent (message.getRawDataSize());
    const auto* raw = message.getRawData();
    const auto isNote = message.getRawDataSize() == 3 && ((raw[0] & 0xe0) == 0x80);
    const auto key = isNote ? (size_t) ((raw[0] & 0x0f) * 128 + (raw[1] & 0x7f)) : (size_t) 0;
    const auto isNoteOn = isNote && (raw[0] & 0xf0) == 0x90 && raw[2] != 0;

    // The note-off of a sounding note has room kept for it: every other event left it that.
    if (isNote && ! isNoteOn && soundingKeys[key])
    {
        buffer.addEvent (message, samplePosition);
        soundingKeys[key] = false;
        --sounding;
        return true;
    }

    // A note-on of a silent key also keeps the room for its own note-off.
    const auto startsNote = isNoteOn && ! soundingKeys[key];

    if (! fits (bytes, sounding + (startsNote ? 1 : 0)))
    {
        dropped.fetch_add (1);
        return false;
    }

    buffer.addEvent (message, samplePosition);
    otherBytesUsed += bytes;

    if (startsNote)
    {
        soundingKeys[key] = true;
        ++sounding;
    }

    return true;
}

void BlockMidiOutput::deliverTo (juce::MidiBuffer& host) noexcept
{
    // A no-op once the host's buffer has the room: it grows on the first block and never after.
    host.ensureSize ((size_t) juce::jmax (reservedBytes, host.data.size() + buffer.data.size()));

    if (buffer.isEmpty())
        return;

    // The events are already in order, so into an empty buffer they go as one copy.
    if (host.isEmpty())
    {
        host.data.addArray (buffer.data.begin(), buffer.data.size());
    }
    else
    {
        for (const auto metadata : buffer)
            host.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
    }

    buffer.clear();
}
