#include "SelkorProcessor.h"
#include "Support/ScopedWrapperType.h"

#include <gtest/gtest.h>

using selkor::test::ScopedWrapperType;

namespace
{
    std::unique_ptr<SelkorProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper)
    {
        ScopedWrapperType scope (wrapper);
        return std::make_unique<SelkorProcessor>();
    }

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
    ASSERT_EQ (processor->getBusCount (false), 1);

    auto* output = processor->getBus (false, 0);
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_TRUE (output->isEnabled());
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor->isMidiEffect());
}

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
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> audio (2, 512);
    audio.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 77);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 300);

    processor->processBlock (audio, midi);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (processor->getEngine().acceptedNoteOns.load(), 1);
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

    EXPECT_EQ (saved, savedAgain);
    EXPECT_EQ (second->getState()[selkor::ids::presetName].toString(), "kept");
    EXPECT_TRUE (second->getState().getChildWithName ("pattern").isValid());
}

TEST (SelkorProcessor, RefusesStateBlocksThatDoNotParseAndKeepsItsTree)
{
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

    juce::Random random (1234);
    juce::MemoryBlock randomBytes (16);
    random.fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    struct Case { const char* name; juce::MemoryBlock block; };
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
        auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        processor->getState().setProperty ("marker", "original", nullptr);

        processor->setStateInformation (c.block.getData(), (int) c.block.getSize());

        EXPECT_EQ (processor->getState().getType().toString(), "Selkor");
        EXPECT_EQ (processor->getState()["marker"].toString(), "original");
    }
}
