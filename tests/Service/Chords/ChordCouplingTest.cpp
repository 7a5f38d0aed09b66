/*
 * Checks how a chord step turns into a twelve-entry map from pitch class to pitch class, plus a
 * root offset. The steps are applied to one context that also holds the result, so their order
 * counts: a hold keeps what the step before it made, and the custom scale row reads the last
 * coupled map. An uncoupled or empty step puts the base map back and marks the result invalid.
 */
#include "Service/Chords/ChordCoupling.h"

#include <gtest/gtest.h>

namespace
{
    constexpr PitchMap identity { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    // The index is the pitch class and the value is where it goes: each class outside C major
    // drops to the one below it, so 1 becomes 0 and 10 becomes 9.
    constexpr PitchMap baseMap { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 };

    CouplingChordStep chordStep (std::initializer_list<int> tones, int couple, int definingStep = 0)
    {
        CouplingChordStep step;

        for (auto t : tones)
            step.tones[(size_t) step.toneCount++] = t;

        step.couple = couple;
        step.definingStep = definingStep;
        return step;
    }

    CouplingStepContext freshContext()
    {
        CouplingStepContext context;
        context.baseMap = baseMap;
        beginCoupling (context);
        return context;
    }
}

TEST (ChordCoupling, StrictAndLooseMapsFollowTheChord)
{
    struct Case { int couple, scaleSource, scaleMode, transpose; std::initializer_list<int> tones; PitchMap map; };

    // Strict keeps 0, 4 and 7 and sends the others to the nearest without wrapping: 2 lies midway
    // and goes up to 4, and 11 goes to 7, not 0. Transpose 2 brings the D major chord back to the
    // same classes. Loose also keeps the major scale's tones, so 5 stays and 10 goes to 7. Couple
    // 17 is unknown and acts as source 1 says.
    for (auto c : { Case { strictChordTones, 0, 1, 0, { 60, 64, 67 }, { 0, 0, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7 } },
                    Case { strictChordTones, 0, 1, 2, { 62, 66, 69 }, { 0, 0, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7 } },
                    Case { looseChordAndScale, 0, 1, 0, { 60, 64, 67 }, { 0, 0, 2, 4, 4, 5, 7, 7, 7, 9, 7, 11 } },
                    Case { looseChordAndScale, 0, 99, 0, { 60, 64, 67 }, identity },
                    Case { looseChordAndScale, 0, -1, 0, { 60, 64, 67 }, identity },
                    Case { followScaleSource, 1, 1, 0, { 60, 64, 67 }, { 0, 0, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7 } },
                    Case { followScaleSource, 2, 1, 0, { 60, 64, 67 }, { 0, 0, 2, 4, 4, 5, 7, 7, 7, 9, 7, 11 } },
                    Case { 17, 1, 1, 0, { 60, 64, 67 }, { 0, 0, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7 } } })
    {
        SCOPED_TRACE ("couple " + juce::String (c.couple) + " source " + juce::String (c.scaleSource)
                      + " mode " + juce::String (c.scaleMode));
        auto context = freshContext();
        context.scaleSource = c.scaleSource;
        context.scaleMode = c.scaleMode;
        context.transpose = c.transpose;
        context.result.rootOffset = 4;

        applyChordStepCoupling (context, chordStep (c.tones, c.couple));
        EXPECT_TRUE (context.result.valid);
        EXPECT_EQ (context.result.rootOffset, 0);
        EXPECT_EQ (context.result.map, c.map);
        EXPECT_EQ (context.currentMap, c.map);
    }
}

TEST (ChordCoupling, AutoKeepsTheProgressionsRotatedScale)
{
    auto context = freshContext();
    context.genScale = 1;    // Major
    context.rootKey = 2;
    context.scaleMode = 3;   // ignored while the progression has its own scale

    applyChordStepCoupling (context, chordStep ({ 62, 66, 69 }, autoProgressionScale));
    EXPECT_TRUE (context.result.valid);
    // D major's classes 1, 2, 4, 6, 7, 9 and 11 stay; 0, 3, 5, 8 and 10 move to the chord's 2, 6
    // or 9.
    EXPECT_EQ (context.result.map, (PitchMap { 2, 1, 2, 2, 4, 6, 6, 7, 9, 9, 9, 11 }));
}

TEST (ChordCoupling, TransposeOnlyShiftsTheRootWithoutAMap)
{
    const std::int32_t keys[] = { 9, 6, 7, 3 };

    struct Case { int step, offset; };

    // Keys up to 6 shift the root up, and higher ones take the shorter way down: 6 stays 6, while
    // 7 becomes 7 - 12 = -5.
    for (auto c : { Case { 0, -3 }, Case { 1, 6 }, Case { 2, -5 }, Case { 3, 3 } })
    {
        SCOPED_TRACE (c.step);
        auto context = freshContext();
        context.stepKeys = keys;
        context.stepKeyCount = 4;
        applyChordStepCoupling (context, chordStep ({ 60, 64, 67 }, strictChordTones));

        applyChordStepCoupling (context, chordStep ({ 60, 64, 67 }, transposeOnlyRoot, c.step));
        EXPECT_FALSE (context.result.valid);
        EXPECT_EQ (context.result.rootOffset, c.offset);
        EXPECT_EQ (context.currentMap, baseMap);
    }

    // Without a defining step it couples as the scale source says.
    auto context = freshContext();
    context.scaleSource = 1;
    applyChordStepCoupling (context, chordStep ({ 60, 64, 67 }, transposeOnlyRoot, -1));
    EXPECT_TRUE (context.result.valid);
}

TEST (ChordCoupling, HoldPreviousAndEmptyStepsKeepOrResetTheResult)
{
    auto context = freshContext();
    applyChordStepCoupling (context, chordStep ({ 60, 64 }, holdPrevious));
    EXPECT_FALSE (context.result.valid);
    EXPECT_EQ (context.result.rootOffset, 0);
    EXPECT_EQ (context.result.map, baseMap);

    applyChordStepCoupling (context, chordStep ({ 60, 64, 67 }, strictChordTones));
    const auto strict = context.result;
    applyChordStepCoupling (context, chordStep ({ 61, 65 }, holdPrevious));
    EXPECT_TRUE (context.result.valid);
    EXPECT_EQ (context.result.map, strict.map);

    // An empty step resets even under holdPrevious, so the strict step inside the loop sets up a
    // map to lose each time.
    for (auto couple : { strictChordTones, holdPrevious, transposeOnlyRoot })
    {
        SCOPED_TRACE (couple);
        applyChordStepCoupling (context, chordStep ({ 60, 64, 67 }, strictChordTones));
        applyChordStepCoupling (context, chordStep ({}, couple));
        EXPECT_FALSE (context.result.valid);
        EXPECT_EQ (context.result.rootOffset, 0);
        EXPECT_EQ (context.currentMap, baseMap);
    }

    context.scaleSource = 0;
    applyChordStepCoupling (context, chordStep ({ 60, 64, 67 }, followScaleSource));
    EXPECT_FALSE (context.result.valid);

    applyChordStepCoupling (context, chordStep ({ 60, 64, 67 }, strictChordTones));
    applyChordStepCoupling (context, chordStep ({ 60, 64, 67 }, localUncoupled));
    EXPECT_FALSE (context.result.valid);
    EXPECT_EQ (context.currentMap, baseMap);
}

TEST (ChordCoupling, TheCustomScaleReadsTheLastCoupledMap)
{
    auto context = freshContext();
    applyChordStepCoupling (context, chordStep ({ 60, 64, 67 }, strictChordTones));
    EXPECT_EQ (scaleRowAt (context, 37, 2), 4);
    EXPECT_EQ (scaleRowAt (context, 1, 3), 2);

    // Loose over the custom row: the classes the last map kept (0, 4, 7) stay, the rest go to A minor's tones.
    context.scaleMode = 37;
    // The chord's classes are 9, 0 and 4. Class 6 is nearer to 4 than to 9, 7 stays because the
    // strict map kept it, and 11 goes down to 9.
    applyChordStepCoupling (context, chordStep ({ 57, 60, 64 }, looseChordAndScale));
    EXPECT_EQ (context.result.map, (PitchMap { 0, 0, 4, 4, 4, 4, 4, 7, 9, 9, 9, 9 }));
}

TEST (ChordCoupling, MapHashIsFnv1aOfTheLowBytes)
{
    EXPECT_EQ (couplingMapHash (identity), 0x4A509959u);
    EXPECT_NE (couplingMapHash (baseMap), couplingMapHash (identity));
    // Multiplying by the odd FNV prime keeps the low bit, so it is the odd offset basis xored with
    // the low bits of 0 to 11. Six of those are set and cancel out, leaving 1.
    EXPECT_EQ (couplingMapHash (identity) & 1u, 1u);
}
