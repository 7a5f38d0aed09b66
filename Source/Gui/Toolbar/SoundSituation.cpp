/*
 * Works out where one part's notes are heard, or why they are not, and words that as a short hint.
 * bondFactsOf reads the bond from the engine, soundSituationFor combines it with the engine's mode
 * into a code and marks, and soundHintFor turns the code alone into text. The shorter overloads
 * gather the facts and hand them on. Nothing is kept between calls, so each answer reflects the
 * engine at that moment.
 */
#include "Gui/Toolbar/SoundSituation.h"

#include "SelkorEngine.h"
#include "Service/Playback/ChannelDistribution.h"

namespace Gui
{
namespace
{
    static_assert (noBondEmitMask == SelkorEngine::allBondParts, "without a bond every part is sent");

    constexpr int situationDeviceLane = 1;

    /** The sent channels of one melodic device as a 16-bit mask; empty for a device set to no channel. */
    std::uint16_t situationSentDeviceChannels (const SelkorEngine& engine, bool deviceB, std::uint64_t emitMask)
    {
        const auto& values = engine.cachedValues();

        // Needed before spreading: spreadChannels turns a start of 0 into channel 1, which would
        // count a device without a channel as sending.
        if (loadCached (deviceB ? values.channelB : values.channelA) < 1)
            return 0;

        std::uint16_t mask = 0;

        // Channel 3 is tested at bit 1 x 16 + 3 - 1 = 18 of the emit mask and sets bit 2 of the
        // result.
        for (const auto channel : spreadChannels (engine.deviceChannel (deviceB), engine.deviceDistributeMode (deviceB)))
            if ((emitMask & emitBit (BondChannelKind::melodic, channel)) != 0)
                mask = static_cast<std::uint16_t> (mask | (1u << (channel - 1)));

        return mask;
    }

    int situationMismatchOf (const MelodicDeviceUse& use) noexcept
    {
        // A mismatch needs exactly one sending device. With both sending, or neither, or steps on
        // both devices, the result is noMismatch.
        if (use.sendsDeviceB && ! use.sendsDeviceA && ! use.usesDeviceB)
            return SoundSituation::noStepOnDeviceB;

        if (use.sendsDeviceA && ! use.sendsDeviceB && ! use.usesDeviceA)
            return SoundSituation::everyStepOnDeviceB;

        return SoundSituation::noMismatch;
    }
}

BondChannelKind channelKindOfPart (int part) noexcept
{
    // The two enums number the parts differently: 0, 1 and 2 become 1, 2 and 0, so a plain cast
    // would mix them up.
    switch (static_cast<SoundPart> (part))
    {
        case SoundPart::rhythm: return BondChannelKind::rhythm;
        case SoundPart::chord:  return BondChannelKind::chord;
        case SoundPart::melodic:
        default:                return BondChannelKind::melodic;
    }
}

BondFacts bondFactsOf (const SelkorEngine& engine)
{
    // Membership lives with the bond's bus; with none mapped, this instance knows no members.
    BondFacts facts;
    facts.bonded = engine.hasBondBus();
    facts.lead = engine.isLead();
    facts.passiveStandaloneMember = engine.isPassiveStandaloneMember();
    facts.emitMask = engine.getBondEmit();
    return facts;
}

SoundSituation soundSituationFor (const SelkorEngine& engine, int part)
{
    return soundSituationFor (engine, part, bondFactsOf (engine));
}

SoundSituation soundSituationFor (const SelkorEngine& engine, int part, const BondFacts& bond)
{
    SoundSituation situation;

    // Order matters: a plug-in answers hostPlays even when bonded, and a bond hides the demo
    // setting.
    if (! engine.isStandalone())
        situation.code = SoundSituation::hostPlays;
    else if (bond.bonded)
        situation.code = SoundSituation::bondPlays;
    else
        situation.code = engine.isDemoSoundEnabled() ? SoundSituation::demoSound : SoundSituation::nothingPlays;

    if (! bond.bonded)
        return situation;

    if (! bond.passiveStandaloneMember && bond.emitMask == 0)
    {
        if (bond.lead)
        {
            const auto kind = channelKindOfPart (part);

            // When a live member in the record sends the part, the Lead's own silence needs no
            // mark and only the code is set.
            if (isPartClaimedInBond (bond, kind, engine.getChannelsInUse (static_cast<int> (kind))))
                return situation;

            situation.roleUnclaimed = true;
        }

        situation.notSentHere = true;
        situation.silenceReason = SoundSituation::nothingSent;
        return situation;
    }

    if (static_cast<SoundPart> (part) != SoundPart::melodic)
        return situation;

    // A passive member with an empty mask gets here too; neither device sends then, so it reports
    // noMismatch.
    situation.melodicDeviceMismatch = situationMismatchOf (melodicDeviceUse (engine, bond.emitMask));

    if (situation.melodicDeviceMismatch != SoundSituation::noMismatch)
        situation.silenceReason = SoundSituation::nothingSent;

    return situation;
}

SoundHint soundHintFor (const SelkorEngine& engine, int part)
{
    return soundHintFor (soundSituationFor (engine, part));
}

SoundHint soundHintFor (const SoundSituation& situation)
{
    SoundHint hint;
    // Cases that drop the remark clear it again, and the joined text then gets no trailing space.
    hint.note = "The light means Selkor sent notes on this route - not that an instrument played them.";

    switch (situation.code)
    {
        case SoundSituation::demoSound:
            hint.line = "The demo sound plays these notes. This app sends no MIDI.";
            hint.note = {};
            break;
        case SoundSituation::nothingPlays:
            hint.line = "Nothing plays these notes here. Switch the demo on to hear them, or bond this app with "
                        "Selkor in your DAW.";
            hint.note = {};
            break;
        case SoundSituation::bondPlays:
            hint.line = "Selkor in your DAW plays these notes in the bond.";
            hint.note = {};
            break;
        case SoundSituation::hostPlays:
        default:
            hint.line = "Selkor plays instruments and makes no sound itself - put a synth after it on this track.";
            break;
    }

    hint.text = hint.note.isEmpty() ? hint.line : hint.line + " " + hint.note;
    return hint;
}

MelodicDeviceUse melodicDeviceUse (const SelkorEngine& engine, std::uint64_t emitMask)
{
    MelodicDeviceUse use;
    int offset = 0;
    // Also fills offset, the window's first step: offset 16 with 8 steps reads steps 16 to 23. The
    // loop ends early once both devices are seen.
    const auto steps = engine.getPatternStepsAtLeastOne (false, &offset);

    for (int i = 0; i < steps && ! (use.usesDeviceA && use.usesDeviceB); ++i)
    {
        if (engine.laneValueAt (situationDeviceLane, 0, offset + i, offset, steps) != 0)
            use.usesDeviceB = true;
        else
            use.usesDeviceA = true;
    }

    use.deviceAChannels = situationSentDeviceChannels (engine, false, emitMask);
    use.deviceBChannels = situationSentDeviceChannels (engine, true, emitMask);
    use.sendsDeviceA = use.deviceAChannels != 0;
    use.sendsDeviceB = use.deviceBChannels != 0;
    return use;
}

bool isPartClaimedInBond (const SelkorEngine& engine, BondChannelKind kind, const juce::Array<int>& channels)
{
    return isPartClaimedInBond (bondFactsOf (engine), kind, channels);
}

bool isPartClaimedInBond (const BondFacts& bond, BondChannelKind kind, const juce::Array<int>& channels)
{
    for (const auto& member : bond.members)
    {
        if (member.stale)
            continue;

        // The range test guards the bit: channel 17 of the chord kind would land on bit 16, which
        // is melodic channel 1, and channel 0 would shift by -1.
        for (const auto channel : channels)
            if (channel >= 1 && channel <= 16 && (member.emitMask & emitBit (kind, channel)) != 0)
                return true;
    }

    return false;
}

juce::Array<int> spreadChannels (int startChannel, int spreadCode)
{
    // At most 16 channels, so none repeats. A start of 15 with a count of 4 gives first = 14 and
    // the channels 15, 16, 1 and 2.
    const auto count = spreadCode <= 0 ? 1 : juce::jlimit (1, 16, passCycleLength (spreadCode));
    const auto first = startChannel <= 0 ? 0 : (startChannel <= 16 ? startChannel - 1 : 15);

    juce::Array<int> channels;

    for (int j = 0; j < count; ++j)
        channels.add ((first + j) % 16 + 1);

    return channels;
}
}
