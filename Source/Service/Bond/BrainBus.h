#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class BrainPageMapping;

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

/** A console's own epoch of the transport record it follows: it rises when the writer
    changes, its step counter goes back or playing turns on, and only then, so that the
    follower corrects its clock once per start or relocation. Message thread. */
struct BondTransportEpoch
{
    std::uint32_t epoch = 0;
    std::array<std::uint8_t, 16> writerId {};
    std::uint64_t stepCounter = 0;
    bool playing = false;

    /** Takes one record read and returns its epoch; an invalid record changes nothing. */
    std::uint32_t take (const BondTransport& record) noexcept
    {
        if (! record.valid)
            return epoch;

        if (record.writerId != writerId || record.stepCounter < stepCounter || (record.playing && ! playing))
            ++epoch;

        writerId = record.writerId;
        stepCounter = record.stepCounter;
        playing = record.playing;
        return epoch;
    }
};

/** A shared-parameter or Director input record as read from the control page: two values,
    the writer and the sequence counter read. valid false (all zero) for "never written". */
struct BondPairRecord
{
    bool valid = false;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::array<std::uint8_t, 16> writerId {};
    std::uint64_t sequence = 0;
};

/** One occupied slot of a control page as a member reads it. */
struct BondMember
{
    int slot = -1;
    juce::Uuid id { juce::Uuid::null() };
    int processId = 0;
    std::uint64_t heartbeat = 0;
    std::uint64_t lastRevision = 0;  // the last snapshot revision it published or adopted
    bool stale = false;          // another member whose heartbeat has not changed within the stale time
    bool alive = false;          // this instance, or a member whose heartbeat was seen to change
    bool reoccupied = false;     // neither: the slot changed hands and its new holder has not beaten
    bool self = false;           // the slot is this instance's own
    int tier = 0;                // 2 for the standalone program, 1 for a plug-in
    std::uint64_t claim = 0;     // the claim it holds the Director flag with
    bool directorFlag = false;
    bool console = false;        // a standalone program that casts no part
    int role = 0;                // role bits: 1 chord, 2 melodic, 4 rhythm
    std::uint64_t emitMask = 0;  // three 16-bit channel fields: chord, melodic, rhythm
    std::uint64_t joinedMs = 0;  // when it joined; 0 counts as the latest
    bool canDriveHost = false;   // its processor can start and stop its host's transport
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

/** One ".bus" file as read for the list of bonds; valid false for anything but a 4096-byte
    page with the magic. */
struct BrainGroupSummary
{
    bool valid = false;
    int layoutVersion = 0;
    juce::Uuid groupId { juce::Uuid::null() };
    juce::String name;
    juce::StringArray memberNames;
    int memberCount = 0;
    std::array<std::uint64_t, 16> heartbeats {};
    std::array<bool, 16> occupied {};
};

/** Reads one control page's summary; the file is mapped read-only and unmapped at once. */
BrainGroupSummary readGroupSummary (const juce::File& pageFile);

/** The bonds of the groups folder, sorted by full path ignoring case. With a probe the
    summaries are read twice, probeMs apart, and only members whose heartbeat changed count as
    alive; without one every occupied slot counts. Message thread (it sleeps the probe). */
std::vector<BrainGroupInfo> listBrainGroups (int probeMs);
std::vector<BrainGroupInfo> listBrainGroups (int probeMs, const std::function<void (int)>& sleep);

/** Deletes the groups whose page is at least maxAgeDays old and showed no beating member
    within the probe; an unreadable page is deleted at once. Returns the pages deleted. */
int sweepStaleGroups (int maxAgeDays, int probeMs);
int sweepStaleGroups (int maxAgeDays, int probeMs, const std::function<void (int)>& sleep);

/** Reads snapshot revision of the group into payload; the status (0 read, 1 missing, 2 short
    header, 3 magic, 4 format, 5 length, 6 checksum) and the payload's schema version. A file's
    length is checked against its header before anything is allocated. */
std::pair<int, std::uint32_t> readSnapshot (const juce::Uuid& groupId, std::uint64_t revision, juce::MemoryBlock& payload);

/** Deletes the group's snapshots older than the newest three below revision (nothing when
    revision is 2 or less); names that do not end in digits are left alone. */
void pruneSnapshots (const juce::Uuid& groupId, std::uint64_t revision);

/** Deletes the group's control page and every snapshot; temporary files are left. */
void deleteGroupFiles (const juce::Uuid& groupId);

/** The CRC-32 of zlib (reflected 0xEDB88320); 0 for no bytes. */
std::uint32_t bondCrc32 (const void* data, size_t size) noexcept;

/** One member's view of a bond's control page: a 4096-byte file in the groups folder that
    every member maps shared and reads and writes in place, with 16 member slots kept alive by
    heartbeats, three records guarded by sequence counters, and the numbered snapshot files.

    Pages and snapshots come from other processes: every field read is bounded and checked
    before it is used. Structural changes take the group's in-process critical section, then
    the named inter-process lock. Message thread; the record readers on any thread. */
class BrainBus
{
public:
    BrainBus();
    /** Leaves the bond when still joined. */
    virtual ~BrainBus();

    static constexpr int pageBytes = 4096;
    static constexpr int slotCount = 16;
    static constexpr int slotBytes = 96;
    static constexpr int layoutVersion = 1;
    static constexpr int memberNameBytes = 24;
    static constexpr int lockTimeoutMs = 2000;
    static constexpr std::uint32_t snapshotFormat = 1;
    static constexpr std::uint32_t maxSnapshotPayload = 64u * 1024u * 1024u;

    /** The wall clock (milliseconds since 1970) and the sleep the bus uses; tests inject both. */
    std::function<std::int64_t()> clock;
    std::function<void (int)> sleep;

    /** "SELKOR_BRAIN_GROUPS_DIR" when absolute, else ~/.config/Ulmora/Selkor/groups; resolved on
        every call. */
    static juce::File groupsFolder();

    /** Maps the group's page (creating and initialising it when create is set) and takes a slot.
        0 joined, 1 a page already mapped, 2 no usable groups folder, 3 cannot be written, mapped
        or locked, 4 wrong size or magic (or never initialised, joining), 5 another layout
        version, 6 a missing page, 7 tier 0 or no slot. */
    int openPage (const juce::Uuid& groupId, bool create, const juce::String& groupName, int tier, const juce::String& memberName);
    /** openPage with create under the id, or a new random one for the null id. */
    int createGroup (const juce::String& groupName, int tier, const juce::String& memberName, const juce::Uuid& groupId = juce::Uuid::null());
    /** openPage without create; 6 for the null id. */
    int joinGroup (const juce::Uuid& groupId, int tier, const juce::String& memberName);
    /** Gives the slot up and unmaps the page; the last member deletes the group's files. A
        page file cut short is let go untouched (see heartbeat). */
    void leave();

    bool isJoined() const noexcept { return page != nullptr; }
    juce::Uuid getGroupId() const noexcept { return juce::Uuid (groupId.data()); }
    juce::Uuid getMemberId() const noexcept { return juce::Uuid (memberId.data()); }
    int getSlotIndex() const noexcept { return slotIndex; }
    int getStaleThresholdMs() const noexcept { return staleThresholdMs; }

    /** Writes the payload as the next revision (at least minimumRevision): through a temporary
        file renamed under the locks, then published on the page. (false, 0) on any failure. */
    std::pair<bool, std::uint64_t> writeSnapshot (const void* payload, size_t length, std::uint32_t schemaVersion, std::uint64_t minimumRevision);
    std::uint64_t latestRevision() const noexcept;
    juce::Uuid latestAuthor() const noexcept;

    /** Takes the first free slot, else after a wait of min(threshold, 300) ms the first whose
        heartbeat did not move; -1 when the bond is full. The caller holds the group's locks. */
    int claimSlot (int tier, const juce::String& memberName);
    /** One tick: the own heartbeat, then evictStaleMembers. First the page file's size is
        asked: when another program has cut it short, the page is unmapped without a look (a
        read of what it lost would raise SIGBUS), a line is logged, and the bus is no longer
        joined. */
    void heartbeat();
    /** Observes every slot and evicts members silent for more than the stale threshold. */
    int evictStaleMembers();
    bool holdsSlot() const noexcept;
    /** 0 while the slot is held or a new one was taken (under a new id), 6 not joined, 7 none. */
    int reclaimSlot (int tier, const juce::String& memberName);

    // The own slot's fields: setters do nothing and readers give 0 unless the slot is held.
    void setEmit (std::uint64_t emitMask);
    void setRoleFlags (int roleBits);
    void setConsole (bool console);
    void setCanDriveHost (bool canDrive);
    void setPrimaryFlag (bool primary);
    void setClaim (std::uint64_t claim);
    void setTrackName (const juce::String& trackName);
    void setLastRevision (std::uint64_t revision);
    int roleBits() const noexcept;
    std::uint64_t emitMask() const noexcept;
    bool isConsole() const noexcept;
    bool primaryFlag() const noexcept;
    juce::String trackName() const;
    std::uint64_t claim() const noexcept;
    bool canDriveHost() const noexcept;
    std::uint64_t lastRevision() const noexcept;

    /** The shared-parameter (transpose, root key) and Director input (accepted, ignored)
        records; the same sequence-guarded protocol as the transport. */
    BondPairRecord readSharedParameters() const noexcept;
    bool writeSharedParameters (std::int32_t transpose, std::int32_t rootKey) noexcept;
    BondPairRecord readDirectorInput() const noexcept;
    bool writeDirectorInput (std::int32_t accepted, std::int32_t ignored) noexcept;

    /** Text fields: written cut at a character boundary and zero-padded; read up to the first
        zero, dropping a cut character and control characters. */
    static void writeTextField (std::uint8_t* field, int width, const juce::String& text) noexcept;
    static juce::String readTextField (const std::uint8_t* field, int width);

    /** The width of the page's group name field in bytes of UTF-8. */
    static constexpr int groupNameBytes = 32;

    /** The bond's name as the page stores it; empty when no page is mapped. */
    virtual juce::String readGroupName() const;

    /** The member records of the occupied slots, in slot order; empty when no page is mapped.
        Each slot is read whole, never mixed from before and after a change (a slot changing
        hands): two copies in a row must agree, and one that never does within 8 copies is
        left out of this read. */
    virtual std::vector<BondMember> readMembers() const;

    /** Writes the name, cut to fit the page's name field, for every member; false when no page
        is mapped. */
    bool renameGroup (const juce::String& name);

    /** The longest start of the name whose UTF-8 fits the name field, cut between characters so
        that every member reads valid text. */
    static juce::String fitGroupName (const juce::String& name);

    /** A consistent copy of the shared transport record; zeroed when no page is mapped or the
        counter kept moving for 8 attempts. Any thread, the audio thread included: it never
        blocks or allocates, and leave() unmaps only after every reader has let go. */
    BondTransport readTransport() const noexcept;

    /** Writes the record for the other members; false when this member may not (its slot is no
        longer its own, or no page is mapped). The epoch is not part of the page. */
    bool publishTransport (const BondTransport& record) noexcept;

    /** True for the plug-in in the lowest slot: this member holds its slot, is a plug-in (tier 1)
        and no lower slot holds a plug-in. */
    bool isTransportWriter() const noexcept;

    /** Asks the bond's host to start (1) or stop (2; 3 reads as stop): stores the kind, then
        counts the request. Nothing unless the own slot is held. */
    void postRequest (int kind) noexcept;
    /** The request record: the kind (0 for anything but 1, 2 or 3) and the request counter. */
    std::pair<int, std::uint64_t> readRequest() const noexcept;

    /** Whether any member that is not stale reports that it can drive its host's transport. */
    bool anyMemberCanDriveHost() const;

protected:
    /** Stores a name that fits the field under the group's locks; false when not joined. */
    virtual bool writeGroupName (const juce::String& fittedName);

private:
    struct Observation
    {
        std::array<std::uint8_t, 16> id {};
        std::uint64_t heartbeat = 0;
        std::int64_t lastChangeMs = 0;
        bool valid = false;
        bool provedAlive = false;
        std::int64_t firstSeenMs = 0;
    };

    std::uint8_t* slotAt (int slot) const noexcept;
    /** Leaves without touching the page when its file no longer holds it all; true then. */
    bool leaveIfPageCutShort();
    void clearSlot (int slot) noexcept;
    void clearObservations() noexcept;
    void unmapAndForget() noexcept;
    bool writePair (int offset, std::int32_t first, std::int32_t second) noexcept;
    BondPairRecord readPair (int offset) const noexcept;
    std::int64_t nowMs() const;

    std::array<std::uint8_t, 16> groupId {};
    std::array<std::uint8_t, 16> memberId {};
    int slotIndex = -1;
    int staleThresholdMs = 10000;
    std::unique_ptr<BrainPageMapping> mapping;
    std::uint8_t* page = nullptr;
    // The page as readers on other threads reach it: cleared, then waited on until no reader
    // holds it, before the mapping goes.
    std::atomic<std::uint8_t*> sharedPage { nullptr };
    mutable std::atomic<int> sharedPageReaders { 0 };
    std::array<Observation, 16> observations {};
    std::uint64_t ownHeartbeat = 0;

    JUCE_DECLARE_NON_COPYABLE (BrainBus)
};
