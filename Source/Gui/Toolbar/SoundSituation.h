#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

class SelkorEngine;

namespace Gui
{
    /** What makes one part's notes audible in this run, or why nothing does: where the notes
        are sent, the reason a part that could be heard is silent, and the bond marks. A plain
        value record, zero or empty in a new one; any thread may copy it.

        soundSituationFor sets only the first five fields, and of the codes only hostPlays,
        demoSound, nothingPlays and bondPlays; of the silence reasons only nothingSent, for the
        bond cases. The editor refines the record for its sound texts and the receiving veil:
        it fills the other codes, the reasons 1 to 3 (and 4 for a part that has sent nothing
        for a while) and the fields after roleUnclaimed. */
    struct SoundSituation
    {
        // Where the notes are sent (code). soundSituationFor answers one of these four.
        static constexpr int hostPlays = 0;            // a plug-in: to the host track
        static constexpr int demoSound = 8;            // standalone, not bonded, demo sound on
        static constexpr int nothingPlays = 10;        // standalone, not bonded, demo sound off
        static constexpr int bondPlays = 11;           // standalone and bonded: a member in a host plays

        // The editor's finer codes for the standalone program's outputs.
        static constexpr int loadedPlugin = 1;         // to a loaded plug-in (pluginName)
        static constexpr int pluginNotLoaded = 2;      // to a plug-in that is not loaded
        static constexpr int deviceWithPort = 3;       // to a device (deviceName) with a MIDI port (portName)
        static constexpr int deviceWithoutPort = 4;    // to a device that has no MIDI port
        static constexpr int midiPort = 5;             // to a MIDI port (portName)
        static constexpr int virtualMidiPort = 6;      // to the virtual MIDI port
        static constexpr int nothingReceiving = 7;     // no MIDI output and no plug-in

        // Why a part that could be heard is silent (silenceReason).
        static constexpr int notSilent = 0;
        static constexpr int transportStopped = 1;
        static constexpr int partMuted = 2;
        static constexpr int nothingWritten = 3;
        static constexpr int nothingSent = 4;          // nothing from this instance, or nothing for a while

        // Melodic steps against the channels sent (melodicDeviceMismatch).
        static constexpr int noMismatch = 0;
        static constexpr int noStepOnDeviceB = 1;      // every step on device A, only device B's channels sent
        static constexpr int everyStepOnDeviceB = 2;   // every step on device B, only device A's channels sent

        int code = hostPlays;
        int silenceReason = notSilent;
        int melodicDeviceMismatch = noMismatch;
        bool notSentHere = false;      // this bond member sends no part at all
        bool roleUnclaimed = false;    // with notSentHere: the Lead, and no live member sends the part

        // Filled by the editor's refinement only.
        juce::String pluginName;
        juce::String deviceName;
        juce::String portName;
        bool virtualPort = false;
        bool direct = false;
        bool bonded = false;
        bool castInBond = false;
    };

    /** The three short texts of a part's sound: the whole hint, the sound sentence alone and the
        remark on what the activity light means (empty when it does not apply). */
    struct SoundHint
    {
        juce::String text;
        juce::String line;
        juce::String note;
    };

    /** Which melodic devices the melodic steps use, and which of their channels are sent. */
    struct MelodicDeviceUse
    {
        bool usesDeviceA = false;
        bool usesDeviceB = false;
        bool sendsDeviceA = false;
        bool sendsDeviceB = false;
        std::uint16_t deviceAChannels = 0;   // bit c - 1 for each sent channel c of device A
        std::uint16_t deviceBChannels = 0;
    };

    /** The parts as views number them. */
    enum class SoundPart : int { melodic = 0, rhythm = 1, chord = 2 };

    /** The parts as the bond's channel bookkeeping and its emit masks number them. */
    enum class BondChannelKind : int { chord = 0, melodic = 1, rhythm = 2 };

    /** The part (0 melodic, 1 rhythm, 2 chord) to its channel kind; anything else is melodic. */
    BondChannelKind channelKindOfPart (int part) noexcept;

    /** The emit mask bit of a channel 1..16 of a kind: kind x 16 + channel - 1. */
    constexpr std::uint64_t emitBit (BondChannelKind kind, int channel) noexcept
    {
        return std::uint64_t { 1 } << (static_cast<int> (kind) * 16 + channel - 1);
    }

    /** One bond member as the situation needs it: what it sends and whether its heartbeat stopped. */
    struct BondMemberEmit
    {
        std::uint64_t emitMask = 0;
        bool stale = false;
    };

    /** The emit mask of an instance without a bond: every channel of every part. */
    constexpr std::uint64_t noBondEmitMask = 0xFFFFFFFFFFFFull;

    /** The bond as this instance sees it. A new record is "no bond": not bonded, every part sent
        and no members. */
    struct BondFacts
    {
        bool bonded = false;
        bool lead = false;
        bool passiveStandaloneMember = false;
        std::uint64_t emitMask = noBondEmitMask;
        std::vector<BondMemberEmit> members;
    };

    /** The engine's bond facts; without a bond the record of "no bond". Message thread. */
    BondFacts bondFactsOf (const SelkorEngine&);

    /** The situation of a part (0 melodic, 1 rhythm, 2 chord) from the engine and its bond.
        Reads the engine only and never fails. Message thread. */
    SoundSituation soundSituationFor (const SelkorEngine&, int part);
    SoundSituation soundSituationFor (const SelkorEngine&, int part, const BondFacts&);

    /** The hint texts of a part's situation. Message thread. */
    SoundHint soundHintFor (const SelkorEngine&, int part);
    SoundHint soundHintFor (const SoundSituation&);

    /** Which devices the melodic phrase window's steps use, against the melodic channels the
        emit mask sends (all bits: not bonded). Message thread. */
    MelodicDeviceUse melodicDeviceUse (const SelkorEngine&, std::uint64_t emitMask);

    /** True when a live (not stale) member sends one of the channels 1..16 of the kind. */
    bool isPartClaimedInBond (const SelkorEngine&, BondChannelKind, const juce::Array<int>& channels);
    bool isPartClaimedInBond (const BondFacts&, BondChannelKind, const juce::Array<int>& channels);

    /** The MIDI channels a device starting on startChannel covers under a spread code, in order;
        a spread past channel 16 wraps to channel 1. One channel for a code of 0 or less. */
    juce::Array<int> spreadChannels (int startChannel, int spreadCode);
}
