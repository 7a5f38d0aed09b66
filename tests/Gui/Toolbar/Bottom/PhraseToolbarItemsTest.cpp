/*
 * Checks the phrase controls of the bottom toolbar against a phrase library in a temporary folder:
 * the A/B target toggle, the phrase list with its menu, the previous and next buttons and the
 * favourite buttons. The target lives in the engine and the current phrase name in its pattern
 * manager, and the controls show and change those two. Tests set them directly, have the control
 * update itself, then click or choose and compare both sides. Clicks made with triggerClick arrive
 * through the message loop, so their effects are waited for.
 */
#include "Gui/Toolbar/Bottom/PhraseToolbarItems.h"

#include "BottomToolbarFixture.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "SelkorEditor.h"
#include "SelkorProcessor.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PresetManager.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>


namespace
{
    using Target = Gui::BottomToolbarItemFactory::PatternTargetToolbarToggle;
    using List = Gui::BottomToolbarItemFactory::PatternListToolbarComboBox;

    /** The bottom row with its phrase library in a temporary folder. */
    struct PhraseItems : selkor::test::BottomToolbarFixture
    {
        // The folder member is declared last but is still constructed before this body runs, so it
        // can be used here.
        PhraseItems() { useLibrary (folder.folder); }

        void useLibrary (const juce::File& library)
        {
            engine.patternManager->setFolders ({ library, {}, {} });
            // A name kept from the previous library would point to a phrase the new one need not
            // have.
            engine.patternManager->clearCurrentPresetName();
        }

        /** Stores phrase A as a new phrase file and returns its name (now current). */
        juce::String storePhrase()
        {
            // An empty name makes the manager choose an automatic one, which is returned.
            const auto name = engine.patternManager->savePreset ({});
            engine.patternManager->setCurrentPresetName (name, nullptr);
            return name;
        }

        /** Stores phrase A under each of the names (automatic names made within one second
            would all be listed alike). */
        void storePhrasesNamed (const juce::StringArray& phraseNames)
        {
            // Saves one real phrase, copies its file under each name and deletes the original, so
            // all listed phrases have the same content. The current name is cleared at the end
            // because its file is gone.
            storePhrase();
            const auto stored = engine.patternManager->currentPresetFile();

            // A failed ASSERT returns from this helper only. The calling test carries on, with a
            // library that may be incomplete.
            for (auto& name : phraseNames)
                ASSERT_TRUE (stored.copyFileTo (stored.getSiblingFile (name + ".slk")));

            ASSERT_TRUE (stored.deleteFile());
            engine.patternManager->clearCurrentPresetName();
        }

        // Items are fetched by number: 22 is the target toggle and 23 the list, and the tests
        // below click 24 for previous, 25 for next, 26 to add a favourite and 27 to remove it.
        Target& target() { return *factory.itemAs<Target> (22); }
        List& list() { return *factory.itemAs<List> (23); }

        selkor::test::TemporaryFolder folder { "selkor-phrases" };
    };

    juce::String holdsOf (juce::Component& component) { return component.getProperties()["selkorHolds"].toString(); }
}

TEST (PhraseDisplayName, AutomaticNamesShowDateAndTime)
{
    struct Case { const char* name; const char* shown; };

    // A full automatic name loses its prefix and year, and 13.45 becomes 13:45. "#7" is kept, but
    // seconds and what follows them are dropped. If a part does not fit, such as a two-digit year
    // or "#7x", only the prefix goes.
    for (auto c : { Case { "Selkor - 2024-05-01 13.45 #7", "05-01 13:45 #7" },
                    Case { "Selkor - 2024-05-01 13.45 #12", "05-01 13:45 #12" },
                    Case { "Selkor - 2024-05-01 13.45.12.34 B", "05-01 13:45" },
                    Case { "Selkor - 2024-05-01 13.45 #", "2024-05-01 13.45 #" },
                    Case { "Selkor - 2024-05-01 13.45 #7x", "2024-05-01 13.45 #7x" },
                    Case { "Selkor - 24-05-01 13.45 #7", "24-05-01 13.45 #7" },
                    Case { "Selkor - mine", "mine" },
                    Case { "Selkor - ", "" },
                    Case { "other", "other" },
                    Case { "", "" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (Gui::phraseDisplayName (c.name), juce::String (c.shown));
    }
}

TEST_F (PhraseItems, TheTargetCyclesAndIsStored)
{
    auto& file = *engine.settings.getUserSettings();
    // Fixes the starting point, since the steps below count on 0, 1, 2 and back to 0. The toggle
    // is refreshed by hand to show it.
    engine.setPatternTarget (0);
    target().refresh();
    EXPECT_EQ (target().button.getButtonText(), "A");
    EXPECT_TRUE ((bool) target().button.getProperties()["wholeValue"]);

    struct Step { int stored; const char* text; const char* hold; };

    for (auto step : { Step { 1, "B", "phrase B" }, Step { 2, "A+B", "phrases A and B" }, Step { 0, "A", "phrase A" } })
    {
        SCOPED_TRACE (step.text);
        target().button.triggerClick();
        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return engine.patternTarget() == step.stored; }));
        // The fallback of -1 keeps a missing entry from passing as a stored 0.
        EXPECT_EQ (file.getIntValue ("pattern/target", -1), step.stored);
        EXPECT_EQ (target().button.getButtonText(), step.text);
        EXPECT_EQ (holdsOf (target().button), step.hold);
    }

    target().setTarget (7);
    EXPECT_EQ (engine.patternTarget(), 2) << "clamped";
}

TEST_F (PhraseItems, TheTargetOffersItsRowsToTheEditorsMenu)
{
    engine.setPatternTarget (1);
    // The toggle carries a function that adds its rows to whatever menu it is given, so no menu
    // has to be opened here.
    const auto adder = selkor::contextItemsOf (target().button);
    ASSERT_TRUE (adder != nullptr);

    juce::PopupMenu menu;
    adder (menu);
    juce::StringArray texts;
    std::function<void()> chooseBoth;

    for (juce::PopupMenu::MenuItemIterator rows (menu); rows.next();)
    {
        auto& row = rows.getItem();
        texts.add (row.text + (row.isTicked ? " *" : ""));

        // Row ids are the target plus one, so id 3 stands for target 2, both phrases. The action
        // is copied out so it can be called after the toggle is gone.
        if (row.itemID == 3)
            chooseBoth = row.action;
    }

    EXPECT_EQ (texts, (juce::StringArray { "Phrase A", "Phrase B *", "Phrases A and B" }));
    ASSERT_TRUE (chooseBoth != nullptr);
    chooseBoth();
    EXPECT_EQ (engine.patternTarget(), 2);

    // Clearing the toolbar deletes the toggle while chooseBoth still exists. The target is set to
    // 0 first, so a wrongly applied row would show up as 2.
    toolbar.clear();
    engine.setPatternTarget (0);
    chooseBoth();
    EXPECT_EQ (engine.patternTarget(), 0) << "a row of a gone toggle does nothing";
}

TEST_F (PhraseItems, BothPhrasesWithoutANameShowMultiple)
{
    auto state = engine.parameters.state;
    // The local state shares its data with the engine's tree, so these names are what the list
    // reads. The flag picks the phrase: false for A, true for B.
    getOrCreateMelodicPattern (state, false, nullptr).setProperty (selkor::ids::name, "Lead", nullptr);
    getOrCreateMelodicPattern (state, true, nullptr).setProperty (selkor::ids::name, "", nullptr);

    target().setTarget (2);
    engine.patternManager->clearCurrentPresetName();
    list().updateText();
    EXPECT_EQ (list().button.getButtonText(), "multiple");
    // The colour is white at alpha 0x66, which is 102 of 255 or 40 percent. Both button states
    // need it, or the text would change when the button is toggled.
    EXPECT_EQ (list().button.findColour (juce::TextButton::textColourOffId), juce::Colour (0x66ffffff));
    EXPECT_EQ (list().button.findColour (juce::TextButton::textColourOnId), juce::Colour (0x66ffffff));
    EXPECT_EQ (holdsOf (list().button), "phrase A: Lead") << "an empty name has no line";

    getOrCreateMelodicPattern (state, true, nullptr).setProperty (selkor::ids::name, "Bass", nullptr);
    list().updateText();
    EXPECT_EQ (holdsOf (list().button), "phrase A: Lead\nphrase B: Bass");
    showView (0);
    factory.refreshForView();
    selkor::test::saveSnapshot (toolbar, "multiple");

    target().setTarget (0);
    engine.patternManager->clearCurrentPresetName();
    list().updateText();
    EXPECT_EQ (list().button.getButtonText(), "Phrases");
    // The dimmed colours must be removed rather than overwritten, so that the look and feel
    // decides again.
    EXPECT_FALSE (list().button.isColourSpecified (juce::TextButton::textColourOffId));
    EXPECT_FALSE (list().button.isColourSpecified (juce::TextButton::textColourOnId));
}

TEST_F (PhraseItems, TheMenuListsFavouritesTwiceAndLoadsTheChoice)
{
    selkor::test::MenuCapture capture;

    list().showMenu (selkor::menu::Trigger::anchored);
    ASSERT_EQ (capture.count(), 1);
    EXPECT_EQ (capture.last().row ("Show Phrase in Explorer"), nullptr) << "no phrase is current";
    capture.dismiss();

    const juce::String first ("Selkor - Lead"), second ("Bass");
    storePhrasesNamed ({ first, second });
    engine.patternManager->setCurrentPresetName (first, nullptr);
    // Acts on the current phrase, so the name has to be set first.
    engine.patternManager->setFavourite (true);

    list().showMenu (selkor::menu::Trigger::contextClick);
    auto& shown = capture.last();
    const auto names = list().phraseNames();
    // Ids are the position in phraseNames() plus one, because 0 is what a menu returns when
    // nothing is chosen. The position is looked up so the test does not depend on the sort order.
    const auto firstId = names.indexOf (first) + 1;
    const auto firstText = Gui::phraseDisplayName (first);
    ASSERT_GT (firstId, 0);

    const auto* favourite = shown.row ("Favourites > " + firstText);
    ASSERT_NE (favourite, nullptr);
    // The favourite row and the plain row share one id, so both lead to the same phrase and both
    // carry the tick.
    EXPECT_EQ (favourite->id, firstId);
    EXPECT_TRUE (favourite->ticked);
    EXPECT_EQ (shown.row ("Favourites > " + Gui::phraseDisplayName (second)), nullptr);

    const auto* listed = shown.row (firstText);
    ASSERT_NE (listed, nullptr);
    EXPECT_EQ (listed->id, firstId);
    EXPECT_TRUE (listed->ticked);
    EXPECT_FALSE (shown.row (Gui::phraseDisplayName (second))->ticked);
    EXPECT_NE (shown.row ("Show Phrase in Explorer"), nullptr);

    ASSERT_TRUE (capture.pick (shown, Gui::phraseDisplayName (second)));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (engine.patternManager->currentPresetName(), second);
    EXPECT_EQ (list().button.getButtonText(), Gui::phraseDisplayName (second));

    const auto before = capture.count();
    // With two phrases the valid ids are 1 and 2, so this tries 3, just past the end, and then 0.
    list().performMenuChoice (names.size() + 1, names);
    list().performMenuChoice (0, names);
    EXPECT_EQ (engine.patternManager->currentPresetName(), second) << "ids outside the list do nothing";

    juce::Component modal;
    // Stays modal until exitModalState below, so the list must refuse to open its menu in between.
    modal.enterModalState (false);
    list().showMenu (selkor::menu::Trigger::anchored);
    EXPECT_EQ (capture.count(), before) << "no menu while a modal component is open";
    modal.exitModalState (0);
}

TEST_F (PhraseItems, PreviousAndNextPhraseWrap)
{
    storePhrasesNamed ({ "one", "two" });
    const auto names = engine.patternManager->listPresetFiles();
    ASSERT_EQ (names.size(), 2);

    // Starts on the last listed phrase, so "next" has to wrap to names[0]. "Previous" then wraps
    // from there back to the last.
    engine.patternManager->setCurrentPresetName (names[names.size() - 1], nullptr);
    factory.item (25)->triggerClick();
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return engine.patternManager->currentPresetName() == names[0]; }));

    factory.item (24)->triggerClick();
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return engine.patternManager->currentPresetName() == names[1]; }));
}

TEST_F (PhraseItems, TheStarButtonsAddAndRemoveTheCurrentPhrase)
{
    storePhrasesNamed ({ "Bass" });
    engine.patternManager->setCurrentPresetName ("Bass", nullptr);

    factory.item (26)->triggerClick();
    // The star is applied when the posted click is handled, so the test waits for the state
    // instead of reading it at once.
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return engine.patternManager->isFavourite ("Bass"); }));

    factory.item (27)->triggerClick();
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return ! engine.patternManager->isFavourite ("Bass"); }));
}

TEST_F (PhraseItems, ShowPhraseStartsTheLauncherWithTheFolderAlone)
{
    // A folder whose name a shell would run, and a launcher on PATH that records its arguments.
    const auto library = folder.folder.getChildFile ("x$(touch pwned)");
    ASSERT_TRUE (library.createDirectory());
    useLibrary (library);
    ASSERT_TRUE (storePhrase().isNotEmpty());
    // The launcher is given the folder of the current phrase, so the phrase must really lie in the
    // oddly named library.
    ASSERT_TRUE (engine.patternManager->currentPresetFile().isAChildOf (library));

    const auto bin = folder.folder.getChildFile ("bin");
    const auto record = folder.folder.getChildFile ("argv.txt");
    ASSERT_TRUE (bin.createDirectory());
    const auto launcher = bin.getChildFile ("xdg-open");
    // The script writes the argument count and then each argument on its own line. It writes to a
    // ".part" file and renames it, so once argv.txt exists it is complete.
    ASSERT_TRUE (launcher.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName() + ".part'\n"
                                           "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                           false, false, "\n"));
    ASSERT_TRUE (launcher.setExecutePermission (true));

    const juce::String oldPath (std::getenv ("PATH"));
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // Choice -1 is the "Show Phrase in Explorer" row, kept apart from the phrase ids, which start
    // at 1.
    list().performMenuChoice (-1, list().phraseNames());
    const auto recorded = selkor::test::runMessageLoopUntil ([&] { return record.existsAsFile(); }, 10000);
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
    // Checked only after PATH is restored, so a failure here does not leave the changed PATH to
    // later tests.
    ASSERT_TRUE (recorded);

    juce::StringArray lines;
    lines.addLines (record.loadFileAsString().trimEnd());
    // One argument with the folder's name unchanged shows that no shell split or expanded it.
    EXPECT_EQ (lines, (juce::StringArray { "1", library.getFullPathName() }));

    // These are the places where the touch would have left its file if the name had been run.
    for (auto& place : { folder.folder, library, juce::File::getCurrentWorkingDirectory() })
        EXPECT_FALSE (place.getChildFile ("pwned").exists()) << place.getFullPathName();
}

TEST_F (PhraseItems, ALoadedPatternShowsInTheOpenEditorsList)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* selkorEditor = dynamic_cast<SelkorEditor*> (editor.get());
    ASSERT_NE (selkorEditor, nullptr);

    target().setTarget (0);
    list().refresh();
    ASSERT_EQ (list().button.getButtonText(), "Phrases");

    juce::ValueTree pattern (selkor::ids::pattern);
    pattern.appendChild (juce::ValueTree (selkor::ids::step, { { selkor::ids::key, 3 } }), nullptr);

    // The editor exists but has not been given this factory, so the loaded name cannot reach the
    // list.
    engine.loadPattern (pattern, "Selkor - unseen");
    EXPECT_EQ (list().button.getButtonText(), "Phrases") << "no editor shows this list";

    selkorEditor->setBottomToolbarFactory (&factory);
    engine.loadPattern (pattern, "Selkor - mine");
    EXPECT_EQ (list().button.getButtonText(), "mine");
    // The button shows the shortened name, while the holds text keeps the full one.
    EXPECT_EQ (holdsOf (list().button), "Selkor - mine");

    // The editor is local to this test and the factory belongs to the fixture, so the link is cut
    // before the editor is destroyed.
    selkorEditor->setBottomToolbarFactory (nullptr);
}
