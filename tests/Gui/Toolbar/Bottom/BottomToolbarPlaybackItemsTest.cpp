/*
 * Drives the speed, swing and pattern slot controls of the bottom toolbar and checks what they
 * show, what they store in the engine and which undo steps they leave. The usual path is to change
 * the engine or the shown view, call factory.refreshForView() or factory.refreshVariantBox() so
 * the control reads that state, then act on the control and read the engine back. Menu tests also
 * need a MenuCapture in place before the menu opens, and a run of the message loop after a pick.
 * Undo checks rely on the history being empty beforehand.
 */
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"

#include "BottomToolbarFixture.h"
#include "Engine/Core/Labels.h"
#include "Engine/Undo/TransactionName.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;
using Factory = Gui::BottomToolbarItemFactory;

namespace
{
    // A missing property also reads as an empty string, so a check against "" cannot tell "not
    // set" from "set to nothing".
    juce::String holdsOf (juce::Component& component) { return component.getProperties()["selkorHolds"].toString(); }

    // The slider's own text uses U+2009 before the percent sign, whereas the selkorHolds text has
    // no space there: 66.7 is "66.7", thin space, "%" in one and "66.7%" in the other.
    const juce::String thinSpacePercent = juce::String::charToString ((juce::juce_wchar) 0x2009) + "%";

    struct PlaybackItems : selkor::test::BottomToolbarFixture
    {
        // Drops whatever the set-up recorded, so undoActions() lists only steps the test itself
        // caused.
        PlaybackItems() { engine.undoManager.clearUndoHistory(); }

        Factory::SpeedToolbarComboBox& speed() { return *factory.itemAs<Factory::SpeedToolbarComboBox> (Factory::speedId); }
        Factory::SwingToolbarSlider& swing() { return *factory.itemAs<Factory::SwingToolbarSlider> (Factory::swingId); }
        Factory::VariantToolbarComboBox& slots() { return *factory.itemAs<Factory::VariantToolbarComboBox> (Factory::patternSlotId); }

        // Reduces each undo description to its action id. JUCE lists the step that would be undone
        // first at index 0, so the newest action leads.
        juce::StringArray undoActions()
        {
            juce::StringArray actions;

            for (const auto& step : engine.undoManager.getUndoDescriptions())
                actions.add (parseTransactionName (step).actionId);

            return actions;
        }

        juce::StringArray rowTexts (juce::ComboBox& box)
        {
            juce::StringArray texts;

            for (int row = 0; row < box.getNumItems(); ++row)
                texts.add (box.getItemText (row));

            return texts;
        }

        // A ValueTree is a handle to shared data, so writing through the returned copy changes the
        // engine's state. Without a variants child the handle is invalid.
        juce::ValueTree variants() { return engine.parameters.state.getChildWithName (ids::variants); }

        /** A slot that holds something: its node with one child. */
        void storeSlot (const juce::String& label)
        {
            // Both calls pass no undo manager, which keeps this preparation out of the history the
            // tests inspect.
            auto node = variants().getOrCreateChildWithName (selkor::variantKeyForName (label), nullptr);
            node.appendChild (juce::ValueTree ("PATTERN"), nullptr);
        }

        int enabledSlots()
        {
            int enabled = 0;

            // Item ids run from 1 to 128, for 8 banks of 16 patterns. An id with no item counts as
            // not enabled.
            for (int id = 1; id <= 128; ++id)
                enabled += slots().box.isItemEnabled (id) ? 1 : 0;

            return enabled;
        }
    };
}

TEST (SpeedChoice, DescribesOneStepInNoteValues)
{
    struct Case { const char* text; const char* description; };

    // Powers of two below the line get a word, and another denominator such as 3 keeps its digits.
    // A numerator above one is described only over 1, so 3/4 comes back unchanged, as do zero,
    // negative and unreadable parts.
    for (auto c : { Case { "8/1", "8/1: one step per 8 whole notes" }, Case { "1/16", "1/16: one step per sixteenth note" },
                    Case { "1/1", "1/1: one step per whole note" }, Case { "1/64", "1/64: one step per sixty-fourth note" },
                    Case { "1/3", "1/3: one step per 1/3 note" }, Case { "3/4", "3/4" }, Case { "x", "x" },
                    Case { "0/4", "0/4" }, Case { "1/0", "1/0" }, Case { "-1/4", "-1/4" }, Case { "", "" } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Gui::describeSpeedChoice (c.text), c.description);
    }
}

TEST_F (PlaybackItems, SpeedFollowsTheShownSequencer)
{
    EXPECT_EQ (speed().box.getTooltip(), "Speed\nSelect the playback speed.");
    EXPECT_EQ (speed().box.getTitle(), "Speed");
    // View 0 shows the melodic sequencer, 1 the rhythm and 2 the chords. The box already starts on
    // the melodic binding, so this first refresh leaves its general tooltip alone; a later return
    // to view 0 gives "Melodic Speed".
    showView (0);
    factory.refreshForView();
    EXPECT_EQ (speed().box.getTooltip(), "Speed\nSelect the playback speed.") << "the melodic binding it starts with";
    EXPECT_EQ (rowTexts (speed().box), juce::StringArray ({ "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64" }));
    EXPECT_EQ (holdsOf (speed().box), "1/16: one step per sixteenth note");

    showView (2);
    factory.refreshForView();
    EXPECT_EQ (rowTexts (speed().box),
               juce::StringArray ({ "8/1", "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64" }));
    EXPECT_EQ (speed().box.getText(), "1/1");
    EXPECT_EQ (speed().box.getTitle(), "Chord speed");

    selkor::test::MenuCapture capture;
    selkor::test::mouse::click (speed().box, { 5.0f, 5.0f });
    ASSERT_EQ (capture.count(), 1);
    ASSERT_TRUE (capture.pick ("8/1"));
    selkor::test::runMessageLoopUntilIdle();
    // Choices are stored as indices into each sequencer's own list: 8/1 is entry 0 of the chord
    // list, and the melodic value stays at 4, which is 1/16 in its shorter list.
    EXPECT_EQ (choiceOf ("CHORD:SPEED"), 0);
    EXPECT_EQ (choiceOf ("SPEED"), 4);
    EXPECT_EQ (holdsOf (speed().box), "8/1: one step per 8 whole notes");

    showView (1);
    factory.refreshForView();
    EXPECT_EQ (speed().box.getTooltip(), "Rhythm Speed");
    showView (0);
    factory.refreshForView();
    EXPECT_EQ (speed().box.getTooltip(), "Melodic Speed");
    EXPECT_EQ (speed().box.getTitle(), "Melodic speed");
}

TEST_F (PlaybackItems, SwingShowsItsAmountWithAThinSpaceAndItsGrid)
{
    showView (0);
    factory.refreshForView();
    auto& slider = swing().slider;

    struct Case { double value; const char* shown; const char* holds; };

    // The shown text keeps one decimal, while the holds text drops a trailing ".0", so 50.0 reads
    // "50%".
    for (auto c : { Case { 66.7, "66.7", "66.7%\ngrid 1/16" }, Case { 50.0, "50.0", "50%\ngrid 1/16" },
                    Case { 25.0, "25.0", "25%\ngrid 1/16" } })
    {
        SCOPED_TRACE (c.value);
        slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.shown + thinSpacePercent);
        EXPECT_EQ (holdsOf (slider), c.holds);
    }

    // The loop's last case left the slider at 25. The raw parameter is a float in percent rather
    // than a 0 to 1 fraction, hence the small tolerance.
    EXPECT_NEAR (*engine.parameters.getRawParameterValue ("SWING"), 25.0f, 0.01f);
    EXPECT_EQ (slider.getProperties()["selkorContextRoute"], juce::var (0));
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 50.0);

    // A double-click takes it back to straight.
    selkor::test::mouse::doubleClick (slider, { 5.0f, 5.0f });
    EXPECT_DOUBLE_EQ (slider.getValue(), 50.0);
    selkor::test::saveSnapshot (toolbar, "melodic swing");

    showView (2);
    factory.refreshForView();
    // Chords have no swing, so the toolbar item and the slider inside it must both be disabled.
    EXPECT_FALSE (swing().isEnabled());
    EXPECT_FALSE (slider.isEnabled());
    EXPECT_EQ (holdsOf (slider), "no chord swing");
}

TEST_F (PlaybackItems, TheRhythmGridMenuWritesOneNamedStep)
{
    showView (1);
    factory.refreshForView();
    ASSERT_TRUE (swing().isRhythm());
    EXPECT_EQ (swing().slider.getTitle(), "Rhythm swing");
    EXPECT_TRUE (swing().slider.getTooltip().startsWith ("Rhythm swing\n50% straight"));

    selkor::test::MenuCapture capture;
    selkor::test::mouse::rightClick (swing().slider, { 5.0f, 5.0f });
    ASSERT_EQ (capture.count(), 1);
    EXPECT_NE (capture.last().row ("1/16 - swings the off-beat 16ths (Elektron, OXI, MPC)"), nullptr);
    EXPECT_TRUE (capture.last().rowWithId (1)->ticked);
    capture.dismiss();
    // Lets a late answer from the dismissed menu arrive before the history is checked.
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_TRUE (undoActions().isEmpty()) << "dismissing writes nothing";
    EXPECT_EQ (choiceOf ("RHYTHM:SWING:GRID"), 1);

    swing().showSwingGridMenu();
    // The count covers every menu since the capture was made, so the dismissed one is number 1 and
    // this one number 2.
    ASSERT_EQ (capture.count(), 2);
    ASSERT_TRUE (capture.pick ("1/8 - shuffle, swings only the \"&\" of each beat"));
    selkor::test::runMessageLoopUntilIdle();

    EXPECT_EQ (choiceOf ("RHYTHM:SWING:GRID"), 0);
    // The melodic grid has its own parameter and must not move with the rhythm grid.
    EXPECT_EQ (choiceOf ("SWING:GRID"), 1);
    // Comparing the whole list also fails if one pick is split into several undo steps. The
    // assertion guards the [0] below.
    ASSERT_EQ (undoActions(), juce::StringArray ("rhythm-swing-grid"));
    const auto name = parseTransactionName (engine.undoManager.getUndoDescriptions()[0]);
    EXPECT_EQ (joinTransactionLabel (name.label, name.labelArgs), "1/8");
    EXPECT_EQ (holdsOf (swing().slider), "50%\ngrid 1/8");
}

TEST_F (PlaybackItems, PatternSlotsShowWhatIsStoredAndQueueWhilePlaying)
{
    engine.variants.ensureVariant ("A01", true, false);
    storeSlot ("A01");
    factory.refreshVariantBox();

    EXPECT_EQ (slots().box.getSelectedId(), 1);
    EXPECT_EQ (enabledSlots(), 1);
    EXPECT_TRUE (slots().box.isItemEnabled (1));
    EXPECT_EQ (holdsOf (slots().box), "bank A, pattern 1");

    auto* root = slots().box.getRootMenu();
    ASSERT_NE (root, nullptr);
    // The root menu holds one entry per bank, and the 16 slots of each lie a level below.
    EXPECT_EQ (root->getNumItems(), 8);

    // Stopped: a stored slot is switched to at once.
    storeSlot ("B03");
    factory.refreshVariantBox();
    EXPECT_EQ (enabledSlots(), 2);
    // A slot's id is its index plus one: B03 is 1 * 16 + 2 = 18, so id 19.
    slots().box.setSelectedId (selkor::parsePatternSlotName ("B03") + 1, juce::sendNotificationSync);
    EXPECT_EQ (variants()[ids::current].toString(), "B03");
    EXPECT_TRUE (undoActions().contains ("variant-switch"));
    factory.refreshVariantBox();
    EXPECT_EQ (holdsOf (slots().box), "bank B, pattern 3");

    // Playing: queued, and the current slot stays selected.
    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (true);
    engine.undoManager.clearUndoHistory();
    slots().box.setSelectedId (1, juce::sendNotificationSync);
    // While playing, a choice only fills the future property, and current stays until the engine
    // moves on.
    EXPECT_EQ (variants()[ids::current].toString(), "B03");
    EXPECT_EQ (variants()[ids::future].toString(), "A01");
    factory.refreshVariantBox();
    // The choice had put the box on id 1, and the refresh takes it back to the slot that is still
    // current.
    EXPECT_EQ (slots().box.getSelectedId(), selkor::parsePatternSlotName ("B03") + 1);
    EXPECT_EQ (holdsOf (slots().box), "bank B, pattern 3\nqueued: A01");
    selkor::test::saveSnapshot (toolbar, "queued slot");

    // The current slot again asks for nothing.
    variants().removeProperty (ids::future, nullptr);
    // The box already stands on B03, and JUCE sends no change for an id that is already selected.
    // Clearing it silently first makes the next call a real change.
    slots().box.setSelectedId (0, juce::dontSendNotification);
    slots().box.setSelectedId (selkor::parsePatternSlotName ("B03") + 1, juce::sendNotificationSync);
    EXPECT_TRUE (variants()[ids::future].toString().isEmpty());
    EXPECT_TRUE (undoActions().isEmpty());

    // While the engine applies state, a change is no choice.
    ++engine.quietDepth();
    // Id 1 differs from the current slot and the engine still counts as playing, so without the
    // raised quiet depth this would queue A01.
    slots().box.setSelectedId (1, juce::sendNotificationSync);
    --engine.quietDepth();
    EXPECT_TRUE (variants()[ids::future].toString().isEmpty());
    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (false);

    // The last slot.
    variants().setProperty (ids::current, "H16", nullptr);
    factory.refreshVariantBox();
    // H16 is 7 * 16 + 15 = 127, so id 128, the top of the range.
    EXPECT_EQ (slots().box.getSelectedId(), 128);
    EXPECT_EQ (slots().box.getText(), "H16");
    EXPECT_EQ (holdsOf (slots().box), "bank H, pattern 16");
}

TEST_F (PlaybackItems, WithoutVariantsEverySlotIsGreyAndNothingIsSelected)
{
    // From here variants() returns an invalid tree, and the refresh has to cope with that.
    engine.parameters.state.removeChild (variants(), nullptr);
    factory.refreshVariantBox();

    EXPECT_EQ (enabledSlots(), 0);
    EXPECT_EQ (slots().box.getSelectedId(), 0);
    EXPECT_EQ (slots().box.getText(), "") << "the box paints its text for no selection, No Pattern";
    EXPECT_EQ (slots().box.getTextWhenNothingSelected(), "No Pattern");
    EXPECT_EQ (holdsOf (slots().box), "");
}

TEST_F (PlaybackItems, ARowThatLooksEnabledActsAndAnEmptySlotsRowIsGreyed)
{
    engine.variants.ensureVariant ("A01", true, false);
    storeSlot ("A01");
    factory.refreshVariantBox();
    // Leaves the pick further down as the only possible source of a "variant-switch" step.
    engine.undoManager.clearUndoHistory();

    // Filled after the box last looked: the menu reads the slots again as it opens.
    storeSlot ("A03");
    selkor::test::MenuCapture capture;
    slots().box.popup (selkor::menu::Trigger::anchored);
    ASSERT_EQ (capture.count(), 1);
    const auto& shown = capture.last();
    ASSERT_NE (shown.row ("Bank A > A02"), nullptr);
    EXPECT_FALSE (shown.row ("Bank A > A02")->enabled) << "an empty slot is greyed and cannot be picked";
    EXPECT_TRUE (shown.row ("Bank A > A03")->enabled);
    // A refused pick leaves the menu open, so the next pick can still use it.
    EXPECT_FALSE (capture.pick ("Bank A > A02"));

    // The choice acts when the menu answers, before anything can refresh the box again.
    ASSERT_TRUE (capture.pick ("Bank A > A03"));
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (variants()[ids::current].toString(), "A03");
    EXPECT_TRUE (undoActions().contains ("variant-switch"));
    factory.refreshVariantBox();
    EXPECT_EQ (slots().box.getText(), "A03");
}
