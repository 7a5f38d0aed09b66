/*
 * Polls a device lister from a timer and calls back when the listing differs from the last one. A
 * connection owns at most one Watcher, which holds the callback, the lister and the last listing.
 * The timer goes through pollIfDue, which looks at the elapsed time first, while checkNow compares
 * at once; both end in Watcher::check.
 */
#include "Engine/Input/MidiDeviceListConnection.h"

#include "Utility/SystemClock.h"

#include <juce_audio_devices/juce_audio_devices.h>

class MidiDeviceListConnection::Watcher final : private juce::Timer
{
public:
    Watcher (std::function<void()> callback, DeviceLister listerToUse, juce::StringArray listedNow)
        : onChange (std::move (callback)), lister (std::move (listerToUse)), known (std::move (listedNow)),
          listedAtMs (selkor::SystemClock::millisecondCounter())
    {
        startTimer (pollIntervalMs);
    }

    ~Watcher() override
    {
        // Stopped while the members its callback uses still exist, since they are destroyed before
        // the Timer base.
        stopTimer();
    }

    void check()
    {
        auto current = list();

        // Order and case count: the same devices listed in another order are a change.
        if (current == known)
            return;

        // Stored before the callback, so a nested check from inside it does not report the same
        // change again.
        known = std::move (current);

        if (onChange != nullptr)
            onChange();
    }

    void pollIfDue()
    {
        // The timer ticks every second either way. With the slack, a listing is due after 950 ms,
        // or 4950 ms while the last one was empty.
        const auto interval = known.isEmpty() ? unavailablePollIntervalMs : pollIntervalMs;

        // Unsigned difference: the counter wraps. A little slack, so that a timer firing a
        // millisecond early does not skip a whole period.
        if ((juce::uint32) (selkor::SystemClock::millisecondCounter() - listedAtMs) + timerSlackMs >= (juce::uint32) interval)
            check();
    }

private:
    juce::StringArray list()
    {
        // Every listing restarts the interval, so checkNow also postpones the next timed
        // comparison.
        listedAtMs = selkor::SystemClock::millisecondCounter();
        return lister();
    }

    void timerCallback() override
    {
        pollIfDue();
    }

    static constexpr juce::uint32 timerSlackMs = 50;

    std::function<void()> onChange;
    DeviceLister lister;
    juce::StringArray known;
    juce::uint32 listedAtMs = 0;
};

// Defaulted here, where Watcher is complete, because unique_ptr must be able to delete it.
MidiDeviceListConnection::MidiDeviceListConnection() noexcept = default;
MidiDeviceListConnection::~MidiDeviceListConnection() = default;
MidiDeviceListConnection::MidiDeviceListConnection (MidiDeviceListConnection&&) noexcept = default;
MidiDeviceListConnection& MidiDeviceListConnection::operator= (MidiDeviceListConnection&&) noexcept = default;

MidiDeviceListConnection MidiDeviceListConnection::make (std::function<void()> onChange)
{
    return make (std::move (onChange), [] { return systemDeviceKeys(); });
}

MidiDeviceListConnection MidiDeviceListConnection::make (std::function<void()> onChange, DeviceLister lister)
{
    if (lister == nullptr)
        return {};

    auto listedNow = lister();
    return make (std::move (onChange), std::move (lister), std::move (listedNow));
}

MidiDeviceListConnection MidiDeviceListConnection::make (std::function<void()> onChange, DeviceLister lister,
                                                         juce::StringArray listedNow)
{
    MidiDeviceListConnection connection;

    if (lister != nullptr)
        connection.watcher = std::make_unique<Watcher> (std::move (onChange), std::move (lister), std::move (listedNow));

    return connection;
}

void MidiDeviceListConnection::reset() noexcept
{
    watcher.reset();
}

void MidiDeviceListConnection::checkNow()
{
    if (watcher != nullptr)
        watcher->check();
}

void MidiDeviceListConnection::pollIfDue()
{
    if (watcher != nullptr)
        watcher->pollIfDue();
}

juce::StringArray MidiDeviceListConnection::systemDeviceKeys()
{
    // Names and identifiers both: a device replaced by another of the same name is a change too.
    juce::StringArray keys;

    for (const auto& device : juce::MidiInput::getAvailableDevices())
        keys.add ("in " + device.name + "\t" + device.identifier);

    for (const auto& device : juce::MidiOutput::getAvailableDevices())
        keys.add ("out " + device.name + "\t" + device.identifier);

    return keys;
}

juce::StringArray MidiDeviceListConnection::deviceNamesOf (const juce::StringArray& systemKeys)
{
    juce::StringArray names;

    // "in My Keys\tid7" gives "My Keys": only the first space and the last tab cut, so spaces
    // within a name survive.
    for (const auto& key : systemKeys)
        names.add (key.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf ("\t", false, false));

    return names;
}
