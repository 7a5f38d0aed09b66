/*
 * Puts preset XML on a private clipboard, has the paste builders turn it into popup menus, and
 * compares the rows with what the preset holds. A shown menu goes through selkor::menu::show and
 * is read back from a MenuCapture as rows and paths. Picked items are judged by their effect on
 * the engine: the state, the undo history and the parsed name of the last transaction. The
 * clipboard has to be filled before a builder runs, and after a pick the message loop has to run
 * before the result can be checked.
 */
#include "Gui/Clipboard/PasteMenus.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Clipboard/CopyPasteManager.h"
#include "SelkorEditor.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;
    namespace paste = Gui::PasteMenus;
    using selkor::test::makeProcessor;

    /** A clipboard preset with one of everything a menu offers, and a few that it must not. */
    juce::String fixturePreset (const juce::String& storedSlots = {}, const juce::String& kickLabel = "Kick")
    {
        // The voices differ on purpose: 0 has a label and a trig, 1 has an instrument and an
        // accent lane but its one step is trig 0, and 2 has a trig but no name of any kind. A menu
        // of voices with trigs therefore shows "Kick" and "L3", while a menu of accent lanes shows
        // "SD" alone.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Selkor>\n"
               "  <PARAM id=\"MACRO:3\" value=\"0.1\"/>\n"
               "  <PARAM id=\"MACRO:4\" value=\"0.2\" label=\"Cutoff\"/>\n"
               "  <rhythm steps=\"2\">\n"
               "    <voice index=\"0\" label=\"" + kickLabel + "\"><pattern><step trig=\"1\"/><step/></pattern></voice>\n"
               "    <voice index=\"1\" instrument=\"SD\"><pattern><step trig=\"0\"/></pattern>"
               "<deviation:accent><step value=\"3\"/></deviation:accent></voice>\n"
               "    <voice index=\"2\"><pattern><step trig=\"1\"/></pattern></voice>\n"
               "  </rhythm>\n"
               "  <melodic><pattern><step key=\"1\"/></pattern><deviation:velocity><step value=\"1\"/></deviation:velocity></melodic>\n"
               "  <chord><pattern><step key=\"0\"/></pattern><deviation:bright><step value=\"1\"/></deviation:bright></chord>\n"
               "  <automations>\n"
               "    <automation:automat5 sequencer=\"0\" name=\"Filter\"><step/></automation:automat5>\n"
               "    <automation:automat6 sequencer=\"127\"><step/><step/></automation:automat6>\n"
               "  </automations>\n"
               + storedSlots +
               "</Selkor>\n";
    }

    // Goes in as storedSlots, just before the closing root tag. Its one voice has a label and a
    // trig, so slot B03 adds exactly one voice row, "Snare", to a voice menu.
    const juce::String storedB03 = "  <variants current=\"A01\"><variant:B03><rhythm steps=\"1\">"
                                   "<voice index=\"4\" label=\"Snare\"><pattern><step trig=\"1\"/></pattern></voice>"
                                   "</rhythm></variant:B03></variants>\n";

    /** A clipboard of the test's own: the X clipboard is shared by every test process on the
        display, so another test could replace its text between a write and a read. */
    struct PrivateClipboard final : CopyPasteManager::TextClipboard
    {
        juce::String readText() const override { return text; }
        void writeText (const juce::String& newText) override { text = newText; }
        juce::String text;
    };

    /** An editor with a component inside it, the one a user right-clicks; its clipboard service
        reads a private clipboard, which every test sets right before it builds a menu. */
    class PasteMenusMenus : public testing::Test
    {
    protected:
        void SetUp() override
        {
            processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
            // The cast gives null for any other editor type. The assertion then ends SetUp before
            // the editor is used, and TearDown still runs, which is why it tests for null.
            editor.reset (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
            ASSERT_NE (editor, nullptr);
            // The parent link is what matters here, not visibility: a chosen item pastes through
            // the clipboard service of the editor its component sits in, and does nothing without
            // one.
            editor->addChildComponent (clicked);
            editor->copyPasteManager().useClipboard (clipboard);
        }

        // Takes the editor down before the processor it was created from, which the fixture's
        // destructor releases later. A test may already have reset the editor, so null is accepted
        // here.
        void TearDown() override
        {
            if (editor != nullptr)
                editor->removeChildComponent (&clicked);

            editor.reset();
        }

        // Writes the text field straight through the shared pointer, so the editor's service sees
        // the new text at its next read.
        void setClipboard (const juce::String& text) { clipboard->text = text; }

        // Sends the menu through the program's own show function and returns the capture's record
        // of it. The result is a reference into the capture, not a copy, so read it before showing
        // another menu.
        selkor::test::ShownMenu& show (juce::PopupMenu menu)
        {
            selkor::menu::show (menu, juce::PopupMenu::Options(), selkor::menu::Trigger::anchored, {});
            return capture.last();
        }

        // The paths join sub-menu levels with " > ", list a parent as a row of its own and leave
        // separators out. Tests that care about separators look at the rows instead.
        juce::StringArray rowsOf (juce::PopupMenu menu) { return show (std::move (menu)).choicePaths(); }

        SelkorEngine& engine() { return processor->getEngine(); }
        // Reads the id out of the latest undo description, so a test can tell which action ran
        // without comparing the text a user sees.
        juce::String lastActionId() { return parseTransactionName (engine().undoManager.getUndoDescription()).actionId; }

        std::unique_ptr<SelkorProcessor> processor;
        std::unique_ptr<SelkorEditor> editor;
        juce::Component clicked;
        selkor::test::MenuCapture capture;
        std::shared_ptr<PrivateClipboard> clipboard = std::make_shared<PrivateClipboard>();
    };
}

// Checks the text helpers directly on a parsed tree, with no editor or engine. Voice names fall
// back from label to instrument to "L" plus the index counted from one, so index 2 gives "L3".
TEST (PasteMenusTexts, NamesAsTheUserKnowsThem)
{
    const auto tree = juce::ValueTree::fromXml (fixturePreset());
    ASSERT_TRUE (tree.isValid());

    EXPECT_EQ (paste::capitaliseFirst ("velocity"), "Velocity");
    EXPECT_EQ (paste::voiceDisplayName (tree, 0), "Kick") << "the label";
    EXPECT_EQ (paste::voiceDisplayName (tree, 1), "SD") << "the instrument without a label";
    EXPECT_EQ (paste::voiceDisplayName (tree, 2), "L3") << "neither";
    EXPECT_EQ (paste::voiceDisplayName (juce::ValueTree ("Selkor"), 0), "L1") << "no rhythm";
    EXPECT_EQ (paste::macroTitle (tree, 3), "Macro 3");
    EXPECT_EQ (paste::macroTitle (tree, 4), "Macro 4: Cutoff");
    EXPECT_EQ (paste::automationLaneTitle (tree, "automat5"), "Lane 5: Filter");
    // The fixture has no automat9, so the number comes from the id itself and no name follows it.
    EXPECT_EQ (paste::automationLaneTitle (tree, "automat9"), "Lane 9");
    EXPECT_FALSE (paste::automationLaneHasContent (tree, "automat6")) << "unassigned and unnamed, steps or not";
    // A step with trig 0 does not count as a trig, though the voice has a pattern.
    EXPECT_FALSE (paste::voiceHasTrigs (tree, 1));
    EXPECT_TRUE (paste::voiceDeviationLaneHasContent (tree, 1, "accent"));
}

TEST_F (PasteMenusMenus, EachBuilderOffersWhatTheClipboardHolds)
{
    setClipboard (fixturePreset());
    auto& e = engine();

    // The menus are built while the array is initialised, so all of them read the clipboard text
    // set above, and are shown later one at a time.
    struct Case { const char* what; juce::PopupMenu menu; juce::StringArray rows; };
    // The last four cases go through laneMenuForParameter, which picks the kind of menu from a
    // number: 11 gives the automation lanes, 9 the melodic lanes except its own, and 43 and -1
    // give an empty menu instead of failing.
    const Case cases[] {
        { "voices with trigs", paste::voiceMenu (e, clicked, 5), { "Kick", "L3" } },
        { "a voice's lanes, trigs or not", paste::rhythmLaneMenu (e, clicked, 0, "accent"), { "SD" } },
        { "phrases", paste::melodicPatternMenu (e, clicked), { "Phrase A", "Phrase A > Onto Phrase A", "Phrase A > Onto Phrase B" } },
        { "melodic lanes", paste::melodicLaneMenu (e, clicked, "key"), { "Velocity" } },
        { "the chord", paste::chordMenu (e, clicked), { "Chord Pattern" } },
        { "chord lanes", paste::chordLaneMenu (e, clicked, "invert"), { "Bright" } },
        { "assigned or named automation lanes", paste::automationLaneMenu (e, clicked, "automat2"), { "Lane 5: Filter" } },
        { "macros", paste::macroMenu (e, clicked, 1), { "Macro 3", "Macro 4: Cutoff" } },
        { "lane 43", paste::laneMenuForParameter (e, clicked, 43), {} },
        { "lane -1", paste::laneMenuForParameter (e, clicked, -1), {} },
        { "lane 11", paste::laneMenuForParameter (e, clicked, 11), { "Lane 5: Filter" } },
        { "lane 9", paste::laneMenuForParameter (e, clicked, 9), { "Velocity" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Joining the rows puts both complete lists in a failure message. An empty menu joins to
        // an empty string, so the cases without rows are compared too.
        EXPECT_EQ (rowsOf (c.menu).joinIntoString (" | "), c.rows.joinIntoString (" | "));
    }

    // The preset names no current slot, and its content is still offered as A01. The separator
    // after it stays although no stored slot follows.
    const auto& slots = show (paste::variantMenu (e, clicked, "C01"));
    ASSERT_EQ (slots.rows.size(), 2u);
    EXPECT_EQ (slots.rows[0].text, "Pattern A01");
    EXPECT_TRUE (slots.rows[1].isSeparator);
}

TEST_F (PasteMenusMenus, OtherStoredSlotsComeUnderTheirOwnSubMenu)
{
    setClipboard (fixturePreset (storedB03));
    const auto& shown = show (paste::voiceMenu (engine(), clicked, 5));

    EXPECT_EQ (shown.choicePaths(), juce::StringArray ({ "Kick", "L3", "Pattern B03", "Pattern B03 > Snare" }));
    // Guards the index below: rows 0 and 1 are "Kick" and "L3", so the separator is row 2.
    ASSERT_GE (shown.rows.size(), 3u);
    EXPECT_TRUE (shown.rows[2].isSeparator) << "the slots are set apart from the current one";
    EXPECT_EQ (rowsOf (paste::variantMenu (engine(), clicked, "C01")), juce::StringArray ({ "Pattern A01", "Pattern B03" }));
}

TEST_F (PasteMenusMenus, TheEditMenusSectionsComeInTheirOrder)
{
    setClipboard (fixturePreset());
    juce::PopupMenu menu;
    // Stands for an entry the edit menu already has. The appended sections must come after it,
    // behind a separator.
    selkor::menu::addActionItem (menu, "Paste", 0, [] {}, true);
    paste::appendToPasteMenu (menu, engine(), clicked);

    const auto& shown = show (menu);
    juce::StringArray topLevel;

    // Sub-menu rows are part of the same flat list, so depth 0 picks out the section titles.
    for (const auto& row : shown.rows)
        if (row.depth == 0 && ! row.isSeparator)
            topLevel.add (row.text);

    EXPECT_EQ (topLevel, juce::StringArray ({ "Paste", "Pattern", "Rhythm Voice", "Melodic Phrase", "Chord", "Automation Lane",
                                              "Melodic Deviation Lane", "Chord Deviation Lane", "Macro" }));
    EXPECT_TRUE (shown.rows[1].isSeparator);

    const auto liveName = paste::voiceDisplayName (engine().parameters.state, 7);
    // The first and the last of the checked targets, A01 and H16, show that the banks run from A
    // to H and the slots up to 16.
    EXPECT_NE (shown.row ("Pattern > Pattern A01 > Bank A > Onto A01"), nullptr);
    EXPECT_NE (shown.row ("Pattern > Pattern A01 > Bank H > Onto H16"), nullptr);
    EXPECT_NE (shown.row ("Rhythm Voice > Kick > Onto " + liveName), nullptr) << "target names come from the live state";
    EXPECT_NE (shown.row ("Macro > Macro 4: Cutoff > Onto Macro 16"), nullptr);
    EXPECT_EQ (shown.row ("Rhythm Voice > SD"), nullptr) << "a voice without trigs";

    // Text that is no preset must leave the menu without any sections.
    setClipboard ("nothing to paste");
    juce::PopupMenu untouched;
    paste::appendToPasteMenu (untouched, engine(), clicked);
    EXPECT_EQ (untouched.getNumItems(), 0);
}

TEST_F (PasteMenusMenus, AChosenItemReadsTheClipboardAgain)
{
    // Looks the voice up anew at each call, so it shows the state after a paste and not a copy
    // from before. Index 5 is the target the menus below are built for.
    auto voiceLabel = [this] { return getVoice (engine().parameters.state.getChildWithName (ids::rhythm), 5)[ids::label].toString(); };

    // The clipboard changed after the menu was built: the new content lands.
    setClipboard (fixturePreset (storedB03));
    show (paste::voiceMenu (engine(), clicked, 5));
    setClipboard (fixturePreset (storedB03, "Kick two"));
    // The item still reads "Kick", as it was built from the earlier text. The label "Kick two" in
    // the state proves that the paste read the clipboard at the time of the choice.
    ASSERT_TRUE (capture.pick ("Kick"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (voiceLabel(), "Kick two");
    EXPECT_EQ (lastActionId(), "paste-voice");

    // The slot the item names no longer holds what it offered: nothing.
    show (paste::voiceMenu (engine(), clicked, 5));
    setClipboard (fixturePreset());
    // Counted after the first paste, so an equal count later means that the failed choice did not
    // even open an undo step.
    const auto steps = engine().undoManager.getUndoDescriptions().size();
    ASSERT_TRUE (capture.pick ("Pattern B03 > Snare"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (engine().undoManager.getUndoDescriptions().size(), steps);
    EXPECT_EQ (voiceLabel(), "Kick two");
}

TEST_F (PasteMenusMenus, AnItemDoesNothingOnceItsComponentOrEditorIsGone)
{
    setClipboard (fixturePreset());
    // Goes through the processor, which outlives the editor, so the count can still be taken after
    // the editor is destroyed.
    const auto steps = [this] { return engine().undoManager.getUndoDescriptions().size(); };

    // Out of the editor: no clipboard service to paste with.
    show (paste::macroMenu (engine(), clicked, 1));
    editor->removeChildComponent (&clicked);
    const auto before = steps();
    ASSERT_TRUE (capture.pick ("Macro 4: Cutoff"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (steps(), before);

    // The component itself gone.
    auto inside = std::make_unique<juce::Component>();
    editor->addChildComponent (*inside);
    show (paste::macroMenu (engine(), *inside, 1));
    // Destroys the component while its menu is still open. The item must notice this by itself,
    // since the pick below still finds it in the capture.
    inside.reset();
    ASSERT_TRUE (capture.pick ("Macro 4: Cutoff"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (steps(), before);

    // And the editor gone.
    editor->addChildComponent (clicked);
    show (paste::macroMenu (engine(), clicked, 1));
    // Here the component survives and its editor does not, the reverse of the case before.
    editor->removeChildComponent (&clicked);
    editor.reset();
    ASSERT_TRUE (capture.pick ("Macro 4: Cutoff"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (steps(), before);
}
