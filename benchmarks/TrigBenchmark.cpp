#include "Utility/Trig.h"

#include <benchmark/benchmark.h>

#include <array>

// What playback does for each voice at each pass: one lane of 128 conditions with a mix of
// probabilities, kinds and cycles, evaluated with a neighbour trail and a trail of its own.
static void evaluateTrigConditionsOver128Steps (benchmark::State& state)
{
    using namespace Utility::Trig;

    std::array<TrigCondition, 128> conditions;

    for (size_t i = 0; i < conditions.size(); ++i)
    {
        auto& condition = conditions[i];
        condition.prob = i % 3 == 0 ? 50 + (int) (i % 40) : 100;
        condition.cnd = i % 5 == 0 ? (int) (i % 11) : 0;
        condition.ratA = 1 + (int) (i % 4);
        condition.ratB = i % 7 == 0 ? 4 : 1;
    }

    std::array<std::uint8_t, 128> blocked {}, neighbour {}, trail {};
    neighbour.fill (1);
    std::int32_t pass = 0;
    bool previous = false;

    for (auto _ : state)
    {
        previous = evaluateTrigConditions (conditions.data(), 128, 0x1234u, pass++, 5, false, previous,
                                           blocked.data(), neighbour.data(), true, trail.data(), false);
        benchmark::DoNotOptimize (previous);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (evaluateTrigConditionsOver128Steps);
