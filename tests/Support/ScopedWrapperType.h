#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace selkor::test
{
    /** Makes processors constructed in its scope believe they were created by the given
        wrapper, as the framework's plug-in clients arrange before calling
        createPluginFilter. */
    class ScopedWrapperType
    {
    public:
        explicit ScopedWrapperType (juce::AudioProcessor::WrapperType);
        ~ScopedWrapperType();

    private:
        juce::AudioProcessor::WrapperType previous;
    };
}
