/*
 * A listener notes which test is running and when it began, and a detached thread looks at that
 * note once a second. When a test outlasts the limit, the thread prints the test's name and the
 * stacks gdb can gather, then ends the whole process with exit code 124. The two threads share
 * only the atomics in runningTest, so the watching thread can act even while the test's thread is
 * blocked.
 */
#include "Support/StuckTestWatchdog.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace selkor::test
{
    namespace
    {
        using Clock = std::chrono::steady_clock;

        int timeLimitSeconds()
        {
            // Text that is not a number becomes 0, which turns the watchdog off just as a negative
            // number does.
            if (const char* text = std::getenv ("SELKOR_TEST_TIME_LIMIT"))
                return std::atoi (text);

            return 600;
        }

        void printEveryThreadsStack()
        {
            if (std::system ("command -v gdb > /dev/null 2>&1") != 0)
                return;

            // The order of the redirections matters: gdb's output goes to stderr first, and only
            // then are gdb's own error messages dropped.
            const auto command = "gdb -p " + std::to_string (getpid())
                               + " -batch -nx -ex 'thread apply all bt 30' 1>&2 2>/dev/null";
            std::fflush (stderr);
            [[maybe_unused]] const int ignored = std::system (command.c_str());
        }

        /** The test under way and when it started. Trivially destructible and never destroyed:
            the watching thread is never joined and may still look at it while the process ends,
            after GoogleTest has deleted its listeners. */
        struct RunningTest
        {
            std::atomic<const testing::TestInfo*> test { nullptr };   // GoogleTest keeps each until the end
            std::atomic<Clock::rep> startedAt { 0 };
        };

        RunningTest runningTest;

        [[noreturn]] void stop (const testing::TestInfo& test, std::chrono::seconds limit)
        {
            std::fprintf (stderr, "\nThe test %s.%s has run for more than %lld s without ending; "
                                  "the run stops here.\n",
                          test.test_suite_name(), test.name(), (long long) limit.count());
            printEveryThreadsStack();
            std::fflush (stderr);
            // Skips static destructors and exit handlers, which could wait for the hung thread.
            std::_Exit (124);
        }

        [[noreturn]] void watch (std::chrono::seconds limit)
        {
            for (;;)
            {
                std::this_thread::sleep_for (std::chrono::seconds (1));

                const auto* test = runningTest.test.load();
                const Clock::time_point start { Clock::duration { runningTest.startedAt.load() } };

                // The second load drops a pair read across a change of test, where the pointer is
                // the old test's and the time the new one's.
                if (test != nullptr && test == runningTest.test.load() && Clock::now() - start > limit)
                    stop (*test, limit);
            }
        }

        class StuckTestWatchdog : public testing::EmptyTestEventListener
        {
            void OnTestStart (const testing::TestInfo& info) override
            {
                // The time goes first: whoever sees the new test must not pair it with the start
                // of an earlier one.
                runningTest.startedAt.store (Clock::now().time_since_epoch().count());
                runningTest.test.store (&info);
            }

            void OnTestEnd (const testing::TestInfo&) override { runningTest.test.store (nullptr); }
        };
    }

    void watchForStuckTests (testing::TestEventListeners& listeners)
    {
        if (const int limit = timeLimitSeconds(); limit > 0)
        {
            listeners.Append (new StuckTestWatchdog);
            std::thread (watch, std::chrono::seconds (limit)).detach();
        }
    }
}
