/*
 * Checks the parameter rows that the panel shows while the die is aimed at a deviation lane: their
 * wording, their number and layout, and when their components are kept or replaced. The engine
 * supplies the parameter ids of the current target, and the panel places them in order in slots 0
 * to 7, each filled slot holding a control or a canvas. The tests select a target with show and
 * call refreshDie before they inspect the slots.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Support/GeneratorPanelFixture.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

using Gui::AlgorithmicGeneratorPanel;
using selkor::test::GeneratorPanelFixture;
using selkor::test::GeneratorView;

namespace
{
    namespace ids = selkor::ids;

    // A slot counts as one row whether it holds a control or a canvas, so the result can be
    // compared directly with the number of parameter ids.
    int deviationRows (AlgorithmicGeneratorPanel& panel)
    {
        int rows = 0;

        for (size_t slot = 0; slot < 8; ++slot)
            if (panel.getDeviationControl (slot) != nullptr || panel.getDeviationCanvas (slot) != nullptr)
                ++rows;

        return rows;
    }
}

TEST (GeneratorPanelDeviationWords, QuartersRepeatsAndDragLengths)
{
    struct Quarters { int mask; const char* text; };
    // Bit n of the mask stands for quarter n + 1: 0b0101 has bits 0 and 2 set and reads "quarters
    // 1 and 3". No bits and all four bits have sentences of their own.
    const Quarters quarters[] = {
        { 0b0101, "evolves in quarters 1 and 3, pinned to the first pass elsewhere" },
        { 0b0111, "evolves in quarters 1, 2 and 3, pinned to the first pass elsewhere" },
        { 0b1000, "evolves in quarter 4, pinned to the first pass elsewhere" },
        { 0, "pinned to the first pass throughout" },
        { 15, "evolves across the whole phrase" },
        { 0b10001, "evolves in quarter 1, pinned to the first pass elsewhere" },   // bits past the fourth are no quarter
    };

    for (const auto& c : quarters)
        EXPECT_EQ (Gui::describeEvolveQuarters (c.mask), c.text) << c.mask;

    // Repeat counts 0 and 1 both mean a single play; the number appears in the text only for
    // larger counts.
    EXPECT_EQ (Gui::describePassRepeats (0), "each pass plays once");
    EXPECT_EQ (Gui::describePassRepeats (1), "each pass plays once");
    EXPECT_EQ (Gui::describePassRepeats (4), "each pass plays 4 times");

    struct Drag { double minimum, maximum; int pixels; };
    // The expected lengths fit 30 pixels per unit up to a span of 15 (1 to 16 gives 15 * 30 = 450)
    // and 15 pixels per unit for the longer spans (0 to 16 gives 16 * 15 = 240). An empty range
    // still gives 30, because a slider needs a drag distance above zero.
    const Drag drags[] = { { 0, 3, 90 }, { 0, 100, 1500 }, { 1, 16, 450 }, { 0, 16, 240 }, { 5, 5, 30 } };

    for (const auto& c : drags)
        EXPECT_EQ (AlgorithmicGeneratorPanel::deviationDragSensitivity (c.minimum, c.maximum), c.pixels) << c.maximum;
}

TEST_F (GeneratorPanelFixture, ADeviationTargetShowsItsLanesControls)
{
    panel->setSize (320, 600);
    auto state = engine.parameters.state;
    state.appendChild (juce::ValueTree (ids::rhythm, { { ids::steps, 16 } }), nullptr);
    engine.editableRhythmTree();

    struct Case { const char* what; GeneratorView view; int rows; };

    const Case cases[] = {
        { "chord lane 2", { 1, 0, 1, 0, -1, 2 }, 6 },
        { "rhythm lane 1 on voice 2", { 0, 1, 1, 0, 9, -1, 1, 2 }, 6 },
        { "melodic device lane, with its split", { 0, 0, 1, 0, 1 }, 7 },
        { "melodic velocity lane", { 0, 0, 1, 0, 9 }, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        show (c.view);
        panel->refreshDie();
        ASSERT_TRUE (panel->isDeviationMode());

        // Ids and words come from the engine, so the panel is held to the engine's own answer.
        // Only the row count is fixed in the table.
        const auto target = engine.generationTarget();
        const auto ids = engine.generationTargetParameterIds (target);
        const auto words = engine.describeGenerationTarget (target);
        EXPECT_EQ (panel->getDeviationTitle().getText(), "these shape " + words);
        EXPECT_EQ (holdsOf (panel->getDeviationTitle()), "these shape " + words);
        EXPECT_EQ (deviationRows (*panel), c.rows);
        EXPECT_EQ (ids.size(), c.rows);
        EXPECT_FALSE (panel->getStyleButton().isVisible());
        EXPECT_FALSE (panel->getTrainedButton().isVisible());

        for (size_t slot = 0; slot < 8; ++slot)
        {
            SCOPED_TRACE ((int) slot);
            auto* control = panel->getDeviationControl (slot);
            auto* canvas = panel->getDeviationCanvas (slot);

            // With six ids, slots 6 and 7 must be blank: no text, no control and no canvas.
            // Leftovers from the seven-row case would show up here when the next case runs.
            if ((int) slot >= ids.size())
            {
                EXPECT_TRUE (panel->getDeviationLabel (slot).getText().isEmpty());
                EXPECT_EQ (control, nullptr);
                EXPECT_EQ (canvas, nullptr);
                continue;
            }

            const auto id = ids[(int) slot];
            // The label is the part of the id after the last colon, in lower case, except that
            // "iterations" is shown as "passes".
            const auto name = id.fromLastOccurrenceOf (":", false, false).toLowerCase();
            const auto label = name == "iterations" ? juce::String ("passes") : name;
            EXPECT_EQ (panel->getDeviationLabel (slot).getText(), label);
            EXPECT_TRUE (panel->getDeviationLabel (slot).isVisible());
            juce::Component* shown = control != nullptr ? static_cast<juce::Component*> (control) : canvas;
            ASSERT_NE (shown, nullptr);
            EXPECT_EQ (shown->getName(), id);
            EXPECT_EQ (shown->getTitle(), label + " - " + words);
            EXPECT_TRUE (shown->isVisible());
            EXPECT_GT (shown->getWidth(), 0);
            // Comparing the two booleans checks both directions: impact must have a canvas, and no
            // other parameter may have one.
            EXPECT_EQ (name == "impact", canvas != nullptr);

            if (control != nullptr)
            {
                // Counts end in a hair space and a multiplication sign, other values in a thin
                // space and a percent sign.
                const auto counts = name == "iterations" || name == "repeats";
                EXPECT_EQ (control->getTextValueSuffix(),
                           counts ? juce::String::charToString ((juce::juce_wchar) 0x200A) + juce::String::charToString ((juce::juce_wchar) 0x00D7)
                                  : juce::String::charToString ((juce::juce_wchar) 0x2009) + "%");
                EXPECT_EQ (control->getMouseDragSensitivity(),
                           AlgorithmicGeneratorPanel::deviationDragSensitivity (control->getMinimum(), control->getMaximum()));
            }
        }

        selkor::test::saveSnapshot (*panel, c.what);
    }

    // Rows stack under the title without gaps, 26 px apart.
    auto* first = panel->getDeviationControl (0);
    auto* second = panel->getDeviationControl (1);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getY() - first->getY(), 26);
    EXPECT_EQ (panel->getDeviationControl (3)->getMouseDragSensitivity(), 1500) << "threshold 0..100";
}

TEST_F (GeneratorPanelFixture, DeviationControlsAreRebuiltOnlyForOtherParameters)
{
    panel->setSize (320, 600);
    auto state = engine.parameters.state;
    state.appendChild (juce::ValueTree (ids::rhythm, { { ids::steps, 16 } }), nullptr);
    engine.editableRhythmTree();

    GeneratorView trigger { 0, 1, 1, 0, 9, -1, 0, 0 };
    show (trigger);
    panel->refreshDie();
    auto* threshold = panel->getDeviationControl (3);
    auto* impact = panel->getDeviationCanvas (2);
    ASSERT_NE (threshold, nullptr);
    ASSERT_NE (impact, nullptr);
    const auto titleBefore = panel->getDeviationTitle().getText();
    // The id is copied as a string, because the control it comes from may no longer exist when it
    // is compared further down.
    const auto thresholdId = threshold->getName();

    // A new voice label changes the words, not the parameters: the same controls stay.
    engine.setVoiceLabel (0, "Kick");
    show (trigger);
    panel->refreshDie();
    EXPECT_NE (panel->getDeviationTitle().getText(), titleBefore);
    EXPECT_EQ (panel->getDeviationControl (3), threshold);
    EXPECT_EQ (panel->getDeviationCanvas (2), impact);

    // Another voice has parameters of its own.
    trigger.voice = 1;
    show (trigger);
    panel->refreshDie();
    // Names are compared here instead of pointers. The old control may have been destroyed, and a
    // new one could be given the same address, so equal pointers would prove nothing.
    ASSERT_NE (panel->getDeviationControl (3), nullptr);
    EXPECT_NE (panel->getDeviationControl (3)->getName(), thresholdId);
    EXPECT_EQ (panel->getDeviationControl (3)->getName(), engine.generationTargetParameterIds (engine.generationTarget())[3]);

    // Leaving deviation mode destroys them all and hides the title.
    show (0, 1);
    panel->refreshDie();
    EXPECT_FALSE (panel->isDeviationMode());
    EXPECT_EQ (deviationRows (*panel), 0);
    EXPECT_FALSE (panel->getDeviationTitle().isVisible());
    EXPECT_TRUE (panel->getStyleButton().isVisible());
}
