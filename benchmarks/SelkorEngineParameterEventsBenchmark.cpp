#include "Clap/ClapParameters.h"
#include "SelkorProcessor.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/SelkorEngineTestAccess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// A host's parameter events on an audio thread while the window (the message thread) moves the
// same parameter, "MUTE:ITERATIONS", whose reaction draws the mute lane again: the worst time one
// event took on the audio thread (goal 50 us) is reported as "worstEventUs", and how many took
// longer than the goal as "eventsOver50Us" (on a busy machine the scheduler alone can hold a
// thread that long); the time measured is the window's move with its share of the reactions.
namespace
{
    enum class HostPath { framework, clap };

    void worstParameterEventWhileTheWindowMoves (benchmark::State& state, HostPath path)
    {
        auto processor = std::make_unique<SelkorProcessor>();
        auto& engine = processor->getEngine();
        SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
        engine.melodicSequencer.patternStepCount.store (16);
        auto root = engine.parameters.state;
        getOrCreateDeviationLane (root, "mute", nullptr).setProperty (selkor::ids::seed, 4321, nullptr);

        auto& parameter = *engine.parameters.getParameter ("MUTE:ITERATIONS");
        selkor::clap::ClapParameters clapParameters (*processor);
        const auto clapId = selkor::clap::ClapParameters::idForParameterText ("MUTE:ITERATIONS");

        std::atomic<bool> finished { false };
        std::atomic<std::int64_t> worstNs { 0 };
        std::atomic<std::int64_t> events { 0 }, slowEvents { 0 };

        std::thread audio ([&]
        {
            for (int i = 0; ! finished.load(); ++i)
            {
                const auto value = (float) (1 + i % 16);
                const auto start = std::chrono::steady_clock::now();

                if (path == HostPath::clap)
                {
                    selkor::clap::EventParamValue event {};
                    event.header = { sizeof (event), 0, selkor::clap::coreEventSpaceId, selkor::clap::eventParamValue, 0 };
                    event.paramId = clapId;
                    event.noteId = -1;
                    event.portIndex = event.channel = event.key = -1;
                    event.value = value;
                    clapParameters.applyValueEvent (event);
                }
                else
                {
                    // As the framework's VST3 client hands a host's value on.
                    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
                }

                const auto took = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count();
                worstNs.store (std::max (worstNs.load(), (std::int64_t) took));
                events.fetch_add (1);

                if (took > 50000)
                    slowEvents.fetch_add (1);
            }
        });

        int move = 0;

        for (auto _ : state)
        {
            parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) (1 + move % 16)));

            // The tick delivers the reactions, 60 times a second, about every fourth move of a drag.
            if (++move % 4 == 0)
            {
                engine.deliverHostParameterValues();
                engine.deliverPendingParameterChanges();
            }
        }

        finished = true;
        audio.join();
        state.counters["worstEventUs"] = (double) worstNs.load() / 1000.0;
        state.counters["audioEvents"] = (double) events.load();
        state.counters["eventsOver50Us"] = (double) slowEvents.load();
        engine.undoManager.clearUndoHistory();
    }
}

BENCHMARK_CAPTURE (worstParameterEventWhileTheWindowMoves, framework, HostPath::framework)
    ->Unit (benchmark::kMicrosecond)->Iterations (2000)->UseRealTime();
BENCHMARK_CAPTURE (worstParameterEventWhileTheWindowMoves, clap, HostPath::clap)
    ->Unit (benchmark::kMicrosecond)->Iterations (2000)->UseRealTime();
