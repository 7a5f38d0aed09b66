/*
 * Checks the fingerprint view's context menu, the settings its choices store, and the SVG it
 * writes or copies. Cook jobs are parked in a deque and are not run here; tests that need a
 * picture hand the view a finished result under its current ticket instead. Menu choices mostly go
 * straight into handleMenuResult by item id, and the checks then read the view's settings, the
 * stored values, the parked jobs or the captured clipboard text. The view reads its stored
 * settings when it is built, so a test must write or remove them before makeView.
 */
#include "Gui/Dock/StyleFingerprintView.h"

#include "Gui/Overlays/TutorialItem.h"
#include "Service/Styles/StyleDisplayName.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/FingerprintPicture.h"
#include "Support/GuiSnapshot.h"
#include "Support/LogCapture.h"
#include "Support/MenuCapture.h"
#include "Support/MenuPicture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/StepsPanelFixture.h"
#include "Support/StyleTree.h"
#include "Support/TemporaryFolder.h"

#include <deque>

namespace
{
    using Gui::StyleFingerprintView;

    /** A window part that can explain whatever it holds. */
    struct ExplainingHost : juce::Component, Gui::TutorialHost
    {
        // Says yes for any component and point; the menu test expects an enabled "Explain this"
        // row while the view sits inside this host.
        bool canExplain (juce::Component&, juce::Point<int>) override { return true; }
        void explain (juce::Component&, juce::Point<int>) override {}
    };

    // One menu choice in the rhythm view writes all five keys, whichever setting it changed, so
    // they are cleared and checked as a group.
    const char* const fingerprintKeys[] { "fingerprint/figures", "fingerprint/triangle-hue", "fingerprint/chord-figures",
                                          "fingerprint/chord-ribbon-hue", "fingerprint/seeds" };

    /** A rhythm fingerprint of one role on the beats, enough for the rhythm layout to draw. */
    Service::RhythmFingerprint beatRhythm()
    {
        // The pattern is one bar of 16 steps with a single role that hits on steps 0, 4, 8 and 12,
        // each with rate 1 and velocity 100.
        Service::RhythmFingerprint f;
        f.steps = 16;
        f.barSteps = 16;
        f.seeds = 32;
        Service::RhythmFingerprint::Role role;
        role.name = "kick";
        role.presence = 1.0f;
        role.skeleton = true;
        role.swing = 50;
        // Every per-step list gets 16 entries, one for each step of the bar, so a layout that
        // indexes them by step finds a value even where nothing plays.
        for (auto* v : { &role.hitRate, &role.accentRate, &role.ratchetRate, &role.velocity, &role.skeletonVelocity })
            v->assign (16, 0.0f);
        for (auto* b : { &role.skeletonHits, &role.skeletonAccents, &role.skeletonRatchets })
            b->assign (16, false);
        for (int s = 0; s < 16; s += 4)
        {
            role.hitRate[(size_t) s] = 1.0f;
            role.velocity[(size_t) s] = 100.0f;
        }
        f.roles.push_back (role);
        return f;
    }

    class StyleFingerprintViewMenuTest : public selkor::test::StepsPanelFixture
    {
    protected:
        // Declared before the view so that it is destroyed after it: the host only refers to its
        // child and does not own it.
        ExplainingHost host;
        std::unique_ptr<StyleFingerprintView> view;
        std::deque<StyleFingerprintView::Job> jobs;
        juce::String copied;

        void SetUp() override
        {
            build (700, 300);
            // Values left by an earlier test would otherwise be picked up by the view built next,
            // and checks of the defaults, such as 511 for all figures, would depend on test order.
            for (const auto* key : fingerprintKeys)
                settings().removeValue (key);
            makeView();
        }

        void TearDown() override { view.reset(); }

        void makeView()
        {
            // Tests call this again to see what a fresh view starts with. The assignment destroys
            // the previous view, which takes itself out of the host, and the three hooks have to
            // be set anew because they belong to the view.
            view = std::make_unique<StyleFingerprintView> (engine);
            host.setSize (260, 150);
            host.addAndMakeVisible (*view);
            view->setSize (260, 150);
            // Parking the job keeps a cook open for as long as the test wants, with no worker
            // thread involved. The deque is shared by successive views, so it counts the jobs of
            // all of them.
            view->jobRunner = [this] (StyleFingerprintView::Job job) { jobs.push_back (std::move (job)); };
            view->resultPoster = [] (std::function<void()> delivery) { delivery(); };
            view->copyToClipboard = [this] (const juce::String& text) { copied = text; };
        }

        /** Hands the view a finished rhythm cook, as a job would, under that style id. */
        void cookedRhythm (const juce::String& styleId = "dusty_breaks")
        {
            // The ticket must be the view's current one, as a result with an older ticket is
            // dropped. Kind 0 is the rhythm picture. The figures are laid out for 260 by 150, the
            // size makeView gives the view, and are built before the result is moved away.
            Gui::FingerprintCookResult result;
            result.kind = 0;
            result.ticket = view->currentTicket();
            result.rhythm = beatRhythm();
            result.styleId = styleId;
            result.key = "rhythm|test";
            result.figures = Gui::buildRhythmFigures (result.rhythm, view->rhythmSettings, 260.0f, 150.0f);
            view->handleCookResult (std::move (result));
        }

        void shoot (const juce::String& caseName) { selkor::test::keepFingerprintView (*view, caseName); }

        // The fallback -999 is no value these tests store, so a key that was not written cannot
        // pass for a stored 0 or 3.
        int stored (const char* key) { return settings().getIntValue (key, -999); }

        /** The view's SVG at scale 3, rendered by rsvg-convert into the case's PNG, when the
            program is there. */
        void keepRendered (const juce::String& caseName)
        {
            const selkor::test::TemporaryFolder temporary;
            const auto svg = temporary.folder.getChildFile ("picture.svg");
            // A failed ASSERT leaves only this helper, so the calling test carries on with its
            // other checks.
            ASSERT_TRUE (view->writeSvgFile (svg, view->svgText (3.0f)));
            const auto png = selkor::test::artefactFileFor (caseName);
            png.getParentDirectory().createDirectory();
            juce::ChildProcess process;
            if (! process.start (juce::StringArray { "rsvg-convert", "-o", png.getFullPathName(), svg.getFullPathName() }))
                return;
            process.waitForProcessToFinish (20000);
            EXPECT_EQ (process.getExitCode(), 0u);
        }
    };
}

TEST_F (StyleFingerprintViewMenuTest, TheMenuListsItsRowsInOrderAndARightPressOpensIt)
{
    // The export rows are enabled only when there are figures, so the result has to arrive before
    // the menu opens.
    cookedRhythm();
    ASSERT_FALSE (view->figures().empty());

    selkor::test::MenuCapture capture;
    selkor::test::mouse::rightClick (*view, { 20.0f, 20.0f });
    ASSERT_EQ (capture.count(), 1) << "a right press opens the menu";

    auto& shown = capture.last();
    selkor::test::writeMenuPicture (shown, "rhythm-menu", 1);
    EXPECT_EQ (shown.trigger, selkor::menu::Trigger::contextClick);
    struct Row { const char* path; int id; bool ticked; };
    // Ids are grouped by submenu: figures count up from 100, one per mask bit, with 199 for All;
    // colours start at 200 and seed counts at 300. With the default mask 511 all nine figure rows
    // are ticked, and therefore All as well.
    const Row expected[] { { "Save SVG...", 1, false }, { "Copy SVG", 2, false },
                           { "Figures > Beat blocks", 100, true }, { "Figures > Horizon", 101, true },
                           { "Figures > Triangles", 102, true }, { "Figures > Gap arcs", 103, true },
                           { "Figures > Waves", 104, true }, { "Figures > Discs", 105, true },
                           { "Figures > Loose impulses", 106, true }, { "Figures > Polymeter rings", 107, true },
                           { "Figures > The surprise", 108, true }, { "Figures > All", 199, true },
                           { "Triangle colour > swing depth", 200, true }, { "Triangle colour > ghost share", 201, false },
                           { "Triangle colour > spine share", 202, false }, { "Triangle colour > velocity spread", 203, false },
                           { "Triangle colour > uncertainty", 204, false }, { "Triangle colour > density", 205, false },
                           { "Sweep > 16 seeds", 300, false }, { "Sweep > 32 seeds", 301, true },
                           { "Sweep > 48 seeds", 302, false }, { "Sweep > 96 seeds", 303, false },
                           { "Explain this", Gui::explainItemId, false } };

    juce::StringArray paths;
    for (const auto& row : expected)
        paths.add (row.path);
    // The captured paths also hold the three submenu headings, which have no entry in the table.
    // Removing them by exact text leaves rows such as "Figures > All" in place, and the comparison
    // then checks the order too.
    auto choices = shown.choicePaths();
    choices.removeString ("Figures");
    choices.removeString ("Triangle colour");
    choices.removeString ("Sweep");
    EXPECT_EQ (choices, paths);

    for (const auto& row : expected)
    {
        const auto* found = shown.row (row.path);
        // Stops the test before the missing row would be dereferenced below.
        ASSERT_NE (found, nullptr) << row.path;
        EXPECT_EQ (found->id, row.id) << row.path;
        EXPECT_EQ (found->ticked, row.ticked) << row.path;
        EXPECT_TRUE (found->enabled) << row.path;
    }
    // The message loop runs after the dismissal so that anything it posted has been handled before
    // the figures are checked.
    EXPECT_TRUE (capture.dismiss());
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_TRUE (view->figures().size() > 0) << "a dismissed menu changes nothing";
}

TEST_F (StyleFingerprintViewMenuTest, WithoutFiguresThereIsNothingToExport)
{
    EXPECT_TRUE (view->svgText (1.0f).isEmpty());

    selkor::test::MenuCapture capture;
    view->showMenu ({ 5, 5 });
    ASSERT_EQ (capture.count(), 1);
    selkor::test::writeMenuPicture (capture.last(), "menu-without-figures", 0);
    EXPECT_FALSE (capture.last().row ("Save SVG...")->enabled);
    EXPECT_FALSE (capture.last().row ("Copy SVG")->enabled);

    // Calling the handler directly goes round the disabled row, so this shows that the handler
    // itself copies nothing when there is no picture.
    view->handleMenuResult (2);
    EXPECT_TRUE (copied.isEmpty());

    // A disabled view opens nothing.
    view->setEnabled (false);
    // The count includes the menu opened by showMenu above, so it stays at 1 if this press opens
    // nothing.
    selkor::test::mouse::rightClick (*view, { 20.0f, 20.0f });
    EXPECT_EQ (capture.count(), 1);
}

TEST_F (StyleFingerprintViewMenuTest, FigureAndColourChoicesReLayWithoutCookingAndAreStored)
{
    cookedRhythm();
    using Settings = Gui::RhythmPictureSettings;

    // Item 100 toggles the lowest bit, so 511 becomes 510 and back. Clearing the only bit set
    // would leave 0 and an empty picture, so the mask returns to 511 instead. Item 150 belongs to
    // no figure: mask 3 stays 3, yet the settings are still stored.
    struct Case { const char* what; std::int32_t maskBefore; int itemId; std::int32_t maskAfter; };
    for (const auto c : { Case { "untick one of all", 511, 100, 510 },
                          Case { "tick it back", 510, 100, 511 },
                          Case { "untick the only figure shown", Settings::discs, 105, 511 },
                          Case { "All when all are shown", 511, 199, 511 },
                          Case { "All from one", Settings::waves, 199, 511 },
                          Case { "an id that matches nothing", 3, 150, 3 } })
    {
        // Removed for each case, otherwise keys written by the previous case would satisfy the
        // containsKey checks.
        for (const auto* key : fingerprintKeys)
            settings().removeValue (key);
        view->rhythmSettings.figures = c.maskBefore;
        view->handleMenuResult (c.itemId);
        EXPECT_EQ (view->rhythmSettings.figures, c.maskAfter) << c.what;
        for (const auto* key : fingerprintKeys)
            EXPECT_TRUE (settings().containsKey (key)) << c.what << ": " << key;
        EXPECT_EQ (stored ("fingerprint/figures"), c.maskAfter) << c.what;
    }
    EXPECT_TRUE (jobs.empty()) << "figure choices only lay the stored result out again";

    // Unticking the only figure shown brings back all nine and lays them out, which gives the full
    // count that the next choice must fall below.
    view->rhythmSettings.figures = Settings::discs;
    view->handleMenuResult (105);
    const auto all = view->figures().size();
    view->handleMenuResult (100);       // beat blocks off
    EXPECT_LT (view->figures().size(), all) << "the picture was laid out again at once";

    // The item's place in the menu is not the stored value: the third colour row stores 3, because
    // the menu has no row for 2.
    view->handleMenuResult (202);       // spine share
    EXPECT_EQ (view->rhythmSettings.triangleColourDimension, 3);
    EXPECT_EQ (stored ("fingerprint/triangle-hue"), 3);
    EXPECT_EQ (stored ("fingerprint/seeds"), 32);
    EXPECT_TRUE (jobs.empty()) << "colour choices never cook";
    shoot ("rhythm-without-beat-blocks-spine-share");

    // A new view starts from what was stored.
    makeView();
    // 510 is every figure except beat blocks, the last mask chosen above. It can only have come
    // from the settings, since the previous view is gone.
    EXPECT_EQ (view->rhythmSettings.figures, 510);
    EXPECT_EQ (view->rhythmSettings.triangleColourDimension, 3);
}

TEST_F (StyleFingerprintViewMenuTest, StoredSettingsAreClampedWhenRead)
{
    // Figure masks are held to 1 to 511, so 0 becomes 1 and 600 becomes 511. Seed counts 4 and
    // 1000 become 8 and 256, while 77 and 48 lie inside the ranges and pass unchanged. Both hues
    // used here, 2 and 11, are kept as they are.
    struct Case { int figures, seeds, hue; std::int32_t expectFigures; int expectSeeds; };
    for (const auto c : { Case { 0, 4, 2, 1, 8 }, Case { 600, 1000, 2, 511, 256 }, Case { 77, 48, 11, 77, 48 } })
    {
        settings().setValue ("fingerprint/figures", c.figures);
        settings().setValue ("fingerprint/seeds", c.seeds);
        settings().setValue ("fingerprint/triangle-hue", c.hue);
        settings().setValue ("fingerprint/chord-figures", 300);
        settings().setValue ("fingerprint/chord-ribbon-hue", -4);
        makeView();
        EXPECT_EQ (view->rhythmSettings.figures, c.expectFigures) << c.figures;
        EXPECT_EQ (view->seedCount(), c.expectSeeds) << c.seeds;
        EXPECT_EQ (view->rhythmSettings.triangleColourDimension, c.hue);
        // The chord settings have limits of their own: the stored mask 300 is cut to 255, and the
        // ribbon colour -4 is raised to 0.
        EXPECT_EQ (view->chordSettings.figures, 255);
        EXPECT_EQ (view->chordSettings.ribbonColour, 0);
    }

    // A hue the menu does not offer is used, and no colour row is selected.
    settings().setValue ("fingerprint/triangle-hue", 2);
    makeView();
    cookedRhythm();
    selkor::test::MenuCapture capture;
    view->showMenu ({ 5, 5 });
    selkor::test::writeMenuPicture (capture.last(), "hue-the-menu-does-not-offer", 1);
    for (const auto& row : capture.last().rows)
    {
        if (row.path.startsWith ("Triangle colour > "))
        {
            EXPECT_FALSE (row.ticked) << row.path;
        }
    }
    EXPECT_EQ (view->rhythmSettings.triangleColourDimension, 2);
}

TEST_F (StyleFingerprintViewMenuTest, MelodicChoicesLiveOnlyWithTheView)
{
    // With both the rhythm and the chord view off, the next poll turns the view to kind 2, the
    // melodic picture. The poll has to come before the menu, whose rows depend on the kind shown.
    panel->setRhythmView (false, false);
    panel->setChordView (false, false);
    view->poll();
    ASSERT_EQ (view->shownKind(), 2);

    selkor::test::MenuCapture capture;
    view->showMenu ({ 5, 5 });
    selkor::test::writeMenuPicture (capture.last(), "melodic-menu", 1);
    // Id 105 is Discs in the rhythm menu. The id ranges are shared between kinds, so a menu result
    // only has a meaning together with the kind on show.
    EXPECT_EQ (capture.last().row ("Figures > Drum tether")->id, 105);
    EXPECT_TRUE (capture.last().row ("Rail colour > neutral")->ticked);
    EXPECT_NE (capture.last().row ("Rail colour > indecision"), nullptr);
    EXPECT_EQ (capture.last().row ("Triangle colour"), nullptr);

    // The same id 202 sets the triangle colour to 3 in the rhythm view, but here it sets the rail
    // colour to 5.
    view->handleMenuResult (202);       // tension
    EXPECT_EQ (view->melodicSettings.railColour, 5);
    // Seven figures make the full melodic mask 127, and switching off the lowest bit leaves 126.
    view->handleMenuResult (100);
    EXPECT_EQ (view->melodicSettings.figures, 126);
    // SetUp removed this key and a missing key reads as -999, so 511 shows that the rhythm mask
    // was written at its full value and not replaced by the melodic 126.
    EXPECT_EQ (stored ("fingerprint/figures"), 511) << "the rhythm mask is stored, untouched";

    makeView();
    EXPECT_EQ (view->melodicSettings.railColour, 0) << "a new view starts with neutral again";
    EXPECT_EQ (view->melodicSettings.figures, 127);
}

TEST_F (StyleFingerprintViewMenuTest, ASweepOfFortyEightCooksQuicklyThenInFull)
{
    selkor::test::StyleTree styles;
    juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/StyleChoice").copyDirectoryTo (styles.root);
    styles.copyShipped ("style.schema.json");
    styles.factory.getChildFile ("chord").createDirectory();
    // The library has to be loaded before the first poll, as the rhythm cook needs a current style
    // to work from.
    engine.styleLoader = std::make_unique<Service::StyleLoader> (styles.factory, styles.user);
    engine.styleLoader->loadStyleLibrary();
    panel->setChordView (false, false);
    panel->setRhythmView (true, false);
    engine.parameters.getRawParameterValue ("RHYTHM:SOURCE")->store (0.0f);
    ASSERT_FALSE (engine.rhythmSourceIsTrained());

    view->poll();
    ASSERT_EQ (jobs.size(), 1u);
    EXPECT_FALSE (view->isCookPartial()) << "32 seeds cook in full at once";
    // The first cook is discarded without being run, so the ticket, not a delivered result, tells
    // below when another cook starts.
    jobs.clear();
    const auto ticket = view->currentTicket();

    view->handleMenuResult (302);
    EXPECT_EQ (view->seedCount(), 48);
    EXPECT_EQ (stored ("fingerprint/seeds"), 48);
    // Choosing another seed count forgets both the finished and the pending key, so the next poll
    // cannot take the old cook for a match.
    EXPECT_TRUE (view->lastCookKey().isEmpty() && view->pendingCookKey().isEmpty());

    view->poll();
    EXPECT_EQ (view->currentTicket(), ticket + 1);
    EXPECT_TRUE (view->isCookPartial()) << "the quick cook plays 32 of 48 seeds";
    // The key names the 48 seeds asked for, even though this first cook plays only 32 of them.
    EXPECT_TRUE (view->pendingCookKey().contains ("|48|"));
    // The full cook starts on the seventh poll that finds the key unchanged. It does not wait for
    // the quick one, whose job is still parked here.
    for (int i = 0; i < 7; ++i)
        view->poll();
    EXPECT_EQ (view->currentTicket(), ticket + 2);
    EXPECT_FALSE (view->isCookPartial()) << "then all 48";
    shoot ("cooking-48-seeds");
}

TEST_F (StyleFingerprintViewMenuTest, TheDocumentFollowsTheViewSize)
{
    // An id with capitals, a space and a slash: the file name turns it into "dusty-breaks-alt", so
    // the slash cannot act as a folder separator.
    cookedRhythm ("Dusty Breaks/Alt");
    EXPECT_EQ (view->suggestedSvgFile(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("dusty-breaks-alt-abstract-impression.svg"));

    const auto copy = view->svgText (1.0f);
    // A caption band of 13 percent of the height is added below the picture: 150 gives 19.5, hence
    // 169.5 in all.
    EXPECT_TRUE (copy.startsWith ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 260 169.5\" width=\"260\" height=\"169.5\">"));
    EXPECT_TRUE (copy.contains ("<rect x=\"0\" y=\"150\" width=\"260\" height=\"19.5\" fill=\"#101010\"/>"));
    EXPECT_TRUE (copy.contains (">Selkor</text>"));
    EXPECT_TRUE (copy.contains (">" + Service::displayNameFromId ("Dusty Breaks/Alt") + "  |  ")) << copy;
    EXPECT_TRUE (copy.contains ("rhythm style</text></svg>")) << copy;
    // Scale changes only the width and height attributes, while the viewBox stays the same. 260
    // times 3 is 780, and 169.5 times 3 is 508.5, written as 508.
    EXPECT_TRUE (view->svgText (3.0f).startsWith ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 260 169.5\" width=\"780\" height=\"508\">"));
    keepRendered ("rhythm-at-scale-3");

    view->handleMenuResult (2);
    EXPECT_EQ (copied, copy) << "Copy SVG puts the scale 1 document on the clipboard";

    // The text copied above belongs to the old size, so the clipboard comparison has to come
    // before this resize. At 100 high, 13 percent would be 13, and the minimum of 14 makes the
    // total 114.
    view->setSize (200, 100);
    EXPECT_TRUE (view->svgText (1.0f).contains ("viewBox=\"0 0 200 114\"")) << "100 high: the band is at least 14";
}

TEST_F (StyleFingerprintViewMenuTest, AFailedWriteIsLoggedAndLeavesTheOldFile)
{
    cookedRhythm();
    shoot ("the-picture-written");
    const selkor::test::TemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile ("kept.svg");
    ASSERT_TRUE (view->writeSvgFile (file, "old"));
    EXPECT_TRUE (view->writeSvgFile (file, view->svgText (3.0f)));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<svg ")) << "an existing file is replaced whole";

    const auto blocked = temporary.folder.getChildFile ("blocked.svg");
    // A folder that already has the target's name makes the write fail whatever rights the user
    // running the test has.
    ASSERT_TRUE (blocked.createDirectory());
    // The file inside keeps the folder from being empty, and its text shows afterwards that the
    // failed write left everything in place.
    ASSERT_TRUE (blocked.getChildFile ("inside.txt").replaceWithText ("kept"));
    selkor::test::ScopedLogCapture log;
    EXPECT_FALSE (view->writeSvgFile (blocked, view->svgText (3.0f)));
    EXPECT_EQ (log.countLinesContaining ("StyleFingerprintView: could not write " + blocked.getFullPathName()), 1);
    EXPECT_EQ (blocked.getChildFile ("inside.txt").loadFileAsString(), "kept");
}

TEST_F (StyleFingerprintViewMenuTest, CopyReachesTheSystemClipboard)
{
    cookedRhythm();
    shoot ("the-picture-copied");
    // Without the hook the view falls back to the real system clipboard, so this test overwrites
    // whatever was there.
    view->copyToClipboard = nullptr;
    view->handleMenuResult (2);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), view->svgText (1.0f));
}
