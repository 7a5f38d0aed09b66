/*
 * Checks the order in which a menu passes through the two global hooks before it opens. The show
 * hook comes first, for context clicks alone, and may add rows; the interceptor then sees the
 * finished menu and answers true to take it or false to let it open. Both hooks are global state,
 * so the tests set them through scoped objects that put things back. Tests that open a real window
 * also wait for it to close, so that it does not linger into the next test.
 */
#include "Gui/SelkorMenu.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

#include <optional>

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

        // Hands back what was set before, so nested interceptors unwind in the right order.
        ~ScopedInterceptor() { selkor::menu::setInterceptor (std::move (previous)); }

        // Member initialisers run before the constructor's body, so this reads the earlier
        // interceptor before the new one replaces it.
        selkor::menu::Interceptor previous = selkor::menu::getInterceptor();
    };

    juce::PopupMenu oneRowMenu()
    {
        juce::PopupMenu menu;
        // The row's id is 1 because JUCE reports 0 for a menu closed without a choice.
        selkor::menu::addItem (menu, 1, "Row", 0, true);
        return menu;
    }
}

TEST (SelkorMenu, TheShowHookSeesContextMenusOnlyAndAddsRowsBeforeTheInterceptor)
{
    juce::Component target;
    std::vector<const juce::Component*> hookTargets;
    selkor::test::ScopedShowHook hook ([&hookTargets] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
    {
        hookTargets.push_back (options.getTargetComponent());
        menu.addItem (77, "Added by the hook");
    });
    // Collects the menus that are shown, so this test can read their rows and triggers without a
    // window.
    selkor::test::MenuCapture capture;

    for (auto trigger : { Trigger::anchored, Trigger::contextClick })
    {
        auto menu = oneRowMenu();
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&target), trigger, {});

        // The hook works on the caller's own menu.
        EXPECT_EQ (menu.getNumItems(), trigger == Trigger::contextClick ? 2 : 1);
    }

    ASSERT_EQ (capture.count(), 2);
    EXPECT_EQ (capture.menu (0).trigger, Trigger::anchored);
    EXPECT_EQ (capture.menu (0).choicePaths(), juce::StringArray ({ "Row" }));
    EXPECT_EQ (capture.menu (1).trigger, Trigger::contextClick);
    EXPECT_EQ (capture.menu (1).choicePaths(), juce::StringArray ({ "Row", "Added by the hook" }));
    // Two menus were shown but there is one target, so the hook did not run for the anchored one.
    EXPECT_EQ (hookTargets, std::vector<const juce::Component*> { &target });
}

TEST (SelkorMenu, AnInterceptorThatAnswersFalseLetsTheMenuOpen)
{
    std::vector<Trigger> seen;
    std::optional<int> result;
    {
        ScopedInterceptor declining ([&seen] (juce::PopupMenu& menu, Trigger trigger, std::function<void (int)> callback)
        {
            EXPECT_EQ (menu.getNumItems(), 1);
            // The interceptor is given the caller's callback, so one that takes the menu could
            // answer in its place.
            EXPECT_NE (callback, nullptr);
            seen.push_back (trigger);
            return false;
        });

        auto menu = oneRowMenu();
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetScreenArea ({ 10, 10, 1, 1 }), Trigger::anchored,
                            [&result] (int chosen) { result = chosen; });
    }

    EXPECT_EQ (seen, std::vector<Trigger> { Trigger::anchored });
    // The menu opens through the message loop, so the window has to be waited for.
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([] { return selkor::test::MenuCapture::isAnyMenuWindowShowing(); }));
    EXPECT_FALSE (result.has_value());

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&result] { return result.has_value(); }));
    // Dismissing still calls the callback, with 0 for no choice. Until then the result stayed
    // empty, which tells an open menu from a dismissed one.
    EXPECT_EQ (result, 0);
    EXPECT_TRUE (selkor::test::runMessageLoopUntil ([] { return ! selkor::test::MenuCapture::isAnyMenuWindowShowing(); }));
}

TEST (SelkorMenu, EmptyHooksAreRemovedAndTheMenuShowsAgain)
{
    int hookCalls = 0;
    int interceptorCalls = 0;
    {
        selkor::test::ScopedShowHook hook ([&hookCalls] (juce::PopupMenu&, const juce::PopupMenu::Options&) { ++hookCalls; });
        // Answering true takes the menu, so no window opens inside this block and empty options
        // are enough.
        ScopedInterceptor taking ([&interceptorCalls] (juce::PopupMenu&, Trigger, std::function<void (int)>) { ++interceptorCalls; return true; });
        auto menu = oneRowMenu();
        selkor::menu::show (menu, {}, Trigger::contextClick, {});
    }

    EXPECT_EQ (hookCalls, 1);
    EXPECT_EQ (interceptorCalls, 1);
    // Leaving the block restored the earlier hooks, which were empty. Null here means later menus
    // skip both steps.
    EXPECT_EQ (selkor::menu::getShowHook(), nullptr);
    EXPECT_EQ (selkor::menu::getInterceptor(), nullptr);

    auto menu = oneRowMenu();
    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetScreenArea ({ 10, 10, 1, 1 }), Trigger::contextClick, {});
    // The counts stay at 1, so the second menu reached neither of the old lambdas, whose captured
    // counters are still alive to show it.
    EXPECT_EQ (hookCalls, 1);
    EXPECT_EQ (interceptorCalls, 1);
    EXPECT_TRUE (selkor::test::runMessageLoopUntil ([] { return selkor::test::MenuCapture::isAnyMenuWindowShowing(); }));
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (selkor::test::runMessageLoopUntil ([] { return ! selkor::test::MenuCapture::isAnyMenuWindowShowing(); }));
}
