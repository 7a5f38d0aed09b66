#include "Gui/Controls/FittedText.h"

#include <benchmark/benchmark.h>

// Step grids draw a glossy pad and a fitted label per cell on every frame: up to 128 cells, so
// pad and short label together must stay near 15 us for a grid to cost under 2 ms a frame.

// A long label drawn into a cell a fifth of its width: narrowed, then cut, on every paint.
// Rare in a grid (labels are short). Goal: 25 us at most.
static void drawTextFittedLongText (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 200, 24, true);
    juce::Graphics g (image);
    g.setFont (juce::Font (14.0f));
    g.setColour (juce::Colours::white);
    const juce::String text ("Humanised velocity spread across every ratchet of the accented steps in the phrase");
    const juce::Rectangle<int> area (4, 2, 120, 20);

    for (auto _ : state)
        selkor::drawTextFitted (g, text, area, juce::Justification::centredLeft);

    benchmark::DoNotOptimize (image.getPixelAt (10, 12));
}
BENCHMARK (drawTextFittedLongText);

// A label that fits: measured once, drawn. Goal: 5 us at most.
static void drawTextFittedShortText (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 200, 24, true);
    juce::Graphics g (image);
    g.setFont (juce::Font (14.0f));
    g.setColour (juce::Colours::white);
    const juce::Rectangle<int> area (4, 2, 120, 20);

    for (auto _ : state)
        selkor::drawTextFitted (g, "Accent", area, juce::Justification::centredLeft);

    benchmark::DoNotOptimize (image.getPixelAt (10, 12));
}
BENCHMARK (drawTextFittedShortText);

// The gloss over one 24 px step cell: a rounded clip and five ellipses. Goal: 12 us at most.
static void paintGlossyPadStepCell (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    const juce::Colour pad (0xff00ff15);

    for (auto _ : state)
        selkor::paintGlossyPad (g, { 4.0f, 4.0f, 24.0f, 24.0f }, pad, 1.0f);

    benchmark::DoNotOptimize (image.getPixelAt (16, 6));
}
BENCHMARK (paintGlossyPadStepCell);

// A label shortened inside paint through its owner's cache, as the look-and-feel's buttons do.
// Goal: 2 us at most (the key's text and one map lookup).
static void abbreviateToWidthCachedHit (benchmark::State& state)
{
    selkor::AbbreviationCache cache;
    const juce::Font font (13.0f);
    selkor::abbreviateToWidthCached (cache, font, "Automation lane", 40.0f, selkor::AbbreviationMode::keepHalf);

    for (auto _ : state)
        benchmark::DoNotOptimize (selkor::abbreviateToWidthCached (cache, font, "Automation lane", 40.0f,
                                                                   selkor::AbbreviationMode::keepHalf));
}
BENCHMARK (abbreviateToWidthCachedHit);
