#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace selkor::test
{
    /** A stereo processor that does nothing, except that the block after hangNextBlock is set
        hangs until release is signalled (or for five seconds at most): an audio callback that
        blocks, for checking that stopping the audio does not wait for it without end. */
    class HangingProcessor final : public juce::AudioProcessor
    {
    public:
        HangingProcessor()
            : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        {
        }

        void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
        {
            audio.clear();
            midi.clear();

            if (! hangNextBlock.exchange (false))
                return;

            isHanging = true;
            hangStarted.signal();
            release.wait (5000);
            isHanging = false;
        }

        std::atomic<bool> hangNextBlock { false }, isHanging { false };
        juce::WaitableEvent hangStarted, release;

        const juce::String getName() const override { return "Hanging"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return true; }
        double getTailLengthSeconds() const override { return 0.0; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };
}
