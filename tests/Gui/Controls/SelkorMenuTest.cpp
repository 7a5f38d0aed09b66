/*
 * Checks how the menu functions build marked rows, prepare them, place a menu and show it. On a
 * context click, show passes the caller's menu to the show hook, then to the interceptor; if that
 * answers false, the rows are prepared and a window opens later through the message loop. The
 * hook, the interceptor, the clipboard and the column and hover text maps outlive a single menu,
 * so scoped objects put the hooks back and the tests that open windows wait for them to close. The
 * fixtures and finders between the tests turn menus into strings and pointers that the
 * expectations can compare.
 */
#include "Gui/Controls/SelkorMenu.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"

#include "BinaryData.h"
#include <gtest/gtest.h>

#include <optional>
#include <variant>

using selkor::menu::Trigger;

namespace
{
    /** Sets an interceptor while it lives and puts the earlier one back. */
    struct ScopedInterceptor
    {
        explicit ScopedInterceptor (selkor::menu::Interceptor interceptor)
        {
            selkor::menu::setInterceptor (std::move (interceptor));
        }

        // Putting the earlier one back works for nested scopes because C++ destroys locals in
        // reverse order. Where none was set before, this sets an empty function, which removes the
        // interceptor.
        ~ScopedInterceptor() { selkor::menu::setInterceptor (std::move (previous)); }

        // A default member initialiser runs before the constructor body, so this reads the
        // interceptor in force before setInterceptor replaces it. Filled in after that call, it
        // would hold the new one and the destructor would restore nothing.
        selkor::menu::Interceptor previous = selkor::menu::getInterceptor();
    };

    juce::PopupMenu oneRowMenu()
    {
        juce::PopupMenu menu;
        // Id 1, icon 0 and enabled: one row exactly, so a count of 2 after show can only mean that
        // the hook added one.
        selkor::menu::addItem (menu, 1, "Row", 0, true);
        return menu;
    }
}

TEST (SelkorMenu, TheShowHookSeesContextMenusOnlyAndAddsRowsBeforeTheInterceptor)
{
    juce::Component target;
    std::vector<const juce::Component*> hookTargets;
    // The hook appends to the menu it is given, so its effect shows in two places: the caller's
    // row count and the rows the capture records.
    selkor::test::ScopedShowHook hook ([&hookTargets] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
    {
        hookTargets.push_back (options.getTargetComponent());
        menu.addItem (77, "Added by the hook");
    });
    selkor::test::MenuCapture capture;

    for (auto trigger : { Trigger::anchored, Trigger::contextClick })
    {
        auto menu = oneRowMenu();
        // The target is passed in the options so that the hook can report it back. The empty
        // callback is enough here because no choice is made.
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&target), trigger, {});

        // The hook works on the caller's own menu.
        EXPECT_EQ (menu.getNumItems(), trigger == Trigger::contextClick ? 2 : 1);
    }

    // The anchored menu is captured too, although the hook skipped it. This is an ASSERT because
    // the lines below index both captures.
    ASSERT_EQ (capture.count(), 2);
    EXPECT_EQ (capture.menu (0).trigger, Trigger::anchored);
    EXPECT_EQ (capture.menu (0).choicePaths(), juce::StringArray ({ "Row" }));
    EXPECT_EQ (capture.menu (1).trigger, Trigger::contextClick);
    EXPECT_EQ (capture.menu (1).choicePaths(), juce::StringArray ({ "Row", "Added by the hook" }));
    // One entry for two shows: the anchored call did not reach the hook, and the context click
    // handed it the caller's own target pointer.
    EXPECT_EQ (hookTargets, std::vector<const juce::Component*> { &target });
}

TEST (SelkorMenu, AnInterceptorThatAnswersFalseLetsTheMenuOpen)
{
    std::vector<Trigger> seen;
    std::optional<int> result;
    {
        // The interceptor gets the unopened menu with its one row and a callback that can be
        // called, then declines by returning false, so show carries on and opens the menu.
        ScopedInterceptor declining ([&seen] (juce::PopupMenu& menu, Trigger trigger, std::function<void (int)> callback)
        {
            EXPECT_EQ (menu.getNumItems(), 1);
            EXPECT_NE (callback, nullptr);
            seen.push_back (trigger);
            return false;
        });

        auto menu = oneRowMenu();
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetScreenArea ({ 10, 10, 1, 1 }), Trigger::anchored,
                            [&result] (int chosen) { result = chosen; });
    }

    // Checked before the message loop runs, so the interceptor must have been asked inside show
    // itself. That is also why its scope may end before the window appears.
    EXPECT_EQ (seen, std::vector<Trigger> { Trigger::anchored });
    // The window is waited for through the message loop rather than expected as soon as show
    // returns.
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([] { return selkor::test::MenuCapture::isAnyMenuWindowShowing(); }));
    EXPECT_FALSE (result.has_value());

    // JUCE answers true here when at least one menu was open to close, which confirms again that
    // the declined menu really opened.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&result] { return result.has_value(); }));
    // JUCE reports 0 for a menu closed without a choice, so the callback does run on dismissal.
    // The optional tells that 0 apart from no call at all.
    EXPECT_EQ (result, 0);
    EXPECT_TRUE (selkor::test::runMessageLoopUntil ([] { return ! selkor::test::MenuCapture::isAnyMenuWindowShowing(); }));
}

TEST (SelkorMenu, EmptyHooksAreRemovedAndTheMenuShowsAgain)
{
    int hookCalls = 0;
    int interceptorCalls = 0;
    {
        selkor::test::ScopedShowHook hook ([&hookCalls] (juce::PopupMenu&, const juce::PopupMenu::Options&) { ++hookCalls; });
        // Answering true takes the menu over, so no window opens in this scope and none has to be
        // dismissed before the second show.
        ScopedInterceptor taking ([&interceptorCalls] (juce::PopupMenu&, Trigger, std::function<void (int)>) { ++interceptorCalls; return true; });
        auto menu = oneRowMenu();
        selkor::menu::show (menu, {}, Trigger::contextClick, {});
    }

    EXPECT_EQ (hookCalls, 1);
    EXPECT_EQ (interceptorCalls, 1);
    // Both scoped objects are gone by now and have put back what they found. Null here also relies
    // on no hook or interceptor having been left set before this test.
    EXPECT_EQ (selkor::menu::getShowHook(), nullptr);
    EXPECT_EQ (selkor::menu::getInterceptor(), nullptr);

    auto menu = oneRowMenu();
    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetScreenArea ({ 10, 10, 1, 1 }), Trigger::contextClick, {});
    // The counters outlive the hooks that raised them, so a count still at 1 after a second
    // context click shows that neither was called again.
    EXPECT_EQ (hookCalls, 1);
    EXPECT_EQ (interceptorCalls, 1);
    EXPECT_TRUE (selkor::test::runMessageLoopUntil ([] { return selkor::test::MenuCapture::isAnyMenuWindowShowing(); }));
    juce::PopupMenu::dismissAllActiveMenus();
    // Waits until the window has really gone, since a later test that looks for a visible menu
    // would otherwise find this one.
    EXPECT_TRUE (selkor::test::runMessageLoopUntil ([] { return ! selkor::test::MenuCapture::isAnyMenuWindowShowing(); }));
}

namespace
{
    using selkor::menu::Columns;
    using selkor::menu::MenuMark;

    /** One command, "Duplicate" on Ctrl+D, ticked, answered by this target. */
    struct OneCommandTarget : juce::ApplicationCommandTarget
    {
        // 0x2001 is 8193 in decimal, the id that the expected command rows below begin with.
        static constexpr juce::CommandID duplicate = 0x2001;

        // Null ends the chain of targets, so the manager looks no further than this one.
        juce::ApplicationCommandTarget* getNextCommandTarget() override  { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& commands) override  { commands.add (duplicate); }

        // The id is ignored because getAllCommands lists a single command. The tick set here is
        // what makes the command rows read as ticked.
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Duplicate", "Duplicates the selection", "Edit", 0);
            info.setTicked (true);
            // Registering the command also takes over this default key, from which the shortcut
            // text on the menu row comes. The modifier is Ctrl, or Cmd on macOS.
            info.addDefaultKeypress ('d', juce::ModifierKeys::commandModifier);
        }

        bool perform (const InvocationInfo&) override  { return true; }
    };

    // Registering asks the target for its commands and their details. Setting it as first target
    // lets the manager find it without searching from the focused component, so the command rows
    // come out enabled.
    struct CommandFixture
    {
        CommandFixture()
        {
            manager.registerAllCommandsForTarget (&target);
            manager.setFirstCommandTarget (&target);
        }

        // Declared before the manager, which keeps a pointer to it: members are destroyed in
        // reverse order, so the manager goes first.
        OneCommandTarget target;
        juce::ApplicationCommandManager manager;
    };

    const MenuMark* markOfRow (const selkor::test::MenuRow& row)
    {
        // A captured row may carry no item. It then counts as having no mark, and describeRows
        // writes it as unmarked.
        return row.item != nullptr ? selkor::menu::markOf (*row.item) : nullptr;
    }

    /** The rows of a captured menu as "id text enabled/disabled ticked? kind icon". */
    juce::StringArray describeRows (const selkor::test::ShownMenu& shown)
    {
        juce::StringArray described;

        // Sub-menu rows follow their opener in this list, so "0 Sub" is directly followed by "2
        // Inner" in the expected rows.
        for (const auto& row : shown.rows)
        {
            const auto* mark = markOfRow (row);
            // A disabled row with id 1, text Plain and icon 14 becomes "1 Plain off kind 0 icon
            // 14". The ticked part is left out altogether when the row is not ticked.
            described.add (juce::String (row.id) + " " + row.text + (row.enabled ? " on" : " off")
                           + (row.ticked ? " ticked" : "")
                           + (mark != nullptr ? " kind " + juce::String (mark->kind) + " icon " + juce::String (mark->iconId)
                                              : juce::String (" unmarked")));
        }

        return described;
    }

    /** The menu a build function makes, as the capture saw it when shown. */
    juce::StringArray shownRows (const std::function<void (juce::PopupMenu&)>& build)
    {
        // The capture has to exist before show is called, or there would be nothing to record the
        // menu.
        selkor::test::MenuCapture capture;
        juce::PopupMenu menu;
        build (menu);
        selkor::menu::show (menu, {}, Trigger::anchored, {});
        // Without exactly one capture the answer is a text that no case expects, so the comparison
        // fails readably instead of last() being asked of an empty capture.
        return capture.count() == 1 ? describeRows (capture.last()) : juce::StringArray { "not captured" };
    }

    /** An editor holding the text with the range selected. */
    struct EditorFixture
    {
        EditorFixture (const juce::String& text, juce::Range<int> selection, bool readOnly)
        {
            // The text goes in before the selection, because an editor limits a selection to the
            // text it holds: the range 0 to 5 set on an empty editor would shrink to nothing.
            editor.setText (text, false);
            editor.setHighlightedRegion (selection);
            editor.setReadOnly (readOnly);
        }

        juce::TextEditor editor;
    };
}

TEST (SelkorMenu, ItemFunctionsAddTheirRowsWithMarksAndNothingForAnEmptyText)
{
    // The cases below hold references to these fixtures, so they are declared first and live until
    // the last case has run.
    CommandFixture commands;
    EditorFixture readOnly ("fixed", {}, true), selected ("hello world", { 0, 5 }, false), empty ({}, {}, false);

    struct Case
    {
        const char* what;
        std::function<void (juce::PopupMenu&)> build;
        juce::StringArray rows;
    };

    // Writes the text and reads it back, answering whether the clipboard now holds it. The Paste
    // row depends on the clipboard, so a failed write shows up as its own failure and not just as
    // a wrong row.
    const auto withClipboard = [] (const juce::String& text)
    {
        juce::SystemClipboard::copyTextToClipboard (text);
        return juce::SystemClipboard::getTextFromClipboard() == text;
    };

    const std::vector<Case> cases {
        { "empty texts and no manager add nothing", [] (juce::PopupMenu& m)
          {
              // Apart from their empty texts these calls ask for normal rows, and the command call
              // lacks its manager. The menu is still shown and captured, so the expected result is
              // an empty list rather than "not captured".
              selkor::menu::addItem (m, 1, {}, 2, true);
              selkor::menu::addActionItem (m, {}, 2, [] {}, true);
              selkor::menu::addSubMenu (m, {}, juce::PopupMenu(), 2, true, false);
              selkor::menu::addTickItem (m, 4, {}, true, true, 2);
              selkor::menu::addRadioItem (m, 5, {}, true, true, juce::Colours::red, 2, 1);
              selkor::menu::addNote (m, {});
              selkor::menu::addCommandItem (m, nullptr, OneCommandTarget::duplicate, 2);
          }, {} },
        { "one row of each function", [&commands] (juce::PopupMenu& m)
          {
              selkor::menu::addItem (m, 1, "Plain", 14, false);
              // An action row gets the id -1, as the expected "-1 Act" shows. Its work is done by
              // the function it carries, so the id does not tell action rows apart.
              selkor::menu::addActionItem (m, "Act", 10, [] {}, true);
              juce::PopupMenu sub;
              selkor::menu::addItem (sub, 2, "Inner", 0, true);
              // The sub-menu is moved in, so sub must not be used afterwards. The two flags enable
              // and tick the opener, which has the id 0.
              selkor::menu::addSubMenu (m, "Sub", std::move (sub), 22, true, true);
              selkor::menu::addTickItem (m, 3, "Tick", true, true, 0);
              selkor::menu::addRadioItem (m, 4, "Radio", true, false, juce::Colours::transparentBlack, 65, 1);
              selkor::menu::addNote (m, "A note");
              selkor::menu::addCommandItem (m, &commands.manager, OneCommandTarget::duplicate, 2);
              // The optional text replaces the command's own name and the last number becomes the
              // kind, giving "8193 Twice" with kind 4 where the call before gives "8193 Duplicate"
              // with kind 0. The id and the tick still come from the command.
              selkor::menu::addCommandItem (m, &commands.manager, OneCommandTarget::duplicate, 2, "Twice", 4);
          },
          { "1 Plain off kind 0 icon 14", "-1 Act on kind 0 icon 10", "0 Sub on ticked kind 0 icon 22",
            "2 Inner on kind 0 icon 0", "3 Tick on ticked kind 1 icon 0", "4 Radio on kind 2 icon 65",
            "-1 A note off kind 3 icon 0", "8193 Duplicate on ticked kind 0 icon 2", "8193 Twice on ticked kind 4 icon 2" } },
        { "read-only editor", [&readOnly] (juce::PopupMenu& m) { selkor::menu::addTextEditorItems (m, readOnly.editor); },
          { "9101 Copy off kind 0 icon 2", "9104 Select All on kind 0 icon 23" } },
        { "editor with a selection and text on the clipboard", [&] (juce::PopupMenu& m)
          {
              // Must come before the rows are built: Paste is enabled or disabled by what the
              // clipboard holds at that moment.
              EXPECT_TRUE (withClipboard ("pasted"));
              selkor::menu::addTextEditorItems (m, selected.editor);
          },
          { "9100 Cut on kind 0 icon 1", "9101 Copy on kind 0 icon 2", "9102 Paste on kind 0 icon 4",
            "9103 Delete on kind 0 icon 73", "9104 Select All on kind 0 icon 23" } },
        { "empty editor and an empty clipboard", [&] (juce::PopupMenu& m)
          {
              // With no text, no selection and an empty clipboard the five rows are still added,
              // all disabled. A read-only editor differs: its Cut, Paste and Delete rows are left
              // out.
              EXPECT_TRUE (withClipboard ({}));
              selkor::menu::addTextEditorItems (m, empty.editor);
          },
          { "9100 Cut off kind 0 icon 1", "9101 Copy off kind 0 icon 2", "9102 Paste off kind 0 icon 4",
            "9103 Delete off kind 0 icon 73", "9104 Select All off kind 0 icon 23" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (shownRows (c.build), c.rows) << c.what;

    // The radio's swatch and star, and the command's shortcut, ride on the row.
    juce::PopupMenu radios;
    // Read straight from the menu without showing it, because describeRows does not print the
    // colour, the star style or the shortcut.
    selkor::menu::addRadioItem (radios, 1, "Red", true, true, juce::Colours::red, 0, 1);
    selkor::menu::addCommandItem (radios, &commands.manager, OneCommandTarget::duplicate, 0);
    juce::PopupMenu::MenuItemIterator it (radios);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().colour, juce::Colours::red);
    EXPECT_EQ (selkor::menu::markOf (it.getItem())->starStyle, 1);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().shortcutKeyDescription.isNotEmpty());
    // JUCE invokes a chosen command row through this pointer, so the row must keep the manager and
    // the manager must outlive the menu.
    EXPECT_EQ (it.getItem().commandManager, &commands.manager);
}

TEST (SelkorMenu, TextEditorRowsDoWhatTheySayAndOtherIdsAreRefused)
{
    // The last field is what performTextEditorItem returns: true for the ids 9100 to 9104, false
    // for an id it does not know, which must leave text and clipboard alone.
    struct Case { int id; juce::String textAfter; juce::String clipboardAfter; bool answered; };
    const std::vector<Case> cases {
        { 9100, " world", "hello", true },
        { 9101, "hello world", "hello", true },
        { 9102, "clip world", "clip", true },
        { 9103, " world", "clip", true },
        { 9104, "hello world", "clip", true },
        { 9105, "hello world", "clip", false },
        { 0, "hello world", "clip", false },
    };

    for (const auto& c : cases)
    {
        // The X clipboard is shared by every test process on the display: a case another process
        // wrote the clipboard under is run again, a few times at most.
        bool answered = false;
        juce::String text, clipboard;
        juce::Range<int> highlighted;
        // Text and clipboard are judged together with the answer. If five attempts all differ, the
        // values of the last one reach the expectations below and are reported there.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            // Each attempt starts from "clip", so "hello" can only get there by Cut or Copy, and
            // Paste turns "hello world" into "clip world".
            juce::SystemClipboard::copyTextToClipboard ("clip");
            // A new editor for each attempt, since the action may already have changed the text of
            // the one before. The selection covers the five letters of "hello".
            EditorFixture fixture ("hello world", { 0, 5 }, false);
            auto& editor = fixture.editor;
            answered = selkor::menu::performTextEditorItem (editor, c.id);
            text = editor.getText();
            clipboard = juce::SystemClipboard::getTextFromClipboard();
            // Read while the editor is still alive, as the fixture ends with the attempt. Only the
            // Select All case looks at it.
            highlighted = editor.getHighlightedRegion();
            if (answered == c.answered && text == c.textAfter && clipboard == c.clipboardAfter)
                break;
        }

        EXPECT_EQ (answered, c.answered) << c.id;
        EXPECT_EQ (text, c.textAfter) << c.id;
        EXPECT_EQ (clipboard, c.clipboardAfter) << c.id;

        if (c.id == 9104)
        {
            // The 11 characters of "hello world". The fixture selected 0 to 5, so the range can
            // only have grown through the action.
            EXPECT_EQ (highlighted, juce::Range<int> (0, 11));
        }
    }

    // A read-only text stays as it is whatever is asked.
    EditorFixture readOnly ("hello world", { 0, 5 }, true);
    auto& fixed = readOnly.editor;

    // The ids are still answered with true: the result says that the id belongs to the editor
    // rows, not that the text changed.
    for (int id = 9100; id <= 9104; ++id)
        EXPECT_TRUE (selkor::menu::performTextEditorItem (fixed, id)) << id;

    EXPECT_EQ (fixed.getText(), "hello world");
}

TEST (SelkorMenu, IconTableLookupsFollowGroupsOverridesAndHeaderTitles)
{
    // The ids run from 1 to 75 without 64, which leaves 74 entries. Adding an icon means changing
    // this number and the loop bound below.
    EXPECT_EQ (selkor::menu::menuIconTable.size(), 74u);
    EXPECT_EQ (selkor::menu::iconEntry (64), nullptr);

    for (int id = 1; id <= 75; ++id)
    {
        if (id == 64)
            continue;

        const auto* entry = selkor::menu::iconEntry (id);
        // An ASSERT, because the entry is dereferenced on the next line.
        ASSERT_NE (entry, nullptr) << id;
        // Catches an entry in the wrong place: the lookup must return the one that carries the id
        // asked for, also past the gap at 64.
        EXPECT_EQ (entry->id, id);

        // Every icon the table names is embedded.
        int size = 0;
        // The resource name is derived from the table entry, and a name that is not embedded gives
        // null. Renaming an entry therefore also means renaming its embedded picture.
        EXPECT_NE (BinaryData::getNamedResource (selkor::menu::iconResourceName (id).toRawUTF8(), size), nullptr)
            << entry->name;
    }

    struct HeaderCase { const char* header; int icon; };
    // Case and outer spaces do not matter, as "  explain THIS " gives 63. A colon followed by a
    // space ends the title, so "Copy to: Bank A" gives 2, while "Copy to:Bank A" without the space
    // gives 0. Known words do not count wherever they stand; "Clear" gives 0 as well.
    for (const auto& c : { HeaderCase { "Copy to: Bank A", 2 }, HeaderCase { "  explain THIS ", 63 },
                           HeaderCase { "Explain this", 63 }, HeaderCase { "Clear", 0 }, HeaderCase { "Nothing", 0 },
                           HeaderCase { "Copy to:Bank A", 0 }, HeaderCase { "Select All: 3 rows", 23 },
                           HeaderCase { "Voice", 0 }, HeaderCase { "", 0 } })
        EXPECT_EQ (selkor::menu::iconForHeader (c.header), c.icon) << c.header;

    struct ColourCase { int icon; juce::uint32 argb; };
    // Ids without an entry, here 0, 64 and 99, give opaque white instead of failing, so a caller
    // need not check the id first.
    for (const auto& c : { ColourCase { 32, 0xFF14C9A6 }, ColourCase { 65, 0xFFFF6EC7 }, ColourCase { 64, 0xFFFFFFFF },
                           ColourCase { 99, 0xFFFFFFFF }, ColourCase { 0, 0xFFFFFFFF }, ColourCase { 1, 0xFF6C8CFF },
                           ColourCase { 45, 0xFFB6F04A }, ColourCase { 69, 0xFF6C8CFF }, ColourCase { 75, 0xFFFF4D4D },
                           ColourCase { 10, 0xFFFFB000 } })
        EXPECT_EQ (selkor::menu::iconColour (c.icon).getARGB(), c.argb) << c.icon;

    // A resource name is "menu", then the icon's name in lower case without spaces, then "_svg".
    EXPECT_EQ (selkor::menu::iconResourceName (23), "menuselectall_svg");
    EXPECT_EQ (selkor::menu::iconResourceName (68), "menutandrelprogram_svg");
    EXPECT_EQ (selkor::menu::iconResourceName (64), "");
    EXPECT_EQ (selkor::menu::iconResourceName (0), "");
}

TEST (SelkorMenu, AMarkCopiesEveryFieldAndItsWrappedImageAndDrawsNothing)
{
    // The first number is the kind and the second the icon. Kind 7 marks a row whose own picture
    // is kept inside the mark.
    MenuMark mark (7, 65);
    mark.iconColour = juce::Colours::red;
    mark.starStyle = 1;
    mark.hoverText = "Why";
    mark.prepared = true;
    mark.hasTickColumn = false;
    mark.hasIconColumn = false;
    mark.hasSubMenuColumn = false;
    auto picture = std::make_unique<juce::DrawableRectangle>();
    picture->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 4, 4)));
    mark.wrapped = std::move (picture);

    EXPECT_TRUE (mark.groupTen);
    // The flag follows from the icon id given to the constructor: set for 65, clear for 63.
    EXPECT_FALSE (MenuMark (0, 63).groupTen);
    // A mark sits in the item's image slot only to carry data. Empty bounds, an empty outline and
    // no hits keep it from taking part in drawing or mouse handling.
    EXPECT_TRUE (mark.getDrawableBounds().isEmpty());
    EXPECT_TRUE (mark.getOutlineAsPath().isEmpty());
    EXPECT_FALSE (mark.hitTest (0, 0));

    // Items copy their image through createCopy: a menu copy must keep the whole mark.
    juce::PopupMenu::Item item ("Row");
    item.itemID = 1;
    item.image = mark.createCopy();
    // This is the copy under test: the item already holds a copy of the mark, and copying the item
    // clones it once more. A field missing from the mark's copying would be lost whenever JUCE
    // copies a menu.
    const auto copiedItem = item;
    const auto* copy = selkor::menu::markOf (copiedItem);

    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->kind, 7);
    EXPECT_EQ (copy->iconId, 65);
    EXPECT_TRUE (copy->groupTen);
    EXPECT_EQ (copy->iconColour, juce::Colours::red);
    EXPECT_EQ (copy->starStyle, 1);
    EXPECT_EQ (copy->hoverText, "Why");
    EXPECT_TRUE (copy->prepared);
    EXPECT_EQ (Columns ({ copy->hasTickColumn, copy->hasIconColumn, copy->hasSubMenuColumn }), Columns ({ false, false, false }));
    ASSERT_NE (copy->wrapped, nullptr);
    // The picture must be cloned, not shared, because the mark and its copy each own theirs. The
    // equal bounds on the next line show that the clone is the same shape.
    EXPECT_NE (copy->wrapped.get(), mark.wrapped.get());
    EXPECT_EQ (copy->wrapped->getDrawableBounds(), juce::Rectangle<float> (0, 0, 4, 4));

    // Painting the mark leaves the picture as it was.
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    // The mark gets the full size of the image, so that an empty result does not come from a
    // component without area.
    mark.setBounds (0, 0, 8, 8);
    mark.paintEntireComponent (g, false);
    // 64 is all of the 8 by 8 pixels, still as transparent as when the image was cleared.
    EXPECT_EQ (selkor::test::countPixelsNear (image, image.getBounds(), juce::Colours::transparentBlack, 0), 64);
}

namespace
{
    /** Each row of the menu, sub-menus right after their opener, as "text icon" with the
        mark's icon (or "unmarked"). */
    juce::StringArray iconsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray icons;

        // The true makes the iterator enter sub-menus, which yields their rows right after the
        // opener.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            const auto* mark = selkor::menu::markOf (item);
            icons.add ((item.isSeparator ? juce::String ("---") : item.text)
                       + (mark != nullptr ? " " + juce::String (mark->iconId) : juce::String (" unmarked")));
        }

        return icons;
    }

    // Searches depth first, so a sub-menu's row is found before a later one on the top level with
    // the same text. The pointer leads into the menu itself and holds only until that menu is
    // changed or destroyed; it is null when no row matches.
    const juce::PopupMenu::Item* findRow (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();

        return nullptr;
    }

    std::unique_ptr<juce::Drawable> squarePicture()
    {
        auto picture = std::make_unique<juce::DrawableRectangle>();
        picture->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 6, 6)));
        return picture;
    }

    juce::Component* shownMenuWindow()
    {
        auto& desktop = juce::Desktop::getInstance();

        // Goes from the front window to the back, so with two menus open the one in front is found
        // first. "menu" is the name JUCE gives its popup windows. With nothing on the desktop the
        // loop does not run and the result is null.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = desktop.getComponent (i); window->getName() == "menu" && window->isVisible())
                return window;

        return nullptr;
    }
}

TEST (SelkorMenu, PrepareDropsIconsTheHeaderOrOpenerShowsExceptTheFolder)
{
    juce::PopupMenu opened;
    // Icon 15 is also the icon of the row that will open this sub-menu, so it should be dropped.
    // Icon 2 below belongs to the outer header, which does not reach into the sub-menu, so it
    // stays.
    selkor::menu::addItem (opened, 11, "Recent", 15, true);
    selkor::menu::addItem (opened, 12, "Elsewhere", 2, true);

    juce::PopupMenu folders;
    // Row and opener share icon 69, the one icon that is kept although the opener already shows
    // it.
    selkor::menu::addItem (folders, 21, "Samples", 69, true);

    juce::PopupMenu menu;
    menu.addSectionHeader ("Copy to: Bank A");
    selkor::menu::addItem (menu, 1, "Bank B", 2, true);
    selkor::menu::addItem (menu, 2, "Paste here", 4, true);
    selkor::menu::addSubMenu (menu, "Open", std::move (opened), 15, true, false);
    selkor::menu::addSubMenu (menu, "Folders", std::move (folders), 69, true, false);
    menu.addSeparator();
    // A header without an icon ends the reach of the one before, so Bank C keeps icon 2 where Bank
    // B lost it.
    menu.addSectionHeader ("Nothing");
    selkor::menu::addItem (menu, 3, "Bank C", 2, true);

    selkor::menu::prepare (menu, false);

    // A dropped icon reads 0 while the mark itself stays. The separator reads "--- 0" because
    // preparing marks it too, whereas headers stay unmarked.
    EXPECT_EQ (iconsOf (menu).joinIntoString (", "),
               "Copy to: Bank A unmarked, Bank B 0, Paste here 4, Open 15, Recent 0, Elsewhere 2, Folders 69, Samples 69, "
               "--- 0, Nothing unmarked, Bank C 2");
}

TEST (SelkorMenu, TickAndIconColumnsFollowTheRowKind)
{
    const auto row = [] (int kind, int icon, bool ticked, int starStyle)
    {
        juce::PopupMenu::Item item ("Row");
        item.itemID = 1;
        item.isTicked = ticked;
        // The mark has to be set before markOf is used on the next line, since a fresh item has
        // none to return.
        selkor::menu::setItemMark (item, kind, icon);
        selkor::menu::markOf (item)->starStyle = starStyle;
        return item;
    };

    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    // Ticked on purpose, like the header below, to show that a tick on such a row does not ask for
    // a tick column.
    separator.isTicked = true;
    juce::PopupMenu::Item header ("Copy");
    header.isSectionHeader = true;
    header.isTicked = true;
    juce::PopupMenu::Item plainHeader ("Nothing");
    plainHeader.isSectionHeader = true;
    auto wrapping = row (7, 0, false, 0);
    // The icon id is 0 here, so the picture inside the mark is the only reason for this row to
    // need the icon column.
    selkor::menu::markOf (wrapping)->wrapped = squarePicture();
    juce::PopupMenu::Item pictured ("Pictured");
    pictured.image = squarePicture();
    juce::PopupMenu::Item tickedPlain ("Ticked");
    tickedPlain.isTicked = true;

    struct Case { const char* what; juce::PopupMenu::Item item; bool tick; bool icon; };
    // Kinds 1, 2 and 4 and a star style ask for the tick column even when unticked, so the texts
    // do not shift once a tick appears. Kind 3, the note, asks for neither column although this
    // one is ticked and has both a star and an icon.
    const std::vector<Case> cases {
        { "separator", separator, false, false },
        { "header with an icon", header, false, true },
        { "header without one", plainHeader, false, false },
        { "ticked note with an icon", row (3, 2, true, 1), false, false },
        { "unticked plain row with an icon", row (0, 2, false, 0), false, true },
        { "ticked plain row", row (0, 0, true, 0), true, false },
        { "star style", row (0, 0, false, 1), true, false },
        { "tick row", row (1, 0, false, 0), true, false },
        { "radio row", row (2, 0, false, 0), true, false },
        { "status row", row (4, 0, false, 0), true, false },
        { "wrapped picture", wrapping, false, true },
        { "no mark, a picture", pictured, false, true },
        { "no mark, ticked", tickedPlain, true, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (selkor::menu::needsTickColumn (c.item), c.tick) << c.what;
        EXPECT_EQ (selkor::menu::hasIcon (c.item), c.icon) << c.what;
    }
}

TEST (SelkorMenu, PreparingMarksEveryRowAndRecordsColumnsAndHoverTextsPerRowText)
{
    CommandFixture commands;
    const Columns none { false, false, false };
    // What columnsFor answers for a text it has no record of: all three columns. It differs from
    // none, so the checks can tell a bare level from an unrecorded one.
    const Columns unknown { true, true, true };

    juce::PopupMenu plainLevel;
    selkor::menu::addItem (plainLevel, 31, "Inner", 0, true);
    selkor::menu::addItem (plainLevel, 32, "Shared", 0, true);
    // Set by text, before the sub-menu is moved into its parent. The top level gets a row with the
    // same text and another hover text, to make the two compete.
    selkor::menu::setHoverText (plainLevel, "Shared", "said first");

    juce::PopupMenu menu;
    menu.addSectionHeader ("Edit");
    selkor::menu::addTickItem (menu, 1, "Snap", true, true, 0);
    juce::PopupMenu::Item pictured ("Pictured");
    pictured.itemID = 2;
    pictured.image = squarePicture();
    // Remembered before the item is moved away, to prove later that preparing kept this very
    // picture and not a copy.
    const auto* picture = pictured.image.get();
    // The move matters: copying the item would clone its image, and the pointer comparison below
    // would fail.
    menu.addItem (std::move (pictured));
    selkor::menu::addSubMenu (menu, "More", std::move (plainLevel), 0, true, false);
    selkor::menu::addItem (menu, 3, "Shared", 0, true);
    selkor::menu::setHoverText (menu, 3, "said second");
    selkor::menu::addCommandItem (menu, &commands.manager, OneCommandTarget::duplicate, 0);
    const auto shortcut = findRow (menu, "Duplicate")->shortcutKeyDescription;
    ASSERT_TRUE (shortcut.isNotEmpty());

    // Records the columns and hover texts for the whole menu and returns the serial that
    // finishOwnShow needs to clear them.
    const auto serial = selkor::menu::prepareForOwnShow (menu);
    // Each column has one cause on this level: the tick row Snap, the picture and the opener More.
    const Columns top { true, true, true };

    // Every row but the header is marked with its level's columns; the picture is kept.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        const auto* mark = selkor::menu::markOf (item);
        EXPECT_EQ (mark == nullptr, item.isSectionHeader) << item.text;

        if (mark != nullptr)
        {
            // The two inner rows are told apart by text and by id, because the text "Shared" also
            // stands on the top level, where the columns differ.
            const auto expected = item.text == "Inner" || item.itemID == 32 ? none : top;
            EXPECT_TRUE (mark->prepared) << item.text;
            EXPECT_EQ (Columns ({ mark->hasTickColumn, mark->hasIconColumn, mark->hasSubMenuColumn }), expected) << item.text;
        }
    }

    // A row that came with its own picture now has a mark of kind 7 in the image slot, and the
    // mark owns the picture.
    const auto* wrapper = selkor::menu::markOf (*findRow (menu, "Pictured"));
    EXPECT_EQ (wrapper->kind, 7);
    EXPECT_EQ (wrapper->wrapped.get(), picture);

    struct Case { juce::String text; Columns columns; juce::String hoverText; };
    // The maps are keyed by row text, so rows of the same text share one record: "Shared" needs no
    // column inside and three on top, which merges to three. A command row is recorded under its
    // name and also with three spaces and the shortcut appended. The header is recorded although
    // it has no mark.
    const std::vector<Case> cases {
        { "Inner", none, {} },
        { "Shared", top, "said first" },   // both levels merged; the first hover text stays
        { "Snap", top, {} },
        { "Edit", top, {} },
        { "Duplicate", top, {} },
        { "Duplicate   " + shortcut, top, {} },
        { "Never shown", unknown, {} },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (selkor::menu::columnsFor (c.text), c.columns) << c.text;
        EXPECT_EQ (selkor::menu::hoverTextFor (c.text), c.hoverText) << c.text;
    }

    // A level with nothing to show in any column says so.
    juce::PopupMenu bare;
    selkor::menu::addItem (bare, 1, "Bare", 0, true);
    bare.addSeparator();
    // Calling prepare directly returns the columns of the level but leaves the maps alone, unlike
    // prepareForOwnShow.
    EXPECT_EQ (selkor::menu::prepare (bare, false), none);
    EXPECT_EQ (selkor::menu::columnsFor ("Bare"), unknown);   // not recorded

    // Only the newest preparation's end clears the maps.
    selkor::menu::finishOwnShow (serial - 1);
    EXPECT_EQ (selkor::menu::columnsFor ("Inner"), none);
    selkor::menu::finishOwnShow (serial);
    EXPECT_EQ (selkor::menu::columnsFor ("Inner"), unknown);
    EXPECT_EQ (selkor::menu::hoverTextFor ("Shared"), "");
    // Serials keep growing after the maps were cleared, so a late end of an older menu cannot
    // match a newer one.
    EXPECT_GT (selkor::menu::prepareForOwnShow (bare), serial);
}

TEST (SelkorMenu, HoverTextsFindTheFirstRowDepthFirstByIdOrText)
{
    juce::PopupMenu sub;
    selkor::menu::addItem (sub, 2, "B", 0, true);
    juce::PopupMenu::Item pictured ("P");
    pictured.itemID = 5;
    pictured.image = squarePicture();
    sub.addItem (std::move (pictured));

    juce::PopupMenu menu;
    selkor::menu::addItem (menu, 1, "A", 0, true);
    menu.addSeparator();
    selkor::menu::addSubMenu (menu, "S", std::move (sub), 0, true, false);
    selkor::menu::addItem (menu, 4, "B", 0, true);

    // The variant holds either an id or a text and so picks the setHoverText overload. The last
    // field says whether a row is expected to be found.
    struct Case { std::variant<int, juce::String> row; juce::String hoverText; bool found; };
    // Both B rows get a hover text by different routes: the text reaches only the one with id 2,
    // and the id 4 reaches the other. A separator has an empty text but is not accepted as a
    // match.
    const std::vector<Case> cases {
        { 1, "one", true },
        { juce::String ("B"), "first B", true },   // the sub-menu's B comes before the later top one
        { 4, "second B", true },
        { 5, "wrapped", true },
        { 99, "nowhere", false },
        { juce::String ("Z"), "nowhere", false },
        { juce::String(), "separator", false },
    };

    for (const auto& c : cases)
    {
        const auto found = std::holds_alternative<int> (c.row)
                               ? selkor::menu::setHoverText (menu, std::get<int> (c.row), c.hoverText)
                               : selkor::menu::setHoverText (menu, std::get<juce::String> (c.row), c.hoverText);
        EXPECT_EQ (found, c.found) << c.hoverText;
    }

    EXPECT_EQ (selkor::menu::hoverTextOf (menu, 1), "one");
    // Set by text and read by id, which proves which of the two B rows the text search had picked.
    EXPECT_EQ (selkor::menu::hoverTextOf (menu, 2), "first B");
    EXPECT_EQ (selkor::menu::hoverTextOf (menu, 4), "second B");
    EXPECT_EQ (selkor::menu::hoverTextOf (menu, 99), "");

    // Setting a hover text needs a mark to store it in. This row had a plain picture, so it got a
    // mark of kind 7 around that picture, without any preparing.
    const auto* wrapper = selkor::menu::markOf (*findRow (menu, "P"));
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->kind, 7);
    EXPECT_NE (wrapper->wrapped, nullptr);
    EXPECT_EQ (wrapper->hoverText, "wrapped");
}

TEST (SelkorMenu, OptionsAreNormalisedToOneColumnAndContextClicksToTheMouse)
{
    juce::Component live;
    live.setBounds (40, 50, 120, 30);
    auto gone = std::make_unique<juce::Component>();
    // Giving a component also sets the area to its bounds, so the empty area has to be set
    // afterwards. The component is destroyed once the options exist, which leaves them with a
    // target that is gone.
    const auto goneOptions = juce::PopupMenu::Options().withTargetComponent (gone.get()).withTargetScreenArea ({});
    gone.reset();

    // Four columns to start with, so the 1 expected below must come from normalising.
    const auto base = juce::PopupMenu::Options().withMaximumNumColumns (4);
    // The position is read once, so the comparison relies on the pointer staying still until the
    // cases are done.
    const auto atMouse = juce::Rectangle<int> (1, 1).withPosition (juce::Desktop::getMousePosition());

    struct Case { const char* what; juce::PopupMenu::Options options; Trigger trigger; bool movesToMouse; };
    // A context click moves to the mouse when its area is larger than one by one, or when it is
    // empty at the origin with no live component behind it. An area of 1 by 1 counts as a chosen
    // point and stays, and so does a zero-sized one at 10, 10. Anchored menus keep their area in
    // both cases.
    const std::vector<Case> cases {
        { "a component's bounds", base.withTargetComponent (&live), Trigger::contextClick, true },
        { "wider than a point", base.withTargetScreenArea ({ 10, 10, 2, 1 }), Trigger::contextClick, true },
        { "taller than a point", base.withTargetScreenArea ({ 10, 10, 1, 2 }), Trigger::contextClick, true },
        { "no target", base.withTargetScreenArea ({}), Trigger::contextClick, true },
        { "the default: a zero-sized area at the mouse", base, Trigger::contextClick, false },
        { "an empty area of a gone component", goneOptions, Trigger::contextClick, true },
        { "a point", base.withTargetScreenArea ({ 10, 10, 1, 1 }), Trigger::contextClick, false },
        { "a zero-sized area away from the origin", base.withTargetScreenArea ({ 10, 10, 0, 0 }), Trigger::contextClick, false },
        { "an empty area of a live component", base.withTargetComponent (&live).withTargetScreenArea ({}), Trigger::contextClick, false },
        { "anchored at a component", base.withTargetComponent (&live), Trigger::anchored, false },
        { "anchored without target", base, Trigger::anchored, false },
    };

    for (const auto& c : cases)
    {
        const auto normalised = selkor::menu::normalisedOptions (c.options, c.trigger);
        EXPECT_EQ (normalised.getMaximumNumColumns(), 1) << c.what;
        EXPECT_EQ (normalised.getTargetScreenArea(), c.movesToMouse ? atMouse : c.options.getTargetScreenArea()) << c.what;
        EXPECT_EQ (normalised.getTargetComponent(), c.options.getTargetComponent()) << c.what;
    }
}

TEST (SelkorMenu, AShownContextMenuHoldsTheHookRowsPreparedAndRunsAChosenAction)
{
    int actionRuns = 0;
    int hookCalls = 0;
    std::vector<juce::String> order;
    selkor::test::ScopedShowHook hook ([&] (juce::PopupMenu& menu, const juce::PopupMenu::Options&)
    {
        ++hookCalls;
        // Hook and interceptor write into the same list, so the order of the two calls can be
        // checked as well as their content.
        order.push_back ("hook");
        menu.addSeparator();
        selkor::menu::addActionItem (menu, "Explain this", 63, [] {}, true);
    });
    ScopedInterceptor watching ([&order] (juce::PopupMenu& menu, Trigger, std::function<void (int)>)
    {
        juce::StringArray texts;
        // Without the second argument the iterator stays on the top level, so "Copy to Bank B" is
        // missing from the expected text.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? "---" : it.getItem().text);
        order.push_back ("interceptor saw " + texts.joinIntoString (", "));
        // Declining lets the real menu open with the rows just recorded.
        return false;
    });

    juce::PopupMenu edit;
    selkor::menu::addItem (edit, 21, "Copy to Bank B", 2, true);
    juce::PopupMenu menu;
    menu.addSectionHeader ("Copy to: Bank A");
    selkor::menu::addActionItem (menu, "Run", 10, [&actionRuns] { ++actionRuns; }, true);
    selkor::menu::addTickItem (menu, 2, "Snap to grid", true, true, 0);
    selkor::menu::addRadioItem (menu, 3, "Red lane", true, false, juce::Colours::red, 0, 0);
    selkor::menu::addNote (menu, "Notes explain, never run");
    selkor::menu::addSubMenu (menu, "Copy", std::move (edit), 2, true, false);

    // The pointer must not rest over the menu, or the row under it answers the keys. The menu
    // is aimed into the corner of the display away from it (Xvfb starts it at the screen's centre,
    // which on a small screen is where a menu at a fixed point would open).
    const auto pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getSmallestIntegerContainer();
    // On a display 1000 wide starting at 0, a pointer at x 500 is not left of the centre, so the
    // menu is aimed at x 20; a pointer at 100 gives 140. The height is handled in the same way.
    const juce::Point<int> aim { pointer.x >= display.getCentreX() ? display.getX() + 20 : pointer.x + 40,
                                 pointer.y >= display.getCentreY() ? display.getY() + 20 : pointer.y + 40 };

    // A failed check below must not leave the menu up for the tests after this one.
    const juce::ScopeGuard menusDismissedAfterwards { [] { juce::PopupMenu::dismissAllActiveMenus(); } };
    std::optional<int> result;
    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetScreenArea ({ aim.x, aim.y, 1, 1 }),
                        Trigger::contextClick, [&result] (int chosen) { result = chosen; });

    // No message loop has run yet, so the hook and the interceptor were both called inside show,
    // once each.
    EXPECT_EQ (hookCalls, 1);
    EXPECT_EQ (order, (std::vector<juce::String> { "hook", "interceptor saw Copy to: Bank A, Run, Snap to grid, Red lane, Notes explain, never run, Copy, ---, Explain this" }));

    // The caller's menu, hook rows included, was prepared before it was shown.
    const auto* explain = findRow (menu, "Explain this");
    ASSERT_NE (explain, nullptr);
    ASSERT_NE (selkor::menu::markOf (*explain), nullptr);
    EXPECT_TRUE (selkor::menu::markOf (*explain)->prepared);
    EXPECT_EQ (selkor::menu::markOf (*findRow (menu, "Copy"))->iconId, 0);   // the header shows it
    // The icon of the hook's own row and the tick of Snap to grid count for this level, so the
    // columns were worked out after the hook had added its rows.
    EXPECT_EQ (selkor::menu::columnsFor ("Explain this"), Columns ({ true, true, true }));
    EXPECT_EQ (selkor::menu::markOf (*findRow (menu, "Copy to Bank B"))->iconId, 0);   // so does its opener
    EXPECT_EQ (selkor::menu::columnsFor ("Copy to Bank B"), Columns ({ false, false, false }));

    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([] { return shownMenuWindow() != nullptr; }));
    // Lets pending messages finish, so the window has settled before its position is read and its
    // picture taken.
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    auto* window = shownMenuWindow();
    ASSERT_NE (window, nullptr);
    // Opened at the point it was aimed at, not at the mouse.
    EXPECT_LT (window->getScreenBounds().getTopLeft().getDistanceFrom (aim.translated (0, 1)), 12) << window->getScreenBounds().toString();
    // An ASSERT, since a row highlighted by the pointer would change which row the keys below
    // reach.
    ASSERT_FALSE (window->getScreenBounds().contains (pointer)) << "the pointer " << pointer.toString() << " rests on the menu";
    const auto picture = selkor::test::snapshotOf (*window);
    EXPECT_TRUE (selkor::test::writePng (picture, selkor::test::artefactFileFor()));

    // The keys choose the first row that can be chosen: its action runs as well as the callback.
    window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    // Down skips the header, which cannot be chosen, and lands on Run; return then chooses it.
    window->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Waits for the action and the callback together, so neither has to come first.
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return result.has_value() && actionRuns == 1; }));
    EXPECT_EQ (result, -1);
    // This sub-menu row had no columns while the menu was open. All three now is the answer for an
    // unknown text, so closing the menu cleared the maps.
    EXPECT_EQ (selkor::menu::columnsFor ("Copy to Bank B"), Columns ({ true, true, true }));
    EXPECT_TRUE (selkor::test::runMessageLoopUntil ([] { return shownMenuWindow() == nullptr; }));
}

TEST (SelkorMenu, AnInterceptorThatTakesAMenuGetsItAndTheCallback)
{
    std::optional<int> result;
    // The callback and the copy of the menu are kept outside the interceptor's scope, to be
    // checked once it has been removed.
    std::function<void (int)> taken;
    juce::PopupMenu seen;
    {
        ScopedInterceptor taking ([&] (juce::PopupMenu& menu, Trigger, std::function<void (int)> callback)
        {
            // A copy, so the rows can still be looked up after the caller's menu has gone out of
            // scope.
            seen = menu;
            taken = std::move (callback);
            return true;
        });

        auto menu = oneRowMenu();
        // The maps are process-wide: what an earlier menu left in them must stay as it was.
        const auto columnsBefore = selkor::menu::columnsFor ("Row");
        selkor::menu::show (menu, {}, Trigger::anchored, [&result] (int chosen) { result = chosen; });

        // Nothing prepared, nothing shown, nothing called back yet.
        EXPECT_FALSE (selkor::menu::markOf (*findRow (menu, "Row"))->prepared);
        // Compared with the earlier value and not with a fixed one, because a "Row" recorded by
        // another menu may still be in the maps.
        EXPECT_EQ (selkor::menu::columnsFor ("Row"), columnsBefore);
    }

    EXPECT_NE (findRow (seen, "Row"), nullptr);
    // Gives a window that was wrongly requested the chance to appear before its absence is
    // checked.
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (shownMenuWindow(), nullptr);
    EXPECT_FALSE (result.has_value());
    ASSERT_NE (taken, nullptr);
    // Whoever takes a menu also takes on answering it: the number passed here reaches the caller's
    // callback unchanged.
    taken (7);
    EXPECT_EQ (result, 7);
}

TEST (SelkorMenu, ClosingAMenuKeepsTheMapsOfOneShownAfterIt)
{
    std::vector<int> firstResults, secondResults;
    juce::PopupMenu first, second;
    selkor::menu::addItem (first, 1, "Alpha", 0, true);
    // An unticked tick row needs just the tick column, so Beta's record differs both from Alpha's
    // and from the answer for an unknown text.
    selkor::menu::addTickItem (second, 1, "Beta", true, false, 0);

    selkor::menu::show (first, juce::PopupMenu::Options().withTargetScreenArea ({ 100, 100, 1, 1 }), Trigger::anchored,
                        [&firstResults] (int r) { firstResults.push_back (r); });
    EXPECT_EQ (selkor::menu::columnsFor ("Alpha"), Columns ({ false, false, false }));
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([] { return shownMenuWindow() != nullptr; }));
    // Kept from before the second menu opens, as afterwards the search finds the window in front.
    auto* firstWindow = shownMenuWindow();

    selkor::menu::show (second, juce::PopupMenu::Options().withTargetScreenArea ({ 500, 100, 1, 1 }), Trigger::anchored,
                        [&secondResults] (int r) { secondResults.push_back (r); });
    // Preparing the second menu replaces the records of the first, although that one is still
    // open, so Alpha is unknown again.
    EXPECT_EQ (selkor::menu::columnsFor ("Alpha"), Columns ({ true, true, true }));
    EXPECT_EQ (selkor::menu::columnsFor ("Beta"), Columns ({ true, false, false }));
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([firstWindow] { return shownMenuWindow() != firstWindow; }));

    // Escape closes the first menu unanswered; the second one's maps stay.
    firstWindow->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&firstResults] { return ! firstResults.empty(); }));
    // A single 0: the first menu is answered once, as closed without a choice.
    EXPECT_EQ (firstResults, std::vector<int> { 0 });
    // The first menu ends with an older serial than the one in force, so its end does not clear
    // what the second one recorded.
    EXPECT_EQ (selkor::menu::columnsFor ("Beta"), Columns ({ true, false, false }));
    EXPECT_TRUE (secondResults.empty());

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&secondResults] { return ! secondResults.empty(); }));
    EXPECT_EQ (secondResults, std::vector<int> { 0 });
    // The second menu was the newest, so its end does clear the maps and Beta gets the answer for
    // an unknown text.
    EXPECT_EQ (selkor::menu::columnsFor ("Beta"), Columns ({ true, true, true }));
    EXPECT_TRUE (selkor::test::runMessageLoopUntil ([] { return ! selkor::test::MenuCapture::isAnyMenuWindowShowing(); }));
}
