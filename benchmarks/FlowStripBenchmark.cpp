#include "Gui/Toolbar/SoundSituation.h"
#include "Gui/Toolbar/FlowStrip.h"
#include "SelkorEngine.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

// The editor's 30 Hz strip tick and its sound situation queries run inside the 60 Hz frame; a
// steady tick must leave that frame to the step grid.

// The situation of each part, as the strip's model refresh and the SEND hover ask it. Goal: 20 us.
static void soundSituationForEachPart (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    auto& engine = processor->getEngine();
    int part = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (Gui::soundSituationFor (engine, part));
        part = (part + 1) % 3;
    }
}
BENCHMARK (soundSituationForEachPart);

// A tick with no event: counters unchanged, no light lit. Goal: 10 us.
static void flowStripSteadyTick (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    Gui::FlowStrip strip (processor->getEngine());
    strip.setSize (1000, 62);
    strip.timerCallback();

    for (auto _ : state)
        strip.timerCallback();

    benchmark::DoNotOptimize (strip.lastTickRepaintedAll());
}
BENCHMARK (flowStripSteadyTick);

// One model refresh (styles, routes, bond marks, KEEP). Goal: 200 us.
static void flowStripRefreshModel (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    Gui::FlowStrip strip (processor->getEngine());
    strip.setSize (1000, 62);

    for (auto _ : state)
        strip.refreshModel();

    benchmark::DoNotOptimize (strip.rowState (0).routeText.length());
}
BENCHMARK (flowStripRefreshModel);

// A repaint of the whole full-form strip. Goal: 0.5 ms.
static void flowStripPaintsTheFullForm (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    Gui::FlowStrip strip (processor->getEngine());
    strip.setSize (1000, 62);
    strip.refreshModel();
    juce::Image picture (juce::Image::ARGB, 1000, 62, true);

    for (auto _ : state)
    {
        juce::Graphics g (picture);
        strip.paintEntireComponent (g, false);
    }

    benchmark::DoNotOptimize (picture.getPixelAt (500, 30));
}
BENCHMARK (flowStripPaintsTheFullForm);
