/*
 * Carries note messages to the key display and releases whole note tables. Messages are packed
 * into small events; those raised for immediate display on the message thread are shown at once,
 * the others wait in a queue until drained. Both paths end in showKeyEvent, which rebuilds the
 * message and applies it to the display state.
 */
#include "SelkorEngine.h"
#include "MessageThreadId.h"
#include "Service/KeyStrike.h"

void SelkorEngine::scheduleNoteEvent (int source, int value, const juce::MidiMessage& message,
                                      VisualKeyFrom origin, std::int64_t stamp) noexcept
{
    if (! message.isNoteOnOrOff() && ! message.isAllNotesOff())
        return;

    const auto* bytes = message.getRawData();

    KeyEvent event;
    event.status = bytes[0];
    event.data1 = bytes[1];
    // A two-byte message has no third byte to read.
    event.data2 = message.getRawDataSize() > 2 ? bytes[2] : 0;
    event.source = (std::uint8_t) juce::jlimit (0, 255, source);
    event.value = value;
    event.stamp = stamp;

    if (origin == VisualKeyFrom::immediate && selkor::isMessageThread())
    {
        // Earlier events go first, so the display never shows a key that has already gone up.
        drainKeyDisplayQueues();
        showKeyEvent (event);
        return;
    }

    // Playback events and the others have separate queues, so an immediate event raised off the
    // message thread lands in queue 1.
    keyDisplayQueues.push (origin == VisualKeyFrom::playback ? 0 : 1, event);
}

void SelkorEngine::drainKeyDisplayQueues()
{
    keyDisplayQueues.drain ([this] (const KeyEvent& event) { showKeyEvent (event); });
}

void SelkorEngine::showKeyEvent (const KeyEvent& event)
{
    const auto message = juce::MidiMessage (event.status, event.data1, event.data2);
    auto& display = sentKeys.state;

    if (message.isNoteOn())
        display.noteOn (message.getChannel(), message.getNoteNumber(), message.getFloatVelocity());
    else if (message.isNoteOff())
        display.noteOff (message.getChannel(), message.getNoteNumber(), message.getFloatVelocity());
    else if (message.isAllNotesOff())
        display.allNotesOff (message.getChannel());
}

// Releases regardless of due time. A note-off is written to the buffer at offset 0 only for
// entries that were sent there, and only when no output is given.
void SelkorEngine::releaseAllNotesOfOutput (juce::MidiOutput* output, Service::NoteStateTable& table,
                                            juce::MidiBuffer& midi) noexcept
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        for (int note = 0; note < 128; ++note)
        {
            auto& entry = table[(size_t) channel - 1][(size_t) note];

            if (entry.isSounding())
            {
                const auto noteOff = juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0);

                if (entry.sentToBuffer != 0 && output == nullptr)
                    addBlockEvent (midi, noteOff, 0);

                showNoteOff (entry, noteOff, VisualKeyFrom::playback);
                Service::dropHeldChordNote (chordNotesHeld, chordNotesHeldCount, entry, channel, note);
            }
            else if (entry.retriggerOffset < 0)
            {
                // An idle entry is skipped, but one that is silent with a second strike pending
                // falls through to be cleared, or the strike would stay scheduled.
                continue;
            }

            entry.clearTiming();
        }
    }
}

void SelkorEngine::showNoteOff (const Service::NoteState& entry, const juce::MidiMessage& noteOff,
                                VisualKeyFrom origin) noexcept
{
    // Rhythm and chord notes are shown as such; melodic notes carry their device.
    const auto byPart = entry.source == 2 || entry.source == 3;
    // Source 2 is passed on as source 2 with value 0, while source 0 becomes source 1 with value
    // 0, the value naming the device.
    scheduleNoteEvent (byPart ? entry.source : 1, byPart ? 0 : entry.source, noteOff, origin, 0);
}
