/*
 * Opens, starts and closes the machine's MIDI ports, holding at most one input and one output at a
 * time. Opening closes the previous port first and then looks the identifier up in the current
 * device list, so a failed open leaves nothing open. An input delivers messages only once it has
 * been started after opening.
 */
#include "Service/Hardware/MidiPorts.h"

namespace Service::Hardware
{
    namespace
    {
        bool midiPortsListHolds (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
        {
            if (identifier.isEmpty())
                return false;

            for (const auto& device : devices)
                if (device.identifier == identifier)
                    return true;

            return false;
        }
    }

    SystemMidiPorts::~SystemMidiPorts()
    {
        closeInput();
        closeOutput();
    }

    juce::Array<juce::MidiDeviceInfo> SystemMidiPorts::availableInputs() const { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> SystemMidiPorts::availableOutputs() const { return juce::MidiOutput::getAvailableDevices(); }

    bool SystemMidiPorts::openInput (const juce::String& identifier, juce::MidiInputCallback& callback)
    {
        closeInput();

        if (midiPortsListHolds (availableInputs(), identifier))
            midiIn = juce::MidiInput::openDevice (identifier, &callback);

        return midiIn != nullptr;
    }

    bool SystemMidiPorts::openOutput (const juce::String& identifier)
    {
        closeOutput();

        if (midiPortsListHolds (availableOutputs(), identifier))
            midiOut = juce::MidiOutput::openDevice (identifier);

        return midiOut != nullptr;
    }

    void SystemMidiPorts::startInput()
    {
        if (midiIn != nullptr)
            midiIn->start();
    }

    // Can be called repeatedly or with nothing open; openInput and the destructor rely on that.
    void SystemMidiPorts::closeInput()
    {
        if (midiIn != nullptr)
            midiIn->stop();

        midiIn.reset();
    }

    void SystemMidiPorts::closeOutput() { midiOut.reset(); }

    bool SystemMidiPorts::send (const juce::MidiMessage& message)
    {
        if (midiOut == nullptr)
            return false;

        // The true returned below means the message was handed to the output, not that a device
        // received it.
        midiOut->sendMessageNow (message);
        return true;
    }
}
