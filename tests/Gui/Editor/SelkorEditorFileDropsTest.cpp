/*
 * Checks how the editor treats files dropped on it. A file is first classified as MIDI, pattern,
 * preset or nothing; presets and patterns are then copied into their library folder under a name
 * that is still free, and the copy is loaded. The fixture points both libraries at a temporary
 * folder, so a test can read the outcome from the files there and from the managers' current
 * names. Refusals are checked both while dragging and on the drop itself, and for oversized or
 * deeply nested files also by the line they log.
 */
#include "SelkorEditor.h"
#include "Gui/Toolbar/Top/TopToolbarPresetItems.h"

#include "Service/Presets/PresetManager.h"
#include "Support/GuiSnapshot.h"
#include "Support/HostileXmlTexts.h"
#include "Support/LogCapture.h"
#include "Support/OpenEditorFixture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace selkor::test;
using Kind = SelkorEditor::DroppedFileKind;

namespace
{
    // The smallest text used here that counts as a pattern: an XML declaration, the Selkor root
    // and one section holding a pattern. A preset is the whole state instead.
    const char* const selkorDropPatternText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Selkor><melodic><pattern><step key=\"4\"/><step key=\"7\"/></pattern></melodic></Selkor>\n";

    /** An editor whose preset and pattern libraries live in a temporary folder, with a folder
        of files to drop beside them. */
    class SelkorEditorFileDrops : public OpenEditorFixture
    {
    protected:
        void SetUp() override
        {
            OpenEditorFixture::SetUp();
            // The folders must exist before a drop, because copying into a missing folder is
            // refused.
            presetFolder.createDirectory();
            patternFolder.createDirectory();
            dropped.createDirectory();
            // Only the first of the three places is filled, and that is where dropped files are
            // expected to land.
            engine().presetManager->setFolders ({ presetFolder, {}, {} });
            engine().patternManager->setFolders ({ patternFolder, {}, {} });
        }

        // Writes a file to be dropped, replacing one of the same name. It uses EXPECT because a
        // fatal assertion cannot be used in a function that returns a value.
        juce::File write (const juce::String& name, const juce::String& text)
        {
            const auto file = dropped.getChildFile (name);
            EXPECT_TRUE (file.replaceWithText (text));
            return file;
        }

        /** A preset: the instance's whole state as it would save it. */
        juce::String presetText()
        {
            return state().createXml()->toString();
        }

        // Declared before the three paths, which are built from it: members are initialised in the
        // order of their declaration.
        TemporaryFolder root { "selkor-drops" };
        const juce::File presetFolder = root.folder.getChildFile ("Presets");
        const juce::File patternFolder = root.folder.getChildFile ("Patterns");
        const juce::File dropped = root.folder.getChildFile ("Dropped");
    };
}

TEST_F (SelkorEditorFileDrops, APresetIsCopiedUnderAFreeNameAndLoaded)
{
    // Takes the name that the copy of song.xml would get. Its text is no preset, so a replacement
    // would show at once.
    const auto existing = presetFolder.getChildFile ("song.slk");
    ASSERT_TRUE (existing.replaceWithText ("kept as it was"));
    const auto song = write ("song.xml", presetText());

    ASSERT_TRUE (editor->isInterestedInFileDrag ({ song.getFullPathName() }));
    editor->filesDropped ({ song.getFullPathName() }, 10, 10);

    // The copy gets the library's extension, and since song.slk is taken, a two-digit number as
    // well.
    const auto copy = presetFolder.getChildFile ("song #01.slk");
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_EQ (copy.loadFileAsString(), song.loadFileAsString());
    EXPECT_EQ (existing.loadFileAsString(), "kept as it was") << "an existing file is never replaced";
    // The name is the file's name without its extension, behind the prefix "User\".
    EXPECT_EQ (engine().presetManager->currentPresetName(), "User\\song #01");

    // The top toolbar's preset list knows the new file at once.
    using PresetList = Gui::TopToolbarItemFactory::PresetListToolbarComboBox;

    // A missing list ends in the failure below, so these checks cannot be skipped unnoticed.
    if (auto* list = editor->getTopItems().itemAs<PresetList> (Gui::TopToolbarItemFactory::presetListId))
    {
        EXPECT_TRUE (list->getNames().contains ("User\\song #01"));
        EXPECT_EQ (list->getButton().getButtonText(), "User\\song #01");
    }
    else
    {
        ADD_FAILURE() << "the editor's top toolbar holds no preset list";
    }

    saveSnapshot (*editor, "presetDropped");
}

TEST_F (SelkorEditorFileDrops, APatternFileGoesToThePatternFolder)
{
    const auto pattern = write ("riff.xml", selkorDropPatternText);
    EXPECT_EQ (SelkorEditor::classifyDroppedFile (pattern), Kind::pattern);

    editor->filesDropped ({ pattern.getFullPathName() }, 0, 0);
    EXPECT_TRUE (patternFolder.getChildFile ("riff.slk").existsAsFile());
    EXPECT_FALSE (presetFolder.getChildFile ("riff.slk").exists());
    // Unlike a preset's, a pattern's current name has no "User\" prefix.
    EXPECT_EQ (engine().patternManager->currentPresetName(), "riff");
}

TEST_F (SelkorEditorFileDrops, SeveralPresetsAreEachCopiedAndTheLastStaysLoaded)
{
    const auto first = write ("first.xml", presetText());
    const auto second = write ("second.slk", presetText());

    // Files are handled in the order of the list, so the second is the one left loaded. Both .xml
    // and .slk sources end up as .slk.
    editor->filesDropped ({ first.getFullPathName(), second.getFullPathName() }, 0, 0);
    EXPECT_TRUE (presetFolder.getChildFile ("first.slk").existsAsFile());
    EXPECT_TRUE (presetFolder.getChildFile ("second.slk").existsAsFile());
    EXPECT_EQ (engine().presetManager->currentPresetName(), "User\\second");
}

TEST_F (SelkorEditorFileDrops, OnlyMidiAndOwnStateFilesAreTaken)
{
    // Builds 300 nested elements below the three outer ones. The text is well formed and shaped
    // like a pattern, so its depth is the only reason left to refuse it.
    std::string deep = "<?xml version=\"1.0\"?>\n<Selkor><melodic><pattern>";
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    for (int i = 0; i < 300; ++i)
        deep += "</a>";
    deep += "</pattern></melodic></Selkor>";

    struct Case { const char* name; juce::String text; Kind kind; };
    // MIDI goes by the extension alone, in upper or lower case, even when the content is empty or
    // something else. XML goes by its text: the declaration must be there and must stand at the
    // very start, so two leading spaces in late.xml are enough for a refusal.
    const Case cases[] {
        { "take.mid", "not really MIDI", Kind::midi },
        { "TAKE.MID", "", Kind::midi },
        { "take.Smf", "", Kind::midi },
        { "riff.xml", selkorDropPatternText, Kind::pattern },
        { "foreign.xml", "<?xml version=\"1.0\"?>\n<Document><a/><b/></Document>", Kind::none },
        { "broken.xml", "<?xml version=\"1.0\"?>\n<Selkor><melodic>", Kind::none },
        { "bare.xml", "<Selkor><melodic><pattern/></melodic><rhythm/></Selkor>", Kind::none },
        { "late.xml", "  <?xml version=\"1.0\"?><Selkor><melodic><pattern/></melodic><rhythm/></Selkor>", Kind::none },
        { "onechild.xml", "<?xml version=\"1.0\"?>\n<Selkor><rhythm><voice/></rhythm></Selkor>", Kind::none },
        { "nochild.xml", "<?xml version=\"1.0\"?>\n<Selkor/>", Kind::none },
        { "notes.txt", "hello", Kind::none },
        { "deep.xml", juce::String (deep), Kind::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = write (c.name, c.text);
        EXPECT_EQ (SelkorEditor::classifyDroppedFile (file), c.kind);

        if (c.kind == Kind::none)
        {
            EXPECT_FALSE (editor->isInterestedInFileDrag ({ file.getFullPathName() }));
            // Drops the file although the drag was refused, so the drop has to make its own check.
            editor->filesDropped ({ file.getFullPathName() }, 0, 0);
        }
    }

    // Nothing refused left a file behind. The MIDI files were only classified, not dropped.
    EXPECT_EQ (presetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (patternFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    const auto midi = dropped.getChildFile ("take.mid").getFullPathName();
    const auto text = dropped.getChildFile ("notes.txt").getFullPathName();
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ midi }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ midi, text })) << "one file that would be skipped refuses the list";
    // The extension alone is not enough here: a file that does not exist is refused while
    // dragging.
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ midi, dropped.getChildFile ("missing.mid").getFullPathName() }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ "relative/take.mid" }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({}));
}

TEST_F (SelkorEditorFileDrops, AFileAboveTheSizeCapIsRefusedBeforeItIsRead)
{
    // Sparse: the declaration, then nothing written up to one byte past the cap.
    const auto huge = write ("huge.xml", "<?xml version=\"1.0\"?>\n<Selkor>");
    // truncate also lengthens a file and fills the gap with zero bytes. One byte above the cap is
    // the smallest size that must be refused.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) Service::presetfiles::maxPresetFileBytes + 1), 0);

    ScopedLogCapture log;
    EXPECT_EQ (SelkorEditor::classifyDroppedFile (huge), Kind::none);
    // The logged reason tells a refusal by size from one caused by the incomplete XML, which would
    // also give none.
    EXPECT_EQ (log.countLinesContaining ("not read: larger than"), 1) << log.getLines().joinIntoString ("\n");
}

TEST_F (SelkorEditorFileDrops, CopiesCountOnPastTakenNamesAndStayInsideTheFolder)
{
    const auto source = write ("take.xml", selkorDropPatternText);
    // The two taken names hold different texts, so a change to either can be told apart below.
    ASSERT_TRUE (patternFolder.getChildFile ("take.slk").replaceWithText ("0"));
    ASSERT_TRUE (patternFolder.getChildFile ("take #01.slk").replaceWithText ("1"));

    const auto copy = SelkorEditor::copyIntoFolderUnderFreeName (source, patternFolder);
    // Both take and take #01 are in use, so the count goes on to 02.
    EXPECT_EQ (copy, patternFolder.getChildFile ("take #02.slk"));
    EXPECT_EQ (patternFolder.getChildFile ("take.slk").loadFileAsString(), "0");
    EXPECT_EQ (patternFolder.getChildFile ("take #01.slk").loadFileAsString(), "1");
    // The two files from before and the one copy.
    EXPECT_EQ (patternFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3)
        << "the temporary copy is gone";

    // A name that is not a plain file name is refused.
    EXPECT_EQ (SelkorEditor::copyIntoFolderUnderFreeName (write ("..xml", selkorDropPatternText), patternFolder), juce::File());

    // A missing target folder gives the empty File, the same failure value as a refused name.
    EXPECT_EQ (SelkorEditor::copyIntoFolderUnderFreeName (source, root.folder.getChildFile ("missing")), juce::File());
}

TEST (SelkorEditorFileDropsRobustness, NestingHiddenFromACountOfTheTextIsRefusedWhenAFileIsClassified)
{
    // The static classification alone: an editor is not built under the sanitizer step.
    const TemporaryFolder dropped { "selkor-drops-hidden" };

    for (const auto& hostile : hostileXmlTexts())
    {
        SCOPED_TRACE (hostile.name);
        const auto file = dropped.folder.getChildFile ("hidden.slk");
        // Written as raw bytes with an explicit length, so the text reaches the disk without a
        // detour through a String.
        ASSERT_TRUE (file.replaceWithData (hostile.text.data(), hostile.text.size()));
        // A new capture in each pass, so the single line expected below belongs to this text
        // alone.
        const ScopedLogCapture log;

        EXPECT_EQ (SelkorEditor::classifyDroppedFile (file), Kind::none);

        const auto lines = log.getLines();
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].startsWith (file.getFullPathName() + " not read: ")) << lines[0];
        // The result none has many possible causes; the logged line proves that the hidden nesting
        // was the one.
        EXPECT_TRUE (isHiddenNestingRefusal (lines[0])) << lines[0];
    }
}

TEST_F (SelkorEditorFileDrops, AFileHidingItsNestingIsRefusedWhileItIsDragged)
{
    for (const auto& hostile : hostileXmlTexts())
    {
        SCOPED_TRACE (hostile.name);
        const auto file = write ("hidden.slk", juce::String::fromUTF8 (hostile.text.data(), (int) hostile.text.size()));
        const ScopedLogCapture log;

        // Dragged over the window: classified before anything is dropped.
        EXPECT_FALSE (editor->isInterestedInFileDrag ({ file.getFullPathName() }));
        editor->filesDropped ({ file.getFullPathName() }, 0, 0);

        // Both the drag and the drop may log, so only a minimum is asked for, and each line is
        // then checked for the right reason.
        ASSERT_GE (log.getLines().size(), 1);

        for (const auto& line : log.getLines())
            EXPECT_TRUE (isHiddenNestingRefusal (line)) << line;
    }

    EXPECT_EQ (presetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
