#pragma once

#include "Service/Hardware/ExportSources.h"

#include <cstdint>
#include <map>
#include <vector>

struct RenderedMelodicLine;

namespace Service::Hardware
{
    /** What one device track of an Elektron pattern plays, one entry per stored step. Lengths
        count 24 ticks a step (0: none); notes and velocities -1 for none. rollKeys tell the
        probability rolls of the sources apart: the rhythm voice, or 32 for a melodic note. */
    struct ElektronTrack
    {
        int track = 0;
        std::vector<bool> gates;
        std::vector<int> notes;
        std::vector<int> velocities;
        std::vector<double> lengths;
        std::vector<Utility::Trig::TrigCondition> conditions;
        std::vector<int> rollKeys;
    };

    /** The tracks an export writes, visited in ascending track order, and for each track a
        rhythm voice went to whether that (first) voice is silent on the device. */
    struct ElektronTrackSet
    {
        std::map<int, ElektronTrack> tracks;
        std::map<int, bool> silentTracks;

        /** The record of a track of the layout, made on first use; null outside the layout. */
        ElektronTrack* trackFor (const DeviceProfile& layout, int track);
    };

    /** Where one melodic line goes: its first track (-1: none), how many tracks it spreads over
        and the MIDI channel its first track takes. */
    struct ElektronLinePlacement
    {
        int track = -1;
        int width = 1;
        int baseChannel = 1;
    };

    /** The first note-on of each of the first steps steps of the line, on the track of its line
        (Melodic B where the step's lineB bit is set) and channel offset, with the melodic
        condition of its pattern step (conditions holds conditionCount records). */
    void gatherElektronMelodicNotes (ElektronTrackSet& set, const DeviceProfile& layout, const RenderedMelodicLine& line,
                                     int steps, const ElektronLinePlacement& lineA, const ElektronLinePlacement& lineB,
                                     const Utility::Trig::TrigCondition* conditions, int conditionCount);

    /** The rhythm voices' trigs on the tracks the map gives them; a step already set keeps what
        it has, and the first voice on a track decides its silence. */
    void gatherElektronVoiceSteps (ElektronTrackSet& set, const DeviceProfile& layout,
                                   const std::vector<RenderedVoice>& voices, int steps, const TrackMap& map);

    /** Folds and pre-rolls the conditions, then writes the tracks' trig words, conditions,
        lengths, the mute mask and the notes into the dump at the layout's offsets; every other
        byte keeps its value, and nothing is written outside the dump. steps is clamped to
        1..stepsPerTrack. Warnings, when given, get each text once. */
    void writeElektronTrackBytes (std::vector<std::uint8_t>& dump, const DeviceProfile& layout, ElektronTrackSet& set,
                                  int steps, int transpose, std::uint32_t seed, juce::StringArray* warnings);

    /** Rewrites an unpacked pattern dump of the layout in place with what the sequencers play
        for the options (steps, transposition, track map or the default one). False with the
        reason in error when the dump is not the layout's size or nothing maps to a track; the
        dump is then unchanged. Message thread. */
    bool writeElektronPattern (std::vector<std::uint8_t>& dump, const DeviceProfile& layout,
                               const PatternExporter::ExportOptions& options, SelkorEngine& engine, juce::String& error,
                               juce::StringArray* warnings);

    /** A note length in ticks as the one-byte length code of the Elektron dumps, 255 for none. */
    int elektronLengthByte (double ticks) noexcept;
}
