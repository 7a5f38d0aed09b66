/*
 * Stores melodic sides as files in a temporary pattern library and checks their names, their XML
 * and the cases where nothing is written. A store turns the side's generated text into a stamp,
 * adds a counter if that name is taken, and returns the file name without its extension. Side 2 is
 * B, the anti pattern, and side 1 is A; stamps for side 0 carry no letter. Files from earlier
 * stores decide the next free name, so the order of calls within a test matters.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PresetManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;
    using selkor::test::ScopedLogCapture;
    using selkor::test::TemporaryFolder;

    /** An engine whose pattern library lies in a temporary folder, with a few steps on both
        melodic sides. */
    struct SelkorEnginePatternFiles : selkor::test::EngineFixture
    {
        // The folder is set before any store, so files land in the temporary directory. Both sides
        // get three steps because a side without steps is not stored.
        SelkorEnginePatternFiles()
        {
            engine.patternManager->setFolders ({ folder.folder, {}, {} });

            for (auto anti : { false, true })
            {
                auto side = getOrCreateMelodicPattern (root, anti, nullptr);
                side.removeAllChildren (nullptr);

                for (auto key : { 3, 5, 7 })
                    side.appendChild (juce::ValueTree (ids::step, { { ids::key, key } }), nullptr);
            }
        }

        // Unlike the constructor, this does not ask for a missing side to be created; the tests
        // rely on both sides existing by then.
        juce::ValueTree side (bool anti) { return getMelodicPatternSide (root, anti); }

        juce::File fileOf (const juce::String& name) const { return folder.folder.getChildFile (name + ".slk"); }

        TemporaryFolder folder { "selkor-pattern-files" };
        juce::ValueTree root = engine.parameters.state;
    };
}

TEST (PatternStamp, TheStampDropsTheOffsetAndNamesTheSide)
{
    struct Case { const char* generated; int side; const char* stamp; int baseLength; };

    // In the first row T becomes a space, colons become dots, and "3+01:00" falls away, leaving
    // two decimals before the side letter. Texts ending in Z or a negative offset keep their tail,
    // and so does a bare "+01:00". The base length is 22, plus 2 for the space and letter,
    // whatever the length of the text.
    for (auto c : { Case { "2025-03-07T14:05:09.123+01:00", 2, "2025-03-07 14.05.09.12 B", 24 },
                    Case { "2025-03-07T14:05:09.123+01:00", 1, "2025-03-07 14.05.09.12 A", 24 },
                    Case { "2025-03-07T14:05:09.123+01:00", 0, "2025-03-07 14.05.09.12", 22 },
                    Case { "2025-03-07T14:05:09.123Z", 2, "2025-03-07 14.05.09.123Z B", 24 },
                    Case { "2025-03-07T14:05:09.123-05:00", 0, "2025-03-07 14.05.09.123-05.00", 22 },
                    Case { "+01:00", 0, "+01.00", 22 } })
    {
        SCOPED_TRACE (juce::String (c.generated) + " side " + juce::String (c.side));
        EXPECT_EQ (Service::presetfiles::patternStamp (c.generated, c.side), c.stamp);
        EXPECT_EQ (Service::presetfiles::patternStampBaseLength (c.side), c.baseLength);
    }
}

TEST_F (SelkorEnginePatternFiles, RepeatedStoresCountUpFromTheBaseStamp)
{
    struct Case { const char* generated; std::vector<const char*> names; };

    // A repeat cuts the stamp to its base length before adding the counter. For B that is 24
    // characters: the first stamp fits whole, the one with Z loses " B", and the one with the
    // negative offset ends right after its minus sign.
    for (const auto& c : { Case { "2025-03-07T14:05:09.123+01:00", { "Selkor - 2025-03-07 14.05.09.12 B",
                                                                      "Selkor - 2025-03-07 14.05.09.12 B #01",
                                                                      "Selkor - 2025-03-07 14.05.09.12 B #02" } },
                           Case { "2025-03-07T14:05:09.123Z", { "Selkor - 2025-03-07 14.05.09.123Z B",
                                                                 "Selkor - 2025-03-07 14.05.09.123Z #01" } },
                           Case { "2025-03-07T14:05:09.123-05:00", { "Selkor - 2025-03-07 14.05.09.123-05.00 B",
                                                                      "Selkor - 2025-03-07 14.05.09.123- #01" } } })
    {
        SCOPED_TRACE (c.generated);
        side (true).setProperty (ids::generated, c.generated, nullptr);

        for (const auto* expected : c.names)
        {
            // Each store leaves its file behind, and that file is what pushes the next call on to
            // the following name.
            EXPECT_EQ (engine.storePattern (2), expected);
            EXPECT_TRUE (fileOf (expected).existsAsFile());
        }
    }
}

TEST_F (SelkorEnginePatternFiles, APatternFileHoldsTheSideAsTheMelodicPattern)
{
    side (true).setProperty (ids::generated, "2025-03-07T14:05:09.123+01:00", nullptr);
    side (true).setProperty (ids::rootKey, 4, nullptr);

    const auto name = engine.storePattern (2);
    const auto text = fileOf (name).loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Selkor"));
    EXPECT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getStringAttribute ("user"), "Anonymous");
    EXPECT_TRUE (xml->hasAttribute ("date"));
    ASSERT_EQ (xml->getNumChildElements(), 1);

    const auto* melodic = xml->getChildByName ("melodic");
    ASSERT_NE (melodic, nullptr);
    // The B side is written under the tag "pattern" and not "antiPattern", so a file looks the
    // same whichever side it came from.
    ASSERT_EQ (melodic->getNumChildElements(), 1);
    const auto* pattern = melodic->getChildByName ("pattern");
    ASSERT_NE (pattern, nullptr);
    // The name inside the file is the one chosen for the file, counter included, and not the name
    // the side had before.
    EXPECT_EQ (pattern->getStringAttribute ("name"), name);
    EXPECT_EQ (pattern->getStringAttribute ("rootKey"), "4");
    EXPECT_EQ (pattern->getStringAttribute ("generated"), "2025-03-07T14:05:09.123+01:00");
    EXPECT_EQ (pattern->getNumChildElements(), 3);

    // Loading it back names the pattern and brings the steps.
    engine.patternManager->loadPresetFile (name);
    EXPECT_EQ (engine.patternManager->currentPresetName(), name);

    // Saving in the pattern library stores the A side without a side letter.
    side (false).setProperty (ids::generated, "2025-03-08T10:00:00.456+02:00", nullptr);
    // The argument plays no part in the name, which comes from the generated time: ".456+02:00" is
    // cut to ".45".
    EXPECT_EQ (engine.patternManager->savePreset ("ignored"), "Selkor - 2025-03-08 10.00.00.45");
}

TEST_F (SelkorEnginePatternFiles, NothingIsStoredForAnEmptySideOrWithoutAFreeName)
{
    {
        // The inner block ends the first log capture before the second part begins, so each
        // comparison of the whole log sees only its own message.
        side (true).removeAllChildren (nullptr);
        const ScopedLogCapture log;
        EXPECT_EQ (engine.storePattern (2), "");
        EXPECT_EQ (log.getLines(), juce::StringArray ({ "storePattern: the B side has no steps - nothing stored" }));
    }

    side (false).setProperty (ids::generated, "2025-03-07T14:05:09.123+01:00", nullptr);
    const juce::String base ("Selkor - 2025-03-07 14.05.09.12 A");
    fileOf (base).create();

    // Takes up the base name and each counter from #01 to #9999, so the search runs out. The
    // format pads to at least two digits and grows beyond them, as in #100.
    for (int counter = 1; counter <= 9999; ++counter)
        ASSERT_TRUE (fileOf (base + juce::String::formatted (" #%02d", counter)).create().wasOk());

    const ScopedLogCapture log;
    EXPECT_EQ (engine.storePattern (1), "");
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "storePattern: no free file name for '" + base + "' - nothing stored" }));
}

TEST_F (SelkorEnginePatternFiles, AFailedWriteStoresNothingAndNamesNothing)
{
    // A file where the pattern folder should be: no pattern file can be written into it.
    const auto blocked = folder.folder.getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    engine.patternManager->setFolders ({ blocked, {}, {} });
    // A known name shows that a failed store leaves the side as it was, where a successful one
    // would put the file's name here.
    side (true).setProperty (ids::name, "Before", nullptr);
    side (true).setProperty (ids::generated, "2025-03-07T14:05:09.123+01:00", nullptr);
    const ScopedLogCapture log;

    engine.storeAndNameGeneratedPattern (2);

    EXPECT_EQ (side (true)[ids::name].toString(), "Before");
    EXPECT_TRUE (log.getLines().contains ("Could not create pattern file: "
                                          + blocked.getChildFile ("Selkor - 2025-03-07 14.05.09.12 B.slk").getFullPathName()))
        << log.getLines().joinIntoString ("\n");
    // The file standing in the folder's place must keep its content, so the failed write must not
    // replace it.
    EXPECT_EQ (blocked.loadFileAsString(), "not a folder");
}

TEST_F (SelkorEnginePatternFiles, AStoredLineIsNamedAfterItsFile)
{
    side (true).setProperty (ids::generated, "2025-03-07T14:05:09.123+01:00", nullptr);
    engine.storeAndNameGeneratedPattern (2);
    EXPECT_EQ (side (true)[ids::name].toString(), "Selkor - 2025-03-07 14.05.09.12 B");
}

TEST_F (SelkorEnginePatternFiles, AGeneratedTextFromALoadedStateStaysAPlainFileName)
{
    // The generated text comes from the state and need not be a time. Its slashes must not act as
    // path separators, or the file would land outside the library folder.
    side (false).setProperty (ids::generated, "../../outside/x", nullptr);

    const auto name = engine.storePattern (1);
    ASSERT_NE (name, "");
    EXPECT_TRUE (fileOf (name).existsAsFile());
    EXPECT_FALSE (name.containsChar ('/'));
    // The search goes through subfolders too, so a single hit shows that the store left no second
    // file anywhere below the folder.
    EXPECT_EQ (folder.folder.findChildFiles (juce::File::findFiles, true, "*").size(), 1);
}
