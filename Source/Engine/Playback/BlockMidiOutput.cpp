#include "Engine/Playback/BlockMidiOutput.h"

void BlockMidiOutput::reserve (int maxEvents)
{
    reservedBytes = juce::jmax (reservedBytes, juce::jmax (0, maxEvents) * maxBytesPerEvent);
    buffer.ensureSize ((size_t) reservedBytes);
}

bool BlockMidiOutput::add (juce::MidiBuffer& midi, const juce::MidiMessage& message, int samplePosition) noexcept
{
    if (&midi == &buffer && buffer.data.size() + bytesPerEvent (message.getRawDataSize()) > reservedBytes)
    {
        dropped.fetch_add (1);
        return false;
    }

    midi.addEvent (message, samplePosition);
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
