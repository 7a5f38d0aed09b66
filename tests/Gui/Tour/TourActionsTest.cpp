/*
 * Runs the hooks of the guided tour's steps against an open editor, calling onShow and onLeave by
 * hand as the tour would. A step that finds nothing to talk about makes an example through an
 * undoable transaction, wears the DEMO badge and takes the example back when left; where the user
 * already has material it stays LIVE and changes nothing. A DemoState shared by the hooks and the
 * test carries that decision from onShow to onLeave, and the badge and text are computed from it.
 * Further tests cover the view snapshot taken before the tour and restored at its end, and the
 * merging of settings when two instances share one file.
 */
#include "Gui/Tour/TourActions.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/MainPanel/DeviceControlsPanel.h"
#include "Gui/MainPanel/MainPanel.h"
#include "Gui/Dock/RightDockPanel.h"
#include "Gui/Tour/EditorTourView.h"
#include "Gui/Tour/TourCatalogue.h"
#include "SelkorIdentifiers.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/SettingsFile.h"
#include "Support/GuiSnapshot.h"
#include "Support/OpenEditorFixture.h"
#include "Support/StyleTree.h"
#include "Support/TemporaryFolder.h"
#include "Utility/AtomicWrapper.h"

#include <gtest/gtest.h>

using Gui::Tour::DemoState;
using Gui::Tour::SharedDemoState;
namespace ids = selkor::ids;

namespace
{
    /** An open editor with the tour's actions on it, its generators on their algorithmic
        sources so that every roll writes without a trained model. */
    class TourActionsTest : public selkor::test::OpenEditorFixture
    {
    protected:
        // The order matters at the end: the view refers to the editor and the engine, and the
        // actions refer to the view, so they are built in that sequence.
        void SetUp() override
        {
            OpenEditorFixture::SetUp();
            editor->setSize (1200, 700);
            // An unknown parameter id yields a null pointer, hence the check. The store writes
            // straight to the raw value the engine reads, without passing through the parameter
            // object.
            for (const auto* id : { "RHYTHM:SOURCE", "MELODIC:SOURCE", "CHORD:SOURCE" })
                if (auto* source = engine().parameters.getRawParameterValue (id))
                    source->store (0.0f);

            // Replaces the loader the engine came with, so styles come from the resources folder
            // and from this fixture's own user folder. The library has to be loaded again after
            // the swap.
            engine().styleLoader = std::make_unique<Service::StyleLoader> (
                juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles"), styles.user);
            engine().styleLoader->loadStyleLibrary();

            view = std::make_unique<Gui::Tour::EditorTourView> (*editor, engine());
            actions = std::make_unique<Gui::Tour::TourActions> (engine(), *view);
        }

        // The reverse of SetUp: the actions go before the view they refer to, and both go before
        // the base fixture takes down the editor.
        void TearDown() override
        {
            actions.reset();
            view.reset();
            OpenEditorFixture::TearDown();
        }

        // Returns a step that carries nothing but its hooks. The hooks and the caller share the
        // same DemoState, so a test can see what onShow recorded. Step numbers start at 1, and a
        // step may come back with a hook left empty.
        Gui::TutorialOverlay::Step hooked (int stepNumber, SharedDemoState demo)
        {
            Gui::TutorialOverlay::Step step;
            actions->attachHooks (step, stepNumber, demo);
            return step;
        }

        // The steps are removed without the undo manager and the history is then cleared, so the
        // first transaction a test sees is the demonstration and no undo can bring the old notes
        // back.
        void emptyMelodicPart()
        {
            auto pattern = getMelodicPattern (state());
            if (pattern.isValid())
                pattern.removeAllChildren (nullptr);
            engine().undoManager.clearUndoHistory();
        }

        int melodicSteps() { return Gui::Tour::countMelodicSteps (state()); }
        // A transaction name also holds a time stamp; this keeps just the part that says what was
        // done.
        juce::String newestActionId() { return parseTransactionName (Gui::Tour::newestTransactionName (engine())).actionId; }
        // An absent property reads as 0, the same as one that is switched off.
        int viewValue (const juce::Identifier& id) { return (int) state().getProperty (id, 0); }

        void shoot (const juce::String& caseName)
        {
            editor->resized();
            selkor::test::saveSnapshot (*editor, caseName);
        }

        selkor::test::StyleTree styles;
        std::unique_ptr<Gui::Tour::EditorTourView> view;
        std::unique_ptr<Gui::Tour::TourActions> actions;
    };

    TEST_F (TourActionsTest, EmptyMelodicPartGetsOneRollThatNextTakesBack)
    {
        emptyMelodicPart();
        // Each step gets a state of its own, since the state records that step's demonstration and
        // decides what its onLeave takes back.
        auto demo2 = std::make_shared<DemoState>(), demo3 = std::make_shared<DemoState>();
        auto roll = hooked (2, demo2), changing = hooked (3, demo3);

        roll.onShow();
        ASSERT_GT (melodicSteps(), 0);
        EXPECT_TRUE (newestActionId().startsWith ("melodic-generate")) << newestActionId();
        EXPECT_EQ (Gui::Tour::tourStepBadge (2, *demo2), "DEMO");
        shoot ("rolled");

        // Leaving undoes the roll and also resets the state, so the badge returns to LIVE and the
        // same step could demonstrate again later.
        roll.onLeave();
        EXPECT_EQ (melodicSteps(), 0);
        EXPECT_EQ (Gui::Tour::tourStepBadge (2, *demo2), "LIVE");

        // Step 3 finds the part empty once more because step 2 cleaned up after itself; that is
        // why it rolls too.
        changing.onShow();
        EXPECT_GT (melodicSteps(), 0);
        EXPECT_EQ (Gui::Tour::tourStepBadge (3, *demo3), "DEMO");
        changing.onLeave();
        EXPECT_EQ (melodicSteps(), 0);
    }

    TEST_F (TourActionsTest, LiveStepUndoesNothingEvenAfterTheUsersOwnRoll)
    {
        emptyMelodicPart();
        // The user's own roll, just before the tour: the newest transaction has the demo's prefix.
        engine().generateMelodic (engine().training(), engine().steps(), engine().temperature(), "pattern");
        const auto steps = melodicSteps();
        ASSERT_GT (steps, 0);
        const auto usersRoll = Gui::Tour::newestTransactionName (engine());
        ASSERT_TRUE (parseTransactionName (usersRoll).actionId.startsWith ("melodic-generate"));

        // These steps could mistake the user's roll for their own if they went by the action's
        // prefix. What may be undone has to come from the DemoState, which stays unset here
        // because the part was not empty.
        for (const int stepNumber : { 2, 3, 12 })
        {
            auto demo = std::make_shared<DemoState>();
            auto step = hooked (stepNumber, demo);
            step.onShow();
            EXPECT_EQ (Gui::Tour::tourStepBadge (stepNumber, *demo), "LIVE") << stepNumber;
            // The full name with its time stamp is compared, so another roll of the same kind
            // would not pass for the user's.
            EXPECT_EQ (Gui::Tour::newestTransactionName (engine()), usersRoll) << stepNumber;
            step.onLeave();
            EXPECT_EQ (melodicSteps(), steps) << stepNumber;
            EXPECT_EQ (Gui::Tour::newestTransactionName (engine()), usersRoll) << stepNumber;
        }
    }

    TEST_F (TourActionsTest, StepShownAgainFromItsSubStepsKeepsItsDemo)
    {
        emptyMelodicPart();
        auto demo = std::make_shared<DemoState>();
        auto step = hooked (2, demo);
        step.onShow();
        // Kept with its time stamp, which is what tells a second roll from the first.
        const auto firstRoll = Gui::Tour::newestTransactionName (engine());

        // Shown a second time with no onLeave between. The part now holds the demonstration's own
        // notes, so a step that judged afresh would call itself LIVE and leave the roll behind.
        step.onShow();   // Back from its first sub-step
        EXPECT_EQ (Gui::Tour::tourStepBadge (2, *demo), "DEMO");
        EXPECT_EQ (parseTransactionName (Gui::Tour::newestTransactionName (engine())).epochMs,
                   parseTransactionName (firstRoll).epochMs);
        EXPECT_TRUE (Gui::Tour::tourStepText (2, Gui::Tour::tourTextFactsOf (engine()), *demo).contains ("Demo: the die was just rolled"));

        step.onLeave();
        EXPECT_EQ (melodicSteps(), 0);
    }

    TEST_F (TourActionsTest, SilentShortRhythmGetsASixteenStepRoll)
    {
        for (const int length : { 0, 1 })
        {
            SCOPED_TRACE (length);
            // The rhythm node is swapped for one that holds nothing but its length. All of this
            // goes past the undo manager, and the history is cleared once the engine has been
            // asked for the editable tree.
            auto root = state();
            root.removeChild (root.getChildWithName (ids::rhythm), nullptr);
            root.appendChild (juce::ValueTree (ids::rhythm, { { ids::steps, length } }), nullptr);
            auto rhythm = engine().editableRhythmTree();
            engine().undoManager.clearUndoHistory();
            ASSERT_TRUE (rhythm.isValid());
            // Silencing step 0 of each voice is enough, as the pattern is at most one step long;
            // the count below confirms that no hit is left.
            for (int voice = 0; voice < countVoices (rhythm); ++voice)
                setStepHitKind (rhythm, voice, 0, 0, nullptr);
            ASSERT_EQ (Gui::Tour::countRhythmHits (rhythm), 0);

            auto demo = std::make_shared<DemoState>();
            auto step = hooked (7, demo);
            step.onShow();
            EXPECT_EQ (viewValue (ids::showRhythm), 1);
            // The roll does not keep the length of 0 or 1 but brings the pattern to 16 steps, and
            // the view flag shows that the rhythm sequencer was opened for it.
            EXPECT_EQ (getPatternSteps (engine().rhythmTree()), 16);
            EXPECT_GT (Gui::Tour::countRhythmHits (engine().rhythmTree()), 0);
            EXPECT_EQ (Gui::Tour::tourStepBadge (7, *demo), "DEMO");
            EXPECT_TRUE (newestActionId().startsWith ("rhythm-generate")) << newestActionId();
            if (length == 1)
                shoot ("rhythm-roll");
            // Just the hits are checked after leaving, since they are what decides whether the
            // beat is silent.
            step.onLeave();
            EXPECT_EQ (Gui::Tour::countRhythmHits (engine().rhythmTree()), 0);
        }
    }

    TEST_F (TourActionsTest, KeptTakeGoesToTheFirstFreeSlotOfTheCurrentBank)
    {
        // An empty string in filled marks an unused place, so a case can name fewer than four
        // slots.
        struct KeepCase { const char* current; const char* filled[4]; const char* kept; };
        // The search starts at the first slot of the current bank and passes over filled slots as
        // well as the current one, even if that holds nothing. With C05 current and C01 to C04
        // filled, the take goes to C06. With A01 current and nothing stored, it goes to A02. The
        // lower-case name matches no slot, so nothing is passed over and A01 itself is taken.
        const KeepCase cases[] {
            { "C05", { "C01", "C02", "C03", "C04" }, "C06" },
            { "c05", { "C01", "C02", "C03", "C04" }, "A01" },   // malformed: bank A
            { "A01", { "A02", "A03", "", "" }, "A04" },
            { "A01", { "", "", "", "" }, "A02" },                 // nothing stored yet
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.current);
            auto root = state();
            root.removeChild (root.getChildWithName (ids::variants), nullptr);
            juce::ValueTree variants (ids::variants);
            variants.setProperty (ids::current, c.current, nullptr);
            for (const auto* name : c.filled)
                if (*name != 0)
                {
                    // Each slot gets a child node, so that it stands for a stored pattern and not
                    // for an empty place.
                    juce::ValueTree slot (juce::Identifier ("variant:" + juce::String (name)));
                    slot.appendChild (juce::ValueTree ("melodic"), nullptr);
                    variants.appendChild (slot, nullptr);
                }
            root.appendChild (variants, nullptr);
            engine().undoManager.clearUndoHistory();

            auto demo = std::make_shared<DemoState>();
            auto step = hooked (9, demo);
            // Counted before the step is shown, because the demonstration fills one more slot. The
            // text has to give the user's own number, without the take that was just kept.
            const auto filled = Gui::Tour::countFilledPatternSlots (root);
            step.onShow();
            EXPECT_EQ (demo->keptSlot, c.kept);
            EXPECT_EQ (demo->filledSlots, filled);
            EXPECT_EQ (newestActionId(), "variant-copy");
            EXPECT_EQ (Gui::Tour::tourStepBadge (9, *demo), "DEMO");
            const auto text = Gui::Tour::tourStepText (9, Gui::Tour::tourTextFactsOf (engine()), *demo);
            EXPECT_TRUE (text.contains ("Live: " + juce::String (filled) + " of 128 slots hold a pattern; you are on "
                                        + juce::String (c.current) + ". Demo: this take was just kept in "
                                        + juce::String (c.kept) + " - its marble lit.")) << text;
            step.onLeave();
            EXPECT_EQ (Gui::Tour::tourStepBadge (9, *demo), "LIVE");
        }
    }

    TEST_F (TourActionsTest, AutomationDemoOnlyWhereNoLaneIsShownAndOneIsFree)
    {
        auto& lanes = engine().automationLanes;
        // Lanes without a clock are the free ones, so this count falls by one for each lane
        // assigned and shows whether a lane was given back.
        const auto freeBefore = lanes.countUnclockedAutomationLanes();
        ASSERT_GT (freeBefore, 0);

        auto demo = std::make_shared<DemoState>();
        auto step = hooked (15, demo);
        step.onShow();
        const auto lane = viewValue (ids::shownAutomationLane);
        // The property reads as 0 when absent, so this also rules out that no lane was chosen at
        // all.
        EXPECT_GE (lane, 11);
        EXPECT_EQ (Gui::Tour::tourStepBadge (15, *demo), "DEMO");
        EXPECT_EQ (lanes.countUnclockedAutomationLanes(), freeBefore - 1);
        EXPECT_EQ (viewValue (ids::showAutomation), 1);
        shoot ("assigned");
        step.onLeave();
        EXPECT_EQ (lanes.countUnclockedAutomationLanes(), freeBefore);

        // The user's own lane already shown: nothing is assigned, and leaving keeps it.
        view->assignFreeAutomationLane();
        // The lane is assigned through the view directly, outside the step's hooks, so for the
        // step it counts as the user's.
        ASSERT_GE (viewValue (ids::shownAutomationLane), 11);
        // The same step and state are used again on purpose: after onLeave the step has to judge
        // the situation anew and not remember its earlier demonstration.
        step.onShow();
        EXPECT_EQ (Gui::Tour::tourStepBadge (15, *demo), "LIVE");
        EXPECT_EQ (lanes.countUnclockedAutomationLanes(), freeBefore - 1);
        EXPECT_TRUE (Gui::Tour::tourStepText (15, Gui::Tour::tourTextFactsOf (engine()), *demo).contains ("the curve you see is yours."));
        step.onLeave();
        // One fewer than at the start is right here: the missing lane is the user's, and leaving a
        // LIVE step must not release it.
        EXPECT_EQ (lanes.countUnclockedAutomationLanes(), freeBefore - 1);

        // No lane shown and none free: nothing is assigned either.
        for (int guard = 0; guard < 40 && lanes.countUnclockedAutomationLanes() > 0; ++guard)
            view->assignFreeAutomationLane();
        ASSERT_EQ (lanes.countUnclockedAutomationLanes(), 0);
        // Each assignment may leave its lane shown, which alone would keep the step LIVE. Setting
        // -1 removes that reason, so the result can only come from there being no free lane.
        state().setProperty (ids::shownAutomationLane, -1, nullptr);
        auto noneFree = hooked (15, demo);
        noneFree.onShow();
        EXPECT_EQ (Gui::Tour::tourStepBadge (15, *demo), "LIVE");
        EXPECT_EQ (lanes.countUnclockedAutomationLanes(), 0);
    }

    TEST_F (TourActionsTest, TheAutomationDemoLeavesTheLanesRecordReadingTheRiseItWrote)
    {
        // The device fields of the lane the demo will take read a stale node of their own before
        // (its clock stays free).
        int freeLane = -1;
        // Picks the first lane in order whose raw clock reads 127, the value of a free one. The
        // demonstration has to choose the same lane, which is checked further down; otherwise the
        // stale record prepared here would not be the one tested.
        for (int l = firstAutomationLane; l <= lastAutomationLane && freeLane < 0; ++l)
            if (engine().automationLanes.automationLaneClockRaw (l) == 127)
                freeLane = l;
        ASSERT_GE (freeLane, firstAutomationLane);
        juce::ValueTree stale ("stale");
        auto& numbers = engine().getAutomationLane (freeLane)->numbers;
        // These values are bound to a foreign node with -5 as the default. If they still pointed
        // at the right node, the test would pass even when the demonstration did not bind them
        // again. Position 10 is left out and keeps its binding.
        for (const auto position : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11 })
            numbers[(size_t) position].referTo (stale, ids::value, nullptr, AtomicWrapper<std::int32_t> (-5));

        auto demo = std::make_shared<DemoState>();
        auto step = hooked (15, demo);
        step.onShow();
        const auto lane = viewValue (ids::shownAutomationLane);
        ASSERT_GE (lane, firstAutomationLane);
        ASSERT_EQ (Gui::Tour::tourStepBadge (15, *demo), "DEMO");

        // The record reads the lane's node and the sixteen steps of the rise at once, without
        // waiting for the engine to bind its values again.
        const juce::String laneName (LaneDefinitions::names()[(size_t) lane]);
        const auto node = getAutomationLane (state(), laneName);
        auto* record = engine().getAutomationLane (lane);
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (lane, freeLane);
        // Comparing two ValueTrees asks whether they are the same node, not whether their contents
        // match, so an equal copy would fail.
        EXPECT_EQ (record->numbers[0].getValueTree(), node);
        EXPECT_EQ (record->numbers[11].getValueTree(), node) << "its device number too";

        // The rise goes up by 6.25 a step, from 6.25 at step 0 to 16 * 6.25 = 100 at step 15. The
        // first get() reads the cached value and the second unwraps the atomic around the number.
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ (record->stepValues[(size_t) i].get().get(), (float) (i + 1) * 6.25f) << "step " << i;

        shoot ("automation demo");
        step.onLeave();
    }

    TEST_F (TourActionsTest, StepsBringTheirPartOfTheWindowOnScreen)
    {
        struct ShownCase { int step; const juce::Identifier* value; };
        const ShownCase cases[] {
            { 5, &ids::showHistory },
            { 11, &ids::showClips },
            { 14, &ids::showAlgorithmicGenerator },
            { 16, &ids::showMacros },
            { 17, &ids::showKeyboard },
            { 13, &ids::showDeviation },
            { 1, &ids::showEditor },
        };

        for (const auto& c : cases)
        {
            // Each case starts from a hidden part, a hidden sequencer area, no focused lane and a
            // macro panel just 10 high. That makes it independent of the case before, whose step
            // was shown but not left.
            SCOPED_TRACE (c.step);
            auto root = state();
            root.setProperty (*c.value, 0, nullptr);
            root.setProperty (ids::showEditor, 0, nullptr);
            root.setProperty (ids::focusLane, -1, nullptr);
            editor->setMacroPanelHeight (10);
            editor->relayout();

            auto step = hooked (c.step, std::make_shared<DemoState>());
            step.onShow();
            EXPECT_EQ (viewValue (*c.value), 1) << c.value->toString();
            // Only the steps about the sequencer area bring it back.
            EXPECT_EQ (viewValue (ids::showEditor), c.step == 5 || c.step == 11 || c.step == 17 ? 0 : 1);
            if (c.step == 16)
            {
                // The second check matters if the preferred height were 10 or less: the first
                // would then hold without the panel having grown.
                EXPECT_GE (editor->getMacroPanelHeight(), view->macroPreferredHeight());
                EXPECT_GT (editor->getMacroPanelHeight(), 10);
                shoot ("macros");
            }
            if (c.step == 13)
                EXPECT_EQ (viewValue (ids::focusLane), (int) octaveLane);
        }
    }

    TEST_F (TourActionsTest, TheSoundSourcesStepOpensTheDeviceAndIoSectionsAndTheEndClosesThemWithoutASetting)
    {
        using Section = DeviceControlsPanel::Section;
        auto& panel = editor->getBody().mainPanel().deviceControls();
        // Both sections are closed first, so that finding them open can be put down to the step.
        panel.setSectionExpanded (Section::device, false);
        panel.setSectionExpanded (Section::io, false);
        auto* settings = engine().getApplicationProperties().getUserSettings();
        ASSERT_NE (settings, nullptr);
        // Taken after the sections were closed, so anything that closing them wrote is already
        // part of the comparison. The whole set is compared as text, which catches a change to any
        // key.
        const auto settingsBefore = settings->getAllProperties().getDescription();
        const auto snapshot = actions->takeSnapshot();

        auto step = hooked (1, std::make_shared<DemoState>());
        // Calling an empty std::function throws, so the test stops here with a clear message if
        // the step has no hook.
        ASSERT_TRUE (step.onShow != nullptr);
        step.onShow();
        EXPECT_TRUE (panel.isSectionExpanded (Section::device));
        EXPECT_TRUE (panel.isSectionExpanded (Section::io));
        shoot ("sound sources");

        // It is the snapshot that closes the sections at the end of the tour; the step's own
        // onLeave is not called.
        actions->restoreViewState (snapshot);
        EXPECT_FALSE (panel.isSectionExpanded (Section::device));
        EXPECT_FALSE (panel.isSectionExpanded (Section::io));
        EXPECT_EQ (settings->getAllProperties().getDescription(), settingsBefore) << "the tour's openings are not the user's";
    }

    TEST_F (TourActionsTest, TheEndPutsTheViewBackAsItWas)
    {
        // The flags are given known values and laid out before the snapshot, so that a step which
        // opens one of these parts makes a real difference to undo.
        auto root = state();
        root.setProperty (ids::showRhythm, 0, nullptr);
        root.setProperty (ids::showChord, 0, nullptr);
        root.setProperty (ids::showKeyboard, 0, nullptr);
        root.setProperty (ids::showMacros, 0, nullptr);
        root.setProperty (ids::focusLane, -1, nullptr);
        editor->relayout();
        shoot ("before");

        const auto snapshot = actions->takeSnapshot();
        // These three are not among the properties compared in the loop below, so they are
        // remembered on their own.
        const auto macroHeight = editor->getMacroPanelHeight();
        const auto dock = view->saveDockLayout();
        const auto selection = view->chordSelection();

        std::vector<Gui::TutorialOverlay::Step> steps;
        for (int n = 1; n <= Gui::Tour::tourStepCount; ++n)
            steps.push_back (hooked (n, std::make_shared<DemoState>()));
        // Goes through the whole tour in order, each step left before the next is shown. Not every
        // step need have both hooks, and an empty one must not be called.
        for (auto& step : steps)
        {
            if (step.onShow != nullptr)
                step.onShow();
            if (step.onLeave != nullptr)
                step.onLeave();
        }
        // Two more changes that no step will take back. They show that the restore returns to the
        // snapshot whoever made the change, the user included.
        editor->setMacroPanelHeight (macroHeight + 40);
        root.setProperty (ids::showChord, 1, nullptr);   // the user's own change during the tour

        actions->restoreViewState (snapshot);
        shoot ("after");

        for (const auto* id : { &ids::showEditor, &ids::showDeviation, &ids::showAutomation, &ids::showRhythm,
                                &ids::showChord, &ids::focusLane, &ids::showMacros, &ids::showKeyboard,
                                &ids::showAlgorithmicGenerator, &ids::showHistory, &ids::showClips, &ids::showManual,
                                &ids::shownAutomationLane, &ids::currentRhythmVoice })
        {
            // Pairs each property with its field in the snapshot. The rhythm voice is the
            // fall-through, so an id added to the list above needs a line here too, or it would be
            // compared with the voice.
            const auto before = [&]
            {
                if (*id == ids::showEditor) return snapshot.showEditor;
                if (*id == ids::showDeviation) return snapshot.showDeviation;
                if (*id == ids::showAutomation) return snapshot.showAutomation;
                if (*id == ids::showRhythm) return snapshot.showRhythm;
                if (*id == ids::showChord) return snapshot.showChord;
                if (*id == ids::focusLane) return snapshot.focusLane;
                if (*id == ids::showMacros) return snapshot.showMacros;
                if (*id == ids::showKeyboard) return snapshot.showKeyboard;
                if (*id == ids::showAlgorithmicGenerator) return snapshot.showAlgorithmicGenerator;
                if (*id == ids::showHistory) return snapshot.showHistory;
                if (*id == ids::showClips) return snapshot.showClips;
                if (*id == ids::showManual) return snapshot.showManual;
                if (*id == ids::shownAutomationLane) return snapshot.shownAutomationLane;
                return snapshot.currentRhythmVoice;
            }();
            EXPECT_EQ ((int) root.getProperty (*id, 0), before) << id->toString();
        }

        EXPECT_EQ (editor->getMacroPanelHeight(), macroHeight);
        EXPECT_EQ (view->saveDockLayout(), dock);
        EXPECT_EQ (view->chordSelection(), selection);
    }

    /** Two instances over one settings file in a folder of the test's own. */
    class TourSettingsRestore : public ::testing::Test
    {
    protected:
        // The folder name is written as a path from the home directory, because JUCE appends it to
        // a base folder. With a negative delay no timed save is started, so the test decides by
        // its calls to save() when the two instances meet in the file.
        juce::PropertiesFile::Options options() const
        {
            auto result = SelkorEngine::sharedSettingsOptions ({});
            result.folderName = folder.folder.getRelativePathFrom (juce::File ("~"));
            result.millisecondsBeforeSaving = -1;
            return result;
        }

        selkor::test::TemporaryFolder folder { "selkor-tour-settings" };
    };

    TEST_F (TourSettingsRestore, OwnChangesGoBackAndOtherInstancesWritesStay)
    {
        {
            // The inner scope closes the seeding instance before the other two open the file, so
            // both start from the same saved values.
            Service::SettingsFile seed (options());
            seed.setValue ("own/changed", "old");
            seed.setValue ("own/removed", "kept");
            seed.setValue ("other/changed", "before");
            ASSERT_TRUE (seed.save());
        }

        Service::SettingsFile touring (options()), other (options());
        // The snapshot has to be taken before the first change, since it is what tells the tour's
        // own changes from the rest.
        const auto snapshot = Gui::Tour::copySettings (&touring);

        // One change of each kind: a value replaced, a key added and a key removed. They stay in
        // this instance's memory while the other one writes the file.
        touring.setValue ("own/changed", "during");
        touring.setValue ("own/added", "new");
        touring.removeValue ("own/removed");

        other.setValue ("other/changed", "after");
        other.setValue ("other/added", "theirs");
        ASSERT_TRUE (other.save());

        // The touring instance still holds "before" for other/changed. Writing back its whole set,
        // or the whole snapshot, would wipe out what the other instance just saved, so the restore
        // has to go key by key.
        Gui::Tour::restoreOwnSettings (touring, snapshot);

        // Opened after the restore, so it shows what reached the file and not what an instance
        // holds in memory.
        Service::SettingsFile reader (options());
        struct Expected { const char* key; const char* value; bool present; };
        const Expected expected[] {
            { "own/changed", "old", true },
            { "own/removed", "kept", true },
            { "own/added", "", false },
            { "other/changed", "after", true },
            { "other/added", "theirs", true },
        };
        for (const auto& e : expected)
        {
            EXPECT_EQ (reader.containsKey (e.key), e.present) << e.key;
            EXPECT_EQ (reader.getValue (e.key), e.value) << e.key;
            // The touring instance has to agree with the file as well, including the keys it did
            // not write, so the restore must also bring in the other instance's values.
            EXPECT_EQ (touring.getValue (e.key), e.value) << e.key;
        }
    }
}

namespace
{
    TEST_F (TourActionsTest, ADemonstrationIsTakenBackWithNoRedoAndNoCreditLeft)
    {
        struct Case { const char* name; bool modelMissing; };

        // The second case points the generator at a model that cannot be found. No roll can come
        // of it, so the step has to stay LIVE and leave just as little behind.
        for (const auto& c : { Case { "a beat rolled", false }, Case { "no model to roll from", true } })
        {
            SCOPED_TRACE (c.name);
            // A silent beat, as a new piece has.
            auto root = state();
            auto rhythm = engine().editableRhythmTree();
            ASSERT_TRUE (rhythm.isValid());
            // Every step is silenced here, not just the first, because the pattern keeps its own
            // length.
            for (int voice = 0; voice < countVoices (rhythm); ++voice)
                for (int s = 0; s < getPatternSteps (rhythm); ++s)
                    setStepHitKind (rhythm, voice, s, 0, nullptr);
            ASSERT_EQ (Gui::Tour::countRhythmHits (engine().rhythmTree()), 0);
            engine().undoManager.clearUndoHistory();
            engine().generationLedger.clear();

            // The user's own edit, then an undo of another: one step back, one to redo.
            engine().undoManager.beginAction ("user-edit", {});
            root.setProperty ("userProbe", 1, &engine().undoManager);
            engine().undoManager.beginAction ("user-second", {});
            root.setProperty ("userProbe", 2, &engine().undoManager);
            engine().undo();
            ASSERT_TRUE (engine().undoManager.canRedo());
            const auto redoBefore = engine().undoManager.getRedoDescriptions();
            const auto undoBefore = engine().undoManager.getUndoDescriptions();
            const auto creditsBefore = engine().generationLedger.total();
            // The edits above may have marked the preset as changed, so the mark is cleared to let
            // the test see what the demonstration does to it.
            engine().setPresetModified (false);

            if (auto* source = engine().parameters.getRawParameterValue ("RHYTHM:SOURCE"))
                source->store (c.modelMissing ? 1.0f : 0.0f);

            // Declared outside the condition so that the empty folder exists for as long as the
            // override points to it.
            selkor::test::TemporaryFolder noModels ("selkor-tour-no-models");
            if (c.modelMissing)
                selkor::setModelsFolderOverride (noModels.folder.getFullPathName());

            ticks (130);   // past the window's settling, edits mark the preset as changed
            auto demo = std::make_shared<DemoState>();
            auto step = hooked (7, demo);
            step.onShow();
            EXPECT_EQ (Gui::Tour::tourStepBadge (7, *demo), c.modelMissing ? "LIVE" : "DEMO");
            if (! c.modelMissing)
                EXPECT_TRUE (engine().isPresetModified()) << "the demonstration counts as a change while it shows";
            step.onLeave();
            // The override is set through a free function and not held by the fixture, so it is
            // cleared by hand before the folder goes and the next test begins.
            selkor::setModelsFolderOverride ({});

            EXPECT_EQ (Gui::Tour::countRhythmHits (engine().rhythmTree()), 0);
            // The lists are joined into one text, so that a failure prints them in full.
            EXPECT_EQ (engine().undoManager.getUndoDescriptions().joinIntoString (" / "), undoBefore.joinIntoString (" / "));
            EXPECT_EQ (engine().undoManager.getRedoDescriptions().joinIntoString (" / "), redoBefore.joinIntoString (" / ")) << "the user's own redo, and nothing of the tour";
            EXPECT_EQ (engine().generationLedger.total(), creditsBefore);
            EXPECT_FALSE (engine().isPresetModified()) << "the preset counts as unchanged again";
            // Still 1: taking the demonstration back neither undid the user's first edit nor ran
            // the second again.
            EXPECT_EQ ((int) root["userProbe"], 1);
        }
    }
}
