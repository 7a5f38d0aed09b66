#pragma once

#include "Support/FixtureScript.h"
#include "Support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

namespace selkor::test
{
    /** The chord and melodic model files that
        tests/Service/Fixtures/TrainedModels/write_trained_models.py writes, once a test run:
        "melodic.bin" (a line of random notes 36..60) and "melodic-cycle.bin" (notes 60, -1 and 36
        round and round, with known flags), among others. */
    struct MelodicModelFixtures
    {
        static const MelodicModelFixtures& get()
        {
            static const MelodicModelFixtures fixtures;
            return fixtures;
        }

        juce::File file (const juce::String& name) const { return folder.folder.getChildFile (name); }

        TemporaryFolder folder { "selkor-melodic-models" };
        bool written = false;
        juce::String writerOutput;

    private:
        MelodicModelFixtures()
        {
            written = runFixtureScript ("Service/Fixtures/TrainedModels/write_trained_models.py", folder.folder,
                                        writerOutput);
        }
    };
}
