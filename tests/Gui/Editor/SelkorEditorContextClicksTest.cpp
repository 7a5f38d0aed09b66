/*
 * Drives an open editor with simulated mouse input and checks what a right click leads to: the
 * editor's menu, an opener set on the control, the control's own handlers or nothing. The fixture
 * lays a panel with a probe slider over the editor, so a press has to get past the editor's
 * context catcher before the probes count it. Captured menus and probe presses are running totals,
 * so the steps inside one test build on each other and their order matters. The remaining tests
 * skip the pointer and ask for a route, a composed menu, an opener or a flow row directly, running
 * a row's action by hand where its effect matters.
 */
#include "SelkorEditor.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorIdentifiers.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

using namespace selkor::test;

namespace
{
    /** A panel whose help explains everything inside it. */
    struct ExplainingPanel : juce::Component, Gui::TutorialHost
    {
        // Accepts any component at any point, so when "Explain this" is absent for something in
        // the panel, the reason is never a refusal from this host.
        bool canExplain (juce::Component&, juce::Point<int>) override { return true; }
        void explain (juce::Component&, juce::Point<int>) override {}
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF303030)); }
    };

    /** A slider that counts the presses and releases its own handlers get. */
    struct ProbeSlider : juce::Slider
    {
        // The counter notes that the press got this far, and the base call then lets the slider
        // react as an ordinary one. A press taken by the catcher leaves the count as it was.
        void mouseDown (const juce::MouseEvent& e) override { ++presses; juce::Slider::mouseDown (e); }
        void mouseUp (const juce::MouseEvent& e) override { ++releases; juce::Slider::mouseUp (e); }
        int presses = 0, releases = 0;
    };

    /** A plain component that counts the presses its own handler gets. */
    struct ProbeComponent : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF506070)); }
        int presses = 0;
    };

    // Flattens a menu into one list of strings, with "---" for a separator, so that a single
    // comparison checks the texts, their order and the grouping. Submenus are not entered.
    juce::StringArray menuTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? juce::String ("---") : it.getItem().text);

        return texts;
    }

    // Returns the first match, or null if there is none. The pointer leads into the menu's own
    // items, so the menu must stay alive and unchanged while the pointer is used.
    juce::PopupMenu::Item* firstItemWithText (juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();

        return nullptr;
    }

    // Stores the route as a property on the component, where it also counts for children without
    // one of their own. As the tests show, 0 lets the press through to the control, 1 gives the
    // editor's menu and 2 swallows the click.
    void setRoute (juce::Component& component, int route)
    {
        component.getProperties().set (selkor::componentProperties::selkorContextRoute, route);
    }

    /** The editor on the desktop with an explaining panel over its grid holding a probe slider. */
    class SelkorEditorContextClicks : public OpenEditorFixture
    {
    protected:
        void SetUp() override
        {
            OpenEditorFixture::SetUp();
            // A component on the desktop has a native window of its own, and JUCE delivers mouse
            // events through such a window.
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            panel.setBounds (200, 160, 320, 120);
            // The panel joins after the editor has been built, so the catcher has to stay in front
            // of a child that came later. The first test asserts this before it clicks anything.
            editor->addAndMakeVisible (panel);
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setBounds (20, 40, 200, 30);
            panel.addAndMakeVisible (slider);
        }

        void TearDown() override
        {
            // The panel is a member of the fixture and not owned by the editor, so it is detached
            // while the editor is still there, before the base class tears down.
            editor->removeChildComponent (&panel);
            editor->removeFromDesktop();
            OpenEditorFixture::TearDown();
        }

        // The point is in the panel's coordinates, (120, 55) for bounds of 20, 40, 200, 30, which
        // is why the tests pass it together with the panel and not with the slider.
        juce::Point<float> sliderCentre() { return slider.getBounds().getCentre().toFloat(); }

        ExplainingPanel panel;
        ProbeSlider slider;
    };
}

TEST_F (SelkorEditorContextClicks, TheCatcherRoutesRightClicksAndLetsEverythingElseThrough)
{
    MenuCapture menus;
    DesktopMouse pointer;

    // In JUCE the last child lies in front and is asked first whether a point hits it. The catcher
    // can only see a press before the panel does from that position, so the test stops here if it
    // is not there.
    ASSERT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 1), &editor->getContextCatcher())
        << "the catcher stays the last child when children come";

    // A left click reaches the slider untouched.
    ASSERT_TRUE (pointer.click (panel, sliderCentre()));
    EXPECT_EQ (slider.presses, 1);
    EXPECT_EQ (menus.count(), 0);

    // A right click on a slider without a route: the editor's menu, the slider hears nothing.
    ASSERT_TRUE (pointer.click (panel, sliderCentre(), juce::ModifierKeys::rightButtonModifier));
    // Still the one press from the left click above.
    EXPECT_EQ (slider.presses, 1);
    ASSERT_EQ (menus.count(), 1);
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::contextClick);
    EXPECT_NE (menus.last().row ("Explain this"), nullptr);
    saveSnapshot (*editor, "rightClickOnSlider");

    // Route 0: the slider's own handlers, then the tour's listener, which opens the menu.
    setRoute (slider, 0);
    ASSERT_TRUE (pointer.click (panel, sliderCentre(), juce::ModifierKeys::rightButtonModifier));
    // One left click and this right click make two. The release count of two also shows that the
    // right click before it delivered no release to the slider.
    EXPECT_EQ (slider.presses, 2);
    EXPECT_EQ (slider.releases, 2);
    EXPECT_EQ (menus.count(), 2);

    // Route 2 on a holder: its child gets nothing at all, neither the press nor a menu.
    slider.getProperties().remove (selkor::componentProperties::selkorContextRoute);
    juce::Component holder;
    ProbeComponent child;
    // Starts at x 240, clear of the slider, which ends at 220, so the clicks below can only
    // concern the holder and its child.
    holder.setBounds (240, 20, 60, 60);
    child.setBounds (10, 10, 40, 40);
    holder.addAndMakeVisible (child);
    panel.addAndMakeVisible (holder);
    // The child carries no route, so the search going up from it ends at the holder's value.
    setRoute (holder, 2);
    ASSERT_TRUE (pointer.click (child, { 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (child.presses, 0);
    EXPECT_EQ (menus.count(), 2);
    setRoute (holder, 0);
    ASSERT_TRUE (pointer.click (child, { 20.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (child.presses, 1) << "route 0 on the holder hands its child the press";
    EXPECT_EQ (menus.count(), 3);
    panel.removeChildComponent (&holder);

    // A right press dragged away before its release shows no menu.
    ASSERT_TRUE (pointer.press (panel, sliderCentre(), juce::ModifierKeys::rightButtonModifier));
    // Moves from x 120 to 150, still over the slider, so it is the movement itself and not leaving
    // the control that keeps the menu away.
    pointer.moveTo (panel, sliderCentre().translated (30.0f, 0.0f));
    pointer.release (panel, sliderCentre().translated (30.0f, 0.0f), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (menus.count(), 3);

    // While the tour shows a step, right clicks are swallowed, even with route 0.
    setRoute (slider, 0);
    Gui::TutorialOverlay::Step step;
    // The step points at the very slider that is clicked, so even the control being explained must
    // stay silent.
    step.target = &slider;
    step.title = "Slider";
    step.body = "Drag it.";
    editor->getTutorial().start ({ step });
    ASSERT_TRUE (editor->getTutorial().isRunning());
    ASSERT_TRUE (pointer.click (panel, sliderCentre(), juce::ModifierKeys::rightButtonModifier));
    // The same click with route 0 raised both totals earlier; now the presses stay at 2 and the
    // menus at 3.
    EXPECT_EQ (slider.presses, 2);
    EXPECT_EQ (menus.count(), 3);
    saveSnapshot (*editor, "tourShowsStep");
    editor->getTutorial().stop();
}

TEST_F (SelkorEditorContextClicks, NothingIsCaughtWhileAModalIsUp)
{
    MenuCapture menus;
    DesktopMouse pointer;
    auto& catcher = editor->getContextCatcher();
    // The current modifiers are global state in JUCE. They are saved here and put back before the
    // pointer is used, so the values set by hand do not leak into the click or into later tests.
    const auto before = juce::ModifierKeys::currentModifiers;

    // The point stays (10, 10) for all the calls, so only the buttons held down can change the
    // answer.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (catcher.hitTest (10, 10));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (catcher.hitTest (10, 10)) << "left presses fall through";
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_FALSE (catcher.hitTest (10, 10)) << "moves and wheel turns fall through";

    juce::Component modal;
    modal.setBounds (0, 0, 40, 40);
    editor->addAndMakeVisible (modal);
    modal.enterModalState (false);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // Same point and same button as the first check, which was true; the modal component is the
    // only difference.
    EXPECT_FALSE (catcher.hitTest (10, 10));
    juce::ModifierKeys::currentModifiers = before;

    // The slider's centre is at (320, 215) in the editor, far outside the 40 by 40 modal
    // component, so the click is stopped although it does not land on it.
    ASSERT_TRUE (pointer.click (panel, sliderCentre(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (menus.count(), 0);
    modal.exitModalState (0);
    editor->removeChildComponent (&modal);
}

TEST_F (SelkorEditorContextClicks, TheRouteIsTheNearestPropertyOrTheKindOfControl)
{
    juce::Component outer, inner;
    // Neither component is visible or on the desktop: finding a route needs only the chain of
    // parents.
    outer.addChildComponent (inner);
    juce::ScrollBar scrollBar (true);
    juce::MidiKeyboardState keyState;
    // The keyboard component keeps a reference to the state, so the state is declared first and
    // destroyed after it.
    juce::MidiKeyboardComponent keys (keyState, juce::MidiKeyboardComponent::horizontalKeyboard);
    juce::Slider plainSlider;

    struct Case { int stored; int route; };
    // Stored numbers are limited to the range 0 to 2: -5 becomes 0 and 7 becomes 2. The value sits
    // on the outer component and is looked up from the inner one.
    for (const auto& c : { Case { -5, 0 }, Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 }, Case { 7, 2 } })
    {
        setRoute (outer, c.stored);
        EXPECT_EQ (SelkorEditor::ContextClickCatcher::routeFor (inner, nullptr), c.route) << c.stored;
    }

    // The outer component still holds 7 from the last case, which would give 2. As the stop
    // component it is not read, and a plain component without a route gets 0.
    EXPECT_EQ (SelkorEditor::ContextClickCatcher::routeFor (inner, &outer), 0) << "the walk stops before the stop component";
    // With no property on the way up, the kind of control decides: scroll bars, keyboards and
    // sliders get 1, where a plain component gets 0.
    EXPECT_EQ (SelkorEditor::ContextClickCatcher::routeFor (scrollBar, nullptr), 1);
    EXPECT_EQ (SelkorEditor::ContextClickCatcher::routeFor (keys, nullptr), 1);
    EXPECT_EQ (SelkorEditor::ContextClickCatcher::routeFor (plainSlider, nullptr), 1);
    setRoute (plainSlider, 0);
    // A stored route wins over the kind of control; the same slider gave 1 a moment ago.
    EXPECT_EQ (SelkorEditor::ContextClickCatcher::routeFor (plainSlider, nullptr), 0);
    outer.removeChildComponent (&inner);
}

TEST_F (SelkorEditorContextClicks, TheComposedMenuOffersRegisteredRowsPressesAndExplanations)
{
    // Gives the centre of a component in screen coordinates, the form in which the menu functions
    // are handed their point.
    const auto screenPoint = [] (juce::Component& c) { return c.localPointToGlobal (c.getLocalBounds().getCentre()); };

    // Registered rows come first, then the explanation.
    juce::Component holder;
    holder.setBounds (0, 0, 100, 30);
    panel.addAndMakeVisible (holder);
    selkor::setContextItems (holder, [] (juce::PopupMenu& m) { m.addItem (7, "Own row"); });
    EXPECT_EQ (menuTexts (editor->composeContextMenu (holder, screenPoint (holder))),
               juce::StringArray ({ "Own row", "---", "Explain this" }));

    // A button with neither bubble title nor accessibility title is offered under its text.
    juce::TextButton button ("Press me");
    button.setBounds (120, 0, 80, 24);
    panel.addAndMakeVisible (button);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    // Kept in a variable because the item looked up below points into this menu.
    auto buttonMenu = editor->composeContextMenu (button, screenPoint (button));
    EXPECT_EQ (menuTexts (buttonMenu), juce::StringArray ({ "Press me", "---", "Explain this" }));
    auto* press = firstItemWithText (buttonMenu, "Press me");
    ASSERT_NE (press, nullptr);
    // Calling an empty std::function throws, so the test stops here if the row has no action.
    ASSERT_TRUE (press->action != nullptr);
    press->action();
    EXPECT_EQ (clicks, 0) << "the click arrives asynchronously";
    // The click is only posted by the action, so the message loop has to run before it can be
    // counted.
    runMessageLoopUntil ([&clicks] { return clicks == 1; });
    EXPECT_EQ (clicks, 1);

    button.setTitle ("Accessible name");
    // The row now takes the accessibility title, which goes before the button's text.
    EXPECT_EQ (menuTexts (editor->composeContextMenu (button, screenPoint (button)))[0], "Accessible name");

    // A row chosen after its button was deleted does nothing.
    {
        auto doomed = std::make_unique<juce::TextButton> ("Gone soon");
        doomed->setBounds (0, 40, 80, 24);
        panel.addAndMakeVisible (*doomed);
        int doomedClicks = 0;
        doomed->onClick = [&doomedClicks] { ++doomedClicks; };
        auto menu = editor->composeContextMenu (*doomed, screenPoint (*doomed));
        // The menu outlives the button here, so the row's action has to cope with a target that is
        // gone.
        doomed.reset();
        firstItemWithText (menu, "Gone soon")->action();
        // A click posted by mistake would arrive only now; without running the loop the zero below
        // would prove nothing.
        runMessageLoopUntilIdle();
        EXPECT_EQ (doomedClicks, 0);
    }

    // A disabled combo box gets only the explanation; an enabled one an open row under its name.
    juce::ComboBox box ("Scale box");
    box.setBounds (0, 70, 100, 24);
    panel.addAndMakeVisible (box);
    // The combo box has no title, so the row carries its component name.
    EXPECT_EQ (menuTexts (editor->composeContextMenu (box, screenPoint (box))),
               juce::StringArray ({ "Scale box", "---", "Explain this" }));
    // Disabling removes the open row, and the separator goes with it since nothing is left above
    // the explanation.
    box.setEnabled (false);
    EXPECT_EQ (menuTexts (editor->composeContextMenu (box, screenPoint (box))), juce::StringArray ("Explain this"));

    // Nothing explainable (the tour shows a step) and nothing registered: no menu at all.
    juce::TextButton unexplained ("Plain");
    unexplained.setBounds (0, 0, 60, 20);
    editor->addAndMakeVisible (unexplained);
    Gui::TutorialOverlay::Step step;
    step.title = "Running";
    editor->getTutorial().start ({ step });
    // The steps before this one only composed menus. Capturing starts here because the next call
    // but one could really open one.
    MenuCapture menus;
    EXPECT_EQ (editor->composeContextMenu (unexplained, screenPoint (unexplained)).getNumItems(), 0);
    // An empty composed menu must not be shown, so the capture stays at zero.
    editor->openContextMenu (unexplained, screenPoint (unexplained));
    EXPECT_EQ (menus.count(), 0);
    editor->getTutorial().stop();
    editor->removeChildComponent (&unexplained);
    saveSnapshot (*editor, "composedMenuTargets");

    panel.removeChildComponent (&holder);
    panel.removeChildComponent (&button);
    panel.removeChildComponent (&box);
}

TEST_F (SelkorEditorContextClicks, AContextOpenerIsReadOnlyFromItsOwnHolder)
{
    juce::Component component;
    EXPECT_TRUE (selkor::contextOpenerOf (component) == nullptr);

    // Puts a holder of the wrong type under the opener's key. The lookup must check the type of
    // the stored object and give null, not merely see that the property exists. The var takes
    // shared ownership of the new holder.
    component.getProperties().set (selkor::componentProperties::selkorContextOpener,
                                   juce::var (new selkor::detail::ContextItemsHolder ([] (juce::PopupMenu&) {})));
    EXPECT_TRUE (selkor::contextOpenerOf (component) == nullptr);

    int opened = 0;
    // Replaces the foreign holder under the same key, after which the lookup returns something
    // callable.
    selkor::setContextOpener (component, [&opened] { ++opened; });
    auto opener = selkor::contextOpenerOf (component);
    ASSERT_TRUE (opener != nullptr);
    opener();
    EXPECT_EQ (opened, 1);
}

TEST_F (SelkorEditorContextClicks, TheFlowFocusRowNamesWhatTheStageClickDoes)
{
    struct Case { int row, stage; const char* text; };
    // An empty text marks a pair that must produce no row. The numbers are cast to the strip's own
    // types, and a row of -1 is among the inputs.
    const Case cases[] {
        { -1, 0, "Show the Melodic sequencer" },
        { 5, 3, "Show the Chord sequencer" },
        { 1, 1, "Open the Generator panel" },
        { 0, 2, "Show the keyboard" },
        { 1, 4, "Show the Rhythm deviation lanes" },
        { 2, 5, "Show the Chord sequencer" },
        { 0, 6, "Open the Clips panel" },
        { 1, 7, "Show the Rhythm sequencer" },
        { 0, 8, "" },
    };

    std::vector<std::pair<int, int>> clicked;
    // Takes the place of the handler that was set, so that running a row's action records its
    // pair.
    editor->getFlowStrip().onStageClick = [&clicked] (Gui::FlowStrip::Row row, Gui::FlowStrip::Stage stage)
    {
        clicked.emplace_back ((int) row, (int) stage);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + "/" + juce::String (c.stage));
        juce::PopupMenu menu;
        // A row that is already there shows that the new one is appended after it and followed by
        // a separator.
        menu.addItem (1, "Earlier row");
        editor->addFlowFocusItem (menu, (Gui::FlowStrip::Row) c.row, (Gui::FlowStrip::Stage) c.stage);
        const juce::String text (c.text);

        if (text.isEmpty())
        {
            // The separator is added even when there is no row to put before it.
            EXPECT_EQ (menuTexts (menu), juce::StringArray ({ "Earlier row", "---" })) << "only the separator";
            continue;
        }

        EXPECT_EQ (menuTexts (menu), juce::StringArray ("Earlier row", text, "---"));
        auto* row = firstItemWithText (menu, text);
        ASSERT_NE (row, nullptr);
        ASSERT_TRUE (row->action != nullptr);
        row->action();
        ASSERT_FALSE (clicked.empty());
        // The list grows over the cases, so the newest entry is the one that belongs to this row.
        EXPECT_EQ (clicked.back(), std::make_pair (c.row, c.stage)) << "the row hands the stage click its own row and stage";
    }
}

TEST_F (SelkorEditorContextClicks, ARightClickOnAButtonOpensAMenuAndNeverClicksIt)
{
    MenuCapture menus;
    DesktopMouse pointer;

    // The last three fields are the numbers expected from one right press and release: editor
    // menus shown, opener calls and button clicks. An opener takes the place of the editor's menu,
    // dragging out cancels both, and a button triggered on the press clicks and opens neither.
    struct Case { const char* name; bool opener; bool triggeredOnDown; bool dragOut; int menus; int opened; int clicks; };
    const Case cases[] {
        { "its own opener", true, false, false, 0, 1, 0 },
        { "the editor's menu", false, false, false, 1, 0, 0 },
        { "dragged out before the release", true, false, true, 0, 0, 0 },
        { "dragged out, no opener", false, false, true, 0, 0, 0 },
        { "triggered on the press: the framework's", true, true, false, 0, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new button for each case, so no opener, trigger setting or pressed state carries over.
        juce::TextButton button ("Press me");
        button.setBounds (40, 70, 120, 30);
        panel.addAndMakeVisible (button);
        int clicks = 0, opened = 0;
        button.onClick = [&clicks] { ++clicks; };
        if (c.opener)
            selkor::setContextOpener (button, [&opened] { ++opened; });
        button.setTriggeredOnMouseDown (c.triggeredOnDown);

        // The capture is shared by the cases, so each one is judged by the difference from this
        // count.
        const auto shownBefore = menus.count();
        const juce::Point<float> centre (60.0f, 15.0f);
        ASSERT_TRUE (pointer.press (button, centre, juce::ModifierKeys::rightButtonModifier));
        // JUCE clicks a button on release only if it was down. Keeping a claimed press at "over"
        // is therefore what prevents the click, while the case triggered on the press does go
        // down.
        EXPECT_EQ (button.isDown(), c.triggeredOnDown) << "claimed: over, so the release does not click";
        // Dragging out ends at y 95 in the button's coordinates, well below its height of 30.
        const auto releaseAt = c.dragOut ? centre.translated (0.0f, 80.0f) : centre;
        if (c.dragOut)
            pointer.moveTo (button, releaseAt);
        pointer.release (button, releaseAt, juce::ModifierKeys::rightButtonModifier);
        // Lets anything posted by the release arrive first, since most of the expected counts are
        // zeros that would otherwise pass too early.
        runMessageLoopUntilIdle();

        EXPECT_EQ (clicks, c.clicks);
        EXPECT_EQ (opened, c.opened);
        ASSERT_EQ (menus.count() - shownBefore, c.menus);
        if (c.menus > 0)
        {
            const auto paths = menus.last().choicePaths();
            ASSERT_FALSE (paths.isEmpty());
            EXPECT_EQ (paths[paths.size() - 1], "Explain this");
            EXPECT_EQ (paths[0], "Press me");
        }
        if (c.menus > 0 && c.opener == false)
            saveSnapshot (*editor, "buttonMenu");
        panel.removeChildComponent (&button);
    }

    // A left click still clicks.
    juce::TextButton plain ("Plain");
    plain.setBounds (40, 70, 120, 30);
    panel.addAndMakeVisible (plain);
    int plainClicks = 0;
    plain.onClick = [&plainClicks] { ++plainClicks; };
    ASSERT_TRUE (pointer.click (plain, { 60.0f, 15.0f }));
    // Counted straight after the release, unlike the click from a menu row, which needs the
    // message loop.
    EXPECT_EQ (plainClicks, 1);
    panel.removeChildComponent (&plain);
}
