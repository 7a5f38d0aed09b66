/*
 * Exercises a settings file that several instances share: they open the same XML file, change keys
 * in memory and merge their own changes into the file when they save. The first group checks the
 * merge in both save orders, with a removed key, values that hold XML and a save that fails. The
 * second checks a file that cannot be read, which is renamed and kept, with a single log line.
 * Tests mostly judge a save by opening a further instance, which shows what is on disk and not
 * what the saver holds in memory.
 */
#include "Service/SettingsFile.h"

#include "SelkorEngine.h"
#include "Support/HostileXmlTexts.h"
#include "Support/LogCapture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace
{
    using Service::SettingsFile;

    /** The shared settings file's options, moved into a folder of the test's own. Saves happen
        only where a test asks for them. */
    class SettingsFileTest : public ::testing::Test
    {
    protected:
        juce::PropertiesFile::Options options() const
        {
            auto result = SelkorEngine::sharedSettingsOptions ({});
            // The folder name is resolved against a base folder of the user, so the temporary
            // folder is passed as a path relative to the home folder.
            result.folderName = folder.folder.getRelativePathFrom (juce::File ("~"));
            // A negative delay turns off the framework's timed saving, so no write can fall
            // between the steps of a test.
            result.millisecondsBeforeSaving = -1;
            return result;
        }

        juce::File location() const { return options().getDefaultFile(); }

        std::unique_ptr<SettingsFile> open() const { return std::make_unique<SettingsFile> (options()); }

        juce::Array<juce::File> damagedFiles() const
        {
            return folder.folder.findChildFiles (juce::File::findFiles, false, "*.damaged-*");
        }

        selkor::test::TemporaryFolder folder { "selkor-settings-file" };
    };

    using SettingsFileMerging = SettingsFileTest;
    using SettingsFileRobustness = SettingsFileTest;
}

TEST_F (SettingsFileMerging, TwoInstancesThatChangeDifferentKeysBothKeepThemInEitherOrder)
{
    for (const auto firstSaver : { 0, 1 })
    {
        SCOPED_TRACE (firstSaver);
        location().deleteFile();
        // The temporary instance is destroyed at the end of this statement, and the value has to
        // be in the file by then, since the two instances opened next are expected to keep it.
        open()->setValue ("shared", "before");

        auto instances = std::array<std::unique_ptr<SettingsFile>, 2> { open(), open() };
        instances[0]->setValue ("rig/active", "Studio");
        instances[1]->setValue ("generator/steps", 32);

        ASSERT_TRUE (instances[(size_t) firstSaver]->save());
        ASSERT_TRUE (instances[(size_t) (1 - firstSaver)]->save());

        const auto third = open();
        EXPECT_EQ (third->getValue ("rig/active"), "Studio");
        EXPECT_EQ (third->getIntValue ("generator/steps"), 32);
        EXPECT_EQ (third->getValue ("shared"), "before");

        // The one that saved last read the other's key back while it merged.
        EXPECT_EQ (instances[(size_t) (1 - firstSaver)]->getAllProperties().size(), 3);
    }
}

TEST_F (SettingsFileMerging, AKeyOneInstanceRemovedIsNotBroughtBackByAnothersSave)
{
    {
        auto writer = open();
        writer->setValue ("rig/active", "Studio");
        writer->setValue ("author/name", "Ada");
        ASSERT_TRUE (writer->save());
    }

    // Both instances load the key before it is removed, so the second one still holds it in memory
    // when it saves. It must add its own change, sound/demo, and take the removal over from the
    // file.
    auto remover = open();
    auto other = open();

    remover->removeValue ("rig/active");
    ASSERT_TRUE (remover->save());

    other->setValue ("sound/demo", true);
    ASSERT_TRUE (other->save());

    const auto third = open();
    EXPECT_FALSE (third->containsKey ("rig/active"));
    EXPECT_EQ (third->getValue ("author/name"), "Ada");
    EXPECT_TRUE (third->getBoolValue ("sound/demo"));
    EXPECT_FALSE (other->containsKey ("rig/active"));
}

TEST_F (SettingsFileMerging, ValuesHeldAsXmlReadBackAsTheFrameworksFileDid)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("audioOutputDeviceName", "Out");

    {
        auto writer = open();
        writer->setValue ("audioSetup", &setup);
        writer->setValue ("looksLikeXml", "<not closed");
        ASSERT_TRUE (writer->save());
    }

    // The framework's own class opens the same file, which shows that the format stays readable
    // for it. The value that merely begins like XML has to come back unchanged as text.
    const juce::PropertiesFile framework (options());
    const auto third = open();

    for (const juce::PropertySet* reader : { (const juce::PropertySet*) &framework, (const juce::PropertySet*) third.get() })
    {
        const auto xml = reader->getXmlValue ("audioSetup");
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->isEquivalentTo (&setup, false));
        EXPECT_EQ (reader->getValue ("looksLikeXml"), "<not closed");
    }
}

TEST_F (SettingsFileMerging, AFailedSaveLeavesTheFileAndKeepsTheChangesForTheNextOne)
{
    auto settings = open();
    settings->setValue ("rig/active", "Studio");

    // A folder that holds a file where the file should be: no one can replace it, not even a
    // superuser (an empty one would be removed to make room).
    ASSERT_TRUE (location().getChildFile ("keep").create());
    const selkor::test::ScopedLogCapture log;

    const auto problem = settings->saveChanges();
    EXPECT_TRUE (problem.startsWith ("cannot write ")) << problem;
    EXPECT_TRUE (settings->needsToBeSaved());
    EXPECT_EQ (log.countLinesContaining ("Settings not saved"), 1);

    // With the obstacle gone, the change kept from the failed attempt must be enough for
    // saveIfNeeded to write; the value is not set again.
    ASSERT_TRUE (location().deleteRecursively());
    EXPECT_TRUE (settings->saveIfNeeded());
    EXPECT_EQ (open()->getValue ("rig/active"), "Studio");
}

TEST (SettingsFileNames, ADamagedFileIsRenamedWithTheLocalTimeOfTheFind)
{
    // juce::Time counts months from 0, so 11 is December and appears as 12 in the name. The final
    // true reads the fields as local time.
    const juce::Time when (2026, 11, 18, 14, 22, 33, 0, true);
    EXPECT_EQ (SettingsFile::damagedFileName (juce::File ("/x/settings.xml"), when), "settings.xml.damaged-20261218-142233");
}

TEST_F (SettingsFileRobustness, ADamagedFileIsMovedAsideWithOneLineAndTheValuesStartEmpty)
{
    struct Case { const char* name; const char* text; const char* problem; };

    const Case cases[] {
        // The framework's parser goes round this for ever, under the lock every instance waits on.
        { "instruction followed by text", "<PROPERTIES><?p?>x</PROPERTIES>", "processing instruction" },
        { "truncated", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"rig/active\" val=\"Stu",
          "is not well-formed XML" },
        { "entity declaration", "<!DOCTYPE p [<!ENTITY e \"x\">]><PROPERTIES/>", "document type" },
        { "another document", "<STATE/>", "not a settings document" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts with an empty folder, because the renamed file of the previous case
        // would be counted too.
        folder.folder.deleteRecursively();
        ASSERT_TRUE (folder.folder.createDirectory());
        // Passing no line ending keeps the text as it is, which the comparison with the renamed
        // file's content relies on.
        ASSERT_TRUE (location().replaceWithText (c.text, false, false, nullptr));

        // Capturing has to start before open, as the damage is found and logged while the file is
        // loaded.
        const selkor::test::ScopedLogCapture log;
        const auto settings = open();

        EXPECT_EQ (settings->getAllProperties().size(), 0);
        EXPECT_FALSE (location().exists());

        const auto aside = damagedFiles();
        ASSERT_EQ (aside.size(), 1);
        EXPECT_TRUE (aside[0].getFileName().startsWith ("Selkor.settings.xml.damaged-"));
        EXPECT_EQ (aside[0].loadFileAsString(), c.text);

        ASSERT_EQ (log.countLinesContaining ("moved aside"), 1) << log.getLines().joinIntoString ("\n");
        juce::String line;

        for (const auto& logged : log.getLines())
            if (logged.contains ("moved aside"))
                line = logged;

        EXPECT_TRUE (line.contains (location().getFullPathName()));
        EXPECT_TRUE (line.contains (c.problem)) << line;
        EXPECT_TRUE (line.contains (aside[0].getFileName())) << line;

        // The next save writes a good file in its place.
        settings->setValue ("rig/active", "Studio");
        ASSERT_TRUE (settings->save());
        EXPECT_EQ (open()->getValue ("rig/active"), "Studio");
    }
}

TEST_F (SettingsFileRobustness, AFileHidingItsNestingIsMovedAsideWithOneLine)
{
    for (const auto& hostile : selkor::test::hostileXmlTexts())
    {
        SCOPED_TRACE (hostile.name);
        folder.folder.deleteRecursively();
        ASSERT_TRUE (folder.folder.createDirectory());
        // Written as raw bytes, so the file holds exactly the given text without a conversion.
        ASSERT_TRUE (location().replaceWithData (hostile.text.data(), hostile.text.size()));

        const selkor::test::ScopedLogCapture log;
        const auto settings = open();

        EXPECT_EQ (settings->getAllProperties().size(), 0);
        EXPECT_EQ (damagedFiles().size(), 1);
        ASSERT_EQ (log.countLinesContaining ("moved aside"), 1) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (selkor::test::isHiddenNestingRefusal (log.getLines().joinIntoString ("\n")));
    }

    // A value the user edited is read by the same reader: kept as text, never parsed as XML.
    const auto hidden = selkor::test::xmlWithHiddenNesting ("<a \"", 1000);
    folder.folder.deleteRecursively();
    ASSERT_TRUE (folder.folder.createDirectory());
    auto settings = open();
    settings->setValue ("audioSetup", juce::String (hidden));
    ASSERT_TRUE (settings->save());
    EXPECT_EQ (open()->getValue ("audioSetup"), juce::String (hidden));
}

// The author name is already saved and no longer pending, the rig is. With the file unreadable at
// save time there is nothing left to merge with, so the instance has to write both from memory;
// writing just the pending change would lose the name.
TEST_F (SettingsFileRobustness, AFileDamagedWhileOpenIsMovedAsideAndReplacedByWhatThisInstanceHolds)
{
    auto settings = open();
    settings->setValue ("author/name", "Ada");
    ASSERT_TRUE (settings->save());

    settings->setValue ("rig/active", "Studio");
    ASSERT_TRUE (location().replaceWithText ("<PROPERTIES><?p?>x</PROPERTIES>", false, false, nullptr));

    const selkor::test::ScopedLogCapture log;
    ASSERT_TRUE (settings->save());
    EXPECT_EQ (log.countLinesContaining ("moved aside"), 1);
    EXPECT_EQ (damagedFiles().size(), 1);

    const auto third = open();
    EXPECT_EQ (third->getValue ("author/name"), "Ada");
    EXPECT_EQ (third->getValue ("rig/active"), "Studio");
}
