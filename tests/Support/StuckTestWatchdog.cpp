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
            if (const char* text = std::getenv ("SELKOR_TEST_TIME_LIMIT"))
                return std::atoi (text);

            return 600;
        }

        void printEveryThreadsStack()
        {
            if (std::system ("command -v gdb > /dev/null 2>&1") != 0)
                return;

            const auto command = "gdb -p " + std::to_string (getpid())
                               + " -batch -nx -ex 'thread apply all bt 30' 1>&2 2>/dev/null";
            std::fflush (stderr);
            [[maybe_unused]] const int ignored = std::system (command.c_str());
        }

        class StuckTestWatchdog : public testing::EmptyTestEventListener
        {
        public:
            explicit StuckTestWatchdog (int limitSeconds) : limit (limitSeconds)
            {
                std::thread ([this] { watch(); }).detach();
            }

            void OnTestStart (const testing::TestInfo& info) override
            {
                startedAt.store (Clock::now().time_since_epoch().count());
                running.store (&info);
            }

            void OnTestEnd (const testing::TestInfo&) override { running.store (nullptr); }

        private:
            // The listener lives until the process ends (GoogleTest owns it), so the thread
            // may keep its pointer.
            [[noreturn]] void watch()
            {
                for (;;)
                {
                    std::this_thread::sleep_for (std::chrono::seconds (1));

                    const auto* test = running.load();
                    const Clock::time_point start { Clock::duration { startedAt.load() } };

                    if (test != nullptr && test == running.load() && Clock::now() - start > limit)
                        stop (std::string (test->test_suite_name()) + "." + test->name());
                }
            }

            [[noreturn]] void stop (const std::string& test)
            {
                std::fprintf (stderr, "\nThe test %s has run for more than %lld s without ending; "
                                      "the run stops here.\n",
                              test.c_str(), (long long) limit.count());
                printEveryThreadsStack();
                std::fflush (stderr);
                std::_Exit (124);
            }

            const std::chrono::seconds limit;
            // GoogleTest keeps every TestInfo until the process ends.
            std::atomic<const testing::TestInfo*> running { nullptr };
            std::atomic<Clock::rep> startedAt { 0 };
        };
    }

    void watchForStuckTests (testing::TestEventListeners& listeners)
    {
        if (const int limit = timeLimitSeconds(); limit > 0)
            listeners.Append (new StuckTestWatchdog (limit));
    }
}
