#pragma once

#include "Service/Hardware/MidiPorts.h"

#include <functional>
#include <memory>
#include <vector>

namespace selkor::test
{
    /** A pair of ports that lists the devices it is given and hands every sent message to a
        scripted device, which answers by delivering messages to the open input's callback (as
        a device's MIDI thread would). What the test reads afterwards lives in the shared
        Record, so it outlives the exporter that owns the ports. */
    class LoopbackMidiPorts final : public Service::Hardware::MidiPorts
    {
    public:
        struct Record
        {
            juce::Array<juce::MidiDeviceInfo> inputs, outputs;
            std::vector<juce::MidiMessage> sent;
            int inputOpens = 0, outputOpens = 0;
            bool inputOpen = false, inputStarted = false, outputOpen = false;
            juce::MidiInputCallback* callback = nullptr;

            /** The scripted device: called on each send with the message. */
            std::function<void (const juce::MidiMessage&, Record&)> device;

            /** What the device says, as from its own thread (here: the caller's). */
            void deliver (const juce::MidiMessage& message)
            {
                if (callback != nullptr && inputStarted)
                    callback->handleIncomingMidiMessage (nullptr, message);
            }
        };

        explicit LoopbackMidiPorts (std::shared_ptr<Record> r) : record (std::move (r)) {}

        juce::Array<juce::MidiDeviceInfo> availableInputs() const override { return record->inputs; }
        juce::Array<juce::MidiDeviceInfo> availableOutputs() const override { return record->outputs; }

        bool openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
        {
            closeInput();

            if (! holds (record->inputs, identifier))
                return false;

            ++record->inputOpens;
            record->inputOpen = true;
            record->callback = &callback;
            return true;
        }

        bool openOutput (const juce::String& identifier) override
        {
            closeOutput();

            if (! holds (record->outputs, identifier))
                return false;

            ++record->outputOpens;
            record->outputOpen = true;
            return true;
        }

        void startInput() override { record->inputStarted = record->inputOpen; }

        void closeInput() override
        {
            record->inputStarted = record->inputOpen = false;
            record->callback = nullptr;
        }

        void closeOutput() override { record->outputOpen = false; }
        bool isInputOpen() const override { return record->inputOpen; }
        bool isOutputOpen() const override { return record->outputOpen; }

        bool send (const juce::MidiMessage& message) override
        {
            if (! record->outputOpen)
                return false;

            record->sent.push_back (message);

            if (record->device)
                record->device (message, *record);

            return true;
        }

    private:
        static bool holds (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
        {
            for (const auto& d : devices)
                if (identifier.isNotEmpty() && d.identifier == identifier)
                    return true;

            return false;
        }

        std::shared_ptr<Record> record;
    };
}
