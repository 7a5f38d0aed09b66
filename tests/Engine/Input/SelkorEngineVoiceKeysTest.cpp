/*
 * Checks how the last struck voice is remembered and coloured. A key is packed with its level and
 * a wrapping 24-bit stamp into one number, the tag. Rules for comparing stamps, tags and unpacked
 * records decide which key wins, and the engine's own last key is held to the same preference as
 * the tags. The colour test builds a small rhythm tree and looks up hues by voice and step.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

TEST (VoiceKeyTags, FieldsPackAndReadBack)
{
    // 300 doesn't fit the level's field and is held at 255; cut to its low eight bits it would
    // read as 44.
    const auto tag = SelkorEngine::makeVoiceKeyTag (0x123456, 300, 4, 60);
    EXPECT_EQ (SelkorEngine::voiceOfKeyTag (tag), 4);
    EXPECT_EQ (SelkorEngine::noteOfKeyTag (tag), 60);
    EXPECT_EQ (SelkorEngine::levelOfKeyTag (tag), 255);
    EXPECT_EQ (SelkorEngine::stampOfKeyTag (tag), 0x123456u);
    EXPECT_EQ (tag & 0xFFFF, 0u);

    // Voices run from 0 to 20. One outside that range empties the whole tag, not just its own
    // field.
    EXPECT_EQ (SelkorEngine::makeVoiceKeyTag (1, 10, 21, 60), 0u);

    // 200 isn't a MIDI note, so the note field in bits 16 to 23 is left at 0, which reads back as
    // -1.
    const auto noNote = SelkorEngine::makeVoiceKeyTag (1, 10, 2, 200);
    EXPECT_EQ ((noNote >> 16) & 0xFF, 0u);
    EXPECT_EQ (SelkorEngine::noteOfKeyTag (noNote), -1);
    // The stamp keeps its low 24 bits, so 0x1000005 becomes 5.
    EXPECT_EQ (SelkorEngine::stampOfKeyTag (SelkorEngine::makeVoiceKeyTag (0x1000005, 0, 0, 0)), 5u);
}

TEST (VoiceKeyTags, StampsWrapAtTwentyFourBits)
{
    struct Case { std::uint32_t a, b; bool newer; };

    // a is newer when (a - b) modulo 2^24 lies between 1 and 0x7FFFFF: 0 - 0xFFFFFF gives 1, so
    // the count may wrap. From 0x800000, half the circle, the answer is false, so the comparison
    // holds only for stamps closer than that.
    for (auto c : { Case { 5, 4, true }, Case { 4, 5, false }, Case { 4, 4, false }, Case { 0, 0xFFFFFF, true },
                    Case { 0x7FFFFF, 0, true }, Case { 0x800000, 0, false } })
    {
        SCOPED_TRACE (testing::Message() << c.a << " " << c.b);
        EXPECT_EQ (SelkorEngine::isNewerStamp (c.a, c.b), c.newer);
    }
}

TEST (VoiceKeyTags, PreferenceKeepsTheQuieterTagOfOneStamp)
{
    const auto quiet = SelkorEngine::makeVoiceKeyTag (7, 10, 1, 60);
    const auto loud = SelkorEngine::makeVoiceKeyTag (7, 90, 2, 62);
    // Louder than quiet, yet it wins below: the stamp is compared first, and the level only
    // between equal stamps.
    const auto later = SelkorEngine::makeVoiceKeyTag (8, 90, 2, 62);

    EXPECT_EQ (SelkorEngine::preferKeyTag (quiet, 0), quiet);
    EXPECT_EQ (SelkorEngine::preferKeyTag (0, loud), loud);
    EXPECT_EQ (SelkorEngine::preferKeyTag (quiet, loud), quiet);
    EXPECT_EQ (SelkorEngine::preferKeyTag (loud, quiet), quiet);
    EXPECT_EQ (SelkorEngine::preferKeyTag (quiet, later), later);
}

TEST (VoiceKeyTags, RecordsWithAVoiceComeFirstThenQuieterThenNewer)
{
    using Record = SelkorEngine::VoiceKeyRecord;
    Record none;
    // The fields are voice, level, stamp, colour and its valid flag. loud and newer share level
    // 90, so only the stamp can order them. Level goes before stamp here, the other way round than
    // for tags.
    Record quiet { 1, 10, 7, {}, true };
    Record loud { 2, 90, 7, {}, true };
    Record newer { 3, 90, 9, {}, true };

    EXPECT_TRUE (SelkorEngine::keyRecordBefore (quiet, none));
    EXPECT_FALSE (SelkorEngine::keyRecordBefore (none, quiet));
    EXPECT_TRUE (SelkorEngine::keyRecordBefore (quiet, loud));
    EXPECT_FALSE (SelkorEngine::keyRecordBefore (loud, quiet));
    EXPECT_TRUE (SelkorEngine::keyRecordBefore (newer, loud));
    EXPECT_FALSE (SelkorEngine::keyRecordBefore (loud, newer));
}

TEST (VoiceKeyTags, TheEngineKeepsThePreferredLastKey)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();

    EXPECT_EQ (engine.describeLastVoiceKey().voice, -1);

    // recordVoiceKey takes a voice, a note and a stamp but no level. It goes by the last level
    // stored for the voice, so the levels must be there first.
    SelkorEngineTestAccess::audioThread (engine).voiceLastLevels[5].store (40);
    SelkorEngineTestAccess::audioThread (engine).voiceLastLevels[6].store (20);
    engine.recordVoiceKey (5, 36, 11);
    engine.recordVoiceKey (6, 38, 11);   // same stamp, quieter: kept
    engine.recordVoiceKey (5, 36, 11);   // louder than the kept one: dropped

    const auto last = engine.describeLastVoiceKey();
    EXPECT_EQ (last.voice, 6);
    EXPECT_EQ (last.level, 20);
    EXPECT_EQ (last.stamp, 11u);
    EXPECT_TRUE (last.colourValid);

    // 21 is one past the last voice.
    EXPECT_EQ (engine.voiceLastLevel (21), -1);
    EXPECT_FALSE (engine.rhythmVoiceColour (21, 0).colourValid);
}

TEST (VoiceKeyTags, AHitsColourTakesTheStepsHueElseTheVoicesAtFullSaturationAndHalfBrightness)
{
    namespace ids = selkor::ids;
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    auto state = engine.parameters.state;
    // getChildWithName returns the first match, so a rhythm node left here would be found before
    // the one added below.
    state.removeChild (state.getChildWithName (ids::rhythm), nullptr);

    juce::ValueTree pattern (ids::pattern);
    // Hues are degrees and wrap: 400 - 360 = 40.
    pattern.appendChild (juce::ValueTree (ids::step, { { ids::hue, 400 } }), nullptr);
    pattern.appendChild (juce::ValueTree (ids::step), nullptr);
    juce::ValueTree voice (ids::voice, { { ids::index, 3 }, { ids::hue, 200 } });
    voice.appendChild (pattern, nullptr);
    juce::ValueTree rhythm (ids::rhythm, { { ids::steps, 2 } });
    rhythm.appendChild (voice, nullptr);
    state.appendChild (rhythm, nullptr);

    struct Case { int voice, step; float hue; bool valid; };

    // Step 1 has no hue, and -1 and 128 lie outside the pattern, so these three fall back to the
    // voice's 200. Voices 21 and -1 give no valid colour.
    for (const auto c : { Case { 3, 0, 40.0f, true }, Case { 3, 1, 200.0f, true }, Case { 3, -1, 200.0f, true },
                          Case { 3, 128, 200.0f, true }, Case { 21, 0, 0.0f, false }, Case { -1, 0, 0.0f, false } })
    {
        SCOPED_TRACE (testing::Message() << c.voice << " " << c.step);
        const auto record = engine.rhythmVoiceColour (c.voice, c.step);
        EXPECT_EQ (record.colourValid, c.valid);

        if (c.valid)
            EXPECT_EQ (record.colour, juce::Colour::fromHSV (c.hue / 360.0f, 1.0f, 0.5f, 1.0f));
    }

    // A flash value carries the voice + 1 and the step + 1.
    const auto flash = ((std::uint64_t) 7 << 40) | ((std::uint64_t) 3 << 32) | ((std::uint64_t) 4 << 24) | ((std::uint64_t) 1 << 16);
    // The 4 at bit 24 is voice 3 and the 1 at bit 16 is step 0, whose hue of 400 gives 40.
    EXPECT_EQ (engine.rhythmFlashColour (flash).colour, juce::Colour::fromHSV (40.0f / 360.0f, 1.0f, 0.5f, 1.0f));
}
