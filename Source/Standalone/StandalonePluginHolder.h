#pragma once

#include "Selkor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{

/** Owns the standalone program's processor, its audio device manager and player, and keeps the
    plug-in state and the audio setup in the application's settings file.

    It opens no MIDI device (the engine keeps its own ports), runs on the silent device with
    "--no-audio", honours "--audio <rate>/<block>" without storing it, restarts a device that
    starts at 0 Hz and raises a block size below 256 samples. Exactly one holder exists at a
    time; getInstance names it. Message thread, except the audio callbacks, which run on the
    device's thread and post nothing. */
class StandalonePluginHolder : private AudioIODeviceCallback,
                               private Timer,
                               private Value::Listener
{
public:
    struct PluginInOuts { short numIns, numOuts; };

    StandalonePluginHolder (PropertySet* settingsToUse,
                            bool takeOwnershipOfSettings = true,
                            const String& preferredDefaultDeviceName = String(),
                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                            const Array<PluginInOuts>& channels = Array<PluginInOuts>(),
                            bool shouldAutoOpenMidiDevices = false);

    ~StandalonePluginHolder() override;

    virtual void createPlugin();
    virtual void deletePlugin();

    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    Value& getMuteInputValue()                         { return shouldMuteInput; }
    bool getProcessorHasPotentialFeedbackLoop() const  { return processorHasPotentialFeedbackLoop; }

    File getLastFile() const;
    void setLastFile (const File& chosen);

    /** File choosers that save or load the processor's state; a failure shows an alert. */
    void askUserToSaveState (const String& fileSuffix = String());
    void askUserToLoadState (const String& fileSuffix = String());

    /** Writes the processor's state beside the file first, then replaces it: a failed write leaves
        the old file. True when the file holds the new state. */
    bool saveStateToFile (const File& file);

    /** Reads a state file of at most maxStateFileBytes and hands it to the processor; false (the
        state unchanged) when it cannot be read. */
    bool loadStateFromFile (const File& file);

    static constexpr int64 maxStateFileBytes = 64 * 1024 * 1024;

    /** What the file choosers do with a chosen file: remember it as "lastStateFile", save or
        load, and on failure show the alert "Error whilst saving" or "Error whilst loading". */
    void saveStateToChosenFile (const File& chosen);
    void loadStateFromChosenFile (const File& chosen);

    /** Shows a warning alert; tests replace it to read what it would show. */
    std::function<void (const String& title, const String& message)> showWarning;

    void startPlaying();
    void stopPlaying();

    /** In the editor when one is open (showAudioSettingsInEditor), else the framework's dialog. */
    void showAudioSettingsDialog();

    /** Shows the audio settings inside the open editor; false when that is not done (the holder
        then opens its own dialog). */
    bool showAudioSettingsInEditor (AudioDeviceManager& manager, int maxInputChannels, int maxOutputChannels);

    /** A toast of kind 2 on the engine plus the line "[audio] " + title + ": " + message. */
    void reportAudioProblem (const String& title, const String& message);

    void saveAudioDeviceState();
    void reloadAudioDeviceState (bool enableAudioInput, const String& preferredDefaultDeviceName,
                                 const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);

    void savePluginState();
    void reloadPluginState();

    /** Raises a running device below 256 samples to the smallest offered size of 256 or more. */
    void enforceBufferFloor();

    /** A device that started at 0 Hz or did not start: restarted once, then the type's default
        output device, then the user is told; a third failure does nothing. */
    void handleDeviceStartFailure (const String& deviceName);

    static StandalonePluginHolder* getInstance();

    /** The device types a holder offers in place of the system's (tests use fakes); empty gives
        the system's types. Set before a holder is built; without "--no-audio" only. */
    using DeviceTypeFactory = std::function<std::unique_ptr<AudioIODeviceType>()>;
    static void setDeviceTypeFactory (DeviceTypeFactory factory);

    /** The clock and wait that silent devices opened from now on run by (tests run them faster
        than real time); empty functions give the steady clock. */
    static void setSilentDeviceClock (std::function<double()> nowSeconds,
                                      std::function<void (int milliseconds)> waitFor);

    /** Closes the audio device. False when the audio thread is still inside the holder's
        callback afterwards: a device whose bounded stop gave up on a hung block. The processor
        and the player are then still in use, and the holder must not be deleted (its teardown
        would wait for that block); the program ends without deleting it. */
    bool closeAudioDevice();

    /** Whether the audio thread is inside the holder's callback now. Any thread. */
    bool isAudioCallbackRunning() const noexcept { return audioCallbackRunning.load(); }

    int getStartWatchState() const noexcept     { return startWatchState; }
    bool isDeviceRunning() const noexcept       { return deviceRunning.load(); }

    static constexpr int bufferSizeFloor = 256;

    OptionalScopedPointer<PropertySet> settings;
    std::unique_ptr<AudioProcessor> processor;
    AudioDeviceManager deviceManager;
    AudioProcessorPlayer player;
    Array<PluginInOuts> channelConfiguration;

    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true };
    Value shouldMuteInput;
    AudioBuffer<float> emptyBuffer;
    bool autoOpenMidiDevices;
    int lastRaisedBufferSize = 0;

    std::unique_ptr<AudioDeviceManager::AudioDeviceSetup> options;
    std::unique_ptr<FileChooser> stateFileChooser;

    class SettingsComponent;

private:
    /** Splits device blocks larger than the size the device reported at its start. */
    class CallbackMaxSizeEnforcer : public AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (AudioIODeviceCallback& callbackIn) : inner (callbackIn) {}

        void audioDeviceAboutToStart (AudioIODevice* device) override;
        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples, const AudioIODeviceCallbackContext& context) override;
        void audioDeviceStopped() override;

    private:
        AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> storedInputChannels;
        std::vector<float*> storedOutputChannels;
    };

    void init (bool enableAudioInput, const String& preferredDefaultDeviceName);
    void setupAudioDevices (bool enableAudioInput, const String& preferredDefaultDeviceName,
                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void openSilentDevice();
    void shutDownAudioDevices();

    void valueChanged (Value& value) override  { muteInput = (bool) value.getValue(); }
    void timerCallback() override              { enforceBufferFloor(); }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (AudioIODevice* device) override;
    void audioDeviceStopped() override;

    std::atomic<bool> deviceRunning { false };
    std::atomic<bool> audioCallbackRunning { false };
    int startWatchState = 0;       // 0 no trouble, 1 restarted once, 2 given up
    bool audioOverride = false;    // "--audio" gave both numbers
    bool hadAudioSetup = false;    // the settings held "audioSetup" when the override began
    String savedAudioSetup;

    CallbackMaxSizeEnforcer maxSizeEnforcer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};

/** The device selector of the audio settings dialog, with the feedback-loop toggle when the
    processor has one. No MIDI input or output choices: the engine keeps its own ports. */
class StandalonePluginHolder::SettingsComponent : public Component
{
public:
    SettingsComponent (StandalonePluginHolder& pluginHolder, AudioDeviceManager& deviceManagerToUse,
                       int maxAudioInputChannels, int maxAudioOutputChannels);

    void paint (Graphics& g) override;
    void resized() override;
    void childBoundsChanged (Component* childComp) override;
    void setToRecommendedSize();

private:
    StandalonePluginHolder& owner;
    AudioDeviceSelectorComponent deviceSelector;
    Label shouldMuteLabel;
    ToggleButton shouldMuteButton;
    bool isResizing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};

} // namespace juce
