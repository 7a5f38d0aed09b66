#include "Gui/Steps/ChordWheel.h"

#include <benchmark/benchmark.h>

namespace
{
    using Degree = Gui::ChordWheel::Degree;

    /** Paints a square wheel of the degrees into an image, once per iteration. */
    void chordWheelPaintLoop (benchmark::State& state, int side, const juce::Array<Degree>& degrees, bool detailed)
    {
        Gui::ChordWheel wheel;
        wheel.setSize (side, side);
        wheel.setDegrees (degrees, "C Major");

        if (detailed)
        {
            wheel.setInteractive (true);
            wheel.setSelectedDegree (4, false);
            wheel.setFooter ("next block");
        }

        juce::Image image (juce::Image::ARGB, side, side, true);
        juce::Graphics g (image);

        for (auto _ : state)
            wheel.paint (g);

        benchmark::DoNotOptimize (image.getPixelAt (side / 2, 5));
    }

    const juce::Array<Degree> chordWheelBenchmarkDegrees { Degree { "I", "Cmaj", 0 },  Degree { "ii", "Dmin", 1 },
                                                           Degree { "iii", "Emin", 1 }, Degree { "IV", "Fmaj", 0 },
                                                           Degree { "V", "Gmaj", 0 },  Degree { "vi", "Amin", 1 },
                                                           Degree { "viio", "Bdim", 2 } };
}

// The chord panel repaints the wheel on every hover change. Seven sectors with numerals, chord
// names and a two-line centre at 240 px. Goal: 1.5 ms at most.
static void chordWheelPaintLarge (benchmark::State& state)
{
    chordWheelPaintLoop (state, 240, chordWheelBenchmarkDegrees, true);
}
BENCHMARK (chordWheelPaintLarge);

// A small wheel without chord names, as a narrow chord panel shows it. Goal: 0.6 ms at most.
static void chordWheelPaintSmall (benchmark::State& state)
{
    chordWheelPaintLoop (state, 90, chordWheelBenchmarkDegrees, false);
}
BENCHMARK (chordWheelPaintSmall);
