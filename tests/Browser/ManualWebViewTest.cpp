// The manual panel over its real page: the page program with WebKitGTK (Source/Gui/Manual/ManualWebView.cpp).
#include "Gui/Manual/ManualWebView.h"

#include "Gui/Manual/ManualPageScripts.h"
#include "Gui/Manual/ManualPanel.h"
#include "Selkor.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"
#include "Support/ProcessTree.h"
#include "Support/ScreenGrab.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <tuple>

namespace
{
    juce::String webViewFixtureManual()
    {
        return juce::String ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head>"
                             "<body style=\"background:#ffffff;color:#000000\">"
                             "<h1 id=\"first\">First Things</h1><p>An apple a day.</p>"
                             "<p><a id=\"out\" href=\"https://example.org/outside\">outside</a> "
                             "<a id=\"outnew\" target=\"_blank\" href=\"https://example.org/new-window\">new window</a> "
                             "<a id=\"inside\" href=\"#third\">inside</a></p>"
                             "<h2 id=\"second\">Second Things</h2><p>Apple pie and apple juice.</p>")
             + juce::String::repeatedString ("<p>filler text to scroll past</p>", 80)
             + "<h2 id=\"third\">Third Things</h2><p>No fruit here.</p></body></html>";
    }

    /** The panel in a real window of its own over the page program as built. */
    struct ManualWebViewTest : selkor::test::EngineFixture
    {
        void SetUp() override
        {
            if (! Gui::ManualWebView::isSupported (program))
                GTEST_SKIP() << "no page can be shown here: it needs a display, the page program " << program.getFullPathName()
                             << " and SELKOR_EMBEDDED_MANUAL other than 0";

            window.setSize (900, 500);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
        }

        void TearDown() override
        {
            if (panel != nullptr)
                window.removeChildComponent (panel.get());

            panel.reset();
        }

        /** The panel over that folder, its page loaded; false (the test skips) when the page
            program could not start WebKitGTK. */
        bool openPanel (const juce::File& manualFolder)
        {
            panel = std::make_unique<Gui::ManualPanel> (engine);
            panel->services.manualFolder = manualFolder;
            panel->services.createPage = [this]() -> std::unique_ptr<Gui::ManualPage>
            {
                return Gui::ManualWebView::open (program, juce::Colour (0xFF1A1A1A));
            };
            panel->services.launchBrowser = [this] (const juce::String& address)
            {
                launched.add (address);
                return true;
            };
            panel->setBounds (window.getLocalBounds());
            window.addAndMakeVisible (*panel);

            EXPECT_NE (panel->getPage(), nullptr);
            EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&] { return panel->isPageReady() || panel->getPage() == nullptr; }, 60000));
            return panel->getPage() != nullptr && panel->isPageReady();
        }

        juce::String answerOf (const juce::String& script)
        {
            juce::String answer;
            bool done = false;
            panel->getPage()->runScript (script, [&] (const Gui::ManualScriptAnswer& a)
            {
                answer = a.kind == Gui::ManualScriptAnswer::Kind::value ? a.text : "not a value: " + a.text;
                done = true;
            });
            EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&] { return done; }, 20000)) << script;
            return answer;
        }

        juce::String pageState()
        {
            juce::String state;
            panel->readPageState ([&] (juce::String text) { state = text; });
            EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&] { return state.isNotEmpty(); }, 20000));
            return state;
        }

        juce::String findNext (bool fromTop)
        {
            juce::String found;
            bool done = false;

            if (fromTop)
            {
                panel->searchFor (panel->getSearchField().getText(), [&] (int, juce::String text) { found = text; done = true; });
                EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&] { return done; }, 20000));
                return found;
            }

            const auto before = panel->getMatchLabel().getText();
            panel->getNextButton().onClick();
            EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&] { return panel->getMatchLabel().getText() != before; }, 20000));
            return panel->getMatchLabel().getText();
        }

        const juce::File program { SELKOR_MANUAL_PAGE_PROGRAM };
        juce::Component window;
        std::unique_ptr<Gui::ManualPanel> panel;
        juce::StringArray launched;
    };

#define SELKOR_OPEN_PANEL_OR_SKIP(folder) \
    if (! openPanel (folder)) GTEST_SKIP() << "the page program did not show a page (is WebKitGTK installed?)"

    /** Finds, the page state and jumps come back through the script channel; the search
        highlights the matches on the accent and steps through them, wrapping at the end. */
    TEST_F (ManualWebViewTest, ThePanelRunsItsScriptsInTheRealPage)
    {
        selkor::test::TemporaryFolder folder ("manual-web-view");
        ASSERT_TRUE (folder.folder.getChildFile ("MANUAL.html").replaceWithText (webViewFixtureManual()));
        selkor::test::ScopedLogCapture log;
        SELKOR_OPEN_PANEL_OR_SKIP (folder.folder);
        EXPECT_TRUE (panel->hasAnchor ("second"));

        panel->getSearchField().setText ("apple", juce::dontSendNotification);
        EXPECT_EQ (findNext (true), "1 of 3");
        EXPECT_TRUE (panel->getNextButton().isEnabled());

        // The native page shows over the panel, where the panel says it is: the current match
        // on the accent, the count in the panel.
        const auto pageLocal = panel->getWebViewArea (window);
        ASSERT_FALSE (pageLocal.isEmpty());
        selkor::test::ScreenGrab screen;
        juce::Image shown;
        const auto labelLocal = window.getLocalArea (&panel->getMatchLabel(), panel->getMatchLabel().getLocalBounds());
        EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&]
        {
            shown = screen.grab (window.getScreenBounds());
            return shown.isValid()
                && selkor::test::countPixelsNear (shown, pageLocal, juce::Colours::white) > pageLocal.getWidth() * pageLocal.getHeight() / 2
                && selkor::test::countPixelsNear (shown, pageLocal, selkor::palette::accent, 12) > 100
                && selkor::test::countPixelsNear (shown, labelLocal, juce::Colour (0xFF9A9A9A), 40) > 5;
        }, 20000));
        EXPECT_TRUE (selkor::test::writePng (shown, selkor::test::artefactFileFor()));

        EXPECT_EQ (findNext (false), "2 of 3");
        EXPECT_EQ (findNext (false), "3 of 3");
        EXPECT_EQ (findNext (false), "1 of 3");

        const auto state = pageState();
        EXPECT_TRUE (state.contains ("keeper=on")) << state;

        EXPECT_EQ (answerOf (Gui::ManualPageScripts::makeJumpScript ("third")), "true");
        EXPECT_TRUE (panel->showAnchor ("third"));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_EQ (log.countLinesContaining ("manual:"), 0) << log.getLines().joinIntoString ("\n");
    }

    /** The shipped manual loads, and showAnchor brings a heading to the top of the page. */
    TEST_F (ManualWebViewTest, TheShippedManualLoadsAndShowAnchorScrollsToItsHeading)
    {
        SELKOR_OPEN_PANEL_OR_SKIP (juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("manual"));
        const auto& headings = panel->getHeadings();
        ASSERT_GE (headings.size(), 19u);

        EXPECT_TRUE (pageState().contains ("y=0 ")) << "the page opens at its top";

        // A heading a third of the way down has page enough below it to reach the top.
        const auto& target = headings[headings.size() / 3];
        ASSERT_TRUE (panel->showAnchor (target.id));
        EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&] { return pageState().contains ("top=#" + target.id + " "); }, 20000))
            << pageState();
        EXPECT_GE (panel->getHeadingsList().getSelectedRow(), 0);

        selkor::test::ScreenGrab screen;
        const auto picture = screen.grab (window.getScreenBounds());
        EXPECT_TRUE (selkor::test::writePng (picture, selkor::test::artefactFileFor()));
    }

    /** The shipped manual in the real page: every heading the panel lists is a place a jump reaches. */
    TEST_F (ManualWebViewTest, EveryHeadingOfTheShippedManualIsAJumpTarget)
    {
        SELKOR_OPEN_PANEL_OR_SKIP (juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("manual"));
        ASSERT_GE (panel->getHeadings().size(), 19u);

        for (const auto& heading : panel->getHeadings())
            EXPECT_EQ (answerOf (Gui::ManualPageScripts::makeJumpScript (heading.id)), "true") << heading.id;
    }

    /** Links to web pages, in the page or asking for a window of their own, go to the system's
        browser; the page stays where it was. An in-page link moves the page. */
    TEST_F (ManualWebViewTest, ALinkToTheWebGoesToTheSystemBrowserAndTheManualStays)
    {
        selkor::test::TemporaryFolder folder ("manual-web-view-links");
        ASSERT_TRUE (folder.folder.getChildFile ("MANUAL.html").replaceWithText (webViewFixtureManual()));
        SELKOR_OPEN_PANEL_OR_SKIP (folder.folder);

        const auto pageAddress = answerOf ("location.href");
        ASSERT_TRUE (pageAddress.startsWith ("file:")) << pageAddress;

        // Real clicks of the mouse, as a user makes them: a link opening a window of its own
        // needs one (a script's click would be taken for a pop-up and stopped).
        selkor::test::ScreenGrab screen;
        const auto windowId = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        const auto pageOrigin = panel->getWebViewArea (window).getPosition() + window.getScreenPosition();

        const auto clickLink = [&] (const char* id)
        {
            const auto centre = juce::StringArray::fromTokens (answerOf (juce::String ("(function(){var r=document.getElementById('")
                                                                         + id + "').getBoundingClientRect();"
                                                                         "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()"),
                                                               ",", {});
            ASSERT_EQ (centre.size(), 2);
            screen.raise (windowId);
            ASSERT_TRUE (screen.clickAt (pageOrigin + juce::Point<int> (centre[0].getIntValue(), centre[1].getIntValue())));
        };

        for (const auto& [link, address] : { std::pair<const char*, const char*> { "out", "https://example.org/outside" },
                                             std::pair<const char*, const char*> { "outnew", "https://example.org/new-window" } })
        {
            SCOPED_TRACE (link);
            launched.clear();

            // Test programs share the display: a click that another one's window took is made again.
            for (int attempt = 0; attempt < 5 && launched.isEmpty(); ++attempt)
            {
                clickLink (link);
                selkor::test::runMessageLoopUntil ([&] { return launched.size() > 0; }, 3000);
            }

            EXPECT_EQ (launched, juce::StringArray { address });
            selkor::test::runMessageLoopUntilIdle();
            EXPECT_EQ (answerOf ("location.href"), pageAddress);
        }

        launched.clear();
        clickLink ("inside");
        EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&] { return answerOf ("location.hash") == "#third"; }, 20000));
        EXPECT_TRUE (launched.isEmpty());
    }

    /** The native page leaves the screen whenever its panel does not show: covered by a modal,
        or hidden (the dock collapses the panel); it comes back loaded, where it was. */
    TEST_F (ManualWebViewTest, ThePageWindowShowsOnlyWhileThePanelDoes)
    {
        selkor::test::TemporaryFolder folder ("manual-web-view-hidden");
        ASSERT_TRUE (folder.folder.getChildFile ("MANUAL.html").replaceWithText (webViewFixtureManual()));
        SELKOR_OPEN_PANEL_OR_SKIP (folder.folder);

        auto* view = dynamic_cast<Gui::ManualWebView*> (panel->getPage());
        ASSERT_NE (view, nullptr);
        selkor::test::ScreenGrab screen;
        const auto windowId = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        const auto pageWindows = [&] { return screen.windowsOfProcessUnder (windowId, view->getPageProcessId()); };
        const auto pageShows = [&] { const auto w = pageWindows(); return w.size() == 1 && screen.isMapped (w[0]); };

        ASSERT_TRUE (selkor::test::runMessageLoopUntil (pageShows));
        EXPECT_EQ (answerOf (Gui::ManualPageScripts::makeJumpScript ("second")), "true");
        const auto place = pageState();

        for (const auto& [name, hide, show] : { std::tuple<const char*, std::function<void()>, std::function<void()>>
                                                { "a modal", [&] { panel->setCoveredByModal (true); }, [&] { panel->setCoveredByModal (false); } },
                                                { "the panel hidden", [&] { panel->setVisible (false); }, [&] { panel->setVisible (true); } } })
        {
            SCOPED_TRACE (name);
            hide();
            EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&] { return ! pageShows(); }));
            EXPECT_TRUE (panel->getWebViewArea (window).isEmpty());
            show();
            EXPECT_TRUE (selkor::test::runMessageLoopUntil (pageShows));
            EXPECT_EQ (pageState(), place) << "the page stayed loaded and in its place";
        }
    }

    /** A page process that ends (crashed, killed) leaves the panel with its fallback: the
        message and "Open in browser", and the headings list keeps working. */
    TEST_F (ManualWebViewTest, WhenThePageProcessEndsThePanelOffersTheBrowser)
    {
        selkor::test::TemporaryFolder folder ("manual-web-view-ends");
        ASSERT_TRUE (folder.folder.getChildFile ("MANUAL.html").replaceWithText (webViewFixtureManual()));
        SELKOR_OPEN_PANEL_OR_SKIP (folder.folder);

        auto* view = dynamic_cast<Gui::ManualWebView*> (panel->getPage());
        ASSERT_NE (view, nullptr);
        const auto pageId = view->getPageProcessId();
        selkor::test::ScopedLogCapture log;
        ::kill (pageId, SIGKILL);

        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return panel->getPage() == nullptr; }, 10000));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_FALSE (selkor::test::ProcessTree::isRunning (pageId));
        EXPECT_EQ (log.countLinesContaining ("manual: the page can't be shown any more"), 1);
        EXPECT_TRUE (panel->getMessageLabel().isVisible());
        EXPECT_EQ (panel->getMessageLabel().getText(), "Selkor can't show the manual in this window yet.");
        EXPECT_TRUE (panel->getOpenInBrowserButton().isVisible());
        EXPECT_FALSE (panel->hasAnchor ("second"));

        panel->returnKeyPressed (1);
        EXPECT_EQ (launched, juce::StringArray { panel->browserAddress ("second") });
        EXPECT_TRUE (panel->browserAddress ("second").startsWith ("file://"));
        selkor::test::saveSnapshot (*panel);
    }
}
