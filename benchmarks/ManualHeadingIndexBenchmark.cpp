#include "Gui/Manual/ManualHeadingIndex.h"

#include <benchmark/benchmark.h>

// The manual's headings list filters on every keystroke of its search field, on the message
// thread: a keystroke over a manual of 500 headings should cost well under a frame (goal: 2 ms
// for the filter, and the same for highlighting the rows a list shows).

static std::vector<Gui::ManualHeading> manualBenchmarkHeadings()
{
    static const char* const words[] = { "Tempo", "swing", "note", "length", "ratchet", "accent", "chord", "voice",
                                         "automation", "lane", "macro", "variant", "pattern", "r\xc3\xa9glage", "Stra\xc3\x9f" "e" };
    std::vector<Gui::ManualHeading> headings;
    for (int i = 0; i < 500; ++i)
    {
        juce::String text;
        for (int w = 0; w < 4 + i % 4; ++w)
            text << juce::String (juce::CharPointer_UTF8 (words[(i * 7 + w * 3) % 15])) << (w % 3 == 2 ? " - " : " ");
        headings.push_back ({ 1 + i % 3, "heading-" + juce::String (i), text.trim() });
    }
    return headings;
}

static void filterManualHeadingsPerKeystroke (benchmark::State& state)
{
    const auto headings = manualBenchmarkHeadings();
    for (auto _ : state)
        benchmark::DoNotOptimize (Gui::filterHeadings (headings, "note len"));
}
BENCHMARK (filterManualHeadingsPerKeystroke)->Unit (benchmark::kMicrosecond);

static void highlightManualHeadingsPerKeystroke (benchmark::State& state)
{
    const auto headings = manualBenchmarkHeadings();
    for (auto _ : state)
        for (const auto& heading : headings)
            benchmark::DoNotOptimize (Gui::headingMatchRanges (heading.text, "note len"));
}
BENCHMARK (highlightManualHeadingsPerKeystroke)->Unit (benchmark::kMicrosecond);
