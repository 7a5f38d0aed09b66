#include "Service/Patterns/LaneDeviation.h"

#include "Support/FakeLaneReader.h"

#include <benchmark/benchmark.h>

// What the step views read per pass: every one of the 43 lanes at each of 128 steps, with
// iterations, rotation, thresholds and pulses set, value lists drawn from seeds, and the phrase
// lane switching banks (so every lane also evaluates the phrase lane once per step).
static void laneValueAtStepOver43LanesAnd128Steps (benchmark::State& state)
{
    selkor::test::FakeLaneReader reader;

    for (int index = 0; index < LaneDefinitions::numLanes; ++index)
    {
        auto& lane = reader.lane (index);
        lane.length = 128;
        lane.iterations = 4.0f;
        lane.repeats = 2.0f;
        lane.rotation = (float) (index * 7 % 100);
        lane.threshold = (float) (index * 13 % 100);
        lane.pulses = index % 4 == 0 ? 25.0f : 0.0f;
        fillPercentTable (index + 1, lane.values.data());

        for (size_t step = 0; step < 128; ++step)
        {
            lane.stored[0][step] = (int) ((step + (size_t) index) % 3 == 0);
            lane.stored[1][step] = (int) ((step + (size_t) index) % 4 == 0);
        }
    }

    int pass = 0;

    for (auto _ : state)
    {
        int sum = 0;

        for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
        {
            const auto range = lane == octaveLane ? 4 : (lane == keyLane ? 12 : 2);

            for (int step = 0; step < 128; ++step)
                sum += laneValueAtStep (reader, lane, pass, step, 0, 128, nullptr, range, nullptr, -1);
        }

        ++pass;
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (laneValueAtStepOver43LanesAnd128Steps);
