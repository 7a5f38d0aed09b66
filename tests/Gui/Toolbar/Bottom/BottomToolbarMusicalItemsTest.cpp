/*
 * Checks the scale, key, transpose and root key items of the bottom toolbar, their menus and their
 * widths. The boxes are bound to the melodic or the chord parameters depending on the view, and
 * refreshForView changes that binding. A chord row can also impose a rule, which refreshScaleItems
 * draws over the boxes in violet without touching the parameters. The cases set that rule directly
 * in the engine's shared state, call the refresh and compare texts, colours and holds with the
 * user's stored values.
 */
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"

#include "BottomToolbarFixture.h"
#include "Engine/Undo/TransactionName.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Gui/Toolbar/ToolbarFitting.h"

#include <cmath>

#include <gtest/gtest.h>

using Factory = Gui::BottomToolbarItemFactory;

namespace
{
    juce::String holdsOf (juce::Component& component) { return component.getProperties()["selkorHolds"].toString(); }

    const juce::Colour ruledViolet { 0xFFA563F0 };

    /** Counts every property write below the state tree while it lives. */
    struct StateWrites : juce::ValueTree::Listener
    {
        // Keeps its own ValueTree handle, because listeners are registered on the handle and not
        // on the shared data behind it. A temporary handle would take the listener away with it.
        explicit StateWrites (juce::ValueTree tree) : state (tree) { state.addListener (this); }
        ~StateWrites() override { state.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }

        juce::ValueTree state;
        int count = 0;
    };

    struct ScaleItems : selkor::test::BottomToolbarFixture
    {
        // Empties the history so that a case can count the undo steps of its own actions.
        ScaleItems() { engine.undoManager.clearUndoHistory(); }

        Factory::ScaleModeToolbarComboBox& scale() { return *factory.itemAs<Factory::ScaleModeToolbarComboBox> (Factory::scaleId); }
        Factory::ScaleKeyToolbarComboBox& key() { return *factory.itemAs<Factory::ScaleKeyToolbarComboBox> (Factory::keyId); }
        Factory::TransposeToolbarComboBox& transpose() { return *factory.itemAs<Factory::TransposeToolbarComboBox> (Factory::transposeId); }

        /** Sets the chord row's rule as the chord playback would. */
        void setChordRule (bool active, int mode, bool transposing, int shift)
        {
            // The first two fields govern the scale and key boxes, with mode 1 for a strict rule
            // and 2 for a loose one. The other two govern transposition, so a root shift works
            // even while active is false.
            auto& rule = SelkorEngineTestAccess::crossThread (engine).chordScale;
            rule.active.store (active);
            rule.mode.store (mode);
            rule.followsRoot.store (transposing);
            rule.rootShift.store (shift);
        }

        bool isViolet (juce::ComboBox& box)
        {
            // findColour falls back to the look and feel when the box has no colour of its own, so
            // the box must first be asked whether one was set.
            return box.isColourSpecified (juce::ComboBox::textColourId) && box.findColour (juce::ComboBox::textColourId) == ruledViolet;
        }
    };
}

TEST_F (ScaleItems, TheChordViewListsTheChordScaleWithoutPresets)
{
    showView (2);
    factory.refreshForView();
    EXPECT_EQ (scale().boundParameter(), "CHORD:SCALE");
    EXPECT_EQ (key().boundParameter(), "CHORD:KEY");

    selkor::test::MenuCapture capture;
    selkor::test::mouse::click (scale().box, { 10.0f, 5.0f });
    ASSERT_EQ (capture.count(), 1) << "a press opens the program's menu";
    EXPECT_FALSE (scale().box.isPopupActive()) << "never the framework's list";
    EXPECT_EQ (capture.last().trigger, selkor::menu::Trigger::anchored);

    const auto& shown = capture.last();
    const auto paths = shown.choicePaths();
    // Row ids are one higher than the position in the list: paths[37] is the row with id 38. The
    // first and last rows are listed but cannot be chosen in the chord view.
    ASSERT_EQ (paths.size(), 38);
    EXPECT_EQ (paths[0], "Chromatic");
    EXPECT_EQ (paths[37], "Custom / External Chords");
    EXPECT_FALSE (shown.rowWithId (1)->enabled);
    EXPECT_FALSE (shown.rowWithId (38)->enabled);
    EXPECT_TRUE (shown.rowWithId (2)->enabled);
    EXPECT_TRUE (shown.rowWithId (2)->ticked) << "the chord scale starts at Major";
    EXPECT_EQ (shown.row ("Genre Presets"), nullptr);
    capture.dismiss();

    selkor::test::mouse::rightClick (key().box, { 10.0f, 5.0f });
    ASSERT_EQ (capture.count(), 2);
    EXPECT_EQ (capture.last().trigger, selkor::menu::Trigger::contextClick);
    // The chord keys run upwards from C to B, while the melodic key menu lists them from B down to
    // C.
    const auto keys = capture.last().choicePaths();
    ASSERT_EQ (keys.size(), 12);
    EXPECT_EQ (keys[0], "C");
    EXPECT_EQ (keys[11], "B");
    capture.dismiss();

    // The keyboard opening goes the same way.
    scale().box.showPopup();
    EXPECT_EQ (capture.count(), 3);
    EXPECT_FALSE (scale().box.isPopupActive());
    capture.dismiss();
    selkor::test::runMessageLoopUntilIdle();
}

TEST_F (ScaleItems, AGenrePresetWritesKeyThenScaleInOneStepAndTicksWhereItStands)
{
    showView (0);
    factory.refreshForView();
    EXPECT_EQ (scale().boundParameter(), "SCALE:MODE");

    selkor::test::MenuCapture capture;
    Gui::showScaleModePopup (engine, &scale().box, false, selkor::menu::Trigger::anchored);
    ASSERT_EQ (capture.count(), 1);
    {
        // The inner scope keeps this reference from being used after the next menu has been
        // captured.
        const auto& shown = capture.last();
        int rows = 0, presets = 0, groups = 0, firstPreset = 0, lastPreset = 0, separators = 0;

        // Sorts the rows by depth: scales and the separator at the top level, genre groups one
        // level down and their presets below those.
        for (const auto& row : shown.rows)
        {
            if (row.isSeparator && row.depth == 0)
                ++separators;
            else if (row.depth == 0 && row.id > 0)
            {
                EXPECT_TRUE (row.enabled) << row.text;
                ++rows;
            }
            else if (row.depth == 1 && row.opensSubMenu)
                ++groups;
            else if (row.depth == 2)
            {
                ++presets;
                firstPreset = firstPreset == 0 ? row.id : firstPreset;
                lastPreset = row.id;
            }
        }

        EXPECT_EQ (rows, 38);
        EXPECT_EQ (separators, 1);
        EXPECT_EQ (groups, 8);
        EXPECT_EQ (presets, 43);
        // Preset ids continue after the 38 scales, so the first is 39 and the last 38 + 43 = 81.
        // An overlap would make a preset id stand for a scale.
        EXPECT_EQ (firstPreset, 39);
        EXPECT_EQ (lastPreset, 38 + 43);
        ASSERT_NE (shown.row ("Genre Presets"), nullptr);
    }

    ASSERT_TRUE (capture.pick ("Genre Presets > Irish > D Mixolydian"));
    selkor::test::runMessageLoopUntilIdle();
    // The melodic key list descends from B at 0 through A#, A, G#, G, F#, F, E and D# to D at 9.
    EXPECT_EQ (choiceOf ("SCALE:KEY"), 9);
    EXPECT_EQ (choiceOf ("SCALE:MODE"), 14);
    // Key and scale are two parameter writes, yet one undo has to take both back.
    ASSERT_EQ (engine.undoManager.getUndoDescriptions().size(), 1);
    EXPECT_EQ (parseTransactionName (engine.undoManager.getUndoDescriptions()[0]).actionId, "melodic-genre-preset");
    EXPECT_EQ (scale().box.getText(), "Mixolydian") << "the attachment follows";
    EXPECT_EQ (key().box.getText(), "D");

    Gui::showScaleKeyPopup (engine, &key().box, false, selkor::menu::Trigger::anchored);
    ASSERT_EQ (capture.count(), 2);
    {
        const auto& shown = capture.last();
        const auto keys = shown.choicePaths();
        EXPECT_EQ (keys[0], "B");
        EXPECT_EQ (keys[11], "C");
        // A group is ticked when one of its presets matches both the key and the scale. D Major
        // shares only the key and stays unticked.
        EXPECT_TRUE (shown.row ("Genre Presets > Irish")->ticked);
        EXPECT_TRUE (shown.row ("Genre Presets > Irish > D Mixolydian")->ticked);
        EXPECT_FALSE (shown.row ("Genre Presets > Irish > D Major")->ticked);
        EXPECT_FALSE (shown.row ("Genre Presets > Pop")->ticked);
        capture.dismiss();
    }

    // A preset of several groups ticks in each.
    Gui::applyGenrePreset (engine, 2, 2);
    Gui::showScaleModePopup (engine, &scale().box, false, selkor::menu::Trigger::anchored);
    const auto& shown = capture.last();

    for (const auto* group : { "Pop", "Dance", "Flamenco" })
    {
        SCOPED_TRACE (group);
        EXPECT_TRUE (shown.row (juce::String ("Genre Presets > ") + group)->ticked);
        EXPECT_TRUE (shown.row (juce::String ("Genre Presets > ") + group + " > A Minor")->ticked);
    }

    EXPECT_FALSE (shown.row ("Genre Presets > Irish")->ticked);
    capture.dismiss();
    selkor::test::runMessageLoopUntilIdle();
}

TEST_F (ScaleItems, TheChordRuleShowsInVioletAndNeverWritesAParameter)
{
    showView (0);
    factory.refreshForView();
    engine.setParameterChildValue ("SCALE:MODE", 1.0f);
    engine.setParameterChildValue ("SCALE:KEY", 11.0f);
    // The list descends from +36 at index 0, so the index is 36 minus the semitones: 34 gives +2.
    engine.setParameterChildValue ("NOTE:TRANSPOSE", 34.0f);   // "+2"
    factory.refreshScaleItems();

    // Starts counting only after the user's values are in place, so from here on a write comes
    // either from a refresh or from writeTranspose, which takes its own off again.
    StateWrites writes (engine.parameters.state);

    // Strict rule.
    setChordRule (true, 1, false, 0);
    factory.refreshScaleItems();
    EXPECT_FALSE (scale().isEnabled());
    EXPECT_EQ (scale().box.getText(), "Custom");
    EXPECT_TRUE (isViolet (scale().box));
    EXPECT_EQ (holdsOf (scale().box), "a strict chord row rules the scale\nyour scale: Major");
    EXPECT_FALSE (key().isEnabled());
    EXPECT_TRUE (key().isKeyless());
    EXPECT_EQ (key().box.getText(), "");
    EXPECT_EQ (holdsOf (key().box), "a strict chord row rules the scale\nyour key: C");
    selkor::test::saveSnapshot (toolbar, "strict rule");

    // Loose rule: the scale stays choosable.
    setChordRule (true, 2, false, 0);
    factory.refreshScaleItems();
    EXPECT_TRUE (scale().isEnabled());
    EXPECT_EQ (scale().box.getText(), "Custom");
    EXPECT_EQ (holdsOf (scale().box), "a loose chord row rules the scale\nyour scale: Major");
    EXPECT_FALSE (key().isEnabled());

    // The chord root drives the transposition.
    setChordRule (false, 0, true, 5);
    factory.refreshScaleItems();
    EXPECT_FALSE (transpose().isEnabled());
    EXPECT_EQ (transpose().box.getText(), "+7");
    EXPECT_TRUE (isViolet (transpose().box));
    EXPECT_EQ (holdsOf (transpose().box), "applied +7 semitones\nyour +2 semitones\nchord +5 semitones");
    selkor::test::saveSnapshot (toolbar, "chord transposition");

    // The test's own writes are not the refresh's.
    auto writeTranspose = [this, &writes] (float index)
    {
        StateWrites own (engine.parameters.state);
        engine.setParameterChildValue ("NOTE:TRANSPOSE", index);
        writes.count -= own.count;
    };

    // The user's own transposition below zero, singular.
    writeTranspose (37.0f);   // "-1"

    setChordRule (false, 0, true, 4);
    factory.refreshScaleItems();
    EXPECT_EQ (transpose().box.getText(), "+3");
    EXPECT_EQ (holdsOf (transpose().box), "applied +3 semitones\nyour -1 semitone\nchord +4 semitones");

    // Puts the user's +2 back, so the end of the rule can be seen to restore it.
    writeTranspose (34.0f);

    // The rule is over: the user's values again, no violet.
    setChordRule (false, 0, false, 0);
    factory.refreshScaleItems();
    EXPECT_TRUE (scale().isEnabled());
    EXPECT_EQ (scale().box.getText(), "Major");
    // The colour must be removed and not just set to another one, so the box follows the look and
    // feel again.
    EXPECT_FALSE (scale().box.isColourSpecified (juce::ComboBox::textColourId));
    EXPECT_EQ (holdsOf (scale().box), "Major");
    EXPECT_TRUE (key().isEnabled());
    EXPECT_EQ (key().box.getText(), "C");
    EXPECT_TRUE (transpose().isEnabled());
    EXPECT_EQ (transpose().box.getText(), "+2");
    EXPECT_FALSE (transpose().box.isColourSpecified (juce::ComboBox::textColourId));
    EXPECT_EQ (holdsOf (transpose().box), "+2 semitones");

    EXPECT_EQ (writes.count, 0) << "a refresh writes no parameter";
    EXPECT_EQ (choiceOf ("SCALE:MODE"), 1);
    EXPECT_EQ (choiceOf ("SCALE:KEY"), 11);
    EXPECT_EQ (choiceOf ("NOTE:TRANSPOSE"), 34);
}

TEST_F (ScaleItems, TransposeHoldsSpellSemitones)
{
    showView (0);
    factory.refreshForView();

    struct Case { float index; const char* text; const char* holds; };

    for (auto c : { Case { 37.0f, "-1", "-1 semitone" }, Case { 36.0f, "0", "0 semitones" },
                    Case { 35.0f, "+1", "+1 semitone" }, Case { 0.0f, "+36", "+36 semitones" } })
    {
        SCOPED_TRACE (c.text);
        engine.setParameterChildValue ("NOTE:TRANSPOSE", c.index);
        // Switching the rule on with a shift of 0 and off again makes the state differ for each
        // refresh, so the box and its holds are drawn anew. A refresh that finds nothing changed
        // leaves the items alone.
        setChordRule (false, 0, true, 0);
        factory.refreshScaleItems();
        setChordRule (false, 0, false, 0);
        factory.refreshScaleItems();
        EXPECT_EQ (transpose().box.getText(), c.text);
        EXPECT_EQ (holdsOf (transpose().box), c.holds);
    }

    auto& rootKey = *factory.itemAs<Factory::RootKeyToolbarComboBox> (Factory::rootKeyId);
    // The root key box and its holds text follow the parameter itself; no refresh is called before
    // they are read.
    engine.setParameterChildValue ("NOTE:ROOTKEY", 12.0f);
    EXPECT_EQ (rootKey.box.getText(), "None");
    EXPECT_EQ (holdsOf (rootKey.box), "root key None");
}

TEST_F (ScaleItems, OnlyTheMelodicViewMovesTheStamp)
{
    showView (1);
    factory.refreshForView();
    factory.refreshScaleItems();
    EXPECT_FALSE (scale().isEnabled());

    // A rule seen from the rhythm view is drawn when the chord view shows next only if the stamp moved.
    const auto boundBefore = scale().boundParameter();
    showView (2);
    factory.refreshForView();
    EXPECT_EQ (scale().boundParameter(), "CHORD:SCALE");
    EXPECT_NE (boundBefore, scale().boundParameter());

    // The strict rule does not touch the chord view's own scale.
    setChordRule (true, 1, false, 0);
    factory.refreshScaleItems();
    EXPECT_TRUE (scale().isEnabled());
    EXPECT_NE (scale().box.getText(), "Custom");

    // Back to rhythm: same stamp, so refreshScaleItems leaves the items as refreshForView set them.
    showView (1);
    factory.refreshForView();
    // A text that no scale has serves as the marker. It is set without a notification so that
    // nothing is written to the parameter, and any redraw would replace it.
    scale().box.setText ("marker", juce::dontSendNotification);
    factory.refreshScaleItems();
    EXPECT_EQ (scale().box.getText(), "marker") << "rhythm and chord view share a stamp";

    // Into the melodic view the rule shows in the same tick.
    showView (0);
    factory.refreshForView();
    // Entering the melodic view changes the stamp, so this refresh draws the rule that was set
    // while another view was on show.
    factory.refreshScaleItems();
    EXPECT_EQ (scale().box.getText(), "Custom");
    EXPECT_FALSE (scale().isEnabled());
    selkor::test::saveSnapshot (toolbar, "melodic strict rule");
}

TEST_F (ScaleItems, ItemWidthsComeFromTheirWidestTexts)
{
    constexpr int depth = 44;
    const juce::Font rowFont (16.0f), sliderFont (15.4f);
    // Measures each text and rounds the widest one up to whole pixels, since a fraction cut off
    // would clip the last letter.
    auto widest = [] (const juce::Font& font, const juce::StringArray& texts)
    {
        float width = 0.0f;

        for (const auto& text : texts)
            width = juce::jmax (width, font.getStringWidthFloat (text));

        return (int) std::ceil (width);
    };

    auto& swing = *factory.itemAs<Factory::SwingToolbarSlider> (Factory::swingId);
    auto& steps = stepsSlider();

    struct Case { juce::ToolbarItemComponent* item; int preferred, minimum, maximum; };
    // The key box uses a margin of 3 on each side where the other boxes use 4. If the widest key
    // name were 18 wide, the minimum would be 14 + 6 + 18 = 38 and the preferred width would stay
    // at its floor of 40.
    const auto keyMinimum = 14 + 2 * 3 + widest (rowFont, { "B", "A#", "A", "G#", "G", "F#", "F", "E", "D#", "D", "C#", "C" });
    const auto transposeMinimum = 14 + 2 * 4 + widest (rowFont, Gui::parameterChoiceNames (engine, "NOTE:TRANSPOSE"));
    const auto slotMinimum = 14 + 2 * 4 + widest (rowFont, { "A01", "H16", "B08", "D10" });
    // The character 0x2009 is a thin space between number and percent sign; it counts towards the
    // width just as a letter does.
    const auto swingMinimum = 12 + 2 * 4 + widest (sliderFont, { "75.0" + juce::String::charToString ((juce::juce_wchar) 0x2009) + "%" });
    const auto stepsMinimum = 12 + 2 * 4 + widest (sliderFont, { "128" });

    // Except for the scale box with its fixed widths, the preferred width is a floor or the
    // minimum, whichever is larger. The maximum then adds 0, 10 or 20.
    for (auto c : { Case { &scale(), 170, 70, 170 },
                    Case { &key(), juce::jmax (40, keyMinimum), keyMinimum, juce::jmax (40, keyMinimum) },
                    Case { &transpose(), juce::jmax (50, transposeMinimum), transposeMinimum, juce::jmax (50, transposeMinimum) + 10 },
                    Case { factory.item (Factory::patternSlotId), juce::jmax (50, slotMinimum), slotMinimum, juce::jmax (50, slotMinimum) + 10 },
                    Case { &swing, juce::jmax (70, swingMinimum), swingMinimum, juce::jmax (70, swingMinimum) },
                    Case { &steps, juce::jmax (50, stepsMinimum), stepsMinimum, juce::jmax (50, stepsMinimum) + 20 } })
    {
        SCOPED_TRACE (c.item->getItemId());
        // Without its label the item reports its own widths.
        const auto label = c.item->getButtonText();
        // An empty label takes its width out of the result; otherwise a wide label could hide a
        // wrong width of the item's own.
        c.item->setButtonText ({});
        int preferred = 0, minimum = 0, maximum = 0;
        ASSERT_TRUE (c.item->getToolbarItemSizes (depth, false, preferred, minimum, maximum));
        EXPECT_EQ (preferred, c.preferred);
        // One pixel of difference is allowed for rounding the text width.
        EXPECT_LE (std::abs (minimum - c.minimum), 1);
        EXPECT_EQ (maximum, c.maximum);
        EXPECT_FALSE (c.item->getToolbarItemSizes (depth, true, preferred, minimum, maximum));

        // With it, no width is below the label's.
        c.item->setButtonText (label);
        ASSERT_TRUE (c.item->getToolbarItemSizes (depth, false, preferred, minimum, maximum));
        EXPECT_GE (preferred, selkor::toolbar::measureLabelWidth (label, depth));
        EXPECT_GE (maximum, preferred);
    }
}
