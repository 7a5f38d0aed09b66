#include "SelkorEngine.h"
#include "Engine/Core/CachedValueBinding.h"
#include "Service/Chords/ChordProgressionGenerator.h"
#include "Service/Playback/ChannelDistribution.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Playback/RigRoutes.h"

namespace
{
    namespace ids = selkor::ids;

    constexpr std::array<const char*, RhythmVoiceRecord::numLanes> voiceLaneNames { "trigger", "accent", "ratchet", "humanize" };
    constexpr int defaultRhythmChannel = 16;
    constexpr int defaultDeviationValue = 100;
    constexpr int maxDeviationIterations = 16;

    /** count x ITERATIONS (1..16), within 0..2048: the number of values a deviation lane keeps. */
    int deviationLaneSize (int count, int iterations) noexcept
    {
        return juce::jlimit (0, Sequencer::maxLaneValues, count * juce::jlimit (1, maxDeviationIterations, iterations));
    }

    /** Binds the first entries to the "value" of the lane's "step" children, at most 2048; the
        entries beyond keep what they hold. Gives the number bound. */
    int bindLaneSteps (std::array<CachedInt, Sequencer::maxLaneValues>& entries, juce::ValueTree lane,
                       juce::UndoManager* undoManager, int defaultValue, int limit = Sequencer::maxLaneValues)
    {
        int bound = 0;

        for (auto child : lane)
        {
            if (bound >= limit)
                break;

            if (child.hasType (ids::step))
                selkor::referToUnlessBound (entries[(size_t) bound++], child, ids::value, undoManager, defaultValue);
        }

        return bound;
    }

    /** The node types of the voice lanes, in the order of voiceLaneNames. */
    const std::array<juce::Identifier, RhythmVoiceRecord::numLanes>& voiceLaneTypes()
    {
        static const std::array<juce::Identifier, RhythmVoiceRecord::numLanes> types {
            deviationLaneType (voiceLaneNames[0]), deviationLaneType (voiceLaneNames[1]),
            deviationLaneType (voiceLaneNames[2]), deviationLaneType (voiceLaneNames[3])
        };
        return types;
    }

    /** The values of a step node as the audio side keeps them; a missing node gives the
        default step's values. */
    std::array<std::int32_t, RhythmVoiceRecord::numStepValues> readRhythmStep (const juce::ValueTree& step)
    {
        using R = RhythmVoiceRecord;
        auto values = R::emptyStep;

        values[R::trig] = readStepTrig (step) ? 1 : 0;
        values[R::accent] = readStepAccent (step) ? 1 : 0;
        values[R::ratchet] = readStepRatchet (step) ? 1 : 0;
        values[R::humanize] = readStepHumanize (step);
        values[R::micro] = readStepMicro (step);
        values[R::probability] = readStepProbability (step);
        values[R::condition] = readStepCondition (step);
        values[R::ratioA] = readStepRatioA (step);
        values[R::ratioB] = readStepRatioB (step);
        values[R::ratioNegated] = readStepRatioNot (step) ? 1 : 0;
        values[R::stepNote] = readStepNote (step);
        values[R::velocity] = readStepVelocity (step);
        values[R::length] = readStepLength (step);

        const auto packed = packIntervals (readStepIntervals (step));
        values[R::intervalsLow] = (std::int32_t) (std::uint32_t) (packed & 0xFFFFFFFFu);
        values[R::intervalsHigh] = (std::int32_t) (std::uint32_t) (packed >> 32);
        values[R::origin] = readStepOrigin (step);
        return values;
    }

    /** An unresolved route with the given channel and note: no device, every channel and note
        allowed, the devices still to be looked up. */
    void forgetOutput (std::atomic<juce::MidiOutput*>& slot, juce::MidiOutput* output) noexcept
    {
        // A device another thread resolved meanwhile stays.
        auto expected = output;
        slot.compare_exchange_strong (expected, nullptr);
    }
}

//==============================================================================
int SelkorEngine::getRhythmPatternLength() const noexcept
{
    // The firing decision asks this on the audio thread: the pinned snapshot or the published
    // length, never the tree.
    const auto* snapshot = pinnedSnapshot();
    return std::max (1, snapshot != nullptr ? snapshot->rhythm.patternLength : rhythmSequencer.patternLength.load());
}

void SelkorEngine::publishRhythmPattern (int count)
{
    const auto requestedCount = count;
    const auto melodicStepsRead = melodicSequencer.patternStepCount.load();
    refreshLineDeviceOwnership();
    reconcileRhythmStyleChoice();
    reconcileMelodicStyleChoice();
    crossThread.rhythmStepCacheDirty.store (true);
    crossThread.rhythmVoiceOrderDirty.store (true);
    crossThread.rhythmDeviationOrderDirty.store (true);

    const auto pattern = rhythmTree();
    const auto length = pattern.isValid() ? juce::jlimit (0, Sequencer::maxSteps, ::getPatternSteps (pattern)) : 0;

    // Block processing treats a length of 0 as an empty pattern while the tables are rewritten.
    rhythmSequencer.patternLength.store (0);

    if (count <= 0)
    {
        const auto* snapshot = pinnedSnapshot();
        const auto melodicSteps = snapshot != nullptr ? snapshot->melodic.patternStepCount
                                                      : melodicSequencer.patternStepCount.load();
        count = length > 0 ? length : std::max (1, melodicSteps);
    }

    const auto channel = pattern.isValid() ? getRhythmChannel (pattern, defaultRhythmChannel) : defaultRhythmChannel;
    // A stored 0 is "none": voices without a channel of their own then stay silent.
    rhythmSequencer.rhythmChannel.store (juce::jlimit (0, 16, channel));

    // Publishing a voice reads every value of its steps, and checking that a lane stands bound
    // every value of the lane: with threads beside, the voices are published and the lanes
    // checked side by side. The voices go first, being the longer jobs. A voice's publish reads
    // none of its lanes, which are bound after it.
    std::vector<std::uint8_t> lanesAlreadyBound ((size_t) numRhythmVoices * RhythmVoiceRecord::numLanes, 0);
    auto* parallel = treeCompareJobs();
    const auto sideBySide = parallel != nullptr && parallel->threadCount() > 0;

    if (sideBySide)
        parallel->run ((size_t) numRhythmVoices + lanesAlreadyBound.size(), [this, &pattern, &lanesAlreadyBound, count, length] (size_t job)
        {
            if (job < (size_t) numRhythmVoices)
            {
                publishRhythmVoice (pattern, (int) job, length);
                return;
            }

            const auto index = job - (size_t) numRhythmVoices;
            const auto voice = (int) (index / RhythmVoiceRecord::numLanes);
            const auto l = index % RhythmVoiceRecord::numLanes;
            auto& lane = rhythmSequencer.voices[(size_t) voice].lanes[l];
            const auto laneNode = getVoice (pattern, voice).getChildWithName (voiceLaneTypes()[l]);
            const auto size = deviationLaneSize (count, loadCached (lane.settings[0]));
            lanesAlreadyBound[index] = laneNode.isValid()
                                     && selkor::stepValuesStandBound (lane.steps, laneNode, ids::step, ids::value, &undoManager,
                                                                      defaultDeviationValue, size) ? 1 : 0;
        });

    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        if (! sideBySide)
            publishRhythmVoice (pattern, voice, length);

        bindRhythmVoiceLanes (pattern, voice, count, lanesAlreadyBound.data() + (size_t) voice * RhythmVoiceRecord::numLanes);
    }

    updateUsedChannelMask (-1);

    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        const auto own = ::getVoiceSteps (pattern, voice);
        rhythmSequencer.voices[(size_t) voice].voiceSteps.store (own > 0 && length > 0 ? std::min (own, length) : 0);
    }

    rhythmSequencer.patternLength.store (length);
    rebuildRhythmStepCache();
    crossThread.snapshotRebuildRequested.store (true);

    // Only a whole publish that read the melodic length itself, with nothing pinned, is one a
    // later one could repeat exactly; any other leaves nothing to compare with.
    auto& published = messageThread.publishedRhythm;
    published = {};

    if (requestedCount <= 0 && pinnedSnapshot() == nullptr)
        published = { crossThread.editCount.load(), pattern, melodicStepsRead };
}

bool SelkorEngine::rhythmPublishIsCurrent() const
{
    const auto& published = messageThread.publishedRhythm;
    return published.editCount >= 0 && published.editCount == crossThread.editCount.load()
        && pinnedSnapshot() == nullptr && published.melodicSteps == melodicSequencer.patternStepCount.load()
        && published.rhythm == rhythmTree();
}

void SelkorEngine::rebuildRhythmStepCache() noexcept
{
    if (crossThread.rhythmStepCacheDirty.exchange (false))
        messageThread.rhythmStepCache.rebuild (rhythmSequencer.voices, rhythmSequencer.patternLength.load());
}

void SelkorEngine::publishRhythmVoice (const juce::ValueTree& pattern, int voice, int length)
{
    // Exchanges, like every write of a live voice value: the audio thread reads these cells
    // while a single voice is republished.
    auto& record = rhythmSequencer.voices[(size_t) voice];
    using R = RhythmVoiceRecord;

    record.settings[R::note].exchange (::getVoiceNote (pattern, voice));
    record.settings[R::channel].exchange (getVoiceChannel (pattern, voice));
    record.settings[R::velocityLow].exchange (::getVoiceVelocityLow (pattern, voice, R::initialSettings[R::velocityLow]));
    record.settings[R::velocityHigh].exchange (::getVoiceVelocityHigh (pattern, voice, R::initialSettings[R::velocityHigh]));
    record.settings[R::hidden].exchange (isVoiceHidden (pattern, voice) ? 1 : 0);
    record.settings[R::muted].exchange (isVoiceMuted (pattern, voice) ? 1 : 0);
    record.deviceOwned.exchange (isVoiceDeviceOwned (pattern, voice) ? 1 : 0);
    record.frozen.exchange (isVoiceFrozen (pattern, voice));
    record.voiceSwing.exchange (::getVoiceSwing (pattern, voice));
    record.voiceNudge.exchange (::getVoiceNudge (pattern, voice));

    // Step n is the voice's n-th "step" child: one walk over them, the rest empty.
    const auto played = std::min (std::max (0, length), Sequencer::maxSteps);
    int n = 0;

    for (const auto& child : getVoicePattern (getVoice (pattern, voice)))
    {
        if (n >= played)
            break;

        if (child.hasType (ids::step))
            record.storeStep (n++, readRhythmStep (child));
    }

    for (; n < Sequencer::maxSteps; ++n)
        record.storeStep (n, R::emptyStep);

    record.genSeed.exchange (getVoiceGenSeed (pattern, voice));
    record.drumKind.exchange (demoDrumKindForInstrument (::getVoiceInstrument (pattern, voice),
                                                         record.settings[R::note].load()));
}

void SelkorEngine::publishRhythmVoiceSteps (const juce::ValueTree& rhythm, int voice)
{
    if (voice < 0 || voice >= numRhythmVoices)
        return;

    crossThread.rhythmStepCacheDirty.store (true);
    publishRhythmVoice (rhythm, voice, juce::jlimit (0, Sequencer::maxSteps, ::getPatternSteps (rhythm)));
    updateUsedChannelMask (-1);
    crossThread.snapshotRebuildRequested.store (true);
}

void SelkorEngine::mirrorRhythmStep (const juce::ValueTree& rhythm, int voice, int step)
{
    if (voice < 0 || voice >= numRhythmVoices || step < 0 || step >= Sequencer::maxSteps)
        return;

    // Value by value, each an exchange: a block may see the step between two of its values once.
    rhythmSequencer.voices[(size_t) voice].storeStep (step, readRhythmStep (getVoiceStep (getVoice (rhythm, voice), step)));
    crossThread.rhythmStepCacheDirty.store (true);
    crossThread.snapshotRebuildRequested.store (true);
}

void SelkorEngine::bindRhythmVoiceLanes (const juce::ValueTree& pattern, int voice, int count, const std::uint8_t* alreadyBound)
{
    auto& record = rhythmSequencer.voices[(size_t) voice];
    const auto voiceNode = getVoice (pattern, voice);

    for (size_t l = 0; l < voiceLaneNames.size(); ++l)
    {
        auto& lane = record.lanes[l];
        auto laneNode = voiceNode.getChildWithName (voiceLaneTypes()[l]);
        lane.baseline.store ((int) laneNode.getProperty (ids::baseline, deviationParameterDefault (ids::baseline)));

        if (laneNode.isValid())
        {
            const auto size = deviationLaneSize (count, loadCached (lane.settings[0]));

            // A lane of exactly size children that all bind as steps is one the resize would
            // leave as it is: the binding's walk is the only one it needs, and none when the
            // lane was found bound as it stands.
            if (alreadyBound != nullptr && alreadyBound[l] != 0 && laneNode.getNumChildren() == size)
                continue;

            if (laneNode.getNumChildren() != size
                || bindLaneSteps (lane.steps, laneNode, &undoManager, defaultDeviationValue) != size)
            {
                resizeDeviationSteps (laneNode, size, nullptr);
                bindLaneSteps (lane.steps, laneNode, &undoManager, defaultDeviationValue);
            }
        }
    }
}

//==============================================================================
void SelkorEngine::publishChordPattern()
{
    reconcileChordStyleChoice();
    crossThread.chordDeviationOrderDirty.store (true);

    auto state = parameters.state;
    auto pattern = getChordPattern (state);
    auto& chord = chordSequencer;
    const auto stepCount = pattern.isValid() ? juce::jlimit (0, Sequencer::maxSteps, countChordSteps (state)) : 0;

    chord.stepCount.store (stepCount);

    if (pattern.isValid())
    {
        chord.rootKey.referTo (pattern, ids::rootKey, &undoManager, 0);
        chord.genScale.referTo (pattern, ids::genScale, &undoManager, -1);

        for (int i = 0; i < stepCount; ++i)
        {
            auto step = getChordStep (state, i);
            auto& record = chord.steps[(size_t) i];

            for (size_t k = 0; k < record.values.size(); ++k)
                record.values[k].referTo (step, ChordStepRecord::valueIds()[k], &undoManager, 0);

            record.intervals.referTo (step, ids::intervals, &undoManager, {});
            record.couple.referTo (step, ids::couple, &undoManager, 0);

            for (size_t k = 0; k < record.deviationFlags.size(); ++k)
                record.deviationFlags[k].referTo (step, ChordStepRecord::deviationIds()[k], &undoManager, 0);
        }

        for (int l = 0; l < ChordSequencer::numLanes; ++l)
        {
            auto& record = chord.lanes[(size_t) l];
            const auto* name = selkor::chordDeviationLaneNames[(size_t) l];

            // Lane nodes and their sizes follow from the pattern; they are bookkeeping, not edits.
            auto lane = getOrCreateChordDeviationLane (state, name, nullptr);
            record.hidden.referTo (lane, ids::hidden, &undoManager, 0);

            const auto size = deviationLaneSize (stepCount, loadCached (record.settings[0]));
            growLaneSteps (lane, size, nullptr);
            bindLaneSteps (record.steps, lane, &undoManager, 0, size);
        }
    }

    // Without chord steps no block will play a chord that could hand row 37 back.
    if (stepCount == 0)
        restoreLearnedScale();

    updateUsedChannelMask (-1);
}

bool SelkorEngine::chordPatternChanged()
{
    publishChordPattern();
    crossThread.snapshotRebuildRequested.store (true);
    return crossThread.panelsRefreshPending.exchange (true);
}

//==============================================================================
EngineSnapshot::Routes SelkorEngine::resolvePlaybackRoutes()
{
    const auto pattern = rhythmTree();
    const auto state = parameters.state;
    const juce::String rig;   // routes are resolved without a rig: every voice takes its fallbacks
    auto fallbackChannel = getRhythmChannelSetting();

    if (pattern.isValid())
        fallbackChannel = getRhythmChannel (pattern, fallbackChannel);

    EngineSnapshot::Routes routes {};

    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        VoiceRoute route;
        route.channel = fallbackChannel;

        if (pattern.isValid())
            route = resolveVoiceRoute (pattern, voice, rig, resolveVoiceChannel (pattern, voice, fallbackChannel),
                                       ::getVoiceNote (pattern, voice));

        routes.voiceChannels[(size_t) voice] = juce::jlimit (1, 16, route.channel);
        routes.voiceNotes[(size_t) voice] = route.note;
    }

    const auto lineChannel = [&] (const char* part, int fallback)
    {
        return juce::jlimit (1, 16, readRigPart (state, part, rig, fallback).channel);
    };

    routes.lineA = lineChannel ("A", loadCached (crossThread.cachedValues.channelA));
    routes.lineB = lineChannel ("B", loadCached (crossThread.cachedValues.channelB));
    routes.chord = lineChannel ("C", loadCached (chordSequencer.channel));
    return routes;
}

EngineSnapshot::Routes SelkorEngine::livePlaybackRoutes() const noexcept
{
    EngineSnapshot::Routes routes {};

    for (size_t voice = 0; voice < routes.voiceChannels.size(); ++voice)
    {
        routes.voiceChannels[voice] = rhythmSequencer.voices[voice].route.channel.load();
        routes.voiceNotes[voice] = rhythmSequencer.voices[voice].route.note.load();
    }

    routes.lineA = crossThread.cachedValues.routeA.channel.load();
    routes.lineB = crossThread.cachedValues.routeB.channel.load();
    routes.chord = chordSequencer.route.channel.load();
    return routes;
}

void SelkorEngine::adoptPlaybackRoutes (const EngineSnapshot::Routes& routes) noexcept
{
    // Only what differs is reset: a reset route looks its output devices up again.
    const auto adopt = [] (OutputRouteState& route, int channel, int note)
    {
        if (route.channel.load() != channel || route.note.load() != note)
            route.resetTo (channel, note);
    };

    for (size_t voice = 0; voice < routes.voiceChannels.size(); ++voice)
        adopt (rhythmSequencer.voices[voice].route, routes.voiceChannels[voice], routes.voiceNotes[voice]);

    adopt (crossThread.cachedValues.routeA, routes.lineA, -1);
    adopt (crossThread.cachedValues.routeB, routes.lineB, -1);
    adopt (chordSequencer.route, routes.chord, -1);
}

void SelkorEngine::syncRhythmVoices()
{
    const auto routes = resolvePlaybackRoutes();

    // The pattern now live is not yet playing: its routes travel with its snapshot instead.
    if (messageThread.variantRoutesWaiting.load())
    {
        messageThread.waitingVariantRoutes = routes;
        crossThread.snapshotRebuildRequested.store (true);
        return;
    }

    for (size_t voice = 0; voice < routes.voiceChannels.size(); ++voice)
        rhythmSequencer.voices[voice].route.resetTo (routes.voiceChannels[voice], routes.voiceNotes[voice]);

    crossThread.cachedValues.routeA.resetTo (routes.lineA, -1);
    crossThread.cachedValues.routeB.resetTo (routes.lineB, -1);
    chordSequencer.route.resetTo (routes.chord, -1);

    resetInputNoteSlots();
}

void SelkorEngine::resetInputNoteSlots() noexcept
{
    for (auto& slot : crossThread.deviceSlots)
        slot.store (nullptr);

    crossThread.deviceSlotCount.store (0);

    for (auto& line : crossThread.deviceSlotLines)
        line.store (0);

    for (auto& flag : crossThread.deviceSlotToResolve)
        flag.store (0);
}

void SelkorEngine::onOutputRemoved (juce::MidiOutput* output)
{
    if (output == nullptr)
        return;

    for (auto& slot : crossThread.deviceSlots)
        forgetOutput (slot, output);

    forgetOutput (crossThread.cachedValues.routeA.device, output);
    forgetOutput (crossThread.cachedValues.routeB.device, output);

    for (auto& voice : rhythmSequencer.voices)
        forgetOutput (voice.route.device, output);

    forgetOutput (chordSequencer.route.device, output);

    for (auto& table : crossThread.melodicRoutes)
        for (auto& route : table.outputs)
            forgetOutput (route, output);

    // The engine owns its control outputs, so closing one of them ends here.
    for (size_t i = 0; i < configuration.controlOutputPorts.size(); ++i)
    {
        if (configuration.controlOutputPorts[i].get() == output)
        {
            configuration.controlOutputPorts[i].reset();
            configuration.ownPortNames[3 + i].clear();
        }
    }

    crossThread.outputsChanged.store (true);
}

//==============================================================================
selkor::ScaleNotes SelkorEngine::getCurrentScale (int& rootKey, int& scaleIndex) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto chordRoot = snapshot != nullptr ? snapshot->chord.rootKey : loadCached (chordSequencer.rootKey);
    const auto genScale = snapshot != nullptr ? snapshot->chord.genScale : loadCached (chordSequencer.genScale);
    const auto mode = snapshot != nullptr ? snapshot->melodic.scaleMode : loadCached (melodicSequencer.scaleMode);

    rootKey = juce::jlimit (0, 11, chordRoot);
    scaleIndex = genScale >= 0 && genScale < selkor::numScales ? genScale : juce::jlimit (0, selkor::numScales - 1, mode);
    // Row 37 is the learned scale, kept in the backup while a chord block holds the row.
    return selkor::makeScaleNotes (scaleTableForGeneration()[(size_t) scaleIndex]);
}

std::uint16_t SelkorEngine::voiceSendChannels (int line) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto first = juce::jlimit (1, 16, line == 0 ? (snapshot != nullptr ? snapshot->global.channelA : loadCached (crossThread.cachedValues.channelA))
                                                      : (snapshot != nullptr ? snapshot->global.channelB : loadCached (crossThread.cachedValues.channelB)));
    const auto code = line == 0 ? (snapshot != nullptr ? snapshot->global.distributeA : loadCached (crossThread.cachedValues.distributeA))
                                : (snapshot != nullptr ? snapshot->global.distributeB : loadCached (crossThread.cachedValues.distributeB));
    const auto spread = juce::jlimit (1, 16, passCycleLength (code));
    const auto used = snapshot != nullptr ? snapshot->rhythm.usedChannelMask : crossThread.usedChannelMask.load();
    std::uint16_t channels = 0;

    for (int k = 0; k < spread; ++k)
        channels |= (std::uint16_t) (1u << ((first - 1 + k) % 16));

    channels &= (std::uint16_t) ~used;
    return channels != 0 ? channels : (std::uint16_t) (1u << (first - 1));
}

//==============================================================================
// Neighbouring services that publishing calls.

bool SelkorEngine::refreshLineDeviceOwnership()
{
    const auto state = parameters.state;
    crossThread.lineDeviceOwned[0].store (isLineDeviceOwned (state, "A") ? 1 : 0);
    return crossThread.lineDeviceOwned[1].exchange (isLineDeviceOwned (state, "B") ? 1 : 0) != 0;
}

void SelkorEngine::updateUsedChannelMask (int chordChannel)
{
    std::uint16_t mask = 0;

    const auto add = [&mask] (int channel)
    {
        if (channel >= 1 && channel <= 16)
            mask |= (std::uint16_t) (1u << (channel - 1));
    };

    add (rhythmSequencer.rhythmChannel.load());

    // A voice claims its channel only where it sounds: a muted voice, one its device plays or one
    // that never fires leaves the channel to the melodic devices' spread.
    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        const auto& record = rhythmSequencer.voices[(size_t) voice];

        if (record.deviceOwned.load() == 0 && record.settings[RhythmVoiceRecord::muted].load() == 0
            && voiceHasPlayedHits (voice))
            add (record.settings[RhythmVoiceRecord::channel].load());
    }

    if (loadCached (crossThread.cachedValues.distributeA) == 0)
        add (loadCached (crossThread.cachedValues.channelA));

    if (loadCached (crossThread.cachedValues.distributeB) == 0)
        add (loadCached (crossThread.cachedValues.channelB));

    if (chordStepCount() > 0)
        add (chordChannel >= 0 ? chordChannel : chordChannelParameter());

    if (crossThread.usedChannelMask.exchange (mask) != mask)
        armRoutingRefresh_();
}

int SelkorEngine::chordChannelParameter() const
{
    // The parameter's own value: its node in the tree follows on the framework's timer.
    if (const auto* value = parameters.getRawParameterValue ("CHORD:CHANNEL"))
        return juce::roundToInt (value->load());

    return loadCached (chordSequencer.channel);
}

juce::Array<int> SelkorEngine::getChannelsInUse (int kind) const
{
    juce::Array<int> channels;

    const auto add = [&channels] (int channel)
    {
        if (channel >= 1 && channel <= 16)
            channels.addIfNotAlreadyThere (channel);
    };

    if (kind == 0)
    {
        add (chordChannelParameter());
    }
    else if (kind == 1)
    {
        for (auto deviceB : { false, true })
        {
            if ((deviceB ? loadCached (crossThread.cachedValues.channelB) : loadCached (crossThread.cachedValues.channelA)) <= 0)
                continue;

            const auto base = juce::jlimit (1, 16, (deviceB ? crossThread.cachedValues.routeB : crossThread.cachedValues.routeA).channel.load());
            const auto code = deviceB ? loadCached (crossThread.cachedValues.distributeB) : loadCached (crossThread.cachedValues.distributeA);
            const auto spread = code != 0 ? juce::jlimit (1, 16, passCycleLength (code)) : 1;

            for (int k = 0; k < spread; ++k)
                add ((base - 1 + k) % 16 + 1);
        }
    }
    else if (kind == 2)
    {
        add (rhythmSequencer.rhythmChannel.load());

        for (const auto& record : rhythmSequencer.voices)
            add (record.settings[RhythmVoiceRecord::channel].load());
    }

    channels.sort();
    return channels;
}

juce::MidiOutput* melodicRouteOutput (const SelkorEngine& engine, int device, int channel) noexcept
{
    const auto& table = engine.melodicRoutes()[device == 1 ? 1 : 0];

    if (channel >= 1 && channel <= 16)
        if (auto* output = table.outputs[(size_t) channel].load())
            return output;

    return table.outputs[0].load();
}

bool melodicRouteUsesStepChannel (const SelkorEngine& engine, int device, int channel) noexcept
{
    const auto& table = engine.melodicRoutes()[device == 1 ? 1 : 0];

    if (channel >= 1 && channel <= 16 && table.outputs[(size_t) channel].load() != nullptr)
        return table.usesStepChannel[(size_t) channel].load();

    return table.usesStepChannel[0].load();
}
