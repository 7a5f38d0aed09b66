#pragma once

#include <juce_core/juce_core.h>

namespace selkor::test
{
    /** The keys of every object in the JSON text as Python's json module reads them, in order,
        one object per line (depth first); empty when python3 cannot be run or the text is not
        JSON. */
    inline juce::String keysAsPythonReadsThem (const juce::String& jsonText)
    {
        juce::ChildProcess python;
        const juce::StringArray command { "python3", "-c",
                                          "import json, sys\n"
                                          "def walk(value):\n"
                                          "    if isinstance(value, dict):\n"
                                          "        print(','.join(value.keys()))\n"
                                          "        for inner in value.values(): walk(inner)\n"
                                          "walk(json.loads(sys.argv[1]))\n",
                                          jsonText };

        if (! python.start (command))
            return {};

        const auto output = python.readAllProcessOutput();
        return python.getExitCode() == 0 ? output.trim() : juce::String();
    }
}
