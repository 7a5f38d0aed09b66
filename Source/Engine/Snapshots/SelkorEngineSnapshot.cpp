#include "SelkorEngine.h"
#include "Utility/CallingThread.h"
#include "Utility/MessageThreadId.h"
#include "Service/Patterns/ChordPattern.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace
{
    // Positions of the automation lane record's numbers: the ten device parameter numbers first,
    // then "type" .. "sequencer"; the snapshot keeps "type" .. "sequencer" first.
    constexpr int firstLaneNumber = 10;
    constexpr int numLaneNumbers = 9;
    constexpr int numDeviceNumbers = 10;

    constexpr int minMicro = -192;
    constexpr int maxMicro = 191;

    void copyLaneSettings (EngineSnapshot::LaneSettings& out, const LaneSettingsRecord& record) noexcept
    {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = loadCached (record.values[i]);
    }

    void copyLaneState (EngineSnapshot::LaneState& out, const LaneStateRecord& record) noexcept
    {
        out.seed = loadCached (record.seed);
        out.iteration = loadCached (record.iteration);

        for (size_t i = 0; i < out.values.size(); ++i)
            out.values[i] = loadCached (record.steps[i]);
    }

    void copyMelodicStep (EngineSnapshot::MelodicStep& out, const MelodicStepRecord& record) noexcept
    {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = loadCached (record.values[i]);

        out[MelodicStepRecord::micro] = juce::jlimit (minMicro, maxMicro, out[MelodicStepRecord::micro]);
        out[MelodicStepRecord::ratioNegated] = out[MelodicStepRecord::ratioNegated] != 0 ? 1 : 0;
    }

    /** Held by every build: a VST3 host on Linux restores a state on its own thread while the
        plug-in's message thread runs the tick, and two builders could choose the same buffer.
        Builds are short and rare, so all engines of the process share it. Never taken on the
        audio or MIDI threads. */
    juce::CriticalSection& snapshotBuilderLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    /** Holds what source points at for a hand-over: publishes it, then checks that source still
        points there, so a build that had not seen the hold yet has not chosen that buffer (as
        pinSnapshot does). False when publishing outran every attempt. */
    bool holdSnapshotForHandOver (const std::atomic<EngineSnapshot*>& source, std::atomic<EngineSnapshot*>& hold,
                                  EngineSnapshot*& held, int attempts) noexcept
    {
        auto* candidate = source.load();

        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            hold.store (candidate);
            auto* again = source.load();

            if (again == candidate)
            {
                held = candidate;
                return true;
            }

            candidate = again;
        }

        return false;
    }
}

//==============================================================================
void SelkorEngine::allocateSnapshotPool()
{
    // One array for all six, so a build never allocates and teardown frees them together.
    crossThread.snapshotPool.reset (new (std::nothrow) EngineSnapshot[snapshotPoolSize]);

    crossThread.snapshotPoolCount = crossThread.snapshotPool != nullptr ? snapshotPoolSize : 0;

    for (int i = 0; i < crossThread.snapshotPoolCount; ++i)
        crossThread.snapshotPool[(size_t) i].resetToFreshValues();

    crossThread.snapshotCursor = 0;
    crossThread.snapshotCounter = 0;
    crossThread.currentSnapshot.store (nullptr);
    crossThread.pendingSnapshot.store (nullptr);

    for (auto& slot : crossThread.hazardSlots)
        slot.store (0);

    for (auto& reader : crossThread.hazardReaders)
        reader.store (nullptr);

    for (size_t k = 0; k < crossThread.activePitchTable.size(); ++k)
        crossThread.activePitchTable[k].store ((std::int32_t) k);
}

EngineSnapshot* SelkorEngine::chooseSnapshotBuffer() noexcept
{
    for (int attempt = 0; attempt < crossThread.snapshotPoolCount; ++attempt)
    {
        crossThread.snapshotCursor %= crossThread.snapshotPoolCount;
        auto* candidate = &crossThread.snapshotPool[(size_t) crossThread.snapshotCursor];
        crossThread.snapshotCursor = (crossThread.snapshotCursor + 1) % crossThread.snapshotPoolCount;

        if (! isSnapshotInUse (candidate))
            return candidate;
    }

    return nullptr;
}

bool SelkorEngine::isSnapshotInUse (const EngineSnapshot* snapshot) const noexcept
{
    // In the order a hand-over moves a buffer (waiting, held, current, pinned by a reader): each
    // place is taken before the buffer leaves the one before it, so a buffer moving along while
    // this runs is still found in a place read later.
    if (snapshot == crossThread.pendingSnapshot.load())
        return true;

    for (const auto& held : crossThread.handOverSnapshots)
        if (snapshot == held.load())
            return true;

    if (snapshot == crossThread.currentSnapshot.load())
        return true;

    const auto address = (std::uintptr_t) snapshot;
    return std::any_of (crossThread.hazardSlots.begin(), crossThread.hazardSlots.end(), [address] (const auto& slot) { return slot.load() == address; });
}

void SelkorEngine::buildSnapshot (bool asPending)
{
    if (crossThread.snapshotPool == nullptr || crossThread.snapshotPoolCount <= 0)
        return;

    const juce::ScopedLock builder (snapshotBuilderLock());
    auto* snapshot = chooseSnapshotBuffer();

    if (snapshot == nullptr)
    {
        // Release: the tick that sees the flag also sees the buffers that were busy.
        crossThread.snapshotRebuildRequested.store (true, std::memory_order_release);
        return;
    }

    snapshot->sequence = ++crossThread.snapshotCounter;
    snapshot->variantIndex = variants.currentIndex.load();
    snapshot->routes = asPending && messageThread.variantRoutesWaiting.load() ? messageThread.waitingVariantRoutes
                                                                       : livePlaybackRoutes();
    copyMelodicValues (*snapshot);
    rebuildRhythmStepCache();   // a voice flag may have changed without a publication
    copyRhythmValues (*snapshot);
    copyChordValues (*snapshot);
    copyAutomationValues (*snapshot);
    copyGlobalValues (*snapshot);
    deriveMacroReadings (*snapshot);

    if (asPending)
    {
        auto* waiting = crossThread.pendingSnapshot.load();

        // Either nothing waits, or the waiting one is replaced; when a taker made it current in
        // between (it clears the waiting slot only after that), the new build becomes current.
        if (crossThread.pendingSnapshot.compare_exchange_strong (waiting, snapshot))
            return;
    }

    // A snapshot still waiting is older than this one and must never follow it. The waiting slot
    // is cleared first: a taker that already holds that one then finds the current one changed.
    crossThread.pendingSnapshot.store (nullptr);
    crossThread.currentSnapshot.store (snapshot);
}

void SelkorEngine::landQueuedVariantSwitch (std::int32_t playingVariant) noexcept
{
    // The snapshot of the queued slot now plays: the queue is done, and the pass that follows is
    // no longer the last before a switch.
    auto queued = variants.futureIndex.load();

    if (queued != Service::VariantManager::none && (std::int32_t) queued == playingVariant
        && variants.futureIndex.compare_exchange_strong (queued, Service::VariantManager::none))
        variants.switchNow.store (0);
}

bool SelkorEngine::takePendingSnapshot() noexcept
{
    auto& shared = crossThread;

    // One hand-over at a time (the audio thread at a pass boundary, the tick while stopped); a
    // taker that finds another at work leaves it to that one and never waits.
    if (shared.snapshotHandOverBusy.exchange (true))
        return false;

    // The current buffer is held before the pending one: a build that becomes current after the
    // first hold makes the exchange below fail, and one before it is older than what waits now.
    // While held, neither buffer can be rewritten, so the one that waits stays whole until it is
    // current, and the exchange cannot mistake a rebuilt buffer for the one it replaces.
    auto& holdCurrent = shared.handOverSnapshots[0];
    auto& holdPending = shared.handOverSnapshots[1];
    EngineSnapshot* replaced = nullptr;
    EngineSnapshot* waiting = nullptr;
    auto taken = false;

    if (holdSnapshotForHandOver (shared.currentSnapshot, holdCurrent, replaced, maxPinAttempts)
        && holdSnapshotForHandOver (shared.pendingSnapshot, holdPending, waiting, maxPinAttempts)
        && waiting != nullptr)
    {
        // Current first, then the waiting slot is cleared only while it still names this one: a
        // newer build that replaced it meanwhile keeps waiting for the next take. When current
        // changed since it was held, a build made it current and emptied the waiting slot, so
        // what waits now came later and must stay.
        auto* const takenSnapshot = waiting;   // a failed exchange below rewrites waiting
        taken = shared.currentSnapshot.compare_exchange_strong (replaced, waiting);

        // Read while still held: once released, a newer current build frees it for rewriting.
        if (taken)
        {
            shared.pendingSnapshot.compare_exchange_strong (waiting, nullptr);
            adoptPlaybackRoutes (takenSnapshot->routes);
            landQueuedVariantSwitch (takenSnapshot->variantIndex);
        }
    }

    holdPending.store (nullptr);
    holdCurrent.store (nullptr);

    if (taken)
        shared.snapshotSwapped.store (true);

    shared.snapshotHandOverBusy.store (false);
    return taken;
}

//==============================================================================
void SelkorEngine::copyMelodicValues (EngineSnapshot& out) const noexcept
{
    auto& melodic = out.melodic;
    const auto& live = melodicSequencer;

    melodic.deviceAOwned = crossThread.lineDeviceOwned[0].load();
    melodic.deviceBOwned = crossThread.lineDeviceOwned[1].load();
    melodic.patternStepCount = live.patternStepCount.load();
    melodic.patternRootKey = loadCached (live.patternRootKey);
    melodic.phraseZoom = loadCached (live.phraseZoom);
    melodic.antiStepCount = live.antiStepCount.load();
    melodic.antiRootKey = loadCached (live.antiRootKey);

    for (int step = 0; step < EngineSnapshot::maxSteps; ++step)
    {
        copyMelodicStep (melodic.patternSteps[(size_t) step], live.patternSteps[(size_t) step]);
        copyMelodicStep (melodic.antiSteps[(size_t) step], live.antiSteps[(size_t) step]);
    }

    // An automation lane on a rhythm voice's or the chord part's clock plays its own steps.
    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
    {
        if (! automationLanes.automationLaneFollowsSequencer (lane))
            continue;

        const auto& own = automationLanes.lanes[(size_t) (lane - firstAutomationLane)].stepNumbers;

        for (int step = 0; step < EngineSnapshot::maxSteps; ++step)
        {
            const auto value = loadCached (own[(size_t) step]);
            melodic.patternSteps[(size_t) step][(size_t) lane] = value;
            melodic.antiSteps[(size_t) step][(size_t) lane] = value;
        }
    }

    // Playback passes by the steps whose notes cannot fall in a block before it evaluates their lanes.
    melodic.largestMicro = 0;

    for (int step = 0; step < EngineSnapshot::maxSteps; ++step)
        for (const auto* steps : { &melodic.patternSteps, &melodic.antiSteps })
            melodic.largestMicro = std::max (melodic.largestMicro,
                                             std::abs ((*steps)[(size_t) step][(size_t) MelodicStepRecord::micro]));

    for (int lane = 0; lane < EngineSnapshot::numFixedLanes; ++lane)
    {
        copyLaneSettings (melodic.laneSettings[(size_t) lane], live.laneParameters[(size_t) lane]);
        copyLaneState (melodic.laneStates[(size_t) lane], live.laneSteps[(size_t) lane]);
        melodic.laneHidden[(size_t) lane] = (std::uint32_t) live.laneHidden[(size_t) lane].load();
    }

    melodic.deviceSplit = loadCached (live.deviceSplit);
    melodic.scaleMode = loadCached (live.scaleMode);
    melodic.scaleKey = loadCached (live.scaleKey);
    melodic.scaleSource = loadCached (live.scaleSource);

    for (size_t k = 0; k < melodic.pitchTable.size(); ++k)
        melodic.pitchTable[k] = crossThread.activePitchTable[k].load();

    melodic.noteLength = loadCached (live.noteLength);
    melodic.noteVelocity = loadCached (live.noteVelocity);
    melodic.noteRootKey = loadCached (live.noteRootKey);
    melodic.noteTranspose = loadCached (live.noteTranspose);
}

void SelkorEngine::copyRhythmValues (EngineSnapshot& out) const noexcept
{
    auto& rhythm = out.rhythm;
    const auto& live = rhythmSequencer;

    rhythm.patternLength = live.patternLength.load();
    rhythm.speed = loadCached (live.speed);
    rhythm.swing = loadCached (live.swing);
    rhythm.swingGrid = loadCached (live.swingGrid);
    rhythm.channel = live.rhythmChannel.load();
    rhythm.usedChannelMask = crossThread.usedChannelMask.load();
    rhythm.stepCache = messageThread.rhythmStepCache;
    rhythm.largestMicro = 0;
    rhythm.ownSwingOrNudge = 0;

    for (int v = 0; v < EngineSnapshot::numRhythmVoices; ++v)
    {
        auto& voice = rhythm.voices[(size_t) v];
        const auto& record = live.voices[(size_t) v];
        using R = RhythmVoiceRecord;

        voice.note = record.settings[R::note].load();
        voice.channel = record.settings[R::channel].load();
        voice.velocityLow = record.settings[R::velocityLow].load();
        voice.velocityHigh = record.settings[R::velocityHigh].load();
        voice.hidden = record.settings[R::hidden].load();
        voice.muted = record.settings[R::muted].load();
        voice.deviceOwned = record.deviceOwned.load();
        voice.frozen = record.frozen.load();
        voice.voiceSteps = record.voiceSteps.load();
        voice.voiceSwing = record.voiceSwing.load();
        voice.voiceNudge = record.voiceNudge.load();
        voice.genSeed = record.genSeed.load();
        voice.drumKind = record.drumKind.load();

        if (voice.voiceSwing > 0 || voice.voiceNudge != 0)
            rhythm.ownSwingOrNudge = 1;

        for (int s = 0; s < EngineSnapshot::maxSteps; ++s)
        {
            const auto& values = record.steps[(size_t) s];
            auto& step = voice.steps[(size_t) s];

            step.trig = values[R::trig].load();
            step.accent = values[R::accent].load();
            step.ratchet = values[R::ratchet].load();
            step.humanize = values[R::humanize].load();
            step.micro = values[R::micro].load();
            step.probability = values[R::probability].load();
            step.condition = values[R::condition].load();
            step.ratioA = values[R::ratioA].load();
            step.ratioB = values[R::ratioB].load();
            step.ratioNegated = values[R::ratioNegated].load();
            step.note = values[R::stepNote].load();
            step.velocity = values[R::velocity].load();
            step.length = values[R::length].load();
            step.intervals = record.stepIntervals (s);
            step.origin = values[R::origin].load();

            // In 64 bits: a stored value is not bounded here.
            rhythm.largestMicro = (std::int32_t) std::min<std::int64_t> (std::numeric_limits<std::int32_t>::max(),
                std::max<std::int64_t> (rhythm.largestMicro, std::abs ((std::int64_t) step.micro)));
        }

        for (int l = 0; l < EngineSnapshot::numVoiceLanes; ++l)
        {
            auto& lane = voice.lanes[(size_t) l];
            const auto& laneRecord = record.lanes[(size_t) l];

            for (size_t i = 0; i < laneRecord.settings.size(); ++i)
                lane.settings[i] = loadCached (laneRecord.settings[i]);

            lane.settings[6] = laneRecord.baseline.load();

            for (size_t i = 0; i < lane.values.size(); ++i)
                lane.values[i] = loadCached (laneRecord.steps[i]);
        }
    }
}

void SelkorEngine::copyChordValues (EngineSnapshot& out) const noexcept
{
    auto& chord = out.chord;
    const auto& live = chordSequencer;

    chord.stepCount = live.stepCount.load();
    chord.hiddenLaneMask = 0;

    for (int l = 0; l < EngineSnapshot::numChordLanes; ++l)
    {
        auto& lane = chord.lanes[(size_t) l];
        const auto& record = live.lanes[(size_t) l];

        for (size_t i = 0; i < 6; ++i)
            lane.settings[i] = loadCached (record.settings[i]);

        lane.settings[6] = 0;

        for (size_t i = 0; i < lane.values.size(); ++i)
            lane.values[i] = loadCached (record.steps[i]);

        if (loadCached (record.hidden) != 0)
            chord.hiddenLaneMask |= 1u << l;
    }

    chord.rootKey = juce::jlimit (0, 11, loadCached (live.rootKey));
    chord.genScale = loadCached (live.genScale);
    chord.speed = loadCached (live.speed);
    chord.channel = loadCached (live.channel);
    chord.usedDeviationMask = 0;

    for (int s = 0; s < EngineSnapshot::maxSteps; ++s)
    {
        auto& step = chord.steps[(size_t) s];
        const auto& record = live.steps[(size_t) s];

        step.key = loadCached (record.values[0]);
        step.octave = loadCached (record.values[1]);
        step.inversion = loadCached (record.values[2]);
        step.hold = loadCached (record.values[3]);
        step.mute = loadCached (record.values[4]);
        step.accent = loadCached (record.values[5]);
        step.slide = loadCached (record.values[6]);
        step.shape = parseIntervals (record.intervals.get());
        step.couple = loadCached (record.couple);

        for (int l = 0; l < EngineSnapshot::numChordLanes; ++l)
        {
            step.deviationFlags[(size_t) l] = loadCached (record.deviationFlags[(size_t) l]);

            if (s < chord.stepCount && step.deviationFlags[(size_t) l] != 0)
                chord.usedDeviationMask |= std::uint64_t { 1 } << l;
        }
    }
}

void SelkorEngine::copyAutomationValues (EngineSnapshot& out) const noexcept
{
    auto& automation = out.automation;

    for (int l = 0; l < EngineSnapshot::numAutomationLanes; ++l)
    {
        auto& lane = automation.lanes[(size_t) l];
        const auto& record = automationLanes.lanes[(size_t) l];

        for (int i = 0; i < numLaneNumbers; ++i)
            lane.settings[(size_t) i] = loadCached (record.numbers[(size_t) (firstLaneNumber + i)]);

        for (int i = 0; i < numDeviceNumbers; ++i)
            lane.settings[(size_t) (numLaneNumbers + i)] = loadCached (record.numbers[(size_t) i]);

        for (size_t s = 0; s < lane.steps.size(); ++s)
            lane.steps[s] = loadCached (record.stepNumbers[s]);
    }

    for (int l = 0; l < EngineSnapshot::numAutomationLanes; ++l)
        copyLaneSettings (automation.laneSettings[(size_t) l], automationLanes.settings[(size_t) l]);

    for (int l = 0; l < EngineSnapshot::numAutomationLanes; ++l)
        copyLaneState (automation.laneStates[(size_t) l], automationLanes.states[(size_t) l]);
}

void SelkorEngine::copyGlobalValues (EngineSnapshot& out) const noexcept
{
    auto& global = out.global;
    const auto& live = crossThread.cachedValues;

    for (int m = 0; m < EngineSnapshot::numMacros; ++m)
    {
        auto& macro = global.macros[(size_t) m];
        const auto& record = live.macros[(size_t) m];

        macro.value = loadCached (record.value);
        macro.minimum = loadCached (record.minimum);
        macro.maximum = loadCached (record.maximum);

        // The builder runs on the message thread, the only one that reads the target text.
        EngineSnapshot::copyMacroTarget (macro.target, record.target.get().toRawUTF8());
    }

    global.modulationSlotCount = 0;

    if (configuration.modulationSlots != nullptr)
    {
        const auto count = (int) std::min<std::int64_t> (configuration.modulationSlotCount, EngineSnapshot::maxModulationSlots);
        global.modulationSlotCount = count;

        for (int i = 0; i < count; ++i)
            global.modulationMasks[(size_t) i] = configuration.modulationSlots[(size_t) i].load();
    }

    global.speed = loadCached (live.speed);
    global.channelA = loadCached (live.channelA);
    global.distributeA = loadCached (live.distributeA);
    global.channelB = loadCached (live.channelB);
    global.distributeB = loadCached (live.distributeB);
    global.baseAccent = loadCached (live.baseAccent);
    global.inputMode = loadCached (live.inputMode);
    global.outputMode = loadCached (live.outputMode);
    global.syncType = loadCached (live.syncType);
    global.timeSigNumerator = loadCached (live.timeSigNumerator);
    global.timeSigDenominator = loadCached (live.timeSigDenominator);
    global.bpm = loadCached (live.bpm);
    global.virtualMidi = loadCached (live.virtualMidi);
    global.swing = loadCached (live.swing);
    global.swingGrid = loadCached (live.swingGrid);
    global.humanizeAmount = loadCached (live.humanizeAmount);
    global.trigSeed = loadCached (live.trigSeed);
}

void SelkorEngine::deriveMacroReadings (EngineSnapshot& out) const noexcept
{
    const auto& zoomTarget = configuration.partTargets[phraseZoomTarget];
    auto zoomFromSnapshot = false;
    out.macrosTargeting (zoomTarget, zoomFromSnapshot);
    out.melodic.zoomAmountKnown = zoomFromSnapshot ? 1 : 0;
    out.melodic.zoomAmount = zoomFromSnapshot ? phraseZoomAfterMacros (&out, out.melodic.phraseZoom) : 0;

    out.rhythm.laneMacrosIdle = out.anyMacroTargetStarts ("RHYTHM:L") ? 0 : 1;
}

//==============================================================================
int SelkorEngine::ownHazardSlot() const noexcept
{
    const auto self = selkor::callingThread();

    for (int i = 0; i < numHazardSlots; ++i)
        if (crossThread.hazardReaders[(size_t) i].load() == self)
            return i;

    return -1;
}

void SelkorEngine::pinSnapshot() noexcept
{
    auto slot = ownHazardSlot();

    if (slot < 0)
    {
        for (int i = 0; i < numHazardSlots && slot < 0; ++i)
        {
            std::uintptr_t expected = 0;

            if (crossThread.hazardSlots[(size_t) i].compare_exchange_strong (expected, 1))
            {
                crossThread.hazardReaders[(size_t) i].store (selkor::callingThread());
                slot = i;
            }
        }

        if (slot < 0)
            return;
    }

    auto& hazard = crossThread.hazardSlots[(size_t) slot];
    auto* candidate = crossThread.currentSnapshot.load();

    // Publish, then check that the pointer is still current: a builder that chose its buffer
    // before seeing the hazard could be overwriting it, and then the re-read differs.
    for (int attempt = 0; attempt < maxPinAttempts; ++attempt)
    {
        hazard.store ((std::uintptr_t) candidate);
        auto* again = crossThread.currentSnapshot.load();

        if (again == candidate)
        {
            if (candidate == nullptr)
                hazard.store (1);

            return;
        }

        candidate = again;
    }

    hazard.store (1);
}

void SelkorEngine::unpinSnapshot() noexcept
{
    const auto slot = ownHazardSlot();

    if (slot < 0)
        return;

    // The reader goes first: once the slot reads free, another thread may claim it and its row.
    crossThread.hazardReaders[(size_t) slot].store (nullptr);
    crossThread.hazardSlots[(size_t) slot].store (0);
}

const EngineSnapshot* SelkorEngine::pinnedSnapshot() const noexcept
{
    const auto slot = ownHazardSlot();

    if (slot < 0)
        return nullptr;

    // 1 marks a slot claimed without a snapshot.
    const auto pinned = crossThread.hazardSlots[(size_t) slot].load();
    return pinned > 1 ? reinterpret_cast<const EngineSnapshot*> (pinned) : nullptr;
}

SelkorEngine::SnapshotPin SelkorEngine::suspendPin() noexcept
{
    SnapshotPin saved;
    saved.slot = ownHazardSlot();

    if (saved.slot >= 0)
        crossThread.hazardReaders[(size_t) saved.slot].store (nullptr);

    return saved;
}

void SelkorEngine::resumePin (const SnapshotPin& saved) noexcept
{
    if (saved.slot >= 0 && saved.slot < numHazardSlots)
        crossThread.hazardReaders[(size_t) saved.slot].store (selkor::callingThread());
}

const EngineSnapshot* SelkorEngine::modulationSnapshot() const noexcept
{
    if (const auto* pinned = pinnedSnapshot())
        return pinned;

    if (selkor::isMessageThread())
        return crossThread.currentSnapshot.load();

    return nullptr;
}
