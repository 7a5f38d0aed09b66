/*
 * Checks the switch that picks the shown sequencer and the toggles that show lanes, first as the
 * top row of an open editor builds them and then as a switch drawn alone in a small toolbar. The
 * editor tests stop the switch's timer and call its tick by hand, so fades and note flashes move
 * one known step at a time. Clicks and menu picks pass through the switch to the engine, and the
 * results are read back from undo descriptions, mute flags and cached view values. The last test
 * paints the switch through a window with and without its kept picture and compares the pixels
 * after each change.
 */
#include "Gui/Toolbar/Top/TopToolbarViewItems.h"

#include "Gui/Overlays/TutorialItem.h"
#include "SelkorIdentifiers.h"
#include "Gui/Toolbar/ToolbarShadedPicture.h"
#include "Support/GuiSnapshot.h"
#include "Support/ItemToolbar.h"
#include "Support/KeptPictureWindow.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

using namespace selkor::test;
using ViewMode = Gui::TopToolbarItemFactory::ViewModeToolbarItem;
using ViewLanes = Gui::TopToolbarItemFactory::ViewLanesToolbarItem;
namespace ids = selkor::ids;
namespace props = selkor::componentProperties;

namespace
{
    /** The view items of an open editor's top row, their timers stopped so the test steps them. */
    class TopToolbarViewItems : public OpenEditorFixture
    {
    protected:
        // With both the chord and the rhythm flag at 0 the melodic sequencer is the shown one,
        // index 1, which the tests take as their start. The history is cleared last, so the tests
        // can expect an exact number of undo steps.
        void SetUp() override
        {
            OpenEditorFixture::SetUp();
            editor->setSize (1600, 900);
            state().setProperty (ids::showChord, 0, nullptr);
            state().setProperty (ids::showRhythm, 0, nullptr);
            engine().undoManager.clearUndoHistory();
        }

        // 17 and 30 are the item ids in the top row. The lookup is dereferenced directly, so both
        // items must be present in the editor under test.
        ViewMode& viewMode() { return *editor->getTopItems().itemAs<ViewMode> (17); }
        ViewLanes& viewLanes() { return *editor->getTopItems().itemAs<ViewLanes> (30); }

        // Stops the timer each time the switch is fetched; otherwise a run of the message loop
        // could add ticks between two hand-made ones.
        ViewMode::SequencerSwitch& sequencerSwitch()
        {
            auto& shown = viewMode().getSwitch();
            shown.stopTimer();
            return shown;
        }

        // Finds the segment through the switch's own hit test instead of a copied layout: it walks
        // right one pixel at a time and returns a point 4 pixels past the first hit, at half
        // height. A segment therefore has to be wider than 4 pixels. If none matches, the failure
        // is recorded and the test goes on with the point (0, 0).
        juce::Point<float> segmentCentre (ViewMode::SequencerSwitch& shown, int segment)
        {
            for (float x = 0.0f; x < (float) shown.getWidth(); x += 1.0f)
                if (shown.segmentAt (x) == segment)
                    return { x + 4.0f, shown.getHeight() * 0.5f };

            ADD_FAILURE() << "no segment " << segment;
            return {};
        }

        // A property that was never set reads as an empty string, so comparing with "" accepts
        // both an absent and an emptied one.
        static juce::String property (juce::Component& component, const juce::Identifier& name)
        {
            return component.getProperties()[name].toString();
        }
    };
}

TEST_F (TopToolbarViewItems, TheShownPadLightsAtOnceAndAnotherFadesInHalfwayPerTick)
{
    // A newly built item is used because the very first choice is shown without a fade, and that
    // can be seen just once per switch.
    ViewMode item (17, engine(), editor->getTopItems());
    auto& shown = item.getSwitch();
    shown.stopTimer();
    EXPECT_EQ (shown.getShownIndex(), 1);
    EXPECT_EQ (shown.padIntensity (1), 1.0f) << "no fade at construction";
    EXPECT_EQ (shown.padIntensity (0), 0.0f);

    state().setProperty (ids::showChord, 1, nullptr);
    // The index moves as soon as the item reads the state again, while the light waits for the
    // ticks.
    item.refresh();
    EXPECT_EQ (shown.getShownIndex(), 0);
    EXPECT_EQ (shown.padIntensity (0), 0.0f) << "a second change fades";

    // Each tick covers half of the way that is left: 0, 0.5, 0.75, 0.875. The pad that goes dark
    // mirrors it, so the two add up to 1.
    for (auto expected : { 0.5f, 0.75f, 0.875f })
    {
        shown.timerCallback();
        EXPECT_FLOAT_EQ (shown.padIntensity (0), expected);
        EXPECT_FLOAT_EQ (shown.padIntensity (1), 1.0f - expected);
    }

    // From 0.875 the distance left shrinks to 0.0625, 0.03125, 0.015625 and 0.0078125. The fourth
    // tick is the first to come within 0.01, where the value jumps to exactly 1, so three ticks
    // would not be enough.
    for (int i = 0; i < 4; ++i)
        shown.timerCallback();

    EXPECT_EQ (shown.padIntensity (0), 1.0f) << "snapped within 0.01";
    EXPECT_EQ (shown.padIntensity (1), 0.0f);
}

TEST_F (TopToolbarViewItems, AltClickMutesAndAPlainClickOnTheShownSegmentDoesNothing)
{
    auto& shown = sequencerSwitch();
    ASSERT_EQ (shown.getShownIndex(), 1);
    saveSnapshot (shown, "melodic shown");

    mouse::click (shown, segmentCentre (shown, 1));
    EXPECT_TRUE (engine().undoManager.getUndoDescriptions().isEmpty());
    EXPECT_EQ (shown.getShownIndex(), 1);

    // The same point as before, now with alt held: the click becomes a single mute transaction and
    // leaves the choice of sequencer alone.
    mouse::click (shown, segmentCentre (shown, 1), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    const auto steps = engine().undoManager.getUndoDescriptions();
    ASSERT_EQ (steps.size(), 1);
    EXPECT_TRUE (steps[0].startsWith ("melodic-mute")) << steps[0];
    EXPECT_TRUE (engine().isMelodicMuted());
    EXPECT_EQ (shown.segmentColour (1).getARGB(), 0xFF808080u);
    EXPECT_EQ (shown.getShownIndex(), 1) << "it keeps its light";
    saveSnapshot (shown, "melodic muted");

    // The value is read right after the click, with no run of the message loop in between, so a
    // command that was merely posted would fail here.
    mouse::click (shown, segmentCentre (shown, 2));
    EXPECT_EQ (loadCached (engine().cachedValues().showRhythm), 1) << "the editor's Rhythm command ran at once";
}

TEST_F (TopToolbarViewItems, ARightClickOutsideTheSegmentsOffersOnlyTheMutesAndExplainThis)
{
    auto& shown = sequencerSwitch();
    // The extra width gives the switch room that belongs to no segment, so that a click at x = 1
    // misses them all.
    shown.setSize (shown.getWidth() + 80, shown.getHeight());

    // "Explain this" follows the mutes wherever the editor can explain the switch.
    juce::PopupMenu probe;
    // The real helper is tried on a throwaway menu, and its result decides whether the extra row
    // is expected.
    const auto explains = Gui::addTutorialItem (probe, shown, shown.getScreenBounds().getCentre());
    juce::StringArray expected { "Mute Chord", "Mute Melodic", "Mute Rhythm" };

    if (explains)
        expected.add ("Explain this");

    MenuCapture capture;
    mouse::rightClick (shown, { 1.0f, 5.0f });
    ASSERT_EQ (capture.count(), 1);
    EXPECT_EQ (capture.last().trigger, selkor::menu::Trigger::contextClick);
    EXPECT_EQ (capture.last().choicePaths(), expected);
    capture.dismiss();

    // The mute flag is read first because the pick toggles it; the expected tick, the new state
    // and the transaction name all follow from this value.
    const auto chordWasMuted = engine().isChordMuted();
    mouse::rightClick (shown, segmentCentre (shown, 2));
    ASSERT_EQ (capture.count(), 2);
    EXPECT_TRUE (capture.last().row ("Show Rhythm")->enabled);
    EXPECT_EQ (capture.last().row ("Mute Chord")->ticked, chordWasMuted);
    ASSERT_TRUE (capture.pick ("Mute Chord"));
    // The loop runs before the flag is read, so that an action posted by the pick has taken
    // effect.
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_NE (engine().isChordMuted(), chordWasMuted);

    const auto steps = engine().undoManager.getUndoDescriptions();
    // One step in all: neither opening the two menus nor dismissing the first wrote to the
    // history.
    ASSERT_EQ (steps.size(), 1);
    // The bar at the end makes the whole action name match, not just the start of a longer one.
    EXPECT_TRUE (steps[0].startsWith (chordWasMuted ? "chord-unmute|" : "chord-mute|")) << steps[0];
}

TEST_F (TopToolbarViewItems, SegmentsFlashOnTheirOwnSequencersNotesFromTheSecondReadingOn)
{
    auto& shown = sequencerSwitch();
    // The counters are in a different order from the segments, which run chord, melodic, rhythm.
    // Segment 0 therefore reads counters[2], segment 1 counters[0] and segment 2 counters[1]. The
    // probe captures the array by reference, so later assignments reach it.
    std::array<int, 3> counters { 5, 7, 9 };   // melodic, rhythm, chord
    shown.activityProbe = [&] (int sequencer) { return counters[(size_t) sequencer]; };
    shown.setMuted (2, true);

    // The first tick has nothing to compare with and just takes 5, 7 and 9 as the base for the
    // next one.
    shown.timerCallback();
    EXPECT_EQ (shown.flashLevel (0), 0.0f) << "the first reading never flashes";

    // All three counters rise, so the dark segment 2 can be put down to its mute and not to a
    // missing note.
    counters = { 6, 8, 10 };
    shown.timerCallback();
    EXPECT_FLOAT_EQ (shown.flashLevel (0), 0.82f) << "segment 0 reads the chord counter";
    EXPECT_FLOAT_EQ (shown.flashLevel (1), 0.82f);
    EXPECT_EQ (shown.flashLevel (2), 0.0f) << "a muted segment never flashes";

    // Each tick keeps 82 % of a flash, and a flash below 0.04 goes out.
    auto level = 0.82f;

    // The limit is tested on the level before the decay: 0.0418 still becomes 0.0343, and the tick
    // after that gives 0. From 0.82 this takes 17 ticks, so the bound of 40 just keeps a level
    // that fails to die out from looping on.
    for (int tick = 0; tick < 40 && level > 0.0f; ++tick)
    {
        shown.timerCallback();
        level = level < 0.04f ? 0.0f : level * 0.82f;
        EXPECT_NEAR (shown.flashLevel (0), level, 1.0e-5f);
    }

    EXPECT_EQ (shown.flashLevel (0), 0.0f);
}

TEST_F (TopToolbarViewItems, HoveringASegmentExplainsItAndTheItemIsNeverNarrowerThan60)
{
    auto& shown = sequencerSwitch();
    shown.setHoverIndex (0);
    EXPECT_EQ (shown.getTooltip(), "Chord sequencer\nShow the chord progression the melody follows.");
    EXPECT_EQ (property (shown, props::selkorGestures), "alt-click: mute this sequencer instead of showing it");
    // Segment 1 is the one shown, where a plain click does nothing, so its tooltip is the bare
    // name without a line about what a click would do.
    shown.setHoverIndex (1);
    EXPECT_EQ (shown.getTooltip(), "Melodic sequencer");
    EXPECT_EQ (property (shown, props::selkorHolds), "shown");
    // 7 lies outside the segments 0 to 2. The switch falls back to its general text and drops the
    // gesture hint of the segment hovered before.
    shown.setHoverIndex (7);
    EXPECT_EQ (shown.getTooltip(), "Sequencer\nPick which one you see: chord, melody or rhythm.");
    EXPECT_EQ (property (shown, props::selkorGestures), "");

    // An area of 20 pixels is below the minimum, so the switch is laid out 60 wide and gives up
    // its labels.
    viewMode().contentAreaChanged ({ 0, 0, 20, 20 });
    EXPECT_EQ (shown.getWidth(), 60);
    EXPECT_FALSE (shown.showsLabels());
}

TEST_F (TopToolbarViewItems, LaneTogglesNameWhatTheyShowAndRunTheViewCommands)
{
    struct Case { int editorShown, aspectMode; const char* tooltip; const char* hold; };

    // The second tooltip line tells what the next click will do, while the hold text tells what is
    // on now. With mode 1 and the editor hidden, for example, one lane is shown and the click
    // offers every lane.
    for (auto c : { Case { 0, 0, "Aspect LED rows\nShow the aspect LED rows, one lane", "off" },
                    Case { 0, 1, "Aspect LED rows\nShow the aspect LED rows, every lane", "shown for one lane" },
                    Case { 1, 1, "Aspect LED rows\nShow every aspect lane", "edit mode, shown for one lane" },
                    Case { 1, 2, "Aspect LED rows\nHide the aspect LED rows", "edit mode, shown for every lane" } })
    {
        SCOPED_TRACE (c.hold);
        state().setProperty (ids::showEditor, c.editorShown, nullptr);
        state().setProperty (ids::showAspects, c.aspectMode, nullptr);
        viewLanes().refresh();
        EXPECT_EQ (viewLanes().getAspectsButton().getTooltip(), c.tooltip);
        EXPECT_EQ (property (viewLanes().getAspectsButton(), props::selkorHolds), c.hold);
    }

    state().setProperty (ids::showDeviation, 1, nullptr);
    viewLanes().refresh();
    EXPECT_EQ (viewLanes().getDeviationButton().getTooltip(), "Deviation lanes\nHide the deviation lanes");
    EXPECT_EQ (property (viewLanes().getDeviationButton(), props::selkorHolds), "shown");
    saveSnapshot (viewLanes(), "deviation shown");

    // The value before the click is kept because the test does not set it; the check is that the
    // click flips it.
    const auto automationBefore = loadCached (engine().cachedValues().showAutomation);
    auto& automation = viewLanes().getAutomationButton();
    mouse::click (automation, automation.getLocalBounds().getCentre().toFloat());
    EXPECT_NE (loadCached (engine().cachedValues().showAutomation), automationBefore) << "8226 ran at once";

    int preferred = 0, minimum = 0, maximum = 0;
    // A refusal would leave the three sizes at 0, so the test stops here before comparing. The
    // preferred width has to reach 2 * 3 + 82 = 88.
    ASSERT_TRUE (viewLanes().getSheddableSizes (40, false, preferred, minimum, maximum));
    EXPECT_GE (preferred, 2 * 3 + 82);
}

namespace
{
    /** A toolbar item holding a sequencer switch in its content area, as the top row's does. */
    class SwitchItem : public juce::ToolbarItemComponent
    {
    public:
        // The false tells JUCE that the item is not used as a button, so it draws no over or down
        // state of its own around the switch.
        explicit SwitchItem (int itemId) : juce::ToolbarItemComponent (itemId, "sequencer", false)
        {
            shown.stopTimer();
            addAndMakeVisible (shown);
        }

        // All three sizes are equal, so the toolbar can neither stretch nor squeeze the item. At a
        // depth of 40 the width is 260 + 10 = 270.
        bool getToolbarItemSizes (int depth, bool, int& preferred, int& minimum, int& maximum) override
        {
            preferred = minimum = maximum = width + depth / 4;
            return true;
        }

        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>& area) override
        {
            // The switch is 2 pixels smaller than the area each way, at most 24 high, and centred:
            // an area of 60 by 30 gives 58 by 24.
            shown.setBounds (juce::Rectangle<int> (area.getWidth() - 2, std::min (area.getHeight() - 2, 24)).withCentre (area.getCentre()));
        }

        ViewMode::SequencerSwitch shown;
        // Takes effect at the next layout of the bar, so a change has to be followed by
        // relayout().
        int width = 260;
    };
}

TEST (SequencerSwitchPicture, TheKeptPictureIsWhatAFreshDrawingDrawsAfterEveryChange)
{
    selkor::test::ItemToolbar bar ({ [] (int itemId) { return new SwitchItem (itemId); } }, 320, 50);
    bar.bar.setStyle (juce::Toolbar::iconsWithText);
    selkor::test::KeptPictureWindow window (bar);
    auto& item = bar.item<SwitchItem> (0);
    auto& shown = item.shown;
    std::array<int, 3> counters { 5, 7, 9 };
    shown.activityProbe = [&] (int sequencer) { return counters[(size_t) sequencer]; };
    shown.setShownIndex (1);   // the first choice shows at once, later ones fade
    // This tick takes the base reading of the counters; without it the later change to 6, 8 and 10
    // would be a first reading and flash nothing.
    shown.timerCallback();

    window.painted (true);
    EXPECT_TRUE (Gui::ToolbarShadedPicture::lastPaintRedrew (shown)) << "a window's paint keeps a picture";
    window.painted (true);
    EXPECT_FALSE (Gui::ToolbarShadedPicture::lastPaintRedrew (shown)) << "an unchanged switch copies its picture";

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };

    // The cases run in this order on one switch and build on each other: a flash can fade only
    // after the notes flashed, and unmuting needs the earlier mute. Each one has to alter
    // something the picture depends on, since a redraw is expected after every case.
    const std::vector<Case> cases {
        { "another sequencer shown, fading halfway", [&] { shown.setShownIndex (2); shown.timerCallback(); } },
        { "fading on", [&] { shown.timerCallback(); } },
        { "a segment muted", [&] { shown.setMuted (0, true); } },
        { "a segment under the mouse", [&] { shown.setHoverIndex (1); } },
        { "no segment under the mouse", [&] { shown.setHoverIndex (-1); } },
        { "notes flashing", [&] { counters = { 6, 8, 10 }; shown.timerCallback(); } },
        { "a flash fading", [&] { shown.timerCallback(); } },
        { "unmuted", [&] { shown.setMuted (0, false); } },
        { "too narrow for labels", [&] { item.width = 120; bar.relayout(); } },
        { "another shading", [&] { bar.bar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff303850)); } },
        { "the bar moved", [&] { bar.setTopLeftPosition (12, 250); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        // The order of the paints matters. The first has to notice the change, and its redraw flag
        // is read before the fresh drawing is painted for comparison. The third, with nothing
        // changed since, has to copy the picture.
        const auto kept = window.painted (true);
        EXPECT_TRUE (Gui::ToolbarShadedPicture::lastPaintRedrew (shown)) << "the change is seen";
        EXPECT_EQ (selkor::test::countDifferingPixels (kept, window.painted (false)), 0) << "the kept picture is a fresh drawing";
        window.painted (true);
        EXPECT_FALSE (Gui::ToolbarShadedPicture::lastPaintRedrew (shown)) << "and is kept while nothing changes";
    }

    // Here just the equality of the two drawings is asked for, not whether the picture was drawn
    // again.
    item.setState (juce::Button::buttonOver);
    EXPECT_EQ (selkor::test::countDifferingPixels (window.painted (true), window.painted (false)), 0) << "under the mouse";
    EXPECT_TRUE (selkor::test::writePng (window.painted (true), selkor::test::artefactFileFor()));
}
