#include "Service/Styles/StyleLoader.h"

#include <benchmark/benchmark.h>

// A reload of the shipped factory styles, as every style write and the generator panel's
// reload action do: scan, parse, resolve and convert the chord styles into the genre table.
static void loadStyleLibraryOfTheFactoryFolder (benchmark::State& state)
{
    Service::StyleLoader loader (juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles"), juce::File());

    for (auto _ : state)
        benchmark::DoNotOptimize (loader.loadStyleLibrary());
}
BENCHMARK (loadStyleLibraryOfTheFactoryFolder);
