/*
 * Checks the list of shapes that melodicFigures makes from a melodic fingerprint, picture settings
 * and a size in pixels. The tests start from the same eight-step fingerprint, line(), and change a
 * field or two where a case needs it. Most ask through only() for one or two figures, so that the
 * count and order of the shapes can be stated exactly. Expected positions rest on a step column of
 * width / 8 and a field whose bottom is the low note.
 */
#include "Gui/Fingerprint/MelodicFigures.h"

#include "Support/FingerprintPicture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    using namespace Gui;
    using selkor::test::keepFingerprintPicture;
    using Service::MelodicFingerprint;
    using Settings = MelodicPictureSettings;
    using Note = Service::MelodicGrammar::NoteStep;

    Note onset (int pitch, int velocity = 100)
    {
        Note n;
        n.on = true;
        n.pitch = pitch;
        n.velocity = velocity;
        return n;
    }

    // A tied step is still on and keeps its pitch, so on alone does not tell an onset from a held
    // note.
    Note tied (int pitch)
    {
        auto n = onset (pitch);
        n.tie = true;
        return n;
    }

    /** Eight steps over C minor pentatonic from C3 to C4: a line of four onsets, a held note
        to the last step, a B phrase, kicks on the beats. */
    MelodicFingerprint line()
    {
        MelodicFingerprint f;
        f.steps = 8;
        f.barSteps = 8;
        f.seeds = 32;
        f.low = 48;
        f.high = 60;
        f.declaredLow = 48;
        f.declaredHigh = 57;
        f.scaleSize = 5;
        f.scale = { 0, 3, 5, 7, 10 };
        f.perStep.assign (8, {});
        // One value per step and pitch, step after step: 8 steps by the 13 notes 48 to 60. Pitch
        // 55 at step 4 sits at 4 x 13 + 7 = 59.
        f.pitchGrid.assign (8 * 13, 0.0f);
        f.tension.assign (8, 0.3f);
        f.kickSteps = { true, false, false, false, true, false, false, false };

        f.referenceLine = { onset (48), Note(), onset (51), tied (51), onset (55, 127), Note(), onset (58), tied (58) };
        f.referenceLine[4].accent = true;
        f.referenceLine[6].slide = true;
        f.referenceLine[2].anchored = true;
        f.phraseB = { onset (60), Note(), Note(), Note(), onset (55), Note(), Note(), Note() };

        // Onsets and tied steps get 0.9 at their own pitch, rests keep zeros. No step is divided
        // between notes, which the surprise test relies on.
        for (int i = 0; i < 8; ++i)
            if (f.referenceLine[(size_t) i].on)
                f.pitchGrid[(size_t) (i * 13 + f.referenceLine[(size_t) i].pitch - 48)] = 0.9f;
        return f;
    }

    // The figures are bits, so flags can be joined with |; the other settings keep their defaults.
    Settings only (std::int32_t figures)
    {
        Settings s;
        s.figures = figures;
        return s;
    }
}

TEST (MelodicFigures, NothingIsDrawnWithoutAReferenceLineRoomOrFigures)
{
    auto failed = line();
    failed.referenceLine.clear();
    EXPECT_TRUE (melodicFigures (failed, Settings(), 260, 150).empty()) << "not even the rails";

    auto stopped = line();
    stopped.error = "stopped";
    EXPECT_TRUE (melodicFigures (stopped, Settings(), 260, 150).empty());
    EXPECT_TRUE (melodicFigures (line(), only (0), 260, 150).empty());
    EXPECT_TRUE (melodicFigures (line(), Settings(), 260, 1).empty());

    const auto all = melodicFigures (line(), Settings(), 260, 150);
    keepFingerprintPicture (all, 260, 150, "all-figures");
    EXPECT_GT (all.size(), 20u);
}

TEST (MelodicFigures, TheFieldAndTheRailFollowTheShareOfTheHeight)
{
    // At 0.2 the field ends at 60, yet the rail is expected at 105, which is 0.7 x 150, and not at
    // 60 + 13.5 = 73.5. At 1.0 the sum 142.5 + 13.5 = 156 would leave the picture, hence 147.
    struct Case { float share, bottom, rail; };
    // 0.82 of 150: F = 123, rail at 13.5 + 123; 0.2 is 0.4, 1.0 is 0.95 (rail held 3 px above the bottom).
    for (const auto c : { Case { 0.82f, 123.0f, 136.5f }, Case { 0.2f, 60.0f, 105.0f }, Case { 1.0f, 142.5f, 147.0f } })
    {
        SCOPED_TRACE (c.share);
        auto settings = only (Settings::fieldRails | Settings::drumTether);
        settings.fieldShare = c.share;
        const auto shapes = melodicFigures (line(), settings, 260, 150);

        // The band's bottom is the declared low note, which is the grid's low: the field bottom.
        ASSERT_EQ (shapes[0].kind, FingerprintShape::rect);
        EXPECT_NEAR (shapes[0].area.getBottom(), c.bottom, 1.0e-3f);

        const auto rail = std::find_if (shapes.begin(), shapes.end(), [] (const FingerprintShape& s)
                                        { return s.kind == FingerprintShape::polyline && s.alpha == 0.25f; });
        ASSERT_NE (rail, shapes.end());
        EXPECT_NEAR (rail->points[0].y, c.rail, 1.0e-3f);
    }
}

TEST (MelodicFigures, RailsRunOnScaleTonesAndTheBandOnlyWithADeclaredRegister)
{
    auto f = line();
    const auto rails = melodicFigures (f, only (Settings::fieldRails), 260, 150);
    keepFingerprintPicture (rails, 260, 150, "field-rails");
    // C3 .. C4 in C minor pentatonic: C, Eb, F, G, Bb, C: six rails, after the band and its two edges.
    EXPECT_EQ (rails.size(), 3u + 6u);
    EXPECT_EQ (rails[3].alpha, 0.28f) << "the key root is the stronger rail";
    EXPECT_EQ (rails[4].alpha, 0.12f);

    f.declaredLow = 0;
    f.declaredHigh = 0;
    const auto plain = melodicFigures (f, only (Settings::fieldRails), 260, 150);
    EXPECT_EQ (plain.size(), 6u) << "no band, only the scale rails";
}

TEST (MelodicFigures, PhraseBNeedsTwoOnsets)
{
    auto f = line();
    EXPECT_EQ (melodicFigures (f, only (Settings::phraseB), 260, 150).size(), 1u + 2u);
    // Two steps are on here, but one is a tie: a single onset leaves nothing to join.
    f.phraseB = { onset (60), Note(), tied (60) };
    EXPECT_TRUE (melodicFigures (f, only (Settings::phraseB), 260, 150).empty());
}

TEST (MelodicFigures, TheThreadGlidesAndTiesToTheLastStep)
{
    const auto shapes = melodicFigures (line(), only (Settings::thread), 260, 150);
    keepFingerprintPicture (shapes, 260, 150, "thread");
    // Three joins between four onsets (the slide into step 6 is a curve), then two tie bars.
    ASSERT_EQ (shapes.size(), 3u + 2u);
    EXPECT_EQ (shapes[0].kind, FingerprintShape::polyline);
    EXPECT_EQ (shapes[2].kind, FingerprintShape::path);

    const auto column = 260.0f / 8.0f;
    // The tie at step 7 ends at 7.5 x 32.5 + 0.35 x 32.5 = 255.125, just short of the right edge.
    const auto& lastBar = shapes[4];
    EXPECT_EQ (lastBar.strokeWidth, 3.0f);
    EXPECT_NEAR (lastBar.points[1].x, 7.5f * column + 0.35f * column, 1.0e-3f) << "ends at x(S - 1) + 0.35 c";
}

TEST (MelodicFigures, AttackDotsGrowWithVelocityUpToTheColumn)
{
    // The columns are 32.5 and 10 px wide: 0.42 x 32.5 = 13.65 leaves the 5 px alone, 0.42 x 10 =
    // 4.2 cuts it.
    struct Case { float width, radius; };
    // Velocity 127 with scale 1: 3.4 + 1.6 = 5 while 0.42 c allows it, else 0.42 c.
    for (const auto c : { Case { 260.0f, 5.0f }, Case { 80.0f, 0.42f * 10.0f } })
    {
        SCOPED_TRACE (c.width);
        const auto shapes = melodicFigures (line(), only (Settings::attacks), c.width, 150);
        // Onsets at 0, 2, 4 (accented: a dot and a ring), 6.
        ASSERT_EQ (shapes.size(), 5u);
        // Steps 0 and 2 take one shape each, so index 2 is the dot of step 4 and index 3 its ring.
        EXPECT_NEAR (shapes[2].radius, c.radius, 1.0e-3f);
        EXPECT_TRUE (shapes[2].filled);
        EXPECT_EQ (shapes[2].alpha, 0.95f);
        EXPECT_NEAR (shapes[3].radius, c.radius + 1.6f, 1.0e-3f);
    }
}

TEST (MelodicFigures, TheTetherAndTheSurprise)
{
    const auto tether = melodicFigures (line(), only (Settings::drumTether), 260, 150);
    EXPECT_EQ (tether.size(), 1u + 2u + 1u) << "the rail, two kicks, one drum-placed note";

    auto f = line();
    EXPECT_TRUE (melodicFigures (f, only (Settings::surprise), 260, 150).empty()) << "every step certain";
    // Step 5 is a rest in the line, so the star has no onset pitch to sit on. It goes to 54,
    // halfway between 48 and 60, at y = 123 - 60 = 63.
    for (int note = 48; note < 52; ++note)
        f.pitchGrid[(size_t) (5 * 13 + note - 48)] = 0.25f;     // step 5 undecided between four notes
    const auto star = melodicFigures (f, only (Settings::surprise), 260, 150);
    keepFingerprintPicture (star, 260, 150, "surprise");
    ASSERT_EQ (star.size(), 8u);
    EXPECT_NEAR (star[0].centre.x, 5.5f * 260.0f / 8.0f, 1.0e-3f);
    EXPECT_NEAR (star[0].centre.y, 123.0f - (54.0f - 48.0f) / 12.0f * 120.0f, 1.0e-3f) << "no onset there: the middle note";
}
