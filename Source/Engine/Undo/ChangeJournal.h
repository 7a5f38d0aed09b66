#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>

/** Where the newest changes of the state came from: at most 64 entries, oldest first. A run of
    changes from one source with one detail (a knob drag, a tempo drag) stays one entry that
    follows the latest of them. Message thread only. */
class ChangeJournal
{
public:
    struct Entry
    {
        std::int64_t editCount = 0;
        std::int64_t timeMs = 0;
        juce::String source;
        juce::String detail;
    };

    static constexpr size_t maxEntries = 64;

    void note (std::int64_t editCount, std::int64_t timeMs, const juce::String& source, const juce::String& detail);

    const std::deque<Entry>& getEntries() const noexcept { return entries; }

private:
    std::deque<Entry> entries;
};
