/*
 * Checks that choosing, restoring, saving and deleting chord styles keeps the genre row, the style
 * id and flavour on the state root, the chord knobs and the undo history in step. The genre is an
 * index into the style loader's table, where user styles follow the 12 baked rows. Choosing a
 * genre or flavour copies the row's settings to the knobs in one undo step, while restoring leaves
 * the edit revision alone. Tests often write chordGenre straight into the configuration, which
 * places the engine on a row without that copying. They take the revision after the set-up, so
 * that it counts only the call under test.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/EngineStateFixture.h"
#include "Support/LogCapture.h"
#include "Support/StyleTree.h"
#include "Engine/Undo/TransactionName.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;

namespace
{
    // The knobs a row fills from fractions, as whole percents. CHORD:SCALE is left out because it
    // is an index with limits of its own.
    constexpr const char* chordKnobIds[] { "CHORD:GEN:FLOW", "CHORD:GEN:SURPRISE", "CHORD:GEN:RICHNESS",
                                           "CHORD:GEN:SPARSENESS", "CHORD:GEN:SUSPENSION",
                                           "CHORD:GEN:SMOOTHNESS", "CHORD:GEN:NATURAL" };

    /** An engine whose style library holds the shipped Pop chord style (row 2, given a flavour
        "bright" that sets richness 40) and the shipped Jazz style (row 7); the other baked rows
        name no style. */
    class SelkorEngineChordChoice : public selkor::test::EngineStateFixture
    {
    protected:
        // The order matters: the flavour has to be in the file before the library is loaded, and
        // the undo history and the refresh flag are cleared last so that the set-up leaves no
        // trace in them.
        SelkorEngineChordChoice()
        {
            tree.copyShipped ("style.schema.json");
            tree.copyShipped ("chord/pop-chords.style.json");
            tree.copyShipped ("chord/jazz-chords.style.json");

            // This is the copy in the test's own factory folder; the shipped file is not touched.
            const auto file = tree.factory.getChildFile ("chord/pop-chords.style.json");
            auto pop = juce::JSON::parse (file);
            // The dynamic object is shared with the var, so setting the property changes pop
            // itself, which is then written back.
            pop.getDynamicObject()->setProperty ("flavours", juce::JSON::parse (
                R"({"bright": {"name": "Bright", "patch": {"macros.chord.richness": 40}}})"));
            EXPECT_TRUE (file.replaceWithText (juce::JSON::toString (pop)));

            reloadLibrary();
            SelkorEngineTestAccess::configuration (engine).chordGenre = 2;
            engine.undoManager.clearUndoHistory();
            // Cleared so that a raised flag seen later comes from the call under test.
            engine.panelsRefreshPending() = false;
        }

        void reloadLibrary()
        {
            // The old loader is destroyed here, and references obtained from rowSettings go with
            // it.
            engine.styleLoader = std::make_unique<Service::StyleLoader> (tree.factory, tree.user);
            engine.styleLoader->loadStyleLibrary();
        }

        /** Saves the knobs as user styles "mine-<first>" .. "mine-<last>", all based on Pop. */
        void addUserStyles (int first, int last)
        {
            // Saving selects the new style, so the genre is put back to Pop in each round.
            // Otherwise the second style would be based on the first one instead of on Pop.
            for (int i = first; i <= last; ++i)
            {
                SelkorEngineTestAccess::configuration (engine).chordGenre = 2;
                juce::String newId;
                ASSERT_TRUE (engine.saveChordKnobsAsStyle ("mine " + juce::String (i), newId).wasOk());
                ASSERT_EQ (newId, "mine-" + juce::String (i));
            }

            SelkorEngineTestAccess::configuration (engine).chordGenre = 2;
            engine.undoManager.clearUndoHistory();
        }

        float knob (const juce::String& parameterId) const
        {
            // The id must name an existing parameter, because the pointer is used unchecked. The
            // value is in the parameter's own units, such as 40 for a richness of 0.40.
            return engine.parameters.getRawParameterValue (parameterId)->load();
        }

        /** Through the state, which the parameter follows at once; the undo of a later write
            then returns to this value. */
        void setKnobWithoutUndo (const juce::String& parameterId, float value)
        {
            engine.parameterNode (parameterId).setProperty (ids::value, value, nullptr);
            engine.undoManager.clearUndoHistory();
        }

        /** The library's row, changed in place: the values a style file cannot hold. */
        Service::ChordGenreSettings& rowSettings (int row)
        {
            // The row must be in the table, since the lookup result is used without a null check.
            return const_cast<Service::ChordGenreRow*> (engine.styleLoader->chordGenreRow (row))->settings;
        }

        // Compared before and after a call: one more means one undoable edit step, the same number
        // means none.
        std::uint64_t revision() const { return (std::uint64_t) engine.undoManager.editRevision.load(); }

        TransactionName openTransaction() const
        {
            // Splits the current transaction's name into the action id and the label that the
            // tests compare.
            return parseTransactionName (engine.undoManager.getCurrentTransactionName());
        }

        static bool logged (const selkor::test::ScopedLogCapture& log, const juce::String& line)
        {
            // The whole line has to match; part of a line is not enough.
            return log.getLines().contains (line);
        }

        selkor::test::StyleTree tree;
    };
}

TEST_F (SelkorEngineChordChoice, TheGenreIsClampedIntoTheTableAndRemembered)
{
    // 12 baked rows and 28 user styles make 40, so the last valid row is 39.
    addUserStyles (1, 28);
    ASSERT_EQ (engine.styleLoader->getNumChordGenres(), 40);

    // User styles are appended in file-name order; row 0 names no style and keeps the last one.
    const auto lastId = engine.styleLoader->chordGenreInfo (39).styleId;
    // Which of the 28 comes last depends on how their file names sort, so only the prefix is
    // checked.
    ASSERT_TRUE (lastId.startsWith ("mine-"));

    struct Case { int asked, selected; juce::String styleId; };

    // The order of the cases matters. 99 is clamped to 39 and stores that row's style; -5 is then
    // clamped to 0, whose missing style leaves the id from the first case in place.
    for (const auto& c : { Case { 99, 39, lastId }, Case { -5, 0, lastId }, Case { 7, 7, "jazz-chords" } })
    {
        SCOPED_TRACE (c.asked);
        engine.setChordGenre (c.asked);

        EXPECT_EQ (engine.chordGenre(), c.selected);
        EXPECT_EQ (engine.getChordStyleId(), c.styleId);

        // Without a user settings file the check is skipped. The default of -1 is no valid row, so
        // a missing key fails the comparison.
        if (auto* file = engine.settings.getUserSettings())
        {
            EXPECT_EQ (file->getIntValue ("generator/chordGenre", -1), c.selected);
        }
    }
}

TEST_F (SelkorEngineChordChoice, ARowWithoutAStyleKeepsTheStoredStyleButCopiesItsKnobsInOneStep)
{
    root.setProperty (ids::chordStyleId, "kept", nullptr);
    root.setProperty (ids::chordFlavour, "kept-flavour", nullptr);
    root.setProperty (ids::chordSection, "verse", nullptr);

    // 99 is a marker: a knob the copy forgets would still show it, and the undo below has to bring
    // it back.
    for (const auto* id : chordKnobIds)
        setKnobWithoutUndo (id, 99.0f);

    setKnobWithoutUndo ("CHORD:SCALE", 5.0f);

    auto& psy = rowSettings (0);
    // As percents these are 12.5, 87.6 and 13.5. The first goes down to 12 and the last up to 14,
    // both even, while 87.6 simply rounds to 88.
    psy.flow = 0.125;
    psy.surprise = 0.876;
    psy.richness = 0.135;
    psy.scale = 45;
    const auto before = revision();

    engine.setChordGenre (0);

    EXPECT_EQ (root[ids::chordStyleId].toString(), "kept");
    EXPECT_EQ (root[ids::chordFlavour].toString(), "kept-flavour");
    // The section is removed even though the style and flavour are kept.
    EXPECT_FALSE (root.hasProperty (ids::chordSection));
    // Halves go to the even neighbour.
    EXPECT_EQ (knob ("CHORD:GEN:FLOW"), 12.0f);
    EXPECT_EQ (knob ("CHORD:GEN:SURPRISE"), 88.0f);
    EXPECT_EQ (knob ("CHORD:GEN:RICHNESS"), 14.0f);
    // The test leaves this setting as the table has it, so the expected value is computed with the
    // same rounding to even.
    EXPECT_EQ (knob ("CHORD:GEN:SMOOTHNESS"), (float) std::nearbyint (psy.smoothness * 100.0));
    // 45 is above the highest scale index and is clamped to 37.
    EXPECT_EQ (knob ("CHORD:SCALE"), 37.0f);
    // Several knobs, the scale and the removed section together count as one edit.
    EXPECT_EQ (revision(), before + 1);
    EXPECT_EQ (openTransaction().actionId, "chord-genre-preset");
    EXPECT_EQ (openTransaction().label, engine.styleLoader->chordGenreInfo (0).displayName);
    // The exchange reads the flag and lowers it in one go.
    EXPECT_TRUE (engine.panelsRefreshPending().exchange (false));

    // A single undo has to restore the section and the knobs together.
    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_EQ (root[ids::chordSection].toString(), "verse");
    EXPECT_EQ (knob ("CHORD:GEN:FLOW"), 99.0f);
    EXPECT_EQ (knob ("CHORD:SCALE"), 5.0f);

    // The lower limit: -3 is clamped to 0. Choosing the row that is already current still copies
    // its settings.
    rowSettings (0).scale = -3;
    engine.setChordGenre (0);
    EXPECT_EQ (knob ("CHORD:SCALE"), 0.0f);
}

TEST_F (SelkorEngineChordChoice, ARowWithAStyleStoresItAndItsFlavour)
{
    ASSERT_TRUE (engine.styleLoader->checkFlavour ("pop-chords", "bright").wasOk());
    // There is no setChordFlavour call before this; choosing the row is enough to store "bright"
    // and to apply its richness of 40.
    engine.setChordGenre (2);

    EXPECT_EQ (engine.getChordStyleId(), "pop-chords");
    EXPECT_EQ (root[ids::chordFlavour].toString(), "bright");
    EXPECT_EQ (knob ("CHORD:GEN:RICHNESS"), 40.0f);
}

TEST_F (SelkorEngineChordChoice, AFlavourIsRecordedStoredAndItsKnobsCopied)
{
    engine.setChordGenre (2);
    // Choosing the genre made a step of its own, so the history is cleared and the revision taken
    // only afterwards.
    engine.undoManager.clearUndoHistory();
    const auto before = revision();

    engine.setChordFlavour ("bright");

    // The flavour has to arrive in three places: the loader's default for the style, the state
    // root and the knobs.
    EXPECT_EQ (engine.styleLoader->defaultFlavour ("pop-chords"), "bright");
    EXPECT_EQ (root[ids::chordFlavour].toString(), "bright");
    EXPECT_EQ (knob ("CHORD:GEN:RICHNESS"), 40.0f);
    EXPECT_EQ (revision(), before + 1);
    EXPECT_EQ (openTransaction().actionId, "chord-flavour");
    EXPECT_EQ (openTransaction().label, "bright");
}

TEST_F (SelkorEngineChordChoice, ARefusedFlavourIsLoggedAndOpensNothing)
{
    engine.setChordGenre (2);
    engine.undoManager.clearUndoHistory();
    const auto expected = "setChordFlavour: " + engine.styleLoader->checkFlavour ("pop-chords", "sour").getErrorMessage();
    // If "sour" were accepted, the error text would be empty and only the prefix would be left to
    // look for.
    ASSERT_NE (expected, "setChordFlavour: ");
    const auto flavourBefore = root[ids::chordFlavour];
    const auto before = revision();

    const selkor::test::ScopedLogCapture log;
    engine.setChordFlavour ("sour");

    EXPECT_TRUE (logged (log, expected)) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (revision(), before);
    EXPECT_EQ (root[ids::chordFlavour], flavourBefore);

    // A row without a style has no flavour to set.
    SelkorEngineTestAccess::configuration (engine).chordGenre = 0;
    // The root still holds pop-chords, which does have this flavour, but the current row 0 names
    // no style and so nothing is edited.
    engine.setChordFlavour ("bright");
    EXPECT_EQ (revision(), before);
}

TEST_F (SelkorEngineChordChoice, RestoringFollowsTheStoredStyleOrFallsBackWithALogLine)
{
    // Not installed: logged, the current genre plays.
    SelkorEngineTestAccess::configuration (engine).chordGenre = 7;
    root.setProperty (ids::chordStyleId, "x", nullptr);
    {
        // The capture ends with this block, so the later restores are not part of it.
        const selkor::test::ScopedLogCapture log;
        engine.restoreChordGenre();
        EXPECT_TRUE (logged (log, "chord style 'x' is not installed; playing '"
                                      + engine.styleLoader->chordGenreInfo (7).displayName + "'"))
            << log.getLines().joinIntoString ("\n");
        // The missing style does not move the genre; it stays on row 7, the one named in the log
        // line.
        EXPECT_EQ (engine.chordGenre(), 7);
    }

    // Installed: its row becomes the genre and its stored flavour is recorded.
    root.setProperty (ids::chordStyleId, "pop-chords", nullptr);
    root.setProperty (ids::chordFlavour, "bright", nullptr);
    engine.restoreChordGenre();
    // The genre was 7 until now, so 2 can only come from the stored style id.
    EXPECT_EQ (engine.chordGenre(), 2);
    EXPECT_EQ (engine.styleLoader->defaultFlavour ("pop-chords"), "bright");

    // A flavour the style lacks leaves it with none.
    root.setProperty (ids::chordFlavour, "sour", nullptr);
    engine.restoreChordGenre();
    // "bright" was recorded by the restore before, so an empty result shows that the old flavour
    // was dropped and not merely left alone.
    EXPECT_EQ (engine.styleLoader->defaultFlavour ("pop-chords"), "");

    // Nothing stored: the genre's style is stored, outside undo.
    root.removeProperty (ids::chordStyleId, nullptr);
    root.removeProperty (ids::chordFlavour, nullptr);
    SelkorEngineTestAccess::configuration (engine).chordGenre = 7;
    const auto before = revision();
    engine.restoreChordGenre();
    EXPECT_EQ (engine.getChordStyleId(), "jazz-chords");
    // Only the presence of the property is checked, as its text may be empty.
    EXPECT_TRUE (root.hasProperty (ids::chordFlavour));
    EXPECT_EQ (revision(), before);
    EXPECT_FALSE (engine.undoManager.canUndo());
}

TEST_F (SelkorEngineChordChoice, SavingNeedsAStyleAndSelectsTheSavedOne)
{
    juce::String newId;
    SelkorEngineTestAccess::configuration (engine).chordGenre = 0;
    // Row 0 names no style, so there is nothing to base a saved one on.
    const auto refused = engine.saveChordKnobsAsStyle ("Mine", newId);
    EXPECT_EQ (refused.getErrorMessage(), "the built-in table cannot be saved as a style; install the style files first");

    SelkorEngineTestAccess::configuration (engine).chordGenre = 2;
    // 77.4 is no whole percent: it ends as 0.77 in the saved row and as 77 on the knob once that
    // row is selected.
    setKnobWithoutUndo ("CHORD:GEN:FLOW", 77.4f);
    ASSERT_TRUE (engine.saveChordKnobsAsStyle ("My Chords", newId).wasOk());

    EXPECT_EQ (newId, "my-chords");
    EXPECT_EQ (engine.chordGenre(), engine.styleLoader->chordGenreIndex ("my-chords"));
    // The baked rows take 0 to 11, so the first user style gets row 12.
    EXPECT_EQ (engine.chordGenre(), 12);
    EXPECT_EQ (engine.getChordStyleId(), "my-chords");
    EXPECT_EQ (knob ("CHORD:GEN:FLOW"), 77.0f);
    EXPECT_EQ (engine.styleLoader->chordGenreRow (12)->settings.flow, 0.77);
}

TEST_F (SelkorEngineChordChoice, DeletingKeepsTheGenreOnARowThatExists)
{
    EXPECT_EQ (engine.deleteChordStyle ("x").getErrorMessage(), "unknown style 'x'");

    // The current style: its trained genre is selected.
    addUserStyles (1, 1);
    engine.setChordGenre (12);
    ASSERT_TRUE (engine.deleteChordStyle ("mine-1").wasOk());
    // The style was saved from Pop, so deleting it falls back to Pop's row 2.
    EXPECT_EQ (engine.chordGenre(), 2);
    EXPECT_EQ (engine.getChordStyleId(), "pop-chords");
    EXPECT_TRUE (engine.panelsRefreshPending().exchange (false));

    // A row above the current one leaves the genre alone.
    addUserStyles (1, 3);
    // Now mine-1, mine-2 and mine-3 are on rows 12, 13 and 14. Deleting the one on 14 moves
    // nothing at or before 12.
    engine.setChordGenre (12);
    ASSERT_EQ (engine.getChordStyleId(), "mine-1");
    ASSERT_TRUE (engine.deleteChordStyle ("mine-3").wasOk());
    EXPECT_EQ (engine.chordGenre(), 12);

    // A row below the current one: the genre moves down with its style, outside undo.
    addUserStyles (3, 3);
    // With mine-3 added again, mine-2 is on row 13. Deleting mine-1 from row 12 shifts it to 12,
    // and the genre has to follow.
    engine.setChordGenre (13);
    ASSERT_EQ (engine.getChordStyleId(), "mine-2");
    engine.undoManager.clearUndoHistory();
    const auto before = revision();

    ASSERT_TRUE (engine.deleteChordStyle ("mine-1").wasOk());
    EXPECT_EQ (engine.chordGenre(), 12);
    EXPECT_EQ (engine.styleLoader->chordGenreInfo (12).styleId, "mine-2");
    EXPECT_EQ (engine.getChordStyleId(), "mine-2");
    // The shift only corrects an index, since the selected style is still the same, so it makes no
    // undoable edit.
    EXPECT_EQ (revision(), before);

    // The current row was the last: it is past the shortened table, so the deleted style's
    // trained genre is selected.
    engine.setChordGenre (13);
    ASSERT_EQ (engine.getChordStyleId(), "mine-3");
    // Before this call mine-2 is on row 12 and mine-3 on row 13. Afterwards the last row is 12, so
    // genre 13 no longer exists and row 2 is selected.
    ASSERT_TRUE (engine.deleteChordStyle ("mine-2").wasOk());
    EXPECT_EQ (engine.chordGenre(), 2);
    EXPECT_EQ (engine.getChordStyleId(), "pop-chords");
}
