/*
 * Drives the editor's body through its side-panel flags and checks what ends up docked, in which
 * order and at what height. A flag change does nothing by itself: the next layout compares the
 * flags with the dock, adds or removes panels, and hides the dock when it is empty so that the
 * steps grid gets the full width. Height shares travel through the user settings as text, written
 * on a header click or when a panel joins others, and read back on a body's first layout. Most
 * tests use a bare body over an engine; one goes through a real processor and editor.
 */
#include "Gui/RightDockPanel.h"

#include "Gui/AlgorithmicGeneratorPanel.h"
#include "Gui/HistoryPanel.h"
#include "Gui/ManualPanel.h"
#include "Gui/OriginPanel.h"
#include "Gui/StepsPanel.h"
#include "SelkorEditor.h"
#include "SelkorIdentifiers.h"
#include "Style/SliderLookAndFeel.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    /** The editor's body over an engine whose side-panel flags the test sets; laid out by
        setSize or layout(). */
    struct RightDockFixture : selkor::test::EngineFixture
    {
        RightDockFixture()
        {
            // The flags start at 0, so a test sees just the panels it switches on itself.
            auto& v = engine.cachedValues();

            for (auto* flag : { &v.showPlugins, &v.showHardware, &v.showAlgorithmicGenerator, &v.showClips,
                                &v.showHistory, &v.showManual, &v.showOrigin, &v.showEditor })
                bind (*flag, 0);
        }

        ~RightDockFixture() override
        {
            // The body has to let go of the look-and-feel before either is destroyed, since JUCE
            // expects no component to refer to one that is going away. The body is null here if a
            // test made none or has already reset it.
            if (body != nullptr)
                body->setLookAndFeel (nullptr);

            body.reset();
        }

        // The returned reference holds until the body is reset or this is called again, which
        // replaces the body.
        RightDockPanel& makeBody()
        {
            body = std::make_unique<RightDockPanel> (engine, sliderLook);
            body->setLookAndFeel (&look);
            return *body;
        }

        void show (CachedInt& flag, int value) { bind (flag, value); }

        /** A body with the generator and the history panel docked and laid out. */
        RightDockPanel& bodyWithGeneratorAndHistory()
        {
            // The body exists before the flags are set; docking waits for the layout below, so
            // both panels arrive in the same pass.
            auto& b = makeBody();
            show (engine.cachedValues().showAlgorithmicGenerator, 1);
            show (engine.cachedValues().showHistory, 1);
            layout();
            return b;
        }

        // JUCE's setSize does not call resized() when the size stays the same. Calling it directly
        // makes a second layout at 1200 x 700 still pick up changed flags.
        void layout (int width = 1200, int height = 700)
        {
            if (body->getWidth() == width && body->getHeight() == height)
                body->resized();
            else
                body->setSize (width, height);
        }

        // The two fallback texts keep a key that was never written apart from settings that have
        // no file at all.
        juce::String storedHeights()
        {
            auto* file = engine.getApplicationProperties().getUserSettings();
            return file != nullptr ? file->getValue (RightDockPanel::sidePanelsHeightsKey, "(none)") : "(no file)";
        }

        // Joins title and icon id, as in "Generator/10", so one comparison covers both along with
        // the dock order.
        juce::StringArray titles()
        {
            juce::StringArray texts;

            for (const auto& entry : body->panelDock().getEntries())
                texts.add (entry.title + "/" + juce::String (entry.iconId));

            return texts;
        }

        selkor::LookAndFeel_V4 look;
        selkor::SliderLookAndFeel_V4 sliderLook;
        std::unique_ptr<RightDockPanel> body;
    };
}

TEST_F (RightDockFixture, DocksTheSidePanelsItsFlagsSwitchOn)
{
    auto& b = makeBody();
    auto& v = engine.cachedValues();
    layout();
    // With all flags at 0 the layout docks nothing, and the empty dock is hidden.
    EXPECT_EQ (b.panelDock().panelIds(), "");
    EXPECT_FALSE (b.sidePanel().isVisible());

    // Several flags at once dock in the table's order.
    for (auto* flag : { &v.showOrigin, &v.showHistory, &v.showManual, &v.showClips, &v.showAlgorithmicGenerator })
        show (*flag, 1);

    layout();
    EXPECT_EQ (b.panelDock().panelIds(), "algorithmic-generator,clips,history,manual,origin");
    EXPECT_EQ (titles().joinIntoString (","), "Generator/10,Clips/24,History/25,Manual/63,Credits/28");
    EXPECT_TRUE (b.sidePanel().isVisible());
    // The entries point at the body's own panels and not at copies; index 2 is the history panel
    // because clips sits between it and the generator.
    EXPECT_EQ (b.panelDock().getEntries()[0].content, &b.generatorPanel());
    EXPECT_EQ (b.panelDock().getEntries()[2].content, &b.historyPanel());
    EXPECT_EQ (b.sidePanelContent ("history"), &b.historyPanel());
    // An id that is not docked gives null.
    EXPECT_EQ (b.sidePanelContent ("plugins"), nullptr);

    // A cleared flag undocks on the next layout; a panel docked later goes to the bottom.
    show (v.showClips, 0);
    show (v.showAlgorithmicGenerator, 0);
    layout();
    EXPECT_EQ (b.panelDock().panelIds(), "history,manual,origin");
    show (v.showAlgorithmicGenerator, 1);
    layout();
    // The generator was first before it was undocked, but it does not get its old place back: the
    // table's order counts just among panels that arrive together.
    EXPECT_EQ (b.panelDock().panelIds(), "history,manual,origin,algorithmic-generator");
    EXPECT_TRUE (b.panelDock().isPanelExpanded ("algorithmic-generator")) << "a panel opened beside others gets the height";
    EXPECT_EQ (b.generatorPanel().getParentComponent() != nullptr, true);
    selkor::test::saveSnapshot (b, "four-docked");

    for (auto* flag : { &v.showHistory, &v.showManual, &v.showOrigin, &v.showAlgorithmicGenerator })
        show (*flag, 0);

    layout();
    EXPECT_EQ (b.panelDock().panelIds(), "");
    EXPECT_FALSE (b.sidePanel().isVisible());
    // 1200 is the default width of layout(), so the hidden dock leaves no strip behind.
    EXPECT_EQ (b.stepsPanel().getWidth(), 1200);
}

TEST_F (RightDockFixture, ForwardsCloseAndMenuRequestsAndFollowsTheDocksVisibility)
{
    auto& b = bodyWithGeneratorAndHistory();
    auto& v = engine.cachedValues();
    ASSERT_EQ (b.panelDock().panelIds(), "algorithmic-generator,history");

    juce::StringArray closed;
    b.onClosePanel = [&closed] (const juce::String& id) { closed.add (id); };
    juce::Rectangle<int> menuArea;
    juce::Component* menuContent = nullptr;
    // Starts at a value the test does not expect, so a callback that did not run cannot pass.
    int menuTrigger = -1;
    b.onHeaderMenu = [&] (juce::Rectangle<int> area, juce::Component* content, int trigger)
    {
        menuArea = area;
        menuContent = content;
        menuTrigger = trigger;
    };

    auto& historyEntry = b.panelDock().getEntries()[1];
    // Calls the entry's callback directly, standing in for a press on the header's close button.
    historyEntry.onClose();
    EXPECT_EQ (closed.joinIntoString (","), "history");
    EXPECT_EQ (b.panelDock().panelIds(), "algorithmic-generator,history") << "closing only asks; the flag decides";

    historyEntry.header->onMenuRequested ({ 40, 50, 1, 1 }, selkor::menu::Trigger::contextClick);
    EXPECT_EQ (menuArea, juce::Rectangle<int> (40, 50, 1, 1));
    EXPECT_EQ (menuContent, &b.historyPanel());
    // The trigger crosses the callback as a plain int, and contextClick arrives as 1.
    EXPECT_EQ (menuTrigger, 1);

    // The dock emptied from outside a layout: the body lays itself out and the grid takes the width.
    show (v.showHistory, 0);
    // Both flags are cleared without a layout, so the panels stay docked for now. They have to be
    // 0 before the dock empties, because the layout that follows would otherwise dock the panels
    // again.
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
    // The text lists id:share pairs in dock order with four decimals, and the shares add up to 1.
    // The clicked generator takes everything and history keeps nothing.
    EXPECT_EQ (storedHeights(), "algorithmic-generator:1.0000,history:0.0000");
    EXPECT_EQ (b.savedPanelHeights(), storedHeights());

    // Opening a third panel beside them: it gets the height and the new shares are stored.
    show (v.showClips, 1);
    layout();
    EXPECT_EQ (b.panelDock().panelIds(), "algorithmic-generator,history,clips");
    // No click is needed this time: the layout that docks clips stores the shares. Clips comes
    // last because the text follows the dock, not the table.
    EXPECT_EQ (storedHeights(), "algorithmic-generator:0.0000,history:0.0000,clips:1.0000");
}

TEST_F (RightDockFixture, RestoresTheStoredSharesOnItsFirstLayout)
{
    // Without a share worth applying, the panel docked last has the height.
    struct Case { const char* name; const char* stored; double generatorShare; };

    // 0.25 and 0.75 are applied as they stand. Two shares of 0.01 are dropped rather than scaled
    // up to a half each, and text without numbers is dropped too; history, docked last, then has
    // the height and the generator's share is 0.
    for (auto c : { Case { "quarter", "algorithmic-generator:0.2500,history:0.7500", 0.25 },
                    Case { "all_too_small", "algorithmic-generator:0.0100,history:0.0100", 0.0 },
                    Case { "malformed", "algorithmic-generator,history", 0.0 } })
    {
        SCOPED_TRACE (c.name);
        // The setting has to be in place before the body's first layout, the one that reads it, so
        // each case builds a new body.
        engine.getApplicationProperties().getUserSettings()->setValue (RightDockPanel::sidePanelsHeightsKey, c.stored);
        auto& b = bodyWithGeneratorAndHistory();

        const auto generator = b.generatorPanel().getHeight();
        const auto total = generator + b.historyPanel().getHeight();
        ASSERT_GT (total, 0);
        // Heights are whole pixels, so the ratio can miss the share slightly; 0.01 allows for
        // that.
        EXPECT_NEAR ((double) generator / total, c.generatorShare, 0.01);
        EXPECT_EQ (storedHeights(), c.stored) << "restoring stores nothing";
        selkor::test::saveSnapshot (b, c.name);
        // Same order as in the destructor, done here so that the next case starts without a body.
        body->setLookAndFeel (nullptr);
        body.reset();
    }
}

TEST (RightDockInEditor, TheEditorsBodyDocksTheHistoryPanelWithItsHoverHelp)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto state = processor->getState();
    // The flags go into the state before the editor is created, so the panels are docked by the
    // time it is first looked at, with no extra layout call.
    state.setProperty (selkor::ids::showHistory, 1, nullptr);
    state.setProperty (selkor::ids::showAlgorithmicGenerator, 1, nullptr);
    std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    auto& body = editor->getBody();
    EXPECT_EQ (body.panelDock().panelIds(), "algorithmic-generator,history");
    EXPECT_TRUE (body.sidePanel().isVisible());
    EXPECT_TRUE (editor->hoverBubbleManager().isRegistered (body.historyPanel().getBody()));
    selkor::test::saveSnapshot (*editor, "editor");
    // The editor goes before the processor it was created from; the body reference is dead from
    // here on.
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

    // These pointers are used again after the origin panel is undocked: undocking takes a panel
    // out of the dock but does not destroy it.
    auto* manual = dynamic_cast<Gui::ManualPanel*> (b.sidePanelContent ("manual"));
    auto* origin = dynamic_cast<Gui::OriginPanel*> (b.sidePanelContent ("origin"));
    ASSERT_NE (manual, nullptr);
    ASSERT_NE (origin, nullptr);

    const auto& entries = b.panelDock().getEntries();
    // The bar's parent is the dock's header and not its own panel, which is how the move shows.
    EXPECT_EQ (manual->searchBar.getParentComponent(), entries[0].header);
    EXPECT_EQ (origin->searchBar.getParentComponent(), entries[1].header);

    // The manual's header keeps room for its headings button while narrow.
    ASSERT_TRUE (entries[0].accessoryWidth != nullptr);
    // The limit is inclusive: at a width of 500 the button still gets 22 px, and one pixel more
    // gives it none.
    EXPECT_EQ (entries[0].accessoryWidth (500, 20), 22);
    EXPECT_EQ (entries[0].accessoryWidth (501, 20), 0);
    EXPECT_TRUE (entries[1].accessoryWidth == nullptr);

    // The panels' placement callbacks arrive after the layout; the credits give the bar no room.
    selkor::test::runMessageLoopUntilIdle();
    origin->resized();
    // Measured while the bar sits in the header, as the baseline for the last check.
    const auto dockedTop = origin->getViewport().getY();
    selkor::test::saveSnapshot (b, "search bars in headers");

    show (v.showOrigin, 0);
    layout();
    EXPECT_EQ (origin->searchBar.getParentComponent(), nullptr) << "the header took it away with it";
    origin->reclaimSearchBar (false);
    EXPECT_EQ (origin->searchBar.getParentComponent(), origin);
    // Back in its panel, the bar takes 34 px above the viewport, which moves down by that much.
    EXPECT_EQ (origin->getViewport().getY(), dockedTop + 34);
}
