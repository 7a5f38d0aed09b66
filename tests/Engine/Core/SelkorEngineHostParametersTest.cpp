/*
 * Checks the path of a parameter value that the host sends on the audio thread.
 * takeHostParameterValue() stores the raw value at once, without a lock or an allocation;
 * onSnapshotTick(), called on the message thread, then carries it to the state tree, the listeners
 * and the parameter's reaction. Saving the state has to include a value still waiting for that
 * tick. The device steps show whether the reaction ran, as their number is 16 times
 * "DEVICE:ITERATIONS".
 */
#include "SelkorEngine.h"
#include "Support/AllocationCounter.h"
#include "Support/MutexLockCounter.h"
#include "Support/ReactingInstance.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    namespace ids = selkor::ids;

    /** What the window's controls hear of a parameter: each call and whether it came on the
        message thread. */
    struct HeardValues final : juce::AudioProcessorParameter::Listener
    {
        // Listens for exactly its own lifetime, so it must be destroyed before the parameter; the
        // case declares it after the instance for that reason.
        explicit HeardValues (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~HeardValues() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float value) override
        {
            values.push_back (value);
            // Once a call comes on another thread this stays false, whatever follows.
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        }

        void parameterGestureChanged (int, bool) override {}

        juce::AudioProcessorParameter& parameter;
        std::vector<float> values;
        bool onMessageThread = true;
    };
}

TEST (SelkorEngineHostParameters, AHostValueIsHeardAtOnceWithoutALockAndReachesTheStateAndTheListenersAtTheTick)
{
    selkor::test::ReactingInstance instance (juce::AudioProcessor::wrapperType_Undefined);
    auto& engine = instance.engine;
    auto& parameter = instance.parameter ("DEVICE:ITERATIONS");
    const auto normalised = parameter.convertTo0to1 (3.0f);
    auto node = instance.root().getChildWithProperty (ids::id, "DEVICE:ITERATIONS");

    int reactions = 0;
    SelkorEngineTestAccess::messageThread (engine).onParameterReaction = [&reactions] (const juce::String&, float) { ++reactions; };
    HeardValues heard (parameter);

    auto taken = false;
    // -1 is no possible count, so the checks for 0 cannot pass unless the thread really wrote its
    // results.
    int locks = -1, allocations = -1;

    std::thread audio ([&]
    {
        // The counters are created inside the thread, so starting it is not counted, and
        // allocations are counted for this thread alone.
        const selkor::test::CountedMutexLocks countedLocks;
        const selkor::test::CountedAllocations countedAllocations (selkor::test::CountedAllocations::Threads::thisOne);
        taken = engine.takeHostParameterValue (parameter.getParameterIndex(), normalised);
        locks = countedLocks.count();
        allocations = countedAllocations.count();
    });
    // The results are plain variables; joining first is what makes them readable here without a
    // data race.
    audio.join();

    ASSERT_TRUE (taken);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (allocations, 0);

    // The block that follows plays it; the state and the listeners hear of it from the tick.
    EXPECT_FLOAT_EQ (engine.parameters.getRawParameterValue ("DEVICE:ITERATIONS")->load(), 3.0f);
    EXPECT_FLOAT_EQ (parameter.getValue(), normalised);
    // The tree still has the old value 1, and its 16 steps are unchanged, until the tick.
    EXPECT_FLOAT_EQ ((float) node[ids::value], 1.0f);
    EXPECT_TRUE (heard.values.empty());
    EXPECT_EQ (instance.deviceSteps().size(), 16u);

    engine.onSnapshotTick();
    EXPECT_FLOAT_EQ ((float) node[ids::value], 3.0f);
    ASSERT_EQ (heard.values.size(), 1u);
    EXPECT_FLOAT_EQ (heard.values[0], normalised);
    EXPECT_TRUE (heard.onMessageThread);
    EXPECT_EQ (reactions, 1);
    // 3 iterations of 16 steps.
    EXPECT_EQ (instance.deviceSteps().size(), 48u);

    engine.onSnapshotTick();
    EXPECT_EQ (heard.values.size(), 1u) << "told once";
    EXPECT_EQ (reactions, 1);

    // The first index below the range and the first one above it: both are refused with false.
    for (const auto index : { -1, (int) engine.processor.getParameters().size() })
        EXPECT_FALSE (engine.takeHostParameterValue (index, 0.5f));
}

TEST (SelkorEngineHostParameters, ASaveRightAfterAHostValueHoldsItAndItsReaction)
{
    selkor::test::ReactingInstance instance (juce::AudioProcessor::wrapperType_Undefined);
    auto& engine = instance.engine;
    auto& parameter = instance.parameter ("DEVICE:ITERATIONS");

    // Joined within the same statement, so the value has been taken before the save begins. No
    // tick runs in between.
    std::thread ([&] { engine.takeHostParameterValue (parameter.getParameterIndex(), parameter.convertTo0to1 (2.0f)); }).join();

    juce::MemoryBlock saved;
    engine.getStateInformation (saved);

    selkor::test::ReactingInstance restored;
    ASSERT_TRUE (restored.engine.setStateInformation (saved.getData(), (int) saved.getSize()));
    EXPECT_FLOAT_EQ (restored.engine.parameters.getRawParameterValue ("DEVICE:ITERATIONS")->load(), 2.0f);
    // 2 iterations of 16 steps: the saved state holds the result of the reaction, not just the
    // value.
    EXPECT_EQ (restored.deviceSteps().size(), 32u);
}
