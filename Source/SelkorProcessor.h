#pragma once

#include "Selkor.h"
#include "Clap/ClapProcessorCapabilities.h"
#include "Utility/MessageThreadLockAttempt.h"

#include <optional>

#include <atomic>

/** The framework audio processor of one Selkor instance, created by createPluginFilter in
    every deliverable.

    A thin shell around the instance's engine, which it holds by value: it picks its buses by
    wrapper type, answers the framework's fixed questions and forwards preparation, block
    processing, state saving and restoring and editor creation to the engine. The wrapper type
    is the one the framework was told before construction (ScopedWrapperType in tests).
    processBlock runs on the audio thread, everything else on the message thread. Always created
    on the heap: the engine is too large for a stack.

    The capability base lets the instance reach the CLAP host that created it (transport
    requests, resize hints); in the other builds it has no host and every request is false. */
class SelkorProcessor final : public juce::AudioProcessor,
                              public ClapProcessorCapabilities
{
public:
    using juce::AudioProcessor::BusesProperties;

    SelkorProcessor();

    /** Builds the instance with the given buses instead of the ones busesFor picks (tests use it
        for a plug-in with audio outputs, or an instance without any). */
    explicit SelkorProcessor (const BusesProperties& buses);

    ~SelkorProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** The host stopped processing: the engine ends its sounding notes in the next block. */
    void releaseResources() override;
    void reset() override;

    /** Audio thread only: never blocks, never allocates. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** Audio thread: the framework's bypass, then the engine ends the sounding notes. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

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

    /** The same restore, answering false for a refused or empty block. */
    bool restoreState (const void* data, int sizeInBytes) override;

    /** The engine takes the host's value without a lock (SelkorEngine::takeHostParameterValue). */
    bool takeHostParameterValue (int parameterIndex, float normalisedValue) noexcept override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** The instance's state tree (message thread). */
    juce::ValueTree& getState() noexcept { return engine.parameters.state; }

    SelkorEngine& getEngine() noexcept { return engine; }

    /** The host track's name and colour, as the host last reported them: an empty name or a
        transparent colour means the host reports none. Handed on to the engine. Message thread. */
    void updateTrackProperties (const TrackProperties& properties) override;

    const std::optional<juce::String>& getTrackName() const noexcept { return trackName; }
    const std::optional<juce::uint32>& getTrackColour() const noexcept { return trackColour; }

    /** Sees every block after the engine made it, on the audio thread: its MIDI and its audio
        (the demo sound included), before the player or host takes them. Tests read a whole run
        through it; the program sets none. It must not allocate, lock or block. */
    struct BlockObserver
    {
        virtual ~BlockObserver() = default;
        virtual void blockProcessed (const juce::AudioBuffer<float>& audio, const juce::MidiBuffer& midi) noexcept = 0;
    };

    /** Any thread; null removes the observer. The caller keeps it alive while it is set. */
    void setBlockObserver (BlockObserver* observer) noexcept { blockObserver.store (observer); }

    /** The hosts that need audio buses to route a plug-in. */
    struct HostKind
    {
        bool abletonLive = false;
        bool bitwigStudio = false;
        bool fruityLoops = false;

        static HostKind of (const juce::PluginHostType&);
    };

    /** The buses this processor is built with for a wrapper type and a host. */
    static BusesProperties busesFor (WrapperType, const juce::PluginHostType&);
    static BusesProperties busesFor (WrapperType, HostKind);

private:
    /** Holds the message thread still while the engine is built or torn down on another thread
        (a VST3 host on Linux makes and releases instances on its own thread), so that no call
        the engine posted meanwhile runs against a state that is still changing hands. It waits
        for the message thread at most SelkorEngine::hostCallWaitMs: a host whose UI thread
        waits for the thread that builds or releases the instance would otherwise hang. When
        the wait runs out the work goes on without the hold, with one log line. */
    struct MessageThreadHold
    {
        MessageThreadHold() { hold(); }
        void hold();
        void release() { attempt.reset(); }

        std::optional<selkor::MessageThreadLockAttempt> attempt;
    };

    // Declared before the engine: taken before it is built, and let go only after it is gone.
    MessageThreadHold messageThreadHold;
    SelkorEngine engine;
    std::optional<juce::String> trackName;
    std::optional<juce::uint32> trackColour;   // ARGB
    std::atomic<BlockObserver*> blockObserver { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelkorProcessor)
};
