/*
 * Exercises the processor from the side a host sees: buses, programs, MIDI, saved state and track
 * properties. The wrapper type decides which buses an instance gets, so processors are built
 * through helpers that take it as an argument. Calls then go through the AudioProcessor interface,
 * and the outcome is read back from the processor, its state tree or the engine it exposes. The
 * state tests pass blocks of bytes between instances, or feed in broken ones and check that the
 * old tree survives.
 */
#include "SelkorProcessor.h"
#include "Support/ScopedWrapperType.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using selkor::test::ScopedWrapperType;

namespace
{
    // A JUCE processor picks up its wrapper type while it is being constructed, so the scope has
    // to be alive at that moment. The return expression is evaluated before scope is destroyed,
    // which gives the right order.
    std::unique_ptr<SelkorProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper)
    {
        ScopedWrapperType scope (wrapper);
        return std::make_unique<SelkorProcessor>();
    }

    // The layout has no input bus, and its single output bus is the main one by being first.
    juce::AudioProcessor::BusesLayout layoutWithMainOutput (const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (output);
        return layout;
    }
}

TEST (SelkorProcessor, StandaloneHasOneStereoOutputNamedOutput)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);

    EXPECT_EQ (processor->getBusCount (true), 0);
    // Asserted, because getBus returns null for a missing bus and the result is dereferenced
    // below.
    ASSERT_EQ (processor->getBusCount (false), 1);

    auto* output = processor->getBus (false, 0);
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_TRUE (output->isEnabled());
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor->isMidiEffect());
}

// The test program counts as an unknown host, so neither the VST3 wrapper nor the undefined one
// gets a bus, and the instance has to present itself as a MIDI effect.
TEST (SelkorProcessor, PluginInAnUnknownHostIsAPureMidiEffect)
{
    for (auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Undefined })
    {
        SCOPED_TRACE (wrapper);
        auto processor = makeProcessor (wrapper);

        EXPECT_EQ (processor->getBusCount (true), 0);
        EXPECT_EQ (processor->getBusCount (false), 0);
        EXPECT_TRUE (processor->acceptsMidi());
        EXPECT_TRUE (processor->producesMidi());
        EXPECT_TRUE (processor->isMidiEffect());
    }
}

TEST (SelkorProcessor, StandaloneAcceptsOnlyMonoOrStereoMainOutput)
{
    auto standalone = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto plugin = makeProcessor (juce::AudioProcessor::wrapperType_VST3);

    // The limit lies between two channels and three: LCR has three and quadraphonic four. The flag
    // covers the standalone instance, while the plug-in instance is expected to accept each of the
    // four layouts.
    struct Case { juce::AudioChannelSet output; bool standaloneAccepts; };

    for (const auto& c : { Case { juce::AudioChannelSet::mono(), true },
                           Case { juce::AudioChannelSet::stereo(), true },
                           Case { juce::AudioChannelSet::createLCR(), false },
                           Case { juce::AudioChannelSet::quadraphonic(), false } })
    {
        SCOPED_TRACE (c.output.getDescription());
        EXPECT_EQ (standalone->isBusesLayoutSupported (layoutWithMainOutput (c.output)), c.standaloneAccepts);
        EXPECT_TRUE (plugin->isBusesLayoutSupported (layoutWithMainOutput (c.output)));
    }
}

TEST (SelkorProcessor, ReportsOneProgramNamedSelkor)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);

    // Both calls must have no effect. They come before the checks so that a stored index or name
    // would show up there. Index 7 lies past the single program but still gets its name.
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Other");

    EXPECT_EQ (processor->getName(), "Selkor");
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Selkor");
    EXPECT_EQ (processor->getProgramName (7), "Selkor");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
}

TEST (SelkorProcessor, TakesTheIncomingMidiWithoutPassingItOn)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    // Has to come before processBlock, and announces the same 512 samples that the buffer holds.
    // The event positions 77 and 300 lie inside that block.
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> audio (2, 512);
    audio.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 77);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 300);

    processor->processBlock (audio, midi);

    // An empty buffer alone could mean that the events were dropped, so the engine's counter shows
    // that the note-on arrived. The note-off is not counted.
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (processor->getEngine().acceptedNoteOns().load(), 1);
}

TEST (SelkorProcessor, StateRoundTripsThroughASecondInstance)
{
    auto first = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    first->getState().setProperty (selkor::ids::presetName, "kept", nullptr);
    first->getState().appendChild (juce::ValueTree ("pattern").setProperty ("steps", 16, nullptr), nullptr);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    auto second = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);

    // Equal bytes would also result if the first save had lost the values, so the property and the
    // child are looked up in the second tree as well.
    EXPECT_EQ (saved, savedAgain);
    EXPECT_EQ (second->getState()[selkor::ids::presetName].toString(), "kept");
    EXPECT_TRUE (second->getState().getChildWithName ("pattern").isValid());
}

TEST (SelkorProcessor, RefusesStateBlocksThatDoNotParseAndKeepsItsTree)
{
    // Builds a block in the layout JUCE uses for XML state: a four-byte tag, an integer length,
    // the UTF-8 text and a zero byte. lengthAdjust changes the length field but not the text. The
    // negative case has 27 characters, so its field is 27 + 1 - 1000 = -972; header only gives 0 +
    // 1 - 1 = 0.
    auto wellFormed = [] (const juce::String& xml, int lengthAdjust)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) xml.getNumBytesAsUTF8() + 1 + lengthAdjust);
        out << xml;
        out.writeByte (0);
        return block;
    };

    // A fixed seed gives the same 16 bytes on every run, so a failure can be repeated.
    juce::Random random (1234);
    juce::MemoryBlock randomBytes (16);
    random.fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    struct Case { const char* name; juce::MemoryBlock block; };
    // The blocks with readable XML carry the marker value replaced, so accepting one would be
    // visible in the tree. The negative length case has the right root, which leaves the length
    // field as the reason to refuse it.
    const Case cases[] = {
        { "16 random bytes", randomBytes },
        { "empty block", juce::MemoryBlock() },
        { "negative length field", wellFormed ("<Selkor marker=\"replaced\"/>", -1000) },
        { "header only", wellFormed ("", -1) },
        { "another root", wellFormed ("<Other marker=\"replaced\"/>", 0) },
        { "not XML", wellFormed ("Selkor marker=replaced", 0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh instance for each case keeps a tree changed by one block from affecting the
        // next.
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        processor->getState().setProperty ("marker", "original", nullptr);

        processor->setStateInformation (c.block.getData(), (int) c.block.getSize());

        EXPECT_EQ (processor->getState().getType().toString(), "Selkor");
        EXPECT_EQ (processor->getState()["marker"].toString(), "original");
    }
}

TEST (SelkorProcessor, BusesFollowTheWrapperAndTheHostKind)
{
    using Kind = SelkorProcessor::HostKind;
    using W = juce::AudioProcessor::WrapperType;

    // The host kind is given as plain flags, because the test process is none of these hosts. The
    // empty kind stands for a host that is not recognised.
    struct Case { const char* name; W wrapper; Kind host; bool audioBuses; };

    // The Live row uses the undefined wrapper, which shows that the host flag brings the audio
    // buses and not a particular plug-in format.
    const Case cases[] = {
        { "plug-in in Bitwig Studio", juce::AudioProcessor::wrapperType_VST3, { false, true, false }, true },
        { "plug-in in Ableton Live", juce::AudioProcessor::wrapperType_Undefined, { true, false, false }, true },
        { "plug-in in FL Studio", juce::AudioProcessor::wrapperType_VST3, { false, false, true }, true },
        { "plug-in in another host", juce::AudioProcessor::wrapperType_VST3, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto processor = selkor::test::makeProcessor (c.wrapper, SelkorProcessor::busesFor (c.wrapper, c.host));

        if (! c.audioBuses)
        {
            EXPECT_EQ (processor->getBusCount (true) + processor->getBusCount (false), 0);
            continue;
        }

        for (auto isInput : { true, false })
        {
            ASSERT_EQ (processor->getBusCount (isInput), 1);
            const auto* bus = processor->getBus (isInput, 0);
            EXPECT_EQ (bus->getName(), isInput ? "Input" : "Output");
            EXPECT_TRUE (bus->isEnabled());
            EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        }
    }

    // The standalone program has its one output whatever the host kind says.
    const auto standalone = SelkorProcessor::busesFor (juce::AudioProcessor::wrapperType_Standalone, Kind { true, true, true });
    EXPECT_EQ (standalone.inputLayouts.size(), 0);
    EXPECT_EQ (standalone.outputLayouts.size(), 1);
}

TEST (SelkorProcessor, TheTailStaysZeroWithTheDemoSoundOn)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    processor->getEngine().setDemoSoundEnabled (true);

    // Read back so that the zero tail is known to hold with the sound on, and not because
    // switching it on failed.
    EXPECT_TRUE (processor->getEngine().isDemoSoundEnabled());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
}

TEST (SelkorProcessor, TrackPropertiesReachTheEngineAndAnAbsentValueClearsThem)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();

    juce::AudioProcessor::TrackProperties named;
    named.name = "Bass";
    // Transparent black counts as no colour, so present stays false although the optional is
    // filled.
    named.colour = juce::Colours::transparentBlack;
    processor->updateTrackProperties (named);

    EXPECT_EQ (processor->getTrackName(), std::optional<juce::String> ("Bass"));
    EXPECT_FALSE (processor->getTrackColour().has_value());
    EXPECT_EQ (engine.getTrackName(), "Bass");
    EXPECT_FALSE (engine.hostTrackColour().present.load());

    // The name is left unset here. An update replaces the earlier properties as a whole, so Bass
    // has to go; the processor then reports an empty optional and the engine an empty string.
    juce::AudioProcessor::TrackProperties coloured;
    coloured.colour = juce::Colour (0xff123456);
    processor->updateTrackProperties (coloured);

    EXPECT_FALSE (processor->getTrackName().has_value());
    EXPECT_EQ (engine.getTrackName(), "");
    EXPECT_TRUE (engine.hostTrackColour().present.load());
    EXPECT_EQ (engine.hostTrackColour().argb.load(), 0xff123456u);

    processor->updateTrackProperties ({});
    EXPECT_FALSE (engine.hostTrackColour().present.load());
    EXPECT_FALSE (processor->getTrackColour().has_value());
}

TEST (SelkorProcessor, StateBytesAreTheEnginesAsTheyAre)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    processor->getState().setProperty (selkor::ids::presetName, "bytes", nullptr);

    juce::MemoryBlock fromProcessor, fromEngine;
    processor->getStateInformation (fromProcessor);
    processor->getEngine().getStateInformation (fromEngine);

    // Two empty blocks would compare equal, so the size is checked first.
    EXPECT_GT (fromProcessor.getSize(), 0u);
    EXPECT_EQ (fromProcessor, fromEngine);
}
