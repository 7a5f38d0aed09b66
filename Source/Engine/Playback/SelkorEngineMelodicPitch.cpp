/*
 * Maps a key to a pitch through root, transposition and scale, and finds the output channel of a
 * step when a device spreads its notes over several channels. A spread channel depends on how many
 * of the device's steps sounded before, so it takes a walk through the mute and device lanes:
 * melodicStepChannel caches that walk per hazard slot, and updateStepChannels makes one for the
 * current pass and publishes a table for stepChannel. stepKeepsChannel and stepsShareRouting
 * compare two steps through melodicStepChannel. A thread with its own chord scale must register it
 * before asking for pitches and clear it with a null scale afterwards.
 */
#include "SelkorEngine.h"

#include "Utility/CallingThread.h"
#include "Sequencer/StepArithmetic.h"
#include "Service/Playback/ChannelDistribution.h"
#include "Utility/IntegerArithmetic.h"

// Which pitch a melodic key sounds and which channel a melodic step goes out on. Playback asks for
// every note and offline renders ask from worker threads, so everything here reads the calling
// thread's pinned snapshot or atomics, and what it caches belongs to the calling thread.

namespace
{
    constexpr int melodicPitchMuteLane = 0;
    constexpr int melodicPitchDeviceLane = 1;

    /** A device's distribution code and channel setting, from the pinned snapshot or live. */
    int melodicPitchDeviceCode (const SelkorEngine::CachedStateValues& live, const EngineSnapshot* snapshot, int device) noexcept
    {
        // Any device number other than 1 reads device A's setting.
        return snapshot != nullptr ? (device == 1 ? snapshot->global.distributeB : snapshot->global.distributeA)
                                   : loadCached (device == 1 ? live.distributeB : live.distributeA);
    }

    int melodicPitchDeviceChannel (const SelkorEngine::CachedStateValues& live, const EngineSnapshot* snapshot, int device) noexcept
    {
        return snapshot != nullptr ? (device == 1 ? snapshot->global.channelB : snapshot->global.channelA)
                                   : loadCached (device == 1 ? live.channelB : live.channelA);
    }
}

//==============================================================================
bool SelkorEngine::setChordScaleOverrideForThread (const SelkorEngine* engine, const ChordScaleOverride* scale) noexcept
{
    // Without an engine there is nothing to clear, so clearing succeeds, while setting a scale
    // reports failure.
    if (engine == nullptr)
        return scale == nullptr;

    const auto self = selkor::callingThread();
    auto& rows = engine->crossThread.chordScaleOverrides;

    // The calling thread's own row is looked for first, so a second call replaces the scale in
    // place and a thread never holds two rows.
    for (auto& row : rows)
    {
        if (row.thread.load() != self)
            continue;

        if (scale != nullptr)
        {
            row.scale = *scale;
            return true;
        }

        // The record goes first: once the row reads free, another thread may claim it.
        row.scale = {};
        row.thread.store (nullptr);
        return true;
    }

    // Clearing when the thread holds no row is no error.
    if (scale == nullptr)
        return true;

    for (auto& row : rows)
    {
        juce::Thread::ThreadID expected = nullptr;

        // The exchange succeeds only on a row whose thread is null, so two threads cannot claim
        // the same one. The scale can be written after the claim because readers look a row up by
        // their own thread.
        if (row.thread.compare_exchange_strong (expected, self))
        {
            row.scale = *scale;
            return true;
        }
    }

    // With the rows all taken the thread has no override, and melodicNoteAt would give it the
    // engine's chord scale; the caller has to heed the result.
    return false;
}

const SelkorEngine::ChordScaleOverride* SelkorEngine::chordScaleOverrideForThread() const noexcept
{
    const auto self = selkor::callingThread();

    // The pointer stays meaningful only until this thread replaces or clears its override. No lock
    // is needed, as a thread is only ever given the row carrying its own ID.
    for (const auto& row : crossThread.chordScaleOverrides)
        if (row.thread.load() == self)
            return &row.scale;

    return nullptr;
}

int SelkorEngine::melodicNoteAt (int key, bool transpose, bool wrapTransposed, bool applyRootKey, bool applyScale,
                                 bool antiPattern) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto& live = melodicSequencer;
    const auto rootKey = snapshot != nullptr ? snapshot->melodic.noteRootKey : loadCached (live.noteRootKey);
    const auto patternRoot = snapshot != nullptr ? (antiPattern ? snapshot->melodic.antiRootKey : snapshot->melodic.patternRootKey)
                                                 : loadCached (antiPattern ? live.antiRootKey : live.patternRootKey);
    const auto mode = snapshot != nullptr ? snapshot->melodic.scaleMode : loadCached (live.scaleMode);
    const auto scaleKey = snapshot != nullptr ? snapshot->melodic.scaleKey : loadCached (live.scaleKey);
    const auto noteTranspose = snapshot != nullptr ? snapshot->melodic.noteTranspose : loadCached (live.noteTranspose);

    // An offline render plays its own chord scale on its own thread; everyone else sees the engine's.
    const auto* threadOverride = chordScaleOverrideForThread();
    const auto overridden = threadOverride != nullptr;
    const auto chordActive = overridden ? threadOverride->active : crossThread.chordScale.active.load();
    const auto rootShift = overridden ? threadOverride->rootShift : crossThread.chordScale.rootShift.load();

    auto row = 0;
    auto rowKey = 0;

    if (applyScale)
    {
        // An active chord scale takes the last row in key 0 and sets aside both the chosen mode
        // and the scale key. Otherwise the key is counted down from 11: a scaleKey of 4 gives
        // rowKey 7.
        row = chordActive ? selkor::numScales - 1 : mode;
        rowKey = chordActive ? 0 : 11 - scaleKey;
    }

    // An index outside the table leaves the scale zeroed and mapped false, so the configuration
    // table is never read out of range and the mapping is told to leave the scale out.
    const auto mapped = row >= 0 && row < selkor::numScales && rowKey >= 0 && rowKey < 12;
    selkor::ScaleRow scale {};

    // The last row must come from its packed word and not from the configuration table, because
    // that word is where a chord's scale or a learned one is written.
    if (mapped)
        scale = row == selkor::numScales - 1 ? unpackScaleRow (overridden ? threadOverride->row : crossThread.chordScale.row.load())
                                             : configuration.scaleTable[(size_t) row];

    // One row handed over as a table of one: the row itself was chosen above.
    return mapKeyThroughScale (key, &scale, 0, rowKey, rootKey, patternRoot, noteTranspose - rootShift, transpose,
                               wrapTransposed, applyRootKey, mapped);
}

//==============================================================================
int SelkorEngine::melodicStepChannel (int baseChannel, int device, int step, int pass, int origin, int length,
                                      int absoluteStep, short usedMask, int fixedPick) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto deviceB = device == 1;
    const auto deviceCode = snapshot != nullptr ? (deviceB ? snapshot->global.distributeB : snapshot->global.distributeA)
                                                : loadCached (deviceB ? crossThread.cachedValues.distributeB : crossThread.cachedValues.distributeA);
    // A fixed pick of zero or more replaces the device's code. Zero therefore turns the spreading
    // off for this call, while -1 leaves the device's own code in charge.
    const auto code = fixedPick >= 0 ? fixedPick : deviceCode;
    const auto seed = loadCached (deviceB ? crossThread.cachedValues.seedB : crossThread.cachedValues.seedA);
    const auto mask = (std::uint16_t) usedMask;
    const auto window = std::max (1, length);

    if (code <= 0)
        return juce::jlimit (1, 16, baseChannel);

    const auto laneAt = [&] (int lane, int at, int counterAt)
    {
        return laneValueAt (lane, pass, at, origin, window, nullptr, 2, nullptr, counterAt);
    };

    // A pinned snapshot means the calling thread holds a hazard slot, and with it that slot's cache.
    const auto slot = snapshot != nullptr ? ownHazardSlot() : -1;

    // The cached walks use the devices' own codes, so a call with a fixed pick cannot share them
    // and goes to the direct count at the end.
    if (fixedPick < 0 && (device == 0 || device == 1) && slot >= 0)
    {
        const auto wrapped = length > 0 ? origin + (int) Utility::floorMod ((std::int64_t) step - origin, length) : step;
        const auto hasAbsolute = absoluteStep >= 0;
        // Keeping the distance instead of the absolute step lets the steps of a pass share one
        // entry: step 5 at absolute 37 and step 6 at absolute 38 both give 32.
        const auto absoluteOffset = hasAbsolute ? absoluteStep - step : 0;
        const auto codeA = snapshot->global.distributeA;
        const auto codeB = snapshot->global.distributeB;
        const auto seedA = loadCached (crossThread.cachedValues.seedA);
        const auto seedB = loadCached (crossThread.cachedValues.seedB);
        auto& cache = crossThread.melodicPickCaches[(size_t) slot];
        const MelodicPickEntry* found = nullptr;

        // The address alone does not identify a snapshot, since a later one may occupy the same
        // memory; the sequence number tells them apart. Whatever the walk depends on has to be
        // part of this comparison, or a stale channel would be returned.
        for (const auto& entry : cache.entries)
            if (entry.snapshot == snapshot && entry.sequence == snapshot->sequence
                && entry.pass == pass && entry.origin == origin && entry.length == length
                && entry.hasAbsolute == hasAbsolute && entry.absoluteOffset == absoluteOffset
                && entry.codeA == codeA && entry.codeB == codeB && entry.seedA == seedA && entry.seedB == seedB)
                found = &entry;

        if (found == nullptr)
        {
            // Entries are overwritten in turn, so the one filled longest ago goes first.
            auto& entry = cache.entries[(size_t) cache.next];
            cache.next = (cache.next + 1) % (int) cache.entries.size();

            entry = {};
            entry.snapshot = snapshot;
            entry.sequence = snapshot->sequence;
            entry.pass = pass;
            entry.origin = origin;
            entry.length = length;
            entry.hasAbsolute = hasAbsolute;
            entry.absoluteOffset = absoluteOffset;
            entry.codeA = codeA;
            entry.codeB = codeB;
            entry.seedA = seedA;
            entry.seedB = seedB;
            // Picks are indexed by step number, not by distance from the origin: origin 16 with
            // length 16 fills entries 0 to 31. The cap is the size of the pick arrays.
            entry.steps = std::min (melodicPickCacheSteps, std::max (0, origin + length));

            int pickA = -1, pickB = -1, countA = 0, countB = 0;

            // Each device counts its own sounding steps. If step 0 sounds on A, step 1 is muted,
            // step 2 sounds on B and step 3 on A, then A's steps take counts 0 and 1 and B's takes
            // count 0. The previous pick goes into the next one, so the steps must be walked in
            // order.
            for (int j = 0; j < entry.steps; ++j)
            {
                const auto counter = hasAbsolute ? j + absoluteOffset : -1;

                if (laneAt (melodicPitchMuteLane, j, counter) == 0)
                {
                    if (laneAt (melodicPitchDeviceLane, j, counter) != 0)
                    {
                        if (codeB > 0)
                            pickB = pickPassInCycle (codeB, (std::uint32_t) seedB, countB++, pickB);
                    }
                    else if (codeA > 0)
                    {
                        pickA = pickPassInCycle (codeA, (std::uint32_t) seedA, countA++, pickA);
                    }
                }

                // Muted steps are stored too and repeat the device's latest pick. The value stays
                // -1 until the device has had its first sounding step.
                entry.picksA[(size_t) j] = (std::int16_t) pickA;
                entry.picksB[(size_t) j] = (std::int16_t) pickB;
            }

            found = &entry;
        }

        // A step beyond the cached range falls through to the direct count below.
        if (wrapped >= 0 && wrapped < found->steps)
        {
            const auto pick = deviceB ? found->picksB[(size_t) wrapped] : found->picksA[(size_t) wrapped];
            // A device that has not sounded yet holds -1 here, which is read as pick 0.
            return distributedChannelAt (baseChannel, code, std::max (0, (int) pick), mask);
        }
    }

    // The direct count serves threads without a snapshot, fixed picks and steps outside the cache.
    return distributedStepChannel (baseChannel, device, step, origin, length, absoluteStep, code, seed, mask, laneAt);
}

//==============================================================================
void SelkorEngine::updateStepChannels() noexcept
{
    const auto* snapshot = pinnedSnapshot();
    auto zoomOffset = 0;
    // The published table has 128 entries, so a longer pattern is cut off there; steps past the
    // pattern's end keep -1.
    const auto length = std::min (128, getPatternStepsAtLeastOne (true, &zoomOffset));
    const auto pass = std::max (0, currentPass().load());
    const auto used = snapshot != nullptr ? snapshot->rhythm.usedChannelMask : crossThread.usedChannelMask.load();
    const auto overlay = crossThread.enginePlaying.load() && muteOverlayEnabledForThread();
    std::array<std::int32_t, 128> table;
    table.fill (-1);

    for (int device = 0; device < 2; ++device)
    {
        const auto deviceB = device == 1;
        const auto channel = snapshot != nullptr ? (deviceB ? snapshot->global.channelB : snapshot->global.channelA)
                                                 : loadCached (deviceB ? crossThread.cachedValues.channelB : crossThread.cachedValues.channelA);

        // The steps of a device without a channel stay at -1, just as muted ones do.
        if (channel <= 0)
            continue;

        const auto code = snapshot != nullptr ? (deviceB ? snapshot->global.distributeB : snapshot->global.distributeA)
                                              : loadCached (deviceB ? crossThread.cachedValues.distributeB : crossThread.cachedValues.distributeA);
        const auto seed = (std::uint32_t) loadCached (deviceB ? crossThread.cachedValues.seedB : crossThread.cachedValues.seedA);
        const auto rigChannel = juce::jlimit (1, 16, (deviceB ? crossThread.cachedValues.routeB : crossThread.cachedValues.routeA).channel.load());
        auto pick = -1;
        auto count = 0;

        for (int i = 0; i < length; ++i)
        {
            const auto step = zoomOffset + i;

            // The lane query already applies the trig-condition overlay where this thread has it on.
            const auto muted = laneValueAt (melodicPitchMuteLane, pass, step, zoomOffset, length) != 0
                            || (overlay && muteOverlayAt (step, false));

            // A step is written only in the round of the device its lane names. Skipping comes
            // before the count, so muted steps and the other device's steps use up no pick.
            if (muted || (laneValueAt (melodicPitchDeviceLane, pass, step, zoomOffset, length) != 0) != deviceB)
                continue;

            pick = code > 0 ? pickPassInCycle (code, seed, count++, pick) : 0;
            // The table counts from the start of the zoomed section: with an offset of 16, pattern
            // step 18 is stored at index 2.
            table[(size_t) i] = code > 0 ? distributedChannelAt (rigChannel, code, pick, used) : rigChannel;
        }
    }

    // The table is finished locally first, so a reader never sees the -1 that a sounding step
    // holds while the walk is under way. Each entry is atomic by itself, the table as a whole is
    // not.
    for (size_t i = 0; i < table.size(); ++i)
        crossThread.stepChannels[i].store (table[i]);
}

int SelkorEngine::stepChannel (int step) const noexcept
{
    // An index outside the table reads the same as a step that has no channel.
    return step >= 0 && step < (int) crossThread.stepChannels.size() ? crossThread.stepChannels[(size_t) step].load() : -1;
}

bool SelkorEngine::stepKeepsChannel (int step, int pass, int origin, int length, int absoluteStep) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto window = std::max (1, length);
    const auto deviceOf = [&] (int at, int counter)
    {
        return laneValueAt (melodicPitchDeviceLane, pass, at, origin, window, nullptr, 2, nullptr, counter) != 0 ? 1 : 0;
    };
    const auto codeOf = [this, snapshot] (int device) { return melodicPitchDeviceCode (crossThread.cachedValues, snapshot, device); };
    const auto channelOf = [this, snapshot] (int device) { return melodicPitchDeviceChannel (crossThread.cachedValues, snapshot, device); };

    const auto device = deviceOf (step, absoluteStep);

    if (codeOf (device) <= 0)
        return true;

    const auto next = step + 1;
    // The absolute counter moves along with the step; -1, meaning none is given, has to stay -1
    // instead of turning into 0.
    const auto nextAbsolute = absoluteStep >= 0 ? absoluteStep + 1 : -1;
    const auto nextDevice = deviceOf (next, nextAbsolute);

    return melodicStepChannel (channelOf (device), device, step, pass, origin, length, absoluteStep, 0, -1)
        == melodicStepChannel (channelOf (nextDevice), nextDevice, next, pass, origin, length, nextAbsolute, 0, -1);
}

bool SelkorEngine::stepsShareRouting (int stepA, int stepB, int pass, int origin, int length, int absoluteStep,
                                      int fixedPickA, int fixedPickB) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto window = std::max (1, length);
    // absoluteStep belongs to stepA, and other steps are placed by their distance from it: with
    // step 8 at absolute 40, step 9 is at 41.
    const auto absoluteOf = [absoluteStep, stepA] (int at) { return absoluteStep >= 0 ? absoluteStep + at - stepA : -1; };
    const auto deviceOf = [&] (int at)
    {
        return laneValueAt (melodicPitchDeviceLane, pass, at, origin, window, nullptr, 2, nullptr, absoluteOf (at)) != 0 ? 1 : 0;
    };
    const auto pickOf = [fixedPickA, fixedPickB] (int device) { return device == 1 ? fixedPickB : fixedPickA; };
    const auto codeOf = [this, snapshot, &pickOf] (int device)
    {
        return pickOf (device) >= 0 ? pickOf (device) : melodicPitchDeviceCode (crossThread.cachedValues, snapshot, device);
    };
    const auto channelOf = [this, snapshot] (int device) { return melodicPitchDeviceChannel (crossThread.cachedValues, snapshot, device); };

    const auto deviceA = deviceOf (stepA);
    const auto deviceB = deviceOf (stepB);

    // Steps on different devices can still share a route, provided both the routed device and its
    // channel agree.
    if (deviceA != deviceB)
    {
        const auto& routeA = crossThread.cachedValues.routeA;
        const auto& routeB = crossThread.cachedValues.routeB;

        if (routeA.device.load() != routeB.device.load() || routeA.channel.load() != routeB.channel.load())
            return false;
    }

    // With no spreading on either side the base route decides, and the test above has already
    // settled that.
    if (codeOf (deviceA) <= 0 && codeOf (deviceB) <= 0)
        return true;

    // Both channels are worked out with the same empty mask, and each with the fixed pick of its
    // own device, so only the steps' picks and base channels can make them differ.
    return melodicStepChannel (channelOf (deviceA), deviceA, stepA, pass, origin, length, absoluteOf (stepA), 0,
                               pickOf (deviceA))
        == melodicStepChannel (channelOf (deviceB), deviceB, stepB, pass, origin, length, absoluteOf (stepB), 0,
                               pickOf (deviceB));
}
