/*
 * Reads the commit out of the build stamp by text search and takes the build time from the running
 * binary's file.
 */
#include "Engine/Core/BuildIdentity.h"
#include "SelkorBuildStamp.h"

#include <mutex>

namespace selkor
{
const char* buildStamp() noexcept
{
    return SELKOR_BUILD_STAMP;
}

juce::String commitOfStamp (const juce::String& stamp)
{
    const auto marker = stamp.indexOf ("commit=");

    if (marker < 0)
        return {};

    // In "SELKOR_BUILD commit=" the marker sits at 13 and is 7 long, so the commit starts at 20.
    return stamp.substring (marker + (int) std::strlen ("commit="));
}

juce::String buildCommit()
{
    return commitOfStamp (buildStamp());
}

juce::Time buildTimestamp()
{
    static std::once_flag computed;
    static juce::Time timestamp;

    std::call_once (computed, []
    {
        const auto binary = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        timestamp = binary.existsAsFile() ? binary.getLastModificationTime() : juce::Time::getCurrentTime();
    });

    return timestamp;
}
}
