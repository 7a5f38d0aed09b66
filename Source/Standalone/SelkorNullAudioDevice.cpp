/*
 * Plays silence in real time by launching a thread that hands cleared blocks to the audio callback
 * whenever a clock says they are due. open fixes the format, start copies it with the clock into a
 * Run that device and thread share, and stop raises that run's exit flag and waits for its ended
 * event. Pacing derives the number of due blocks from the whole time elapsed, not from the waits,
 * so late wake-ups do not add up to drift. The device type passes its own clock to the devices it
 * creates.
 */
#include "Standalone/SelkorNullAudioDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace
{
    constexpr double nullDeviceDefaultRate = 48000.0;
    constexpr int nullDeviceDefaultBlock = 512;

    // Beyond this backlog the blocks are dropped instead of delivered in one burst.
    constexpr double nullDeviceMaximumBacklogSeconds = 5.0;

    // The steady clock is needed because a change to the system time would otherwise look like a
    // backlog or a long pause.
    double nullDeviceSteadySeconds()
    {
        const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
        return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (sinceEpoch).count() / 1.0e9;
    }
}

// The callback is held by reference, so it must outlive the run's last block, even one that
// returns after stop gave up waiting.
struct SelkorNullAudioDevice::Run
{
    Run (const SelkorNullAudioDevice& device, juce::AudioIODeviceCallback& callbackToCall)
        : sampleRate (device.sampleRate), blockSize (device.blockSize),
          outputChannelCount (device.outputChannelCount), callback (callbackToCall),
          clockNow (device.clockNow), clockWait (device.clockWait)
    {
    }

    /** Delivers blocks until exitRequested; then marks the run ended. */
    void deliverBlocks();

    double readClockSeconds() const { return clockNow != nullptr ? clockNow() : nullDeviceSteadySeconds(); }

    // stop's signal ends only the wait on wakeUp; a clockWait has to return by itself before the
    // loop sees exitRequested.
    void waitForNextBlock (int milliseconds)
    {
        if (clockWait != nullptr)
            clockWait (milliseconds);
        else
            wakeUp.wait (milliseconds);
    }

    const double sampleRate;
    const int blockSize;
    const int outputChannelCount;
    juce::AudioIODeviceCallback& callback;
    const std::function<double()> clockNow;
    const std::function<void (int)> clockWait;

    std::atomic<bool> exitRequested { false };
    juce::WaitableEvent wakeUp;
    juce::WaitableEvent ended { true };   // stays signalled once the loop is left
};

void SelkorNullAudioDevice::Run::deliverBlocks()
{
    const auto rate = sampleRate;
    const auto block = blockSize;
    const auto channels = outputChannelCount;

    // Allocated once before the first block and reused, which keeps allocation out of the loop.
    juce::AudioBuffer<float> buffer (channels, block);
    auto* const* outputs = buffer.getArrayOfWritePointers();
    auto silent = false;

    const juce::AudioIODeviceCallbackContext noHostTime;
    const auto startSeconds = readClockSeconds();
    Pacing pacing;

    while (! exitRequested.load())
    {
        // Blocks that fell behind are delivered back to back: 100 ms after the start at 48000 Hz
        // and 512 samples, 9 are due. Checking the flag between them means stop waits for one
        // callback, not for the whole backlog.
        for (auto due = pacing.takeDueBlocks (readClockSeconds() - startSeconds, rate, block);
             due > 0 && ! exitRequested.load(); --due)
        {
            if (! silent)
            {
                for (int channel = 0; channel < channels; ++channel)
                    juce::FloatVectorOperations::clear (outputs[channel], block);

                silent = true;
            }

            callback.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, channels, block, noHostTime);
            // The callback may have written to the buffer, so it must be cleared again before the
            // next block.
            silent = false;
        }

        // The clock is read again because the callbacks above took time of their own.
        const auto waitMs = pacing.waitMilliseconds (readClockSeconds() - startSeconds, rate, block);

        if (waitMs > 0 && ! exitRequested.load())
            waitForNextBlock (waitMs);
    }

    // Signalled after the last callback has returned, so stop can call audioDeviceStopped without
    // overlapping a block.
    ended.signal();
}

// Returns the blocks due in total minus those already counted. At 48000 Hz and 512 samples, 1 s
// gives floor (93.75) = 93; with 90 counted, 3 are returned and the fraction stays for a later
// call.
std::int64_t SelkorNullAudioDevice::Pacing::takeDueBlocks (double nowSeconds, double rate, int block) noexcept
{
    // Written as a negation so that a NaN rate is turned away too.
    if (! (rate > 0.0) || block <= 0)
        return 0;

    const auto elapsed = nowSeconds - countStartSeconds;
    const auto due = elapsed > 0.0 ? std::floor (elapsed * rate / block) : 0.0;

    // Compared as doubles, so a far jump of the clock cannot overflow the count.
    if ((due - (double) blocksCounted) * block / rate > nullDeviceMaximumBacklogSeconds)
    {
        // The block returned here counts as the first from the new origin, so the next falls due
        // two block lengths after nowSeconds, 21.3 ms at 48000 Hz and 512 samples.
        countStartSeconds = nowSeconds;
        blocksCounted = 1;
        return 1;
    }

    const auto dueBlocks = (std::int64_t) due;

    // Also covers a clock that went back: nothing is delivered and the count stays until time
    // catches up with it.
    if (dueBlocks <= blocksCounted)
        return 0;

    const auto toDeliver = dueBlocks - blocksCounted;
    blocksCounted = dueBlocks;
    return toDeliver;
}

// At 48000 Hz and 512 samples the first block is due at 10.67 ms, so a call at 0 gives 9. At 9 ms,
// 1.67 ms remain and the lower limit gives 1; at 10 ms the result is 0 and the run loop polls
// until the block is due.
int SelkorNullAudioDevice::Pacing::waitMilliseconds (double nowSeconds, double rate, int block) const noexcept
{
    if (! (rate > 0.0) || block <= 0)
        return 0;

    const auto nextDueSeconds = (double) (blocksCounted + 1) * block / rate + countStartSeconds;
    const auto waitMs = (nextDueSeconds - nowSeconds) * 1000.0;

    if (! (waitMs > 1.0))
        return 0;

    // Wake about a millisecond early: the wait may overshoot, an early pass costs nothing.
    // The cap keeps a clock that went far back from overflowing the int.
    return (int) std::max (std::floor (std::min (waitMs, 1.0e6)) - 1.0, 1.0);
}

SelkorNullAudioDevice::SelkorNullAudioDevice()
    : juce::AudioIODevice (silentDeviceName, silentTypeName)
{
}

SelkorNullAudioDevice::~SelkorNullAudioDevice()
{
    stop();
    isOpenFlag = false;
}

void SelkorNullAudioDevice::setClock (std::function<double()> nowSeconds,
                                      std::function<void (int milliseconds)> waitFor)
{
    jassert (currentRun == nullptr);
    clockNow = std::move (nowSeconds);
    clockWait = std::move (waitFor);
}

juce::StringArray SelkorNullAudioDevice::getOutputChannelNames()  { return { "Left", "Right" }; }
juce::StringArray SelkorNullAudioDevice::getInputChannelNames()   { return {}; }
juce::Array<double> SelkorNullAudioDevice::getAvailableSampleRates() { return { 44100.0, 48000.0, 88200.0, 96000.0 }; }
juce::Array<int> SelkorNullAudioDevice::getAvailableBufferSizes() { return { 64, 128, 256, 512, 1024, 2048 }; }
int SelkorNullAudioDevice::getDefaultBufferSize()                 { return nullDeviceDefaultBlock; }

juce::String SelkorNullAudioDevice::open (const juce::BigInteger&, const juce::BigInteger& outputChannels,
                                          double newSampleRate, int bufferSizeSamples)
{
    stop();
    isOpenFlag = false;

    sampleRate = newSampleRate > 0.0 ? newSampleRate : nullDeviceDefaultRate;
    blockSize = bufferSizeSamples > 0 ? bufferSizeSamples : nullDeviceDefaultBlock;
    // Only the number of set bits counts, not their positions: bits 0 and 3 open two channels,
    // which getActiveOutputChannels reports as 0 and 1.
    outputChannelCount = std::max (outputChannels.countNumberOfSetBits(), 1);

    isOpenFlag = true;
    return {};
}

void SelkorNullAudioDevice::close()
{
    stop();
    isOpenFlag = false;
}

bool SelkorNullAudioDevice::isOpen() { return isOpenFlag; }

void SelkorNullAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    // Returns before stop, so a null callback leaves a run in progress untouched.
    if (! isOpenFlag || newCallback == nullptr)
        return;

    stop();
    // Called before the thread exists, so the callback is prepared before its first block can
    // arrive.
    newCallback->audioDeviceAboutToStart (this);

    auto run = std::make_shared<Run> (*this, *newCallback);

    // The thread holds the run too: a run left behind by a late stop ends there on its own.
    const auto launched = juce::Thread::launch (juce::Thread::Priority::high, [run]
    {
        juce::Thread::setCurrentThreadName ("Selkor null audio");
        run->deliverBlocks();
    });

    // When no thread could be launched, currentRun stays null and the callback gets the stop that
    // matches its audioDeviceAboutToStart.
    if (launched)
        currentRun = std::move (run);
    else
        newCallback->audioDeviceStopped();
}

void SelkorNullAudioDevice::stop()
{
    // Taking the run out first makes a repeated stop return at once, so a run's callback is told
    // at most once that it stopped.
    const auto run = std::move (currentRun);
    currentRun = nullptr;

    if (run == nullptr)
        return;

    // The flag goes up before the signal; the other way round, the thread could wake, find it
    // still false and wait again.
    run->exitRequested = true;
    run->wakeUp.signal();

    if (run->ended.wait (stopTimeoutMs))
    {
        run->callback.audioDeviceStopped();
        return;
    }

    // Telling the callback it stopped while it still runs would break its own bookkeeping
    // (and may wait on the lock its block holds): it is left to return, and nothing follows.
    juce::Logger::writeToLog ("[audio] the silent device's audio callback did not return within "
                              + juce::String (stopTimeoutMs) + " ms; stopped without waiting for it");
}

// A zero wait only polls, and since ended stays signalled, polling does not use up the signal.
bool SelkorNullAudioDevice::isPlaying()                       { return currentRun != nullptr && ! currentRun->ended.wait (0); }
juce::String SelkorNullAudioDevice::getLastError()            { return {}; }
int SelkorNullAudioDevice::getCurrentBufferSizeSamples()      { return blockSize; }
double SelkorNullAudioDevice::getCurrentSampleRate()          { return sampleRate; }
int SelkorNullAudioDevice::getCurrentBitDepth()               { return 32; }
juce::BigInteger SelkorNullAudioDevice::getActiveInputChannels() const { return {}; }
int SelkorNullAudioDevice::getOutputLatencyInSamples()        { return 0; }
int SelkorNullAudioDevice::getInputLatencyInSamples()         { return 0; }

juce::BigInteger SelkorNullAudioDevice::getActiveOutputChannels() const
{
    juce::BigInteger channels;
    channels.setRange (0, outputChannelCount, true);
    return channels;
}

SelkorNullAudioDeviceType::SelkorNullAudioDeviceType()
    : juce::AudioIODeviceType (SelkorNullAudioDevice::silentTypeName)
{
}

void SelkorNullAudioDeviceType::scanForDevices() {}

juce::StringArray SelkorNullAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    if (wantInputNames)
        return {};

    return { SelkorNullAudioDevice::silentDeviceName };
}

int SelkorNullAudioDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return forInput ? -1 : 0;
}

int SelkorNullAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // The type lists a single output, so a non-null device has index 0 there and none among the
    // inputs.
    return device != nullptr && ! asInput ? 0 : -1;
}

bool SelkorNullAudioDeviceType::hasSeparateInputsAndOutputs() const { return true; }

juce::AudioIODevice* SelkorNullAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                              const juce::String&)
{
    if (outputDeviceName.isNotEmpty() && outputDeviceName != SelkorNullAudioDevice::silentDeviceName)
        return nullptr;

    auto* device = new SelkorNullAudioDevice();
    // The members are copied, not moved, so later devices get the same clock.
    device->setClock (clockNow, clockWait);
    return device;
}

void SelkorNullAudioDeviceType::setClockForNewDevices (std::function<double()> nowSeconds,
                                                       std::function<void (int milliseconds)> waitFor)
{
    // Devices created earlier keep the clock they were given.
    clockNow = std::move (nowSeconds);
    clockWait = std::move (waitFor);
}
