/*
 * Carries the Lead's transport across the bond and gives a following standalone instance a clock
 * of its own. exchangeBondTransport either publishes this instance's position or reads the Lead's
 * record and passes it to applyBondTransport, which turns it into starts, stops and corrections.
 * These reach advanceBondTransport through atomics; it moves the position on block by block and
 * feeds it to hostTransport as a host would. refreshBondTransport has to run after a change of
 * cast, Director or membership, because it rebuilds the flags that select this path. The BrainHost
 * methods at the end are the service's way back into the engine.
 */
#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace
{
    /** The quarter notes that pass in the 16 ms the Lead's record is old when it is read. */
    double readLatencyQuarterNotes (double tempoBpm) noexcept
    {
        // At 120 BPM this is 0.032 quarter notes.
        return tempoBpm * 0.016 / 60.0;
    }

    /** One step of the melodic speed in quarter notes; a quarter of a quarter note without a speed. */
    double stepQuarterNotes (double speedFactor) noexcept
    {
        // Speed 1 gives 0.25, speed 2 gives 0.125.
        return speedFactor > 0.0 ? 1.0 / (speedFactor * 4.0) : 0.25;
    }
}

void SelkorEngine::applyBondTransport (const BondTransport& record)
{
    // Written as a negated comparison so that a tempo that is not a number is refused along with
    // zero and negative ones.
    if (! record.valid || ! (record.tempoBpm > 0.0))
    {
        // Only a transport that the bond itself started is stopped here.
        if (bondState.bondStarted)
        {
            bondState.bondStarted = false;
            bondState.bondClockRunning.store (false);
            requestTransportChange (false);
        }

        bondState.followsBond.store (false);
        return;
    }

    // The tempo is stored before the flag that makes it count.
    bondState.followedTempo.store (record.tempoBpm);
    bondState.followsBond.store (true);

    const auto stepsPerQuarter = (double) getMelodicSpeedFactor() * 4.0;
    const auto lead = readLatencyQuarterNotes (record.tempoBpm);
    // Steps become quarter notes, plus the distance covered while the record was under way: step
    // 32 at speed 1 and 120 BPM gives 8 + 0.032. Without a speed only that distance is left.
    const auto leadPosition = [&] { return (stepsPerQuarter > 0.0 ? (double) record.stepCounter / stepsPerQuarter : 0.0) + lead; };

    if (record.playing)
    {
        if (! bondState.bondStarted)
        {
            requestTransportChange (true);
            bondState.pendingBondStart.store (leadPosition());
            bondState.bondClockRunning.store (true);
            bondState.bondStarted = true;
            // Remembering the epoch and step of the start keeps the next record from being taken
            // for a relocation.
            bondState.bondEpoch = record.startEpoch;
            bondState.bondStepCounter = record.stepCounter;
            bondState.bondResyncArmed = false;
            return;
        }

        // A new epoch means the Lead restarted or relocated: correct once, at its next step.
        if (record.startEpoch != bondState.bondEpoch)
        {
            bondState.bondEpoch = record.startEpoch;
            bondState.bondResyncArmed = true;
        }

        // The counter tells whole steps only, so the Lead's position is known closely just when it
        // changes. An armed correction waits for that moment; in the middle of a step it would
        // pull the follower back by up to a step.
        if (record.stepCounter == bondState.bondStepCounter)
            return;

        bondState.bondStepCounter = record.stepCounter;

        if (bondState.bondResyncArmed)
        {
            bondState.bondResyncArmed = false;
            bondState.pendingBondCorrection.store (leadPosition());
        }

        return;
    }

    if (bondState.bondStarted)
    {
        bondState.bondClockRunning.store (false);
        bondState.bondStarted = false;
        requestTransportChange (false);
    }
}

void SelkorEngine::followLeadTransport (const BondTransport& record)
{
    constexpr double sameTempoBpm = 0.0005;

    // Smaller differences are ignored, so rounding in the record does not set the tempo again and
    // again.
    if (record.valid && record.tempoBpm > 0.0
        && std::abs (record.tempoBpm - (double) loadCached (crossThread.cachedValues.bpm)) > sameTempoBpm)
        setHostTempo (record.tempoBpm);

    applyBondTransport (record);
}

void SelkorEngine::exchangeBondTransport (BrainBus& bus)
{
    if (bus.isTransportWriter())
    {
        BondTransport record;
        record.valid = true;
        record.playing = hostTransport.isPlaying();
        record.tempoBpm = (double) loadCached (crossThread.cachedValues.bpm);

        // Bars count from 1; a position before the start is bar 0.
        const auto position = hostTransport.ppqPosition();
        // With 4 quarter notes to the bar, position 9 gives trunc (2.25) + 1, bar 3.
        const auto barLength = hostTransport.quarterNotesPerBar();
        record.bar = position >= 0.0 && barLength > 0.0 ? Utility::clampedInteger<std::int32_t> (std::trunc (position / barLength) + 1.0)
                                                        : 0;
        record.beat = juce::jmax (0, hostTransport.beatInBar());
        record.stepCounter = (std::uint64_t) juce::jmax ((std::int64_t) 0, globalStepCounter());
        bus.publishTransport (record);
        return;
    }

    // Of the members that do not write the transport, only a standalone one with no part in the
    // cast follows here.
    if (isPassiveStandaloneMember())
    {
        auto record = bus.readTransport();
        // The epoch is worked out on this side from the records read so far, and has to be filled
        // in before applyBondTransport compares it.
        record.startEpoch = bondState.followedEpoch.take (record);
        followLeadTransport (record);
    }
}

void SelkorEngine::advanceBondTransport (int blockLength) noexcept
{
    const auto tempo = bondState.followedTempo.load();
    const auto sampleRate = processor.getSampleRate();

    // Exchanging in -1 makes each request count once; real positions are never negative here, so
    // -1 can mean that none is waiting. A start also drops any slew left from before.
    if (const auto start = bondState.pendingBondStart.exchange (-1.0); start >= 0.0)
    {
        bondState.bondPosition = start;
        bondState.bondRate = 1.0;
        bondState.bondSlewLeft = 0.0;
    }

    const auto running = bondState.bondClockRunning.load();

    // While the clock stands, a correction is left waiting instead of being used up.
    if (running)
    {
        if (const auto corrected = bondState.pendingBondCorrection.exchange (-1.0); corrected >= 0.0)
        {
            const auto step = stepQuarterNotes ((double) getMelodicSpeedFactor());
            const auto difference = bondState.bondPosition - corrected;

            // A whole step or more is jumped at once; anything smaller is spread over one step, so
            // that no step is skipped or played twice.
            if (std::abs (difference) >= step)
            {
                bondState.bondPosition = corrected;
                bondState.bondRate = 1.0;
                bondState.bondSlewLeft = 0.0;
                bondState.bondJumps.fetch_add (1);
            }
            else if (std::abs (difference) > 1.0e-9)
            {
                // Over one step at this rate the follower covers step - difference: it lands on the Lead.
                bondState.bondSlewLeft = step;
                // With a step of 0.25 and the follower 0.05 ahead, the rate is 0.8: it covers 0.2
                // while the Lead covers 0.25. As the difference is below one step, the rate stays
                // between 0 and 2 and the position never runs backwards.
                bondState.bondRate = (step - difference) / step;
                bondState.bondSlews.fetch_add (1);
            }
        }
    }

    // The record holds the position at the block's start, so it is handed over before the position
    // moves on below.
    HostTransport::Record clock;
    clock.isPlaying = running;
    clock.bpm = tempo > 0.0 ? tempo : (double) loadCached (crossThread.cachedValues.bpm);
    clock.ppqPosition = bondState.bondPosition;
    const auto signature = hostTransport.timeSignature();
    clock.timeSigNumerator = signature.numerator;
    clock.timeSigDenominator = signature.denominator;
    const auto barLength = hostTransport.quarterNotesPerBar();
    // Rounded down to a whole bar: position 9 in bars of 4 gives 8.
    clock.ppqPositionOfLastBarStart = barLength > 0.0 ? std::floor (bondState.bondPosition / barLength) * barLength : 0.0;
    const auto seconds = tempo > 0.0 ? bondState.bondPosition * 60.0 / tempo : 0.0;
    clock.timeInSamples = Utility::clampedInteger<std::int64_t> (seconds * sampleRate);
    hostTransport.update (clock);

    if (running && sampleRate > 0.0 && tempo > 0.0)
    {
        // 480 samples at 48000 Hz and 120 BPM are 0.02 quarter notes.
        const auto quarterNotes = (double) blockLength / sampleRate * tempo / 60.0;

        if (bondState.bondSlewLeft > 0.0)
        {
            // A slew may end inside the block: that part runs at the slewed rate and the rest at
            // normal speed, so the correction does not depend on block size.
            const auto slewed = juce::jmin (bondState.bondSlewLeft, quarterNotes);
            bondState.bondSlewLeft -= slewed;
            bondState.bondPosition += slewed * bondState.bondRate + (quarterNotes - slewed);

            if (bondState.bondSlewLeft <= 0.0)
                bondState.bondRate = 1.0;
        }
        else
        {
            bondState.bondPosition += quarterNotes;
        }
    }

    bondState.publishedBondPosition.store (bondState.bondPosition);
}

void SelkorEngine::refreshBondTransport()
{
    // The hand-over flag tells the audio side that following is being switched.
    bondState.bondHandOver.store (true);

    const auto bonded = isBonded();
    // Outside a bond nothing is held back, whatever cast is stored.
    bondState.bondEmit.store (bonded ? getBondEmit() : allBondParts);
    bondState.passiveStandaloneMember.store (bonded && isStandalone() && getBondRole() == 0);

    // An instance that has just been given a part, or has left the bond, must stop what the bond
    // started before it lets go of the flag; no later record would do it.
    if (! bondState.passiveStandaloneMember.load() && bondState.followsBond.load())
    {
        if (bondState.bondStarted)
        {
            bondState.bondStarted = false;
            bondState.bondClockRunning.store (false);
            requestTransportChange (false);
        }

        bondState.followsBond.store (false);
    }

    bondState.bondFollowerNotLead.store (bonded && ! isLead());
    bondState.bondHandOver.store (false);
}

//==============================================================================
std::uint64_t SelkorEngine::BrainHost::stateRevision()
{
    return (std::uint64_t) engine->sharedChangeCount();
}

juce::ValueTree SelkorEngine::BrainHost::makeSnapshot()
{
    // copyState brings every parameter's node up to its last move first.
    auto copy = engine->parameters.copyState();
    // The cast and the Director flag belong to one member; sent along, they would reach the others
    // with the piece.
    copy.removeChild (copy.getChildWithName (selkor::ids::unifiedLocal), nullptr);

    // What stays with this instance: its view, its ports and clock, its routing. Only the root's.
    const auto& classes = engine->messageThread.rootPropertyClasses;

    for (const auto* names : { &classes.viewPropertyNames, &classes.devicePropertyNames, &classes.routingPropertyNames })
        for (const auto& name : *names)
            copy.removeProperty (juce::Identifier (name), nullptr);

    return copy;
}

bool SelkorEngine::BrainHost::adoptSnapshot (const juce::ValueTree& snapshot)
{
    return engine->adoptBrainSnapshot (snapshot);
}

void SelkorEngine::BrainHost::exchangeTransport (BrainBus& bus)
{
    engine->exchangeBondTransport (bus);
}

void SelkorEngine::BrainHost::shareParameters (BrainBus& bus)
{
    engine->shareBondParameters (bus);
}

bool SelkorEngine::BrainHost::requestHostTransport (int kind)
{
    // The processor's request takes 0 for a start and 1 for a stop; outside the CLAP build, or
    // with a host that offers no transport control, it answers false.
    if (kind < 1 || kind > 3)
        return false;

    // Kind 1 starts; 2 and 3 both become a stop.
    return engine->processor.requestHostTransport (kind == 1 ? 0 : 1);
}

bool SelkorEngine::BrainHost::periodicCheck()
{
    return engine->periodicBondCheck();
}

void SelkorEngine::BrainHost::leftBond()
{
    engine->writeBondMembershipToState();
}
