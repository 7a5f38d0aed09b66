#pragma once

#include "Service/Export/MidiClip.h"
#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Patterns/StepWrites.h"

#include <string>
#include <utility>
#include <vector>

/** Landing an imported clip on the rhythm grid: one lane per distinct note, named after its drum
    voice, a trigger wherever its notes fall. Touches no engine; any thread. */
namespace Service::MidiImport
{
    using Service::drumVoiceForNote;

    struct RhythmGrid
    {
        double stepBeats = 0.25;                            // 0.25 when not positive
        std::int32_t stepsPerBar = 16;                      // 16 when below 1
        std::int32_t maxSteps = 128;                        // 64 when below 1
        std::int32_t defaultAccentThreshold = 127;          // for a lane without a matching voice
        std::vector<std::pair<std::string, std::int32_t>> voices;   // instrument name, velocity high
        double offGridTolerance = 0.25;                     // in steps
    };

    /** One distinct note of the clip as a lane. */
    struct NoteLane
    {
        juce::String voice;      // from the drum note table, empty when the note has none
        juce::String laneName;   // "N" and the note number when voice is empty
        std::int32_t note = 0;
        std::int32_t hits = 0;
        std::int32_t accents = 0;
        std::int32_t ratchets = 0;
    };

    struct RhythmStats
    {
        std::int32_t steps = 0;
        std::int32_t notes = 0;
        std::int32_t offGrid = 0;
        std::int32_t pastEnd = 0;
        std::vector<NoteLane> lanes;   // in lane order
    };

    /** The lanes for the engine's rhythm write command, most hits first (first seen on a tie),
        each with stats.steps steps; stats is reset first. */
    std::vector<RhythmLaneWrite> landRhythm (const MidiClip& clip, const RhythmGrid& grid, RhythmStats& stats);
}
