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

    /** Collects what is written to the framework's logger (juce::Logger::writeToLog, from any
        thread) while it lives. One at a time. */
    class ScopedFrameworkLogCapture final : public juce::Logger
    {
    public:
        ScopedFrameworkLogCapture()  { juce::Logger::setCurrentLogger (this); }
        ~ScopedFrameworkLogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

        void logMessage (const juce::String& message) override
        {
            const juce::ScopedLock scope (lock);
            lines.add (message);
        }

        /** The lines collected so far that start with the prefix. */
        juce::StringArray starting (const juce::String& prefix) const
        {
            const juce::ScopedLock scope (lock);
            juce::StringArray found;

            for (const auto& line : lines)
                if (line.startsWith (prefix))
                    found.add (line);

            return found;
        }

    private:
        juce::CriticalSection lock;
        juce::StringArray lines;

        JUCE_DECLARE_NON_COPYABLE (ScopedFrameworkLogCapture)
    };
}
