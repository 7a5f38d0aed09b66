/*
 * Converts per-step MIDI sequences into one clip of notes and controller events measured in beats.
 * The events of all slots are pooled and sorted by beat, then walked once: note-ons open a note
 * under their channel and transposed pitch, note-offs close it, and other messages go through
 * controllerEventFor. Notes still open are closed at the clip's end, and a last pass trims
 * overhang and drops notes without length.
 */
#include "Service/Export/MidiClip.h"

#include <algorithm>
#include <map>
#include <utility>

namespace
{
    struct MidiClipGathered
    {
        double beat;
        // Points into the caller's sequences, which must stay unchanged during the conversion.
        const juce::MidiMessage* message;
    };

    struct MidiClipOpenNote
    {
        double startBeat;
        // An index, because clip.notes may reallocate as it grows.
        size_t index;
    };

    using MidiClipKey = std::pair<int, int>;   // channel, note

    void midiClipClose (MidiClip::Note& note, double beat, int releaseVelocity) noexcept
    {
        note.lengthBeats = std::max (0.0, beat - note.startBeat);
        note.releaseVelocity = releaseVelocity;
    }
}

bool controllerEventFor (const juce::MidiMessage& m, double beat, MidiClip::ControllerEvent& event)
{
    using Kind = MidiClip::ControllerKind;
    const auto channel = std::clamp (m.getChannel(), 1, 16);

    // The number field is used by control changes alone and is 0 for the other kinds. For a
    // message of no listed kind event is left untouched.
    if (m.isController())
        event = { beat, Kind::ControlChange, channel, m.getControllerNumber(), m.getControllerValue() };
    else if (m.isProgramChange())
        event = { beat, Kind::ProgramChange, channel, 0, m.getProgramChangeNumber() };
    else if (m.isChannelPressure())
        event = { beat, Kind::ChannelPressure, channel, 0, m.getChannelPressureValue() };
    else if (m.isPitchWheel())
        event = { beat, Kind::PitchBend, channel, 0, m.getPitchWheelValue() };
    else
        return false;

    return true;
}

void clipFromStepSlots (MidiClip& clip, const std::vector<const juce::MidiMessageSequence*>& slots,
                        const StepSlotTiming& timing)
{
    clip.notes.clear();
    clip.controllers.clear();
    clip.stepCount = (std::int32_t) slots.size();
    clip.stepBeats = timing.stepBeats;
    clip.lengthBeats = timing.lengthBeats > 0.0 ? timing.lengthBeats : (double) slots.size() * timing.stepBeats;

    // The clip is already cleared and has its length here, so unusable input gives a valid clip
    // without events. The test also keeps a zero ticksPerStep out of the division below.
    if (slots.empty() || timing.ticksPerStep <= 0.0 || timing.stepBeats <= 0.0)
        return;

    std::vector<MidiClipGathered> gathered;

    // Stamps count from the clip's start, not from their slot, so a null slot can be skipped
    // without moving what follows.
    for (const auto* slot : slots)
        if (slot != nullptr)
            for (const auto* event : *slot)
                gathered.push_back ({ event->message.getTimeStamp() * timing.stepBeats / timing.ticksPerStep,
                                      &event->message });

    // Equal beats keep slot order, then the order inside the slot.
    std::stable_sort (gathered.begin(), gathered.end(),
                      [] (const MidiClipGathered& a, const MidiClipGathered& b) { return a.beat < b.beat; });

    std::map<MidiClipKey, MidiClipOpenNote> open;
    std::map<MidiClipKey, double> retriggers;   // where a note-on closed the key's earlier note
    const auto length = clip.lengthBeats;

    for (const auto& [beat, message] : gathered)
    {
        const auto& m = *message;
        const auto isNoteOff = m.isNoteOff (true);

        // Note-offs past the end are let through so that they still close their notes; the final
        // pass cuts the overhang.
        if (beat >= length && ! isNoteOff)
            continue;

        if (m.isNoteOn (false) || isNoteOff)
        {
            const auto note = m.getNoteNumber() + timing.transpose;

            // Note-on and note-off get the same transposition and test, so a pitch pushed out of
            // range loses both.
            if (note < 0 || note > 127)
                continue;

            const MidiClipKey key { m.getChannel(), note };
            const auto found = open.find (key);

            if (! isNoteOff)
            {
                if (found != open.end())
                {
                    midiClipClose (clip.notes[found->second.index], beat, 0);
                    open.erase (found);
                    retriggers[key] = beat;
                }

                MidiClip::Note added;
                added.startBeat = beat;
                added.note = note;
                added.velocity = m.getVelocity();
                added.channel = m.getChannel();
                clip.notes.push_back (added);
                open[key] = { beat, clip.notes.size() - 1 };
                continue;
            }

            // A note-off on the very beat of a retrigger belongs to the earlier note, already
            // closed there, and is swallowed once. Take one key with on at 0, on at 1, off at 1
            // and off at 2: the result is 0 to 1 and 1 to 2. Without this the second note would
            // end at length 0 and be dropped.
            if (const auto mark = retriggers.find (key); mark != retriggers.end() && mark->second == beat)
            {
                retriggers.erase (mark);
                continue;
            }

            if (found != open.end())
            {
                midiClipClose (clip.notes[found->second.index], beat, m.isNoteOn (true) ? 0 : m.getVelocity());
                open.erase (found);
            }

            continue;
        }

        if (MidiClip::ControllerEvent event; controllerEventFor (m, beat, event))
            clip.controllers.push_back (event);
    }

    for (const auto& [key, held] : open)
        midiClipClose (clip.notes[held.index], length, 0);

    std::vector<MidiClip::Note> kept;
    kept.reserve (clip.notes.size());

    for (auto note : clip.notes)
    {
        // With a clip of 4 beats, a note starting at 3.5 and lasting 1 is cut to 0.5. Of two equal
        // note-ons on one beat the first was closed at length 0, so just the later one is kept.
        const auto lengthBeats = std::min (length - note.startBeat, note.lengthBeats);

        if (note.startBeat < length && lengthBeats > 0.0)
        {
            note.lengthBeats = lengthBeats;
            kept.push_back (note);
        }
    }

    clip.notes = std::move (kept);
}
