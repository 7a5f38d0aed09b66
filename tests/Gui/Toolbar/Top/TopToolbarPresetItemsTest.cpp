/*
 * Drives the preset list, the step, save and delete buttons and the save dialog of the top toolbar
 * over a preset library in temporary folders, and checks button texts, captured menus, toasts and
 * files on disk. A test points the library at its folders, clears the current name and builds the
 * row before it touches any control. The TopToolbarPresets fixture does this through useLibrary(),
 * and TopToolbarPresetSave extends it with helpers that type into the modal dialogs and answer
 * them. Work that a menu or dialog finishes later arrives through the message loop, so tests run
 * it until idle before checking such results.
 */
#include "Gui/Toolbar/Top/TopToolbarPresetItems.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Toolbar/Top/TopToolbarFixture.h"
#include "Service/Presets/PresetManager.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/ModalAnswers.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace selkor::test;
using PresetList = Gui::TopToolbarItemFactory::PresetListToolbarComboBox;

namespace
{
    // A bare root element with no content, so a real save over it leaves different text. The tests
    // of shift-save and of overwriting tell a rewritten file from an untouched one by that
    // difference.
    const char* const presetItemsMinimalPreset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Selkor/>\n";

    /** A standalone row over a preset library of temporary folders holding the given presets
        (names relative to the base: "Factory/Bass", "User/Mine/Pad"). */
    struct TopToolbarPresets : testing::Test, TopToolbarRig
    {
        // Files come first, then the folders, then the cleared name, and the row last, so the row
        // starts from a complete library with no preset current. An empty list writes nothing, so
        // none of the three folders exists on disk then.
        void useLibrary (std::initializer_list<const char*> files)
        {
            for (const auto* relative : files)
            {
                const auto file = base.folder.getChildFile (juce::String (relative) + ".slk");
                // The folder must exist before the text can be written. "User/Mine/Pad" makes both
                // User and Mine here, because createDirectory also makes missing parents.
                file.getParentDirectory().createDirectory();
                EXPECT_TRUE (file.replaceWithText (presetItemsMinimalPreset));
            }

            // User is given before Factory, yet the names come back with Factory first in the
            // tests, so the order here does not set the order of the list. No test creates the
            // Tandrel folder, which leaves one missing folder in the library.
            library().setFolders ({ base.folder.getChildFile ("User"), base.folder.getChildFile ("Factory"),
                                    base.folder.getChildFile ("Tandrel") });
            library().clearCurrentPresetName();
            build (1900, 40);
        }

        // The destructor body runs before the rig base and the temporary folder are torn down, so
        // the toolbar can still be painted. It also runs when a test stopped early at an ASSERT.
        ~TopToolbarPresets() override { saveSnapshotOnDark (toolbar); }

        PresetManager& library() { return *engine.presetManager; }
        // Looks the item up on each call instead of keeping a pointer, so it stays right after a
        // test builds the row a second time. The result is dereferenced unchecked: call it only
        // once a row holding the list has been built.
        PresetList& list() { return *factory.itemAs<PresetList> (Gui::TopToolbarItemFactory::presetListId); }

        TemporaryFolder base { "selkor-top-presets" };
    };
}

TEST_F (TopToolbarPresets, PresetsShowAsAFolderTreeWithTheCurrentOnesFoldersTicked)
{
    useLibrary ({ "Factory/Bass", "User/Mine/Pad" });
    // A name is the path from the library folder down, joined with backslashes and without the
    // extension: User/Mine/Pad.slk becomes User\Mine\Pad.
    ASSERT_EQ (list().getNames(), juce::StringArray ({ "Factory\\Bass", "User\\Mine\\Pad" }));
    EXPECT_EQ (list().getButton().getButtonText(), "Presets");

    MenuCapture capture;
    list().getButton().onClick();
    ASSERT_EQ (capture.count(), 1);
    EXPECT_EQ (capture.last().choicePaths(), juce::StringArray ({ "Factory", "Factory > Bass", "User", "User > Mine", "User > Mine > Pad" }));
    EXPECT_EQ (capture.last().row ("Show Preset in Explorer"), nullptr) << "no preset is current";
    // The row ids are one-based positions in getNames(): Factory\Bass at index 0 has id 1 and
    // User\Mine\Pad at index 1 has id 2. Folder rows do not use up a number.
    EXPECT_EQ (capture.last().row ("Factory > Bass")->id, 1);
    EXPECT_EQ (capture.last().row ("User > Mine > Pad")->id, 2);
    EXPECT_TRUE (tickedRowPaths (capture.last()).isEmpty());
    // The dismissal is let through the message loop before the name changes, so nothing pending
    // from the first menu can reach the second half of the test.
    capture.dismiss();
    EXPECT_TRUE (runMessageLoopUntilIdle());

    library().setCurrentPresetName ("User\\Mine\\Pad", nullptr);
    list().refresh();
    EXPECT_EQ (list().getButton().getButtonText(), "User\\Mine\\Pad");
    selkor::contextOpenerOf (list().getButton())();
    // The same capture stays in place for both menus and its count adds up, hence 2 and not 1.
    ASSERT_EQ (capture.count(), 2);
    EXPECT_EQ (capture.last().trigger, selkor::menu::Trigger::contextClick);
    // The tick goes on the preset and on each folder above it, so the path can be followed from
    // the top level. The Factory branch stays unticked.
    EXPECT_EQ (tickedRowPaths (capture.last()), juce::StringArray ({ "User", "User > Mine", "User > Mine > Pad" }));
    EXPECT_NE (capture.last().row ("Show Preset in Explorer"), nullptr);
    capture.dismiss();
    EXPECT_TRUE (runMessageLoopUntilIdle());

    // Pad is still the library's current preset here. The fallback to "Presets" therefore depends
    // on the shown text being empty, not on what the library holds.
    list().setShownText ("");
    EXPECT_EQ (list().getButton().getButtonText(), "Presets");
}

TEST_F (TopToolbarPresets, AFreshHomeListsTheShippedFactoryPresets)
{
    // The program's own folders: the checkout's resources and a user folder that does not exist yet.
    const auto resources = juce::File (SELKOR_RESOURCES_FOLDER);
    // useLibrary() is not used because it would point the library at the test's own three folders.
    // Its last steps are repeated by hand instead, with the same order of folders, name and row.
    library().setFolders (PresetManager::defaultFolders (PresetManager::presets, {}, resources, base.folder));
    library().clearCurrentPresetName();
    build (1900, 40);

    // The folder's own row counts as a choice path, so it belongs in the list beside one entry for
    // each preset file.
    juce::StringArray expected { "Factory" };
    for (const auto& file : resources.getChildFile ("Presets/Factory").findChildFiles (juce::File::findFiles, false, "*.slk"))
        expected.add ("Factory > " + file.getFileNameWithoutExtension());
    // A folder scan promises no order, so both lists are sorted and only their contents are
    // compared. "Factory" is a prefix of the other entries and sorts first, which makes
    // expected[1] the first preset.
    expected.sortNatural();
    // Eleven is the folder row plus ten presets. Without this bound, a missing resource folder
    // would leave next to nothing to compare.
    ASSERT_GE (expected.size(), 11);

    MenuCapture capture;
    list().getButton().onClick();
    ASSERT_EQ (capture.count(), 1);
    auto shown = capture.last().choicePaths();
    shown.sortNatural();
    EXPECT_EQ (shown, expected);

    // The text after "> " is the bare preset name. An entry "Factory > Bass" gives "Bass", which
    // is picked as "Factory > Bass" and must become current as "Factory\Bass".
    ASSERT_TRUE (capture.pick ("Factory > " + expected[1].fromFirstOccurrenceOf ("> ", false, false)));
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (library().currentPresetName(), "Factory\\" + expected[1].fromFirstOccurrenceOf ("> ", false, false));
}

TEST_F (TopToolbarPresets, AnEmptyLibraryShowsOneRowThatSaysSoAndTheFolderRow)
{
    useLibrary ({});
    ASSERT_TRUE (list().getNames().isEmpty());

    MenuCapture capture;
    list().getButton().onClick();
    ASSERT_EQ (capture.count(), 1) << "the click always shows a menu";
    const auto& shown = capture.last();
    ASSERT_EQ (shown.choicePaths(), juce::StringArray ({ "No presets yet - save one to start", "Show Presets Folder" }));
    EXPECT_FALSE (shown.row ("No presets yet - save one to start")->enabled);
    EXPECT_TRUE (shown.row ("Show Presets Folder")->enabled);
    // The disabled row refuses the pick, so the menu is still open afterwards and has to be
    // dismissed.
    EXPECT_FALSE (capture.pick ("No presets yet - save one to start"));
    capture.dismiss();
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (library().currentPresetName(), "");
}

TEST_F (TopToolbarPresets, AChosenPresetLoadsAndTheButtonsStepThroughTheLibraryWrapping)
{
    // The library order is Factory\Bass, User\Lead, User\Mine\Pad, and the step buttons below move
    // through these three positions.
    useLibrary ({ "Factory/Bass", "User/Lead", "User/Mine/Pad" });

    MenuCapture capture;
    list().getButton().onClick();
    ASSERT_TRUE (capture.pick ("User > Lead"));
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (library().currentPresetName(), "User\\Lead");
    EXPECT_EQ (list().getButton().getButtonText(), "User\\Lead");

    library().clearCurrentPresetName();
    // The step takes effect inside the click, so name and text are checked without running the
    // message loop. With none current, previous goes to the third entry, and next from there goes
    // round to the first.
    button (Gui::TopToolbarItemFactory::previousPresetId)->onClick();
    EXPECT_EQ (library().currentPresetName(), "User\\Mine\\Pad") << "from none, previous loads the last";
    EXPECT_EQ (list().getButton().getButtonText(), "User\\Mine\\Pad");
    button (Gui::TopToolbarItemFactory::nextPresetId)->onClick();
    EXPECT_EQ (library().currentPresetName(), "Factory\\Bass") << "next wraps to the first";
    EXPECT_TRUE (runMessageLoopUntilIdle());
}

TEST_F (TopToolbarPresets, ShiftSaveRewritesTheCurrentPresetAndShiftDeleteDeletesAtOnce)
{
    useLibrary ({ "User/Lead" });
    const auto lead = base.folder.getChildFile ("User/Lead.slk");
    const auto written = lead.loadFileAsString();

    // The handlers are called directly, with no mouse event to carry a modifier, so shift is set
    // in JUCE's static modifier state. The destructor sets it to no keys held, not to the earlier
    // state, which keeps shift from leaking into later tests.
    struct HeldShift
    {
        HeldShift() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier); }
        ~HeldShift() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
    };

    {
        HeldShift shift;
        button (Gui::TopToolbarItemFactory::saveId)->onClick();
        EXPECT_EQ (lead.loadFileAsString(), written) << "no current preset: nothing is saved";

        // The file on disk is the one useLibrary() wrote, so naming it current is enough for the
        // next save to have a target.
        library().setCurrentPresetName ("User\\Lead", nullptr);
        button (Gui::TopToolbarItemFactory::saveId)->onClick();
        EXPECT_NE (lead.loadFileAsString(), written) << "saved again under its own name";

        // The row is built again from an explicit list of item ids before the delete button is
        // looked up. The current preset belongs to the library and not to the row, so it is still
        // User\Lead when the button is clicked.
        build (1900, 40, { 6, 7, 8, 10 });
        button (Gui::TopToolbarItemFactory::deleteId)->onClick();
    }

    // The file is gone without a dialog being answered or the message loop being run, which is
    // what shift adds to a delete.
    EXPECT_FALSE (lead.existsAsFile());
    EXPECT_FALSE (library().hasCurrentPreset());
    EXPECT_EQ (list().getButton().getButtonText(), "Presets");
}

TEST_F (TopToolbarPresets, TheChooserIsAsWideAsItsNameUpTo300)
{
    useLibrary ({ "User/Lead" });
    int preferred = 0, minimum = 0, maximum = 0;

    // Only the shown text changes here and no preset becomes current, so the sizes are tested by
    // the text alone.
    list().setShownText ("Lead");
    ASSERT_TRUE (list().getSheddableSizes (40, false, preferred, minimum, maximum));
    const auto shortWidth = preferred;
    // The maximum is the fixed cap of 300, while the preferred width follows the text and may not
    // pass that cap.
    EXPECT_EQ (maximum, 300);
    EXPECT_LE (minimum, preferred);

    list().setShownText ("User\\A very long preset name that does not fit the toolbar at all");
    ASSERT_TRUE (list().getSheddableSizes (40, false, preferred, minimum, maximum));
    EXPECT_GT (preferred, shortWidth);
    EXPECT_LE (preferred, 300);
    // With the second argument true the chooser offers no sizes at all and returns false.
    EXPECT_FALSE (list().getSheddableSizes (40, true, preferred, minimum, maximum));
}

TEST_F (TopToolbarPresets, TheRowIsLaidOutAgainTheMomentTheCurrentNameChanges)
{
    useLibrary ({ "User/Lead" });
    ASSERT_EQ (list().getButton().getButtonText(), "Presets");
    // The width laid out for the text "Presets" is the baseline that the last pass, with the empty
    // name, must come back to.
    const auto narrow = list().getWidth();

    // Saved under a new name: the chooser takes the room its name needs at once, with no later
    // layout of the row. Each time on a later turn of the message loop, whose first look at
    // whether the row's items fit asks every item for its sizes.
    for (const auto* name : { "User\\mybeat", "User\\A longer name for the new beat", "" })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (runMessageLoopUntilIdle());
        // None of these names has a file in the library, so the width can only come from the name
        // itself.
        library().setCurrentPresetName (name, nullptr);
        list().refresh();
        int preferred = 0, minimum = 0, maximum = 0;
        // The sizes are asked for at the toolbar's real thickness, so the preferred width can be
        // compared with what the row has already given the chooser. No layout is requested in
        // between.
        ASSERT_TRUE (list().getSheddableSizes (toolbar.getThickness(), false, preferred, minimum, maximum));
        EXPECT_EQ (list().getWidth(), preferred);
    }

    EXPECT_EQ (list().getWidth(), narrow) << "back to the empty name's width";
}

namespace
{
    /** The save dialog over a temporary user folder, answered through the modal harness. */
    struct TopToolbarPresetSave : TopToolbarPresets
    {
        // Each save test starts with User/Lead.slk on disk. It is the existing file for the
        // overwrite tests, and writing it also creates the User folder the dialog opens on.
        TopToolbarPresetSave()
        {
            useLibrary ({ "User/Lead" });
            owner.setSize (800, 600);
        }

        ~TopToolbarPresetSave() override
        {
            // A test that stopped at an ASSERT can leave dialogs open, one over another. Each gets
            // the answer 0 until none is left or one does not take it, and this happens before the
            // base class takes its snapshot and the factory goes.
            while (modal::top() != nullptr && modal::answer (0))
                ;
        }

        juce::File user() { return base.folder.getChildFile ("User"); }

        /** Opens the dialog and types the file name into its browser. */
        void openWith (const juce::String& fileName)
        {
            factory.showPresetSaveDialog();
            // A failed ASSERT in a helper returns only from the helper, and the calling test
            // carries on.
            ASSERT_NE (factory.getSaveBrowser(), nullptr);
            factory.getSaveBrowser()->setFileName (fileName);
        }

        juce::StringArray toasts()
        {
            juce::StringArray texts;

            // Taking the toasts also removes them, so a second call lists only newer ones. The
            // new-folder test relies on this when it expects one toast for each refused name
            // instead of a growing total. Each line reads as kind, title and message: "3 title /
            // message".
            for (const auto& toast : engine.takeToasts())
                texts.add (juce::String (toast.kind) + " " + toast.title + " / " + toast.message);

            return texts;
        }

        // Folders and links are counted along with files, at any depth, so the tests notice
        // whatever a refused name might have left behind.
        juce::Array<juce::File> filesUnderBase() { return base.folder.findChildFiles (juce::File::findFilesAndDirectories, true); }

        /** The open dialog's name box: the browser's one text editor of its own. */
        juce::TextEditor* nameBox()
        {
            // Only direct children are searched, so an editor deeper inside the file list is not
            // mistaken for the name box. The result is null when no save browser is open.
            if (auto* browser = factory.getSaveBrowser())
                for (auto* child : browser->getChildren())
                    if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                        return box;

            return nullptr;
        }

        /** Selects what the field holds and types the text over it, key by key (no text empties it). */
        static void typeInto (juce::TextEditor& field, const juce::String& text)
        {
            // With everything selected, the first key replaces the old text and the rest are added
            // to it. Empty text has no first key, so the delete key removes the selection instead.
            field.selectAll();

            if (text.isEmpty())
                modal::typeKey (field, juce::KeyPress (juce::KeyPress::deleteKey));

            for (auto character : text)
                modal::typeKey (field, juce::KeyPress ((int) character, {}, character));
        }

        static bool typeReturn (juce::Component& focused) { return modal::typeKey (focused, juce::KeyPress (juce::KeyPress::returnKey)); }
        static bool typeEscape (juce::Component& focused) { return modal::typeKey (focused, juce::KeyPress (juce::KeyPress::escapeKey)); }
    };
}

TEST_F (TopToolbarPresetSave, ANewNameIsWrittenAtOnceAndAnExistingOneOnlyAfterConfirming)
{
    openWith ("Bass");
    auto* dialog = modal::topAlertWindow();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Preset");
    EXPECT_EQ (factory.getSaveDialogMessage(), "Selkor Presets");
    EXPECT_EQ (modal::buttonTexts (*dialog), juce::StringArray ({ "New Folder", "OK", "Cancel" }));
    saveSnapshot (*dialog, "save dialog");
    // One OK is enough for a new name, and the file is there as soon as the press returns.
    ASSERT_TRUE (modal::pressButton ("OK"));
    EXPECT_TRUE (user().getChildFile ("Bass.slk").existsAsFile());

    const auto lead = user().getChildFile ("Lead.slk");
    const auto before = lead.loadFileAsString();
    openWith ("Lead");
    ASSERT_TRUE (modal::pressButton ("OK"));
    auto* confirm = modal::topAlertWindow();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Overwrite Preset 'Lead.slk'");
    // Cancelling the question must leave the existing preset's text exactly as it was.
    ASSERT_TRUE (modal::pressButton ("Cancel"));
    EXPECT_EQ (lead.loadFileAsString(), before);

    openWith ("Lead");
    ASSERT_TRUE (modal::pressButton ("OK"));
    // The first OK answers the save dialog and this one answers the overwrite question.
    ASSERT_TRUE (modal::pressButton ("OK"));
    EXPECT_NE (lead.loadFileAsString(), before);
}

TEST_F (TopToolbarPresetSave, TheReservedNameAndFilesOutsideTheFolderAreRefused)
{
    // The toast names 'init.slk' without the leading space, so the name is trimmed before it is
    // compared with the reserved one. A space in front is no way round the refusal.
    openWith (" init");
    ASSERT_TRUE (modal::pressButton ("OK"));
    EXPECT_EQ (toasts(), juce::StringArray ("3 Unable to overwrite 'init.slk' / Sorry!"));
    EXPECT_FALSE (user().getChildFile (" init.slk").existsAsFile());

    const auto filesBefore = filesUnderBase().size();
    // Taken from the User folder, this resolves to Escaped.slk directly in the base folder, which
    // is checked at the end.
    openWith ("../Escaped");
    ASSERT_TRUE (modal::pressButton ("OK"));

    // A link inside the folder that points outside it leads nowhere either.
    TemporaryFolder outside { "selkor-top-presets-outside" };
    // The call is made on the link's target and is given the place of the link. "Away/Stolen" then
    // looks like a path below User, so a check of the path text alone would accept it. Only
    // resolving the link shows that it leads outside.
    ASSERT_TRUE (outside.folder.createSymbolicLink (user().getChildFile ("Away"), true));
    openWith ("Away/Stolen");
    ASSERT_TRUE (modal::pressButton ("OK"));

    EXPECT_EQ (filesUnderBase().size(), filesBefore + 1) << "only the link itself is new";
    EXPECT_FALSE (outside.folder.getChildFile ("Stolen.slk").exists());
    EXPECT_FALSE (base.folder.getChildFile ("Escaped.slk").exists());
}

TEST_F (TopToolbarPresetSave, BrowsingAboveTheFolderSnapsBackAndSubfoldersNameTheDialog)
{
    user().getChildFile ("Pads").createDirectory();
    factory.showPresetSaveDialog();
    auto* browser = factory.getSaveBrowser();
    ASSERT_NE (browser, nullptr);

    browser->setRoot (user().getChildFile ("Pads"));
    // The message follows the browser's folder at once: a subfolder gives its own name, and the
    // preset folder itself gives "Selkor Presets".
    EXPECT_EQ (factory.getSaveDialogMessage(), "Pads");

    browser->setRoot (base.folder);
    // The way back to the preset folder is checked only after the message loop has run.
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (browser->getRoot(), user()) << "snapped back";
    EXPECT_EQ (factory.getSaveDialogMessage(), "Selkor Presets");
}

TEST_F (TopToolbarPresetSave, NewFolderTakesOnePlainNameAndReopensTheDialog)
{
    struct Case { const char* typed; bool created; bool toast; };

    // Blank text is dropped silently, while a refused name raises a toast. "a/b" would stay inside
    // the preset folder but is refused all the same, since it names two levels and not one plain
    // folder.
    for (auto c : { Case { "  ", false, false }, Case { "Pads", true, false }, Case { "../x", false, true },
                    Case { "a/b", false, true }, Case { "/abs", false, true }, Case { ".", false, true } })
    {
        SCOPED_TRACE (c.typed);
        // Counted afresh in each pass, because the Pads folder made by the second case is part of
        // the baseline for the later ones.
        const auto before = filesUnderBase().size();
        factory.showPresetSaveDialog();
        ASSERT_TRUE (modal::pressButton ("New Folder"));

        auto* ask = modal::topAlertWindow();
        ASSERT_NE (ask, nullptr);
        EXPECT_EQ (ask->getName(), "New Folder");
        ask->getTextEditor ("folderName")->setText (c.typed);
        ASSERT_TRUE (modal::pressButton ("OK"));
        EXPECT_TRUE (runMessageLoopUntilIdle());

        EXPECT_EQ (filesUnderBase().size(), before + (c.created ? 1 : 0));
        EXPECT_EQ (toasts().size(), c.toast ? 1 : 0);
        ASSERT_NE (modal::topAlertWindow(), nullptr);
        EXPECT_EQ (modal::topAlertWindow()->getName(), "Save Preset") << "the dialog reopens";
        // The reopened dialog has to be closed here: the save dialog does not open while a modal
        // one is up, so the next pass would otherwise work on the old one.
        ASSERT_TRUE (modal::pressButton ("Cancel"));
    }

    EXPECT_TRUE (user().getChildFile ("Pads").isDirectory());
}

TEST_F (TopToolbarPresetSave, ANameTypedAndReturnSavesItAndEscapeClosesWithNothingSaved)
{
    factory.showPresetSaveDialog();
    auto* box = nameBox();
    ASSERT_NE (box, nullptr);
    typeInto (*box, "Bass");
    EXPECT_EQ (box->getText(), "Bass");
    saveSnapshot (*modal::topAlertWindow(), "name typed");
    EXPECT_TRUE (typeReturn (*box));
    EXPECT_EQ (modal::top(), nullptr) << "Return is the dialog's OK";
    EXPECT_TRUE (user().getChildFile ("Bass.slk").existsAsFile());

    // Escape in the name box, or with the file list in front: closed, nothing written.
    const auto filesBefore = filesUnderBase();

    for (const auto inList : { false, true })
    {
        SCOPED_TRACE (inList ? "in the list" : "in the name box");
        factory.showPresetSaveDialog();
        ASSERT_NE (nameBox(), nullptr);
        // Text is typed before Escape in both passes, so there is a usable name that a mistaken
        // save would write.
        typeInto (*nameBox(), "Drums");
        // The browser hands out its list through JUCE's display interface, which is not itself a
        // Component, so a cast across to the component side is needed before keys can be sent to
        // it.
        auto* list = dynamic_cast<juce::Component*> (factory.getSaveBrowser()->getDisplayComponent());
        ASSERT_NE (list, nullptr);
        typeEscape (inList ? *list : static_cast<juce::Component&> (*nameBox()));
        EXPECT_EQ (modal::top(), nullptr) << "Escape is the dialog's Cancel";
        EXPECT_EQ (filesUnderBase(), filesBefore);
    }
}

TEST_F (TopToolbarPresetSave, ReturnOnAFoldersNameOpensTheFolderAndOnNoNameDoesNothing)
{
    user().getChildFile ("Pads").createDirectory();
    factory.showPresetSaveDialog();
    auto* dialog = modal::topAlertWindow();
    auto* box = nameBox();
    ASSERT_TRUE (dialog != nullptr && box != nullptr);

    // Return on an emptied box must neither close the dialog nor save a file without a name.
    typeInto (*box, "");
    typeReturn (*box);
    EXPECT_EQ (modal::top(), dialog) << "no name: the dialog stays";

    // Pads was created before the dialog opened. Return on its name moves the browser into it and
    // empties the box, ready for a file name.
    typeInto (*box, "Pads");
    typeReturn (*box);
    EXPECT_EQ (modal::top(), dialog) << "a folder's name opens the folder";
    EXPECT_EQ (factory.getSaveBrowser()->getRoot(), user().getChildFile ("Pads"));
    EXPECT_EQ (factory.getSaveDialogMessage(), "Pads");
    EXPECT_EQ (box->getText(), "");

    // The name now counts from the opened folder, so "Warm" is written as Pads/Warm.slk. The box
    // is the same editor as before, as the dialog was never reopened.
    typeInto (*box, "Warm");
    typeReturn (*box);
    EXPECT_EQ (modal::top(), nullptr);
    EXPECT_TRUE (user().getChildFile ("Pads/Warm.slk").existsAsFile());
}

TEST_F (TopToolbarPresetSave, AFileOpenedFromTheListAnswersOkAndAsksBeforeOverwriting)
{
    const auto lead = user().getChildFile ("Lead.slk");
    const auto before = lead.loadFileAsString();
    factory.showPresetSaveDialog();
    auto* browser = factory.getSaveBrowser();
    ASSERT_NE (browser, nullptr);

    // What the browser says of a file picked in its list and opened there (Return or a double
    // click): the name box holds its name, and the dialog's default button answers.
    browser->setFileName ("Lead");
    // The factory is called as the browser's listener would be. The dialog's answer comes later,
    // so the message loop runs before the question is looked for.
    factory.fileDoubleClicked (lead);
    EXPECT_TRUE (runMessageLoopUntilIdle());
    auto* confirm = modal::topAlertWindow();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Overwrite Preset 'Lead.slk'");
    // Escape refuses the overwrite and does not bring the save dialog back, so no modal dialog is
    // left.
    EXPECT_TRUE (typeEscape (*confirm));
    EXPECT_EQ (modal::top(), nullptr);
    EXPECT_EQ (lead.loadFileAsString(), before);
}

TEST_F (TopToolbarPresetSave, TheNewFolderDialogTakesReturnAsOkAndEscapeAsCancel)
{
    struct Case { const char* key; bool created; };

    // Escape has to go first. After the Return pass the Keys folder exists, and the check that
    // nothing was created would fail.
    for (auto c : { Case { "Escape", false }, Case { "Return", true } })
    {
        SCOPED_TRACE (c.key);
        factory.showPresetSaveDialog();
        ASSERT_TRUE (modal::pressButton ("New Folder"));
        auto* ask = modal::topAlertWindow();
        ASSERT_NE (ask, nullptr);
        auto* field = ask->getTextEditor ("folderName");
        ASSERT_NE (field, nullptr);
        typeInto (*field, "Keys");
        EXPECT_TRUE (c.created ? typeReturn (*field) : typeEscape (*field));
        EXPECT_TRUE (runMessageLoopUntilIdle());

        EXPECT_EQ (user().getChildFile ("Keys").isDirectory(), c.created);
        ASSERT_NE (modal::topAlertWindow(), nullptr);
        EXPECT_EQ (modal::topAlertWindow()->getName(), "Save Preset") << "the save dialog comes back";
        ASSERT_TRUE (modal::pressButton ("Cancel"));
    }
}

TEST_F (TopToolbarPresetSave, NothingOpensWhileAModalDialogIsOpen)
{
    factory.showPresetSaveDialog();
    auto* first = modal::topAlertWindow();
    ASSERT_NE (first, nullptr);

    MenuCapture capture;
    // The menu, the save button and a direct call are all tried while the first dialog is up. The
    // capture must stay empty and the top window must still be the same object.
    list().showMenu (selkor::menu::Trigger::anchored);
    button (Gui::TopToolbarItemFactory::saveId)->onClick();
    factory.showPresetSaveDialog();

    EXPECT_EQ (capture.count(), 0);
    EXPECT_EQ (modal::topAlertWindow(), first) << "no second dialog";
}

TEST_F (TopToolbarPresets, ShowPresetInExplorerHandsTheFolderAloneToXdgOpen)
{
    useLibrary ({ "User/Mine/Pad" });
    library().setCurrentPresetName ("User\\Mine\\Pad", nullptr);
    const auto folder = base.folder.getChildFile ("User/Mine");

    TemporaryFolder tools { "selkor-top-presets-bin" };
    const auto record = tools.folder.getChildFile ("argv.txt");
    const auto launcher = tools.folder.getChildFile ("xdg-open");
    ASSERT_TRUE (launcher.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName() + ".part'\n"
                                           "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                           false, false, "\n"));
    ASSERT_TRUE (launcher.setExecutePermission (true));

    // The string copies the value, so it survives the change to PATH made next. The tools folder
    // goes in front, so its xdg-open is found before an installed one.
    const juce::String oldPath (std::getenv ("PATH"));
    ::setenv ("PATH", (tools.folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    // Restores PATH on any way out, a failed ASSERT included. It is declared after the tools
    // folder and so runs before that folder is removed.
    const juce::ScopeGuard pathAfterwards { [&oldPath] { ::setenv ("PATH", oldPath.toRawUTF8(), 1); } };

    // The current preset's folder, and the user preset folder of an empty library's menu row.
    struct Case { int row; juce::File folder; };
    // Preset rows have ids from 1 up, so the negative ids cannot clash with them. The preset stays
    // current for both cases: -1 opens its folder, User/Mine, and -2 opens User regardless.
    for (const auto& c : { Case { -1, folder }, Case { -2, base.folder.getChildFile ("User") } })
    {
        SCOPED_TRACE (c.row);
        // Without this the wait in the second pass would end at once on the record left by the
        // first.
        record.deleteFile();
        list().performMenuChoice (c.row, list().getNames());
        // The launcher runs as a process of its own, so the test waits for its record, with a
        // limit in case it never comes.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return record.existsAsFile(); }, 10000));

        juce::StringArray lines;
        lines.addLines (record.loadFileAsString().trimEnd());
        // "1" shows that a single argument was passed, the folder and not the preset file. The
        // extra parentheses keep the macro from splitting the list at its comma.
        EXPECT_EQ (lines, (juce::StringArray { "1", c.folder.getFullPathName() }));
    }
}
