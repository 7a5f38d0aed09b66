#include "Gui/Steps/StepsPanel.h"
#include "SelkorEngine.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A steps panel at the editor's usual size over a fresh instance's 16-step phrase. */
    struct StepsPanelRig
    {
        StepsPanelRig()
        {
            panel.setBounds (0, 0, 1100, 360);
        }

        // The engine inside is too large for a stack.
        std::unique_ptr<SelkorProcessor> processor = std::make_unique<SelkorProcessor>();
        Gui::StepsPanel panel { processor->getEngine() };
    };
}

// A full repaint of the steps panel and its hosted children. Goal: 1 ms at most (Release): the
// editor's 60 Hz timer may ask for it on any frame, and the grids it hosts add their own cells.
static void stepsPanelRepaintsWhole (benchmark::State& state)
{
    StepsPanelRig rig;
    juce::Image picture (juce::Image::ARGB, rig.panel.getWidth(), rig.panel.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (picture);
        rig.panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (picture.getPixelAt (0, 0));
    }
}
BENCHMARK (stepsPanelRepaintsWhole)->Unit (benchmark::kMicrosecond);

// The paging pass every hosted child runs before it paints. Goal: 5 us at most, since a frame
// runs it once per child.
static void stepsPanelPagingPass (benchmark::State& state)
{
    StepsPanelRig rig;

    for (auto _ : state)
    {
        rig.panel.updatePaging();
        benchmark::DoNotOptimize (rig.panel.geometry().stepWidth);
    }
}
BENCHMARK (stepsPanelPagingPass)->Unit (benchmark::kMicrosecond);

// Laying the children out again, as a window resize or a view switch does. Goal: 50 us at most
// (Release), so that dragging the window's edge stays smooth.
static void stepsPanelLaysOut (benchmark::State& state)
{
    StepsPanelRig rig;
    auto width = 1100;

    for (auto _ : state)
    {
        width = width == 1100 ? 1101 : 1100;
        rig.panel.setSize (width, 360);
        benchmark::DoNotOptimize (rig.panel.geometry().stepWidth);
    }
}
BENCHMARK (stepsPanelLaysOut)->Unit (benchmark::kMicrosecond);

// The editor's tick for the steps panel while nothing changes: the render key read from the
// engine and compared with the last one. Goal: 20 us at most (Release): it runs 60 times a
// second on the message thread, beside the rest of the tick.
static void stepsPanelRenderKeyTick (benchmark::State& state)
{
    StepsPanelRig rig;
    auto previous = rig.panel.computeRenderKey (false);

    for (auto _ : state)
    {
        const auto key = rig.panel.computeRenderKey (false);
        benchmark::DoNotOptimize (Gui::StepsPanel::compareRenderKeys (previous, key));
        previous = key;
    }
}
BENCHMARK (stepsPanelRenderKeyTick)->Unit (benchmark::kMicrosecond);
