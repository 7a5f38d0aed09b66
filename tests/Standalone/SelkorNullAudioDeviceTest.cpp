/*
 * Takes the silent audio device through opening, starting, stopping and destruction, and checks
 * the block timing in Pacing separately as plain arithmetic. Tests with a running device hand it a
 * callback that counts blocks on the device's thread, wait for an event, stop the device and only
 * then judge what was recorded. Usually the device gets a simulated clock, so seconds of audio
 * pass quickly; the hanging callback test keeps the real one. Each callback is declared before its
 * device, so it is still alive when the device is destroyed.
 */
#include "Standalone/SelkorNullAudioDevice.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using Pacing = SelkorNullAudioDevice::Pacing;

    // Bit 0 is the first channel, so 0b101 asks for the first and third. Only the lowest eight
    // bits are used.
    juce::BigInteger nullDeviceChannelMask (int mask)
    {
        juce::BigInteger channels;
        channels.setBitRangeAsInt (0, 8, (juce::uint32) mask);
        return channels;
    }

    /** Records what the device does to its callback. The start and stop notices arrive on the
        test's thread, the blocks on the device's. */
    struct RecordingCallback final : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override
        {
            // The flag is raised by the stop notice and lowered by the next start notice, so a
            // block seen here came while the device claimed to be stopped.
            if (hasStopped.load())
                blocksAfterStop.fetch_add (1);

            // The exchange takes the request back as it reads it, so one request holds one block.
            if (holdNextBlock.exchange (false))
            {
                // Set before the signal, so a test woken by blockHeld calls stop with the flag
                // already up. A stop notice sent before this block returns is then counted in
                // stoppedDuringBlock.
                isInBlock = true;
                blockHeld.signal();
                stopNoticed.wait (200);   // a device that waits for the block never sends it
                isInBlock = false;
            }

            // Fits only a device opened with both outputs and blocks of 512; any other setup would
            // count every block as bad.
            auto isGood = numInputs == 0 && numOutputs == 2 && numSamples == 512 && context.hostTimeNs == nullptr;

            for (int channel = 0; channel < numOutputs; ++channel)
            {
                for (int sample = 0; sample < numSamples; ++sample)
                {
                    isGood = isGood && outputs[channel][sample] == 0.0f;
                    outputs[channel][sample] = 0.5f;   // the next block must arrive cleared anyway
                }
            }

            // Counts a block once however many samples are wrong. Tests read the total after the
            // device has stopped.
            if (! isGood)
                badBlocks.fetch_add (1);

            // fetch_add returns the old total, hence the + 1: with five wanted, the fifth block
            // signals, and so does each one after it.
            if (blocks.fetch_add (1) + 1 >= blocksWanted.load())
                enoughBlocks.signal();
        }

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            // The list has no lock, so tests read it only when no start or stop is under way.
            notices.add ("start");
            // Without this, the blocks of a second run would count as arriving after the stop.
            hasStopped = false;
            EXPECT_NE (device, nullptr);
        }

        void audioDeviceStopped() override
        {
            // True only while a requested block is held open; ordinary blocks don't raise it.
            if (isInBlock.load())
                stoppedDuringBlock.fetch_add (1);

            notices.add ("stopped");
            hasStopped = true;
            stopNoticed.signal();
        }

        /** Waits (with a generous safety limit) until count blocks in all have arrived. */
        bool waitForBlocks (int count)
        {
            // The order matters. The target is stored first, old signals are cleared next, and the
            // total is read last, so a target reached in the meantime is seen in the total instead
            // of being waited for. The count covers all runs of this callback, so callers wanting
            // more blocks add to the current total.
            blocksWanted = count;
            enoughBlocks.reset();
            return blocks.load() >= count || enoughBlocks.wait (20000);
        }

        juce::StringArray notices;
        std::atomic<bool> hasStopped { false };
        std::atomic<int> blocks { 0 }, badBlocks { 0 }, blocksAfterStop { 0 }, blocksWanted { 1 };
        juce::WaitableEvent enoughBlocks;

        // Holds one block open until the device says it stopped, or briefly at most.
        std::atomic<bool> holdNextBlock { false }, isInBlock { false };
        std::atomic<int> stoppedDuringBlock { 0 };
        juce::WaitableEvent blockHeld, stopNoticed;
    };

    /** A device whose thread runs on a clock that moves a millisecond per reading and jumps
        ahead instead of waiting, so blocks come far faster than real time. */
    std::unique_ptr<SelkorNullAudioDevice> makeFastNullDevice (std::shared_ptr<double> seconds = std::make_shared<double> (0.0))
    {
        // Only the device's thread touches the clock while it runs.
        auto device = std::make_unique<SelkorNullAudioDevice>();
        // Reading the clock also moves it, so the first reading is 0.001 and a loop that only
        // reads still makes progress. Both functions share the one double and keep it alive for as
        // long as the device holds them.
        device->setClock ([seconds] { return *seconds += 0.001; },
                          [seconds] (int milliseconds)
                          {
                              *seconds += milliseconds / 1000.0;
                              // Nothing really sleeps here, so this gives the test's thread a
                              // chance to run.
                              std::this_thread::yield();
                          });
        return device;
    }
}

TEST (SelkorNullAudioDevice, TypeAndDevice)
{
    SelkorNullAudioDeviceType type;
    EXPECT_EQ (type.getTypeName(), "Selkor null");
    type.scanForDevices();
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray { "No output (--no-audio)" });
    EXPECT_TRUE (type.getDeviceNames (true).isEmpty());
    // There are no input devices, so there is no default one either.
    EXPECT_EQ (type.getDefaultDeviceIndex (true), -1);
    EXPECT_EQ (type.getDefaultDeviceIndex (false), 0);
    EXPECT_TRUE (type.hasSeparateInputsAndOutputs());

    struct Made { const char* outputName; bool isMade; };

    // An empty output name stands for the one device there is. Any other name must match exactly,
    // including case, while the input name doesn't matter.
    for (const auto& c : { Made { "", true }, Made { "No output (--no-audio)", true }, Made { "x", false },
                           Made { "no output (--no-audio)", false } })
    {
        SCOPED_TRACE (c.outputName);
        // The caller owns the device that createDevice returns.
        std::unique_ptr<juce::AudioIODevice> made (type.createDevice (c.outputName, "anything"));
        EXPECT_EQ (made != nullptr, c.isMade);

        if (made != nullptr)
        {
            EXPECT_EQ (made->getName(), "No output (--no-audio)");
            EXPECT_EQ (made->getTypeName(), "Selkor null");
            EXPECT_EQ (type.getIndexOfDevice (made.get(), false), 0);
            EXPECT_EQ (type.getIndexOfDevice (made.get(), true), -1);
        }
    }

    EXPECT_EQ (type.getIndexOfDevice (nullptr, false), -1);

    SelkorNullAudioDevice device;
    EXPECT_FALSE (device.isOpen());
    EXPECT_FALSE (device.isPlaying());
    EXPECT_EQ (device.getOutputChannelNames(), juce::StringArray ({ "Left", "Right" }));
    EXPECT_TRUE (device.getInputChannelNames().isEmpty());
    EXPECT_EQ (device.getAvailableSampleRates(), juce::Array<double> ({ 44100.0, 48000.0, 88200.0, 96000.0 }));
    EXPECT_EQ (device.getAvailableBufferSizes(), juce::Array<int> ({ 64, 128, 256, 512, 1024, 2048 }));
    EXPECT_EQ (device.getDefaultBufferSize(), 512);
    EXPECT_EQ (device.getCurrentBitDepth(), 32);
    EXPECT_EQ (device.getOutputLatencyInSamples(), 0);
    EXPECT_EQ (device.getInputLatencyInSamples(), 0);
    EXPECT_TRUE (device.getActiveInputChannels().isZero());
    EXPECT_TRUE (device.getLastError().isEmpty());

    struct Opened { double askedRate; int askedBlock; int outputMask; double rate; int block; int outputs; };

    // Zero or negative requests fall back to 48000 and 512, while values outside the advertised
    // lists, such as 22050 and 100, are taken as asked. Each row opens the same device again
    // without closing it first.
    for (const auto& c : { Opened { 0.0, 0, 0b11, 48000.0, 512, 2 },
                           Opened { -1.0, -5, 0b11, 48000.0, 512, 2 },
                           Opened { 96000.0, 256, 0, 96000.0, 256, 1 },
                           Opened { 44100.0, 64, 0b1, 44100.0, 64, 1 },
                           Opened { 22050.0, 100, 0b101, 22050.0, 100, 2 } })
    {
        SCOPED_TRACE (c.askedRate);
        // Two inputs are requested every time, yet none may become active.
        EXPECT_EQ (device.open (nullDeviceChannelMask (0b11), nullDeviceChannelMask (c.outputMask), c.askedRate, c.askedBlock),
                   juce::String());
        EXPECT_TRUE (device.isOpen());
        EXPECT_EQ (device.getCurrentSampleRate(), c.rate);
        EXPECT_EQ (device.getCurrentBufferSizeSamples(), c.block);
        EXPECT_EQ (device.getActiveOutputChannels().countNumberOfSetBits(), c.outputs);
        // Together with the count, this shows that active outputs are packed from the first
        // channel: mask 0b101 gives channels 0 and 1, and an empty mask still gives channel 0.
        EXPECT_EQ (device.getActiveOutputChannels().getHighestBit(), c.outputs - 1);
        EXPECT_TRUE (device.getActiveInputChannels().isZero());
    }

    device.close();
    EXPECT_FALSE (device.isOpen());
}

TEST (SelkorNullAudioDevice, PacingKeepsTheDevicesRate)
{
    // The loop as the device runs it: deliver what is due, then wait as told, or look again a
    // tenth of a millisecond later.
    Pacing pacing;
    std::int64_t delivered = 0;

    for (double seconds = 0.0; seconds < 10.0;)
    {
        delivered += pacing.takeDueBlocks (seconds, 48000.0, 512);
        // At every look the total must equal the whole blocks elapsed, neither early nor late:
        // after 1 s, 48000 / 512 = 93.75 makes 93.
        ASSERT_EQ (delivered, (std::int64_t) std::floor (seconds * 48000.0 / 512.0)) << seconds;

        const auto waitMs = pacing.waitMilliseconds (seconds, 48000.0, 512);
        // Once no wait is advised the loop still has to move on, or it would stay at the same
        // moment forever.
        seconds += waitMs > 0 ? waitMs / 1000.0 : 0.0001;
    }

    // Ten seconds hold 10 * 48000 / 512 = 937.5 blocks.
    EXPECT_TRUE (delivered == 937 || delivered == 938) << delivered;
}

TEST (SelkorNullAudioDevice, PacingAfterTheClockJumps)
{
    const auto blockSeconds = 512.0 / 48000.0;
    Pacing pacing;
    EXPECT_EQ (pacing.takeDueBlocks (1.0, 48000.0, 512), 93);

    // Less than five seconds behind: the backlog is delivered.
    EXPECT_EQ (pacing.takeDueBlocks (5.9, 48000.0, 512), 553 - 93);

    // More: one block, and counting starts again from that moment.
    EXPECT_EQ (pacing.takeDueBlocks (12.0, 48000.0, 512), 1);
    EXPECT_EQ (pacing.countStartSeconds, 12.0);
    EXPECT_EQ (pacing.blocksCounted, 1);
    // The block delivered at the restart counts as the first one after 12 s. At 1.5 blocks only
    // that one is due, so nothing is added; at 2.5 the second falls due, and at 4.5 the third and
    // fourth.
    EXPECT_EQ (pacing.takeDueBlocks (12.0 + 1.5 * blockSeconds, 48000.0, 512), 0);
    EXPECT_EQ (pacing.takeDueBlocks (12.0 + 2.5 * blockSeconds, 48000.0, 512), 1);
    EXPECT_EQ (pacing.takeDueBlocks (12.0 + 4.5 * blockSeconds, 48000.0, 512), 2);

    // A clock far in the future or going back neither overflows nor delivers a burst.
    EXPECT_EQ (pacing.takeDueBlocks (1.0e300, 48000.0, 512), 1);
    EXPECT_EQ (pacing.takeDueBlocks (3.0, 48000.0, 512), 0);
    // A rate or block size of zero yields no blocks.
    EXPECT_EQ (pacing.takeDueBlocks (1.0, 0.0, 512), 0);
    EXPECT_EQ (pacing.takeDueBlocks (1.0, 48000.0, 0), 0);
}

TEST (SelkorNullAudioDevice, PacingWaits)
{
    // One block a second, counted from 10 s with 4 delivered: the next falls due at 15 s.
    struct Case { double msBeforeDue; int waitMs; };

    // The wait is cut to whole milliseconds and ends one early, so 5.5 ms gives 4 and 999.7 gives
    // 998. From 1 ms up it is at least 1, as with 1.5. Below that, or when the block is overdue,
    // it is 0 and the caller looks again at once.
    for (const auto& c : { Case { 5.5, 4 }, Case { 3.2, 2 }, Case { 2.5, 1 }, Case { 1.5, 1 }, Case { 1.01, 1 },
                           Case { 0.99, 0 }, Case { 0.0, 0 }, Case { -250.0, 0 }, Case { 999.7, 998 } })
    {
        SCOPED_TRACE (c.msBeforeDue);
        Pacing pacing;
        pacing.countStartSeconds = 10.0;
        pacing.blocksCounted = 4;
        EXPECT_EQ (pacing.waitMilliseconds (15.0 - c.msBeforeDue / 1000.0, 1000.0, 1000), c.waitMs);
    }

    EXPECT_EQ (Pacing().waitMilliseconds (0.0, 0.0, 512), 0);
}

TEST (SelkorNullAudioDevice, StartNeedsAnOpenDeviceAndACallback)
{
    RecordingCallback callback;
    auto device = makeFastNullDevice();

    // Not open yet, so the start is ignored and, as checked at the end, the callback hears nothing
    // of it.
    device->start (&callback);
    EXPECT_FALSE (device->isPlaying());

    device->open ({}, nullDeviceChannelMask (0b11), 48000.0, 512);
    device->start (nullptr);
    EXPECT_FALSE (device->isPlaying());

    // Stopping a device that never started tells nobody anything.
    device->stop();
    device->close();
    EXPECT_TRUE (callback.notices.isEmpty());
    EXPECT_EQ (callback.blocks.load(), 0);
}

TEST (SelkorNullAudioDevice, BlocksAreSilentAndEndWithStop)
{
    RecordingCallback callback;
    auto device = makeFastNullDevice();
    // Zeros choose the defaults, 48000 and 512, and the recorder accepts only blocks of 512.
    device->open ({}, nullDeviceChannelMask (0b11), 0.0, 0);

    device->start (&callback);
    EXPECT_TRUE (device->isPlaying());
    ASSERT_TRUE (callback.waitForBlocks (5));

    // A second start stops the running device first.
    device->start (&callback);
    ASSERT_TRUE (callback.waitForBlocks (callback.blocks.load() + 5));
    device->stop();
    EXPECT_FALSE (device->isPlaying());

    // A second stop must change nothing: no further block and, by the list below, no second
    // "stopped".
    const auto blocksAtStop = callback.blocks.load();
    device->stop();
    EXPECT_EQ (callback.blocks.load(), blocksAtStop);
    // The middle "stopped", "start" pair comes from starting the device while it was running.
    EXPECT_EQ (callback.notices, juce::StringArray ({ "start", "stopped", "start", "stopped" }));
    EXPECT_EQ (callback.badBlocks.load(), 0);
    EXPECT_EQ (callback.blocksAfterStop.load(), 0);
}

TEST (SelkorNullAudioDevice, TheThreadKeepsPaceWithItsClock)
{
    /** Notes the clock at every block; the clock and the blocks share the device's thread. */
    struct ClockedCallback final : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            // Later blocks can still arrive before the stop. They only raise the count, so the
            // stored times stay as they were and the event is signalled once, at the 200th block.
            if (count < (int) secondsAtBlock.size())
                secondsAtBlock[(size_t) count] = *seconds;

            if (++count == (int) secondsAtBlock.size())
                enoughBlocks.signal();
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::shared_ptr<double> seconds;
        std::vector<double> secondsAtBlock = std::vector<double> (200);
        int count = 0;
        juce::WaitableEvent enoughBlocks;
    };

    ClockedCallback callback;
    // Must be set before the start, because every recorded block reads through it. The device gets
    // the same pointer, so both see one clock.
    callback.seconds = std::make_shared<double> (0.0);
    auto device = makeFastNullDevice (callback.seconds);
    device->open ({}, nullDeviceChannelMask (0b11), 48000.0, 512);
    device->start (&callback);
    ASSERT_TRUE (callback.enoughBlocks.wait (20000));
    device->stop();

    // The run starts at the clock's first reading, 1 ms; block k falls due k blocks later and
    // comes within a few of the clock's 1 ms steps, never before.
    for (size_t block = 1; block <= callback.secondsAtBlock.size(); ++block)
    {
        // Block 1 is due at 0.001 + 512 / 48000, about 0.01167 s, and block 200 at about 2.134 s.
        // The small allowance below covers rounding in the clock's repeated additions.
        const auto dueSeconds = 0.001 + (double) block * 512.0 / 48000.0;
        EXPECT_GE (callback.secondsAtBlock[block - 1], dueSeconds - 1.0e-9) << block;
        EXPECT_LT (callback.secondsAtBlock[block - 1], dueSeconds + 0.005) << block;
    }
}

TEST (SelkorNullAudioDevice, DestroyingARunningDeviceStopsIt)
{
    RecordingCallback callback;
    auto device = makeFastNullDevice();
    device->open ({}, nullDeviceChannelMask (0b11), 48000.0, 512);
    device->start (&callback);
    ASSERT_TRUE (callback.waitForBlocks (3));

    // Destroys the device while its thread is still delivering; the callback must get its stop
    // notice all the same.
    device.reset();
    EXPECT_EQ (callback.notices, juce::StringArray ({ "start", "stopped" }));
    EXPECT_EQ (callback.badBlocks.load(), 0);
    EXPECT_EQ (callback.blocksAfterStop.load(), 0);
}

TEST (SelkorNullAudioDeviceConcurrency, StopWaitsForTheBlockInProgress)
{
    RecordingCallback callback;
    auto device = makeFastNullDevice();
    device->open ({}, nullDeviceChannelMask (0b11), 48000.0, 512);
    device->start (&callback);

    // Waiting for the signal makes sure a block is really open when stop is called. The held block
    // then waits up to 200 ms for a stop notice that must not come until it has returned.
    callback.holdNextBlock = true;
    ASSERT_TRUE (callback.blockHeld.wait (20000));
    std::thread stopper ([&device] { device->stop(); });
    // The stop notice was recorded on the other thread, so the list may be read only after this
    // join.
    stopper.join();

    EXPECT_EQ (callback.stoppedDuringBlock.load(), 0);
    EXPECT_EQ (callback.blocksAfterStop.load(), 0);
    EXPECT_EQ (callback.notices, juce::StringArray ({ "start", "stopped" }));
}

TEST (SelkorNullAudioDeviceConcurrency, StartAndStopWhileBlocksRun)
{
    RecordingCallback callback;
    auto device = makeFastNullDevice();
    device->open ({}, nullDeviceChannelMask (0b11), 48000.0, 512);

    for (int round = 1; round <= 20; ++round)
    {
        device->start (&callback);
        // Two new blocks in each round prove that the thread is running when stop is called.
        ASSERT_TRUE (callback.waitForBlocks (callback.blocks.load() + 2));
        device->stop();
        EXPECT_EQ (callback.blocksAfterStop.load(), 0);
    }

    // Twenty rounds with one start and one stop notice each.
    EXPECT_EQ (callback.notices.size(), 40);
    EXPECT_EQ (callback.badBlocks.load(), 0);
}

TEST (SelkorNullAudioDeviceConcurrency, StopReturnsInTimeWhileACallbackHangsAndNothingFollowsTheHungBlock)
{
    /** Its first block hangs until released (five seconds at most). */
    struct HangingCallback final : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            // Only the first block sees zero here; any later one is merely counted and returns.
            if (blocks.fetch_add (1) == 0)
            {
                hangStarted.signal();
                // The limit lets the device's thread go on even if the test ends before releasing
                // it.
                release.wait (5000);
                returned.signal();
            }
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override { stoppedNotices.fetch_add (1); }

        std::atomic<int> blocks { 0 }, stoppedNotices { 0 };
        juce::WaitableEvent hangStarted, release, returned;
    };

    // Declared first so that it outlives the device, whose thread is still inside this callback
    // when the device is destroyed.
    HangingCallback callback;
    selkor::test::ScopedFrameworkLogCapture log;
    auto device = std::make_unique<SelkorNullAudioDevice>();   // the steady clock
    device->open ({}, nullDeviceChannelMask (0b11), 48000.0, 512);
    device->start (&callback);
    ASSERT_TRUE (callback.hangStarted.wait (20000));

    const auto stopStarted = juce::Time::getMillisecondCounterHiRes();
    device->stop();
    const auto stopMs = juce::Time::getMillisecondCounterHiRes() - stopStarted;

    // Half the callback's five seconds, so a stop that simply waited for the block to return would
    // fail here.
    EXPECT_LT (stopMs, 2500.0);
    EXPECT_FALSE (device->isPlaying());
    EXPECT_EQ (log.starting ("[audio] the silent device's audio callback did not return").size(), 1);

    // Still inside its block, so it is not told it stopped; once it returns, no block follows.
    EXPECT_EQ (callback.stoppedNotices.load(), 0);
    // The device goes while its thread is still inside the block, so what that thread does after
    // the release must not depend on the device object.
    device.reset();
    callback.release.signal();
    ASSERT_TRUE (callback.returned.wait (20000));
    // A block lasts about 10.7 ms, so a thread that carried on would have time for several more.
    juce::Thread::sleep (50);
    EXPECT_EQ (callback.blocks.load(), 1);
    EXPECT_EQ (callback.stoppedNotices.load(), 0);
    // The shorter prefix matches any audio message, so destroying the device must not have logged
    // another.
    EXPECT_EQ (log.starting ("[audio]").size(), 1);
}
