#pragma once

#include "Engine/Playback/BlockMidiOutput.h"

/** Adds controller-type messages to one MIDI buffer at one sample position: the automation output
    writes each step's messages through it. Channels are 1..16; data bytes are masked to 7 bits
    by the framework's constructors. Audio thread: with the block's output given, its buffer
    never grows and a message it has no room for is dropped and counted there. */
class ControllerEmitter
{
public:
    ControllerEmitter (juce::MidiBuffer& buffer, int position, BlockMidiOutput* blockOutput = nullptr) noexcept
        : midi (buffer), samplePosition (position), output (blockOutput) {}

    void add (const juce::MidiMessage& message)
    {
        if (output != nullptr)
            output->add (midi, message, samplePosition);
        else
            midi.addEvent (message, samplePosition);
    }

    void controller (int channel, int number, int value) { add (juce::MidiMessage::controllerEvent (channel, number & 127, value & 127)); }
    void programChange (int channel, int program) { add (juce::MidiMessage::programChange (channel, program & 127)); }
    void pitchWheel (int channel, int value) { add (juce::MidiMessage::pitchWheel (channel, value & 0x3FFF)); }
    void channelPressure (int channel, int value) { add (juce::MidiMessage::channelPressureChange (channel, value & 127)); }

private:
    juce::MidiBuffer& midi;
    const int samplePosition;
    BlockMidiOutput* const output;
};
