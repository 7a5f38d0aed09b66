#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Service/Styles/StyleLoader.h"

#include <benchmark/benchmark.h>

// One Generate click on the rhythm view at the longest pattern: the snapshot, the grammar run and
// the write-back of 128 steps on every voice, with the story and the report, as one undo step.
// Goal: at most 10 ms (Release).
static void generateARhythmPatternOf128Steps (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("selkor-rhythm-generation", "", false);
    const auto tests = juce::File (SELKOR_TESTS_FOLDER);
    tests.getChildFile ("Fixtures/RhythmGeneration").copyDirectoryTo (folder);
    tests.getSiblingFile ("resources").getChildFile ("styles/style.schema.json")
        .copyFileTo (folder.getChildFile ("factory/style.schema.json"));
    folder.getChildFile ("factory/chord").createDirectory();
    folder.getChildFile ("user").createDirectory();

    auto processor = std::make_unique<SelkorProcessor>();
    auto& engine = processor->getEngine();
    engine.styleLoader = std::make_unique<Service::StyleLoader> (folder.getChildFile ("factory"), folder.getChildFile ("user"));
    engine.styleLoader->loadStyleLibrary();

    std::uint64_t seed = 1;

    for (auto _ : state)
    {
        engine.generateRhythmGrammar (seed++, 128, "gen-snares");
        engine.undoManager.clearUndoHistory();
    }

    processor.reset();
    folder.deleteRecursively();
}
BENCHMARK (generateARhythmPatternOf128Steps)->Unit (benchmark::kMillisecond);
