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

        /** How many lines collected so far contain the text. */
        int countLinesContaining (const juce::String& part) const
        {
            int count = 0;

            for (const auto& line : getLines())
                count += line.contains (part) ? 1 : 0;

            return count;
        }

    private:
        juce::CriticalSection lock;
        juce::StringArray lines;

        JUCE_DECLARE_NON_COPYABLE (ScopedLogCapture)
    };
}
