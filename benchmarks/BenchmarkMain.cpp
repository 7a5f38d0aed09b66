#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace
{
    // Instances read and write the shared user settings under HOME; benchmarks, like tests,
    // never touch the real one. Set before the first JUCE call computes a path from it.
    std::filesystem::path useTemporaryHome()
    {
        char pattern[] = "/tmp/selkor-benchmark-home-XXXXXX";

        if (mkdtemp (pattern) == nullptr)
        {
            std::cerr << "Could not make a temporary HOME for the benchmarks." << std::endl;
            std::exit (1);
        }

        setenv ("HOME", pattern, 1);
        return pattern;
    }
}

int main (int argc, char** argv)
{
    const auto home = useTemporaryHome();

    {
        juce::ScopedJuceInitialiser_GUI juce;

        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;

        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return 0;
}
