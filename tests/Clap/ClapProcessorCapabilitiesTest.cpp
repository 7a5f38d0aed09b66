/*
 * Checks the part of the processor that talks back to a CLAP host: transport requests, extension
 * lookup, resize hints and the count of dropped events. Most tests use a bare
 * ClapProcessorCapabilities and hand it a ClapTestHost with setHost, then read what the host
 * recorded. The options decide which extensions and operations that host offers. One test builds a
 * real SelkorProcessor instead, because there the host has to be known during construction,
 * through a scoped object that must exist first.
 */
#include "Clap/ClapProcessorCapabilities.h"
#include "SelkorProcessor.h"
#include "Support/ClapTestHost.h"
#include "Support/ScopedWrapperType.h"

#include <gtest/gtest.h>

using selkor::test::ClapTestHost;
namespace clap = selkor::clap;

namespace
{
    // The first two flags choose the versions of the extension on offer, the other four the
    // operations in it. The two are independent, so a host can have the extension without a usable
    // operation.
    ClapTestHost::Options transportOptions (bool version1, bool version2, bool start, bool stop, bool cont, bool pause)
    {
        ClapTestHost::Options options;
        options.transportControl1 = version1;
        options.transportControl2 = version2;
        options.hasStart = start;
        options.hasStop = stop;
        options.hasContinue = cont;
        options.hasPause = pause;
        return options;
    }
}

TEST (ClapProcessorCapabilities, TransportRequestsFollowTheHostsOperationsAndFallbacks)
{
    struct Case
    {
        const char* name;
        ClapTestHost::Options options;
        bool canRequest;
        const char* answers[4];     // what each kind 0..3 calls; null: nothing, and false
    };

    // Start and continue stand in for each other, and pause stands in for stop. With only start,
    // for example, kinds 0 and 2 both call start, while 1 and 3 call nothing and return false.
    const Case cases[]
    {
        { "version 1 only, every operation", transportOptions (true, false, true, true, true, true), true,
          { "start", "stop", "continue", "pause" } },
        { "version 2, every operation", transportOptions (false, true, true, true, true, true), true,
          { "start", "stop", "continue", "pause" } },
        { "no start but continue", transportOptions (true, false, false, true, true, true), true,
          { "continue", "stop", "continue", "pause" } },
        { "no stop but pause", transportOptions (true, false, true, false, true, true), true,
          { "start", "pause", "continue", "pause" } },
        { "neither start nor continue", transportOptions (true, false, false, true, false, true), true,
          { nullptr, "stop", nullptr, "pause" } },
        { "only start", transportOptions (true, false, true, false, false, false), true,
          { "start", nullptr, "start", nullptr } },
        { "no operation at all", transportOptions (true, true, false, false, false, false), false,
          { nullptr, nullptr, nullptr, nullptr } },
        { "no transport control", transportOptions (false, false, true, true, true, true), false,
          { nullptr, nullptr, nullptr, nullptr } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClapTestHost host (c.options);
        ClapProcessorCapabilities capabilities;
        capabilities.setHost (host.get());

        // Having the extension is not enough: the row with both versions but no operation expects
        // false.
        EXPECT_EQ (capabilities.canRequestHostTransport(), c.canRequest);

        for (int kind = 0; kind < 4; ++kind)
        {
            SCOPED_TRACE (kind);
            // Cleared for each kind, so the list shows this one request alone and a fallback that
            // calls two operations would be noticed.
            host.transportRequests.clear();
            EXPECT_EQ (capabilities.requestHostTransport (kind), c.answers[kind] != nullptr);

            if (c.answers[kind] != nullptr)
                EXPECT_EQ (host.transportRequests, std::vector<std::string> { c.answers[kind] });
            else
                EXPECT_TRUE (host.transportRequests.empty());
        }

        // Kinds outside 0 to 3 must be refused whatever the host can do.
        for (auto otherKind : { -1, 4, 99 })
            EXPECT_FALSE (capabilities.requestHostTransport (otherKind));
    }
}

TEST (ClapProcessorCapabilities, VersionTwoIsAskedForFirst)
{
    ClapTestHost host (transportOptions (true, true, true, true, true, true));
    ClapProcessorCapabilities capabilities;
    capabilities.setHost (host.get());

    ASSERT_TRUE (capabilities.requestHostTransport (0));
    // The host offers both versions, and a single query shows that version 1 is not looked up once
    // version 2 is found.
    EXPECT_EQ (host.askedExtensions, std::vector<std::string> { "clap.transport-control/2" });

    ClapTestHost olderHost (transportOptions (true, false, true, true, true, true));
    // A new host must be queried afresh. Anything kept from the first one would leave this list
    // empty or call the wrong host.
    capabilities.setHost (olderHost.get());

    ASSERT_TRUE (capabilities.requestHostTransport (1));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ (olderHost.askedExtensions, (std::vector<std::string> { "clap.transport-control/2", "clap.transport-control/1" }));
}

TEST (ClapProcessorCapabilities, WithoutAHostNothingIsAskedOrCalled)
{
    ClapProcessorCapabilities capabilities;

    EXPECT_EQ (capabilities.getHost(), nullptr);
    EXPECT_EQ (capabilities.getHostExtension ("clap.gui"), nullptr);
    EXPECT_FALSE (capabilities.canRequestHostTransport());
    EXPECT_FALSE (capabilities.requestHostTransport (0));
    EXPECT_FALSE (capabilities.requestHostTransport (1));
    // Nothing to compare here: the call just has to return when there is no host.
    capabilities.notifyHostResizeHintsChanged();
}

TEST (ClapProcessorCapabilities, ResizeHintsReachTheHostsGuiExtension)
{
    ClapTestHost host;
    ClapProcessorCapabilities capabilities;
    capabilities.setHost (host.get());

    capabilities.notifyHostResizeHintsChanged();
    EXPECT_EQ (host.resizeHintsChanges, 1);

    // The same call on a host that lacks the gui extension must do nothing.
    ClapTestHost::Options noGui;
    noGui.gui = false;
    ClapTestHost hostWithoutGui (noGui);
    capabilities.setHost (hostWithoutGui.get());
    capabilities.notifyHostResizeHintsChanged();
    EXPECT_EQ (hostWithoutGui.resizeHintsChanges, 0);
    // A host is set at this point, so it is the null id that has to give null.
    EXPECT_EQ (capabilities.getHostExtension (nullptr), nullptr);
}

TEST (ClapProcessorCapabilities, TheProcessorKnowsItsHostOnlyWhenTheClapWrapperMakesIt)
{
    ClapTestHost host (transportOptions (true, false, true, true, true, true));

    {
        // Makes JUCE report another wrapper while the processor is built, so it must come before
        // make_unique.
        selkor::test::ScopedWrapperType vst3 (juce::AudioProcessor::wrapperType_VST3);
        auto processor = std::make_unique<SelkorProcessor>();
        EXPECT_EQ (processor->getHost(), nullptr);
        EXPECT_FALSE (processor->canRequestHostTransport());
        EXPECT_FALSE (processor->requestHostTransport (0));
        EXPECT_FALSE (processor->requestHostTransport (1));
    }

    {
        // Supplies the host to processors constructed while this object lives, so the order of
        // these two lines matters.
        const ClapProcessorCapabilities::ScopedHostForConstruction forConstruction (host.get());
        auto processor = std::make_unique<SelkorProcessor>();
        EXPECT_EQ (processor->getHost(), host.get()) << "known while it is being built";
        EXPECT_TRUE (processor->requestHostTransport (1));
    }

    // The scope has ended, so a processor made now must not pick up the earlier host.
    auto later = std::make_unique<SelkorProcessor>();
    EXPECT_EQ (later->getHost(), nullptr);
    // Kind 1 from the middle block is the only request that arrived; those made under the VST3
    // wrapper left no trace.
    EXPECT_EQ (host.transportRequests, std::vector<std::string> { "stop" });
}

TEST (ClapProcessorCapabilities, DroppedOutputEventsReachTheDiagnosticsHook)
{
    ClapProcessorCapabilities capabilities;
    std::vector<std::pair<int, std::int64_t>> heard;
    // The hook gets the new drops and the running total: 3 gives { 3, 3 }, 0 makes no call, and 2
    // gives { 2, 5 }.
    capabilities.onDroppedOutputEvents = [&] (int dropped, std::int64_t total) { heard.emplace_back (dropped, total); };

    capabilities.reportDroppedOutputEvents (3);
    capabilities.reportDroppedOutputEvents (0);
    capabilities.reportDroppedOutputEvents (2);

    EXPECT_EQ (heard, (std::vector<std::pair<int, std::int64_t>> { { 3, 3 }, { 2, 5 } }));
    EXPECT_EQ (capabilities.getDroppedOutputEventCount(), 5);
}
