#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

// Building and tearing down one instance: the parameter set, the state tree, the tables held by
// value and the settings read, as a host does when it loads the plug-in.
static void constructAndDestroyAnInstance (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<SelkorProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}
BENCHMARK (constructAndDestroyAnInstance)->Unit (benchmark::kMillisecond);
