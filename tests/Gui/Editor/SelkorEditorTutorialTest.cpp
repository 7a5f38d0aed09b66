/*
 * Tests the guided tour of the editor window: the plan of steps built from the window's
 * components, the overlay that plays it, and the "Explain this" menu row that opens it at one
 * component. The fixture tests put a real editor on the desktop, because a step's target depends
 * on what is showing and how wide it is, and they compare targets by component pointer. The last
 * test plays the tour in a standalone window and compares a record of the window and engine taken
 * before and after. Plans, anchors and step indices count from zero, while some tables below use
 * the tour's own numbers, which start at one.
 */
#include "SelkorEditor.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Lanes/AutomationPanel.h"
#include "Gui/Steps/ChordPanel.h"
#include "Gui/Lanes/DeviationEditor.h"
#include "Gui/MainPanel/MainPanel.h"
#include "Gui/Manual/ManualPanel.h"
#include "Gui/Dock/PanelDock.h"
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"
#include "Gui/Tour/TourHelpTexts.h"
#include "Gui/Overlays/TutorialItem.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "SelkorProcessor.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Standalone/LaunchOptions.h"
#include "Standalone/StandaloneFilterWindow.h"
#include "Support/GuiSnapshot.h"
#include "Support/LogCapture.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"
#include "Support/ScopedWrapperType.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;
using Anchor = Gui::TutorialOverlay::Anchor;
using TopIds = Gui::TopToolbarItemFactory;
using BottomIds = Gui::BottomToolbarItemFactory;

namespace
{
    /** The editor on the desktop at a size that shows every part, so that the tour's targets
        are showing. */
    class SelkorEditorTutorial : public OpenEditorFixture
    {
    protected:
        void SetUp() override
        {
            // The base class comes first because showOnDesktop() uses the editor and engine it
            // provides.
            OpenEditorFixture::SetUp();
            showOnDesktop();
        }

        void TearDown() override
        {
            // A test may have destroyed the editor itself, as the one about the plan's hooks does,
            // so the pointer can be null here.
            if (editor != nullptr)
            {
                // The end of a tour puts the view and the bounds back, which needs an editor that
                // still exists, so the tour stops before anything is taken down.
                editor->getTutorial().stop();
                editor->removeFromDesktop();
            }

            OpenEditorFixture::TearDown();
        }

        void showOnDesktop()
        {
            // The null undo manager keeps this change out of the undo history, which some tests
            // compare.
            engine().cachedValues().showKeyboard.setValue (1, nullptr);
            editor->setSize (1400, 820);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            // Comes last, when the keyboard is switched on and the size is set, because the tests
            // read bounds and visibility straight afterwards without waiting for a layout.
            editor->relayout();
        }

        // Opens the editor again under another wrapper type and shows it at the same size as
        // before. Look toolbars and items up again through editor after this call instead of
        // keeping pointers across it.
        void reopen (juce::AudioProcessor::WrapperType wrapper)
        {
            editor->removeFromDesktop();
            open (wrapper);
            showOnDesktop();
        }

        // Searches the toolbar in its current order and returns the first item with this id, or
        // null when the toolbar does not hold it. Check the result before dereferencing it.
        juce::Component* item (juce::Toolbar& toolbar, int id)
        {
            for (int i = 0; i < toolbar.getNumItems(); ++i)
                if (toolbar.getItemId (i) == id)
                    return toolbar.getItemComponent (i);
            return nullptr;
        }

        // Returns the zero-based index of the first sub-step that points at the target, or -1. The
        // title is needed where two sub-steps share one target: the tempo item can have its own
        // sub-step and a "Bond" one, and without a title the earlier of the two is found.
        static int subStepOn (const Gui::TutorialOverlay::Step& step, const juce::Component* target, const juce::String& title = {})
        {
            for (size_t i = 0; i < step.subSteps.size(); ++i)
                if (step.subSteps[i].target.getComponent() == target && (title.isEmpty() || step.subSteps[i].title == title))
                    return (int) i;
            return -1;
        }

        // Gives a screen position, not one inside the editor; it stands in for the mouse position
        // that goes with a component when an anchor is looked up.
        juce::Point<int> centreOf (juce::Component& c) { return c.localPointToGlobal (c.getLocalBounds().getCentre()); }

        // Reads the state tree directly, so a property that was never set reads as 0, the same as
        // one that was switched off.
        int viewValue (const juce::Identifier& id) { return (int) state().getProperty (id, 0); }
    };
}

TEST_F (SelkorEditorTutorial, ThePlanHoldsSeventeenStepsInTourOrderAndTheToolbarsSubSteps)
{
    const auto plan = editor->buildTutorialPlan();
    // The order matters beyond this test: the others pick steps by position, such as plan.steps[3]
    // for "There is always a way back" and plan.steps[12] for "Shape one change, step by step".
    const char* const titles[] {
        "Where the sound comes from", "Roll the die", "It keeps changing", "There is always a way back",
        "Every step, listed", "Three players, all playing", "The rhythm player", "The chord player", "Keep the takes",
        "The MIDI is yours", "Take it with you: clips", "Underneath, when you want it", "Shape one change, step by step",
        "What the die writes", "Automation", "Play it: macros", "The keyboard",
    };

    // Has to stop the test on a mismatch, because the loop below indexes the plan by the length of
    // this list.
    ASSERT_EQ (plan.steps.size(), std::size (titles));
    for (size_t i = 0; i < plan.steps.size(); ++i)
        EXPECT_EQ (plan.steps[i].title, titles[i]) << i;

    EXPECT_TRUE (plan.onStart != nullptr);
    EXPECT_TRUE (plan.onFinish != nullptr);

    auto& top = editor->getTopToolbar();
    auto& bottom = editor->getBottomToolbar();
    auto& steps = editor->getStepsPanel();
    auto* die = item (bottom, BottomIds::generateId);
    // Checked up front because a step whose item is not usable points at the whole toolbar
    // instead, and the target comparisons below would then fail for a reason of layout.
    ASSERT_TRUE (SelkorEditor::isUsableTourTarget (die));
    ASSERT_TRUE (SelkorEditor::isUsableTourTarget (item (top, TopIds::undoId)));

    struct Target { int step; const juce::Component* target; };
    // The numbers here are the tour's own, starting at one. Target { 8, chordTimeline } is
    // therefore compared with plan.steps[7], "The chord player".
    for (const auto& t : { Target { 2, die }, Target { 3, &steps }, Target { 4, item (top, TopIds::undoId) },
                           Target { 7, &steps }, Target { 8, &steps.chordTimeline() }, Target { 12, &steps },
                           Target { 13, &steps.deviationEditor() }, Target { 15, &steps.automationLanesPanel() },
                           Target { 16, &editor->getMacroPanel() }, Target { 17, &editor->getKeyboard() } })
        EXPECT_EQ (plan.steps[(size_t) t.step - 1].target.getComponent(), t.target) << t.step;

    // Every usable top item with help, in toolbar order; the plug-in's tempo item has no Bond row.
    std::vector<const juce::Component*> expectedTop;
    // Builds the expected list from the two conditions an item must meet: it is usable as a target
    // and has a help text. Doing so keeps the test independent of which items fit at this window
    // size.
    for (int i = 0; i < top.getNumItems(); ++i)
    {
        juce::String title, text;
        if (SelkorEditor::isUsableTourTarget (top.getItemComponent (i))
            && Gui::Tour::toolbarItemHelp (engine(), top.getItemId (i), title, text))
            expectedTop.push_back (top.getItemComponent (i));
    }
    const auto& undoStep = plan.steps[3];
    ASSERT_EQ (undoStep.subSteps.size(), expectedTop.size());
    // Two empty lists would also have equal sizes, so this makes sure that the comparison covers
    // something.
    ASSERT_FALSE (expectedTop.empty());
    for (size_t i = 0; i < expectedTop.size(); ++i)
    {
        EXPECT_EQ (undoStep.subSteps[i].target.getComponent(), expectedTop[i]) << i;
        EXPECT_TRUE (undoStep.subSteps[i].body.isNotEmpty()) << i;
        // A toolbar sub-step only points at its item: it runs no hook when shown and narrows the
        // highlight to no area of its own.
        EXPECT_TRUE (undoStep.subSteps[i].onShow == nullptr && undoStep.subSteps[i].area == nullptr) << i;
    }
    EXPECT_EQ (subStepOn (undoStep, item (top, TopIds::syncChipId), "Bond"), -1);

    // The die's step explores the bottom toolbar's items that have an entry.
    EXPECT_GE (subStepOn (plan.steps[1], die), 0);
    // Sub-steps must point at direct children of the bottom toolbar, so a control inside an item
    // would fail here.
    for (const auto& sub : plan.steps[1].subSteps)
        EXPECT_EQ (sub.target->getParentComponent(), &bottom);

    // The main column's side columns: the device controls first, the lane parameters with the
    // page LEDs and the pattern bank at "Keep the takes", each with its own steps.
    auto& column = editor->getBody().mainPanel();
    EXPECT_EQ (plan.steps[0].target.getComponent(), &column.deviceControls());
    EXPECT_EQ (plan.steps[8].target.getComponent(), &column.laneParams());
    const auto expectSameTargets = [] (const std::vector<Gui::TutorialOverlay::Step>& planned,
                                       const std::vector<Gui::TutorialOverlay::Step>& own)
    {
        // A failed ASSERT inside a lambda leaves only the lambda. It protects the indexing below,
        // and the rest of the test still runs.
        ASSERT_EQ (planned.size(), own.size());
        for (size_t i = 0; i < own.size(); ++i)
        {
            EXPECT_EQ (planned[i].target.getComponent(), own[i].target.getComponent()) << i;
            EXPECT_EQ (planned[i].title, own[i].title) << i;
        }
    };
    // The plan takes these sub-steps from the column itself, so a control added to its
    // tutorialSteps() is expected in the tour without a change here.
    expectSameTargets (plan.steps[0].subSteps, column.deviceControls().tutorialSteps());
    EXPECT_FALSE (plan.steps[0].subSteps.empty());
    expectSameTargets (plan.steps[8].subSteps, column.laneParams().tutorialSteps());

    // Steps without sub-steps.
    for (const int number : { 6, 10, 12, 13, 17 })
        EXPECT_TRUE (plan.steps[(size_t) number - 1].subSteps.empty()) << number;

    saveSnapshot (*editor, "plannedWindow");
}

TEST_F (SelkorEditorTutorial, HiddenOrNarrowToolbarItemsFallBackAndGetNoSubSteps)
{
    auto& top = editor->getTopToolbar();
    auto& bottom = editor->getBottomToolbar();

    // A 2-pixel item gets no sub-step and its step falls back to the toolbar; at 3 pixels it counts.
    auto* undo = item (top, TopIds::undoId);
    ASSERT_NE (undo, nullptr);
    const auto undoBounds = undo->getBounds();
    struct Case { int width; bool counts; };
    // The plan is built anew for each width because it reads the item's size at that moment. Only
    // the width changes, so it alone decides: at 2 pixels the step points at the toolbar, at 3 at
    // the Undo item, which then has its sub-step too.
    for (const auto& c : { Case { 2, false }, Case { 3, true } })
    {
        undo->setSize (c.width, undoBounds.getHeight());
        const auto plan = editor->buildTutorialPlan();
        EXPECT_EQ (subStepOn (plan.steps[3], undo) >= 0, c.counts) << c.width;
        EXPECT_EQ (plan.steps[3].target.getComponent(), c.counts ? undo : (juce::Component*) &top) << c.width;
    }
    // Puts the item back to its real size so that the cases below start from the normal layout.
    undo->setBounds (undoBounds);

    // A hidden toolbar: its step targets the toolbar itself, with no sub-steps.
    struct Hidden { const char* name; juce::Toolbar* toolbar; size_t step; };
    // The step is a zero-based index here: 3 is the step about Undo in the top toolbar and 1 the
    // step about the die in the bottom one.
    for (const auto& h : { Hidden { "top", &top, 3 }, Hidden { "bottom", &bottom, 1 } })
    {
        SCOPED_TRACE (h.name);
        h.toolbar->setVisible (false);
        const auto plan = editor->buildTutorialPlan();
        ASSERT_EQ (plan.steps.size(), 17u);
        EXPECT_EQ (plan.steps[h.step].target.getComponent(), h.toolbar);
        EXPECT_TRUE (plan.steps[h.step].subSteps.empty());
        // Shown again before the next round, so that just one toolbar is hidden at a time.
        h.toolbar->setVisible (true);
    }

    // Hidden flow strip: the view switch item, else the toolbar.
    editor->getFlowStrip().setVisible (false);
    const auto plan = editor->buildTutorialPlan();
    // Whether the view switch is usable depends on the layout, so the expected target is chosen
    // with the same check instead of being fixed.
    const auto* chooser = item (top, TopIds::viewChooserId);
    EXPECT_EQ (plan.steps[5].target.getComponent(),
               SelkorEditor::isUsableTourTarget (chooser) ? chooser : (const juce::Component*) &top);
}

TEST_F (SelkorEditorTutorial, TheBondSubStepNeedsTheStandaloneSyncChipWithItsBondRow)
{
    // The Bond row is expected in just one of the three cases: the standalone started without the
    // bond hint. Each of the other two changes one condition, first the hint and then the wrapper.
    struct Case { const char* name; juce::AudioProcessor::WrapperType wrapper; bool bondHint; bool bondRow; };
    for (const auto& c : { Case { "standalone", juce::AudioProcessor::wrapperType_Standalone, false, true },
                           Case { "standalone with a bond hint", juce::AudioProcessor::wrapperType_Standalone, true, false },
                           Case { "plug-in", juce::AudioProcessor::wrapperType_VST3, false, false } })
    {
        SCOPED_TRACE (c.name);
        LaunchParse parse;
        parse.options.bondHint = c.bondHint;
        parse.options.noAudio = true;
        setOptions (parse);
        // Runs on every way out of a round, including the continue below and a failed ASSERT, so
        // that these options do not reach the next case or another test.
        const juce::ScopeGuard plainOptionsAfterwards { [] { setOptions (LaunchParse()); } };
        // The options and the wrapper type are both in place before the editor is opened again, so
        // it is built under the conditions of the case.
        ScopedWrapperType scope (c.wrapper);
        reopen (c.wrapper);
        // Checks the premise first: if the chip itself disagreed about the row, the result for the
        // sub-step would say little about the plan.
        ASSERT_EQ (Gui::Tour::syncChipHoldsBondRow (engine()), c.bondRow);

        auto* tempo = item (editor->getTopToolbar(), TopIds::syncChipId);
        const auto plan = editor->buildTutorialPlan();
        const auto& subSteps = plan.steps[3].subSteps;
        const auto tempoStep = subStepOn (plan.steps[3], tempo);
        const auto bond = subStepOn (plan.steps[3], tempo, "Bond");
        EXPECT_EQ (bond >= 0, c.bondRow);
        // An unusable tempo item is accepted where no Bond row is expected, and then it must have
        // no sub-step at all. Where the row is expected, the item has to be showing.
        if (! SelkorEditor::isUsableTourTarget (tempo))
        {
            EXPECT_FALSE (c.bondRow) << "the standalone shows its tempo item";
            EXPECT_EQ (tempoStep, -1);
            continue;
        }
        ASSERT_GE (tempoStep, 0);

        juce::String title, text;
        ASSERT_TRUE (Gui::Tour::toolbarItemHelp (engine(), TopIds::syncChipId, title, text));
        EXPECT_EQ (subSteps[(size_t) tempoStep].body, text);

        if (bond >= 0)
        {
            // The search without a title returns the first sub-step on the item. If Bond came
            // before the item's own entry, both searches would give the same index and this would
            // fail.
            EXPECT_EQ (bond, tempoStep + 1) << "right after the tempo item's own";
            EXPECT_EQ (subSteps[(size_t) bond].body, Gui::Tour::bondHelpText (true));
        }
    }
}

TEST_F (SelkorEditorTutorial, TheAnchorIsTheSmallestCoveringStepOrTheFirstStepAboutAnAncestor)
{
    auto& top = editor->getTopToolbar();
    auto& bottom = editor->getBottomToolbar();
    const auto plan = editor->buildTutorialPlan();

    auto* save = item (top, TopIds::saveId);
    ASSERT_TRUE (SelkorEditor::isUsableTourTarget (save));
    auto* clipsItem = item (bottom, BottomIds::clipsId);
    ASSERT_TRUE (SelkorEditor::isUsableTourTarget (clipsItem));
    ASSERT_TRUE (editor->getKeyboard().isShowing());

    juce::Component uncovered;
    // A small component that is no step's target. It is added after the plan was built and tests
    // the fallback to the first step.
    uncovered.setBounds (2, 2, 8, 8);
    editor->addAndMakeVisible (uncovered);

    struct Case { const char* name; juce::Component* component; Anchor anchor; };
    // A sub-step of -1 means the step itself. The steps panel is the target of the tour's steps 3,
    // 7 and 12, and the first of them wins, index 2. The die and Undo also have sub-steps of their
    // own, yet the step about them is chosen. Save has only a sub-step, so its index is looked up
    // in the plan.
    for (const auto& c : { Case { "the die", item (bottom, BottomIds::generateId), { 1, -1 } },
                           Case { "the Undo item", item (top, TopIds::undoId), { 3, -1 } },
                           Case { "the Save item", save, { 3, subStepOn (plan.steps[3], save) } },
                           Case { "the bottom Clips item", clipsItem, { 9, -1 } },
                           Case { "the steps panel", &editor->getStepsPanel(), { 2, -1 } },
                           Case { "the keyboard", &editor->getKeyboard(), { 16, -1 } },
                           Case { "an uncovered component", &uncovered, { 0, -1 } } })
    {
        ASSERT_NE (c.component, nullptr) << c.name;
        const auto found = plan.anchorFor (*c.component, centreOf (*c.component));
        EXPECT_EQ (found.step, c.anchor.step) << c.name;
        EXPECT_EQ (found.subStep, c.anchor.subStep) << c.name;
    }

    const SelkorEditor::TutorialPlan empty;
    // A step of -1 means that there is nowhere to go. It differs from the { 0, -1 } above, where a
    // plan exists but none of its steps is about the component.
    EXPECT_EQ (empty.anchorFor (uncovered, centreOf (uncovered)), (Anchor { -1, -1 }));
    editor->removeChildComponent (&uncovered);
}

TEST_F (SelkorEditorTutorial, BuildingChangesNothing)
{
    auto* settings = engine().getApplicationProperties().getUserSettings();
    ASSERT_NE (settings, nullptr);
    // Gives the settings a known entry, so that the comparison below is not between two empty
    // sets.
    settings->setValue ("tour/probe", 7);
    const auto stateBefore = state().toXmlString();
    const auto settingsBefore = settings->getAllProperties();
    const auto undoBefore = engine().undoManager.getNumActionsInCurrentTransaction();
    const auto canUndoBefore = engine().undoManager.canUndo();
    // Compared in addition to the bounds: a build that resized the window and then put it back
    // would leave equal bounds but another count.
    const auto layouts = editor->getResizeCount();
    const auto bounds = editor->getBounds();

    // Built twice, so that something the first build leaves behind can also show up in the second.
    for (int i = 0; i < 2; ++i)
    {
        auto plan = editor->buildTutorialPlan();
        EXPECT_EQ (plan.steps.size(), 17u);
    }

    EXPECT_EQ (state().toXmlString(), stateBefore);
    EXPECT_EQ (settings->getAllProperties(), settingsBefore);
    EXPECT_EQ (engine().undoManager.getNumActionsInCurrentTransaction(), undoBefore);
    EXPECT_EQ (engine().undoManager.canUndo(), canUndoBefore);
    EXPECT_EQ (editor->getResizeCount(), layouts);
    EXPECT_EQ (editor->getBounds(), bounds);
    EXPECT_FALSE (editor->getTutorial().isVisible());
}

TEST_F (SelkorEditorTutorial, TheLaunchShowsTheSequencerGrowsTheWindowAndTheEndPutsBothBack)
{
    // A plan without steps is discarded: its start hook never runs.
    {
        SelkorEditor::TutorialPlan plan;
        bool started = false;
        plan.onStart = [&started] { started = true; };
        editor->launchTutorial (std::move (plan), {});
        EXPECT_FALSE (started);
        EXPECT_FALSE (editor->getTutorial().isRunning());
    }

    // From the beginning, running, with the sequencer area shown and the window grown for the tour.
    engine().cachedValues().showEditor.setValue (0, nullptr);
    editor->relayout();
    // Makes the window small enough that the tour has to enlarge it. The bounds are recorded after
    // this, as they are what the end of the tour must bring back.
    editor->setSize (900, 520);
    const auto before = editor->getBounds();
    ASSERT_EQ (viewValue (ids::showEditor), 0);

    editor->startTutorial();
    auto& tour = editor->getTutorial();
    ASSERT_TRUE (tour.isRunning());
    EXPECT_EQ (tour.getNumSteps(), 17);
    EXPECT_EQ (tour.getStepIndex(), 0);
    EXPECT_FALSE (tour.isPaused());
    EXPECT_EQ (viewValue (ids::showEditor), 1);
    // Compares areas, so growth in either direction counts: 900 by 520 is 468000 square pixels,
    // and the tour's window must have more.
    EXPECT_GT (editor->getWidth() * editor->getHeight(), before.getWidth() * before.getHeight());
    // The address is the manual's base address with the heading that belongs to the current step,
    // here the first one.
    EXPECT_EQ (tour.getManualAddress(), juce::String (selkor::onlineManualAddress) + "#" + "output-routing");
    saveSnapshot (*editor, "firstStep");

    // The end: the view first (the sequencer area hidden again), then the bounds, the hold released.
    // A manual anchor the manual panel does not know is left to the browser; no panel opens.
    ASSERT_TRUE (tour.openManualAnchor != nullptr);
    EXPECT_FALSE (tour.openManualAnchor ("no-such-heading"));
    EXPECT_EQ (viewValue (ids::showManual), 0);

    tour.stop();
    EXPECT_EQ (viewValue (ids::showEditor), 0);
    EXPECT_EQ (editor->getBounds(), before);
    // A count and not a flag, so a hold taken twice and released once would be noticed.
    EXPECT_EQ (editor->layoutState().holdCount, 0);

    // At an anchor: paused there.
    engine().cachedValues().showEditor.setValue (1, nullptr);
    editor->relayout();
    editor->setSize (1400, 820);
    // With an anchor the tour opens paused at that step, whereas from the beginning it runs. The
    // sub-step of -1 keeps it out of explore mode.
    editor->launchTutorial (editor->buildTutorialPlan(), { 4, -1 });
    ASSERT_TRUE (tour.isRunning());
    EXPECT_EQ (tour.getStepIndex(), 4);
    EXPECT_TRUE (tour.isPaused());
    EXPECT_FALSE (tour.isExploring());
    saveSnapshot (*editor, "historyStepPaused");
    tour.stop();
}

TEST_F (SelkorEditorTutorial, TheManualAddressIsASetting)
{
    auto* settings = engine().getApplicationProperties().getUserSettings();
    ASSERT_NE (settings, nullptr);
    // The address is chosen in this order: the setting if it holds any text, then an installed
    // manual, then the online address. The checks below go through these cases.
    EXPECT_EQ (editor->tourManualAddress(), selkor::onlineManualAddress);
    settings->setValue ("tutorial/manualAddress", "  https://example.org/manual  ");
    EXPECT_EQ (editor->tourManualAddress(), "https://example.org/manual");
    // The value is trimmed before use, so a setting of spaces counts as not set. It stays in place
    // for the check of the installed manual, which therefore also covers a blank setting.
    settings->setValue ("tutorial/manualAddress", " ");
    EXPECT_EQ (editor->tourManualAddress(), selkor::onlineManualAddress);

    // Without the setting, an installed manual is opened as a file.
    auto* manual = dynamic_cast<Gui::ManualPanel*> (editor->getBody().sidePanelContent ("manual"));
    ASSERT_NE (manual, nullptr);
    selkor::test::TemporaryFolder folder ("tour-manual");
    const auto file = folder.folder.getChildFile ("MANUAL.html");
    ASSERT_TRUE (file.replaceWithText ("<html><body><h1 id=\"a\">A</h1></body></html>"));
    // The panel's services say where an installed manual is looked for, so pointing them at the
    // temporary folder is enough and nothing has to be installed.
    manual->services.manualFolder = folder.folder;
    EXPECT_EQ (editor->tourManualAddress(), juce::URL (file).toString (false));
    settings->setValue ("tutorial/manualAddress", "https://example.org/manual");
    EXPECT_EQ (editor->tourManualAddress(), "https://example.org/manual");
}

TEST_F (SelkorEditorTutorial, ExplainThisOpensTheTourPausedAtTheStepAboutTheComponent)
{
    auto& tour = editor->getTutorial();
    auto& keyboard = editor->getKeyboard();

    // Every component of the window is offered the row, at the end of its menu.
    juce::PopupMenu menu;
    EXPECT_TRUE (Gui::addTutorialItem (menu, keyboard, centreOf (keyboard)));
    ASSERT_EQ (menu.getNumItems(), 1);
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_FALSE (it.getItem().isSeparator) << "no separator without rows before it";
    EXPECT_EQ (it.getItem().text, "Explain this");
    EXPECT_EQ (it.getItem().itemID, Gui::explainItemId);
    ASSERT_TRUE (it.getItem().action != nullptr);

    // Calls the row's action directly, as a click would, without opening a menu on the screen.
    it.getItem().action();
    ASSERT_TRUE (tour.isRunning());
    // Index 16 is the seventeenth and last step, "The keyboard".
    EXPECT_EQ (tour.getStepIndex(), 16);
    EXPECT_TRUE (tour.isPaused());
    saveSnapshot (*editor, "keyboardExplained");

    // While the tour runs: nothing to add, neither by hand nor by the show hook.
    EXPECT_FALSE (editor->canExplain (keyboard, centreOf (keyboard)));
    juce::PopupMenu whileRunning;
    whileRunning.addItem (3, "Row");
    // Calls the hook that runs when a menu is shown. The menu already has one row, so an added row
    // or separator would raise the count above 1.
    selkor::menu::getShowHook() (whileRunning, juce::PopupMenu::Options().withTargetComponent (&keyboard));
    EXPECT_EQ (whileRunning.getNumItems(), 1);
    editor->explain (editor->getStepsPanel(), centreOf (editor->getStepsPanel()));
    EXPECT_EQ (tour.getStepIndex(), 16) << "explain does nothing while the tour runs";
    tour.stop();

    // A toolbar item with its own sub-step opens in explore mode there.
    auto* save = item (editor->getTopToolbar(), TopIds::saveId);
    ASSERT_NE (save, nullptr);
    // Worked out before the tour starts and with the layout unchanged, so that it can be compared
    // with the place where explain() opens.
    const auto expected = editor->buildTutorialPlan().anchorFor (*save, centreOf (*save));
    // Without a sub-step the tour would open on the step itself, and the checks for explore mode
    // below would have nothing to test.
    ASSERT_GE (expected.subStep, 0);
    editor->explain (*save, centreOf (*save));
    ASSERT_TRUE (tour.isRunning());
    EXPECT_EQ (tour.getStepIndex(), 3);
    EXPECT_TRUE (tour.isExploring());
    EXPECT_EQ (tour.getSubIndex(), expected.subStep);
    EXPECT_TRUE (tour.isPaused());
    saveSnapshot (*editor, "saveItemExplained");
    tour.stop();

    // The row of a component deleted while its menu was open does nothing.
    {
        auto doomed = std::make_unique<juce::Component>();
        doomed->setBounds (4, 4, 20, 20);
        editor->addAndMakeVisible (*doomed);
        juce::PopupMenu doomedMenu;
        ASSERT_TRUE (Gui::addTutorialItem (doomedMenu, *doomed, centreOf (*doomed)));
        // The menu keeps its row after the component is gone, so the action itself has to notice
        // the deletion and must not use the old pointer.
        doomed.reset();
        juce::PopupMenu::MenuItemIterator doomedRow (doomedMenu);
        ASSERT_TRUE (doomedRow.next());
        doomedRow.getItem().action();
        EXPECT_FALSE (tour.isRunning());
    }

    // By screen point: the component the desktop finds there; none far outside every window.
    juce::PopupMenu atPoint;
    EXPECT_TRUE (Gui::addTutorialItemAt (atPoint, centreOf (keyboard)));
    EXPECT_EQ (atPoint.getNumItems(), 1);
    juce::PopupMenu nowhere;
    EXPECT_FALSE (Gui::addTutorialItemAt (nowhere, { -30000, -30000 }));
    EXPECT_EQ (nowhere.getNumItems(), 0);

    // An empty plan logs and shows nothing.
    ScopedLogCapture log;
    // The default plan has no steps, so its anchor is { -1, -1 } and no tour can start. The log
    // line is the only trace of the attempt.
    editor->explainWith ({}, keyboard, centreOf (keyboard));
    EXPECT_FALSE (tour.isRunning());
    EXPECT_EQ (log.countLinesContaining ("Explain this: the tour has no steps"), 1);
}

TEST_F (SelkorEditorTutorial, ThePlansHooksActOnTheirWindowAndNothingOnceItIsGone)
{
    // Known starting values that differ from what the hook sets, so that both the change and the
    // way back are visible: lane -1 becomes 6, and 0 becomes 1.
    state().setProperty (ids::focusLane, -1, nullptr);
    state().setProperty (ids::showDeviation, 0, nullptr);
    auto plan = editor->buildTutorialPlan();
    auto& deviation = plan.steps[12];
    ASSERT_TRUE (deviation.onShow != nullptr);

    // "Shape one change, step by step" opens the deviation lanes on the octave lane.
    deviation.onShow();
    EXPECT_EQ (viewValue (ids::focusLane), 6);
    EXPECT_EQ (viewValue (ids::showDeviation), 1);
    saveSnapshot (*editor, "octaveLaneFocused");
    // onStart() was not called here, so what onFinish() puts back cannot depend on it.
    plan.onFinish();
    EXPECT_EQ (viewValue (ids::focusLane), -1);
    EXPECT_EQ (viewValue (ids::showDeviation), 0);

    // The window closed: the hooks still held do nothing.
    editor->removeFromDesktop();
    // The plan outlives the editor from here on, as its hooks may when a window closes during a
    // tour. The state can still be read because it does not belong to the editor.
    editor.reset();
    // Recorded after the editor is gone, so that a change made by closing it is not blamed on the
    // hooks.
    const auto before = state().toXmlString();
    for (auto& step : plan.steps)
    {
        if (step.onShow != nullptr)
            step.onShow();
        if (step.onLeave != nullptr)
            step.onLeave();
    }
    plan.onStart();
    plan.onFinish();
    EXPECT_EQ (state().toXmlString(), before);
}

//==============================================================================
namespace
{
    /** What the tour must leave as it found it, in the standalone window: its bounds, the parts
        shown, the View menu's ticks, the undo history (whether there is a step to redo) and the
        ledger's counts. */
    struct TourLeftovers
    {
        // A new field has to be added in three places: the comparison, PrintTo() and
        // tourLeftoversOf(). If it is left out of the comparison, a difference in it goes
        // unnoticed.
        juce::Rectangle<int> window;
        // Kept as readable text and not as numbers, so that a failed comparison prints which part,
        // tick or step differs.
        juce::String shown, ticks, undoSteps;
        bool canRedo = false;
        int handEdits = 0, gestures = 0;

        bool operator== (const TourLeftovers& o) const
        {
            return window == o.window && shown == o.shown && ticks == o.ticks && undoSteps == o.undoSteps
                && canRedo == o.canRedo && handEdits == o.handEdits && gestures == o.gestures;
        }
    };

    // GoogleTest finds this overload by the argument's type and uses it to print both records when
    // EXPECT_EQ fails. It would otherwise print the raw bytes.
    void PrintTo (const TourLeftovers& l, std::ostream* out)
    {
        *out << l.window.toString() << " | shown: " << l.shown << " | ticked: " << l.ticks << " | undo: " << l.undoSteps
             << " | redo " << l.canRedo << " | hand " << l.handEdits << ", gestures " << l.gestures;
    }

    TourLeftovers tourLeftoversOf (juce::Component& window, SelkorEditor& editor, SelkorEngine& engine)
    {
        TourLeftovers l;
        l.window = window.getBounds();

        // A part counts as shown only if it is visible and has an area, so a panel that is still
        // visible but squeezed to zero width is left out of the list.
        struct Part { const char* name; juce::Component* component; };
        for (const auto& part : { Part { "editor panels", &editor.getBody().editorPanels() },
                                  Part { "macros", &editor.getMacroPanel() }, Part { "keyboard", &editor.getKeyboard() },
                                  Part { "flow", &editor.getFlowStrip() }, Part { "dock", &editor.getBody().sidePanel() },
                                  Part { "deviation", &editor.getStepsPanel().deviationEditor() },
                                  Part { "automation", &editor.getStepsPanel().automationLanesPanel() } })
            if (part.component->isVisible() && part.component->getWidth() > 0 && part.component->getHeight() > 0)
                l.shown << part.name << ", ";

        // The dock's saved layout is added to its visibility, so a changed arrangement inside a
        // dock that stays open is noticed too.
        l.shown << "dock " << editor.getBody().panelDock().saveLayout();

        // Asks the editor for the current state of each command and writes down only the ticked
        // ones, in this fixed order, so that equal ticks give equal text.
        for (const auto command : { 8224, 8225, 8226, 8227, 8228, 8229, 8230, 8233, 8235, 8239, 8291, 8292, 8293, 8294, 8299 })
        {
            juce::ApplicationCommandInfo info (command);
            editor.getCommandInfo (command, info);
            if ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0)
                l.ticks << info.shortName << " ";
        }

        // Each step by its action and time: sealing a step that was open appends its counts.
        for (const auto& step : engine.undoManager.getUndoDescriptions())
        {
            const auto parsed = parseTransactionName (step);
            // The time tells two runs of the same action apart, so a step that was replaced by
            // another of the same kind shows as a difference.
            l.undoSteps << parsed.actionId << "@" << juce::String (parsed.epochMs) << " ";
        }

        l.canRedo = engine.undoManager.canRedo();
        l.handEdits = engine.generationLedger.countAt (LedgerKind::hand);
        // The total is recorded next to the hand edits, so a gesture credited to another kind is
        // noticed as well.
        l.gestures = engine.generationLedger.total();
        return l;
    }

    /** The shown text of the bottom row's scale item and the scale the shown part plays in. */
    std::pair<juce::String, juce::String> shownScale (SelkorEditor& editor, SelkorEngine& engine)
    {
        auto* scale = editor.bottomToolbarFactory()->itemAs<Gui::BottomToolbarItemFactory::ScaleModeToolbarComboBox> (
            Gui::BottomToolbarItemFactory::scaleId);

        if (scale == nullptr)
            return {};

        // The item shows the scale of whichever part is in view, so the parameter is chosen by the
        // same view flag: CHORD:SCALE while the chord view is on, SCALE:MODE otherwise.
        const auto chordShown = loadCached (engine.cachedValues().showChord) != 0;
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (engine.parameters.getParameter (chordShown ? "CHORD:SCALE"
                                                                                                                : "SCALE:MODE"));
        return { scale->box.getText(), parameter != nullptr ? parameter->getCurrentChoiceName() : juce::String() };
    }
}

TEST (SelkorEditorTour, WhenTheTourEndsOrIsStoppedTheWindowItsViewsTheHistoryAndTheCreditsAreAsBefore)
{
    // The wrapper type, the options and the models folder are all set before the first window is
    // created, so that its processor and editor start under them.
    ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);
    setOptions (parseCommandLine ({ "--no-audio", "--no-tutorial" }));
    // The models a new user's program reads, so that the tour's rolls write what they would there.
    selkor::setModelsFolderOverride (juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("models").getFullPathName());
    const juce::ScopeGuard plainAfterwards { []
    {
        setOptions (LaunchParse());
        selkor::setModelsFolderOverride ({});
    } };

    // The last value is the number of next() calls before the tour is stopped. The loop counter
    // starts at 0 and only grows, so it never equals -1, and such a case runs until the tour ends
    // by itself.
    struct Case { const char* name; bool editorInChordView; int stepsBeforeStop; };
    for (const auto& c : { Case { "fresh, to the end", false, -1 }, Case { "fresh, stopped half-way", false, 8 },
                           Case { "chord view with the editor, to the end", true, -1 },
                           Case { "chord view with the editor, stopped half-way", true, 9 } })
    {
        SCOPED_TRACE (c.name);
        // Each case starts without the shared settings of the one before, so the order of the
        // cases does not matter.
        SharedSettingsFile::removeFolder();
        // Declared before the window because the holder is told not to own it, so it has to
        // outlive the window that uses it.
        juce::PropertySet settings;
        juce::StandaloneFilterWindow window ("Selkor", juce::Colours::black,
                                             std::make_unique<juce::StandalonePluginHolder> (&settings, false));
        window.setVisible (true);
        auto* editor = dynamic_cast<SelkorEditor*> (window.getAudioProcessor()->getActiveEditor());
        ASSERT_NE (editor, nullptr);
        // From here timerCallback() runs when the test calls it through ticks(), so the amount of
        // timed work between two steps does not depend on the speed of the machine.
        editor->stopTimer();
        auto& engine = dynamic_cast<SelkorProcessor*> (window.getAudioProcessor())->getEngine();
        const auto ticks = [editor] (int count) { for (int i = 0; i < count; ++i) editor->timerCallback(); };

        // Done before the record is taken, so the tour has to come back to this view and size and
        // not to those of a fresh window.
        if (c.editorInChordView)
        {
            editor->perform (juce::ApplicationCommandTarget::InvocationInfo (8224));
            editor->perform (juce::ApplicationCommandTarget::InvocationInfo (8296));
            window.setSize (1148, 670);
        }

        // Lets work that the timer still has to do settle before the record is taken. The same
        // number of ticks runs before the second record, so that both are taken under like
        // conditions.
        ticks (5);
        const auto before = tourLeftoversOf (window, *editor, engine);

        saveSnapshot (*editor, juce::String (c.name) + " before");

        editor->startTutorial();
        auto& tour = editor->getTutorial();
        ASSERT_TRUE (tour.isRunning());

        for (int step = 0; tour.isRunning() && step != c.stepsBeforeStop; ++step)
        {
            // Gives the editor's timed work a chance to run during each step, as it would while a
            // user reads.
            ticks (2);
            tour.next();
        }

        // Reached with a running tour in the cases that stop half-way; in the others the last
        // next() has already ended it. Both ways out must leave the same result.
        if (tour.isRunning())
            tour.stop();

        ticks (5);
        EXPECT_FALSE (tour.isRunning());
        EXPECT_EQ (tourLeftoversOf (window, *editor, engine), before);

        // Kept apart from the record because it does not compare with the time before the tour: it
        // checks that the text in the toolbar and the parameter behind it agree afterwards.
        const auto [shownText, partScale] = shownScale (*editor, engine);
        EXPECT_EQ (shownText, partScale) << "the bottom row's scale is the shown part's";
        saveSnapshot (*editor, juce::String (c.name) + " after");
    }
}
