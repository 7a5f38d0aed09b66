#pragma once

#include <juce_core/juce_core.h>

/** Which build is running: the build stamp fixed when the program was built, and the time the
    running binary was built. Any thread. */
namespace selkor
{
    /** "SELKOR_BUILD commit=" followed by the eight lower-case hexadecimal digits of the commit
        the sources came from ("00000000" when the build could not tell). */
    const char* buildStamp() noexcept;

    /** The part of the build stamp after its first "commit=", empty when it has none. */
    juce::String buildCommit();

    /** The part of a stamp after its first "commit=", empty when it has none. */
    juce::String commitOfStamp (const juce::String& stamp);

    /** The last modification time of the running binary, or the moment of the first call when
        that file cannot be found. Computed once per process: threads that call at the same time
        all get the one value. */
    juce::Time buildTimestamp();
}
