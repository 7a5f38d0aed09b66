// The manual panel over the real embedded browser (Source/Gui/ManualWebView.cpp).
#include "Gui/ManualWebView.h"

#include "Gui/ManualPageScripts.h"
#include "Gui/ManualPanel.h"
#include "Selkor.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"
#include "Support/ScreenGrab.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    juce::String webViewFixtureManual()
    {
        return juce::String ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>"
        "<h1 id=\"first\">First Things</h1><p>An apple a day.</p>"
                             "<h2 id=\"second\">Second Things</h2><p>Apple pie and apple juice.</p>")
        + juce::String::repeatedString ("<p>filler text to scroll past</p>", 80)
        + "<h2 id=\"third\">Third Things</h2><p>No fruit here.</p></body></html>";
    }

    /** Turns the embedded browser on (the program keeps it off unless asked). */
    struct ManualWebViewTest : selkor::test::EngineFixture
    {
        ManualWebViewTest() { setenv ("SELKOR_EMBEDDED_MANUAL", "1", 1); }
        ~ManualWebViewTest() override { unsetenv ("SELKOR_EMBEDDED_MANUAL"); }
    };

    /** The panel in a real window, over the real browser: the page loads, and finds, the page
        state and jumps come back through the script channel. */
    TEST_F (ManualWebViewTest, ThePanelRunsItsScriptsInTheRealPage)
    {
        ASSERT_TRUE (Gui::ManualWebView::isSupported());

        selkor::test::TemporaryFolder folder ("manual-web-view");
        ASSERT_TRUE (folder.folder.getChildFile ("MANUAL.html").replaceWithText (webViewFixtureManual()));
        selkor::test::ScopedLogCapture log;

        juce::Component window;
        window.setSize (900, 500);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);

        Gui::ManualPanel panel (engine);
        panel.services.manualFolder = folder.folder;
        panel.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (panel);

        ASSERT_NE (panel.getPage(), nullptr);
        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return panel.isPageReady(); }, 60000));
        EXPECT_TRUE (panel.hasAnchor ("second"));

        juce::String found;
        bool done = false;
        panel.searchFor ("apple", [&] (int, juce::String text) { found = text; done = true; });
        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return done; }, 20000));
        EXPECT_EQ (found, "1 of 3");
        EXPECT_TRUE (panel.getNextButton().isEnabled());

        // The native page shows over the panel, where the panel says it is.
        const auto pageArea = panel.getWebViewArea (window) + window.getScreenPosition();
        ASSERT_FALSE (pageArea.isEmpty());
        // The page highlights the current match on the accent, and the panel shows the count.
        selkor::test::ScreenGrab screen;
        juce::Image shown;
        const auto pageLocal = pageArea - window.getScreenPosition();
        const auto labelLocal = window.getLocalArea (&panel.getMatchLabel(), panel.getMatchLabel().getLocalBounds());
        EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&]
        {
            shown = screen.grab (window.getScreenBounds());
            return shown.isValid()
                && selkor::test::countPixelsNear (shown, pageLocal, juce::Colours::white) > pageLocal.getWidth() * pageLocal.getHeight() / 2
                && selkor::test::countPixelsNear (shown, pageLocal, selkor::palette::accent, 12) > 100
                && selkor::test::countPixelsNear (shown, labelLocal, juce::Colour (0xFF9A9A9A), 40) > 5;
        }, 20000));
        EXPECT_TRUE (selkor::test::writePng (shown, selkor::test::artefactFileFor()));

        juce::String state;
        panel.readPageState ([&] (juce::String text) { state = text; });
        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return state.isNotEmpty(); }, 20000));
        EXPECT_NE (state, "no answer");
        EXPECT_FALSE (state.startsWith ("error")) << state;

        juce::String jumped;
        panel.getPage()->runScript (Gui::ManualPageScripts::makeJumpScript ("third"),
                                    [&] (const Gui::ManualScriptAnswer& answer) { jumped = answer.text; });
        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return jumped.isNotEmpty(); }, 20000));
        EXPECT_EQ (jumped, "true");

        EXPECT_TRUE (panel.showAnchor ("third"));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_EQ (log.countLinesContaining ("manual:"), 0) << log.getLines().joinIntoString ("\n");

        window.removeChildComponent (&panel);
    }

    /** The shipped manual in the real page: every heading the panel lists is a place a jump reaches. */
    TEST_F (ManualWebViewTest, EveryHeadingOfTheShippedManualIsAJumpTarget)
    {
        juce::Component window;
        window.setSize (900, 500);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);

        Gui::ManualPanel panel (engine);
        panel.services.manualFolder = juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("manual");
        panel.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (panel);

        ASSERT_NE (panel.getPage(), nullptr);
        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return panel.isPageReady(); }, 60000));
        ASSERT_GE (panel.getHeadings().size(), 19u);

        for (const auto& heading : panel.getHeadings())
        {
            juce::String jumped;
            panel.getPage()->runScript (Gui::ManualPageScripts::makeJumpScript (heading.id),
                                        [&] (const Gui::ManualScriptAnswer& answer) { jumped = answer.text; });
            ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return jumped.isNotEmpty(); }, 20000)) << heading.id;
            EXPECT_EQ (jumped, "true") << heading.id;
        }

        window.removeChildComponent (&panel);
    }
}
