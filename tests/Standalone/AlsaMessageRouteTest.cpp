/*
 * Checks that messages from the ALSA library reach the log once per kind, where a kind is the
 * source place that reports it. While an AlsaMessageRoute lives, it stands in for the library's
 * global error handler; the handler queues the first message of a kind and counts the repeats, and
 * writeQueuedLines later logs the queue. The tests call the handler by hand, through a real
 * sequencer open, and from many threads at once.
 */
#include "Standalone/AlsaMessageRoute.h"

#include "Support/LogCapture.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

using namespace selkor::test;

namespace
{
    juce::String alsaLine (const juce::String& message)
    {
        return "[alsa] " + message + " (repeats of this message are not shown)";
    }
}

TEST (AlsaMessageRoute, TheFirstMessageOfEachKindIsLoggedOnceAndTheLibrarysHandlerComesBack)
{
    // The handler is one global pointer for the process, so it is kept here to compare with after
    // the route has gone.
    const auto libraryHandler = snd_lib_error;
    ScopedFrameworkLogCapture log;

    {
        AlsaMessageRoute route;
        EXPECT_NE (snd_lib_error, libraryHandler);

        // As the library's SNDERR and SYSERR call it: a kind is the place that speaks.
        snd_lib_error ("pcm/pcm.c", 8701, "snd_pcm_recover", 0, "underrun occurred");
        snd_lib_error ("pcm/pcm.c", 8701, "snd_pcm_recover", 0, "underrun occurred");
        // Same file, line and function but another text: still the same kind, so this message is
        // not shown.
        snd_lib_error ("pcm/pcm.c", 8701, "snd_pcm_recover", 0, "underrun occurred %d", 3);
        // A non-zero error number adds its system text to the line, here "No such file or
        // directory"; with 0 nothing is added.
        snd_lib_error ("seq/seq_hw.c", 466, "snd_seq_hw_open", ENOENT, "open %s failed", "/dev/snd/seq");
        snd_lib_error ("seq/seq_hw.c", 466, "snd_seq_hw_open", ENOENT, "open %s failed", "/dev/snd/seq");
        snd_lib_error ("seq/seq_hw.c", 470, "snd_seq_hw_open", 0, "%s", "other line, other kind");
        EXPECT_TRUE (log.starting ("[alsa] ").isEmpty()) << "the handler only queues";

        route.writeQueuedLines();
        juce::StringArray expected;
        expected.add (alsaLine ("pcm.c:8701:(snd_pcm_recover) underrun occurred"));
        expected.add (alsaLine ("seq_hw.c:466:(snd_seq_hw_open) open /dev/snd/seq failed: No such file or directory"));
        expected.add (alsaLine ("seq_hw.c:470:(snd_seq_hw_open) other line, other kind"));
        EXPECT_EQ (log.starting ("[alsa] "), expected);
        EXPECT_EQ (AlsaMessageRoute::unshownMessageCount(), 3);

        // Writing the queue out does not forget the kinds seen, so a late repeat adds no line.
        snd_lib_error ("pcm/pcm.c", 8701, "snd_pcm_recover", 0, "underrun occurred");
        route.writeQueuedLines();
        EXPECT_EQ (log.starting ("[alsa] ").size(), 3);
    }

    EXPECT_EQ (snd_lib_error, libraryHandler);

    // A new route shows each kind once more.
    AlsaMessageRoute again;
    snd_lib_error ("pcm/pcm.c", 8701, "snd_pcm_recover", 0, "underrun occurred");
    again.writeQueuedLines();
    EXPECT_EQ (log.starting ("[alsa] ").size(), 4);
    // The count is read through a static method, yet it starts again at 0 with the new route.
    EXPECT_EQ (AlsaMessageRoute::unshownMessageCount(), 0);
}

TEST (AlsaMessageRoute, WithoutASequencerItsOpenAttemptsLeaveOneLine)
{
    ScopedFrameworkLogCapture log;
    AlsaMessageRoute route;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        snd_seq_t* sequencer = nullptr;

        // Success means there is nothing to report, so the test is skipped. Otherwise each of the
        // three attempts fails at the same place.
        if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0) == 0)
        {
            snd_seq_close (sequencer);
            GTEST_SKIP() << "this machine has a MIDI sequencer: the library has nothing to complain of";
        }
    }

    route.writeQueuedLines();
    const auto lines = log.starting ("[alsa] ");
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains ("snd_seq_hw_open")) << lines[0];
    EXPECT_GE (AlsaMessageRoute::unshownMessageCount(), 2);
}

TEST (AlsaMessageRouteConcurrency, ManyThreadsAtOnceStillShowEachKindOnce)
{
    ScopedFrameworkLogCapture log;
    AlsaMessageRoute route;
    constexpr int threadCount = 8, messagesPerThread = 2000, kindCount = 5;
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([]
        {
            for (int i = 0; i < messagesPerThread; ++i)
                AlsaMessageRoute::take ("pcm.c", 100 + i % kindCount, "snd_pcm_recover", 0, "underrun occurred");
        });

    // Joining first makes sure that all messages have been taken before the lines are written and
    // counted.
    for (auto& thread : threads)
        thread.join();

    route.writeQueuedLines();
    EXPECT_EQ (log.starting ("[alsa] ").size(), kindCount);
    // Each message is either shown or counted: 8 x 2000 - 5 = 15995. A lost update between threads
    // would make this differ.
    EXPECT_EQ (AlsaMessageRoute::unshownMessageCount(), threadCount * messagesPerThread - kindCount);
}
