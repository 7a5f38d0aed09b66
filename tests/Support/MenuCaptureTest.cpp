/*
 * Checks that captured menus list their rows faithfully, answer once and in the order a real
 * popup-menu window does. Most tests build a menu, show it while a MenuCapture is alive, pick or
 * dismiss by path, run the message loop and then compare the recorded results. The last test
 * chooses the same row through a real window and through the capture and compares both event
 * lists. Interceptor and show hook are global, so each test has to leave them as it found them.
 */
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

using selkor::menu::Trigger;
using selkor::test::MenuCapture;
using selkor::test::runMessageLoopUntil;
using selkor::test::runMessageLoopUntilIdle;

namespace
{
    /** A header, a ticked row, a disabled row, a row with an action, a separator and a sub-menu
        with one row of its own and one in a sub-menu below it. */
    juce::PopupMenu everyKindOfRow (int& actionRuns)
    {
        // Built from the innermost menu outwards, since addSubMenu takes over a finished menu and
        // rows added to the source afterwards would not appear.
        juce::PopupMenu deeper;
        deeper.addItem (31, "Deepest");

        juce::PopupMenu more;
        more.addItem (21, "Deep");
        more.addSubMenu ("Deeper", std::move (deeper));

        juce::PopupMenu menu;
        menu.addSectionHeader ("Edit");
        menu.addItem (2, "Snap", true, true);
        menu.addItem (3, "Paste", false, false);
        // This overload takes no id; the row gets -1, which is what the callback receives when it
        // is picked.
        menu.addItem ("Clear", [&actionRuns] { ++actionRuns; });
        menu.addSeparator();
        menu.addSubMenu ("More", std::move (more));
        return menu;
    }

    // Collects callback results in the order they arrive. The callback holds this object's
    // address, so the object must stay in place until the message loop has run.
    struct Answers
    {
        std::vector<int> results;
        std::function<void (int)> callback() { return [this] (int r) { results.push_back (r); }; }
    };

    /** everyKindOfRow shown while a capture runs, with its answers and action runs counted. */
    struct CapturedEveryKindOfRow
    {
        explicit CapturedEveryKindOfRow (Trigger trigger = Trigger::anchored)
        {
            // All members, the interceptor among them, are ready before this body runs, so the
            // show below is captured. The local menu dies at the end of the constructor, and the
            // tests work on the capture's copy.
            auto menu = everyKindOfRow (actionRuns);
            selkor::menu::show (menu, {}, trigger, answers.callback());
        }

        // The tests unpack these members by position with structured bindings, so their order must
        // match the names used there.
        int actionRuns = 0;
        Answers answers;
        MenuCapture capture;
    };
}

TEST (MenuCapture, KeepsEveryRowOfAShownMenuAndShowsNothing)
{
    int actionRuns = 0;
    MenuCapture capture;
    {
        // The inner block destroys the menu before its rows are checked, which proves that the
        // capture does not lean on the caller's object.
        auto menu = everyKindOfRow (actionRuns);
        selkor::menu::show (menu, {}, Trigger::anchored, {});
    }

    // Lets anything posted by show run first, so that a window opened late would be noticed too.
    ASSERT_TRUE (runMessageLoopUntilIdle());
    EXPECT_FALSE (MenuCapture::isAnyMenuWindowShowing());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    ASSERT_EQ (capture.count(), 1);

    struct Row { const char* path; int depth, id; const char* text; bool enabled, ticked, header, separator, subMenu, action; };
    // Depth-first order: the children of "More" follow it directly. The separator has an empty
    // path because its text is empty, and header, separator and sub-menu openers all have id 0.
    const Row expected[] = {
        { "Edit",                   0,  0, "Edit",    true,  false, true,  false, false, false },
        { "Snap",                   0,  2, "Snap",    true,  true,  false, false, false, false },
        { "Paste",                  0,  3, "Paste",   false, false, false, false, false, false },
        { "Clear",                  0, -1, "Clear",   true,  false, false, false, false, true },
        { "",                       0,  0, "",        true,  false, false, true,  false, false },
        { "More",                   0,  0, "More",    true,  false, false, false, true,  false },
        { "More > Deep",            1, 21, "Deep",    true,  false, false, false, false, false },
        { "More > Deeper",          1,  0, "Deeper",  true,  false, false, false, true,  false },
        { "More > Deeper > Deepest", 2, 31, "Deepest", true,  false, false, false, false, false },
    };

    const auto& rows = capture.last().rows;
    // Has to stop the test on a mismatch, because the loop indexes expected by the captured row
    // count.
    ASSERT_EQ (rows.size(), std::size (expected));

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto& want = expected[i];
        SCOPED_TRACE (want.path);
        EXPECT_EQ (row.path, want.path);
        EXPECT_EQ (row.depth, want.depth);
        EXPECT_EQ (row.id, want.id);
        EXPECT_EQ (row.text, want.text);
        EXPECT_EQ (row.enabled, want.enabled);
        EXPECT_EQ (row.ticked, want.ticked);
        EXPECT_EQ (row.isSectionHeader, want.header);
        EXPECT_EQ (row.isSeparator, want.separator);
        EXPECT_EQ (row.opensSubMenu, want.subMenu);
        EXPECT_EQ (row.hasAction, want.action);
        ASSERT_NE (row.item, nullptr);
        EXPECT_EQ (row.item->text, want.text);
    }

    EXPECT_EQ (actionRuns, 0);
}

TEST (MenuCapture, PickingARowRunsItsActionOnceAndCallsBackWithItsId)
{
    CapturedEveryKindOfRow shown;
    auto& [actionRuns, answers, capture] = shown;

    EXPECT_TRUE (capture.pick ("Clear"));
    EXPECT_TRUE (answers.results.empty()) << "the answer is posted, as the framework's is";
    ASSERT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (actionRuns, 1);
    EXPECT_EQ (answers.results, std::vector<int> { -1 });

    // A menu answers once.
    EXPECT_FALSE (capture.pick ("Snap"));
    // Both refusals must also post nothing, which the unchanged counts after another run of the
    // loop confirm.
    EXPECT_FALSE (capture.dismiss());
    ASSERT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (actionRuns, 1);
    EXPECT_EQ (answers.results.size(), 1u);
}

TEST (MenuCapture, OnlyRowsAUserCouldChooseArePicked)
{
    struct Case { const char* path; bool picked; int result; };

    // The empty path does match a row, the separator, and is refused for its kind, while "Missing"
    // matches none. The result is compared just for the picked cases.
    for (auto c : { Case { "Snap", true, 2 }, Case { "More > Deep", true, 21 }, Case { "More > Deeper > Deepest", true, 31 },
                    Case { "Paste", false, 0 }, Case { "Edit", false, 0 }, Case { "More", false, 0 },
                    Case { "More > Deeper", false, 0 }, Case { "", false, 0 }, Case { "Missing", false, 0 } })
    {
        SCOPED_TRACE (c.path);
        // A fresh menu for each case, since a successful pick would make the next one fail.
        CapturedEveryKindOfRow shown;
        auto& [actionRuns, answers, capture] = shown;

        EXPECT_EQ (capture.pick (c.path), c.picked);
        ASSERT_TRUE (runMessageLoopUntilIdle());
        EXPECT_EQ (answers.results, c.picked ? std::vector<int> { c.result } : std::vector<int> {});
        EXPECT_EQ (actionRuns, 0);
    }
}

TEST (MenuCapture, DismissingCallsBackWithZero)
{
    CapturedEveryKindOfRow shown (Trigger::contextClick);
    auto& [actionRuns, answers, capture] = shown;

    EXPECT_TRUE (capture.dismiss());
    ASSERT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (answers.results, std::vector<int> { 0 });
    EXPECT_EQ (actionRuns, 0);
    EXPECT_FALSE (capture.pick ("Clear"));
}

TEST (MenuCapture, AContextMenuCarriesTheShowHooksRows)
{
    Answers answers;
    // Expected to reach the context menu alone: its list below gains "Explain this", while the
    // anchored menu keeps its single row.
    selkor::test::ScopedShowHook hook ([] (juce::PopupMenu& menu, const juce::PopupMenu::Options&)
    {
        menu.addSeparator();
        menu.addItem (0x7001, "Explain this");
    });
    MenuCapture capture;

    for (auto trigger : { Trigger::contextClick, Trigger::anchored })
    {
        juce::PopupMenu menu;
        selkor::menu::addItem (menu, 1, "Copy", 2, true);
        selkor::menu::show (menu, {}, trigger, answers.callback());
    }

    ASSERT_EQ (capture.count(), 2);
    EXPECT_EQ (capture.menu (0).choicePaths(), juce::StringArray ({ "Copy", "Explain this" }));
    EXPECT_EQ (capture.menu (1).choicePaths(), juce::StringArray ({ "Copy" }));

    // Each menu has its own answered flag, so both can be answered, and the results arrive in the
    // order of the picks: 0x7001, then 1.
    EXPECT_TRUE (capture.pick (capture.menu (0), "Explain this"));
    EXPECT_TRUE (capture.pick (capture.menu (1), "Copy"));
    ASSERT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (answers.results, (std::vector<int> { 0x7001, 1 }));
}

TEST (MenuCapture, PutsBackTheInterceptorSetBeforeIt)
{
    int outerMenus = 0;
    // Counts what reaches it. A final count of 1 shows both that the capture kept its own menu
    // from this interceptor and that it put the interceptor back afterwards.
    selkor::menu::setInterceptor ([&outerMenus] (juce::PopupMenu&, Trigger, std::function<void (int)>) { ++outerMenus; return true; });

    {
        MenuCapture capture;
        juce::PopupMenu menu;
        selkor::menu::addItem (menu, 1, "Row", 0, true);
        selkor::menu::show (menu, {}, Trigger::anchored, {});
        EXPECT_EQ (capture.count(), 1);
    }

    juce::PopupMenu menu;
    selkor::menu::addItem (menu, 1, "Row", 0, true);
    selkor::menu::show (menu, {}, Trigger::anchored, {});
    EXPECT_EQ (outerMenus, 1);

    // The interceptor refers to a local counter, so it must be removed before the test returns.
    selkor::menu::setInterceptor ({});
}

//==============================================================================
namespace
{
    /** One command whose performance is written down. */
    struct RecordingCommandTarget final : juce::ApplicationCommandTarget
    {
        explicit RecordingCommandTarget (juce::StringArray& eventsToWrite) : events (eventsToWrite) {}

        static constexpr int commandId = 0x3001;

        ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (commandId); }

        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Do it", "Does it", "Test", 0);
        }

        bool perform (const InvocationInfo& info) override
        {
            events.add ("command " + juce::String (info.commandID));
            return true;
        }

        juce::StringArray& events;
    };

    /** What happens, in order, when the menu's first row is chosen: through a real popup-menu
        window driven by its keys, or through the capture. */
    juce::StringArray eventsOfChoosingTheFirstRow (bool throughTheFramework, bool commandRow)
    {
        juce::StringArray events;
        // Declared before the command manager and therefore destroyed after it, as the manager
        // keeps a pointer to its first target.
        RecordingCommandTarget target (events);
        juce::ApplicationCommandManager commands;
        // Registration has to come before addCommandItem, which looks the command up in the
        // manager. Setting the first target spares the manager a search through the focused
        // components.
        commands.registerAllCommandsForTarget (&target);
        commands.setFirstCommandTarget (&target);

        juce::PopupMenu menu;

        if (commandRow)
        {
            menu.addCommandItem (&commands, RecordingCommandTarget::commandId);
        }
        else
        {
            juce::PopupMenu::Item row ("Act");
            row.itemID = 5;
            row.action = [&events] { events.add ("action"); };
            menu.addItem (std::move (row));
        }

        const auto callback = [&events] (int r) { events.add ("callback " + juce::String (r)); };
        // One event from the callback and one from the row's action or command.
        const auto expectedEvents = 2;

        if (throughTheFramework)
        {
            // Well away from the pointer, which would otherwise pick the row it rests on.
            selkor::menu::show (menu, juce::PopupMenu::Options().withTargetScreenArea ({ 10, 10, 1, 1 }),
                                Trigger::anchored, callback);
            juce::Component* window = nullptr;
            runMessageLoopUntil ([&window]
            {
                for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                    if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isVisible())
                        window = c;

                return window != nullptr;
            });

            // A named result makes the failure readable: the list then has one entry and the size
            // check prints it.
            if (window == nullptr)
                return { "no menu window" };

            // Down highlights the first row and Return chooses it.
            window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
            window->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }
        else
        {
            // The capture ends with this block, before the loop runs; the posted answer does not
            // need it.
            MenuCapture capture;
            selkor::menu::show (menu, {}, Trigger::anchored, callback);

            if (! capture.pick (capture.last().rows.front().path))
                return { "not picked" };
        }

        // Waits for both events, then drains the queue so that a surplus third one would show up
        // in the list. On a time-out the shorter list is returned and the comparison fails.
        runMessageLoopUntil ([&events] { return events.size() >= expectedEvents; });
        runMessageLoopUntilIdle();
        return events;
    }
}

TEST (MenuCapture, AnswersInTheFrameworksOrder)
{
    for (auto commandRow : { false, true })
    {
        SCOPED_TRACE (commandRow ? "command row" : "action row");
        const auto framework = eventsOfChoosingTheFirstRow (true, commandRow);
        const auto captured = eventsOfChoosingTheFirstRow (false, commandRow);

        // Fixes the number of events, while the next check takes their order from the real window
        // instead of spelling it out here.
        EXPECT_EQ (framework.size(), 2) << framework.joinIntoString (", ").toStdString();
        EXPECT_EQ (captured.joinIntoString (", "), framework.joinIntoString (", "));
    }
}
