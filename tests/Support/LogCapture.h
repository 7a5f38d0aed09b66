#pragma once

#include "SelkorEngine.h"

namespace selkor::test
{
    /** Collects every diagnostic line written while it lives (from any thread), then removes
        its sink again. One at a time. */
    class ScopedLogCapture
    {
    public:
        ScopedLogCapture()
        {
            SelkorEngine::setLogSink ([this] (const juce::String& line)
            {
                const juce::ScopedLock scope (lock);
                lines.add (line);
            });
        }

        ~ScopedLogCapture() { SelkorEngine::setLogSink ({}); }

        juce::StringArray getLines() const
        {
            const juce::ScopedLock scope (lock);
            return lines;
        }

    private:
        juce::CriticalSection lock;
        juce::StringArray lines;

        JUCE_DECLARE_NON_COPYABLE (ScopedLogCapture)
    };
}
