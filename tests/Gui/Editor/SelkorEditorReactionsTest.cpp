/*
 * Sends the editor change messages from its broadcasters (the engine, the undo manager and both
 * toolbars) and checks what each one sets off. A sender first leaves its request where the editor
 * looks for it, as a reason on the engine or a pendingCommand on a toolbar. The editor then posts
 * the work instead of doing it inside the callback, so effects are read after the message loop has
 * run. A refresh request stays up until a timer tick takes it, so tests that look for a new one
 * clear the old one first. The last test destroys the editor while its messages are still queued.
 */
#include "SelkorEditor.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Dock/HistoryPanel.h"
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "SelkorProcessor.h"
#include "Support/GuiSnapshot.h"
#include "Support/TestClipboard.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/ModalAnswers.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    class SelkorEditorReactions : public OpenEditorFixture
    {
    protected:
        /** Posts the broadcast as the framework would and lets the message run. */
        void broadcastFrom (juce::ChangeBroadcaster& source)
        {
            // Calling the listener by hand names the source exactly; the reaction itself runs in
            // the loop on the next line.
            editor->changeListenerCallback (&source);
            runMessageLoopUntilIdle();
        }

        /** Lets the timer take a pending refresh, so a new one can be seen. */
        void takeRefresh()
        {
            // Queued messages may ask for a refresh themselves, so they run before the tick that
            // takes it.
            runMessageLoopUntilIdle();
            ticks (1);
            // A failed ASSERT in a helper leaves the helper but not the test that called it; the
            // test goes on with the failure recorded.
            ASSERT_FALSE (editor->isRefreshRequested());
        }

        // A property that was never written reads as 0, the same as a hidden panel.
        int value (const juce::Identifier& property) { return (int) state().getProperty (property, 0); }
    };
}

TEST_F (SelkorEditorReactions, LanesChangedCleansTheDirtyLanesOnlyWhenFlagged)
{
    // A reference into the editor: the test sets the marks through it and sees them cleaned
    // through it.
    auto& marks = editor->laneRefreshMarks();
    takeRefresh();

    marks.lanesDirty = 0;
    marks.dirtyLanes = { { "mute", true }, { "device", true } };
    engine().broadcastChangeReason ("lanes-changed");
    broadcastFrom (engine());
    EXPECT_TRUE (marks.dirtyLanes["mute"]) << "the flag is clear: nothing to clean";
    EXPECT_TRUE (marks.dirtyLanes["device"]);
    EXPECT_FALSE (editor->isRefreshRequested());

    marks.lanesDirty = 1;
    // One lane is clean from the start and one name belongs to no lane, so the pass must leave the
    // first false and the second untouched.
    marks.dirtyLanes = { { "mute", true }, { "device", false }, { "automat32", true }, { "no such lane", true } };
    engine().broadcastChangeReason ("lanes-changed");
    // broadcastFrom would drain the loop at once; the bare callback leaves a gap in which the flag
    // can be seen still set.
    editor->changeListenerCallback (&engine());
    EXPECT_EQ (marks.lanesDirty, 1) << "nothing runs inside the broadcast";
    runMessageLoopUntilIdle();
    EXPECT_FALSE (marks.dirtyLanes["mute"]);
    EXPECT_FALSE (marks.dirtyLanes["device"]);
    EXPECT_FALSE (marks.dirtyLanes["automat32"]);
    EXPECT_TRUE (marks.dirtyLanes["no such lane"]) << "only the program's lanes are cleaned";
    EXPECT_EQ (marks.lanesDirty, 0);
    EXPECT_TRUE (editor->isRefreshRequested());
}

TEST_F (SelkorEditorReactions, TheUndoAndRedoLooksFollowTheManager)
{
    auto& undo = engine().undoManager;
    // With an empty history the toggle below is the only step, so a single undo leaves nothing
    // more to undo.
    undo.clearUndoHistory();
    undo.beginAction ("view-toggle-editor", "on");
    // Writes the opposite of the present value (1 becomes 0, 0 becomes 1), because a ValueTree
    // records no undo action for an unchanged value and the step would stay empty.
    state().setProperty (ids::showEditor, value (ids::showEditor) != 0 ? 0 : 1, &undo);
    // Closes the step, so that no later edit can join it.
    undo.beginNewTransaction();
    takeRefresh();

    broadcastFrom (undo);
    EXPECT_TRUE (editor->undoButtonState().enabled);
    EXPECT_EQ (editor->undoButtonState().holds, juce::StringArray (Gui::historyActionDisplayName ("view-toggle-editor", "on")));
    EXPECT_FALSE (editor->redoButtonState().enabled);
    EXPECT_TRUE (editor->isRefreshRequested());

    engine().undo();
    ASSERT_FALSE (undo.canUndo());
    broadcastFrom (undo);
    // The step has changed sides: undo loses its text and redo now holds it. The tooltips stay the
    // bare words, as the step's name travels in holds.
    const auto& undoLook = editor->undoButtonState();
    const auto& redoLook = editor->redoButtonState();
    EXPECT_FALSE (undoLook.enabled) << "the last step is undone";
    EXPECT_TRUE (undoLook.holds.isEmpty());
    EXPECT_EQ (undoLook.tooltip, "Undo");
    EXPECT_TRUE (redoLook.enabled);
    EXPECT_EQ (redoLook.tooltip, "Redo");
    ASSERT_EQ (redoLook.holds.size(), 1);
    EXPECT_EQ (redoLook.holds[0], Gui::historyActionDisplayName ("view-toggle-editor", "on"));
    EXPECT_TRUE (redoLook.holds[0].isNotEmpty());

    // The top row's buttons show the same looks.
    const auto holdsOf = [] (juce::Component* button) { return button->getProperties()[selkor::componentProperties::selkorHolds].toString(); };
    // The lookup by id can give null, so both pointers are asserted before use.
    auto* undoButton = editor->getTopItems().item (Gui::TopToolbarItemFactory::undoId);
    auto* redoButton = editor->getTopItems().item (Gui::TopToolbarItemFactory::redoId);
    ASSERT_NE (undoButton, nullptr);
    ASSERT_NE (redoButton, nullptr);
    EXPECT_FALSE (undoButton->isEnabled());
    EXPECT_EQ (holdsOf (undoButton), "");
    EXPECT_TRUE (redoButton->isEnabled());
    EXPECT_EQ (redoButton->getTooltip(), "Redo");
    EXPECT_EQ (holdsOf (redoButton), Gui::historyActionDisplayName ("view-toggle-editor", "on"));
    saveSnapshot (editor->getTopToolbar(), "history buttons");
}

TEST_F (SelkorEditorReactions, AnUnnamedEditStillHasADisplayText)
{
    // A manager of its own, with a plain transaction name instead of the name and label that
    // beginAction takes. historyButtonState works on whatever manager it is handed; false asks for
    // the undo side.
    juce::UndoManager plain;
    plain.beginNewTransaction ("typed a name");
    auto tree = juce::ValueTree ("scratch");
    // The edit gives the transaction something to undo; a name alone would not enable the button.
    tree.setProperty ("x", 1, &plain);

    const auto look = SelkorEditor::historyButtonState (plain, false);
    EXPECT_TRUE (look.enabled);
    ASSERT_EQ (look.holds.size(), 1);
    EXPECT_EQ (look.holds[0], Gui::historyActionDisplayName ("typed a name", {}));
    EXPECT_TRUE (look.holds[0].isNotEmpty());
}

TEST_F (SelkorEditorReactions, TemperatureChangedMovesTheSlider)
{
    using Slider = Gui::BottomToolbarItemFactory::TemperatureToolbarSlider;
    auto* item = editor->getBottomItems().itemAs<Slider> (Gui::BottomToolbarItemFactory::temperatureId);
    ASSERT_NE (item, nullptr);
    // Picks a target well away from the present value: 1.0 goes to 3.5 and 2.0 goes to 1.5. The
    // slider has to move by at least 0.5, so one that stood still could not pass the 0.05 margin
    // below.
    const auto wanted = item->slider.getValue() < 2.0 ? 3.5f : 1.5f;
    engine().setGeneratorTemperature (wanted);
    engine().broadcastChangeReason ("temperature-changed");
    broadcastFrom (engine());
    // The slider has to agree closely with what the engine reports; the value asked for gets the
    // wider margin.
    EXPECT_NEAR (item->slider.getValue(), engine().temperature(), 1.0e-6);
    EXPECT_NEAR (item->slider.getValue(), wanted, 0.05);
}

TEST_F (SelkorEditorReactions, TopToolbarRequestsEachDoTheirOneThing)
{
    editor->setVisible (true);
    editor->addToDesktop (0);
    // Takes the place of the system clipboard, so the test can read what was copied and leaves the
    // user's clipboard alone. The pointer is shared because both the test and the manager use it.
    auto clipboard = std::make_shared<TestClipboard>();
    editor->copyPasteManager().useClipboard (clipboard);
    auto& top = editor->getTopItems();

    top.pendingCommand = "copy";
    broadcastFrom (top);
    // The text may arrive later than the one loop run in broadcastFrom, so this waits for it, up
    // to a limit.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return clipboard->text.contains ("<Selkor"); }, 30000)) << "the preset was copied";
    EXPECT_FALSE (editor->isModalShown());

    top.pendingCommand = "new";
    broadcastFrom (top);
    auto* prompt = modal::topAlertWindow();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getName(), "New Preset");
    saveSnapshot (*editor, "new preset prompt");
    // Closed before the next request, so that the modal seen there can only be the About window.
    ASSERT_TRUE (modal::pressButton ("Cancel"));

    top.pendingCommand = "about";
    broadcastFrom (top);
    EXPECT_TRUE (editor->isModalShown()) << "the About window";
    saveSnapshot (*editor, "about");
    editor->removeFromDesktop();
}

TEST_F (SelkorEditorReactions, BottomToolbarRequestsEachDoTheirOneThing)
{
    editor->setSize (1600, 700);
    auto& bottom = editor->getBottomItems();
    MenuCapture menus;

    // The same command is sent twice in this test with different results: with no panel open it
    // brings up the chooser, and at the end, with the clips dock visible, it closes the dock.
    bottom.pendingCommand = "sidepanel";
    broadcastFrom (bottom);
    ASSERT_EQ (menus.count(), 1) << "no panels: the side panel button opens the chooser";
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::anchored);
    menus.dismiss();
    runMessageLoopUntilIdle();

    bottom.pendingCommand = "clips";
    broadcastFrom (bottom);
    EXPECT_EQ (value (ids::showClips), 1);
    // The description packs several parts with "|" between them. The part before the first bar is
    // the action's name; parseTransactionName takes out the label.
    EXPECT_EQ (engine().undoManager.getUndoDescription().upToFirstOccurrenceOf ("|", false, false), "view-toggle-clips-panel");
    EXPECT_EQ (parseTransactionName (engine().undoManager.getUndoDescription()).label, "on");

    bottom.pendingCommand = "sidepanel-menu";
    broadcastFrom (bottom);
    // The count runs over the whole test and dismissing does not lower it; the clips request added
    // none.
    ASSERT_EQ (menus.count(), 2);
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::contextClick);
    EXPECT_NE (menus.last().rowWithId (34), nullptr);
    menus.dismiss();
    runMessageLoopUntilIdle();

    bottom.pendingCommand = "sidepanel";
    broadcastFrom (bottom);
    EXPECT_EQ (value (ids::showClips), 0) << "a visible dock closes";
    saveSnapshot (*editor, "after the requests");
}

TEST_F (SelkorEditorReactions, TheKeyboardRequestGivesAParkedKeyboardItsRoomBack)
{
    state().setProperty (ids::showKeyboard, 1, nullptr);
    editor->setSize (1140, 320);
    // At this height the keyboard is parked: left out of the layout while its property stays 1.
    // The two must be told apart, or the request below would hide a keyboard that is not on show.
    ASSERT_TRUE (editor->isKeyboardParked());
    const auto height = editor->getHeight();
    takeRefresh();

    auto& bottom = editor->getBottomItems();
    bottom.pendingCommand = "keyboard";
    broadcastFrom (bottom);
    EXPECT_EQ (value (ids::showKeyboard), 1) << "parked, not hidden";
    // The request makes the editor taller and asks for a refresh; the keyboard is checked after
    // the tick that takes it.
    EXPECT_GT (editor->getHeight(), height);
    EXPECT_TRUE (editor->isRefreshRequested());
    ticks (1);
    EXPECT_FALSE (editor->isKeyboardParked());
    saveSnapshot (*editor, "keyboard back");

    // No new command is written: the "keyboard" request from above is still pending and runs
    // again, this time on a keyboard that is shown.
    broadcastFrom (bottom);
    EXPECT_EQ (value (ids::showKeyboard), 0) << "a shown keyboard hides";
}

TEST_F (SelkorEditorReactions, AMessageQueuedForAGoneEditorDoesNothing)
{
    auto& marks = editor->laneRefreshMarks();
    marks.lanesDirty = 1;
    engine().broadcastChangeReason ("lanes-changed");
    auto& bottom = editor->getBottomItems();
    bottom.pendingCommand = "clips";
    editor->changeListenerCallback (&engine());
    editor->changeListenerCallback (&bottom);
    // Both messages were posted while the editor was alive and run after it is gone. The
    // references marks and bottom point into the editor and must not be used from here on; the
    // state can still be read.
    editor.reset();

    runMessageLoopUntilIdle();
    EXPECT_EQ (value (ids::showClips), 0);
}
