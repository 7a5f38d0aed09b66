#pragma once

#include "Selkor.h"
#include "Clap/ClapProcessorCapabilities.h"

class QuitSignalWatcher;

/** The framework audio processor of one Selkor instance, created by createPluginFilter in
    every deliverable.

    Placeholder until the engine exists: it picks its buses by wrapper type, passes the
    incoming MIDI through and keeps a state tree that it saves and restores.
    processBlock runs on the audio thread, everything else on the message thread.

    The capability base lets the instance reach the CLAP host that created it (transport
    requests, resize hints); in the other builds it has no host and every request is false. */
class SelkorProcessor final : public juce::AudioProcessor,
                              public ClapProcessorCapabilities
{
public:
    SelkorProcessor();
    ~SelkorProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    /** Audio thread only: never blocks, never allocates. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    /** Refuses a block that does not parse or has another root; the tree stays as it was. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** The instance's state tree (message thread). */
    juce::ValueTree& getState() noexcept { return state; }

    /** The buses this processor is built with for a wrapper type and a host. */
    static BusesProperties busesFor (WrapperType, const juce::PluginHostType&);

private:
    juce::ValueTree state { selkor::stateType };
    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelkorProcessor)
};
