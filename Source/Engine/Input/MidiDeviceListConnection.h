#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Calls back on the message thread when the system's MIDI input or output devices change.

    The framework version this program builds on has no device-list notification, so a
    message-thread timer compares the device lists about once a second. While the lists are
    empty the MIDI system could not be opened (an open ALSA sequencer always lists its own
    system ports), and every listing would try to open it again and have the ALSA library print
    its complaint: the lists are then compared only every few seconds, and at once when checkNow
    is called (a device menu opening). The object has the shape of the framework's own
    connection: an empty one by default, make() to start watching, reset() or destruction to
    stop, movable, not copyable. Message thread only. */
class MidiDeviceListConnection
{
public:
    /** Gives one text per current device (inputs, then outputs); a change of the list is a
        change of the devices, and an empty list a MIDI system that could not be opened. */
    using DeviceLister = std::function<juce::StringArray()>;

    MidiDeviceListConnection() noexcept;
    ~MidiDeviceListConnection();

    MidiDeviceListConnection (MidiDeviceListConnection&&) noexcept;
    MidiDeviceListConnection& operator= (MidiDeviceListConnection&&) noexcept;

    /** Starts watching the system's MIDI devices. */
    static MidiDeviceListConnection make (std::function<void()> onChange);

    /** Starts watching what the lister reports (tests pass their own). */
    static MidiDeviceListConnection make (std::function<void()> onChange, DeviceLister lister);

    /** The same, with what the lister reports now already in hand: the watcher takes it as its
        first listing instead of listing again, so a caller that needs the list itself lists
        the devices once. */
    static MidiDeviceListConnection make (std::function<void()> onChange, DeviceLister lister,
                                          juce::StringArray listedNow);

    /** Stops watching; the callback is never called again. */
    void reset() noexcept;

    bool isActive() const noexcept { return watcher != nullptr; }

    /** Compares the device lists now, whenever they were last compared, and calls back when
        they changed. For a device menu that opens: it shows what is there now. */
    void checkNow();

    /** What the timer does: compares the device lists when the poll interval for the last
        listing has passed since the last comparison (SystemClock time). */
    void pollIfDue();

    /** What the system watcher compares: "in " or "out ", the name, a tab and the identifier of
        every device, inputs first. */
    static juce::StringArray systemDeviceKeys();

    /** The device names of such keys, in their order: input names followed by output names. */
    static juce::StringArray deviceNamesOf (const juce::StringArray& systemKeys);

    static constexpr int pollIntervalMs = 1000;

    /** How often the lists are compared while the last listing was empty. */
    static constexpr int unavailablePollIntervalMs = 5000;

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher;

    JUCE_DECLARE_NON_COPYABLE (MidiDeviceListConnection)
};
