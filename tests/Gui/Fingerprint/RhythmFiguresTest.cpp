/*
 * Checks the shapes that buildRhythmFigures makes from a rhythm fingerprint, its settings and a
 * size in pixels. Roles come from role() or spineRole(), fingerprintOf() joins them, and only()
 * limits the picture to the figures under test, so that shapes can be counted and picked by index.
 * Spine roles appear as triangles on the horizon line, the others in lanes above it. The drawing
 * order is part of what is tested: beat blocks before the horizon, and a triangle before its own
 * notch and tick.
 */
#include "Gui/Fingerprint/RhythmFigures.h"

#include "Support/FingerprintPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace
{
    using namespace Gui;
    using selkor::test::keepFingerprintPicture;
    using Service::RhythmFingerprint;
    using Settings = RhythmPictureSettings;

    // Every per-step list gets its full length n first, because the hits are then written by
    // index; a hit must lie in 0 to n - 1. Swing 50 and full presence make a straight, active
    // role, so a test changes just the property it is about.
    RhythmFingerprint::Role role (int n, std::initializer_list<int> hits, float rate = 1.0f)
    {
        RhythmFingerprint::Role r;
        r.name = "r";
        r.presence = 1.0f;
        r.swing = 50;

        for (auto* v : { &r.hitRate, &r.accentRate, &r.ratchetRate, &r.velocity, &r.skeletonVelocity })
            v->assign ((size_t) n, 0.0f);

        for (auto* b : { &r.skeletonHits, &r.skeletonAccents, &r.skeletonRatchets })
            b->assign ((size_t) n, false);

        for (auto s : hits)
        {
            r.hitRate[(size_t) s] = rate;
            r.velocity[(size_t) s] = 100.0f;
        }

        return r;
    }

    // The skeleton flag decides the family of figures: with it the hits become triangles, without
    // it waves, discs and impulses.
    RhythmFingerprint::Role spineRole (int n, std::initializer_list<int> hits, float rate = 1.0f)
    {
        auto r = role (n, hits, rate);
        r.skeleton = true;
        return r;
    }

    RhythmFingerprint fingerprintOf (int steps, int barSteps, std::vector<RhythmFingerprint::Role> roles)
    {
        RhythmFingerprint f;
        f.steps = steps;
        f.barSteps = barSteps;
        f.seeds = 32;
        f.roles = std::move (roles);
        return f;
    }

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

TEST (RhythmFigures, NothingIsDrawnWithoutRoomOrActiveRoles)
{
    const auto good = fingerprintOf (16, 16, { spineRole (16, { 0, 4, 8, 12 }) });
    auto quiet = good;
    // Hits alone do not make a role active: with a presence of 0.02 it is left out, and no other
    // role remains.
    quiet.roles[0].presence = 0.02f;
    auto noSteps = good;
    noSteps.steps = 0;

    struct Case { const char* name; RhythmFingerprint fingerprint; float width, height; };

    for (const auto& c : { Case { "one pixel wide", good, 1.0f, 150.0f }, Case { "one pixel high", good, 260.0f, 1.0f },
                           Case { "no roles", fingerprintOf (16, 16, {}), 260.0f, 150.0f },
                           Case { "no active role", quiet, 260.0f, 150.0f }, Case { "no steps", noSteps, 260.0f, 150.0f } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (buildRhythmFigures (c.fingerprint, {}, c.width, c.height).empty());
    }

    // The unchanged fingerprint does draw at full size, so the empty results above come from the
    // one thing each case takes away.
    EXPECT_FALSE (buildRhythmFigures (good, {}, 260.0f, 150.0f).empty());
}

TEST (RhythmFigures, BeatBlocksComeFirstThenTheHorizon)
{
    auto hat = role (16, { 2, 6, 10, 14 }, 0.5f);
    hat.name = "hat";
    const auto f = fingerprintOf (16, 16, { spineRole (16, { 0, 4, 8, 12 }), hat });
    const auto shapes = buildRhythmFigures (f, {}, 260.0f, 150.0f);
    keepFingerprintPicture (shapes, 260, 150, "default picture");

    ASSERT_GT (shapes.size(), 5u);

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (shapes[i].kind, FingerprintShape::rect) << i;

    // With default settings the horizon lies at 0.74 x 150 = 111 and spans the whole width. It is
    // shape 4 because 16 steps give four beat blocks before it.
    const auto& horizon = shapes[4];
    EXPECT_EQ (horizon.kind, FingerprintShape::polyline);
    ASSERT_EQ (horizon.points.size(), 2u);
    EXPECT_FLOAT_EQ (horizon.points[0].y, 0.74f * 150.0f);
    EXPECT_FLOAT_EQ (horizon.points[1].x, 260.0f);
    EXPECT_EQ (horizon.colour.source, FingerprintColour::grey);
    EXPECT_FLOAT_EQ (horizon.alpha, 0.3f);
}

TEST (RhythmFigures, BeatBlocksSplitTheStepsByBeat)
{
    // A beat is a quarter of the bar but at least one step: 16 / 4 = 4 steps give 4 blocks in 16
    // steps and 8 in 32, while a bar of 3 gives 3 blocks of one step. Five steps of a 16-step bar
    // hold one whole beat, so a single block takes all five.
    struct Case { int steps, barSteps, blocks, perBlock; };

    for (auto c : { Case { 16, 16, 4, 4 }, Case { 12, 12, 4, 3 }, Case { 3, 3, 3, 1 }, Case { 32, 16, 8, 4 }, Case { 5, 16, 1, 5 } })
    {
        SCOPED_TRACE (juce::String (c.steps) + "/" + juce::String (c.barSteps));
        const auto shapes = buildRhythmFigures (fingerprintOf (c.steps, c.barSteps, { spineRole (c.steps, { 0 }) }),
                                                only (Settings::beatBlocks), 240.0f, 100.0f);
        ASSERT_EQ ((int) shapes.size(), c.blocks);
        // For 16 steps the last block starts at 3 x 4 / 16 x 240 = 180; each block is 240 / 4 - 1
        // = 59 wide, which leaves a gap of one pixel.
        EXPECT_FLOAT_EQ (shapes.back().area.getX(), (float) ((c.blocks - 1) * c.perBlock) / (float) c.steps * 240.0f);
        EXPECT_FLOAT_EQ (shapes[0].area.getWidth(), 240.0f / (float) c.blocks - 1.0f);
        EXPECT_FLOAT_EQ (shapes[0].area.getHeight(), 100.0f);
        EXPECT_TRUE (shapes[0].filled);
    }

    // The first block holds the one full hit: 1 / max (1 x 4 x 0.55, 1) of fill.
    const auto shapes = buildRhythmFigures (fingerprintOf (16, 16, { spineRole (16, { 0 }) }), only (Settings::beatBlocks), 240.0f, 100.0f);
    // The fill is 1 / 2.2 = 0.4545, which adds 0.025 to the base of 0.02. An empty block keeps
    // that base and so stays faintly visible.
    EXPECT_NEAR (shapes[0].alpha, 1.0f / 2.2f * 0.055f + 0.02f, 1e-6);
    EXPECT_NEAR (shapes[1].alpha, 0.02f, 1e-6);
    EXPECT_NEAR (shapes[1].colour.position - shapes[0].colour.position, 0.12f, 1e-6);
}

TEST (RhythmFigures, TheHorizonStaysInsideItsBand)
{
    // The fraction is held between 0.2 and 0.95: 0.1 gives y = 0.2 x 150 = 30, 1.0 gives 142.5,
    // and 0.5 passes unchanged.
    struct Case { float fraction, y; };

    for (auto c : { Case { 0.1f, 0.2f }, Case { 1.0f, 0.95f }, Case { 0.5f, 0.5f } })
    {
        Settings s = only (Settings::horizon);
        s.horizonFraction = c.fraction;
        const auto shapes = buildRhythmFigures (fingerprintOf (16, 16, { spineRole (16, { 0 }) }), s, 260.0f, 150.0f);
        ASSERT_EQ (shapes.size(), 1u);
        EXPECT_FLOAT_EQ (shapes[0].points[0].y, c.y * 150.0f) << c.fraction;
    }
}

TEST (RhythmFigures, TriangleWidthsFollowTheDrawnSteps)
{
    // The half width is 0.34 of the picture's width divided by the hits, held between 2.5 and 16.
    // Eight hits give 32.5 x 0.34 = 11.05; forty would give 2.21 and are raised to 2.5; three
    // would give about 29.5 and are cut to 16.
    struct Case { int steps; std::vector<int> hits; float halfWidth; };

    std::vector<int> every40 (40);
    std::iota (every40.begin(), every40.end(), 0);

    for (const auto& c : { Case { 40, every40, 2.5f }, Case { 16, { 0, 5, 10 }, 16.0f }, Case { 16, { 0, 2, 4, 6, 8, 10, 12, 14 }, 260.0f / 8.0f * 0.34f } })
    {
        SCOPED_TRACE (c.hits.size());
        // The velocities stay 0 here, so the hit rate alone brings a triangle into the picture.
        auto r = spineRole (c.steps, {});

        for (auto s : c.hits)
            r.hitRate[(size_t) s] = 1.0f;

        const auto shapes = buildRhythmFigures (fingerprintOf (c.steps, 16, { r }), only (Settings::triangles), 260.0f, 150.0f);
        ASSERT_EQ (shapes.size(), c.hits.size());
        EXPECT_NEAR (shapes[1].points[1].x - shapes[1].points[0].x, 2.0f * c.halfWidth, 1e-4);
    }
}

TEST (RhythmFigures, SpineRolesStandAboveAndHangBelowInTurn)
{
    auto first = spineRole (16, { 0, 8 });
    auto second = spineRole (16, { 4, 12 });
    second.name = "second";
    const auto y = 0.74f * 150.0f;
    const auto shapes = buildRhythmFigures (fingerprintOf (16, 16, { first, second }), only (Settings::triangles), 260.0f, 150.0f);
    keepFingerprintPicture (shapes, 260, 150, "two spine roles");
    ASSERT_EQ (shapes.size(), 4u);

    // Points 0 and 1 are the base and point 2 is the tip. As y grows downward, a tip above the
    // horizon has the smaller y. The first role's two triangles come before the second's.
    EXPECT_LT (shapes[0].points[2].y, y);
    EXPECT_LT (shapes[1].points[2].y, y);
    EXPECT_GT (shapes[2].points[2].y, y);
    EXPECT_GT (shapes[3].points[2].y, y);

    // Without a skeleton run every triangle is an outline at 0.45 of the height.
    EXPECT_FALSE (shapes[0].filled);
    EXPECT_TRUE (shapes[0].closed);
    // Velocity 100 gives 0.787 x 0.42 + 0.3 = 0.631 of the 109 px above the horizon, and 0.45 of
    // that is a tip about 30.9 px high.
    EXPECT_NEAR (y - shapes[0].points[2].y, (100.0f / 127.0f * 0.42f + 0.3f) * (y - 2.0f) * 0.45f, 1e-3);
}

TEST (RhythmFigures, SkeletonHitsStandFirmWithTheirNotchesAndTicks)
{
    auto r = spineRole (16, { 4 }, 0.1f);           // rarely heard, but the skeleton run plays it
    r.hasSkeleton = true;
    // The skeleton run outranks the rates: step 4 is drawn filled at a rate of just 0.1. Its notch
    // and tick come from the rates of 0.5, as skeletonAccents and skeletonRatchets stay false.
    r.skeletonHits[4] = true;
    r.skeletonVelocity[4] = 127.0f;
    r.accentRate[4] = 0.5f;
    r.ratchetRate[4] = 0.5f;
    r.hitRate[9] = 0.8f;                             // heard often, not in the skeleton run
    r.accentRate[9] = 0.9f;
    r.ratchetRate[9] = 0.9f;
    r.hitRate[11] = 0.2f;                            // too faint to draw

    const auto y = 0.74f * 150.0f;
    const auto shapes = buildRhythmFigures (fingerprintOf (16, 16, { r }), only (Settings::triangles), 260.0f, 150.0f);
    ASSERT_EQ (shapes.size(), 4u);

    EXPECT_TRUE (shapes[0].filled);
    // Velocity 127 gives 0.42 + 0.3 = 0.72, without the 0.45 that outlines are lowered by: 0.72 x
    // 109 = 78.5 px.
    EXPECT_NEAR (y - shapes[0].points[2].y, 0.72f * (y - 2.0f), 1e-3);
    EXPECT_EQ (shapes[1].colour.source, FingerprintColour::background);    // the notch
    EXPECT_TRUE (shapes[1].filled);
    EXPECT_EQ (shapes[2].colour.source, FingerprintColour::grey);          // the tick
    EXPECT_FALSE (shapes[2].closed);
    EXPECT_FALSE (shapes[3].filled);                                        // step 9: an outline, no notch or tick
    EXPECT_NEAR (shapes[3].alpha, 0.6f, 1e-6);
}

TEST (RhythmFigures, OtherRolesGetALaneWithWavesDiscsImpulsesAndRings)
{
    auto hat = role (16, { 2, 6, 10, 14 });
    hat.hitRate[7] = 0.1f;                           // a loose impulse, below the drawing threshold
    const auto f = fingerprintOf (16, 16, { spineRole (16, { 0, 8 }), hat });
    const auto shapes = buildRhythmFigures (f, only (Settings::waves | Settings::discs | Settings::looseImpulses), 260.0f, 150.0f);

    // Swing 50, no nudge and every hit certain: tension 0, straight segments through the four hits.
    ASSERT_GE (shapes.size(), 1u);
    EXPECT_EQ (shapes[0].kind, FingerprintShape::polyline);
    // The wave has two points more than the role has hits. The spine role adds no shape, since
    // triangles were not asked for.
    EXPECT_EQ (shapes[0].points.size(), 6u);
    // In numbers: 111 - 105 x 0.5 - 3 = 55.5, about halfway between the horizon and the top.
    const auto laneY = 0.74f * 150.0f - (0.74f * 150.0f - 6.0f) * 0.5f - 3.0f;
    EXPECT_NEAR (shapes[0].points[0].y, laneY, 1e-3);
    EXPECT_EQ (countKind (shapes, FingerprintShape::circle), 2);          // two discs
    EXPECT_EQ ((int) shapes.size(), 1 + 2 + 5);                             // wave, discs, impulses on 2, 6, 7, 10, 14

    // A swung role curves.
    hat.swing = 62;
    const auto swung = buildRhythmFigures (fingerprintOf (16, 16, { hat }), only (Settings::waves), 260.0f, 150.0f);
    ASSERT_EQ (swung.size(), 1u);
    EXPECT_EQ (swung[0].kind, FingerprintShape::path);

    // The two shares enclose the limit: a quarter of odd cycles is enough for a ring, a fifth is
    // not.
    struct Case { float share; int rings; };

    for (auto c : { Case { 0.25f, 1 }, Case { 0.2f, 0 } })
    {
        auto odd = hat;
        odd.oddCycleShare = c.share;
        const auto rings = buildRhythmFigures (fingerprintOf (16, 16, { odd }), only (Settings::polymeterRings), 260.0f, 150.0f);
        EXPECT_EQ ((int) rings.size(), c.rings) << c.share;
    }
}

TEST (RhythmFigures, TheSurpriseIsTheFirstMostUndecidedHit)
{
    // All three hits are equally undecided at 0.5, so the order of search decides: the first role
    // wins over the earlier step 1 of the second, and within it step 2 comes before 5, although 5
    // is listed first. The centre is 2.5 / 16 x 260 = 40.6.
    auto first = role (16, { 5, 2 }, 0.5f);
    auto second = role (16, { 1 }, 0.5f);
    second.name = "second";
    const auto shapes = buildRhythmFigures (fingerprintOf (16, 16, { first, second }), only (Settings::surprise), 260.0f, 150.0f);
    keepFingerprintPicture (shapes, 260, 150, "surprise");

    ASSERT_EQ (shapes.size(), 8u);     // a disc, a ring and six rays
    EXPECT_NEAR (shapes[0].centre.x, 2.5f / 16.0f * 260.0f, 1e-3);
    EXPECT_TRUE (shapes[0].filled);
    EXPECT_FALSE (shapes[1].filled);
    // The height sets the limit here: 150 x 0.11 = 16.5 is less than 16.25 x 1.15 = 18.7.
    EXPECT_NEAR (shapes[0].radius, std::min (260.0f / 16.0f * 1.15f, 150.0f * 0.11f), 1e-4);

    // Hits that always or never play are no surprise.
    EXPECT_TRUE (buildRhythmFigures (fingerprintOf (16, 16, { role (16, { 0, 4 }) }), only (Settings::surprise), 260.0f, 150.0f).empty());
}

TEST (RhythmFigures, AFullPictureOfSeveralRoles)
{
    // Brings the variants together in one picture: a kick with a skeleton run that omits its hit
    // at step 6, a snare without such a run, a swung hat with odd cycles, and a sparse, nudged
    // role. Only a lower bound on the shape count is checked.
    auto kick = spineRole (16, { 0, 6, 10 });
    kick.hasSkeleton = true;
    kick.skeletonHits[0] = kick.skeletonHits[10] = true;
    kick.accentRate[0] = 0.8f;
    auto snare = spineRole (16, { 4, 12 }, 0.9f);
    auto hat = role (16, { 0, 2, 4, 6, 8, 10, 12, 14 }, 0.7f);
    hat.swing = 58;
    hat.oddCycleShare = 0.5f;
    auto ghost = role (16, { 3, 7, 11 }, 0.35f);
    ghost.nudgeMs = 8.0;

    const auto shapes = buildRhythmFigures (fingerprintOf (16, 16, { kick, snare, hat, ghost }), {}, 520.0f, 300.0f);
    keepFingerprintPicture (shapes, 520, 300, "four roles");
    EXPECT_GT (shapes.size(), 20u);
}
