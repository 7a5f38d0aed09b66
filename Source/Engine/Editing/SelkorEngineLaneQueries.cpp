/*
 * Answers questions about the running pattern: a lane's value at a step, the play position,
 * whether playback runs, and which parts and channels may send. An instance that passively follows
 * a bond takes its position and play state from the shared transport record; otherwise its own
 * clocks and flags are used. Device settings come from the pinned snapshot when there is one, else
 * from the cached values. The mute overlay is added on top of stored lane values and can be
 * switched off per thread, with a saved state to restore afterwards.
 */
#include "SelkorEngine.h"
#include "Utility/ThreadSwitch.h"

#include "Service/Patterns/EngineLaneReader.h"
#include "Service/Patterns/LaneValueLists.h"

#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace
{
    constexpr int maxOverlaySteps = 128;

    // Any other part number falls into the remaining group in emitMaskAllows, so these two are the
    // only ones that need a name.
    constexpr int rhythmPart = 2;
    constexpr int chordPart = 3;

    // The threads that have the overlay switched off; the audio thread reads it: a table, since
    // thread-local storage would be allocated there.
    selkor::ThreadSwitch<8> muteOverlaySuspended;
}

//==============================================================================
int SelkorEngine::laneValueAt (int lane, int pass, int step, int loopStart, int loopLength, float* amountOut,
                               int valueCount, bool* activeOut, int counterAtStep) const noexcept
{
    // An automation lane on a rhythm voice's or the chord clock counts its passes on that clock.
    if (pass < 0 && lane >= LaneDefinitions::numFixedLanes && lane < LaneDefinitions::numLanes
        && automationLanes.automationLaneFollowsSequencer (lane))
        pass = (int) (automationLanes.automationLanePosition (lane, totalSteps().load())
                      / std::max (1, automationLanes.automationLaneLength (lane)));

    // The leading :: is needed: inside the class the plain name would find this member and not the
    // free function.
    auto value = ::laneValueAt (lanes, lane, pass, step, loopStart, loopLength, amountOut, valueCount, activeOut,
                                counterAtStep);

    // The overlay matters only to a mute lane that reads 0 in a loop with steps, so other reads
    // leave before any overlay lookup.
    if (lane != muteLane || value != 0 || loopLength < 1 || ! muteOverlayEnabledForThread())
        return value;

    // The overlay only ever adds a mute.
    const auto index = muteOverlayIndex (step, loopLength);

    // The counter picks the lookup: 0 or above asks the overlay with true, exactly -1 asks with
    // false and only while the transport runs, and anything lower skips the overlay.
    if (counterAtStep >= 0 ? muteOverlayAt (index, true)
                           : counterAtStep == -1 && isTransportRunning() && muteOverlayAt (index, false))
        value = 1;

    return value;
}

int SelkorEngine::muteOverlayIndex (int step, int loopLength) noexcept
{
    // The tables hold one pattern of at most 128 steps.
    return Utility::floorMod (step, std::clamp (loopLength, 1, maxOverlaySteps));
}

bool SelkorEngine::muteOverlayEnabledForThread() noexcept
{
    return ! muteOverlaySuspended.isOn();
}

void SelkorEngine::enableMuteOverlayForThread (bool enabled) noexcept
{
    muteOverlaySuspended.set (! enabled);
}

void SelkorEngine::suspendMuteOverlayForThread (bool& saved) noexcept
{
    // The former state is saved rather than assumed to be on, so nested suspensions unwind
    // correctly. Restore on the same thread, as the switch belongs to the calling thread.
    saved = muteOverlayEnabledForThread();
    enableMuteOverlayForThread (false);
}

void SelkorEngine::restoreMuteOverlayForThread (const bool& saved) noexcept
{
    enableMuteOverlayForThread (saved);
}

//==============================================================================
int SelkorEngine::sharedPasses (int divisor) const noexcept
{
    // A result of -1 means there is no shared position to use, and the callers then fall back to
    // their own clock.
    if (! isPassiveStandaloneMember())
        return -1;

    const auto shared = readBondTransport();
    const auto position = (std::int64_t) shared.stepCounter;

    // A shared position of 35 with a divisor of 16 gives pass 2. The divisor test also prevents a
    // division by zero.
    if (shared.valid && shared.playing && divisor > 0 && position >= 0)
        return (int) (position / divisor);

    return -1;
}

int SelkorEngine::getPlayPosition (int divisor) const noexcept
{
    if (const auto shared = sharedPasses (divisor); shared >= 0)
        return shared;

    return std::max (0, currentPass().load());
}

int SelkorEngine::getViewPlayPosition (int divisor) const noexcept
{
    if (const auto shared = sharedPasses (divisor); shared >= 0)
        return shared;

    // While running, the pass is worked out from the step total, so it follows the caller's
    // divisor; when stopped, the stored pass is used and the divisor plays no part.
    if (isTransportRunning())
    {
        const auto steps = totalSteps().load();
        return steps < 0 || divisor <= 0 ? 0 : steps / divisor;
    }

    return std::max (0, currentPass().load());
}

int SelkorEngine::scaledBondPosition (std::int64_t position, float partFactor, float melodicFactor) noexcept
{
    // Converts a melodic step count to the part's own speed: at position 7, a part factor of 0.5
    // against a melodic 1.0 gives 3.5, floored to 3. Equal factors skip the floating-point step,
    // and a negative position passes through unchanged.
    if (position >= 0 && partFactor > 0.0f && melodicFactor > 0.0f && partFactor != melodicFactor)
        return (int) std::floor ((double) partFactor / (double) melodicFactor * (double) position);

    return (int) position;
}

int SelkorEngine::getChordPlayPosition() const noexcept
{
    // Without an active chord clock of its own, the chord part runs on the common step total.
    if (! isPassiveStandaloneMember())
        return (int) (chordClockActive() ? chordGlobalStep().load() : (std::int64_t) totalSteps().load());

    const auto shared = readBondTransport();
    return scaledBondPosition (shared.valid ? (std::int64_t) shared.stepCounter : -1, getChordSpeedFactor(), getMelodicSpeedFactor());
}

int SelkorEngine::getRhythmPlayPosition() const noexcept
{
    if (! isPassiveStandaloneMember())
        return (int) (rhythmClockActive() ? rhythmGlobalStep().load() : (std::int64_t) totalSteps().load());

    const auto shared = readBondTransport();
    // An invalid record is turned into -1, which the scaling leaves as it is, so callers see a
    // negative position and not step 0.
    return scaledBondPosition (shared.valid ? (std::int64_t) shared.stepCounter : -1, getRhythmSpeedFactor(), getMelodicSpeedFactor());
}

bool SelkorEngine::isTransportRunning() const noexcept
{
    if (isPassiveStandaloneMember())
    {
        const auto shared = readBondTransport();
        return shared.valid && shared.playing;
    }

    return crossThread.enginePlaying.load();
}

bool SelkorEngine::playbackRunningFrom (bool followingBond, const BondTransport& bond, bool transportRunning,
                                        bool melodicGateIsOpen) noexcept
{
    // A follower goes by the bond record alone; its own transport and melodic gate are ignored.
    if (followingBond)
        return bond.valid && bond.playing;

    return transportRunning && melodicGateIsOpen;
}

int SelkorEngine::playingStepFrom (bool followingBond, const BondTransport& bond, std::int64_t stepCounter, int n) noexcept
{
    // Refusing an empty pattern here also protects the modulo at the end.
    if (n <= 0)
        return -1;

    if (followingBond)
    {
        if (! bond.valid || ! bond.playing)
            return -1;

        // The record carries the writer's counter unsigned; a wrapped negative is no position.
        stepCounter = (std::int64_t) bond.stepCounter;
    }

    if (stepCounter < 0)
        return -1;

    // Wraps the counter into the pattern: step 37 in a pattern of 16 is step 5.
    return (int) (((stepCounter % n) + n) % n);
}

bool SelkorEngine::isPlaybackRunning() const noexcept
{
    const auto following = followsBond().load();
    // The flag is read once and the record only when following, so both arguments agree even if
    // the flag changes meanwhile.
    return playbackRunningFrom (following, following ? readBondTransport() : BondTransport {},
                                isTransportRunning(), melodicGateOpen());
}

int SelkorEngine::playingStepIn (int n) const noexcept
{
    const auto following = followsBond().load();
    return playingStepFrom (following, following ? readBondTransport() : BondTransport {}, globalStepCounter(), n);
}

void SelkorEngine::setStoppedPass (int pass) noexcept
{
    // Ignored while the transport runs; when stopped, a negative pass is stored as 0.
    if (! isTransportRunning())
        masterClock.setStoppedPass (std::max (0, pass));
}

int SelkorEngine::getSyncType() const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    return snapshot != nullptr ? snapshot->global.syncType : loadCached (crossThread.cachedValues.syncType);
}

//==============================================================================
bool SelkorEngine::emitMaskAllows (std::uint64_t mask, int partKind, int channel) noexcept
{
    if (mask == allBondParts)
        return true;

    // The mask holds 16 channel bits per group: chord in bits 0 to 15, rhythm in bits 32 to 47,
    // any other part in bits 16 to 31. Rhythm on channel 10 therefore tests bit 41.
    const auto group = partKind == rhythmPart ? 2 : (partKind == chordPart ? 0 : 1);

    if (channel >= 1 && channel <= 16)
        return ((mask >> (16 * group + channel - 1)) & 1) != 0;

    // Without a channel from 1 to 16 the question becomes whether the part may send on any channel
    // at all.
    return ((mask >> (16 * group)) & 0xFFFF) != 0;
}

bool SelkorEngine::bondEmitMaskAllows (int partKind, int channel) const noexcept
{
    return emitMaskAllows (bondEmitMask(), partKind, channel);
}

bool SelkorEngine::bondEmitsOn (int partKind, int channel) const noexcept
{
    // While the transport changes hands both sides send, so no part drops out for a moment.
    return bondState.bondHandOver.load() || bondEmitMaskAllows (partKind, channel);
}

int SelkorEngine::deviceChannel (bool deviceB) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto channel = snapshot != nullptr ? (deviceB ? snapshot->global.channelB : snapshot->global.channelA)
                                             : loadCached (deviceB ? crossThread.cachedValues.channelB : crossThread.cachedValues.channelA);
    // Clamped after either source is read, so callers always get a channel from 1 to 16.
    return std::clamp (channel, 1, 16);
}

int SelkorEngine::deviceDistributeMode (bool deviceB) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    return snapshot != nullptr ? (deviceB ? snapshot->global.distributeB : snapshot->global.distributeA)
                               : loadCached (deviceB ? crossThread.cachedValues.distributeB : crossThread.cachedValues.distributeA);
}

void SelkorEngine::seedAutomationLaneInState (const juce::String& laneId, const juce::String& laneName,
                                              juce::int64 value, juce::UndoManager* undo, bool reconnect)
{
    // The id is accepted but not used; the lane is seeded by its name alone.
    juce::ignoreUnused (laneId);
    seedAutomationLane (lanes, parameters.state, laneName, value, undo, reconnect);
}
