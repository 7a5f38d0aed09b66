#include "Standalone/SelkorNullAudioDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
    constexpr double nullDeviceDefaultRate = 48000.0;
    constexpr int nullDeviceDefaultBlock = 512;

    // Beyond this backlog the blocks are dropped instead of delivered in one burst.
    constexpr double nullDeviceMaximumBacklogSeconds = 5.0;

    // stop signals and wakes the thread first, so this is only reached when a callback hangs.
    constexpr int nullDeviceStopTimeoutMs = 2000;

    double nullDeviceSteadySeconds()
    {
        const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
        return (double) std::chrono::duration_cast<std::chrono::nanoseconds> (sinceEpoch).count() / 1.0e9;
    }
}

std::int64_t SelkorNullAudioDevice::Pacing::takeDueBlocks (double nowSeconds, double rate, int block) noexcept
{
    if (! (rate > 0.0) || block <= 0)
        return 0;

    const auto elapsed = nowSeconds - countStartSeconds;
    const auto due = elapsed > 0.0 ? std::floor (elapsed * rate / block) : 0.0;

    // Compared as doubles, so a far jump of the clock cannot overflow the count.
    if ((due - (double) blocksCounted) * block / rate > nullDeviceMaximumBacklogSeconds)
    {
        countStartSeconds = nowSeconds;
        blocksCounted = 1;
        return 1;
    }

    const auto dueBlocks = (std::int64_t) due;

    if (dueBlocks <= blocksCounted)
        return 0;

    const auto toDeliver = dueBlocks - blocksCounted;
    blocksCounted = dueBlocks;
    return toDeliver;
}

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
    : juce::AudioIODevice (silentDeviceName, silentTypeName),
      juce::Thread ("Selkor null audio")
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
    jassert (! isThreadRunning());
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
    if (! isOpenFlag || newCallback == nullptr)
        return;

    stop();
    newCallback->audioDeviceAboutToStart (this);

    {
        const juce::ScopedLock lock (callbackLock);
        callback = newCallback;
    }

    startThread (juce::Thread::Priority::high);
}

void SelkorNullAudioDevice::stop()
{
    juce::AudioIODeviceCallback* taken = nullptr;

    {
        const juce::ScopedLock lock (callbackLock);
        taken = callback;
        callback = nullptr;
    }

    // The lock is released before waiting: the run loop takes it for every block.
    signalThreadShouldExit();
    notify();
    stopThread (nullDeviceStopTimeoutMs);

    if (taken != nullptr)
        taken->audioDeviceStopped();
}

bool SelkorNullAudioDevice::isPlaying()                       { return isThreadRunning(); }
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

double SelkorNullAudioDevice::readClockSeconds() const
{
    return clockNow != nullptr ? clockNow() : nullDeviceSteadySeconds();
}

void SelkorNullAudioDevice::waitForNextBlock (int milliseconds)
{
    if (clockWait != nullptr)
        clockWait (milliseconds);
    else
        wait (milliseconds);
}

void SelkorNullAudioDevice::run()
{
    const auto rate = sampleRate;
    const auto block = blockSize;
    const auto channels = outputChannelCount;

    juce::AudioBuffer<float> buffer (channels, block);
    auto* const* outputs = buffer.getArrayOfWritePointers();
    auto silent = false;

    const juce::AudioIODeviceCallbackContext noHostTime;
    const auto startSeconds = readClockSeconds();
    Pacing pacing;

    while (! threadShouldExit())
    {
        for (auto due = pacing.takeDueBlocks (readClockSeconds() - startSeconds, rate, block);
             due > 0 && ! threadShouldExit(); --due)
        {
            if (! silent)
            {
                for (int channel = 0; channel < channels; ++channel)
                    juce::FloatVectorOperations::clear (outputs[channel], block);

                silent = true;
            }

            const juce::ScopedLock lock (callbackLock);

            if (callback != nullptr)
            {
                callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, channels, block, noHostTime);
                silent = false;
            }
        }

        const auto waitMs = pacing.waitMilliseconds (readClockSeconds() - startSeconds, rate, block);

        if (waitMs > 0)
            waitForNextBlock (waitMs);
    }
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
    return device != nullptr && ! asInput ? 0 : -1;
}

bool SelkorNullAudioDeviceType::hasSeparateInputsAndOutputs() const { return true; }

juce::AudioIODevice* SelkorNullAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                              const juce::String&)
{
    if (outputDeviceName.isNotEmpty() && outputDeviceName != SelkorNullAudioDevice::silentDeviceName)
        return nullptr;

    auto* device = new SelkorNullAudioDevice();
    device->setClock (clockNow, clockWait);
    return device;
}

void SelkorNullAudioDeviceType::setClockForNewDevices (std::function<double()> nowSeconds,
                                                       std::function<void (int milliseconds)> waitFor)
{
    clockNow = std::move (nowSeconds);
    clockWait = std::move (waitFor);
}
