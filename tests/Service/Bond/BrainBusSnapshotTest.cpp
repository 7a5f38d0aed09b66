/*
 * Checks the life of a snapshot: how its revision is chosen, which older files are pruned, what a
 * reader gets back and how a damaged file is refused. The tests write through a bus that has
 * created a group in a fresh fixture, then look at the folder or call readSnapshot with the
 * group's id. The file name carries the group id and the revision, which is how a test finds the
 * file it wants to inspect or alter.
 */
#include "Service/Bond/BondPageFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace selkor::test;

namespace
{
    juce::StringArray fileNamesIn (const juce::File& folder)
    {
        juce::StringArray names;

        // Not recursive, and folders are left out. The names are sorted as text, so .state.10
        // comes before .state.8.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    }

    /** Writes a snapshot of revision 1 with the payload, then lets the case change its bytes. */
    juce::File writtenSnapshot (BondPageFixture& fixture, BrainBus& bus, const juce::MemoryBlock& payload)
    {
        const auto [ok, revision] = bus.writeSnapshot (payload.getData(), payload.getSize(), 19, 0);
        // EXPECT rather than ASSERT, as a fatal assertion can only be used in a function returning
        // void.
        EXPECT_TRUE (ok);
        return fixture.groups.getChildFile (bus.getGroupId().toDashedString() + ".state." + juce::String ((juce::uint64) revision));
    }
}

TEST (BrainBusSnapshot, TheRevisionFollowsTheLatestAndTheAskedMinimum)
{
    struct Case
    {
        std::uint64_t minimum;
        std::uint64_t expected;
    };

    // The group already stands at 7, so the next free revision is 8. A minimum of 12 lifts it to
    // 12, while 0 and 3 lie below 8 and change nothing.
    for (const auto& c : { Case { 12, 12 }, Case { 0, 8 }, Case { 3, 8 } })
    {
        SCOPED_TRACE (c.minimum);
        BondPageFixture fixture;
        auto& bus = fixture.makeBus();
        ASSERT_EQ (bus.createGroup ("Band", 1, "Member"), 0);
        const char payload[] = "state";
        ASSERT_EQ (bus.writeSnapshot (payload, sizeof (payload), 19, 7), std::make_pair (true, (std::uint64_t) 7));

        EXPECT_EQ (bus.writeSnapshot (payload, sizeof (payload), 19, c.minimum), std::make_pair (true, c.expected));
        EXPECT_EQ (bus.latestRevision(), c.expected);
        EXPECT_EQ (bus.latestAuthor(), bus.getMemberId());
        EXPECT_EQ (bus.lastRevision(), c.expected);
    }
}

TEST (BrainBusSnapshot, OnlyTheNewestThreeStayAndForeignNamesAreLeftAlone)
{
    BondPageFixture fixture;
    auto& bus = fixture.makeBus();
    ASSERT_EQ (bus.createGroup ("Band", 1, "Member"), 0);
    const auto g = bus.getGroupId().toDashedString();
    fixture.groups.getChildFile (g + ".state.abc").replaceWithText ("not a revision");

    // Ten writes with no minimum count from 1 to 10, and the pruning on the way leaves 8, 9 and
    // 10.
    for (std::uint64_t revision = 1; revision <= 10; ++revision)
        ASSERT_EQ (bus.writeSnapshot ("x", 1, 19, 0), std::make_pair (true, revision));

    EXPECT_EQ (fileNamesIn (fixture.groups),
               juce::StringArray (g + ".bus", g + ".state.10", g + ".state.8", g + ".state.9", g + ".state.abc"));
}

TEST (BrainBusSnapshot, AWrittenSnapshotReadsBackWithItsSchema)
{
    BondPageFixture fixture;
    auto& bus = fixture.makeBus();
    ASSERT_EQ (bus.createGroup ("Band", 1, "Member"), 0);
    const juce::String text ("a whole state");
    const auto file = writtenSnapshot (fixture, bus, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));

    juce::MemoryBlock payload;
    EXPECT_EQ (readSnapshot (bus.getGroupId(), 1, payload), std::make_pair (0, (std::uint32_t) 19));
    EXPECT_EQ (payload.toString(), text);

    // Zeroed, so a failed stat leaves mode 0 and the comparison below fails instead of reading
    // garbage.
    struct stat info {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST (BrainBusSnapshot, DamagedFilesAreRefusedWithTheirStatus)
{
    struct Case
    {
        const char* name;
        // std::function, because the entries that capture setU32 cannot become plain function
        // pointers.
        std::function<void (juce::MemoryBlock&)> damage;
        int expected;
    };

    const auto setU32 = [] (juce::MemoryBlock& bytes, int offset, std::uint32_t value) { std::memcpy (static_cast<char*> (bytes.getData()) + offset, &value, 4); };

    // Each entry makes one change to a good file. At 23 bytes the magic is still right, yet the
    // length alone refuses it. The claim of 0xFFFFFFF0 goes over the size field and shares status
    // 5 with a file one byte too long or too short.
    const Case cases[] {
        { "23 bytes", [] (juce::MemoryBlock& b) { b.setSize (23); }, 2 },
        { "wrong magic", [] (juce::MemoryBlock& b) { b[0] = 'X'; }, 3 },
        { "format 2", [setU32] (juce::MemoryBlock& b) { setU32 (b, 4, 2); }, 4 },
        { "one byte appended", [] (juce::MemoryBlock& b) { b.append ("!", 1); }, 5 },
        { "one byte missing", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 1); }, 5 },
        { "a header claiming 4 GB", [setU32] (juce::MemoryBlock& b) { setU32 (b, 12, 0xFFFFFFF0u); }, 5 },
        { "a flipped payload bit", [] (juce::MemoryBlock& b) { b[30] = (char) (b[30] ^ 0x10); }, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BondPageFixture fixture;
        auto& bus = fixture.makeBus();
        ASSERT_EQ (bus.createGroup ("Band", 1, "Member"), 0);
        const auto file = writtenSnapshot (fixture, bus, juce::MemoryBlock ("0123456789abcdef", 16));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        c.damage (bytes);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        // Filled beforehand, so the check below sees whether a refusal empties the caller's block
        // or just leaves it.
        juce::MemoryBlock payload ("left over", 9);
        EXPECT_EQ (readSnapshot (bus.getGroupId(), 1, payload).first, c.expected);
        EXPECT_EQ (payload.getSize(), 0u) << "nothing is handed out, nor allocated for the header's claim";
    }

    BondPageFixture fixture;
    juce::MemoryBlock payload;
    EXPECT_EQ (readSnapshot (juce::Uuid::null(), 1, payload).first, 1);
    EXPECT_EQ (readSnapshot (juce::Uuid(), 1, payload).first, 1);
}

TEST (BrainBusSnapshot, TheChecksumIsZlibs)
{
    EXPECT_EQ (bondCrc32 ("123456789", 9), 0xCBF43926u);
    EXPECT_EQ (bondCrc32 ("", 0), 0u);

    // Python's zlib agrees on a longer text.
    const juce::String text ("The quick brown fox jumps over the lazy dog");
    juce::ChildProcess python;
    // The text travels as its own argument, so no shell has to quote it. Python prints the
    // unsigned value in decimal, hence the conversion through uint64.
    ASSERT_TRUE (python.start (juce::StringArray { "python3", "-c", "import zlib,sys; print(zlib.crc32(sys.argv[1].encode()))", text }));
    EXPECT_EQ (python.readAllProcessOutput().trim(), juce::String ((juce::uint64) bondCrc32 (text.toRawUTF8(), text.getNumBytesAsUTF8())));
}

TEST (BrainBusSnapshot, AFailedWriteLeavesNoTemporaryFileAndTheRevisionAsItWas)
{
    BondPageFixture fixture;
    auto& bus = fixture.makeBus();
    ASSERT_EQ (bus.createGroup ("Band", 1, "Member"), 0);
    const auto g = bus.getGroupId().toDashedString();

    // A folder holding a file where revision 1 would go: the rename cannot replace it.
    const auto blocker = fixture.groups.getChildFile (g + ".state.1");
    blocker.createDirectory();
    blocker.getChildFile ("inside").replaceWithText ("x");

    // The revision in a failed result is 0 and the latest stays 0, so the failure does not use up
    // revision 1.
    EXPECT_EQ (bus.writeSnapshot ("x", 1, 19, 0), std::make_pair (false, (std::uint64_t) 0));
    EXPECT_EQ (bus.latestRevision(), 0u);
    EXPECT_EQ (fixture.groups.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);

    BrainBus notJoined;
    EXPECT_EQ (notJoined.writeSnapshot ("x", 1, 19, 0), std::make_pair (false, (std::uint64_t) 0));
    // A null pointer with a size of 4 is refused even though this bus is joined.
    EXPECT_EQ (bus.writeSnapshot (nullptr, 4, 19, 0), std::make_pair (false, (std::uint64_t) 0));
}
