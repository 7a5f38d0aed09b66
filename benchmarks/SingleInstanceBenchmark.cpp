#include "Standalone/SingleInstance.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    juce::File singleInstanceBenchmarkFolder()
    {
        auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("instance-benchmark");
        folder.createDirectory();
        return folder;
    }
}

// What an ordinary first start adds before its window: the lock is free, so nothing is waited for.
static void takeTheFreeInstanceLock (benchmark::State& state)
{
    const auto folder = singleInstanceBenchmarkFolder();

    for (auto _ : state)
    {
        SingleInstance instance (folder);
        benchmark::DoNotOptimize (instance.handOver ({ "--no-audio" }));
    }
}
BENCHMARK (takeTheFreeInstanceLock)->Unit (benchmark::kMicrosecond);

// Then the socket opened and its thread started. Stopping it (at the quit) is left out of the
// timing: the framework's stopThread looks for the thread's end every 2 ms.
static void listenForLaterLaunches (benchmark::State& state)
{
    const auto folder = singleInstanceBenchmarkFolder();

    for (auto _ : state)
    {
        auto instance = std::make_unique<SingleInstance> (folder);
        benchmark::DoNotOptimize (instance->handOver ({ "--no-audio" }));
        benchmark::DoNotOptimize (instance->startListening ([] (const juce::StringArray&) {}));

        state.PauseTiming();
        instance.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (listenForLaterLaunches)->Unit (benchmark::kMicrosecond);
