#pragma once

#include "SelkorEngine.h"
#include "Support/CachedBinding.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <vector>

namespace selkor::test
{
    /** A plug-in engine on the heap whose 60 Hz tick is stopped, so only the test builds
        snapshots, with a way to give any cached value a stored value. A test that needs several
        engines side by side makes several rigs. */
    struct EngineRig
    {
        EngineRig() { SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer(); }

        /** Binds the cached value to "value" of a scratch node holding value, as the state binding
            would bind it to its property. */
        template <typename Cached, typename Value>
        void bind (Cached& cached, Value value) { bindCachedValue (scratch, cached, value); }

        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        std::vector<juce::ValueTree> scratch;
    };

    struct EngineFixture : testing::Test, EngineRig {};
}
