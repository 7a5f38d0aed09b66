#include "Gui/Fingerprint/RhythmFigures.h"
#include "Service/Fingerprint/RhythmFingerprint.h"

#include <benchmark/benchmark.h>

namespace
{
    juce::var rhythmFingerprintBenchmarkStyle()
    {
        const auto file = juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles/rhythm/boom-bap.style.json");
        return juce::JSON::parse (file.loadFileAsString());
    }
}

// One cook of a factory style as the fingerprint view asks for it; the time per trial is the
// figure to watch (items per second are seeds).
static void cookRhythmFingerprintOfAFactoryStyle (benchmark::State& state)
{
    const auto style = rhythmFingerprintBenchmarkStyle();
    Service::RhythmFingerprintRequest request;
    request.steps = 16;
    request.seeds = (int) state.range (0);

    for (auto _ : state)
    {
        ++request.baseSeed;
        benchmark::DoNotOptimize (Service::cookRhythmFingerprint (style, request));
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (cookRhythmFingerprintOfAFactoryStyle)->Arg (32)->Arg (96)->Unit (benchmark::kMillisecond);

// Laying the picture out again, as a resize of the generator panel does on the message thread.
static void buildRhythmFiguresAtPanelSize (benchmark::State& state)
{
    Service::RhythmFingerprintRequest request;
    request.seeds = 32;
    const auto fingerprint = Service::cookRhythmFingerprint (rhythmFingerprintBenchmarkStyle(), request);
    const Gui::RhythmPictureSettings settings;

    for (auto _ : state)
        benchmark::DoNotOptimize (Gui::buildRhythmFigures (fingerprint, settings, 260.0f, 150.0f));
}
BENCHMARK (buildRhythmFiguresAtPanelSize);
