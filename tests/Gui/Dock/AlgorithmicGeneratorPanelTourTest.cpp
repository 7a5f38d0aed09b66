/*
 * Checks the tour that the generator panel builds through tutorialSteps: the order of its stops,
 * the view each one requests and the area it marks. The steps are built once and then shown in
 * turn, while a callback records the requested views. Afterwards the panel's style is changed
 * under the same steps and their areas are compared with the new layout, and a second tour without
 * a callback is tried.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Support/GeneratorStyleLibrary.h"

#include <gtest/gtest.h>

using selkor::test::GeneratorStyleFixture;
using View = Gui::AlgorithmicGeneratorPanel::View;

TEST_F (GeneratorStyleFixture, TheTourWalksSixteenStopsOverTheThreeSequencers)
{
    loadLibrary();
    panel->setSize (320, 640);
    // Collects one entry per request, so its length also counts how often the steps have called
    // back.
    std::vector<View> asked;
    auto steps = panel->tutorialSteps ([&asked] (View view) { asked.push_back (view); });

    const juce::StringArray titles { "The die", "The engine", "Style", "Flavour", "The chord dials", "The roll's story",
                                     "The Abstract Impression", "Keep what you made", "Now the rhythm sequencer", "Section",
                                     "The rhythm knobs", "The rhythm Impression", "And the melodic sequencer",
                                     "The melodic knobs", "The melodic story", "The melodic Impression" };
    // Runs parallel to the titles by index. The views are not one block per sequencer: index 9
    // asks for Melodic between two Rhythm stops.
    const View views[] { View::Chord, View::Chord, View::Chord, View::Chord, View::Chord, View::Chord, View::Chord,
                         View::Chord, View::Rhythm, View::Melodic, View::Rhythm, View::Rhythm, View::Melodic,
                         View::Melodic, View::Melodic, View::Melodic };

    ASSERT_EQ ((int) steps.size(), titles.size());

    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE (titles[(int) i]);
        EXPECT_EQ (steps[i].title, titles[(int) i]);
        EXPECT_EQ (steps[i].target.getComponent(), panel.get());
        EXPECT_TRUE (steps[i].body.isNotEmpty());
        steps[i].onShow();
        ASSERT_EQ (asked.size(), i + 1);
        EXPECT_EQ (asked.back(), views[i]);
    }

    EXPECT_TRUE (steps[0].body.startsWith ("The throw itself, and the largest thing in the panel"));

    // The icon row is the span from the save icon to the reload icon.
    EXPECT_EQ (steps[7].area(), panel->getSaveIcon().getBounds().getUnion (panel->getReloadIcon().getBounds()));

    // A hidden button marks nothing; a shown one marks its row with the label.
    show (0, 1);
    storeStyle (true, "solo");
    panel->refresh();
    ASSERT_FALSE (panel->getFlavourButton().isVisible());
    // These are still the steps made before the style changed, so their areas are compared with
    // the panel's present layout.
    EXPECT_TRUE (steps[3].area().isEmpty());
    EXPECT_EQ (steps[2].area(), panel->getStyleLabel().getBounds().getUnion (panel->getStyleButton().getBounds()));
    EXPECT_EQ (steps[0].area(), panel->getValueDie().getBounds());

    // Without a callback a step still refreshes the panel and leaves the view alone.
    auto quiet = panel->tutorialSteps ({});
    const auto rebuilds = panel->getCycleCounts().bodyRebuilds;
    quiet[0].onShow();
    EXPECT_GT (panel->getCycleCounts().bodyRebuilds, rebuilds);
    EXPECT_EQ (panel->currentView(), View::Rhythm);
}
