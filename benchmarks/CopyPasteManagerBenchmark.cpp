#include "Gui/Clipboard/CopyPasteManager.h"

#include "Engine/Core/Labels.h"
#include "SelkorProcessor.h"
#include "Support/FullPattern.h"
#include "Utility/TreeRelease.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
    struct BenchmarkClipboard final : CopyPasteManager::TextClipboard
    {
        juce::String readText() const override { return text; }
        void writeText (const juce::String& newText) override { text = newText; }
        juce::String text;
    };

    /** An instance whose live pattern is full and stored in all 128 slots. */
    std::unique_ptr<SelkorProcessor> makeFullInstance()
    {
        auto processor = std::make_unique<SelkorProcessor>();
        selkor::test::addFullPatternInEverySlot (processor->getEngine().parameters.state);
        return processor;
    }
}

/** What a copy of 128 filled slots holds the window for at the click: the state taken but its
    stored slots, and the first slice of those. The copy is let go outside the timing, as the
    worker lets go of it. Goal: 0.3 s at most. */
static void BM_CopyPrepareOf128FilledSlots (benchmark::State& state)
{
    const auto processor = makeFullInstance();
    CopyPasteManager manager (processor->getEngine(), std::make_shared<BenchmarkClipboard>());

    for (auto _ : state)
    {
        auto job = manager.beginCopy();
        CopyPasteManager::copyStoredSlots (job, CopyPasteManager::defaultSliceBudgetMs);
        benchmark::DoNotOptimize (job.tree.getNumChildren());

        state.PauseTiming();
        Utility::releaseTree (std::move (job.tree));
        job = {};
        state.ResumeTiming();
    }
}
BENCHMARK (BM_CopyPrepareOf128FilledSlots)->Unit (benchmark::kMillisecond);

/** The slices after the click, one per turn of the message loop: all of them, with the longest
    one (what a turn of the window may wait for) and their number as counters. */
static void BM_CopySlicesOf128FilledSlots (benchmark::State& state)
{
    const auto processor = makeFullInstance();
    CopyPasteManager manager (processor->getEngine(), std::make_shared<BenchmarkClipboard>());
    double longestMs = 0.0;
    int slices = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto job = manager.beginCopy();
        state.ResumeTiming();

        slices = 0;

        for (auto done = false; ! done; ++slices)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            done = CopyPasteManager::copyStoredSlots (job, CopyPasteManager::defaultSliceBudgetMs);
            longestMs = std::max (longestMs, juce::Time::getMillisecondCounterHiRes() - start);
        }

        state.PauseTiming();
        Utility::releaseTree (std::move (job.tree));
        job = {};
        state.ResumeTiming();
    }

    state.counters["longestSliceMs"] = longestMs;
    state.counters["slices"] = slices;
}
BENCHMARK (BM_CopySlicesOf128FilledSlots)->Unit (benchmark::kMillisecond);

/** The worker's half: the XML text of 128 filled slots; its size is reported. */
static void BM_CopyWorkerOf128FilledSlots (benchmark::State& state)
{
    const auto processor = makeFullInstance();
    CopyPasteManager manager (processor->getEngine(), std::make_shared<BenchmarkClipboard>());
    size_t textBytes = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto job = manager.prepareCopy();
        state.ResumeTiming();

        const auto ready = CopyPasteManager::serialiseCopy (std::move (job));
        textBytes = ready.has_value() ? ready->text.getNumBytesAsUTF8() : 0;
    }

    state.counters["textMB"] = (double) textBytes / (1024.0 * 1024.0);
}
BENCHMARK (BM_CopyWorkerOf128FilledSlots)->Unit (benchmark::kMillisecond);

/** Reading a clipboard preset of about 5 MB: the first read parses, a repeated one hits the cache. */
static void BM_GetClipboardTreeOf5MBText (benchmark::State& state)
{
    const auto processor = makeFullInstance();
    auto clipboard = std::make_shared<BenchmarkClipboard>();
    CopyPasteManager manager (processor->getEngine(), clipboard);

    auto ready = CopyPasteManager::serialiseCopy (manager.prepareCopy());
    auto text = ready.has_value() ? ready->text : juce::String();

    // Cut to about 5 MB at a slot boundary and closed again, so it stays a preset.
    const auto cut = text.indexOf (4 * 1024 * 1024, "<variant:");
    clipboard->text = cut > 0 ? text.substring (0, cut) + "</variants></Selkor>\r\n" : text;
    const auto cached = state.range (0) != 0;
    manager.getClipboardTree();

    for (auto _ : state)
    {
        if (! cached)
        {
            // A text changed by one character: a parse every time.
            state.PauseTiming();
            clipboard->text = clipboard->text.endsWithChar (' ') ? clipboard->text.trimEnd() : clipboard->text + " ";
            state.ResumeTiming();
        }

        benchmark::DoNotOptimize (manager.getClipboardTree());
    }

    state.counters["textMB"] = (double) clipboard->text.getNumBytesAsUTF8() / (1024.0 * 1024.0);
}
BENCHMARK (BM_GetClipboardTreeOf5MBText)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
