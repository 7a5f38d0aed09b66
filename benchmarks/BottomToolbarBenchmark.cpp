#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "SelkorEngine.h"
#include "Style/SelkorLookAndFeel.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

// The bottom row repaints whenever the die turns or a view changes, and lays its items out again
// on every resize of the editor window; both share the editor's 60 Hz frame.

namespace
{
    /** The bottom row on the house look with its default items, over an engine of its own. */
    struct BottomToolbarBench
    {
        BottomToolbarBench()
        {
            toolbar.setLookAndFeel (&lookAndFeel);
            toolbar.setBounds (0, 0, 1600, 44);
            toolbar.addDefaultItems (factory);
        }

        ~BottomToolbarBench()
        {
            toolbar.clear();
            toolbar.setLookAndFeel (nullptr);
        }

        std::unique_ptr<SelkorProcessor> processor = std::make_unique<SelkorProcessor>();
        SelkorEngine& engine = processor->getEngine();
        selkor::LookAndFeel_V4 lookAndFeel;
        Gui::BottomToolbarItemFactory factory { engine, nullptr };
        juce::Toolbar toolbar;
    };
}

// A full paint of the 1600 px row with every item. Goal: 2 ms at most; about 0.5 ms measured.
static void bottomToolbarFullRepaint (benchmark::State& state)
{
    BottomToolbarBench bench;
    juce::Image picture (juce::Image::ARGB, bench.toolbar.getWidth(), bench.toolbar.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (picture);
        bench.toolbar.paintEntireComponent (g, false);
    }

    benchmark::DoNotOptimize (picture.getPixelAt (800, 20));
}
BENCHMARK (bottomToolbarFullRepaint)->Unit (benchmark::kMicrosecond);

// Laying the items out at a width that sheds the phrase group and at one that shows all. Each
// layout asks every item for its sizes as the shed rules answer them, several times over.
// Goal: 2 ms at most per layout (a window resize, not every frame); about 1.5 ms measured.
static void bottomToolbarItemLayout (benchmark::State& state)
{
    BottomToolbarBench bench;
    bool narrow = false;

    for (auto _ : state)
    {
        bench.toolbar.setSize (narrow ? 700 : 1600, 44);
        bench.toolbar.resized();
        narrow = ! narrow;
    }

    benchmark::DoNotOptimize (bench.toolbar.getItemComponent (0)->getWidth());
}
BENCHMARK (bottomToolbarItemLayout)->Unit (benchmark::kMicrosecond);
