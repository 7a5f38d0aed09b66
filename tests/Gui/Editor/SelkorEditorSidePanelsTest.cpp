#include "SelkorEditor.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Dock/HistoryPanel.h"
#include "Gui/Dock/PanelDock.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "SelkorProcessor.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    // Holds addresses, not copies, so the table does not depend on the identifiers being
    // constructed before it. It names more panels than the chooser lists, so closing is checked
    // for the unlisted ones too.
    const juce::Identifier* const sidePanelsTestValues[] {
        &ids::showAlgorithmicGenerator, &ids::showClips, &ids::showHistory, &ids::showManual,
        &ids::showOrigin, &ids::showPlugins, &ids::showHardware, &ids::showPrivate };

    /** A standalone program's window: follows the editor's size and lays the editor over all of it. */
    struct SidePanelsTestWindow : public juce::Component
    {
        // Not owned: the fixture keeps the editor, and TearDown parts the two before the window
        // goes.
        juce::Component* content = nullptr;
        // True while one of the two callbacks below is at work. Window and editor resize each
        // other, so without it every change would come back to the side that made it.
        bool following = false;

        void resized() override
        {
            if (content != nullptr && ! following)
            {
                const juce::ScopedValueSetter<bool> guard (following, true);
                content->setBounds (getLocalBounds());
            }
        }

        void childBoundsChanged (juce::Component* child) override
        {
            if (! following)
            {
                // If the editor grows from 760 to 1100, the window takes 1100 too, and the
                // resized() this sets off returns at once. setSize keeps the top left corner, so
                // the window grows to the right and downwards.
                const juce::ScopedValueSetter<bool> guard (following, true);
                setSize (child->getWidth(), child->getHeight());
            }
        }
    };

    /** A host that keeps its editor at one size, whatever the editor asks. */
    struct SidePanelsFixedHost : public juce::Component
    {
        // Has to be set before the editor is added; while it is empty, any change of a child's
        // bounds would shrink the child to nothing.
        juce::Rectangle<int> granted;

        void childBoundsChanged (juce::Component* child) override
        {
            // setBounds leads back into this callback; the comparison ends it on the second pass,
            // when the bounds already match.
            if (child->getBounds() != granted)
                child->setBounds (granted);
        }
    };

    class SelkorEditorSidePanels : public OpenEditorFixture
    {
    protected:
        void TearDown() override
        {
            // The order matters: the editor leaves its parent, then the window goes, then the
            // fixture clears up. A test may have reset the editor or never given it a parent,
            // hence both checks.
            if (editor != nullptr && editor->getParentComponent() != nullptr)
                editor->getParentComponent()->removeChildComponent (editor.get());

            window.reset();
            OpenEditorFixture::TearDown();
        }

        int value (const juce::Identifier& property) { return (int) state().getProperty (property, 0); }

        // Runs a command straight on the editor, without a key press or a menu, and returns
        // whether the editor handled it.
        bool run (juce::CommandID id) { return editor->perform (juce::ApplicationCommandTarget::InvocationInfo (id)); }

        /** The editor of a standalone instance inside a window on the desktop. */
        void openInWindow (int width, int height)
        {
            open (juce::AudioProcessor::wrapperType_Standalone);
            window = std::make_unique<SidePanelsTestWindow>();
            window->content = editor.get();
            window->setBounds (100, 100, width, height);
            window->addAndMakeVisible (*editor);
            // Called by hand because the window's bounds were set before the editor became its
            // child and do not change again here.
            window->resized();
            window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window->setVisible (true);
        }

        std::unique_ptr<SidePanelsTestWindow> window;
    };
}

TEST_F (SelkorEditorSidePanels, ClipsGrowANarrowStandaloneWindowAndGiveTheRoomBack)
{
    openInWindow (760, 600);
    // Stays in force to the end of the test; the next line confirms that the engine reports
    // standalone.
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_TRUE (engine().isStandalone());
    ASSERT_FALSE (editor->dockHasPanels());
    // Taken with no dock open, as the measure that both opening and closing are held to.
    const auto before = window->getBounds();
    const auto gridWidth = editor->coreWidth();
    const auto display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (before)->userArea.getSmallestIntegerContainer();

    // The clips dock needs some 330 pixels right of the window, which the display must hold.
    constexpr int roomForTheDock = 400;

    // With the window at x 100 and 760 wide, its right edge is at 860, so the display has to reach
    // 1260. On a smaller one the window could not grow and the test would say nothing about the
    // editor.
    if (display.getRight() < before.getRight() + roomForTheDock)
        GTEST_SKIP() << "needs a display whose user area reaches x " << before.getRight() + roomForTheDock
                     << "; this one is " << display.toString()
                     << " (scripts/test.sh runs the tests on xvfb-run -s \"-screen 0 1920x1080x24\")";

    // The command is a toggle: this run takes showClips from 0 to 1, and the same call further
    // down takes it back to 0.
    EXPECT_TRUE (run (8291));
    EXPECT_EQ (value (ids::showClips), 1);
    EXPECT_TRUE (editor->dockHasPanels());
    EXPECT_TRUE (editor->isSidePanelVisible()) << "the window grew until the dock fits";
    EXPECT_GT (window->getWidth(), before.getWidth());
    EXPECT_EQ (window->getX(), before.getX()) << "grown to the right";
    EXPECT_LE (window->getRight(), display.getRight());
    // The dock's width is added to the window and not taken from the grid.
    EXPECT_EQ (editor->coreWidth(), gridWidth) << "the step grid keeps its width";
    EXPECT_EQ (engine().undoManager.getUndoDescription().upToFirstOccurrenceOf ("|", false, false), "view-toggle-clips-panel");
    EXPECT_EQ (parseTransactionName (engine().undoManager.getUndoDescription()).label, "on");
    saveSnapshot (*editor, "clips open");

    EXPECT_TRUE (run (8291));
    EXPECT_EQ (value (ids::showClips), 0);
    EXPECT_FALSE (editor->dockHasPanels()) << "the only open panel's toggle removes the dock";
    EXPECT_EQ (editor->coreWidth(), gridWidth);
    EXPECT_EQ (window->getWidth(), before.getWidth()) << "the window shrinks back";
    saveSnapshot (*editor, "clips closed");
}

TEST_F (SelkorEditorSidePanels, AToggleOfAPanelTheLadderHidShowsIt)
{
    openInWindow (1400, 600);
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE (run (8293));
    ASSERT_TRUE (editor->isSidePanelVisible());

    // Narrowed by hand until the ladder takes the dock away.
    window->setSize (400, 600);
    // The layout has hidden the dock while showHistory is still 1. A toggle that looked at the
    // property alone would now close the panel, and the user would see nothing happen.
    ASSERT_TRUE (editor->layoutState().sideHidden);
    ASSERT_EQ (editor->sidepanelButtonTooltip(), "Show the sidepanel");

    EXPECT_TRUE (run (8293));
    EXPECT_EQ (value (ids::showHistory), 1) << "shown, not closed";
    EXPECT_TRUE (editor->isSidePanelVisible());
    EXPECT_GT (window->getWidth(), 400) << "grown until the dock fits";
    saveSnapshot (*editor, "history shown again");
}

TEST_F (SelkorEditorSidePanels, ClosingTheSidePanelIsOneStepForEveryPanel)
{
    editor->setSize (1600, 700);
    auto root = state();

    for (const auto* panel : { &ids::showClips, &ids::showHistory, &ids::showManual })
        root.setProperty (*panel, 1, nullptr);

    // The properties are written without the undo manager, so opening the panels is no undo step
    // and the undo below can take back nothing but the close.
    editor->relayout();
    ASSERT_TRUE (editor->dockHasPanels());
    // Starts a fresh step, so the close cannot join an earlier one.
    engine().undoManager.beginNewTransaction();

    editor->closeSidePanel();

    // Goes through the whole table, including the panels that were not opened here.
    for (const auto* panel : sidePanelsTestValues)
        EXPECT_EQ (value (*panel), 0) << panel->toString();

    EXPECT_TRUE (engine().undoManager.getUndoDescription().startsWith ("view-close-sidepanel|"))
        << engine().undoManager.getUndoDescription();
    EXPECT_FALSE (editor->dockHasPanels());
    saveSnapshot (*editor, "all closed");

    // A single undo has to bring back all three panels, which it can do only if the close was
    // written as one transaction.
    engine().undo();
    EXPECT_EQ (value (ids::showClips), 1);
    EXPECT_EQ (value (ids::showHistory), 1);
    EXPECT_EQ (value (ids::showManual), 1);

    // Nothing at all without panels.
    root.setProperty (ids::showClips, 0, nullptr);
    root.setProperty (ids::showHistory, 0, nullptr);
    root.setProperty (ids::showManual, 0, nullptr);
    editor->relayout();
    // Closing with nothing open must add no step, so the description has to read the same before
    // and after.
    const auto description = engine().undoManager.getUndoDescription();
    editor->closeSidePanel();
    EXPECT_EQ (engine().undoManager.getUndoDescription(), description);
}

TEST_F (SelkorEditorSidePanels, TheChooserListsThePanelsWithTheirTicks)
{
    editor->setSize (1600, 700);
    MenuCapture menus;

    editor->onSidePanelButton();
    ASSERT_EQ (menus.count(), 1) << "no panels: the button opens the chooser";
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::anchored);
    EXPECT_EQ (menus.last().choicePaths().joinIntoString (","), "Generator,Clips,History,Manual,Credits");
    // Row 34 is the one that closes the side panel; it is offered only while a panel is open.
    EXPECT_EQ (menus.last().rowWithId (34), nullptr) << "nothing to close";
    // The tooltip has three texts: this one without panels, "Close the sidepanel" with a visible
    // dock, and "Show the sidepanel" when the layout has hidden the dock.
    EXPECT_EQ (editor->sidepanelButtonTooltip(), "Choose a panel to open");

    ASSERT_TRUE (menus.pick ("Manual"));
    // The picked command takes effect once the message loop has run.
    runMessageLoopUntilIdle();
    EXPECT_EQ (value (ids::showManual), 1) << "a row runs its command";
    EXPECT_TRUE (editor->isSidePanelVisible());
    EXPECT_EQ (editor->sidepanelButtonTooltip(), "Close the sidepanel");

    editor->showSidepanelMenu ({}, selkor::menu::Trigger::contextClick);
    ASSERT_EQ (menus.count(), 2);
    auto& shown = menus.last();
    EXPECT_EQ (shown.trigger, selkor::menu::Trigger::contextClick);

    struct Row { const char* text; bool ticked; };
    // Manual was opened through the chooser above, so it alone carries a tick.
    for (const auto& r : { Row { "Generator", false }, Row { "Clips", false }, Row { "History", false },
                           Row { "Manual", true }, Row { "Credits", false } })
    {
        const auto* row = shown.row (r.text);
        ASSERT_NE (row, nullptr) << r.text;
        EXPECT_EQ (row->ticked, r.ticked) << r.text;
    }

    const auto* close = shown.rowWithId (34);
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->text, "Close the sidepanel");
    saveSnapshot (*editor, "manual open");

    ASSERT_TRUE (menus.pick ("Close the sidepanel"));
    runMessageLoopUntilIdle();
    EXPECT_EQ (value (ids::showManual), 0);
    // The menu row leaves the same undo step name as a direct closeSidePanel call.
    EXPECT_TRUE (engine().undoManager.getUndoDescription().startsWith ("view-close-sidepanel|"));
}

TEST_F (SelkorEditorSidePanels, ADockHeadersMenuIsThePanelsMenuLedByThatPanelsExpandItem)
{
    editor->setSize (1600, 700);
    ASSERT_TRUE (run (8293));
    runMessageLoopUntilIdle();
    ASSERT_TRUE (editor->isSidePanelVisible());

    MenuCapture menus;
    auto& dock = editor->getBody().panelDock();
    ASSERT_TRUE (dock.onHeaderMenu != nullptr) << "the editor answers a header's menu button";
    // Plays the header's menu button. The panel passed in decides the first row, here "Expand
    // History"; the area can stay empty because the position is not looked at.
    dock.onHeaderMenu (juce::Rectangle<int>(), &editor->getBody().historyPanel(), selkor::menu::Trigger::anchored);

    ASSERT_EQ (menus.count(), 1);
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::anchored);
    EXPECT_EQ (menus.last().choicePaths().joinIntoString (","),
               "Expand History,Generator,Clips,History,Manual,Credits,Close the sidepanel");
    const auto* history = menus.last().row ("History");
    ASSERT_NE (history, nullptr);
    EXPECT_TRUE (history->ticked);
    saveSnapshot (*editor, "history header menu");
    menus.dismiss();
}

TEST_F (SelkorEditorSidePanels, TheButtonClosesAVisibleDockAndAsksWhenTheWindowCannotGrow)
{
    editor->setSize (1600, 700);
    state().setProperty (ids::showClips, 1, nullptr);
    editor->relayout();
    ASSERT_TRUE (editor->isSidePanelVisible());

    editor->onSidePanelButton();
    EXPECT_EQ (value (ids::showClips), 0) << "a visible dock closes";

    // A host that refuses every size: the dock stays hidden, so the chooser opens.
    SidePanelsFixedHost host;
    state().setProperty (ids::showEditor, 0, nullptr);
    host.setSize (400, 700);
    host.granted = { 0, 0, 400, 700 };
    host.addAndMakeVisible (*editor);
    // Whatever width the editor asks for from here on, the host puts it back to 400, so the dock
    // can never get its room.
    editor->setBounds (host.granted);
    state().setProperty (ids::showClips, 1, nullptr);
    editor->relayout();
    ASSERT_TRUE (editor->layoutState().sideHidden);
    EXPECT_EQ (editor->sidepanelButtonTooltip(), "Show the sidepanel");

    MenuCapture menus;
    editor->onSidePanelButton();
    // The button first asks for a larger window. Whether it got one is judged in a posted message,
    // so no menu can be there yet.
    EXPECT_EQ (menus.count(), 0) << "the chooser waits for the posted message";
    runMessageLoopUntilIdle();
    ASSERT_EQ (menus.count(), 1);
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::anchored);
    // The close row goes by open panels, not visible ones: clips are still open here, although the
    // dock is hidden.
    EXPECT_NE (menus.last().rowWithId (34), nullptr);
    EXPECT_EQ (value (ids::showClips), 1) << "nothing closed";
    saveSnapshot (*editor, "hidden dock");
    menus.dismiss();
    runMessageLoopUntilIdle();
    // The host is local and goes before the fixture's TearDown, so the editor is taken out of it
    // here.
    host.removeChildComponent (editor.get());
}
