#include "Gui/Overlays/ToastLayer.h"
#include "Utility/SystemClock.h"

#include <benchmark/benchmark.h>

// The toast layer lives over the whole editor and ticks at 30 Hz while anything shows; with four
// banners on screen its tick and its paint must stay far below a 60 Hz frame so the editor stays
// light.

namespace
{
    /** A layer of editor size showing four settled banners of every kind, two with an action,
        with the clock held so that none of them expires while it is measured. */
    struct ToastBenchmarkLayer
    {
        ToastBenchmarkLayer()
        {
            selkor::SystemClock::hold();
            layer.setSize (1280, 800);

            const char* titles[] = { "Pattern saved", "Output gone", "Import failed", "Style loaded" };

            for (int kind = 0; kind < 4; ++kind)
            {
                Toast toast;
                toast.kind = kind;
                toast.title = titles[kind];
                toast.message = "The MIDI output went away while the pattern was playing. Pick another output.";
                toast.actionLabel = kind % 2 == 0 ? "Open settings" : "";
                toast.action = [] {};
                layer.show (std::move (toast));
            }

            // Faded in and slid into place, as they mostly are.
            for (int i = 0; i < 40; ++i)
            {
                selkor::SystemClock::advanceHeld (Gui::ToastLayer::tickIntervalMs);
                layer.timerCallback();
            }
        }

        ~ToastBenchmarkLayer() { selkor::SystemClock::release(); }

        Gui::ToastLayer layer;
    };
}

// One tick with four settled banners. Goal: 5 us at most.
static void toastLayerTicksWithFourBanners (benchmark::State& state)
{
    ToastBenchmarkLayer fixture;

    for (auto _ : state)
    {
        fixture.layer.timerCallback();
        benchmark::DoNotOptimize (fixture.layer.getNumBanners());
    }

    if (fixture.layer.getNumBanners() != 4)
        state.SkipWithError ("the banners did not stay");
}
BENCHMARK (toastLayerTicksWithFourBanners);

// Painting the layer with its four banners, as the editor's repaint over them does. Goal: 1 ms
// at most (Release).
static void toastLayerPaintsFourBanners (benchmark::State& state)
{
    ToastBenchmarkLayer fixture;
    juce::Image picture (juce::Image::ARGB, fixture.layer.getWidth(), fixture.layer.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (picture);
        fixture.layer.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (picture.getPixelAt (1000, 100));
    }
}
BENCHMARK (toastLayerPaintsFourBanners)->Unit (benchmark::kMicrosecond);
