// Loads the built Selkor.vst3 bundle with JUCE's VST3 hosting, as a host would.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Engine/SavedState/StateBlock.h"
#include "Support/HostBlockRun.h"
#include "Support/HostileStateBlocks.h"
#include "Support/InterruptedRun.h"
#include "Support/ManualPageInHost.h"
#include "Support/BusyRhythmState.h"
#include "Support/NotePairingCheck.h"
#include "Support/RestoredStateRuns.h"
#include "Support/MessageLoop.h"
#include "Support/GuiSnapshot.h"
#include "Support/ScreenGrab.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

using namespace selkor::test;

namespace
{
    class Vst3Host : public testing::Test
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> loadSelkor()
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, SELKOR_VST3_BUNDLE);

            if (found.size() != 1)
            {
                ADD_FAILURE() << "expected one plug-in in " << SELKOR_VST3_BUNDLE << ", found " << found.size();
                return {};
            }

            description = *found[0];
            juce::String error;
            auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
            EXPECT_TRUE (error.isEmpty()) << error;
            return instance;
        }

        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 512;

        juce::VST3PluginFormat format;
        juce::PluginDescription description;
    };
}

TEST_F (Vst3Host, FindsSelkorByPathWithItsIdentity)
{
    auto instance = loadSelkor();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (description.name, "Selkor");
    EXPECT_EQ (description.manufacturerName, "Ulmora");
    EXPECT_EQ (description.version, "2.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (instance->getName(), "Selkor");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_EQ (instance->getBusCount (true), 0);
    EXPECT_EQ (instance->getBusCount (false), 0);
}

TEST_F (Vst3Host, IncomingNotesAreTakenNotPassedOn)
{
    auto instance = loadSelkor();
    ASSERT_NE (instance, nullptr);

    instance->setPlayConfigDetails (0, 0, sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> audio (0, blockSize);

    // The live note plays the sequencer; what comes out is the sequencer's, never the input.
    // Stopped, the chord part may play the held key through on its own channel and velocity,
    // and ends it with the key.
    NotePairingCheck pairing;
    constexpr int blocks = 8;

    for (int block = 0; block < blocks; ++block)
    {
        juce::MidiBuffer midi;

        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 77);

        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOff (1, 64), 77);

        instance->processBlock (audio, midi);

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            EXPECT_TRUE (message.isNoteOnOrOff()) << message.getDescription();
            EXPECT_FALSE (message.isNoteOn() && message.getChannel() == 1 && message.getNoteNumber() == 64
                          && message.getVelocity() == 90)
                << "the input came back";
        }

        pairing.block ((std::int64_t) block * blockSize, midi);
    }

    pairing.stopped ((std::int64_t) blocks * blockSize);
    EXPECT_TRUE (pairing.passed()) << pairing.report();
    instance->releaseResources();
}

TEST_F (Vst3Host, SavedStateLoadsIntoASecondInstanceUnchanged)
{
    auto first = loadSelkor();
    auto second = loadSelkor();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    second->setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);

    EXPECT_EQ (saved, savedAgain);
}

namespace
{
    // The hosting side wraps the plug-in's own block in an XML document of its own; these reach
    // the plug-in's block through that wrapping, so the test process never parses a hostile text.
    juce::MemoryBlock hostStateAround (const juce::MemoryBlock& pluginBlock)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (pluginBlock.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    juce::MemoryBlock pluginBlockOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        juce::MemoryBlock pluginBlock;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                pluginBlock.fromBase64Encoding (component->getAllSubText());

        return pluginBlock;
    }
}

TEST_F (Vst3Host, StatesWithDeclarationsAreRefusedAndAValueSpellingOneLoads)
{
    auto selkor = loadSelkor();
    ASSERT_NE (selkor, nullptr);

    const auto before = pluginBlockOf (*selkor);
    ASSERT_GT (before.getSize(), 8u);

    for (const auto& hostile : selkor::test::hostileStateBlocks())
    {
        SCOPED_TRACE (hostile.name);
        const auto hostState = hostStateAround (hostile.block);
        selkor->setStateInformation (hostState.getData(), (int) hostState.getSize());
        EXPECT_EQ (pluginBlockOf (*selkor), before);
    }

    const auto written = hostStateAround (selkor::test::stateBlockWithDeclarationLookingValue());
    selkor->setStateInformation (written.getData(), (int) written.getSize());

    const auto loaded = pluginBlockOf (*selkor);
    const auto tree = selkor::stateblock::parseTree (loaded.getData(), (int) loaded.getSize(), selkor::stateType);
    EXPECT_EQ (tree["presetName"].toString(), selkor::test::declarationLookingValue());
}

//==============================================================================
namespace
{
    const juce::Colour vst3EditorBackground { 0xFF1A1A1A };
    const juce::Colour vst3HostWindowFill { 0xFFFF00FF };

    /** A host's window round a plug-in's editor: a desktop window of its own, magenta wherever
        the editor leaves it showing, with the editor inside a margin. */
    struct Vst3HostWindow final : juce::Component
    {
        explicit Vst3HostWindow (juce::AudioProcessorEditor& editor)
        {
            setOpaque (true);
            addAndMakeVisible (editor);
            editor.setTopLeftPosition (margin, margin);
            setBounds (40, 40, editor.getWidth() + 2 * margin, editor.getHeight() + 2 * margin);
            addToDesktop (0);
            setVisible (true);
        }

        void paint (juce::Graphics& g) override { g.fillAll (vst3HostWindowFill); }

        unsigned long windowId() const
        {
            return getPeer() != nullptr ? (unsigned long) (juce::pointer_sized_uint) getPeer()->getNativeHandle() : 0ul;
        }

        static constexpr int margin = 24;
    };
}

TEST_F (Vst3Host, TheEditorOpensAtItsSizeOverTheHostWindowAndReopensTwice)
{
    ScreenGrab screen;
    ASSERT_TRUE (screen.isOpen()) << "needs a display (xvfb-run)";

    auto instance = loadSelkor();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    const auto desktopComponentsBefore = juce::Desktop::getInstance().getNumComponents();
    const auto windowsBefore = screen.windowsOfThisProcess().size();

    for (int opening = 1; opening <= 3; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());

        {
            Vst3HostWindow host (*editor);
            const auto windowId = host.windowId();
            ASSERT_NE (windowId, 0ul);

            // The host's frame takes the size the plug-in's view reports.
            EXPECT_EQ (editor->getWidth(), 1140);
            EXPECT_EQ (editor->getHeight(), 520);

            const auto coverOf = [&] (const juce::Image& picture)
            {
                return countEditorCover (picture, editor->getBounds(), vst3EditorBackground, vst3HostWindowFill);
            };

            const auto picture = screen.grabUntil (windowId, [&] { return screen.screenBoundsOf (windowId); },
                                                   [&] (const juce::Image& p) { return coverOf (p).isExact(); },
                                                   pumpJuceMessageLoop);

            ASSERT_TRUE (picture.isValid());
            EXPECT_EQ (picture.getBounds(), host.getLocalBounds());
            const auto cover = coverOf (picture);
            ASSERT_TRUE (cover.isExact()) << cover.wrongInside << " pixels of the editor's area uncovered or margin not in its background, "
                                          << cover.wrongOutside << " of the host's margin covered";
            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (Vst3HostWindow::margin, Vst3HostWindow::margin, 1140, 520));

            EXPECT_GT (screen.windowsOfThisProcess().size(), windowsBefore) << "the editor's windows are seen";

            if (opening == 1)
            {
                EXPECT_TRUE (writePng (picture, artefactFileFor()));
            }

            // The host closes the editor while its window is still up.
            editor = nullptr;
        }

        EXPECT_EQ (instance->getActiveEditor(), nullptr);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponentsBefore);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return screen.windowsOfThisProcess().size() == windowsBefore; }))
            << "the plug-in's windows go with its editor";
    }
}

TEST_F (Vst3Host, TheManualPanelShowsItsPageAndTheEditorClosesAndReopensTwiceWithoutWaiting)
{
    ScreenGrab screen;
    ASSERT_TRUE (screen.isOpen()) << "needs a display (xvfb-run)";

    auto instance = loadSelkor();
    ASSERT_NE (instance, nullptr);

    // A project saved with the Manual panel open brings it back with the editor.
    const auto block = pluginBlockOf (*instance);
    const auto withManual = ManualPageInHost::stateWithManualOpen (block.getData(), block.getSize());
    ASSERT_GT (withManual.getSize(), 0u);
    const auto hostState = hostStateAround (withManual);
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());

    const auto childrenBefore = ProcessTree::childrenOf ((int) getpid());

    for (int opening = 1; opening <= 3; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        ManualPageInHost page;
        {
            Vst3HostWindow host (*editor);
            page = ManualPageInHost::waitFor (screen, host.windowId(), pumpJuceMessageLoop);
            ASSERT_GT (page.processId, 0) << "the Manual panel's page shows in the editor";

            if (opening == 1)
            {
                EXPECT_TRUE (writePng (screen.grab (screen.screenBoundsOf (host.windowId())), artefactFileFor()));
            }

            // The host closes the editor while its window is still up.
            const auto started = juce::Time::getMillisecondCounterHiRes();
            editor = nullptr;
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);
        }

        EXPECT_TRUE (page.isGone()) << "the page program is reaped and its helpers end";
        EXPECT_EQ (ProcessTree::childrenOf ((int) getpid()), childrenBefore);
    }
}

//==============================================================================
namespace
{
    /** The host's transport for a run: playing from the start at 120 bpm in 4/4. The run's audio
        thread moves it to each block's first sample before the block; only that thread reads it. */
    struct RunPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }

        void moveTo (std::int64_t sample, double sampleRate)
        {
            const auto beats = (double) sample / sampleRate * bpm / 60.0;
            info.setIsPlaying (true);
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (sample);
            info.setTimeInSeconds ((double) sample / sampleRate);
            info.setPpqPosition (beats);
            info.setPpqPositionOfLastBarStart (4.0 * std::floor (beats / 4.0));
            info.setBarCount ((int64_t) (beats / 4.0));
        }

        static constexpr double bpm = 120.0;
        PositionInfo info;
    };

    /** A VST3 instance as a host runs it: its blocks on a thread of their own, the host's message
        loop running on the test's thread meanwhile. */
    class Vst3HostRun : public Vst3Host
    {
    protected:
        /** Restores the plug-in's block through the host's state wrapping; no message-loop time
            follows it. */
        static void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginBlock)
        {
            const auto hostState = hostStateAround (pluginBlock);
            instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
        }

        void prepare (juce::AudioPluginInstance& instance, int blockSize, BlockPacing pacing)
        {
            // An offline export tells the plug-in so; a sound card's run does not.
            instance.setNonRealtime (pacing == BlockPacing::asFastAsPossible);
            instance.setPlayConfigDetails (0, 0, sampleRate, blockSize);
            instance.prepareToPlay (sampleRate, blockSize);
            instance.setPlayHead (&playHead);
        }

        /** Renders from sample from up to sample to in blocks beside the message loop; what the
            plug-in sent, at samples counted from the transport's start. */
        HostMidiEvents render (juce::AudioPluginInstance& instance, std::int64_t from, std::int64_t to, int blockSize,
                               BlockPacing pacing)
        {
            BlockRunOptions options;
            options.sampleRate = sampleRate;
            options.blockSize = blockSize;
            options.totalSamples = to - from;
            options.pacing = pacing;

            juce::AudioBuffer<float> audio (0, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);

            return runBlocksBesideMessageLoop (options, [&] (std::int64_t first, int numSamples, HostMidiEvents& sent)
            {
                playHead.moveTo (from + first, sampleRate);
                audio.setSize (0, numSamples, false, false, true);
                midi.clear();
                instance.processBlock (audio, midi);
                appendMidiBuffer (midi, from + first, sent);
            }, pumpJuceMessageLoop);
        }

        /** A fresh instance that restores the fixture state and renders from the transport's start. */
        HostMidiEvents restoreAndRender (std::int64_t samples, int blockSize, BlockPacing pacing)
        {
            return restoreStateAndRender (rhythmStateBlock(), samples, blockSize, pacing);
        }

        /** A fresh instance that restores a state and renders from the transport's start. */
        HostMidiEvents restoreStateAndRender (const juce::MemoryBlock& state, std::int64_t samples, int blockSize,
                                              BlockPacing pacing)
        {
            auto instance = loadSelkor();

            if (instance == nullptr)
                return {};

            restore (*instance, state);
            prepare (*instance, blockSize, pacing);
            auto sent = render (*instance, 0, samples, blockSize, pacing);
            instance->releaseResources();
            return sent;
        }

        RunPlayHead playHead;
    };
}

TEST_F (Vst3HostRun, ARestoredStatePlaysFromTheFirstBlockAtEveryBlockSizeRenderedOffline)
{
    expectTheFixtureAtEveryBlockSize ([this] (auto... run) { return restoreAndRender (run...); });
}

TEST_F (Vst3HostRun, AllThreePartsPlayTheirTableAtEveryBlockSize)
{
    expectTheThreePartStateAtEveryBlockSize ([this] (const juce::MemoryBlock& state, std::int64_t samples, int blockSize)
    {
        return restoreStateAndRender (state, samples, blockSize, BlockPacing::asFastAsPossible);
    });
}

TEST_F (Vst3HostRun, TenOfflineRendersOfARestoredStateSendTheSameBytes)
{
    expectTenRendersToSendTheSameBytes ([this] (auto... run) { return restoreAndRender (run...); });
}

TEST_F (Vst3HostRun, ARestoredStatePlaysFromTheFirstBlockInRealTime)
{
    expectTheFixtureInRealTime ([this] (auto... run) { return restoreAndRender (run...); });
}

TEST_F (Vst3HostRun, ARestoreWhilePlayingIsHeardFromTheStepTheClockIsOn)
{
    auto instance = loadSelkor();
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 2048, BlockPacing::asFastAsPossible);

    expectARestoreWhilePlayingToBeHeardFromTheStepTheClockIsOn (
        [&] (const juce::MemoryBlock& block) { restore (*instance, block); },
        [&] (std::int64_t from, std::int64_t to) { return render (*instance, from, to, 2048, BlockPacing::asFastAsPossible); });

    instance->releaseResources();
}

namespace
{
    /** The note-on samples of the events from sample from up to sample to, counted from from. */
    std::vector<std::int64_t> noteOnSamples (const HostMidiEvents& events, std::int64_t from, std::int64_t to)
    {
        std::vector<std::int64_t> samples;

        for (const auto& event : events)
            if (event.isNoteOn() && event.sample >= from && event.sample < to)
                samples.push_back (event.sample - from);

        return samples;
    }
}

TEST_F (Vst3HostRun, AutomationInAnOfflineRenderIsHeardFromTheBarItArrivesIn)
{
    // The fixture's hi-hat plays the odd sixteenths, the ones the rhythm swing moves. The host
    // moves one parameter at the first block of bar 2, once in an offline render whose message
    // loop never turns, once in real time beside a running message loop. The offline render runs
    // its blocks on a thread of their own or on the host's message thread itself, as a host that
    // renders where it loads may. Every parameter reaches playback through the state, which the
    // plug-in's message thread writes (JUCE's VST3 plug-in on Linux runs a message thread of its
    // own), while the render runs blocks as fast as it can.
    struct Case { const char* parameterName; float value; bool offlineOnHostMessageThread; };

    constexpr std::int64_t barSamples = 96000;   // 4/4 at 120 bpm and 48 kHz
    constexpr int renderBlockSize = 512;

    const auto renderWithAutomation = [this] (const Case& c, BlockPacing pacing)
    {
        auto instance = loadSelkor();

        if (instance == nullptr)
            return HostMidiEvents {};

        restore (*instance, stateBlockOf (offbeatHatStateTree()));
        prepare (*instance, renderBlockSize, pacing);

        // A host loads a project, then starts the export or playback a moment later.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        juce::AudioProcessorParameter* automated = nullptr;

        for (auto* parameter : instance->getParameters())
            if (parameter->getName (100) == c.parameterName)
                automated = parameter;

        if (automated == nullptr)
        {
            ADD_FAILURE() << "no parameter " << c.parameterName;
            return HostMidiEvents {};
        }

        BlockRunOptions options;
        options.sampleRate = sampleRate;
        options.blockSize = renderBlockSize;
        options.totalSamples = 3 * barSamples;
        options.pacing = pacing;

        juce::AudioBuffer<float> audio (0, renderBlockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        const auto renderBlock = [&] (std::int64_t first, int numSamples, HostMidiEvents& events)
        {
            // The host's automation point at the start of bar 2.
            if (first <= barSamples && barSamples < first + numSamples)
                automated->setValue (c.value);

            playHead.moveTo (first, sampleRate);
            audio.setSize (0, numSamples, false, false, true);
            midi.clear();
            instance->processBlock (audio, midi);
            appendMidiBuffer (midi, first, events);
        };

        HostMidiEvents sent;

        if (pacing == BlockPacing::asFastAsPossible && c.offlineOnHostMessageThread)
        {
            for (std::int64_t first = 0; first < options.totalSamples; first += renderBlockSize)
                renderBlock (first, (int) std::min<std::int64_t> (renderBlockSize, options.totalSamples - first), sent);

            std::sort (sent.begin(), sent.end());
        }
        else
        {
            const auto messageLoop = pacing == BlockPacing::realTime ? std::function<void()> (pumpJuceMessageLoop)
                                                                     : std::function<void()> ([] { std::this_thread::yield(); });
            sent = runBlocksBesideMessageLoop (options, renderBlock, messageLoop);
        }

        instance->releaseResources();
        return sent;
    };

    const auto bar = [] (const HostMidiEvents& events, int index)
    {
        return noteOnSamples (events, index * barSamples, (index + 1) * barSamples);
    };

    // "Rhythm Swing" 0.75: 62.5 % of the range 25 to 75. "Rhythm Speed" 5 / 6: the sixth of its
    // seven choices, 1/32, twice the fixture's speed.
    for (const auto& c : { Case { "Rhythm Swing", 0.75f, false },
                           Case { "Rhythm Swing", 0.75f, true },
                           Case { "Rhythm Speed", 5.0f / 6.0f, false },
                           Case { "Rhythm Speed", 5.0f / 6.0f, true } })
    {
        SCOPED_TRACE (std::string (c.parameterName) + (c.offlineOnHostMessageThread ? ", offline on the host's message thread"
                                                                                     : ", offline on its own thread"));
        const auto offline = renderWithAutomation (c, BlockPacing::asFastAsPossible);
        const auto realTime = renderWithAutomation (c, BlockPacing::realTime);

        // Bar 1 is the fixture's: the hi-hat on the odd sixteenths of 6000 samples.
        const auto before = bar (offline, 0);
        ASSERT_FALSE (before.empty());
        EXPECT_NE (std::find (before.begin(), before.end(), 6000), before.end());
        EXPECT_EQ (bar (realTime, 0), before);

        // From bar 2 on the offline render plays the bar that the real-time run plays once the
        // change has reached it.
        const auto after = bar (realTime, 2);
        EXPECT_NE (after, before) << "the real-time run hears the change";
        EXPECT_EQ (bar (offline, 2), after);
        EXPECT_EQ (bar (offline, 1), after) << "the offline render hears the change from the bar it arrived in";
    }
}

//==============================================================================
namespace
{
    /** A host's play head at 120 bpm in 4/4; the run's audio thread moves it before each block. */
    struct HostPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }

        void moveTo (std::int64_t sample, bool playing)
        {
            info.setIsPlaying (playing);
            info.setBpm (120.0);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            info.setTimeInSamples (sample);
            info.setPpqPosition ((double) sample / 24000.0);
        }

        PositionInfo info;
    };
}

TEST_F (Vst3Host, NotesStayPairedWhileEveryParameterMovesInEveryBlock)
{
    using namespace selkor::test;

    // The busy rhythm state plays 250 blocks while every parameter takes a random value in a
    // shuffled order before each block, the host's message loop running beside the blocks;
    // then the transport stops for three seconds. The first step plays untouched: random moves
    // (a mute, an empty pattern slot, a voice's pass condition) may silence every later step, and
    // the run must hold notes for their pairing to be checked.
    constexpr std::int64_t firstStepSamples = 6000; // one sixteenth at 120 bpm and 48 kHz
    struct Case { BlockPacing pacing; unsigned seed; };

    for (auto c : { Case { BlockPacing::realTime, 1 }, Case { BlockPacing::realTime, 2 }, Case { BlockPacing::realTime, 3 },
                    Case { BlockPacing::asFastAsPossible, 4 } })
    {
        SCOPED_TRACE (c.seed);
        auto selkor = loadSelkor();
        ASSERT_NE (selkor, nullptr);

        const auto state = hostStateAround (stateBlockOf (busyRhythmStateTree()));
        selkor->setStateInformation (state.getData(), (int) state.getSize());

        HostPlayHead head;
        selkor->setPlayHead (&head);
        selkor->setPlayConfigDetails (0, 0, sampleRate, blockSize);
        selkor->prepareToPlay (sampleRate, blockSize);

        // Selkor's own parameters; the bypass switch the VST3 wrapper adds belongs to the host.
        std::vector<juce::AudioProcessorParameter*> order;

        for (auto* parameter : selkor->getParameters())
            if (parameter != selkor->getBypassParameter())
                order.push_back (parameter);
        std::mt19937 random (c.seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        NotePairingCheck check;

        const auto render = [&] (bool playing, std::int64_t from, std::int64_t samples)
        {
            BlockRunOptions options;
            options.sampleRate = sampleRate;
            options.blockSize = blockSize;
            options.totalSamples = samples;
            options.pacing = playing ? c.pacing : BlockPacing::asFastAsPossible;

            runBlocksBesideMessageLoop (options, [&] (std::int64_t first, int numSamples, HostMidiEvents&)
            {
                head.moveTo (from + first, playing);

                if (playing && from + first >= firstStepSamples)
                {
                    std::shuffle (order.begin(), order.end(), random);

                    for (auto* parameter : order)
                        parameter->setValue (unit (random));
                }

                juce::AudioBuffer<float> audio (0, numSamples);
                juce::MidiBuffer midi;
                selkor->processBlock (audio, midi);
                check.block (from + first, midi);
            },
            pumpJuceMessageLoop);
        };

        constexpr std::int64_t playedSamples = 250 * (std::int64_t) blockSize;
        constexpr std::int64_t stoppedSamples = 3 * 48000;
        render (true, 0, playedSamples);
        render (false, playedSamples, stoppedSamples);
        check.stopped (playedSamples + stoppedSamples);

        EXPECT_TRUE (check.passed()) << check.report();
        EXPECT_GT (check.noteOns, 0) << "the rhythm played";

        selkor->releaseResources();
        selkor->setPlayHead (nullptr);
    }
}

TEST_F (Vst3Host, NotesEndWhenTheHostBypassesStopsOrDeactivates)
{
    // The bypass switch, the transport and the activation change at random between blocks, as a
    // host's user and its engine would, while the blocks run beside the message loop; the note
    // output is held to what a receiver needs from each interruption (InterruptedRunCheck).
    // A host bypasses through processBlockBypassed (JUCE's hosting does) or by automating the
    // plug-in's bypass parameter and calling processBlock. While bypassed, a host may send a
    // dense controller stream, which the bypass passes on: every controller of every channel at
    // sample 0, 2048 events, as many as JUCE's VST3 client passes on in one block.
    struct Case { const char* name; juce::MemoryBlock state; unsigned seed; bool bypassParameter, denseInput; };

    for (const auto& c : { Case { "busy rhythm", stateBlockOf (busyRhythmStateTree()), 11, false, false },
                           Case { "busy rhythm", stateBlockOf (busyRhythmStateTree()), 12, true, true },
                           Case { "three parts", threePartStateBlock(), 13, false, true },
                           Case { "three parts", threePartStateBlock(), 14, true, false } })
    {
        SCOPED_TRACE (std::string (c.name) + ", seed " + std::to_string (c.seed)
                      + (c.bypassParameter ? ", bypass parameter" : ", processBlockBypassed")
                      + (c.denseInput ? ", dense input" : ""));
        auto selkor = loadSelkor();
        ASSERT_NE (selkor, nullptr);

        const auto state = hostStateAround (c.state);
        selkor->setStateInformation (state.getData(), (int) state.getSize());

        HostPlayHead head;
        selkor->setPlayHead (&head);
        selkor->setPlayConfigDetails (0, 0, sampleRate, blockSize);
        selkor->prepareToPlay (sampleRate, blockSize);
        ASSERT_NE (selkor->getBypassParameter(), nullptr);

        const auto plan = interruptedRunPlan (c.seed, 400);
        InterruptedRunCheck check;
        juce::AudioBuffer<float> audio (0, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (32768);

        for (size_t first = 0; first < plan.size();)
        {
            // A deactivation comes between blocks, on the host's message thread.
            if (plan[first].afterGap)
            {
                selkor->releaseResources();
                selkor->prepareToPlay (sampleRate, blockSize);
            }

            auto end = first + 1;

            while (end < plan.size() && ! plan[end].afterGap)
                ++end;

            BlockRunOptions options;
            options.sampleRate = sampleRate;
            options.blockSize = blockSize;
            options.totalSamples = (std::int64_t) (end - first) * blockSize;

            const auto segmentStart = (std::int64_t) first * blockSize;

            runBlocksBesideMessageLoop (options, [&] (std::int64_t offset, int, HostMidiEvents&)
            {
                const auto start = segmentStart + offset;
                const auto& planned = plan[(size_t) (start / blockSize)];
                head.moveTo (start, planned.playing);
                midi.clear();

                if (planned.bypassed && c.denseInput)
                    for (int i = 0; i < 2048; ++i)
                        midi.addEvent (juce::MidiMessage::controllerEvent (1 + i / 128, i % 128, 64), 0);

                if (c.bypassParameter)
                {
                    if (auto* bypass = selkor->getBypassParameter())
                        bypass->setValue (planned.bypassed ? 1.0f : 0.0f);

                    selkor->processBlock (audio, midi);
                }
                else if (planned.bypassed)
                {
                    selkor->processBlockBypassed (audio, midi);
                }
                else
                {
                    selkor->processBlock (audio, midi);
                }

                HostMidiEvents sent;
                appendMidiBuffer (midi, start, sent);
                check.block (start, planned, sent);
            },
            pumpJuceMessageLoop);

            first = end;
        }

        check.stopped ((std::int64_t) plan.size() * blockSize);
        EXPECT_TRUE (check.passed()) << check.report();
        EXPECT_GT (check.bypassedBlocks, 0);
        EXPECT_GT (check.stoppedBlocks, 0);
        EXPECT_GT (check.gaps, 0);

        selkor->releaseResources();
        selkor->setPlayHead (nullptr);
    }
}
