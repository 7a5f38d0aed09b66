#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/** Music as MIDI: a rendered sequencer part or a track read from a file. A plain
    value that owns what it holds. Notes end inside the clip; only a rendered note of the first
    step may start before 0. Consumers still clamp every value when they write MIDI. */
struct MidiClip
{
    struct Note
    {
        double startBeat = 0.0;     // beats from the clip's start
        double lengthBeats = 0.0;   // above 0 in every stored note
        std::int32_t note = 60;
        std::int32_t velocity = 100;
        std::int32_t releaseVelocity = 0;
        std::int32_t channel = 1;
    };

    enum class ControllerKind : std::int32_t
    {
        ControlChange = 0,     // status 0xB0
        ProgramChange = 1,     // status 0xC0, value is the program
        ChannelPressure = 2,   // status 0xD0, value is the pressure
        PitchBend = 3          // status 0xE0, value is the 14-bit position (8192 centre)
    };

    struct ControllerEvent
    {
        double beat = 0.0;
        ControllerKind kind = ControllerKind::ControlChange;
        std::int32_t channel = 1;
        std::int32_t number = 0;   // the controller for ControlChange, 0 for the other kinds
        std::int32_t value = 0;
    };

    juce::String id;     // "melodicA", "rhythm:3", "chord", "import:0" ...
    juce::String name;   // shown, and written as the track name
    std::int32_t channel = 1;
    double lengthBeats = 0.0;
    std::vector<Note> notes;
    std::vector<ControllerEvent> controllers;
    std::int32_t stepCount = 0;
    double stepBeats = 0.25;
};

/** The controller event of a control change, program change, channel pressure or pitch wheel
    message at beat; false, and event untouched, for any other message. */
bool controllerEventFor (const juce::MidiMessage& message, double beat, MidiClip::ControllerEvent& event);

/** How clipFromStepSlots reads its slots. */
struct StepSlotTiming
{
    double ticksPerStep = 24.0;   // the slots' time unit
    double stepBeats = 0.25;
    double lengthBeats = 0.0;     // 0 or less: the slot count times stepBeats
    std::int32_t transpose = 0;   // added to every note number
};

/** Fills notes, controllers, stepCount, stepBeats and lengthBeats of clip from one MIDI sequence
    per step (time stamps in ticksPerStep units from the start of the whole range; a null slot
    is a step that contributes nothing). Note-ons pair with note-offs per channel and key; a
    note struck again while open is closed there, and the note-off at that same beat, which
    belonged to it, is swallowed. Notes and events at or past the length are dropped, notes
    still open are cut at it. Never touches id, name or channel. Message thread or a worker. */
void clipFromStepSlots (MidiClip& clip, const std::vector<const juce::MidiMessageSequence*>& slots,
                        const StepSlotTiming& timing);
