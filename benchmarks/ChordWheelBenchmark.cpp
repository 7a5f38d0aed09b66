#include "Gui/ChordWheel.h"

#include <benchmark/benchmark.h>

using Degree = Gui::ChordWheel::Degree;

// The chord panel repaints the wheel on every hover change. Seven sectors with numerals, chord
// names and a two-line centre at 240 px. Goal: 1.5 ms at most.
static void chordWheelPaintLarge (benchmark::State& state)
{
    Gui::ChordWheel wheel;
    wheel.setSize (240, 240);
    const juce::Array<Degree> degrees { Degree { "I", "Cmaj", 0 },  Degree { "ii", "Dmin", 1 },
                                        Degree { "iii", "Emin", 1 }, Degree { "IV", "Fmaj", 0 },
                                        Degree { "V", "Gmaj", 0 },  Degree { "vi", "Amin", 1 },
                                        Degree { "viio", "Bdim", 2 } };
    wheel.setDegrees (degrees, "C Major");
    wheel.setInteractive (true);
    wheel.setSelectedDegree (4, false);
    wheel.setFooter ("next block");
    juce::Image image (juce::Image::ARGB, 240, 240, true);
    juce::Graphics g (image);

    for (auto _ : state)
        wheel.paint (g);

    benchmark::DoNotOptimize (image.getPixelAt (120, 10));
}
BENCHMARK (chordWheelPaintLarge);

// A small wheel without chord names, as a narrow chord panel shows it. Goal: 0.6 ms at most.
static void chordWheelPaintSmall (benchmark::State& state)
{
    Gui::ChordWheel wheel;
    wheel.setSize (90, 90);
    const juce::Array<Degree> degrees { Degree { "i", "Amin", 1 },  Degree { "iio", "Bdim", 2 },
                                        Degree { "III", "Cmaj", 0 }, Degree { "iv", "Dmin", 1 },
                                        Degree { "v", "Emin", 1 },  Degree { "VI", "Fmaj", 0 },
                                        Degree { "VII", "Gmaj", 0 } };
    wheel.setDegrees (degrees, "A Minor");
    juce::Image image (juce::Image::ARGB, 90, 90, true);
    juce::Graphics g (image);

    for (auto _ : state)
        wheel.paint (g);

    benchmark::DoNotOptimize (image.getPixelAt (45, 5));
}
BENCHMARK (chordWheelPaintSmall);
