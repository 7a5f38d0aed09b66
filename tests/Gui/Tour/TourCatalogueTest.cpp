/*
 * Pins the wording and badges of the guided tour's 17 steps, plus a few of their manual links, and
 * how the tutorial overlay shows them. The text tests fill a TourTextFacts with what the user has
 * and a DemoState with what the tour put on screen, then compare the sentence built from the two.
 * The overlay tests load the same steps into a real overlay, change those two objects while it is
 * open and look at when the shown text follows. The last test takes the facts from an engine. The
 * catalogue numbers steps from 1, the overlay from 0.
 */
#include "Gui/Tour/TourCatalogue.h"

#include "Gui/Tour/TourHelpTexts.h"
#include "SelkorIdentifiers.h"
#include "Style/SelkorLookAndFeel.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

using Gui::Tour::DemoState;
using Gui::Tour::TourTextFacts;

namespace
{
    juce::String textOf (int step, const TourTextFacts& facts, const DemoState& demo)
    {
        return Gui::Tour::tourStepText (step, facts, demo);
    }

    // Sets only the shown flag; filledSlots and keptSlot keep their defaults, so a text that
    // depends on those needs a DemoState of its own, as the step 9 test builds.
    DemoState demoShown()
    {
        DemoState demo;
        demo.shown = true;
        return demo;
    }

    TEST (TourCatalogue, TitlesManualLinksAndBadgeKindsInTourOrder)
    {
        // This table and idleBadges hold 17 entries each, read at n - 1, so step 9 takes
        // titles[8], "Keep the takes". A step added to the catalogue needs an entry in both, or
        // the loop reads past their ends.
        const char* const titles[] { "Where the sound comes from", "Roll the die", "It keeps changing",
                                     "There is always a way back", "Every step, listed", "Three players, all playing",
                                     "The rhythm player", "The chord player", "Keep the takes", "The MIDI is yours",
                                     "Take it with you: clips", "Underneath, when you want it",
                                     "Shape one change, step by step", "What the die writes", "Automation",
                                     "Play it: macros", "The keyboard" };
        // The badge of a step with nothing demonstrated: LIVE where it has one, else none.
        const char* const idleBadges[] { "LIVE", "LIVE", "LIVE", "", "", "", "LIVE", "LIVE", "LIVE", "", "", "LIVE",
                                         "", "", "LIVE", "", "" };

        for (int n = 1; n <= Gui::Tour::tourStepCount; ++n)
        {
            // Null for the demo state and the facts is enough here: the loop only looks at whether
            // the step has providers and calls none of them.
            const auto step = Gui::Tour::makeTourStep (n, nullptr, nullptr);
            EXPECT_EQ (step.title, titles[n - 1]) << n;
            EXPECT_EQ (Gui::Tour::tourStepBadge (n, DemoState {}), idleBadges[n - 1]) << n;
            EXPECT_EQ (step.badgeText != nullptr, juce::String (idleBadges[n - 1]).isNotEmpty()) << n;
            // A computed text leaves the fixed one empty; a fixed one has no provider.
            EXPECT_NE (step.body.isEmpty(), step.bodyText == nullptr) << n;
        }

        // Wrapping in juce::String compares the characters, where two bare C strings would be
        // compared by address.
        EXPECT_EQ (juce::String (Gui::Tour::tourStepContent (1).manualAnchor), "output-routing");
        EXPECT_EQ (juce::String (Gui::Tour::tourStepContent (5).manualAnchor), "");
        EXPECT_EQ (juce::String (Gui::Tour::tourStepContent (9).manualTitle), "Patterns and Banks");
        // 0 and 18 lie just outside the valid 1 to 17, and the lookup has to answer them with
        // empty content.
        EXPECT_EQ (juce::String (Gui::Tour::tourStepContent (0).title), "");
        EXPECT_EQ (juce::String (Gui::Tour::tourStepContent (18).title), "");
        EXPECT_EQ (Gui::Tour::makeTourStep (10, nullptr, nullptr).body, Gui::Tour::clipsOwnershipText());
    }

    TEST (TourCatalogue, RollTheDieReportsTheDemoOrTheUsersSteps)
    {
        TourTextFacts facts;
        EXPECT_TRUE (textOf (2, facts, demoShown()).endsWith ("Live: the melodic part was empty. Demo: the die was just rolled once for you, so the grid shows what a roll writes. It is undone when the tour moves on."));
        EXPECT_EQ (Gui::Tour::tourStepBadge (2, demoShown()), "DEMO");

        // With 16 steps and no demo the count enters the sentence. The demo sentence must be gone
        // from the whole text, which needs its own check because endsWith sees only the tail.
        facts.melodicSteps = 16;
        const auto live = textOf (2, facts, DemoState {});
        EXPECT_TRUE (live.endsWith ("Press Explore to meet the rest of the bottom toolbar. Live: the melodic part on the grid is yours, 16 steps of it.")) << live;
        EXPECT_FALSE (live.contains ("Demo:"));
    }

    TEST (TourCatalogue, KeepTheTakesCountsNamesAndReportsTheKeptSlot)
    {
        TourTextFacts facts;
        DemoState demo;
        // The number of filled slots travels in DemoState, while the name of the current slot
        // comes from the facts, whose default reads A01.
        demo.filledSlots = 1;
        const auto plain = textOf (9, facts, demo);
        EXPECT_TRUE (plain.contains ("Live: 1 of 128 slots hold a pattern; you are on A01. Press Explore")) << plain;
        EXPECT_EQ (Gui::Tour::tourStepBadge (9, demo), "LIVE");

        // The shown flag is not set in this test: for step 9 a non-empty keptSlot alone adds the
        // demo sentence and turns the badge from LIVE to DEMO.
        demo.keptSlot = "A02";
        const auto kept = textOf (9, facts, demo);
        EXPECT_TRUE (kept.contains ("you are on A01. Demo: this take was just kept in A02 - its marble lit. It is undone when the tour moves on. Press Explore to see the pattern banks and the page LEDs.")) << kept;
        EXPECT_EQ (Gui::Tour::tourStepBadge (9, demo), "DEMO");
    }

    // Step 12 puts its report in the middle of the body, between "required." and "Close the tour
    // here", so the checks use contains with words from both sides. Without the demo those two
    // sentences must meet with a single space.
    TEST (TourCatalogue, DeepLayerHasNoLiveReportWithoutItsDemo)
    {
        const auto plain = textOf (12, {}, DemoState {});
        EXPECT_TRUE (plain.contains ("and none of it is required. Close the tour here if you have what you need;")) << plain;
        EXPECT_FALSE (plain.contains ("Live:"));

        const auto demo = textOf (12, {}, demoShown());
        EXPECT_TRUE (demo.contains ("required. Live: the melodic part was empty. Demo: one roll on the grid, so the deep layer has a part to work on. It is undone when the tour moves on. Close the tour here")) << demo;
    }

    TEST (TourCatalogue, AutomationHasThreeReports)
    {
        TourTextFacts facts;
        const juce::String tail (" Press Explore to meet the lane chips, the + and the rest.");
        EXPECT_TRUE (textOf (15, facts, demoShown()).endsWith ("Live: this sequencer owned no automation lane. Demo: one was just assigned and a rising curve drawn in it, so you can see the shape. It is undone when the tour moves on." + tail));
        // 11 gives the report of an owned lane and 10 the one of no lane, so the two values pin
        // the edge between them. In the demo case above the field keeps its default.
        facts.shownAutomationLane = 11;
        EXPECT_TRUE (textOf (15, facts, DemoState {}).endsWith ("Live: this sequencer owns an automation lane; the curve you see is yours." + tail));
        facts.shownAutomationLane = 10;
        EXPECT_TRUE (textOf (15, facts, DemoState {}).endsWith ("Live: this sequencer owns no automation lane and the pool has none free." + tail));
    }

    TEST (TourCatalogue, OtherComputedTextsReadTheirFacts)
    {
        TourTextFacts facts;
        facts.soundRouting = "Sound here.";
        facts.rhythmHits = 5;
        facts.chordBlocks = 8;
        EXPECT_TRUE (textOf (1, facts, {}).startsWith ("Sound here. Some steps of this tour put a demo on screen - marked DEMO,"));
        EXPECT_TRUE (textOf (7, facts, {}).endsWith ("Live: the beat on the grid is yours, 5 hits of it."));
        // rhythmHits is still 5, yet the text says no voice had a hit: once the demo is shown,
        // step 7 leaves the count out.
        EXPECT_TRUE (textOf (7, facts, demoShown()).endsWith ("Live: no rhythm voice had a hit. Demo: the rhythm die was just rolled once, so the grid shows a beat. It is undone when the tour moves on."));
        EXPECT_TRUE (textOf (8, facts, {}).endsWith ("Live: the chord player holds 8 blocks; what you see is yours."));
        // Unlike step 7, step 8 uses its count in the demo sentence too, so the 8 from chordBlocks
        // appears in both versions.
        EXPECT_TRUE (textOf (8, facts, demoShown()).endsWith ("Demo: the die just wrote a progression of 8 blocks so the timeline has something to show. It is undone when the tour moves on."));
        // Two independent parts meet in step 3: the transport sentence, which follows
        // facts.transportRunning, and the demo sentence, which follows the shown flag.
        const auto demo3 = textOf (3, facts, demoShown());
        EXPECT_TRUE (demo3.contains ("the transport is stopped, so nothing changes yet - press play and a lit LED under a step is a change landing there. Demo: the melodic part was empty, so one roll is on the grid for this step. It is undone when the tour moves on. Press Explore to meet the lanes.")) << demo3;
    }

    /** The overlay on a small window with the tour's steps on one target each. */
    class TourCatalogueOverlay : public ::testing::Test
    {
    protected:
        TourCatalogueOverlay()
        {
            window.setLookAndFeel (&lookAndFeel);
            window.setBounds (40, 40, 900, 560);
            window.addToDesktop (0);
            window.setVisible (true);
            window.addAndMakeVisible (target);
            target.setBounds (60, 60, 300, 80);
            // Added after the target, so it lies above it, and hidden until something shows it.
            window.addChildComponent (overlay);
            overlay.stopTimer();
        }

        ~TourCatalogueOverlay() override
        {
            // Ends the tour while the fixture's members still exist, because the steps hold
            // lambdas that captured this and read facts.
            overlay.start ({});
            overlay.stop();
            window.removeFromDesktop();
            window.setLookAndFeel (nullptr);
        }

        // Builds all the steps on the same target. Only step 2 gets the shared demo state, the
        // others get null. The facts lambda returns a copy of the member at the moment it is
        // called, so a test can change facts after the overlay has started.
        std::vector<Gui::TutorialOverlay::Step> tourSteps()
        {
            std::vector<Gui::TutorialOverlay::Step> steps;
            for (int n = 1; n <= Gui::Tour::tourStepCount; ++n)
            {
                auto step = Gui::Tour::makeTourStep (n, n == 2 ? demo : nullptr, [this] { return facts; });
                step.target = &target;
                steps.push_back (std::move (step));
            }
            return steps;
        }

        // Gives the body the overlay holds now, not a freshly built one, which is how the tests
        // tell an old text from a new one.
        juce::String shownBody() const { return overlay.getState()["body"].toString(); }

        // Declared before the window, hence destroyed after it, so it outlives the components that
        // use it.
        selkor::LookAndFeel_V4 lookAndFeel;
        juce::Component window, target;
        Gui::TutorialOverlay overlay;
        TourTextFacts facts;
        Gui::Tour::SharedDemoState demo = std::make_shared<DemoState>();
    };

    TEST_F (TourCatalogueOverlay, TransportSentenceChangesOnlyWhenShownAgain)
    {
        // Index 2 in the overlay is step 3 of the catalogue, the one with the transport sentence.
        overlay.startAt (tourSteps(), { 2, -1 });
        ASSERT_EQ (overlay.getStepIndex(), 2);
        EXPECT_TRUE (shownBody().contains ("the transport is stopped"));

        facts.transportRunning = true;
        // A repaint must not rebuild the body. Only going back and forward again, which enters
        // step 3 anew, asks the facts provider for the changed transport.
        overlay.repaint();
        EXPECT_TRUE (shownBody().contains ("the transport is stopped"));
        selkor::test::saveSnapshot (window, "stopped");

        overlay.back();
        overlay.next();
        EXPECT_TRUE (shownBody().contains ("the transport is running, so this is your part changing as you watch"));
        selkor::test::saveSnapshot (window, "running");
    }

    TEST_F (TourCatalogueOverlay, DemoBadgeFollowsTheSharedState)
    {
        demo->shown = true;
        // Index 1 is step 2, the step that holds the same DemoState object as the fixture.
        overlay.startAt (tourSteps(), { 1, -1 });
        EXPECT_EQ (overlay.getBadge(), "DEMO");
        EXPECT_TRUE (shownBody().endsWith ("It is undone when the tour moves on."));
        selkor::test::saveSnapshot (window, "demo");

        demo->shown = false;
        facts.melodicSteps = 16;
        overlay.next();
        overlay.back();
        EXPECT_EQ (overlay.getBadge(), "LIVE");
        EXPECT_TRUE (shownBody().endsWith ("16 steps of it."));
        selkor::test::saveSnapshot (window, "live");
    }

    class TourCatalogueEngine : public selkor::test::EngineFixture {};

    TEST_F (TourCatalogueEngine, FactsComeFromTheEngine)
    {
        // A ValueTree copy is a handle to the same data, so removing the child here changes the
        // engine's own tree. It has to happen before the slots are counted.
        auto state = engine.parameters.state;
        state.removeChild (state.getChildWithName (selkor::ids::variants), nullptr);
        const auto facts = Gui::Tour::tourTextFactsOf (engine);
        EXPECT_EQ (facts.currentSlot, "A01");
        // Compared with the source function, not with a literal, so this checks where the fact
        // comes from and leaves the wording to the help text tests.
        EXPECT_EQ (facts.soundRouting, Gui::Tour::soundRoutingText (engine));
        EXPECT_FALSE (facts.transportRunning);
        EXPECT_EQ (facts.melodicSteps, Gui::Tour::countMelodicSteps (state));
        EXPECT_EQ (Gui::Tour::countFilledPatternSlots (state), 1);   // the current slot counts
    }
}
