/*
 * Checks how the engine applies a user's choice of style, flavour, section, knobs and source. A
 * pick resolves an alias to its canonical style and flavour, writes both to root, drops the
 * section, moves the knobs the style names and tells the style library the flavour, as one undo
 * step. The tests watch that through four things: the root tree, the raw parameter values, the
 * undo manager's edit revision and the panels refresh flag. The library's flavour lies outside
 * undo, so after an undo a sync call has to bring it back in line with the state.
 */
#include "SelkorEngine.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/EngineStateFixture.h"
#include "Support/LogCapture.h"
#include "Support/StyleTree.h"
#include "Engine/Undo/TransactionName.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;

namespace
{
    /** An engine whose style library is the small fixture set: rhythm "groove" (no knobs) and
        "heavy-groove" (extends it; alias "heavy-dark" carries the flavour "dark"), melodic
        "bassline" (alias "bassline-dark" carries "dark") and "lead". */
    class SelkorEngineStyleChoice : public selkor::test::EngineStateFixture
    {
    protected:
        SelkorEngineStyleChoice()
        {
            juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/StyleChoice").copyDirectoryTo (tree.root);
            tree.copyShipped ("style.schema.json");
            // The library reads nothing without a chord folder; these tests need no chord style.
            tree.factory.getChildFile ("chord").createDirectory();
            reloadLibrary();
            // Whatever the setup recorded is dropped and the refresh flag lowered, so a test that
            // finds either one set knows its own calls did it.
            engine.undoManager.clearUndoHistory();
            engine.panelsRefreshPending() = false;
        }

        // Replaces the loader as a whole, so pointers or references into the old library must not
        // be kept across this call. Files written to the tree take effect in the engine after it.
        void reloadLibrary()
        {
            engine.styleLoader = std::make_unique<Service::StyleLoader> (tree.factory, tree.user);
            engine.styleLoader->loadStyleLibrary();
        }

        // Gives the value in the parameter's own range, such as 62, and not the 0..1 form. The id
        // must exist, as the pointer is used unchecked.
        float knob (const juce::String& parameterId) const
        {
            return engine.parameters.getRawParameterValue (parameterId)->load();
        }

        // Goes through the parameter's normal path, which wants a 0..1 value, hence the
        // conversion. It clears the whole history and not just this write, so call it before the
        // step under test and take the revision after it.
        void setKnobWithoutUndo (const juce::String& parameterId, float value)
        {
            auto* parameter = engine.parameters.getParameter (parameterId);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            engine.undoManager.clearUndoHistory();
        }

        // Tests compare differences of this counter: a difference of 1 stands for one edit, and 0
        // shows that a call opened nothing.
        std::uint64_t revision() const { return (std::uint64_t) engine.undoManager.editRevision.load(); }

        TransactionName openTransaction() const
        {
            return parseTransactionName (engine.undoManager.getCurrentTransactionName());
        }

        // Matches a part of the joined log, so a prefix or suffix added to the line doesn't
        // matter.
        static bool logged (const selkor::test::ScopedLogCapture& log, const juce::String& line)
        {
            return log.getLines().joinIntoString ("\n").contains (line);
        }

        selkor::test::StyleTree tree;
    };

    // One row for each part, so that the same test body runs for rhythm and melodic. The member
    // pointer is called as (engine.*row.pick) (alias), and pickCommand is the prefix that this
    // method puts before its log message.
    struct PartRow
    {
        const char* alias;
        const char* canonical;
        const juce::Identifier& styleId;
        const juce::Identifier& flavour;
        const juce::Identifier& section;
        const char* actionId;
        void (SelkorEngine::* pick) (const juce::String&);
        const char* pickCommand;
        // The first knob ends at 62 after a pick of the alias, the second at 12. The second is the
        // one that the flavour "dark" sets.
        const char* knobId;
        const char* flavouredKnobId;
    };

    const PartRow partRows[] {
        { "heavy-dark", "heavy-groove", ids::rhythmStyleId, ids::rhythmFlavour, ids::rhythmSection, "rhythm-style",
          &SelkorEngine::pickRhythmStyle, "pickRhythmStyle", "RHYTHM:GEN:DENSITY", "RHYTHM:GEN:ACCENT" },
        { "bassline-dark", "bassline", ids::melodicStyleId, ids::melodicFlavour, ids::melodicSection, "melodic-style",
          &SelkorEngine::pickMelodicStyle, "pickMelodicStyle", "MELODIC:GEN:DENSITY", "MELODIC:GEN:MOTION" },
    };
}

TEST_F (SelkorEngineStyleChoice, PickingAFlavouredAliasIsOneUndoStep)
{
    for (const auto& row : partRows)
    {
        SCOPED_TRACE (row.alias);
        // A section is stored beforehand so that the pick has one to drop. Both knobs start at 50,
        // which differs from the values the style gives them.
        root.setProperty (row.section, "verse", nullptr);
        setKnobWithoutUndo (row.knobId, 50.0f);
        setKnobWithoutUndo (row.flavouredKnobId, 50.0f);
        const auto before = root.createCopy();
        // Read after the setup, so that the writes above don't count towards the one expected
        // edit.
        const auto revisionBefore = revision();

        (engine.*row.pick) (row.alias);

        EXPECT_EQ (root[row.styleId].toString(), row.canonical);
        EXPECT_EQ (root[row.flavour].toString(), "dark");
        // The property must be gone altogether; an empty text in its place would fail here.
        EXPECT_FALSE (root.hasProperty (row.section));
        EXPECT_EQ (knob (row.knobId), 62.0f);
        EXPECT_EQ (knob (row.flavouredKnobId), 12.0f);
        EXPECT_EQ (engine.styleLoader->defaultFlavour (row.canonical), "dark");
        EXPECT_EQ (revision(), revisionBefore + 1);
        EXPECT_EQ (openTransaction().actionId, row.actionId);
        EXPECT_EQ (openTransaction().label, row.canonical);
        // Reading with exchange also lowers the flag, so the next row starts with it down.
        EXPECT_TRUE (engine.panelsRefreshPending().exchange (false));

        // A single undo has to bring back the tree properties and the knobs together; were the
        // knobs a step of their own, one of the two groups would still hold the new values.
        ASSERT_TRUE (engine.undoManager.undo());
        EXPECT_EQ (root[row.styleId], before[row.styleId]);
        EXPECT_EQ (root[row.flavour], before[row.flavour]);
        EXPECT_EQ (root[row.section].toString(), "verse");
        EXPECT_EQ (knob (row.knobId), 50.0f);
        EXPECT_EQ (knob (row.flavouredKnobId), 50.0f);
    }
}

TEST_F (SelkorEngineStyleChoice, PickingAnUnknownStyleChangesNothing)
{
    for (const auto& row : partRows)
    {
        SCOPED_TRACE (row.pickCommand);
        // A new capture for each row keeps the rhythm message from being found in the melodic
        // pass.
        const selkor::test::ScopedLogCapture log;
        const auto before = root.createCopy();
        const auto revisionBefore = revision();

        (engine.*row.pick) ("x");

        EXPECT_TRUE (logged (log, juce::String (row.pickCommand) + ": unknown style 'x'"));
        EXPECT_TRUE (root.isEquivalentTo (before));
        EXPECT_EQ (revision(), revisionBefore);
        EXPECT_FALSE (engine.undoManager.canUndo());
        EXPECT_FALSE (engine.panelsRefreshPending().load());
    }
}

// Needs no engine, since styleKnobValue is called as a static function. An empty optional means
// that the value is skipped, which is not the same as a knob of 0.
TEST (SelkorEngineStyleKnobs, NumbersRoundHalvesToEvenAndClampOthersAreSkipped)
{
    struct Case { juce::var value; std::optional<int> knob; };

    // Halves go to the even neighbour, so 62.5 gives 62 but 63.5 gives 64, and 0.5 gives 0.
    // Results are held to 0..100, so -3 becomes 0 and 140 becomes 100. The type decides before the
    // content: the text "40" and the boolean true are skipped although both could be read as
    // numbers.
    for (const auto& c : { Case { 62.5, 62 }, Case { 63.5, 64 }, Case { -3, 0 }, Case { 140, 100 },
                           Case { (juce::int64) 7, 7 }, Case { 0.5, 0 }, Case { 99.6, 100 },
                           Case { "high", std::nullopt }, Case { "40", std::nullopt }, Case { true, std::nullopt },
                           Case { juce::var(), std::nullopt } })
    {
        SCOPED_TRACE (c.value.toString());
        EXPECT_EQ (SelkorEngine::styleKnobValue (c.value), c.knob);
    }
}

TEST_F (SelkorEngineStyleChoice, StyleKnobsReplaceOnlyTheKnobsTheStyleNames)
{
    // The style doesn't name this knob, so its odd value of 33 must outlive the pick.
    setKnobWithoutUndo ("RHYTHM:GEN:LOOSENESS", 33.0f);
    engine.pickRhythmStyle ("heavy-groove");

    EXPECT_EQ (knob ("RHYTHM:GEN:DENSITY"), 62.0f);
    EXPECT_EQ (knob ("RHYTHM:GEN:SYNCOPATION"), 64.0f);
    EXPECT_EQ (knob ("RHYTHM:GEN:SURFACE"), 0.0f);
    EXPECT_EQ (knob ("RHYTHM:GEN:FILL"), 100.0f);
    EXPECT_EQ (knob ("RHYTHM:GEN:LOOSENESS"), 33.0f);

    // A style without rhythm knobs opens nothing, even when asked to.
    root.setProperty (ids::rhythmStyleId, "groove", nullptr);
    // The pick above left an undo step and a raised flag; without this reset the checks below
    // would see those.
    engine.undoManager.clearUndoHistory();
    engine.panelsRefreshPending() = false;
    const auto revisionBefore = revision();
    engine.applyRhythmStyleMacros ("rhythm-knobs");
    EXPECT_EQ (revision(), revisionBefore);
    EXPECT_FALSE (engine.undoManager.canUndo());

    // With an action id the writes are their own step.
    root.setProperty (ids::melodicStyleId, "bassline", nullptr);
    // The style id is stored directly and not picked, so the knob writes are the one thing that
    // can open a step. This helper also empties the history before the call.
    setKnobWithoutUndo ("MELODIC:GEN:RANGE", 10.0f);
    engine.applyMelodicStyleMacros ("melodic-knobs");
    EXPECT_EQ (knob ("MELODIC:GEN:RANGE"), 90.0f);
    EXPECT_EQ (openTransaction().actionId, "melodic-knobs");
    // Applying knobs alone asks for no panel refresh, unlike a pick.
    EXPECT_FALSE (engine.panelsRefreshPending().load());
}

TEST_F (SelkorEngineStyleChoice, SectionSettersShareOneBehaviour)
{
    struct Case { void (SelkorEngine::* set) (const juce::String&); const juce::Identifier& property; const char* actionId; };

    for (const auto& c : { Case { &SelkorEngine::setRhythmSection, ids::rhythmSection, "rhythm-section" },
                           Case { &SelkorEngine::setMelodicSection, ids::melodicSection, "melodic-section" },
                           Case { &SelkorEngine::setChordSection, ids::chordSection, "chord-section" } })
    {
        SCOPED_TRACE (c.actionId);
        // Each setter starts with no stored section, so that an empty text is no change and must
        // open no step.
        root.removeProperty (c.property, nullptr);
        engine.undoManager.clearUndoHistory();
        const auto start = revision();

        (engine.*c.set) ("");
        EXPECT_EQ (revision(), start);
        EXPECT_FALSE (engine.panelsRefreshPending().load());

        (engine.*c.set) ("verse");
        (engine.*c.set) (" verse ");
        // Two calls make one edit: " verse " is trimmed to "verse", which is already stored.
        EXPECT_EQ (revision(), start + 1);
        EXPECT_EQ (root[c.property].toString(), "verse");
        EXPECT_EQ (openTransaction().actionId, c.actionId);
        EXPECT_TRUE (engine.panelsRefreshPending().exchange (false));

        (engine.*c.set) ("   ");
        // Text of spaces trims to nothing and removes the property, which is the second edit.
        EXPECT_EQ (revision(), start + 2);
        EXPECT_FALSE (root.hasProperty (c.property));
        EXPECT_EQ (openTransaction().actionId, c.actionId);
        // The label keeps the text as it was passed in, spaces included, although the stored value
        // is trimmed.
        EXPECT_EQ (openTransaction().label, "   ");
        EXPECT_TRUE (engine.panelsRefreshPending().exchange (false));
    }
}

TEST_F (SelkorEngineStyleChoice, TheStyleInEffectFallsBackToTheDefaultThenTheFirstStyle)
{
    struct Case
    {
        const juce::Identifier& property;
        juce::String (SelkorEngine::* current)() const;
        const char* defaultId;
        const char* folder;
        const char* entry;
        const char* alias;
    };

    // The order tested is: the stored id when the library knows it, then the part's default id
    // when that style is installed, then the first style of the part. The fixtures don't include
    // the default, so the first passes reach the last resort.
    for (const auto& c : { Case { ids::rhythmStyleId, &SelkorEngine::currentRhythmStyleId, "dub-techno", "rhythm",
                                  R"({ "rhythm": "d.pipe" })", "heavy-dark" },
                           Case { ids::melodicStyleId, &SelkorEngine::currentMelodicStyleId, "acid-303", "melodic",
                                  R"({ "bass": "d.pipe" })", "bassline-dark" } })
    {
        SCOPED_TRACE (c.defaultId);
        const auto firstId = juce::String (c.folder) == "rhythm" ? engine.styleLoader->rhythmStyleIds()[0]
                                                                 : engine.styleLoader->melodicStyleIds()[0];

        for (const auto* stored : { "", "nothing" })
        {
            root.setProperty (c.property, stored, nullptr);
            EXPECT_EQ ((engine.*c.current)(), firstId);
        }

        // A known alias is in effect as stored.
        root.setProperty (c.property, c.alias, nullptr);
        // The alias comes back unresolved, so callers of this getter can receive an id that isn't
        // canonical.
        EXPECT_EQ ((engine.*c.current)(), c.alias);

        // Installs a minimal style under the default id, with a pipeline that has no stages; for
        // rhythm this is factory/rhythm/dub-techno.style.json. It has to be on disk before the
        // reload.
        tree.write (juce::String ("factory/") + c.folder + "/" + c.defaultId + ".style.json",
                    juce::String (R"({ "spec": "selkor-style/1", "id": ")") + c.defaultId + R"(", "entry": )" + c.entry
                        + R"(, "rules": { "d.pipe": { "kind": "pipeline", "stages": [] } } })");
        reloadLibrary();
        root.setProperty (c.property, "nothing", nullptr);
        EXPECT_EQ ((engine.*c.current)(), c.defaultId);

        // Without any installed style the stored text stays.
        const selkor::test::StyleTree empty;
        engine.styleLoader = std::make_unique<Service::StyleLoader> (empty.factory, empty.user);
        engine.styleLoader->loadStyleLibrary();
        EXPECT_EQ ((engine.*c.current)(), "nothing");

        // The file is removed and the fixture library loaded again, so the engine no longer works
        // from the empty folders and the next case starts without its default style.
        juce::File (tree.factory.getChildFile (c.folder).getChildFile (juce::String (c.defaultId) + ".style.json"))
            .deleteFile();
        reloadLibrary();
    }
}

TEST_F (SelkorEngineStyleChoice, FlavoursAreCheckedAndTheLibraryFollowsTheState)
{
    engine.pickRhythmStyle ("heavy-groove");
    engine.panelsRefreshPending() = false;

    {
        // The block ends the capture and the copies before the valid flavour is set.
        const selkor::test::ScopedLogCapture log;
        const auto before = root.createCopy();
        const auto revisionBefore = revision();
        engine.setRhythmFlavour ("x");
        EXPECT_TRUE (logged (log, "setRhythmFlavour: style 'heavy-groove' has no flavour 'x'"));
        EXPECT_TRUE (root.isEquivalentTo (before));
        EXPECT_EQ (revision(), revisionBefore);
        EXPECT_FALSE (engine.panelsRefreshPending().load());
    }

    // Setting a flavour also applies its knobs, in the same call: ACCENT moves to 12.
    engine.setRhythmFlavour ("dark");
    EXPECT_EQ (root[ids::rhythmFlavour].toString(), "dark");
    EXPECT_EQ (openTransaction().actionId, "rhythm-flavour");
    EXPECT_EQ (openTransaction().label, "dark");
    EXPECT_EQ (knob ("RHYTHM:GEN:ACCENT"), 12.0f);
    EXPECT_TRUE (engine.panelsRefreshPending().exchange (false));

    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_EQ (root[ids::rhythmFlavour].toString(), "");
    // Undo restored the tree but not the library, which still answers "dark". The sync call copies
    // the flavour from the state to the library, and it does so without asking for a panel
    // refresh.
    EXPECT_EQ (engine.styleLoader->defaultFlavour ("heavy-groove"), "dark");
    engine.syncRhythmStyleFromState();
    EXPECT_EQ (engine.styleLoader->defaultFlavour ("heavy-groove"), "");
    EXPECT_FALSE (engine.panelsRefreshPending().load());

    // A stored alias becomes its canonical id, with the alias's flavour, outside undo.
    for (const auto& row : partRows)
    {
        SCOPED_TRACE (row.alias);
        // Alias and missing flavour are put straight into the state, as if they had been stored
        // that way. The sync must then fill in both properties.
        root.setProperty (row.styleId, row.alias, nullptr);
        root.removeProperty (row.flavour, nullptr);
        engine.undoManager.clearUndoHistory();

        row.styleId == ids::rhythmStyleId ? engine.syncRhythmStyleFromState() : engine.syncMelodicStyleFromState();

        EXPECT_EQ (root[row.styleId].toString(), row.canonical);
        EXPECT_EQ (root[row.flavour].toString(), "dark");
        EXPECT_EQ (engine.styleLoader->defaultFlavour (row.canonical), "dark");
        // The rewrite can't be undone; otherwise an undo would bring the alias back.
        EXPECT_FALSE (engine.undoManager.canUndo());
    }
}

TEST_F (SelkorEngineStyleChoice, SavingAndDeletingUserStyles)
{
    {
        const selkor::test::StyleTree empty;
        engine.styleLoader = std::make_unique<Service::StyleLoader> (empty.factory, empty.user);
        engine.styleLoader->loadStyleLibrary();
        // Without installed styles a stored id still counts as the style in effect, so both ids
        // are removed to leave nothing that could be saved.
        root.removeProperty (ids::rhythmStyleId, nullptr);
        root.removeProperty (ids::melodicStyleId, nullptr);
        juce::String id;
        EXPECT_EQ (engine.saveRhythmUserStyle ("Mine", id).getErrorMessage(),
                   "no rhythm style to save; install the style files first");
        EXPECT_EQ (engine.saveMelodicUserStyle ("Mine", id).getErrorMessage(),
                   "no melodic style to save; install the style files first");
        // Done before the empty tree goes out of scope, so the engine goes back to the fixture
        // folders first.
        reloadLibrary();
    }

    engine.pickRhythmStyle ("heavy-groove");
    // The names serve twice: as keys in the saved document and, in upper case, as the ends of the
    // parameter ids.
    const char* knobNames[] { "density", "syncopation", "surface", "accent", "looseness", "polymeter", "mutation", "fill" };

    // The values run 3, 14, 25 and on up to 80. They all differ, so two knobs swapped in the saved
    // document would be noticed, and they stay within 0..100.
    for (int i = 0; i < 8; ++i)
        setKnobWithoutUndo ("RHYTHM:GEN:" + juce::String (knobNames[i]).toUpperCase(), (float) (11 * i + 3));

    engine.panelsRefreshPending() = false;
    const auto revisionBefore = revision();
    juce::String first;
    ASSERT_TRUE (engine.saveRhythmUserStyle ("First Beat", first).wasOk());
    EXPECT_EQ (first, "first-beat");
    // Saving also makes the new style the current one, and that counts as one edit under the same
    // action id as a pick.
    EXPECT_EQ (root[ids::rhythmStyleId].toString(), first);
    EXPECT_EQ (revision(), revisionBefore + 1);
    EXPECT_EQ (openTransaction().actionId, "rhythm-style");
    EXPECT_TRUE (engine.panelsRefreshPending().exchange (false));

    const auto knobs = engine.styleLoader->writtenDocument (first)["macros"]["rhythm"];

    for (int i = 0; i < 8; ++i)
    {
        // The knobs are floats in the engine but must be written as whole numbers.
        EXPECT_TRUE (knobs[knobNames[i]].isInt()) << knobNames[i];
        EXPECT_EQ ((int) knobs[knobNames[i]], 11 * i + 3) << knobNames[i];
    }

    EXPECT_EQ (engine.deleteRhythmUserStyle ("x").getErrorMessage(), "unknown style 'x'");

    // The current user style gives way to its base.
    ASSERT_TRUE (engine.deleteRhythmUserStyle (first).wasOk());
    EXPECT_EQ (root[ids::rhythmStyleId].toString(), "heavy-groove");
    EXPECT_TRUE (engine.panelsRefreshPending().exchange (false));

    // When the base is gone too, to the first rhythm style.
    ASSERT_TRUE (engine.saveRhythmUserStyle ("First Beat", first).wasOk());
    juce::String second;
    ASSERT_TRUE (engine.saveRhythmUserStyle ("Second Beat", second).wasOk());
    ASSERT_EQ (engine.styleLoader->basedOn (second), first);
    // Deleting a style that isn't current leaves the choice alone. It does take away the base that
    // the second style would have fallen back to.
    ASSERT_TRUE (engine.deleteRhythmUserStyle (first).wasOk());
    EXPECT_EQ (root[ids::rhythmStyleId].toString(), second);
    ASSERT_TRUE (engine.deleteRhythmUserStyle (second).wasOk());
    EXPECT_EQ (root[ids::rhythmStyleId].toString(), engine.styleLoader->rhythmStyleIds()[0]);
    EXPECT_TRUE (engine.panelsRefreshPending().exchange (false));

    // A factory style is the library's to refuse.
    const auto refusal = engine.styleLoader->deleteUserStyle ("groove");
    ASSERT_TRUE (refusal.failed());
    EXPECT_EQ (engine.deleteRhythmUserStyle ("groove").getErrorMessage(), refusal.getErrorMessage());
    EXPECT_FALSE (engine.panelsRefreshPending().load());

    // The melodic twin saves under its own part.
    engine.pickMelodicStyle ("bassline");
    juce::String melodic;
    ASSERT_TRUE (engine.saveMelodicUserStyle ("Low Line", melodic).wasOk());
    EXPECT_EQ (root[ids::melodicStyleId].toString(), melodic);
    EXPECT_TRUE (engine.styleLoader->writtenDocument (melodic)["macros"]["melodic"]["glide"].isInt());
    ASSERT_TRUE (engine.deleteMelodicUserStyle (melodic).wasOk());
    EXPECT_EQ (root[ids::melodicStyleId].toString(), "bassline");
}

TEST_F (SelkorEngineStyleChoice, SourcesAndTheFillSetting)
{
    struct Case { const char* parameterId; bool (SelkorEngine::* isTrained)() const; };

    for (const auto& c : { Case { "RHYTHM:SOURCE", &SelkorEngine::rhythmSourceIsTrained },
                           Case { "MELODIC:SOURCE", &SelkorEngine::melodicSourceIsTrained } })
    {
        SCOPED_TRACE (c.parameterId);
        auto* source = engine.parameters.getParameter (c.parameterId);
        ASSERT_NE (source, nullptr);

        // Index 1 means trained. 0.4 must count as 0, and the last pair shows that the source can
        // be switched back.
        for (const auto& [index, trained] : { std::pair { 0.4f, false }, std::pair { 1.0f, true }, std::pair { 0.0f, false } })
        {
            source->setValueNotifyingHost (source->convertTo0to1 (index));
            EXPECT_EQ ((engine.*c.isTrained)(), trained) << index;
        }
    }

    auto* file = engine.settings.getUserSettings();
    ASSERT_NE (file, nullptr);
    // This choice is kept in the user settings and not in the state tree. A value already stored
    // there would hide the default, which is off.
    file->removeValue ("generator/rhythm-fill-condition");
    EXPECT_FALSE (engine.rhythmFillCondition());
    engine.setRhythmFillCondition (true);
    EXPECT_TRUE (engine.rhythmFillCondition());
    EXPECT_TRUE (engine.panelsRefreshPending().exchange (false));
    engine.setRhythmFillCondition (false);
    EXPECT_FALSE (engine.rhythmFillCondition());
}
