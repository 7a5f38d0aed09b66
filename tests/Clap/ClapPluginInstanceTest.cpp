/*
 * Drives a whole CLAP plug-in through its C function tables, as a host would, with ClapTestHost on
 * one side and ClapTestProcessor on the other. The fixture creates and initialises the plug-in for
 * each test and keeps a pointer to the processor behind it, so a test can act through the host
 * interface and look at what reached the processor, or the other way round. Blocks go through the
 * process helper, which the tests call only between activate and deactivate. Work meant for the
 * main thread is delivered when a test calls onMainThread itself.
 */
#include "Clap/ClapEntry.h"
#include "Clap/ClapPluginInstance.h"
#include "Clap/ClapTestProcessor.h"
#include "Support/ClapTestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace selkor::test;
namespace clap = selkor::clap;

namespace
{
    /** A plug-in made by the CLAP entry over a ClapTestProcessor, in this process. */
    class ClapPluginInstance : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The factory stores the processor it makes, which gives the tests access to the
            // object behind the C interface.
            plugin = clap::ClapEntry::createPlugin (host.get(), clap::ClapEntry::getDescriptor().id,
                                                    [this] { return processor = new ClapTestProcessor(); });
            ASSERT_NE (plugin, nullptr);
            ASSERT_TRUE (plugin->init (plugin));
            // Checked after init, so the fixture does not depend on which of the two calls runs
            // the factory.
            ASSERT_NE (processor, nullptr);
            // CLAP allows extensions to be queried only once init has been called, so this has to
            // come last.
            params = extension<clap::PluginParams> (clap::extParams);
        }

        void TearDown() override
        {
            // Null when creation failed, or when a test has already destroyed the plug-in and
            // reset the pointer.
            if (plugin != nullptr)
                plugin->destroy (plugin);
        }

        template <typename Extension>
        const Extension* extension (const char* id) const
        {
            return static_cast<const Extension*> (plugin->getExtension (plugin, id));
        }

        clap::Id parameterId (std::uint32_t index) const
        {
            clap::ParamInfo info {};
            EXPECT_TRUE (params->getInfo (plugin, index, &info));
            return info.id;
        }

        double valueOf (clap::Id id) const
        {
            // No test parameter can hold -1, so a getValue that leaves the variable untouched
            // shows up in the comparison too.
            double value = -1.0;
            EXPECT_TRUE (params->getValue (plugin, id, &value));
            return value;
        }

        clap::ProcessStatus process (const ClapInputEventList& in, ClapOutputEventList& out,
                                     const clap::EventTransport* transport = nullptr, std::uint32_t numFrames = 128)
        {
            // Zeroed, so the block has no audio inputs or outputs; only events, transport and
            // length are filled in.
            clap::Process block {};
            block.framesCount = numFrames;
            block.transport = transport;
            block.inEvents = in.get();
            block.outEvents = out.get();
            return plugin->process (plugin, &block);
        }

        // Has to outlive the plug-in, which holds its pointer. TearDown destroys the plug-in
        // before the members go.
        ClapTestHost host;
        const clap::Plugin* plugin = nullptr;
        // Not owned here: the tests never delete it, and must not use it once the plug-in is
        // destroyed.
        ClapTestProcessor* processor = nullptr;
        const clap::PluginParams* params = nullptr;
    };
}

TEST_F (ClapPluginInstance, ActivationPreparesTheProcessorForTheHostsBlocks)
{
    // A sample rate of 0 is refused and must leave the plug-in inactive, or the valid call after
    // it would fail.
    EXPECT_FALSE (plugin->activate (plugin, 0.0, 1, 512));
    ASSERT_TRUE (plugin->activate (plugin, 96000.0, 32, 512));
    EXPECT_FALSE (plugin->activate (plugin, 96000.0, 32, 512)) << "already active";
    EXPECT_DOUBLE_EQ (processor->preparedRate, 96000.0);
    EXPECT_EQ (processor->preparedBlockSize, 512);
    EXPECT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (processor->getHost(), host.get());

    ClapInputEventList in;
    ClapOutputEventList out;
    // 77 lies between the activated limits of 32 and 512. The processor must see this actual
    // length, not the maximum it was prepared for.
    EXPECT_EQ (process (in, out, nullptr, 77), clap::processContinue);
    EXPECT_EQ (processor->blocks, 1);
    EXPECT_EQ (processor->blockChannels, 0) << "a note effect has no audio";
    EXPECT_EQ (processor->blockSamples, 77);

    plugin->deactivate (plugin);
    EXPECT_EQ (processor->releases, 1);
}

TEST_F (ClapPluginInstance, TheHostsRenderModeTellsTheProcessorWhetherItRunsInRealTime)
{
    const auto* render = extension<clap::PluginRender> (clap::extRender);
    ASSERT_NE (render, nullptr);
    EXPECT_FALSE (render->hasHardRealtimeRequirement (plugin));
    ASSERT_FALSE (processor->isNonRealtime());

    struct Case { std::int32_t mode; bool accepted, offline; };

    // The order matters, since each refused mode must keep what the case before it set: 7 comes
    // after offline and leaves it offline, -1 comes after realtime and leaves it realtime.
    for (auto c : { Case { clap::renderOffline, true, true }, Case { 7, false, true },
                    Case { clap::renderRealtime, true, false }, Case { -1, false, false } })
    {
        SCOPED_TRACE (c.mode);
        EXPECT_EQ (render->set (plugin, c.mode), c.accepted);
        EXPECT_EQ (processor->isNonRealtime(), c.offline);
    }
}

TEST_F (ClapPluginInstance, HostValuesReachTheParametersThroughProcessAndFlush)
{
    ASSERT_EQ (params->count (plugin), (std::uint32_t) processor->getParameters().size());
    // Index and id are separate things in CLAP: the index only serves to look up the id, and
    // events and getValue use the id.
    const auto mode = parameterId (0), level = parameterId (1);

    // Not active: a flush alone carries the change.
    ClapInputEventList in;
    in.add (makeParamValueEvent (0, level, 7.5));
    // A null output list must be accepted here, as there is nothing to send back.
    params->flush (plugin, in.get(), nullptr);
    // The tolerance leaves room for the trip through a normalised float.
    EXPECT_NEAR (valueOf (level), 7.5, 1e-5);

    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 128));
    in.clear();
    // For a choice parameter the plain value is the index: 2 selects "High", where the processor
    // starts at 1, "Low". The time of 64 puts the change inside the 128-frame block.
    in.add (makeParamValueEvent (64, mode, 2.0));
    ClapOutputEventList out;
    ASSERT_EQ (process (in, out), clap::processContinue);
    EXPECT_DOUBLE_EQ (valueOf (mode), 2.0);
    EXPECT_EQ (processor->parameter (0).getCurrentValueAsText(), "High");
    EXPECT_EQ (out.size(), 0u) << "host changes are not echoed back";
    plugin->deactivate (plugin);
}

TEST_F (ClapPluginInstance, ThePluginsOwnChangesReachTheHost)
{
    const auto steps = parameterId (2);

    // Not processing: the host is asked for a flush, which carries the change.
    processor->parameter (2).beginChangeGesture();
    // JUCE wants a normalised value: in the range 1 to 64, 40 becomes 39/63. The host must get the
    // plain 40 back, as checked below.
    processor->parameter (2).setValueNotifyingHost (processor->parameter (2).convertTo0to1 (40.0f));
    processor->parameter (2).endChangeGesture();
    plugin->onMainThread (plugin);
    // Gesture begin, value and gesture end share one request.
    EXPECT_EQ (host.flushRequests, 1);

    ClapOutputEventList out;
    params->flush (plugin, nullptr, out.get());
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out[0].type, clap::eventParamGestureBegin);
    EXPECT_EQ (out.as<clap::EventParamValue> (1).paramId, steps);
    EXPECT_DOUBLE_EQ (out.as<clap::EventParamValue> (1).value, 40.0);
    EXPECT_EQ (out[2].type, clap::eventParamGestureEnd);

    // Processing: the next block carries it, ahead of the block's MIDI.
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 128));
    ASSERT_TRUE (plugin->startProcessing (plugin));
    // Changed without a gesture, so just one value event is expected in front of the note that the
    // processor passes through.
    processor->parameter (3).setValueNotifyingHost (1.0f);

    ClapInputEventList in;
    in.add (makeNoteEvent (clap::eventNoteOn, 0, 0, 60, 1.0));
    out.clear();
    ASSERT_EQ (process (in, out), clap::processContinue);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].type, clap::eventParamValue);
    EXPECT_DOUBLE_EQ (out.as<clap::EventParamValue> (0).value, 1.0);
    EXPECT_EQ (out[1].type, clap::eventNoteOn);

    plugin->stopProcessing (plugin);
    plugin->deactivate (plugin);
}

TEST_F (ClapPluginInstance, TheHostsTransportIsTheProcessorsPlayHead)
{
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 128));

    clap::EventTransport transport {};
    transport.header = { sizeof (transport), 0, clap::coreEventSpaceId, clap::eventTransport, 0 };
    // Only tempo and beats are announced, so a position has to come about without seconds, bar or
    // time signature.
    transport.flags = clap::transportHasTempo | clap::transportHasBeatsTimeline | clap::transportIsPlaying;
    transport.tempo = 98.0;
    transport.songPosBeats = (clap::BeatTime) (2.0 * clap::beatTimeFactor);

    ClapInputEventList in;
    ClapOutputEventList out;
    ASSERT_EQ (process (in, out, &transport), clap::processContinue);
    ASSERT_TRUE (processor->lastPosition.hasValue());
    EXPECT_TRUE (processor->lastPosition->getIsPlaying());
    EXPECT_DOUBLE_EQ (*processor->lastPosition->getBpm(), 98.0);
    EXPECT_DOUBLE_EQ (*processor->lastPosition->getPpqPosition(), 2.0);

    // The helper passes a null transport by default, so the position of the block before must not
    // linger.
    ASSERT_EQ (process (in, out), clap::processContinue);
    EXPECT_FALSE (processor->lastPosition.hasValue()) << "a free-running host gives no position";
    plugin->deactivate (plugin);
}

TEST_F (ClapPluginInstance, OutputTheHostRefusesIsCountedAndReported)
{
    std::vector<int> reported;
    processor->onDroppedOutputEvents = [&] (int dropped, std::int64_t) { reported.push_back (dropped); };
    processor->extraMessagesPerBlock = 10;
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 128));

    ClapInputEventList in;
    // The list takes 4 events and the processor adds 10, so 10 - 4 = 6 are refused.
    ClapOutputEventList out (4);
    ASSERT_EQ (process (in, out), clap::processContinue);
    EXPECT_EQ (out.size(), 4u);
    EXPECT_GE (host.callbackRequests, 1) << "the report is made on the main thread";
    EXPECT_TRUE (reported.empty()) << "not from the audio thread";

    plugin->onMainThread (plugin);
    EXPECT_EQ (reported, std::vector<int> { 6 });
    EXPECT_EQ (processor->getDroppedOutputEventCount(), 6);

    plugin->onMainThread (plugin);
    EXPECT_EQ (reported.size(), 1u) << "reported once";
    plugin->deactivate (plugin);
}

TEST_F (ClapPluginInstance, StateLoadsOnlyOnTheMainThread)
{
    auto* state = extension<clap::PluginState> (clap::extState);
    ASSERT_NE (state, nullptr);

    // Starts as true, so the check passes only if the load really ran and returned false.
    bool loadedElsewhere = true;
    std::thread other ([&]
    {
        // The bytes have no meaning: the test processor ignores its state, so only the calling
        // thread decides the result.
        ClapMemoryInputStream stream ({ 1, 2, 3 });
        loadedElsewhere = state->load (plugin, stream.get());
    });
    other.join();
    EXPECT_FALSE (loadedElsewhere);

    ClapMemoryInputStream stream ({ 1, 2, 3 });
    EXPECT_TRUE (state->load (plugin, stream.get()));
    // Exactly one rescan also shows that the refused load asked for none.
    EXPECT_EQ (host.paramRescans.size(), 1u) << "values may have moved with the state";
}

TEST_F (ClapPluginInstance, TheEditorFollowsTheHostsSizeAndAsksForItsOwn)
{
    auto* gui = extension<clap::PluginGui> (clap::extGui);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->create (plugin, "x11", false));
    EXPECT_FALSE (gui->create (plugin, "x11", false)) << "one editor at a time";

    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->getSize (plugin, &width, &height));
    EXPECT_EQ (width, 300u);
    EXPECT_EQ (height, 200u);
    EXPECT_TRUE (gui->canResize (plugin));

    clap::GuiResizeHints hints {};
    ASSERT_TRUE (gui->getResizeHints (plugin, &hints));
    EXPECT_TRUE (hints.canResizeHorizontally);
    EXPECT_TRUE (hints.canResizeVertically);
    EXPECT_FALSE (hints.preserveAspectRatio);

    // Both are outside the editor's limits of 200 to 1000 by 100 to 500, so the width is raised to
    // 200 and the height cut to 500.
    width = 50;
    height = 5000;
    ASSERT_TRUE (gui->adjustSize (plugin, &width, &height));
    EXPECT_EQ (width, 200u);
    EXPECT_EQ (height, 500u);

    ASSERT_TRUE (gui->setSize (plugin, 640, 320));
    ASSERT_TRUE (gui->getSize (plugin, &width, &height));
    EXPECT_EQ (width, 640u);
    EXPECT_EQ (height, 320u);
    EXPECT_TRUE (host.resizeRequests.empty()) << "the host's own size is not asked back";

    // Sizes on the CLAP side are in scaled pixels while the editor keeps its own units: 640 x 320
    // at scale 2 is reported as 1280 x 640.
    ASSERT_TRUE (gui->setScale (plugin, 2.0));
    ASSERT_TRUE (gui->getSize (plugin, &width, &height));
    EXPECT_EQ (width, 1280u);
    EXPECT_EQ (height, 640u);

    auto* editor = processor->getActiveEditor();
    ASSERT_NE (editor, nullptr);
    // A resize from the plug-in's side has to be requested from the host, in the host's pixels:
    // 400 x 250 becomes 800 x 500. The count of one also shows that setScale made no request.
    editor->setSize (400, 250);
    ASSERT_EQ (host.resizeRequests.size(), 1u);
    EXPECT_EQ (host.resizeRequests[0], std::make_pair (800u, 500u));

    gui->destroy (plugin);
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
    EXPECT_FALSE (gui->getSize (plugin, &width, &height));
}

TEST_F (ClapPluginInstance, DestroyingItLeavesNothingRegisteredWithTheHost)
{
    // Without this the checks after destroy would prove nothing, as the lists could have been
    // empty all along.
    EXPECT_FALSE (host.timers.empty());
    EXPECT_FALSE (host.fds.empty());

    plugin->destroy (plugin);
    // Keeps TearDown from destroying the plug-in a second time.
    plugin = nullptr;

    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (host.fds.empty());
}

TEST_F (ClapPluginInstance, ProcessRunsTheBlockUnderTheProcessorsCallbackLock)
{
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 128));
    auto& lock = processor->getCallbackLock();

    // Inside the block, a third thread cannot take the lock: process holds it.
    bool heldDuringBlock = false;
    processor->onProcessBlock = [&]
    {
        // The probe needs a thread of its own: a JUCE CriticalSection is re-entrant, so tryEnter
        // would succeed on the thread that already holds it.
        std::thread probe ([&]
        {
            heldDuringBlock = ! lock.tryEnter();

            // A lock that was taken has to be released by the same thread, before it ends.
            if (! heldDuringBlock)
                lock.exit();
        });
        // Joined inside the callback, so the probe runs entirely while the block is in progress.
        probe.join();
    };

    ClapInputEventList in;
    ClapOutputEventList out;
    ASSERT_EQ (process (in, out), clap::processContinue);
    EXPECT_TRUE (heldDuringBlock);

    // A block that arrives while the message thread holds the lock runs only once it is let go.
    std::atomic<bool> released { false }, started { false };
    bool ranAfterRelease = false;
    processor->onProcessBlock = [&] { ranAfterRelease = released.load(); };

    // Declared outside the scope below so that it can be joined after the lock is released. A join
    // while the lock is held would never return, because the block waits for that lock.
    std::thread audio;
    {
        const juce::ScopedLock held (lock);
        audio = std::thread ([&]
        {
            started.store (true);
            process (in, out);
        });

        while (! started.load())
            std::this_thread::yield();

        // The thread sets started just before it calls process; these yields give it time to get
        // as far as the lock.
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();

        // Set while the lock is still held. If it came after the scope, a correctly waiting block
        // could start first and read false.
        released.store (true);
    }

    audio.join();
    // One block from the first half of the test and one from the audio thread.
    EXPECT_EQ (processor->blocks, 2);
    EXPECT_TRUE (ranAfterRelease);
    plugin->deactivate (plugin);
}
