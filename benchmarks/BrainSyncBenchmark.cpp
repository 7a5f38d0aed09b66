#include "Support/SelkorEngineTestAccess.h"
#include "Support/TemporaryFolder.h"
#include "Engine/Core/Labels.h"
#include "SelkorProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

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

    /** The lead starts a bond and the member joins it; the first failing status, else 0. */
    int joinBoth (TickedMember& lead, TickedMember& member)
    {
        if (const auto started = lead.engine.startBond ("Band"); started != 0)
            return started;

        return member.engine.joinExistingBond (lead.engine.bondBus()->getGroupId());
    }

    /** The instance's own melodic and rhythm parts stored in all 128 slots. (128 slots of a
        full 128-step pattern come to some 140 MB, more than a snapshot holds.) */
    void fillEverySlot (juce::ValueTree root)
    {
        auto variantsNode = root.getOrCreateChildWithName (selkor::ids::variants, nullptr);

        for (int slot = 0; slot < 128; ++slot)
        {
            auto variant = variantsNode.getOrCreateChildWithName (selkor::variantKey (slot), nullptr);
            variant.appendChild (root.getChildWithName (selkor::ids::melodic).createCopy(), nullptr);
            variant.appendChild (root.getChildWithName (selkor::ids::rhythm).createCopy(), nullptr);
        }
    }
}

// One tick of a member of a two-member bond when nothing changed: heartbeat, observation,
// transport, shared parameters and request record. Goal: well under 1 ms (every 60 ms).
static void brainSyncTickWithoutChanges (benchmark::State& state)
{
    BenchmarkGroupsFolder groups;
    TickedMember lead, member;
    if (const auto status = joinBoth (lead, member); status != 0)
    {
        state.SkipWithError (("the bond could not be formed: status " + std::to_string (status)).c_str());
        return;
    }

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
    if (const auto status = joinBoth (lead, member); status != 0)
    {
        state.SkipWithError (("the bond could not be formed: status " + std::to_string (status)).c_str());
        return;
    }
    auto round = 0;

    auto* velocity = lead.engine.parameters.getParameter ("NOTE:VELOCITY");

    for (auto _ : state)
    {
        velocity->setValueNotifyingHost ((++round % 2) == 0 ? 0.25f : 0.75f);
        lead.tick (200);
        member.tick (200);
    }

    state.counters["adopted"] = (double) member.engine.brainSync().getCounters().adoptions;
    member.engine.leaveBond();
    lead.engine.leaveBond();
}
BENCHMARK (brainSyncPublishAndAdoptEverySlotFilled)->Unit (benchmark::kMillisecond);
