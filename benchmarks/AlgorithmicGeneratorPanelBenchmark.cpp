#include "Gui/Dock/AlgorithmicGeneratorPanel.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

// The generator panel ticks at 20 Hz and repaints with the dock; both run on the message thread
// beside the editor's 60 Hz frame.

namespace
{
    struct GeneratorPanelBenchRig
    {
        GeneratorPanelBenchRig()
        {
            panel->stopTimer();
            panel->setSize (360, 700);
            panel->timerCallback();
        }

        std::unique_ptr<SelkorProcessor> processor = std::make_unique<SelkorProcessor>();
        std::unique_ptr<Gui::AlgorithmicGeneratorPanel> panel
            = std::make_unique<Gui::AlgorithmicGeneratorPanel> (processor->getEngine());
        juce::Image picture { juce::Image::ARGB, 360, 700, true };
    };
}

// A full repaint of the frame with its children. Goal: 1 ms at most (Release).
static void generatorPanelRepaintsItsFrame (benchmark::State& state)
{
    GeneratorPanelBenchRig rig;

    for (auto _ : state)
    {
        juce::Graphics g (rig.picture);
        rig.panel->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (rig.picture.getPixelAt (0, 0));
    }
}
BENCHMARK (generatorPanelRepaintsItsFrame)->Unit (benchmark::kMicrosecond);

// One tick while nothing changes: keys compared, nothing laid out. Goal: 20 us at most.
static void generatorPanelSteadyTick (benchmark::State& state)
{
    GeneratorPanelBenchRig rig;

    for (auto _ : state)
        rig.panel->timerCallback();

    benchmark::DoNotOptimize (rig.panel->getCycleCounts().layouts);
}
BENCHMARK (generatorPanelSteadyTick)->Unit (benchmark::kMicrosecond);

// One layout of the frame at a changed height. Goal: 200 us at most.
static void generatorPanelLaysOutItsFrame (benchmark::State& state)
{
    GeneratorPanelBenchRig rig;
    int height = 700;

    for (auto _ : state)
    {
        height = height == 700 ? 600 : 700;
        rig.panel->setSize (360, height);
    }

    state.counters["layouts"] = (double) rig.panel->getCycleCounts().layouts;
}
BENCHMARK (generatorPanelLaysOutItsFrame)->Unit (benchmark::kMicrosecond);
