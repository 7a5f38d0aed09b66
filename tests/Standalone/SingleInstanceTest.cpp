/*
 * Exercises single-instance launching inside one process: several SingleInstance objects over one
 * temporary settings folder act as separate launches, and the one whose handOver reports
 * firstInstance goes on to listen while the others pass their arguments to it. A list that was
 * taken is delivered on the message thread, so it shows up only once the test runs the message
 * loop, which Received::waitFor does. handOver has to come before startListening; Listener makes
 * both calls in that order, and the tests that need a gap between them make the calls themselves.
 * Leftover files, refused messages, a lock holder that never listens and parallel launches are
 * covered too.
 */
#include "Standalone/SingleInstance.h"

#include "Support/MessageLoop.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace selkor::test;

namespace
{
    /** What a listener's callback was given, and whether every call came on the message thread. */
    struct Received
    {
        // The callback captures this, so the Received must stay where it is and outlive the
        // instance that calls it.
        std::function<void (const juce::StringArray&)> collector()
        {
            return [this] (const juce::StringArray& arguments)
            {
                // The old value is part of the new one, so a single call on another thread leaves
                // the flag false for good and later calls cannot hide it.
                onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
                lists.push_back (arguments);
            };
        }

        // Counts the lists since the last clear and is content with more than count, so a test
        // that wants an exact number checks the size afterwards.
        bool waitFor (size_t count) { return runMessageLoopUntil ([this, count] { return lists.size() >= count; }); }

        std::vector<juce::StringArray> lists;
        bool onMessageThread = true;
    };

    /** A listener over the folder, as the first program makes one. */
    struct Listener
    {
        explicit Listener (const juce::File& folder) : instance (folder)
        {
            outcome = instance.handOver ({});
            listening = instance.startListening (received.collector());
        }

        // Declared before instance and so destroyed after it: the callback that instance holds
        // points into this member.
        Received received;
        SingleInstance instance;
        SingleInstance::Outcome outcome;
        bool listening = false;
    };

    /** Leaves what a killed listener leaves: a socket file nobody listens on, beside a lock file
        nobody holds. */
    void leaveStaleSocketFile (const juce::File& file)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = file.getFullPathName().toStdString();
        // Strictly less leaves at least one byte of the zero-filled address behind the copied
        // path, which ends the string. With the 108 bytes Linux gives sun_path, a path of 107
        // bytes passes and one of 108 fails.
        ASSERT_LT (path.size(), sizeof (address.sun_path));
        std::copy (path.begin(), path.end(), address.sun_path);

        const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE (fd, 0);
        // Binding creates the socket file. Closing the descriptor further down does not remove it,
        // which is how the file stays behind with no listener.
        ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        ASSERT_EQ (::listen (fd, 1), 0);
        ::close (fd);
    }

    bool isOwnerOnly (const juce::File& file)
    {
        // The mask 077 covers the permission bits of group and others: mode 0600 gives 0 and
        // passes, 0640 gives 040 and fails. A file that cannot be examined, such as a missing one,
        // counts as not owner-only.
        struct stat status {};
        return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && (status.st_mode & 077) == 0;
    }

    // Goes past handOver and its encoding, so a test can send bytes that form no argument list.
    // The result tells whether the listener took them.
    bool sendBytes (const juce::File& channel, const std::string& bytes)
    {
        return SingleInstance::sendMessage (channel, bytes.data(), bytes.size());
    }
}

namespace juce
{
    // Failures show the arguments, not the bytes of the object.
    void PrintTo (const StringArray& arguments, std::ostream* out)
    {
        *out << arguments.size() << " argument(s) [" << arguments.joinIntoString ("|") << "]";
    }
}

//==============================================================================
TEST (SingleInstance, ASecondLaunchHandsEveryArgumentListOverAsItWas)
{
    const TemporaryFolder settings ("instance-hand-over");
    const auto& folder = settings.folder;
    Listener first (folder);
    ASSERT_EQ (first.outcome, SingleInstance::Outcome::firstInstance);
    ASSERT_TRUE (first.listening);
    EXPECT_TRUE (isOwnerOnly (first.instance.channelFile()));
    EXPECT_TRUE (isOwnerOnly (folder.getChildFile ("Selkor.instance.lock")));

    // Spaces, quotes inside and around an argument, a list without arguments and non-ASCII text
    // are what joining and splitting would damage first. The last literal is in two pieces because
    // a hex escape runs on over every hex digit that follows, and the "e" after \x9f is one.
    const juce::StringArray lists[] {
        { "--no-audio" },
        { "--no-audio", "/home/someone/my presets/night drive.slk" },
        { "say \"hi\"", "\"already quoted\"", "a\"b" },
        {},
        { "" },
        { "", "between empties", "" },
        { juce::String::fromUTF8 ("/home/j\xc3\xb6rg/Stra\xc3\x9f" "e.slk") },
    };

    for (const auto& arguments : lists)
    {
        SCOPED_TRACE (arguments.joinIntoString ("|"));
        SingleInstance second (folder);
        // Without this the list of the previous round would satisfy waitFor (1) at once.
        first.received.lists.clear();

        ASSERT_EQ (second.handOver (arguments), SingleInstance::Outcome::handedOver);
        // An instance that has handed over is not the first one, so it must be refused as a
        // listener.
        EXPECT_FALSE (second.startListening ([] (const juce::StringArray&) {}));
        ASSERT_TRUE (first.received.waitFor (1));
        ASSERT_EQ (first.received.lists.size(), 1u);
        EXPECT_EQ (first.received.lists[0], arguments);
    }

    EXPECT_TRUE (first.received.onMessageThread);
}

TEST (SingleInstance, AnotherSettingsFolderHasAProgramOfItsOwn)
{
    const TemporaryFolder settingsA ("instance-user-a");
    const auto& folderA = settingsA.folder;
    const TemporaryFolder settingsB ("instance-user-b");
    const auto& folderB = settingsB.folder;
    Listener first (folderA);
    ASSERT_TRUE (first.listening);

    Listener other (folderB);
    EXPECT_EQ (other.outcome, SingleInstance::Outcome::firstInstance);
    EXPECT_TRUE (other.listening);
    // Gives a message that went to the wrong folder's listener the chance to be delivered before
    // the list is checked for being empty.
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_TRUE (first.received.lists.empty());
}

TEST (SingleInstance, WhatAKilledProgramLeftDoesNotStopTheNextLaunch)
{
    struct Case { const char* name; std::function<void (const juce::File&)> leave; };

    for (const auto& c : { Case { "a socket nobody listens on", leaveStaleSocketFile },
                           Case { "a plain file", [] (const juce::File& f) { f.replaceWithText ("left over"); } } })
    {
        SCOPED_TRACE (c.name);
        const TemporaryFolder settings ("instance-stale");
        const auto& folder = settings.folder;
        // The lock file is there but nobody holds it, so the next launch must go by the lock and
        // not by the file's existence.
        folder.getChildFile ("Selkor.instance.lock").replaceWithText ("");
        // The temporary instance only supplies the channel's path. A failed ASSERT in a helper
        // leaves just the helper, so the macro is needed to end the test as well.
        ASSERT_NO_FATAL_FAILURE (c.leave (SingleInstance (folder).channelFile()));

        Listener next (folder);
        EXPECT_EQ (next.outcome, SingleInstance::Outcome::firstInstance);
        ASSERT_TRUE (next.listening);

        SingleInstance later (folder);
        EXPECT_EQ (later.handOver ({ "--no-audio" }), SingleInstance::Outcome::handedOver);
        ASSERT_TRUE (next.received.waitFor (1));
        EXPECT_EQ (next.received.lists[0], juce::StringArray { "--no-audio" });
    }
}

TEST (SingleInstance, ALaunchWaitsForTheLockHoldersSocket)
{
    const TemporaryFolder settings ("instance-late-socket");
    const auto& folder = settings.folder;
    Received received;
    SingleInstance first (folder);
    ASSERT_EQ (first.handOver ({}), SingleInstance::Outcome::firstInstance);

    SingleInstance second (folder);
    std::atomic<bool> secondWaits { false };
    // Set before the thread starts. The flag is atomic because this thread polls it while handOver
    // runs on the other.
    second.onWaitingForChannel = [&secondWaits] { secondWaits = true; };
    // Starts at a value other than the expected one, and is read only after join, so it needs no
    // synchronisation of its own.
    auto outcome = SingleInstance::Outcome::onItsOwn;
    std::thread launch ([&] { outcome = second.handOver ({ "late" }, 10000); });

    // The socket opens only once the second launch has found the lock held and nobody listening.
    const auto sawItWait = runMessageLoopUntil ([&secondWaits] { return secondWaits.load(); });
    // Not an ASSERT: leaving the test here would destroy a thread that was not joined, which ends
    // the whole process.
    EXPECT_TRUE (sawItWait);
    EXPECT_TRUE (first.startListening (received.collector()));
    launch.join();

    EXPECT_EQ (outcome, SingleInstance::Outcome::handedOver);
    ASSERT_TRUE (received.waitFor (1));
    EXPECT_EQ (received.lists[0], juce::StringArray { "late" });
}

TEST (SingleInstance, ALaunchRunsOnItsOwnWhenTheLockHolderNeverListens)
{
    const TemporaryFolder settings ("instance-never-listens");
    const auto& folder = settings.folder;
    SingleInstance first (folder);
    ASSERT_EQ (first.handOver ({}), SingleInstance::Outcome::firstInstance);

    SingleInstance second (folder);
    // The first instance holds the lock but never opens its socket, so the short limit of 60 runs
    // out; the test above passes 10000 to outlast the delay.
    EXPECT_EQ (second.handOver ({ "--no-audio" }, 60), SingleInstance::Outcome::onItsOwn);
    EXPECT_FALSE (second.startListening ([] (const juce::StringArray&) {}));
}

TEST (SingleInstance, TheListenerTakesItsSocketFileAndLockWithIt)
{
    const TemporaryFolder settings ("instance-goes");
    const auto& folder = settings.folder;
    Received received;
    auto first = std::make_unique<SingleInstance> (folder);
    ASSERT_EQ (first->handOver ({}), SingleInstance::Outcome::firstInstance);
    ASSERT_TRUE (first->startListening (received.collector()));
    const auto channel = first->channelFile();

    // Taken, and so queued for the message thread, but not yet delivered when the listener goes.
    ASSERT_EQ (SingleInstance (folder).handOver ({ "queued" }), SingleInstance::Outcome::handedOver);
    first.reset();

    EXPECT_FALSE (channel.exists());
    // Runs the loop so that the queued delivery would happen if it still could; the callback must
    // stay silent once its listener is gone.
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_TRUE (received.lists.empty());
    // A new launch can be first again only if the destroyed listener released the lock.
    EXPECT_EQ (SingleInstance (folder).handOver ({}), SingleInstance::Outcome::firstInstance);
}

TEST (SingleInstance, TheCommandLineGivesEveryArgumentBackWhole)
{
    const juce::StringArray lists[] {
        { "--no-audio" },
        { "--no-audio", "/home/someone/my presets/night drive.slk", "--quick" },
        { "\"/already quoted/a b.slk\"" },
    };

    for (const auto& arguments : lists)
    {
        SCOPED_TRACE (arguments.joinIntoString ("|"));
        // Splitting keeps a quoted part together and leaves its quotes on the token: the path with
        // spaces comes back as one token in quotes. Both sides are therefore compared unquoted.
        auto tokens = juce::StringArray::fromTokens (SingleInstance::commandLineFor (arguments), true);
        ASSERT_EQ (tokens.size(), arguments.size());

        for (int i = 0; i < tokens.size(); ++i)
            EXPECT_EQ (tokens[i].unquoted(), arguments[i].unquoted());
    }
}

//==============================================================================
TEST (SingleInstanceRobustness, MessagesThatAreNoArgumentListAreRefusedAndTheListenerCarriesOn)
{
    const TemporaryFolder settings ("instance-outside");
    const auto& folder = settings.folder;
    Listener first (folder);
    ASSERT_TRUE (first.listening);
    const auto channel = first.instance.channelFile();
    // The limit includes the closing zero byte: limit - 1 letters and the zero just fit, limit
    // letters and the zero are one byte too long.
    const auto limit = (size_t) SingleInstance::maxMessageBytes;

    struct Case { const char* name; std::string bytes; };

    // The last three cases are short enough and break one rule each: no zero at the end, bytes
    // that UTF-8 never uses, and 0xc3, which needs a second byte but is followed by the zero.
    for (const auto& c : { Case { "one byte above the limit", std::string (limit, 'a') + std::string (1, '\0') },
                           Case { "a megabyte", std::string (1 << 20, 'a') },
                           Case { "no closing zero byte", "--no-audio" },
                           Case { "not UTF-8", std::string ("\xff\xfe", 2) + std::string (1, '\0') },
                           Case { "a cut UTF-8 sequence", std::string ("\xc3", 1) + std::string (1, '\0') } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (sendBytes (channel, c.bytes));
    }

    // At the limit exactly it is still one argument list.
    const auto longest = std::string (limit - 1, 'a');
    EXPECT_TRUE (sendBytes (channel, longest + std::string (1, '\0')));
    ASSERT_TRUE (first.received.waitFor (1));
    EXPECT_EQ (first.received.lists[0], juce::StringArray { juce::String (longest) });

    // A launch with more than the limit to say runs on its own instead of being cut.
    SingleInstance tooLong (folder);
    // The first argument fills the limit by itself, so any second one goes over it.
    EXPECT_EQ (tooLong.handOver ({ juce::String (longest), "x" }), SingleInstance::Outcome::onItsOwn);

    SingleInstance later (folder);
    EXPECT_EQ (later.handOver ({ "--no-audio" }), SingleInstance::Outcome::handedOver);
    // Two lists in total, the longest one and this one; the refused messages and the launch that
    // was too long must have added nothing.
    ASSERT_TRUE (first.received.waitFor (2));
    EXPECT_EQ (first.received.lists.size(), 2u);
    EXPECT_EQ (first.received.lists[1], juce::StringArray { "--no-audio" });
}

TEST (SingleInstanceConcurrency, LaunchesAtOnceAreAllTakenInTurn)
{
    const TemporaryFolder settings ("instance-many");
    const auto& folder = settings.folder;
    Listener first (folder);
    ASSERT_TRUE (first.listening);

    constexpr int launchers = 4, launchesEach = 5;
    std::atomic<int> handedOver { 0 };
    std::vector<std::thread> threads;

    // The index t is captured by value because the loop goes on changing it. Each pair of t and i
    // occurs once, which gives 4 * 5 = 20 different lists.
    for (int t = 0; t < launchers; ++t)
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < launchesEach; ++i)
                if (SingleInstance (folder).handOver ({ juce::String (t), juce::String (i) }) == SingleInstance::Outcome::handedOver)
                    ++handedOver;
        });

    // The message loop stands still during these joins, so the listener has to take launches
    // without help from the message thread; otherwise they could not all report handedOver.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (handedOver.load(), launchers * launchesEach);
    ASSERT_TRUE (first.received.waitFor ((size_t) (launchers * launchesEach)));

    std::set<juce::String> seen;

    for (const auto& arguments : first.received.lists)
        seen.insert (arguments.joinIntoString ("/"));

    // Twenty different keys such as "2/3" show that no list was lost and made up for by a
    // duplicate, which the count alone would not reveal.
    EXPECT_EQ (seen.size(), (size_t) (launchers * launchesEach));
}
