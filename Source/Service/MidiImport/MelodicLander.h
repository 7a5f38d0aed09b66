#pragma once

#include "Service/Export/MidiClip.h"
#include "Service/Patterns/StepWrites.h"

#include <utility>
#include <vector>

/** Landing an imported clip as one monophonic line on a melodic side: one note a step, folded
    into notes 36..71, the lowest note of a chord kept. Touches no engine; any thread. */
namespace Service::MidiImport
{
    struct MelodicGrid
    {
        double stepBeats = 0.25;            // 0.25 when not positive
        std::int32_t stepsPerBar = 16;      // 16 when not positive
        std::int32_t maxSteps = 128;        // 64 when not positive
        std::int32_t accentVelocity = 100;  // 1..127
        double offGridTolerance = 0.25;     // in steps
    };

    struct MelodicStats
    {
        std::int32_t steps = 0;
        std::int32_t notes = 0;
        std::int32_t flattened = 0;     // notes that met an occupied step
        std::int32_t movedOctave = 0;   // notes stored after moving by octaves
        std::int32_t offGrid = 0;
        std::int32_t pastEnd = 0;
        std::int32_t accents = 0;
        std::int32_t slides = 0;
    };

    /** The note moved by whole octaves into 36..71, and whether it moved. */
    std::pair<int, bool> foldNote (int note) noexcept;

    /** One record per step of the line (stats.steps of them); stats is reset first. An empty
        step is a rest that keeps its key. */
    std::vector<MelodicStepWrite> landMelodic (const MidiClip& clip, const MelodicGrid& grid, MelodicStats& stats);
}
