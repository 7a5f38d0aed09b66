// Loads the built Selkor.clap with dlopen and drives it through the CLAP ABI, as a host does.

#include "Clap/ClapParameters.h"
#include "SelkorProcessor.h"
#include "Engine/SavedState/StateBlock.h"
#include "Support/AllocationCounter.h"
#include "Support/BusyRhythmState.h"
#include "Support/HostBlockRun.h"
#include "Support/HostileStateBlocks.h"
#include "Support/InterruptedRun.h"
#include "Support/ManualPageInHost.h"
#include "Support/ClapTestHost.h"
#include "Support/RestoredStateRuns.h"
#include "Support/NotePairingCheck.h"
#include "Support/RhythmStateBlock.h"
#include "Support/GuiSnapshot.h"
#include "Support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>

using namespace selkor::test;
namespace clap = selkor::clap;

namespace
{
    class ClapHost : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            module = dlopen (SELKOR_CLAP_FILE, RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE (module, nullptr) << dlerror();
            entry = static_cast<const clap::PluginEntry*> (dlsym (module, "clap_entry"));
            ASSERT_NE (entry, nullptr);
            ASSERT_TRUE (entry->init (SELKOR_CLAP_FILE));
        }

        static void TearDownTestSuite()
        {
            if (entry != nullptr)
                entry->deinit();

            if (module != nullptr)
                dlclose (module);

            entry = nullptr;
            module = nullptr;
        }

        static const clap::PluginFactory* factory()
        {
            return static_cast<const clap::PluginFactory*> (entry->getFactory (clap::pluginFactoryId));
        }

        /** A created and initialised plug-in, destroyed with the object. */
        struct Instance
        {
            const clap::Plugin* plugin = nullptr;

            Instance (const Instance&) = delete;
            explicit Instance (const clap::Plugin* p) : plugin (p) {}

            ~Instance()
            {
                if (plugin != nullptr)
                    plugin->destroy (plugin);
            }

            template <typename Extension>
            const Extension* extension (const char* id) const
            {
                return static_cast<const Extension*> (plugin->getExtension (plugin, id));
            }

            const clap::Plugin* operator->() const noexcept { return plugin; }
        };

        /** One block of the plug-in at a steady time, the transport at 120 bpm, playing or
            stopped; appends what it sent, in the order it pushed it, to sent. */
        static void processBlock (const Instance& instance, const ClapInputEventList& in, ClapOutputEventList& out,
                                  std::int64_t start, int numSamples, double sampleRate, bool playing,
                                  HostMidiEvents& sent)
        {
            auto transport = playingClapTransport (start, sampleRate, 120.0);

            if (! playing)
                transport.flags &= ~(std::uint32_t) clap::transportIsPlaying;

            clap::Process block {};
            block.steadyTime = start;
            block.framesCount = (std::uint32_t) numSamples;
            block.transport = &transport;
            block.inEvents = in.get();
            block.outEvents = out.get();

            out.clear();
            instance->process (instance.plugin, &block);
            appendClapEvents (out, start, sent);
        }

        static std::unique_ptr<Instance> createSelkor (ClapTestHost& host)
        {
            auto* plugin = factory()->createPlugin (factory(), host.get(), factory()->getPluginDescriptor (factory(), 0)->id);
            if (plugin == nullptr)
                return {};

            auto instance = std::make_unique<Instance> (plugin);

            if (! plugin->init (plugin))
                return {};

            return instance;
        }

        static std::vector<std::uint8_t> saveState (const Instance& instance)
        {
            auto* state = instance.extension<clap::PluginState> (clap::extState);
            ClapMemoryOutputStream stream;
            EXPECT_TRUE (state->save (instance.plugin, stream.get()));
            return stream.bytes;
        }

        static bool loadState (const Instance& instance, std::vector<std::uint8_t> bytes, size_t chunkSize = 1 << 20)
        {
            ClapMemoryInputStream stream (std::move (bytes), chunkSize);
            return instance.extension<clap::PluginState> (clap::extState)->load (instance.plugin, stream.get());
        }

        /** Processes one block of the given events; returns the status. */
        static clap::ProcessStatus processBlock (const Instance& instance, const ClapInputEventList& in,
                                                 ClapOutputEventList& out, std::uint32_t numFrames = blockSize)
        {
            clap::Process block {};
            block.framesCount = numFrames;
            block.inEvents = in.get();
            block.outEvents = out.get();
            return instance->process (instance.plugin, &block);
        }

        /** Activates, runs a block with a note-on and one with its note-off (taken as live input)
            and blocks after them, and deactivates. Stopped, the chord part may play the held key
            through on its own channel and velocity; the input itself never comes back, and what
            is sent ends with the key. */
        static void expectABlockToRun (const Instance& instance)
        {
            ASSERT_TRUE (instance->activate (instance.plugin, 44100.0, 1, blockSize));
            HostMidiEvents sent;

            for (int block = 0; block < 8; ++block)
            {
                ClapInputEventList in;

                if (block == 0)
                    in.add (makeNoteEvent (clap::eventNoteOn, 5, 0, 60, 1.0));

                if (block == 1)
                    in.add (makeNoteEvent (clap::eventNoteOff, 5, 0, 60, 0.0));

                ClapOutputEventList out;
                EXPECT_EQ (processBlock (instance, in, out), clap::processContinue);
                appendNotesSent (out, (std::int64_t) block * blockSize, sent);
            }

            expectInputNotSentBack (sent, 0, 60, 127, true);
            instance->deactivate (instance.plugin);
        }

        /** Adds what a block sent; every event sent must be a note (never a host value sent back). */
        static void appendNotesSent (const ClapOutputEventList& out, std::int64_t firstSample, HostMidiEvents& sent)
        {
            const auto before = sent.size();
            appendClapEvents (out, firstSample, sent);
            EXPECT_EQ (sent.size() - before, out.size()) << "only notes are sent";

            for (auto i = before; i < sent.size(); ++i)
                EXPECT_TRUE (sent[i].isNoteOn() || sent[i].isNoteOff()) << ::testing::PrintToString (sent[i]);
        }

        /** No note-on sent repeats the input's channel (0 to 15), key and velocity (0 to 127), and
            the notes sent pair up; with keyReleased, none still sounds. */
        static void expectInputNotSentBack (const HostMidiEvents& sent, int channel, int key, int velocity, bool keyReleased)
        {
            const std::vector<std::uint8_t> input { (std::uint8_t) (0x90 | channel), (std::uint8_t) key, (std::uint8_t) velocity };
            NotePairingCheck pairing;

            for (const auto& event : sent)
            {
                EXPECT_FALSE (event.isNoteOn() && event.bytes == input) << "the input came back at " << event.sample;

                if (event.bytes.size() == 3)
                    pairing.bytes (event.sample, event.bytes[0], event.bytes[1], event.bytes[2]);
            }

            if (keyReleased)
                pairing.stopped (sent.empty() ? 0 : sent.back().sample + 1);

            EXPECT_TRUE (pairing.passed()) << pairing.report();
        }

        /** Creates the instance's editor at scale 1 and shows it inside a host window (an X
            window id); its size is the one it reported. False when a step failed. */
        static bool showEditorIn (const Instance& instance, unsigned long parentWindow, std::uint32_t& width,
                                  std::uint32_t& height)
        {
            auto* gui = instance.extension<clap::PluginGui> (clap::extGui);
            clap::Window window {};
            window.api = "x11";
            window.x11 = parentWindow;

            return gui != nullptr && gui->create (instance.plugin, "x11", false) && gui->setScale (instance.plugin, 1.0)
                   && gui->getSize (instance.plugin, &width, &height) && gui->setParent (instance.plugin, &window)
                   && gui->show (instance.plugin);
        }

        static constexpr std::uint32_t blockSize = 256;

        static inline void* module = nullptr;
        static inline const clap::PluginEntry* entry = nullptr;
    };
}

TEST_F (ClapHost, OffersOneDescriptorWithSelkorsIdentity)
{
    EXPECT_EQ (entry->clapVersion.major, 1u);
    EXPECT_EQ (entry->clapVersion.minor, 2u);
    ASSERT_NE (factory(), nullptr);
    EXPECT_EQ (entry->getFactory ("clap.preset-discovery-factory/2"), nullptr);

    ASSERT_EQ (factory()->getPluginCount (factory()), 1u);
    EXPECT_EQ (factory()->getPluginDescriptor (factory(), 1), nullptr);

    const auto* descriptor = factory()->getPluginDescriptor (factory(), 0);
    ASSERT_NE (descriptor, nullptr);

    EXPECT_EQ (descriptor->clapVersion.major, 1u);
    EXPECT_EQ (descriptor->clapVersion.minor, 2u);
    EXPECT_EQ (descriptor->clapVersion.revision, 7u);
    EXPECT_STREQ (descriptor->id, "com.ulmora.selkor");
    EXPECT_STREQ (descriptor->name, "Selkor");
    EXPECT_STREQ (descriptor->vendor, "Ulmora");
    EXPECT_STREQ (descriptor->version, "2.0.0");
    EXPECT_STREQ (descriptor->description, "Selkor Sequence Generator");
    EXPECT_EQ (juce::String (descriptor->url).startsWith ("https://"), true);

    ASSERT_NE (descriptor->features, nullptr);
    EXPECT_STREQ (descriptor->features[0], "note-effect");
    EXPECT_EQ (descriptor->features[1], nullptr);
}

TEST_F (ClapHost, InitAndDeinitAreCountedAndHarmlessTwice)
{
    // The suite holds one init.
    EXPECT_TRUE (entry->init (SELKOR_CLAP_FILE));
    entry->deinit();
    EXPECT_NE (factory(), nullptr);

    entry->deinit();
    EXPECT_EQ (factory(), nullptr);
    entry->deinit();    // one more than there were inits
    EXPECT_EQ (factory(), nullptr);

    EXPECT_TRUE (entry->init (SELKOR_CLAP_FILE));
    EXPECT_NE (factory(), nullptr);
}

TEST_F (ClapHost, AWrongIdGivesNoPluginAndAWarningLine)
{
    ClapTestHost host;

    testing::internal::CaptureStdout();
    const auto* plugin = factory()->createPlugin (factory(), host.get(), "com.example.other");
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ (plugin, nullptr);
    EXPECT_EQ (printed, "Warning: CLAP asked for plugin_id 'com.example.other' and JuceCLAPWrapper ID is 'com.ulmora.selkor'\n");
}

TEST_F (ClapHost, CreatesActivatesProcessesAndDestroysAPureNoteEffect)
{
    ClapTestHost host;
    auto selkor = createSelkor (host);
    ASSERT_NE (selkor, nullptr);

    auto* audioPorts = selkor->extension<clap::PluginAudioPorts> (clap::extAudioPorts);
    auto* notePorts = selkor->extension<clap::PluginNotePorts> (clap::extNotePorts);
    auto* latency = selkor->extension<clap::PluginLatency> (clap::extLatency);
    ASSERT_TRUE (audioPorts != nullptr && notePorts != nullptr && latency != nullptr);

    EXPECT_EQ (audioPorts->count (selkor->plugin, true), 0u);
    EXPECT_EQ (audioPorts->count (selkor->plugin, false), 0u);
    EXPECT_EQ (latency->get (selkor->plugin), 0u);

    for (auto isInput : { true, false })
    {
        ASSERT_EQ (notePorts->count (selkor->plugin, isInput), 1u);
        clap::NotePortInfo info {};
        ASSERT_TRUE (notePorts->get (selkor->plugin, 0, isInput, &info));
        EXPECT_NE (info.supportedDialects & clap::noteDialectClap, 0u);
        EXPECT_NE (info.supportedDialects & clap::noteDialectMidi, 0u);
    }

    ClapInputEventList in;
    ClapOutputEventList out;
    EXPECT_EQ (processBlock (*selkor, in, out), clap::processError) << "processes only while active";

    ASSERT_TRUE ((*selkor)->activate (selkor->plugin, 48000.0, 1, blockSize));
    ASSERT_TRUE ((*selkor)->startProcessing (selkor->plugin));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (processBlock (*selkor, in, out), clap::processContinue);

    EXPECT_EQ (processBlock (*selkor, in, out, blockSize + 1), clap::processError) << "beyond the promised block size";
    EXPECT_EQ (out.size(), 0u);

    (*selkor)->stopProcessing (selkor->plugin);
    (*selkor)->deactivate (selkor->plugin);
}

TEST_F (ClapHost, AHostsFirstBlockOnAFreshAudioThreadAllocatesNothing)
{
    ClapTestHost host;
    auto selkor = createSelkor (host);
    ASSERT_NE (selkor, nullptr);
    ASSERT_TRUE ((*selkor)->activate (selkor->plugin, 48000.0, 1, blockSize));
    ASSERT_TRUE ((*selkor)->startProcessing (selkor->plugin));

    // Each block takes a played note and a host value, so the live input and the parameter
    // hand-over run as well.
    const auto swing = clap::ClapParameters::idForParameterText ("RHYTHM:SWING");
    const auto blockWith = [&] (double swingValue)
    {
        auto in = std::make_unique<ClapInputEventList>();
        in->add (makeNoteEvent (clap::eventNoteOn, 0, 0, 60, 1.0));
        in->add (makeParamValueEvent (0, swing, swingValue));
        return in;
    };

    const auto first = blockWith (40.0), second = blockWith (60.0);
    ClapOutputEventList out;
    EXPECT_EQ (processBlock (*selkor, *first, out), clap::processContinue);

    // A host may move its audio work to a new thread at any time.
    clap::ProcessStatus status = clap::processError;
    int allocations = -1;

    std::thread audioThread ([&]
    {
        CountedAllocations counter;
        status = processBlock (*selkor, *second, out);
        allocations = counter.count();
    });

    audioThread.join();

    EXPECT_EQ (status, clap::processContinue);
    EXPECT_EQ (allocations, 0);

    // The host's value is not sent back and the note not passed on; stopped, the chord part may
    // play the held key through on its own channel.
    HostMidiEvents sent;
    appendNotesSent (out, 0, sent);
    expectInputNotSentBack (sent, 0, 60, 127, false);

    (*selkor)->stopProcessing (selkor->plugin);
    (*selkor)->deactivate (selkor->plugin);
}

TEST_F (ClapHost, IncomingNotesAndControllersAreTakenNotPassedOn)
{
    struct Case { const char* name; bool sendAsMidi; std::uint32_t hostDialects; };

    for (auto c : { Case { "note event in, host takes notes", false, clap::noteDialectClap | clap::noteDialectMidi },
                    Case { "MIDI event in, host takes notes", true, clap::noteDialectClap | clap::noteDialectMidi },
                    Case { "note event in, host takes only MIDI", false, clap::noteDialectMidi } })
    {
        SCOPED_TRACE (c.name);

        ClapTestHost::Options options;
        options.noteDialects = c.hostDialects;
        ClapTestHost host (options);
        auto selkor = createSelkor (host);
        ASSERT_NE (selkor, nullptr);
        ASSERT_TRUE ((*selkor)->activate (selkor->plugin, 48000.0, 1, blockSize));

        ClapInputEventList in;
        in.add (makeMidiEvent (10, 0xb2, 7, 100));

        if (c.sendAsMidi)
            in.add (makeMidiEvent (100, 0x92, 64, 90));
        else
            in.add (makeNoteEvent (clap::eventNoteOn, 100, 2, 64, 90 / 127.0));

        in.add (makeNoteEvent (clap::eventNoteOff, 200, 2, 64, 0.0));

        // The live notes play the sequencer; what it sends is its own, never the input again.
        ClapOutputEventList out;
        ASSERT_EQ (processBlock (*selkor, in, out), clap::processContinue);
        EXPECT_EQ (out.size(), 0u);
        (*selkor)->deactivate (selkor->plugin);
    }
}

TEST_F (ClapHost, SavedStateLoadsIntoASecondInstanceUnchanged)
{
    ClapTestHost host;
    auto first = createSelkor (host);
    auto second = createSelkor (host);
    ASSERT_TRUE (first != nullptr && second != nullptr);

    const auto saved = saveState (*first);
    ASSERT_FALSE (saved.empty());

    EXPECT_TRUE (loadState (*second, saved));
    EXPECT_EQ (saveState (*second), saved);
}

TEST_F (ClapHost, StateLoadsTheSameInSmallPiecesAndKeepsItsStateOnBadStreams)
{
    juce::ValueTree tree (selkor::stateType);
    tree.setProperty ("presetName", "loaded in pieces", nullptr);
    juce::MemoryBlock block;
    selkor::stateblock::write (tree, block);
    const std::vector<std::uint8_t> crafted (static_cast<const std::uint8_t*> (block.getData()),
                                             static_cast<const std::uint8_t*> (block.getData()) + block.getSize());

    ClapTestHost host;
    auto inOneRead = createSelkor (host);
    auto inPieces = createSelkor (host);
    ASSERT_TRUE (inOneRead != nullptr && inPieces != nullptr);

    ASSERT_TRUE (loadState (*inOneRead, crafted));
    ASSERT_TRUE (loadState (*inPieces, crafted, 17));
    const auto loaded = saveState (*inPieces);
    EXPECT_EQ (loaded, saveState (*inOneRead));

    const auto loadedTree = selkor::stateblock::parseTree (loaded.data(), (int) loaded.size(), selkor::stateType);
    EXPECT_EQ (loadedTree["presetName"].toString(), "loaded in pieces");

    EXPECT_FALSE (loadState (*inPieces, {})) << "an empty stream";

    {
        ClapMemoryInputStream failing (crafted, 100, true);
        EXPECT_FALSE (inPieces->extension<clap::PluginState> (clap::extState)->load (inPieces->plugin, failing.get()))
            << "a stream that fails";
    }

    std::mt19937 random (20240611);
    std::vector<std::uint8_t> noise (1 << 20);

    for (int round = 0; round < 3; ++round)
    {
        for (auto& byte : noise)
            byte = (std::uint8_t) random();

        EXPECT_FALSE (loadState (*inPieces, noise)) << "a refused state is reported as refused";
    }

    EXPECT_EQ (saveState (*inPieces), loaded) << "bad streams leave the state as it was";

    SCOPED_TRACE ("still working");
    expectABlockToRun (*inPieces);
}

TEST_F (ClapHost, StatesWithDeclarationsAreRefusedAndAValueSpellingOneLoads)
{
    ClapTestHost host;
    auto selkor = createSelkor (host);
    ASSERT_NE (selkor, nullptr);
    const auto before = saveState (*selkor);

    for (const auto& hostile : selkor::test::hostileStateBlocks())
    {
        SCOPED_TRACE (hostile.name);
        const auto* bytes = static_cast<const std::uint8_t*> (hostile.block.getData());
        EXPECT_FALSE (loadState (*selkor, { bytes, bytes + hostile.block.getSize() }));
        EXPECT_EQ (saveState (*selkor), before);
    }

    const auto written = selkor::test::stateBlockWithDeclarationLookingValue();
    const auto* bytes = static_cast<const std::uint8_t*> (written.getData());
    ASSERT_TRUE (loadState (*selkor, { bytes, bytes + written.getSize() }));
    const auto loaded = saveState (*selkor);
    const auto tree = selkor::stateblock::parseTree (loaded.data(), (int) loaded.size(), selkor::stateType);
    EXPECT_EQ (tree["presetName"].toString(), selkor::test::declarationLookingValue());

    SCOPED_TRACE ("still working");
    expectABlockToRun (*selkor);
}

TEST_F (ClapHost, ParametersMatchTheProcessorWithStableUniqueIds)
{
    ClapTestHost host;
    auto first = createSelkor (host);
    auto second = createSelkor (host);
    ASSERT_TRUE (first != nullptr && second != nullptr);

    auto* params = first->extension<clap::PluginParams> (clap::extParams);
    ASSERT_NE (params, nullptr);

    const auto reference = std::make_unique<SelkorProcessor>();
    ASSERT_EQ (params->count (first->plugin), (std::uint32_t) reference->getParameters().size());
    ASSERT_EQ (params->count (second->plugin), params->count (first->plugin));

    std::set<clap::Id> ids;

    for (std::uint32_t i = 0; i < params->count (first->plugin); ++i)
    {
        clap::ParamInfo a {}, b {};
        ASSERT_TRUE (params->getInfo (first->plugin, i, &a));
        ASSERT_TRUE (params->getInfo (second->plugin, i, &b));
        EXPECT_EQ (a.id, b.id);
        EXPECT_TRUE (ids.insert (a.id).second) << "duplicate id " << a.id;
    }

    clap::ParamInfo beyond {};
    EXPECT_FALSE (params->getInfo (first->plugin, params->count (first->plugin), &beyond));
}

TEST_F (ClapHost, AHostOfferingNoExtensionSeesTheEditorButCannotOpenIt)
{
    // A host that lists plug-ins by probing them with a bare host, as a plug-in scanner does.
    ClapTestHost host (ClapTestHost::Options::offeringNoExtension());
    auto selkor = createSelkor (host);
    ASSERT_NE (selkor, nullptr);
    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (host.fds.empty());

    auto* gui = selkor->extension<clap::PluginGui> (clap::extGui);
    ASSERT_NE (gui, nullptr) << "a probing host must learn that there is an editor";
    EXPECT_TRUE (gui->isApiSupported (selkor->plugin, "x11", false));
    EXPECT_FALSE (gui->isApiSupported (selkor->plugin, "x11", true));

    testing::internal::CaptureStderr();
    const auto created = gui->create (selkor->plugin, "x11", false);
    const auto printed = juce::StringArray::fromLines (juce::String (testing::internal::GetCapturedStderr()));

    EXPECT_FALSE (created) << "without the host's timers or descriptors the editor cannot run on its main thread";
    int editorLines = 0;

    for (const auto& line : printed)
        editorLines += line.startsWith ("[clap] ") ? 1 : 0;

    EXPECT_EQ (editorLines, 1) << printed.joinIntoString ("\n");
    EXPECT_TRUE (printed.joinIntoString ("\n").contains ("clap.timer-support"));

    // Nothing else changed: no editor, nothing registered with the host, no size asked of it.
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui->getSize (selkor->plugin, &width, &height));
    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (host.fds.empty());
    EXPECT_TRUE (host.resizeRequests.empty());
    gui->destroy (selkor->plugin);

    expectABlockToRun (*selkor);
    EXPECT_TRUE (loadState (*selkor, saveState (*selkor)));
}

namespace
{
    std::atomic<int> messagesToTheHostsAlsaHandler { 0 };

    void hostsAlsaHandler (const char*, int, const char*, int, const char*, ...)
    {
        ++messagesToTheHostsAlsaHandler;
    }
}

TEST_F (ClapHost, TheHostsAlsaMessageHandlerIsLeftAlone)
{
    // The ALSA library's handler is the host's, for its whole process.
    snd_lib_error_set_handler (&hostsAlsaHandler);
    const juce::ScopeGuard libraryHandlerAfterwards { [] { snd_lib_error_set_handler (nullptr); } };

    snd_seq_t* sequencer = nullptr;
    const auto hasSequencer = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0) == 0;

    if (hasSequencer)
        snd_seq_close (sequencer);

    const auto messagesBefore = messagesToTheHostsAlsaHandler.load();

    {
        ClapTestHost host;
        auto selkor = createSelkor (host);
        ASSERT_NE (selkor, nullptr);
        host.pump (*selkor->plugin);
        EXPECT_EQ (snd_lib_error, &hostsAlsaHandler);
    }

    EXPECT_EQ (snd_lib_error, &hostsAlsaHandler);

    // Without a sequencer the plug-in's device listing spoke, and the host's handler heard it.
    if (! hasSequencer)
    {
        EXPECT_GT (messagesToTheHostsAlsaHandler.load(), messagesBefore);
    }
}

namespace
{
    /** A host's window on the screen, filled with the background pixel. */
    struct XWindow
    {
        Display* display = XOpenDisplay (nullptr);
        Window window = 0;

        explicit XWindow (int x = 0, int y = 0, unsigned int width = 800, unsigned int height = 600,
                          unsigned long background = 0)
        {
            if (display == nullptr)
                return;

            window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, width, height, 0, 0, background);
            XMapWindow (display, window);
            XSync (display, False);
        }

        ~XWindow()
        {
            if (display == nullptr)
                return;

            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }

        /** The plug-in's windows inside ours, with whether each is mapped. */
        std::vector<bool> children() const
        {
            XSync (display, False);
            Window root = 0, parent = 0, *list = nullptr;
            unsigned int count = 0;
            std::vector<bool> mapped;

            if (XQueryTree (display, window, &root, &parent, &list, &count) != 0)
            {
                for (unsigned int i = 0; i < count; ++i)
                {
                    XWindowAttributes attributes {};
                    XGetWindowAttributes (display, list[i], &attributes);
                    mapped.push_back (attributes.map_state != IsUnmapped);
                }

                XFree (list);
            }

            return mapped;
        }
    };

    template <typename Condition>
    bool pumpUntil (ClapTestHost& host, const clap::Plugin& plugin, Condition condition)
    {
        for (int round = 0; round < 500; ++round)
        {
            host.pump (plugin);

            if (condition())
                return true;
        }

        return false;
    }
}

TEST_F (ClapHost, EditorEmbedsInAHostWindowWhileTheHostPumpsTimers)
{
    XWindow parent;
    ASSERT_NE (parent.display, nullptr) << "needs a display (xvfb-run)";

    ClapTestHost host;
    auto selkor = createSelkor (host);
    ASSERT_NE (selkor, nullptr);

    EXPECT_FALSE (host.timers.empty()) << "the message loop runs on the host's timer";
    EXPECT_FALSE (host.fds.empty()) << "and on its file descriptors";

    auto* gui = selkor->extension<clap::PluginGui> (clap::extGui);
    ASSERT_NE (gui, nullptr);

    EXPECT_TRUE (gui->isApiSupported (selkor->plugin, "x11", false));
    EXPECT_FALSE (gui->isApiSupported (selkor->plugin, "x11", true));
    EXPECT_FALSE (gui->isApiSupported (selkor->plugin, "win32", false));

    const char* preferredApi = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->getPreferredApi (selkor->plugin, &preferredApi, &floating));
    EXPECT_STREQ (preferredApi, "x11");
    EXPECT_FALSE (floating);

    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (showEditorIn (*selkor, parent.window, width, height));
    EXPECT_GT (width, 0u);
    EXPECT_GT (height, 0u);

    const auto timerCallsBefore = host.timerCalls;
    EXPECT_TRUE (pumpUntil (host, *selkor->plugin, [&] { auto c = parent.children(); return c.size() == 1 && c[0]; }))
        << "the editor's window is shown inside the host's";
    EXPECT_GT (host.timerCalls, timerCallsBefore);

    ASSERT_TRUE (gui->hide (selkor->plugin));
    EXPECT_TRUE (pumpUntil (host, *selkor->plugin, [&] { auto c = parent.children(); return c.size() == 1 && ! c[0]; }));

    ASSERT_TRUE (gui->show (selkor->plugin));
    host.pump (*selkor->plugin);

    gui->destroy (selkor->plugin);
    EXPECT_TRUE (pumpUntil (host, *selkor->plugin, [&] { return parent.children().empty(); }))
        << "destroying the editor removes its window";
}

TEST_F (ClapHost, TheEditorOpensAtItsSizeOverTheHostWindowAndReopensTwice)
{
    // The host's window is magenta (in the display's 24-bit pixels) and larger than the editor,
    // which the plug-in places at its top left.
    constexpr int margin = 24;
    const juce::Colour editorBackground { 0xFF1A1A1A }, hostWindowFill { 0xFFFF00FF };
    XWindow parent (40, 40, 1140 + margin, 520 + margin, 0xFF00FFul);
    ASSERT_NE (parent.display, nullptr) << "needs a display (xvfb-run)";

    ScreenGrab screen;
    ASSERT_TRUE (screen.isOpen());

    ClapTestHost host;
    auto selkor = createSelkor (host);
    ASSERT_NE (selkor, nullptr);
    auto* gui = selkor->extension<clap::PluginGui> (clap::extGui);
    ASSERT_NE (gui, nullptr);

    const auto pumpHost = [&]
    {
        host.pump (*selkor->plugin);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };

    // The plug-in's framework opens its own display connection with the first editor and keeps
    // it while it is loaded, one more descriptor for the host to watch. From then on an editor
    // that closes leaves nothing behind.
    const auto timersBefore = host.timers.size();
    const auto fdsBefore = host.fds.size();
    const auto windowsBefore = screen.windowsOfThisProcess().size();
    size_t fdsWhileLoaded = 0;

    for (int opening = 1; opening <= 3; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE (showEditorIn (*selkor, parent.window, width, height));
        EXPECT_EQ (width, 1140u);
        EXPECT_EQ (height, 520u);

        unsigned long editorWindow = 0;
        ASSERT_TRUE (pumpUntil (host, *selkor->plugin, [&]
        {
            const auto children = screen.childrenOf (parent.window);
            editorWindow = children.size() == 1 ? children[0] : 0ul;
            return editorWindow != 0 && screen.isMapped (editorWindow);
        })) << "the editor's window is shown inside the host's";

        EXPECT_GT (screen.windowsOfThisProcess().size(), windowsBefore) << "the editor's window is seen";

        // The editor's own window has the size it reported.
        const auto editorArea = screen.boundsInParentOf (editorWindow);
        EXPECT_EQ (editorArea, juce::Rectangle<int> (0, 0, (int) width, (int) height)) << editorArea.toString();

        const auto coverOf = [&] (const juce::Image& picture)
        {
            return countEditorCover (picture, editorArea, editorBackground, hostWindowFill);
        };

        const auto picture = screen.grabUntil (parent.window, [&] { return screen.screenBoundsOf (parent.window); },
                                               [&] (const juce::Image& p) { return coverOf (p).isExact(); },
                                               pumpHost);

        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (1140 + margin, 520 + margin));
        const auto cover = coverOf (picture);
        ASSERT_TRUE (cover.isExact()) << cover.wrongInside << " pixels of the editor's area uncovered or margin not in its background, "
                                      << cover.wrongOutside << " of the host's margin covered";

        if (opening == 1)
        {
            EXPECT_TRUE (writePng (picture, artefactFileFor()));
        }

        gui->destroy (selkor->plugin);
        EXPECT_TRUE (pumpUntil (host, *selkor->plugin, [&] { return screen.childrenOf (parent.window).empty(); }))
            << "destroying the editor removes its window";
        EXPECT_FALSE (gui->getSize (selkor->plugin, &width, &height)) << "no editor is left";
        EXPECT_EQ (host.timers.size(), timersBefore);

        EXPECT_EQ (screen.windowsOfThisProcess().size(), windowsBefore);

        if (opening == 1)
        {
            fdsWhileLoaded = host.fds.size();
            EXPECT_LE (fdsWhileLoaded, fdsBefore + 1);
        }

        EXPECT_EQ (host.fds.size(), fdsWhileLoaded);
    }
}

TEST_F (ClapHost, TheManualPanelShowsItsPageAndTheEditorClosesAndReopensTwiceWithoutWaiting)
{
    XWindow parent (40, 40, 1400, 700, 0xFF00FFul);
    ASSERT_NE (parent.display, nullptr) << "needs a display (xvfb-run)";
    ScreenGrab screen;
    ASSERT_TRUE (screen.isOpen());

    ClapTestHost host;
    auto selkor = createSelkor (host);
    ASSERT_NE (selkor, nullptr);
    auto* gui = selkor->extension<clap::PluginGui> (clap::extGui);
    ASSERT_NE (gui, nullptr);

    // A project saved with the Manual panel open brings it back with the editor.
    const auto saved = saveState (*selkor);
    const auto withManual = ManualPageInHost::stateWithManualOpen (saved.data(), saved.size());
    ASSERT_GT (withManual.getSize(), 0u);
    const auto* bytes = static_cast<const std::uint8_t*> (withManual.getData());
    ASSERT_TRUE (loadState (*selkor, { bytes, bytes + withManual.getSize() }));

    const auto pumpHost = [&]
    {
        host.pump (*selkor->plugin);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    const auto childrenBefore = ProcessTree::childrenOf ((int) getpid());

    for (int opening = 1; opening <= 3; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE (showEditorIn (*selkor, parent.window, width, height));

        const auto page = ManualPageInHost::waitFor (screen, parent.window, pumpHost);
        ASSERT_GT (page.processId, 0) << "the Manual panel's page shows in the editor";

        if (opening == 1)
        {
            EXPECT_TRUE (writePng (screen.grab (screen.screenBoundsOf (parent.window)), artefactFileFor()));
        }

        const auto started = juce::Time::getMillisecondCounterHiRes();
        gui->destroy (selkor->plugin);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);

        EXPECT_TRUE (pumpUntil (host, *selkor->plugin, [&] { return screen.childrenOf (parent.window).empty(); }))
            << "destroying the editor removes its window";
        EXPECT_TRUE (page.isGone()) << "the page program is reaped and its helpers end";
        EXPECT_EQ (ProcessTree::childrenOf ((int) getpid()), childrenBefore);
    }
}

//==============================================================================
namespace
{
    /** A CLAP instance as a host runs it: its blocks on a thread of their own with a playing
        transport at 120 bpm, the host's main loop pumping the plug-in's timers and descriptors on
        the test's thread meanwhile. */
    class ClapHostRun : public ClapHost
    {
    protected:
        static bool restore (const Instance& instance, const juce::MemoryBlock& block)
        {
            const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
            return loadState (instance, std::vector<std::uint8_t> (bytes, bytes + block.getSize()));
        }

        static bool start (const Instance& instance, std::uint32_t blockSize)
        {
            return instance->activate (instance.plugin, sampleRate, 1, blockSize) && instance->startProcessing (instance.plugin);
        }

        static void stop (const Instance& instance)
        {
            instance->stopProcessing (instance.plugin);
            instance->deactivate (instance.plugin);
        }

        /** Renders from sample from up to sample to beside the host's main loop; what the plug-in
            sent, at samples counted from the transport's start. */
        static HostMidiEvents render (ClapTestHost& host, const Instance& instance, std::int64_t from, std::int64_t to,
                                      int blockSize, BlockPacing pacing)
        {
            BlockRunOptions options;
            options.sampleRate = sampleRate;
            options.blockSize = blockSize;
            options.totalSamples = to - from;
            options.pacing = pacing;

            const ClapInputEventList in;
            ClapOutputEventList out;

            return runBlocksBesideMessageLoop (options, [&] (std::int64_t first, int numSamples, HostMidiEvents& sent)
            {
                processBlock (instance, in, out, from + first, numSamples, sampleRate, true, sent);
            },
            [&]
            {
                host.pump (*instance.plugin);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            });
        }

        /** Pumps the plug-in's timers for a hundred rounds a millisecond apart, as a host's main
            loop would between creating a plug-in and restoring its state. */
        static void letTheMainLoopRun (ClapTestHost& host, const Instance& instance)
        {
            for (int round = 0; round < 100; ++round)
            {
                host.pump (*instance.plugin);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        /** A fresh instance that restores the fixture state and renders from the transport's start. */
        static HostMidiEvents restoreAndRender (std::int64_t samples, int blockSize, BlockPacing pacing)
        {
            return restoreStateAndRender (rhythmStateBlock(), samples, blockSize, pacing);
        }

        /** A fresh instance that restores a state and renders from the transport's start. */
        static HostMidiEvents restoreStateAndRender (const juce::MemoryBlock& state, std::int64_t samples, int blockSize,
                                                     BlockPacing pacing)
        {
            ClapTestHost host;
            auto selkor = createSelkor (host);

            if (selkor == nullptr)
            {
                ADD_FAILURE() << "no plug-in";
                return {};
            }

            letTheMainLoopRun (host, *selkor);

            if (! restore (*selkor, state) || ! start (*selkor, (std::uint32_t) blockSize))
            {
                ADD_FAILURE() << "the plug-in did not restore and start";
                return {};
            }

            auto sent = render (host, *selkor, 0, samples, blockSize, pacing);
            stop (*selkor);
            return sent;
        }

        static constexpr double sampleRate = 48000.0;
        static constexpr std::uint32_t fuzzBlockSize = 512;
    };
}

TEST_F (ClapHostRun, ARestoredStatePlaysFromTheFirstBlockAtEveryBlockSizeRenderedAsFastAsPossible)
{
    expectTheFixtureAtEveryBlockSize (restoreAndRender);
}

TEST_F (ClapHostRun, AllThreePartsPlayTheirTableAtEveryBlockSize)
{
    expectTheThreePartStateAtEveryBlockSize ([] (const juce::MemoryBlock& state, std::int64_t samples, int blockSize)
    {
        return restoreStateAndRender (state, samples, blockSize, BlockPacing::asFastAsPossible);
    });
}

TEST_F (ClapHostRun, TenRendersOfARestoredStateSendTheSameBytes)
{
    expectTenRendersToSendTheSameBytes (restoreAndRender);
}

TEST_F (ClapHostRun, ARestoredStatePlaysFromTheFirstBlockInRealTime)
{
    expectTheFixtureInRealTime (restoreAndRender);
}

TEST_F (ClapHostRun, ARestoreWhilePlayingIsHeardFromTheStepTheClockIsOn)
{
    ClapTestHost host;
    auto instance = createSelkor (host);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (start (*instance, 2048));
    letTheMainLoopRun (host, *instance);

    // A host may load a state between two blocks of a running transport.
    expectARestoreWhilePlayingToBeHeardFromTheStepTheClockIsOn (
        [&] (const juce::MemoryBlock& block) { EXPECT_TRUE (restore (*instance, block)); },
        [&] (std::int64_t from, std::int64_t to) { return render (host, *instance, from, to, 2048, BlockPacing::asFastAsPossible); });

    stop (*instance);
}

TEST_F (ClapHostRun, EveryParameterReadsBackTheLastValueSentOrTheValueThePluginSentAfterIt)
{
    // A conformance run's sample-accurate fuzz: a random value of every parameter every 10
    // samples while the rhythm fixture plays; the pattern slots it names are switched to as they
    // come, and every switch changes the parameters the slot holds. What the host reads back at
    // the end is, for each parameter, the last value either side sent: its own, or a value event
    // of the plug-in's after it.
    ClapTestHost host;
    auto selkor = createSelkor (host);
    ASSERT_NE (selkor, nullptr);
    ASSERT_TRUE (restore (*selkor, rhythmStateBlock()));
    ASSERT_TRUE (start (*selkor, fuzzBlockSize));

    auto* params = selkor->extension<clap::PluginParams> (clap::extParams);
    ASSERT_NE (params, nullptr);
    std::vector<clap::ParamInfo> infos (params->count (selkor->plugin));
    clap::Id patternId = clap::invalidId;

    for (std::uint32_t i = 0; i < infos.size(); ++i)
    {
        ASSERT_TRUE (params->getInfo (selkor->plugin, i, &infos[i]));

        if (juce::String (infos[i].name) == "Pattern")
            patternId = infos[i].id;
    }

    ASSERT_NE (patternId, clap::invalidId);

    struct LastValue { double value = 0.0; bool fromPlugin = false; };
    std::map<clap::Id, LastValue> last;
    int pluginEvents = 0;
    std::mt19937 random (20250107);

    const auto takePluginEvents = [&] (const ClapOutputEventList& out)
    {
        for (size_t i = 0; i < out.size(); ++i)
        {
            if (out[i].spaceId == clap::coreEventSpaceId && out[i].type == clap::eventParamValue)
            {
                last[out.as<clap::EventParamValue> (i).paramId] = { out.as<clap::EventParamValue> (i).value, true };
                ++pluginEvents;
            }
        }
    };

    // Every parameter at a random value in its range (whole numbers for stepped ones), the
    // pattern slot given when it is one.
    const auto addValues = [&] (ClapInputEventList& in, std::uint32_t time, int patternSlot)
    {
        for (const auto& info : infos)
        {
            auto value = (info.flags & clap::paramIsStepped) != 0
                       ? (double) std::uniform_int_distribution<int> ((int) info.minValue, (int) info.maxValue) (random)
                       : std::uniform_real_distribution<double> (info.minValue, info.maxValue) (random);

            if (info.id == patternId && patternSlot >= 0)
                value = patternSlot;

            in.add (makeParamValueEvent (time, info.id, value));
            last[info.id] = { value, false };
        }
    };

    ClapOutputEventList out;
    BlockRunOptions options;
    options.sampleRate = sampleRate;
    options.blockSize = (int) fuzzBlockSize;
    options.totalSamples = 3 * 48000;   // three seconds
    options.pacing = BlockPacing::realTime;

    runBlocksBesideMessageLoop (options, [&] (std::int64_t first, int numSamples, HostMidiEvents& sent)
    {
        ClapInputEventList in;

        for (auto time = (int) ((10 - first % 10) % 10); time < numSamples; time += 10)
            addValues (in, (std::uint32_t) time, -1);

        processBlock (*selkor, in, out, first, numSamples, sampleRate, true, sent);
        takePluginEvents (out);
    },
    [&]
    {
        host.pump (*selkor->plugin);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    EXPECT_GT (pluginEvents, 0) << "the switches changed parameters";

    // Then the same in an order that is sure to come: the transport stops, so the main loop
    // switches at once; a switch away from slot A01 and back changes every parameter between
    // two blocks, and the next block brings the host's values before the plug-in's are sent.
    const auto stoppedBlock = [&] (std::int64_t first, int patternSlot)
    {
        ClapInputEventList in;
        addValues (in, 0, patternSlot);
        HostMidiEvents sent;
        processBlock (*selkor, in, out, first, (int) fuzzBlockSize, sampleRate, false, sent);
        takePluginEvents (out);
    };

    std::int64_t first = options.totalSamples;

    for (const auto slot : { 1, 0, 0 })
    {
        stoppedBlock (first, slot);
        first += fuzzBlockSize;
        letTheMainLoopRun (host, *selkor);
    }

    // Changes the program made after the last block reach the host by a flush.
    stop (*selkor);
    letTheMainLoopRun (host, *selkor);
    const ClapInputEventList none;
    out.clear();
    params->flush (selkor->plugin, none.get(), out.get());
    takePluginEvents (out);

    for (const auto& info : infos)
    {
        SCOPED_TRACE (info.name);
        ASSERT_EQ (last.count (info.id), 1u);
        const auto& expected = last[info.id];

        double value = 0.0;
        ASSERT_TRUE (params->getValue (selkor->plugin, info.id, &value));

        // A value between the parameter's steps reads back as the step the plug-in keeps:
        // compared as the plug-in shows them.
        std::array<char, 256> shown {}, wanted {};
        ASSERT_TRUE (params->valueToText (selkor->plugin, info.id, value, shown.data(), (std::uint32_t) shown.size()));
        ASSERT_TRUE (params->valueToText (selkor->plugin, info.id, expected.value, wanted.data(), (std::uint32_t) wanted.size()));
        EXPECT_STREQ (shown.data(), wanted.data()) << "read back " << value << ", last sent " << expected.value
                                                   << (expected.fromPlugin ? " by the plug-in" : " by the host");
    }
}

//==============================================================================
namespace
{
    /** Selkor played by a CLAP host that automates every parameter: the busy rhythm state
        restored, 512-sample blocks at 48 kHz on a thread of their own with the transport playing
        at 120 bpm, while the test's thread serves the plug-in's timers as the host's main loop. */
    class ClapHostNotePairing : public ClapHostRun
    {
    protected:
        enum class Automation { atBlockStart, insideBlocks };

        /** Plays 250 blocks with every parameter moved in every block after the first step, then
            stops the transport for three seconds; the note output of the whole run, walked in the
            order it was sent. The first step plays untouched: random moves (a mute, an empty
            pattern slot, a voice's pass condition) may silence every later step, and the run must
            hold notes for their pairing to be checked. */
        static NotePairingCheck playWhileAutomating (unsigned seed, BlockPacing pacing, Automation automation)
        {
            NotePairingCheck check;
            ClapTestHost host;
            auto selkor = createSelkor (host);

            if (selkor == nullptr)
            {
                ADD_FAILURE() << "no plug-in";
                return check;
            }

            EXPECT_TRUE (restore (*selkor, stateBlockOf (busyRhythmStateTree())));
            EXPECT_TRUE (start (*selkor, runBlockSize));

            auto* params = selkor->extension<clap::PluginParams> (clap::extParams);
            std::vector<clap::ParamInfo> infos (params->count (selkor->plugin));

            for (std::uint32_t i = 0; i < infos.size(); ++i)
                EXPECT_TRUE (params->getInfo (selkor->plugin, i, &infos[i]));

            std::mt19937 random (seed);
            ClapOutputEventList out;
            constexpr std::int64_t firstStepSamples = 6000; // one sixteenth at 120 bpm and 48 kHz

            const auto render = [&] (bool playing, std::int64_t from, std::int64_t samples)
            {
                BlockRunOptions options;
                options.sampleRate = sampleRate;
                options.blockSize = (int) runBlockSize;
                options.totalSamples = samples;
                options.pacing = playing ? pacing : BlockPacing::asFastAsPossible;

                runBlocksBesideMessageLoop (options, [&] (std::int64_t first, int numSamples, HostMidiEvents&)
                {
                    ClapInputEventList in;

                    if (playing && from + first >= firstStepSamples)
                        for (const auto& change : parameterChanges (infos, random, automation, (std::uint32_t) numSamples))
                            in.add (change);

                    // The checker walks the events in the order the plug-in pushed them.
                    HostMidiEvents sent;
                    processBlock (*selkor, in, out, from + first, numSamples, sampleRate, playing, sent);

                    for (const auto& event : sent)
                        if (event.bytes.size() == 3)
                            check.bytes (event.sample, event.bytes[0], event.bytes[1], event.bytes[2]);
                },
                [&]
                {
                    host.pump (*selkor->plugin);
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                });
            };

            constexpr std::int64_t playedSamples = 250 * (std::int64_t) runBlockSize;
            constexpr std::int64_t stoppedSamples = 3 * 48000;
            render (true, 0, playedSamples);
            render (false, playedSamples, stoppedSamples);
            check.stopped (playedSamples + stoppedSamples);

            stop (*selkor);
            return check;
        }

        /** One value event for every parameter, in a shuffled order, each at a random value in
            its range: all at the block's first sample, or at random samples inside it (in time
            order, as CLAP wants them). */
        static std::vector<clap::EventParamValue> parameterChanges (const std::vector<clap::ParamInfo>& infos,
                                                                    std::mt19937& random, Automation automation,
                                                                    std::uint32_t numFrames)
        {
            std::vector<clap::EventParamValue> changes;

            for (const auto& info : infos)
            {
                std::uniform_real_distribution<double> value (info.minValue, info.maxValue);
                changes.push_back (makeParamValueEvent (0, info.id, value (random)));
            }

            std::shuffle (changes.begin(), changes.end(), random);

            if (automation == Automation::insideBlocks)
            {
                std::uniform_int_distribution<std::uint32_t> time (0, numFrames - 1);

                for (auto& change : changes)
                    change.header.time = time (random);

                std::stable_sort (changes.begin(), changes.end(),
                                  [] (const auto& a, const auto& b) { return a.header.time < b.header.time; });
            }

            return changes;
        }

        static constexpr std::uint32_t runBlockSize = 512;
    };
}

TEST_F (ClapHostNotePairing, NotesStayPairedWhileEveryParameterMovesInEveryRealTimeBlock)
{
    for (auto seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE (seed);
        const auto check = playWhileAutomating (seed, BlockPacing::realTime, Automation::atBlockStart);
        EXPECT_TRUE (check.passed()) << check.report();
        EXPECT_GT (check.noteOns, 0) << "the rhythm played";
    }
}

TEST_F (ClapHostNotePairing, NotesStayPairedWhenTheHostAutomatesParametersInsideBlocks)
{
    for (auto seed : { 4u, 5u })
    {
        SCOPED_TRACE (seed);
        const auto check = playWhileAutomating (seed, BlockPacing::realTime, Automation::insideBlocks);
        EXPECT_TRUE (check.passed()) << check.report();
        EXPECT_GT (check.noteOns, 0) << "the rhythm played";
    }
}

TEST_F (ClapHostNotePairing, NotesStayPairedWhenTheBlocksAreRenderedAsFastAsPossible)
{
    for (auto seed : { 6u, 7u })
    {
        SCOPED_TRACE (seed);
        const auto check = playWhileAutomating (seed, BlockPacing::asFastAsPossible, Automation::insideBlocks);
        EXPECT_TRUE (check.passed()) << check.report();
        EXPECT_GT (check.noteOns, 0) << "the rhythm played";
    }
}

TEST_F (ClapHostNotePairing, NotesEndWhenTheHostBypassesStopsOrDeactivates)
{
    // CLAP has no bypass of its own: a host bypasses a plug-in by stopping its processing and
    // starting it again when the bypass ends. The transport stops and starts, and the plug-in is
    // deactivated and activated again, at random between blocks; the blocks run beside the
    // host's main loop. The note output is held to what a receiver needs (InterruptedRunCheck).
    struct Case { const char* name; juce::MemoryBlock state; unsigned seed; };

    for (const auto& c : { Case { "busy rhythm", stateBlockOf (busyRhythmStateTree()), 21 },
                           Case { "busy rhythm", stateBlockOf (busyRhythmStateTree()), 22 },
                           Case { "three parts", threePartStateBlock(), 23 } })
    {
        SCOPED_TRACE (std::string (c.name) + ", seed " + std::to_string (c.seed));
        ClapTestHost host;
        auto selkor = createSelkor (host);
        ASSERT_NE (selkor, nullptr);
        ASSERT_TRUE (restore (*selkor, c.state));
        ASSERT_TRUE (start (*selkor, runBlockSize));

        const auto plan = interruptedRunPlan (c.seed, 400);
        InterruptedRunCheck check;
        ClapOutputEventList out;
        const ClapInputEventList in;
        auto processing = true;
        int skippedBlocks = 0;

        for (size_t first = 0; first < plan.size();)
        {
            // A deactivation comes between blocks, on the host's main thread.
            if (plan[first].afterGap)
            {
                stop (*selkor);
                ASSERT_TRUE (start (*selkor, runBlockSize));
                processing = true;
            }

            auto end = first + 1;

            while (end < plan.size() && ! plan[end].afterGap)
                ++end;

            BlockRunOptions options;
            options.sampleRate = sampleRate;
            options.blockSize = (int) runBlockSize;
            options.totalSamples = (std::int64_t) (end - first) * runBlockSize;

            const auto segmentStart = (std::int64_t) first * runBlockSize;

            runBlocksBesideMessageLoop (options, [&] (std::int64_t offset, int numSamples, HostMidiEvents&)
            {
                const auto start = segmentStart + offset;
                auto planned = plan[(size_t) (start / runBlockSize)];

                if (planned.bypassed)
                {
                    if (processing)
                        (*selkor)->stopProcessing (selkor->plugin);

                    processing = false;
                    ++skippedBlocks;
                    return;
                }

                if (! processing)
                {
                    (*selkor)->startProcessing (selkor->plugin);
                    processing = true;
                    planned.afterGap = true;
                }

                HostMidiEvents sent;
                processBlock (*selkor, in, out, start, numSamples, sampleRate, planned.playing, sent);
                check.block (start, planned, sent);
            },
            [&]
            {
                host.pump (*selkor->plugin);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            });

            first = end;
        }

        check.stopped ((std::int64_t) plan.size() * runBlockSize);
        EXPECT_TRUE (check.passed()) << check.report();
        EXPECT_GT (skippedBlocks, 0);
        EXPECT_GT (check.stoppedBlocks, 0);
        EXPECT_GT (check.gaps, 0);

        stop (*selkor);
    }
}
