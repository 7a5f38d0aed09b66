/*
 * Opens the step and voice menus of a three-voice grid, reads the rows that were captured and
 * checks what each choice does to the engine, the undo history and the toasts. A choice is made in
 * one of two ways. capture.pick takes a row by its path, and the message loop is run before the
 * result is read; a menu's callback takes a raw id, and the result is read at once. The paste and
 * freeze hooks on the grid are replaced where a test needs to decide what they offer or return.
 */
#include "Engine/Undo/TransactionName.h"
#include "Gui/Overlays/TutorialItem.h"
#include "Support/MessageLoop.h"
#include "Support/RhythmGridFixture.h"

namespace
{
    namespace ids = selkor::ids;
    using selkor::test::MenuCapture;
    using selkor::test::ShownMenu;

    /** A three-voice grid and a capture of the menus it shows. */
    class RhythmPanelMenus : public selkor::test::RhythmGridFixture
    {
    protected:
        MenuCapture capture;

        void SetUp() override { makeGrid (3); }

        // The result refers to the menu held by the capture and is not a copy. The menu is built
        // when it opens, so a test opens it again after a change to see the new values.
        ShownMenu& stepMenu (int voice, int step)
        {
            grid().showStepMenu (voice, step, { 200, 200 });
            return capture.last();
        }

        /** The text of the sub-menu opener under a section header: the value the menu shows. */
        static juce::String shownUnder (const ShownMenu& shown, const juce::String& header)
        {
            // Just top-level headers count, so the same text inside a sub-menu is passed over. The
            // i + 1 in the condition makes sure there is a row to return. A header that is not
            // found gives a text such as "<no Note>", which then shows in the failed comparison.
            for (size_t i = 0; i + 1 < shown.rows.size(); ++i)
                if (shown.rows[i].depth == 0 && shown.rows[i].isSectionHeader && shown.rows[i].text == header)
                    return shown.rows[i + 1].text;
            return "<no " + header + ">";
        }

        // A path that has no row counts as not ticked.
        static bool ticked (const ShownMenu& shown, const juce::String& path)
        {
            const auto* row = shown.row (path);
            return row != nullptr && row->ticked;
        }

        /** A voice with neither label nor instrument, so it is named by its number. */
        void makeUnnamed (int voice)
        {
            // The property is written with no undo manager, so this setup leaves nothing in the
            // history that a test reads later.
            root.getChildWithName (ids::rhythm).getChild (voice).setProperty (ids::instrument, "", nullptr);
            ASSERT_TRUE (engine.getVoiceDisplayName (voice).isEmpty());
        }

        // Looks at the first 16 steps and counts those whose condition is active, not the hits.
        int activeConditions (int voice)
        {
            int count = 0;
            for (int s = 0; s < 16; ++s)
                count += engine.getRhythmTrigCondition (voice, s).isActive() ? 1 : 0;
            return count;
        }

        // The ids the step menu builders give the aspect choices: base + 32 x aspect index + option.
        static constexpr int choiceId (int aspectIndex, int option) { return 2816 + 32 * aspectIndex + option; }
        // Velocity option 3, for example, has the id 2816 + 32 x 5 + 3 = 2979.
        static constexpr int noteIndex = 4, velocityIndex = 5, lengthIndex = 6;
    };
}

//==============================================================================
TEST_F (RhythmPanelMenus, TheStepMenuShowsTheNearestVelocityAndLength)
{
    struct Case { int velocity, length; const char* velocityShown; const char* lengthShown; };
    // Velocity 100 is nearest to 96. Length 105 lies midway between a full step and 110 per cent
    // and shows the lower one. A stored 0 means no value of its own, so it shows "From accents" or
    // the default length, while velocity 8 already shows 16.
    const Case cases[] { { 100, 150, "96", "Slide (110%)" }, { 0, 105, "From accents", "Full step" },
                         { 127, 0, "127", "Default (half step)" }, { 8, 60, "16", "50%" } };

    engine.setRhythmStepTrig (0, 2, true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.velocity) + " " + juce::String (c.length));
        engine.setRhythmStepVelocity (0, 2, c.velocity);
        engine.setRhythmStepLength (0, 2, c.length);

        auto& shown = stepMenu (0, 2);
        EXPECT_EQ (shownUnder (shown, "Velocity"), c.velocityShown);
        EXPECT_EQ (shownUnder (shown, "Length"), c.lengthShown);
        EXPECT_EQ (shownUnder (shown, "Note"), "Voice note");
        EXPECT_TRUE (ticked (shown, "Trigger"));
        EXPECT_FALSE (ticked (shown, "Accent"));
        // Id 0 is what a menu reports when it is dismissed, so each case ends its menu without a
        // choice.
        shown.callback (0);
    }
    shootMenu (capture.menu (0), "step-menu", 0);
}

TEST_F (RhythmPanelMenus, ANoteChoiceStoresItsNoteAndVoiceNoteClearsIt)
{
    engine.setRhythmStepTrig (0, 3, true);
    // A voice without a note gives a negative number, and the menu then builds its choices around
    // 60.
    const auto base = juce::jlimit (0, 127, engine.getVoiceNote (0) < 0 ? 60 : engine.getVoiceNote (0));
    // The names use sharps and put middle C in octave 3, so 60 is C3 and 62 is D3. They have to
    // match the texts in the menu, because the paths are built from them.
    const auto name = [] (int note) { return juce::MidiMessage::getMidiNoteName (note, true, true, 3); };

    // Two semitones up: the option base + 2 is shown under "Voice note".
    ASSERT_TRUE (capture.pick (stepMenu (0, 3), "Voice note > " + name (base + 2)));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (engine.getRhythmStepNote (0, 3), base + 2);

    // The step's own note is now the base: the menu shows it, and "Voice note" clears it.
    auto& again = stepMenu (0, 3);
    EXPECT_EQ (shownUnder (again, "Note"), name (base + 2));
    ASSERT_TRUE (capture.pick (again, name (base + 2) + " > Voice note"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    // A cleared step note reads -1, not the voice's note.
    EXPECT_EQ (engine.getRhythmStepNote (0, 3), -1);

    // The last option from a base near the top is clamped into the MIDI range.
    engine.setRhythmStepNote (0, 3, 120);
    // Option 25 is twelve semitones up, which from 120 would be 132.
    stepMenu (0, 3).callback (choiceId (noteIndex, 25));
    EXPECT_EQ (engine.getRhythmStepNote (0, 3), 127);
    // The base is now the stored 127 and no longer 120. Option 1 is twelve semitones down, which
    // gives 115.
    stepMenu (0, 3).callback (choiceId (noteIndex, 1));
    EXPECT_EQ (engine.getRhythmStepNote (0, 3), 127 - 12);
}

TEST_F (RhythmPanelMenus, VelocityAndLengthChoicesStoreTheirTableValues)
{
    // A -1 under velocity or length means that the case does not check that value.
    struct Case { int index, option, velocity, length; };
    engine.setRhythmStepTrig (1, 4, true);

    // Option 0 stores 0 for both aspects, which is how a step gives up its own value. The other
    // numbers are those the menu shows, such as 110 for a slide.
    for (const auto c : { Case { velocityIndex, 0, 0, -1 }, Case { velocityIndex, 3, 48, -1 }, Case { velocityIndex, 8, 127, -1 },
                          Case { lengthIndex, 5, -1, 110 }, Case { lengthIndex, 8, -1, 400 }, Case { lengthIndex, 0, -1, 0 } })
    {
        SCOPED_TRACE (juce::String (c.index) + ":" + juce::String (c.option));
        stepMenu (1, 4).callback (choiceId (c.index, c.option));
        if (c.velocity >= 0)
            EXPECT_EQ (engine.getRhythmStepVelocity (1, 4), c.velocity);
        if (c.length >= 0)
            EXPECT_EQ (engine.getRhythmStepLength (1, 4), c.length);
    }
}

TEST_F (RhythmPanelMenus, AStepOutsideTheZoomedWindowShowsItsStoredFlags)
{
    // With a length of 8 the voice plays steps 0 to 7, so step 10 keeps its flags but is never
    // reached.
    engine.setVoiceSteps (0, 8);
    engine.setRhythmStepTrig (0, 10, true);
    engine.setRhythmStepFlag (0, "accent", 10, true);
    ASSERT_EQ (engine.rhythmHitKindAt (0, 10), 0) << "nothing plays past the voice's own length";

    auto& outside = stepMenu (0, 10);
    EXPECT_TRUE (ticked (outside, "Trigger"));
    EXPECT_TRUE (ticked (outside, "Accent"));
    // Ratchet was not stored, so this shows that the ticks come from the step's own flags and are
    // not simply all on.
    EXPECT_FALSE (ticked (outside, "Ratchet"));
    shootMenu (outside, "parked-step", 0);

    // Inside the window the flags say what plays: a stored trigger the lanes leave on.
    engine.setRhythmStepTrig (0, 2, true);
    EXPECT_TRUE (ticked (stepMenu (0, 2), "Trigger"));
    // Step 5 lies inside the window and has no trigger, so nothing plays there and nothing is
    // ticked.
    EXPECT_FALSE (ticked (stepMenu (0, 5), "Trigger"));
}

TEST_F (RhythmPanelMenus, EachMenuChoiceIsOneNamedUndoStep)
{
    engine.setRhythmStepTrig (2, 1, true);
    // The trigger set above is setup. Clearing the history leaves just the menu choices to count.
    engine.undoManager.clearUndoHistory();

    ASSERT_TRUE (capture.pick (stepMenu (2, 1), "Accent"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    ASSERT_TRUE (capture.pick (stepMenu (2, 1), "Ratchet"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_TRUE (engine.getRhythmStepFlag (2, "accent", 1));
    EXPECT_TRUE (engine.getRhythmStepFlag (2, "ratchet", 1));
    // Two choices with the same action name, made one after the other, must stay two undo steps
    // and not merge.
    EXPECT_EQ (undoActions(), juce::StringArray ({ "rhythm-step-menu-aspect", "rhythm-step-menu-aspect" }));

    engine.undoManager.clearUndoHistory();
    stepMenu (2, 1).callback (5120 + 16);       // the preset of +12/384
    EXPECT_EQ (engine.getRhythmStepMicro (2, 1), 12);
    EXPECT_EQ (undoActions(), juce::StringArray ({ "rhythm-step-menu-micro" }));

    engine.undoManager.clearUndoHistory();
    ASSERT_TRUE (capture.pick (stepMenu (2, 1), "Chance > 50%"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (engine.getRhythmTrigCondition (2, 1).prob, 50);
    EXPECT_EQ (undoActions(), juce::StringArray ({ "rhythm-trig-condition" }));
    // The first description is the newest one. Parsing the transaction name gives the label apart
    // from the rest; step index 1 is shown there as step 2.
    const auto name = parseTransactionName (engine.undoManager.getUndoDescriptions()[0]);
    EXPECT_EQ (name.label, engine.getVoiceDisplayName (2) + " step 2");

    // A dismissal and an id no builder gave change nothing.
    engine.undoManager.clearUndoHistory();
    stepMenu (2, 1).callback (0);
    stepMenu (2, 1).callback (9999);
    EXPECT_TRUE (undoActions().isEmpty());
}

//==============================================================================
TEST_F (RhythmPanelMenus, AMutedUnnamedVoiceOffersUnmuteAndBecomesCurrentFirst)
{
    // Without a name the voice is called by its number counted from 1, so voice 1 appears as L2 in
    // the rows below.
    makeUnnamed (1);
    engine.setRhythmVoiceMuted (1, true);
    // Another voice has to be current beforehand, or making voice 1 current would write no change
    // to observe.
    panel->setCurrentRhythmVoice (0, false);

    grid().showVoiceMenu (1, { 100, 100 });
    auto& shown = capture.last();
    shootMenu (shown, "voice-menu-muted");

    for (const auto* text : { "Select L2", "Regenerate L2", "Continue L2 groove", "Mutate L2", "Unmute L2", "Clear L2" })
        EXPECT_NE (shown.row (text), nullptr) << text;
    EXPECT_EQ (shown.row ("Mute L2"), nullptr);

    // Recording starts after the setup and after the menu is open, so the first write in the list
    // is the first one the pick causes.
    selkor::test::PropertyWrites writes (root);
    ASSERT_TRUE (capture.pick (shown, "Unmute L2"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_FALSE (engine.isRhythmVoiceMuted (1));
    EXPECT_EQ (value (ids::currentRhythmVoice), 1);
    // The choice of voice goes to the settings as well as to the state tree.
    EXPECT_EQ ((int) settings().getIntValue ("currentRhythmVoice", -1), 1) << "persisted";
    ASSERT_FALSE (writes.changed.isEmpty());
    EXPECT_EQ (writes.changed[0], ids::currentRhythmVoice.toString()) << "the voice is made current before it is unmuted";
}

TEST_F (RhythmPanelMenus, PasteRowsAppearOnlyForWhatTheClipboardOffers)
{
    // An empty clipboard: no paste rows, and never two separators in a row.
    grid().showVoiceMenu (0, { 100, 100 });
    const auto& empty = capture.last();
    for (const auto& path : empty.choicePaths())
        EXPECT_FALSE (path.contains ("Paste")) << path;
    // Each row is compared with the one before it, so the loop starts at 1. Both must be at the
    // top level, since separators inside sub-menus are a separate matter.
    for (size_t i = 1; i < empty.rows.size(); ++i)
        EXPECT_FALSE (empty.rows[i].depth == 0 && empty.rows[i - 1].depth == 0 && empty.rows[i].isSeparator
                      && empty.rows[i - 1].isSeparator) << "row " << i;

    // Only an accent lane on offer: its sub-menu alone, and no voice paste.
    grid().pasteMenus = [] (int, const juce::String& lane)
    {
        // For every lane but the accent one this returns an empty menu, and the voice menu must
        // then leave that row out instead of showing an empty sub-menu.
        juce::PopupMenu m;
        if (lane == "accent")
            m.addItem (1, "Pattern 1: BD accent");
        return m;
    };
    grid().showVoiceMenu (0, { 100, 100 });
    const auto& offered = capture.last();
    shootMenu (offered, "voice-menu-accent-paste");
    EXPECT_NE (offered.row ("Paste deviation lane > Accent lane > Pattern 1: BD accent"), nullptr);
    EXPECT_EQ (offered.row ("Paste deviation lane > Trigger lane"), nullptr);
    EXPECT_EQ (offered.row ("Paste voice"), nullptr);
}

TEST_F (RhythmPanelMenus, SpiceIdsMapToTheirEngineCalls)
{
    // Open hats: no backbone note, which a spice leaves alone.
    for (int v = 0; v < 3; ++v)
    {
        engine.setVoiceNote (v, 46, true);
        for (const auto s : { 0, 4, 8, 12 })
            engine.setRhythmStepTrig (v, s, true);
    }
    engine.undoManager.clearUndoHistory();

    // The id goes straight to the callback of a newly opened menu. That way an id that has no row
    // can be sent too.
    const auto feed = [this] (int voice, int id)
    {
        grid().showVoiceMenu (voice, { 100, 100 });
        capture.last().callback (id);
    };

    feed (1, 2304);     // spice this voice, Breathe
    EXPECT_EQ (activeConditions (1), 1);
    EXPECT_EQ (activeConditions (0) + activeConditions (2), 0);

    feed (1, 2308);     // spice every voice, then the melodic pattern
    // At least one is asked for, not exactly one, because voice 1 already has a condition from the
    // call before.
    for (int v = 0; v < 3; ++v)
        EXPECT_GE (activeConditions (v), 1) << v;

    // Re-roll: one trig seed is shared by every voice and the melodic pattern, so a new one
    // gives this voice's conditions new outcomes; the layout stays.
    const auto seedBefore = engine.getTrigConditionSeed();
    const auto layout = activeConditions (1);
    feed (1, 2306);
    EXPECT_NE (engine.getTrigConditionSeed(), seedBefore);
    EXPECT_EQ (activeConditions (1), layout);

    // Adding the open transaction's actions to the number of undo descriptions catches both kinds
    // of change: an action added to the open step and a new step of its own.
    const auto before = engine.undoManager.getNumActionsInCurrentTransaction() + engine.undoManager.getUndoDescriptions().size();
    // 2303 and 2310 are the ids just before and just after the spice rows, which run from 2304 to
    // 2309.
    for (const auto id : { 2303, 2310, 2325, 0 })
        feed (1, id);
    EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction() + engine.undoManager.getUndoDescriptions().size(), before)
        << "ids outside the spice rows do nothing";

    feed (1, 2309);     // clear every voice's conditions
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ (activeConditions (v), 0) << v;
}

//==============================================================================
TEST_F (RhythmPanelMenus, FreezesToastWhatTheyDidAndAnnotateTheOpenUndoStep)
{
    makeUnnamed (1);
    struct Case { int phrase; int adjustments; bool ok; int kind; const char* title; const char* message; };
    // Phrase 0 is A, 1 is B, 2 is both and -1 is the chord. Kind 2 goes with adjustments, 1 with
    // none and 3 with a failure. When there are adjustments the title says what was frozen,
    // because the message is needed for their count, and a count of 1 takes the singular.
    const Case cases[] {
        { 0, 3, true, 2, "Melodic A frozen into L2", "3 adjustments, see History" },
        { 1, 1, true, 2, "Melodic B frozen into L2", "1 adjustment, see History" },
        { 0, 0, true, 1, "Frozen", "Melodic A frozen into L2." },
        { 2, 0, true, 1, "Frozen", "Melodic A+B frozen into L2." },
        { -1, 0, true, 1, "Frozen", "Chord frozen into L2." },
        { -1, 2, true, 2, "Chord frozen into L2", "2 adjustments, see History" },
        { 0, 0, false, 3, "Freeze melodic failed", "The melodic pattern is empty - nothing to freeze." },
        { -1, 0, false, 3, "Freeze chord failed", "The melodic pattern is empty - nothing to freeze." } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.phrase) + " " + c.title);
        juce::StringArray lines;
        for (int i = 0; i < c.adjustments; ++i)
            lines.add ("Step " + juce::String (i + 1) + " moved to the grid.");

        // No case uses -9, so it would still be here if the freeze had not been asked for at all.
        int phraseAsked = -9;
        // This replaces the grid's freeze and so decides whether it succeeds and what it reports.
        // It holds references to variables of this pass through the loop, and the next pass sets a
        // new one before it freezes again.
        grid().freezer = [&] (int voice, int phrase, juce::String& error, juce::StringArray& adjustments)
        {
            phraseAsked = phrase;
            if (! c.ok)
            {
                error = "The melodic pattern is empty - nothing to freeze.";
                return false;
            }
            // The undo step is opened without any label arguments. The grid must add the
            // adjustment lines to it afterwards, while it is still the current transaction.
            engine.undoManager.beginAction ("melodic-freeze-to-voice", {});
            // The trigger is flipped, not set, so each successful case makes a real change
            // whatever the case before it left behind.
            engine.setRhythmStepTrig (voice, 5, ! engine.getRhythmStepFlag (voice, "trigger", 5));
            adjustments = lines;
            return true;
        };

        // Toasts that are already waiting are taken away first, so that exactly one can be
        // expected after the freeze.
        engine.takeToasts();
        const auto toast = c.phrase >= 0 ? grid().freezeMelodicHere (1, c.phrase) : grid().freezeChordHere (1);
        EXPECT_EQ (phraseAsked, c.phrase);
        EXPECT_EQ (toast.kind, c.kind);
        EXPECT_EQ (toast.title, c.title);
        EXPECT_EQ (toast.message, c.message);

        // The toast is both returned and posted to the engine, and the two must agree.
        const auto posted = engine.takeToasts();
        ASSERT_EQ (posted.size(), 1u);
        EXPECT_EQ (posted[0].kind, c.kind);
        EXPECT_EQ (posted[0].title, c.title);

        if (c.ok)
            EXPECT_EQ (parseTransactionName (engine.undoManager.getCurrentTransactionName()).labelArgs, lines);
    }
}

TEST_F (RhythmPanelMenus, TheVoiceMenusFreezeRowsRunTheFreezeForTheirPhrase)
{
    std::vector<int> asked;
    grid().freezer = [&] (int, int phrase, juce::String& error, juce::StringArray&)
    {
        // The phrase is noted and the freeze then fails, so the four picks leave the pattern as it
        // was.
        asked.push_back (phrase);
        error = "no line";
        return false;
    };

    for (const auto* path : { "Freeze melodic here > Phrase A", "Freeze melodic here > Phrase B",
                              "Freeze melodic here > Phrase A + B", "Freeze chord here" })
    {
        grid().showVoiceMenu (2, { 100, 100 });
        ASSERT_TRUE (capture.pick (path)) << path;
        ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    }
    // The order follows the paths above. The chord row goes through the same hook as the phrases
    // and is told apart by -1.
    EXPECT_EQ (asked, std::vector<int> ({ 0, 1, 2, -1 }));
    // Picking a row from the menu of voice 2 makes that voice current, even when the freeze fails.
    EXPECT_EQ (value (ids::currentRhythmVoice), 2);

    // Without a freeze of its own the panel asks the exporter, which says why it wrote nothing.
    grid().freezer = nullptr;
    // The failed freezes above have posted toasts of their own, which are cleared away here.
    engine.takeToasts();
    const auto toast = grid().freezeChordHere (2);
    EXPECT_EQ (toast.kind, 3);
    EXPECT_EQ (toast.title, "Freeze chord failed");
    // The exporter words the reason itself, so the test just asks for some text.
    EXPECT_TRUE (toast.message.isNotEmpty());
}

namespace
{
    /** A window that can explain whatever it holds. */
    struct ExplainingHost : juce::Component, Gui::TutorialHost
    {
        // It says yes for every component, so whether the row appears depends just on the grid
        // being inside such a window.
        bool canExplain (juce::Component&, juce::Point<int>) override { return true; }
        void explain (juce::Component& component, juce::Point<int>) override { explained = &component; }
        // Stays null until explain is called. It points at the component without owning it.
        juce::Component* explained = nullptr;
    };
}

TEST_F (RhythmPanelMenus, BothMenusEndWithExplainThisInsideAWindowThatExplains)
{
    engine.setRhythmStepTrig (0, 1, true);
    // The panel has no parent of this kind yet, so the row must be missing.
    grid().showVoiceMenu (0, { 10, 10 });
    EXPECT_EQ (capture.last().row ("Explain this"), nullptr) << "no window that explains";

    ExplainingHost host;
    // The panel is added without being made visible, and it still belongs to the fixture. Being
    // inside the host is enough for the menus to find it.
    host.addChildComponent (*panel);

    grid().showVoiceMenu (0, { 10, 10 });
    ASSERT_EQ (capture.last().choicePaths()[capture.last().choicePaths().size() - 1], "Explain this");
    grid().showStepMenu (0, 1, { 10, 10 });
    ASSERT_EQ (capture.last().choicePaths()[capture.last().choicePaths().size() - 1], "Explain this");
    ASSERT_TRUE (capture.pick ("Explain this"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    // The grid itself is what gets explained, not the panel around it.
    EXPECT_EQ (host.explained, &grid());
    // The host is a local and the panel outlives it, so the panel is taken out while both still
    // exist.
    host.removeChildComponent (panel.get());
}
