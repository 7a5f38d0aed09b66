/*
 * Checks the credits panel row by row against credits planted in the engine: ledger entries, style
 * credits in the state tree, the model's notes and sources, and the session's standing basis. A
 * fixture clears all of these, then builds the panel in a window with its timer stopped, so that
 * rows change only when a test builds a new panel or calls the poll itself. Ledger and panel read
 * separate clocks held by the fixture, which makes ages exact. Credits must be planted before the
 * panel is built or polled. The last tests use the factory styles and models and let the engine
 * write the credits.
 */
#include "Gui/Dock/OriginPanel.h"

#include "Service/Models/TrainedModelFiles.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Styles/ProvenanceBasis.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/StyleTree.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

using Gui::OriginPanel;

namespace ids = selkor::ids;

namespace
{
    // In milliseconds, and 20 seconds past a whole minute: 1700000000000 = 28333333 * 60000 +
    // 20000. The poll test relies on this, since one more second must stay within the same minute.
    constexpr std::int64_t originTestNow = 1700000000000;

    /** An engine with an empty ledger on a clock the test sets, and a credits panel over it
        whose timer the test drives. */
    struct OriginPanelFixture : selkor::test::EngineFixture
    {
        OriginPanelFixture()
        {
            engine.generationLedger.clear();
            // Reads ledgerMs at each call, so record can move the clock between entries.
            engine.generationLedger.epochClock = [this] { return ledgerMs; };
            root().removeChild (root().getChildWithName (ids::styleOrigin), nullptr);
            root().removeProperty (ids::aiNotes, nullptr);
            root().removeProperty (ids::aiOrigins, nullptr);
            // The basis is not part of the engine, so a new engine does not reset it. It is
            // cleared here against what ran before and in the destructor for what runs after.
            Service::clearSessionBasis();
        }

        ~OriginPanelFixture() override
        {
            // The host does not own the panel, so the panel is detached and destroyed before its
            // window. Both go before the base class takes down the engine that the panel was built
            // on.
            if (host != nullptr && panel != nullptr)
                host->removeChildComponent (panel.get());

            panel.reset();
            host.reset();
            Service::clearSessionBasis();
        }

        // A ValueTree is a handle on shared data, so writing to the returned copy changes the
        // engine's state.
        juce::ValueTree root() { return engine.parameters.state; }

        /** The panel built over the state as it is now, inside a window so that it shows. */
        OriginPanel& makePanel (int width = 360, int height = 640)
        {
            // Takes down the panel of an earlier call. References that call returned dangle from
            // here on, so tests that build twice must use the new return value or the panel
            // member.
            if (host != nullptr && panel != nullptr)
                host->removeChildComponent (panel.get());

            panel = std::make_unique<OriginPanel> (engine);
            // Without this a timer poll could rebuild the rows in the middle of a test and upset
            // the rebuild counts.
            panel->stopTimer();
            panel->epochClock = [this] { return nowMs; };
            panel->setSize (width, height);

            host = std::make_unique<juce::Component>();
            host->setSize (width, height);
            host->addAndMakeVisible (*panel);
            // A component counts as showing only when it sits in a window on the desktop, and the
            // poll reads nothing for a panel that is not showing.
            host->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            host->setVisible (true);

            // The first showing poll always rebuilds, now with the test's clock.
            panel->timerCallback();
            return *panel;
        }

        // The clock moves first because the ledger stamps the entry from it. Each entry gets a
        // transaction number of its own, starting at 1.
        void record (int kind, const juce::String& detail, std::int64_t atMs)
        {
            ledgerMs = atMs;
            engine.generationLedger.record (++transaction, kind, detail, false);
        }

        // The credit comes back as a handle on the node already in the tree, so callers can still
        // add properties such as ids::wrote to it. Without a name the property stays unset and the
        // panel shows the id instead.
        juce::ValueTree addStyleCredit (const juce::String& sequencer, const juce::String& id, const juce::String& name = {})
        {
            auto origin = root().getOrCreateChildWithName (ids::styleOrigin, nullptr);
            juce::ValueTree credit ("style");
            credit.setProperty (ids::sequencer, sequencer, nullptr);
            credit.setProperty (ids::id, id, nullptr);

            if (name.isNotEmpty())
                credit.setProperty (ids::name, name, nullptr);

            origin.appendChild (credit, nullptr);
            return credit;
        }

        /** "kind|key|text" of every row, visible or not. */
        juce::StringArray rowLines (bool visibleOnly = false) const
        {
            juce::StringArray lines;

            for (const auto& row : panel->getRows())
                if (row.visible || ! visibleOnly)
                    lines.add (juce::String (row.kind) + "|" + row.key + "|" + row.text);

            return lines;
        }

        /** The texts of the visible entries. */
        juce::StringArray entryTexts() const
        {
            juce::StringArray texts;

            for (const auto& row : panel->getRows())
                if (row.visible && row.kind == Gui::creditEntry)
                    texts.add (row.text);

            return texts;
        }

        juce::StringArray visibleHeadings() const
        {
            juce::StringArray texts;

            for (const auto& row : panel->getRows())
                if (row.visible && row.kind == Gui::creditHeading)
                    texts.add (row.text);

            return texts;
        }

        /** A click on the chip, as the button gives it: toggled, then its click. */
        void clickChip (int kind)
        {
            auto& chip = panel->chip (kind);
            // Notifying here would already run onClick, and the call below would then run it a
            // second time and undo the choice.
            chip.setToggleState (! chip.getToggleState(), juce::dontSendNotification);
            chip.onClick();
        }

        void snapshot (const juce::String& name) { selkor::test::saveSnapshot (*panel, name); }

        // The panel's clock. The ledger has its own below, so an entry can be recorded in the past
        // while the panel stays at the present.
        std::int64_t nowMs = originTestNow;
        std::int64_t ledgerMs = originTestNow;
        std::uint64_t transaction = 0;
        std::unique_ptr<OriginPanel> panel;
        std::unique_ptr<juce::Component> host;
    };

    juce::String holdsOf (const juce::Component& component)
    {
        return component.getProperties()["selkorHolds"].toString();
    }
}

//==============================================================================
TEST_F (OriginPanelFixture, AnEmptyPieceListsEverySectionWithItsFallbackAndNoChip)
{
    auto& p = makePanel();
    const auto lines = rowLines();

    // The number in front is the row kind: 0 a heading, 1 an entry, 2 a note, 3 the gap between
    // two sections.
    const juce::StringArray expectedStart {
        "0||Who made this",
        "2||Nothing recorded yet.",
        "2||Credits count acts, not notes. Which of the steps you hear came from which hand is not credited yet.",
        "3||",
        "0||Style credits",
        "2||No style has been picked or has written anything in this piece yet."
    };

    // Four sections of 4, 4, 3 and 2 rows, each but the last ending in a gap. This has to stop the
    // test on failure, since the checks below go by index.
    ASSERT_EQ (lines.size(), 13) << lines.joinIntoString ("\n");

    for (int i = 0; i < expectedStart.size(); ++i)
        EXPECT_EQ (lines[i], expectedStart[i]);

    EXPECT_TRUE (lines[6].startsWith ("2||") && lines[6].endsWith ("Nearly every one lists what it was built from.")) << lines[6];
    EXPECT_EQ (lines[7], "3||");
    EXPECT_EQ (lines[8], "0||Every credit");
    EXPECT_EQ (lines[9], "2||No credits yet. They appear as styles, models and sources contribute to the piece.");
    EXPECT_EQ (lines[10], "3||");
    EXPECT_EQ (lines[11], "0||Not credited yet");
    EXPECT_TRUE (lines[12].startsWith ("2||Which steps came from which hand"));

    // The ledger summary is the one note in plain white.
    EXPECT_FALSE (p.getRows()[1].dim);
    EXPECT_TRUE (p.getRows()[2].dim);

    for (int kind = 0; kind < LedgerKind::count; ++kind)
        EXPECT_FALSE (p.chip (kind).isVisible()) << kind;

    EXPECT_EQ (p.getChipsHeight(), 0);
    EXPECT_EQ (p.getStripHeight(), 16);
    // These two sections have no fallback note: with nothing to show, their headings are left out
    // as well.
    EXPECT_FALSE (lines.joinIntoString ("\n").contains ("Liner notes"));
    EXPECT_FALSE (lines.joinIntoString ("\n").contains ("The model's sources"));
    snapshot ("empty piece");

    // A standing basis is enough to bring up the model's sources, even though no model has written
    // here. The entry then stands in place of the note that says so.
    Service::ProvenanceBasis basis;
    basis.kinds.add ("training");
    Service::setSessionBasis (basis);
    makePanel();

    const auto withBasis = rowLines();
    const auto heading = withBasis.indexOf ("0||The model's sources");
    ASSERT_GE (heading, 0) << withBasis.joinIntoString ("\n");
    EXPECT_TRUE (withBasis[heading + 1].startsWith ("1|standing|basis: ")) << withBasis[heading + 1];
    EXPECT_EQ (withBasis.indexOf ("2||No model has written to this piece. A model's own words appear here when one generates."), -1);
    snapshot ("standing basis alone");
}

TEST (OriginPanelTexts, RelativeTimesStepFromSecondsToTheDate)
{
    struct Case { std::int64_t agoMs; const char* expected; };

    // The pairs sit on both sides of each step. Parts of a unit are cut off, so 59999 ms is 59s
    // and not a minute, and ages under two seconds, as well as times in the future, read as now.
    const Case cases[] = {
        { 1999, "now" }, { 2000, "2s ago" }, { 59999, "59s ago" }, { 60000, "1m ago" },
        { 3599999, "59m ago" }, { 3600000, "1h ago" }, { 86399999, "23h ago" }, { -5000, "now" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OriginPanel::relativeTime (originTestNow - c.agoMs, originTestNow), c.expected) << c.agoMs;

    // Exactly 24 hours is the first age shown as a date. The expected text is formatted here too,
    // because the date depends on the time zone of the machine.
    const auto dayAgo = originTestNow - 86400000;
    EXPECT_EQ (OriginPanel::relativeTime (dayAgo, originTestNow), juce::Time (dayAgo).formatted ("%Y-%m-%d"));
    EXPECT_EQ (OriginPanel::relativeTime (0, originTestNow), "");
}

TEST (OriginPanelTexts, WriterLabelsDropTheClientPrefixOnlyInLowerCase)
{
    struct Case { const char* detail; const char* expected; };

    // The prefix match is case sensitive, so MCP stays as a word. Hyphens turn into spaces and
    // outer spaces are trimmed.
    const Case cases[] = {
        { "mcp-set-steps", "set steps" },
        { "MCP-set-steps", "MCP set steps" },
        { "  rhythm-mutate ", "rhythm mutate" },
        { "mcp-", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OriginPanel::writerLabel (c.detail), c.expected) << c.detail;

    EXPECT_EQ (OriginPanel::chipIconName (3), "menu-trained");
    EXPECT_EQ (OriginPanel::chipIconName (9), "");
    EXPECT_EQ (OriginPanel::kindColour (4).getARGB(), 0xFFFFB000u);
    // A kind outside the known ones falls back to an opaque mid grey.
    EXPECT_EQ (OriginPanel::kindColour (9).getARGB(), 0xFF808080u);
}

TEST_F (OriginPanelFixture, NeighbouringEqualCreditsCollapseIntoOneRowStampedWithTheNewest)
{
    struct Case { const char* name; std::vector<const char*> details; juce::StringArray expectedTexts; juce::StringArray expectedKeys; };

    // Only direct neighbours collapse: three equal acts make one row with a count, while another
    // act in between keeps all three apart. Rows run from newest to oldest.
    const Case cases[] = {
        { "AAA", { "rhythm-mutate", "rhythm-mutate", "rhythm-mutate" },
          { "by hand: rhythm mutate, 3 times" }, { "now" } },
        { "ABA", { "rhythm-mutate", "mcp-set-steps", "rhythm-mutate" },
          { "by hand: rhythm mutate", "by hand: set steps", "by hand: rhythm mutate" }, { "now", "30s ago", "1m ago" } },
    };

    for (const auto& c : cases)
    {
        engine.generationLedger.clear();

        // The acts are 30 seconds apart: the first is 60000 ms old, the second 30000 and the third
        // 0, which gives the ages 1m ago, 30s ago and now.
        for (size_t i = 0; i < c.details.size(); ++i)
            record (LedgerKind::hand, c.details[i], originTestNow - 60000 + 30000 * (std::int64_t) i);

        makePanel();
        juce::StringArray texts, keys;
        // Other sections can hold entries too, so rows count only between the Every credit heading
        // and the next one.
        bool inCredits = false;

        for (const auto& row : panel->getRows())
        {
            if (row.kind == Gui::creditHeading)
                inCredits = row.text == "Every credit";
            else if (inCredits && row.kind == Gui::creditEntry)
            {
                texts.add (row.text);
                keys.add (row.key);
                EXPECT_EQ (row.hand, LedgerKind::hand);
            }
        }

        EXPECT_EQ (texts, c.expectedTexts) << c.name;
        EXPECT_EQ (keys, c.expectedKeys) << c.name;
        snapshot (c.name);
    }
}

TEST_F (OriginPanelFixture, ModelSourceLinesSplitAtTwoSpacesAndNameWhatTheyWentThrough)
{
    // Two spaces part the key from the text. The first line has single spaces only, so all of it
    // becomes the key. The blank line makes no row, and the name in square brackets moves to the
    // end of the text after "through".
    root().setProperty (ids::aiOrigins, "melodic line\n   \nrhythm  kick and snare [reference loop]\nchord  plain words", nullptr);
    auto& p = makePanel();

    struct Expected { const char* key; const char* text; };
    const Expected expected[] = {
        { "melodic line", "" },
        { "rhythm", "kick and snare, through reference loop" },
        { "chord", "plain words" },
    };

    // These point into the panel's own rows and hold only until its next rebuild.
    std::vector<const Gui::CreditRow*> sourceRows;

    for (const auto& row : p.getRows())
        if (row.kind == Gui::creditEntry && row.hand == LedgerKind::model)
            sourceRows.push_back (&row);

    ASSERT_EQ (sourceRows.size(), std::size (expected));

    for (size_t i = 0; i < sourceRows.size(); ++i)
    {
        EXPECT_EQ (sourceRows[i]->key, expected[i].key);
        EXPECT_EQ (sourceRows[i]->text, expected[i].text);
    }

    // The ledger is empty here, so the source lines alone bring up the model's chip.
    EXPECT_TRUE (p.chip (LedgerKind::model).isVisible());
    snapshot ("model sources");
}

TEST_F (OriginPanelFixture, StyleCreditsComeChordMelodicRhythmThenTheRestWithWhatTheyWereBuiltFrom)
{
    selkor::test::StyleTree tree;
    tree.factory.getChildFile ("chord").createDirectory();
    // Writes a minimal style that differs only in its id and meta. The meta text is pasted in as
    // it is, so it must be valid JSON.
    const auto rhythmStyle = [&tree] (const juce::String& id, const juce::String& meta)
    {
        tree.write ("factory/rhythm/" + id + ".style.json",
                    R"({"spec": "selkor-style/1", "id": ")" + id + R"(", "name": ")" + id
                    + R"(", "entry": {"rhythm": "p"}, "rules": {"p": {"kind": "pipeline", "stages": []}}, "meta": )" + meta + "}");
    };
    // The padding has to be trimmed and the blank source dropped, which leaves two "Built from"
    // rows.
    rhythmStyle ("listed", R"({"sources": ["  first source ", " ", "second source"]})");
    // A sources value that is not a list must give no "Built from" row and must not disturb the
    // rest of the credit.
    rhythmStyle ("unlisted", R"({"sources": "not a list"})");
    engine.styleLoader = std::make_unique<Service::StyleLoader> (tree.factory, tree.user);
    engine.styleLoader->loadStyleLibrary();

    selkor::test::TemporaryFolder models ("selkor-origin-models");
    const auto modelsFolder = models.folder.getChildFile ("models");
    modelsFolder.createDirectory();
    modelsFolder.getChildFile ("Rhythm-A.bin").replaceWithText ("x");
    // Sits one level above the models folder, just where the id "../outside" would lead. The
    // credit must still read as not installed: an id may not reach out of the folder.
    models.folder.getChildFile ("outside.bin").replaceWithText ("x");
    // The override holds beyond this engine, so it is cleared again as soon as the rows are built.
    selkor::setModelsFolderOverride (modelsFolder.getFullPathName());

    // Every credit here wrote part of the piece but one: a part's current style that wrote nothing.
    const auto writer = [this] (const juce::String& sequencer, const juce::String& id, const juce::String& name = {})
    {
        auto credit = addStyleCredit (sequencer, id, name);
        credit.setProperty (ids::wrote, 1, nullptr);
        return credit;
    };
    // The credits go in out of order on purpose. The panel sorts them chord, melodic, rhythm, then
    // unknown sequencers such as "elsewhere", and keeps the order of adding within each.
    writer ("rhythm", "listed");
    // No style has this id, but the models folder holds Rhythm-A.bin, so it is credited as a
    // trained model set.
    writer ("elsewhere", "Rhythm-A");
    writer ("melodic", "../outside");
    // Without ids::wrote this credit gets no row at all, which is why its name is missing from the
    // expected texts.
    addStyleCredit ("chord", "current", "Current but silent");
    auto written = writer ("chord", "gone", "Written one");
    // Marks the style as a model's work. Its own line and brief are shown, and since no sources
    // were stored with it the basis reads as not declared.
    written.setProperty (ids::ai, 1, nullptr);
    written.setProperty (ids::line, "A model wrote it", nullptr);
    written.setProperty (ids::brief, "bright", nullptr);
    writer ("rhythm", "unlisted");
    writer ("melodic", "");

    auto& p = makePanel();
    selkor::setModelsFolderOverride ({});

    const juce::StringArray expected {
        "Written one, wrote part of this piece",
        "A model wrote it",
        "basis: not declared (written before sources were asked for)",
        "Asked for: bright",
        "../outside, wrote part of this piece",
        "Not installed on this machine, so its credit cannot be read here",
        ", wrote part of this piece",
        "Not installed on this machine, so its credit cannot be read here",
        "listed, wrote part of this piece",
        "Ships with Selkor",
        "Built from: first source",
        "Built from: second source",
        "unlisted, wrote part of this piece",
        "Ships with Selkor",
        "Rhythm-A, wrote part of this piece",
        "A trained model set that ships with Selkor",
    };

    juce::StringArray texts;
    bool inStyles = false;

    for (const auto& row : p.getRows())
    {
        if (row.kind == Gui::creditHeading)
            inStyles = row.text == "Style credits";
        else if (inStyles && row.kind == Gui::creditEntry)
            texts.add (row.text);
    }

    EXPECT_EQ (texts, expected) << texts.joinIntoString ("\n");
    // With an empty ledger the first section takes rows 0 to 3 and the Style credits heading row
    // 4, so row 5 is the first credit, "Written one".
    EXPECT_EQ (p.getRows()[5].hand, LedgerKind::model);   // the AI style's own row
    EXPECT_TRUE (p.chip (LedgerKind::trained).isVisible());
    snapshot ("style credits");
}

TEST_F (OriginPanelFixture, ParameterMovesAloneLeaveTheStripEmptyButShowTheirChip)
{
    record (LedgerKind::knob, "macro-move", originTestNow);
    record (LedgerKind::knob, "filter-move", originTestNow);
    auto& p = makePanel();

    // The same height as for an empty piece: parameter moves are credited below but take no share
    // in the strip.
    EXPECT_EQ (p.getStripHeight(), 16);
    EXPECT_TRUE (p.chip (LedgerKind::knob).isVisible());
    EXPECT_FALSE (p.chip (LedgerKind::hand).isVisible());
    EXPECT_GT (p.getChipsHeight(), 0);
    EXPECT_TRUE (entryTexts().contains ("parameter move: macro move"));
    snapshot ("parameter moves only");

    record (LedgerKind::hand, "rhythm-mutate", originTestNow);
    record (LedgerKind::model, "mcp-set-steps", originTestNow);
    // Nothing has polled since the two new records, so a new panel is built. The reference p
    // belongs to the old one and must not be used any more.
    makePanel();
    // The bar, one legend line and the verdict line.
    EXPECT_EQ (panel->getStripHeight(), 8 + 4 + 33);
    snapshot ("strip with gestures");
}

//==============================================================================
TEST_F (OriginPanelFixture, AChipShowsOnlyItsHandAndHidesSectionsWithoutIt)
{
    record (LedgerKind::hand, "rhythm-mutate", originTestNow - 5000);
    record (LedgerKind::model, "mcp-set-steps", originTestNow);
    root().setProperty (ids::aiNotes, "Liner text", nullptr);
    root().setProperty (ids::aiOrigins, "rhythm  a source", nullptr);
    auto ai = addStyleCredit ("rhythm", "gone", "Model style");
    // Makes the model the hand behind this style, so its rows stay when the model chip is on.
    ai.setProperty (ids::ai, 1, nullptr);
    ai.setProperty (ids::line, "written by a model", nullptr);
    ai.setProperty (ids::wrote, 1, nullptr);
    auto& p = makePanel();

    // While no chip is on, each one reports "shown", including the kinds without a credit, whose
    // chips are hidden.
    for (int kind = 0; kind < LedgerKind::count; ++kind)
        EXPECT_EQ (holdsOf (p.chip (kind)), "shown") << kind;

    // Only the ledger entry was made by hand. Notes belong to no hand, so a chip hides them all,
    // and a section without a visible entry loses its heading too.
    clickChip (LedgerKind::hand);
    EXPECT_EQ (p.getActiveChip(), LedgerKind::hand);
    EXPECT_EQ (visibleHeadings(), juce::StringArray ({ "Every credit" }));
    EXPECT_EQ (entryTexts(), juce::StringArray ({ "by hand: rhythm mutate" }));
    EXPECT_EQ (holdsOf (p.chip (LedgerKind::hand)), "shown alone");
    EXPECT_EQ (holdsOf (p.chip (LedgerKind::model)), "filtered out");

    for (const auto& row : p.getRows())
    {
        if (row.kind == Gui::creditNote)
        {
            EXPECT_FALSE (row.visible) << row.text;
        }
    }

    snapshot ("hand chip");

    // Chips exclude each other: choosing this one switches the hand chip off instead of adding to
    // it.
    clickChip (LedgerKind::model);
    EXPECT_FALSE (p.chip (LedgerKind::hand).getToggleState());
    EXPECT_EQ (visibleHeadings(), juce::StringArray ({ "Style credits", "The model's sources", "Every credit" }));
    EXPECT_TRUE (entryTexts().contains ("Model style, wrote part of this piece"));
    EXPECT_TRUE (entryTexts().contains ("from a model: set steps"));
    EXPECT_TRUE (entryTexts().contains ("a source"));
    snapshot ("model chip");

    // A second click on the active chip lifts the filter.
    clickChip (LedgerKind::model);
    EXPECT_EQ (p.getActiveChip(), -1);
    EXPECT_TRUE (visibleHeadings().contains ("Liner notes"));

    // The hand vanishes on a rebuild: its chip goes, off, and filters no more.
    clickChip (LedgerKind::hand);
    engine.generationLedger.clear();
    record (LedgerKind::model, "mcp-set-steps", originTestNow);
    // The poll rebuilds the rows within the same panel. A new panel would start without an active
    // chip and prove nothing about dropping one.
    p.timerCallback();
    EXPECT_FALSE (p.chip (LedgerKind::hand).isVisible());
    EXPECT_FALSE (p.chip (LedgerKind::hand).getToggleState());
    EXPECT_EQ (p.getActiveChip(), -1);
    EXPECT_TRUE (visibleHeadings().contains ("Who made this"));
}

TEST_F (OriginPanelFixture, SearchNarrowsByTextAndKeyAndAsksToExpand)
{
    // The entry's key becomes "10s ago". The query "AGO" finds it through the key, since its text
    // has no such word, and shows that case is ignored.
    record (LedgerKind::hand, "rhythm-mutate", originTestNow - 10000);
    auto& p = makePanel();
    int expandRequests = 0;
    p.onRequestExpand = [&expandRequests] { ++expandRequests; };

    struct Case { const char* query; bool clearShown; int expands; juce::StringArray headings; };

    // Spaces alone already bring up the clear button, but they neither filter nor ask for more
    // room. A real query asks once, even when it finds nothing.
    const Case cases[] = {
        { "   ", true, 0, { "Who made this", "Style credits", "Every credit", "Not credited yet" } },
        { "AGO", true, 1, { "Every credit" } },
        { "nothing like this", true, 1, {} },
        { "", false, 0, { "Who made this", "Style credits", "Every credit", "Not credited yet" } },
    };

    for (const auto& c : cases)
    {
        expandRequests = 0;
        p.setSearchText (c.query);
        EXPECT_EQ (p.getClearButton().isVisible(), c.clearShown) << c.query;
        EXPECT_EQ (expandRequests, c.expands) << c.query;
        EXPECT_EQ (visibleHeadings(), c.headings) << c.query;
        snapshot (juce::String ("search ") + (juce::String (c.query).trim().isEmpty() ? "blank" : c.query));
    }

    p.setSearchText ("ago");
    p.getClearButton().onClick();
    EXPECT_TRUE (p.getSearchField().isEmpty());
    EXPECT_FALSE (p.getClearButton().isVisible());
    EXPECT_EQ (visibleHeadings().size(), 4);
}

TEST_F (OriginPanelFixture, ThePollRebuildsOnlyOnChangeAndOnlyWhileShowing)
{
    auto& p = makePanel();
    // Building the panel has already polled, so the counts below are taken relative to this one.
    const auto afterFirst = p.getRebuildCount();

    struct Step { const char* name; std::function<void()> change; bool rebuilds; };

    // The steps build on each other, each measured against the state the last one left. Time
    // counts in whole minutes: from 20 seconds past the minute, 60000 ms reach the next one, while
    // 1000 ms more only get to second 21.
    const Step steps[] = {
        { "nothing changed", [] {}, false },
        { "ledger total", [this] { record (LedgerKind::hand, "rhythm-mutate", nowMs); }, true },
        { "liner notes", [this] { root().setProperty (ids::aiNotes, "new notes", nullptr); }, true },
        { "pattern notes", [this] { getMelodicPatternSide (root(), false).setProperty (ids::aiNotes, "A", nullptr); }, true },
        { "a minute passes", [this] { nowMs += 60000; }, true },
        { "a second passes", [this] { nowMs += 1000; }, false },
    };

    auto expected = afterFirst;

    for (const auto& step : steps)
    {
        step.change();
        p.timerCallback();
        expected += step.rebuilds ? 1 : 0;
        EXPECT_EQ (p.getRebuildCount(), expected) << step.name;
    }

    // Hidden or of no height: no reading at all.
    root().setProperty (ids::aiNotes, "changed while hidden", nullptr);
    p.setVisible (false);
    p.timerCallback();
    EXPECT_EQ (p.getRebuildCount(), expected);
    p.setVisible (true);
    p.setSize (p.getWidth(), 0);
    p.timerCallback();
    EXPECT_EQ (p.getRebuildCount(), expected);
    // The notes changed while hidden have not been read yet, so the first poll with some height
    // picks them up in a single rebuild.
    p.setSize (p.getWidth(), 400);
    p.timerCallback();
    EXPECT_EQ (p.getRebuildCount(), expected + 1);
}

TEST_F (OriginPanelFixture, TheSignatureHashesTheTextsAndCountsWholeMinutes)
{
    root().setProperty (ids::aiNotes, "ab", nullptr);
    auto& p = makePanel();
    // The signature is six fields joined by colons, and the poll test shows which changes must
    // alter it.
    const auto parts = juce::StringArray::fromTokens (p.changeSignature(), ":", "");

    ASSERT_EQ (parts.size(), 6);
    // The hash multiplies by 101 and adds each character: 97 * 101 + 98 = 9895.
    EXPECT_EQ (parts[0], juce::String (('a' * 101) + 'b'));
    EXPECT_EQ (parts[1], "0");
    EXPECT_EQ (parts[4], "0");
    // Whole minutes, here 28333333, so that ages are refreshed once a minute and not at every
    // poll.
    EXPECT_EQ (parts[5], juce::String (originTestNow / 60000));
}

TEST_F (OriginPanelFixture, TheSearchBarLeavesForTheDockAndComesBack)
{
    auto& p = makePanel();
    const auto ownTop = p.getViewport().getY();
    EXPECT_EQ (p.searchBar.getParentComponent(), &p);
    // The panel is 360 wide and leaves 8 pixels on either side, hence 344.
    EXPECT_EQ (p.searchBar.getBounds(), juce::Rectangle<int> (8, 7, 344, 24));
    EXPECT_EQ (p.getClearButton().getBounds().getWidth(), 16);

    juce::Component header;
    // Adding the bar to another parent takes it away from the panel. The panel's own size does not
    // change, so its layout has to be asked for by hand.
    header.addAndMakeVisible (p.searchBar);
    p.resized();
    // The viewport moves up by the 34 pixels that the bar's row took.
    EXPECT_EQ (p.getViewport().getY(), ownTop - 34);

    header.removeChildComponent (&p.searchBar);
    // Puts the bar back and lays the panel out again in one go, as no resized call follows.
    p.reclaimSearchBar (true);
    EXPECT_EQ (p.searchBar.getParentComponent(), &p);
    EXPECT_EQ (p.getViewport().getY(), ownTop);

    p.setSize (60, 300);
    // The body does not get narrower than 80, even in a panel 60 wide.
    EXPECT_EQ (p.getBody().getWidth(), 80);
}

namespace
{
    /** The credits panel over the factory styles and models of the checkout. */
    struct FactoryCredits : OriginPanelFixture
    {
        // Runs after the base constructor, so the state is already free of credits. The empty File
        // gives the loader no user folder, which keeps the styles of the machine out of the
        // results.
        FactoryCredits()
        {
            const juce::File resources (SELKOR_RESOURCES_FOLDER);
            engine.styleLoader = std::make_unique<Service::StyleLoader> (resources.getChildFile ("styles"), juce::File());
            engine.styleLoader->loadStyleLibrary();
            selkor::setModelsFolderOverride (resources.getChildFile ("models").getFullPathName());
        }

        // The override would otherwise carry over into the tests that follow.
        ~FactoryCredits() override { selkor::setModelsFolderOverride ({}); }

        /** The credited rows of the style credits as the panel shows them now: "sequencer|label". */
        juce::String styleCredits()
        {
            juce::StringArray credits;
            bool inStyles = false;

            // A new panel at each call, so the rows match the state of the moment. Only the bold
            // rows are the credits themselves. The others in the section are details such as what
            // a style was built from.
            for (const auto& row : makePanel().getRows())
            {
                if (row.kind == Gui::creditHeading)
                    inStyles = row.text == "Style credits";
                else if (inStyles && row.kind == Gui::creditEntry && row.bold)
                    credits.add (row.key + "|" + row.text);
            }

            return credits.joinIntoString ("\n");
        }

        static constexpr int houseGenre = 4;
    };
}

TEST_F (FactoryCredits, RollsFromTwoStylesCreditThoseTwoAndNothingElse)
{
    engine.pickRhythmStyle ("deep-house");
    // Credits are brought up to date by this call, so it has to follow each act before the panel
    // is read.
    engine.refreshStyleOrigin();
    EXPECT_EQ (styleCredits(), "") << "picked, but it wrote nothing yet";
    // The wording differs from that of an untouched piece, which says that no style has been
    // picked either.
    EXPECT_TRUE (rowLines().contains ("2||No style has written anything in this piece yet."));

    engine.generateRhythmGrammar (7, 16, "deep-house");
    engine.setChordGenre (houseGenre);
    engine.generateChords (houseGenre, 7, 16, -1, 0);
    engine.refreshStyleOrigin();
    // Chords come first although the rhythm was generated first: the panel sorts by sequencer and
    // not by time.
    EXPECT_EQ (styleCredits(), "chord|House, wrote part of this piece\n"
                               "rhythm|Deep House, wrote part of this piece");
    snapshot ("two styles");
}

TEST_F (FactoryCredits, ATrainedRollOverEveryStyleCreditsTheModelSetNotTheFilter)
{
    auto state = root();
    // Here "all" is a filter over the styles and not a style, so the credit has to name the model
    // set that wrote the part.
    engine.generateRhythmTrained (state, 16, 1.0f, "all");
    engine.refreshStyleOrigin();
    EXPECT_EQ (styleCredits(), "rhythm|Rhythm-" + engine.getRhythmTrainingSet() + ", wrote part of this piece");
    EXPECT_TRUE (entryTexts().contains ("A trained model set that ships with Selkor"));

    // A project saved before kept "all" as the writer: no style by that name is credited.
    root().setProperty (ids::rhythmWrittenByStyle, "all", nullptr);
    // With the stored credits gone, the refresh has only the old property to go by, and it must
    // not turn "all" into a credit.
    root().removeChild (root().getChildWithName (ids::styleOrigin), nullptr);
    engine.refreshStyleOrigin();
    EXPECT_EQ (styleCredits(), "");
}
