#include "Gui/Dock/OriginPanel.h"
#include "SelkorEngine.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

// The credits panel replaces its whole row list whenever the piece's credits change; the ledger
// holds at most 256 entries and a piece a few dozen style credits.

namespace
{
    struct OriginPanelBenchRig
    {
        OriginPanelBenchRig()
        {
            auto& engine = processor->getEngine();
            engine.generationLedger.clear();

            for (int i = 0; i < 256; ++i)
                engine.generationLedger.record ((std::uint64_t) i + 1, i % 9, i % 4 == 0 ? "mcp-set-steps" : "rhythm-mutate", false);

            auto origin = engine.parameters.state.getOrCreateChildWithName (selkor::ids::styleOrigin, nullptr);
            origin.removeAllChildren (nullptr);

            for (int i = 0; i < 20; ++i)
            {
                juce::ValueTree credit ("style");
                credit.setProperty (selkor::ids::sequencer, i % 3 == 0 ? "chord" : (i % 3 == 1 ? "melodic" : "rhythm"), nullptr);
                credit.setProperty (selkor::ids::id, "style-" + juce::String (i), nullptr);
                credit.setProperty (selkor::ids::line, "A style written for the piece, number " + juce::String (i), nullptr);
                origin.appendChild (credit, nullptr);
            }
        }

        std::unique_ptr<SelkorProcessor> processor = std::make_unique<SelkorProcessor>();
    };
}

// A panel made over a full ledger and 20 style credits: its construction builds the rows, the
// chips and the text layouts of every row once. Goal: 20 ms at most.
static void originPanelRebuildFullLedger (benchmark::State& state)
{
    OriginPanelBenchRig rig;

    for (auto _ : state)
    {
        Gui::OriginPanel panel (rig.processor->getEngine());
        panel.stopTimer();
        panel.setSize (360, 640);
        benchmark::DoNotOptimize (panel.getRows().size());
    }
}
BENCHMARK (originPanelRebuildFullLedger)->Unit (benchmark::kMillisecond);
