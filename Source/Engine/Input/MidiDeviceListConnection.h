#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Calls back on the message thread when the system's MIDI input or output devices change.

    The framework version this program builds on has no device-list notification, so a
    message-thread timer compares the device lists about once a second. The object has the shape
    of the framework's own connection: an empty one by default, make() to start watching, reset()
    or destruction to stop, movable, not copyable. Message thread only. */
class MidiDeviceListConnection
{
public:
    /** Gives one text per current device (inputs, then outputs); a change of the list is a
        change of the devices. */
    using DeviceLister = std::function<juce::StringArray()>;

    MidiDeviceListConnection() noexcept;
    ~MidiDeviceListConnection();

    MidiDeviceListConnection (MidiDeviceListConnection&&) noexcept;
    MidiDeviceListConnection& operator= (MidiDeviceListConnection&&) noexcept;

    /** Starts watching the system's MIDI devices. */
    static MidiDeviceListConnection make (std::function<void()> onChange);

    /** Starts watching what the lister reports (tests pass their own). */
    static MidiDeviceListConnection make (std::function<void()> onChange, DeviceLister lister);

    /** Stops watching; the callback is never called again. */
    void reset() noexcept;

    bool isActive() const noexcept { return watcher != nullptr; }

    /** Compares the device lists now, as the timer does, and calls back when they changed. */
    void checkNow();

    /** The system's MIDI input device names followed by its output device names. */
    static juce::StringArray systemDeviceNames();

    static constexpr int pollIntervalMs = 1000;

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher;

    JUCE_DECLARE_NON_COPYABLE (MidiDeviceListConnection)
};
