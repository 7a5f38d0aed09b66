#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace Service::Hardware
{
    /** One MIDI input and one MIDI output opened by device identifier: what the pattern exporter
        talks to a hardware sequencer through. The system's ports are SystemMidiPorts; tests and
        the device flows drive scripted devices through their own implementations. Opening,
        closing and sending happen on the caller's thread; the input's callback runs on the
        port's own thread. */
    class MidiPorts
    {
    public:
        virtual ~MidiPorts() = default;

        virtual juce::Array<juce::MidiDeviceInfo> availableInputs() const = 0;
        virtual juce::Array<juce::MidiDeviceInfo> availableOutputs() const = 0;

        /** Opens the input with callback as its receiver, not started; false when the
            identifier names no input or the input cannot be opened. */
        virtual bool openInput (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;
        virtual bool openOutput (const juce::String& identifier) = 0;

        virtual void startInput() = 0;

        /** Stops the input, then releases it: no callback runs after this returns. */
        virtual void closeInput() = 0;
        virtual void closeOutput() = 0;

        virtual bool isInputOpen() const = 0;
        virtual bool isOutputOpen() const = 0;

        /** Sends at once; false when no output is open. */
        virtual bool send (const juce::MidiMessage& message) = 0;
    };

    /** The machine's MIDI devices through juce::MidiInput and juce::MidiOutput. */
    class SystemMidiPorts final : public MidiPorts
    {
    public:
        ~SystemMidiPorts() override;

        juce::Array<juce::MidiDeviceInfo> availableInputs() const override;
        juce::Array<juce::MidiDeviceInfo> availableOutputs() const override;
        bool openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
        bool openOutput (const juce::String& identifier) override;
        void startInput() override;
        void closeInput() override;
        void closeOutput() override;
        bool isInputOpen() const override { return midiIn != nullptr; }
        bool isOutputOpen() const override { return midiOut != nullptr; }
        bool send (const juce::MidiMessage& message) override;

    private:
        std::unique_ptr<juce::MidiInput> midiIn;
        std::unique_ptr<juce::MidiOutput> midiOut;
    };
}
