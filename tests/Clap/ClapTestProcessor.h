/*
 * Supplies the processor that the plug-in instance tests place behind the CLAP wrapper. Each block
 * runs an optional hook, records the block's size and the play head's position, and can add
 * controller messages, while incoming MIDI stays in the buffer and so comes out again. Tests set
 * the public fields before a block and read them after it. A second path takes host parameter
 * values in two steps: the value is stored silently first, and the listeners are told in a later
 * call.
 */
#pragma once

#include "Clap/ClapProcessorCapabilities.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <utility>

namespace selkor::test
{
    /** A small processor with one parameter of each kind, for the CLAP wrapper's tests:
        it passes MIDI through, can add extra messages, and records what the wrapper gave it. */
    class ClapTestProcessor final : public juce::AudioProcessor,
                                    public ClapProcessorCapabilities
    {
    public:
        // No buses are declared, so blocks arrive with 0 audio channels. The order of the
        // parameters fixes the indices used by the tests: mode 0, level 1, steps 2, hold 3.
        ClapTestProcessor() : juce::AudioProcessor (BusesProperties())
        {
            auto voice = std::make_unique<juce::AudioProcessorParameterGroup> ("voice", "Voice", "|");
            voice->addChild (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                           juce::StringArray { "Off", "Low", "High" }, 1));
            voice->addChild (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                                          juce::NormalisableRange<float> (0.0f, 10.0f), 2.5f));
            addParameterGroup (std::move (voice));
            addParameter (new juce::AudioParameterInt (juce::ParameterID { "steps", 1 }, "Steps", 1, 64, 16));
            addParameter (new juce::AudioParameterBool (juce::ParameterID { "hold", 1 }, "Hold", false));
        }

        juce::RangedAudioParameter& parameter (int index) const
        {
            // The cast holds because all four parameter classes derive from RangedAudioParameter.
            // The index is not checked.
            return *static_cast<juce::RangedAudioParameter*> (getParameters()[index]);
        }

        const juce::String getName() const override { return "Test"; }
        void prepareToPlay (double rate, int blockSize) override { preparedRate = rate; preparedBlockSize = blockSize; }
        void releaseResources() override { ++releases; }

        void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
        {
            ++blocks;

            // Runs after the count but before anything is recorded, so a hook still sees the
            // values of the block before.
            if (onProcessBlock)
                onProcessBlock();

            blockChannels = audio.getNumChannels();
            blockSamples = audio.getNumSamples();

            if (auto* head = getPlayHead())
                lastPosition = head->getPosition();

            // One message per sample from the start of the block, wrapping at its end: 10 messages
            // in 128 samples sit at 0 to 9. jmax keeps the modulo from dividing by zero in an
            // empty block.
            for (int i = 0; i < extraMessagesPerBlock; ++i)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, i % 128), i % juce::jmax (1, audio.getNumSamples()));
        }

        using juce::AudioProcessor::processBlock;

        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return true; }
        bool isMidiEffect() const override { return true; }

        bool hasEditor() const override { return true; }

        juce::AudioProcessorEditor* createEditor() override
        {
            struct Editor final : juce::AudioProcessorEditor
            {
                explicit Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
                {
                    setResizable (true, false);
                    // The limits the editor test relies on when it expects 50 x 5000 to become 200
                    // x 500.
                    setResizeLimits (200, 100, 1000, 500);
                    setSize (300, 200);
                }

                void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
            };

            return new Editor (*this);
        }

        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        // Any bytes are accepted and ignored, so loading state never changes a parameter here.
        void setStateInformation (const void*, int) override {}

        /** With takesHostValues, host values are taken as the engine takes them: the parameter
            holds the value at once, and its listeners hear of it in tellListenersOfHostValues. */
        bool takeHostParameterValue (int index, float value) noexcept override
        {
            // False means the value was not taken, and nothing has changed in that case.
            if (! takesHostValues || ! juce::isPositiveAndBelow (index, (int) untoldHostValues.size()))
                return false;

            // setValue does not notify listeners, so the index is marked below for the later call.
            parameter (index).setValue (value);
            untoldHostValues[(size_t) index] = true;
            return true;
        }

        void tellListenersOfHostValues()
        {
            for (size_t index = 0; index < untoldHostValues.size(); ++index)
                if (std::exchange (untoldHostValues[index], false))
                    parameter ((int) index).sendValueChangedMessageToListeners (parameter ((int) index).getValue());
        }

        bool takesHostValues = false;
        // One mark per parameter, by index; the size must match the number of parameters added in
        // the constructor.
        std::array<bool, 4> untoldHostValues {};

        double preparedRate = 0.0;
        // The -1 values mean that no block has run yet, since 0 channels is a genuine result here.
        int preparedBlockSize = 0, releases = 0, blocks = 0, blockChannels = -1, blockSamples = -1;
        int extraMessagesPerBlock = 0;
        std::function<void()> onProcessBlock;   // runs inside processBlock, on the calling thread
        juce::Optional<juce::AudioPlayHead::PositionInfo> lastPosition;
    };
}
