#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "SelkorProcessor.h"
#include "Service/Styles/StyleLoader.h"

#include <benchmark/benchmark.h>

// One chord roll of 128 steps on the factory Pop style, as the generate button makes it: the
// progression, its story and report, the six deviation lanes and the republication. The undo
// history is cleared between rolls, outside the timing, so every roll records into an empty one.
// Goal: 2 ms at most, so a roll answers a press at once.
static void chordRollOf128Steps (benchmark::State& state)
{
    const auto userStyles = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                .getNonexistentChildFile ("selkor-benchmark-user-styles", "", false);
    userStyles.createDirectory();

    auto processor = std::make_unique<SelkorProcessor>();
    auto& engine = processor->getEngine();
    engine.styleLoader = std::make_unique<Service::StyleLoader> (juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles"),
                                                                 userStyles);
    engine.styleLoader->loadStyleLibrary();
    SelkorEngineTestAccess::configuration (engine).chordGenre = 2;

    for (auto _ : state)
    {
        engine.generateChords (2, 77, 128, 0, 0);

        state.PauseTiming();
        engine.undoManager.clearUndoHistory();
        state.ResumeTiming();
    }

    processor.reset();
    userStyles.deleteRecursively();
}
BENCHMARK (chordRollOf128Steps)->Unit (benchmark::kMillisecond);
