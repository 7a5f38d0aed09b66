#pragma once

#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/MessageLoop.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TestProcessors.h"

#include <memory>
#include <vector>

namespace selkor::test
{
    /** An instance whose "device" lane draws its 16 steps (one iteration of a 16-step pattern)
        from a seed and whose variants play slot A01: what ":ITERATIONS" and "PATTERN" react on. Its tick runs
        only when a test calls it. */
    struct ReactingInstance
    {
        explicit ReactingInstance (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
            : processor (makeProcessor (wrapper)), engine (processor->getEngine())
        {
            SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
            runMessageLoopUntilIdle();
            engine.melodicSequencer.patternStepCount.store (16);
            auto state = root();
            getOrCreateDeviationLane (state, "device", nullptr).setProperty (selkor::ids::seed, 1234, nullptr);
            state.getOrCreateChildWithName (selkor::ids::variants, nullptr).setProperty (selkor::ids::current, "A01", nullptr);

            // One pass of the lane: 16 steps drawn from the seed.
            state.getChildWithProperty (selkor::ids::id, "DEVICE:ITERATIONS").setProperty (selkor::ids::value, 1, nullptr);
            runMessageLoopUntilIdle();
        }

        juce::ValueTree root() const { return engine.parameters.state; }

        juce::RangedAudioParameter& parameter (const char* id) const { return *engine.parameters.getParameter (id); }

        /** As the window's controls move a parameter: through the framework, on this thread. */
        void move (const char* id, float plainValue) const
        {
            parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (plainValue));
        }

        /** The "device" lane's step values. */
        std::vector<int> deviceSteps() const
        {
            std::vector<int> values;

            for (const auto& step : getDeviationLane (root(), "device"))
                values.push_back ((int) step[selkor::ids::value]);

            return values;
        }

        /** The slot queued to play next; empty for none. */
        juce::String queuedSlot() const
        {
            return root().getChildWithName (selkor::ids::variants)[selkor::ids::future].toString();
        }

        std::unique_ptr<SelkorProcessor> processor;
        SelkorEngine& engine;
    };
}
