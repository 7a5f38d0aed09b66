/*
 * Keeps the on-disk side of brain groups: one page file per group, numbered snapshot files beside
 * it, and the lock that serialises work on a group. Snapshots are written with a header and
 * checksum, and reading returns a payload only after size, format and checksum agree. Group
 * listing and the stale sweep both find groups by their page files and judge life by comparing
 * heartbeats from two readings. The table of locks is shared by the whole process, while
 * everything else works from the folder's current contents.
 */
#include "Service/Bond/BrainBusFiles.h"

#include "Service/Bond/BrainBus.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    // Five 32-bit fields fill bytes 0 to 19 and the last four stay zero. Writer and reader must
    // agree on this size, because the payload starts right after it.
    constexpr int brainSnapshotHeaderBytes = 24;

    // Stores the lowest byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02
    // 01.
    void writeLittleEndian32 (std::uint8_t* at, std::uint32_t value) noexcept
    {
        for (int i = 0; i < 4; ++i)
            at[i] = (std::uint8_t) (value >> (8 * i));
    }

    // Each byte is widened to unsigned before shifting; otherwise a top byte of 0x80 or more would
    // be shifted into the sign bit of an int.
    std::uint32_t readLittleEndian32 (const std::uint8_t* at) noexcept
    {
        return (std::uint32_t) at[0] | ((std::uint32_t) at[1] << 8) | ((std::uint32_t) at[2] << 16) | ((std::uint32_t) at[3] << 24);
    }

    /** Creates an empty file only its owner may read and write (the framework's streams would
        make it readable by everyone); false when it exists already or cannot be made. */
    bool createOwnerOnlyFile (const juce::File& file)
    {
       #if JUCE_WINDOWS
        return file.create().wasOk();
       #else
        // O_EXCL makes creation fail if anything already has this name, a symbolic link included,
        // so the mode given here belongs to a file this call created.
        const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);

        if (descriptor < 0)
            return false;

        ::close (descriptor);
        return true;
       #endif
    }

    /** The framework's named lock keeps its lock file here on Linux. */
    juce::File brainLockFile (const juce::String& name)
    {
        juce::File folder ("/var/tmp");

        if (! folder.isDirectory())
            folder = juce::File ("/tmp");

        return folder.getChildFile (name);
    }

    /** The framework's lock answers true when its file cannot be opened: it is checked here first. */
    bool brainLockFileOpens (const juce::String& name)
    {
       #if JUCE_LINUX || JUCE_BSD
        const auto file = brainLockFile (name);
        // A missing lock file is created first, so that the open below tests access rather than
        // mere absence.
        file.create();
        const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

        if (descriptor < 0)
            return false;

        // Closing a descriptor drops this process's fcntl locks on the file: only done while the
        // named lock is not held here (the group's critical section keeps others in this process out).
        ::close (descriptor);
       #endif
        juce::ignoreUnused (name);
        return true;
    }
}

//==============================================================================
struct BrainGroupLocks::Entry
{
    // The named lock is built from lockName, so lockName must stay declared before it: members are
    // initialised in declaration order.
    explicit Entry (const juce::String& id) : lockName ("SelkorBrain-" + id), named (lockName) {}

    juce::CriticalSection section;
    const juce::String lockName;
    juce::InterProcessLock named;   // the one lock object of this name in this process
    int depth = 0;                   // guarded by section
};

// Takes the group's in-process section first, then the cross-process lock, but only on the
// outermost level. A thread that already holds the group can therefore lock it again, which just
// raises the depth. The entry pointer is set only on success, and that is how the destructor knows
// whether there is anything to release.
BrainGroupLocks::BrainGroupLocks (const juce::Uuid& groupId)
{
    static juce::CriticalSection mapLock;
    // Entries are never erased, so a pointer taken from the map stays valid after mapLock is
    // released.
    static std::map<juce::String, std::unique_ptr<Entry>> entries;
    const auto id = groupId.toDashedString();
    Entry* found = nullptr;

    {
        // The map lock covers only the lookup. Holding it while waiting for a group would stall
        // threads that want other groups.
        const juce::ScopedLock scope (mapLock);
        auto& slot = entries[id];

        if (slot == nullptr)
            slot = std::make_unique<Entry> (id);

        found = slot.get();
    }

    // This wait has no time limit; lockTimeoutMs applies only to the cross-process lock below.
    found->section.enter();

    if (found->depth == 0)
    {
        // The file check must come first and runs only at depth 0, since closing its descriptor
        // while the named lock is held would drop that lock.
        if (! brainLockFileOpens (found->lockName) || ! found->named.enter (BrainBus::lockTimeoutMs))
        {
            // The section has to be given back here, because entry stays null and the destructor
            // will release nothing.
            found->section.exit();
            juce::Logger::writeToLog ("BrainBus: could not lock group " + id + " within " + juce::String (BrainBus::lockTimeoutMs) + " ms");
            return;
        }
    }

    ++found->depth;
    entry = found;
}

BrainGroupLocks::~BrainGroupLocks()
{
    if (entry == nullptr)
        return;

    // Undoes the constructor in reverse. The depth is changed and the named lock released while
    // the section is still held, so no other thread here can see a half-released group.
    if (--entry->depth == 0)
        entry->named.exit();

    entry->section.exit();
}

//==============================================================================
juce::File brainGroupsFolder()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("SELKOR_BRAIN_GROUPS_DIR", {});

    if (value.isNotEmpty())
    {
        // A relative path would depend on the host process's working directory, so it is logged
        // and the default folder is used instead.
        if (juce::File::isAbsolutePath (value))
            return juce::File (value);

        juce::Logger::writeToLog ("BrainBus: SELKOR_BRAIN_GROUPS_DIR is not an absolute path, ignoring: " + value);
    }

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Ulmora/Selkor/groups");
}

// Creates the folder if needed, then on non-Windows systems checks link, owner and permissions,
// for new and existing folders alike. Only a folder created here has its mode changed; an existing
// one is accepted or refused as it stands.
bool prepareBrainGroupsFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (! folder.isDirectory())
    {
        if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        {
            juce::Logger::writeToLog ("BrainBus: cannot create the groups folder " + path);
            return false;
        }

       #if ! JUCE_WINDOWS
        ::chmod (path.toRawUTF8(), S_IRWXU);
       #endif
    }

   #if ! JUCE_WINDOWS
    struct stat info {};

    // lstat looks at the entry itself. isDirectory above follows links, so a link to a directory
    // gets as far as this check.
    if (::lstat (path.toRawUTF8(), &info) != 0 || S_ISLNK (info.st_mode))
    {
        juce::Logger::writeToLog ("BrainBus: the groups folder " + path + " is a symbolic link - not using it");
        return false;
    }

    if (info.st_uid != ::geteuid())
    {
        juce::Logger::writeToLog ("BrainBus: the groups folder " + path + " belongs to another user - not using it");
        return false;
    }

    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        juce::Logger::writeToLog ("BrainBus: the groups folder " + path + " is writable by group or others - not using it");
        return false;
    }
   #endif

    return true;
}

juce::File brainPageFile (const juce::File& folder, const juce::Uuid& groupId)
{
    return folder.getChildFile (groupId.toDashedString() + ".bus");
}

juce::File brainSnapshotFile (const juce::File& folder, const juce::Uuid& groupId, std::uint64_t revision)
{
    return folder.getChildFile (groupId.toDashedString() + ".state." + juce::String ((juce::uint64) revision));
}

// Creates a page of exactly byteCount zero bytes and refuses a name already taken where creation
// is exclusive. On a failed or short write the file is removed, so no partial page stays behind.
bool writeZeroBrainPage (const juce::File& file, int byteCount)
{
    if (! createOwnerOnlyFile (file))
        return false;

    auto written = false;

    {
        // The inner scope closes the stream before the size is checked or the file deleted.
        juce::FileOutputStream stream (file);

        if (stream.openedOk())
        {
            juce::HeapBlock<char> zeros ((size_t) byteCount, true);
            written = stream.write (zeros.get(), (size_t) byteCount);
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }
    }

    if (! written || file.getSize() != byteCount)
    {
        file.deleteFile();
        return false;
    }

    return true;
}

// Writes header and payload to a fresh file, replacing one of the same name. A reader that opens
// it halfway through finds a short header or a size that disagrees with the length field, and
// rejects it.
bool writeBrainSnapshotFile (const juce::File& file, const void* payload, size_t length, std::uint32_t schemaVersion)
{
    // The old file must go first, because exclusive creation fails on an existing name.
    file.deleteFile();

    if (! createOwnerOnlyFile (file))
        return false;

    std::uint8_t header[brainSnapshotHeaderBytes] {};
    writeLittleEndian32 (header + 0, brainSnapshotMagic);
    writeLittleEndian32 (header + 4, BrainBus::snapshotFormat);
    writeLittleEndian32 (header + 8, schemaVersion);
    writeLittleEndian32 (header + 12, (std::uint32_t) length);
    writeLittleEndian32 (header + 16, bondCrc32 (payload, length));

    auto written = false;

    {
        juce::FileOutputStream stream (file, 16384);

        if (stream.openedOk())
        {
            // An empty payload is valid: only the header is written, with a checksum of 0, and the
            // payload pointer is never used.
            written = stream.write (header, sizeof (header)) && (length == 0 || stream.write (payload, length));
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }
    }

    if (! written)
        file.deleteFile();

    return written;
}

// Returns how many bytes fit in width without splitting a character. For "aé" (61 C3 A9) and width
// 2, the byte at index 2 is a continuation, so the cut moves back to 1 and only "a" is kept. When
// everything fits, bytes[length] is never read.
int brainUtf8PrefixLength (const char* bytes, int length, int width) noexcept
{
    auto cut = std::min (length, width);

    // Back up over continuation bytes (10xxxxxx) so the cut falls before a lead byte.
    if (cut < length)
        while (cut > 0 && (((unsigned char) bytes[cut]) & 0xC0) == 0x80)
            --cut;

    return cut;
}

namespace
{
    /** Whether the bytes are whole UTF-8 characters (no stray or missing continuation bytes,
        no overlong forms, nothing above U+10FFFF, no surrogates). */
    bool isWholeUtf8 (const std::uint8_t* bytes, int length) noexcept
    {
        for (int i = 0; i < length;)
        {
            const auto lead = bytes[i];
            int extra = 0;
            std::uint32_t code = 0;

            if (lead < 0x80)                { extra = 0; code = lead; }
            else if ((lead & 0xE0) == 0xC0) { extra = 1; code = lead & 0x1F; }
            else if ((lead & 0xF0) == 0xE0) { extra = 2; code = lead & 0x0F; }
            else if ((lead & 0xF8) == 0xF0) { extra = 3; code = lead & 0x07; }
            else return false;

            // Catches a character cut off at the end, and keeps the loop below inside the buffer.
            if (i + extra >= length)
                return false;

            for (int k = 1; k <= extra; ++k)
            {
                if ((bytes[i + k] & 0xC0) != 0x80)
                    return false;

                code = (code << 6) | (bytes[i + k] & 0x3F);
            }

            // The smallest code point that needs each sequence length. C0 80 decodes to 0, which
            // is below 0x80, and is refused as overlong.
            static constexpr std::uint32_t smallest[] { 0, 0x80, 0x800, 0x10000 };

            if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;

            i += extra + 1;
        }

        return true;
    }
}

// Turns a fixed-width, zero-padded field into displayable text, reading at most 64 bytes. A field
// that fills its whole width needs no terminator.
juce::String readBrainText (const std::uint8_t* field, int width)
{
    std::uint8_t bytes[64] {};
    width = std::clamp (width, 0, (int) sizeof (bytes));
    int length = 0;

    // Each byte is copied out once, so the checks and the decoding below see the same bytes even
    // if the field changes meanwhile.
    while (length < width && (bytes[length] = brainPageLoad<std::uint8_t> (field + length)) != 0)
        ++length;

    // Drops bytes from the end until the rest is valid, so text stops before the first bad
    // sequence: "ab", FF, "cd" gives "ab".
    while (length > 0 && ! isWholeUtf8 (bytes, length))
        --length;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), length);
    juce::String plain;

    // Removes control characters: below 0x20, 0x7F, and 0x80 to 0x9F.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (const auto c = *p; c >= 0x20 && c != 0x7F && ! (c >= 0x80 && c < 0xA0))
            plain += juce::String::charToString (c);

    return plain;
}

//==============================================================================
std::uint32_t bondCrc32 (const void* data, size_t size) noexcept
{
    struct Table
    {
        std::uint32_t entries[256];

        constexpr Table() : entries()
        {
            for (std::uint32_t i = 0; i < 256; ++i)
            {
                auto value = i;

                // Runs one byte value through eight single-bit steps, so the main loop can handle
                // a whole byte with one lookup.
                for (int bit = 0; bit < 8; ++bit)
                    value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;

                entries[i] = value;
            }
        }
    };

    static constexpr Table table;

    if (size == 0 || data == nullptr)
        return 0;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::uint32_t crc = 0xFFFFFFFFu;

    for (size_t i = 0; i < size; ++i)
        crc = table.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);

    return crc ^ 0xFFFFFFFFu;
}

// Returns a status and the schema version, which is 0 unless the status is 0. Status 1 means a
// null group or a file that cannot be opened, 2 a short header, 3 a wrong magic, 4 another format,
// 5 a bad length or short payload, and 6 a checksum mismatch. The caller's payload is empty on
// every failure.
std::pair<int, std::uint32_t> readSnapshot (const juce::Uuid& groupId, std::uint64_t revision, juce::MemoryBlock& payload)
{
    payload.reset();

    if (groupId.isNull())
        return { 1, 0 };

    const auto file = brainSnapshotFile (brainGroupsFolder(), groupId, revision);
    juce::FileInputStream stream (file);

    if (! file.existsAsFile() || ! stream.openedOk())
        return { 1, 0 };

    std::uint8_t header[brainSnapshotHeaderBytes] {};

    if (stream.read (header, sizeof (header)) != (int) sizeof (header))
        return { 2, 0 };

    if (readLittleEndian32 (header) != brainSnapshotMagic)
        return { 3, 0 };

    if (readLittleEndian32 (header + 4) != BrainBus::snapshotFormat)
        return { 4, 0 };

    const auto schema = readLittleEndian32 (header + 8);
    const auto length = readLittleEndian32 (header + 12);

    // The header is another process's claim: the file's size must agree before anything is allocated.
    if (length > BrainBus::maxSnapshotPayload || stream.getTotalLength() != (juce::int64) brainSnapshotHeaderBytes + length)
        return { 5, 0 };

    juce::MemoryBlock bytes ((size_t) length, false);

    if (length > 0 && stream.read (bytes.getData(), (int) length) != (int) length)
        return { 5, 0 };

    if (bondCrc32 (bytes.getData(), length) != readLittleEndian32 (header + 16))
        return { 6, 0 };

    // Handed over only after the checksum passes, so callers never see unverified bytes.
    payload = std::move (bytes);
    return { 0, schema };
}

namespace
{
    /** The revision a snapshot's name ends in: digits only, at most 20 of them; 0 for anything else. */
    std::uint64_t brainRevisionOfName (const juce::String& rest) noexcept
    {
        if (rest.isEmpty() || rest.length() > 20 || ! rest.containsOnly ("0123456789"))
            return 0;

        std::uint64_t value = 0;

        for (auto p = rest.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto digit = (std::uint64_t) (*p - '0');

            // Tests for overflow before multiplying. After 1844674407370955161, a digit of 5 gives
            // exactly the 64-bit maximum and passes, while 6 is refused.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                return 0;

            value = value * 10 + digit;
        }

        return value;
    }

    // Matches on the prefix alone, so it also returns names whose ending is not a number. Pruning
    // skips those, while deleting a whole group removes them.
    juce::Array<juce::File> brainSnapshotsOf (const juce::File& folder, const juce::Uuid& groupId)
    {
        const auto prefix = groupId.toDashedString() + ".state.";
        juce::Array<juce::File> found;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (file.getFileName().startsWith (prefix))
                found.add (file);

        return found;
    }
}

// Keeps the given revision, the two before it and anything newer: for revision 10, files 1 to 7
// are deleted.
void pruneSnapshots (const juce::Uuid& groupId, std::uint64_t revision)
{
    // Besides having nothing to prune, revisions below 2 would wrap around in the unsigned
    // subtraction and make every numbered snapshot look old.
    if (revision <= 2 || groupId.isNull())
        return;

    const auto prefix = groupId.toDashedString() + ".state.";

    for (const auto& file : brainSnapshotsOf (brainGroupsFolder(), groupId))
        if (const auto value = brainRevisionOfName (file.getFileName().substring (prefix.length())); value != 0 && value < revision - 2)
            file.deleteFile();
}

void deleteGroupFiles (const juce::Uuid& groupId)
{
    if (groupId.isNull())
        return;

    const auto folder = brainGroupsFolder();
    brainPageFile (folder, groupId).deleteFile();

    for (const auto& file : brainSnapshotsOf (folder, groupId))
        file.deleteFile();
}

//==============================================================================
namespace
{
    juce::Array<juce::File> brainPageFiles()
    {
        auto files = brainGroupsFolder().findChildFiles (juce::File::findFiles, false, "*.bus");
        // Directory order is not guaranteed, so sorting by path gives listings a repeatable order.
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });
        return files;
    }

    /** Whether a slot occupied in both readings changed its heartbeat between them. */
    int brainBeatingMembers (const BrainGroupSummary& before, const BrainGroupSummary& after)
    {
        int beating = 0;

        // A member that joined or left between the readings is not counted, because both must show
        // the slot occupied.
        for (size_t slot = 0; slot < before.occupied.size(); ++slot)
            if (before.occupied[slot] && after.occupied[slot] && before.heartbeats[slot] != after.heartbeats[slot])
                ++beating;

        return beating;
    }
}

std::vector<BrainGroupInfo> listBrainGroups (int probeMs)
{
    return listBrainGroups (probeMs, [] (int ms) { juce::Thread::sleep (ms); });
}

// Reads every page, waits once, then reads them all again, so the wait does not grow with the
// number of groups. With probeMs at 0 or below there is no second reading and the stored member
// count is reported as it is. A null sleep function skips only the wait.
std::vector<BrainGroupInfo> listBrainGroups (int probeMs, const std::function<void (int)>& sleep)
{
    const auto files = brainPageFiles();
    std::vector<BrainGroupSummary> first;

    for (const auto& file : files)
        first.push_back (readGroupSummary (file));

    std::vector<BrainGroupSummary> second;

    if (probeMs > 0)
    {
        if (sleep != nullptr)
            sleep (probeMs);

        for (const auto& file : files)
            second.push_back (readGroupSummary (file));
    }

    std::vector<BrainGroupInfo> groups;

    // Both readings walk the same file list, so index i means the same page in each.
    for (size_t i = 0; i < first.size(); ++i)
    {
        const auto& summary = first[i];

        if (! summary.valid)
            continue;

        BrainGroupInfo info;
        info.groupId = summary.groupId;
        info.name = summary.name;
        info.layoutVersion = summary.layoutVersion;
        // Groups with another layout version are still listed, only marked as not joinable.
        info.joinable = summary.layoutVersion == BrainBus::layoutVersion;
        info.memberCount = probeMs > 0 ? brainBeatingMembers (summary, second[i]) : summary.memberCount;
        // Names come from the first reading, so they can include members whose heartbeat did not
        // move.
        info.memberNames = summary.memberNames;
        groups.push_back (info);
    }

    return groups;
}

int sweepStaleGroups (int maxAgeDays, int probeMs)
{
    return sweepStaleGroups (maxAgeDays, probeMs, [] (int ms) { juce::Thread::sleep (ms); });
}

// Returns the number of page files deleted; snapshots are not counted. Unlike listing, it waits
// separately for each old, valid page, so the total time grows with their number.
int sweepStaleGroups (int maxAgeDays, int probeMs, const std::function<void (int)>& sleep)
{
    // The cast comes before the multiplication so the product is computed in 64 bits: 30 days is
    // 2,592,000,000 ms, too large for a 32-bit int. A negative age counts as 0.
    const auto cutOff = juce::Time::currentTimeMillis() - (juce::int64) std::max (0, maxAgeDays) * 24 * 60 * 60 * 1000;
    int deleted = 0;

    for (const auto& file : brainPageFiles())
    {
        if (file.getLastModificationTime().toMilliseconds() > cutOff)
            continue;

        const auto summary = readGroupSummary (file);

        if (! summary.valid)
        {
            deleted += file.deleteFile() ? 1 : 0;
            continue;
        }

        // Without a probe, age alone decides; with one, a single moving heartbeat keeps the group.
        if (probeMs > 0)
        {
            if (sleep != nullptr)
                sleep (probeMs);

            if (brainBeatingMembers (summary, readGroupSummary (file)) > 0)
                continue;
        }

        // Held until the end of this pass of the loop, so both deletions below happen under the
        // lock. A group that cannot be locked is left for a later sweep.
        const BrainGroupLocks locks (summary.groupId);

        if (! locks.held())
            continue;

        // Snapshots go before the page because sweeps find groups through their page files: if
        // this stops halfway, the remaining page still leads a later sweep here.
        for (const auto& snapshot : brainSnapshotsOf (file.getParentDirectory(), summary.groupId))
            snapshot.deleteFile();

        deleted += file.deleteFile() ? 1 : 0;
    }

    return deleted;
}
