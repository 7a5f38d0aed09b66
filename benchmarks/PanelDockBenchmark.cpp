#include "Gui/Dock/PanelDock.h"

#include <benchmark/benchmark.h>

// The editor lays the dock out on every window resize and while the side panel's bar is
// dragged; a drag must keep up with 60 Hz beside everything else the editor lays out.

namespace
{
    struct PanelDockBenchRig
    {
        PanelDockBenchRig()
        {
            dock.setSize (360, 800);
            dock.addPanel ("algorithmic-generator", "Generator", 19, &panels[0], [] {});
            dock.addPanel ("clips", "Clips", 0, &panels[1], [] {}, &search, [] (bool) {}, [] (int, int) { return 20; });
            dock.addPanel ("history", "History", 0, &panels[2], [] {});
            dock.restoreLayout ("algorithmic-generator:0.5,clips:0.3,history:0.2");
        }

        PanelDock dock;
        juce::Component panels[3];
        juce::TextEditor search;
    };
}

// One layout of a three-panel dock at a changed width, headers and accessory included.
// Goal: 50 us at most.
static void panelDockLaysOutThreePanels (benchmark::State& state)
{
    PanelDockBenchRig rig;
    int width = 300;

    for (auto _ : state)
    {
        width = width == 300 ? 360 : 300;
        rig.dock.setSize (width, 800);
        benchmark::DoNotOptimize (rig.panels[0].getHeight());
    }
}
BENCHMARK (panelDockLaysOutThreePanels)->Unit (benchmark::kMicrosecond);

// Writing and applying the layout text, as the tour does around each of its steps.
// Goal: 20 us at most.
static void panelDockLayoutTextRoundTrip (benchmark::State& state)
{
    PanelDockBenchRig rig;

    for (auto _ : state)
    {
        const auto text = rig.dock.saveLayout();
        rig.dock.restoreLayout (text);
        benchmark::DoNotOptimize (text.length());
    }
}
BENCHMARK (panelDockLayoutTextRoundTrip)->Unit (benchmark::kMicrosecond);
