#include "Gui/Dock/HistoryPanel.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

// The history panel rebuilds its rows once a second and whenever the undo counts change, and
// repaints its list as the user scrolls; a long session holds thousands of transactions.

namespace
{
    constexpr std::int64_t historyBenchEpoch = 1700000000000;

    /** Sealed transaction names, newest first. */
    juce::StringArray historyBenchNames (int count)
    {
        juce::StringArray names;

        for (int i = count; --i >= 0;)
            names.add (juce::String (i % 3 == 0 ? "melodic-change-param" : "rhythm-deviation-value") + "|"
                       + juce::String (historyBenchEpoch + 1000 * i) + "|Density|A0" + juce::String (i % 8 + 1)
                       + "|2|24");

        return names;
    }

    /** An action that changes nothing and takes a few units. */
    struct HistoryBenchAction final : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
        int getSizeInUnits() override { return 10; }
    };

    struct HistoryPanelBenchRig
    {
        explicit HistoryPanelBenchRig (int transactions)
        {
            auto& undo = processor->getEngine().undoManager;
            undo.setMaxNumberOfStoredUnits (100 * transactions + 1000, transactions + 10);
            undo.epochClock = [] { return historyBenchEpoch; };

            for (int i = 0; i < transactions; ++i)
            {
                undo.beginAction (i % 3 == 0 ? "melodic-change-param" : "rhythm-deviation-value", "Density");
                undo.perform (new HistoryBenchAction());
            }

            panel = std::make_unique<Gui::HistoryPanel> (processor->getEngine());
            panel->stopTimer();
            panel->setSize (320, 500);
            panel->refresh();
        }

        std::unique_ptr<SelkorProcessor> processor = std::make_unique<SelkorProcessor>();
        std::unique_ptr<Gui::HistoryPanel> panel;
        juce::Image picture { juce::Image::ARGB, 320, 500, true };
    };
}

// The rows of a history of that many transactions, the notes included. Goal: 2 ms at most for
// 1000 transactions (Release).
static void historyPanelBuildsItsRows (benchmark::State& state)
{
    const auto undo = historyBenchNames ((int) state.range (0));
    const auto redo = historyBenchNames (3);
    std::deque<TransactionName> notes (8);

    for (size_t i = 0; i < notes.size(); ++i)
    {
        notes[i].epochMs = historyBenchEpoch + 997 * (std::int64_t) i;
        notes[i].label = "note";
    }

    for (auto _ : state)
    {
        const auto rows = Gui::HistoryPanel::buildRowsFrom (undo, redo, 0, notes, historyBenchEpoch);
        benchmark::DoNotOptimize (rows.size());
    }
}
BENCHMARK (historyPanelBuildsItsRows)->Arg (100)->Arg (1000)->Arg (5000)->Unit (benchmark::kMicrosecond);

// A full repaint of the panel with its list scrolled to the middle. Goal: 2 ms at most at any
// length (only the rows in view are drawn).
static void historyPanelPaintsItsList (benchmark::State& state)
{
    HistoryPanelBenchRig rig ((int) state.range (0));
    rig.panel->getViewport().setViewPosition (0, rig.panel->getBody().getHeight() / 2);

    for (auto _ : state)
    {
        juce::Graphics g (rig.picture);
        rig.panel->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (rig.picture.getPixelAt (0, 0));
    }
}
BENCHMARK (historyPanelPaintsItsList)->Arg (100)->Arg (1000)->Arg (5000)->Unit (benchmark::kMicrosecond);
