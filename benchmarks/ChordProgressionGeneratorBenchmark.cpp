#include "Service/Chords/ChordProgressionGenerator.h"

#include <benchmark/benchmark.h>

#include <array>

// One full chord part: 128 steps with the default tables, a new seed each time so that every
// run walks, substitutes and voices a different progression.
static void generateChordProgressionOf128Steps (benchmark::State& state)
{
    selkor::ChordGenParams params;
    params.length = 128;
    params.richness = 0.6;
    params.suspension = 0.3;
    params.sparseness = 0.3;
    params.surprise = 0.5;

    std::array<selkor::GeneratedChord, 128> out;

    for (auto _ : state)
    {
        ++params.seed;
        benchmark::DoNotOptimize (selkor::generateChordProgression (params, selkor::scaleSnapTable, out.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (generateChordProgressionOf128Steps);
