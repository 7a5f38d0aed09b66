#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <functional>
#include <memory>

/** An audio device without hardware for the standalone program's "--no-audio" mode: its own
    thread ("Selkor null audio") calls the audio callback with silent output blocks at the pace
    a real device of the chosen rate and block size would, so the engine's clock, scheduling and
    MIDI keep running. open, close, start and stop on the message thread; the run loop is the
    program's audio thread in this mode: it allocates nothing and takes no lock.

    stop waits at most stopTimeoutMs for the block in progress. A callback that hangs longer is
    reported once and left to return on its own thread, which then ends without another block;
    the callback is not told it stopped, since it is still running. */
class SelkorNullAudioDevice final : public juce::AudioIODevice
{
public:
    static constexpr const char* silentDeviceName = "No output (--no-audio)";
    static constexpr const char* silentTypeName = "Selkor null";
    static constexpr int stopTimeoutMs = 2000;

    /** When blocks fall due and how long to wait for the next one, counted in seconds from the
        start of a run. Pure arithmetic, so the pacing can be checked against any clock. */
    struct Pacing
    {
        double countStartSeconds = 0.0;   // blocks are counted from this moment
        std::int64_t blocksCounted = 0;   // delivered since countStartSeconds

        /** How many blocks to deliver now. More than five seconds behind (the machine slept,
            say) gives exactly one block and restarts the count at nowSeconds. */
        std::int64_t takeDueBlocks (double nowSeconds, double sampleRate, int blockSize) noexcept;

        /** Milliseconds to wait until about one before the next block falls due; 0 = none. */
        int waitMilliseconds (double nowSeconds, double sampleRate, int blockSize) const noexcept;
    };

    SelkorNullAudioDevice();
    ~SelkorNullAudioDevice() override;

    /** Replaces the run loop's clock (seconds from any fixed origin) and its wait. Empty
        functions give the steady clock and a wait on the thread's own event, which stop ends.
        Only while stopped; the functions are called on the device's thread. */
    void setClock (std::function<double()> nowSeconds, std::function<void (int milliseconds)> waitFor);

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    /** Accepts any positive rate and size; 0 or less gives 48000 Hz or 512 samples. Input
        channels are ignored; at least one output channel is opened. Never fails. */
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;

private:
    /** One run of the device's thread, shared with that thread: it outlives the device when a
        callback hangs past stop's bound. */
    struct Run;

    std::shared_ptr<Run> currentRun;   // none while stopped

    // Written only while stopped; a run copies them when it starts.
    double sampleRate = 48000.0;
    int blockSize = 512;
    int outputChannelCount = 2;
    bool isOpenFlag = false;

    // The run loop's time and wait; empty = the steady clock and the thread's own event.
    std::function<double()> clockNow;
    std::function<void (int)> clockWait;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelkorNullAudioDevice)
};

/** Offers the one silent device, "No output (--no-audio)", as an output. Message thread. */
class SelkorNullAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    SelkorNullAudioDeviceType();

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;

    /** A new silent device for the empty name or its own; none for any other. */
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    /** The clock that devices created from now on run by (see SelkorNullAudioDevice::setClock). */
    void setClockForNewDevices (std::function<double()> nowSeconds, std::function<void (int milliseconds)> waitFor);

private:
    std::function<double()> clockNow;
    std::function<void (int)> clockWait;
};
