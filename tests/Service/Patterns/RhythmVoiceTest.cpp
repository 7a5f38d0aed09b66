/*
 * Runs the functions that read and write one voice of a rhythm tree on small patterns built in
 * memory. Setter tests read the raw property back and getter tests write it raw first, so an error
 * on one side cannot cancel out one on the other. The helpers supply the pattern, a handle to its
 * voice and a lookup from origin kind to hue. Each test builds its own tree, so the tests can run
 * in any order. The later ones take a voice through freezing, colouring, thawing and clearing,
 * where colouring has an effect only after freezing.
 */
#include "Service/Patterns/RhythmVoice.h"

#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace ids = selkor::ids;

namespace
{
    // Differs from the voice's child position, which is 0 in makePattern(), so a lookup by
    // position instead of by the index property would miss it.
    constexpr int voiceNumber = 2;

    /** A rhythm node holding voice 2 with four plain steps. */
    juce::ValueTree makePattern()
    {
        juce::ValueTree pattern (ids::rhythm);
        juce::ValueTree voice (ids::voice, { { ids::index, voiceNumber } });
        resizeVoiceSteps (voice, 4, nullptr);
        pattern.appendChild (voice, nullptr);
        return pattern;
    }

    // A ValueTree is a handle to a shared node, so writing through the returned temporary changes
    // the pattern itself.
    juce::ValueTree voiceOf (const juce::ValueTree& pattern)
    {
        return getVoice (pattern, voiceNumber);
    }

    /** The engine's colours in miniature: a table from origin kind to hue. */
    OriginHueFunction originHueTable (std::map<int, int> hues)
    {
        // The map is captured by value because the returned function outlives the parameter. A
        // kind without an entry gives -1, meaning no hue.
        return [hues] (int kind)
        {
            const auto found = hues.find (kind);
            return found != hues.end() ? found->second : -1;
        };
    }

    // Writes the raw properties without going through any voice setter. A negative hue writes
    // nothing and leaves a hue that is already there, whereas 0 is a real hue and is stored.
    void writeStep (juce::ValueTree& pattern, int n, bool trig, const char* origin, int hue = -1)
    {
        auto step = getVoiceStep (voiceOf (pattern), n);
        step.setProperty (ids::trig, trig ? 1 : 0, nullptr);
        step.setProperty (ids::origin, origin, nullptr);

        if (hue >= 0)
            step.setProperty (ids::hue, hue, nullptr);
    }

    using Setter = void (*) (juce::ValueTree&, int, int, juce::UndoManager*);
    using Getter = int (*) (const juce::ValueTree&, int);

    // Ties a property to its accessors so that one table can drive many of them. The id is held by
    // reference, so it must outlive the entry.
    struct IntProperty
    {
        const char* name;
        const juce::Identifier& id;
        Setter set;
        Getter get;
    };

    const IntProperty swing { "voiceSwing", ids::voiceSwing, setVoiceSwing, getVoiceSwing };
    const IntProperty nudge { "voiceNudge", ids::voiceNudge, setVoiceNudge, getVoiceNudge };
    const IntProperty channel { "voiceChannel", ids::voiceChannel, setVoiceChannel, getVoiceChannel };
    const IntProperty hue { "hue", ids::hue, setVoiceHue, getVoiceHue };
    const IntProperty steps { "voiceSteps", ids::voiceSteps, setVoiceSteps, getVoiceSteps };
    const IntProperty note { "note", ids::note, setVoiceNote, getVoiceNote };
    // Has no setter here, so it may appear only in the getter table; the setter test would call a
    // null pointer.
    const IntProperty frozen { "frozen", ids::frozen, nullptr, isVoiceFrozen };
}

// Zero removes swing, nudge and channel, while other swings are pulled into 25..75 and nudges into
// -16..16. A channel above 16 is removed rather than clamped. Hue wraps, so 725 becomes 725 - 720
// = 5, and a negative step count is stored as 0. Notes are stored as given.
TEST (RhythmVoice, EachSetterStoresOrRemovesByItsOwnRule)
{
    // An empty stored value means the property must be gone afterwards, which is different from
    // being stored as 0.
    struct Case { const IntProperty& property; int written; std::optional<int> stored; };

    const Case cases[] {
        { swing, 0, std::nullopt }, { swing, 10, 25 }, { swing, 90, 75 }, { swing, 60, 60 },
        { nudge, 40, 16 }, { nudge, -40, -16 }, { nudge, 0, std::nullopt },
        { channel, 17, std::nullopt }, { channel, 0, std::nullopt }, { channel, 16, 16 },
        { hue, -1, std::nullopt }, { hue, 725, 5 },
        { steps, -3, 0 }, { steps, 12, 12 },
        { note, 300, 300 }, { note, -5, -5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.property.name) + " " + juce::String (c.written));
        auto pattern = makePattern();
        // The property exists before the setter runs, so a setter that merely skipped the write
        // would fail the cases that expect a removal.
        voiceOf (pattern).setProperty (c.property.id, 5, nullptr);

        c.property.set (pattern, voiceNumber, c.written, nullptr);

        EXPECT_EQ (voiceOf (pattern).hasProperty (c.property.id), c.stored.has_value());

        if (c.stored)
        {
            EXPECT_EQ ((int) voiceOf (pattern)[c.property.id], *c.stored);
        }
    }
}

// Values are planted directly in the tree, so the getters must cope with what the setters would
// not have stored. A channel of 17 reads as 0, not 16, and a hue of -30 wraps to 330. An absent
// hue or note reads as -1, an absent swing as 0.
TEST (RhythmVoice, EachGetterClampsWhatIsStored)
{
    struct Case { const IntProperty& property; std::optional<int> stored; int read; };

    const Case cases[] {
        { swing, 10, 25 }, { swing, 90, 75 }, { swing, -3, 0 }, { swing, std::nullopt, 0 },
        { nudge, -99, -16 }, { nudge, 99, 16 },
        { channel, 17, 0 }, { channel, -1, 0 }, { channel, 9, 9 },
        { hue, std::nullopt, -1 }, { hue, -30, 330 },
        { steps, -8, 0 },
        { note, 300, 300 }, { note, std::nullopt, -1 },
        { frozen, 7, 3 }, { frozen, -2, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.property.name) + " " + (c.stored ? juce::String (*c.stored) : "absent"));
        auto pattern = makePattern();

        if (c.stored)
            voiceOf (pattern).setProperty (c.property.id, *c.stored, nullptr);

        EXPECT_EQ (c.property.get (pattern, voiceNumber), c.read);
        // Voice 9 does not exist in the pattern. A missing voice must read the same as a rhythm
        // node with no voices at all.
        EXPECT_EQ (c.property.get (pattern, 9), c.property.get (juce::ValueTree (ids::rhythm), voiceNumber));
    }
}

TEST (RhythmVoice, VelocitiesFallBackAndStayWithin1To127)
{
    auto pattern = makePattern();
    EXPECT_EQ (getVoiceVelocityLow (pattern, voiceNumber, 100), 100);
    // The fallback is handed back as it is, without clamping: 300 stays 300. Only stored
    // velocities are held to 1..127.
    EXPECT_EQ (getVoiceVelocityHigh (pattern, 9, 300), 300);

    voiceOf (pattern).setProperty (ids::velLow, 0, nullptr);
    voiceOf (pattern).setProperty (ids::velHigh, 500, nullptr);
    EXPECT_EQ (getVoiceVelocityLow (pattern, voiceNumber, 100), 1);
    EXPECT_EQ (getVoiceVelocityHigh (pattern, voiceNumber, 100), 127);

    // The setters clamp too, so the raw values read back below are already in range: -4 becomes 1
    // and 128 becomes 127.
    setVoiceVelocityLow (pattern, voiceNumber, -4, nullptr);
    setVoiceVelocityHigh (pattern, voiceNumber, 128, nullptr);
    EXPECT_EQ ((int) voiceOf (pattern)[ids::velLow], 1);
    EXPECT_EQ ((int) voiceOf (pattern)[ids::velHigh], 127);
}

TEST (RhythmVoice, TextsFlagsAndSeed)
{
    auto pattern = makePattern();

    // An empty instrument is kept as a property, whereas an empty label further down removes its
    // property.
    setVoiceInstrument (pattern, voiceNumber, "", nullptr);
    EXPECT_TRUE (voiceOf (pattern).hasProperty (ids::instrument));
    setVoiceInstrument (pattern, voiceNumber, "BD", nullptr);
    EXPECT_EQ (getVoiceInstrument (pattern, voiceNumber), "BD");

    setVoiceLabel (pattern, voiceNumber, "Kick", nullptr);
    EXPECT_EQ (getVoiceLabel (pattern, voiceNumber), "Kick");
    setVoiceLabel (pattern, voiceNumber, "", nullptr);
    EXPECT_FALSE (voiceOf (pattern).hasProperty (ids::label));

    setVoiceMuted (pattern, voiceNumber, false, nullptr);
    // Compared as a var because an absent property gives a void var, which does not equal 0. A
    // cast to int would accept both.
    EXPECT_EQ (voiceOf (pattern)[ids::muted], juce::var (0));
    setVoiceHidden (pattern, voiceNumber, true, nullptr);
    setVoiceDeviceOwned (pattern, voiceNumber, true, nullptr);
    EXPECT_TRUE (isVoiceHidden (pattern, voiceNumber));
    EXPECT_TRUE (isVoiceDeviceOwned (pattern, voiceNumber));
    EXPECT_FALSE (isVoiceMuted (pattern, voiceNumber));

    setVoiceNoteSet (pattern, voiceNumber, true, nullptr);
    EXPECT_TRUE (getVoiceNoteSet (pattern, voiceNumber));
    // Switching this flag off removes the property, unlike muted, which stores 0.
    setVoiceNoteSet (pattern, voiceNumber, false, nullptr);
    EXPECT_FALSE (voiceOf (pattern).hasProperty (ids::noteSet));

    // Needs more than 32 bits, so a detour through int anywhere between setter and getter would
    // change it.
    const juce::int64 seed = 0x123456789abcLL;
    setVoiceGenSeed (pattern, voiceNumber, seed, nullptr);
    EXPECT_EQ (getVoiceGenSeed (pattern, voiceNumber), seed);
    EXPECT_EQ (getVoiceGenSeed (pattern, 9), 0);
}

TEST (RhythmVoice, ChannelResolvesToTheVoiceThenThePattern)
{
    auto pattern = makePattern();
    // A pattern channel of 0 counts as set, so it wins over the fallback of 10 in the checks that
    // follow.
    pattern.setProperty (ids::rhythmChannel, 0, nullptr);

    for (auto written : { 17, 0 })
    {
        SCOPED_TRACE (written);
        // Stores a valid channel first, so that the next call has something to remove.
        setVoiceChannel (pattern, voiceNumber, 5, nullptr);
        setVoiceChannel (pattern, voiceNumber, written, nullptr);
        EXPECT_FALSE (voiceOf (pattern).hasProperty (ids::voiceChannel));
        EXPECT_EQ (resolveVoiceChannel (pattern, voiceNumber, 10), 0);
    }

    setVoiceChannel (pattern, voiceNumber, 4, nullptr);
    EXPECT_EQ (resolveVoiceChannel (pattern, voiceNumber, 10), 4);
    EXPECT_EQ (resolveVoiceChannel (pattern, 9, 10), 0);

    // Only when neither the voice nor the pattern holds a channel is the fallback used. It is not
    // clamped, as the 33 below shows.
    pattern.removeProperty (ids::rhythmChannel, nullptr);
    EXPECT_EQ (resolveVoiceChannel (pattern, 9, 10), 10);
    EXPECT_EQ (resolveVoiceChannel (juce::ValueTree(), 0, 33), 33);

    // The pattern's own channel is clamped at both ends: 40 reads as 16, and writing -2 stores 0
    // instead of removing the property.
    pattern.setProperty (ids::rhythmChannel, 40, nullptr);
    EXPECT_EQ (getRhythmChannel (pattern, 1), 16);
    setRhythmChannel (pattern, -2, nullptr);
    EXPECT_EQ ((int) pattern[ids::rhythmChannel], 0);
}

TEST (RhythmVoice, ColoursComeFromTheVoiceOrItsInstrumentFamily)
{
    struct Case { const char* instrument; int hue; };

    // Instrument names are matched without regard to case or surrounding spaces, so " oh " finds
    // 158. An unknown or empty name gets 125.
    for (auto c : { Case { " oh ", 158 }, Case { "XX", 125 }, Case { "", 125 }, Case { "bd", 78 }, Case { "EK", 78 },
                    Case { "CL", 96 }, Case { "MT", 112 }, Case { "MA", 140 }, Case { "CY", 174 } })
    {
        SCOPED_TRACE (c.instrument);
        EXPECT_EQ (instrumentFamilyHue (c.instrument), c.hue);
    }

    struct HueCase { int hue; bool accent; };

    // The hue is wrapped before the test, and both ends of 30..55 belong to the range: 390 becomes
    // 30 and -310 becomes 50, while 29 and 56 fall just outside.
    for (auto c : { HueCase { 390, true }, HueCase { -310, true }, HueCase { 56, false }, HueCase { 30, true },
                    HueCase { 55, true }, HueCase { 29, false } })
    {
        SCOPED_TRACE (c.hue);
        EXPECT_EQ (isAccentHue (c.hue), c.accent);
    }

    auto pattern = makePattern();
    setVoiceInstrument (pattern, voiceNumber, "CH", nullptr);
    // With no hue of its own the voice shows its instrument's colour. A stored hue then takes
    // precedence.
    EXPECT_EQ (voiceDisplayHue (pattern, voiceNumber), 158);
    setVoiceHue (pattern, voiceNumber, 200, nullptr);
    EXPECT_EQ (voiceDisplayHue (pattern, voiceNumber), 200);
}

TEST (RhythmVoice, FreezingStoresAtMostThreeAndThawingClearsTheColours)
{
    auto pattern = makePattern();
    setVoiceFrozen (pattern, voiceNumber, 7, nullptr);
    EXPECT_EQ ((int) voiceOf (pattern)[ids::frozen], 3);

    setVoiceFrozen (pattern, voiceNumber, 2, nullptr);
    voiceOf (pattern).setProperty (ids::hue, 240, nullptr);
    voiceOf (pattern).setProperty (ids::freezeHue, 1, nullptr);
    // One step gets hue 0, so thawing has to remove the property even where its value is zero.
    writeStep (pattern, 1, true, "melodic-a", 0);
    writeStep (pattern, 3, true, "melodic-a", 10);

    // Zero thaws: it drops the frozen mark, the voice's hue and freezeHue, and the hue on the
    // steps. This happens only if the voice was frozen, as the last case shows.
    setVoiceFrozen (pattern, voiceNumber, 0, nullptr);

    const auto voice = voiceOf (pattern);
    EXPECT_FALSE (voice.hasProperty (ids::hue));
    EXPECT_FALSE (voice.hasProperty (ids::freezeHue));
    EXPECT_FALSE (voice.hasProperty (ids::frozen));

    for (int n = 0; n < 4; ++n)
        EXPECT_FALSE (getVoiceStep (voice, n).hasProperty (ids::hue)) << n;

    // A voice that was never frozen keeps its own hue when "thawed".
    auto unfrozen = makePattern();
    setVoiceHue (unfrozen, voiceNumber, 200, nullptr);
    setVoiceFrozen (unfrozen, voiceNumber, 0, nullptr);
    EXPECT_EQ (getVoiceHue (unfrozen, voiceNumber), 200);
}

TEST (RhythmVoice, AFrozenChordVoiceTakesItsFirstSoundingStepsColour)
{
    // Each kind has a different hue, so the result tells which kind was looked up. Step 1 gives
    // the voice 290. Step 2 resolves to 310, which differs, so it stores its own hue. Step 3 also
    // resolves to 290 and therefore loses its old hue 5.
    const auto originHue = originHueTable ({ { 1, 0 }, { 2, 240 }, { 3, 290 }, { 4, 310 } });

    auto pattern = makePattern();
    setVoiceFrozen (pattern, voiceNumber, 3, nullptr);
    writeStep (pattern, 0, false, "chord-algo", 77);  // silent: passed over, loses its hue
    writeStep (pattern, 1, true, "chord-trained");
    writeStep (pattern, 2, true, "chord-algo");
    writeStep (pattern, 3, true, "chord-trained", 5);

    freezeVoice (pattern, voiceNumber, originHue, nullptr);

    EXPECT_EQ (getVoiceHue (pattern, voiceNumber), 290);
    EXPECT_TRUE (getVoiceFreezeHue (pattern, voiceNumber));
    EXPECT_EQ (getStepHue (pattern, voiceNumber, 0), -1);
    EXPECT_EQ (getStepHue (pattern, voiceNumber, 1), -1);
    EXPECT_EQ (getStepHue (pattern, voiceNumber, 2), 310);
    EXPECT_EQ (getStepHue (pattern, voiceNumber, 3), -1);
}

TEST (RhythmVoice, FreezeColouringFallsBackAndRefusesWhatIsNotFrozen)
{
    // A melodic line colours the voice with its own hue, whatever its steps say.
    auto melodic = makePattern();
    setVoiceFrozen (melodic, voiceNumber, 2, nullptr);
    writeStep (melodic, 0, true, "melodic-a");
    // The frozen value 2 selects 240 for the voice. The step resolves to 0, which differs from
    // 240, so it keeps 0 as its own hue; 0 is a colour here and -1 is none.
    freezeVoice (melodic, voiceNumber, originHueTable ({ { 1, 0 }, { 2, 240 } }), nullptr);
    EXPECT_EQ (getVoiceHue (melodic, voiceNumber), 240);
    EXPECT_EQ (getStepHue (melodic, voiceNumber, 0), 0);

    // Without sounding steps the chord colour is taken.
    auto silent = makePattern();
    setVoiceFrozen (silent, voiceNumber, 3, nullptr);
    freezeVoice (silent, voiceNumber, originHueTable ({ { 3, 290 } }), nullptr);
    EXPECT_EQ (getVoiceHue (silent, voiceNumber), 290);

    // With no hue anywhere the voice gets none, but is marked as coloured.
    auto colourless = makePattern();
    setVoiceFrozen (colourless, voiceNumber, 1, nullptr);
    freezeVoice (colourless, voiceNumber, originHueTable ({}), nullptr);
    EXPECT_EQ (getVoiceHue (colourless, voiceNumber), -1);
    EXPECT_TRUE (getVoiceFreezeHue (colourless, voiceNumber));

    auto notFrozen = makePattern();
    const auto before = notFrozen.toXmlString();
    freezeVoice (notFrozen, voiceNumber, originHueTable ({ { 3, 290 } }), nullptr);
    freezeVoice (notFrozen, 9, originHueTable ({ { 3, 290 } }), nullptr);
    setVoiceFrozen (notFrozen, voiceNumber, 3, nullptr);
    const auto frozenBefore = notFrozen.toXmlString();
    // An empty function must be noticed before it is called. Comparing the whole tree as text also
    // shows that neither a hue nor the freezeHue mark was written.
    freezeVoice (notFrozen, voiceNumber, {}, nullptr);
    EXPECT_EQ (notFrozen.toXmlString(), frozenBefore);
    EXPECT_NE (before, frozenBefore);
}

TEST (RhythmVoice, ClearingStepExtrasPreparesAVoiceForRegeneration)
{
    auto pattern = makePattern();
    // The handle shares its node with the pattern, so it still shows the step's state after the
    // clearing call.
    auto step = getVoiceStep (voiceOf (pattern), 1);

    for (const auto* id : { &ids::note, &ids::vel, &ids::len, &ids::iv, &ids::chord, &ids::origin, &ids::micro,
                            &ids::prob, &ids::hue })
        step.setProperty (*id, 1, nullptr);

    // This voice is not frozen, yet with this label it loses both label and channel. The voice
    // labelled "Kick" at the end keeps both.
    voiceOf (pattern).setProperty (ids::label, "FRZ lead", nullptr);
    voiceOf (pattern).setProperty (ids::voiceChannel, 4, nullptr);
    voiceOf (pattern).setProperty (ids::hue, 100, nullptr);

    clearVoiceStepExtras (pattern, voiceNumber, nullptr);

    for (const auto* id : { &ids::note, &ids::vel, &ids::len, &ids::iv, &ids::chord, &ids::origin })
        EXPECT_FALSE (step.hasProperty (*id)) << id->toString();

    // Timing, probability and hue survive the clearing. The trig was not written above; it comes
    // from resizeVoiceSteps().
    for (const auto* id : { &ids::micro, &ids::prob, &ids::hue, &ids::trig })
        EXPECT_TRUE (step.hasProperty (*id)) << id->toString();

    const auto voice = voiceOf (pattern);
    EXPECT_FALSE (voice.hasProperty (ids::label));
    EXPECT_FALSE (voice.hasProperty (ids::voiceChannel));
    EXPECT_EQ ((int) voice[ids::hue], 100);  // not frozen: the user's hue stays

    // A frozen voice is thawed as well.
    auto frozenPattern = makePattern();
    setVoiceFrozen (frozenPattern, voiceNumber, 1, nullptr);
    // Set after freezing, and 0 is stored as a hue, so its absence below is the work of the thaw.
    setVoiceHue (frozenPattern, voiceNumber, 0, nullptr);
    setVoiceLabel (frozenPattern, voiceNumber, "Lead", nullptr);
    clearVoiceStepExtras (frozenPattern, voiceNumber, nullptr);
    EXPECT_FALSE (voiceOf (frozenPattern).hasProperty (ids::frozen));
    EXPECT_FALSE (voiceOf (frozenPattern).hasProperty (ids::hue));
    EXPECT_FALSE (voiceOf (frozenPattern).hasProperty (ids::label));

    // An ordinary voice keeps its label and channel.
    auto plain = makePattern();
    setVoiceLabel (plain, voiceNumber, "Kick", nullptr);
    setVoiceChannel (plain, voiceNumber, 3, nullptr);
    clearVoiceStepExtras (plain, voiceNumber, nullptr);
    EXPECT_EQ (getVoiceLabel (plain, voiceNumber), "Kick");
    EXPECT_EQ (getVoiceChannel (plain, voiceNumber), 3);
}
