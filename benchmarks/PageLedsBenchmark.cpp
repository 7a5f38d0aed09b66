#include "Gui/Steps/PageLeds.h"

#include <benchmark/benchmark.h>

// The editor pushes the pages sixty times a second, but the row repaints only on a change: five
// times a second while a page plays. Eight glowing gems are path fills in the software
// renderer. Goal: 120 us at most (under 0.1 % of a core at that rate).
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
