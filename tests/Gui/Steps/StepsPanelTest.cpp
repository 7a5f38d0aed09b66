/*
 * Drives the steps panel through its setters and reads the outcome back from the properties of the
 * fixture's root tree, the user settings and the child components. The bool that ends each setter
 * call decides whether the value also goes to the settings. The values depend on one another: a
 * focus lane can move the mono lane or hide the deviation editor, and a view or voice change can
 * move the shown automation lane, so the order of calls within a test matters. State that a panel
 * should restore is written before build().
 */
#include "Gui/Steps/StepsPanel.h"

#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/Lanes/AutomationRangeStrip.h"
#include "Gui/Controls/ChipStrip.h"
#include "Gui/Lanes/DeviationEditor.h"
#include "Gui/Lanes/DeviationPanel.h"
#include "Gui/Steps/PagerControls.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

using selkor::test::PropertyWrites;
namespace ids = selkor::ids;

// The degree wraps by the scale's length and the sum with the root by 12, both upwards for
// negatives. Degree 9 in seven notes is index 2, note 4, and root 2 makes it 6. Degree 6 on root 3
// gives 11 + 3 = 14, so 2. An empty scale ignores the degree and leaves the wrapped root: 14
// becomes 2 and -13 becomes 11.
TEST (StepsPanel, PitchClassOfDegreeWrapsDegreesAndRoots)
{
    const selkor::ScaleNotes cMajor { 7, { 0, 2, 4, 5, 7, 9, 11 } };
    const selkor::ScaleNotes empty;

    // The scale is held by reference, so both scales are named locals that outlive the loop.
    struct Case { const selkor::ScaleNotes& scale; int degree, root, pitchClass; };

    for (auto c : { Case { cMajor, 9, 2, 6 },      // degree 9 is the third an octave up
                    Case { cMajor, 6, 0, 11 },
                    Case { cMajor, 6, 3, 2 },      // wraps past B
                    Case { cMajor, -1, 0, 11 },    // counts from the top
                    Case { cMajor, 0, -1, 11 },
                    Case { empty, 4, 14, 2 },
                    Case { empty, 0, -13, 11 } })
    {
        SCOPED_TRACE (testing::Message() << "degree " << c.degree << ", root " << c.root);
        EXPECT_EQ (pitchClassOfDegree (c.scale, c.degree, c.root), c.pitchClass);
    }
}

namespace
{
    class StepsPanelViews : public selkor::test::StepsPanelFixture {};
}

TEST_F (StepsPanelViews, SettersClampAndIgnoreWhatNoViewHas)
{
    auto& p = build();

    // Each setter is kept as a function and run later in the loop, so a row's value is read right
    // after its own call.
    struct Case { const char* what; std::function<void()> set; const juce::Identifier& property; int expected; };

    // The rows share one panel and run in order. The first expects 7 because a refused mono lane
    // leaves the value in place, while a negative one stores -1. Focus lanes are held to -1..42.
    // An automation lane below the first one, 11, becomes -1 instead of being raised to 11, but 50
    // comes down to 42.
    const std::vector<Case> cases {
        { "mono lane 11 is ignored", [&] { p.setMonoLane (11, false); }, ids::monoLane, 7 },
        { "mono lane -5 stores none", [&] { p.setMonoLane (-5, false); }, ids::monoLane, -1 },
        { "focus lane 50", [&] { p.setFocusLane (50, false); }, ids::focusLane, 42 },
        { "focus lane -3", [&] { p.setFocusLane (-3, false); }, ids::focusLane, -1 },
        { "automation lane 5", [&] { p.setShownAutomationLane (5, false); }, ids::shownAutomationLane, -1 },
        { "automation lane 50", [&] { p.setShownAutomationLane (50, false); }, ids::shownAutomationLane, 42 },
        { "rhythm deviation 7", [&] { p.setCurrentRhythmDeviation (7, false); }, ids::currentRhythmDeviation, 3 },
        { "rhythm deviation -2", [&] { p.setCurrentRhythmDeviation (-2, false); }, ids::currentRhythmDeviation, 0 },
        { "chord deviation 9", [&] { p.setCurrentChordDeviation (9, false); }, ids::currentChordDeviation, 5 },
        { "rhythm voice 30", [&] { p.setCurrentRhythmVoice (30, false); }, ids::currentRhythmVoice, 20 },
        { "rhythm voice -1", [&] { p.setCurrentRhythmVoice (-1, false); }, ids::currentRhythmVoice, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.set();
        EXPECT_EQ (value (c.property), c.expected);
    }
}

TEST_F (StepsPanelViews, ViewSwitchesExcludeEachOtherAndKeepTheVoiceInThePattern)
{
    makeRhythmVoices (4);
    // Set before build(), so the panel starts with a voice that the four-voice pattern lacks.
    root.setProperty (ids::currentRhythmVoice, 7, nullptr);
    auto& p = build();

    p.setChordView (true, false);
    EXPECT_EQ (p.viewIndex(), 2);

    p.setRhythmView (true, false);
    EXPECT_EQ (value (ids::showRhythm), 1);
    EXPECT_EQ (value (ids::showChord), 0);
    EXPECT_EQ (p.viewIndex(), 1);

    // The voice beyond the pattern's four is put back to the first, and that is remembered.
    EXPECT_EQ (value (ids::currentRhythmVoice), 0);
    // The switch was made with false, yet the corrected voice reaches the settings. The default of
    // -1 tells a stored 0 from a missing key.
    EXPECT_EQ (settings().getIntValue ("currentRhythmVoice", -1), 0);

    p.setChordView (true, false);
    EXPECT_EQ (value (ids::showRhythm), 0);
    EXPECT_EQ (p.viewIndex(), 2);
}

TEST_F (StepsPanelViews, TheDeviationEditorFollowsTheFocusLane)
{
    auto& p = build();
    // The editor can only be seen to choose a focus by itself if none is set at the start.
    ASSERT_EQ (value (ids::focusLane), -1);

    // The melodic view without a focus: the first lane of the shown order takes the focus.
    const auto order = engine.shownMelodicDeviationLanes();
    ASSERT_FALSE (order.empty());
    p.setShowDeviation (true, false);
    EXPECT_EQ (value (ids::showDeviation), 1);
    EXPECT_EQ (value (ids::focusLane), order.front());
    EXPECT_TRUE (p.isDeviationEditorShown());
    ASSERT_NE (p.laneSettingsStrip().shownSlider(), nullptr);
    // The slider's name is the parameter id of the focused lane's threshold, which ties the strip
    // to the lane and not merely to being visible.
    EXPECT_EQ (p.laneSettingsStrip().shownSlider()->getName(), engine.lanes.parameterId (order.front(), LaneDefinitions::threshold));

    // Losing the focus hides it.
    p.setFocusLane (-3, false);
    EXPECT_EQ (value (ids::focusLane), -1);
    EXPECT_EQ (value (ids::showDeviation), 0);
    EXPECT_FALSE (p.isDeviationEditorShown());

    // With every melodic lane hidden there is nothing to focus: it stays off.
    for (int lane = 0; lane < 11; ++lane)
        engine.setMelodicDeviationLaneHidden (lane, true);

    ASSERT_TRUE (engine.shownMelodicDeviationLanes().empty());
    p.setShowDeviation (true, false);
    EXPECT_EQ (value (ids::showDeviation), 0);
    EXPECT_EQ (value (ids::focusLane), -1);
}

TEST_F (StepsPanelViews, AFocusedFixedLaneBecomesTheMonoLane)
{
    auto& p = build();
    // Starting from 3 makes the move to 5 visible. Lanes 0 to 10 are the fixed ones that can be a
    // mono lane; automation lanes start at 11.
    p.setMonoLane (3, false);
    p.setFocusLane (5, false);
    EXPECT_EQ (value (ids::monoLane), 5);

    // An automation lane takes the focus without touching the mono lane.
    p.setFocusLane (20, false);
    EXPECT_EQ (value (ids::monoLane), 5);
}

TEST_F (StepsPanelViews, AnEqualValueWritesNothingOnceThePropertyExists)
{
    auto& p = build();
    p.setFocusLane (4, false);

    {
        // Records property changes on the tree while it is in scope. Of the three calls only the
        // first chord deviation counts: the focus lane is already 4, and the second 0 equals the
        // first.
        PropertyWrites writes (root);
        p.setFocusLane (4, false);
        p.setCurrentChordDeviation (0, false);   // absent before: written once
        p.setCurrentChordDeviation (0, false);
        EXPECT_EQ (writes.changed.size(), 1) << writes.changed.joinIntoString (", ");
        EXPECT_TRUE (root.hasProperty (ids::currentChordDeviation));
    }

    // A view change records no undo step.
    EXPECT_FALSE (engine.undoManager.canUndo());
}

TEST_F (StepsPanelViews, PersistingWritesTheUsersKeysOnly)
{
    auto& p = build();
    p.setShowAutomation (true, true);
    p.setMonoLane (3, true);
    // Focusing fixed lane 2 also moves the mono lane, and that is stored too. This is why
    // stepsPanel/monoLane is expected to be 2 and not the 3 set just before.
    p.setFocusLane (2, true);
    p.setCurrentRhythmDeviation (2, true);
    p.setCurrentChordDeviation (4, true);
    // Turning on the rhythm view also stores show/chord as 0, although the chord view is never set
    // here.
    p.setRhythmView (true, true);
    p.setShownAutomationLane (12, true);

    struct Case { const char* key; int expected; };

    for (auto c : { Case { "show/automation", 1 }, Case { "stepsPanel/monoLane", 2 }, Case { "stepsPanel/focusLane", 2 },
                    Case { "stepsPanel/shownAutomationLane", 12 }, Case { "currentRhythmDeviation", 2 },
                    Case { "currentChordDeviation", 4 }, Case { "show/rhythm", 1 }, Case { "show/chord", 0 } })
    {
        SCOPED_TRACE (c.key);
        // No setting here can be -100, so a key that was never written fails the comparison
        // instead of passing as 0 or -1.
        EXPECT_EQ (settings().getIntValue (c.key, -100), c.expected);
    }

    // With false the property may change but the key must stay absent.
    p.setShowDeviation (true, false);
    EXPECT_FALSE (settings().containsKey ("show/deviation"));
}

TEST_F (StepsPanelViews, WithoutASettingsFileValuesStillChange)
{
    auto& properties = engine.getApplicationProperties();
    // The files are closed first because an open settings file would still be handed out after the
    // storage parameters are emptied.
    properties.closeFiles();
    properties.setStorageParameters ({});
    ASSERT_EQ (properties.getUserSettings(), nullptr);

    auto& p = build();
    // With nothing to read, the page size falls back to 16.
    EXPECT_EQ (p.pageSizeSetting(), 16);
    p.setMonoLane (2, true);
    p.setShowAutomation (true, true);
    EXPECT_EQ (value (ids::monoLane), 2);
    EXPECT_EQ (value (ids::showAutomation), 1);
}

TEST_F (StepsPanelViews, RestoreReadsThePageSizeAndLaysOutOnce)
{
    struct Case { int stored, pageSize; };

    // A stored size is brought to a page size the panel has: 100 goes down to 64 although 128 is
    // nearer, 1000 is capped at 128, 5 is raised to 16, and 32 stays.
    for (auto c : { Case { 100, 64 }, Case { 1000, 128 }, Case { 5, 16 }, Case { 32, 32 } })
    {
        SCOPED_TRACE (c.stored);
        settings().setValue ("view/pageSteps", c.stored);
        // A new panel for each row, since the page size is read when the panel is constructed.
        Gui::StepsPanel p (engine);
        EXPECT_EQ (p.pageSizeSetting(), c.pageSize);
        EXPECT_EQ (p.layoutCount(), 1);   // the setters of the restore laid out nothing
    }
}

// Restoring a shown editor without a focus lane gives the focus to the first shown melodic lane.
// This differs from clearing the focus on a live panel, which turns the editor off.
TEST_F (StepsPanelViews, AShownDeviationEditorSurvivesAMissingFocusLane)
{
    root.setProperty (ids::showDeviation, 1, nullptr);
    root.setProperty (ids::focusLane, -1, nullptr);
    auto& p = build();

    EXPECT_EQ (value (ids::showDeviation), 1);
    EXPECT_EQ (value (ids::focusLane), engine.shownMelodicDeviationLanes().front());
    EXPECT_TRUE (p.isDeviationEditorShown());
    EXPECT_TRUE (p.deviationEditor().isVisible());
}

TEST_F (StepsPanelViews, TheShownAutomationLaneFollowsTheShownSequencersClock)
{
    makeRhythmVoices (4);
    auto& lanes = engine.automationLanes;
    const auto melodicLane = lanes.assignAutomationLane (0);
    // Clock 0 is the melodic sequencer and 16 + n is rhythm voice n, so this lane runs on voice
    // 3's clock, 19.
    const auto voiceLane = lanes.assignAutomationLane (16 + 3);
    ASSERT_GE (melodicLane, 11);
    ASSERT_GT (voiceLane, melodicLane);

    auto& p = build();
    p.setShowAutomation (true, false);
    EXPECT_EQ (value (ids::shownAutomationLane), melodicLane);
    EXPECT_EQ (p.automationControls().shownLane(), melodicLane);

    // True when no lane is shown or the shown one runs on clock 19. Both outcomes are allowed
    // where the test does not fix which one the panel picks.
    auto followsTheVoice = [&]
    {
        const auto shown = value (ids::shownAutomationLane);
        return shown == -1 || lanes.automationLaneClockRaw (shown) == 19;
    };

    p.setRhythmView (true, false);
    p.setCurrentRhythmVoice (3, false);
    EXPECT_EQ (value (ids::shownAutomationLane), voiceLane);
    EXPECT_TRUE (followsTheVoice());

    // Puts a lane of the wrong clock on show. Setting voice 3 again, though it is already current,
    // must still bring the lane back in line.
    p.setShownAutomationLane (melodicLane, false);
    p.setCurrentRhythmVoice (3, false);
    EXPECT_TRUE (followsTheVoice());

    p.setCurrentRhythmVoice (1, false);   // no lane on voice 1's clock
    EXPECT_EQ (value (ids::shownAutomationLane), -1);
}

TEST_F (StepsPanelViews, AddAutomationAssignsTheLowestFreeLaneUntilNoneIsLeft)
{
    auto& p = build (700, 360);
    p.setShowAutomation (true, false);
    auto& button = p.addAutomationButton();
    ASSERT_TRUE (button.isVisible());
    EXPECT_EQ (button.getButtonText(), "Add automation");
    EXPECT_EQ (button.getTitle(), "Add automation lane");
    EXPECT_TRUE (button.isEnabled());
    EXPECT_TRUE (p.automationChips().isVisible());
    EXPECT_EQ (p.automationChips().getTitle(), "Automation lanes");

    const auto freeBefore = engine.automationLanes.countUnclockedAutomationLanes();
    ASSERT_GT (freeBefore, 0);
    auto lowestFree = -1;

    // A raw clock of 127 marks a free lane. The scan has to run before the click, which takes that
    // lane.
    for (int lane = 11; lane <= 42 && lowestFree < 0; ++lane)
        if (engine.automationLanes.automationLaneClockRaw (lane) == 127)
            lowestFree = lane;

    button.triggerClick();
    // triggerClick() only posts the click, so the message loop has to run before the assignment
    // can be seen.
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return value (ids::shownAutomationLane) == lowestFree; }));
    EXPECT_EQ (value (ids::shownAutomationLane), lowestFree);
    EXPECT_EQ (engine.automationLanes.automationLaneClockRaw (lowestFree), 0);
    // Unlike the view setters, assigning a lane changes the engine's data and can be undone.
    EXPECT_TRUE (engine.undoManager.getUndoDescription().startsWith ("automation-assign"));
    savePicture ("one lane assigned");

    // Each call uses up one free lane, which is what ends the loop.
    while (engine.automationLanes.countUnclockedAutomationLanes() > 0)
        p.assignFreeAutomationLane();

    EXPECT_FALSE (button.isEnabled());
    const auto shown = value (ids::shownAutomationLane);
    // With no lane left the call changes nothing, and the shown lane stays.
    p.assignFreeAutomationLane();
    EXPECT_EQ (value (ids::shownAutomationLane), shown);
}
