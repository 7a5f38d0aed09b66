/*
 * The visible test runs this same program again as a child, with a limit of one second and only
 * the hanging test selected, and checks its exit code and output.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

// Run only by the test below, in a process of its own.
TEST (StuckTestWatchdog, DISABLED_HangsUntilTheWatchdogEndsTheRun)
{
    std::this_thread::sleep_for (std::chrono::seconds (60));
}

TEST (StuckTestWatchdog, EndsARunWhoseTestHangsNamingTheTest)
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::ChildProcess run;
    // The shell receives the program's path as $0, so spaces in it do no harm, and exec makes the
    // child's exit code the program's own.
    ASSERT_TRUE (run.start (juce::StringArray { "/bin/sh", "-c",
        "unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX; SELKOR_TEST_TIME_LIMIT=1 exec \"$0\" --gtest_also_run_disabled_tests "
        "--gtest_filter=StuckTestWatchdog.DISABLED_HangsUntilTheWatchdogEndsTheRun 2>&1", program }));

    const auto output = run.readAllProcessOutput();
    ASSERT_TRUE (run.waitForProcessToFinish (30000)) << output;

    EXPECT_EQ (run.getExitCode(), 124u) << output;
    EXPECT_TRUE (output.contains ("The test StuckTestWatchdog.DISABLED_HangsUntilTheWatchdogEndsTheRun has run for "
                                  "more than 1 s without ending")) << output;
}
