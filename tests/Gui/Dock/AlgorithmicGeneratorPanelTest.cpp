/*
 * Pins the panel's size arithmetic, its layout at several sizes and the work its refresh cycle
 * does on each tick. The static helpers are checked as plain functions first; the fixture tests
 * then resize the panel, change the view and tick it to see the same numbers in real bounds.
 * Counters for layouts, body rebuilds and knob re-reads show whether a tick did work or found
 * nothing changed. The remaining tests cover hover bubbles, knob setup and life inside the dock.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Dock/PanelDock.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Patterns/ChordPattern.h"
#include "Style/SelkorLookAndFeel.h"
#include "Support/GeneratorPanelFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

using Gui::AlgorithmicGeneratorPanel;
using View = AlgorithmicGeneratorPanel::View;

using selkor::test::GeneratorPanelFixture;

TEST (AlgorithmicGeneratorPanelArithmetic, ViewsConvertInOnePlace)
{
    EXPECT_EQ (AlgorithmicGeneratorPanel::viewOfTarget (GenerationTarget::chordView), View::Chord);
    EXPECT_EQ (AlgorithmicGeneratorPanel::viewOfTarget (GenerationTarget::rhythmView), View::Rhythm);
    EXPECT_EQ (AlgorithmicGeneratorPanel::viewOfTarget (GenerationTarget::melodicView), View::Melodic);

    // The round trip ensures that the two conversions are inverses for each view, not just
    // plausible one by one.
    for (auto view : { View::Chord, View::Rhythm, View::Melodic })
        EXPECT_EQ (AlgorithmicGeneratorPanel::viewOfTarget (AlgorithmicGeneratorPanel::targetViewOf (view)), view);

    // The numeric values are pinned as well, so reordering the enum fails here and not in code
    // that casts it.
    EXPECT_EQ ((int) View::Chord, 0);
    EXPECT_EQ ((int) View::Melodic, 2);
}

TEST (AlgorithmicGeneratorPanelArithmetic, DieStoryAndImpressionSizes)
{
    // f and t are the width and height left inside the margins: a 320 x 600 panel gives 308 x 592.
    // With the gate die present the side drops from 91 to 65, since two dice then share the width.
    struct DieCase { int f, t; bool gate; int side; };
    const DieCase dice[] = {
        { 308, 592, false, 91 },    // a 320 x 600 panel
        { 308, 592, true, 65 },
        { 48, 592, false, 18 },     // a 60 px panel: at most 28, so no die
        { 400, 120, false, 26 },    // a short panel: t / 3 decides
    };

    for (const auto& c : dice)
        EXPECT_EQ (AlgorithmicGeneratorPanel::dieSize (c.f, c.t, c.gate), c.side) << c.f << " x " << c.t;

    // For a text of 400 and a line of 17, 400 + 6 is cut to 8 x 17 = 136. With 100 px free the cut
    // is 100 / 2 = 50. With 20 free, half would be 10, so one line of 17 wins, and with 10 free
    // the story gets just 10.
    struct StoryCase { int text, line, free, height; };
    const StoryCase stories[] = {
        { 0, 17, 400, 17 },         // an empty story still takes one line
        { 40, 17, 400, 46 },        // text + 6
        { 400, 17, 400, 136 },      // at most eight lines
        { 400, 17, 100, 50 },       // at most half the free height
        { 400, 17, 20, 17 },        // but a line when half is less
        { 400, 17, 10, 10 },        // and never more than is free
    };

    for (const auto& c : stories)
        EXPECT_EQ (AlgorithmicGeneratorPanel::storyHeight (c.text, c.line, c.free), c.height) << c.text << " in " << c.free;

    struct ImpressionCase { int free, height; };
    // Below 124 px there is no Impression at all. Above that the numbers fit a third of the free
    // height held between 64 and 150: 124 gives 64, 300 gives 100, and 600 stops at 150.
    const ImpressionCase impressions[] = { { 123, 0 }, { 124, 64 }, { 300, 100 }, { 600, 150 } };

    for (const auto& c : impressions)
        EXPECT_EQ (AlgorithmicGeneratorPanel::impressionHeight (c.free), c.height) << c.free;
}

TEST_F (GeneratorPanelFixture, LaysOutTheChordFrame)
{
    panel->setSize (320, 600);
    tick();

    auto& die = panel->getValueDie();
    EXPECT_TRUE (die.isVisible());
    // Centred in the 308 px inside the side margins: 6 + 217 / 2 gives x 114 in whole pixels, and
    // y is 11.
    EXPECT_EQ (die.getBounds(), juce::Rectangle<int> (6 + (308 - 91) / 2, 4 + 3 + 4, 91, 91));
    EXPECT_FALSE (panel->getGateDie().isVisible());
    EXPECT_EQ (die.getTitle(), "Generate");
    EXPECT_EQ (panel->getGateDie().getTitle(), "Roll the gate");

    // Source row under the die: label column 52, the buttons overlapping by one pixel.
    const auto& trained = panel->getTrainedButton();
    const auto& algorithmic = panel->getAlgorithmicButton();
    EXPECT_EQ (trained.getX(), 6 + 52);
    // Trained spans x 58 to 186. Algorithmic starts at 185 and ends at 314, so it is one pixel
    // wider, which makes up for the overlap.
    EXPECT_EQ (trained.getWidth(), (308 - 52) / 2);
    EXPECT_EQ (algorithmic.getX(), trained.getRight() - 1);
    EXPECT_EQ (algorithmic.getRight(), 6 + 308);
    EXPECT_EQ (trained.getHeight(), 22);
    EXPECT_EQ (trained.getTitle(), "Trained engine");

    EXPECT_TRUE (panel->getScaleLine().isVisible());
    EXPECT_TRUE (panel->getStyleButton().isVisible());

    // The four icons right to left: Reload, Reset to factory, Delete, Save.
    const auto icons = panel->getStyleIcons();
    // The array is not in screen order: 0 is Reset, 1 Reload, 2 Save and 3 Delete.
    EXPECT_EQ (icons[1]->getRight(), 6 + 308);                       // Reload
    EXPECT_LT (icons[0]->getRight(), icons[1]->getX());              // Reset left of it
    EXPECT_LT (icons[3]->getRight(), icons[0]->getX());              // Delete
    EXPECT_LT (icons[2]->getRight(), icons[3]->getX());              // Save leftmost
    EXPECT_EQ (icons[1]->getWidth(), icons[1]->getHeight());

    // Room enough: the Impression at the bottom, its label above, the story above that.
    auto& impression = panel->getFingerprintView();
    ASSERT_TRUE (impression.isVisible());
    // The panel is 600 high with a bottom margin of 4.
    EXPECT_EQ (impression.getBottom(), 596);
    EXPECT_TRUE (panel->getImpressionLabel().isVisible());
    EXPECT_EQ (panel->getImpressionLabel().getBottom(), impression.getY());
    EXPECT_LE (panel->getStoryLabel().getBottom(), panel->getImpressionLabel().getY() - 2);
    // The knobs take what remains between the icon row and the story, so both neighbours bound
    // them.
    EXPECT_GE (panel->getKnobsViewport().getY(), icons[1]->getBottom());
    EXPECT_LE (panel->getKnobsViewport().getBottom(), panel->getStoryLabel().getY() - 4);
    EXPECT_EQ (panel->getKnobsViewport().getViewedComponent(), &panel->getKnobsContent (View::Chord));
    selkor::test::saveSnapshot (*panel, "chord-frame");
}

TEST_F (GeneratorPanelFixture, SmallPanelsDropTheDieAndTheImpression)
{
    struct Case { int width, height; bool die, impression; };
    const Case cases[] = {
        { 60, 600, false, true },
        { 320, 600, true, true },
        { 320, 300, true, false },     // under 124 px left below the icon row
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // No tick follows, so the resize itself has to lay the panel out. At 60 px wide only 48
        // remain inside the margins, and the 18 px die that would fit is dropped.
        panel->setSize (c.width, c.height);
        EXPECT_EQ (panel->getValueDie().isVisible(), c.die);
        EXPECT_EQ (panel->getFingerprintView().isVisible(), c.impression);
        EXPECT_EQ (panel->getImpressionLabel().isVisible(), c.impression);
        // The story stays visible at each of these sizes, and the knobs must end above it even in
        // the short panel.
        EXPECT_TRUE (panel->getStoryLabel().isVisible());
        EXPECT_LE (panel->getKnobsViewport().getBottom(), panel->getStoryLabel().getY());
        selkor::test::saveSnapshot (*panel, juce::String (c.width) + "x" + juce::String (c.height));
    }
}

TEST_F (GeneratorPanelFixture, AutomationLaneTargetBringsTheGateDie)
{
    panel->setSize (320, 600);
    tick();
    // Shows that the gate die comes from the target chosen below and is not there from the start.
    ASSERT_FALSE (panel->usesGateDie());

    show (0, 0, 1, 12);     // melodic view, deviation lanes shown, the focus on an automation lane
    tick();
    ASSERT_TRUE (panel->isDeviationMode());
    EXPECT_TRUE (panel->usesGateDie());
    EXPECT_EQ (panel->getValueDie().getWidth(), 65);
    EXPECT_TRUE (panel->getGateDie().isVisible());
    EXPECT_EQ (panel->getGateDie().getX(), panel->getValueDie().getRight() + 10);
    // Two dice of 65 and a gap of 10 take 140 of the 308 px, leaving 84 on either side.
    // Subtracting the left margin of 6 puts both sides of the comparison on the same footing.
    EXPECT_EQ (panel->getValueDie().getX() - 6, 308 - panel->getGateDie().getRight() + 6);   // centred pair
    EXPECT_TRUE (panel->getDieTargetLine().isVisible());
    EXPECT_TRUE (panel->getDieTargetLine().getText().startsWith ("the die rolls "));
    // The style button, the knobs and the source row give way, because the die no longer rolls the
    // main line.
    EXPECT_FALSE (panel->getStyleButton().isVisible());
    EXPECT_FALSE (panel->getKnobsViewport().isVisible());
    EXPECT_FALSE (panel->getTrainedButton().isVisible());
    selkor::test::saveSnapshot (*panel, "two-dice");
}

TEST_F (GeneratorPanelFixture, RefreshCycleComparesKeysBeforeWork)
{
    panel->setSize (320, 600);
    tick();
    // Counts are compared with this settled state, so the work of the first layout does not
    // matter.
    const auto settled = panel->getCycleCounts();

    // Steady ticks lay nothing out; the body is rebuilt on the 20th tick all the same.
    tick (19);
    EXPECT_EQ (panel->getCycleCounts().layouts, settled.layouts);
    EXPECT_EQ (panel->getCycleCounts().bodyRebuilds, settled.bodyRebuilds);
    tick();
    EXPECT_EQ (panel->getCycleCounts().bodyRebuilds, settled.bodyRebuilds + 1);
    // Rebuilding the body must not bring a new layout with it when nothing changed size.
    EXPECT_EQ (panel->getCycleCounts().layouts, settled.layouts);

    // A view switch lays the panel out on the very next tick.
    show (0, 1);
    // Taken after the switch and before the tick, so the rise in layouts belongs to the tick.
    const auto beforeSwitch = panel->getCycleCounts();
    tick();
    EXPECT_GT (panel->getCycleCounts().layouts, beforeSwitch.layouts);
    EXPECT_EQ (panel->getKnobsViewport().getViewedComponent(), &panel->getKnobsContent (View::Rhythm));
    EXPECT_FALSE (panel->getScaleLine().isVisible());
    const auto afterSwitch = panel->getCycleCounts();
    tick();
    // The new view has been noted by now, so a second tick finds nothing to lay out.
    EXPECT_EQ (panel->getCycleCounts().layouts, afterSwitch.layouts);
    selkor::test::saveSnapshot (*panel, "rhythm-frame");

    // A style regeneration or a user-visible change re-reads the knobs once.
    const auto rereads = panel->getCycleCounts().knobRereads;
    // Stands in for a preset or other bulk change. Three ticks still give one re-read, because the
    // panel remembers the count it last saw.
    ++engine.bulkChangeCount();
    tick (3);
    EXPECT_EQ (panel->getCycleCounts().knobRereads, rereads + 1);
    tick();
    EXPECT_EQ (panel->getCycleCounts().knobRereads, rereads + 1);
}

TEST_F (GeneratorPanelFixture, StyleRegenerationRereadsTheKnobs)
{
    auto state = engine.parameters.state;
    auto chords = getOrCreateChordPattern (state, nullptr);

    // Gives the engine eight chord steps to regenerate from; the tree is filled first and
    // published afterwards.
    for (int i = 0; i < 8; ++i)
        chords.appendChild (juce::ValueTree (selkor::ids::step, { { selkor::ids::intervals, "4,7" }, { selkor::ids::octave, 3 } }), nullptr);

    engine.publishChordPattern();
    // Lets the panel take in the new pattern before the mark, so its effects are not counted as
    // the regeneration's.
    tick();
    const auto rereads = panel->getCycleCounts().knobRereads;
    const auto before = engine.styleRegenerationCount();

    engine.regenerateFromStyle();
    // Without a counted regeneration the re-read checked below would have no cause, so the test
    // stops here.
    ASSERT_EQ (engine.styleRegenerationCount(), before + 1);
    tick (2);
    EXPECT_EQ (panel->getCycleCounts().knobRereads, rereads + 1);
}

TEST_F (GeneratorPanelFixture, HoverBubblesNeedAnEditor)
{
    // No editor among the parents: nothing registered, nothing fails.
    juce::Component parent;
    // Puts the panel into a parent that is not an editor and takes it out again; both moves have
    // to pass quietly.
    parent.addAndMakeVisible (*panel);
    parent.removeChildComponent (panel.get());

    juce::Component owner;
    Gui::HoverBubbleManager manager (owner);
    panel->registerHoverBubbles (manager);

    for (auto view : { View::Chord, View::Rhythm, View::Melodic })
    {
        // Both the content and its knobs are registered: the content answers over the names
        // column, a knob for its own value.
        EXPECT_TRUE (manager.isRegistered (panel->getKnobsContent (view)));
        EXPECT_TRUE (manager.isRegistered (panel->getKnobsContent (view).getKnob (0)));
    }

    // Sets the range explicitly, so that 1.5 is a value the slider can hold.
    panel->getTemperatureSlider().setRange (0.0, 2.0);
    panel->getTemperatureSlider().setValue (1.5);
    EXPECT_EQ (manager.describe (panel->getTemperatureSlider(), {}).lines.joinIntoString ("|"), "1.5");
    // The text changes after registration, so the bubble has to read the button when it is asked.
    // An empty button gives no lines instead of a blank one.
    panel->getFlavourButton().setButtonText ({});
    EXPECT_TRUE (manager.describe (panel->getFlavourButton(), {}).lines.isEmpty());
    panel->getFlavourButton().setButtonText ("dark");
    EXPECT_EQ (manager.describe (panel->getFlavourButton(), {}).lines.joinIntoString ("|"), "dark");
}

TEST_F (GeneratorPanelFixture, KnobsCarryTheirTable)
{
    auto& knob = panel->getKnobsContent (View::Melodic).getKnob (4);
    // The component name is the parameter id, while the title is the readable form.
    EXPECT_EQ (knob.getName(), "MELODIC:GEN:REPETITION");
    EXPECT_EQ (knob.getTitle(), "Melodic generator repetition");
    EXPECT_TRUE (knob.getTooltip().startsWith ("Repetition\n"));
    EXPECT_EQ (panel->getKnobsContent (View::Chord).getKnob (7).getMinimum(), -3.0);
    EXPECT_TRUE (panel->getKnobsContent (View::Chord).getKnob (0).getTextFromValue (55).endsWith ("%"));

    // k = max(0.4 c, 38): knobs in the right column, 26 px rows.
    auto& content = panel->getKnobsContent (View::Chord);
    // Eight rows of 26 px make 208. For a width of 200, 0.4 x 200 = 80 beats the minimum of 38, so
    // the column starts at 120. Insets of 1 px sideways and 2 px vertically give row 1 the bounds
    // 121, 28, 78 x 22.
    content.setSize (200, 208);
    EXPECT_EQ (content.getKnob (1).getBounds(), juce::Rectangle<int> (200 - 80 + 1, 28, 78, 22));
    panel->setSize (320, 600);
    selkor::test::saveSnapshot (*panel, "chord-knobs");
}

TEST_F (GeneratorPanelFixture, SitsInTheDockUnderItsHeader)
{
    // Declared before the dock, so it is destroyed after it.
    selkor::LookAndFeel_V4 look;
    PanelDock dock;
    dock.setLookAndFeel (&look);
    dock.setSize (340, 640);
    dock.addPanel ("algorithmic-generator", "Generator", 19, panel.get(), [] {});
    tick();

    EXPECT_TRUE (dock.isPanelExpanded ("algorithmic-generator"));
    // As the only panel, it gets the dock's full width and all the height below its header.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, PanelDock::headerHeight, 340, 640 - PanelDock::headerHeight));
    EXPECT_TRUE (panel->getFingerprintView().isVisible());
    selkor::test::saveSnapshot (dock, "docked-generator");
    // The fixture owns the panel, so it is taken out before the dock goes; the last check confirms
    // that it has no parent left.
    dock.removePanel ("algorithmic-generator");
    dock.setLookAndFeel (nullptr);
    EXPECT_EQ (panel->getParentComponent(), nullptr);
}
