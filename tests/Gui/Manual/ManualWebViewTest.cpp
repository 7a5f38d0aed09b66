/*
 * Checks when an embedded manual page may be tried, where its program is looked for, and what
 * happens when that program ends early. Support depends on an environment variable as well as on
 * the program file, so a scoped switch sets the variable and puts it back. The last test starts
 * real processes, runs the message loop until the page is reported gone, and compares the child
 * processes before and after.
 */
#include "Gui/Manual/ManualWebView.h"

#include "Support/MessageLoop.h"
#include "Support/ProcessTree.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
    /** The environment switch for one scope (null: not set), as it was again afterwards. */
    struct ScopedEmbeddedManualSwitch
    {
        explicit ScopedEmbeddedManualSwitch (const char* value)
            : before (std::getenv ("SELKOR_EMBEDDED_MANUAL") != nullptr ? std::getenv ("SELKOR_EMBEDDED_MANUAL") : ""),
              wasSet (std::getenv ("SELKOR_EMBEDDED_MANUAL") != nullptr)
        {
            set (value);
        }

        ~ScopedEmbeddedManualSwitch()  { set (wasSet ? before.c_str() : nullptr); }

        static void set (const char* value)
        {
            if (value != nullptr)
                setenv ("SELKOR_EMBEDDED_MANUAL", value, 1);
            else
                unsetenv ("SELKOR_EMBEDDED_MANUAL");
        }

        const std::string before;
        // Tells a variable that was set but empty from one that was not set; both leave the saved
        // text empty.
        const bool wasSet;
    };

    TEST (ManualWebView, APageIsTriedOnlyWithItsProgramAndNotWhenTurnedOff)
    {
        selkor::test::TemporaryFolder folder ("manual-web-view-programs");
        const auto notExecutable = folder.folder.getChildFile ("selkor-manual-page");
        ASSERT_TRUE (notExecutable.replaceWithText ("#!/bin/sh\n"));

        // Starts from an unset variable whatever the test run's own environment holds. The later
        // switches nest inside this one and undo themselves in reverse order.
        ScopedEmbeddedManualSwitch unset (nullptr);
        EXPECT_TRUE (Gui::ManualWebView::isSupported (juce::File ("/bin/true"))) << "under a display";
        EXPECT_FALSE (Gui::ManualWebView::isSupported (folder.folder.getChildFile ("missing")));
        EXPECT_FALSE (Gui::ManualWebView::isSupported (notExecutable));
        // A folder usually carries the execute permission too, so that permission alone must not
        // be enough.
        EXPECT_FALSE (Gui::ManualWebView::isSupported (folder.folder));

        for (const auto* value : { "1", "" })
        {
            ScopedEmbeddedManualSwitch on (value);
            EXPECT_TRUE (Gui::ManualWebView::isSupported (juce::File ("/bin/true"))) << value;
        }

        ScopedEmbeddedManualSwitch off ("0");
        EXPECT_FALSE (Gui::ManualWebView::isSupported (juce::File ("/bin/true")));
    }

    TEST (ManualWebView, ThePageProgramIsLookedForBesideTheRunningBinary)
    {
        const auto binary = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        EXPECT_EQ (Gui::ManualWebView::findPageProgram(), binary.getSiblingFile ("selkor-manual-page"));
    }

    /** A page program that ends before it shows a window (as it does without WebKitGTK or a
        display it can open) reports the page gone, once, and leaves no process. */
    TEST (ManualWebView, AProgramThatShowsNoPageReportsItGone)
    {
        // One program exits with failure and the other with success; either way the page counts as
        // gone.
        for (const auto* program : { "/bin/false", "/bin/true" })
        {
            SCOPED_TRACE (program);
            const auto childrenBefore = selkor::test::ProcessTree::childrenOf ((int) getpid());
            auto view = Gui::ManualWebView::open (juce::File (program), juce::Colour (0xFF1A1A1A));
            ASSERT_NE (view, nullptr);
            int gone = 0;
            view->onPageGone = [&] { ++gone; };
            view->goToUrl ("file:///nowhere/MANUAL.html");

            EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&] { return gone > 0; }));
            // Gives a second report the chance to arrive, so the count of one below means
            // something.
            selkor::test::runMessageLoopUntilIdle();
            EXPECT_EQ (gone, 1);
            EXPECT_FALSE (view->hasPageWindow());

            // The view goes before the children are compared, and while the counter its callback
            // refers to still exists.
            view.reset();
            EXPECT_TRUE (selkor::test::ProcessTree::newChildrenOfThisProcess (childrenBefore).empty());
        }

        // A program that cannot be started gives no view at all, rather than a view that later
        // reports its page gone.
        EXPECT_EQ (Gui::ManualWebView::open (juce::File ("/nonexistent/selkor-manual-page"), juce::Colours::black), nullptr);
    }
}
