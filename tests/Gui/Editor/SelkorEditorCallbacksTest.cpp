/*
 * Drives the open editor through its callbacks and static helpers and checks what they leave in
 * the state tree, the undo history, the preset files and the child components. The tests share the
 * fixture's processor, engine and editor. State is usually prepared without an undo manager, so
 * that only the action under test shows up in the history. Prompts are opened first and then
 * answered through the modal helpers, which look for the top alert window. Tests that open a
 * prompt or the about window put the editor on the desktop beforehand and take it off at the end.
 */
#include "SelkorEditor.h"

#include "Gui/Overlays/AboutWindow.h"
#include "Gui/Overlays/InScreenModal.h"
#include "Gui/Steps/PagerControls.h"
#include "Service/Presets/PresetManager.h"
#include "SelkorProcessor.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/ModalAnswers.h"
#include "Support/OpenEditorFixture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    // Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
    class SelkorEditorCallbacks : public OpenEditorFixture {};
}

TEST_F (SelkorEditorCallbacks, ClosingASidePanelByNameIsOneNamedUndoStep)
{
    // The property is held by reference, so the table points at the shared identifiers and copies
    // none of them.
    struct Case { const char* name; const char* actionId; const juce::Identifier& property; };
    const Case cases[] {
        { "plugins", "view-close-plugins-panel", ids::showPlugins },
        { "hardware", "view-close-hardware-panel", ids::showHardware },
        { "algorithmic-generator", "view-close-algorithmic-generator-panel", ids::showAlgorithmicGenerator },
        { "clips", "view-close-clips-panel", ids::showClips },
        { "history", "view-close-history-panel", ids::showHistory },
        { "manual", "view-close-manual-panel", ids::showManual },
        { "origin", "view-close-origin-panel", ids::showOrigin },
    };

    // The tree is a handle to shared data, so changes made through the editor can be read back
    // from this variable without fetching it again.
    auto state = processor->getState();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto closing = SelkorEditor::sidePanelSwitchFor (c.name);
        EXPECT_EQ (closing.actionId, c.actionId);
        EXPECT_EQ (closing.property, c.property);

        // Opened with no undo manager, so the opening is not undoable. The new transaction that
        // follows then holds nothing but the close, and one undo has to bring back exactly the 1
        // set here.
        state.setProperty (c.property, 1, nullptr);
        engine().undoManager.beginNewTransaction();
        editor->getBody().onPanelClosed (c.name);
        EXPECT_EQ ((int) state[c.property], 0);
        // The action id only has to occur in the description, which leaves room for further text
        // in the transaction name.
        EXPECT_TRUE (engine().undoManager.getUndoDescription().contains (c.actionId)) << engine().undoManager.getUndoDescription();

        engine().undoManager.undo();
        EXPECT_EQ ((int) state[c.property], 1);
        // Closes the panel again outside the undo history, so the next case starts with this one
        // hidden.
        state.setProperty (c.property, 0, nullptr);
    }

    // A name with no switch gives an empty action id, and closing it must change nothing. The
    // whole tree is compared as XML, so a stray write to some unrelated property would show too.
    EXPECT_TRUE (SelkorEditor::sidePanelSwitchFor ("mixer").actionId.isEmpty());
    const auto before = state.toXmlString();
    editor->closeSidePanel ("mixer");
    EXPECT_EQ (state.toXmlString(), before);
    saveSnapshot (*editor, "closed");
}

TEST_F (SelkorEditorCallbacks, BondChannelRowsChooseChannelsOrTellWhoEmitsThem)
{
    // One set of facts serves both menus below. In the emit masks a source takes sixteen bits, and
    // the bit number is kind * 16 + channel - 1: melodic is kind 1, so its channel 5 is bit 16 + 4
    // = 20, while chord is kind 0, so its channel 5 is bit 4.
    SelkorEditor::BondChannelFacts facts;
    facts.channelsInUse = { 2, 5 };
    facts.outputAChannel = 2;
    facts.outputBChannel = 7;
    facts.outputAColour = juce::Colour (0xFFFF0000);
    facts.outputBColour = juce::Colour (0xFF1414FF);
    facts.ownEmitMask = 1ull << (16 + 1);                      // melodic channel 2
    // The three members cover the ways one gets its label: the first name when there is one, the
    // second when the first is empty, and "a member" when both are.
    facts.otherMembers = { { "Bass track", "Selkor 2", 1ull << (16 + 4) },   // melodic channel 5
                           { "", "Selkor 3", 1ull << (16 + 4) },
                           { "", "", 1ull << 4 } };                          // chord channel 5

    juce::PopupMenu chooser;
    // Kind 1 and not passive, so this is the menu that offers a choice: all sixteen channels are
    // listed, whether in use or not.
    EXPECT_TRUE (SelkorEditor::addBondChannelRows (chooser, 1, false, facts));
    juce::PopupMenu::MenuItemIterator it (chooser);
    // The items are copied out of the iterator, so that rows can be checked by index, where row n
    // stands for channel n + 1.
    std::vector<juce::PopupMenu::Item> rows;

    while (it.next())
        rows.push_back (it.getItem());

    // Has to stop the test on failure, as the lines below index up to row 15.
    ASSERT_EQ (rows.size(), 16u);
    // Item ids are 500 + kind * 16 + channel - 1. For kind 1 that runs from 500 + 16 + 0 = 516 to
    // 500 + 16 + 15 = 531, so the ids of different kinds never overlap.
    EXPECT_EQ (rows[0].itemID, 516);
    EXPECT_EQ (rows[15].itemID, 531);
    EXPECT_EQ (rows[1].text, "Ch 2 A");
    EXPECT_EQ (rows[1].colour, facts.outputAColour);
    EXPECT_TRUE (rows[1].isTicked);
    EXPECT_EQ (rows[6].text, "Ch 7 B");
    EXPECT_EQ (rows[6].colour, facts.outputBColour);
    // Channel 5 is in use as well but is neither output's channel: it gets no letter, and being in
    // use alone does not earn it a tick.
    EXPECT_EQ (rows[4].text, "Ch 5");
    EXPECT_FALSE (rows[4].isTicked);

    for (const auto& row : rows)
        EXPECT_TRUE (row.isEnabled);

    // A passive member reads who emits each channel in use, and chooses nothing.
    struct Case { int kind; int channel; const char* text; int id; };
    // The ids follow the same sum as in the chooser, for example 500 + 2 * 16 + 1 = 533 for kind
    // 2, channel 2. The first row reads "nobody" although the member's own mask has melodic
    // channel 2, because the names come from the other members. The last row has no "A", so the
    // output letters do not carry over to kind 2.
    const Case passiveRows[] {
        { 1, 2, "Ch 2 A - nobody", 517 },
        { 1, 5, "Ch 5 - Bass track, Selkor 3", 520 },
        { 0, 5, "Ch 5 - a member", 504 },
        { 2, 2, "Ch 2 - nobody", 533 },
    };

    for (const auto& c : passiveRows)
    {
        SCOPED_TRACE (c.text);
        juce::PopupMenu info;
        EXPECT_TRUE (SelkorEditor::addBondChannelRows (info, c.kind, true, facts));
        juce::PopupMenu::MenuItemIterator rowsOf (info);
        // Without this flag a menu that lacks the expected id would pass, since the text is
        // compared only on a match.
        auto found = false;

        while (rowsOf.next())
        {
            const auto& row = rowsOf.getItem();
            EXPECT_FALSE (row.isEnabled);

            if (row.itemID == c.id)
            {
                found = true;
                EXPECT_EQ (row.text, c.text);
            }
        }

        EXPECT_TRUE (found);
    }

    // With no channel in use a passive member has nothing to read, so the call reports false and
    // leaves the menu empty.
    SelkorEditor::BondChannelFacts none;
    juce::PopupMenu empty;
    EXPECT_FALSE (SelkorEditor::addBondChannelRows (empty, 2, true, none));
    EXPECT_EQ (empty.getNumItems(), 0);
}

TEST_F (SelkorEditorCallbacks, TransportControlsFollowTheSyncSource)
{
    struct Case { const char* name; int sync; bool passive, engine, host, bond; bool available, playing, clickable; };
    // The running flags are set against each other so that reading the wrong one fails. Sync 0
    // follows the engine flag and sync 1 the host flag. A passive member follows the bond flag
    // whatever its sync, and its chip cannot be clicked. Sync 2 makes the controls unavailable
    // unless the member is passive, as the fifth and sixth rows show.
    const Case cases[] {
        { "own clock stopped", 0, false, false, true, true, true, false, true },
        { "own clock playing", 0, false, true, false, false, true, true, true },
        { "external transport", 1, false, false, true, false, true, true, true },
        { "external transport stopped", 1, false, true, false, false, true, false, true },
        { "host sync", 2, false, true, true, true, false, true, false },
        { "passive member", 2, true, false, false, true, true, true, false },
        { "passive member stopped", 0, true, true, true, false, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto controls = SelkorEditor::transportControlsFor (c.sync, c.passive, c.engine, c.host, c.bond);
        EXPECT_EQ (controls.available, c.available);
        EXPECT_EQ (controls.playing, c.playing);
        EXPECT_EQ (controls.syncChipClickable, c.clickable);
    }
}

TEST_F (SelkorEditorCallbacks, TransportControlsRefreshOnlyInTheStandalone)
{
    // The resize count serves as a probe for a new layout: in a plug-in the refresh must not cause
    // one.
    const auto layouts = editor->getResizeCount();
    editor->refreshTransportControls();
    EXPECT_EQ (editor->getResizeCount(), layouts) << "a plug-in has none";

    // Reopens the editor as the standalone would have it. The assertion below makes sure the
    // engine agrees before anything is concluded from the layout.
    open (juce::AudioProcessor::wrapperType_Standalone);
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_TRUE (engine().isStandalone());
    // Counted afresh after the reopening, since the earlier number was taken from the plug-in
    // case.
    const auto before = editor->getResizeCount();
    // Goes through the engine this time, which has to reach the open editor for the count to rise.
    // How many layouts it takes is left open.
    engine().refreshEditorTransportControls();
    EXPECT_GT (editor->getResizeCount(), before);
    EXPECT_TRUE (editor->shownTransportControls().available);
    EXPECT_FALSE (editor->shownTransportControls().playing);
    saveSnapshot (*editor, "standalone");
}

TEST_F (SelkorEditorCallbacks, TheAboutWindowShowsOnceInsideTheEditor)
{
    // JUCE treats a component as showing only when it is visible and has a native window somewhere
    // above it, and addToDesktop gives the editor that window.
    editor->setVisible (true);
    editor->addToDesktop (0);
    editor->showAboutWindow();
    ASSERT_TRUE (editor->isModalShown());

    // The modal is a direct child of the editor and not a window of its own, so it is found by
    // type among the children.
    Gui::InScreenModal* shown = nullptr;

    for (auto* child : editor->getChildren())
        if (auto* modalChild = dynamic_cast<Gui::InScreenModal*> (child))
            shown = modalChild;

    ASSERT_NE (shown, nullptr);
    auto* about = shown->findChildWithID ({});
    juce::ignoreUnused (about);
    auto found = false;

    for (auto* child : shown->getChildren())
        if (auto* content = dynamic_cast<AboutWindowComponent*> (child))
        {
            found = true;
            EXPECT_EQ (content->getWidth(), 500);
            EXPECT_EQ (content->getHeight(), 300);
        }

    EXPECT_TRUE (found);
    // A second modal would be one more child, so an equal count shows that the repeated call added
    // nothing.
    const auto modals = editor->getNumChildComponents();
    editor->showAboutWindow();
    EXPECT_EQ (editor->getNumChildComponents(), modals) << "nothing opens over a modal";
    saveSnapshot (*editor, "about");

    editor->removeFromDesktop();
}

TEST_F (SelkorEditorCallbacks, TheNewPresetPromptStartsANewPresetOnOk)
{
    editor->setVisible (true);
    editor->addToDesktop (0);
    auto state = processor->getState();
    state.setProperty ("listeningMark", 1, nullptr);
    // A child put there as a probe: starting a new preset clears it out of the tree, while
    // cancelling has to leave it in place.
    auto child = juce::ValueTree ("scratch");
    state.appendChild (child, nullptr);

    editor->promptNewPreset();
    auto* window = modal::topAlertWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "New Preset");
    EXPECT_EQ (modal::buttonTexts (*window), juce::StringArray ({ "OK", "Cancel" }));
    EXPECT_TRUE (editor->isModalShown());
    saveSnapshot (*editor, "new preset prompt");

    ASSERT_TRUE (modal::pressButton ("Cancel"));
    EXPECT_TRUE (state.getChildWithName ("scratch").isValid());

    // Cancel closed the first prompt, so a new one is opened for the OK path.
    editor->promptNewPreset();
    ASSERT_NE (modal::topAlertWindow(), nullptr);
    ASSERT_TRUE (modal::pressButton ("OK"));
    EXPECT_FALSE (state.getChildWithName ("scratch").isValid());
    // The reset is recorded as a named undo step, yet the fresh preset does not count as modified.
    EXPECT_TRUE (engine().undoManager.getUndoDescription().contains ("preset-new"));
    EXPECT_FALSE (engine().isPresetModified());

    editor->removeFromDesktop();
}

TEST_F (SelkorEditorCallbacks, APassChangeWritesThePagerCaptionAndShowsItBriefly)
{
    auto& steps = editor->getStepsPanel();
    steps.updatePaging();
    // Emptied first, so that any text found afterwards must have been written by the pass change
    // and not by the paging update.
    steps.pagerLabel().setText ({}, juce::dontSendNotification);

    engine().updateCurrentPass (true);

    const auto caption = steps.pagerLabel().getText();
    EXPECT_TRUE (caption.isNotEmpty());
    auto& bubbles = editor->hoverBubbleManager();
    // The bubble is looked up by the scroll bar it belongs to, and its content key must be the
    // very caption written to the label.
    const auto* bubble = bubbles.transientBubbleFor (steps.pagerScrollBar());
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getContentKey(), caption);
    EXPECT_EQ (bubbles.transientCount(), 1);

    // Without the bubble only the caption is written.
    bubbles.clearTransients();
    engine().updateCurrentPass (false);
    EXPECT_EQ (bubbles.transientCount(), 0);
    EXPECT_TRUE (engine().takeStepsViewDirty()) << "a pass change asks the steps panel for a full repaint";
}

TEST_F (SelkorEditorCallbacks, TheDeletePromptDeletesTheCurrentPresetOnOk)
{
    editor->setVisible (true);
    editor->addToDesktop (0);
    auto& presets = *engine().presetManager;
    // Marked as modified beforehand, otherwise the check after the save would hold even if saving
    // left the mark alone.
    engine().setPresetModified (true);
    // An empty path means the save failed. The path is kept because the file on disk is what the
    // two answers are judged by.
    const auto path = presets.savePreset ("Doomed");
    ASSERT_TRUE (path.isNotEmpty());
    EXPECT_FALSE (engine().isPresetModified()) << "a save clears the mark";
    const juce::File file (path);
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_TRUE (presets.currentPresetName().isNotEmpty());

    editor->promptDeletePreset();
    auto* window = modal::topAlertWindow();
    ASSERT_NE (window, nullptr);
    // The title is built from the manager's current name, so the test does not depend on how
    // "Doomed" is stored as a name.
    EXPECT_EQ (window->getName(), "Delete Preset '" + presets.currentPresetName() + "'");
    saveSnapshot (*editor, "delete prompt");

    ASSERT_TRUE (modal::pressButton ("Cancel"));
    EXPECT_TRUE (file.existsAsFile());

    editor->promptDeletePreset();
    ASSERT_TRUE (modal::pressButton ("OK"));
    EXPECT_FALSE (file.existsAsFile());

    editor->removeFromDesktop();
}

TEST_F (SelkorEditorCallbacks, TheToolbarsDeleteAsksEvenWithoutAPresetTheCommandDoesNot)
{
    editor->setVisible (true);
    editor->addToDesktop (0);
    auto& presets = *engine().presetManager;
    // The whole test rests on starting with no current preset, so it stops here if one is loaded.
    ASSERT_TRUE (presets.currentPresetName().isEmpty());
    const auto before = presets.listPresetFiles();

    // The Delete Preset command asks only about a current preset.
    editor->perform (juce::ApplicationCommandTarget::InvocationInfo (8200));
    EXPECT_EQ (modal::topAlertWindow(), nullptr);

    // The toolbar's button asks all the same; its OK deletes no name, so nothing.
    editor->getTopItems().deletePreset();
    auto* window = modal::topAlertWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Delete Preset ''");
    EXPECT_EQ (modal::buttonTexts (*window), juce::StringArray ({ "OK", "Cancel" }));
    saveSnapshot (*editor, "delete prompt without a preset");
    // The file list is compared as a whole, so a deletion of any preset would be noticed.
    ASSERT_TRUE (modal::pressButton ("OK"));
    EXPECT_EQ (presets.listPresetFiles(), before);

    // With a preset current the button asks about it by name.
    ASSERT_TRUE (presets.savePreset ("Kept").isNotEmpty());
    editor->getTopItems().deletePreset();
    window = modal::topAlertWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Delete Preset '" + presets.currentPresetName() + "'");
    ASSERT_TRUE (modal::pressButton ("Cancel"));
    EXPECT_TRUE (presets.listPresetFiles().contains (presets.currentPresetName()));

    editor->removeFromDesktop();
}
