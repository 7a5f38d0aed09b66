#include "Gui/Steps/RhythmPanel.h"
#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Support/SelkorEngineTestAccess.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A rhythm view of 21 voices over the given steps in a 1400 x 700 steps panel: every voice
        hits every other step, accents and ratchets here and there, some hits long. */
    struct RhythmGridBench
    {
        explicit RhythmGridBench (int steps)
        {
            auto state = engine.parameters.state;
            state.removeChild (state.getChildWithName (selkor::ids::rhythm), nullptr);
            juce::ValueTree rhythm (selkor::ids::rhythm, { { selkor::ids::steps, steps } });
            for (int v = 0; v < 21; ++v)
                rhythm.appendChild (juce::ValueTree (selkor::ids::voice, { { selkor::ids::index, v } }), nullptr);
            state.appendChild (rhythm, nullptr);
            engine.publishRhythmPattern (-1);

            for (int v = 0; v < 21; ++v)
                for (int s = v % 2; s < steps; s += 2)
                {
                    engine.setRhythmStepTrig (v, s, true);
                    if (s % 8 == 0)
                        engine.setRhythmStepLength (v, s, 250);
                }

            panel = std::make_unique<Gui::StepsPanel> (engine);
            panel->setBounds (0, 0, 1400, 700);
            panel->setRhythmView (true, false);
            panel->setPageSize (128, false);
            panel->updatePaging();
            panel->resized();
            picture = juce::Image (juce::Image::ARGB, grid().getWidth(), std::max (1, grid().getHeight()), true);
        }

        ~RhythmGridBench() { panel.reset(); }

        Gui::RhythmPanel& grid() { return panel->rhythmGrid(); }

        void paint (juce::Rectangle<int> clip)
        {
            juce::Graphics g (picture);
            g.reduceClipRegion (clip);
            grid().paintEntireComponent (g, false);
        }

        std::unique_ptr<SelkorProcessor> processor = std::make_unique<SelkorProcessor>();
        SelkorEngine& engine = processor->getEngine();
        std::unique_ptr<Gui::StepsPanel> panel;
        juce::Image picture;
    };
}

// A full repaint of the rhythm grid, 21 voices, at 16, 64 and 128 steps on one page, nothing in
// it changed since the last: what the window asks of it when something over it goes (a menu, a
// toast, the veil) or the window is uncovered. Goal: 4 ms at most at 128 steps, well inside a
// 60 Hz frame.
static void rhythmGridPaintsWhole (benchmark::State& state)
{
    RhythmGridBench bench ((int) state.range (0));
    for (auto _ : state)
    {
        bench.paint (bench.picture.getBounds());
        benchmark::DoNotOptimize (bench.picture.getPixelAt (10, 10));
    }
}
BENCHMARK (rhythmGridPaintsWhole)->Arg (16)->Arg (64)->Arg (128)->Unit (benchmark::kMillisecond);

// A playhead move over 64 steps: the areas repaintStepRange asks for, painted each alone, as
// the window paints them, the transport stopped (nothing under them changed).
static void rhythmGridPaintsPlayheadMove (benchmark::State& state)
{
    RhythmGridBench bench (64);
    int step = 0;
    for (auto _ : state)
    {
        bench.grid().repaintStepRange (step, step + 1);
        for (const auto& area : bench.grid().lastRepaintedAreas())
            bench.paint (area);
        step = (step + 1) % 62;
        benchmark::DoNotOptimize (bench.picture.getPixelAt (10, 10));
    }
}
BENCHMARK (rhythmGridPaintsPlayheadMove)->Unit (benchmark::kMicrosecond);

// The same move with the transport running, the playhead's column and its cells lit in turn.
// Goal: a tenth of a frame (1.6 ms) at most.
static void rhythmGridPaintsPlayheadMoveWhilePlaying (benchmark::State& state)
{
    RhythmGridBench bench (64);
    bench.paint (bench.picture.getBounds());
    SelkorEngineTestAccess::crossThread (bench.engine).enginePlaying.store (true);
    SelkorEngineTestAccess::clockMarkers (bench.engine).stepInPattern.store (0);
    int step = 0;

    for (auto _ : state)
    {
        SelkorEngineTestAccess::clockMarkers (bench.engine).totalSteps.store (step + 1);
        bench.grid().repaintStepRange (step, step + 1);
        for (const auto& area : bench.grid().lastRepaintedAreas())
            bench.paint (area);
        step = (step + 1) % 62;
        benchmark::DoNotOptimize (bench.picture.getPixelAt (10, 10));
    }
}
BENCHMARK (rhythmGridPaintsPlayheadMoveWhilePlaying)->Unit (benchmark::kMicrosecond);

// A repaint after the pattern changed under every cell (the hits moved a step over): what a new
// pattern costs, every cell drawn again. Goal: one 60 Hz frame (16 ms) at most at 128 steps.
static void rhythmGridPaintsANewPattern (benchmark::State& state)
{
    const auto steps = (int) state.range (0);
    RhythmGridBench bench (steps);
    bench.paint (bench.picture.getBounds());
    auto shift = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        shift = 1 - shift;

        for (int v = 0; v < 21; ++v)
            for (int s = 0; s < steps; ++s)
                bench.engine.setRhythmStepTrig (v, s, (s + v + shift) % 2 == 0);

        state.ResumeTiming();
        bench.paint (bench.picture.getBounds());
        benchmark::DoNotOptimize (bench.picture.getPixelAt (10, 10));
    }
}
BENCHMARK (rhythmGridPaintsANewPattern)->Arg (16)->Arg (128)->Unit (benchmark::kMillisecond);
