/*
 * Throws damaged input at the bond page and its snapshot files: random bytes, and page files cut
 * short while mapped. The random pages go in through a second mapping of the file the bus has
 * joined and come back through the summary reader and the bus itself, which must keep the values
 * in range. The cuts are made through the file's path, so the bus has to notice them at its next
 * heartbeat or leave, and the log capture counts what it says.
 */
#include "Service/Bond/BondPageFixture.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace selkor::test;

namespace
{
    // An empty text passes. Characters above 0x7F pass too, as long as their bytes are valid
    // UTF-8, since the loop looks at whole characters.
    bool isPlainText (const juce::String& text, int maxBytes)
    {
        // The length test comes first, so the validity scan can stop at maxBytes + 1 and still
        // reach the terminating zero, which getNumBytesAsUTF8 does not count.
        if ((int) text.getNumBytesAsUTF8() > maxBytes || ! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), maxBytes + 1))
            return false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20 || *p == 0x7F)
                return false;

        return true;
    }

    void fillRandom (void* data, size_t size, juce::Random& random)
    {
        auto* bytes = static_cast<std::uint8_t*> (data);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = (std::uint8_t) random.nextInt (256);
    }
}

// Another process may leave anything on the page: every reader stays within its fields and
// hands out plain text, whatever the bytes.
TEST (BrainBusRobustness, RandomPagesAreReadWithinBounds)
{
    BondPageFixture fixture;
    auto& reader = fixture.makeBus();
    ASSERT_EQ (reader.createGroup ("Band", 1, "Reader"), 0);
    const auto file = fixture.pageOf (reader);
    // Mapped shared, not exclusive, so the bytes written here land in the page the reader has
    // mapped.
    juce::MemoryMappedFile other (file, juce::MemoryMappedFile::readWrite, false);
    ASSERT_NE (other.getData(), nullptr);
    // A fixed seed repeats the same pages on each run, so the traced round number is enough to
    // find a failing page again.
    juce::Random random (118);

    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE (round);
        fillRandom (other.getData(), 4096, random);

        // Half the rounds keep the magic so the summary reads the slots too.
        if (round % 2 == 0)
            std::memcpy (other.getData(), "QBUS", 4);

        const auto summary = readGroupSummary (file);
        EXPECT_EQ (summary.valid, round % 2 == 0);
        EXPECT_TRUE (isPlainText (summary.name, 32));
        EXPECT_LE (summary.memberCount, 16);

        for (const auto& name : summary.memberNames)
            EXPECT_TRUE (isPlainText (name, 24));

        reader.heartbeat();

        for (const auto& member : reader.readMembers())
        {
            EXPECT_TRUE (member.slot >= 0 && member.slot < 16);
            EXPECT_TRUE (member.tier >= 1 && member.tier <= 255);
            EXPECT_LE (member.role, 7);
            // Bits 0 to 47 may be set; a random 64-bit word has to lose its top 16.
            EXPECT_EQ (member.emitMask >> 48, 0u);
            EXPECT_TRUE (isPlainText (member.displayName, 24) && isPlainText (member.trackName, 24));
        }

        EXPECT_TRUE (isPlainText (reader.readGroupName(), 32));
        const auto transport = reader.readTransport();
        EXPECT_TRUE (transport.tempoBpm >= 0.0 && transport.tempoBpm <= 1000.0);
        EXPECT_LE (transport.stepCounter, (std::uint64_t) std::numeric_limits<std::int64_t>::max());
        EXPECT_EQ (transport.valid, transport.sequence != 0);
        reader.readSharedParameters();
        reader.readDirectorInput();
    }
}

TEST (BrainBusRobustness, RandomSnapshotFilesAreRefusedWithoutAllocatingTheirClaims)
{
    BondPageFixture fixture;
    auto& bus = fixture.makeBus();
    ASSERT_EQ (bus.createGroup ("Band", 1, "Member"), 0);
    const auto file = fixture.groups.getChildFile (bus.getGroupId().toDashedString() + ".state.1");
    juce::Random random (1180);

    for (int round = 0; round < 200; ++round)
    {
        // At least one byte: writing none would delete the file.
        juce::MemoryBlock bytes ((size_t) (1 + random.nextInt (80)), false);
        fillRandom (bytes.getData(), bytes.getSize(), random);

        // The eight bytes are the magic and format 1 in little-endian order. With them in place
        // the later checks of size and checksum get random input too.
        if (round % 2 == 0 && bytes.getSize() >= 8)
            std::memcpy (bytes.getData(), "QSNP\x01\0\0\0", 8);

        file.replaceWithData (bytes.getData(), bytes.getSize());
        juce::MemoryBlock payload;
        const auto status = readSnapshot (bus.getGroupId(), 1, payload).first;
        // Status 0 would mean accepted and 1 that no such snapshot was found, so the range leaves
        // just the refusals of a file that exists.
        EXPECT_TRUE (status >= 2 && status <= 6) << status;
        EXPECT_EQ (payload.getSize(), 0u);
    }
}

// Another program may cut the page file short while members have it mapped: a read of the
// part it lost would raise SIGBUS, so each tick asks the file's size first.
TEST (BrainBusRobustness, APageFileCutShortIsLeftWithOneLineAndNeverRead)
{
    BondPageFixture fixture;
    auto& first = fixture.makeBus();
    auto& second = fixture.makeBus();
    ASSERT_EQ (first.createGroup ("Band", 1, "First"), 0);
    ASSERT_EQ (second.joinGroup (first.getGroupId(), 1, "Second"), 0);
    const auto file = fixture.pageOf (first);
    const auto groupId = first.getGroupId();
    first.heartbeat();
    second.heartbeat();

    // The first bus leaves on the 2048-byte file, then the second, still joined, meets the empty
    // one. Each pass has its own log capture, so each bus must write its own line.
    for (const auto size : { 2048, 0 })
    {
        SCOPED_TRACE (size);
        auto& bus = size == 2048 ? first : second;
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), size), 0);

        const ScopedFrameworkLogCapture log;
        bus.heartbeat();

        EXPECT_FALSE (bus.isJoined());
        const auto lines = log.starting ("BrainBus:");
        ASSERT_EQ (lines.size(), 1);
        EXPECT_EQ (lines[0], "BrainBus: the control page of bond " + groupId.toDashedString()
                                 + " was cut short by another program - leaving the bond");

        // Left: nothing is read from the page any more.
        EXPECT_TRUE (bus.readMembers().empty());
        EXPECT_FALSE (bus.readTransport().valid);
        EXPECT_TRUE (bus.readGroupName().isEmpty());
        bus.heartbeat();
        bus.leave();
        // Still one: the later heartbeat and leave find the bus unjoined and add no line.
        EXPECT_EQ (log.starting ("BrainBus:").size(), 1);
    }

    EXPECT_TRUE (file.existsAsFile()) << "the page is another program's now: it is not deleted";
    EXPECT_FALSE (readGroupSummary (file).valid);
}

TEST (BrainBusRobustness, APageFileCutShortBeforeLeavingIsLeftUntouched)
{
    BondPageFixture fixture;
    auto& bus = fixture.makeBus();
    ASSERT_EQ (bus.createGroup ("Band", 1, "Only"), 0);
    const auto file = fixture.pageOf (bus);
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 100), 0);

    const ScopedFrameworkLogCapture log;
    bus.leave();   // clearing the slot would write to the lost part

    EXPECT_FALSE (bus.isJoined());
    EXPECT_EQ (log.starting ("BrainBus: the control page").size(), 1);
    EXPECT_EQ (file.getSize(), 100);
}
