/*
 * Ends scheduled notes, either at their exact sample while walking a block or early on request.
 * Each table entry holds offsets counted from the block start, with a negative value meaning
 * nothing is scheduled; the block walk lowers them by the block length until they fall inside it.
 * Early releases from other threads than the message thread only raise a flag, and without a
 * buffer to write to, notes that went to the block are left for the next walk.
 */
#include "SelkorEngine.h"
#include "MessageThreadId.h"
#include "SelkorProcessor.h"
#include "Service/KeyStrike.h"

void SelkorEngine::processScheduledNoteStates (juce::MidiBuffer& midi, int numSamples) noexcept
{
    releaseScheduledNotes (blockNoteStates, midi, numSamples);
}

void SelkorEngine::releaseScheduledNotes (Service::NoteStateTable& table, juce::MidiBuffer& midi,
                                          int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    for (int channel = 1; channel <= 16; ++channel)
    {
        for (int note = 0; note < 128; ++note)
        {
            auto& entry = table[(size_t) channel - 1][(size_t) note];

            // An onset counts down with its block, so the next block's strikes of the key meet it
            // as one from before them.
            if (entry.onsetOffset >= 0)
                entry.onsetOffset -= numSamples;

            // A second strike only counts before the note ends; at or after it the note just ends.
            if (entry.retriggerOffset >= 0 && entry.retriggerOffset < entry.dueOffset)
            {
                // The strike needs a note-off just before it and a note-on just after: offset 100
                // gives 99 and 101. The clamps keep both inside the block, so offset 0 gives 0 and
                // 1.
                if (entry.retriggerOffset < numSamples)
                {
                    // Velocity 0 is left out because a note-on with it means note-off in MIDI.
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
                continue;

            // A note due at 700 in a block of 512 is carried over with 188 samples left.
            if (entry.dueOffset >= numSamples)
            {
                entry.dueOffset -= numSamples;
                continue;
            }

            const auto noteOff = juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0);

            if (entry.sentToBuffer != 0)
                addBlockEvent (midi, noteOff, entry.dueOffset);

            // The display and the held chord notes are updated from the entry, so its timing is
            // cleared last.
            showNoteOff (entry, noteOff, VisualKeyFrom::playback);
            Service::dropHeldChordNote (chordNotesHeld, chordNotesHeldCount, entry, channel, note);
            entry.clearTiming();
        }
    }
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

            // A negative threshold releases every scheduled note; otherwise those due after the
            // threshold keep sounding.
            if (entry.dueOffset < 0 || (threshold >= 0 && entry.dueOffset > threshold))
                continue;

            const auto noteOff = juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0);

            if (entry.sentToBuffer != 0)
            {
                if (blockMidi == nullptr)
                {
                    // The walk of the next block writes and shows it; nothing else of it remains.
                    entry.dueOffset = 0;
                    // Drops the second strike so the key is not struck again before its release.
                    entry.retriggerOffset = -1;
                    continue;
                }

                addBlockEvent (*blockMidi, noteOff, 0);
            }

            showNoteOff (entry, noteOff, from);
            Service::dropHeldChordNote (chordNotesHeld, chordNotesHeldCount, entry, channel, note);
            entry.clearTiming();
        }
    }
}

void SelkorEngine::releaseAllDueMidiNotesNow_ (int now, VisualKeyFrom from, juce::MidiBuffer* blockMidi) noexcept
{
    // A negative value releases everything scheduled, and the flag records that notes were cut.
    if (now < 0)
        notesCut.store (true);

    releaseDueNotesOfOutput (nullptr, blockNoteStates, now, from, blockMidi);
}

void SelkorEngine::releaseAllNotesSoon (int threshold) noexcept
{
    if (! selkor::isMessageThread())
    {
        releaseAllRequested.store (true);
        return;
    }

    // The callback lock keeps the audio callback out of the note table during the release. No
    // block buffer is passed, so notes sent to the buffer become due at offset 0.
    const juce::ScopedLock callbackLock (processor.getCallbackLock());
    releaseAllDueMidiNotesNow_ (threshold, VisualKeyFrom::immediate);
}
