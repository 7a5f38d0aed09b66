/*
 * Exercises the engine's smaller services on real processors: switching and rendering the demo
 * sound, naming the pattern, looking up lanes, listing the style origin properties and creating
 * the editor. Where a case needs a particular starting point, it sets internal flags through
 * SelkorEngineTestAccess, which avoids the side effects of the public setters. It then calls the
 * engine and compares what changed in the state tree, the settings, the host notifications or the
 * audio. There is no fixture here, so cases that depend on the stored demo choice prepare the
 * settings file themselves.
 */
#include "SelkorEngine.h"
#include "SelkorEditor.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/HostNotifications.h"
#include "Support/TestProcessors.h"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

TEST (DemoSound, SwitchingOffWritesTheSettingAndTellsTheHostEvenWhenAlreadyOff)
{
    SharedSettingsFile::write ({ { "sound/demo", true } });
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();
    HostNotifications listener;
    processor->addListener (&listener);

    // Sets up a mismatch: the sound is already off while the setting still says on. Storing the
    // flags directly sends no notification, so everything seen afterwards comes from the one call
    // below.
    SelkorEngineTestAccess::configuration (engine).demoSound.store (false);
    SelkorEngineTestAccess::crossThread (engine).notesCut.store (false);
    engine.settings.getUserSettings()->setValue ("sound/demo", true);

    engine.setDemoSoundEnabled (false);

    EXPECT_FALSE (engine.isDemoSoundEnabled());
    EXPECT_TRUE (engine.notesCut().load());
    // The fallback is true, so a missing key fails just like a value that was not updated.
    EXPECT_FALSE (engine.settings.getUserSettings()->getBoolValue ("sound/demo", true));
    EXPECT_EQ (engine.parameters.state.getChildWithName (ids::unifiedLocal)[ids::demoSound].toString(), "0");
    EXPECT_EQ (listener.nonParameterChanges, 1);

    // No audio block runs in this case to clear the cut, so it is reset by hand. Otherwise the
    // check after switching on would see the old one.
    SelkorEngineTestAccess::crossThread (engine).notesCut.store (false);
    engine.setDemoSoundEnabled (true);
    EXPECT_TRUE (engine.isDemoSoundEnabled());
    EXPECT_FALSE (engine.notesCut().load()) << "switching on cuts nothing";
    EXPECT_EQ (listener.nonParameterChanges, 2);

    // The listener is declared after the processor and is destroyed first, so it must be
    // unregistered while both exist.
    processor->removeListener (&listener);
}

TEST (DemoSound, AnInstanceWithoutOutputsIgnoresTheSwitch)
{
    SharedSettingsFile::remove();
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, SelkorProcessor::BusesProperties());
    auto& engine = processor->getEngine();
    HostNotifications listener;
    processor->addListener (&listener);
    // Removes anything construction may have stored, so that a key found later could only come
    // from the ignored call.
    engine.settings.getUserSettings()->removeValue ("sound/demo");

    engine.setDemoSoundEnabled (true);

    EXPECT_FALSE (engine.isDemoSoundEnabled());
    EXPECT_FALSE (engine.settings.getUserSettings()->containsKey ("sound/demo"));
    // The call must not even create the child tree, as that alone would change the saved state.
    EXPECT_FALSE (engine.parameters.state.getChildWithName (ids::unifiedLocal).isValid());
    EXPECT_EQ (listener.nonParameterChanges, 0);

    processor->removeListener (&listener);
}

TEST (DemoSound, WritingTheSameValueLeavesTheStateUntouched)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();
    // Creates the child tree and gives it a known value before the listener is attached, so this
    // first write is not counted.
    engine.writeDemoSoundToState (true);

    struct Counter final : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        int changes = 0;
    } counter;

    // A ValueTree keeps its listeners per handle, so this one has to stay alive and be the one
    // used for removal.
    auto local = engine.parameters.state.getChildWithName (ids::unifiedLocal);
    local.addListener (&counter);
    engine.writeDemoSoundToState (true);
    EXPECT_EQ (counter.changes, 0);
    engine.writeDemoSoundToState (false);
    EXPECT_EQ (counter.changes, 1);
    local.removeListener (&counter);
}

TEST (PatternName, FollowsThePatternTarget)
{
    struct Case { int target; const char* patternName; const char* antiName; const char* expected; };

    // Target 0 takes the name of the pattern and 1 that of the anti pattern. Target 2 stands for
    // both and yields a name only if they agree: "Same" and "Same" give "Same", while "One" and
    // "Other" give an empty name.
    for (const auto& c : { Case { 2, "Same", "Same", "Same" }, Case { 2, "One", "Other", "" },
                           Case { 1, "One", "Other", "Other" }, Case { 0, "One", "Other", "One" } })
    {
        SCOPED_TRACE (juce::String (c.target) + " " + c.patternName + "/" + c.antiName);
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        auto& engine = processor->getEngine();
        auto root = engine.parameters.state;
        getOrCreateMelodicPattern (root, false, nullptr).setProperty (ids::name, c.patternName, nullptr);
        getOrCreateMelodicPattern (root, true, nullptr).setProperty (ids::name, c.antiName, nullptr);
        // Set directly after construction, so the result doesn't depend on a target in the
        // settings file.
        SelkorEngineTestAccess::configuration (engine).patternTarget = c.target;

        EXPECT_EQ (engine.getPatternName(), c.expected);
    }
}

TEST (LaneIndex, ExactNamesOfTheLaneTableOnly)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();

    struct Case { const char* name; int lane; };

    // The automation lanes follow one another from 11, so automat32 is 11 + 31 = 42 and automat33
    // has no lane. Upper case is not matched either. A name that isn't found gives -1.
    for (const auto& c : { Case { "mute", 0 }, Case { "automat1", 11 }, Case { "automat32", 42 },
                           Case { "AUTOMAT1", -1 }, Case { "automat33", -1 }, Case { "", -1 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (engine.laneIndexOf (c.name), c.lane);
    }
}

TEST (StyleOrigin, TheTwelvePropertiesRhythmFirstInColumnOrder)
{
    juce::StringArray names;

    for (const auto& id : styleOriginPropertyIds())
        names.add (id.toString());

    // Comparing one joined string catches a missing, additional or moved name at once.
    EXPECT_EQ (names.joinIntoString (","),
               "rhythmStyleId,rhythmFlavour,rhythmWrittenByStyle,rhythmWrittenByEngine,"
               "melodicStyleId,melodicFlavour,melodicWrittenByStyle,melodicWrittenByEngine,"
               "chordStyleId,chordFlavour,chordWrittenByStyle,chordWrittenByEngine");
    EXPECT_EQ (&styleOriginPropertyIds(), &styleOriginPropertyIds()) << "built once";
}

TEST (EmitCheck, AnUnbondedInstanceEmitsEveryPart)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_TRUE (processor->getEngine().emitsAnyPart());
}

TEST (EditorCreation, TheQuietCounterIsBackAtRestAfterwards)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();

    std::unique_ptr<juce::AudioProcessorEditor> editor (engine.createEditor());

    ASSERT_NE (dynamic_cast<SelkorEditor*> (editor.get()), nullptr);
    // Whatever raises the counter while the editor is built has to lower it again. A remainder
    // would leave the engine in its quiet state.
    EXPECT_EQ (engine.quietDepth(), 0);
    // JUCE expects this call while the editor still exists. The unique_ptr deletes it at the end
    // of the scope, before the processor.
    processor->editorBeingDeleted (editor.get());
}

TEST (DemoSound, RenderingMapsTheChannelsAndReadsTheMeters)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();
    engine.prepareToPlay (48000.0, 512);

    // Channel 6 sits far left, so the left side is the louder one.
    juce::AudioBuffer<float> stereo (2, 512), mono (1, 512);
    stereo.clear();
    mono.clear();
    DemoSynth::pushMelodicNote (engine.demoSynth.eventQueue(), 0, 6, 0, 48, 120, false, false, 4000);
    engine.renderDemoSound (stereo);

    // Together the two checks describe a panned note: the left side has more than twice the level,
    // but the right side is not silent.
    EXPECT_GT (stereo.getMagnitude (0, 0, 512), 2.0f * stereo.getMagnitude (1, 0, 512));
    EXPECT_GT (stereo.getMagnitude (1, 0, 512), 0.0f);

    EXPECT_EQ (engine.getDemoMeter (0), engine.demoSynth.getMeter (0));
    EXPECT_GT (engine.getDemoMeter (0), 0.0f);

    // An index without a meter answers 0 instead of failing.
    for (auto index : { -1, 3, 100 })
        EXPECT_EQ (engine.getDemoMeter (index), 0.0f) << index;

    // No further note is pushed, so what the single channel receives still comes from the note
    // above.
    engine.renderDemoSound (mono);
    EXPECT_GT (mono.getMagnitude (0, 0, 512), 0.0f) << "one channel receives both sides";
}

TEST (DemoSound, ACutFromAnyThreadReachesTheSynthesizerAsOneReset)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, stereoOutput());
    auto& engine = processor->getEngine();
    engine.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);

    // Queues a long note and renders one block, since the synthesizer takes up queued notes only
    // while rendering. The returned gate tells whether the voice is really held, without which a
    // cut would prove nothing.
    const auto holdANote = [&]
    {
        DemoSynth::pushMelodicNote (engine.demoSynth.eventQueue(), 0, 1, 0, 48, 100, false, false, 48000);
        audio.clear();
        engine.renderDemoSound (audio);
        return engine.demoSynth.getVoice (0).gate;
    };

    // A saved state whose demo sound is off, restored while the sound is on.
    juce::MemoryBlock soundOff;
    SelkorEngineTestAccess::configuration (engine).demoSound.store (false);
    engine.getStateInformation (soundOff);

    const auto restoreSoundOff = [&]
    {
        // The sound is forced on first, so that restoring is a real change from on to off.
        SelkorEngineTestAccess::configuration (engine).demoSound.store (true);
        engine.setStateInformation (soundOff.getData(), (int) soundOff.getSize());
    };

    struct Case { const char* name; std::function<void()> cut; };

    // The threads are joined at once, so each request is complete before the next block runs and
    // the result doesn't depend on timing.
    for (const auto& c : { Case { "a reset request from another thread",
                                  [&] { std::thread ([&] { engine.demoSynth.requestReset(); }).join(); } },
                           Case { "a release of all notes requested from another thread",
                                  [&] { std::thread ([&] { engine.requestReleaseAllNotes (-1); }).join(); } },
                           Case { "the demo sound switched off", [&] { engine.setDemoSoundEnabled (false); } },
                           Case { "a restored state whose demo sound is off", restoreSoundOff } })
    {
        // Two of the cuts leave the sound off, so every round has to switch it on again.
        SelkorEngineTestAccess::configuration (engine).demoSound.store (true);
        ASSERT_TRUE (holdANote()) << c.name;
        c.cut();

        // Some cuts reach the synthesizer through the block that releases the notes.
        audio.clear();
        juce::MidiBuffer midi;
        engine.processBlock (audio, midi);

        EXPECT_FALSE (engine.demoSynth.getVoice (0).gate) << c.name;
        // Both flags must be used up after one block. If one stayed set, the next block would cut
        // notes that started later.
        EXPECT_FALSE (engine.notesCut().load()) << c.name;
        EXPECT_FALSE (engine.demoSynth.resetRequested.load()) << c.name;
    }
}
