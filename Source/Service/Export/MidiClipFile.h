#pragma once

#include "Service/Export/MidiClip.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The tempo and meter a clip is written under: those of its render. */
struct TempoAndMeter
{
    double bpm = 120.0;
    std::int32_t timeSigNumerator = 4;
    std::int32_t timeSigDenominator = 4;
};

/** One sortable event of a clip being written: at one tick note-offs (kind 0) go first, then
    everything else in creation order. */
struct ClipEvent
{
    std::int32_t tick = 0;
    std::int32_t kind = 1;
    std::int32_t order = 0;
    juce::MidiMessage message;
};

// Writing clips as Standard MIDI Files: 960 ticks per quarter note, one clip a format 0 file
// with one track. Message thread; nothing here keeps state between calls. Every value is
// clamped into its MIDI range, so no clip can produce an invalid message.

constexpr int midiClipTicksPerQuarterNote = 960;

/** b x 960 rounded to the nearest tick, halves to even. */
std::int32_t beatsToTicks (double beats) noexcept;

/** Tempo (120 bpm for 0 or less or no number), meter and, when the name is not empty, the
    track name, all at tick 0. */
void addTempoAndMeter (juce::MidiMessageSequence& sequence, const TempoAndMeter& tempoAndMeter,
                       const juce::String& trackName);

/** The clip's notes and controller events in writing order. Ticks before 0 are written at 0
    (a first-step note pulled early), and every note-off comes at least one tick after its note-on. */
void addClipEvents (juce::MidiMessageSequence& sequence, const MidiClip& clip);

/** The end of track at the length, or at the last event when that comes later. */
void addEndOfTrack (juce::MidiMessageSequence& sequence, double lengthBeats);

/** The clip as a file object of one track. */
juce::MidiFile midiFileForClip (const MidiClip& clip, const TempoAndMeter& tempoAndMeter);

/** Writes the file object in format (0 or 1) through a temporary file beside target, which then
    replaces it. False with error set to "No file name.", "Cannot create <folder>", "Cannot
    write <target>" or "Cannot replace <target>"; an existing target is then untouched. */
bool writeMidiFile (const juce::MidiFile& file, int format, const juce::File& target, juce::String& error);

/** "<preset> - <clip>.mid" from the part of baseName after its last "/", made a legal file name. */
juce::String clipFileName (const juce::String& baseName, const MidiClip& clip);

/** clipFileName, with " 2", " 3" ... before ".mid" while namesInUse (compared ignoring case)
    holds it, so that two clips labelled alike in one render do not share a file. */
juce::String uniqueClipFileName (const juce::String& baseName, const MidiClip& clip, const juce::StringArray& namesInUse);
