#include "Support/FullPattern.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TemporaryFolder.h"
#include "Engine/Core/Labels.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    /** A groups folder of the run's own while it lives. */
    struct BenchmarkGroupsFolder
    {
        BenchmarkGroupsFolder() { ::setenv ("SELKOR_BRAIN_GROUPS_DIR", temporary.folder.getFullPathName().toRawUTF8(), 1); }
        ~BenchmarkGroupsFolder() { ::unsetenv ("SELKOR_BRAIN_GROUPS_DIR"); }

        selkor::test::TemporaryFolder temporary { "selkor-bond-benchmark" };
    };

    /** An instance whose bond service the benchmark ticks itself, on a clock it moves. */
    struct TickedMember
    {
        TickedMember()
        {
            SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
            engine.brainSync().setEnabled (false);
            engine.brainSync().clock = [this] { return nowMs; };
            engine.brainSync().getBus().clock = [this] { return nowMs; };
        }

        void tick (int ms)
        {
            nowMs += ms;
            engine.brainSync().tick();
        }

        std::unique_ptr<SelkorProcessor> processor = std::make_unique<SelkorProcessor>();
        SelkorEngine& engine = processor->getEngine();
        std::int64_t nowMs = 1700000000000;
    };

    void fillEverySlot (juce::ValueTree root)
    {
        selkor::test::addFullPattern (root);
        auto variantsNode = root.getOrCreateChildWithName (selkor::ids::variants, nullptr);

        for (int slot = 0; slot < 128; ++slot)
        {
            auto variant = variantsNode.getOrCreateChildWithName (selkor::variantKey (slot), nullptr);
            Service::VariantManager::storeStateInSlot (variant, root, nullptr);
        }
    }
}

// One tick of a member of a two-member bond when nothing changed: heartbeat, observation,
// transport, shared parameters and request record. Goal: well under 1 ms (every 60 ms).
static void brainSyncTickWithoutChanges (benchmark::State& state)
{
    BenchmarkGroupsFolder groups;
    TickedMember lead, member;
    lead.engine.startBond ("Band");
    member.engine.joinExistingBond (lead.engine.bondBus()->getGroupId());

    for (auto _ : state)
        member.tick (60);

    member.engine.leaveBond();
    lead.engine.leaveBond();
}
BENCHMARK (brainSyncTickWithoutChanges)->Unit (benchmark::kMicrosecond);

// One edit of a state holding 128 filled slots published by one member and adopted by the
// other, each at its next tick. Goal: 500 ms (a publish at most every 100 ms, in the tick).
static void brainSyncPublishAndAdoptEverySlotFilled (benchmark::State& state)
{
    BenchmarkGroupsFolder groups;
    TickedMember lead, member;
    fillEverySlot (lead.engine.parameters.state);
    lead.engine.startBond ("Band");
    member.engine.joinExistingBond (lead.engine.bondBus()->getGroupId());
    auto round = 0;

    for (auto _ : state)
    {
        lead.engine.parameters.state.setProperty ("presetName", "Round " + juce::String (++round), nullptr);
        lead.tick (200);
        member.tick (200);
    }

    state.counters["adopted"] = (double) member.engine.brainSync().getCounters().adoptions;
    member.engine.leaveBond();
    lead.engine.leaveBond();
}
BENCHMARK (brainSyncPublishAndAdoptEverySlotFilled)->Unit (benchmark::kMillisecond);
