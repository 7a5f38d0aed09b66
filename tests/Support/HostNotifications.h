/*
 * Listens to a processor and adds one for each change whose details flag non-parameter state,
 * ignoring parameter changes.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace selkor::test
{
    /** Counts the host notifications that say non-parameter state changed. */
    struct HostNotifications final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++nonParameterChanges;
        }

        /* Never reset here, so a test can compare values before and after. */
        int nonParameterChanges = 0;
    };
}
