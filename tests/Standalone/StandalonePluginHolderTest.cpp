/*
 * Runs the standalone holder against fake audio devices, so that its choice of device, rate and
 * buffer size can be checked without sound hardware; other tests use the silent device of
 * --no-audio. A test fills a FakeRig, installs it through ScopedFakeDevices and builds a holder
 * over its own PropertySet, and the fake type then creates devices from the rig's specs. The
 * results are read from the device manager, the captured log, the engine's toasts and the stored
 * settings. The rig has to outlive the holder, because the factory and the device type refer to
 * it. The holder finishes part of its work on the message loop, so tests run the loop before
 * checking such results and again after destroying the holder.
 */
#include "Standalone/StandalonePluginHolder.h"

#include "Standalone/LaunchOptions.h"
#include "SelkorEditor.h"
#include "SelkorProcessor.h"
#include "Gui/Overlays/InScreenModal.h"
#include "Support/GuiSnapshot.h"
#include "Support/HangingProcessor.h"
#include "Support/HostileXmlTexts.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"
#include "Support/ScopedWrapperType.h"
#include "Support/SelkorEngineTestAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace selkor::test;

namespace
{
    /** What one fake device offers and how it behaves. */
    struct FakeDeviceSpec
    {
        // 128 lies below the holder's 256-sample floor and 256 exactly on it, while the default of
        // 512 differs from both, so the size a device opens at tells which choice was made.
        juce::Array<int> bufferSizes { 128, 256, 512 };
        int defaultBufferSize = 512;
        bool reportsNoRate = false;        // starts at 0 Hz
        bool keepsItsBufferSize = false;   // opens at its default size whatever is asked
    };

    /** The fake devices of one test; the first name is the type's default output. */
    struct FakeRig
    {
        // Each entry of names needs a spec under the same key here, or createDevice returns null
        // for it. The separate list keeps the order in which the names are offered, which a sorted
        // map would lose.
        std::map<juce::String, FakeDeviceSpec> devices;
        juce::StringArray names;
        // Looked up in names to find the default's index, so it has to be one of them; otherwise
        // the index is -1.
        juce::String defaultName;
    };

    class HolderFakeDevice final : public juce::AudioIODevice
    {
    public:
        HolderFakeDevice (const juce::String& name, FakeDeviceSpec s)
            : juce::AudioIODevice (name, "Fake"), spec (std::move (s)) {}

        // Closing here makes sure that a callback still attached hears audioDeviceStopped before
        // the device is gone.
        ~HolderFakeDevice() override { close(); }

        juce::StringArray getOutputChannelNames() override       { return { "Left", "Right" }; }
        juce::StringArray getInputChannelNames() override        { return {}; }
        juce::Array<double> getAvailableSampleRates() override   { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override      { return spec.bufferSizes; }
        int getDefaultBufferSize() override                      { return spec.defaultBufferSize; }

        // Never fails: the empty string it returns means no error. A rate of 0 or less becomes
        // 48000.
        juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
        {
            sampleRate = rate > 0.0 ? rate : 48000.0;
            // The condition is the whole "or" expression. Asked for 256 with a default of 512, the
            // device opens at 256, or at 512 when the spec keeps its size; a size of 0 or less
            // also gives the default.
            bufferSize = spec.keepsItsBufferSize || size <= 0 ? spec.defaultBufferSize : size;
            outputChannels = outputs;
            opened = true;
            return {};
        }

        void close() override                   { stop(); opened = false; }
        bool isOpen() override                  { return opened; }

        // No thread delivers audio blocks. Starting only announces the device, which is where a
        // callback can read the rate and size it will run at.
        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (newCallback == nullptr)
                return;

            newCallback->audioDeviceAboutToStart (this);
            // Stored after the announcement, so isPlaying() is still false while
            // audioDeviceAboutToStart runs.
            callback = newCallback;
        }

        void stop() override
        {
            // The member is cleared before the callback is told, so a second stop, such as close()
            // followed by the destructor's close(), does not report the end twice.
            if (auto* taken = std::exchange (callback, nullptr))
                taken->audioDeviceStopped();
        }

        bool isPlaying() override                               { return callback != nullptr; }
        juce::String getLastError() override                    { return {}; }
        int getCurrentBufferSizeSamples() override              { return bufferSize; }
        // Only the reported rate is faked; the rate that was asked for stays in sampleRate.
        double getCurrentSampleRate() override                  { return spec.reportsNoRate ? 0.0 : sampleRate; }
        int getCurrentBitDepth() override                       { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return outputChannels; }
        juce::BigInteger getActiveInputChannels() const override  { return {}; }
        int getOutputLatencyInSamples() override                { return 0; }
        int getInputLatencyInSamples() override                 { return 0; }

    private:
        FakeDeviceSpec spec;
        double sampleRate = 48000.0;
        int bufferSize = 512;
        juce::BigInteger outputChannels;
        bool opened = false;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    class HolderFakeDeviceType final : public juce::AudioIODeviceType
    {
    public:
        explicit HolderFakeDeviceType (const FakeRig& r) : juce::AudioIODeviceType ("Fake"), rig (r) {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool wantInputNames) const override
        {
            return wantInputNames ? juce::StringArray() : rig.names;
        }
        int getDefaultDeviceIndex (bool forInput) const override
        {
            // -1 means that there is no default input, in line with the empty list of input names.
            return forInput ? -1 : rig.names.indexOf (rig.defaultName);
        }
        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
        {
            return device != nullptr && ! asInput ? rig.names.indexOf (device->getName()) : -1;
        }
        bool hasSeparateInputsAndOutputs() const override { return true; }

        juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
        {
            // An empty name asks for the default output. The caller owns the new device, and a
            // name without a spec gives null.
            const auto name = outputName.isNotEmpty() ? outputName : rig.defaultName;
            const auto found = rig.devices.find (name);
            return found != rig.devices.end() ? new HolderFakeDevice (name, found->second) : nullptr;
        }

    private:
        // Held by reference, so the rig must outlive this type.
        const FakeRig& rig;
    };

    /** Launch options for one test; the process-wide record is empty again afterwards. */
    struct ScopedLaunchOptions
    {
        // The options are process-wide: left in place, a forced rate or the silent device would
        // carry over into the tests that follow.
        explicit ScopedLaunchOptions (const juce::StringArray& arguments) { setOptions (parseCommandLine (arguments)); }
        ~ScopedLaunchOptions() { setOptions (LaunchParse()); }
    };

    /** The fake type is the holder's only device type while it lives. */
    struct ScopedFakeDevices
    {
        explicit ScopedFakeDevices (FakeRig& rig)
        {
            // The factory captures the rig by reference and makes a new type on each call. The rig
            // therefore has to be declared before this object, so that the factory is removed
            // before the rig dies.
            juce::StandalonePluginHolder::setDeviceTypeFactory ([&rig]
            {
                return std::make_unique<HolderFakeDeviceType> (rig);
            });
        }

        ~ScopedFakeDevices() { juce::StandalonePluginHolder::setDeviceTypeFactory ({}); }
    };

    std::unique_ptr<juce::StandalonePluginHolder> makeHolder (juce::PropertySet& settings)
    {
        // The false leaves the settings in the test's hands: they live on its stack and are read
        // after the holder is gone.
        return std::make_unique<juce::StandalonePluginHolder> (&settings, false);
    }

    // The extra text is spliced in as further attributes, for instance
    // audioDeviceBufferSize="256". The device is always Fake A at 48000 Hz.
    juce::String storedSetup (const char* extra)
    {
        return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DEVICESETUP deviceType=\"Fake\" "
                             "audioOutputDeviceName=\"Fake A\" audioInputDeviceName=\"\" audioDeviceRate=\"48000.0\" ")
               + extra + "/>";
    }

    FakeRig oneDevice (FakeDeviceSpec spec = {})
    {
        FakeRig rig;
        rig.devices["Fake A"] = spec;
        rig.names = { "Fake A" };
        rig.defaultName = "Fake A";
        return rig;
    }

    SelkorEngine& engineOf (juce::StandalonePluginHolder& holder)
    {
        // A cast to a reference throws when the processor is of another type, so a wrong processor
        // fails the test here instead of giving a null to trip over later.
        return dynamic_cast<SelkorProcessor&> (*holder.processor).getEngine();
    }
}

TEST (StandalonePluginHolder, AStoredBufferSizeBelowTheFloorIsDroppedAndOneAtTheFloorKept)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    struct Case { const char* stored; int opensAt; };

    // Dropped, the device opens at its default (512), not at 128 raised later to 256.
    for (auto c : { Case { "audioDeviceBufferSize=\"128\"", 512 }, Case { "audioDeviceBufferSize=\"256\"", 256 } })
    {
        SCOPED_TRACE (c.stored);
        auto rig = oneDevice();
        ScopedFakeDevices fakes (rig);
        juce::PropertySet settings;
        settings.setValue ("audioSetup", storedSetup (c.stored));

        auto holder = makeHolder (settings);
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), "Fake A");
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), c.opensAt);
        EXPECT_TRUE (holder->isDeviceRunning());
        holder.reset();
        // Lets anything the teardown has queued run while the rig and the settings still exist.
        runMessageLoopUntilIdle();
    }
}

TEST (StandalonePluginHolder, StoredMidiDevicesAreNeitherOpenedNorStoredAgain)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    auto rig = oneDevice();
    ScopedFakeDevices fakes (rig);
    juce::PropertySet settings;
    settings.setValue ("audioSetup",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DEVICESETUP deviceType=\"Fake\" "
                       "audioOutputDeviceName=\"Fake A\" defaultMidiOutput=\"Port 1\" defaultMidiOutputDevice=\"1:0\">"
                       "<MIDIINPUT name=\"Keys\" identifier=\"20:0\"/><MIDIINPUT name=\"Pads\" identifier=\"24:0\"/>"
                       "</DEVICESETUP>");

    auto holder = makeHolder (settings);
    EXPECT_TRUE (holder->deviceManager.getDefaultMidiOutputIdentifier().isEmpty());
    EXPECT_FALSE (holder->deviceManager.isMidiInputDeviceEnabled ("20:0"));
    holder.reset();
    runMessageLoopUntilIdle();

    // The framework keeps stored inputs it could not open and writes them back; the holder read none.
    const auto stored = settings.getXmlValue ("audioSetup");
    // Had the holder left the old text in place, its MIDIINPUT elements would still be found
    // below, so these checks also show that a fresh set-up was written.
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getChildByName ("MIDIINPUT"), nullptr) << stored->toString();
    EXPECT_FALSE (stored->hasAttribute ("defaultMidiOutput"));
}

TEST (StandalonePluginHolderRobustness, AStoredSetupHidingItsNestingIsRefusedWithOneLine)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);

    for (const auto& hostile : hostileXmlTexts())
    {
        SCOPED_TRACE (hostile.name);
        auto rig = oneDevice();
        ScopedFakeDevices fakes (rig);
        juce::PropertySet settings;
        settings.setValue ("audioSetup", juce::String::fromUTF8 (hostile.text.data(), (int) hostile.text.size()));
        // Has to start before the holder is made, because the refusal is logged during
        // construction.
        const ScopedFrameworkLogCapture log;

        auto holder = makeHolder (settings);
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        // Refusing the stored text must not leave the program silent: the holder goes on to open
        // the default device.
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), "Fake A") << "the default device";

        const auto lines = log.starting ("[audio] the saved audio set-up was not read");
        // Exactly one line for each refused text. The ASSERT also guards the access to lines[0].
        ASSERT_EQ (lines.size(), 1);
        EXPECT_TRUE (isHiddenNestingRefusal (lines[0])) << lines[0];
        holder.reset();
        runMessageLoopUntilIdle();
    }
}

TEST (StandalonePluginHolder, AForcedRateAndBlockRunButTheStoredSetupComesBack)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    struct Case { bool hadSetup; };

    for (auto c : { Case { true }, Case { false } })
    {
        SCOPED_TRACE (c.hadSetup);
        auto rig = oneDevice();
        ScopedFakeDevices fakes (rig);
        // Neither value matches the stored set-up of 48000 Hz and 256 samples, so where one is
        // stored, the checks below pass only if the launch option wins.
        ScopedLaunchOptions launch ({ "--audio", "44100/512" });
        juce::PropertySet settings;
        const auto stored = storedSetup ("audioDeviceBufferSize=\"256\"");

        if (c.hadSetup)
            settings.setValue ("audioSetup", stored);

        auto holder = makeHolder (settings);
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), 512);
        holder.reset();
        runMessageLoopUntilIdle();

        // The forced values must not leak into the settings: a stored set-up stays as it was,
        // character for character, and where there was none, none appears.
        EXPECT_EQ (settings.containsKey ("audioSetup"), c.hadSetup);

        if (c.hadSetup)
            EXPECT_EQ (settings.getValue ("audioSetup"), stored);

        // Shows that the holder did save its settings on the way out, so the untouched audio
        // set-up is not just the result of saving nothing.
        EXPECT_TRUE (settings.containsKey ("shouldMuteInput"));
    }
}

TEST (StandalonePluginHolder, TheSilentDeviceRunsWithoutASoundCardAndStoresNoAudioSetup)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    ScopedFrameworkLogCapture log;
    ScopedLaunchOptions launch ({ "--no-audio" });
    juce::PropertySet settings;

    auto holder = makeHolder (settings);
    auto* device = holder->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "No output (--no-audio)");
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDeviceType(), "Selkor null");
    // The silent type has to be the only one; with a real type beside it the device manager could
    // still turn to a sound card.
    EXPECT_EQ (holder->deviceManager.getAvailableDeviceTypes().size(), 1);
    EXPECT_TRUE (holder->isDeviceRunning());
    EXPECT_TRUE (runMessageLoopUntil ([&log] { return log.starting ("[audio]").size() > 0; }));
    // The whole list is compared, so any further line that starts with [audio] fails the test too.
    EXPECT_EQ (log.starting ("[audio]"),
               juce::StringArray ("[audio] no audio device opened (--no-audio): a silent clock at 48000 Hz, 512 samples"));

    holder.reset();
    runMessageLoopUntilIdle();
    EXPECT_FALSE (settings.containsKey ("audioSetup"));
    // The silent run stores less than a run with a forced rate: there the mute setting is still
    // written, here it is not.
    EXPECT_FALSE (settings.containsKey ("shouldMuteInput"));
}

TEST (StandalonePluginHolder, ADeviceStartingAtZeroHertzIsRestartedOnceThenReplacedOrReported)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    struct Case { bool hasOtherDefault; const char* title; const char* message; };

    // In the first case the default is another, working device, so the holder can switch to it. In
    // the second the broken device is itself the default, so all that is left is to report it.
    for (auto c : { Case { true, "Audio switched to Fake B", "Fake A stopped reporting a sample rate" },
                    Case { false, "No working audio device",
                           "Fake A stopped reporting a sample rate; pick one in the audio settings" } })
    {
        SCOPED_TRACE (c.title);
        ScopedFrameworkLogCapture log;
        FakeDeviceSpec broken;
        broken.reportsNoRate = true;
        auto rig = oneDevice (broken);

        if (c.hasOtherDefault)
        {
            rig.devices["Fake B"] = FakeDeviceSpec();
            rig.names.add ("Fake B");
            rig.defaultName = "Fake B";
        }

        ScopedFakeDevices fakes (rig);
        juce::PropertySet settings;
        // The stored set-up names Fake A, so the broken device is opened first even where Fake B
        // is the default.
        settings.setValue ("audioSetup", storedSetup (""));

        auto holder = makeHolder (settings);
        // A device that is open but reports 0 Hz does not count as running. The reaction to it
        // comes later, on the message loop.
        EXPECT_FALSE (holder->isDeviceRunning());
        runMessageLoopUntilIdle();
        runMessageLoopUntilIdle();

        // Logged once, although the spec keeps reporting 0 Hz and the restart meets the same
        // fault.
        EXPECT_EQ (log.starting ("[audio] Fake A started at 0 Hz").size(), 1);
        EXPECT_EQ (log.starting ("[audio] " + juce::String (c.title)),
                   juce::StringArray ("[audio] " + juce::String (c.title) + ": " + c.message));

        // Taking the toasts also empties the queue, which the later check for no new toast relies
        // on.
        const auto toasts = engineOf (*holder).takeToasts();
        ASSERT_EQ (toasts.size(), 1u);
        EXPECT_EQ (toasts[0].kind, 2);
        EXPECT_EQ (toasts[0].title, c.title);
        EXPECT_EQ (toasts[0].message, c.message);

        if (c.hasOtherDefault)
        {
            EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice()->getName(), "Fake B");
            EXPECT_TRUE (holder->isDeviceRunning());
        }
        else
        {
            // A third failure changes nothing more.
            const auto linesBefore = log.starting ("").size();
            // Reports one more failed start by hand. The holder has given up on this device by
            // now, so it must not log, show a toast or try again.
            holder->handleDeviceStartFailure ("Fake A");
            EXPECT_EQ (log.starting ("").size(), linesBefore);
            EXPECT_TRUE (engineOf (*holder).takeToasts().empty());
            EXPECT_EQ (holder->getStartWatchState(), 2);
        }

        holder.reset();
        runMessageLoopUntilIdle();
    }
}

TEST (StandalonePluginHolder, ABlockSizeBelowTheFloorIsRaisedToTheSmallestOfferedSizeAtOrAboveIt)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    struct Case { juce::Array<int> offered; bool keepsItsSize; int runsAt; int lines; const char* line; };

    // Every device here opens at 128. Of 128, 480 and 1024 the smallest size at or above 256 is
    // 480, so the first case runs at 480. With only 64 and 128 on offer nothing reaches the floor,
    // so 128 stays and nothing is logged.
    for (const auto& c : { Case { { 128, 480, 1024 }, false, 480, 1,
                                  "[audio] buffer size 128 is below the 256-sample floor; raised to 480" },
                           Case { { 64, 128 }, false, 128, 0, "" },
                           // The device will not change: the same raise is asked and logged once.
                           Case { { 128, 480, 1024 }, true, 128, 1,
                                  "[audio] buffer size 128 is below the 256-sample floor; raised to 480" } })
    {
        SCOPED_TRACE (c.offered.size());
        ScopedFrameworkLogCapture log;
        FakeDeviceSpec spec;
        spec.bufferSizes = c.offered;
        spec.defaultBufferSize = 128;
        spec.keepsItsBufferSize = c.keepsItsSize;
        auto rig = oneDevice (spec);
        ScopedFakeDevices fakes (rig);
        juce::PropertySet settings;

        auto holder = makeHolder (settings);
        runMessageLoopUntilIdle();
        // Applies the floor again by hand. At 480 there is nothing left to raise, and a device
        // stuck at 128 must not be asked or logged about a second time.
        holder->enforceBufferFloor();
        runMessageLoopUntilIdle();

        EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), c.runsAt);
        const auto lines = log.starting ("[audio] buffer size");
        ASSERT_EQ (lines.size(), c.lines);

        if (c.lines > 0)
            EXPECT_EQ (lines[0], c.line);

        holder.reset();
        runMessageLoopUntilIdle();
    }
}

TEST (StandalonePluginHolder, StateFilesAreReplacedWholeAndOversizedOnesRefused)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    ScopedLaunchOptions launch ({ "--no-audio" });
    juce::PropertySet settings;
    auto holder = makeHolder (settings);
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("holder-state-files");
    folder.createDirectory();

    const auto target = folder.getChildFile ("state.bin");
    target.replaceWithText ("old");
    ASSERT_TRUE (holder->saveStateToFile (target));
    juce::MemoryBlock expected;
    // Compares the file with a second reading of the state, so the processor has to give the same
    // bytes each time as long as nothing changes.
    holder->processor->getStateInformation (expected);
    juce::MemoryBlock written;
    target.loadFileAsData (written);
    EXPECT_EQ (written, expected);
    // Only state.bin may remain. A visible temporary file left beside it would make the count 2;
    // hidden files are not counted.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);

    // A folder in the way: the write fails and the old file stays.
    const auto blocked = folder.getChildFile ("missing-folder").getChildFile ("state.bin");
    EXPECT_FALSE (holder->saveStateToFile (blocked));

    const auto oversized = folder.getChildFile ("big.bin");
    {
        // The stream has a block of its own so that it is flushed and closed before the file is
        // loaded. One byte above the limit is the smallest size that must be refused.
        juce::FileOutputStream out (oversized);
        out.writeRepeatedByte ('x', (size_t) juce::StandalonePluginHolder::maxStateFileBytes + 1);
    }
    EXPECT_FALSE (holder->loadStateFromFile (oversized));
    EXPECT_FALSE (holder->loadStateFromFile (folder.getChildFile ("absent.bin")));
    // A normal file still loads after two refused ones, so a refusal leaves the holder usable.
    EXPECT_TRUE (holder->loadStateFromFile (target));

    holder.reset();
    runMessageLoopUntilIdle();
    folder.deleteRecursively();
}

TEST (StandalonePluginHolder, ClosingTheAudioReturnsInTimeWhileABlockHangsAndTheHolderEndsOnceItReturns)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    ScopedFrameworkLogCapture log;
    ScopedLaunchOptions launch ({ "--no-audio" });
    juce::PropertySet settings;

    auto holder = makeHolder (settings);
    auto hanging = std::make_unique<HangingProcessor>();
    // The holder takes ownership further down, so the test keeps a reference to steer the
    // processor. It is good only as long as the holder keeps that processor.
    auto& processor = *hanging;
    // Playing stops before the processor is swapped, so no block runs in the old one while it is
    // destroyed, and starts again afterwards to attach the new one.
    holder->stopPlaying();
    holder->processor = std::move (hanging);
    holder->startPlaying();

    processor.hangNextBlock = true;
    // Waits until a block really is stuck in the processor. Closing any earlier could find the
    // callback idle and prove nothing.
    ASSERT_TRUE (processor.hangStarted.wait (20000));

    const auto closeStarted = juce::Time::getMillisecondCounterHiRes();
    // False means that the callback had not returned. The call has to give up waiting by itself,
    // because the test releases the block only later.
    EXPECT_FALSE (holder->closeAudioDevice());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closeStarted, 2500.0);
    // The device manager has let go of the device, yet the block is still inside the processor, so
    // the processor has to stay alive for now.
    EXPECT_TRUE (holder->isAudioCallbackRunning());
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (log.starting ("[audio] the silent device's audio callback did not return").size(), 1);

    // The block has to leave the processor before the holder, which owns it, is reset.
    processor.release.signal();
    EXPECT_TRUE (runMessageLoopUntil ([&holder] { return ! holder->isAudioCallbackRunning(); }));
    holder.reset();
    runMessageLoopUntilIdle();
}

TEST (StandalonePluginHolder, TheAudioSettingsOpenInsideTheEditorSizedToIt)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    auto rig = oneDevice();
    ScopedFakeDevices fakes (rig);
    juce::PropertySet settings;
    auto holder = makeHolder (settings);

    EXPECT_FALSE (holder->showAudioSettingsInEditor (holder->deviceManager, 0, 2)) << "no editor: the holder's own dialog";

    // The caller owns the editor. It refers to the holder's processor, so it is destroyed before
    // the holder at the end of the test.
    std::unique_ptr<juce::AudioProcessorEditor> editor (holder->processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // Keeps the editor's timer from firing while the test runs the message loop.
    dynamic_cast<SelkorEditor&> (*editor).stopTimer();

    struct Case { int width, height; const char* name; };
    for (const auto& c : { Case { 600, 400, "small" }, Case { 300, 200, "tiny" } })
    {
        SCOPED_TRACE (c.name);
        editor->setResizeLimits (100, 100, 4000, 4000);
        editor->setSize (c.width, c.height);
        ASSERT_TRUE (holder->showAudioSettingsInEditor (holder->deviceManager, 0, 2));

        Gui::InScreenModal* modal = nullptr;
        for (auto* child : editor->getChildren())
            if (auto* shown = dynamic_cast<Gui::InScreenModal*> (child))
                modal = shown;
        ASSERT_NE (modal, nullptr);

        juce::Component* panel = nullptr;
        juce::Viewport* view = nullptr;
        juce::TextButton* close = nullptr;
        // The modal holds the panel, and the panel holds the viewport and the buttons. The panel
        // is recognised as the child that contains a viewport, the close button by its text.
        for (auto* child : modal->getChildren())
            for (auto* inner : child->getChildren())
            {
                if (auto* v = dynamic_cast<juce::Viewport*> (inner)) { view = v; panel = child; }
                if (auto* b = dynamic_cast<juce::TextButton*> (inner); b != nullptr && b->getButtonText() == "Close") close = b;
            }
        ASSERT_NE (panel, nullptr);
        ASSERT_NE (view, nullptr);
        ASSERT_NE (close, nullptr);

        if (c.width == 600)
        {
            EXPECT_LE (panel->getWidth(), 524);
            EXPECT_LE (panel->getHeight(), 376);
            EXPECT_TRUE (view->isVerticalScrollBarShown());
            EXPECT_FALSE (view->isHorizontalScrollBarShown());
            // The panel is 72 higher than its content, up to a cap of 376: content of 200 would
            // give 272, and from 304 on the cap applies and the rest has to scroll.
            EXPECT_EQ (panel->getHeight(), std::min (376, view->getViewedComponent()->getHeight() + 72));
            // The content is as wide as the space beside the vertical scroll bar, which is why no
            // horizontal bar is needed.
            EXPECT_EQ (view->getViewedComponent()->getWidth(), view->getMaximumVisibleWidth());
        }
        else
        {
            // The panel does not shrink below 320 by 240, so in an editor of 300 by 200 it is
            // larger than the editor itself.
            EXPECT_EQ (panel->getWidth(), 320);
            EXPECT_EQ (panel->getHeight(), 240);
        }

        EXPECT_EQ (close->getWidth(), 78);
        // In the 320-wide panel the button's right edge is at 308 and its left edge at 308 - 78 =
        // 230.
        EXPECT_EQ (close->getRight(), panel->getWidth() - 12);
        EXPECT_LE (close->getBottom(), panel->getHeight());
        // A component shows only if its parents do, so the button is held to it only when the
        // editor is on screen.
        EXPECT_TRUE (close->isShowing() || ! editor->isShowing());
        EXPECT_EQ (view->getY(), 32);
        saveSnapshot (*panel, c.name);

        const auto deviceBefore = holder->deviceManager.getCurrentAudioDevice();
        // The click is handled later, on the message loop, so the test waits until the editor has
        // no modal among its children. The pointers found above must not be used after that; the
        // next round looks them up again.
        close->triggerClick();
        EXPECT_TRUE (runMessageLoopUntil ([&editor]
        {
            for (auto* child : editor->getChildren())
                if (dynamic_cast<Gui::InScreenModal*> (child) != nullptr)
                    return false;
            return true;
        }));
        // Compares the device objects themselves, so closing and reopening the same device would
        // normally show up as well.
        EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice(), deviceBefore) << "the chosen device stays applied";
    }

    editor.reset();
    holder.reset();
    runMessageLoopUntilIdle();
}

TEST (StandalonePluginHolder, OpeningTheAudioSettingsReadsTheMidiDevicesAtOnce)
{
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    auto rig = oneDevice();
    ScopedFakeDevices fakes (rig);
    juce::PropertySet settings;
    auto holder = makeHolder (settings);
    auto& engine = dynamic_cast<SelkorProcessor&> (*holder->processor).getEngine();

    // No MIDI system: the poll waits seconds between listings, the settings do not.
    int listings = 0;
    // The engine reaches the counter through this lambda, so the counter has to stay alive for as
    // long as the engine may list devices.
    SelkorEngineTestAccess::configuration (engine).midiDeviceLister = [&listings] { ++listings; return juce::StringArray(); };

    std::unique_ptr<juce::AudioProcessorEditor> editor (holder->processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    dynamic_cast<SelkorEditor&> (*editor).stopTimer();
    // Making the holder and the editor has listed nothing so far, so any listing counted below
    // comes from opening the settings.
    ASSERT_EQ (listings, 0);
    holder->showAudioSettingsDialog();
    // The message loop has not run since the call, so the listing must have happened inside it and
    // not in a later poll.
    EXPECT_GE (listings, 1) << "listed at once (twice where the list it knew differs)";

    // Closes the settings before the editor that holds them is destroyed; the loop run below lets
    // the dismissal finish.
    for (auto* child : editor->getChildren())
        if (auto* modal = dynamic_cast<Gui::InScreenModal*> (child))
            modal->dismiss();

    EXPECT_TRUE (runMessageLoopUntilIdle());
    editor.reset();
    holder.reset();
    runMessageLoopUntilIdle();
}
