/*
 * Lets several processes form a group through a memory-mapped control page, with larger payloads
 * passed as snapshot files. openPage takes the group locks, maps and checks the page and claims a
 * slot. After that heartbeat has to be called regularly: it beats for the own slot and evicts
 * holders that fell silent. The member setters write to the own slot and do nothing once it is
 * lost, until reclaimSlot takes a new one. The transport and pair records are guarded by counters,
 * so reading them needs no lock. Leaving ends in unmapAndForget, which waits for readTransport to
 * let go of the page.
 */
#include "Service/Bond/BrainBus.h"

#include "Service/Bond/BrainBusFiles.h"
#include "Service/Bond/BrainPageMapping.h"
#include "Utility/SystemClock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>
#include <tuple>

#if JUCE_WINDOWS
 #include <process.h>
#else
 #include <unistd.h>
#endif

#if ! JUCE_LITTLE_ENDIAN
 #error "The control page is little-endian and read in place"
#endif

// The control page is shared memory between processes built at different times: every offset
// below is part of the format.

namespace
{
    constexpr int brainBusMagicAt = 0x000;
    constexpr int brainBusVersionAt = 0x004;
    constexpr int brainBusGroupIdAt = 0x008;
    constexpr int brainBusLatestRevisionAt = 0x018;
    constexpr int brainBusLatestAuthorAt = 0x020;
    constexpr int brainBusGroupNameAt = 0x038;
    constexpr int brainBusSlotsAt = 0x058;
    constexpr int brainBusTransportAt = 0x658;
    constexpr int brainBusRequestCountAt = 0x690;
    constexpr int brainBusRequestKindAt = 0x698;
    // The per-slot arrays sit outside the slots and bound how many there can be: 0x6A0 to 0x6B0
    // holds 16 single bytes, and 0x6B0 to 0x730 holds 16 eight-byte entries.
    constexpr int brainBusCanDriveAt = 0x6A0;
    constexpr int brainBusEmitAt = 0x6B0;
    constexpr int brainBusConsoleAt = 0x730;
    constexpr int brainBusSharedAt = 0x740;
    constexpr int brainBusDirectorAt = 0x760;
    constexpr int brainBusJoinedAt = 0x780;

    // Within a slot.
    constexpr int brainSlotTierAt = 16;
    constexpr int brainSlotRoleAt = 17;
    constexpr int brainSlotPrimaryAt = 18;
    constexpr int brainSlotProcessAt = 20;
    constexpr int brainSlotHeartbeatAt = 24;
    constexpr int brainSlotRevisionAt = 32;
    constexpr int brainSlotNameAt = 40;
    constexpr int brainSlotTrackAt = 64;
    // The claim's eight bytes end at 96, so a slot takes at least that much room.
    constexpr int brainSlotClaimAt = 88;

    // A bound rather than a wait: a reader on the audio thread gives up after this many tries
    // instead of spinning on a stuck writer.
    constexpr int brainBusReadAttempts = 8;
    // The low 48 bits, three fields of 16, as setEmit splits them.
    constexpr std::uint64_t brainBusEmitBits = 0xFFFFFFFFFFFFull;

    using BrainId = std::array<std::uint8_t, 16>;

    bool brainIdIsZero (const BrainId& id) noexcept
    {
        return std::all_of (id.begin(), id.end(), [] (std::uint8_t b) { return b == 0; });
    }

    BrainId brainIdOf (const juce::Uuid& uuid) noexcept
    {
        BrainId id {};
        std::memcpy (id.data(), uuid.getRawData(), id.size());
        return id;
    }

    // The bytes load one at a time, so an id read while a slot or record changes hands may mix two
    // ids. readSlotFields and guardedRead notice this by comparing copies or counters.
    BrainId brainIdAt (const std::uint8_t* at) noexcept
    {
        BrainId id {};

        for (size_t i = 0; i < id.size(); ++i)
            id[i] = brainPageLoad<std::uint8_t> (at + i);

        return id;
    }

    void storeBrainId (std::uint8_t* at, const BrainId& id) noexcept
    {
        for (size_t i = 0; i < id.size(); ++i)
            brainPageStore<std::uint8_t> (at + i, id[i]);
    }

    void zeroPageBytes (std::uint8_t* at, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            brainPageStore<std::uint8_t> (at + i, 0);
    }

    int brainProcessId() noexcept
    {
       #if JUCE_WINDOWS
        return (int) _getpid();
       #else
        return (int) ::getpid();
       #endif
    }

    /** A slot's fields and its entries in the per-slot arrays, copied from the page in one pass. */
    struct BrainSlotFields
    {
        std::uint8_t tier = 0, role = 0, primary = 0, console = 0, canDrive = 0;
        BrainId id {};
        std::int32_t process = 0;
        std::uint64_t heartbeat = 0, joined = 0, revision = 0, claim = 0, emit = 0;
        std::array<std::uint8_t, BrainBus::memberNameBytes> name {}, track {};

        // A field added above must be listed here as well, or readSlotFields would accept two
        // copies that differ in it.
        auto fields() const { return std::tie (tier, role, primary, console, canDrive, id, process, heartbeat, joined, revision, claim, emit, name, track); }
        bool operator== (const BrainSlotFields& other) const { return fields() == other.fields(); }
    };

    BrainSlotFields copySlotFields (const std::uint8_t* page, const std::uint8_t* slot, int index) noexcept
    {
        BrainSlotFields copy;
        // The acquire load pairs with the release store that ends claimSlot: whoever sees the new
        // tier also sees the fields stored before it.
        copy.tier = brainPageLoad<std::uint8_t> (slot + brainSlotTierAt, std::memory_order_acquire);

        // A free slot returns plain defaults, so two copies of it agree whatever its other bytes
        // hold.
        if (copy.tier == 0)
            return copy;

        copy.id = brainIdAt (slot);
        copy.role = brainPageLoad<std::uint8_t> (slot + brainSlotRoleAt);
        copy.primary = brainPageLoad<std::uint8_t> (slot + brainSlotPrimaryAt);
        copy.console = brainPageLoad<std::uint8_t> (page + brainBusConsoleAt + index);
        copy.canDrive = brainPageLoad<std::uint8_t> (page + brainBusCanDriveAt + index);
        copy.process = brainPageLoad<std::int32_t> (slot + brainSlotProcessAt);
        copy.heartbeat = brainPageLoad<std::uint64_t> (slot + brainSlotHeartbeatAt, std::memory_order_acquire);
        copy.joined = brainPageLoad<std::uint64_t> (page + brainBusJoinedAt + 8 * index);
        copy.revision = brainPageLoad<std::uint64_t> (slot + brainSlotRevisionAt);
        copy.claim = brainPageLoad<std::uint64_t> (slot + brainSlotClaimAt);
        copy.emit = brainPageLoad<std::uint64_t> (page + brainBusEmitAt + 8 * index);

        for (size_t i = 0; i < copy.name.size(); ++i)
        {
            copy.name[i] = brainPageLoad<std::uint8_t> (slot + brainSlotNameAt + (int) i);
            copy.track[i] = brainPageLoad<std::uint8_t> (slot + brainSlotTrackAt + (int) i);
        }

        // The tier read last as well: a slot cleared meanwhile (its tier goes first) reads free.
        if (brainPageLoad<std::uint8_t> (slot + brainSlotTierAt, std::memory_order_acquire) != copy.tier)
            copy.tier = 0;

        return copy;
    }

    /** A slot read whole: two copies in a row that agree. A slot changes hands by being cleared
        (its tier first) and claimed (its tier last), and its holder writes each field alone, so
        a copy that straddles a change differs from the next. Free for a slot that never read
        alike in brainBusReadAttempts copies (a change in progress all along). */
    BrainSlotFields readSlotFields (const std::uint8_t* page, const std::uint8_t* slot, int index) noexcept
    {
        auto previous = copySlotFields (page, slot, index);

        for (int attempt = 1; attempt < brainBusReadAttempts; ++attempt)
        {
            const auto next = copySlotFields (page, slot, index);

            // A heartbeat or a renamed track between the two copies also counts as a difference
            // and costs one more try.
            if (next == previous)
                return next;

            previous = next;
        }

        return {};
    }

    std::uint64_t tempoToPage (double tempoBpm) noexcept
    {
        // Written as a negation so that NaN, like zero and negative tempos, is stored as 0.
        if (! (tempoBpm > 0.0))
            return 0;

        // The page holds thousandths: 120.5 is stored as 120500. The cap stands for a tempo of
        // 1000, and readTransport applies the same one.
        return (std::uint64_t) std::min (tempoBpm * 1000.0, 1000000.0);
    }
}

//==============================================================================
BrainBus::BrainBus()
    : clock ([] { return selkor::SystemClock::currentTimeMillis(); }),
      sleep ([] (int ms) { juce::Thread::sleep (ms); })
{
}

BrainBus::~BrainBus()
{
    // Does nothing when no page is open, so an object that never joined or has already left can be
    // destroyed as it is.
    leave();
}

std::int64_t BrainBus::nowMs() const
{
    return clock != nullptr ? clock() : selkor::SystemClock::currentTimeMillis();
}

juce::File BrainBus::groupsFolder()
{
    return brainGroupsFolder();
}

std::uint8_t* BrainBus::slotAt (int slot) const noexcept
{
    // Null without a page and for any index outside the slots, including the -1 of a member that
    // has none. Callers therefore test one pointer for both cases.
    return page != nullptr && slot >= 0 && slot < slotCount ? page + brainBusSlotsAt + slotBytes * slot : nullptr;
}

//==============================================================================
int BrainBus::createGroup (const juce::String& groupName, int tier, const juce::String& memberName, const juce::Uuid& id)
{
    // A null id asks for a new group under a random id. If the id already has a finished page, the
    // call joins that group and groupName goes unused.
    return openPage (id.isNull() ? juce::Uuid() : id, true, groupName, tier, memberName);
}

int BrainBus::joinGroup (const juce::Uuid& id, int tier, const juce::String& memberName)
{
    if (id.isNull())
        return 6;

    return openPage (id, false, {}, tier, memberName);
}

// Returns 0 once joined, 1 when a page is already open, 2 when the groups folder cannot be
// prepared, 3 when the locks, the new file or the mapping fail, 4 for a file that is no finished
// control page, 5 for another layout version, 6 when there is no such group and 7 for an unusable
// tier or when no slot can be had.
int BrainBus::openPage (const juce::Uuid& id, bool create, const juce::String& groupName, int tier, const juce::String& memberName)
{
    if (page != nullptr)
        return 1;

    // The tier is stored in one byte and 0 marks a free slot, which leaves 1..255.
    if (tier <= 0 || tier > 255)
        return 7;

    const auto folder = groupsFolder();

    if (! prepareBrainGroupsFolder (folder))
        return 2;

    // Held until the function returns, so that looking for the file, filling in the header and
    // claiming a slot are one step to others who take the same locks.
    const BrainGroupLocks locks (id);

    if (! locks.held())
        return 3;

    const auto file = brainPageFile (folder, id);
    auto created = false;

    if (! file.existsAsFile())
    {
        if (! create)
            return 6;

        // A page starts as zeros, and a magic of 0 then tells that its header is still to be
        // written.
        if (! writeZeroBrainPage (file, pageBytes))
            return 3;

        created = true;
    }
    else if (file.getSize() != pageBytes)
    {
        // A file of another size is refused before it is mapped, since the offsets above assume
        // the full page.
        return 4;
    }

    mapping = std::make_unique<BrainPageMapping> (file, (size_t) pageBytes, BrainPageMapping::Access::readWrite);

    if (mapping->data() == nullptr)
    {
        mapping.reset();

        // Only a page this call made is removed: an existing one may be another member's.
        if (created)
            file.deleteFile();

        return 3;
    }

    page = mapping->data();
    const auto magic = brainPageLoad<std::uint32_t> (page + brainBusMagicAt);

    // Zero means the page was made just now or its creator stopped before finishing. A creating
    // call fills the header in, while a joining one backs out.
    if (magic == 0)
    {
        if (! create)
        {
            unmapAndForget();
            return 4;
        }

        brainPageStore<std::int32_t> (page + brainBusVersionAt, layoutVersion);
        storeBrainId (page + brainBusGroupIdAt, brainIdOf (id));
        brainPageStore<std::uint64_t> (page + brainBusLatestRevisionAt, 0);
        // The 16 bytes of the author and the 8 after them, up to the group name at 0x038.
        zeroPageBytes (page + brainBusLatestAuthorAt, 16 + 8);
        writeTextField (page + brainBusGroupNameAt, groupNameBytes, groupName);
        // The magic goes in last: a reader without the locks never sees a half-made header.
        brainPageStore<std::uint32_t> (page + brainBusMagicAt, brainPageMagic, std::memory_order_release);
    }
    else if (magic != brainPageMagic)
    {
        unmapAndForget();
        return 4;
    }

    // Checked before anything else is read or a slot is claimed, because under another layout the
    // same offsets could hold other fields. The page is left as it was.
    if (const auto version = brainPageLoad<std::int32_t> (page + brainBusVersionAt); version != layoutVersion)
    {
        juce::Logger::writeToLog ("BrainBus: control page " + file.getFullPathName() + " is layoutVersion "
                                  + juce::String (version) + ", this build speaks " + juce::String (layoutVersion)
                                  + " - not joining");
        unmapAndForget();
        return 5;
    }

    // The id stored in the page wins over the one asked for, and later calls build lock and file
    // names from it.
    groupId = brainIdAt (page + brainBusGroupIdAt);

    if (brainIdIsZero (groupId))
    {
        groupId = brainIdOf (id);
        storeBrainId (page + brainBusGroupIdAt, groupId);
    }

    // A new id for each join keeps a slot left over from an earlier stay from passing for this one
    // in holdsSlot.
    memberId = brainIdOf (juce::Uuid());

    if (claimSlot (tier, memberName) < 0)
    {
        unmapAndForget();
        return 7;
    }

    clearObservations();
    // Shared with readTransport last, when the header has been checked and the slot is held.
    sharedPage.store (page);
    return 0;
}

// Clears sharedPage, waits for the reader count to reach 0 and then unmaps. In another order
// readTransport could load from an address that is gone. A reader raises the count before it loads
// the pointer, so one that the wait misses finds null.
void BrainBus::unmapAndForget() noexcept
{
    // Readers on other threads (the audio thread's transport read) let go within a few loads.
    sharedPage.store (nullptr);

    while (sharedPageReaders.load() != 0)
        std::this_thread::yield();

    page = nullptr;
    mapping.reset();
    groupId = {};
    memberId = {};
    slotIndex = -1;
    ownHeartbeat = 0;
    clearObservations();
}

// Past observations describe earlier holders. Kept over a new join, their old times could make a
// member look stale at once.
void BrainBus::clearObservations() noexcept
{
    observations.fill ({});
}

// Returns true when the page was lost and has been let go, after which page is null and the caller
// must stop. heartbeat and leave ask this before they touch the mapping.
bool BrainBus::leaveIfPageCutShort()
{
    if (page == nullptr || mapping->isWhole())
        return false;

    // Every read of the part it lost would raise SIGBUS: the page is let go without a look.
    juce::Logger::writeToLog ("BrainBus: the control page of bond " + getGroupId().toDashedString()
                              + " was cut short by another program - leaving the bond");
    unmapAndForget();
    return true;
}

void BrainBus::leave()
{
    if (page == nullptr || leaveIfPageCutShort())
        return;

    // Copied now, because unmapAndForget resets groupId and the file names are needed after it.
    const auto id = getGroupId();
    const BrainGroupLocks locks (id);
    // Stays true when the locks cannot be had, so that path deletes nothing.
    auto othersRemain = true;

    if (locks.held())
    {
        if (holdsSlot())
            clearSlot (slotIndex);

        othersRemain = false;

        // Looked at after the own slot is cleared: if no tier is left, this was the last member.
        for (int slot = 0; slot < slotCount; ++slot)
            othersRemain = othersRemain || brainPageLoad<std::uint8_t> (slotAt (slot) + brainSlotTierAt) != 0;
    }

    // Without the locks the slot is left to the others' eviction and nothing is deleted.
    unmapAndForget();

    // Runs after the unmapping, since Windows does not delete a file that is still mapped. The
    // locks are still held, so nobody can join between the last look and the deletion.
    if (! othersRemain)
        deleteGroupFiles (id);
}

//==============================================================================
int BrainBus::claimSlot (int tier, const juce::String& memberName)
{
    // The caller must hold the group locks, as openPage and reclaimSlot do. Without them two
    // processes could pick the same slot.
    if (page == nullptr || tier <= 0 || tier > 255)
        return -1;

    int chosen = -1;

    // The lowest free slot is taken, which matters to isTransportWriter, where the lowest slot of
    // tier 1 wins.
    for (int slot = 0; slot < slotCount && chosen < 0; ++slot)
        if (brainPageLoad<std::uint8_t> (slotAt (slot) + brainSlotTierAt) == 0)
            chosen = slot;

    if (chosen < 0)
    {
        // With no slot free, the heartbeat counters are noted, given up to 300 ms to move and
        // compared. The first one that stood still loses its slot, and if they all moved the claim
        // fails.
        std::array<std::uint64_t, slotCount> before {};

        for (int slot = 0; slot < slotCount; ++slot)
            before[(size_t) slot] = brainPageLoad<std::uint64_t> (slotAt (slot) + brainSlotHeartbeatAt, std::memory_order_acquire);

        // A holder that does not beat within this wait is frozen or gone.
        if (sleep != nullptr)
            sleep (std::min (staleThresholdMs, 300));

        for (int slot = 0; slot < slotCount && chosen < 0; ++slot)
            if (brainPageLoad<std::uint64_t> (slotAt (slot) + brainSlotHeartbeatAt, std::memory_order_acquire) == before[(size_t) slot])
                chosen = slot;
    }

    if (chosen < 0)
        return -1;

    // Done for a free slot too: it also resets the entries in the per-slot arrays, which the
    // stores below do not cover in full.
    clearSlot (chosen);
    auto* slot = slotAt (chosen);
    // A clock before zero is stored as 0, as the cast to unsigned would turn it into a huge time.
    brainPageStore<std::uint64_t> (page + brainBusJoinedAt + 8 * chosen, (std::uint64_t) std::max<std::int64_t> (0, nowMs()));
    storeBrainId (slot, memberId);
    brainPageStore<std::uint8_t> (slot + brainSlotRoleAt, 0);
    brainPageStore<std::int32_t> (slot + brainSlotProcessAt, brainProcessId());
    // The counter restarts for the new holder, and heartbeat goes on from this value.
    ownHeartbeat = 1;
    brainPageStore<std::uint64_t> (slot + brainSlotHeartbeatAt, ownHeartbeat, std::memory_order_release);
    brainPageStore<std::uint64_t> (slot + brainSlotRevisionAt, 0);
    writeTextField (slot + brainSlotNameAt, memberNameBytes, memberName);
    // The tier goes in last and with release order, so the slot reads as free until its fields are
    // complete.
    brainPageStore<std::uint8_t> (slot + brainSlotTierAt, (std::uint8_t) tier, std::memory_order_release);
    slotIndex = chosen;
    return chosen;
}

void BrainBus::clearSlot (int slotNumber) noexcept
{
    auto* slot = slotAt (slotNumber);

    if (slot == nullptr)
        return;

    // The tier goes first, so a reader never takes the half-cleared bytes for a member.
    brainPageStore<std::uint8_t> (slot + brainSlotTierAt, 0, std::memory_order_release);
    zeroPageBytes (slot, slotBytes);
    // These entries lie outside the slot's own bytes. Left behind, they would pass to the next
    // holder.
    brainPageStore<std::uint8_t> (page + brainBusCanDriveAt + slotNumber, 0);
    brainPageStore<std::uint8_t> (page + brainBusConsoleAt + slotNumber, 0);
    brainPageStore<std::uint64_t> (page + brainBusEmitAt + 8 * slotNumber, 0);
    brainPageStore<std::uint64_t> (page + brainBusJoinedAt + 8 * slotNumber, 0);
}

// The tier alone is not enough: a process that was suspended may have been evicted and its slot
// given to someone else. Comparing the id keeps the setters from writing into that member's slot.
bool BrainBus::holdsSlot() const noexcept
{
    const auto* slot = slotAt (slotIndex);
    return slot != nullptr && brainPageLoad<std::uint8_t> (slot + brainSlotTierAt) != 0 && brainIdAt (slot) == memberId;
}

// Drives both sides of the liveness check: the own counter moves on so that others see a change,
// and the counters of others are watched. A member that lost its slot stops beating but still
// evicts.
void BrainBus::heartbeat()
{
    if (leaveIfPageCutShort())
        return;

    if (holdsSlot())
        brainPageStore<std::uint64_t> (slotAt (slotIndex) + brainSlotHeartbeatAt, ++ownHeartbeat, std::memory_order_release);

    evictStaleMembers();
}

// Judges a holder by whether its counter changes, timed on this process's own clock, so the
// members' clocks need not agree. Candidates are gathered without the locks and checked again
// under them. Returns how many slots were cleared.
int BrainBus::evictStaleMembers()
{
    if (page == nullptr)
        return 0;

    const auto now = nowMs();
    std::vector<int> candidates;

    for (int index = 0; index < slotCount; ++index)
    {
        const auto* slot = slotAt (index);
        auto& seen = observations[(size_t) index];
        const auto id = brainIdAt (slot);

        // Both index and id must match to skip the own slot. If someone else has taken it over, it
        // is watched like any other.
        if (brainPageLoad<std::uint8_t> (slot + brainSlotTierAt) == 0 || (index == slotIndex && id == memberId))
        {
            seen = {};
            continue;
        }

        const auto beat = brainPageLoad<std::uint64_t> (slot + brainSlotHeartbeatAt, std::memory_order_acquire);

        // Marks when the slot was first seen occupied. It outlasts a change of holder, unlike the
        // fields below, and readMembers relies on that for reoccupied.
        if (seen.firstSeenMs == 0)
            seen.firstSeenMs = now;

        // A holder seen for the first time gets a full threshold from now on, however old its last
        // beat may be.
        if (! seen.valid || seen.id != id)
        {
            seen.valid = true;
            seen.id = id;
            seen.heartbeat = beat;
            seen.lastChangeMs = now;
            seen.provedAlive = false;
        }
        else if (beat != seen.heartbeat)
        {
            seen.heartbeat = beat;
            seen.lastChangeMs = now;

            if (! seen.provedAlive)
                juce::Logger::writeToLog ("bond: slot " + juce::String (index) + " proved alive "
                                          + juce::String (now - seen.firstSeenMs) + " ms after we first saw it occupied");

            // One change of the counter under the same id is the proof. An occupied slot by itself
            // may be the remains of a process that ended.
            seen.provedAlive = true;
        }

        // With a threshold of 1000 ms and a last change at 5000, the slot becomes a candidate from
        // 6001 on.
        if (now - seen.lastChangeMs > (std::int64_t) staleThresholdMs)
            candidates.push_back (index);
    }

    // An ordinary tick ends here, so the locks are taken when there is something to evict.
    if (candidates.empty())
        return 0;

    const BrainGroupLocks locks (getGroupId());

    if (! locks.held())
        return 0;   // tried again at the next tick

    int evicted = 0;

    for (const auto index : candidates)
    {
        const auto* slot = slotAt (index);
        auto& seen = observations[(size_t) index];

        // Under the locks: only the member observed, and only when it has not beaten since.
        if (brainPageLoad<std::uint8_t> (slot + brainSlotTierAt) != 0 && brainIdAt (slot) == seen.id
            && brainPageLoad<std::uint64_t> (slot + brainSlotHeartbeatAt, std::memory_order_acquire) == seen.heartbeat)
        {
            clearSlot (index);
            seen = {};
            ++evicted;
        }
    }

    return evicted;
}

// Gets a slot again for a member that was evicted, for example after its process was suspended.
// The page stays mapped throughout. Returns 0 when a slot is held, 3 without the locks, 6 without
// a page and 7 for an unusable tier or when no slot can be had.
int BrainBus::reclaimSlot (int tier, const juce::String& memberName)
{
    if (page == nullptr)
        return 6;

    if (holdsSlot())
        return 0;

    if (tier <= 0)
        return 7;

    const BrainGroupLocks locks (getGroupId());

    if (! locks.held())
        return 3;

    // The member returns under a new id, so others start a new observation instead of carrying on
    // the one that went stale.
    memberId = brainIdOf (juce::Uuid());
    ownHeartbeat = 0;

    if (claimSlot (tier, memberName) < 0)
    {
        slotIndex = -1;
        return 7;
    }

    clearObservations();
    return 0;
}

// Lists the occupied slots as the page shows them now, while alive, stale and reoccupied come from
// what evictStaleMembers has observed. Until that has run, another member reads as neither alive
// nor stale.
std::vector<BondMember> BrainBus::readMembers() const
{
    std::vector<BondMember> members;

    if (page == nullptr)
        return members;

    const auto now = nowMs();
    const auto threshold = (std::int64_t) staleThresholdMs;

    for (int index = 0; index < slotCount; ++index)
    {
        // Read as the transport record is: whole, never mixed from before and after a change.
        const auto fields = readSlotFields (page, slotAt (index), index);

        if (fields.tier == 0)
            continue;

        BondMember member;
        const auto& id = fields.id;
        member.slot = index;
        member.id = juce::Uuid (id.data());
        member.tier = fields.tier;
        // Bits beyond the three roles are masked off, as other processes write this byte too.
        member.role = fields.role & 7;
        member.emitMask = fields.emit & brainBusEmitBits;
        member.console = (fields.console & 1) != 0;
        member.processId = fields.process;
        member.heartbeat = fields.heartbeat;
        member.joinedMs = fields.joined;
        member.lastRevision = fields.revision;
        member.displayName = readTextField (fields.name.data(), memberNameBytes);
        member.directorFlag = fields.primary != 0;
        member.trackName = readTextField (fields.track.data(), memberNameBytes);
        member.claim = fields.claim;
        member.canDriveHost = (fields.canDrive & 1) != 0;
        member.self = index == slotIndex && id == memberId;

        if (member.self)
        {
            // The own slot is not observed by evictStaleMembers, so its state is set here
            // directly.
            member.alive = true;
        }
        else if (const auto& seen = observations[(size_t) index]; seen.valid && seen.id == id)
        {
            member.stale = now - seen.lastChangeMs > threshold;
            member.alive = seen.provedAlive;
            // A holder that is neither proven nor stale was first seen within the last threshold.
            // If the slot has been occupied for more than two, its holder must have changed
            // meanwhile. With 1000 ms: slot first seen at 0, this id at 2500, asked at 3000.
            member.reoccupied = ! member.alive && ! member.stale && seen.firstSeenMs != 0 && now - seen.firstSeenMs > 2 * threshold;
        }

        members.push_back (member);
    }

    return members;
}

//==============================================================================
void BrainBus::setEmit (std::uint64_t mask)
{
    if (! holdsSlot())
        return;

    mask &= brainBusEmitBits;
    int role = 0;

    // The role byte is derived from the mask: one bit for each 16-bit field that has anything set.
    // A mask of 0x10000 lies in field 1 and gives role 2.
    for (int field = 0; field < 3; ++field)
        if (((mask >> (16 * field)) & 0xFFFF) != 0)
            role |= 1 << field;

    brainPageStore<std::uint64_t> (page + brainBusEmitAt + 8 * slotIndex, mask);
    brainPageStore<std::uint8_t> (slotAt (slotIndex) + brainSlotRoleAt, (std::uint8_t) role);
}

void BrainBus::setRoleFlags (int bits)
{
    std::uint64_t mask = 0;

    // Each role bit opens its whole field: bits 5 give 0xFFFF0000FFFF. Going through setEmit keeps
    // the mask and the role byte in step.
    for (int field = 0; field < 3; ++field)
        if ((bits & (1 << field)) != 0)
            mask |= (std::uint64_t) 0xFFFF << (16 * field);

    setEmit (mask);
}

void BrainBus::setConsole (bool console)
{
    if (holdsSlot())
    {
        auto* at = page + brainBusConsoleAt + slotIndex;
        // Changes bit 0 and puts the other bits back as they were.
        brainPageStore<std::uint8_t> (at, (std::uint8_t) ((brainPageLoad<std::uint8_t> (at) & ~1) | (console ? 1 : 0)));
    }
}

void BrainBus::setCanDriveHost (bool canDrive)
{
    if (holdsSlot())
        brainPageStore<std::uint8_t> (page + brainBusCanDriveAt + slotIndex, canDrive ? 1 : 0);
}

void BrainBus::setPrimaryFlag (bool primary)
{
    if (holdsSlot())
        brainPageStore<std::uint8_t> (slotAt (slotIndex) + brainSlotPrimaryAt, primary ? 1 : 0);
}

void BrainBus::setClaim (std::uint64_t value)
{
    if (holdsSlot())
        brainPageStore<std::uint64_t> (slotAt (slotIndex) + brainSlotClaimAt, value);
}

void BrainBus::setTrackName (const juce::String& name)
{
    if (holdsSlot())
        writeTextField (slotAt (slotIndex) + brainSlotTrackAt, memberNameBytes, name);
}

void BrainBus::setLastRevision (std::uint64_t revision)
{
    if (holdsSlot())
        brainPageStore<std::uint64_t> (slotAt (slotIndex) + brainSlotRevisionAt, revision);
}

// The getters from here to lastRevision ask for a valid slot index, not for a held slot as the
// setters do. Without an index they return zero, false or an empty name.
int BrainBus::roleBits() const noexcept
{
    const auto* slot = slotAt (slotIndex);
    return slot != nullptr ? brainPageLoad<std::uint8_t> (slot + brainSlotRoleAt) & 7 : 0;
}

std::uint64_t BrainBus::emitMask() const noexcept
{
    // Cut to 48 bits on reading as well, since the page may hold more than setEmit would store.
    return slotAt (slotIndex) != nullptr ? brainPageLoad<std::uint64_t> (page + brainBusEmitAt + 8 * slotIndex) & brainBusEmitBits : 0;
}

bool BrainBus::isConsole() const noexcept
{
    return slotAt (slotIndex) != nullptr && (brainPageLoad<std::uint8_t> (page + brainBusConsoleAt + slotIndex) & 1) != 0;
}

bool BrainBus::primaryFlag() const noexcept
{
    const auto* slot = slotAt (slotIndex);
    return slot != nullptr && brainPageLoad<std::uint8_t> (slot + brainSlotPrimaryAt) != 0;
}

juce::String BrainBus::trackName() const
{
    const auto* slot = slotAt (slotIndex);
    return slot != nullptr ? readTextField (slot + brainSlotTrackAt, memberNameBytes) : juce::String();
}

std::uint64_t BrainBus::claim() const noexcept
{
    const auto* slot = slotAt (slotIndex);
    return slot != nullptr ? brainPageLoad<std::uint64_t> (slot + brainSlotClaimAt) : 0;
}

bool BrainBus::canDriveHost() const noexcept
{
    return slotAt (slotIndex) != nullptr && (brainPageLoad<std::uint8_t> (page + brainBusCanDriveAt + slotIndex) & 1) != 0;
}

std::uint64_t BrainBus::lastRevision() const noexcept
{
    const auto* slot = slotAt (slotIndex);
    return slot != nullptr ? brainPageLoad<std::uint64_t> (slot + brainSlotRevisionAt) : 0;
}

//==============================================================================
// The three records have one writer at a time and readers on any thread: a counter that is odd
// while a write is in progress, stored with release order around relaxed field stores.

namespace
{
    /** Starts a guarded write: the odd counter, then a fence so no field store overtakes it. */
    std::uint64_t beginGuardedWrite (std::uint8_t* counter) noexcept
    {
        // A count of 4 becomes 5 during the write and 6 after it. If a dead writer left 5, it is
        // taken as 6, so this write shows 7 and ends on 8, a value no earlier reader can have
        // started from.
        auto count = brainPageLoad<std::uint64_t> (counter, std::memory_order_acquire);

        if ((count & 1) != 0)
            ++count;   // a writer died between its two stores

        brainPageStore<std::uint64_t> (counter, count + 1, std::memory_order_release);
        std::atomic_thread_fence (std::memory_order_release);
        return count + 2;
    }

    void endGuardedWrite (std::uint8_t* counter, std::uint64_t finalCount) noexcept
    {
        // Release order makes the field stores visible before the even count that declares them
        // complete.
        brainPageStore<std::uint64_t> (counter, finalCount, std::memory_order_release);
    }

    /** Copies the record with copy (relaxed loads) between two counter loads; false for a
        write in progress or a counter that moved. */
    template <typename Copy>
    bool guardedRead (const std::uint8_t* counter, std::uint64_t& sequence, Copy&& copy) noexcept
    {
        for (int attempt = 0; attempt < brainBusReadAttempts; ++attempt)
        {
            const auto before = brainPageLoad<std::uint64_t> (counter, std::memory_order_acquire);

            // A write in progress uses up one attempt, so a counter that stays odd makes the read
            // fail instead of hang.
            if ((before & 1) != 0)
                continue;

            copy();
            // Keeps the relaxed loads of copy from moving past the second look at the counter,
            // which would let a torn record through.
            std::atomic_thread_fence (std::memory_order_acquire);

            if (brainPageLoad<std::uint64_t> (counter, std::memory_order_relaxed) == before)
            {
                sequence = before;
                return true;
            }
        }

        return false;
    }
}

BondTransport BrainBus::readTransport() const noexcept
{
    // Counted before the page is loaded: unmapAndForget clears the page, then waits for the count.
    sharedPageReaders.fetch_add (1);
    const auto* mapped = sharedPage.load();
    BondTransport record;

    if (mapped != nullptr)
    {
        const auto* at = mapped + brainBusTransportAt;

        // The lambda may run several times. It assigns the same fields on each run, so the values
        // of a failed attempt are overwritten.
        const auto read = guardedRead (at, record.sequence, [&]
        {
            record.playing = brainPageLoad<std::uint8_t> (at + 0x08) != 0;
            record.bar = brainPageLoad<std::int32_t> (at + 0x0C);
            record.beat = brainPageLoad<std::int32_t> (at + 0x10);
            // The page holds a signed counter, and a negative one reads as 0 rather than as a huge
            // unsigned step.
            record.stepCounter = (std::uint64_t) std::max<std::int64_t> (0, brainPageLoad<std::int64_t> (at + 0x18));
            record.tempoBpm = (double) std::min<std::uint64_t> (brainPageLoad<std::uint64_t> (at + 0x20), 1000000) / 1000.0;
            record.writerId = brainIdAt (at + 0x28);
        });

        // A counter still at 0 means nobody has published yet, so the zeros just read are not a
        // valid record.
        if (read)
            record.valid = record.sequence != 0;
        else
            record = {};
    }

    // Must be reached on each path after the count went up, or unmapAndForget would wait forever.
    sharedPageReaders.fetch_sub (1);
    return record;
}

bool BrainBus::publishTransport (const BondTransport& record) noexcept
{
    if (! holdsSlot())
        return false;

    auto* at = page + brainBusTransportAt;
    const auto finalCount = beginGuardedWrite (at);
    brainPageStore<std::uint8_t> (at + 0x08, record.playing ? 1 : 0);
    // The gap between the flag and the bar is written too, so it holds zeros rather than old
    // bytes.
    zeroPageBytes (at + 0x09, 3);
    brainPageStore<std::int32_t> (at + 0x0C, record.bar);
    // A negative beat is stored as 0, while the bar above keeps its sign.
    brainPageStore<std::int32_t> (at + 0x10, std::max<std::int32_t> (0, record.beat));
    brainPageStore<std::int32_t> (at + 0x14, 0);
    // Capped at the largest signed value, since readTransport loads the field as signed and would
    // take anything above it as negative.
    brainPageStore<std::int64_t> (at + 0x18, (std::int64_t) std::min<std::uint64_t> (record.stepCounter, (std::uint64_t) std::numeric_limits<std::int64_t>::max()));
    brainPageStore<std::uint64_t> (at + 0x20, tempoToPage (record.tempoBpm));
    storeBrainId (at + 0x28, memberId);
    endGuardedWrite (at, finalCount);
    return true;
}

// Settles on one writer without a vote: the tier 1 member in the lowest slot. With tier 1 in slots
// 0 and 3, the holder of slot 0 writes, and slot 3 takes over once slot 0 is cleared.
bool BrainBus::isTransportWriter() const noexcept
{
    if (! holdsSlot() || brainPageLoad<std::uint8_t> (slotAt (slotIndex) + brainSlotTierAt) != 1)
        return false;

    for (int slot = 0; slot < slotIndex; ++slot)
        if (brainPageLoad<std::uint8_t> (slotAt (slot) + brainSlotTierAt) == 1)
            return false;

    return true;
}

void BrainBus::postRequest (int kind) noexcept
{
    if (! holdsSlot())
        return;

    // The kind goes first: a reader that sees the new count sees its kind.
    brainPageStore<std::int32_t> (page + brainBusRequestKindAt, kind);
    const auto count = brainPageLoad<std::uint64_t> (page + brainBusRequestCountAt, std::memory_order_acquire);
    // The count moves even when the kind stays the same, which lets a repeated request be told
    // from the one before.
    brainPageStore<std::uint64_t> (page + brainBusRequestCountAt, count + 1, std::memory_order_release);
}

std::pair<int, std::uint64_t> BrainBus::readRequest() const noexcept
{
    if (page == nullptr)
        return { 0, 0 };

    const auto count = brainPageLoad<std::uint64_t> (page + brainBusRequestCountAt, std::memory_order_acquire);
    const auto kind = brainPageLoad<std::int32_t> (page + brainBusRequestKindAt);
    // A kind outside 1..3 reads as 0, with the count still passed on.
    return { kind >= 1 && kind <= 3 ? kind : 0, count };
}

bool BrainBus::anyMemberCanDriveHost() const
{
    const auto members = readMembers();
    // A member that stopped beating is ignored although its flag is still on the page.
    return std::any_of (members.begin(), members.end(), [] (const BondMember& m) { return ! m.stale && m.canDriveHost; });
}

// Both pair records share one shape: the counter at 0, the two values at 8 and 12 and the writer's
// id at 16, 32 bytes in all. That is the distance from 0x740 to 0x760 and on to 0x780.
BondPairRecord BrainBus::readPair (int offset) const noexcept
{
    if (page == nullptr)
        return {};

    const auto* at = page + offset;
    BondPairRecord record;

    const auto read = guardedRead (at, record.sequence, [&]
    {
        record.first = brainPageLoad<std::int32_t> (at + 8);
        record.second = brainPageLoad<std::int32_t> (at + 12);
        record.writerId = brainIdAt (at + 16);
    });

    if (! read)
        return {};

    record.valid = record.sequence != 0;
    return record;
}

// Needs a held slot, because the record carries memberId as its writer. The counter guards
// readers, not two writers at once.
bool BrainBus::writePair (int offset, std::int32_t first, std::int32_t second) noexcept
{
    if (! holdsSlot())
        return false;

    auto* at = page + offset;
    const auto finalCount = beginGuardedWrite (at);
    brainPageStore<std::int32_t> (at + 8, first);
    brainPageStore<std::int32_t> (at + 12, second);
    storeBrainId (at + 16, memberId);
    endGuardedWrite (at, finalCount);
    return true;
}

BondPairRecord BrainBus::readSharedParameters() const noexcept          { return readPair (brainBusSharedAt); }
BondPairRecord BrainBus::readDirectorInput() const noexcept             { return readPair (brainBusDirectorAt); }
bool BrainBus::writeSharedParameters (std::int32_t t, std::int32_t r) noexcept { return writePair (brainBusSharedAt, t, r); }
bool BrainBus::writeDirectorInput (std::int32_t a, std::int32_t i) noexcept    { return writePair (brainBusDirectorAt, a, i); }

//==============================================================================
juce::String BrainBus::readGroupName() const
{
    return page != nullptr ? readTextField (page + brainBusGroupNameAt, groupNameBytes) : juce::String();
}

bool BrainBus::renameGroup (const juce::String& name)
{
    return writeGroupName (fitGroupName (name));
}

juce::String BrainBus::fitGroupName (const juce::String& name)
{
    const auto utf8 = name.toUTF8();
    // Cuts the name by the same rule and width that writeTextField uses, which gives the text as
    // the page will hold it.
    return juce::String::fromUTF8 (utf8.getAddress(), brainUtf8PrefixLength (utf8.getAddress(), (int) std::strlen (utf8.getAddress()), groupNameBytes));
}

bool BrainBus::writeGroupName (const juce::String& fittedName)
{
    if (page == nullptr)
        return false;

    // Any member may rename the group, so writers take the locks, unlike for slot fields, which
    // belong to their holder.
    const BrainGroupLocks locks (getGroupId());

    if (! locks.held())
        return false;

    writeTextField (page + brainBusGroupNameAt, groupNameBytes, fittedName);
    return true;
}

void BrainBus::writeTextField (std::uint8_t* field, int width, const juce::String& text) noexcept
{
    const auto utf8 = text.toUTF8();
    const auto* bytes = utf8.getAddress();
    const auto length = brainUtf8PrefixLength (bytes, (int) std::strlen (bytes), width);

    // The rest of the field is filled with zeros, so a shorter name leaves no tail of a longer
    // one.
    for (int i = 0; i < width; ++i)
        brainPageStore<std::uint8_t> (field + i, i < length ? (std::uint8_t) bytes[i] : 0);
}

juce::String BrainBus::readTextField (const std::uint8_t* field, int width)
{
    return readBrainText (field, width);
}

std::uint64_t BrainBus::latestRevision() const noexcept
{
    // Pairs with the release store in writeSnapshot: whoever reads a revision here finds that its
    // file was already renamed into place.
    return page != nullptr ? brainPageLoad<std::uint64_t> (page + brainBusLatestRevisionAt, std::memory_order_acquire) : 0;
}

juce::Uuid BrainBus::latestAuthor() const noexcept
{
    return page != nullptr ? juce::Uuid (brainIdAt (page + brainBusLatestAuthorAt).data()) : juce::Uuid::null();
}

//==============================================================================
std::pair<bool, std::uint64_t> BrainBus::writeSnapshot (const void* payload, size_t length, std::uint32_t schemaVersion,
                                                         std::uint64_t minimumRevision)
{
    // A null payload is accepted with length 0, as an empty snapshot. Without a held slot there is
    // no member to name as author.
    if (! holdsSlot() || (payload == nullptr && length != 0) || length > maxSnapshotPayload)
        return { false, 0 };

    const auto folder = groupsFolder();
    const auto id = getGroupId();
    // The member id in the name keeps two members that write at the same time from sharing one
    // temporary file.
    const auto temporary = folder.getChildFile (id.toDashedString() + "." + getMemberId().toDashedString() + ".tmp");

    // Written whole and closed before the locks: the rename below is the only step others see.
    if (! writeBrainSnapshotFile (temporary, payload, length, schemaVersion))
        return { false, 0 };

    std::uint64_t revision = 0;

    {
        const BrainGroupLocks locks (id);

        if (! locks.held())
        {
            temporary.deleteFile();
            return { false, 0 };
        }

        // Taken under the locks, so two writers cannot settle on the same number.
        const auto base = std::max (latestRevision(), lastRevision());
        const auto floor = minimumRevision != 0 ? minimumRevision - 1 : 0;
        // With a latest revision of 7 the next is 8. A minimum of 20 makes the floor 19 and the
        // result 20, and a minimum of 0 asks for nothing.
        revision = std::max (base, floor) + 1;

        const auto target = brainSnapshotFile (folder, id, revision);
        // A file may already bear this number if a writer stopped after its rename but before it
        // stored the revision.
        target.deleteFile();

        // On failure the page still names the previous revision, so readers go on with that file.
        if (! temporary.moveFileTo (target))
        {
            temporary.deleteFile();
            return { false, 0 };
        }

        // Stored after the rename, as the number invites others to open the file.
        brainPageStore<std::uint64_t> (page + brainBusLatestRevisionAt, revision, std::memory_order_release);
        storeBrainId (page + brainBusLatestAuthorAt, memberId);
        setLastRevision (revision);
    }

    // Done after the locks are released, so clearing out files does not hold up other members.
    pruneSnapshots (id, revision);
    return { true, revision };
}

//==============================================================================
BrainGroupSummary readGroupSummary (const juce::File& pageFile)
{
    BrainGroupSummary summary;

    // The size is checked before mapping, since the loads below reach across the page.
    if (! pageFile.existsAsFile() || pageFile.getSize() != BrainBus::pageBytes)
        return summary;

    // Looks in from outside: read-only, without the locks and without taking a slot, so the
    // members do not notice it.
    const BrainPageMapping mapped (pageFile, (size_t) BrainBus::pageBytes, BrainPageMapping::Access::readOnly);
    const auto* page = mapped.data();

    if (page == nullptr || brainPageLoad<std::uint32_t> (page + brainBusMagicAt) != brainPageMagic)
        return summary;

    summary.valid = true;
    // Reported rather than tested: a page of another layout still gives a valid summary, read at
    // this layout's offsets.
    summary.layoutVersion = brainPageLoad<std::int32_t> (page + brainBusVersionAt);
    summary.groupId = juce::Uuid (brainIdAt (page + brainBusGroupIdAt).data());
    summary.name = BrainBus::readTextField (page + brainBusGroupNameAt, BrainBus::groupNameBytes);

    for (int index = 0; index < BrainBus::slotCount; ++index)
    {
        const auto* slot = page + brainBusSlotsAt + BrainBus::slotBytes * index;

        if (brainPageLoad<std::uint8_t> (slot + brainSlotTierAt) == 0)
            continue;

        summary.occupied[(size_t) index] = true;
        // One summary cannot tell a running member from one that is gone. That takes two summaries
        // and a count that moved between them.
        summary.heartbeats[(size_t) index] = brainPageLoad<std::uint64_t> (slot + brainSlotHeartbeatAt, std::memory_order_acquire);
        ++summary.memberCount;

        // A member without a name still counts in memberCount, so memberNames can be the shorter
        // of the two and its positions are not slot numbers.
        if (const auto name = BrainBus::readTextField (slot + brainSlotNameAt, BrainBus::memberNameBytes); name.isNotEmpty())
            summary.memberNames.add (name);
    }

    return summary;
}
