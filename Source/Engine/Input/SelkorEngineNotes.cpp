#include "SelkorEngine.h"
#include "Utility/MessageThreadId.h"
#include "Service/Playback/KeyStrike.h"

void SelkorEngine::feedKeyboardNote (int kind, int argument, const juce::MidiMessage& message, VisualKeyFrom from,
                                     std::int64_t sourceId) noexcept
{
    // A controller (all-notes-off among them) would leave keys the display cannot account for.
    if (message.getRawDataSize() != 3 || ! message.isNoteOnOrOff())
        return;

    const auto* bytes = message.getRawData();

    KeyEvent event;
    event.status = bytes[0];
    event.data1 = bytes[1];
    event.data2 = bytes[2];
    event.source = (std::uint8_t) juce::jlimit (0, 255, kind);
    event.value = argument;
    event.stamp = sourceId;

    if (from == VisualKeyFrom::immediate && selkor::isMessageThread())
    {
        // Earlier events go first, so the display never shows a key that has already gone up.
        drainKeyboardQueues();
        showKeyEvent (event);
        return;
    }

    keyDisplayQueues.push (from == VisualKeyFrom::playback ? 0 : 1, event);
}

void SelkorEngine::drainKeyboardQueues()
{
    const auto dropped = keyDisplayQueues.drain ([this] (const KeyEvent& event) { showKeyEvent (event); });

    // Lost note-offs would leave keys down for good: rebuild from what is really held.
    if (dropped)
        resetKeyboardDisplay();
}

void SelkorEngine::resetKeyboardDisplay()
{
    crossThread.sentKeys.keyColours.fill (0);
    showHeldInputNotes();
}

int SelkorEngine::keyboardChannelOf (const KeyEvent& event) const noexcept
{
    switch (event.source)
    {
        case 0:
        {
            const auto channelA = loadCached (crossThread.cachedValues.channelA);
            const auto channelB = loadCached (crossThread.cachedValues.channelB);

            if (channelA > 0 && event.value == channelA)
                return 1;

            return channelB > 0 && event.value == channelB ? 2 : 16;
        }

        case 1:  return event.value == 0 ? 1 : (event.value == 1 ? 2 : 16);
        case 2:  return 13;
        default: return 14;
    }
}

void SelkorEngine::showKeyEvent (const KeyEvent& event)
{
    const auto channel = keyboardChannelOf (event);
    const auto noteOn = (event.status & 0xF0) == 0x90 && event.data2 > 0;
    auto note = (int) event.data1;

    // Drum notes sit low; two octaves down keeps them on the keys the display shows.
    if (event.source == 2)
    {
        note = juce::jlimit (0, 127, note - 24);
        crossThread.sentKeys.keyColours[(size_t) note] = noteOn ? keyboardSourceColour (event.stamp) : 0;
    }

    // Applied as an incoming message: noteOn() would also keep every event of the last half second
    // for an audio callback that never reads this display, which makes a full drain quadratic.
    crossThread.sentKeys.state.processNextMidiEvent (noteOn ? juce::MidiMessage::noteOn (channel, note, event.data2)
                                                : juce::MidiMessage::noteOff (channel, note, event.data2));
}

std::uint32_t SelkorEngine::keyboardSourceColour (std::int64_t sourceId)
{
    if (sourceId == 0)
        return 0;

    const auto record = rhythmFlashColour ((std::uint64_t) sourceId);
    return record.colourValid ? record.colour.getARGB() : 0;
}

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
                Service::dropHeldChordNote (audioThread.chordNotesHeld, audioThread.chordNotesHeldCount, entry, channel, note);
            }
            else if (entry.retriggerOffset < 0)
            {
                continue;
            }

            entry.clearTiming();
        }
    }
}

void SelkorEngine::showNoteOff (const Service::NoteState& entry, const juce::MidiMessage& noteOff,
                                VisualKeyFrom origin) noexcept
{
    postKeyOfSource (entry.source, noteOff, origin, 0);
}

void SelkorEngine::postKeyOfSource (int source, const juce::MidiMessage& message, VisualKeyFrom from,
                                    std::int64_t sourceId) noexcept
{
    // Rhythm and chord notes are shown as such; melodic notes by their output side.
    if (source == 2 || source == 3)
        feedKeyboardNote (source, 0, message, from, sourceId);
    else
        postKeyBySide (message, source, from);
}
