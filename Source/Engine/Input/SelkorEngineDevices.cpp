/*
 * Gathers the names of devices that came or went and logs them as one line per burst of events.
 * noteMidiDeviceChange adds to the pending names and notes the event; the coalescer's timer later
 * calls flushMidiDeviceChanges, which filters and logs them.
 */
#include "SelkorEngine.h"
#include "Engine/Input/OwnPortNames.h"

namespace
{
    void addOnce (juce::StringArray& list, const juce::String& name)
    {
        list.addIfNotAlreadyThere (name, false);
    }
}

void SelkorEngine::noteMidiDeviceChange()
{
    const auto current = listMidiDeviceNames();

    for (const auto& name : current)
        if (! messageThread.knownMidiDevices.contains (name))
            addOnce (messageThread.pendingMidiDeviceChanges, name);

    // Second half of the difference: names that disappeared. A device that leaves and returns
    // within one burst is still listed, once.
    for (const auto& name : messageThread.knownMidiDevices)
        if (! current.contains (name))
            addOnce (messageThread.pendingMidiDeviceChanges, name);

    messageThread.knownMidiDevices = current;
    messageThread.deviceChangeCoalescer.noteEvent (monotonicNowMs());
}

void SelkorEngine::flushMidiDeviceChanges (int eventCount)
{
    juce::StringArray pending;
    // The swap empties the shared list, so the next burst starts with no names.
    pending.swapWith (messageThread.pendingMidiDeviceChanges);

    const auto changed = reportableMidiDeviceNames (pending);

    if (changed.isEmpty())
        return;

    logMessage ("MIDI devices changed (%d %s): %s", eventCount, eventCount == 1 ? "event" : "events coalesced",
                changed.joinIntoString (", ").toRawUTF8());
}

juce::StringArray SelkorEngine::reportableMidiDeviceNames (const juce::StringArray& names)
{
    juce::StringArray reportable;

    for (const auto& name : names)
        if (name.trim().isNotEmpty() && ! selkor::isSelkorInstanceName (name))
            addOnce (reportable, name);

    return reportable;
}

void SelkorEngine::DeviceChangeCoalescer::noteEvent (std::int64_t nowMs)
{
    // Only the first event of a burst sets firstEventMs, which bounds its total length.
    if (! pending)
    {
        pending = true;
        firstEventMs = nowMs;
        eventCount = 0;
    }

    lastEventMs = nowMs;
    ++eventCount;

    if (! isTimerRunning())
        startTimer (pollIntervalMs);
}

void SelkorEngine::DeviceChangeCoalescer::timerCallback()
{
    if (! pending)
    {
        stopTimer();
        return;
    }

    const auto now = engine.monotonicNowMs();

    // Waits on until the events pause for more than quietMs or the burst outlasts longestBurstMs,
    // so a steady stream still gets logged.
    if (now - lastEventMs <= quietMs && now - firstEventMs <= longestBurstMs)
        return;

    stopTimer();
    const auto count = eventCount;
    eventCount = 0;
    pending = false;
    engine.flushMidiDeviceChanges (count);
}
