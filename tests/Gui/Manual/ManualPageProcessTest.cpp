/*
 * Starts small system programs as children of the test and checks how the panel's side talks to
 * them. Messages given to send go to the child's input, its output lines come back through
 * onMessage while the message loop runs, and onEnded is called once, after the last line. close
 * ends the child within two time bounds. ProcessTree is asked about the same processes separately,
 * so a child left behind is found whatever the object itself reports.
 */
#include "Gui/Manual/ManualPageProcess.h"

#include "Support/MessageLoop.h"
#include "Support/ProcessTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <unistd.h>

namespace
{
    namespace Messages = Gui::ManualPageMessages;
    using selkor::test::ProcessTree;

    /** Programs of the system stand in for the page program: cat answers every line with itself
        and ends with its input; sleep reads nothing and ends only when killed. */
    const juce::File manualProcessCat ("/bin/cat");
    const juce::File manualProcessSleep ("/bin/sleep");
    // The shell is used to get a program that has a helper process of its own.
    const juce::File manualProcessShell ("/bin/sh");

    TEST (ManualPageProcess, LinesGoOutAndComeBackInOrderEvenWhenTheSocketIsFull)
    {
        Gui::ManualPageProcess process;
        std::vector<Messages::Message> received;
        process.onMessage = [&] (const Messages::Message& message) { received.push_back (message); };
        ASSERT_TRUE (process.start (manualProcessCat, {}));
        EXPECT_TRUE (process.isConnected());
        EXPECT_GT (process.getProcessId(), 0);

        // Two megabytes, more than the socket and cat's pipe hold: what does not fit now waits
        // and goes out while the answers are read, and nothing blocks the message thread.
        const std::string filler (1000, 'x');
        constexpr int lines = 2000;

        // Each field has 1003 characters, and its last three, a space, a newline and a percent
        // sign, must be escaped to keep the message on one line. 2000 of them make the two
        // megabytes.
        for (int i = 0; i < lines; ++i)
            process.send ({ Messages::loaded, { std::to_string (i), filler + " \n%" } });

        // Answers are delivered only while this loop runs. On a timeout the count shows how many
        // came back.
        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return received.size() == (size_t) lines; }, 20000))
            << received.size();

        for (int i = 0; i < lines; ++i)
        {
            ASSERT_EQ (received[(size_t) i].verb, Messages::loaded);
            ASSERT_EQ (received[(size_t) i].fields, (std::vector<std::string> { std::to_string (i), filler + " \n%" }));
        }
    }

    TEST (ManualPageProcess, AnEndedProgramIsReportedOnceAndWritingToItIsHarmless)
    {
        {
            Gui::ManualPageProcess process;
            // A program that can't be started makes start return false and leaves the object
            // unconnected, with the id 0.
            EXPECT_FALSE (process.start (juce::File ("/nonexistent/selkor-manual-page"), {}));
            EXPECT_FALSE (process.isConnected());
            EXPECT_EQ (process.getProcessId(), 0);
        }

        // Taken before the start, so that the last check sees only children added by this test.
        const auto childrenBefore = ProcessTree::childrenOf ((int) ::getpid());
        Gui::ManualPageProcess process;
        int ended = 0;
        process.onEnded = [&] { ++ended; };
        ASSERT_TRUE (process.start (juce::File ("/bin/true"), {}));
        const auto id = process.getProcessId();

        // Ended but not noticed yet: without a reader a write would raise SIGPIPE and end this
        // process; here it is harmless.
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        // The wait sleeps instead of running the message loop, so onEnded has not been called when
        // the first send is made.
        while (ProcessTree::isRunning (id) && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
        ASSERT_FALSE (ProcessTree::isRunning (id));
        process.send ({ Messages::load, { "file:///x" } });

        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return ended > 0; }));
        EXPECT_FALSE (process.isConnected());
        // A send after the end must not bring a second report; the loop runs until idle so that a
        // late one would still be counted.
        process.send ({ Messages::load, { "file:///x" } });
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_EQ (ended, 1);

        // close is also valid for a program that has already ended: it sets the id back to 0, and
        // the child must not stay behind as a zombie.
        process.close();
        EXPECT_EQ (process.getProcessId(), 0);
        EXPECT_FALSE (ProcessTree::isRunning (id));
        EXPECT_TRUE (ProcessTree::newChildrenOfThisProcess (childrenBefore).empty()) << "the ended program is reaped";
    }

    TEST (ManualPageProcess, TheLastLinesOfAnEndingProgramAreReadBeforeItsEnd)
    {
        Gui::ManualPageProcess process;
        juce::StringArray events;
        process.onMessage = [&] (const Messages::Message& message) { events.add (message.verb + " " + message.fields.at (0)); };
        process.onEnded = [&] { events.add ("ended"); };
        // echo joins its arguments with a space and adds a newline, which makes one message with
        // the verb failed and one field. It exits at once, so the line and the end of the output
        // may both be waiting when the loop first runs; the line has to come first.
        ASSERT_TRUE (process.start (juce::File ("/bin/echo"), { "failed", "file:///gone.html" }));

        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return events.contains ("ended"); }));
        EXPECT_EQ (events, juce::StringArray ({ "failed file:///gone.html", "ended" }));
    }

    /** However the program behaves, close returns within its two bounds and leaves no process
        behind: the program reaped, its helpers (its process group) ended. */
    TEST (ManualPageProcessRobustness, CloseIsBoundedAndLeavesNothingRunning)
    {
        // What is done to the program before close: nothing, SIGSTOP or SIGKILL.
        enum class Before { nothing, stop, kill };

        struct Case
        {
            const char* name;
            juce::File program;
            juce::StringArray arguments;
            Before before;
            // True when close should find the program gone early, as cat ends with its input and a
            // killed program has ended already. False when the whole quit wait passes before it is
            // killed.
            bool quitsWhenAsked;
        };

        // In the shell cases exec turns the shell into cat under the same process id, so the sleep
        // started before it is a child of the very process that close has to end.
        const Case cases[] = {
            { "answers", manualProcessCat, {}, Before::nothing, true },
            { "ignores the quit", manualProcessSleep, { "30" }, Before::nothing, false },
            { "stopped", manualProcessCat, {}, Before::stop, false },
            { "killed", manualProcessCat, {}, Before::kill, true },
            { "with a helper of its own", manualProcessShell, { "-c", "sleep 30 & exec cat" }, Before::nothing, true },
            { "with a helper, stopped", manualProcessShell, { "-c", "sleep 30 & exec cat" }, Before::stop, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto childrenBefore = ProcessTree::childrenOf ((int) ::getpid());

            Gui::ManualPageProcess process;
            ASSERT_TRUE (process.start (c.program, c.arguments));
            const auto id = process.getProcessId();

            // The shell's helper is started before cat answers anything.
            if (c.arguments.size() > 0 && c.program == manualProcessShell)
            {
                process.send ({ Messages::load, { "ready" } });
                bool answered = false;
                // Setting the callback after the send loses nothing, since the message loop has
                // not run in between.
                process.onMessage = [&] (const Messages::Message&) { answered = true; };
                ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return answered; }));
            }

            // Collected before close: once the program is dead its helpers get another parent and
            // can't be found under its id any more.
            const auto helpers = ProcessTree::descendantsOf (id);

            if (c.before == Before::stop)
            {
                ::kill (id, SIGSTOP);
                // A signal needs a moment to take effect. Without this wait cat might still see
                // the end of its input and quit early, and the case would test nothing.
                ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return ProcessTree::isStopped (id); }));
            }
            else if (c.before == Before::kill)
            {
                ::kill (id, SIGKILL);
            }

            const auto started = juce::Time::getMillisecondCounterHiRes();
            process.close();
            const auto closeMs = juce::Time::getMillisecondCounterHiRes() - started;

            EXPECT_LT (closeMs, Gui::ManualPageProcess::quitWaitMs + Gui::ManualPageProcess::killWaitMs);

            if (c.quitsWhenAsked)
            {
                // Half the quit wait is the limit here, which shows that close returns on the
                // program's end and doesn't sit out its time.
                EXPECT_LT (closeMs, Gui::ManualPageProcess::quitWaitMs / 2) << "a program that ends is not waited for";
            }
            else
            {
                // The lower bound has 50 ms of slack, so that small timing differences don't fail
                // the test.
                EXPECT_GE (closeMs, Gui::ManualPageProcess::quitWaitMs - 50) << "asked first, killed only after the wait";
            }

            EXPECT_EQ (process.getProcessId(), 0);
            EXPECT_FALSE (process.isConnected());
            EXPECT_TRUE (ProcessTree::newChildrenOfThisProcess (childrenBefore).empty()) << "the program is reaped";

            // Helpers are not children of this test process, so it can't wait for them directly;
            // each gets some loop time to disappear.
            for (const auto helper : helpers)
                EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&] { return ! ProcessTree::isRunning (helper); }))
                    << "helper " << helper << " still runs";
        }
    }
}
