#include "Gui/MainPanel/MainPanel.h"
#include "Gui/Steps/StepsPanel.h"
#include "SelkorProcessor.h"
#include "Style/SliderLookAndFeel.h"

#include <benchmark/benchmark.h>

// Building the main column and its first layout, the largest share of opening the editor's
// window: the device controls with their lane rows and sections, the chip strip with its grid
// and the lane parameters. Goal: 10 ms at most (Release), half of the window's opening goal.
static void mainPanelBuildsAndLaysOut (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    selkor::SliderLookAndFeel_V4 sliderLook;

    for (auto _ : state)
    {
        MainPanel panel (processor->getEngine(), sliderLook);
        panel.setSize (1100, 700);
        benchmark::DoNotOptimize (panel.deviceControls().getRowPitch());
    }
}
BENCHMARK (mainPanelBuildsAndLaysOut)->Unit (benchmark::kMillisecond);

// One layout after a resize by a pixel, as a corner drag asks at every step: the row, the grid,
// then both side columns at the grid's new row pitch. Goal: 1 ms at most (Release).
static void mainPanelLaysOutAfterAResize (benchmark::State& state)
{
    auto processor = std::make_unique<SelkorProcessor>();
    selkor::SliderLookAndFeel_V4 sliderLook;
    MainPanel panel (processor->getEngine(), sliderLook);
    int step = 0;

    for (auto _ : state)
    {
        panel.setSize (1100, 700 + (step & 1));
        ++step;
    }

    benchmark::DoNotOptimize (panel.laneParams().getRowPitch());
}
BENCHMARK (mainPanelLaysOutAfterAResize)->Unit (benchmark::kMicrosecond);
