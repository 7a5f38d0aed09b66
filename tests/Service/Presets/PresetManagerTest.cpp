/*
 * Checks how presets and patterns are named, saved, listed, found, loaded and deleted, with two
 * PresetManager objects of one engine working on temporary folders. A name's prefix picks the
 * folder it is looked up in; saving puts the file in the user's own folder, and a load that
 * succeeds changes the current name. Refusals are seen through the log, the engine's toasts and
 * the unchanged current name. Later fixtures build on PresetLibrary, first for names, links and
 * files that must be refused, then for playing the shipped presets through the engine.
 */
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Service/Presets/PresetManager.h"
#include "Support/EngineFixture.h"
#include "Support/FakePlayHead.h"
#include "Support/HostileXmlTexts.h"
#include "Support/LogCapture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>

namespace
{
    namespace ids = selkor::ids;
    using selkor::test::ScopedLogCapture;
    using selkor::test::TemporaryFolder;

    // The smallest text the library loads: an XML declaration and an empty root of the program's
    // own name. Without the declaration it would be refused, as a later case shows.
    const char* const minimalPresetText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Selkor/>\n";

    // Creates the parent folders first, so that tests can plant files at any depth. A failed write
    // is reported but does not stop the test.
    juce::File writeText (const juce::File& folder, const juce::String& relativePath, const juce::String& text)
    {
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text)) << relativePath;
        return file;
    }

    /** An engine whose two libraries use folders of a temporary base: base/User, base/Tandrel,
        base/Factory and base/Patterns. */
    struct PresetLibrary : selkor::test::EngineFixture
    {
        PresetLibrary()
        {
            // The order is own, factory, companion. The base fixture has built the engine by now,
            // and the folder members below are set before this body runs.
            presets().setFolders ({ user, factory, companion });
            patternLibrary().setFolders ({ patternFolder, {}, {} });
            factory.createDirectory();
        }

        PresetManager& presets() { return *engine.presetManager; }
        PresetManager& patternLibrary() { return *engine.patternManager; }

        // Taking the toasts also empties the engine's list, so a test that calls this once sees
        // only later toasts on the next call. The number in front is the toast's kind, as in "2
        // Preset not saved / ...".
        juce::StringArray toastTexts()
        {
            juce::StringArray texts;

            for (const auto& toast : engine.takeToasts())
                texts.add (juce::String (toast.kind) + " " + toast.title + " / " + toast.message);

            return texts;
        }

        // Must stay ahead of the four paths below, which are built from it in declaration order.
        TemporaryFolder base { "selkor-preset-library" };
        const juce::File user = base.folder.getChildFile ("User");
        const juce::File companion = base.folder.getChildFile ("Tandrel");
        const juce::File factory = base.folder.getChildFile ("Factory");
        const juce::File patternFolder = base.folder.getChildFile ("Patterns");
    };

    // Searches all levels but returns files only, so an empty folder does not count.
    juce::Array<juce::File> filesUnder (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, true, "*");
    }
}

//==============================================================================
TEST_F (PresetLibrary, SavingANameWritesItsFileUnderTheUserFolder)
{
    struct Case { const char* name; const char* relativeFile; const char* storedName; };

    // Both separators are accepted and stored as a backslash. A missing prefix becomes "User", and
    // so does "Factory": "Factory\Warm" is written to the user's Warm.slk and never into the
    // factory folder.
    for (const auto& c : { Case { "User\\Pads\\Warm", "Pads/Warm.slk", "User\\Pads\\Warm" },
                           Case { "User/Pads/Warm", "Pads/Warm.slk", "User\\Pads\\Warm" },
                           Case { "Factory\\Warm", "Warm.slk", "User\\Warm" },
                           Case { "Plain", "Plain.slk", "User\\Plain" } })
    {
        SCOPED_TRACE (c.name);
        // Each save starts without a user folder, so it has to create that folder and any group
        // such as "Pads" itself.
        user.deleteRecursively();
        const auto file = user.getChildFile (c.relativeFile);

        EXPECT_EQ (presets().savePreset (c.name), file.getFullPathName());
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (presets().currentPresetName(), c.storedName);

        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("presetName"), c.storedName);
    }

    EXPECT_FALSE (factory.getChildFile ("Warm.slk").exists());
}

TEST_F (PresetLibrary, APathIsRefusedAsAPresetName)
{
    // A known current name lets each round show that a refusal left it alone. The toasts are
    // emptied so that only the refusal's own can appear.
    presets().setCurrentPresetName ("User\\Before", nullptr);
    engine.takeToasts();

    // The names cover a drive letter, a leading separator, dots and an empty part between
    // separators. Two dots are refused even inside a word, as in "a..b", and so is a single dot as
    // a part of its own.
    for (const auto* name : { "C:\\x", "\\x", "/x", "a..b", "Pads\\..\\..\\x", "Pads\\\\x", "User\\/x", "Pads/./x" })
    {
        SCOPED_TRACE (name);
        const ScopedLogCapture log;

        EXPECT_EQ (presets().savePreset (name), "");
        EXPECT_TRUE (log.getLines().contains (juce::String ("savePreset: refused the name '") + name + "' (a path, not a name)"))
            << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (toastTexts(), juce::StringArray ({ "2 Preset not saved / A preset name cannot be a path." }));
        EXPECT_EQ (presets().currentPresetName(), "User\\Before");
        EXPECT_TRUE (filesUnder (base.folder).isEmpty());
    }

    EXPECT_FALSE (juce::File ("/x.slk").exists());

    // An empty name is refused as well, but without a toast, unlike a path.
    EXPECT_EQ (presets().savePreset (""), "");
    EXPECT_EQ (presets().currentPresetName(), "User\\Before");
    EXPECT_TRUE (toastTexts().isEmpty());
}

TEST_F (PresetLibrary, TheWrittenPresetIsAWholeStateWithTheAuthorshipLast)
{
    auto root = engine.parameters.state;
    // The property must be there beforehand, or its absence from the file would prove nothing.
    ASSERT_TRUE (root.hasProperty (ids::virgin));
    root.getOrCreateChildWithName (ids::unifiedLocal, nullptr).setProperty ("groupId", "g", nullptr);
    // An old date on the state must lose both its value and its place: the file needs a fresh one
    // just ahead of the author.
    root.setProperty (ids::date, "stale", nullptr);

    // One automation lane assigned to nothing with steps, one assigned with steps.
    auto unassigned = getOrCreateAutomationLane (root, "automat2", nullptr);
    unassigned.setProperty (ids::sequencer, 127, nullptr);
    unassigned.appendChild (juce::ValueTree (ids::step), nullptr);
    auto assigned = getOrCreateAutomationLane (root, "automat1", nullptr);
    assigned.setProperty (ids::sequencer, 0, nullptr);
    assigned.appendChild (juce::ValueTree (ids::step), nullptr);

    juce::ValueTree incoming (selkor::stateType);
    // The rigs are handed to the engine separately from the parameter state, yet the saved file
    // has to contain them.
    incoming.appendChild (juce::ValueTree (ids::rigs, { { "marker", 1 } }), nullptr);
    engine.takeRigs (incoming);

    const auto path = presets().savePreset ("Full");
    ASSERT_NE (path, "");
    const juce::File file (path);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << text.substring (0, 40);

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Selkor"));
    EXPECT_EQ (xml->getStringAttribute ("version"), "2.0.0");
    EXPECT_EQ (xml->getStringAttribute ("schemaVersion"), "19");
    EXPECT_FALSE (xml->hasAttribute ("virgin"));
    EXPECT_EQ (xml->getChildByName ("unifiedLocal"), nullptr);
    EXPECT_FALSE (xml->hasAttribute ("email"));

    // Counted from the end, because the number of attributes ahead of these two is not fixed. With
    // no email set, the order ends in date, user.
    const auto numAttributes = xml->getNumAttributes();
    ASSERT_GE (numAttributes, 2);
    EXPECT_EQ (xml->getAttributeName (numAttributes - 2), "date");
    EXPECT_EQ (xml->getAttributeName (numAttributes - 1), "user");
    EXPECT_EQ (xml->getStringAttribute ("user"), "Anonymous");

    const auto date = xml->getStringAttribute ("date");
    // The time is ISO 8601 with milliseconds and needs a zone, either Z or an offset such as
    // +02:00.
    EXPECT_TRUE (std::regex_match (date.toStdString(),
                                   std::regex (R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}))")))
        << date;

    const auto tree = juce::ValueTree::fromXml (*xml);
    // The live lane is checked first: its steps must survive, which shows that only the saved copy
    // was thinned out. The assigned lane must come back with the same number of children.
    EXPECT_GT (getAutomationLane (root, "automat2").getNumChildren(), 0);
    EXPECT_EQ (getAutomationLane (tree, "automat2").getNumChildren(), 0);
    EXPECT_EQ (getAutomationLane (tree, "automat1").getNumChildren(), getAutomationLane (root, "automat1").getNumChildren());

    // The side trees come after every child of the state.
    const auto numChildren = xml->getNumChildElements();
    ASSERT_GE (numChildren, 1);
    EXPECT_TRUE (xml->getChildElement (numChildren - 1)->hasTagName ("rigs"));

    // The live state keeps what the copy dropped.
    EXPECT_TRUE (root.hasProperty (ids::virgin));
    EXPECT_TRUE (root.getChildWithName (ids::unifiedLocal).isValid());
}

TEST_F (PresetLibrary, OutsideReadersAcceptTheWrittenPreset)
{
    const auto path = presets().savePreset ("Checked");
    ASSERT_NE (path, "");

    // Both programs have to be installed, as a failed start fails the test. The Python script
    // notes the root's name and attribute names, and passes only if the root is Selkor and its
    // last attribute is "user", the order expected when no email is set.
    struct Case { const char* what; juce::StringArray arguments; };

    for (const auto& c : { Case { "xmllint", { "xmllint", "--noout", path } },
                           // The state's element names ("automation:automat1", "variant:A01") hold a
                           // colon without a namespace, which xml.etree's namespace-aware parser
                           // refuses; Python's plain XML parser reads them as the names they are.
                           Case { "python3 expat", { "python3", "-c",
                                                     "import sys, xml.parsers.expat as X\n"
                                                     "roots = []\n"
                                                     "p = X.ParserCreate()\n"
                                                     "p.ordered_attributes = True\n"
                                                     "p.StartElementHandler = lambda n, a: roots.append((n, a[0::2])) if not roots else None\n"
                                                     "p.ParseFile(open(sys.argv[1], 'rb'))\n"
                                                     "sys.exit(0 if roots[0][0] == 'Selkor' and roots[0][1][-1] == 'user' else 1)",
                                                     path } } })
    {
        SCOPED_TRACE (c.what);
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (c.arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        // Reading to the end of the output comes before asking for the exit code, so the process
        // has finished writing. Both streams are captured, which puts the program's own complaint
        // into the failure message.
        const auto output = process.readAllProcessOutput();
        EXPECT_EQ (process.getExitCode(), 0u) << output;
    }
}

TEST_F (PresetLibrary, TheAuthorComesFromTheUsersOwnSettings)
{
    auto* settings = engine.settings.getUserSettings();
    ASSERT_NE (settings, nullptr);
    settings->setValue ("author/name", "Ada Example");
    settings->setValue ("author/email", "ada@example.org");

    const auto xml = juce::parseXML (juce::File (presets().savePreset ("Authored")));
    // Removed straight after the save and before the first assertion that could leave the test, so
    // that no later test finds an author in the settings.
    settings->removeValue ("author/name");
    settings->removeValue ("author/email");

    ASSERT_NE (xml, nullptr);
    // With an email there are three closing attributes, so the date moves from second last to
    // third last.
    const auto numAttributes = xml->getNumAttributes();
    EXPECT_EQ (xml->getAttributeName (numAttributes - 3), "date");
    EXPECT_EQ (xml->getAttributeName (numAttributes - 2), "user");
    EXPECT_EQ (xml->getAttributeName (numAttributes - 1), "email");
    EXPECT_EQ (xml->getStringAttribute ("user"), "Ada Example");
    EXPECT_EQ (xml->getStringAttribute ("email"), "ada@example.org");
}

TEST_F (PresetLibrary, TheFutureSlotIsWrittenOnlyWhenThePatternParameterNamesAnother)
{
    auto root = engine.parameters.state;
    root.getOrCreateChildWithName (ids::variants, nullptr).setProperty (ids::current, "A01", nullptr);

    struct Case { int slot; bool hasFuture; };

    // Slot 0 is A01, the current one, so no future is written. Slot 5 is A06 and has to appear.
    for (auto c : { Case { 0, false }, Case { 5, true } })
    {
        SCOPED_TRACE (c.slot);
        Service::setPatternParameterInTree (root, c.slot);
        // Cleared before each save, so a future found in the file can only come from the save
        // itself.
        root.getChildWithName (ids::variants).removeProperty (ids::future, nullptr);

        const auto xml = juce::parseXML (juce::File (presets().savePreset ("Slots")));
        ASSERT_NE (xml, nullptr);
        const auto* variants = xml->getChildByName ("variants");
        ASSERT_NE (variants, nullptr);
        EXPECT_EQ (variants->hasAttribute ("future"), c.hasFuture);
    }
}

TEST_F (PresetLibrary, AFailedWriteKeepsWhatWasThereAndTheOldName)
{
    // Permissions do not stop root, which the tests may run as; a folder in the file's place,
    // with a file in it, stops everyone.
    const auto target = user.getChildFile ("Warm.slk");
    // This makes "Warm.slk" a folder holding the file "kept", so a preset file cannot take its
    // place.
    const auto kept = writeText (target, "kept", "old bytes");
    presets().setCurrentPresetName ("User\\Before", nullptr);
    engine.takeToasts();
    const ScopedLogCapture log;

    EXPECT_EQ (presets().savePreset ("User\\Warm"), "");

    EXPECT_TRUE (log.getLines().contains ("Could not create preset file: " + target.getFullPathName()))
        << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (toastTexts(), juce::StringArray ({ "3 Preset not saved / Could not write " + target.getFullPathName() }));
    EXPECT_EQ (presets().currentPresetName(), "User\\Before");
    EXPECT_EQ (kept.loadFileAsString(), "old bytes");
    // The single entry is that folder. A temporary file left behind by the failed write would make
    // it two.
    EXPECT_EQ (user.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

//==============================================================================
TEST (PresetLibraryFolders, ARelativePresetsRootIsIgnoredAndTheFactoryStaysInTheResources)
{
    const TemporaryFolder temporary ("selkor-preset-folders");
    const auto resources = temporary.folder.getChildFile ("Resources");
    const auto userBase = temporary.folder.getChildFile ("config");
    const auto root = temporary.folder.getChildFile ("root");
    // Only "Presets" exists at first, without a "Factory" folder inside, so the factory falls back
    // to "Presets" itself. The end of the test adds the inner folder and expects it to be
    // preferred.
    resources.getChildFile ("Presets").createDirectory();

    struct Case { const char* what; juce::String presetsRoot; juce::File user, companion, patterns; };

    // A relative root is treated like none and the user's base folder is used. An absolute root
    // holds User, Tandrel and Patterns directly, without a "Presets" level between. The factory
    // folder ignores the root in each case.
    for (const auto& c : { Case { "none", {}, userBase.getChildFile ("Presets/User"), userBase.getChildFile ("Presets/Tandrel"),
                                  userBase.getChildFile ("Patterns") },
                           Case { "relative", "some/where", userBase.getChildFile ("Presets/User"),
                                  userBase.getChildFile ("Presets/Tandrel"), userBase.getChildFile ("Patterns") },
                           Case { "absolute", root.getFullPathName(), root.getChildFile ("User"), root.getChildFile ("Tandrel"),
                                  root.getChildFile ("Patterns") },
                           // Saved files go under the folder the dots name, not beside a "sub".
                           Case { "absolute with dots", root.getFullPathName() + "/sub/../", root.getChildFile ("User"),
                                  root.getChildFile ("Tandrel"), root.getChildFile ("Patterns") } })
    {
        SCOPED_TRACE (c.what);
        const auto presetFolders = PresetManager::defaultFolders (PresetManager::presets, c.presetsRoot, resources, userBase);
        EXPECT_EQ (presetFolders.own, c.user);
        EXPECT_EQ (presetFolders.companion, c.companion);
        EXPECT_EQ (presetFolders.factory, resources.getChildFile ("Presets"));
        EXPECT_EQ (PresetManager::defaultFolders (PresetManager::patterns, c.presetsRoot, resources, userBase).own, c.patterns);
    }

    resources.getChildFile ("Presets/Factory").createDirectory();
    EXPECT_EQ (PresetManager::defaultFolders (PresetManager::presets, {}, resources, userBase).factory,
               resources.getChildFile ("Presets/Factory"));
}

TEST (PresetLibraryFolders, AStoredPathBecomesAFileOnlyWhenAbsoluteWithItsDotsResolved)
{
    using Service::presetfiles::toFile;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case { const char* what; juce::String text; juce::File file; };

    // Blanks around the text are dropped and a leading ~ stands for the home folder. Text that is
    // not absolute on this system gives an empty File. Dots are resolved from left to right and
    // cannot climb above the root, so "/../../etc/Warm.slk" becomes "/etc/Warm.slk".
    for (const auto& c : { Case { "absolute", "/srv/Presets/Warm.slk", juce::File ("/srv/Presets/Warm.slk") },
                           Case { "absolute among spaces", "  /srv/Presets/Warm.slk\n", juce::File ("/srv/Presets/Warm.slk") },
                           Case { "from the home folder", "~/Presets/Warm.slk", home.getChildFile ("Presets/Warm.slk") },
                           Case { "relative", "Presets/Warm.slk", juce::File() },
                           Case { "relative with a dot", "./Warm.slk", juce::File() },
                           Case { "empty", "", juce::File() },
                           Case { "blank", "   ", juce::File() },
                           Case { "from another system", "C:\\Users\\me\\Warm.slk", juce::File() },
                           Case { "dots inside", "/srv/Presets/User/../Factory/./Warm.slk", juce::File ("/srv/Presets/Factory/Warm.slk") },
                           Case { "dots at the end", "/srv/Presets/User/..", juce::File ("/srv/Presets") },
                           Case { "a separator at the end", "/srv/Presets/", juce::File ("/srv/Presets") },
                           Case { "dots above the root", "/../../etc/Warm.slk", juce::File ("/etc/Warm.slk") },
                           Case { "the root", "/", juce::File ("/") } })
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (toFile (c.text), c.file) << toFile (c.text).getFullPathName();
    }
}

TEST_F (PresetLibrary, APathTextWithDotsLoadsTheFileItNames)
{
    writeText (user, "Read.slk", minimalPresetText);
    // The folder "Elsewhere" is never created, so the dots have to be resolved in the text and not
    // by walking the disk.
    const auto dotted = user.getChildFile ("Elsewhere").getFullPathName() + "/../Read.slk";

    presets().loadPresetNamed (" " + dotted + " ");
    // A preset loaded by its path is named after the file alone, while one loaded by its library
    // name keeps the "User" prefix.
    EXPECT_EQ (presets().currentPresetName(), "Read");

    // A relative text is a library name, not a path.
    presets().setCurrentPresetName ("User\\Before", nullptr);
    presets().loadPresetNamed ("User\\Read");
    EXPECT_EQ (presets().currentPresetName(), "User\\Read");
}

TEST_F (PresetLibrary, ListingNamesWhatTheFoldersHoldSortedWithoutRegardToCase)
{
    // Left out of the list are names that begin with a dot, files inside such a folder, the
    // "Patterns" folder, other extensions and the upper-case ".SLK".
    for (const auto* path : { "Warm.xml", "banana.slk", "Cherry.slk", ".Hidden.slk", "Upper.SLK", "notes.txt",
                              "Patterns/InPatterns.slk", ".x/InDot.slk", "Keys/Soft.slk" })
        writeText (user, path, minimalPresetText);

    writeText (factory, "Bass/Deep.slk", minimalPresetText);
    writeText (factory, "Bass.slk", minimalPresetText);
    writeText (companion, "Companion.slk", minimalPresetText);

    // The companion's preset is not listed. Ignoring case puts banana before Cherry, and Bass
    // comes ahead of the group of the same name.
    EXPECT_EQ (presets().listPresetFiles(),
               juce::StringArray ({ "Factory\\Bass", "Factory\\Bass\\Deep", "User\\banana", "User\\Cherry",
                                    "User\\Keys\\Soft", "User\\Warm" }));

    for (const auto* path : { "one.slk", ".hidden.slk", "favorites.slk", "two.xml" })
        writeText (patternFolder, path, minimalPresetText);

    // The pattern library lists differently: a name with a leading dot is shown, and the file that
    // stores the favourites is left out.
    EXPECT_EQ (patternLibrary().listPresetFiles(), juce::StringArray ({ ".hidden", "one", "two" }));
}

TEST_F (PresetLibrary, NamesResolveInTheFolderTheirPrefixChooses)
{
    const auto warm = writeText (user, "Warm.xml", minimalPresetText);
    const auto deep = writeText (factory, "Bass/Deep.slk", minimalPresetText);
    const auto bass = writeText (factory, "Bass.slk", minimalPresetText);
    const auto companionFile = writeText (companion, "Pair.slk", minimalPresetText);
    const auto both = writeText (user, "Both.slk", minimalPresetText);
    writeText (user, "Both.xml", minimalPresetText);

    struct Case { const char* name; juce::File expected; };

    // A user name that has no file falls back to the factory, as "User\Bass" shows. Where both
    // extensions exist, .slk wins over .xml. A name found nowhere gives an empty File.
    for (const auto& c : { Case { "User\\Warm", warm }, Case { "Warm", warm }, Case { "Factory\\Bass\\Deep", deep },
                           Case { "Factory/Bass/Deep", deep }, Case { "User\\Bass", bass }, Case { "Tandrel\\Pair", companionFile },
                           Case { "User\\Both", both }, Case { "User\\Missing", {} } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (presets().resolvePresetFile (c.name), c.expected);
    }
}

TEST_F (PresetLibrary, SteppingWrapsAroundAndStartsAtAnEndWithoutACurrentName)
{
    // With nothing to step through, the result is -1 instead of an index.
    EXPECT_EQ (presets().loadNextPreset(), -1);
    EXPECT_EQ (presets().loadPreviousPreset(), -1);

    for (const auto* path : { "a.slk", "b.slk", "c.slk" })
        writeText (user, path, minimalPresetText);

    struct Case { const char* current; bool next; int index; const char* loaded; };

    // With three presets, next from index 2 wraps to 0 and previous from 0 wraps to 2. Without a
    // current name, next starts at 0 and previous at 2. A current name that is no longer in the
    // list is treated the same way for next.
    for (const auto& c : { Case { "", true, 0, "User\\a" }, Case { "", false, 2, "User\\c" },
                           Case { "User\\c", true, 0, "User\\a" }, Case { "User\\a", false, 2, "User\\c" },
                           Case { "User\\a", true, 1, "User\\b" }, Case { "User\\gone", true, 0, "User\\a" } })
    {
        SCOPED_TRACE (juce::String (c.current) + (c.next ? " next" : " previous"));
        presets().setCurrentPresetName (c.current, nullptr);
        EXPECT_EQ (c.next ? presets().loadNextPreset() : presets().loadPreviousPreset(), c.index);
        EXPECT_EQ (presets().currentPresetName(), c.loaded);
    }
}

TEST_F (PresetLibrary, LoadingReadsOnlyThisProgramsXml)
{
    struct Case { const char* what; juce::String text; bool loads; };

    // The declaration is required even when the XML is otherwise sound, so a bare "<Selkor/>" is
    // refused. In the third text the declaration is there but no root element follows.
    for (const auto& c : { Case { "a preset", minimalPresetText, true },
                           Case { "no declaration", "<Selkor/>", false },
                           Case { "not XML", "<?xml version=\"1.0\"?> nothing", false } })
    {
        SCOPED_TRACE (c.what);
        writeText (user, "Read.slk", c.text);
        presets().setCurrentPresetName ("User\\Before", nullptr);
        const ScopedLogCapture log;

        presets().loadPresetFile ("User\\Read");

        EXPECT_EQ (presets().currentPresetName(), c.loads ? "User\\Read" : "User\\Before");
        // Neither a load nor a refusal shows a toast here; the current name tells them apart.
        EXPECT_TRUE (engine.takeToasts().empty());
    }

    const ScopedLogCapture log;
    presets().loadPresetFile ("User\\Nowhere");
    patternLibrary().loadPresetFile ("Nowhere");
    EXPECT_TRUE (log.getLines().contains ("Preset file for 'User\\Nowhere' does not exist"));
    EXPECT_TRUE (log.getLines().contains ("Pattern file for 'Nowhere' does not exist"));
}

TEST_F (PresetLibrary, OneUndoTakesBackALoadedPresetAndItsName)
{
    writeText (user, "Read.slk", minimalPresetText);
    presets().setCurrentPresetName ("User\\Before", nullptr);
    // Cleared so that the load below is the only thing left to undo.
    engine.undoManager.clearUndoHistory();

    presets().loadPresetFile ("User\\Read");
    ASSERT_EQ (presets().currentPresetName(), "User\\Read");

    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_EQ (presets().currentPresetName(), "User\\Before");
    // Nothing is left after one undo, so the new state and the new name were recorded as a single
    // step.
    EXPECT_FALSE (engine.undoManager.canUndo());
}

TEST_F (PresetLibrary, DeletingRefusesFactoryPresetsByWhereTheyLie)
{
    const auto deep = writeText (factory, "Bass/Deep.slk", minimalPresetText);
    const auto mine = writeText (user, "Mine.slk", minimalPresetText);
    presets().setCurrentPresetName ("User\\Mine", nullptr);

    {
        const ScopedLogCapture log;
        presets().deletePreset ("Factory\\Bass\\Deep");
        EXPECT_TRUE (log.getLines().contains ("Cannot delete factory preset: Factory\\Bass\\Deep"));
        EXPECT_TRUE (deep.existsAsFile());
    }

    presets().deletePreset ("User\\Mine");
    EXPECT_FALSE (mine.exists());
    // Deleting the current preset also clears its name, so that it does not point to a file that
    // is gone.
    EXPECT_EQ (presets().currentPresetName(), "");

    // The fallback factory folder "Presets" holds the user folder: a user preset is still the
    // user's, and a folder whose path merely begins with the factory's is not the factory.
    const auto presetsFolder = base.folder.getChildFile ("Presets");
    const auto lookalike = base.folder.getChildFile ("PresetsOld");
    // Two arrangements that a comparison of path texts would get wrong: the user folder lies
    // inside the factory folder, and the companion folder "PresetsOld" begins with the same
    // letters as "Presets". Both files have to be deletable.
    presets().setFolders ({ presetsFolder.getChildFile ("User"), presetsFolder, lookalike });
    const auto userPreset = writeText (presetsFolder, "User/Pad.slk", minimalPresetText);
    const auto companionPreset = writeText (lookalike, "Pair.slk", minimalPresetText);

    presets().deletePreset ("User\\Pad");
    presets().deletePreset ("Tandrel\\Pair");
    EXPECT_FALSE (userPreset.exists());
    EXPECT_FALSE (companionPreset.exists());
}

TEST_F (PresetLibrary, FavouritesAreKeptOnceAndAlwaysRewritten)
{
    const auto file = patternFolder.getChildFile ("favorites.slk");
    patternLibrary().setCurrentPresetName ("Selkor - one", nullptr);

    patternLibrary().setFavourite (true);
    // Marking twice must leave one entry, both in memory and in the file.
    patternLibrary().setFavourite (true);
    EXPECT_EQ (patternLibrary().getFavourites(), juce::StringArray ({ "Selkor - one" }));
    // An empty name asks about the current pattern.
    EXPECT_TRUE (patternLibrary().isFavourite ({}));
    EXPECT_FALSE (patternLibrary().isFavourite ("Selkor - two"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Selkor"));
    EXPECT_TRUE (xml->hasAttribute ("date"));
    const auto* list = xml->getChildByName ("favorites");
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getNumChildElements(), 1);
    EXPECT_EQ (list->getChildElement (0)->getStringAttribute ("pattern"), "Selkor - one");

    // Read back by a library opened on the same folder.
    patternLibrary().setFolders ({ patternFolder, {}, {} });
    EXPECT_EQ (patternLibrary().getFavourites(), juce::StringArray ({ "Selkor - one" }));

    // The list in memory still holds "one". Unmarking "two", which is not on it, changes nothing
    // in the list but must still write the file again.
    ASSERT_TRUE (file.deleteFile());
    patternLibrary().setCurrentPresetName ("Selkor - two", nullptr);
    patternLibrary().setFavourite (false);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (patternLibrary().getFavourites(), juce::StringArray ({ "Selkor - one" }));

    patternLibrary().setCurrentPresetName ("Selkor - one", nullptr);
    patternLibrary().setFavourite (false);
    EXPECT_TRUE (patternLibrary().getFavourites().isEmpty());
}

TEST_F (PresetLibrary, PurgingKeepsOnlyTheFavourites)
{
    const auto kept = writeText (patternFolder, "Selkor - kept.slk", minimalPresetText);
    const auto gone = writeText (patternFolder, "Selkor - gone.slk", minimalPresetText);
    // Favourites are marked through the current name, so the pattern to keep has to be made
    // current first.
    patternLibrary().setCurrentPresetName ("Selkor - kept", nullptr);
    patternLibrary().setFavourite (true);
    const ScopedLogCapture log;

    patternLibrary().deleteNonFavourites();

    EXPECT_TRUE (kept.existsAsFile());
    EXPECT_FALSE (gone.exists());
    EXPECT_TRUE (patternLibrary().getFolders().own.getChildFile ("favorites.slk").existsAsFile());
    // Exactly one line is expected: the favourites file sits in the same folder but is not a
    // listed pattern, so it is never considered for deletion.
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "delete Selkor - gone" }));
}

//==============================================================================
struct PresetLibraryRobustness : PresetLibrary
{
    // A folder beside the library's base, to serve as the target of links that lead out of it.
    const TemporaryFolder outside { "selkor-outside" };
};

TEST_F (PresetLibraryRobustness, NamesNeverReachOutsideTheLibraryFolders)
{
    // The library lies at base/User etc.; "base/etc/x.slk" and a file in another folder are
    // what a name that climbs out would reach.
    const auto planted = writeText (base.folder, "etc/x.slk", minimalPresetText);
    // The names below would reach real files if their dots were followed: "..\etc\x" from the user
    // folder leads to base/etc/x.slk, and "Factory\..\User\x" to this one. A refusal therefore
    // cannot be confused with a file that is simply missing.
    const auto plantedInUser = writeText (user, "x.slk", minimalPresetText);
    const auto passwd = juce::File ("/etc/passwd");
    // The bytes are read only to compare them after each name.
    const auto passwdBytes = passwd.loadFileAsString();

    for (const auto* name : { "User\\..\\..\\etc\\x", "/etc/passwd", "Factory\\..\\User\\x", "..\\etc\\x", "User\\.\\x" })
    {
        SCOPED_TRACE (name);
        presets().setCurrentPresetName ("User\\Before", nullptr);

        struct Operation { const char* what; std::function<void()> run; };

        // Each entry point has to refuse by itself and name itself in the log, so that one check
        // in a shared caller would not be enough to pass.
        for (const auto& operation : { Operation { "resolvePresetFile", [&] { EXPECT_EQ (presets().resolvePresetFile (name), juce::File()); } },
                                       Operation { "deletePreset", [&] { presets().deletePreset (name); } },
                                       Operation { "loadPresetFile", [&] { presets().loadPresetFile (name); } },
                                       Operation { "currentPresetFile", [&]
                                                   {
                                                       // This call takes no name and reads the current one,
                                                       // so the name is made current for its duration and
                                                       // then put back for the check after the loop.
                                                       presets().setCurrentPresetName (name, nullptr);
                                                       EXPECT_EQ (presets().currentPresetFile(), juce::File());
                                                       presets().setCurrentPresetName ("User\\Before", nullptr);
                                                   } } })
        {
            SCOPED_TRACE (operation.what);
            const ScopedLogCapture log;
            operation.run();

            const auto lines = log.getLines();
            // One line for each refusal: a second would mean that the name was carried on and
            // refused again further down.
            ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
            EXPECT_TRUE (lines[0].startsWith (juce::String (operation.what) + ": refused the name '" + name + "' (")) << lines[0];
        }

        EXPECT_EQ (presets().currentPresetName(), "User\\Before");
        EXPECT_TRUE (planted.existsAsFile());
        EXPECT_TRUE (plantedInUser.existsAsFile());
        EXPECT_EQ (passwd.loadFileAsString(), passwdBytes);
    }
}

TEST_F (PresetLibraryRobustness, LinksOutOfAFolderAreRefusedLikePaths)
{
    const auto victim = writeText (outside.folder, "victim.slk", minimalPresetText);
    // One link stands in for a pattern file, the other for a whole group folder, so both a file
    // and a folder on the way to one are covered.
    ASSERT_TRUE (victim.createSymbolicLink (patternFolder.getChildFile ("link.slk"), true));
    ASSERT_TRUE (outside.folder.createSymbolicLink (user.getChildFile ("Linked"), true));

    {
        const ScopedLogCapture log;
        patternLibrary().deleteNonFavourites();
        EXPECT_TRUE (log.getLines().contains ("delete link"));
        // The purge lists the link like any pattern and announces its deletion, then the delete
        // itself refuses it, which makes two lines.
        EXPECT_EQ (log.getLines().size(), 2) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (log.getLines()[1].startsWith ("deletePreset: refused the name 'link' (")) << log.getLines()[1];
    }

    patternLibrary().setCurrentPresetName ("Before", nullptr);
    patternLibrary().loadPresetFile ("link");
    EXPECT_EQ (patternLibrary().currentPresetName(), "Before");
    // The name has no dots and looks ordinary; only following the folder link shows that the file
    // lies elsewhere.
    EXPECT_EQ (presets().resolvePresetFile ("User\\Linked\\victim"), juce::File());

    const ScopedLogCapture log;
    // Saving has to look at the folder too, since the file "new" does not exist yet and cannot
    // itself be a link.
    EXPECT_EQ (presets().savePreset ("Linked\\new"), "");
    EXPECT_FALSE (outside.folder.getChildFile ("new.slk").exists());
    EXPECT_TRUE (victim.existsAsFile());
    EXPECT_TRUE (patternFolder.getChildFile ("link.slk").existsAsFile());
}

TEST_F (PresetLibraryRobustness, OversizedOrDeeplyNestedFilesAreRefusedUnparsed)
{
    juce::String deep ("<?xml version=\"1.0\"?>\n");

    // 400 elements, each inside the one before, in a text that is small, so only the depth can be
    // the reason for refusing it.
    for (int i = 0; i < 400; ++i)
        deep << "<a>";

    for (int i = 0; i < 400; ++i)
        deep << "</a>";

    const auto deepFile = writeText (patternFolder, "Deep.slk", deep);
    const auto largeFile = writeText (patternFolder, "Large.slk", minimalPresetText);

    {
        juce::FileOutputStream stream (largeFile);
        ASSERT_TRUE (stream.openedOk());
        // Moving past the end and writing one byte makes the file two bytes larger than the limit
        // without writing out everything between.
        ASSERT_TRUE (stream.setPosition (Service::presetfiles::maxPatternFileBytes + 1));
        stream.writeByte (' ');
    }

    struct Case { const char* name; juce::File file; const char* reason; };

    for (const auto& c : { Case { "Deep", deepFile, "nested deeper than" }, Case { "Large", largeFile, "larger than" } })
    {
        SCOPED_TRACE (c.name);
        patternLibrary().setCurrentPresetName ("Before", nullptr);
        const ScopedLogCapture log;

        patternLibrary().loadPresetFile (c.name);

        EXPECT_EQ (patternLibrary().currentPresetName(), "Before");
        ASSERT_EQ (log.getLines().size(), 1) << log.getLines().joinIntoString ("\n");
        // The line has to begin with the full path and then give the reason, which tells the two
        // limits apart.
        EXPECT_TRUE (log.getLines()[0].startsWith (c.file.getFullPathName() + " not read: " + c.reason)) << log.getLines()[0];
    }
}

TEST_F (PresetLibraryRobustness, NestingHiddenFromACountOfTheTextIsRefusedWithOneLine)
{
    for (const auto& hostile : selkor::test::hostileXmlTexts())
    {
        SCOPED_TRACE (hostile.name);
        // The length is passed along, so the text's own size decides where it ends.
        const auto text = juce::String::fromUTF8 (hostile.text.data(), (int) hostile.text.size());
        // The same text goes into both libraries, because presets and patterns each have to refuse
        // it.
        const auto presetFile = writeText (user, "Hidden.slk", text);
        const auto patternFile = writeText (patternFolder, "Hidden.slk", text);
        presets().setCurrentPresetName ("User\\Before", nullptr);
        patternLibrary().setCurrentPresetName ("Before", nullptr);
        const ScopedLogCapture log;

        presets().loadPresetFile ("User\\Hidden");
        patternLibrary().loadPresetFile ("Hidden");

        EXPECT_EQ (presets().currentPresetName(), "User\\Before");
        EXPECT_EQ (patternLibrary().currentPresetName(), "Before");
        const auto lines = log.getLines();
        // One line for each library, in the order of the two loads, so the first must name the
        // preset file and the second the pattern file.
        ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].startsWith (presetFile.getFullPathName() + " not read: ")) << lines[0];
        EXPECT_TRUE (lines[1].startsWith (patternFile.getFullPathName() + " not read: ")) << lines[1];
        EXPECT_TRUE (selkor::test::isHiddenNestingRefusal (lines[0]) && selkor::test::isHiddenNestingRefusal (lines[1]));
    }
}

//==============================================================================
namespace
{
    /** The shipped factory presets: the checkout's resources as the factory folder, a fresh user
        folder, and a host playing at 120 bpm that the test drives block by block. */
    struct FactoryPresets : PresetLibrary
    {
        FactoryPresets()
        {
            // The temporary base acts as the user's base folder, so the user's presets would lie
            // in its still empty "Presets/User" and everything listed comes from the shipped
            // resources.
            presets().setFolders (PresetManager::defaultFolders (PresetManager::presets, {},
                                                                 juce::File (SELKOR_RESOURCES_FOLDER), base.folder));
            processor->setRateAndBufferSizeDetails (48000.0, blockSize);
            engine.prepareToPlay (48000.0, blockSize);
            processor->setPlayHead (&playHead);
            playHead.play (120.0);
        }

        // The play head belongs to this fixture and is destroyed before the base fixture's
        // processor, so the processor must let go of its pointer first.
        ~FactoryPresets() override { processor->setPlayHead (nullptr); }

        struct Heard
        {
            std::array<int, 3> partNotes {};   // notes started: melodic, rhythm, chord
            int midiNoteOns = 0;
        };

        /** What the first two bars of the loaded state send. */
        Heard playTwoBars()
        {
            // The engine's note counters keep running from preset to preset, so their values are
            // remembered here and subtracted at the end.
            std::array<int, 3> before {};
            for (size_t part = 0; part < before.size(); ++part)
                before[part] = engine.sequencerNoteCount()[part].load();

            // The host stops, then plays the loaded preset from its start.
            playHead.info.setIsPlaying (false);
            // One block is rendered while stopped, so that the engine sees the transport stop and
            // start again and does not carry on from the preset before.
            renderBlock();
            playHead.info.setIsPlaying (true);

            Heard heard;
            engine.onSnapshotTick();

            // At 120 bpm and 48000 Hz a quarter note is 24000 samples and a bar of four is 96000.
            // Two bars are 192000 samples, or 94 blocks of 2048, the last one starting at sample
            // 190464.
            for (std::int64_t played = 0; played < 2 * 96000; played += blockSize)
            {
                // Position in quarter notes and in samples has to advance together: the second
                // block starts at sample 2048, which is about 0.085 quarter notes.
                playHead.info.setPpqPosition ((double) played / 24000.0);
                playHead.info.setTimeInSamples (played);

                for (const auto metadata : renderBlock())
                    heard.midiNoteOns += metadata.getMessage().isNoteOn() ? 1 : 0;
            }

            for (size_t part = 0; part < before.size(); ++part)
                heard.partNotes[part] = engine.sequencerNoteCount()[part].load() - before[part];

            return heard;
        }

        juce::MidiBuffer renderBlock()
        {
            // No audio channels are needed, as only the MIDI output is looked at. The MIDI buffer
            // starts empty for each block, so no note is counted twice.
            juce::AudioBuffer<float> audio (0, blockSize);
            juce::MidiBuffer midi;
            engine.processBlock (audio, midi);
            return midi;
        }

        static constexpr int blockSize = 2048;
        selkor::test::FakePlayHead playHead;
    };
}

TEST_F (FactoryPresets, EveryShippedPresetIsListedLoadsAndPlaysAllThreeParts)
{
    const auto names = presets().listPresetFiles();
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_GE (names.size(), 10) << "a fresh install has presets to choose from";

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (name.startsWith ("Factory\\")) << "nothing but the factory on a fresh home";
        EXPECT_TRUE (name.contains (" - ")) << "genre, then mood";

        presets().loadPresetFile (name);
        // A failed load keeps the previous name, so without this check the preset before would be
        // played and judged in its place.
        ASSERT_EQ (presets().currentPresetName(), name);

        const auto heard = playTwoBars();
        EXPECT_GT (heard.partNotes[0], 0) << "melodic";
        EXPECT_GT (heard.partNotes[1], 0) << "rhythm";
        EXPECT_GT (heard.partNotes[2], 0) << "chord";
        // Every note the three parts count must also leave as a note-on. More are allowed, so this
        // is not a test for equality.
        EXPECT_GE (heard.midiNoteOns, heard.partNotes[0] + heard.partNotes[1] + heard.partNotes[2]);
    }
}
