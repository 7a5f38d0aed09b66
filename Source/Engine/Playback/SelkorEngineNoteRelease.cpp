#include "SelkorEngine.h"
#include "Utility/MessageThreadId.h"
#include "SelkorProcessor.h"
#include "Service/Playback/KeyStrike.h"

void SelkorEngine::processScheduledNoteStates (juce::MidiBuffer& midi, int numSamples) noexcept
{
    releaseScheduledNotes (audioThread.blockNoteStates, midi, numSamples);
}

void SelkorEngine::releaseScheduledNotes (Service::NoteStateTable& table, juce::MidiBuffer& midi,
                                          int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Most keys are silent: with no onset, second strike or note-off left to count down (each
    // below 0), one test passes the entry by.
    const auto isIdle = [] (const Service::NoteState& entry) noexcept
    {
        return (entry.onsetOffset & entry.retriggerOffset & entry.dueOffset) < 0;
    };

    for (int channel = 1; channel <= 16; ++channel)
    {
        // A row no writer reached since this walk last left it idle holds nothing to count down.
        if (! table.isMarked ((size_t) channel - 1))
            continue;

        auto& row = table.rowForRelease ((size_t) channel - 1);
        auto rowIdle = true;

        for (int note = 0; note < 128; ++note)
        {
            auto& entry = row[(size_t) note];

            if (isIdle (entry))
                continue;

            countDownEntry (entry, midi, channel, note, numSamples);
            rowIdle = rowIdle && isIdle (entry);
        }

        if (rowIdle)
            table.clearMark ((size_t) channel - 1);
    }
}

void SelkorEngine::countDownEntry (Service::NoteState& entry, juce::MidiBuffer& midi, int channel, int note,
                                   int numSamples) noexcept
{
    // An onset counts down with its block, so the next block's strikes of the key meet it as one
    // from before them.
    if (entry.onsetOffset >= 0)
        entry.onsetOffset -= numSamples;

    // A second strike only counts before the note ends; at or after it the note just ends.
    if (entry.retriggerOffset >= 0 && entry.retriggerOffset < entry.dueOffset)
    {
        if (entry.retriggerOffset < numSamples)
        {
            if (entry.velocity >= 1 && entry.velocity <= 127 && entry.sentToBuffer != 0)
            {
                addBlockEvent (midi, juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0),
                               juce::jmax (entry.retriggerOffset - 1, 0));
                addBlockEvent (midi, juce::MidiMessage::noteOn (channel, note, (float) entry.velocity / 127.0f),
                               juce::jmin (entry.retriggerOffset + 1, numSamples - 1));
            }

            entry.retriggerOffset = -1;
        }
        else
        {
            entry.retriggerOffset -= numSamples;
        }
    }

    if (entry.dueOffset < 0)
        return;

    if (entry.dueOffset >= numSamples)
    {
        entry.dueOffset -= numSamples;
        return;
    }

    const auto noteOff = juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0);

    if (entry.sentToBuffer != 0)
        addBlockEvent (midi, noteOff, entry.dueOffset);

    showNoteOff (entry, noteOff, VisualKeyFrom::playback);
    Service::dropHeldChordNote (audioThread.chordNotesHeld, audioThread.chordNotesHeldCount, entry, channel, note);
    entry.clearTiming();
}

void SelkorEngine::releaseDueNotesOfOutput (juce::MidiOutput* output, Service::NoteStateTable& table, int threshold,
                                            VisualKeyFrom from, juce::MidiBuffer* blockMidi) noexcept
{
    juce::ignoreUnused (output);

    for (int channel = 1; channel <= 16; ++channel)
    {
        for (int note = 0; note < 128; ++note)
        {
            auto& entry = table[(size_t) channel - 1][(size_t) note];

            if (entry.dueOffset < 0 || (threshold >= 0 && entry.dueOffset > threshold))
                continue;

            const auto noteOff = juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0);

            if (entry.sentToBuffer != 0)
            {
                if (blockMidi == nullptr)
                {
                    // The walk of the next block writes and shows it; nothing else of it remains.
                    entry.dueOffset = 0;
                    entry.retriggerOffset = -1;
                    continue;
                }

                addBlockEvent (*blockMidi, noteOff, 0);
            }

            showNoteOff (entry, noteOff, from);
            Service::dropHeldChordNote (audioThread.chordNotesHeld, audioThread.chordNotesHeldCount, entry, channel, note);
            entry.clearTiming();
        }
    }
}

void SelkorEngine::releaseAllDueMidiNotesNow_ (int now, VisualKeyFrom from, juce::MidiBuffer* blockMidi) noexcept
{
    if (now < 0)
        crossThread.notesCut.store (true);

    releaseDueNotesOfOutput (nullptr, audioThread.blockNoteStates, now, from, blockMidi);
}

void SelkorEngine::releaseResources() noexcept
{
    // Nothing can be sent between the host's last block and its next one; the next block
    // ends the notes first, at its first sample.
    crossThread.releaseAllRequested.store (true);
}

void SelkorEngine::requestReleaseAllNotes (int threshold) noexcept
{
    if (! selkor::isMessageThread())
    {
        crossThread.releaseAllRequested.store (true);
        return;
    }

    const juce::ScopedLock callbackLock (processor.getCallbackLock());
    releaseAllDueMidiNotesNow_ (threshold, VisualKeyFrom::immediate);
}

//==============================================================================
Service::KeyStrike SelkorEngine::startNoteEntry (Service::NoteStateTable& table, juce::MidiBuffer& midi,
                                                 const NoteEntry& start) noexcept
{
    if (start.row < 0 || start.row >= 16 || start.note < 0 || start.note > 127 || start.channel < 1 || start.channel > 16)
        return Service::KeyStrike::skip;

    auto& entry = table[(size_t) start.row][(size_t) start.note];
    auto& held = audioThread.chordNotesHeld[(size_t) start.row][(size_t) start.note];
    const auto chord = start.kind == NoteEntryKind::chord;
    const auto level = (float) juce::jlimit (1, 127, start.velocity) / 127.0f;
    const auto show = [&] (const juce::MidiMessage& message, std::int64_t stamp)
    {
        if (start.shownChannel >= 1 && start.shownChannel <= 16)
            postKeyOfSource (start.source, message, VisualKeyFrom::playback, stamp);
    };
    const auto holdForChord = [&]
    {
        if (chord && held == 0)
        {
            held = 1;
            ++audioThread.chordNotesHeldCount;
        }
    };

    const auto strike = Service::meetOnset (entry, midi, start.channel, start.note, start.position);

    if (strike == Service::KeyStrike::skip)
        return strike;

    if (strike == Service::KeyStrike::join)
    {
        Service::joinOnset (entry, midi, start.channel, start.note, start.due, start.velocity, start.source,
                            start.sourceChannel);

        // The key already shows as down for the rhythm; the chord's keyboard counts its strikes.
        if (chord)
            show (juce::MidiMessage::noteOn (start.shownChannel, start.note, level), start.tag);

        holdForChord();
        return strike;
    }

    auto onset = start.position;

    // The key's note-ons and note-offs alternate: a note still sounding (or held by the chord)
    // ends just before the new one, or at 0 with the audition's note-on one sample later.
    if (entry.isSounding() || held != 0)
    {
        const auto offAt = start.kind == NoteEntryKind::audition ? 0 : juce::jmax (onset - 1, 0);

        if (entry.sentToBuffer != 0)
            addBlockEvent (midi, juce::MidiMessage::noteOff (start.channel, start.note, (juce::uint8) 0), offAt);

        if (start.kind == NoteEntryKind::audition)
            onset = juce::jmax (onset, 1);

        show (juce::MidiMessage::noteOff (start.shownChannel, start.note, (juce::uint8) 0), 0);

        if (held != 0)
        {
            held = 0;
            --audioThread.chordNotesHeldCount;
        }
    }

    if (start.send)
        addBlockEvent (midi, juce::MidiMessage::noteOn (start.channel, start.note, level), onset);

    show (juce::MidiMessage::noteOn (start.shownChannel, start.note, level), start.tag);
    entry.beginNote (onset, juce::jmax (start.due, onset), juce::jlimit (1, 127, start.velocity), start.source,
                     start.sourceChannel, start.send);
    entry.retriggerOffset = start.retrigger;
    holdForChord();
    countStartedNote (start.source);
    return strike;
}

void SelkorEngine::countStartedNote (int source) noexcept
{
    // Sources 0 and 1 are the melodic devices, 2 a rhythm voice, 3 the chord part.
    const auto part = source <= 1 ? 0 : (source == 2 ? 1 : 2);
    audioThread.sequencerNoteCount[(size_t) part].fetch_add (1, std::memory_order_relaxed);
}
