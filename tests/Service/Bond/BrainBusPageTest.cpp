/*
 * Pins down the byte layout of a bond's control page and the status a bus answers when it opens
 * one. Tests either let a bus create a page and compare its bytes, or plant a prepared file
 * through the fixture and look at the status, the log line and the file afterwards. Folder tests
 * point SELKOR_BRAIN_GROUPS_DIR elsewhere before the call that has to resolve it. The remaining
 * checks cover how text is cut to fit a field and cleaned when read.
 */
#include "Service/Bond/BondPageFixture.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace selkor::test;

namespace
{
    // Starts from zeros, so a fill names only the bytes that matter to its case; without one the
    // page stays blank.
    juce::MemoryBlock pageWith (size_t size, std::function<void (char*)> fill = {})
    {
        juce::MemoryBlock bytes (size, true);

        if (fill != nullptr)
            fill (static_cast<char*> (bytes.getData()));

        return bytes;
    }

    // Copies in the machine's own byte order, which agrees with the little-endian script below on
    // little-endian machines.
    void putU32 (char* at, std::uint32_t value) { std::memcpy (at, &value, 4); }

    int modeOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        // The mask drops the file type bits, so the result compares directly with values such as
        // 0700.
        return (int) (info.st_mode & 0777);
    }

    // Reads the page with fixed offsets and explicit little-endian formats, sharing no constant
    // with the C++ side. It prints one line separated by spaces, which is why spaces in the member
    // name become underscores.
    const char* const bondPageReader = R"PY(
import struct, sys, uuid
page = open(sys.argv[1], 'rb').read()
magic, version = struct.unpack_from('<4si', page, 0x000)
group = uuid.UUID(bytes=page[0x008:0x018])
name = page[0x038:0x058].rstrip(b'\0').decode()
member = uuid.UUID(bytes=page[0x058:0x068])
tier, = struct.unpack_from('<B', page, 0x068)
pid, = struct.unpack_from('<i', page, 0x06C)
beat, = struct.unpack_from('<Q', page, 0x070)
member_name = page[0x080:0x098].rstrip(b'\0').decode()
joined, = struct.unpack_from('<Q', page, 0x780)
print(magic.decode(), version, group, name, member, tier, pid, beat, member_name.replace(' ', '_'), joined, len(page))
)PY";
}

// Compares the whole page, not just the known fields, so a stray byte in an unused slot or in
// padding fails too.
TEST (BrainBusPage, ANewGroupsPageHoldsTheHeaderAndTheFirstSlotAndNothingElse)
{
    BondPageFixture fixture;
    auto& bus = fixture.makeBus();
    ASSERT_EQ (bus.createGroup ("Keys", 2, "Selkor App"), 0);

    const auto page = fixture.pageBytes (bus);
    ASSERT_EQ (page.getSize(), 4096u);

    juce::MemoryBlock expected (4096, true);
    // The expected page is built by hand from literal offsets; whatever is not set here must be
    // zero. The first slot starts at 0x058, with its tier at 0x068, process id at 0x06C, heartbeat
    // at 0x070 and name at 0x080.
    auto* e = static_cast<char*> (expected.getData());
    std::memcpy (e + 0x000, "QBUS", 4);
    putU32 (e + 0x004, 1);
    std::memcpy (e + 0x008, bus.getGroupId().getRawData(), 16);
    std::memcpy (e + 0x038, "Keys", 4);
    std::memcpy (e + 0x058, bus.getMemberId().getRawData(), 16);
    e[0x068] = 2;
    putU32 (e + 0x06C, (std::uint32_t) ::getpid());
    // Claiming the slot already counts as the first beat.
    e[0x070] = 1;
    std::memcpy (e + 0x080, "Selkor App", 10);
    // The join time comes from the fixture's clock, not the system's, so it can be compared
    // exactly.
    const auto joined = (std::uint64_t) fixture.nowMs;
    std::memcpy (e + 0x780, &joined, 8);

    EXPECT_FALSE (bus.getGroupId().isNull());
    EXPECT_EQ (bus.getSlotIndex(), 0);

    // The casts to int make a mismatch print as numbers instead of characters, and ASSERT stops at
    // the first wrong offset.
    for (int offset = 0; offset < 4096; ++offset)
        ASSERT_EQ ((int) (std::uint8_t) static_cast<const char*> (page.getData())[offset], (int) (std::uint8_t) e[offset])
            << "page byte 0x" << juce::String::toHexString (offset);

    // A reader written apart from this code finds the same values at the same offsets.
    juce::ChildProcess python;
    ASSERT_TRUE (python.start (juce::StringArray { "python3", "-c", bondPageReader, fixture.pageOf (bus).getFullPathName() }));
    const auto output = python.readAllProcessOutput().trim();
    EXPECT_EQ (output, "QBUS 1 " + bus.getGroupId().toDashedString() + " Keys " + bus.getMemberId().toDashedString() + " 2 "
                       + juce::String (::getpid()) + " 1 Selkor_App " + juce::String (fixture.nowMs) + " 4096");
}

TEST (BrainBusPage, OpeningAPageAnswersWithItsStatus)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock file;   // empty: no page file
        bool create;
        int tier;
        int expected;
    };

    // The magic is right here, so the version alone causes the refusal. The next page has the
    // accepted version and a wrong magic, which gives 4 instead of 5.
    const auto versionTwo = pageWith (4096, [] (char* p) { std::memcpy (p, "QBUS", 4); putU32 (p + 4, 2); });
    const auto foreignMagic = pageWith (4096, [] (char* p) { std::memcpy (p, "QSNP", 4); putU32 (p + 4, 1); });

    // A blank page is acceptable to a creator, who fills it in, but not to a joiner, who needs a
    // finished header. The size must be exactly 4096: one byte less or more is refused, even for a
    // creator.
    const Case cases[] {
        { "zero-filled page, creator", pageWith (4096), true, 1, 0 },
        { "zero-filled page, joiner", pageWith (4096), false, 1, 4 },
        { "4095 bytes", pageWith (4095), false, 1, 4 },
        { "4097 bytes", pageWith (4097), true, 1, 4 },
        { "another magic", foreignMagic, true, 1, 4 },
        { "layout version 2", versionTwo, false, 1, 5 },
        { "joining a missing page", {}, false, 1, 6 },
        { "tier 0", {}, true, 0, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BondPageFixture fixture;
        // A default-constructed Uuid is a new random id, so each case has a page name of its own.
        const juce::Uuid id;
        // An empty block means that no file is written, and the empty File then also skips the
        // comparison at the end.
        const auto file = c.file.getSize() > 0 ? fixture.writePageFile (id, c.file) : juce::File();
        auto& bus = fixture.makeBus();
        const auto status = bus.openPage (id, c.create, "Band", c.tier, "Member");
        EXPECT_EQ (status, c.expected);
        EXPECT_EQ (bus.isJoined(), status == 0);

        if (status != 0 && file != juce::File())
        {
            juce::MemoryBlock after;
            file.loadFileAsData (after);
            // Matters most for the creating cases, where a bus might otherwise overwrite a page it
            // does not understand.
            EXPECT_TRUE (after == c.file) << "a refused page is left as it was";
        }
    }
}

TEST (BrainBusPage, RefusalsOfTheIdTheBusAndTheFolder)
{
    BondPageFixture fixture;
    auto& first = fixture.makeBus();
    // A refused join leaves the bus unopened, so the same bus can still create a group on the next
    // line.
    EXPECT_EQ (first.joinGroup (juce::Uuid::null(), 1, "Member"), 6);
    ASSERT_EQ (first.createGroup ("Band", 1, "Member"), 0);
    EXPECT_EQ (first.createGroup ("Other", 1, "Member"), 1) << "a second open on one bus";
    // Status 1 applies even to the group the bus already belongs to.
    EXPECT_EQ (first.joinGroup (first.getGroupId(), 1, "Member"), 1);

    // A groups folder below a plain file cannot be created.
    const auto plainFile = fixture.temporary.folder.getChildFile ("plain");
    plainFile.replaceWithText ("x");
    ::setenv ("SELKOR_BRAIN_GROUPS_DIR", plainFile.getChildFile ("groups").getFullPathName().toRawUTF8(), 1);
    auto& second = fixture.makeBus();
    EXPECT_EQ (second.createGroup ("Band", 1, "Member"), 2);
}

TEST (BrainBusPage, TheGroupsFolderMustBeTheUsersOwnAndClosed)
{
    struct Case
    {
        const char* name;
        // A function instead of a path, because the folder has to be made inside the temporary
        // folder of the fixture built for that case.
        std::function<juce::File (const juce::File& base)> makeFolder;
        int expected;
    };

    // The first folder does not exist yet and is left to the bus to create. The other two exist
    // beforehand and have one flaw each. The link's target has mode 0700, so the refusal can only
    // come from the link itself.
    const Case cases[] {
        { "made by the bus", [] (const juce::File& base) { return base.getChildFile ("made"); }, 0 },
        { "writable by the group", [] (const juce::File& base)
          {
              const auto folder = base.getChildFile ("open");
              folder.createDirectory();
              ::chmod (folder.getFullPathName().toRawUTF8(), 0770);
              return folder;
          }, 2 },
        { "a symbolic link", [] (const juce::File& base)
          {
              const auto target = base.getChildFile ("target");
              target.createDirectory();
              ::chmod (target.getFullPathName().toRawUTF8(), 0700);
              const auto link = base.getChildFile ("link");
              target.createSymbolicLink (link, true);
              return link;
          }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BondPageFixture fixture;
        const auto folder = c.makeFolder (fixture.temporary.folder);
        ::setenv ("SELKOR_BRAIN_GROUPS_DIR", folder.getFullPathName().toRawUTF8(), 1);
        // In place before the bus opens anything, so the line explaining a refusal is captured.
        const ScopedFrameworkLogCapture log;
        auto& bus = fixture.makeBus();
        const auto status = bus.createGroup ("Band", 1, "Member");
        EXPECT_EQ (status, c.expected);

        if (status == 0)
        {
            // Folder and page must be closed to group and others whatever the caller's umask
            // allows.
            EXPECT_EQ (modeOf (folder), 0700);
            EXPECT_EQ (modeOf (folder.getChildFile (bus.getGroupId().toDashedString() + ".bus")), 0600);
        }
        else
        {
            EXPECT_EQ (log.starting ("BrainBus: ").size(), 1);
        }
    }
}

TEST (BrainBusPage, ALayoutVersionFromAnotherBuildIsLoggedWithThePath)
{
    BondPageFixture fixture;
    const juce::Uuid id;
    const auto file = fixture.writePageFile (id, pageWith (4096, [] (char* p) { std::memcpy (p, "QBUS", 4); putU32 (p + 4, 2); }));
    const ScopedFrameworkLogCapture log;
    // The refusal has its own status, 5, and the log names the file and both versions, so the two
    // builds can be told apart from the log alone.
    EXPECT_EQ (fixture.makeBus().joinGroup (id, 1, "Member"), 5);
    EXPECT_EQ (log.starting ("BrainBus: "), juce::StringArray ("BrainBus: control page " + file.getFullPathName()
                                                               + " is layoutVersion 2, this build speaks 1 - not joining"));
}

TEST (BrainBusPage, ARelativeFolderIsIgnoredForTheUsersOwn)
{
    BondPageFixture fixture;
    ::setenv ("SELKOR_BRAIN_GROUPS_DIR", "relative/groups", 1);
    const ScopedFrameworkLogCapture log;
    const auto folder = BrainBus::groupsFolder();
    // The setting is dropped as a whole rather than resolved against the working directory, which
    // would make the folder depend on where the program was started.
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Ulmora/Selkor/groups"));
    EXPECT_EQ (log.starting ("BrainBus: "), juce::StringArray ("BrainBus: SELKOR_BRAIN_GROUPS_DIR is not an absolute path, ignoring: relative/groups"));
}

// The group name field holds 32 bytes, from 0x038 up to the first slot at 0x058. A name may fill
// it completely, so a reader cannot count on a terminating zero.
TEST (BrainBusPage, TextFieldsAreCutBetweenCharacters)
{
    struct Case
    {
        const char* name;
        juce::String text;
        int expectedBytes;
    };

    const auto thirty = juce::String::repeatedString ("a", 30);
    const auto forty = juce::String::repeatedString ("b", 40);
    // 31 ASCII bytes then a two-byte character that would straddle the 32-byte field's end.
    const auto straddling = juce::String::repeatedString ("c", 31) + juce::String::fromUTF8 ("\xc3\xa9") + "d";

    // In the last case 31 bytes plus a two-byte character make 33. Keeping 32 would leave half a
    // character, so the result has 31 bytes, and the "d" after it does not move up.
    const Case cases[] {
        { "30 bytes stay whole", thirty, 30 },
        { "40 bytes keep their first 32", forty, 32 },
        { "a character cut by the field is dropped", straddling, 31 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BondPageFixture fixture;
        auto& bus = fixture.makeBus();
        ASSERT_EQ (bus.createGroup (c.text, 1, "Member"), 0);
        const auto read = bus.readGroupName();
        EXPECT_EQ ((int) read.getNumBytesAsUTF8(), c.expectedBytes);
        // The length alone would accept any text of the right size; this makes sure it is the
        // beginning of the given one.
        EXPECT_TRUE (c.text.startsWith (read));
    }

    // A field ending inside a character (as another build may write it) reads back without it.
    std::uint8_t field[8] { 'a', 'b', 'c', 'd', 'e', 'f', 0xc3, 0xa9 };
    // Seven bytes end on the lead byte 0xc3 without its partner, so six letters remain; with all
    // eight the character is complete.
    EXPECT_EQ (BrainBus::readTextField (field, 7), "abcdef");
    EXPECT_EQ (BrainBus::readTextField (field, 8), juce::String::fromUTF8 ("abcdef\xc3\xa9"));
    // Control characters inside the text are left out when it is read, and the letters around them
    // close up.
    std::uint8_t control[6] { 'a', 0x07, 'b', 0x1b, 'c', 0 };
    EXPECT_EQ (BrainBus::readTextField (control, 6), "abc");
}
