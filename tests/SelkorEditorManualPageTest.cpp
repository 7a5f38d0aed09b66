// The editor with the Manual panel's real page open, closed whatever its page process does.

#include "SelkorEditor.h"

#include "Gui/Manual/ManualPanel.h"
#include "Gui/Manual/ManualWebView.h"
#include "SelkorIdentifiers.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/ProcessTree.h"
#include "Support/ScreenGrab.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include <unistd.h>

namespace
{
    using selkor::test::ProcessTree;

    // The state of the page process when the editor closes: left running, frozen by SIGSTOP so
    // that it cannot react to a request, or already dead from SIGKILL.
    enum class PageFate { answers, stopped, killed };

    const char* pageFateName (PageFate fate)
    {
        // Without a default case, compilers that check enum switches can point out a fate added
        // later. The return after it covers values outside the enumeration.
        switch (fate)
        {
            case PageFate::answers: return "answers";
            case PageFate::stopped: return "stopped";
            case PageFate::killed:  return "killed";
        }

        return "";
    }

    /** Waits for a process state without running the message loop, so the panel does not hear
        of it before the editor closes. */
    bool editorManualWaitWithoutMessages (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        // The steady clock does not jump when the system time is set, so the timeout keeps its
        // length.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        // The condition is tested before the deadline, so one that already holds succeeds even
        // with a timeout of 0. Sleeping blocks the message thread, which is what keeps the panel
        // uninformed.
        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    /** 20 rounds of the three fates in one process: each close returns within 2 s (ask, wait
        at most a second, kill, reap) and leaves neither the page process nor WebKit's helpers. */
    TEST (SelkorEditorManualPageRobustness, ClosingTheEditorIsBoundedWhateverItsPageProcessDoes)
    {
        const juce::File program (SELKOR_MANUAL_PAGE_PROGRAM);

        if (! Gui::ManualWebView::isSupported (program))
            GTEST_SKIP() << "needs a display and the page program " << program.getFullPathName();

        // One processor serves all 60 closings, so anything an editor leaves behind in it carries
        // over to the next round.
        auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        bool pictureKept = false;

        for (int round = 1; round <= 20; ++round)
        {
            for (const auto fate : { PageFate::answers, PageFate::stopped, PageFate::killed })
            {
                SCOPED_TRACE ("round " + std::to_string (round) + ", the page process " + pageFateName (fate));
                // Taken before the editor exists, so that children the test process already had
                // are not mistaken for leftovers.
                const auto childrenBefore = ProcessTree::childrenOf ((int) ::getpid());

                // Closed when the editor opens, so the test's page program is in place before the
                // panel first shows.
                processor->getEngine().parameters.state.setProperty (selkor::ids::showManual, 0, nullptr);
                std::unique_ptr<SelkorEditor> editor;
                {
                    // The wrapper type is set only while the editor is constructed and returns to
                    // its former value at the end of the braces.
                    selkor::test::ScopedWrapperType scope (juce::AudioProcessor::wrapperType_VST3);
                    editor.reset (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
                }
                ASSERT_NE (editor, nullptr);

                // A plain parent component plays the host's window. It does not own the editor,
                // which stays with its unique_ptr.
                auto window = std::make_unique<juce::Component>();
                window->setOpaque (true);
                window->setSize (editor->getWidth(), editor->getHeight());
                window->addAndMakeVisible (*editor);
                window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
                window->setVisible (true);

                auto* panel = dynamic_cast<Gui::ManualPanel*> (editor->getBody().sidePanelContent ("manual"));
                ASSERT_NE (panel, nullptr);
                // The folder and the page factory are replaced while the panel is still closed,
                // because opening it creates the page. The lambda copies the program path, as the
                // panel keeps it.
                panel->services.manualFolder = juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("manual");
                panel->services.createPage = [program]() -> std::unique_ptr<Gui::ManualPage>
                {
                    return Gui::ManualWebView::open (program, juce::Colour (0xFF1A1A1A));
                };
                editor->openSidePanel (selkor::ids::showManual, "manual", nullptr, false);

                // Runs the message loop until the page reports ready, with up to a minute for a
                // slow start of the page process.
                ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return panel->isPageReady(); }, 60000));
                auto* view = dynamic_cast<Gui::ManualWebView*> (panel->getPage());
                ASSERT_NE (view, nullptr);
                EXPECT_TRUE (view->hasPageWindow());
                const auto pageId = view->getPageProcessId();
                // More than a null check: kill() with 0 or a negative id addresses whole process
                // groups, so the signals below must have a real id.
                ASSERT_GT (pageId, 0);

                // One picture in the first round is enough, so the slow grab is not repeated 59
                // times.
                if (! pictureKept)
                {
                    // The real page in the editor's window, as the X server shows it.
                    selkor::test::ScreenGrab screen;
                    const auto shown = screen.grabUntil ((unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle(),
                                                         [&] { return window->getScreenBounds(); },
                                                         [&] (const juce::Image& picture)
                                                         {
                                                             const auto area = panel->getWebViewArea (*window);
                                                             // The page is opened with a dark colour, so more
                                                             // than 200 nearly white pixels inside the web view's
                                                             // area show that its content has been drawn and not
                                                             // just an empty window.
                                                             return picture.isValid() && selkor::test::countPixelsNear (picture, area, juce::Colours::white, 40) > 200;
                                                         },
                                                         [] { selkor::test::runMessageLoopUntilIdle (50); }, 20000);
                    EXPECT_TRUE (selkor::test::writePng (shown, selkor::test::artefactFileFor()));
                    pictureKept = true;
                }

                // Listed while the page process still lives: once it dies, its children get
                // another parent and can no longer be found through it.
                const auto helpers = ProcessTree::descendantsOf (pageId);

                if (fate == PageFate::stopped)
                {
                    ::kill (pageId, SIGSTOP);
                    // A signal takes effect some time after kill() returns, so the test waits
                    // until the process is seen stopped; otherwise the editor might close on one
                    // that still answers.
                    ASSERT_TRUE (editorManualWaitWithoutMessages ([&] { return ProcessTree::isStopped (pageId); }));
                }
                else if (fate == PageFate::killed)
                {
                    ::kill (pageId, SIGKILL);
                    // The same wait for the kill. The message loop stays idle, so the editor
                    // closes without having heard of the death.
                    ASSERT_TRUE (editorManualWaitWithoutMessages ([&] { return ! ProcessTree::isRunning (pageId); }));
                }

                const auto started = juce::Time::getMillisecondCounterHiRes();
                // The editor goes before its parent window, and both are timed, since either might
                // wait for the page.
                editor.reset();
                window.reset();
                const auto closeMs = juce::Time::getMillisecondCounterHiRes() - started;

                EXPECT_LT (closeMs, 2000.0);
                // A process that has ended stays in the process table until its parent collects
                // it, so being dead is not enough: no new child may remain at all.
                EXPECT_TRUE (ProcessTree::newChildrenOfThisProcess (childrenBefore).empty()) << "the page process is reaped";
                EXPECT_FALSE (ProcessTree::isRunning (pageId));

                // WebKit's helpers are not direct children and may end a little later than the
                // page process, so each gets up to five seconds.
                for (const auto helper : helpers)
                    EXPECT_TRUE (editorManualWaitWithoutMessages ([&] { return ! ProcessTree::isRunning (helper); }))
                        << "WebKit's helper " << helper << " still runs";

                // Delivers messages still queued by the closed editor, so that they do not run
                // into the next fate's opening.
                selkor::test::runMessageLoopUntilIdle();
            }
        }
    }
}
