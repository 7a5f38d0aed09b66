#pragma once

#include <juce_core/juce_core.h>

namespace selkor::test
{
    /** Runs a fixture writer of tests/ (a python3 script, its path relative to tests/) with the
        folder to write into and any further arguments; true when it ran and ended with status 0.
        output receives what it printed. */
    inline bool runFixtureScript (const juce::String& script, const juce::File& folder, juce::String& output,
                                  const juce::StringArray& arguments = {})
    {
        const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile (script);
        juce::StringArray command { "python3", file.getFullPathName(), folder.getFullPathName() };
        command.addArray (arguments);
        juce::ChildProcess python;

        if (! python.start (command))
            return false;

        output = python.readAllProcessOutput();
        return python.getExitCode() == 0;
    }
}
