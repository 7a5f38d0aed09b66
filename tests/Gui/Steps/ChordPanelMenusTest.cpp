/*
 * Drives the chord panel's context menus with right-clicks on the block row. A capture object
 * records the menus, a row is picked by its path text, and the message loop then runs so that the
 * command takes effect. The results are read back from the step nodes, the undo transaction's
 * name, the edit revision and the engine's settings. The usual order is: build a pattern from a
 * layout string, click a step, pick, run the loop, check. In a layout string a letter starts a
 * chord, a dot holds it and a dash is a rest.
 */
#include "Engine/Undo/TransactionName.h"
#include "Gui/Steps/ChordPanel.h"
#include "SelkorEngine.h"
#include "Support/ChordPanelFixture.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

namespace
{
    namespace mouse = selkor::test::mouse;
    namespace ids = selkor::ids;
    using Gui::ChordPanel;

    class ChordPanelMenus : public selkor::test::ChordPanelFixture
    {
    protected:
        /** Right-clicks the block row at the step and picks the row; false when it could not. */
        bool pickAt (int step, const juce::String& path)
        {
            mouse::rightClick (chords(), stepPoint (step));
            if (capture.count() == 0 || ! capture.pick (path))
                return false;
            // The pick is answered through the message loop, so a caller may look at the state
            // only after the loop has gone idle.
            return selkor::test::runMessageLoopUntilIdle();
        }

        TransactionName openTransaction() const
        {
            // Splits the undo manager's current transaction name into an action id and a label, so
            // a test can check which command ran and with what value.
            return parseTransactionName (engine.undoManager.getCurrentTransactionName());
        }

        // The fallback of -99 is none of the values expected here, so a missing property fails a
        // comparison instead of passing as 0.
        int onsetValue (const juce::Identifier& id, int fallback = -99) { return (int) stepNode (0).getProperty (id, fallback); }

        selkor::test::MenuCapture capture;
    };

    //==============================================================================
    TEST_F (ChordPanelMenus, TheBlockMenuListsTypesKeysInversionsAndCouplings)
    {
        makeChords ("C...----");
        // The slide sits on step 3, the block's last step, while the click lands on step 1. The
        // tick on "Slide Into Next" below therefore shows that the menu looks at the whole block,
        // not at the clicked step.
        stepNode (3).setProperty (ids::slide, 1, nullptr);
        mouse::rightClick (chords(), stepPoint (1));
        ASSERT_EQ (capture.count(), 1);
        auto& shown = capture.last();
        EXPECT_EQ (shown.trigger, selkor::menu::Trigger::contextClick);

        const auto* maj = shown.row ("Chord > maj");
        ASSERT_NE (maj, nullptr);
        EXPECT_TRUE (maj->ticked);
        EXPECT_EQ (maj->id, 300);
        ASSERT_NE (shown.row ("Chord > quartal4"), nullptr);
        EXPECT_EQ (shown.row ("Chord > quartal4")->id, 329);
        // The row ids fit a base plus the value: F# is semitone 6 and gives 106, the second
        // inversion gives 202, and the Auto coupling, stored as 6, gives 506.
        EXPECT_EQ (shown.row ("Key > F#")->id, 106);
        EXPECT_TRUE (shown.row ("Key > C")->ticked);
        EXPECT_TRUE (shown.row ("Inversion")->enabled);
        EXPECT_TRUE (shown.row ("Inversion > Root Position")->ticked);
        EXPECT_EQ (shown.row ("Inversion > 2nd Inversion")->id, 202);
        // A triad has two tones above its root, hence two inversions; a third would need a fourth
        // chord tone.
        EXPECT_EQ (shown.row ("Inversion > 3rd Inversion"), nullptr);
        EXPECT_EQ (shown.row ("Melody Coupling > Auto (Progression Scale)")->id, 506);
        EXPECT_TRUE (shown.row ("Melody Coupling > Follow Scale Source")->ticked);
        EXPECT_TRUE (shown.row ("Slide Into Next")->ticked);
        EXPECT_FALSE (shown.row ("Accent")->ticked);
        for (const auto* text : { "Octave Up", "Octave Down", "Mutate", "Lock Chord", "Clear Block", "Clear All",
                                  "Re-generate", "Re-generate, New Seed" })
            EXPECT_NE (shown.row (text), nullptr) << text;
        const std::pair<const char*, const char*> icons[] { { "Mutate", "mutate" }, { "Clear Block", "clear" },
                                                            { "Octave Up", "transpose" }, { "Re-generate", "dice" },
                                                            { "Key", "aspect" }, { "Inversion", "transpose" } };
        // The icon is checked by name in two hops, from the menu item to its mark and from the
        // mark's id to the icon entry. Each hop is asserted first because the next one
        // dereferences it.
        for (const auto& [text, icon] : icons)
        {
            const auto* mark = selkor::menu::markOf (*shown.row (text)->item);
            ASSERT_NE (mark, nullptr) << text;
            ASSERT_NE (selkor::menu::iconEntry (mark->iconId), nullptr) << text;
            EXPECT_STREQ (selkor::menu::iconEntry (mark->iconId)->name, icon) << text;
        }
        capture.dismiss();

        // Outside a block: the pattern menu.
        mouse::rightClick (chords(), stepPoint (6));
        ASSERT_EQ (capture.count(), 2);
        // Comparing the complete list also proves that no block command slips into the menu of a
        // rest.
        EXPECT_EQ (capture.last().choicePaths(), juce::StringArray ({ "Clear All", "Re-generate", "Re-generate, New Seed" }));
        shoot ("TheBlockMenuListsTypesKeysInversionsAndCouplings");
    }

    TEST_F (ChordPanelMenus, ASingleNoteChordHasNoInversionsToOffer)
    {
        makeChords ("C...");
        auto onset = stepNode (0);
        // An empty interval list leaves the root alone, so there is nothing to invert. The row
        // stays in the menu but is disabled.
        setChordIntervals (onset, {}, nullptr);
        mouse::rightClick (chords(), stepPoint (0));
        ASSERT_EQ (capture.count(), 1);
        ASSERT_NE (capture.last().row ("Inversion"), nullptr);
        EXPECT_FALSE (capture.last().row ("Inversion")->enabled);
        shoot ("ASingleNoteChordHasNoInversionsToOffer");
    }

    TEST_F (ChordPanelMenus, EachCommandIsOneNamedStepOnTheBlock)
    {
        struct Case { const char* path; const char* actionId; const char* label; };
        // The order matters: all commands work on the same block and their results pile up, and
        // Clear Block comes last because it removes the onset the others need. The inversion
        // survives the later min7, which has three tones above the root.
        const Case cases[] {
            { "Accent", "chord-block-accent", "on" },
            { "Lock Chord", "chord-block-lock", "on" },
            { "Octave Up", "chord-block-octave", "up" },
            { "Key > D#", "chord-block-key", "D#" },
            { "Inversion > 1st Inversion", "chord-block-inversion", "1" },
            { "Chord > min7", "chord-block-shape", "min7" },
            { "Melody Coupling > Loose (Chord + Scale)", "chord-block-couple", "2" },
            { "Clear Block", "chord-block-clear", "" },
        };

        makeChords ("C...----");
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.path);
            // With the block selected before every command, the -1 after Clear Block shows that
            // the command dropped the selection.
            chords().selectBlockAtStep (0);
            ASSERT_TRUE (pickAt (0, c.path));
            EXPECT_EQ (openTransaction().actionId, c.actionId);
            EXPECT_EQ (openTransaction().label, c.label);
        }

        // What the commands before Clear Block wrote, read back through undo.
        EXPECT_EQ (layoutNow(), "--------");
        EXPECT_EQ (chords().selectedBlock(), -1);
        // A single undo brings back just what Clear Block removed, since each command opened its
        // own transaction. The seven earlier results must all still be there.
        engine.undoManager.undo();
        EXPECT_EQ (onsetValue (ids::accent), 1);
        EXPECT_EQ (onsetValue (ids::lock), 1);
        EXPECT_EQ (onsetValue (ids::octave), 3);
        EXPECT_EQ (onsetValue (ids::key), 3);
        EXPECT_EQ (onsetValue (ids::inversion), 1);
        // Semitones above the root, which is not listed itself: minor third, fifth, minor seventh.
        EXPECT_EQ (stepNode (0)[ids::intervals].toString(), "3,7,10");
        EXPECT_EQ (onsetValue (ids::couple), 2);
        shoot ("EachCommandIsOneNamedStepOnTheBlock");
    }

    TEST_F (ChordPanelMenus, ShapeOctaveSlideAndCouplingEdges)
    {
        makeChords ("C...----");

        // "5" has one tone above the root: an inversion of 2 goes.
        stepNode (0).setProperty (ids::inversion, 2, nullptr);
        ASSERT_TRUE (pickAt (0, "Chord > 5"));
        EXPECT_EQ (stepNode (0)[ids::intervals].toString(), "7");
        // Root position is stored as a missing property, not as 0.
        EXPECT_FALSE (stepNode (0).hasProperty (ids::inversion));

        // The octave runs from -2 to 7. A step beyond either end leaves the value as it is, while
        // 6 up gives 7 and 0 down gives -1.
        const struct { int octave; const char* path; int expected; } octaves[] {
            { 7, "Octave Up", 7 }, { -2, "Octave Down", -2 }, { 6, "Octave Up", 7 }, { 0, "Octave Down", -1 } };
        for (const auto& c : octaves)
        {
            stepNode (0).setProperty (ids::octave, c.octave, nullptr);
            ASSERT_TRUE (pickAt (0, c.path));
            EXPECT_EQ (onsetValue (ids::octave), c.expected) << c.octave << " " << c.path;
        }

        // The slide lives on the block's last step.
        ASSERT_TRUE (pickAt (1, "Slide Into Next"));
        EXPECT_EQ ((int) stepNode (3).getProperty (ids::slide, 0), 1);
        EXPECT_FALSE (stepNode (0).hasProperty (ids::slide));
        EXPECT_EQ (openTransaction().label, "on");
        ASSERT_TRUE (pickAt (1, "Slide Into Next"));
        // Switching the slide off removes the property, so an unset step and a switched-off one
        // look the same.
        EXPECT_FALSE (stepNode (3).hasProperty (ids::slide));
        EXPECT_EQ (openTransaction().label, "off");

        auto& settings = *engine.getApplicationProperties().getUserSettings();
        // The coupling is written to three places: the block, the engine's own value and the user
        // settings. Following the scale source removes it from the block and puts the other two
        // back to 0; the fallback of -1 tells a stored 0 from a missing setting.
        ASSERT_TRUE (pickAt (0, "Melody Coupling > Auto (Progression Scale)"));
        EXPECT_EQ (onsetValue (ids::couple), 6);
        EXPECT_EQ (engine.chordCouple(), 6);
        EXPECT_EQ (settings.getIntValue ("generator/chordCouple", -1), 6);
        ASSERT_TRUE (pickAt (0, "Melody Coupling > Follow Scale Source"));
        EXPECT_FALSE (stepNode (0).hasProperty (ids::couple));
        EXPECT_EQ (openTransaction().label, "follow");
        EXPECT_EQ (engine.chordCouple(), 0);
        EXPECT_EQ (settings.getIntValue ("generator/chordCouple", -1), 0);
        shoot ("ShapeOctaveSlideAndCouplingEdges");
    }

    TEST_F (ChordPanelMenus, ABlockThatVanishedWhileItsMenuWasOpenIsLeftAlone)
    {
        makeChords ("C...G...");
        mouse::rightClick (chords(), stepPoint (5));
        ASSERT_EQ (capture.count(), 1);

        // Another edit turns the onset into a rest before the pick.
        auto onset = stepNode (4);
        resetChordStep (onset, nullptr);
        // Taken after the outside edit, so that any later change of the revision could come only
        // from the pick.
        const auto revision = editRevision();
        ASSERT_TRUE (capture.pick ("Accent"));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_EQ (editRevision(), revision);
        EXPECT_FALSE (stepNode (4).hasProperty (ids::accent));

        // A panel gone while its menu is open ignores the answer.
        mouse::rightClick (chords(), stepPoint (1));
        // The panel is destroyed while its menu still waits for an answer. The pattern belongs to
        // the engine, so its steps can still be read afterwards.
        panel.reset();
        ASSERT_TRUE (capture.pick ("Accent"));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_FALSE (stepNode (0).hasProperty (ids::accent));
    }

    TEST_F (ChordPanelMenus, ClearAllAndRegenerate)
    {
        auto& p = makeChords ("");
        auto revision = editRevision();
        // Command 10 is Clear All, as the action id further down shows. With no steps to clear it
        // must not count as an edit.
        p.applyPatternCommand (10);
        EXPECT_EQ (editRevision(), revision);

        makeChords ("C...G.-.");
        chords().selectBlockAtStep (4);
        chords().applyPatternCommand (10);
        EXPECT_EQ (layoutNow(), "--------");
        EXPECT_EQ (lastActionId(), "chord-clear-all");
        EXPECT_EQ (chords().selectedBlock(), -1);

        // A new seed comes from the thread's own generator.
        selkor::seedThreadRandom (4242);
        const auto expected = SelkorEngine::freshSeed();
        selkor::seedThreadRandom (4242);
        ASSERT_TRUE (pickAt (0, "Re-generate, New Seed"));
        EXPECT_EQ (engine.chordGenSeed(), expected);
        EXPECT_EQ (countChordSteps (engine.parameters.state), 8);

        // Plain re-generation keeps the stored seed.
        ASSERT_TRUE (pickAt (0, "Re-generate"));
        EXPECT_EQ (engine.chordGenSeed(), expected);
        shoot ("regenerated");
    }
}
