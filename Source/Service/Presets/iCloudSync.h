#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace Service
{
    /** Where preset and pattern storage tells a platform file-synchronisation service that a user
        file changed. This platform has no such service: the hooks do nothing and no instance is
        ever created. Any thread. */
    class iCloudSync final : private juce::Timer
    {
    public:
        /** Called after a preset, a pattern or the favourites file was written. */
        static void noteFileWritten (const juce::File&) {}

        /** Called after a user preset file was deleted. */
        static void noteFileDeleted (const juce::File&) {}

        std::function<void()> onChange;

    private:
        void timerCallback() override {}

        juce::StringArray pendingItems;
        juce::CriticalSection pendingLock;
        juce::String status;
    };
}
