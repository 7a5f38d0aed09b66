/*
 * Appends state changes to a bounded queue, folding a repeat of the newest entry into that entry.
 */
#include "Engine/Undo/ChangeJournal.h"

void ChangeJournal::note (std::int64_t editCount, std::int64_t timeMs, const juce::String& source, const juce::String& detail)
{
    // Only the newest entry is compared, so A, B, A gives three entries.
    if (! entries.empty() && entries.back().source == source && entries.back().detail == detail)
    {
        entries.back().editCount = editCount;
        entries.back().timeMs = timeMs;
        return;
    }

    entries.push_back ({ editCount, timeMs, source, detail });

    while (entries.size() > maxEntries)
        entries.pop_front();
}
