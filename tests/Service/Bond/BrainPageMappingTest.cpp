/*
 * Maps a page file of 4096 bytes, writes through the mapping, cuts the file by one byte and checks
 * that the mapping notices, then that unsuitable files give no mapping at all.
 */
#include "Service/Bond/BrainPageMapping.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (BrainBusPageMapping, MapsWholeFilesAndTellsWhenOneWasCutShort)
{
    const selkor::test::TemporaryFolder temporary ("selkor-page-mapping");
    const auto page = temporary.folder.getChildFile ("page.bus");
    juce::MemoryBlock bytes (4096, true);
    static_cast<char*> (bytes.getData())[10] = 42;
    ASSERT_TRUE (page.replaceWithData (bytes.getData(), bytes.getSize()));

    {
        const BrainPageMapping mapping (page, 4096, BrainPageMapping::Access::readWrite);
        ASSERT_NE (mapping.data(), nullptr);
        EXPECT_EQ (mapping.data()[10], 42);
        EXPECT_TRUE (mapping.isWhole());

        mapping.data()[11] = 7;
        // The byte at 11 was written before the cut and lies inside the 4095 bytes that stay, so
        // it can be read back from the file afterwards.
        ASSERT_EQ (::truncate (page.getFullPathName().toRawUTF8(), 4095), 0);
        EXPECT_FALSE (mapping.isWhole()) << "one byte short";
    }

    juce::MemoryBlock written;
    ASSERT_TRUE (page.loadFileAsData (written));
    EXPECT_EQ (static_cast<const char*> (written.getData())[11], 7) << "mapped shared";

    // A file too short, a folder and a missing file map nothing.
    for (const auto& file : { page, temporary.folder, temporary.folder.getChildFile ("missing.bus") })
    {
        SCOPED_TRACE (file.getFileName());
        // The page is still one byte short of the 4096 asked for here.
        const BrainPageMapping mapping (file, 4096, BrainPageMapping::Access::readOnly);
        EXPECT_EQ (mapping.data(), nullptr);
        EXPECT_FALSE (mapping.isWhole());
    }
}
