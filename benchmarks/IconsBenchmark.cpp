#include "Style/Icons.h"

#include <benchmark/benchmark.h>

// A toolbar repaints about twenty icons per frame at 60 Hz; an icon, tint and glow together
// should stay well below a tenth of a millisecond, so a full toolbar costs under 2 ms a frame.

// A tinted copy of an icon whose drawable is cached, as a button makes when its colour changes.
// Goal: 20 us at most.
static void tintCachedIcon (benchmark::State& state)
{
    const juce::Colour amber (0xffffb000);
    benchmark::DoNotOptimize (selkor::tintedIcon ("menu-setup", amber));

    for (auto _ : state)
        benchmark::DoNotOptimize (selkor::tintedIcon ("menu-setup", amber));
}
BENCHMARK (tintCachedIcon);

// The glow of a 24 px icon on a display of pixel scale 2, from the glow cache, as each paint of
// a toolbar button draws it. Goal: 20 us at most.
static void drawCachedIconGlow (benchmark::State& state)
{
    const juce::Colour amber (0xffffb000);
    juce::Image image (juce::Image::ARGB, 96, 96, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    const juce::Rectangle<float> area (12.0f, 12.0f, 24.0f, 24.0f);
    selkor::drawCachedIcon (g, "toolbar-play", amber, area);

    for (auto _ : state)
        selkor::drawCachedIcon (g, "toolbar-play", amber, area);

    benchmark::DoNotOptimize (image.getPixelAt (48, 48));
}
BENCHMARK (drawCachedIconGlow);
