#include "Engine/Input/MidiDeviceListConnection.h"

#include <juce_audio_devices/juce_audio_devices.h>

class MidiDeviceListConnection::Watcher final : private juce::Timer
{
public:
    Watcher (std::function<void()> callback, DeviceLister listerToUse)
        : onChange (std::move (callback)), lister (std::move (listerToUse)), known (lister())
    {
        startTimer (pollIntervalMs);
    }

    ~Watcher() override
    {
        stopTimer();
    }

    void check()
    {
        auto current = lister();

        if (current == known)
            return;

        known = std::move (current);

        if (onChange != nullptr)
            onChange();
    }

private:
    void timerCallback() override
    {
        check();
    }

    std::function<void()> onChange;
    DeviceLister lister;
    juce::StringArray known;
};

MidiDeviceListConnection::MidiDeviceListConnection() noexcept = default;
MidiDeviceListConnection::~MidiDeviceListConnection() = default;
MidiDeviceListConnection::MidiDeviceListConnection (MidiDeviceListConnection&&) noexcept = default;
MidiDeviceListConnection& MidiDeviceListConnection::operator= (MidiDeviceListConnection&&) noexcept = default;

MidiDeviceListConnection MidiDeviceListConnection::make (std::function<void()> onChange)
{
    // Names and identifiers both: a device replaced by another of the same name is a change too.
    return make (std::move (onChange), []
    {
        juce::StringArray keys;

        for (const auto& device : juce::MidiInput::getAvailableDevices())
            keys.add ("in " + device.name + "\t" + device.identifier);

        for (const auto& device : juce::MidiOutput::getAvailableDevices())
            keys.add ("out " + device.name + "\t" + device.identifier);

        return keys;
    });
}

MidiDeviceListConnection MidiDeviceListConnection::make (std::function<void()> onChange, DeviceLister lister)
{
    MidiDeviceListConnection connection;

    if (lister != nullptr)
        connection.watcher = std::make_unique<Watcher> (std::move (onChange), std::move (lister));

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

juce::StringArray MidiDeviceListConnection::systemDeviceNames()
{
    juce::StringArray names;

    for (const auto& device : juce::MidiInput::getAvailableDevices())
        names.add (device.name);

    for (const auto& device : juce::MidiOutput::getAvailableDevices())
        names.add (device.name);

    return names;
}
