#pragma once

#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

namespace selkor::test
{
    /** A plug-in instance's engine and its state root, for tests that build a state in place and
        bind it. */
    class EngineStateFixture : public ::testing::Test
    {
    protected:
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        juce::ValueTree root = engine.parameters.state;

        /** A new instance starts with both melodic sides of 16 empty steps and every lane
            seeded; these tests build their melodic part and their lanes themselves. */
        EngineStateFixture()
        {
            root.removeChild (root.getChildWithName (selkor::ids::melodic), nullptr);
            root.removeChild (root.getChildWithName (selkor::ids::automations), nullptr);
        }

        /** Binds the cached values to the state and stops the 60 Hz tick, so the test runs it. */
        void bindWithoutTimer()
        {
            SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
            engine.connectValues();
        }

        /** Appends count empty steps to the melodic pattern (or anti-pattern), without undo. */
        void appendMelodicSteps (int count, bool anti = false)
        {
            auto side = getOrCreateMelodicPattern (root, anti, nullptr);

            for (int i = 0; i < count; ++i)
                side.appendChild (juce::ValueTree (selkor::ids::step), nullptr);
        }
    };
}
