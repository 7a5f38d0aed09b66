#include "SelkorEngine.h"
#include "Engine/Core/BuildIdentity.h"
#include "Engine/Core/EngineUtilities.h"
#include "Utility/MessageThreadId.h"
#include "SelkorProcessor.h"
#include "Service/Presets/PresetManager.h"
#include "Service/Styles/StyleLoader.h"

#include <cmath>

namespace
{
    using EngineMidiDeviceLister = std::function<juce::StringArray()>;

    /** The MIDI devices as the device watcher compares them: the system's device keys, or what
        a configured lister gives. */
    juce::StringArray engineMidiDeviceKeys (const EngineMidiDeviceLister& lister)
    {
        return lister ? lister() : MidiDeviceListConnection::systemDeviceKeys();
    }

    /** The device names of such a listing, each once; a configured lister gives names, which
        serve as their own keys. */
    juce::StringArray engineMidiDeviceNamesOf (const EngineMidiDeviceLister& lister, const juce::StringArray& keys)
    {
        auto names = lister ? keys : MidiDeviceListConnection::deviceNamesOf (keys);
        names.removeDuplicates (false);
        return names;
    }

    /** Texts that live as long as the process, so ModulationTarget records can point at them. */
    std::vector<juce::String> makeIdTable (const std::function<void (std::vector<juce::String>&)>& fill)
    {
        std::vector<juce::String> ids;
        fill (ids);
        return ids;
    }

    /** "RHYTHM:L1:TRIGGER:ITERATIONS" ... "RHYTHM:L21:HUMANIZE:ROTATION": voice outermost, family
        innermost. */
    const std::vector<juce::String>& rhythmVoiceLaneIds()
    {
        static const auto ids = makeIdTable ([] (std::vector<juce::String>& out)
        {
            for (int voice = 1; voice <= SelkorEngine::numRhythmVoices; ++voice)
                for (auto* row : { "TRIGGER", "ACCENT", "RATCHET", "HUMANIZE" })
                    for (const auto& family : ParameterDefaults::laneFamilies)
                        out.push_back ("RHYTHM:L" + juce::String (voice) + ":" + row + ":" + family.idSuffix);
        });

        return ids;
    }

    /** The seven modulatable settings of each of the 43 lanes, in the order of a lane's settings
        record: "MUTE:ITERATIONS" ... "AUTOMAT32:BASELINE". */
    const std::vector<juce::String>& laneSettingIds()
    {
        static const auto ids = makeIdTable ([] (std::vector<juce::String>& out)
        {
            for (auto* prefix : LaneDefinitions::prefixes())
                for (auto* family : { "ITERATIONS", "REPEATS", "IMPACT", "THRESHOLD", "PULSES", "ROTATION", "BASELINE" })
                    out.push_back (juce::String (prefix) + ":" + family);
        });

        return ids;
    }

    /** "CHORD:BRIGHT:ITERATIONS" ... "CHORD:RETRIG:ROTATION". */
    const std::vector<juce::String>& chordLaneIds()
    {
        static const auto ids = makeIdTable ([] (std::vector<juce::String>& out)
        {
            for (auto* lane : { "BRIGHT", "ADD7", "DROP5", "INVERT", "OCTAVE", "RETRIG" })
                for (auto* family : { "ITERATIONS", "REPEATS", "IMPACT", "THRESHOLD", "ROTATION" })
                    out.push_back (juce::String ("CHORD:") + lane + ":" + family);
        });

        return ids;
    }

    constexpr std::array<const char*, SelkorEngine::numPartTargets> partTargetIds {
        "NOTE:LENGTH", "NOTE:VELOCITY", "PATTERN:ZOOM", "RHYTHM:SWING", "CHORD:LENGTH", "CHORD:VELOCITY"
    };
}

//==============================================================================
SelkorEngine::SelkorEngine (SelkorProcessor& owner)
    : processor (owner),
      // Only the undo manager's address is taken here; it is built further down and nothing
      // uses it before then (the first parameter values reach the tree without undo).
      parameters (owner, &undoManager, selkor::stateType, makeParameterLayout()),
      variants (*this),
      lanes (*this),
      melodicSequencer (*this),
      rhythmSequencer (*this),
      chordSequencer (*this),
      automationLanes (*this)
{
    messageThread.variantViews = { &variants, &variants.pendingIndex, &variants.currentIndex, &variants.slotSizes,
                     &variants.lastRequestedIndex, &variants.futureIndex, &variants.switchNow };

    configuration.melodicStepAspects = { "key", "octave", "mute", "accent", "slide", "micro" };
    configuration.thresholdIds = { "PATTERN:THRESHOLD", "MUTE:THRESHOLD", "DEVICE:THRESHOLD", "ACCENT:THRESHOLD",
                     "SLIDE:THRESHOLD", "LENGTH:THRESHOLD", "OCTAVE:THRESHOLD", "ENTROPY:THRESHOLD",
                     {}, {}, {}, {}, {}, {}, {}, {} };
    configuration.scaleTable = selkor::scaleSnapTable;
    crossThread.chordScale.row.store (packScaleRow (configuration.scaleTable[(size_t) selkor::numScales - 1]));
    crossThread.chordScale.backup.store (crossThread.chordScale.row.load());

    for (auto& channel : crossThread.stepChannels)
        channel.store (-1);

    undoManager.setMaxNumberOfStoredUnits (400000, 200);

    // The first engine built on the message thread records it for the audio and MIDI threads,
    // which must not ask JUCE (it takes a lock to answer).
    selkor::recordMessageThread();

    // The id lists that the state listener reads on whichever thread writes the tree are built
    // here, where building them may allocate, before any such thread can come first.
    selkor::bondSharedParameterIds();
    selkor::instanceOnlyParameterIds();

    // Posted calls take the weak reference from any thread; its shared holder is made here, once,
    // because making it is not thread-safe.
    juce::WeakReference<SelkorEngine> { this };
    undoManager.contextProvider = [this] { return currentVariantLabel(); };
    undoManager.knobGestureCount = &messageThread.knobGestureCount;

    for (auto& position : audioThread.rhythmVoicePlayPositions)
        position.store (-1);

    indexDeclarations();
    resolvePartTargets();

    configuration.modulationSlotCount = (std::int64_t) configuration.modulationSlotIndex.size();
    configuration.modulationSlots = std::make_unique<std::atomic<std::uint32_t>[]> ((size_t) configuration.modulationSlotCount);
    allocateSnapshotPool();

    // Reserved again when prepared; here too, so that no block ever finds it without room.
    audioThread.blockOutput.reserve (maxBlockEvents);

    messageThread.snapshotTimer.startTimerHz (60);

    configureSettings ({});
    loadClockOutPorts();
    // One listing serves both: opening the MIDI system is slow, and without a sequencer each
    // attempt has the ALSA library complain.
    auto listedDevices = engineMidiDeviceKeys (configuration.midiDeviceLister);
    messageThread.knownMidiDevices = engineMidiDeviceNamesOf (configuration.midiDeviceLister, listedDevices);
    messageThread.midiDeviceListConnection = MidiDeviceListConnection::make ([this] { onMidiDeviceListChanged(); }, [this]
    {
        return engineMidiDeviceKeys (configuration.midiDeviceLister);
    }, std::move (listedDevices));
    resetInputTables();

    // Every root write below is reported to the engine like any later change.
    parameters.state.addListener (this);
    processor.addListener (&messageThread.knobGestureListener);

    lanes.fillParameterIds();
    buildModulationTargets();

    auto root = parameters.state;
    root.setProperty (selkor::ids::presetName, juce::String(), nullptr);
    root.setProperty (selkor::ids::version, selkor::versionString, nullptr);
    root.setProperty (selkor::ids::schemaVersion, selkor::stateSchemaVersion, nullptr);

    presetManager = std::make_unique<PresetManager> (*this, PresetManager::presets);
    patternManager = std::make_unique<PresetManager> (*this, PresetManager::patterns);
    loadStyleLibrary();

    reconcileChordStyleChoice();
    reconcileRhythmStyleChoice();
    reconcileMelodicStyleChoice();
    resetPlaybackPosition();
    connectValues();

    root.setProperty (selkor::ids::virgin, 1, nullptr);
    selkor::buildTimestamp();

    crossThread.parameterChangedFlagCount = (std::int32_t) configuration.declarations.size();
    crossThread.parameterChangedFlags = std::make_unique<std::atomic<bool>[]> ((size_t) crossThread.parameterChangedFlagCount);

    for (size_t position = 0; position < configuration.declarations.size(); ++position)
        configuration.declarationIndex.emplace (configuration.declarations[position].id, (std::int32_t) position);

    indexHostParameters();

    registerParameterListeners();
    readSharedSettings();

    if (! isStandalone())
        syncRhythmVoices();

    {
        const juce::ScopedValueSetter<bool> seeding (messageThread.applying, true);
        ensureParameters (root, false, true, false, true);
    }

    if (! root.hasProperty (selkor::ids::schemaVersion))
        root.setProperty (selkor::ids::schemaVersion, selkor::stateSchemaVersion, nullptr);

    // A new instance shows its whole state from the start: the style origins its own writes
    // armed are recorded now (the refresh still posted finds nothing left to write).
    recordStyleOrigins (nullptr);
}

SelkorEngine::~SelkorEngine()
{
    // Cut every path into the engine before any member goes: the tick, the host's gesture
    // calls, device notifications, the ports, parameter and state callbacks, posted calls
    // (they hold weak references) and the coalescers.
    messageThread.snapshotTimer.stopTimer();
    processor.removeListener (&messageThread.knobGestureListener);
    messageThread.midiDeviceListConnection.reset();

    for (auto& name : configuration.ownPortNames)
        name.clear();

    midiInputState.clockInputPort.reset();

    for (auto& port : midiInputState.controlInputPorts)
        port.reset();

    for (auto& port : configuration.controlOutputPorts)
        port.reset();

    for (const auto& spec : configuration.declarations)
        parameters.removeParameterListener (spec.id, this);

    parameters.state.removeListener (this);

    masterReference.clear();

    messageThread.deviceChangeCoalescer.stopTimer();
    messageThread.rhythmConnectCoalescer.cancelPendingUpdate();
    offlineCatchUp.cancelPendingUpdate();
    messageThread.delayedClearUndoHistory.stopTimer();

    if (patternManager != nullptr)
        patternManager->releaseListeners();

    if (presetManager != nullptr)
        presetManager->releaseListeners();

    // The data groups outlive the services; the bond's service talks to them, so it goes first.
    bondState.transportBus.store (nullptr);
    bondState.brainSyncService.reset();
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout SelkorEngine::makeParameterLayout()
{
    return buildParameterLayout (messageThread.parameterList, messageThread.parametersById, configuration.declarations,
                                 [] (const juce::String& line) { logMessage ("%s", line.toRawUTF8()); });
}

juce::String SelkorEngine::currentVariantLabel() const
{
    const auto variantsNode = parameters.state.getChildWithName (selkor::ids::variants);
    return variantsNode.isValid() ? variantsNode[selkor::ids::current].toString() : juce::String();
}

void SelkorEngine::indexDeclarations()
{
    std::int64_t nextSlot = 0;

    for (const auto& spec : configuration.declarations)
    {
        configuration.rangeMap.emplace (spec.id, std::make_pair (spec.minimum, spec.maximum));

        if (configuration.modulationSlotIndex.emplace (spec.id, nextSlot).second)
            ++nextSlot;
    }

    for (const auto& id : rhythmVoiceLaneIds())
        if (configuration.modulationSlotIndex.emplace (id, nextSlot).second)
            ++nextSlot;
}

ModulationTarget SelkorEngine::resolveModulationTarget (const char* id) const
{
    ModulationTarget target;
    target.id = id;

    const juce::String key (id);

    if (const auto slot = configuration.modulationSlotIndex.find (key); slot != configuration.modulationSlotIndex.end())
    {
        target.slot = slot->second;
        target.slotFound = true;
    }

    if (const auto range = configuration.rangeMap.find (key); range != configuration.rangeMap.end())
    {
        target.minimum = range->second.first;
        target.maximum = range->second.second;
        target.rangeFound = true;
    }

    return target;
}

void SelkorEngine::resolvePartTargets()
{
    for (size_t i = 0; i < configuration.partTargets.size(); ++i)
    {
        configuration.partTargets[i] = resolveModulationTarget (partTargetIds[i]);
        configuration.modulationTargetIndex.add (configuration.partTargets[i]);
    }
}

void SelkorEngine::buildModulationTargets()
{
    const auto fill = [this] (auto& targets, const std::vector<juce::String>& ids)
    {
        jassert (targets.size() == ids.size());

        for (size_t i = 0; i < targets.size() && i < ids.size(); ++i)
            targets[i] = resolveModulationTarget (ids[i].toRawUTF8());
    };

    fill (configuration.rhythmVoiceLaneTargets, rhythmVoiceLaneIds());
    fill (configuration.laneTargets, laneSettingIds());
    fill (configuration.chordLaneTargets, chordLaneIds());
    configuration.deviceSplitTarget = resolveModulationTarget ("DEVICE:SPLIT");

    // The settings that modulatedParameterValue finds by id.
    for (const auto& target : configuration.laneTargets)
        configuration.modulationTargetIndex.add (target);

    configuration.modulationTargetIndex.add (configuration.deviceSplitTarget);
}

void SelkorEngine::resetInputTables() noexcept
{
    for (auto& channel : midiInputState.heldInputNotes)
        for (auto& note : channel)
            note.store (-1);

    midiInputState.inputKeys.requested.store (true);

    for (auto& channel : midiInputState.remoteControllerValues)
        for (auto& value : channel)
            value.store (-1);

    for (auto& values : midiInputState.inputChannelValues)
        for (auto& value : values)
            value.store (-1);
}

void SelkorEngine::registerParameterListeners()
{
    // Ids that name no parameter (lane and node declarations) are ignored by the parameter state.
    for (const auto& spec : configuration.declarations)
        parameters.addParameterListener (spec.id, this);
}

void SelkorEngine::loadStyleLibrary()
{
    juce::File userFolder;

    if (auto* file = settings.getUserSettings())
        userFolder = file->getFile().getParentDirectory().getChildFile ("Styles");

    styleLoader = std::make_unique<Service::StyleLoader> (selkor::resourcesFolder().getChildFile ("styles"), userFolder);
    styleLoader->loadStyleLibrary();
    logMessage ("StyleLoader: %s", styleLoader->statusText().toRawUTF8());
}

juce::StringArray SelkorEngine::listMidiDeviceNames() const
{
    return engineMidiDeviceNamesOf (configuration.midiDeviceLister, engineMidiDeviceKeys (configuration.midiDeviceLister));
}

//==============================================================================
void SelkorEngine::KnobGestureListener::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    if (! selkor::isMessageThread())
        return;

    ++engine.messageThread.knobGestureCount;
    engine.messageThread.revisionAtLastGestureEdge = engine.undoManager.editRevision.load();
}

void SelkorEngine::KnobGestureListener::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    if (! selkor::isMessageThread())
        return;

    engine.messageThread.knobGestureCount = juce::jmax (0, engine.messageThread.knobGestureCount - 1);
    engine.messageThread.revisionAtLastGestureEdge = engine.undoManager.editRevision.load();
}

void SelkorEngine::DelayedClearUndoHistory::timerCallback()
{
    stopTimer();
    engine.undoManager.clearUndoHistory();
}

//==============================================================================
// Resets of the state binding, playback and the tick: each leaves the engine consistent, with
// nothing playing and nothing pending.

void SelkorEngine::resetPlaybackPosition()
{
    resetClockMarkers();
    resetScheduledSteps();
    restoreLearnedScale();
    crossThread.snapshotRebuildRequested.store (true);
    updateCurrentPass();
}

