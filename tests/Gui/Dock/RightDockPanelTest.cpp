/*
 * Checks the editor's body, which places a main column, a resizer bar and a dock of side panels
 * next to each other. The engine's cached flags decide which panels are docked: a test sets a
 * flag, and the next layout builds, docks or undocks the panel. Two settings are followed as well,
 * the split between column and dock and the height shares of the panels, including what happens
 * when they are absent, malformed or have no file to live in. The fixture clears both settings
 * before and after each of its tests, because they sit in a settings file that outlives the body.
 */
#include "Gui/Dock/RightDockPanel.h"

#include "Gui/Dock/AlgorithmicGeneratorPanel.h"
#include "Gui/Dock/HistoryPanel.h"
#include "Gui/MainPanel/MainPanel.h"
#include "Gui/Manual/ManualPanel.h"
#include "Gui/Dock/OriginPanel.h"
#include "Gui/Steps/StepsPanel.h"
#include "SelkorEditor.h"
#include "SelkorIdentifiers.h"
#include "Style/SliderLookAndFeel.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/SizedUndoAction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    /** The editor's body over an engine whose side-panel flags the test sets; laid out by
        setSize or layout(). */
    struct RightDockFixture : selkor::test::EngineFixture
    {
        RightDockFixture()
        {
            auto& v = engine.cachedValues();

            // Every view flag starts at 0, so a test's layout depends on nothing but the flags it
            // switches on itself.
            for (auto* flag : { &v.showPlugins, &v.showHardware, &v.showAlgorithmicGenerator, &v.showClips,
                                &v.showHistory, &v.showManual, &v.showOrigin, &v.showEditor })
                bind (*flag, 0);

            forgetLayoutKeys();
        }

        ~RightDockFixture() override
        {
            forgetLayoutKeys();

            // Many tests delete the body themselves to build another, so there may be none left
            // here. Otherwise it goes now, while the engine in the base class and both looks still
            // exist.
            if (body != nullptr)
                body->setLookAndFeel (nullptr);

            body.reset();
        }

        RightDockPanel& makeBody()
        {
            // The body has no size yet and has docked nothing. The returned reference ends with
            // body.reset() or the next call of this method.
            body = std::make_unique<RightDockPanel> (engine, sliderLook);
            body->setLookAndFeel (&look);
            return *body;
        }

        // Changes the flag and nothing else. The body acts on it at its next layout, so a test
        // follows this with layout() or resized().
        void show (CachedInt& flag, int value) { bind (flag, value); }

        /** Another test's split or heights do not reach this one, or the next. */
        void forgetLayoutKeys()
        {
            // There is no settings file once a test has closed it and emptied the storage
            // parameters.
            if (auto* file = engine.getApplicationProperties().getUserSettings())
            {
                file->removeValue (RightDockPanel::privatePanelRatioKey);
                file->removeValue (RightDockPanel::sidePanelsHeightsKey);
            }
        }

        /** A body with the history panel alone docked, laid out at that width. */
        RightDockPanel& bodyWithHistory (int width)
        {
            auto& b = makeBody();
            show (engine.cachedValues().showHistory, 1);
            layout (width);
            return b;
        }

        /** Left edges and widths of the main column's area, the bar and the dock. */
        juce::String split()
        {
            auto& b = *body;
            return juce::String (b.resizerBar().getX()) + " " + juce::String (b.resizerBar().getWidth()) + " "
                   + juce::String (b.sidePanel().getX()) + " " + juce::String (b.sidePanel().getWidth());
        }

        /** Where the step grid stands in the body: it lies inside the main column's chip strip. */
        juce::Rectangle<int> gridArea()
        {
            auto& steps = body->stepsPanel();
            return body->getLocalArea (&steps, steps.getLocalBounds());
        }

        juce::String storedRatio()
        {
            // "(none)" covers both a missing key and a missing file, which keeps it distinct from
            // a stored 0.
            auto* file = engine.getApplicationProperties().getUserSettings();
            return file != nullptr && file->containsKey (RightDockPanel::privatePanelRatioKey)
                       ? file->getValue (RightDockPanel::privatePanelRatioKey) : juce::String ("(none)");
        }

        /** A body with the generator and the history panel docked and laid out. */
        RightDockPanel& bodyWithGeneratorAndHistory()
        {
            auto& b = makeBody();
            show (engine.cachedValues().showAlgorithmicGenerator, 1);
            show (engine.cachedValues().showHistory, 1);
            layout();
            return b;
        }

        void layout (int width = 1200, int height = 700)
        {
            // setSize does nothing when the size stays the same, so a changed flag would go
            // unnoticed. In that case resized() is called directly.
            if (body->getWidth() == width && body->getHeight() == height)
                body->resized();
            else
                body->setSize (width, height);
        }

        juce::String storedHeights()
        {
            auto* file = engine.getApplicationProperties().getUserSettings();
            // Unlike storedRatio(), this tells a missing key from a missing file.
            return file != nullptr ? file->getValue (RightDockPanel::sidePanelsHeightsKey, "(none)") : "(no file)";
        }

        juce::StringArray titles()
        {
            juce::StringArray texts;

            for (const auto& entry : body->panelDock().getEntries())
                texts.add (entry.title + "/" + juce::String (entry.iconId));

            return texts;
        }

        selkor::LookAndFeel_V4 look;
        selkor::SliderLookAndFeel_V4 sliderLook;
        // Declared after the two looks, so it is destroyed before them.
        std::unique_ptr<RightDockPanel> body;
    };
}

TEST_F (RightDockFixture, DocksTheSidePanelsItsFlagsSwitchOn)
{
    auto& b = makeBody();
    auto& v = engine.cachedValues();
    layout();
    EXPECT_EQ (b.panelDock().panelIds(), "");
    EXPECT_FALSE (b.sidePanel().isVisible());

    // Several flags at once dock in the table's order.
    for (auto* flag : { &v.showOrigin, &v.showHistory, &v.showManual, &v.showClips, &v.showAlgorithmicGenerator })
        show (*flag, 1);

    layout();
    EXPECT_EQ (b.panelDock().panelIds(), "algorithmic-generator,clips,history,manual,origin");
    EXPECT_EQ (titles().joinIntoString (","), "Generator/10,Clips/24,History/25,Manual/63,Credits/28");
    EXPECT_TRUE (b.sidePanel().isVisible());
    EXPECT_TRUE (b.resizerBar().isVisible());
    EXPECT_EQ (b.panelDock().getEntries()[0].content, &b.generatorPanel());
    EXPECT_EQ (b.panelDock().getEntries()[2].content, &b.historyPanel());
    EXPECT_EQ (b.sidePanelContent ("history"), &b.historyPanel());
    // An id that is not in the table of side panels gives null.
    EXPECT_EQ (b.sidePanelContent ("plugins"), nullptr);

    // A cleared flag undocks on the next layout; a panel docked later goes to the bottom.
    show (v.showClips, 0);
    show (v.showAlgorithmicGenerator, 0);
    layout();
    EXPECT_EQ (b.panelDock().panelIds(), "history,manual,origin");
    show (v.showAlgorithmicGenerator, 1);
    layout();
    // The generator stood first before it was undocked and comes back last: the table's order
    // decides among panels docked in one layout, not between them and those already there.
    EXPECT_EQ (b.panelDock().panelIds(), "history,manual,origin,algorithmic-generator");
    EXPECT_TRUE (b.panelDock().isPanelExpanded ("algorithmic-generator")) << "a panel opened beside others gets the height";
    EXPECT_EQ (b.generatorPanel().getParentComponent() != nullptr, true);
    selkor::test::saveSnapshot (b, "four-docked");

    for (auto* flag : { &v.showHistory, &v.showManual, &v.showOrigin, &v.showAlgorithmicGenerator })
        show (*flag, 0);

    layout();
    EXPECT_EQ (b.panelDock().panelIds(), "");
    EXPECT_FALSE (b.sidePanel().isVisible());
    EXPECT_FALSE (b.resizerBar().isVisible());
    EXPECT_EQ (b.stepsPanel().getWidth(), 1200);
}

TEST_F (RightDockFixture, ASidePanelIsBuiltWhenFirstDockedOrAskedForAndIsThePanelDockedFromThenOn)
{
    auto& v = engine.cachedValues();
    // Matched to the table by position: flags[row] must switch on table[row]. A row added to or
    // moved in the table needs the same change here.
    const std::array<CachedInt*, 5> flags { &v.showAlgorithmicGenerator, &v.showClips, &v.showHistory, &v.showManual,
                                            &v.showOrigin };
    const auto& table = RightDockPanel::sidePanelTable();

    for (size_t row = 0; row < table.size(); ++row)
    {
        // The panel can come into being in two ways, by docking or by a request for its content.
        // Each way gets a fresh body, since a panel once built stays built.
        for (const auto askedFirst : { false, true })
        {
            const juce::String id (table[row].id);
            SCOPED_TRACE (id + (askedFirst ? " asked for first" : " docked first"));
            auto& b = makeBody();
            layout();

            // The clips panel stores its settings when built, so it comes with the body.
            for (const auto& other : table)
                EXPECT_EQ (b.isSidePanelBuilt (other.id), juce::String (other.id) == "clips") << other.id;

            juce::Component* asked = nullptr;

            if (askedFirst)
            {
                asked = b.sidePanelContent (id);
                ASSERT_NE (asked, nullptr);
                EXPECT_TRUE (b.isSidePanelBuilt (id));
                EXPECT_EQ (asked, b.sidePanelContent (id)) << "asking again builds nothing";
                EXPECT_EQ (asked->getParentComponent(), nullptr) << "asking builds without docking";
                EXPECT_EQ (b.panelDock().panelIds(), "");
            }

            show (*flags[row], 1);
            layout();
            ASSERT_EQ (b.panelDock().panelIds(), id);
            EXPECT_TRUE (b.isSidePanelBuilt (id));
            // Kept across the undocking below. The body goes on owning the panel, so the pointer
            // still serves for the comparison after the second docking.
            const auto* docked = b.panelDock().getEntries()[0].content;
            EXPECT_EQ (docked, b.sidePanelContent (id)) << "the accessor and the dock hold one panel";
            EXPECT_NE (docked->getParentComponent(), nullptr);
            EXPECT_GT (docked->getHeight(), 0);

            if (askedFirst)
            {
                EXPECT_EQ (docked, asked);
            }

            for (const auto& other : table)
            {
                if (id != other.id)
                {
                    EXPECT_EQ (b.isSidePanelBuilt (other.id), juce::String (other.id) == "clips") << other.id;
                }
            }

            // Undocked and docked again: the same panel, never built twice.
            show (*flags[row], 0);
            layout();
            EXPECT_EQ (b.panelDock().panelIds(), "");
            show (*flags[row], 1);
            layout();
            ASSERT_EQ (b.panelDock().panelIds(), id);
            EXPECT_EQ (b.panelDock().getEntries()[0].content, docked);

            // The flag belongs to the engine and outlives the body. Left on, it would make the
            // next body dock this panel in its first layout.
            show (*flags[row], 0);
            body->setLookAndFeel (nullptr);
            body.reset();
        }
    }

    // An unknown id counts as not built, even on a body that has never been laid out.
    EXPECT_FALSE (RightDockPanel (engine, sliderLook).isSidePanelBuilt ("plugins"));
}

TEST_F (RightDockFixture, APanelBuiltLateShowsTheChangesMadeBeforeItAsOneBuiltAtOnce)
{
    // One body's history built at once, the other's after the edits: both then show the same list.
    auto& v = engine.cachedValues();
    // A fixed context and a fixed clock keep the entries from depending on when the test runs, so
    // the two lists can be compared as text.
    engine.undoManager.contextProvider = [] { return juce::String ("A01"); };
    engine.undoManager.epochClock = [] { return (std::int64_t) 1700000000000; };
    show (v.showHistory, 1);
    auto early = std::make_unique<RightDockPanel> (engine, sliderLook);
    early->setLookAndFeel (&look);
    // The history flag is already on, so this first sizing builds and docks the panel before any
    // edit is made.
    early->setSize (1200, 700);
    ASSERT_TRUE (early->isSidePanelBuilt ("history"));

    for (const auto* action : { "melodic-edit", "rhythm-edit", "melodic-edit" })
    {
        engine.undoManager.beginAction (action, {});
        engine.undoManager.perform (new selkor::test::SizedUndoAction (300));
    }

    // Undoing one of the three edits leaves one entry ahead of the current state, so the late
    // panel has to pick up the position in the history as well as the entries.
    engine.undoSteps (1);

    auto& late = makeBody();
    // The flag is still on from above, yet nothing is built: that waits for the layout.
    EXPECT_FALSE (late.isSidePanelBuilt ("history"));
    show (v.showHistory, 1);
    layout();
    ASSERT_TRUE (late.isSidePanelBuilt ("history"));

    auto& built = late.historyPanel();
    auto& atOnce = early->historyPanel();
    built.refresh();
    atOnce.refresh();

    const auto labelsOf = [] (Gui::HistoryPanel& panel)
    {
        juce::StringArray labels;

        for (int i = 0; i < (int) panel.getVisibleRows().size(); ++i)
            labels.add (panel.visibleRow (i).label + "/" + juce::String (panel.visibleRow (i).steps));

        return labels.joinIntoString ("|");
    };

    // The newest entry comes first and the number is its distance from the current state. After
    // one undo the last edit is 1 ahead, the rhythm edit is at 0, the first edit at -1 and the
    // start at -2.
    EXPECT_EQ (labelsOf (built), "Melodic: edit note/1|Rhythm: edit trig/0|Melodic: edit note/-1|Start/-2");
    EXPECT_EQ (labelsOf (built), labelsOf (atOnce));
    EXPECT_EQ (built.getMarker(), atOnce.getMarker());
    EXPECT_EQ (built.getBounds(), atOnce.getBounds());
    selkor::test::saveSnapshot (late, "history-built-late");

    // The fixture looks after its own body alone, so this one is detached from the look and
    // deleted here.
    early->setLookAndFeel (nullptr);
    early.reset();
}

TEST_F (RightDockFixture, ForwardsCloseAndMenuRequestsAndFollowsTheDocksVisibility)
{
    auto& b = bodyWithGeneratorAndHistory();
    auto& v = engine.cachedValues();
    ASSERT_EQ (b.panelDock().panelIds(), "algorithmic-generator,history");

    juce::StringArray closed;
    b.onPanelClosed = [&closed] (const juce::String& id) { closed.add (id); };
    juce::Rectangle<int> menuArea;
    juce::Component* menuContent = nullptr;
    // -1 means that the callback has not run, as the expected trigger converts to 1.
    int menuTrigger = -1;
    b.onPanelMenu = [&] (juce::Rectangle<int> area, juce::Component* content, selkor::menu::Trigger trigger)
    {
        menuArea = area;
        menuContent = content;
        menuTrigger = (int) trigger;
    };

    auto& historyEntry = b.panelDock().getEntries()[1];
    historyEntry.onClose();
    EXPECT_EQ (closed.joinIntoString (","), "history");
    EXPECT_EQ (b.panelDock().panelIds(), "algorithmic-generator,history") << "closing only asks; the flag decides";

    historyEntry.header->onMenuRequested ({ 40, 50, 1, 1 }, selkor::menu::Trigger::contextClick);
    EXPECT_EQ (menuArea, juce::Rectangle<int> (40, 50, 1, 1));
    EXPECT_EQ (menuContent, &b.historyPanel());
    EXPECT_EQ (menuTrigger, 1);

    // The dock emptied from outside a layout: the body lays itself out and the grid takes the width.
    show (v.showHistory, 0);
    // Both flags are cleared before the dock is emptied by hand. The layout that follows the last
    // removal goes by the flags and would otherwise dock the panels again.
    show (v.showAlgorithmicGenerator, 0);
    const auto stepsWidth = b.stepsPanel().getWidth();
    b.panelDock().removePanel ("history");
    EXPECT_EQ (b.stepsPanel().getWidth(), stepsWidth) << "one panel left: the dock still shows";
    b.panelDock().removePanel ("algorithmic-generator");
    EXPECT_FALSE (b.sidePanel().isVisible());
    EXPECT_EQ (b.stepsPanel().getWidth(), 1200);
}

TEST_F (RightDockFixture, KeepsTheHeightSharesInTheSettings)
{
    auto& b = bodyWithGeneratorAndHistory();
    auto& v = engine.cachedValues();
    EXPECT_EQ (storedHeights(), "(none)") << "docking stores nothing";

    // A header click gives its panel the height and stores the shares.
    b.panelDock().getEntries()[0].header->onClick();
    // The click leaves the second panel at 0, and its share is still written, so the text names
    // every docked panel.
    EXPECT_EQ (storedHeights(), "algorithmic-generator:1.0000,history:0.0000");
    EXPECT_EQ (b.savedPanelHeights(), storedHeights());

    // Opening a third panel beside them: it gets the height and the new shares are stored.
    show (v.showClips, 1);
    layout();
    EXPECT_EQ (b.panelDock().panelIds(), "algorithmic-generator,history,clips");
    // The first docking of two panels stored nothing. A panel joining others that are already laid
    // out does store the shares, with the newcomer at 1 and the rest at 0.
    EXPECT_EQ (storedHeights(), "algorithmic-generator:0.0000,history:0.0000,clips:1.0000");
}

TEST_F (RightDockFixture, RestoresTheStoredSharesOnItsFirstLayout)
{
    // Without a share worth applying, the panel docked last has the height.
    struct Case { const char* name; const char* stored; double generatorShare; };

    // Shares of 0.01 each are too small to be applied, and text without ratios has nothing to
    // apply. Both cases keep the outcome of docking, where history came last and has all the
    // height, so the generator's share is 0.
    for (auto c : { Case { "quarter", "algorithmic-generator:0.2500,history:0.7500", 0.25 },
                    Case { "all_too_small", "algorithmic-generator:0.0100,history:0.0100", 0.0 },
                    Case { "malformed", "algorithmic-generator,history", 0.0 } })
    {
        SCOPED_TRACE (c.name);
        // Written before the body exists, because the stored text is applied during its first
        // layout.
        engine.getApplicationProperties().getUserSettings()->setValue (RightDockPanel::sidePanelsHeightsKey, c.stored);
        auto& b = bodyWithGeneratorAndHistory();

        const auto generator = b.generatorPanel().getHeight();
        const auto total = generator + b.historyPanel().getHeight();
        ASSERT_GT (total, 0);
        // Heights are whole pixels, so the share is compared with a tolerance of one hundredth.
        EXPECT_NEAR ((double) generator / total, c.generatorShare, 0.01);
        EXPECT_EQ (storedHeights(), c.stored) << "restoring stores nothing";
        selkor::test::saveSnapshot (b, c.name);
        body->setLookAndFeel (nullptr);
        body.reset();
    }
}

TEST (RightDockInEditor, TheEditorsBodyDocksTheHistoryPanelWithItsHoverHelp)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto state = processor->getState();
    // The flags go into the processor's state before the editor is created, so the panels are
    // expected without any layout call from the test.
    state.setProperty (selkor::ids::showHistory, 1, nullptr);
    state.setProperty (selkor::ids::showAlgorithmicGenerator, 1, nullptr);
    std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    auto& body = editor->getBody();
    EXPECT_EQ (body.panelDock().panelIds(), "algorithmic-generator,history");
    EXPECT_TRUE (body.sidePanel().isVisible());
    EXPECT_TRUE (editor->hoverBubbleManager().isRegistered (body.historyPanel().getBody()));
    selkor::test::saveSnapshot (*editor, "editor");
    // JUCE wants an editor deleted before its processor, and the reset spells that order out.
    editor.reset();
}

TEST_F (RightDockFixture, TheSearchBarsOfTheManualAndTheCreditsMoveIntoTheirHeadersAndBack)
{
    auto& b = makeBody();
    auto& v = engine.cachedValues();
    show (v.showManual, 1);
    show (v.showOrigin, 1);
    layout();
    ASSERT_EQ (b.panelDock().panelIds(), "manual,origin");

    auto* manual = dynamic_cast<Gui::ManualPanel*> (b.sidePanelContent ("manual"));
    auto* origin = dynamic_cast<Gui::OriginPanel*> (b.sidePanelContent ("origin"));
    ASSERT_NE (manual, nullptr);
    ASSERT_NE (origin, nullptr);

    const auto& entries = b.panelDock().getEntries();
    // While docked, the search bar is a child of the header and not of the panel that declares it.
    EXPECT_EQ (manual->searchBar.getParentComponent(), entries[0].header);
    EXPECT_EQ (origin->searchBar.getParentComponent(), entries[1].header);

    // The manual's header keeps room for its headings button while narrow.
    ASSERT_TRUE (entries[0].accessoryWidth != nullptr);
    // The manual asks for 22 px of fixed width up to 500 px and for none from 501 on. The two
    // calls stand on either side of that step.
    EXPECT_EQ (entries[0].accessoryWidth (500, 20), 22);
    EXPECT_EQ (entries[0].accessoryWidth (501, 20), 0);
    EXPECT_TRUE (entries[1].accessoryWidth == nullptr);

    // The panels' placement callbacks arrive after the layout; the credits give the bar no room.
    selkor::test::runMessageLoopUntilIdle();
    // Laid out once more after the posted callbacks, so the viewport's position is read with the
    // search bar known to be away.
    origin->resized();
    const auto dockedTop = origin->getViewport().getY();
    selkor::test::saveSnapshot (b, "search bars in headers");

    show (v.showOrigin, 0);
    layout();
    EXPECT_EQ (origin->searchBar.getParentComponent(), nullptr) << "the header took it away with it";
    // Undocking leaves the bar without a parent, and the panel has to take it back itself. The bar
    // then stands above the viewport and pushes it down by 34 px.
    origin->reclaimSearchBar (false);
    EXPECT_EQ (origin->searchBar.getParentComponent(), origin);
    EXPECT_EQ (origin->getViewport().getY(), dockedTop + 34);
}

TEST_F (RightDockFixture, TheStoredSplitIsReadByItsMagnitudeWithinAThreeQuarterLimit)
{
    struct Case { const char* name; juce::var stored; double ratio; };

    // The sign is ignored, so -0.3 gives 0.3 * 2000 = 600 px. A magnitude above three quarters is
    // not cut down to the limit but replaced by a quarter: -0.8 gives 500 px and not 1500. Zero,
    // text and values that are not finite end at a quarter too.
    for (const auto& c : { Case { "absent", juce::var(), 0.25 },
                           Case { "negated third", -0.3, 0.3 },
                           Case { "half", -0.5, 0.5 },
                           Case { "half positive", 0.5, 0.5 },
                           Case { "too wide", -0.8, 0.25 },
                           Case { "too wide positive", 0.9, 0.25 },
                           Case { "zero", 0.0, 0.25 },
                           Case { "not a number", "nan", 0.25 },
                           Case { "infinite", "-inf", 0.25 },
                           Case { "text", "wide", 0.25 } })
    {
        SCOPED_TRACE (c.name);
        auto* file = engine.getApplicationProperties().getUserSettings();
        file->removeValue (RightDockPanel::privatePanelRatioKey);

        // A void value stands for a key that was never written, which is not the same as a stored
        // 0.
        if (! c.stored.isVoid())
            file->setValue (RightDockPanel::privatePanelRatioKey, c.stored);

        auto& b = makeBody();
        // The framework's shares round to the pixel.
        EXPECT_NEAR (b.dockWidthFor (2000), c.ratio * 2000, 2.0);
        EXPECT_EQ (b.dockMinimumWidth (2000), 320);
        body->setLookAndFeel (nullptr);
        body.reset();
    }

    // The same rule without a settings file.
    for (const auto stored : { -0.8, 0.9, -0.5, 0.5, 0.0, std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::infinity() })
        EXPECT_EQ (RightDockPanel::dockRatioFrom (stored), std::abs (stored) == 0.5 ? 0.5 : 0.25) << stored;
}

TEST_F (RightDockFixture, OnePanelAtAThousandPixelsGetsItsMinimumBesideTheBar)
{
    auto& b = bodyWithHistory (1000);
    // A quarter of 1000 is below the minimum of 320, so the minimum applies. The bar takes 5 more,
    // which leaves 1000 - 320 - 5 = 675 for the main column.
    EXPECT_EQ (split(), "675 5 680 320");
    EXPECT_EQ (b.mainPanel().getBounds(), juce::Rectangle<int> (0, 0, 675, 700));
    EXPECT_EQ (gridArea().getX(), 0);
    EXPECT_EQ (gridArea().getWidth(), 675);
    EXPECT_EQ (gridArea().getBottom(), 700);
    EXPECT_FALSE (b.editorPanels().isVisible());
    EXPECT_FALSE (b.mainPanel().laneParams().isVisible());
    EXPECT_EQ (b.dockWidthFor (1000), 320);
    EXPECT_EQ (b.dockMinimumWidth (1000), 320);
    // Without any width the answer is 0 and not the minimum of 320, and the same holds for a
    // negative width.
    EXPECT_EQ (b.dockWidthFor (0), 0);
    EXPECT_EQ (b.dockMinimumWidth (-5), 0);
    selkor::test::saveSnapshot (b, "one panel at 1000");

    // With the editor view on, the device controls stand left of the grid and the lane
    // parameters right of it, inside the main column.
    show (engine.cachedValues().showEditor, 1);
    layout (1000);
    // The three parts fill the main column exactly: 175 for the device controls, 320 for the grid
    // and 180 for the lane parameters make 675.
    EXPECT_EQ (b.editorPanels().getBounds(), juce::Rectangle<int> (0, 0, 175, 700));
    EXPECT_EQ (b.mainPanel().laneParams().getBounds(), juce::Rectangle<int> (495, 0, 180, 700));
    EXPECT_EQ (gridArea().getX(), 175);
    EXPECT_EQ (gridArea().getWidth(), 320);
    EXPECT_EQ (split(), "675 5 680 320");
    selkor::test::saveSnapshot (b, "editor view on at 1000");

    // The width ladder sheds both side columns; the grid takes the main column again.
    b.editorShed = true;
    // Setting editorShed has no effect by itself; resized() reads it. The showEditor flag stays
    // on, so clearing editorShed is enough to bring both columns back.
    b.resized();
    EXPECT_FALSE (b.editorPanels().isVisible());
    EXPECT_FALSE (b.mainPanel().laneParams().isVisible());
    EXPECT_EQ (gridArea().getX(), 0);
    EXPECT_EQ (gridArea().getWidth(), 675);
    b.editorShed = false;
    b.resized();
    EXPECT_TRUE (b.editorPanels().isVisible());
    EXPECT_EQ (gridArea().getWidth(), 320);
}

TEST_F (RightDockFixture, TheWidthStepsSliceTheDockAboveItsMinimumThenTakeTheRest)
{
    // Without a panel there is nothing to take.
    auto& empty = makeBody();
    layout (1605);
    EXPECT_TRUE (empty.heightSteps (1605).empty());
    body->setLookAndFeel (nullptr);
    body.reset();

    struct Case { int width; int spare; };

    // At 1000 the minimum wins over a quarter; at 1605 a quarter is exactly 400.
    for (const auto& c : { Case { 1000, 320 }, Case { 1605, 400 }, Case { 2400, 599 } })
    {
        SCOPED_TRACE (c.width);
        auto& b = bodyWithHistory (c.width);
        // The quarter is taken from the width without the 5 px bar: (1605 - 5) / 4 = 400, and
        // (2400 - 5) / 4 = 598.75 is rounded to 599.
        ASSERT_EQ (b.dockWidthFor (c.width), c.spare);
        const auto steps = b.heightSteps (c.width);
        // There are 32 thin slices followed by one step for everything that remains.
        ASSERT_EQ (steps.size(), 33u);

        // The slices share out what the dock has above its minimum: 0, 80 and 279 px. As 279 = 32
        // * 8 + 23, slices of 8 and 9 px have to be mixed, which is why each may exceed the whole
        // quotient by one.
        const auto excess = c.spare - 320;
        auto sum = 0;

        for (size_t g = 0; g < 32; ++g)
        {
            EXPECT_GE (steps[g], excess / 32) << g;
            EXPECT_LE (steps[g], excess / 32 + 1) << g;
            sum += steps[g];
        }

        EXPECT_EQ (sum, excess);
        // The last step takes the dock's minimum together with the bar, 320 + 5.
        EXPECT_EQ (steps[32], 325);
        EXPECT_TRUE (b.heightSteps (0).empty());
        body->setLookAndFeel (nullptr);
        body.reset();
    }
}

TEST_F (RightDockFixture, TheDockYieldsToItsMinimumAndHidingWinsOverShrinking)
{
    auto& b = bodyWithHistory (1605);
    ASSERT_EQ (split(), "1200 5 1205 400");

    struct Case { const char* name; bool hidden; int shrink; const char* split; int stepsWidth; };

    // Shrinking by 30 turns 400 into 370 and moves the bar from 1200 to 1230. Shrinking by 200
    // would leave 200, so the dock stops at 320 and begins at 1605 - 320 = 1285. When hidden, the
    // shrink no longer matters and the grid gets all 1605.
    for (const auto& c : { Case { "shrunk by 30", false, 30, "1230 5 1235 370", 1230 },
                           Case { "stops at the minimum", false, 200, "1280 5 1285 320", 1280 },
                           Case { "hidden", true, 30, "", 1605 },
                           Case { "back", false, 0, "1200 5 1205 400", 1200 } })
    {
        SCOPED_TRACE (c.name);
        b.dockHidden = c.hidden;
        b.dockShrink = c.shrink;
        // dockHidden and dockShrink are plain inputs to the layout, so they are both set before it
        // runs.
        b.resized();

        EXPECT_EQ (b.sidePanel().isVisible(), ! c.hidden);
        EXPECT_EQ (b.resizerBar().isVisible(), ! c.hidden);

        if (! c.hidden)
            EXPECT_EQ (split(), c.split);

        EXPECT_EQ (b.stepsPanel().getWidth(), c.stepsWidth);
        selkor::test::saveSnapshot (b, c.name);
    }

    EXPECT_EQ (storedRatio(), "(none)") << "only the user's drag stores the split";
}

TEST_F (RightDockFixture, DraggingTheBarStoresTheDocksShareNegated)
{
    struct Case { const char* name; int width; int dockWanted; double stored; };

    // The dock cannot go below its 320 pixels: a drag towards 300 of 1200 stops there.
    for (const auto& c : { Case { "dragged to a quarter", 1600, 400, -0.25 },
                           Case { "dragged to half", 1600, 800, -0.5 },
                           Case { "dragged towards 300 of 1200", 1200, 300, -320.0 / 1200.0 } })
    {
        SCOPED_TRACE (c.name);
        // The case before has stored its split. It must go before the new body is made, or that
        // body would start from it.
        forgetLayoutKeys();
        auto& b = bodyWithHistory (c.width);
        auto& bar = b.resizerBar();
        const auto from = juce::Point<float> (2.0f, 100.0f);
        // Dock and bar both lie right of this edge: for a dock of 400 in 1600 the bar must start
        // at 1600 - 400 - 5 = 1195.
        const auto barLeftWanted = c.width - c.dockWanted - RightDockPanel::resizerWidth;
        // The bar is grabbed 2 px from its left edge, and the pointer travels the distance that
        // edge has to cover. The points are relative to the bar, hence the difference and not the
        // target itself.
        selkor::test::mouse::drag (bar, from, from.translated ((float) (barLeftWanted - bar.getX()), 0.0f));

        EXPECT_NEAR (storedRatio().getDoubleValue(), c.stored, 1e-9);
        // The stored number is the dock's width over the whole body's width, bar included, with a
        // minus sign: 400 of 1600 is -0.25. It reflects the width reached, not the one the pointer
        // aimed for.
        EXPECT_NEAR (-(double) b.sidePanel().getWidth() / c.width, c.stored, 1e-9);
        selkor::test::saveSnapshot (b, c.name);

        // A new body reads the stored share back (the framework's shares round to the pixel).
        body->setLookAndFeel (nullptr);
        body.reset();
        auto& again = bodyWithHistory (c.width);
        EXPECT_NEAR (again.sidePanel().getWidth(), -c.stored * c.width, 2.0);
        body->setLookAndFeel (nullptr);
        body.reset();
    }
}

TEST_F (RightDockFixture, WithoutASettingsFileTheSplitIsAQuarterAndNothingIsStored)
{
    auto& properties = engine.getApplicationProperties();
    // Both values would show if they were still read: a split of one half would give a dock of
    // about 800 px instead of 400, and the shares would not come back empty.
    properties.getUserSettings()->setValue (RightDockPanel::privatePanelRatioKey, -0.5);
    properties.getUserSettings()->setValue (RightDockPanel::sidePanelsHeightsKey, "history:0.5000,manual:0.5000");
    properties.closeFiles();
    // Closing is not enough, because getUserSettings() opens the file again from the storage
    // parameters. With those emptied it returns null.
    properties.setStorageParameters ({});
    ASSERT_EQ (properties.getUserSettings(), nullptr);

    auto& b = bodyWithHistory (1605);
    EXPECT_EQ (b.dockWidthFor (1605), 400);
    EXPECT_EQ (b.savedPanelHeights(), "");

    auto& bar = b.resizerBar();
    // From 2 to -98 is 100 px to the left, so the dock grows from 400 to 500.
    selkor::test::mouse::drag (bar, { 2.0f, 50.0f }, { -98.0f, 50.0f });
    EXPECT_EQ (b.sidePanel().getWidth(), 500) << "the drag still moves the split";

    show (engine.cachedValues().showManual, 1);
    layout (1605);
    b.panelDock().getEntries()[0].header->onClick();
    EXPECT_EQ (properties.getUserSettings(), nullptr);
    // Without a file the body still remembers the shares for as long as it lives.
    EXPECT_EQ (b.savedPanelHeights(), "history:1.0000,manual:0.0000");

    // The values written before the file was closed stay on disk; the tests after this one must not find them.
    juce::PropertiesFile file (SelkorEngine::sharedSettingsOptions ({}));
    EXPECT_DOUBLE_EQ (file.getDoubleValue (RightDockPanel::privatePanelRatioKey), -0.5) << "nothing stored over it";
    // The fixture's own clean-up skips its work when the engine has no settings file, so the keys
    // are removed through a file opened directly and saved at once.
    file.removeValue (RightDockPanel::privatePanelRatioKey);
    file.removeValue (RightDockPanel::sidePanelsHeightsKey);
    EXPECT_TRUE (file.save());
}

TEST_F (RightDockFixture, APanelOpenedWhileTheDockIsHiddenIsComparedOnlyOnceTheDockShows)
{
    auto& b = bodyWithHistory (1200);
    auto& v = engine.cachedValues();
    b.dockHidden = true;
    // The history panel was docked while the dock was visible, so the body already knows a list of
    // one id before it is hidden.
    b.resized();

    show (v.showManual, 1);
    b.resized();
    EXPECT_EQ (b.panelDock().panelIds(), "history,manual") << "docked while hidden";
    EXPECT_FALSE (b.sidePanel().isVisible());
    // A panel that joins others normally takes the height and has the shares stored. While the
    // dock is hidden, that step is put off.
    EXPECT_EQ (storedHeights(), "(none)") << "no id lists compared while hidden";

    b.dockHidden = false;
    // The first layout with the dock visible compares "history" with "history,manual" and treats
    // the manual as newly opened, although it was docked two layouts earlier.
    b.resized();
    EXPECT_TRUE (b.sidePanel().isVisible());
    EXPECT_TRUE (b.panelDock().isPanelExpanded ("manual"));
    EXPECT_EQ (storedHeights(), "history:0.0000,manual:1.0000") << "the new panel was expanded and the shares stored";
    selkor::test::saveSnapshot (b, "shown again");
}
