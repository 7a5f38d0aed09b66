/*
 * Drives the pager of a StepsPanel: which page is shown, when the page follows the playing step,
 * and how the scroll bar and the pager menu turn into page, pass, page size and phrase length.
 * Most tests set a phrase length, change the transport or call a panel method, and then run
 * updatePaging(), which brings geometry(), the caption and the scroll bar up to date. Pass changes
 * are observed through a flag on the engine's audio thread side, length changes through the
 * pattern trees and the undo manager. Menu tests pick a row from a captured menu and let the
 * message loop run before they look at the result.
 */
#include "Gui/Steps/StepsPanel.h"

#include "Gui/Steps/PagerControls.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;
using Gui::StepsPanel;

namespace
{
    class StepsPanelPaging : public selkor::test::StepsPanelFixture
    {
    protected:
        /** Lane 0 at two iterations of two repeats: the melodic lanes line up after 4 passes. */
        void makeFourPasses()
        {
            makeOnePass();
            // Two iterations times two repeats give 4 passes before lane 0 starts over, which
            // makes the whole cycle 4 long. A failed ASSERT leaves only this helper, and the
            // calling test would run on.
            bind (engine.melodicSequencer.laneParameters[0].values[0], 2);
            bind (engine.melodicSequencer.laneParameters[0].values[1], 2);
            ASSERT_EQ (engine.getPatternCycleLength(), 4);
        }

        // Reads the flag and clears it in one step, so a second call returns false until another
        // pass is announced. Tests also call it just to drop what their set-up raised.
        bool takePassAnnouncement() { return SelkorEngineTestAccess::audioThread (engine).stepAdvanced.exchange (false); }
    };
}

TEST_F (StepsPanelPaging, PagesCutThePhraseAndFollowThePlayingStep)
{
    // 24 steps at 16 a page give two pages, the second with only 8 steps.
    setMelodicSteps (24);
    auto& p = build();
    p.updatePaging();
    EXPECT_EQ (p.geometry().pageCount, 2);
    EXPECT_EQ (p.geometry().stepsOnPage, 16);

    p.showPage (1, true);
    p.updatePaging();
    EXPECT_EQ (p.geometry().currentPage, 1);
    EXPECT_EQ (p.geometry().firstStep, 16);
    EXPECT_EQ (p.geometry().stepsOnPage, 8);
    EXPECT_EQ (p.followedPageIndex(), -1);   // stopped

    // Playing step 3 of the phrase: the page follows it.
    setPlaying (true, 24 + 3);
    p.updatePaging();
    EXPECT_EQ (p.geometry().currentPage, 0);
    EXPECT_EQ (p.followedPageIndex(), 0);

    // The user's page holds while the transport runs...
    p.showPage (1, true);
    EXPECT_FALSE (p.isFollowingPlayingPage());
    p.updatePaging();
    EXPECT_EQ (p.geometry().currentPage, 1);
    EXPECT_EQ (p.followedPageIndex(), 0);

    // ...and following comes back with the next start.
    setPlaying (false);
    // The pass run while stopped lets the panel see the stop. Without it, the two playing states
    // would follow each other directly and there would be no new start to bring following back.
    p.updatePaging();
    setPlaying (true, 5);
    p.updatePaging();
    EXPECT_TRUE (p.isFollowingPlayingPage());
    EXPECT_EQ (p.geometry().currentPage, 0);

    // Each view keeps its own page.
    p.setRhythmView (true, false);
    EXPECT_EQ (p.pageOfView (0), 0);
}

TEST_F (StepsPanelPaging, PageSizesAreThePowersOfTwoFrom16To128)
{
    struct Case { int setting, size; };

    // A setting is rounded down to a power of two and kept within 16 to 128: 31 gives 16, 100
    // gives 64, 5 is raised to 16 and 1000 cut to 128.
    for (auto c : { Case { 5, 16 }, Case { 16, 16 }, Case { 31, 16 }, Case { 32, 32 }, Case { 100, 64 },
                    Case { 128, 128 }, Case { 1000, 128 } })
    {
        SCOPED_TRACE (c.setting);
        EXPECT_EQ (StepsPanel::pageSizeFor (c.setting), c.size);
    }

    auto& p = build();
    // The second argument asks for the size to be remembered. What is stored is the rounded 64,
    // not the 100 that was passed in.
    p.setPageSize (100, true);
    EXPECT_EQ (p.pageSizeSetting(), 64);
    EXPECT_EQ (settings().getIntValue ("view/pageSteps"), 64);
}

TEST_F (StepsPanelPaging, TheScrollBarWalksPagesThenPasses)
{
    makeFourPasses();
    setMelodicSteps (48);
    auto& p = build();
    p.updatePaging();

    auto& bar = p.pagerScrollBar();
    // 48 steps are 3 pages and there are 4 passes, so the bar has 3 x 4 = 12 positions, with a
    // thumb one position wide.
    EXPECT_EQ (bar.getRangeLimit(), juce::Range<double> (0.0, 12.0));
    EXPECT_EQ (bar.getCurrentRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_TRUE (bar.isEnabled());
    EXPECT_EQ (p.pagerLabel().getText(), "page 1 of 3 - pass 1 of 4");

    // Stopped: position 7 is page 2 of pass 3, announced.
    takePassAnnouncement();
    // A position is pass x 3 + page, counted from 0: 7 = 2 x 3 + 1 is page index 1 of pass index
    // 2, which the caption shows as page 2 and pass 3. The synchronous notification has the panel
    // informed before the call returns.
    bar.setCurrentRangeStart (7.0, juce::sendNotificationSync);
    p.updatePaging();
    EXPECT_EQ (p.geometry().currentPage, 1);
    EXPECT_EQ (p.passInfo().current, 2);
    EXPECT_TRUE (takePassAnnouncement());
    EXPECT_EQ (p.pagerLabel().getText(), "page 2 of 3 - pass 3 of 4");
    EXPECT_EQ (bar.getCurrentRangeStart(), 7.0);

    // Halves go to the even neighbour: 2.5 is page 3 of pass 1, 3.5 page 2 of pass 2.
    p.pagerScrolled (2.5);
    p.updatePaging();
    EXPECT_EQ (p.geometry().currentPage, 2);
    EXPECT_EQ (p.passInfo().current, 0);
    p.pagerScrolled (3.5);
    p.updatePaging();
    EXPECT_EQ (p.geometry().currentPage, 1);
    EXPECT_EQ (p.passInfo().current, 1);

    // Playing: only the page turns.
    setPlaying (true, 0);
    p.updatePaging();
    takePassAnnouncement();
    // Position 7 still splits into page index 1 and pass index 2, but while playing the pass
    // belongs to the transport, so that half is dropped and nothing is announced.
    p.pagerScrolled (7.0);
    EXPECT_FALSE (takePassAnnouncement());
    EXPECT_FALSE (p.isFollowingPlayingPage());
    p.updatePaging();
    EXPECT_EQ (p.geometry().currentPage, 1);

    p.setCurrentPass (3);   // refused while playing
    EXPECT_FALSE (takePassAnnouncement());

    savePicture();
}

TEST_F (StepsPanelPaging, SetCurrentPassClampsAndAnnouncesOnlyAChange)
{
    makeFourPasses();
    auto& p = build();
    p.updatePaging();
    takePassAnnouncement();

    // Passes count from 0, so with four of them 9 is cut to 3 and -4 is raised to 0. Setting 3
    // again afterwards is no change and must stay silent.
    p.setCurrentPass (9);
    EXPECT_EQ (p.passInfo().current, 3);
    EXPECT_TRUE (takePassAnnouncement());

    p.setCurrentPass (3);
    EXPECT_FALSE (takePassAnnouncement());

    p.setCurrentPass (-4);
    EXPECT_EQ (p.passInfo().current, 0);
}

TEST_F (StepsPanelPaging, ASinglePageCaptionNamesOnlyThePass)
{
    makeOnePass();
    auto& p = build();
    p.updatePaging();
    EXPECT_EQ (p.pagerText(), "pass 1 of 1");
    EXPECT_EQ (p.pagerLabel().getText(), "pass 1 of 1");
    EXPECT_EQ (p.pagerLabel().getName(), "current pass");
    EXPECT_EQ (p.pagerLabel().findColour (juce::Label::textColourId), juce::Colour (0xff808080));
    EXPECT_EQ (p.pagerScrollBar().getProperties()["selkorContextRoute"], juce::var (0));
    EXPECT_FALSE (p.pagerScrollBar().autoHides());
}

TEST_F (StepsPanelPaging, ThePagerMenuOffersPagesSizesAndLengths)
{
    setMelodicSteps (48);
    auto& p = build();
    p.showPage (1, false);
    p.updatePaging();

    selkor::test::MenuCapture capture;
    // The second argument is the page index under the pointer, so 1 offers "Go to page 2". The row
    // is disabled because that page is already shown.
    p.showPagerMenu ({ 100, 100 }, 1);
    ASSERT_EQ (capture.count(), 1);
    auto& shown = capture.last();

    EXPECT_EQ (shown.trigger, selkor::menu::Trigger::contextClick);
    ASSERT_NE (shown.row ("Go to page 2"), nullptr);
    EXPECT_FALSE (shown.row ("Go to page 2")->enabled);

    for (int id : { 1, 2, 3, 200, 201, 202, 203, 101, 102, 103, 104, 105, 106, 107, 108 })
        EXPECT_NE (shown.rowWithId (id), nullptr) << id;

    EXPECT_TRUE (shown.rowWithId (1)->ticked);
    // Length rows are numbered 100 plus the number of pages: 102 is 2 x 16 = 32 steps and 108 is 8
    // x 16 = 128. A phrase of 48 steps therefore ticks 103.
    EXPECT_EQ (shown.rowWithId (101)->text, "16 steps (1 page)");
    EXPECT_EQ (shown.rowWithId (102)->text, "32 steps (2 pages)");
    EXPECT_EQ (shown.rowWithId (108)->text, "128 steps (8 pages)");
    EXPECT_TRUE (shown.rowWithId (200)->ticked);
    EXPECT_TRUE (shown.rowWithId (103)->ticked);   // 48 steps
    EXPECT_NE (shown.row ("Steps: end on page 2"), nullptr);

    // Toggling following off from the menu.
    ASSERT_TRUE (capture.pick ("Follow playing page"));
    // The picked row takes effect when the message loop delivers it, so the loop has to run before
    // the panel's state is read.
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_FALSE (p.isFollowingPlayingPage());

    // A page size from the menu is remembered.
    p.showPagerMenu ({ 100, 100 }, -1);
    EXPECT_EQ (capture.last().row ("Go to page 1"), nullptr);
    ASSERT_TRUE (capture.pick ("Page size > 64 steps"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (p.pageSizeSetting(), 64);
    EXPECT_EQ (settings().getIntValue ("view/pageSteps"), 64);
}

TEST_F (StepsPanelPaging, TheMenuSetsTheShownSequencersLength)
{
    auto& p = build();
    p.setPageSize (32, false);

    // The melodic line: the generator's steps remembered, then one "melodic-length".
    selkor::test::MenuCapture capture;
    // Page index 2 at 32 steps a page ends at 3 x 32 = 96 steps. That one number must reach the
    // pattern tree, the stored generator setting and the engine.
    p.showPagerMenu ({ 10, 10 }, 2);
    ASSERT_TRUE (capture.pick ("Steps: end on page 3"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (getMelodicPattern (root).getNumChildren(), 96);
    EXPECT_EQ (settings().getIntValue ("generator/steps"), 96);
    EXPECT_EQ (engine.steps(), 96);
    EXPECT_EQ (engine.undoManager.lastActionId, "melodic-length");

    // The rhythm part: one "rhythm-length" transaction.
    makeRhythmVoices (2);
    p.setRhythmView (true, false);
    const auto undoSteps = engine.undoManager.getUndoDescriptions().size();
    // 200 is more than the rhythm part takes and is cut to 128. The count of undo descriptions
    // taken just before shows that the whole change is a single undo step.
    p.setPhraseLength (200);
    EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-length");
    EXPECT_EQ (engine.undoManager.getUndoDescriptions().size(), undoSteps + 1);
    EXPECT_EQ ((int) engine.rhythmTree()[ids::steps], 128);

    // The chord part.
    p.setChordView (true, false);
    p.setPhraseLength (32);
    EXPECT_EQ (engine.undoManager.lastActionId, "chord-length");
}

TEST_F (StepsPanelPaging, ALaneOnItsOwnClockKeepsItsLength)
{
    makeRhythmVoices (1);
    const auto lane = engine.automationLanes.assignAutomationLane (16);
    ASSERT_GE (lane, 11);

    auto& p = build();
    p.setRhythmView (true, false);
    p.setShowAutomation (true, false);
    ASSERT_EQ (value (ids::shownAutomationLane), lane);

    selkor::test::MenuCapture capture;
    // The shown lane runs on its own clock, so a phrase length set here would not be its length.
    // The menu leaves out the length rows but keeps the page size, which concerns the view.
    p.showPagerMenu ({ 10, 10 }, 0);
    EXPECT_EQ (capture.last().row ("Steps"), nullptr);
    EXPECT_EQ (capture.last().row ("Steps: end on page 1"), nullptr);
    EXPECT_NE (capture.last().row ("Page size"), nullptr);

    const auto undoSteps = engine.undoManager.getUndoDescriptions().size();
    // A direct call is refused as well, not just the menu row: no undo step appears.
    p.setPhraseLength (64);
    EXPECT_EQ (engine.undoManager.getUndoDescriptions().size(), undoSteps);
}

TEST_F (StepsPanelPaging, ARightPressNearThePagerOpensItsMenu)
{
    auto& p = build();
    p.resized();
    const auto pagerTop = (float) p.pagerLabel().getY();
    const auto x = (float) p.pagerLabel().getRight() + 20.0f;

    selkor::test::MenuCapture capture;
    // The presses go straight to the panel's mouseDown(), at a spot 20 px right of the label. 3 px
    // above the pager still counts as near, 6 px does not, and a left press is ignored, so the
    // count stays at 1 until the press 3 px below the scroll bar.
    const auto press = [&] (float y, juce::ModifierKeys button)
    {
        p.mouseDown (selkor::test::mouse::eventAt (p, { x, y }, button));
    };

    press (pagerTop - 3.0f, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (capture.count(), 1);
    press (pagerTop - 6.0f, juce::ModifierKeys::rightButtonModifier);
    press (pagerTop + 2.0f, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (capture.count(), 1);
    press ((float) p.pagerScrollBar().getBottom() + 3.0f, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (capture.count(), 2);

    // The label's and the scroll bar's own right clicks open it too.
    selkor::test::mouse::rightClick (p.pagerLabel(), { 4.0f, 4.0f });
    selkor::test::mouse::rightClick (p.pagerScrollBar(), { 4.0f, 4.0f });
    EXPECT_EQ (capture.count(), 4);
}
