#include "Gui/Overlays/ReceivingVeil.h"

#include <benchmark/benchmark.h>

// The editor refreshes the veil ten times a second inside its 60 Hz frame; the veil must leave
// that frame to the step grid.

namespace
{
    Gui::ReceivingVeil& veilShowingAProblem (Gui::ReceivingVeil& veil)
    {
        veil.situationProvider = [] (int)
        {
            Gui::SoundSituation s;
            s.code = Gui::SoundSituation::pluginNotLoaded;
            s.pluginName = "Surge XT";
            return s;
        };
        veil.refresh ({ 0, 0, 900, 400 }, true, 0);
        return veil;
    }
}

// One refresh while the same problem stays on show (the steady case). Goal: 5 us at most.
static void veilRefreshWhileAProblemLasts (benchmark::State& state)
{
    Gui::ReceivingVeil veil;
    veilShowingAProblem (veil);

    for (auto _ : state)
        veil.refresh ({ 0, 0, 900, 400 }, true, 0);

    benchmark::DoNotOptimize (veil.getShownTicks());
}
BENCHMARK (veilRefreshWhileAProblemLasts);

// A paint of the pill with its shadow over a 900 x 400 step grid. Goal: 0.5 ms at most.
static void veilPaintsThePill (benchmark::State& state)
{
    Gui::ReceivingVeil veil;
    veilShowingAProblem (veil);
    juce::Image picture (juce::Image::ARGB, 900, 400, true);

    for (auto _ : state)
    {
        juce::Graphics g (picture);
        veil.paintEntireComponent (g, false);
    }

    benchmark::DoNotOptimize (picture.getPixelAt (450, 200));
}
BENCHMARK (veilPaintsThePill)->Unit (benchmark::kMicrosecond);
