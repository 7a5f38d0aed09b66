#pragma once

#include "Service/Export/MidiClip.h"
#include "Service/Patterns/StepWrites.h"

#include <vector>

/** Landing an imported clip on the chord grid: one chord per attack (notes starting within the
    merge window), with its length in steps, root, inversion and shape. Touches no engine; any
    thread. */
namespace Service::MidiImport
{
    struct ChordGrid
    {
        double stepBeats = 0.25;            // 0.25 when not positive
        std::int32_t stepsPerBar = 16;      // 16 when below 1
        std::int32_t maxSteps = 128;        // 64 when below 1
        std::int32_t accentVelocity = 100;  // 1..127
        double mergeWindow = 0.25;          // of a step, used held to 0..0.5
        double offGridTolerance = 0.25;     // in steps
    };

    struct ChordStats
    {
        std::int32_t steps = 0;
        std::int32_t notes = 0;
        std::int32_t chords = 0;
        std::int32_t singleNotes = 0;   // chords without an interval
        std::int32_t dropped = 0;       // notes that did not fit into a chord
        std::int32_t merged = 0;        // attacks dropped because their step had one
        std::int32_t offGrid = 0;
        std::int32_t pastEnd = 0;
        std::int32_t accents = 0;
        std::int32_t slides = 0;
    };

    /** The chords in step order; stats is reset first. */
    std::vector<ChordStepWrite> landChords (const MidiClip& clip, const ChordGrid& grid, ChordStats& stats);
}
