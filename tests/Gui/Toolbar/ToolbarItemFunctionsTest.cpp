/*
 * Checks the functions that find the toolbar or editor around a component, and the one that shows
 * a combo box's list as the program's menu. The menu tests share a path: fillKeyBox fills a box,
 * showHouseComboMenu opens its list, a MenuCapture created beforehand records what was shown, and
 * rowsOf turns the rows into one string to compare. Where a row is picked or the menu dismissed,
 * the message loop runs before the outcome is checked.
 */
#include "Gui/Toolbar/ToolbarItemFunctions.h"

#include "Gui/Toolbar/HideableToolbarButton.h"
#include "SelkorEditor.h"
#include "Support/ItemToolbar.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::menu::Trigger;

    juce::PopupMenu::Item rowWithoutId()
    {
        juce::PopupMenu::Item row ("Without an id");
        // JUCE menus return 0 when nothing was chosen, so a row with this id could not be told
        // from a dismissal.
        row.itemID = 0;
        return row;
    }

    /** A key box: a header, two keys, a separator, a sub-menu of two more, and a row of the box's
        menu that has no id (as a caller may add one), which the program's menu leaves out. */
    void fillKeyBox (juce::ComboBox& box)
    {
        box.addSectionHeading ("Major");
        box.addItem ("C", 1);
        box.addItem ("D", 2);
        box.addSeparator();

        // ComboBox has no call of its own for sub-menus, so this one goes in through the root
        // menu. F is added disabled, to show that the state carries over.
        juce::PopupMenu more;
        more.addItem (3, "E");
        more.addItem (4, "F", false);
        box.getRootMenu()->addSubMenu ("More", more);
        box.getRootMenu()->addItem (rowWithoutId());
    }

    // Writes each row as its path, with # before a header, * after a ticked row, then the disabled
    // mark and any id above 0. The ticked E with id 3 inside More gives "More > E* =3". A header
    // is never marked disabled.
    juce::String rowsOf (const selkor::test::ShownMenu& shown)
    {
        juce::StringArray rows;

        for (const auto& row : shown.rows)
        {
            if (row.isSeparator)
                rows.add ("---");
            else
                rows.add ((row.isSectionHeader ? "#" : "") + row.path + (row.ticked ? "*" : "")
                          + (row.enabled || row.isSectionHeader ? "" : " (disabled)")
                          + (row.id > 0 ? " =" + juce::String (row.id) : ""));
        }

        return rows.joinIntoString (", ");
    }
}

TEST (ToolbarItemFunctions, TheEnclosingBarAndEditorAreFoundAmongTheAncestors)
{
    selkor::test::ItemToolbar window ({ [] (int itemId) { return new HideableToolbarButton (itemId, "Play", nullptr, nullptr); } },
                                      100, 30);
    auto& button = window.item<HideableToolbarButton> (0);
    juce::Component insideTheButton;
    // The button does not own this child, which lives on the stack and is taken out again below.
    button.addChildComponent (insideTheButton);

    EXPECT_EQ (findEnclosingToolbar (button), &window.bar);
    EXPECT_EQ (findEnclosingToolbar (insideTheButton), &window.bar);
    EXPECT_EQ (findEnclosingToolbar (window), nullptr);
    EXPECT_EQ (findEnclosingEditor (button), nullptr);
    button.removeChildComponent (&insideTheButton);

    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // Declared after the processor so that the editor is destroyed first, as JUCE requires.
    std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    editor->addChildComponent (window);
    EXPECT_EQ (findEnclosingEditor (button), editor.get());
    EXPECT_EQ (findEnclosingEditor (*editor), nullptr) << "an ancestor, not the component itself";
    editor->removeChildComponent (&window);
}

TEST (ToolbarItemFunctions, AComboBoxListOpensAsTheProgramsMenu)
{
    selkor::test::MenuCapture capture;
    juce::ComboBox box;
    fillKeyBox (box);
    box.setSelectedId (3, juce::dontSendNotification);

    showHouseComboMenu (box, Trigger::contextClick);
    ASSERT_EQ (capture.count(), 1);
    EXPECT_EQ (capture.last().trigger, Trigger::contextClick);
    // Selecting E ticks its parent More as well, and the row without an id is absent.
    EXPECT_EQ (rowsOf (capture.last()), "#Major, C =1, D =2, ---, More*, More > E* =3, More > F (disabled) =4");

    // Every choice is a radio row.
    for (const auto& row : capture.last().rows)
    {
        // Headers, separators and the More row carry no id and are no choices, so they are
        // skipped.
        if (row.id > 0)
        {
            EXPECT_EQ (selkor::menu::markOf (*row.item)->kind, 2) << row.path;
        }
    }

    box.setSelectedId (1, juce::dontSendNotification);
    showHouseComboMenu (box, Trigger::anchored);
    ASSERT_EQ (capture.count(), 2);
    EXPECT_EQ (capture.last().trigger, Trigger::anchored);
    EXPECT_EQ (rowsOf (capture.last()), "#Major, C* =1, D =2, ---, More, More > E =3, More > F (disabled) =4");

    capture.dismiss();
    selkor::test::runMessageLoopUntilIdle();
}

TEST (ToolbarItemFunctions, AnEmptyComboBoxShowsNoMenu)
{
    selkor::test::MenuCapture capture;
    juce::ComboBox empty;
    showHouseComboMenu (empty, Trigger::anchored);

    // A box can hold rows and still have nothing to show, once those without an id are left out.
    juce::ComboBox onlyRowsWithoutIds;
    onlyRowsWithoutIds.getRootMenu()->addItem (rowWithoutId());
    showHouseComboMenu (onlyRowsWithoutIds, Trigger::anchored);

    EXPECT_EQ (capture.count(), 0);
}

TEST (ToolbarItemFunctions, AChosenRowIsSelectedWithANotificationOnlyWhenItChangesSomething)
{
    selkor::test::MenuCapture capture;
    juce::ComboBox box;
    fillKeyBox (box);
    // Selected before onChange is set and without a notification, so the count starts at 0 and
    // picking D again must leave it there.
    box.setSelectedId (2, juce::dontSendNotification);
    int changes = 0;
    box.onChange = [&changes] { ++changes; };

    showHouseComboMenu (box, Trigger::anchored);
    ASSERT_TRUE (capture.pick ("D"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (box.getSelectedId(), 2);

    showHouseComboMenu (box, Trigger::anchored);
    ASSERT_TRUE (capture.pick ("More > E"));
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (box.getSelectedId(), 3);

    showHouseComboMenu (box, Trigger::anchored);
    ASSERT_TRUE (capture.dismiss());
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (changes, 1) << "a dismissed menu selects nothing";
    EXPECT_EQ (box.getSelectedId(), 3);
}

TEST (ToolbarItemFunctions, AnAnswerAfterTheBoxIsGoneDoesNothing)
{
    selkor::test::MenuCapture capture;
    auto box = std::make_unique<juce::ComboBox>();
    fillKeyBox (*box);
    showHouseComboMenu (*box, Trigger::anchored);
    ASSERT_EQ (capture.count(), 1);

    // The box goes while its menu is still open. The pick is still accepted, and running the loop
    // delivers the answer with no box left to receive it.
    box.reset();
    ASSERT_TRUE (capture.pick ("C"));
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
}
