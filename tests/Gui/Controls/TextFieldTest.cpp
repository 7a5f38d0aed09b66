/*
 * Drives a Gui::TextField through insertion, paste, its context menu and its callbacks, then
 * checks the resulting text, selection and caret. Each test works on a ShownField, which gives the
 * field a size and the program's look. Direct insertion and the paste command are both expected to
 * obey the same length limit. The menu tests create a MenuCapture before opening a menu, pick a
 * row from what it captured, and run the message loop until idle before reading the outcome.
 */
#include "Gui/Controls/TextField.h"

#include "Gui/Controls/SelkorMenu.h"
#include "Style/SelkorLookAndFeel.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    juce::String repeated (juce::juce_wchar character, int count)
    {
        return juce::String::repeatedString (juce::String::charToString (character), count);
    }

    /** A field as a panel shows it: sized, in the program's look. */
    struct ShownField
    {
        explicit ShownField (bool multiLine = false)
        {
            field.setLookAndFeel (&lookAndFeel);
            field.setMultiLine (multiLine);
            field.setBounds (0, 0, 240, multiLine ? 80 : 24);
        }

        ~ShownField() { field.setLookAndFeel (nullptr); }

        // Declared before the field so that it is destroyed after it: setLookAndFeel takes a plain
        // pointer and no ownership.
        selkor::LookAndFeel_V4 lookAndFeel;
        Gui::TextField field;
    };
}

TEST (TextField, PasteGuardKeepsTextWithinTheLimit)
{
    // kept is the smaller of inserted and the room left, which is the limit minus the text outside
    // the selection. With 250 present and 10 selected, 240 stay, so 256 - 240 = 16 of the 40
    // characters go in. In the last row it is 16384 - (16380 - 2) = 6.
    struct Case { const char* name; bool multiLine; int present; juce::Range<int> selection; int inserted; int kept; };

    for (const auto& c : { Case { "empty one-line field", false, 0, {}, 300, 256 },
                           Case { "selection counts as room", false, 250, { 100, 110 }, 40, 16 },
                           Case { "full field takes nothing", false, 256, {}, 5, 0 },
                           Case { "multi-line field", true, 0, {}, 20000, 16384 },
                           Case { "multi-line field nearly full", true, 16380, { 0, 2 }, 50, 6 } })
    {
        SCOPED_TRACE (c.name);
        ShownField shown (c.multiLine);
        auto& field = shown.field;
        // Old text is all 'a' and new text all 'b', so the two can be counted apart afterwards.
        field.setText (repeated ('a', c.present), false);
        field.setHighlightedRegion (c.selection);

        field.insertTextAtCaret (repeated ('b', c.inserted));

        EXPECT_EQ (field.getText().length(), c.present - c.selection.getLength() + c.kept);
        EXPECT_EQ (field.getText().retainCharacters ("b").length(), c.kept);
    }
}

TEST (TextField, PasteGuardTurnsTabsIntoSpacesInOneLineFieldsOnly)
{
    for (const auto multiLine : { false, true })
    {
        SCOPED_TRACE (multiLine);
        ShownField shown (multiLine);
        shown.field.insertTextAtCaret ("name\tvalue\t");
        EXPECT_EQ (shown.field.getText(), multiLine ? "name\tvalue\t" : "name value ");
    }
}

TEST (TextField, PasteThroughTheMenuGoesThroughTheGuard)
{
    ShownField shown;
    auto& field = shown.field;
    field.setText (repeated ('a', 250), false);
    field.setHighlightedRegion ({ 0, 10 });

    // The X clipboard is shared with everything else running: set it right before the paste.
    juce::SystemClipboard::copyTextToClipboard (repeated ('c', 30) + "\t");
    // Replacing 10 of the 250 characters leaves room for 256 - 240 = 16, so the paste is cut after
    // 16 of its 31 characters and the tab at its end does not get in.
    field.performPopupMenuAction (selkor::menu::textEditorPaste);

    EXPECT_EQ (field.getText(), repeated ('c', 16) + repeated ('a', 240));
}

TEST (TextField, RightClickOpensTheFieldsMenuWithoutMovingTheCaret)
{
    ShownField shown;
    auto& field = shown.field;
    field.setText ("A pattern name", false);
    field.setHighlightedRegion ({ 2, 9 });

    selkor::test::MenuCapture capture;
    // The click lands near the right end of the 240-pixel field, away from the selected word, so a
    // caret that followed the mouse would fail the checks below.
    selkor::test::mouse::rightClick (field, { 220.0f, 12.0f });

    ASSERT_EQ (capture.count(), 1);
    EXPECT_EQ (capture.last().trigger, selkor::menu::Trigger::contextClick);
    EXPECT_EQ (capture.last().choicePaths(), juce::StringArray ({ "Cut", "Copy", "Paste", "Delete", "Select All" }));
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (2, 9));
    EXPECT_EQ (field.getCaretPosition(), 9);

    // Picking a row does what it says.
    ASSERT_TRUE (capture.pick ("Delete"));
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    // Characters 2 up to 9 are the word "pattern"; the spaces on both sides of it remain.
    EXPECT_EQ (field.getText(), "A  name");

    // A left click still goes to the editor and moves the caret.
    selkor::test::mouse::click (field, { 2.0f, 12.0f });
    EXPECT_EQ (field.getCaretPosition(), 0);
    EXPECT_EQ (capture.count(), 1);

    const auto file = selkor::test::saveSnapshot (field);
    EXPECT_TRUE (file.existsAsFile());
}

TEST (TextField, ExtraItemsFollowASeparatorAndCustomActionsComeFirst)
{
    ShownField shown;
    auto& field = shown.field;
    field.setText ("Bank", false);
    // Starts with nothing selected, so the selection alone tells later whether select-all ran.
    field.setHighlightedRegion ({ 0, 0 });

    int renames = 0;
    field.extraMenuItems = [] (juce::PopupMenu& menu) { selkor::menu::addItem (menu, 1, "Rename", 0, true); };
    field.customMenuAction = [&renames] (int id)
    {
        if (id == 1)
            ++renames;

        // Select all stays with the field's owner.
        return id == 1 || id == juce::StandardApplicationCommandIDs::selectAll;
    };

    selkor::test::MenuCapture capture;
    field.showContextMenu ({ 10, 10 });
    ASSERT_EQ (capture.count(), 1);

    const auto& rows = capture.last().rows;
    // Five standard rows, a separator and Rename make seven. The assert ends the test before
    // rows[5] and rows[6] could be read out of range.
    ASSERT_EQ (rows.size(), 7u);
    EXPECT_TRUE (rows[5].isSeparator);
    EXPECT_EQ (rows[6].text, "Rename");

    ASSERT_TRUE (capture.pick ("Rename"));
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (renames, 1);

    // Answered true: the framework's own select-all does not run; answered false, it does.
    field.performPopupMenuAction (juce::StandardApplicationCommandIDs::selectAll);
    EXPECT_TRUE (field.getHighlightedRegion().isEmpty());

    field.customMenuAction = [] (int) { return false; };
    field.performPopupMenuAction (juce::StandardApplicationCommandIDs::selectAll);
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 4));
}

TEST (TextField, PickingAfterTheFieldIsGoneDoesNothing)
{
    // Shared by both rounds: the first, with the field alive, raises it to 1, and the second must
    // leave it there.
    int actions = 0;
    selkor::test::MenuCapture capture;

    for (const auto deleteFirst : { false, true })
    {
        SCOPED_TRACE (deleteFirst);
        auto shown = std::make_unique<ShownField>();
        shown->field.setText ("Kept", false);
        shown->field.extraMenuItems = [] (juce::PopupMenu& menu) { selkor::menu::addItem (menu, 1, "Rename", 0, true); };
        shown->field.customMenuAction = [&actions] (int) { ++actions; return true; };

        shown->field.showContextMenu ({ 5, 5 });

        // The menu is already captured here, so the pick below is made for a field that has been
        // destroyed.
        if (deleteFirst)
            shown.reset();

        ASSERT_TRUE (capture.pick ("Rename"));
        EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
        EXPECT_EQ (actions, 1);   // only the field that still existed acted
    }
}
