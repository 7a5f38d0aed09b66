#include "Gui/PageLeds.h"

#include <benchmark/benchmark.h>

// The editor pushes the pages sixty times a second and the playing LED repaints five times a
// second; the lane panel holds one row. Goal: a full row of eight LEDs in 40 us at most.
static void pageLedsPaintEightLeds (benchmark::State& state)
{
    Gui::PageLeds leds;
    leds.setSize (120, 60);
    leds.setPages (6, 2, 4, 8);
    juce::Image image (juce::Image::ARGB, 120, 60, true);
    juce::Graphics g (image);

    for (auto _ : state)
        leds.paint (g);

    benchmark::DoNotOptimize (image.getPixelAt (60, 15));
}
BENCHMARK (pageLedsPaintEightLeds);

// The tick's call when nothing changed: it must cost next to nothing. Goal: 0.2 us at most.
static void pageLedsUnchangedPages (benchmark::State& state)
{
    Gui::PageLeds leds;
    leds.setSize (120, 30);
    leds.setPages (4, 1, -1, 4);

    for (auto _ : state)
        leds.setPages (4, 1, -1, 4);

    benchmark::DoNotOptimize (leds.getShownPage());
}
BENCHMARK (pageLedsUnchangedPages);
