#pragma once

#include <juce_core/juce_core.h>

namespace selkor::test
{
    /** An empty folder for one test, removed again afterwards. It lies under the test run's
        own HOME: a name picked in the shared temporary folder could be picked by a test
        running in parallel too. */
    struct TemporaryFolder
    {
        explicit TemporaryFolder (const char* name = "selkor-test-folder")
            : folder (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getNonexistentChildFile (name, "", false))
        {
            folder.createDirectory();
        }

        ~TemporaryFolder() { folder.deleteRecursively(); }

        const juce::File folder;

        JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
    };
}
