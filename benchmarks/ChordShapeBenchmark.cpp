#include "Service/Chords/ChordShape.h"

#include <benchmark/benchmark.h>

// What chord playback and the input-chord display do per chord: recognise held notes, then
// name the shape into a caller's buffer. The inputs cycle through root-position chords,
// inversions, chords found only with the fifth added, and sets that match no row.
static void recogniseAndNameChord (benchmark::State& state)
{
    static constexpr int chords[][5] = {
        { 60, 64, 67, -1, -1 },
        { 64, 67, 69, 72, -1 },
        { 57, 60, 64, 67, 74 },
        { 60, 63, -1, -1, -1 },
        { 60, 66, 71, 73, 78 },
        { 62, 65, 69, 72, 76 },
    };
    constexpr int numChords = (int) (sizeof (chords) / sizeof (chords[0]));

    char name[48];
    int index = 0;

    for (auto _ : state)
    {
        const auto& notes = chords[index];
        index = (index + 1) % numChords;

        const auto recognition = recogniseChord (notes, 5);
        benchmark::DoNotOptimize (recognition);

        ChordShape shape;
        for (const auto note : notes)
            if (note > notes[0])
                shape.offsets[shape.count++] = (std::int8_t) (note - notes[0]);

        benchmark::DoNotOptimize (buildChordName (shape, name, (int) sizeof (name)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK (recogniseAndNameChord);
