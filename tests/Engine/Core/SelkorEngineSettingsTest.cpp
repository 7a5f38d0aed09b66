/*
 * Checks how an engine takes its preferences from the shared settings file, which defaults stand
 * in when nothing usable is stored, and how changes find their way back to disk. Most cases seed
 * the file first, then build a processor and look at its engine, because stored values count from
 * construction on. Cases about saving go on to destroy the processor or save explicitly, then read
 * the result through the file or a fresh engine. The settings file and the launch options live
 * outside the engines, so the fixture resets both around every case.
 */
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Support/LogCapture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <array>

using selkor::test::makeProcessor;
using selkor::test::SharedSettingsFile;
using selkor::test::stereoOutput;

namespace
{
    /** Every case starts and ends without a settings file and with no launch switches. */
    class SelkorEngineSettings : public ::testing::Test
    {
    protected:
        // Clearing up front as well keeps out a file or a switch left behind by a test that does
        // not use this fixture.
        void SetUp() override
        {
            SharedSettingsFile::remove();
            setOptions ({});
        }

        void TearDown() override
        {
            SharedSettingsFile::remove();
            setOptions ({});
        }

        // Call this before building a processor, so that the switch is already set when the engine
        // is constructed.
        static void startWithHarness()
        {
            LaunchParse parse;
            parse.options.harness = true;
            setOptions (parse);
        }
    };

    // Reads the file itself rather than an engine's copy, so it shows what was really saved. A
    // missing key gives a void var, which keeps "never stored" apart from a stored false.
    juce::var storedDemoSound()
    {
        auto file = SharedSettingsFile::read();
        return file->containsKey ("sound/demo") ? juce::var (file->getBoolValue ("sound/demo")) : juce::var();
    }
}

TEST_F (SelkorEngineSettings, LivesInTheUsersConfigFolderUnderTheTemporaryHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    EXPECT_EQ (SharedSettingsFile::location(),
               home.getChildFile (".config/Ulmora/Selkor/Selkor.settings.xml"));
    // The cases delete and overwrite the settings file, so this also confirms that the home folder
    // is a temporary one and not the real one of whoever runs the tests.
    EXPECT_TRUE (home.getFullPathName().startsWith ("/tmp/selkor-test-home-"));

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto* file = processor->getEngine().settings.getUserSettings();
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getFile(), SharedSettingsFile::location());
}

TEST_F (SelkorEngineSettings, ValuesWrittenBeforeConstructionAreReadAndKeptInRange)
{
    // Holding both values as juce::var lets whole numbers, fractions and switches share one table.
    // The reader is a function on the finished engine, so each row checks what the getter returns
    // and not the raw text in the file.
    struct Case
    {
        const char* key;
        juce::var stored;
        std::function<juce::var (const SelkorEngine&)> read;
        juce::var expected;
    };

    // Out-of-range values end at the nearest limit instead of falling back to the default: a chord
    // couple of 9 becomes 6 and -3 becomes 0, while 100000 steps become 128 and 0 steps become 1.
    // Rows within range must come back unchanged. 2.5 has an exact binary form, so comparing it
    // for equality is sound.
    const Case cases[] {
        { "generator/chordCouple", 9, [] (const SelkorEngine& e) { return juce::var (e.chordCouple()); }, 6 },
        { "generator/chordCouple", -3, [] (const SelkorEngine& e) { return juce::var (e.chordCouple()); }, 0 },
        { "pattern/target", -1, [] (const SelkorEngine& e) { return juce::var (e.patternTarget()); }, 0 },
        { "pattern/target", 1, [] (const SelkorEngine& e) { return juce::var (e.patternTarget()); }, 1 },
        { "generator/temperature", 2.5, [] (const SelkorEngine& e) { return juce::var (e.temperature()); }, 2.5 },
        { "generator/steps", 32, [] (const SelkorEngine& e) { return juce::var (e.steps()); }, 32 },
        { "generator/steps", 100000, [] (const SelkorEngine& e) { return juce::var (e.steps()); }, 128 },
        { "generator/steps", 0, [] (const SelkorEngine& e) { return juce::var (e.steps()); }, 1 },
        { "generator/training", 3, [] (const SelkorEngine& e) { return juce::var (e.training()); }, 3 },
        { "generator/chordGenre", 7, [] (const SelkorEngine& e) { return juce::var (e.chordGenre()); }, 7 },
        { "settings/global/macros", false, [] (const SelkorEngine& e) { return juce::var (e.globalMacros()); }, false },
        { "settings/accent/velocity", 90, [] (const SelkorEngine& e) { return juce::var (e.routingDefaults().baseAccent); }, 90 },
        { "settings/device/B/channel", 5, [] (const SelkorEngine& e) { return juce::var (e.routingDefaults().channelB); }, 5 },
        { "settings/input/mode", 2, [] (const SelkorEngine& e) { return juce::var (e.routingDefaults().inputMode); }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.stored.toString());
        // The write has to come before the processor, since the row is about what an engine finds
        // when it is built.
        SharedSettingsFile::write ({ { c.key, c.stored } });

        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        EXPECT_EQ (c.read (processor->getEngine()), c.expected);
    }
}

TEST_F (SelkorEngineSettings, ClockOutputPortsAreReadOnePerLineTrimmed)
{
    // Splitting at the line breaks gives an empty line, " A ", another empty line, "B" and "A".
    // The empty ones are dropped and the spaces go, but order and duplicates stay, hence A, B, A.
    SharedSettingsFile::write ({ { "rig/clockOutPorts", "\n A \n\nB\nA" } });

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);

    EXPECT_EQ (processor->getEngine().clockOutputPorts(), juce::StringArray ({ "A", "B", "A" }));
}

TEST_F (SelkorEngineSettings, TimeSignatureFromTheSettingsReachesOnlyTheStandaloneClock)
{
    // Both processors below are built from this same file, so the wrapper type alone explains why
    // one runs at 7/8 and the other stays at 4/4.
    SharedSettingsFile::write ({ { "settings/timeSig/numerator", 7 }, { "settings/timeSig/denominator", 8 } });

    auto standalone = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (standalone->getEngine().internalTransport.timeSigNumerator, 7);
    EXPECT_EQ (standalone->getEngine().internalTransport.timeSigDenominator, 8);

    auto plugin = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (plugin->getEngine().internalTransport.timeSigNumerator, 4);
    EXPECT_EQ (plugin->getEngine().internalTransport.timeSigDenominator, 4);
}

TEST_F (SelkorEngineSettings, MissingOrUnreadableFilesLeaveTheDefaults)
{
    struct Case { const char* name; std::function<void()> prepare; };

    const Case cases[] {
        { "no file", [] {} },
        { "random bytes", []
          {
              // The fixed seed produces the same 4096 bytes on every run, so a failure can be
              // repeated.
              juce::Random random (99);
              juce::MemoryBlock bytes (4096);
              random.fillBitsRandomly (bytes.getData(), bytes.getSize());
              // The folder may not exist yet if no settings have been written so far, and the file
              // can't be placed without it.
              ASSERT_TRUE (SharedSettingsFile::location().getParentDirectory().createDirectory());
              ASSERT_TRUE (SharedSettingsFile::location().replaceWithData (bytes.getData(), bytes.getSize()));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts each round without a file, so "no file" needs no preparation and the random bytes
        // don't meet leftovers.
        SharedSettingsFile::remove();
        c.prepare();

        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Undefined);
        const auto& engine = processor->getEngine();

        EXPECT_EQ (engine.temperature(), 1.0f);
        EXPECT_EQ (engine.steps(), 16);
        EXPECT_EQ (engine.training(), 0);
        EXPECT_EQ (engine.chordGenre(), 2);
        EXPECT_EQ (engine.chordCouple(), 0);
        EXPECT_EQ (engine.patternTarget(), 2);
        EXPECT_TRUE (engine.globalMacros());
        EXPECT_TRUE (engine.globalSettings());
        const auto& routing = engine.routingDefaults();
        // Gathers the routing values whose default is 0. The ones with another default, such as an
        // accent of 100 or channels 1 and 2, are checked by name.
        const std::int32_t unsetRouting[] { routing.inputMode, routing.outputMode, routing.notesInputChannel,
                                            routing.distributeA, routing.distributeB, routing.seedA,
                                            routing.seedB, routing.trigSeed };

        EXPECT_EQ (routing.baseAccent, 100);
        EXPECT_EQ (routing.channelA, 1);
        EXPECT_EQ (routing.channelB, 2);
        EXPECT_EQ (routing.virtualMidi, 1);

        for (auto value : unsetRouting)
            EXPECT_EQ (value, 0);

        EXPECT_TRUE (engine.clockOutputPorts().isEmpty());
    }
}

TEST_F (SelkorEngineSettings, APluginWithOutputsSwitchesTheDemoSoundOnWhenNothingIsStored)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    // Makes sure the premise holds: without output channels the engine would leave the demo sound
    // off and the next check would fail for the wrong reason.
    ASSERT_GT (processor->getTotalNumOutputChannels(), 0);
    EXPECT_TRUE (processor->getEngine().demoSound().load());

    // Nothing saves explicitly here, so the choice has to be on disk once the processor is gone.
    // Reading the file earlier could miss it.
    processor.reset();
    EXPECT_EQ (storedDemoSound(), juce::var (true));
}

TEST_F (SelkorEngineSettings, AStoredDemoChoiceWins)
{
    // The same set-up without a stored value switches the sound on, as the case before shows, so a
    // result of off can only come from this entry.
    SharedSettingsFile::write ({ { "sound/demo", false } });

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    EXPECT_FALSE (processor->getEngine().demoSound().load());
}

TEST_F (SelkorEngineSettings, TheStandaloneSoundsOnlyWithoutAnActiveRig)
{
    struct Case { const char* activeRig; bool expected; };

    // An active rig named "Studio" keeps the standalone silent. The decision is stored in both
    // rounds, so an automatic off ends up in the file as false and not as a missing key.
    for (const auto& c : { Case { "", true }, Case { "Studio", false } })
    {
        SCOPED_TRACE (c.activeRig);
        SharedSettingsFile::write ({ { "rig/active", c.activeRig } });

        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_EQ (processor->getEngine().demoSound().load(), c.expected);

        processor.reset();
        EXPECT_EQ (storedDemoSound(), juce::var (c.expected));
    }
}

TEST_F (SelkorEngineSettings, HarnessRunsAndInstancesWithoutOutputsLeaveTheDemoSettingAlone)
{
    struct Case
    {
        const char* name;
        bool harness;
        juce::AudioProcessor::WrapperType wrapper;
        SelkorProcessor::BusesProperties buses;
    };

    // Each row has one reason to leave the demo sound alone: the harness switch or the lack of
    // outputs. In none of them may the engine write the key, because a stored value would then
    // count as a choice in later runs.
    const Case cases[] {
        { "standalone with --harness", true, juce::AudioProcessor::wrapperType_Standalone, stereoOutput() },
        { "plug-in without outputs", false, juce::AudioProcessor::wrapperType_VST3, {} },
        { "standalone without outputs", false, juce::AudioProcessor::wrapperType_Standalone, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // This is the entry with which the standalone in the previous case does switch its sound
        // on, so only the row's own condition can keep it off here. It also provides a file for
        // the check at the end of the round.
        SharedSettingsFile::write ({ { "rig/active", "" } });
        // Without this the harness switch of the first row would still be set in the third, which
        // is a standalone too.
        setOptions ({});

        if (c.harness)
            startWithHarness();

        auto processor = makeProcessor (c.wrapper, c.buses);
        EXPECT_FALSE (processor->getEngine().demoSound().load());
        // Looks at the live settings first. The check after the reset then covers anything written
        // while the processor is destroyed.
        EXPECT_FALSE (processor->getEngine().settings.getUserSettings()->containsKey ("sound/demo"));

        processor.reset();
        EXPECT_TRUE (storedDemoSound().isVoid());
    }

    // Without outputs even a stored choice is not read.
    setOptions ({});
    SharedSettingsFile::write ({ { "sound/demo", true } });
    auto silent = makeProcessor (juce::AudioProcessor::wrapperType_VST3, {});
    EXPECT_FALSE (silent->getEngine().demoSound().load());
}

TEST_F (SelkorEngineSettings, LaunchOptionsAreTheStandalonesOnly)
{
    startWithHarness();

    // Both are built while the switch is set, so the plug-in has to ignore it by its wrapper type.
    auto standalone = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto plugin = makeProcessor (juce::AudioProcessor::wrapperType_VST3);

    EXPECT_TRUE (standalone->getEngine().getLaunchOptions().harness);
    EXPECT_FALSE (plugin->getEngine().getLaunchOptions().harness);
}

TEST_F (SelkorEngineSettings, TwoEnginesThatChangeDifferentKeysBothKeepThemInEitherOrder)
{
    // Runs the two saves in both orders, since a lost key might show up only when a certain engine
    // saves last.
    for (const auto firstSaver : { 0, 1 })
    {
        SCOPED_TRACE (firstSaver);
        // Neither engine touches this key, so it shows that saving also keeps entries that were
        // only loaded.
        SharedSettingsFile::write ({ { "author/name", "Ada" } });

        // Both engines exist before either one saves, so the second saver loaded its values before
        // the first one's change reached the file. Writing out its own view alone would drop the
        // other's key.
        std::array<std::unique_ptr<SelkorProcessor>, 2> processors { makeProcessor (juce::AudioProcessor::wrapperType_VST3),
                                                                     makeProcessor (juce::AudioProcessor::wrapperType_Undefined) };
        processors[0]->getEngine().settings.getUserSettings()->setValue ("rig/active", "Studio");
        processors[1]->getEngine().settings.getUserSettings()->setValue ("generator/steps", 32);

        // The index 1 - firstSaver is the other engine: 0 gives 1 and 1 gives 0.
        ASSERT_TRUE (processors[(size_t) firstSaver]->getEngine().settings.saveIfNeeded());
        ASSERT_TRUE (processors[(size_t) (1 - firstSaver)]->getEngine().settings.saveIfNeeded());

        // An engine built after both saves reads the combined result from disk and not from either
        // writer's memory.
        auto third = makeProcessor (juce::AudioProcessor::wrapperType_Undefined);
        auto* file = third->getEngine().settings.getUserSettings();
        EXPECT_EQ (file->getValue ("rig/active"), "Studio");
        EXPECT_EQ (file->getValue ("author/name"), "Ada");
        EXPECT_EQ (third->getEngine().steps(), 32);
    }
}

TEST_F (SelkorEngineSettings, ThePreferenceSettersTakeEffectAtOnceAndReachTheNextInstance)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    // Fetched once and read again after each setter. A ValueTree is a handle to shared data, so it
    // shows later changes.
    auto state = processor->getState();
    const auto undoSteps = engine.undoManager.getNumActionsInCurrentTransaction();

    engine.setGlobalMacros (false);
    engine.setGlobalSettings (false);
    EXPECT_FALSE (engine.globalMacros());
    EXPECT_FALSE (engine.globalSettings());

    struct Case { int asked, stored; };
    // Valid channels run from -1 to 16. Anything else becomes 0 and is not moved to the nearest
    // limit, so 17 gives 0 and not 16. The last row leaves 7 behind, which the next instance has
    // to find.
    for (const auto& c : { Case { -1, -1 }, Case { 0, 0 }, Case { 16, 16 }, Case { 17, 0 }, Case { -2, 0 }, Case { 7, 7 } })
    {
        SCOPED_TRACE (c.asked);
        engine.setIncomingNoteChannel (c.asked);
        // The channel is held in four places, and a setter that missed one would leave them
        // disagreeing: the state tree, the cached value, the routing defaults and the settings.
        EXPECT_EQ ((int) state[selkor::ids::channelInputNotes], c.stored);
        EXPECT_EQ (loadCached (engine.cachedValues().notesInputChannel), c.stored);
        EXPECT_EQ (engine.routingDefaults().notesInputChannel, c.stored);
        // The fallback of -99 is not among the expected values, so a key that was never written
        // fails the check.
        EXPECT_EQ (engine.settings.getUserSettings()->getIntValue ("settings/input/notes/channel", -99), c.stored);
    }

    EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), undoSteps) << "no undo step";
    // The first processor is still alive, so its values must be saved by hand before another
    // instance can read them.
    ASSERT_TRUE (engine.settings.saveIfNeeded());

    auto next = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_FALSE (next->getEngine().globalMacros());
    EXPECT_FALSE (next->getEngine().globalSettings());
    EXPECT_EQ (next->getEngine().routingDefaults().notesInputChannel, 7);

    // Without a settings file the engine still switches.
    engine.settings.closeFiles();
    // Closing alone is not enough, because ApplicationProperties opens its files again on the next
    // request. With blank parameters it has no file to open.
    engine.settings.setStorageParameters ({});
    engine.setGlobalMacros (true);
    engine.setGlobalSettings (true);
    engine.setIncomingNoteChannel (3);
    EXPECT_TRUE (engine.globalMacros());
    EXPECT_TRUE (engine.globalSettings());
    EXPECT_EQ ((int) state[selkor::ids::channelInputNotes], 3);
}

namespace
{
    using SelkorEngineSettingsRobustness = SelkorEngineSettings;

    // Finds the copies of damaged files that lie next to the settings file. The wildcard accepts
    // any ending after "damaged-".
    juce::Array<juce::File> damagedSettingsFiles()
    {
        return SharedSettingsFile::location().getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                                  "Selkor.settings.xml.damaged-*");
    }
}

TEST_F (SelkorEngineSettingsRobustness, ADamagedSharedFileIsMovedAsideAndTheEngineStartsWithDefaults)
{
    // The first text has a processing instruction and loose text before its entry, the second
    // breaks off inside a value. Both mention a step count, yet the default of 16 is expected, so
    // no part of a damaged file may be used.
    for (const auto* text : { "<PROPERTIES><?p?>x<VALUE name=\"generator/steps\" val=\"32\"/></PROPERTIES>",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"generator/steps\" val=\"3" })
    {
        SCOPED_TRACE (text);

        // A copy from the round before would spoil the count of exactly one below.
        for (auto& file : damagedSettingsFiles())
            file.deleteFile();

        ASSERT_TRUE (SharedSettingsFile::location().getParentDirectory().createDirectory());
        // The arguments ask for no UTF-16, no byte order mark and no change of line endings, so
        // the moved file can be compared with the text as it stands.
        ASSERT_TRUE (SharedSettingsFile::location().replaceWithText (text, false, false, nullptr));

        // Has to exist before the processor, since the message is logged while the engine is being
        // built.
        const selkor::test::ScopedLogCapture log;
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);

        EXPECT_EQ (processor->getEngine().steps(), 16);
        EXPECT_EQ (processor->getEngine().temperature(), 1.0f);
        EXPECT_EQ (log.countLinesContaining ("moved aside"), 1) << log.getLines().joinIntoString ("\n");

        const auto aside = damagedSettingsFiles();
        ASSERT_EQ (aside.size(), 1);
        // The damaged file is moved with its content intact, so whatever it held can still be
        // recovered by hand.
        EXPECT_EQ (aside[0].loadFileAsString(), text);
    }
}
