/*
 * Exercises writeAntiPattern, which derives a second line from a finished one. A motif with
 * transforms gives a chain of newly transformed copies. Otherwise the line is copied and its free
 * attacks are varied bar by bar: about a third get a new pitch, and others may move an octave or
 * one step later. The tests fill the fixture's context first, call write, and compare the result
 * with the untouched source line, over many seeds where the outcome depends on draws.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Support/JsonText.h"
#include "Support/MelodicGrammarRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    using namespace Service::MelodicGrammar;
    using selkor::test::parseValid;

    /** A finished run of 4 bars of 16 steps in C major over a C chord, register 28..52, whose
        line is empty until a test writes it. */
    struct AntiFixture
    {
        explicit AntiFixture (std::uint64_t seed, int steps = 64)
            : style (parseValid (R"({"rules": {}, "roles": {}})")),
              context (style, style["rules"].clone(), style["roles"].clone(), params (seed, steps), selkor::test::melodic::cMajor(), drums, report)
        {
            context.stepsPerBar = 16;
            // Rounds up, so a begun bar counts: 48 steps give 3 bars and 16 give 1.
            context.bars = (steps + 15) / 16;
            context.registerLo = 28;
            context.registerHi = 52;
            // Every step needs a rest in place first, as attack indexes the line without a bounds
            // check.
            context.line.assign ((size_t) steps, NoteStep {});
        }

        static Params params (std::uint64_t seed, int steps)
        {
            Params p;
            p.steps = steps;
            p.seed = seed;
            return p;
        }

        // Returns the note so that a test can set further flags on it; everything but on and pitch
        // keeps its value.
        NoteStep& attack (int step, int pitch)
        {
            auto& note = context.line[(size_t) step];
            note.on = true;
            note.pitch = pitch;
            return note;
        }

        std::vector<NoteStep> write()
        {
            std::vector<NoteStep> out;
            context.writeAntiPattern (out);
            return out;
        }

        // Members are constructed in the order of declaration, and the context's constructor takes
        // the three above it. Moving context up would hand it objects that do not exist yet.
        juce::var style;
        Drums drums;
        Report report;
        Context context;
    };

    // Tells copies from changed notes by the fields named here. A field missing from this list
    // would go unchecked in the tests that expect an exact copy.
    bool sameNote (const NoteStep& a, const NoteStep& b)
    {
        return a.on == b.on && a.pitch == b.pitch && a.tie == b.tie && a.slide == b.slide && a.velocity == b.velocity
            && a.accent == b.accent && a.anchored == b.anchored && a.chromatic == b.chromatic;
    }
}

TEST (MelodicGrammarAntiPattern, ALineWithoutFreeAttacksIsCopied)
{
    for (std::uint64_t seed = 0; seed < 20; ++seed)
    {
        AntiFixture fixture (seed);

        for (int s = 0; s < 64; s += 2)
        {
            auto& note = fixture.attack (s, 37);

            // Each attack is barred from change in one of two ways, kept on the beats and
            // chromatic between them. That leaves no candidates, so the copy must be exact for any
            // seed.
            if (s % 4 == 0)
                fixture.context.kept[(size_t) s] = true;
            else
                note.chromatic = true;
        }

        const auto out = fixture.write();
        ASSERT_EQ (out.size(), 64u);

        for (int s = 0; s < 64; ++s)
            EXPECT_TRUE (sameNote (out[(size_t) s], fixture.context.line[(size_t) s])) << seed << " " << s;
    }
}

TEST (MelodicGrammarAntiPattern, ALoneAttackIsRepitchedInPlaceByItsDegreeDraw)
{
    // Offsets in scale degrees from the chord root: root, fifth, third, seventh, second, fourth,
    // sixth. The draw picks a position in this table, so changing the order changes the pitches.
    const int degreeOrder[] { 0, 4, 2, 6, 1, 3, 5 };
    const int scale[] { 0, 2, 4, 5, 7, 9, 11 };

    for (std::uint64_t seed = 0; seed < 30; ++seed)
    {
        AntiFixture fixture (seed);

        // Chord roots D (bar 0, 2), G (bar 1, 3).
        for (int s = 0; s < 128; ++s)
            fixture.context.harmony.chordRoot[(size_t) s] = (s / 16) % 2 == 0 ? 2 : 7;

        // One attack in a bar is its only candidate and is therefore certain to be re-pitched. It
        // also has to stay on its step, though the next one is free.
        for (int b = 0; b < 4; ++b)
            fixture.attack (b * 16 + 5, 37);

        const auto out = fixture.write();

        for (int b = 0; b < 4; ++b)
        {
            const auto step = b * 16 + 5;
            ASSERT_TRUE (out[(size_t) step].on) << seed << " " << b;
            const auto root = b % 2 == 0 ? 2 : 7;
            // Repeats the draw from the seed and the bar number. The last remainder keeps the
            // index in the table even for a draw of 1, where floor gives 7.
            const auto d = degreeOrder[(int) std::floor (selkor::seededUnitNoise (seed, 5020, b, 0) * 7) % 7];
            const auto degree = root == 2 ? 1 : 4;
            // The C++ remainder keeps the sign, hence the added 12. With root G and d = 4, the
            // degree is (4 + 4) % 7 = 1, which is D; 2 - 7 = -5 becomes 7, a fifth.
            const auto interval = ((scale[(degree + d) % 7] - root) % 12 + 12) % 12;
            EXPECT_EQ (out[(size_t) step].pitch, fixture.context.placePitch (step, root, interval, false)) << seed << " " << b;
        }

        EXPECT_EQ (std::count_if (out.begin(), out.end(), [] (const NoteStep& n) { return n.on; }), 4);
    }
}

TEST (MelodicGrammarAntiPattern, AThirdOfTheCandidatesIsRepitched)
{
    // The counts fit a third rounded to the nearest whole number, but at least one: 4 / 3 gives 1,
    // 5 / 3 gives 2 and 7 / 3 gives 2, while a single candidate still gives 1.
    struct Case { int candidates, repitched; };

    for (const auto c : { Case { 1, 1 }, Case { 2, 1 }, Case { 3, 1 }, Case { 4, 1 }, Case { 5, 2 }, Case { 6, 2 }, Case { 7, 2 } })
    {
        for (std::uint64_t seed = 0; seed < 20; ++seed)
        {
            SCOPED_TRACE (juce::String (c.candidates) + " candidates, seed " + juce::String ((int) seed));
            // Sixteen steps make one bar, so all attacks compete for the same share.
            AntiFixture fixture (seed, 16);

            // C sharp is never the pitch class of a re-pitched note; pushes and octaves keep it.
            for (int k = 0; k < c.candidates; ++k)
                fixture.attack (2 * k, 37);

            const auto out = fixture.write();
            int moved = 0, attacks = 0;

            // Looks at every step and not just at the original ones, because a pushed note sits
            // one step later and still has to be counted.
            for (const auto& note : out)
                if (note.on)
                {
                    ++attacks;
                    moved += note.pitch % 12 != 1 ? 1 : 0;
                }

            EXPECT_EQ (attacks, c.candidates);
            EXPECT_EQ (moved, c.repitched);
        }
    }
}

TEST (MelodicGrammarAntiPattern, OctaveMovesStayInTheRegister)
{
    // Proves that an octave move happened for some seed. Without it the range checks would also
    // pass if notes never moved.
    bool movedDown = false;

    for (std::uint64_t seed = 0; seed < 200; ++seed)
    {
        AntiFixture fixture (seed);
        fixture.context.registerLo = 40;

        // Two notes on the top of a one-octave register in every bar: one is re-pitched, the
        // other may move an octave, and only down. A re-pitched note never lands on the
        // register's lowest E, so that pitch shows an octave move.
        for (int b = 0; b < 4; ++b)
        {
            // From 52 an octave up would be 64, outside the register, while an octave down is 40,
            // exactly its lowest pitch.
            fixture.attack (b * 16, 52);
            fixture.attack (b * 16 + 8, 52);
        }

        for (const auto& note : fixture.write())
            if (note.on)
            {
                EXPECT_GE (note.pitch, 40) << seed;
                EXPECT_LE (note.pitch, 52) << seed;
                movedDown = movedDown || note.pitch == 40;
            }
    }

    EXPECT_TRUE (movedDown);
}

TEST (MelodicGrammarAntiPattern, PushesMoveOnlyFreeNotesOntoFreeSteps)
{
    int pushes = 0;

    for (std::uint64_t seed = 0; seed < 200; ++seed)
    {
        AntiFixture fixture (seed);

        for (int b = 0; b < 4; ++b)
        {
            const auto start = b * 16;
            // Of the six notes in a bar, at most those at 4 and 7 can be pushed. Those at 0 and 3
            // are held by their flags, 6 has a neighbour at 7, and 15 meets the next bar's first
            // note or, at step 63, the end of the line.
            fixture.attack (start, 36).anchored = true;
            fixture.attack (start + 3, 40).slide = true;
            fixture.attack (start + 4, 43);
            fixture.attack (start + 6, 45);
            fixture.attack (start + 7, 47);
            fixture.attack (start + 15, 38);
        }

        const auto out = fixture.write();
        const auto& line = fixture.context.line;

        for (int s = 0; s < 64; ++s)
        {
            SCOPED_TRACE (juce::String ((int) seed) + " step " + juce::String (s));

            if (line[(size_t) s].anchored || line[(size_t) s].slide)
            {
                EXPECT_TRUE (out[(size_t) s].on && out[(size_t) s].anchored == line[(size_t) s].anchored
                             && out[(size_t) s].slide == line[(size_t) s].slide);
            }

            // A note that left its step went to the next one, which was free.
            if (line[(size_t) s].on && ! out[(size_t) s].on)
            {
                ++pushes;
                // Fatal, since the lines below read the following step, which the last step of the
                // line does not have.
                ASSERT_LT (s + 1, 64);
                EXPECT_FALSE (line[(size_t) s + 1].on);
                EXPECT_TRUE (out[(size_t) s + 1].on);
                EXPECT_EQ (out[(size_t) s + 1].velocity, line[(size_t) s].velocity);
            }

            // The reverse check: a note on a formerly empty step must have come from the step
            // before it, which is now empty. Together with the check above, this rules out notes
            // that are lost or added.
            if (out[(size_t) s].on && ! line[(size_t) s].on)
            {
                EXPECT_TRUE (s > 0 && line[(size_t) s - 1].on && ! out[(size_t) s - 1].on);
            }
        }
    }

    EXPECT_GT (pushes, 0);
}

TEST (MelodicGrammarAntiPattern, AChoicePitchRuleDrawsTheInterval)
{
    struct Case { const char* rule; juce::StringArray notes; int interval; };

    // Options are keyed by interval in semitones. The second case expects the option named in the
    // notes, and "x" matches none. In the third the only option is a passing interval, which must
    // not be used, so the fifth, 7, takes its place.
    for (const auto& c : { Case { R"({"options": {"4": 1}})", {}, 4 },
                           Case { R"({"options": {"4": 1, "9": 1}})", { "9", "x" }, 9 },
                           Case { R"({"options": {"1": 1}, "passingAllowed": ["1"]})", {}, 7 } })
    {
        SCOPED_TRACE (c.rule);
        AntiFixture fixture (5, 16);
        fixture.context.pitchRule = parseValid (c.rule);
        fixture.context.optionNotes = c.notes;
        fixture.attack (3, 37);
        const auto out = fixture.write();
        EXPECT_EQ (out[3].pitch, fixture.context.placePitch (3, 0, c.interval, false));

        // After a Markov walk the note is re-pitched by scale degree instead, inside the scale.
        fixture.context.markovPitched = true;
        // Writes again from the same context, which works because writing leaves the source line
        // as it was. The source pitch, C sharp, lies outside C major, so leaving that pitch class
        // shows that the note was re-pitched.
        const auto byDegree = fixture.write();
        EXPECT_EQ (byDegree[3].pitch % 12 == 1, false);
    }
}

TEST (MelodicGrammarAntiPattern, AMotifWithTransformsGivesAChainOfFreshCopies)
{
    // The motif is 32 steps long: 64 steps hold two whole copies, 48 hold one and a half, so the
    // last copy has to be cut.
    for (const auto steps : { 64, 48 })
    {
        SCOPED_TRACE (steps);
        AntiFixture fixture (11, steps);
        auto& context = fixture.context;
        context.motifBars = 2;
        context.motifOps = parseValid (R"({"options": {"transposeDiatonic": {"degrees": [1, 2, 3]}}})");
        context.motifOpsName = "moves";
        context.motif.assign (32, NoteStep {});

        for (int s = 0; s < 32; s += 4)
        {
            context.motif[(size_t) s].on = true;
            context.motif[(size_t) s].pitch = 36 + (s / 4) % 5;
        }

        // This note of the line must not show in the result, which comes from the motif alone.
        fixture.attack (1, 50);
        // The same arguments always give the same copy, so the expected chain can be made before
        // the write. The first argument tells the copies apart: 1000 for the first, 1001 for the
        // second.
        const auto first = context.transformMotif (1000, 7000, true, false);
        const auto second = context.transformMotif (1001, 7000, true, false);
        const auto out = fixture.write();

        for (int s = 0; s < steps; ++s)
            EXPECT_TRUE (sameNote (out[(size_t) s], s < 32 ? first[(size_t) s] : second[(size_t) s - 32])) << s;

        // Fresh: the copies are transformed, and the line's report counts none of them.
        EXPECT_FALSE (sameNote (first[0], context.motif[0]));
        EXPECT_EQ (context.transformed, 0);
        EXPECT_TRUE (fixture.report.draws.isEmpty());
    }
}
