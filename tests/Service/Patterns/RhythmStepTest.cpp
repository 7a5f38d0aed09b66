/*
 * Checks how single steps of a rhythm voice are written and read: numbers, flags, hit kinds,
 * origins, chords and hues. Calls name a voice by its number and a step by its position, and
 * makePattern supplies the small tree they work on. Setters bring a value into range or remove the
 * property when it equals the default, and getters bring stored values into range again, so the
 * tests often write raw properties through stepOf to bypass the setters. Missing voices or steps
 * give defaults and take no writes.
 */
#include "Service/Patterns/RhythmStep.h"

#include "Service/Patterns/RhythmPattern.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace ids = selkor::ids;

namespace
{
    // The voice with this number is the second child, so code that took the number for a child
    // position would not find it.
    constexpr int voiceNumber = 3;

    /** A rhythm node with one voice (number 3, placed after a voice 0) of four plain steps. */
    juce::ValueTree makePattern()
    {
        juce::ValueTree pattern (ids::rhythm);

        for (auto index : { 0, voiceNumber })
        {
            juce::ValueTree voice (ids::voice, { { ids::index, index } });
            // The voice starts with no children, so this call also has to create its step list.
            resizeVoiceSteps (voice, 4, nullptr);
            pattern.appendChild (voice, nullptr);
        }

        return pattern;
    }

    // The returned step is a handle into the pattern, so setting a property on it changes the tree
    // even though the pattern is passed as const.
    juce::ValueTree stepOf (const juce::ValueTree& pattern, int n)
    {
        return getVoiceStep (getVoice (pattern, voiceNumber), n);
    }

    using Setter = void (*) (juce::ValueTree&, int, int, int, juce::UndoManager*);
    using Getter = int (*) (const juce::ValueTree&, int, int);

    // One row of the table-driven tests below, tying a property to its accessors so that the same
    // loop can check them all.
    struct IntProperty
    {
        const char* name;
        const juce::Identifier& id;
        Setter set;
        Getter get;
    };

    const IntProperty micro { "micro", ids::micro, setStepMicro, getStepMicro };
    const IntProperty prob { "prob", ids::prob, setStepProbability, getStepProbability };
    const IntProperty cnd { "cnd", ids::cnd, setStepCondition, getStepCondition };
    const IntProperty note { "note", ids::note, setStepNote, getStepNote };
    const IntProperty vel { "vel", ids::vel, setStepVelocity, getStepVelocity };
    const IntProperty len { "len", ids::len, setStepLength, getStepLength };
    const IntProperty humanize { "humanize", ids::humanize, setStepHumanize, getStepHumanize };
    const IntProperty hue { "hue", ids::hue, setStepHue, getStepHue };
    // ratA and ratB have no setter of their own because setStepRatio writes them as a pair. These
    // two rows may therefore be used in the getter test but not in the setter test, which calls
    // set unchecked.
    const IntProperty ratA { "ratA", ids::ratA, nullptr, getStepRatioA };
    const IntProperty ratB { "ratB", ids::ratB, nullptr, getStepRatioB };
}

TEST (RhythmStep, EachSetterStoresOrRemovesByItsOwnRule)
{
    struct Case { const IntProperty& property; int written; std::optional<int> stored; };

    // A value that means the same as a missing property is removed: micro 0, prob 100 or more,
    // cnd, vel and len 0, and a negative note or hue. Note 0 is a real note and is stored, and
    // humanize is stored even at 0. Other values are clamped, such as micro -300 to -192, but hue
    // wraps around the circle: 400 - 360 = 40, and 360 becomes 0.
    const Case cases[] {
        { micro, -300, -192 }, { micro, 200, 191 }, { micro, 0, std::nullopt }, { micro, -7, -7 },
        { prob, 100, std::nullopt }, { prob, 150, std::nullopt }, { prob, -5, 0 }, { prob, 50, 50 },
        { cnd, 0, std::nullopt }, { cnd, -2, std::nullopt }, { cnd, 42, 42 },
        { note, 200, 127 }, { note, -1, std::nullopt }, { note, 0, 0 },
        { vel, 0, std::nullopt }, { vel, 300, 127 }, { vel, 90, 90 },
        { len, 0, std::nullopt }, { len, 20000, 12800 }, { len, 150, 150 },
        { humanize, 150, 100 }, { humanize, -3, 0 }, { humanize, 0, 0 },
        { hue, -1, std::nullopt }, { hue, 400, 40 }, { hue, 360, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.property.name) + " " + juce::String (c.written));
        auto pattern = makePattern();
        // Puts an old value there first, so a setter that merely skips writing, instead of
        // removing the property, is caught.
        stepOf (pattern, 1).setProperty (c.property.id, 33, nullptr);

        c.property.set (pattern, voiceNumber, 1, c.written, nullptr);

        const auto step = stepOf (pattern, 1);
        EXPECT_EQ (step.hasProperty (c.property.id), c.stored.has_value());

        if (c.stored)
        {
            EXPECT_EQ ((int) step[c.property.id], *c.stored);
        }
    }
}

TEST (RhythmStep, EachGetterClampsWhatIsStored)
{
    struct Case { const IntProperty& property; std::optional<int> stored; int read; };

    // Getters can't rely on the setters' limits, as the tree may hold other values. Most clamp,
    // but a note outside 0 to 127 reads as -1, no note, so 300 does not become 127. Hue wraps in
    // both directions: -30 reads as 330.
    const Case cases[] {
        { micro, 500, 191 }, { micro, -500, -192 }, { micro, std::nullopt, 0 },
        { prob, 250, 100 }, { prob, std::nullopt, 100 }, { prob, -3, 0 },
        { cnd, 42, 42 }, { cnd, -5, 0 },
        { ratA, 0, 1 }, { ratA, 12, 8 }, { ratA, std::nullopt, 1 }, { ratB, -1, 1 }, { ratB, 5, 5 },
        { note, -3, -1 }, { note, 300, -1 }, { note, std::nullopt, -1 }, { note, 127, 127 },
        { vel, 200, 127 }, { vel, -1, 0 },
        { len, 20000, 12800 }, { len, -4, 0 },
        { humanize, 250, 100 },
        { hue, std::nullopt, -1 }, { hue, 400, 40 }, { hue, -30, 330 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.property.name) + " " + (c.stored ? juce::String (*c.stored) : "absent"));
        auto pattern = makePattern();

        if (c.stored)
            stepOf (pattern, 2).setProperty (c.property.id, *c.stored, nullptr);

        EXPECT_EQ (c.property.get (pattern, voiceNumber, 2), c.read);
    }
}

TEST (RhythmStep, MissingVoicesAndStepsReadDefaultsAndTakeNoWrites)
{
    auto pattern = makePattern();
    const auto before = pattern.toXmlString();

    // Three ways to miss: a voice that is not there, a step just past the four that exist, and a
    // negative step.
    for (auto [voice, n] : { std::pair { 7, 0 }, std::pair { voiceNumber, 4 }, std::pair { voiceNumber, -1 } })
    {
        SCOPED_TRACE (juce::String (voice) + "/" + juce::String (n));
        EXPECT_EQ (getStepProbability (pattern, voice, n), 100);
        EXPECT_EQ (getStepNote (pattern, voice, n), -1);
        EXPECT_EQ (getStepHue (pattern, voice, n), -1);
        EXPECT_EQ (getStepRatioA (pattern, voice, n), 1);
        EXPECT_FALSE (getStepTrig (pattern, voice, n));

        setStepTrig (pattern, voice, n, true, nullptr);
        setStepMicro (pattern, voice, n, 5, nullptr);
        setStepRatio (pattern, voice, n, 2, 4, nullptr);
        setStepHitKind (pattern, voice, n, 2, nullptr);
        setStepOrigin (pattern, voice, n, 1, nullptr);
    }

    // The writes must not create the missing voice or step either, so the whole tree is compared.
    EXPECT_EQ (pattern.toXmlString(), before);
}

TEST (RhythmStep, RatioStoresBAndABoundedByIt)
{
    struct Case { int a, b, storedA, storedB; };

    // B is clamped to 1 to 8 first, then A to 1 to B. So 5:3 becomes 3:3, and 0:12 becomes 1:8.
    for (auto c : { Case { 5, 3, 3, 3 }, Case { 0, 12, 1, 8 }, Case { 2, 4, 2, 4 }, Case { -4, 2, 1, 2 } })
    {
        SCOPED_TRACE (juce::String (c.a) + ":" + juce::String (c.b));
        auto pattern = makePattern();
        // Set before the ratio to show that writing a new ratio keeps the flag.
        setStepRatioNot (pattern, voiceNumber, 0, true, nullptr);
        setStepRatio (pattern, voiceNumber, 0, c.a, c.b, nullptr);

        EXPECT_EQ ((int) stepOf (pattern, 0)[ids::ratA], c.storedA);
        EXPECT_EQ ((int) stepOf (pattern, 0)[ids::ratB], c.storedB);
        EXPECT_TRUE (getStepRatioNot (pattern, voiceNumber, 0));
    }

    auto pattern = makePattern();
    setStepRatio (pattern, voiceNumber, 0, 3, 4, nullptr);
    setStepRatioNot (pattern, voiceNumber, 0, true, nullptr);
    // With B at 1 the ratio no longer restricts anything, so both numbers are removed, and the
    // flag goes with them.
    setStepRatio (pattern, voiceNumber, 0, 3, 1, nullptr);

    const auto step = stepOf (pattern, 0);
    EXPECT_FALSE (step.hasProperty (ids::ratA));
    EXPECT_FALSE (step.hasProperty (ids::ratB));
    EXPECT_FALSE (step.hasProperty (ids::ratNot));
}

TEST (RhythmStep, FlagsAreWrittenAsZeroOrOne)
{
    auto pattern = makePattern();
    setStepAccent (pattern, voiceNumber, 0, true, nullptr);
    setStepRatchet (pattern, voiceNumber, 0, false, nullptr);
    setStepRatioNot (pattern, voiceNumber, 0, false, nullptr);

    const auto step = stepOf (pattern, 0);
    EXPECT_EQ (step[ids::accent], juce::var (1));
    // False is stored as 0 for ratchet, whereas ratNot is left out when false.
    EXPECT_EQ (step[ids::ratchet], juce::var (0));
    EXPECT_FALSE (step.hasProperty (ids::ratNot));

    stepOf (pattern, 1).setProperty (ids::trig, 7, nullptr);
    // A stored flag counts as set when it is not zero, so 7 reads as true.
    EXPECT_TRUE (getStepTrig (pattern, voiceNumber, 1));
}

TEST (RhythmStep, HitKindsStandForTheThreeFlags)
{
    struct Case { int kind; int trig, accent, ratchet; };

    // Kind 1 is a plain trig, 2 adds the accent and 5 adds the ratchet. Setting a kind writes the
    // three flags, and reading works it out from them again.
    for (auto c : { Case { 0, 0, 0, 0 }, Case { 1, 1, 0, 0 }, Case { 2, 1, 1, 0 }, Case { 5, 1, 0, 1 } })
    {
        SCOPED_TRACE (c.kind);
        auto pattern = makePattern();
        setStepHitKind (pattern, voiceNumber, 0, c.kind, nullptr);

        const auto step = stepOf (pattern, 0);
        EXPECT_EQ ((int) step[ids::trig], c.trig);
        EXPECT_EQ ((int) step[ids::accent], c.accent);
        EXPECT_EQ ((int) step[ids::ratchet], c.ratchet);
        EXPECT_EQ (getStepHitKind (pattern, voiceNumber, 0), c.kind);
        EXPECT_TRUE (isValidHitKind (c.kind));
    }

    auto pattern = makePattern();
    setStepHitKind (pattern, voiceNumber, 0, 5, nullptr);
    setStepAccent (pattern, voiceNumber, 0, true, nullptr);
    // With accent and ratchet both set there is no kind for the pair; the ratchet wins and the
    // result is 5, not 2.
    EXPECT_EQ (stepHitKind (pattern, voiceNumber, 0), 5);

    const auto before = pattern.toXmlString();

    // 3 and 4 lie between valid kinds, so a plain range check from 0 to 5 would wrongly let them
    // through.
    for (auto invalid : { 3, 4, -1, 6 })
    {
        EXPECT_FALSE (isValidHitKind (invalid));
        setStepHitKind (pattern, voiceNumber, 0, invalid, nullptr);
    }

    EXPECT_EQ (pattern.toXmlString(), before);
}

TEST (RhythmStep, OriginTextsAreTrimmedAndReadWithoutCase)
{
    auto pattern = makePattern();
    struct Case { const char* stored; int kind; };

    // "melodic" without its ending matches no origin and reads as 0, so a partial match is not
    // enough.
    for (auto c : { Case { " MELODIC-B ", 2 }, Case { "melodic", 0 }, Case { "chord-algo", 4 }, Case { "", 0 } })
    {
        SCOPED_TRACE (c.stored);
        stepOf (pattern, 0).setProperty (ids::origin, c.stored, nullptr);
        EXPECT_EQ (getStepOrigin (pattern, voiceNumber, 0), c.kind);
    }

    setStepOrigin (pattern, voiceNumber, 0, StepOrigin::chordTrained, nullptr);
    EXPECT_EQ (stepOf (pattern, 0)[ids::origin].toString(), "chord-trained");

    // An unknown kind removes the text written just before, rather than leaving the old origin in
    // place.
    setStepOrigin (pattern, voiceNumber, 0, 9, nullptr);
    EXPECT_FALSE (stepOf (pattern, 0).hasProperty (ids::origin));
    EXPECT_EQ (originName (0), "");
    EXPECT_EQ (originName (1), "melodic-a");
}

TEST (RhythmStep, IntervalsAndChordTextsAreStoredNormalised)
{
    auto pattern = makePattern();
    // The shape drops the negative offset and the repeated 4 and sorts the rest, which leaves
    // "4,7".
    const int offsets[] { 7, 4, 4, -2 };
    setStepIntervals (pattern, voiceNumber, 0, ChordShape::fromIntervals (offsets, 4), nullptr);
    EXPECT_EQ (stepOf (pattern, 0)[ids::iv].toString(), "4,7");

    const auto shape = getStepIntervals (pattern, voiceNumber, 0);
    ASSERT_EQ (shape.count, 2);
    EXPECT_EQ (shape.offsets[0], 4);
    EXPECT_EQ (shape.offsets[1], 7);

    // A shape without offsets removes the property instead of storing an empty text.
    setStepIntervals (pattern, voiceNumber, 0, ChordShape {}, nullptr);
    EXPECT_FALSE (stepOf (pattern, 0).hasProperty (ids::iv));
    EXPECT_EQ (getStepIntervals (pattern, voiceNumber, 0).count, 0);

    setStepChord (pattern, voiceNumber, 0, "  Cmaj7 ", nullptr);
    EXPECT_EQ (stepOf (pattern, 0)[ids::chord].toString(), "Cmaj7");
    // Written past the setter, so the spaces really are in the tree and the getter has to trim
    // them itself.
    stepOf (pattern, 0).setProperty (ids::chord, " Dm ", nullptr);
    EXPECT_EQ (getStepChord (pattern, voiceNumber, 0), "Dm");

    // Trimming leaves nothing, and an empty chord is removed rather than stored.
    setStepChord (pattern, voiceNumber, 0, "   ", nullptr);
    EXPECT_FALSE (stepOf (pattern, 0).hasProperty (ids::chord));
}

TEST (RhythmStep, IntervalsPackIntoSevenBitGroups)
{
    const int offsets[] { 4, 7, 11 };
    const auto shape = ChordShape::fromIntervals (offsets, 3);
    const auto bits = packIntervals (shape);

    // The first offset sits in the lowest seven bits: 4 + 7 x 128 + 11 x 16384 = 181124.
    EXPECT_EQ (bits, 181124u);
    EXPECT_EQ (unpackIntervals (bits), shape);
    EXPECT_EQ (unpackIntervals (0).count, 0);

    // Seven offsets take 7 x 7 = 49 bits, more than a 32-bit integer holds, and 127 is the largest
    // value that fits a group.
    const int wide[] { 1, 2, 3, 4, 5, 6, 127 };
    const auto full = ChordShape::fromIntervals (wide, 7);
    EXPECT_EQ (unpackIntervals (packIntervals (full)), full);

    // Offsets of 0 or less are skipped without leaving a gap.
    ChordShape raw;
    // Filled by hand because fromIntervals would already drop the negative offset before packing
    // sees it.
    raw.count = 3;
    raw.offsets[0] = 0;
    raw.offsets[1] = 5;
    raw.offsets[2] = -3;
    // The 5 was second in the shape but lands in the lowest group, as if the 0 before it were not
    // there.
    EXPECT_EQ (packIntervals (raw), 5u);
}

TEST (RhythmStep, HuesFillAtMost128Entries)
{
    auto pattern = makePattern();
    stepOf (pattern, 1).setProperty (ids::hue, 400, nullptr);
    stepOf (pattern, 3).setProperty (ids::hue, -10, nullptr);

    std::array<int, 200> hues;
    // 999 is not a hue, so an entry that still holds it was not written to.
    hues.fill (999);
    getStepHues (pattern, voiceNumber, hues.data(), 200);

    EXPECT_EQ (hues[0], -1);
    EXPECT_EQ (hues[1], 40);
    EXPECT_EQ (hues[2], -1);
    EXPECT_EQ (hues[3], 350);

    // The voice has just four steps; the entries after them are filled with -1, for no hue, up to
    // the limit of 128.
    for (size_t i = 4; i < 128; ++i)
        EXPECT_EQ (hues[i], -1) << i;

    for (size_t i = 128; i < hues.size(); ++i)
        EXPECT_EQ (hues[i], 999) << i;

    hues.fill (999);
    // A smaller count is respected too: entry 2 lies outside it and must keep its marker.
    getStepHues (pattern, voiceNumber, hues.data(), 2);
    EXPECT_EQ (hues[1], 40);
    EXPECT_EQ (hues[2], 999);

    // With no array to fill the call has to return without writing; reaching the end of the test
    // is the check.
    getStepHues (pattern, voiceNumber, nullptr, 4);
}

TEST (RhythmStep, ClearingMicroTouchesOnlyThatVoice)
{
    auto pattern = makePattern();
    setStepMicro (pattern, voiceNumber, 0, 12, nullptr);
    setStepMicro (pattern, voiceNumber, 3, -12, nullptr);
    // The same position in the other voice, so clearing by step alone, without regard to the
    // voice, would be noticed.
    setStepMicro (pattern, 0, 0, 12, nullptr);

    clearVoiceMicro (pattern, voiceNumber, nullptr);

    EXPECT_EQ (getStepMicro (pattern, voiceNumber, 0), 0);
    EXPECT_EQ (getStepMicro (pattern, voiceNumber, 3), 0);
    EXPECT_EQ (getStepMicro (pattern, 0, 0), 12);
}
