/*
 * Checks the history panel from its text helpers up to its mouse, keyboard, menu and timer
 * behaviour. The first three tests call free and static functions with plain values; the rest go
 * through a fixture that records edits on a real engine, builds a panel over it and reads back its
 * rows. Time comes from a variable the tests set, and the panel's own timer is stopped, so ages
 * and rebuilds are exact. Edits must therefore be made before the panel is built, or be followed
 * by a refresh or a hand-called tick, to appear in the rows.
 */
#include "Gui/Dock/HistoryPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/SizedUndoAction.h"

#include <gtest/gtest.h>

using Gui::HistoryPanel;

namespace
{
    // Base time in milliseconds to which the tests add offsets, so + 1000 is one second later. It
    // must stay above zero, because a time of zero or less has no age text.
    constexpr std::int64_t historyTestEpoch = 1700000000000;

    /** An engine whose undo clock the test sets, and a history panel over it whose timer the
        test drives itself. */
    struct HistoryPanelFixture : selkor::test::EngineFixture
    {
        HistoryPanelFixture()
        {
            // The lambda reads nowMs at each call, so a test moves the clock by assigning nowMs
            // alone.
            engine.undoManager.epochClock = [this] { return nowMs; };
            // This fixed context is the text the rows and notes later show in their "where" field.
            engine.undoManager.contextProvider = [] { return juce::String ("A01"); };
        }

        ~HistoryPanelFixture() override
        {
            // The host lists the panel as a child without owning it, so the panel is taken out
            // before either is destroyed. Tests that never make a host, or have already reset the
            // panel, skip this.
            if (host != nullptr && panel != nullptr)
                host->removeChildComponent (panel.get());

            // The panel was built over the engine, which lives in the base class and is still
            // alive while this destructor runs.
            panel.reset();
            host.reset();
        }

        /** One named edit of one action, begun at the time given. */
        void edit (const juce::String& actionId, std::int64_t atMs, int units = 300, const juce::String& label = {})
        {
            // The clock is set first so that the transaction is stamped with atMs. It stays there
            // afterwards, so a panel built next sees this edit as happening now.
            nowMs = atMs;
            engine.undoManager.beginAction (actionId, label);
            engine.undoManager.perform (new selkor::test::SizedUndoAction (units));
        }

        /** Three edits a second apart, the last two undone. */
        void threeEditsTwoUndone (int units = 300)
        {
            // Gives edits at 0, 1000 and 2000 ms after the base time. Undoing two leaves one to
            // undo and two to redo, and three times the default 300 units makes the 900 B of the
            // summary.
            for (int i = 0; i < 3; ++i)
                edit ("melodic-edit", historyTestEpoch + 1000 * i, units);

            engine.undoSteps (2);
        }

        // Builds a fresh panel over the engine's present history, replacing any earlier one. The
        // reference returned is good only until the panel is reset or made again.
        HistoryPanel& makePanel (int width = 320, int height = 400)
        {
            panel = std::make_unique<HistoryPanel> (engine);
            // With the timer running, a tick could rebuild the rows between two checks; from here
            // only refresh() or a direct timerCallback() polls the history.
            panel->stopTimer();
            panel->setSize (width, height);
            panel->refresh();
            return *panel;
        }

        /** The panel inside a window on the desktop, so that it is showing. */
        HistoryPanel& makeShownPanel (int width = 320, int height = 400)
        {
            makePanel (width, height);
            host = std::make_unique<juce::Component>();
            host->setSize (width, height);
            host->addAndMakeVisible (*panel);
            host->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            host->setVisible (true);
            return *panel;
        }

        // Row labels from top to bottom, newest first; the tests join them with "|" to compare the
        // whole list in one string.
        juce::StringArray labels() const
        {
            juce::StringArray texts;

            for (int i = 0; i < (int) panel->getVisibleRows().size(); ++i)
                texts.add (panel->visibleRow (i).label);

            return texts;
        }

        // Counts transactions, not single actions: several actions performed after one beginAction
        // add one here.
        int undoCount() { return engine.undoManager.getUndoDescriptions().size(); }
        int redoCount() { return engine.undoManager.getRedoDescriptions().size(); }

        // A y well inside the row, 10 pixels below its top edge: row 1 gives 2 + 22 + 10 = 34, and
        // (34 - 2) / 22 is 1 again.
        static int yOfRow (int row) { return HistoryPanel::rowsTop + HistoryPanel::rowHeight * row + 10; }

        void snapshot (const juce::String& name) { selkor::test::saveSnapshot (*panel, name); }

        std::int64_t nowMs = historyTestEpoch;
        // Declared before the panel so that, even without the explicit resets, the panel is
        // destroyed first.
        std::unique_ptr<juce::Component> host;
        std::unique_ptr<HistoryPanel> panel;
    };
}

TEST (HistoryActionDisplayName, TurnsActionIdsIntoWords)
{
    struct Case { const char* id; const char* label; const char* text; };

    // A "{}" in a table text takes the label, or "lane" when the label is empty. For ids such as
    // "melodic-new-thing-here" the first word becomes the category and the rest are spelled out;
    // an unknown first word is kept behind "Global", as in "Global: foo bar". Outer spaces are
    // trimmed, and a blank id gives "Global: edit" whatever the label.
    for (auto c : { Case { "rhythm-deviation-value", "Accent", "Rhythm: Accent deviation value" },
                    Case { "rhythm-deviation-value", "", "Rhythm: lane deviation value" },
                    Case { "melodic-change-param", "Density", "Melodic: change Density" },
                    Case { "mcp-set-notes", "", "Melodic: notes (MCP)" },
                    Case { "mcp-set-view", "", "View (MCP)" },
                    Case { "paste-voice", "", "Rhythm: voice (paste)" },
                    Case { "paste-preset", "", "Preset (paste)" },
                    Case { "variant-copy", "", "Variant: copy" },
                    Case { "foo-bar", "", "Global: foo bar" },
                    Case { "tempo", "", "Tempo" },
                    Case { "", "anything", "Global: edit" },
                    Case { "   ", "", "Global: edit" },
                    Case { "  tempo-set ", "", "Tempo: set" },
                    Case { "rhythm-deviation-param", "Accent", "Rhythm: Accent change" },
                    Case { "mcp-set-zoom", "", "View: zoom (MCP)" },
                    Case { "paste-foo", "", "Global: foo (paste)" },
                    Case { "mcp-clear-chord", "", "Chord: clear (MCP)" },
                    Case { "melodic-new-thing-here", "", "Melodic: new thing here" },
                    Case { "rhythm-new-thing", "Kick", "Rhythm: new thing Kick" },
                    Case { "view-toggle-history-panel", "", "View: History panel" } })
    {
        SCOPED_TRACE (juce::String ("'") + c.id + "' / '" + c.label + "'");
        EXPECT_EQ (Gui::historyActionDisplayName (c.id, c.label), c.text);
    }

    struct ViewCase { const char* id; bool view; };

    // The match is on the "view-" prefix or the whole id "mcp-set-view": "mcp-set-viewport" and
    // "review-x" show that neither a longer id nor "view" inside a word is enough.
    for (auto c : { ViewCase { "view-toggle-macros", true }, ViewCase { "mcp-set-view", true },
                    ViewCase { "mcp-set-viewport", false }, ViewCase { "melodic-edit", false }, ViewCase { "review-x", false } })
        EXPECT_EQ (Gui::isViewAction (c.id), c.view) << c.id;
}

TEST (HistoryActionDisplayName, TablesHoldTheirPairsAndTheFirstMatchWins)
{
    // The sizes and the end entries are pinned, so adding or removing a pair means changing these
    // numbers too.
    EXPECT_EQ (Gui::historyActionTable().size(), 122u);
    EXPECT_EQ (Gui::historyCategoryTable().size(), 18u);
    EXPECT_STREQ (Gui::historyActionTable().front().key, "melodic-edit");
    EXPECT_STREQ (Gui::historyActionTable().back().text, "ROTO-CONTROL: gesture");

    // Every id of the table reads as its text, with the suffix of its prefix.
    for (const auto& pair : Gui::historyActionTable())
    {
        const juce::String key (pair.key);
        const auto suffix = key.startsWith ("mcp-") ? " (MCP)" : key.startsWith ("paste-") ? " (paste)" : "";
        // The empty label makes every "{}" read "lane". This also proves that no id in the table
        // is hidden by an earlier pair with a different text.
        EXPECT_EQ (Gui::historyActionDisplayName (key, {}), juce::String (pair.text).replace ("{}", "lane") + suffix) << key;
    }

    // The short id matching an earlier pair beats the full id matching a later one.
    const Gui::HistoryTextPair pairs[] { { "notes", "short first" }, { "mcp-set-notes", "full later" } };
    // Both ids are compared with each pair in turn, so the first pair matches on "notes" before
    // the second is looked at.
    EXPECT_STREQ (Gui::findHistoryText (pairs, 2, "mcp-set-notes", "notes"), "short first");
    EXPECT_STREQ (Gui::findHistoryText (pairs + 1, 1, "mcp-set-notes", "notes"), "full later");
    // No match is a null pointer, not an empty text, so a caller has to test for it.
    EXPECT_EQ (Gui::findHistoryText (pairs, 2, "other", "other"), nullptr);
}

TEST (HistoryPanelTexts, AgesSizesAndTheSummary)
{
    const auto now = historyTestEpoch;

    struct AgeCase { std::int64_t time; const char* text; };

    // Ages are cut down to whole units: 1999 ms is still "now" and 2000 ms is "2s"; 200000 ms is
    // 200 s, or 3.3 minutes, shown as "3m"; 7300000 ms is just over two hours, "2h". A time in the
    // future also reads "now", while zero or a negative time gives no text.
    for (auto c : { AgeCase { 0, "" }, AgeCase { -5, "" }, AgeCase { now - 1000, "now" }, AgeCase { now - 1999, "now" },
                    AgeCase { now - 2000, "2s" }, AgeCase { now + 5000, "now" }, AgeCase { now - 45000, "45s" },
                    AgeCase { now - 200000, "3m" }, AgeCase { now - 7300000, "2h" } })
        EXPECT_EQ (Gui::relativeAge (c.time, now), c.text) << c.time;

    EXPECT_EQ (Gui::historySizeText (1), "1 edit");
    EXPECT_EQ (Gui::historySizeText (3), "3 edits");
    EXPECT_EQ (Gui::historySizeText (0), "0 edits");
    // A negative count stands for an unknown size and shows nothing, unlike 0, which is a real
    // count.
    EXPECT_EQ (Gui::historySizeText (-1), "");

    // The arguments are the undo count, the redo count and the stored units. The undone part
    // appears only when its count is not zero, and 1023 units still read as bytes while 2100 read
    // as "2 kB".
    EXPECT_EQ (HistoryPanel::summaryText (0, 0, 0), "nothing to undo yet");
    EXPECT_EQ (HistoryPanel::summaryText (1, 2, 900), "1 change, 2 undone  900 B");
    EXPECT_EQ (HistoryPanel::summaryText (3, 0, 2100), "3 changes  2 kB");
    EXPECT_EQ (HistoryPanel::summaryText (0, 1, 1023), "0 changes, 1 undone  1023 B");
}

TEST_F (HistoryPanelFixture, AnEmptyHistoryShowsOnlyTheMarkedStart)
{
    auto& p = makePanel();
    EXPECT_EQ (labels().joinIntoString ("|"), "Start");
    EXPECT_EQ (p.getMarker(), 0);
    EXPECT_TRUE (p.visibleRow (0).start);
    // The steps of Start are minus the number of transactions to undo: 0 here, -1 after one edit,
    // -3 after three.
    EXPECT_EQ (p.visibleRow (0).steps, 0);
    EXPECT_EQ (HistoryPanel::summaryText (undoCount(), redoCount(), engine.undoManager.getNumberOfUnitsTakenUpByStoredCommands()),
               "nothing to undo yet");
    EXPECT_TRUE (p.getEditsButton().getToggleState());
    EXPECT_FALSE (p.getAllButton().getToggleState());
    snapshot ("empty");
}

TEST_F (HistoryPanelFixture, UndoneEditsStandDimmedAboveTheMarker)
{
    struct Case { const char* name; int units; const char* summary; };

    for (auto c : { Case { "bytes", 300, "1 change, 2 undone  900 B" }, Case { "kilobytes", 700, "1 change, 2 undone  2 kB" } })
    {
        SCOPED_TRACE (c.name);
        // Both cases share one engine, so without this the second would start with the rows of the
        // first.
        engine.undoManager.clearUndoHistory();
        threeEditsTwoUndone (c.units);
        auto& p = makePanel();

        ASSERT_EQ (labels().joinIntoString ("|"), "Melodic: edit note|Melodic: edit note|Melodic: edit note|Start");
        // Steps are what a jump to the row takes: positive to redo, negative to undo, 0 for the
        // present state. With one edit applied and two undone, the rows from the top are 2, 1, 0
        // and -1.
        const std::vector<int> steps { 2, 1, 0, -1 };
        const std::vector<float> alphas { 0.4f, 0.4f, 1.0f, 1.0f };

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (p.visibleRow (i).steps, steps[(size_t) i]) << i;
            EXPECT_FLOAT_EQ (HistoryPanel::rowAlpha (p.visibleRow (i)), alphas[(size_t) i]) << i;
        }

        EXPECT_EQ (p.getMarker(), 2);
        EXPECT_EQ (p.visibleRow (2).where, "A01");
        EXPECT_EQ (p.visibleRow (0).size, "1 edit");
        EXPECT_EQ (HistoryPanel::summaryText (undoCount(), redoCount(), engine.undoManager.getNumberOfUnitsTakenUpByStoredCommands()),
                   c.summary);

        // The dividing line over the marked row, in the separator grey.
        const auto image = selkor::test::snapshotOf (p.getBody());
        // The top edge of row 2, the marked one: 2 + 22 * 2 = 46.
        const auto lineY = HistoryPanel::rowsTop + HistoryPanel::rowHeight * 2;
        EXPECT_EQ (selkor::test::pixelAt (image, 40, lineY), juce::Colour (0xff444444));
        snapshot (c.name);
        panel.reset();
    }
}

TEST_F (HistoryPanelFixture, TheFilterHidesViewChanges)
{
    edit ("melodic-edit", historyTestEpoch);
    edit ("view-toggle-history-panel", historyTestEpoch + 1000);
    auto& p = makePanel();

    EXPECT_EQ (labels().joinIntoString ("|"), "Melodic: edit note|Start");
    // The newest transaction is the hidden view change, so the marker falls on the next row that
    // is shown.
    EXPECT_EQ (p.getMarker(), 0);
    // Hidden transactions still count as steps: reaching this edit means undoing the view change
    // above it, hence -1 and not 0.
    EXPECT_EQ (p.visibleRow (0).steps, -1);
    snapshot ("edits_only");

    p.getAllButton().triggerClick();
    // triggerClick() only posts the click, so the filter does not change until the message loop
    // has run.
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_TRUE (p.isShowingAll());
    EXPECT_TRUE (p.getAllButton().getToggleState());
    EXPECT_FALSE (p.getEditsButton().getToggleState());
    EXPECT_EQ (labels().joinIntoString ("|"), "View: History panel|Melodic: edit note|Start");
    EXPECT_EQ (p.getMarker(), 0);
    // An applied view change is drawn at 0.65, between a full edit at 1.0 and an undone one at
    // 0.4.
    EXPECT_FLOAT_EQ (HistoryPanel::rowAlpha (p.visibleRow (0)), 0.65f);
    snapshot ("everything");
}

TEST_F (HistoryPanelFixture, NotesSitBeforeTheFirstTransactionNotNewerThanThem)
{
    nowMs = historyTestEpoch;
    // Stamped with the base time, a second before the first edit, so this note lands at the
    // bottom, just above Start.
    engine.addHistoryRecord ("Early note", {});
    edit ("melodic-edit", historyTestEpoch + 1000);
    edit ("rhythm-edit", historyTestEpoch + 2000);
    nowMs = historyTestEpoch + 2500;
    // Stamped at 2500 ms, between the edits at 2000 and 3000. Its title looks like an action id
    // but is shown as written, not turned into "Melodic: edit note".
    engine.addHistoryRecord ("melodic-edit", { "line one", "line two" });
    edit ("chord-generate", historyTestEpoch + 3000);
    auto& p = makePanel();

    EXPECT_EQ (labels().joinIntoString ("|"),
               "Chord: generate|melodic-edit|Rhythm: edit trig|Melodic: edit note|Early note|Start");
    EXPECT_EQ (p.getMarker(), 0);

    const auto& note = p.visibleRow (1);
    EXPECT_TRUE (note.record);
    EXPECT_EQ (note.details.joinIntoString ("|"), "line one|line two");
    EXPECT_EQ (note.where, "A01");
    EXPECT_EQ (note.size, "");
    EXPECT_FLOAT_EQ (HistoryPanel::rowAlpha (note), 0.65f);
    EXPECT_TRUE (p.visibleRow (4).record);
    // The list has five rows above Start but only three are transactions; notes add no steps.
    EXPECT_EQ (p.visibleRow (5).steps, -3);
    snapshot ("notes");
}

TEST_F (HistoryPanelFixture, SizesAndAgesOfTheRows)
{
    edit ("melodic-edit", historyTestEpoch, 10);
    edit ("rhythm-edit", historyTestEpoch + 1000, 10);
    // Performed without a new beginAction, these two join the open "rhythm-edit" transaction and
    // bring it to three actions.
    engine.undoManager.perform (new selkor::test::SizedUndoAction (10));
    engine.undoManager.perform (new selkor::test::SizedUndoAction (10));

    // The open transaction has no count in its name: the manager's count of its actions.
    nowMs = historyTestEpoch + 46000;
    auto& p = makePanel();
    ASSERT_EQ (p.getVisibleRows().size(), 3u);
    EXPECT_EQ (p.visibleRow (0).size, "3 edits");
    // 46000 - 1000 = 45000 ms since the transaction began.
    EXPECT_EQ (p.visibleRow (0).ago, "45s");
    EXPECT_EQ (p.visibleRow (1).size, "1 edit");
    EXPECT_EQ (p.visibleRow (1).ago, "46s");
    // Start carries no time, so it has no age.
    EXPECT_EQ (p.visibleRow (2).ago, "");

    // Sealed by the next edit, the count comes from the name.
    edit ("chord-generate", historyTestEpoch + 201000, 10);
    // The timer is stopped, so the new edit and the moved clock reach the rows only through this
    // call. Row 1 is now 201000 - 1000 = 200000 ms old, which reads "3m".
    p.refresh();
    EXPECT_EQ (p.visibleRow (1).size, "3 edits");
    EXPECT_EQ (p.visibleRow (1).ago, "3m");
    EXPECT_EQ (p.visibleRow (0).ago, "now");

    // Names written without the fields show their text as the action id and no size.
    const auto rows = HistoryPanel::buildRowsFrom ({ "plain-name" }, {}, 0, {}, historyTestEpoch);
    EXPECT_EQ (rows.front().label, "Global: plain name");
    EXPECT_EQ (rows.front().size, "");
    EXPECT_EQ (rows.front().ago, "");
}

TEST_F (HistoryPanelFixture, ClickingARowJumpsThere)
{
    struct Case { const char* name; int row; int undo; int redo; };

    // Each case starts with one edit applied and two undone. Row 1 is one redo away, so jumping
    // there leaves two to undo and one to redo; row 2 is the present state and moves nothing.
    for (auto c : { Case { "start_undoes_everything", 3, 0, 3 }, Case { "top_redo_redoes_everything", 0, 3, 0 },
                    Case { "second_redo", 1, 2, 1 }, Case { "marked_row_changes_nothing", 2, 1, 2 } })
    {
        SCOPED_TRACE (c.name);
        engine.undoManager.clearUndoHistory();
        threeEditsTwoUndone();
        auto& p = makePanel();
        ASSERT_EQ (p.getVisibleRows().size(), 4u);

        p.jumpToRowAt (yOfRow (c.row));
        EXPECT_EQ (undoCount(), c.undo);
        EXPECT_EQ (redoCount(), c.redo);
        EXPECT_EQ (p.getCursor(), c.row);
        // After a jump the marker sits on the row with no steps left, or on Start when everything
        // is undone.
        EXPECT_TRUE (p.visibleRow (p.getMarker()).steps == 0 || p.visibleRow (p.getMarker()).start);
        panel.reset();
    }

    // Row = (y - 2) / 22; nothing outside the rows.
    engine.undoManager.clearUndoHistory();
    threeEditsTwoUndone();
    auto& p = makePanel();
    // (23 - 2) / 22 is 0 and (24 - 2) / 22 is 1, so the boundary lies between these pixels. With
    // four rows, y = 90 would be row 4, which does not exist, and gives -1.
    EXPECT_EQ (p.visibleRowAt (23), 0);
    EXPECT_EQ (p.visibleRowAt (24), 1);
    EXPECT_EQ (p.visibleRowAt (2 + 22 * 4), -1);
    const auto undoBefore = undoCount();
    p.jumpToRowAt (2 + 22 * 4 + 5);
    EXPECT_EQ (undoCount(), undoBefore);
    // A click below the rows leaves the cursor alone too; -1 is its value in a new panel.
    EXPECT_EQ (p.getCursor(), -1);
}

TEST_F (HistoryPanelFixture, ANoteRowCannotBeJumpedTo)
{
    edit ("melodic-edit", historyTestEpoch);
    edit ("melodic-edit", historyTestEpoch + 1000);
    // The clock goes back so that the note falls between the edits at 0 and 1000 ms, although it
    // is added last.
    nowMs = historyTestEpoch + 500;
    engine.addHistoryRecord ("Saved", {});
    auto& p = makePanel();
    ASSERT_EQ (labels().joinIntoString ("|"), "Melodic: edit note|Saved|Melodic: edit note|Start");

    p.jumpToRowAt (yOfRow (1));
    EXPECT_EQ (undoCount(), 2);
    EXPECT_EQ (redoCount(), 0);
    // The cursor still moves onto the note; only the history stays as it was.
    EXPECT_EQ (p.getCursor(), 1);
}

TEST_F (HistoryPanelFixture, KeysMoveTheCursorAndJump)
{
    for (int i = 0; i < 40; ++i)
        edit ("melodic-edit", historyTestEpoch + 1000 * i);

    // The low height makes the 41 rows overflow the view, which the scroll checks below depend on.
    auto& p = makePanel (320, 260);
    auto& body = p.getBody();
    const auto rowCount = (int) p.getVisibleRows().size();
    ASSERT_EQ (rowCount, 41);

    // Focus with the cursor outside the rows puts it on the marker.
    body.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (p.getCursor(), p.getMarker());

    // The key counts as handled even when the cursor is already at the top and cannot move.
    EXPECT_TRUE (body.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (p.getCursor(), 0) << "clamped at the top";

    for (int i = 0; i < 20; ++i)
        body.keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    EXPECT_EQ (p.getCursor(), 20);
    const auto viewHeight = p.getViewport().getViewHeight();
    // The view centres on the cursor's row, limited to the range it can scroll. For a view 188
    // high, row 20 gives 440 - 94 + 2 = 348.
    EXPECT_EQ (p.getViewport().getViewPositionY(),
               juce::jlimit (0, body.getHeight() - viewHeight, 22 * 20 - viewHeight / 2 + 2));

    // Thirty more steps from row 20 would pass the last row, 40.
    for (int i = 0; i < 30; ++i)
        body.keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    EXPECT_EQ (p.getCursor(), rowCount - 1) << "clamped at the bottom";
    EXPECT_EQ (p.getViewport().getViewPositionY(), body.getHeight() - viewHeight);

    // Return on Start undoes everything; Space on the top row redoes it all again.
    EXPECT_TRUE (body.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (undoCount(), 0);
    // The jump leaves the cursor on Start, while the edits above it have all become redo steps.
    EXPECT_EQ (p.getCursor(), rowCount - 1);

    for (int i = 0; i < rowCount; ++i)
        body.keyPressed (juce::KeyPress (juce::KeyPress::upKey));

    EXPECT_TRUE (body.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (undoCount(), 40);
    EXPECT_EQ (redoCount(), 0);
    // A key the list does not use returns false, so JUCE can offer it to other components.
    EXPECT_FALSE (body.keyPressed (juce::KeyPress ('x')));
}

TEST_F (HistoryPanelFixture, EscapeGivesTheFocusAway)
{
    edit ("melodic-edit", historyTestEpoch);
    auto& p = makeShownPanel();
    p.getBody().grabKeyboardFocus();

    // Real keyboard focus depends on the desktop, so a machine that grants none within two seconds
    // skips the test instead of failing it.
    if (! selkor::test::runMessageLoopUntil ([&p] { return p.getBody().hasKeyboardFocus (false); }, 2000))
        GTEST_SKIP() << "the display gives this window no keyboard focus";

    EXPECT_EQ (p.getCursor(), p.getMarker());
    selkor::test::saveSnapshot (*host, "focused");
    EXPECT_TRUE (p.getBody().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (p.getBody().hasKeyboardFocus (false));
}

TEST_F (HistoryPanelFixture, JumpHereNeedsARowAndALivingPanel)
{
    threeEditsTwoUndone();
    auto& p = makePanel();

    juce::PopupMenu outside;
    // Four rows are numbered 0 to 3, so this y lies below them and the menu must stay empty.
    p.addContextItems (outside, yOfRow (4));
    EXPECT_EQ (outside.getNumItems(), 0);

    // Finds the entry by its text and returns a copy of its action, which can be called without
    // the menu. An empty function means the entry was not there.
    const auto jumpItemOf = [] (const juce::PopupMenu& menu) -> std::function<void()>
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();

            if (item.text == "Jump here")
            {
                const auto* mark = selkor::menu::markOf (item);
                EXPECT_NE (mark, nullptr);
                EXPECT_EQ (mark != nullptr ? mark->iconId : 0, 25);
                return item.action;
            }
        }

        return {};
    };

    // Through the list's own context items, as the editor's context menu gathers them.
    juce::PopupMenu onRow;
    const auto adder = selkor::contextItemsOf (p.getBody());
    ASSERT_TRUE (adder != nullptr);
    p.addContextItems (onRow, yOfRow (0));
    auto jump = jumpItemOf (onRow);
    ASSERT_TRUE (jump != nullptr);
    // Row 0 is two redo steps away, taking the undo count from 1 to 3.
    jump();
    EXPECT_EQ (undoCount(), 3);
    EXPECT_EQ (redoCount(), 0);

    // Deleted with its menu still open: the action does nothing.
    juce::PopupMenu late;
    // Row 3 is Start, so with a living panel this action would undo all three edits. The count
    // staying at 3 therefore shows that nothing ran.
    p.addContextItems (late, yOfRow (3));
    auto lateJump = jumpItemOf (late);
    ASSERT_TRUE (lateJump != nullptr);
    // From here p refers to a destroyed panel and must not be used.
    panel.reset();
    lateJump();
    EXPECT_EQ (undoCount(), 3);
}

TEST_F (HistoryPanelFixture, TheTimerPollsOnlyAShowingPanel)
{
    edit ("melodic-edit", historyTestEpoch);
    auto& p = makeShownPanel (320, 240);
    // Every row build raises the panel's counter, so comparing it with this expected value tells
    // whether a tick did any work.
    auto builds = p.getRowBuildCount();

    // Squeezed to its header in the dock, or not on screen: nothing.
    p.setSize (320, 0);
    p.timerCallback();
    EXPECT_EQ (p.getRowBuildCount(), builds);
    p.setSize (320, 240);
    host->setVisible (false);
    p.timerCallback();
    EXPECT_EQ (p.getRowBuildCount(), builds);
    host->setVisible (true);

    // The first tick always refreshes.
    p.timerCallback();
    EXPECT_EQ (p.getRowBuildCount(), ++builds);

    // Unchanged counts: the rows are rebuilt on every fourth tick.
    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < 3; ++i)
            p.timerCallback();

        EXPECT_EQ (p.getRowBuildCount(), builds);
        p.timerCallback();
        EXPECT_EQ (p.getRowBuildCount(), ++builds);
    }

    // A change refreshes and scrolls to the marker.
    for (int i = 1; i < 30; ++i)
        edit ("melodic-edit", historyTestEpoch + 1000 * i);

    p.timerCallback();
    EXPECT_EQ (p.getRowBuildCount(), ++builds);
    // The viewport limits the position to its content, so 10000 simply means the bottom.
    p.getViewport().setViewPosition (0, 10000);
    ASSERT_GT (p.getViewport().getViewPositionY(), 0);
    edit ("rhythm-edit", historyTestEpoch + 40000);
    p.timerCallback();
    EXPECT_EQ (p.getRowBuildCount(), ++builds);
    EXPECT_EQ (p.visibleRow (0).label, "Rhythm: edit trig");
    // The new edit is row 0 and carries the marker, so the view has to come back up from the
    // bottom.
    EXPECT_EQ (p.getViewport().getViewPositionY(), 0);
    selkor::test::saveSnapshot (*host, "after_change");
}

TEST_F (HistoryPanelFixture, AShortenedLabelShowsItsWholeTextOnHover)
{
    nowMs = historyTestEpoch;
    // The label and its detail lines are joined into one string for the transaction. The panel
    // takes them apart again: the first part shows in the row, the rest only on hover.
    engine.undoManager.beginAction ("melodic-change-param", joinTransactionLabel ("Density of the ornaments", { "from 10 to 20" }));
    engine.undoManager.perform (new selkor::test::SizedUndoAction (10));
    edit ("tempo-set", historyTestEpoch + 1000);
    auto& p = makePanel (230, 200);
    selkor::test::snapshotOf (p);
    snapshot ("ellipsis");

    const auto& zones = p.getHoverZones();
    // Checked with ASSERT because at (-1) below would throw if the key were missing.
    ASSERT_EQ (zones.count (-1), 1u);
    const Gui::HitZone* labelZone = nullptr;

    for (const auto& zone : zones.at (-1))
        if (zone.text == "Melodic: change Density of the ornaments")
            labelZone = &zone;

    ASSERT_NE (labelZone, nullptr);
    // The later tempo edit is row 0, so the long label is in row 1, at 2 + 22 = 24.
    EXPECT_EQ (labelZone->area.getY(), HistoryPanel::rowsTop + HistoryPanel::rowHeight);
    EXPECT_EQ (labelZone->area.getX(), 18 + 30);

    const auto info = p.hoverInfoAt (labelZone->area.getCentre());
    EXPECT_EQ (info.lines.joinIntoString ("|"), "Melodic: change Density of the ornaments|from 10 to 20");
    EXPECT_EQ (info.area, labelZone->area);

    // Beside the label, the row's details over the whole row.
    const auto besideInfo = p.hoverInfoAt ({ 5, HistoryPanel::rowsTop + HistoryPanel::rowHeight + 3 });
    EXPECT_EQ (besideInfo.lines.joinIntoString ("|"), "from 10 to 20");
    EXPECT_EQ (besideInfo.area, juce::Rectangle<int> (0, 24, p.getBody().getWidth(), 22));

    // The short tempo row fits: no zone for it.
    for (const auto& zone : zones.at (-1))
        EXPECT_NE (zone.text, "Tempo: set");
}

TEST_F (HistoryPanelFixture, LayoutAndTourSteps)
{
    auto& p = makePanel (320, 400);
    // The two buttons share one pixel column: the first covers 220 to 266 and the second starts at
    // 265. The second ends at 312, 8 short of the panel's right edge.
    EXPECT_EQ (p.getEditsButton().getBounds(), juce::Rectangle<int> (320 - 8 - 92, 7, 46, 20));
    EXPECT_EQ (p.getAllButton().getBounds(), juce::Rectangle<int> (320 - 8 - 46 - 1, 7, 47, 20));
    // 8 pixels are kept free on both sides, so 320 - 16 = 304; the height comes to 328, which ends
    // the list at y = 362.
    EXPECT_EQ (p.getViewport().getBounds(), juce::Rectangle<int> (8, 34, 304, 392 - 26 - 4 - 34));
    EXPECT_EQ (p.getBody().getWidth(), 304 - 12);
    EXPECT_EQ (p.getEditsButton().getTitle(), "Edits only");
    EXPECT_EQ (p.getAllButton().getTitle(), "Everything");
    EXPECT_EQ (p.getEditsButton().getButtonText(), "edits");
    EXPECT_EQ (p.getBody().getTitle(), "History");

    const auto steps = p.tutorialSteps();
    ASSERT_EQ (steps.size(), 3u);
    // The steps point at this panel's own components, and their order is the order of the tour:
    // the edits button first, the list last.
    EXPECT_EQ (steps[0].target.getComponent(), &p.getEditsButton());
    EXPECT_EQ (steps[1].title, "All");
    EXPECT_EQ (steps[2].target.getComponent(), &p.getViewport());
    EXPECT_TRUE (steps[2].body.startsWith ("Newest at the top"));
}
