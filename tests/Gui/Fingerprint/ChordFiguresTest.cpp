/*
 * Checks the list of shapes that chordFigures lays out for a chord picture, by counting them and
 * by comparing some with hand-worked positions. One fingerprint, built by progression(), feeds
 * each test, and a test that needs another case changes its own copy, so no state passes between
 * them. Outside the first test, figures are switched on one at a time through only(), which ties
 * counts and indices to that figure. The indices rely on the order in which the shapes are
 * emitted, so a new drawing order breaks these tests even if the picture looks the same.
 */
#include "Gui/Fingerprint/ChordFigures.h"

#include "Support/FingerprintPicture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    using namespace Gui;
    using selkor::test::keepFingerprintPicture;
    using Service::ChordFingerprint;
    using Settings = ChordPictureSettings;

    /** A four-step progression I - V - vi - IV over C: roots 0, 7, 9, 5, one chord a step. */
    ChordFingerprint progression()
    {
        ChordFingerprint f;
        f.steps = 4;
        f.seeds = 32;
        const int roots[] { 0, 7, 9, 5 };
        const int tops[] { 64, 67, 69, 65 };

        for (int i = 0; i < 4; ++i)
        {
            ChordFingerprint::Step step;
            step.onsetRate = 1.0f;
            step.rootRate[(size_t) roots[i]] = 0.8f;
            // A weaker second root two semitones up, so no step is certain of its root. The
            // remainder keeps the index within the twelve roots; the highest here is 9 + 2 = 11.
            step.rootRate[(size_t) (roots[i] + 2) % 12] = 0.2f;
            step.brightness = 0.2f * (float) i - 0.3f;
            // Only step 2 is substituted, which is why the substitutions figure is expected to
            // hold a single ring.
            step.substitutionRate = i == 2 ? 0.5f : 0.0f;
            f.perStep.push_back (step);

            ChordFingerprint::ReferenceChord chord;
            chord.root = roots[i];
            chord.bottom = 48 + roots[i];
            chord.top = tops[i];
            // This 0.6 differs from the 0.9 of the same root in rootExtension, so the arc count
            // shows which one is drawn: 0.6 x 3.6 would round to 2, not 3.
            chord.extension = i == 1 ? 0.6f : 0.0f;
            chord.brightness = step.brightness;
            f.reference.push_back (chord);

            f.rootShare[(size_t) roots[i]] = 0.25f;
            f.rootExtension[(size_t) roots[i]] = i == 1 ? 0.9f : 0.1f;
            f.rootBrightness[(size_t) roots[i]] = step.brightness;
        }
        f.rootShare[2] = 0.01f;     // a root heard once: a dot
        // The first index is the root being left and the second the root reached, following the
        // progression round to its start.
        f.rootMoves[0][7] = 0.3f;
        f.rootMoves[7][9] = 0.3f;
        f.rootMoves[9][5] = 0.2f;
        f.rootMoves[5][0] = 0.01f;  // below 6 % of the strongest: no line
        return f;
    }

    // Replaces the default set of figures and leaves the other settings at their defaults; 0 asks
    // for no figure.
    Settings only (std::int32_t figures)
    {
        Settings s;
        s.figures = figures;
        return s;
    }

    int countKind (const std::vector<FingerprintShape>& shapes, std::int32_t kind)
    {
        return (int) std::count_if (shapes.begin(), shapes.end(), [kind] (const FingerprintShape& s) { return s.kind == kind; });
    }
}

TEST (ChordFigures, NothingIsDrawnWithoutAReferenceRunRoomOrFigures)
{
    // The steps stay filled, so the missing reference alone has to empty the picture.
    auto noReference = progression();
    noReference.reference.clear();
    auto failed = progression();
    failed.error = "stopped";

    EXPECT_TRUE (chordFigures (noReference, Settings(), 260, 150).empty()) << "not even the wheel";
    EXPECT_TRUE (chordFigures (failed, Settings(), 260, 150).empty());
    EXPECT_TRUE (chordFigures (progression(), Settings(), 1, 150).empty());
    EXPECT_TRUE (chordFigures (progression(), Settings(), 260, 1).empty());
    EXPECT_TRUE (chordFigures (progression(), only (0), 260, 150).empty());

    const auto all = chordFigures (progression(), Settings(), 260, 150);
    keepFingerprintPicture (all, 260, 150, "all-figures");
    EXPECT_GT (all.size(), 30u);
}

TEST (ChordFigures, TheWheelAndBandFollowTheShareOfTheHeight)
{
    // The radius is 0.44 of the wheel height unless the 78 allowed by the width is smaller. A
    // share of 0.2 is raised to 0.35: 0.35 x 150 = 52.5 gives a radius of 23.1, and the band
    // starts 4 lower, at 56.5.
    struct Case { float share, radius, bandTop; };
    // 0.66 of 150: wheel 99, R = min (78, 43.56); band from 103, 45 high. 0.2 is 0.35, 0.9 is 0.85.
    for (const auto c : { Case { 0.66f, 43.56f, 103.0f }, Case { 0.2f, 23.1f, 56.5f }, Case { 0.9f, 56.1f, 131.5f } })
    {
        SCOPED_TRACE (c.share);
        auto settings = only (Settings::wheelRings);
        settings.wheelShare = c.share;
        const auto shapes = chordFigures (progression(), settings, 260, 150);
        // The two rings come first and a step block comes last, so the exact count guards the
        // indexing below.
        ASSERT_EQ (shapes.size(), 2u + 12u + 4u);

        EXPECT_EQ (shapes[0].kind, FingerprintShape::circle);
        EXPECT_NEAR (shapes[0].centre.x, 130.0f, 1.0e-3f);
        // The band top less the gap of 4 is the wheel height, and the centre is half of that: (103
        // - 4) / 2 = 49.5.
        EXPECT_NEAR (shapes[0].centre.y, (c.bandTop - 4.0f) / 2.0f, 1.0e-3f);
        EXPECT_NEAR (shapes[0].radius, c.radius, 1.0e-3f);
        EXPECT_NEAR (shapes[1].radius, 0.52f * c.radius, 1.0e-3f);

        const auto& block = shapes.back();
        EXPECT_EQ (block.kind, FingerprintShape::rect);
        EXPECT_NEAR (block.area.getY(), c.bandTop, 1.0e-3f);
        EXPECT_NEAR (block.area.getHeight(), 150.0f - c.bandTop - 2.0f, 1.0e-3f);
        EXPECT_NEAR (block.area.getWidth(), 260.0f / 4.0f - 1.0f, 1.0e-3f);
    }
}

TEST (ChordFigures, RootDiscsAreTwelveCirclesOrDotsPlusARingForEachUsedRoot)
{
    const auto shapes = chordFigures (progression(), only (Settings::rootDiscs), 260, 150);
    keepFingerprintPicture (shapes, 260, 150, "root-discs");
    EXPECT_EQ (countKind (shapes, FingerprintShape::circle), (int) shapes.size());
    // Root 2, with its share of 0.01, gets no ring; otherwise this would be 12 + 5.
    EXPECT_EQ ((int) shapes.size(), 12 + 4) << "four roots above the threshold";

    // The key root sits at the top of the wheel: the first disc is straight above the centre.
    EXPECT_NEAR (shapes[0].centre.x, 130.0f, 1.0e-3f);
    // 49.5 is the centre of the wheel, and y grows downwards, so a smaller value lies higher.
    EXPECT_LT (shapes[0].centre.y, 49.5f);
    // The radius is compared exactly, so a dot must carry the constant 1.2f itself and not a size
    // worked out from the share.
    const auto dots = std::count_if (shapes.begin(), shapes.end(), [] (const FingerprintShape& s) { return s.radius == 1.2f; });
    EXPECT_EQ (dots, 12 - 4);
}

TEST (ChordFigures, RootMovesArcsTopVoiceAndSubstitutions)
{
    EXPECT_EQ (chordFigures (progression(), only (Settings::rootMoves), 260, 150).size(), 3u) << "the weak move is left out";

    // Arcs: 0.9 x 3.6 rounds to 3 for G; 0.1 x 3.6 rounds to 0 for the others.
    EXPECT_EQ (chordFigures (progression(), only (Settings::extensionArcs), 260, 150).size(), 3u);

    // The top notes 64, 67, 69, 65 move by 3, 2 and 4, a mean of 3. A mean equal to the threshold
    // still gives the smooth path; a threshold of 1 gives straight segments.
    const auto voice = chordFigures (progression(), only (Settings::topVoice), 260, 150);
    ASSERT_EQ (voice.size(), 1u);
    EXPECT_EQ (voice[0].kind, FingerprintShape::path) << "a mean move of 3 semitones with threshold 3 is smooth";
    auto settings = only (Settings::topVoice);
    settings.travelThreshold = 1.0f;
    EXPECT_EQ (chordFigures (progression(), settings, 260, 150)[0].kind, FingerprintShape::polyline);
    settings.travelThreshold = 3.0f;
    EXPECT_EQ (chordFigures (progression(), settings, 260, 150)[0].kind, FingerprintShape::path);

    auto single = progression();
    // One chord has no next chord to move to, so the voice has no line, but the ribbon still has
    // its block.
    single.reference.resize (1);
    EXPECT_TRUE (chordFigures (single, only (Settings::topVoice), 260, 150).empty());
    const auto ribbon = chordFigures (single, only (Settings::ribbon), 260, 150);
    keepFingerprintPicture (ribbon, 260, 150, "single-chord-ribbon");
    ASSERT_GE (ribbon.size(), 2u);
    EXPECT_NEAR (ribbon[1].area.getWidth(), 260.0f - 2.0f * 1.6f, 1.0e-3f) << "one block across the width less the gaps";

    const auto rings = chordFigures (progression(), only (Settings::substitutions), 260, 150);
    ASSERT_EQ (rings.size(), 1u);
    // The middle of the column of step 2: the columns are 65 wide, so 2.5 x 65 = 162.5.
    EXPECT_NEAR (rings[0].centre.x, 2.5f * 65.0f, 1.0e-3f);
    EXPECT_NEAR (rings[0].centre.y, 100.0f, 1.0e-3f);
    EXPECT_NEAR (rings[0].radius, 1.5f, 1.0e-3f);
}

TEST (ChordFigures, TheSurpriseStarsTheEarlierOfTwoEqualSteps)
{
    auto f = progression();
    for (auto& step : f.perStep)
        step.rootRate.fill (0.0f);
    // Steps 1 and 3 tie, and the first must win: the star belongs at 1.5 x 65 = 97.5, not at 3.5 x
    // 65 = 227.5.
    for (const auto i : { 1, 3 })
        for (int r = 0; r < 4; ++r)
            f.perStep[(size_t) i].rootRate[(size_t) r] = 0.25f;     // four roots at a quarter each: surprise 0.75

    const auto shapes = chordFigures (f, only (Settings::surprise), 260, 150);
    keepFingerprintPicture (shapes, 260, 150, "surprise");
    ASSERT_EQ (shapes.size(), 2u + 6u);
    EXPECT_NEAR (shapes[0].centre.x, 1.5f * 65.0f, 1.0e-3f);
    EXPECT_TRUE (shapes[0].filled);
    EXPECT_FALSE (shapes[1].filled);

    // The braces set the first root to 1 and the other eleven to 0, which leaves no doubt in any
    // step.
    for (auto& step : f.perStep)
        step.rootRate = { 1.0f };
    EXPECT_TRUE (chordFigures (f, only (Settings::surprise), 260, 150).empty()) << "a certain root is no surprise";
}
