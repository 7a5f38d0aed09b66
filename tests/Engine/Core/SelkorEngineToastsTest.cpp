/*
 * Exercises the engine's toast queue from both ends: postToast adds to it, and takeToasts hands
 * back what is queued, oldest first, and leaves it empty. The single-threaded tests fix the order,
 * the cap of 16, the fields carried and the log line written per post. The concurrent ones post
 * from four threads, first with the test thread taking at the same time, then with a flood far
 * over the cap. Every test makes its own processor, so no toast passes from one test to the next.
 */
#include "SelkorEngine.h"
#include "Support/LogCapture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

using selkor::test::makeProcessor;
using selkor::test::ScopedLogCapture;

namespace
{
    juce::StringArray titlesOf (const std::vector<Toast>& toasts)
    {
        juce::StringArray titles;

        for (const auto& toast : toasts)
            titles.add (toast.title);

        return titles;
    }
}

TEST (SelkorEngineToasts, TheQueueKeepsTheNewest16InPostingOrder)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();

    EXPECT_TRUE (engine.takeToasts().empty());

    juce::StringArray expected;

    // Seventeen posts are one over the cap, so T1 is pushed out and T2 to T17 remain; that is why
    // expected skips i = 1.
    for (int i = 1; i <= 17; ++i)
    {
        engine.postToast (Toast::information, "T" + juce::String (i));

        if (i > 1)
            expected.add ("T" + juce::String (i));
    }

    EXPECT_EQ (titlesOf (engine.takeToasts()), expected);
    EXPECT_TRUE (engine.takeToasts().empty());
}

TEST (SelkorEngineToasts, EveryFieldAndTheActionArrive)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    int actionRuns = 0;

    engine.postToast (Toast::warning, "Saved by a newer Selkor", "Some settings were not read.", "Details",
                      [&actionRuns] { ++actionRuns; });

    auto taken = engine.takeToasts();
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0].kind, 2);
    EXPECT_EQ (taken[0].title, "Saved by a newer Selkor");
    EXPECT_EQ (taken[0].message, "Some settings were not read.");
    EXPECT_EQ (taken[0].actionLabel, "Details");
    // ASSERT ends the test here, because the next line calls the action. The count of 1 after that
    // call also shows that neither posting nor taking ran it.
    ASSERT_TRUE (taken[0].action != nullptr);
    taken[0].action();
    EXPECT_EQ (actionRuns, 1);
}

TEST (SelkorEngineToasts, EachToastWritesOneDiagnosticLine)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    // Capturing starts once the processor exists, so lines logged while it is built stay out of
    // the comparison.
    ScopedLogCapture capture;

    engine.postToast (Toast::error, "Save failed");
    engine.postToast (Toast::information, "A", "B");
    // Percent signs have to come out as typed, which fails if the text is ever used as a format
    // string.
    engine.postToast (Toast::information, "100% %s", "%n");

    EXPECT_EQ (capture.getLines(), juce::StringArray ({ "Toast [3] Save failed", "Toast [0] A: B", "Toast [0] 100% %s: %n" }));
}

TEST (SelkorEngineToastsConcurrency, FourPostersWhileTheMessageThreadTakesLoseNothingButTheCap)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();

    // Four posters send the cap's worth per round, so nothing may be dropped; every toast
    // arrives once, and each poster's toasts in its order.
    constexpr int posters = 4;
    constexpr int toastsPerPoster = (int) SelkorEngine::maxQueuedToasts / posters;

    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        std::atomic<int> finished { 0 };
        std::vector<std::thread> threads;

        for (int poster = 0; poster < posters; ++poster)
            threads.emplace_back ([&engine, &finished, poster]
            {
                for (int i = 0; i < toastsPerPoster; ++i)
                    engine.postToast (Toast::information, juce::String (poster) + ":" + juce::String (i));

                finished.fetch_add (1);
            });

        std::set<juce::String> seen;
        std::array<int, posters> lastSeen;
        lastSeen.fill (-1);
        bool inOrder = true;

        const auto takeAll = [&]
        {
            for (const auto& toast : engine.takeToasts())
            {
                // A title such as "2:3" is poster 2's toast with index 3.
                const auto poster = (size_t) toast.title.upToFirstOccurrenceOf (":", false, false).getIntValue();
                const auto index = toast.title.fromFirstOccurrenceOf (":", false, false).getIntValue();
                // Starting from -1, each index must be one above the poster's last, so a gap, a
                // repeat or a swap turns the flag false for the rest of the round. The set alone
                // would hide a repeat.
                inOrder = inOrder && index == lastSeen[poster] + 1;
                lastSeen[poster] = index;
                seen.insert (toast.title);
            }
        };

        while (finished.load() < posters)
            takeAll();

        for (auto& thread : threads)
            thread.join();

        // A toast can be posted after the loop's last take but before finished reaches 4, so one
        // more take after the joins collects the rest.
        takeAll();

        EXPECT_TRUE (inOrder);
        EXPECT_EQ (seen.size(), SelkorEngine::maxQueuedToasts);
        EXPECT_TRUE (engine.takeToasts().empty());
    }
}

TEST (SelkorEngineToastsConcurrency, AFloodFromFourPostersKeepsTheNewestToast)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    std::vector<std::thread> threads;

    for (int poster = 0; poster < 4; ++poster)
        threads.emplace_back ([&engine, poster]
        {
            // Which of these 800 toasts survive depends on scheduling, so only the count and the
            // toast posted after the joins are checked.
            for (int i = 0; i < 200; ++i)
                engine.postToast (Toast::information, juce::String (poster) + ":" + juce::String (i));
        });

    for (auto& thread : threads)
        thread.join();

    engine.postToast (Toast::information, "last");
    const auto taken = engine.takeToasts();

    ASSERT_EQ (taken.size(), SelkorEngine::maxQueuedToasts);
    EXPECT_EQ (taken.back().title, "last");
}
