/*
 * Drives a real plug-in editor through many window sizes and checks which parts it gives up, in
 * which order, and when they come back. The fixture's open() writes settings and view state,
 * builds a processor and creates its editor. The tests then call setSize() and read the result
 * from the layout state, the panels' bounds, the saved settings and the log. Several tests also
 * hold the core height fixed while parts around it appear or vanish, so that the window changes
 * instead. A rectangle test without a fixture covers the growth arithmetic alone. The editor
 * refers to its processor, so it goes first wherever the two are replaced or torn down.
 */
#include "SelkorEditor.h"

#include "Gui/Lanes/DeviationLEDsPanel.h"
#include "Gui/MainPanel/MainPanel.h"
#include "SelkorIdentifiers.h"
#include "SelkorProcessor.h"
#include "Support/GuiSnapshot.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/TestProcessors.h"
#include "Support/TextLayoutCheck.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    using View = std::initializer_list<std::pair<const juce::Identifier*, int>>;

    /** An editor of a fresh plug-in instance with the view values given, off-screen, so that the
        test sets its size freely; deleted before its processor. */
    class SelkorEditorLayout : public testing::Test
    {
    protected:

        // Settings go to the shared file before the processor is made, and view values into its
        // state before the editor is made, so both are in place for the first layout. It may be
        // called repeatedly within one test; references taken from the earlier editor dangle
        // afterwards.
        void open (View view, int width, int height,
                   std::initializer_list<std::pair<const char*, juce::var>> settings = {})
        {
            // An editor of an earlier opening goes before the instance it shows.
            editor.reset();
            processor.reset();
            // Clears what an earlier test or opening saved, such as a window size or a macro panel
            // height, which would otherwise leak into this opening.
            SharedSettingsFile::remove();

            if (settings.size() > 0)
                SharedSettingsFile::write (settings);

            processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
            // A juce::ValueTree is a handle to shared data, so properties set through this local
            // variable reach the processor's own state.
            auto state = processor->getState();

            // The view holds addresses of identifiers, hence the dereference. The null argument is
            // the undo manager: these changes are not undoable.
            for (const auto& [id, value] : view)
                state.setProperty (*id, value, nullptr);

            state.setProperty (ids::windowWidth, width, nullptr);
            state.setProperty (ids::windowHeight, height, nullptr);
            // The caller owns the editor that JUCE returns. Were it of another type, the cast
            // would give null and the assertion below would report it.
            editor.reset (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
            ASSERT_NE (editor, nullptr);
        }

        void TearDown() override
        {
            editor.reset();
            processor.reset();
        }

        // Asks the editor again on each call, so a check made after setSize() sees the new layout
        // and not an earlier one.
        const SelkorEditor::LayoutState& state() const { return editor->layoutState(); }

        /** What the height ladder has taken now, as one word per part. */
        juce::String heightShed() const
        {
            // Words come in a fixed order, whatever the order of shedding. With the keyboard
            // parked, the macros shed, flow level 2 and an aspect row cap of 1 the result is
            // "keyboard macros flow2 leds1"; with nothing given up it is empty. A row cap of 0
            // adds no word.
            juce::StringArray parts;
            if (state().keyboardParked) parts.add ("keyboard");
            if (state().macrosShed)     parts.add ("macros");
            if (state().flowLevel > 0)  parts.add ("flow" + juce::String (state().flowLevel));
            if (editor->getStepsPanel().aspectRowCap() > 0) parts.add ("leds" + juce::String (editor->getStepsPanel().aspectRowCap()));
            return parts.joinIntoString (" ");
        }

        /** Resizes through every height (or width) between the two and lists each new layout. */
        juce::StringArray walk (bool vertical, int from, int to, const std::function<juce::String()>& describe,
                                int stride = 1)
        {
            // Seeded with the layout before the first resize. A layout is added whenever it
            // differs from the last one listed, not from all earlier ones, so a part that flickers
            // off and on again shows up as extra entries and fails the comparison.
            juce::StringArray seen { describe() };
            // The sign follows the direction. Both ends are included when the stride divides the
            // distance; otherwise the walk stops short of the far end by less than one stride.
            const auto stepBy = from < to ? stride : -stride;

            for (int extent = from; from < to ? extent <= to : extent >= to; extent += stepBy)
            {
                // Only the walked dimension changes; the other is read back from the editor, so
                // the caller sets it beforehand.
                editor->setSize (vertical ? editor->getWidth() : extent, vertical ? extent : editor->getHeight());

                if (describe() != seen[seen.size() - 1])
                    seen.add (describe());
            }

            return seen;
        }

        // Declared before the editor so that, even without TearDown(), members destroyed in
        // reverse order would delete the editor first.
        std::unique_ptr<SelkorProcessor> processor;
        std::unique_ptr<SelkorEditor> editor;
    };

    // Everything that competes for height is on, and the editor panels are off. The array behind
    // an initializer_list lives as long as the list object it initialises, here the whole program.
    // Only addresses of the identifiers are taken, so it does not matter which is constructed
    // first.
    const View everyPart { { &ids::showKeyboard, 1 }, { &ids::showMacros, 1 },
                                               { &ids::showFlowStrip, 1 }, { &ids::showAspects, 2 },
                                               { &ids::showEditor, 0 }, { &ids::showGutter, 1 } };
}

TEST_F (SelkorEditorLayout, ATooShortWindowGivesUpKeyboardMacrosFlowStripThenAspectRowsAndTakesThemBackInReverse)
{
    open (everyPart, 1140, 1300);
    ASSERT_EQ (heightShed(), "");
    saveSnapshot (*editor, "everything");

    // The full sequence of distinct layouts. Each step keeps what was given up before and adds one
    // word or raises one level, so the flow strip passes through level 1 before 2, and the rows
    // through cap 1 before 2.
    const juce::StringArray shrinking { "", "keyboard", "keyboard macros", "keyboard macros flow1",
                                        "keyboard macros flow2", "keyboard macros flow2 leds1",
                                        "keyboard macros flow2 leds2" };
    // Down past the minimum height, as a host that ignores the limits may size it.
    constexpr int shortest = 250;
    // One pixel at a time, 1051 heights in all, so a layout that lasts for a single height is
    // still caught.
    EXPECT_EQ (walk (true, 1300, shortest, [this] { return heightShed(); }).joinIntoString (" | "),
               shrinking.joinIntoString (" | "));
    saveSnapshot (*editor, "shortest");

    juce::StringArray growing (shrinking);
    // Growing must pass the same layouts backwards: the aspect rows return first and the keyboard
    // last, ending with the empty string.
    std::reverse (growing.begin(), growing.end());
    EXPECT_EQ (walk (true, shortest, 1300, [this] { return heightShed(); }).joinIntoString (" | "),
               growing.joinIntoString (" | "));
}

TEST_F (SelkorEditorLayout, APartComesBackOnlyWithItsStepAndEightPixelsFree)
{
    open (everyPart, 1140, 1300);
    int parkedBelow = 0;

    // Finds the first height, going down, at which the keyboard is parked. Zero means not found
    // yet, and the bound of 400 ends the search if it never happens.
    for (int height = 1300; height > 400 && parkedBelow == 0; --height)
    {
        editor->setSize (1140, height);
        parkedBelow = state().keyboardParked ? height : 0;
    }

    ASSERT_GT (parkedBelow, 0);
    saveSnapshot (*editor, "keyboardParked");

    // Parked, the core has the keyboard's 80 px more than it wants at most; the keyboard comes
    // back at the first height that leaves its 80 px and 8 px of slack over the core's want.
    const auto surplus = [this] { return editor->coreHeight() - editor->getStepsPanel().preferredHeight (0); };
    int backAt = 0, surplusBefore = 0;

    // The surplus is taken before each resize, so when the loop ends it belongs to the last height
    // at which the keyboard was still parked, one pixel below backAt.
    for (int height = parkedBelow; height < 1300 && backAt == 0; ++height)
    {
        surplusBefore = surplus();
        editor->setSize (1140, height + 1);
        backAt = state().keyboardParked ? 0 : height + 1;
    }

    // The search starts one pixel above the parking height, so this fails only when backAt is
    // still 0, that is when the keyboard did not return by 1300.
    ASSERT_GT (backAt, parkedBelow);
    // At 87 px of surplus the keyboard stays away. One pixel more makes 88, of which it takes 80
    // and leaves the 8 checked next. That slack keeps a window resting at the threshold from
    // switching back and forth.
    EXPECT_EQ (surplusBefore, 80 + 8 - 1);
    EXPECT_EQ (surplus(), 8);
    EXPECT_TRUE (editor->getKeyboard().isVisible());
    EXPECT_EQ (editor->getKeyboard().getHeight(), 80);
}

TEST_F (SelkorEditorLayout, NarrowingShrinksTheSidePanelInSlicesThenHidesItThenTheEditorPanelsThenTheGutter)
{
    // A dock of half the body: at every width of the walk it stands well above its minimum.
    open ({ { &ids::showHistory, 1 }, { &ids::showEditor, 1 }, { &ids::showGutter, 1 }, { &ids::showKeyboard, 0 } },
          2400, 700, { { "layout/privatePanelRatio", -0.5 } });
    auto& body = editor->getBody();
    ASSERT_TRUE (body.sidePanel().isVisible());
    EXPECT_EQ (body.sidePanel().getWidth(), body.dockWidthFor (body.getWidth()));
    EXPECT_NEAR (body.sidePanel().getWidth(), body.getWidth() / 2.0, 2.0) << "the framework's shares round to the pixel";
    saveSnapshot (*editor, "wide");

    auto& ladder = editor->getWidthLadder();
    // Names the layout by its slice level while the side panel is there. Once it is hidden the
    // level no longer counts, and the words for the editor panels and the gutter are appended
    // instead.
    const auto describe = [&]
    {
        if (! state().sideHidden)
            return "slices " + juce::String (ladder.levelOf ("sidePanel"));

        return juce::String ("hidden") + (state().editorShed ? " editor" : "")
               + (processor->getEngine().isGutterCollapsed() ? " gutter" : "");
    };

    // Every third width on the way (a slice is worth far more): the dock never goes below its
    // minimum, and yields no more than its width above it.
    // The walk ends a page of steps wide, below the window's limit (the lane chips are wider):
    // a host may size a plug-in's window below its limits, and the parts must still give way
    // in order.
    constexpr int stride = 3;
    const auto narrowest = editor->getStepsPanel().stepsAreaWidth() + 32;
    ASSERT_LE (narrowest, editor->minimumEditorWidth());
    juce::StringArray narrowing { describe() };

    for (int width = 2400; width >= narrowest; width -= stride)
    {
        editor->setSize (width, 700);

        if (body.sidePanel().isVisible())
        {
            // The width the dock would have without shrinking. The shrink is capped so that 320
            // remain: 1000 laid out with a shrink of 100 gives 900, while 400 with the same shrink
            // gives 400 - 80 = 320.
            const auto laidOut = body.dockWidthFor (body.getWidth());
            ASSERT_GE (body.sidePanel().getWidth(), 320) << width;
            EXPECT_EQ (body.sidePanel().getWidth(), laidOut - std::min (laidOut - 320, state().sideShrink)) << width;
        }

        if (describe() != narrowing[narrowing.size() - 1])
            narrowing.add (describe());
    }

    // Steps of three can jump over the narrowest width. Were it 700, the last width visited would
    // be 702, so the end is set exactly and its layout recorded too.
    editor->setSize (narrowest, 700);

    if (describe() != narrowing[narrowing.size() - 1])
        narrowing.add (describe());

    saveSnapshot (*editor, "narrowest");

    // The 32 slices come one by one, each its own layout, then the dock, the editor panels and
    // the gutter go.
    juce::StringArray expected;

    // Level 0 is the untouched panel, so 32 slices make 33 entries; the three hidden layouts bring
    // the list to 36.
    for (int slice = 0; slice <= 32; ++slice)
        expected.add ("slices " + juce::String (slice));

    expected.addArray ({ "hidden", "hidden editor", "hidden editor gutter" });
    EXPECT_EQ (narrowing.joinIntoString (" | "), expected.joinIntoString (" | "));
    EXPECT_FALSE (body.sidePanel().isVisible());
    // The resizer bar has nothing to resize once the side panel is hidden, so it must go along
    // with it.
    EXPECT_FALSE (body.resizerBar().isVisible());
    EXPECT_FALSE (body.editorPanels().isVisible());

    juce::StringArray widening (narrowing);
    std::reverse (widening.begin(), widening.end());
    // Starts at the exact narrowest width where the way down ended, so the first entry is the
    // fully reduced layout, and must list the same 36 layouts in reverse.
    EXPECT_EQ (walk (false, narrowest, 2400, describe, stride).joinIntoString (" | "), widening.joinIntoString (" | "));
}

TEST_F (SelkorEditorLayout, TheMacroPanelHeightIsKeptBetweenTwentyAndTheLimits)
{
    struct Case { int stored, windowHeight, shown; };

    // One case below the lower limit, one between the limits and one above the upper. The window
    // height is the same for all three, so only the stored value makes the difference.
    for (const auto& c : { Case { 10, 1200, 20 }, Case { 130, 1200, 130 }, Case { 300, 1200, 146 } })
    {
        SCOPED_TRACE (c.stored);
        open ({ { &ids::showMacros, 1 }, { &ids::showKeyboard, 0 }, { &ids::showFlowStrip, 0 } }, 1140, c.windowHeight,
              { { "layout/macroPanelHeight", c.stored } });
        // The stored value is reported unchanged even when the layout limits it: 300 is remembered
        // while 146 is shown. Limiting happens at layout and does not overwrite the user's choice.
        ASSERT_EQ (editor->getMacroPanelHeight(), c.stored);
        EXPECT_EQ (editor->getMacroPanel().getHeight(), c.shown);
        // Panel, bar and body are stacked without gaps, so limiting the panel's height moves the
        // two below it as well.
        EXPECT_EQ (editor->getMacroBar().getY(), editor->getMacroPanel().getBottom());
        EXPECT_EQ (editor->getMacroBar().getHeight(), 5);
        EXPECT_EQ (editor->getBody().getY(), editor->getMacroBar().getBottom());
    }
}

TEST_F (SelkorEditorLayout, TheFlowStripAsCompactRowMovesTheToastsUpAndTheBandMovesThemDown)
{
    open (everyPart, 1140, 1300);
    EXPECT_FALSE (editor->getFlowStrip().isCompact());
    EXPECT_EQ (editor->getFlowStrip().getHeight(), 62);
    // The inset is 62 plus the strip's own height plus 8: here 62 + 62 + 8 = 132. With the compact
    // strip of 34 it becomes 62 + 34 + 8 = 104, so the toasts move up by the 28 px the strip gives
    // back.
    EXPECT_EQ (editor->getToasts().getTopInset(), 62 + 70);
    EXPECT_FALSE (editor->getBondTrackBand().isVisible());

    // Stops at the first height where the flow strip gives way. The assertion after it then proves
    // that it went to level 1 and did not jump straight to 2.
    for (int height = 1300; height > 332 && state().flowLevel == 0; --height)
        editor->setSize (1140, height);

    ASSERT_EQ (state().flowLevel, 1);
    EXPECT_TRUE (editor->getFlowStrip().isCompact());
    EXPECT_TRUE (editor->getFlowStrip().isVisible());
    EXPECT_EQ (editor->getFlowStrip().getHeight(), 34);
    EXPECT_EQ (editor->getToasts().getTopInset(), 62 + 42);
    saveSnapshot (*editor, "compactFlow");
}

TEST_F (SelkorEditorLayout, TheKeyboardToggleWhileParkedGrowsTheWindowDownwardByTheKeyboard)
{
    open (everyPart, 1140, 1300);

    for (int height = 1300; height > 332 && ! state().keyboardParked; --height)
        editor->setSize (1140, height);

    ASSERT_TRUE (editor->isKeyboardParked());
    const auto before = editor->getBounds();
    // Both values are taken while the keyboard is parked, since toggling changes the window.
    const auto coreBefore = editor->coreHeight();

    // A parked keyboard is shown according to the state but has no room. Toggling it then does not
    // turn it off: the window gains 80 px at the bottom, which the keyboard fills, so the core
    // keeps its height and the top edge stays put.
    editor->toggleKeyboard (false);

    EXPECT_EQ (editor->getHeight(), before.getHeight() + 80);
    EXPECT_EQ (editor->getY(), before.getY());
    EXPECT_FALSE (editor->isKeyboardParked());
    EXPECT_TRUE (editor->getKeyboard().isVisible());
    EXPECT_EQ (editor->coreHeight(), coreBefore);
    EXPECT_EQ (processor->getState()[ids::showKeyboard], juce::var (1)) << "still shown, not hidden";
    saveSnapshot (*editor, "keyboardBack");
}

TEST_F (SelkorEditorLayout, HidingAndShowingTheKeyboardKeepsTheStepGridsHeightOnScreen)
{
    open (everyPart, 1140, 1000);
    const auto core = editor->coreHeight();
    const auto height = editor->getHeight();

    // Hiding takes the keyboard's 80 px off the window and not out of the core. Showing it again
    // must add exactly the same, or repeated toggling would make the window creep.
    editor->setKeyboardShown (false, false);
    EXPECT_EQ (editor->getHeight(), height - 80);
    EXPECT_EQ (editor->coreHeight(), core);
    EXPECT_FALSE (editor->getKeyboard().isVisible());

    editor->setKeyboardShown (true, false);
    EXPECT_EQ (editor->getHeight(), height);
    EXPECT_EQ (editor->coreHeight(), core);
    EXPECT_TRUE (editor->getKeyboard().isVisible());
}

//==============================================================================
TEST (SelkorEditorWindowGrowth, GrowsARectangleOnItsSideInsideTheDisplayArea)
{
    // The function under test works on plain rectangles, so no editor is needed. As the cases
    // show, side 0 grows the top edge, 1 the bottom, 2 the left and 3 the right.
    const juce::Rectangle<int> area { 0, 0, 1920, 1050 };
    struct Case { const char* name; juce::Rectangle<int> bounds; int side, delta; juce::Rectangle<int> display, expected; };

    // A grown rectangle that sticks out is first moved back, then cut. Width 400 + 300 at x 1500
    // would end at 2200, so x becomes 1920 - 700 = 1220; 1800 + 400 exceeds the area, so it takes
    // x 0 and width 1920. One already 2000 wide stays 2000: it neither grows nor is cut. An empty
    // display area switches both off, and 50 - 80 stops at 0.
    for (const auto& c : {
             Case { "down, room below", { 100, 100, 800, 500 }, 1, 80, area, { 100, 100, 800, 580 } },
             Case { "up, room above", { 100, 100, 800, 500 }, 0, 80, area, { 100, 20, 800, 580 } },
             Case { "up past the top moves down", { 100, 40, 800, 500 }, 0, 80, area, { 100, 0, 800, 580 } },
             Case { "right past the edge moves left", { 1500, 100, 400, 500 }, 3, 300, area, { 1220, 100, 700, 500 } },
             Case { "left past the edge moves right", { 100, 100, 400, 500 }, 2, 300, area, { 0, 100, 700, 500 } },
             Case { "down past the bottom moves up", { 100, 700, 800, 300 }, 1, 200, area, { 100, 550, 800, 500 } },
             Case { "wider than the area takes its left and width", { 300, 100, 1800, 500 }, 3, 400, area, { 0, 100, 1920, 500 } },
             Case { "already wider keeps its own width", { -50, 100, 2000, 500 }, 3, 100, area, { 0, 100, 2000, 500 } },
             Case { "taller than the area takes its top and height", { 100, 100, 800, 1000 }, 1, 200, area, { 100, 0, 800, 1050 } },
             Case { "no display area: only grown", { 1500, 100, 400, 500 }, 3, 300, {}, { 1500, 100, 700, 500 } },
             Case { "shrinking is not moved", { 1800, 100, 400, 500 }, 3, -100, area, { 1800, 100, 300, 500 } },
             Case { "never below zero", { 100, 100, 400, 50 }, 1, -80, area, { 100, 100, 400, 0 } } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SelkorEditor::growRectWithinDisplay (c.bounds, c.side, c.delta, c.display), c.expected);
    }
}

TEST_F (SelkorEditorLayout, RestoringTheCoreSettlesForAProportionalCore)
{
    open (everyPart, 1140, 1000);
    const auto core = editor->coreHeight();
    // Starts before the hold, because the message looked for below would be logged when the hold
    // ends.
    ScopedLogCapture log;

    {
        // Records the core height on entry and restores it on destruction by resizing the window.
        // The inner braces are therefore part of the test: they decide when the restoring runs.
        SelkorEditor::LayoutHold hold (*editor, 0);
        editor->getStepsPanel().setShowDeviation (false, false);
        processor->getState().setProperty (ids::showMacros, 0, nullptr);
        editor->resized();
        // Shows that the changes really disturbed the core; otherwise the equality after the scope
        // would prove nothing.
        EXPECT_NE (editor->coreHeight(), core);
    }

    // Reaching the old height may take several passes, since part of the core's height depends on
    // the window's. They must end at the exact value, without the message that they gave up.
    EXPECT_EQ (editor->coreHeight(), core);
    EXPECT_EQ (log.countLinesContaining ("did not settle"), 0);
}

TEST_F (SelkorEditorLayout, SavesItsSizeButNotWhileRestoring)
{
    open (everyPart, 1140, 1000);
    editor->setSize (1200, 900);
    // The settings object belongs to the engine's application properties; the test only borrows
    // it.
    auto* settings = processor->getEngine().getApplicationProperties().getUserSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getIntValue ("window/width"), 1200);
    EXPECT_EQ (settings->getIntValue ("window/height"), 900);
    EXPECT_EQ (processor->getState()[ids::windowWidth], juce::var (1200));
    EXPECT_EQ (processor->getState()[ids::windowHeight], juce::var (900));

    // The passes of a core restore try sizes; only the size it ends at is saved.
    {
        SelkorEditor::LayoutHold hold (*editor, 1);
        processor->getState().setProperty (ids::showKeyboard, 0, nullptr);
        editor->resized();
        // While the hold lives, even an explicit resized() saves nothing, so the file still has
        // 900.
        EXPECT_EQ (settings->getIntValue ("window/height"), 900);
    }

    // With the keyboard gone the core would gain 80 px, so ending the hold shrinks the window to
    // 820, and that final size is the one saved.
    EXPECT_EQ (editor->getHeight(), 900 - 80);
    EXPECT_EQ (settings->getIntValue ("window/height"), 900 - 80);
}

TEST_F (SelkorEditorLayout, ACoreThatNeverSettlesLogsAndStillAppliesTheTotal)
{
    // A host that keeps its window at one size, whatever the editor asks.
    struct FixedHost : public juce::Component
    {
        juce::Rectangle<int> granted;
        void childBoundsChanged (juce::Component* child) override
        {
            // JUCE calls this during the child's own setBounds(), so the reset happens before the
            // editor's request returns. Setting the granted bounds calls it again; the comparison
            // ends that recursion.
            if (child->getBounds() != granted)
                child->setBounds (granted);
        }
    };

    open (everyPart, 1140, 1000);
    FixedHost host;
    host.setSize (1140, 1000);
    // Must be set before the editor becomes a child. The rectangle starts empty, and the first
    // change of bounds would otherwise squeeze the editor to nothing.
    host.granted = editor->getBounds();
    host.addAndMakeVisible (*editor);
    const auto core = editor->coreHeight();
    ScopedLogCapture log;

    {
        SelkorEditor::LayoutHold hold (*editor, 1);
        processor->getState().setProperty (ids::showKeyboard, 0, nullptr);
        editor->resized();
        // The window cannot shrink, so the 80 px of the hidden keyboard fall to the core.
        ASSERT_EQ (editor->coreHeight(), core + 80);
    }

    // Every pass asked for 80 px less and got nothing: 4 x -80 in all, still -80 out.
    EXPECT_EQ (log.countLinesContaining ("restoreCoreExtent: did not settle in 4 passes - moving -320 px, the core stays -80 px out"), 1)
        << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (editor->getBounds(), host.granted);
    // The host does not own the editor. It is a local that dies before TearDown() deletes the
    // editor, so the two are separated while both exist.
    host.removeChildComponent (editor.get());
}

TEST_F (SelkorEditorLayout, DraggingTheMacroBarRemembersTheMacroPanelHeight)
{
    open (everyPart, 1140, 1000);
    // The simulated mouse needs a real native window to press in, so the editor itself goes on the
    // desktop here.
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    const auto before = editor->getMacroPanel().getHeight();
    ASSERT_EQ (before, 130);

    {
        DesktopMouse pointer;
        // In the editor's coordinates: the bar moves under the pointer.
        const auto centre = editor->getMacroBar().getBounds().getCentre().toFloat();
        ASSERT_TRUE (pointer.press (*editor, centre));
        // Offsets count from the first centre and do not add up: -1 gives 130 - 1 = 129, and the
        // final -40 gives 90, whatever lay between.
        pointer.moveTo (*editor, centre.translated (0.0f, -1.0f));
        EXPECT_EQ (editor->getMacroPanel().getHeight(), 129) << "the bar follows the pointer from where it was drawn";
        pointer.moveTo (*editor, centre.translated (0.0f, -20.0f));
        pointer.moveTo (*editor, centre.translated (0.0f, -40.0f));
        pointer.release (*editor, centre.translated (0.0f, -40.0f));
    }

    // The new height must arrive in three places: the laid-out panel, the value the editor
    // remembers, and the user settings that a later instance reads.
    EXPECT_EQ (editor->getMacroPanel().getHeight(), 90);
    EXPECT_EQ (editor->getMacroPanelHeight(), 90);
    auto* settings = processor->getEngine().getApplicationProperties().getUserSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getIntValue ("layout/macroPanelHeight"), 90);
    saveSnapshot (*editor, "macroDragged");
    editor->removeFromDesktop();
}

TEST_F (SelkorEditorLayout, GrowsForTheTourByWhatItsPanelsNeedLessTheSpareRoom)
{
    open ({ { &ids::showEditor, 0 }, { &ids::showKeyboard, 0 }, { &ids::showMacros, 1 }, { &ids::showFlowStrip, 0 } },
          700, 480);
    auto& steps = editor->getStepsPanel();
    const auto before = editor->getBounds();
    // Room the step area has beyond the wider of its two needs, the lane chips and the steps. It
    // must be measured before growing, as must the spare height.
    const auto spareWidth = steps.getWidth() - std::max (editor->getBody().mainPanel().laneChipStrip().preferredLength(),
                                                         steps.preferredWidth());
    const auto spareHeight = steps.getHeight() - steps.preferredHeight (0);
    // A narrow body: the dock would take its 320-pixel minimum.
    const auto dockWidth = editor->getBody().dockWidthFor (editor->getBody().getWidth());
    ASSERT_EQ (dockWidth, 320);
    // The spare room has to be smaller than what is needed, or the window would not have to grow
    // and the sums below would not apply.
    ASSERT_LT (spareWidth, 355 + dockWidth + 5);
    ASSERT_LT (spareHeight, 80);

    // Returns the bounds from before the growth, which lets a caller put the window back after the
    // tour.
    EXPECT_EQ (editor->growForTour(), before);

    // The editor panels and a side panel with its bar; the keyboard; the macro panel shows already.
    EXPECT_EQ (editor->getWidth(), before.getWidth() + 355 + dockWidth + 5 - spareWidth + 8);
    EXPECT_EQ (editor->getHeight(), before.getHeight() + 80 - spareHeight + 8);
    saveSnapshot (*editor, "grownForTour");
}

TEST_F (SelkorEditorLayout, TheWindowIsNeverNarrowerThanItsLaneChipsOrOnePageOfSteps)
{
    open (everyPart, 1200, 700);
    auto& chips = editor->getBody().mainPanel().laneChipStrip();
    auto& steps = editor->getStepsPanel();

    // Twenty-one rhythm voices and their four lanes: a row longer than a page of sixteen steps.
    auto root = processor->getState();
    // The default rhythm is replaced as a whole. The new tree is filled before it is attached, and
    // the pattern is published only after that, so the engine reads all 21 voices.
    root.removeChild (root.getChildWithName (ids::rhythm), nullptr);
    juce::ValueTree rhythm (ids::rhythm);

    for (int i = 0; i < 21; ++i)
        rhythm.appendChild (juce::ValueTree (ids::voice, { { ids::index, i } }), nullptr);

    root.appendChild (rhythm, nullptr);
    processor->getEngine().publishRhythmPattern (-1);
    steps.setPageSize (16, false);
    ASSERT_EQ (chips.preferredLength(), 14 * 25 + 12 + 4);
    // Makes sure the chips are the wider of the two, so that the next check tests them and not the
    // page: 350 + 12 + 4 = 366, plus 32 gives 398.
    ASSERT_GT (chips.preferredLength(), steps.stepsAreaWidth());
    EXPECT_EQ (editor->minimumEditorWidth(), chips.preferredLength() + 32);

    // The next layout hands the limit to the window.
    editor->setSize (1199, 700);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), chips.preferredLength() + 32);
    editor->setSize (editor->minimumEditorWidth(), 700);
    editor->getStepsPanel().setRhythmView (true, false);
    editor->resized();
    saveSnapshot (*editor, "narrowest with twenty-one rhythm voices");

    // A page of 64 steps is wider than the chips: the page decides.
    steps.setPageSize (64, false);
    ASSERT_GT (steps.stepsAreaWidth(), chips.preferredLength());
    EXPECT_EQ (editor->minimumEditorWidth(), steps.stepsAreaWidth() + 32);
}

TEST_F (SelkorEditorLayout, TheBottomToolbarKeepsItsItemSizesWhileNothingChanges)
{
    for (const auto width : { 700, 1000, 1148, 1400, 1920 })
    {
        SCOPED_TRACE (width);
        open ({ { &ids::showEditor, 0 } }, width, 670);
        // With the timer stopped, ticks come only from the calls below, so their number is exact
        // and running the message loop adds none.
        editor->stopTimer();
        auto& bar = editor->getBottomToolbar();

        // Pairs each item's id with its width, so a changed order or a missing item fails the
        // comparison as well as a changed size.
        const auto sizes = [&bar]
        {
            juce::StringArray widths;
            for (int i = 0; i < bar.getNumItems(); ++i)
                widths.add (juce::String (bar.getItemId (i)) + ":" + juce::String (bar.getItemComponent (i)->getWidth()));
            return widths.joinIntoString (" ");
        };

        // A roll, as the die's click makes it, then the window left alone.
        editor->bottomToolbarFactory()->generate (true);
        // The roll may change what the toolbar shows, so ten ticks pass before the widths are
        // taken as the reference.
        for (int tick = 0; tick < 10; ++tick)
            editor->timerCallback();

        const auto settled = sizes();
        // Compares after every tick and stops at the first difference, which names the tick where
        // the layout began to drift.
        for (int tick = 0; tick < 300; ++tick)
        {
            editor->timerCallback();
            ASSERT_EQ (sizes(), settled) << "tick " << tick;
        }

        bar.resized();
        EXPECT_EQ (sizes(), settled) << "laid out again with nothing changed";
        // Lets callbacks posted by the first layout run, so a width that depends on deferred work
        // would show in the layout after it.
        selkor::test::runMessageLoopUntilIdle();
        bar.resized();
        EXPECT_EQ (sizes(), settled) << "laid out again on a later turn";
    }
}

TEST_F (SelkorEditorLayout, AtEverySizeNoTextIsCutOrDrawnOverOtherText)
{
    struct Size { const char* name; int width, height; };
    // Hides the fixture's View alias inside this test only; the braces passed to open() still
    // convert to the alias, since that is its parameter type.
    struct View { const char* name; int rhythm, chord; };

    // A size of 0 stands for the editor's own minimum, which can only be asked of an existing
    // editor. That case opens at 1140 x 700 and is resized afterwards.
    for (const auto& size : { Size { "minimum", 0, 0 }, Size { "1000x620", 1000, 620 }, Size { "1148x670", 1148, 670 },
                              Size { "1920x1080", 1920, 1080 } })
    {
        for (const auto& view : { View { "melodic", 0, 0 }, View { "rhythm", 1, 0 }, View { "chord", 0, 1 } })
        {
            SCOPED_TRACE (juce::String (size.name) + ", " + view.name);
            open ({ { &ids::showEditor, 1 }, { &ids::showRhythm, view.rhythm }, { &ids::showChord, view.chord } },
                  size.width > 0 ? size.width : 1140, size.height > 0 ? size.height : 700);

            if (size.width == 0)
                editor->setSize (editor->minimumEditorWidth(), editor->minimumEditorHeight());

            // One tick by hand brings texts that the timer refreshes up to date before they are
            // measured.
            editor->timerCallback();
            const auto faults = selkor::test::findUnreadableText (*editor);
            // Expectations rather than assertions, so one run reports the unreadable texts of all
            // twelve combinations of size and view.
            EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
            const auto shortened = selkor::test::findNeedlessShortening (*editor);
            EXPECT_TRUE (shortened.isEmpty()) << shortened.joinIntoString ("\n");
            saveSnapshot (*editor, juce::String (size.name) + " " + view.name);
        }
    }
}
