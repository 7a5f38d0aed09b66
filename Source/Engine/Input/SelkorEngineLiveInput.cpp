#include "SelkorEngine.h"
#include "Utility/MidiData.h"

// The live notes of the block's incoming MIDI. The audio side keeps the held notes in its own
// lock-free table (heldInputNotes: the velocity, -1 when up); the keyboard display is fed on the
// message thread from the key queues, since the framework's keyboard state takes a lock.

namespace
{
    constexpr int liveInputSource = 0;
    constexpr int liveInputValue = 16;
}

std::uint32_t SelkorEngine::liveInputChannelMask() const noexcept
{
    if (bondState.bondFollowerNotLead.load())
        return 0;

    const auto setting = loadCached (crossThread.cachedValues.notesInputChannel);

    if (setting == -1)
        return 0;

    if (setting >= 1 && setting <= 16)
        return 1u << (setting - 1);

    const auto* snapshot = pinnedSnapshot();
    const auto chordChannel = snapshot != nullptr ? snapshot->chord.channel : loadCached (chordSequencer.channel);
    const auto all = 0xFFFFu;
    return chordChannel >= 1 && chordChannel <= 16 ? all & ~(1u << (chordChannel - 1)) : all;
}

void SelkorEngine::releaseHeldInputNote (int channel, int note) noexcept
{
    if (! Utility::isMidiChannel (channel) || ! Utility::isMidiDataValue (note))
        return;

    midiInputState.heldInputNotes[(size_t) channel - 1][(size_t) note].store (-1);
    midiInputState.inputKeys.requested.store (true);
    scheduleNoteEvent (liveInputSource, liveInputValue, juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0),
                       VisualKeyFrom::playback, 0);
}

void SelkorEngine::releaseDroppedInputChannels (std::uint32_t mask) noexcept
{
    if (mask == audioThread.inputChannelMask)
        return;

    const auto dropped = audioThread.inputChannelMask & ~mask;
    audioThread.inputChannelMask = mask;

    for (int channel = 1; channel <= 16; ++channel)
        if ((dropped & (1u << (channel - 1))) != 0)
            for (int note = 0; note < 128; ++note)
                if (midiInputState.heldInputNotes[(size_t) channel - 1][(size_t) note].load() >= 0)
                    releaseHeldInputNote (channel, note);
}

void SelkorEngine::queueVariantFromInput (int slot) noexcept
{
    if (slot < 0 || slot > 127)
        return;

    const auto index = (std::uint8_t) slot;

    // The message thread writes these bytes too: each is read and written whole, and the
    // exchange tells whether this request is new.
    if (slot == variants.currentIndex.load() || variants.slotSizes[(size_t) slot].load() <= 0
        || variants.futureIndex.exchange (index) == index)
        return;

    variants.switchNow.store (0);
    variants.lastRequestedIndex.store (index);

    // The variants node is the message thread's to write: the editor's tick shows the label.
    crossThread.pendingPatternLabel.store (slot);
}

void SelkorEngine::takeLiveInput (juce::MidiBuffer& midi) noexcept
{
    const auto mask = liveInputChannelMask();
    releaseDroppedInputChannels (mask);

    for (const auto metadata : midi)
    {
        // The host's bytes are checked before they become a message: the framework does not mask
        // data bytes, and a SysEx made into a message here would allocate.
        if (! Utility::isValidShortMidiMessage (metadata.data, metadata.numBytes))
            continue;

        const auto message = metadata.getMessage();

        if (message.isNoteOnOrOff())
        {
            const auto channel = message.getChannel();
            const auto note = message.getNoteNumber();

            if (! Utility::isMidiChannel (channel) || ! Utility::isMidiDataValue (note))
                continue;

            auto& held = midiInputState.heldInputNotes[(size_t) channel - 1][(size_t) note];
            const auto inMask = (mask & (1u << (channel - 1))) != 0;
            const auto isNoteOn = message.isNoteOn();

            // A note-off always releases what is held, so no key stays down after a mask change.
            if (! inMask && (isNoteOn || held.load() < 0))
            {
                if (isNoteOn)
                    audioThread.droppedNoteOns.fetch_add (1);

                continue;
            }

            if (isNoteOn)
            {
                audioThread.acceptedNoteOns.fetch_add (1);

                if (held.load() >= 0)
                    releaseHeldInputNote (channel, note);

                held.store (message.getVelocity());
                scheduleNoteEvent (liveInputSource, liveInputValue, message, VisualKeyFrom::playback, 0);
            }
            else
            {
                releaseHeldInputNote (channel, note);
            }
        }
        else if (message.isController())
        {
            const auto controller = message.getControllerNumber();
            const auto value = message.getControllerValue();
            const auto channel = message.getChannel();

            if (! Utility::isMidiChannel (channel) || ! Utility::isMidiDataValue (controller)
                || ! Utility::isMidiDataValue (value))
                continue;

            if (controller == 64)
                midiInputState.sustainHeld.store (value >= 64);
            else if (controller == 123 || controller == 120)
                for (int note = 0; note < 128; ++note)
                    if (midiInputState.heldInputNotes[(size_t) channel - 1][(size_t) note].load() >= 0)
                        releaseHeldInputNote (channel, note);
        }
        else if (message.isProgramChange())
        {
            const auto channel = message.getChannel();

            if (Utility::isMidiChannel (channel) && (mask & (1u << (channel - 1))) != 0)
                queueVariantFromInput (message.getProgramChangeNumber());
        }
    }

    // Incoming MIDI never passes through to the output.
    midi.clear();

    queueVariantFromLowestHeldNote();
}

void SelkorEngine::queueVariantFromLowestHeldNote() noexcept
{
    for (int note = 0; note < 16; ++note)
    {
        for (int channel = 0; channel < 16; ++channel)
        {
            if (midiInputState.heldInputNotes[(size_t) channel][(size_t) note].load() < 0)
                continue;

            const auto current = variants.currentIndex.load();
            const auto bank = current < 0 ? 0 : current / 16;

            if (bank < 8 && note + 16 * bank < 128)
                queueVariantFromInput (note + 16 * bank);

            return;
        }
    }
}

std::vector<SelkorEngine::ChannelKey> SelkorEngine::liveInputKeysDown() const
{
    std::vector<ChannelKey> keys;
    const auto& state = crossThread.liveInputKeys.state;

    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (state.isNoteOn (channel, note))
                keys.push_back ({ channel, note });

    return keys;
}

void SelkorEngine::clearLiveInputKeys()
{
    crossThread.liveInputKeys.state.allNotesOff (0);
}
