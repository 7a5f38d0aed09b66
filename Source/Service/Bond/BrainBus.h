#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

/** The Lead's shared transport as a bond member reads it from the control page. A zeroed record
    (valid false) stands for "nothing mapped" or "never written". */
struct BondTransport
{
    bool valid = false;
    bool playing = false;
    double tempoBpm = 0.0;
    std::int32_t bar = 0;
    std::int32_t beat = 0;
    std::uint64_t stepCounter = 0;      // the writer's master steps since it started
    std::uint32_t startEpoch = 0;       // changes when the writer restarts or relocates
    std::array<std::uint8_t, 16> writerId {};
    std::uint64_t sequence = 0;         // the record's sequence counter as read
};

/** One occupied slot of a control page as a member reads it. */
struct BondMember
{
    bool stale = false;          // the slot's heartbeat has not changed within the stale time
    bool alive = false;          // the slot proved alive to this member
    bool self = false;           // the slot is this instance's own
    int tier = 0;                // 2 for the standalone program, 1 for a plug-in
    std::uint64_t claim = 0;     // the claim it holds the Director flag with
    bool directorFlag = false;
    bool console = false;        // a standalone program that casts no part
    int role = 0;                // role bits: 1 chord, 2 melodic, 4 rhythm
    std::uint64_t emitMask = 0;  // three 16-bit channel fields: chord, melodic, rhythm
    std::uint64_t joinedMs = 0;  // when it joined; 0 counts as the latest
    juce::String trackName;
    juce::String displayName;
};

/** The Director chosen by the election over a bond's live members. */
struct LeadElection
{
    bool found = false;
    bool isSelf = false;
    bool standalone = false;     // the Director runs as the standalone program
    std::uint64_t claim = 0;     // 0 when chosen by age
    juce::String trackName;
    juce::String memberName;
};

/** One bond of the groups folder, as the list of joinable bonds shows it. */
struct BrainGroupInfo
{
    juce::Uuid groupId;
    juce::String name;
    int layoutVersion = 0;
    bool joinable = false;       // its control page has this build's layout version
    int memberCount = 0;
    juce::StringArray memberNames;
};

/** The bonds of the groups folder, sorted by file name. No groups folder is read in this build,
    so the list is empty and the probe does not wait. Message thread. */
std::vector<BrainGroupInfo> listBrainGroups (int probeMs);

/** One member's view of a bond's control page: the records every member reads and the one
    transport owner writes.

    No page is ever mapped in this build, so every read gives the zeroed record or an empty
    list, no member owns the transport and writes change nothing. Message thread;
    readTransport also on the audio thread. */
class BrainBus
{
public:
    virtual ~BrainBus() = default;

    /** The width of the page's group name field in bytes of UTF-8. */
    static constexpr int groupNameBytes = 32;

    /** The bond's name as the page stores it; empty when no page is mapped. */
    virtual juce::String readGroupName() const;

    /** The member records of the occupied slots, in slot order; empty when no page is mapped. */
    virtual std::vector<BondMember> readMembers() const;

    /** Writes the name, cut to fit the page's name field, for every member; false when no page
        is mapped. */
    bool renameGroup (const juce::String& name);

    /** The longest start of the name whose UTF-8 fits the name field, cut between characters so
        that every member reads valid text. */
    static juce::String fitGroupName (const juce::String& name);

    /** A consistent copy of the shared transport record; zeroed when no page is mapped. */
    BondTransport readTransport() const noexcept;

    /** Writes the record for the other members; false when this member may not (its slot is no
        longer its own, or no page is mapped). */
    bool writeTransport (const BondTransport& record) noexcept;

    /** True when this member's slot carries the director flag and no lower slot does. */
    bool isTransportOwner() const noexcept;

protected:
    /** Stores a name that fits the field; false when no page is mapped (as now). */
    virtual bool writeGroupName (const juce::String& fittedName);
};
