#pragma once

#include "SelkorProcessor.h"
#include "Service/Bond/BondPageFixture.h"
#include "Support/TestProcessors.h"

#include <memory>

namespace selkor::test
{
    /** An instance of the given wrapper whose bond service runs on the fixture's clock, its
        timer stopped: the test ticks it. */
    struct BondedEngine
    {
        BondedEngine (BondPageFixture& fixture, juce::AudioProcessor::WrapperType wrapper)
            : processor (makeProcessor (wrapper))
        {
            auto& sync = engine.brainSync();
            sync.setEnabled (false);
            sync.clock = [&fixture] { return fixture.nowMs; };
            sync.getBus().clock = [&fixture] { return fixture.nowMs; };
        }

        BrainBus& bus() { return engine.brainSync().getBus(); }

        std::unique_ptr<SelkorProcessor> processor;
        SelkorEngine& engine = processor->getEngine();
    };
}
