/*
 * Creates the processor, plays it through an audio device and keeps its state and the audio set-up
 * in the settings. The device manager calls the size enforcer, which cuts long blocks and passes
 * them to its inner callback; the holder's own callback mutes the input where asked and feeds the
 * player, which runs the processor. Starting goes in the order processor, device, stored state,
 * playback; ending detaches and deletes the processor before the device callbacks are removed.
 * Device starts post their follow-up work to the message thread, where a buffer that is too small
 * is raised and a device without a sample rate is restarted or replaced.
 */
#include "Standalone/StandalonePluginHolder.h"

#include "Standalone/LaunchOptions.h"
#include "Standalone/SelkorNullAudioDevice.h"
#include "SelkorProcessor.h"
#include "Service/Presets/PresetManager.h"
#include "Utility/BoundedXml.h"

#include <cmath>

namespace juce
{

namespace
{
    // The one holder of the process; messages posted when a device starts look it up here and
    // do nothing once it is gone.
    std::atomic<StandalonePluginHolder*> currentStandaloneHolder { nullptr };

    // Built on first use, so a factory can be set before any holder exists. It stays empty unless
    // setDeviceTypeFactory fills it, and setupAudioDevices then adds no type.
    StandalonePluginHolder::DeviceTypeFactory& standaloneDeviceTypeFactory()
    {
        static StandalonePluginHolder::DeviceTypeFactory factory;
        return factory;
    }

    // The time source and the wait for the silent device; both are empty unless
    // setSilentDeviceClock fills them.
    struct StandaloneSilentClock
    {
        std::function<double()> nowSeconds;
        std::function<void (int)> waitFor;
    };

    StandaloneSilentClock& standaloneSilentClock()
    {
        static StandaloneSilentClock clock;
        return clock;
    }

    // Finds the set-up element whether it is the root or a direct child of it. The result belongs
    // to the tree passed in and is valid as long as that tree; null when there is none.
    XmlElement* standaloneDeviceSetupElement (XmlElement* xml)
    {
        if (xml == nullptr)
            return nullptr;

        return xml->hasTagName ("DEVICESETUP") ? xml : xml->getChildByName ("DEVICESETUP");
    }

    // Devices below the floor drop blocks on busy machines; a stored small size is not reused.
    void standaloneDropSmallBufferSize (XmlElement* setup)
    {
        if (setup == nullptr || ! setup->hasAttribute ("audioDeviceBufferSize"))
            return;

        const auto size = setup->getIntAttribute ("audioDeviceBufferSize");

        // Without the attribute the device opens at its default size. Were the floor 256, a stored
        // 128 would be dropped and 256 kept; zero and negative values are left as they are.
        if (size >= 1 && size < StandalonePluginHolder::bufferSizeFloor)
            setup->removeAttribute ("audioDeviceBufferSize");
    }
}

//==============================================================================
StandalonePluginHolder::StandalonePluginHolder (PropertySet* settingsToUse,
                                                bool takeOwnershipOfSettings,
                                                const String& preferredDefaultDeviceName,
                                                const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const Array<PluginInOuts>& channels,
                                                bool shouldAutoOpenMidiDevices)
    : settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels),
      autoOpenMidiDevices (shouldAutoOpenMidiDevices)
{
    // A function object, so that a caller can put another way of warning in its place; this one
    // returns at once without waiting for the user.
    showWarning = [] (const String& title, const String& message)
    {
        AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon, title, message);
    };

    // Stored before init, whose device start posts messages that look the holder up.
    currentStandaloneHolder.store (this);

    // Input starts muted. reloadAudioDeviceState replaces this with the stored choice; with the
    // silent device that step is skipped and the input stays muted.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;

    // Must come first: the channel counts below and in init are read from the processor.
    createPlugin();

    auto inChannels = (channelConfiguration.size() > 0 ? channelConfiguration[0].numIns
                                                       : processor->getMainBusNumInputChannels());

    // A copy, so the caller's set-up need not outlive this constructor. This member hides the
    // global function of the same name, which is why the launch options are read as ::options().
    if (preferredSetupOptions != nullptr)
        options.reset (new AudioDeviceManager::AudioDeviceSetup (*preferredSetupOptions));

    init (inChannels > 0, preferredDefaultDeviceName);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    // No timer tick may arrive while the members below are taken down.
    stopTimer();

    // The device may still be running here; the player has let go of the processor before it is
    // deleted and plays silence until the callbacks are removed.
    deletePlugin();
    shutDownAudioDevices();

    // Clears the pointer only if it still names this holder, so one created meanwhile stays
    // registered. The exchange writes to its first argument on failure, hence the local variable.
    auto* expected = this;
    currentStandaloneHolder.compare_exchange_strong (expected, nullptr);
}

StandalonePluginHolder* StandalonePluginHolder::getInstance()
{
    return currentStandaloneHolder.load();
}

void StandalonePluginHolder::setDeviceTypeFactory (DeviceTypeFactory factory)
{
    // Read when a holder sets up its devices, so it has to be set before that holder is
    // constructed.
    standaloneDeviceTypeFactory() = std::move (factory);
}

void StandalonePluginHolder::setSilentDeviceClock (std::function<double()> nowSeconds,
                                                   std::function<void (int milliseconds)> waitFor)
{
    // Takes effect for silent devices opened afterwards; openSilentDevice reads both functions
    // once.
    standaloneSilentClock() = { std::move (nowSeconds), std::move (waitFor) };
}

void StandalonePluginHolder::init (bool enableAudioInput, const String& preferredDefaultDeviceName)
{
    // The processor joins the player last, after its stored state is in, so no block is played
    // from the default state.
    setupAudioDevices (enableAudioInput, preferredDefaultDeviceName, options.get());
    reloadPluginState();
    startPlaying();

    // Automatic MIDI device opening stays off: the engine keeps its own ports.
    if (autoOpenMidiDevices)
        startTimer (500);
}

//==============================================================================
void StandalonePluginHolder::createPlugin()
{
    // As the framework's standalone client does: the processor reads the process's wrapper type
    // for its buses and the one set for the next processor for the rest.
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;
    // The type is set just for this one construction and put back afterwards, so that a processor
    // created elsewhere does not inherit it.
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Standalone);
    processor.reset (createPluginFilter());
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);

    processor->disableNonMainBuses();
    // Provisional values for a processor that no device drives yet; the player prepares it with
    // the real rate and block size once both are known.
    processor->setRateAndBufferSizeDetails (44100, 512);

    // Sound can circle from the speakers to the input only with channels on both sides. The flag
    // decides whether the mute switch and the window's notice are offered.
    processorHasPotentialFeedbackLoop = (getNumInputChannels() > 0 && getNumOutputChannels() > 0);
}

void StandalonePluginHolder::deletePlugin()
{
    // The player holds a plain pointer to the processor and has to drop it before the deletion.
    stopPlaying();
    processor = nullptr;
}

int StandalonePluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;

    // The first configured channel set outranks the processor's own main bus; getNumOutputChannels
    // follows the same rule.
    return (channelConfiguration.size() > 0 ? channelConfiguration[0].numIns
                                            : processor->getMainBusNumInputChannels());
}

int StandalonePluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;

    return (channelConfiguration.size() > 0 ? channelConfiguration[0].numOuts
                                            : processor->getMainBusNumOutputChannels());
}

//==============================================================================
File StandalonePluginHolder::getLastFile() const
{
    File f;

    if (settings != nullptr)
        f = Service::presetfiles::toFile (settings->getValue ("lastStateFile"));

    // Nothing stored, or nothing that gives a file, leads to the user's documents folder.
    if (f == File())
        f = File::getSpecialLocation (File::userDocumentsDirectory);

    return f;
}

void StandalonePluginHolder::setLastFile (const File& chosen)
{
    if (settings != nullptr)
        settings->setValue ("lastStateFile", chosen.getFullPathName());
}

bool StandalonePluginHolder::saveStateToFile (const File& file)
{
    if (processor == nullptr)
        return false;

    // The whole state is gathered in memory before any file is touched.
    MemoryBlock data;
    processor->getStateInformation (data);

    // Written beside the target, then moved over it: a failed write leaves the old file.
    TemporaryFile temporary (file, TemporaryFile::useHiddenFile);

    // On failure the target has not been touched yet, and the temporary file is removed when its
    // object goes out of scope.
    if (! temporary.getFile().replaceWithData (data.getData(), data.getSize()))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool StandalonePluginHolder::loadStateFromFile (const File& file)
{
    // The size is checked before reading, so an oversized file is turned down without being
    // loaded.
    if (processor == nullptr || ! file.existsAsFile() || file.getSize() > maxStateFileBytes)
        return false;

    MemoryBlock data;

    if (! file.loadFileAsData (data) || data.getSize() == 0)
        return false;

    // The processor returns no verdict, so true means that the bytes were read and handed over,
    // not that it accepted them.
    processor->setStateInformation (data.getData(), (int) data.getSize());
    return true;
}

void StandalonePluginHolder::askUserToSaveState (const String& fileSuffix)
{
    // Kept as a member because launchAsync returns at once and the chooser has to live until the
    // user answers. A suffix ".abc" gives the pattern "*.abc"; an empty one sets no filter.
    stateFileChooser = std::make_unique<FileChooser> ("Save to a file", getLastFile(),
                                                      fileSuffix.isEmpty() ? String() : "*" + fileSuffix);
    const auto flags = FileBrowserComponent::saveMode
                     | FileBrowserComponent::canSelectFiles
                     | FileBrowserComponent::warnAboutOverwriting;

    stateFileChooser->launchAsync (flags, [this] (const FileChooser& chooser)
    {
        // An empty result means the user cancelled; neither the file nor the remembered path
        // changes then.
        if (chooser.getResult() != File())
            saveStateToChosenFile (chooser.getResult());
    });
}

void StandalonePluginHolder::askUserToLoadState (const String& fileSuffix)
{
    // Takes the same member as the save dialog, so opening one replaces a chooser left from the
    // other.
    stateFileChooser = std::make_unique<FileChooser> ("Open a saved file", getLastFile(),
                                                      fileSuffix.isEmpty() ? String() : "*" + fileSuffix);
    const auto flags = FileBrowserComponent::openMode | FileBrowserComponent::canSelectFiles;

    stateFileChooser->launchAsync (flags, [this] (const FileChooser& chooser)
    {
        if (chooser.getResult() != File())
            loadStateFromChosenFile (chooser.getResult());
    });
}

void StandalonePluginHolder::saveStateToChosenFile (const File& chosen)
{
    // Remembered before the attempt, so the next dialog opens at this place even when writing
    // fails.
    setLastFile (chosen);

    if (! saveStateToFile (chosen))
        showWarning ("Error whilst saving", "Couldn't write to the specified file!");
}

void StandalonePluginHolder::loadStateFromChosenFile (const File& chosen)
{
    setLastFile (chosen);

    if (! loadStateFromFile (chosen))
        showWarning ("Error whilst loading", "Couldn't read from the specified file!");
}

//==============================================================================
void StandalonePluginHolder::startPlaying()
{
    // If a device is already running, the player prepares the processor here before it plays the
    // first block. Without a processor the output is silent.
    player.setProcessor (processor.get());
}

void StandalonePluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

void StandalonePluginHolder::showAudioSettingsDialog()
{
    // The settings list the MIDI devices there are now; the engine's own list follows at once
    // instead of at its next poll, which waits a few seconds while MIDI cannot be opened.
    if (auto* selkor = dynamic_cast<SelkorProcessor*> (processor.get()))
        selkor->getEngine().checkMidiDevicesNow();

    // The configured channels are a first guess that the processor's main buses override: a
    // configuration with one input and a stereo input bus offers two.
    int maxNumInputs = 0, maxNumOutputs = 0;

    if (channelConfiguration.size() > 0)
    {
        auto& defaultConfig = channelConfiguration.getReference (0);
        maxNumInputs  = jmax (0, (int) defaultConfig.numIns);
        maxNumOutputs = jmax (0, (int) defaultConfig.numOuts);
    }

    if (processor != nullptr)
    {
        if (auto* bus = processor->getBus (true, 0))
            maxNumInputs = jmax (0, bus->getDefaultLayout().size());

        if (auto* bus = processor->getBus (false, 0))
            maxNumOutputs = jmax (0, bus->getDefaultLayout().size());
    }

    // True means the settings were shown inside the editor, so no separate dialog is opened.
    if (showAudioSettingsInEditor (deviceManager, maxNumInputs, maxNumOutputs))
        return;

    auto content = std::make_unique<SettingsComponent> (*this, deviceManager, maxNumInputs, maxNumOutputs);
    // The width of 500 stays; setToRecommendedSize then replaces the height with what the device
    // selector needs.
    content->setSize (500, 550);
    content->setToRecommendedSize();

    DialogWindow::LaunchOptions o;
    // The launch options take ownership here, and the background colour below is read through
    // them, so this has to come first.
    o.content.setOwned (content.release());
    o.dialogTitle                   = "Audio/MIDI Settings";
    o.dialogBackgroundColour        = o.content->getLookAndFeel().findColour (ResizableWindow::backgroundColourId);
    o.escapeKeyTriggersCloseButton  = true;
    o.useNativeTitleBar             = true;
    o.resizable                     = false;
    o.launchAsync();
}

//==============================================================================
void StandalonePluginHolder::saveAudioDeviceState()
{
    // A run on the silent device stores nothing, so the user's real set-up and mute choice survive
    // it.
    if (settings == nullptr || ::options().noAudio)
        return;

    // The device manager returns null while no set-up was chosen explicitly. The key is then
    // removed, and the next start takes the default device.
    if (auto xml = deviceManager.createStateXml())
    {
        standaloneDropSmallBufferSize (standaloneDeviceSetupElement (xml.get()));

        if (! audioOverride)
            settings->setValue ("audioSetup", xml.get());
    }
    else if (! audioOverride)
    {
        settings->removeValue ("audioSetup");
    }

    // The forced rate and block size are never stored: the setup found at start goes back.
    if (audioOverride)
    {
        // The flag tells a key that was absent from one that was there, so that a missing key is
        // missing again afterwards.
        if (hadAudioSetup)
            settings->setValue ("audioSetup", savedAudioSetup);
        else
            settings->removeValue ("audioSetup");
    }

    // Stored with forced audio too, since the mute choice is the user's own and not part of the
    // override.
    settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
}

void StandalonePluginHolder::reloadAudioDeviceState (bool enableAudioInput,
                                                     const String& preferredDefaultDeviceName,
                                                     const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    const auto& launch = ::options();
    const auto rate = launch.audioSampleRate;
    const auto block = launch.audioBlockSize;

    // Taken before the device is opened; saveAudioDeviceState writes exactly this text back at the
    // end.
    if (audioOverride && settings != nullptr)
    {
        hadAudioSetup = settings->containsKey ("audioSetup");
        savedAudioSetup = settings->getValue ("audioSetup");
    }

    std::unique_ptr<XmlElement> savedState;

    if (settings != nullptr)
    {
        // The settings are the user's to edit: the framework's parser sees only what the
        // bounded reader lets through.
        String refusal;
        savedState = selkor::boundedxml::parse (settings->getValue ("audioSetup"), {}, &refusal);

        if (refusal.isNotEmpty())
            Logger::writeToLog ("[audio] the saved audio set-up was not read (" + refusal + "); the default device is used");

        // Without a stored choice the input is muted.
        shouldMuteInput.setValue (settings->getBoolValue ("shouldMuteInput", true));
    }

    auto* setupElement = standaloneDeviceSetupElement (savedState.get());
    // Changes the parsed copy only; the stored text stays until the next save.
    standaloneDropSmallBufferSize (setupElement);

    // The holder opens no MIDI device: the engine keeps its own ports.
    if (setupElement != nullptr)
    {
        setupElement->deleteAllChildElementsWithTagName ("MIDIINPUT");
        setupElement->removeAttribute ("defaultMidiOutput");
        setupElement->removeAttribute ("defaultMidiOutputDevice");
    }

    auto inputChannels  = getNumInputChannels();
    auto outputChannels = getNumOutputChannels();

    // A MIDI effect still needs audio callbacks to run.
    if (inputChannels == 0 && outputChannels == 0 && processor->isMidiEffect())
        outputChannels = 1;

    // Declared outside the block below because preferredSetupOptions may point to it until
    // initialise has run.
    AudioDeviceManager::AudioDeviceSetup forcedSetup;

    if (audioOverride)
    {
        // The values go into both forms because initialise reads the stored element when there is
        // one and the preferred set-up otherwise.
        if (setupElement != nullptr)
        {
            setupElement->setAttribute ("audioDeviceRate", rate);
            setupElement->setAttribute ("audioDeviceBufferSize", block);
        }

        if (preferredSetupOptions != nullptr)
            forcedSetup = *preferredSetupOptions;

        forcedSetup.sampleRate = rate;
        forcedSetup.bufferSize = block;
        preferredSetupOptions = &forcedSetup;
    }

    // The fourth argument lets the manager fall back to a default device when the stored one
    // cannot be opened.
    deviceManager.initialise (enableAudioInput ? inputChannels : 0,
                              outputChannels,
                              setupElement,
                              true,
                              preferredDefaultDeviceName,
                              preferredSetupOptions);

    if (! audioOverride)
        return;

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        // A device may settle on other values than those asked for. The rate may differ by half a
        // hertz, so 44099.8 passes for 44100; the block size must match exactly.
        if (std::abs (device->getCurrentSampleRate() - rate) > 0.5 || device->getCurrentBufferSizeSamples() != block)
        {
            // Starts from the set-up in use, so the device and its channels stay and just the two
            // forced values change.
            auto setup = deviceManager.getAudioDeviceSetup();
            setup.sampleRate = rate;
            setup.bufferSize = block;
            const auto error = deviceManager.setAudioDeviceSetup (setup, true);

            if (error.isNotEmpty())
                Logger::writeToLog ("[audio] --audio " + String (rate) + "/" + String (block) + " not applied: " + error);
        }
    }
}

void StandalonePluginHolder::openSilentDevice()
{
    const auto& launch = ::options();
    auto type = std::make_unique<SelkorNullAudioDeviceType>();
    // Must come before initialise, which creates the device.
    type->setClockForNewDevices (standaloneSilentClock().nowSeconds, standaloneSilentClock().waitFor);

    // The only type this manager has, so initialise makes it current and opens it once; the
    // system's types are never created and no sound card is touched.
    deviceManager.addAudioDeviceType (std::move (type));

    AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = SelkorNullAudioDevice::silentDeviceName;
    setup.inputDeviceName = {};
    // Without forced values the silent clock runs at 48000 Hz in blocks of 512.
    setup.sampleRate = audioOverride ? launch.audioSampleRate : 48000.0;
    setup.bufferSize = audioOverride ? launch.audioBlockSize : 512;
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = true;

    // No inputs, two outputs, no stored set-up and no fall-back to another device: if this one
    // fails, the program runs without a device.
    const auto error = deviceManager.initialise (0, 2, nullptr, false, SelkorNullAudioDevice::silentDeviceName, &setup);

    if (error.isNotEmpty())
        Logger::writeToLog ("[audio] --no-audio: the null device did not open: " + error);
}

void StandalonePluginHolder::setupAudioDevices (bool enableAudioInput,
                                                const String& preferredDefaultDeviceName,
                                                const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    const auto& launch = ::options();
    // Both values are needed: a rate of 48000 with a block size of 0 forces nothing.
    audioOverride = launch.audioSampleRate >= 1 && launch.audioBlockSize >= 1;

    // Registered before a device is opened, so its start already reaches the enforcer. The empty
    // identifier below stands for every enabled MIDI input.
    deviceManager.addAudioCallback (&maxSizeEnforcer);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    if (launch.noAudio)
    {
        openSilentDevice();
        return;
    }

    // Added before the device manager is initialised: it creates the system's types just when it
    // has none, so this type takes their place. If the factory is empty or returns null, the
    // system's types are used.
    if (auto& factory = standaloneDeviceTypeFactory())
        if (auto type = factory())
            deviceManager.addAudioDeviceType (std::move (type));

    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName, preferredSetupOptions);
}

bool StandalonePluginHolder::closeAudioDevice()
{
    deviceManager.closeAudioDevice();
    // True when no callback was inside the holder once the device had been closed; false tells the
    // caller that one is still under way.
    return ! audioCallbackRunning.load();
}

void StandalonePluginHolder::shutDownAudioDevices()
{
    // The set-up is saved while everything is still connected. After the removals below the device
    // manager no longer calls the enforcer or the player, and their memory may go.
    saveAudioDeviceState();

    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&maxSizeEnforcer);
}

//==============================================================================
void StandalonePluginHolder::savePluginState()
{
    if (settings != nullptr && processor != nullptr)
    {
        MemoryBlock data;
        processor->getStateInformation (data);
        // The settings hold text, so the binary state is stored as base64; reloadPluginState
        // reverses this.
        settings->setValue ("filterState", data.toBase64Encoding());
    }
}

void StandalonePluginHolder::reloadPluginState()
{
    if (settings != nullptr && processor != nullptr)
    {
        MemoryBlock data;

        // Text that does not decode, or decodes to nothing, leaves the processor in the state it
        // was created with.
        if (data.fromBase64Encoding (settings->getValue ("filterState")) && data.getSize() > 0)
            processor->setStateInformation (data.getData(), (int) data.getSize());
    }
}

//==============================================================================
void StandalonePluginHolder::enforceBufferFloor()
{
    auto* device = deviceManager.getCurrentAudioDevice();

    // No device or a large enough buffer ends the matter. Clearing the memory lets a later drop
    // below the floor be raised again.
    if (device == nullptr || device->getCurrentBufferSizeSamples() >= bufferSizeFloor)
    {
        lastRaisedBufferSize = 0;
        return;
    }

    int raised = 0;

    // Picks the smallest offered size that reaches the floor, whatever the order of the list. With
    // a floor of 256, the sizes 1024, 128 and 512 would give 512.
    for (auto size : device->getAvailableBufferSizes())
        if (size >= bufferSizeFloor && (raised == 0 || size < raised))
            raised = size;

    // Either the device offers nothing large enough or this size was already asked for in vain.
    if (raised == 0 || raised == lastRaisedBufferSize)
        return;

    // Noted before the request, because the reopened device posts this check again. A device that
    // ignores the size would otherwise be reopened without end.
    lastRaisedBufferSize = raised;

    auto setup = deviceManager.getAudioDeviceSetup();
    const auto previous = setup.bufferSize;
    setup.bufferSize = raised;
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);

    Logger::writeToLog ("[audio] buffer size " + String (previous) + " is below the " + String (bufferSizeFloor)
                        + "-sample floor; raised to " + String (raised)
                        + (error.isNotEmpty() ? " (failed: " + error + ")" : String()));
}

void StandalonePluginHolder::handleDeviceStartFailure (const String& deviceName)
{
    const auto shownName = deviceName.isNotEmpty() ? deviceName : String ("The audio device");

    // The state counts the attempts: 0 before any failure, 1 after the restart, 2 after the change
    // of device or the report. A start with a valid rate sets it back to 0.
    if (startWatchState == 0)
    {
        startWatchState = 1;
        Logger::writeToLog ("[audio] " + (deviceName.isNotEmpty() ? deviceName : String ("the audio device"))
                            + " started at 0 Hz; restarting it once");
        // If the restart fails as well, that start posts a new message and this method goes on
        // from state 1.
        deviceManager.closeAudioDevice();
        deviceManager.restartLastAudioDevice();
        return;
    }

    if (startWatchState != 1)
        return;

    // Set before another device is tried, so a failure of that one ends above instead of starting
    // a new round.
    startWatchState = 2;

    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
    {
        const auto names = type->getDeviceNames (false);
        // With no devices the index is out of range and StringArray gives an empty name, which the
        // test below turns away.
        const auto defaultName = names[type->getDefaultDeviceIndex (false)];

        if (defaultName.isNotEmpty() && defaultName != deviceName)
        {
            // Keeps the rest of the set-up but drops the input and leaves the rate open, since 0
            // lets the new device choose one.
            auto setup = deviceManager.getAudioDeviceSetup();
            setup.outputDeviceName = defaultName;
            setup.inputDeviceName = {};
            setup.sampleRate = 0;
            const auto error = deviceManager.setAudioDeviceSetup (setup, true);

            reportAudioProblem ("Audio switched to " + defaultName,
                                shownName + " stopped reporting a sample rate"
                                    + (error.isNotEmpty() ? " (" + error + ")" : String()));
            return;
        }
    }

    reportAudioProblem ("No working audio device",
                        shownName + " stopped reporting a sample rate; pick one in the audio settings");
}

//==============================================================================
void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                               int numInputChannels,
                                                               float* const* outputChannelData,
                                                               int numOutputChannels,
                                                               int numSamples,
                                                               const AudioIODeviceCallbackContext& context)
{
    // Raised before anything else and lowered by the guard on each way out, so closeAudioDevice
    // can tell whether a block is still being worked on.
    audioCallbackRunning.store (true);
    const ScopeGuard leavingTheCallback { [this] { audioCallbackRunning.store (false); } };

    // A device that started without a rate never had the player prepared for it. Its buffers may
    // hold old data, so they are cleared; single channel pointers may be null.
    if (! deviceRunning.load())
    {
        for (int channel = 0; channel < numOutputChannels; ++channel)
            if (outputChannelData[channel] != nullptr)
                FloatVectorOperations::clear (outputChannelData[channel], numSamples);

        return;
    }

    // The player gets silent channels in place of the device's. The buffer was sized at device
    // start, so the block must not be longer than the device's size, which the enforcer's cutting
    // ensures.
    if (muteInput)
    {
        emptyBuffer.clear();
        inputChannelData = emptyBuffer.getArrayOfReadPointers();
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels,
                                             outputChannelData, numOutputChannels, numSamples, context);
}

void StandalonePluginHolder::audioDeviceAboutToStart (AudioIODevice* device)
{
    // Runs where the device starts (the message thread for the system's devices and the silent
    // one); what follows on the message thread finds the holder through the current-holder
    // pointer, so a holder deleted meanwhile is never touched.
    const auto name = device != nullptr ? device->getName() : String();
    // Everything the messages need is copied here, so they do not touch the device, which may be
    // gone when they run.
    const auto rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const auto block = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    const auto silent = name == SelkorNullAudioDevice::silentDeviceName;

    MessageManager::callAsync ([name, rate, block, silent]
    {
        const auto rateText = String ((int64) std::llround (rate));

        if (silent)
            Logger::writeToLog ("[audio] no audio device opened (--no-audio): a silent clock at " + rateText
                                + " Hz, " + String (block) + " samples");
        else
            Logger::writeToLog ("[audio] device start: " + (name.isNotEmpty() ? name : String ("(none)")) + ", "
                                + rateText + " Hz, " + String (block) + " samples");
    });

    // The buffer is sized and the player prepared before deviceRunning becomes true, since the
    // callback uses both as soon as it sees the flag.
    if (device != nullptr && rate > 0.0)
    {
        emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(), block);
        emptyBuffer.clear();

        player.audioDeviceAboutToStart (device);
        player.setMidiOutput (nullptr);
        deviceRunning.store (true);

        MessageManager::callAsync ([]
        {
            if (auto* holder = getInstance())
                holder->startWatchState = 0;
        });

        // Posted and not called here: raising the size reopens the device, which has to wait until
        // this start is over.
        if (block < bufferSizeFloor)
            MessageManager::callAsync ([]
            {
                if (auto* holder = getInstance())
                    holder->enforceBufferFloor();
            });

        return;
    }

    // Neither the player nor the buffer is prepared for such a device; the callback plays silence
    // until a later start succeeds.
    deviceRunning.store (false);

    MessageManager::callAsync ([name]
    {
        if (auto* holder = getInstance())
            holder->handleDeviceStartFailure (name);
    });
}

void StandalonePluginHolder::audioDeviceStopped()
{
    // The exchange passes the stop on just once, and only for a start the player was told about.
    if (deviceRunning.exchange (false))
    {
        player.setMidiOutput (nullptr);
        player.audioDeviceStopped();
    }

    emptyBuffer.setSize (0, 0);
}

//==============================================================================
void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (AudioIODevice* device)
{
    if (device != nullptr)
    {
        // The arrays get their size here so that the audio callback need not allocate.
        maximumSize = device->getCurrentBufferSizeSamples();
        storedInputChannels.resize ((size_t) device->getActiveInputChannels().countNumberOfSetBits());
        storedOutputChannels.resize ((size_t) device->getActiveOutputChannels().countNumberOfSetBits());
    }

    inner.audioDeviceAboutToStart (device);
}

void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                                        int numInputChannels,
                                                                                        float* const* outputChannelData,
                                                                                        int numOutputChannels,
                                                                                        int numSamples,
                                                                                        const AudioIODeviceCallbackContext& context)
{
    jassertquiet ((int) storedInputChannels.size() == numInputChannels);
    jassertquiet ((int) storedOutputChannels.size() == numOutputChannels);

    // Without a known block size there is nothing to cut by, and a length of 0 would keep the loop
    // below from advancing.
    if (maximumSize <= 0)
    {
        inner.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                numOutputChannels, numSamples, context);
        return;
    }

    // The smaller count keeps the loops inside both the device's arrays and the stored ones if the
    // two disagree.
    const auto inputs = jmin ((int) storedInputChannels.size(), numInputChannels);
    const auto outputs = jmin ((int) storedOutputChannels.size(), numOutputChannels);

    for (int position = 0; position < numSamples;)
    {
        // With a maximum of 512, a block of 1200 samples becomes 512, 512 and 176, starting at 0,
        // 512 and 1024.
        const auto blockLength = jmin (maximumSize, numSamples - position);

        // The pointers are moved on to the current part; no samples are copied.
        for (int i = 0; i < inputs; ++i)
            storedInputChannels[(size_t) i] = inputChannelData[i] + position;

        for (int i = 0; i < outputs; ++i)
            storedOutputChannels[(size_t) i] = outputChannelData[i] + position;

        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(), inputs,
                                                storedOutputChannels.data(), outputs, blockLength, context);
        position += blockLength;
    }
}

void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

//==============================================================================
StandalonePluginHolder::SettingsComponent::SettingsComponent (StandalonePluginHolder& pluginHolder,
                                                              AudioDeviceManager& deviceManagerToUse,
                                                              int maxAudioInputChannels,
                                                              int maxAudioOutputChannels)
    : owner (pluginHolder),
      deviceSelector (deviceManagerToUse, 0, maxAudioInputChannels, 0, maxAudioOutputChannels,
                      false, false, true, false),
      shouldMuteLabel ("Feedback Loop:", "Feedback Loop:"),
      shouldMuteButton ("Mute audio input")
{
    setOpaque (true);

    shouldMuteButton.setClickingTogglesState (true);
    // The button and the holder share one value, so a click mutes at the source and the window's
    // notice follows.
    shouldMuteButton.getToggleStateValue().referTo (owner.shouldMuteInput);

    addAndMakeVisible (deviceSelector);

    // Without a possible loop the switch stays hidden, and resized and setToRecommendedSize
    // reserve no room for it.
    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        addAndMakeVisible (shouldMuteButton);
        addAndMakeVisible (shouldMuteLabel);
        shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
    }
}

void StandalonePluginHolder::SettingsComponent::paint (Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (ResizableWindow::backgroundColourId));
}

void StandalonePluginHolder::SettingsComponent::resized()
{
    // Placing the selector triggers childBoundsChanged, which would resize this component again
    // from inside its own layout.
    const ScopedValueSetter<bool> scope (isResizing, true);

    auto r = getLocalBounds();

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        const auto itemHeight = deviceSelector.getItemHeight();
        auto extra = r.removeFromTop (itemHeight);
        const auto separatorHeight = (itemHeight >> 1);

        // With an item height of 24 the switch sits 12 pixels down and ends at 36, where the
        // selector begins; at a width of 500 it starts at 175 and is 300 wide.
        shouldMuteButton.setBounds (Rectangle<int> (extra.proportionOfWidth (0.35f), separatorHeight,
                                                    extra.proportionOfWidth (0.60f), itemHeight));
        r.removeFromTop (separatorHeight);
    }

    deviceSelector.setBounds (r);
}

void StandalonePluginHolder::SettingsComponent::childBoundsChanged (Component* childComp)
{
    // The selector changes its own height when another device shows other rows; the dialog then
    // grows or shrinks with it.
    if (! isResizing && childComp == &deviceSelector)
        setToRecommendedSize();
}

void StandalonePluginHolder::SettingsComponent::setToRecommendedSize()
{
    auto extraHeight = 0;

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        const auto itemHeight = deviceSelector.getItemHeight();
        // Has to match the room taken in resized: an item height of 24 adds 36, so a selector 400
        // high needs 436.
        extraHeight = itemHeight + (itemHeight >> 1);
    }

    setSize (getWidth(), deviceSelector.getHeight() + extraHeight);
}

} // namespace juce
