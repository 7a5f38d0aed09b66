#include "Clap/ClapParameters.h"
#include "SelkorProcessor.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/SelkorEngineTestAccess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <pthread.h>

// A host's parameter events on an audio thread while the window (the message thread) moves the
// same parameter, "MUTE:ITERATIONS", whose reaction draws the mute lane again. The audio thread
// runs as a host's does: at real-time priority where the system allows it (the counter
// "realtime" says whether it did), 16 events per 64-sample block at 48 kHz, asleep between
// blocks. The worst time one event took is "worstEventUs" (goal 50 us), and how many took
// longer than the goal "eventsOver50Us"; the time measured is the window's move with its share
// of the reactions.
namespace
{
    enum class HostPath { framework, clap };

    bool runAtRealtimePriority() noexcept
    {
        sched_param parameters {};
        parameters.sched_priority = 70;
        return pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0;
    }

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

        std::atomic<bool> finished { false }, realtime { false };
        std::atomic<std::int64_t> worstNs { 0 };
        std::atomic<std::int64_t> events { 0 }, slowEvents { 0 };

        std::thread audio ([&]
        {
            realtime = runAtRealtimePriority();
            constexpr auto blockPeriod = std::chrono::microseconds (1333);
            auto nextBlock = std::chrono::steady_clock::now();

            for (int i = 0; ! finished.load();)
            {
                for (int event = 0; event < 16; ++event, ++i)
                {
                    const auto value = (float) (1 + i % 16);
                    const auto start = std::chrono::steady_clock::now();

                    if (path == HostPath::clap)
                    {
                        selkor::clap::EventParamValue hostEvent {};
                        hostEvent.header = { sizeof (hostEvent), 0, selkor::clap::coreEventSpaceId, selkor::clap::eventParamValue, 0 };
                        hostEvent.paramId = clapId;
                        hostEvent.noteId = -1;
                        hostEvent.portIndex = hostEvent.channel = hostEvent.key = -1;
                        hostEvent.value = value;
                        clapParameters.applyValueEvent (hostEvent);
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

                nextBlock += blockPeriod;
                std::this_thread::sleep_until (nextBlock);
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
        state.counters["realtime"] = realtime.load() ? 1.0 : 0.0;
        engine.undoManager.clearUndoHistory();
    }
}

BENCHMARK_CAPTURE (worstParameterEventWhileTheWindowMoves, framework, HostPath::framework)
    ->Unit (benchmark::kMicrosecond)->Iterations (2000)->UseRealTime();
BENCHMARK_CAPTURE (worstParameterEventWhileTheWindowMoves, clap, HostPath::clap)
    ->Unit (benchmark::kMicrosecond)->Iterations (2000)->UseRealTime();
