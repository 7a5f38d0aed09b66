/*
 * Checks the two writers of Service byte by byte. An empty string means success and "cannot write
 * " plus the full path means failure. writeJsonFile formats a juce::var with its own line endings,
 * while replaceFileWithText stores the text it is given unchanged. Each test works in its own
 * TemporaryFolder and ends by counting the folder's entries, so a temporary file left beside the
 * target fails the test.
 */
#include "Service/JsonFileWriting.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::TemporaryFolder;
}

TEST (JsonFileWriting, WritesCrlfLinesAFinalLineEndingAndNoByteOrderMark)
{
    const TemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile ("a.style.json");
    ASSERT_TRUE (file.replaceWithText ("old"));

    // The raw string leaves \n to the JSON parser, so the parsed value holds a real line feed. The
    // writer must escape it again, or the loop below would find a bare line feed inside a string.
    const auto value = juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (
        R"({"id": "a", "name": "Caf\xc3\xa9", "text": "two\nlines", "list": [1, 2.5, {"x": []}], "w": 0.123456789012345678})")));

    EXPECT_EQ (Service::writeJsonFile (file, value), "");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();

    // Fatal, because the next lines index the first byte and the last two.
    ASSERT_GT (size, 3u);
    // 0xef starts the UTF-8 byte order mark. Without the cast a signed char would be negative
    // there and could never equal 0xef, so the check would prove nothing.
    EXPECT_NE ((unsigned char) data[0], 0xef);
    EXPECT_EQ (data[size - 2], '\r');
    EXPECT_EQ (data[size - 1], '\n');

    size_t lineEndings = 0;

    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\n')
        {
            ++lineEndings;
            EXPECT_TRUE (i > 0 && data[i - 1] == '\r') << "bare line feed at byte " << i;
        }

        if (data[i] == '\r')
        {
            EXPECT_TRUE (i + 1 < size && data[i + 1] == '\n') << "lone carriage return at byte " << i;
        }
    }

    // More than two endings show that the JSON is spread over several lines. A single line with a
    // correct ending would pass the checks above.
    EXPECT_GT (lineEndings, 2u);

    const auto back = juce::JSON::parse (juce::String::createStringFromData (data, (int) size));
    // Compared as one-line text, since two juce::var objects are equal only when they share the
    // same underlying object.
    EXPECT_EQ (juce::JSON::toString (back, true), juce::JSON::toString (value, true));

    // Nothing but the file itself is left in the folder.
    EXPECT_EQ (temporary.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (JsonFileWriting, AFailedWriteKeepsWhatWasThereAndSaysSo)
{
    // Permissions do not stop root, which the tests may run as; a directory in the file's
    // place stops everyone.
    const TemporaryFolder temporary;
    const auto target = temporary.folder.getChildFile ("b.user.json");
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (target.getChildFile ("inside.txt").replaceWithText ("kept"));

    EXPECT_EQ (Service::writeJsonFile (target, juce::var (1)), "cannot write " + target.getFullPathName());
    EXPECT_TRUE (target.isDirectory());
    EXPECT_EQ (target.getChildFile ("inside.txt").loadFileAsString(), "kept");
    // The count does not descend into folders, so the blocking directory counts as one and
    // inside.txt is not counted.
    EXPECT_EQ (temporary.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (JsonFileWriting, TextReplacesAFileWithItsOwnLineEndingsOrLeavesItAlone)
{
    const TemporaryFolder temporary;
    const auto existing = temporary.folder.getChildFile ("a.slk");
    ASSERT_TRUE (existing.replaceWithText ("old"));
    const auto blockingFile = temporary.folder.getChildFile ("plain");
    ASSERT_TRUE (blockingFile.replaceWithText ("plain"));

    struct Case { const char* what; juce::File target; bool writes; };

    // The third target lies beneath a plain file, so its parent can neither exist as a folder nor
    // be created.
    for (const auto& c : { Case { "an existing file", existing, true },
                           Case { "a new file", temporary.folder.getChildFile ("b.slk"), true },
                           Case { "a file where its folder should be", blockingFile.getChildFile ("c.slk"), false } })
    {
        SCOPED_TRACE (c.what);
        // Mixes CRLF, a bare line feed and an unfinished last line, so that any tidying of line
        // endings changes the text.
        const juce::String text ("<?xml version=\"1.0\"?>\r\n<a/>\nlast");

        EXPECT_EQ (Service::replaceFileWithText (c.target, text), c.writes ? "" : "cannot write " + c.target.getFullPathName());

        if (c.writes)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (c.target.loadFileAsData (bytes));
            EXPECT_EQ (bytes.toString(), text);
        }
    }

    // The failed case must not turn the blocking file into a folder or overwrite it.
    EXPECT_EQ (blockingFile.loadFileAsString(), "plain");
    // Nothing but the files themselves, no hidden leftover.
    EXPECT_EQ (temporary.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
}
