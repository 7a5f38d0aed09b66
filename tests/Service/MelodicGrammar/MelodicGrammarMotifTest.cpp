/*
 * Checks how a motif is repeated through the rest of a line: unchanged, altered by a transform, or
 * started a step early. MotifFixture builds a context around a hand-written motif, and a test may
 * set chances such as transformP, returnP and anticipate on it before playing. playRepeats drives
 * playMotifRepeat bar by bar and the result is read from context.line, while tests of single
 * transforms call transformMotif and read the steps it returns. Both paths leave counters in the
 * context and draw texts in the fixture's report. The seed is fixed, so a test can recompute an
 * expected draw with seededUnitNoise.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Support/JsonText.h"
#include "Support/MelodicGrammarRun.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using namespace Service::MelodicGrammar;
    using selkor::test::parseValid;

    constexpr std::uint64_t motifSeed = 31;

    /** A Context of 8 bars of 16 steps in C major whose run has a 2-bar motif and the given
        ops rule. The motif: C (held over two steps, anchored) on 0, E on 4, G on 8, B on 12 and
        D on 16 of a line that is otherwise silent, its last step a rest. */
    struct MotifFixture
    {
        // The rules and roles are cloned because copying a juce::var that holds an object shares
        // that object; the context gets trees of its own, apart from style.
        explicit MotifFixture (const char* ops, int repetition = 50)
            : style (parseValid (R"({"rules": {}, "roles": {}})")),
              context (style, style["rules"].clone(), style["roles"].clone(), params (repetition), selkor::test::melodic::cMajor(), drums, report)
        {
            context.stepsPerBar = 16;
            context.bars = 8;
            context.registerLo = 28;
            context.registerHi = 60;
            // 8 bars of 16 steps give 128, which must agree with the steps set in params().
            context.line.assign (128, NoteStep {});
            context.motifBars = 2;
            context.motifOps = parseValid (ops);
            // This name prefixes the entry written for a skipped transform, as in "moves twist
            // (transform)".
            context.motifOpsName = "moves";

            context.motif.assign (32, NoteStep {});
            const std::pair<int, int> attacks[] { { 0, 36 }, { 4, 40 }, { 8, 43 }, { 12, 47 }, { 16, 38 } };

            for (const auto& [step, pitch] : attacks)
            {
                auto& note = context.motif[(size_t) step];
                note.on = true;
                note.pitch = pitch;
                // Each attack gets its own velocity (90, 94, 98, 102, 106), so sameStep can tell
                // the notes apart by more than their pitch.
                note.velocity = 90 + step;
            }

            context.motif[0].anchored = true;
            context.motif[0].slide = true;
            // The copy comes after anchored is set, so the held step carries the anchor, pitch and
            // velocity of its attack; the next two lines then turn it into a tie without a slide.
            context.motif[1] = context.motif[0];
            context.motif[1].tie = true;
            context.motif[1].slide = false;
        }

        // Static because the constructor calls it while initializing context, before that member
        // exists.
        static Params params (int repetition)
        {
            Params p;
            p.steps = 128;
            p.seed = motifSeed;
            p.macros["repetition"] = repetition;
            return p;
        }

        /** Plays bars 2..7 as the pipeline run does. */
        void playRepeats()
        {
            // Starts at bar 2 because bars 0 and 1 belong to the motif itself, which the fixture
            // keeps in context.motif and does not write into the line.
            for (int bar = 2; bar < 8; ++bar)
            {
                context.bar = bar;
                context.barStart = bar * 16;
                context.barLength = 16;
                // The bars must be played in ascending order with their position set first: an
                // anticipating bar looks at the step before barStart and takes it over if it
                // rests.
                context.playMotifRepeat (bar);
            }
        }

        // Rests become -1 whatever pitch they store, so a comparison does not depend on the -1000
        // that a written-back rest holds.
        std::vector<int> pitchesOf (const std::vector<NoteStep>& line) const
        {
            std::vector<int> pitches;

            for (const auto& note : line)
                pitches.push_back (note.on ? note.pitch : -1);

            return pitches;
        }

        juce::var style;
        Drums drums;
        Report report;
        // Declared last because members are initialized in declaration order, and the constructor
        // passes style, drums and report to it.
        Context context;
    };

    // Compares rests by their stored fields too. As anchored is included, a repeat equal to the
    // motif must have kept its anchor, which a transformed one loses.
    bool sameStep (const NoteStep& a, const NoteStep& b)
    {
        return a.on == b.on && a.pitch == b.pitch && a.tie == b.tie && a.slide == b.slide && a.velocity == b.velocity
            && a.accent == b.accent && a.anchored == b.anchored && a.chromatic == b.chromatic;
    }
}

//==============================================================================
TEST (MelodicGrammarMotif, EveryBarAfterTheMotifPlaysItsRepeat)
{
    MotifFixture fixture (R"({"options": {"shiftMotif": {"by": [1]}}})");
    fixture.context.transformP = 1.0;
    fixture.playRepeats();
    const auto& line = fixture.context.line;

    // Repeat e covers bars 2e and 2e + 1: each is the motif moved one step later.
    for (int e = 1; e <= 3; ++e)
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (line[(size_t) (32 * e + i)].on, fixture.context.motif[(size_t) ((i + 31) % 32)].on) << e << " " << i;

    // Six bars need three entries, since both bars of a repeat read the same transformed motif.
    // Transforming once per bar would raise the counter below to 6 and double the draws.
    EXPECT_EQ (fixture.context.transformCache.size(), 3u);
    EXPECT_EQ (fixture.context.transformed, 3);
    EXPECT_EQ (fixture.report.draws.joinIntoString ("|"), "repeat 1 -> shiftMotif|repeat 2 -> shiftMotif|repeat 3 -> shiftMotif");

    // The bars before the motif's end are not touched.
    for (int s = 0; s < 32; ++s)
        EXPECT_FALSE (line[(size_t) s].on) << s;
}

// transformP is left as the context derives it from the repetition macro, so this covers the step
// from macro to chance. At 100 the repeats are exact copies; at 20 all three transform with this
// seed.
TEST (MelodicGrammarMotif, RepetitionDecidesWhetherRepeatsTryATransform)
{
    for (const auto repetition : { 100, 20 })
    {
        SCOPED_TRACE (repetition);
        MotifFixture fixture (R"({"options": {"transposeDiatonic": {"degrees": [1]}}})", repetition);
        // Anticipation needs the transform chance as well: at repetition 100 it is 0.
        fixture.context.anticipate = 1.0;
        fixture.playRepeats();
        const auto& line = fixture.context.line;

        if (repetition == 100)
        {
            for (int s = 32; s < 128; ++s)
                EXPECT_TRUE (sameStep (line[(size_t) s], fixture.context.motif[(size_t) (s % 32)])) << s;

            EXPECT_EQ (fixture.context.transformed, 0);
            EXPECT_EQ (fixture.context.anticipations, 0);
        }
        else
        {
            EXPECT_EQ (fixture.context.transformed, 3);
            EXPECT_EQ (fixture.report.draws.size(), 3);
        }
    }
}

// Calls transformMotif directly to separate its two gates. With every set to 2, repeats 2, 4 and 6
// go back to the motif and 1, 3 and 5 are shifted.
TEST (MelodicGrammarMotif, ReturningToTheMotifActsOnlyOnItsRepeats)
{
    MotifFixture fixture (R"({"options": {"shiftMotif": {"by": [2]}}, "returnToOriginal": {"every": 2}})");
    auto& context = fixture.context;
    context.transformP = 1.0;
    context.returnP = 1.0;

    for (int e = 1; e <= 6; ++e)
    {
        const auto played = context.transformMotif (e, 6000, false, true);
        const auto back = e % 2 == 0;
        // Steps 0 and 2 tell the two results apart: the motif sounds on 0 and rests on 2, while a
        // shift by 2 moves the first attack to 2 and brings the rest from step 30 to 0.
        EXPECT_EQ (played[0].on, back) << e;
        EXPECT_EQ (played[2].on, ! back) << e;
    }

    EXPECT_EQ (context.backToMotif, 3);
    EXPECT_EQ (context.transformed, 3);

    // Forced: no return and no gate, and nothing is counted without reportIt.
    context.transformP = 0.0;
    // Repeat 2 would normally return to the motif, and a transformP of 0 would block the
    // transform. The third argument overrides both, so the shifted attack appears on step 2.
    EXPECT_TRUE (context.transformMotif (2, 6000, true, false)[2].on);
    EXPECT_EQ (context.backToMotif, 3);
    EXPECT_EQ (context.transformed, 3);
}

TEST (MelodicGrammarMotif, AnUnknownTransformIsSkippedAndTheRepeatPlaysTheMotif)
{
    MotifFixture fixture (R"({"options": {"twist": 1}})");
    fixture.context.transformP = 1.0;
    fixture.playRepeats();

    for (int s = 32; s < 128; ++s)
        EXPECT_TRUE (sameStep (fixture.context.line[(size_t) s], fixture.context.motif[(size_t) (s % 32)])) << s;

    // Three repeats try the unknown transform, yet the report holds it once.
    EXPECT_EQ (fixture.report.skipped.joinIntoString ("|"), "moves twist (transform)");
    EXPECT_EQ (fixture.context.transformed, 0);
}

// The unknown transform "twist" is used on purpose: transformP can stay at 1, which anticipation
// needs, while the notes remain those of the motif and can be compared directly.
TEST (MelodicGrammarMotif, AnAnticipatingRepeatStartsAStepEarly)
{
    MotifFixture fixture (R"({"options": {"twist": 1}})");
    auto& context = fixture.context;
    context.transformP = 1.0;
    context.anticipate = 1.0;
    context.bar = 2;
    context.barStart = 32;
    context.playMotifRepeat (2);

    // Bar 2 starts on the last step of bar 1, and its own last step rests.
    EXPECT_TRUE (sameStep (context.line[31], context.motif[0]));

    for (int i = 1; i < 16; ++i)
        EXPECT_TRUE (sameStep (context.line[(size_t) (32 + i - 1)], context.motif[(size_t) i])) << i;

    // Moving 16 steps one to the left frees the last one. It has to be cleared, or bar 3 would
    // find a sounding step before it and could not anticipate.
    EXPECT_FALSE (context.line[47].on);
    EXPECT_EQ (context.anticipations, 1);

    // Every later bar follows a rest and anticipates too; only the repeats' first bars count.
    MotifFixture all (R"({"options": {"twist": 1}})");
    all.context.transformP = 1.0;
    all.context.anticipate = 1.0;
    all.playRepeats();
    // Six bars anticipate, but bars 3, 5 and 7 are the second halves of their repeats and are not
    // counted.
    EXPECT_EQ (all.context.anticipations, 3);
    EXPECT_FALSE (all.context.line[127].on);
    // Step 95 is the last of bar 5, so it takes the first note of repeat 3, which would otherwise
    // start on step 96.
    EXPECT_TRUE (sameStep (all.context.line[95], all.context.motif[0]));

    // The line's first bar never anticipates, nor a bar after a sounding step.
    MotifFixture held (R"({"options": {"twist": 1}})");
    held.context.transformP = 1.0;
    held.context.anticipate = 1.0;
    // Step 31 is the one an anticipating bar 2 would overwrite; sounding, it keeps the bar on its
    // own start at step 32.
    held.context.line[31].on = true;
    held.context.bar = 2;
    held.context.barStart = 32;
    held.context.playMotifRepeat (2);
    EXPECT_TRUE (sameStep (held.context.line[32], held.context.motif[0]));
    EXPECT_EQ (held.context.anticipations, 0);
}

// Each case is checked over all 32 steps, rests included. Transposition moves along the C major
// scale rather than by semitones: two degrees take C 36 to E 40, but E 40 to G 43. A shift wraps
// around the motif, so by -4 the attack on 0 lands on 28 and its tie on 29.
TEST (MelodicGrammarMotif, EachTransformChangesTheMotifAsItSays)
{
    struct Case { const char* ops; std::vector<int> pitches; };

    // Motif pitches on 0 (and its tie on 1), 4, 8, 12 and 16: C2 E2 G2 B2 D2.
    const std::vector<int> none (32, -1);
    auto expected = [&] (std::initializer_list<std::pair<int, int>> notes)
    {
        auto pitches = none;

        for (const auto& [step, pitch] : notes)
            pitches[(size_t) step] = pitch;

        return pitches;
    };

    for (const auto& c : { Case { R"({"options": {"transposeDiatonic": {"degrees": [2]}}})",
                                  expected ({ { 0, 40 }, { 1, 40 }, { 4, 43 }, { 8, 47 }, { 12, 50 }, { 16, 41 } }) },
                           Case { R"({"options": {"transposeDiatonic": {"degrees": [-1]}}})",
                                  expected ({ { 0, 35 }, { 1, 35 }, { 4, 38 }, { 8, 41 }, { 12, 45 }, { 16, 36 } }) },
                           Case { R"({"options": {"shiftMotif": {"by": [-4]}}})",
                                  expected ({ { 0, 40 }, { 4, 43 }, { 8, 47 }, { 12, 38 }, { 28, 36 }, { 29, 36 } }) },
                           // D2 after B2 is five scale steps down: mirrored, five up from B2 is G3.
                           Case { R"({"options": {"invertFinalInterval": {}}})",
                                  expected ({ { 0, 36 }, { 1, 36 }, { 4, 40 }, { 8, 43 }, { 12, 47 }, { 16, 55 } }) } })
    {
        SCOPED_TRACE (c.ops);
        MotifFixture fixture (c.ops);
        // Forcing the transform makes the case independent of the chance, and reporting is on so
        // that the draw text can be checked.
        const auto played = fixture.context.transformMotif (5, 6000, true, true);
        EXPECT_EQ (fixture.pitchesOf (played), c.pitches);
        // The name of the transform is cut out of the JSON: skipping past the first {" leaves
        // options, past the second leaves transposeDiatonic or its like, and the text ends at the
        // next quote.
        EXPECT_EQ (fixture.report.draws.joinIntoString ("|"), "repeat 5 -> " + juce::String (c.ops).fromFirstOccurrenceOf ("{\"", false, false)
                                                                                    .fromFirstOccurrenceOf ("{\"", false, false)
                                                                                    .upToFirstOccurrenceOf ("\"", false, false));

        // Written back: velocities kept, anchors cleared, rests unpitched, ties on their note.
        for (int s = 0; s < 32; ++s)
        {
            EXPECT_FALSE (played[(size_t) s].anchored) << s;
            EXPECT_FALSE (played[(size_t) s].chromatic) << s;

            if (! played[(size_t) s].on)
            {
                EXPECT_EQ (played[(size_t) s].pitch, -1000) << s;
            }
        }
    }
}

// Rebuilds the expected edits from the same seeded draws the transforms use. The salts and sites
// here must therefore match those in the code under test, and changing one side alone breaks the
// test.
TEST (MelodicGrammarMotif, ReplacingPitchesAndDurationsEditsTheDrawnNotes)
{
    MotifFixture fixture (R"({"options": {"replacePitches": {"count": 2}}})");
    auto& context = fixture.context;
    const std::vector<int> attacks { 0, 4, 8, 12, 16 };

    // The k-th edit re-pitches the attack its draw picks, with its own salt and site.
    for (int e = 0; e < 6; ++e)
    {
        auto pitches = fixture.pitchesOf (context.motif);

        bool changed = false;

        for (int k = 0; k < 2; ++k)
        {
            // A draw in [0, 1) times 5 is truncated to an index from 0 to 4; 0.5 gives 2.5, hence
            // index 2 and the attack on step 8.
            const auto a = attacks[(size_t) (selkor::seededUnitNoise (motifSeed, 6006, e, k + 10) * 5)];
            const auto pitch = context.repitch (a, pitches[(size_t) a], 6007, k + 10 * e);
            // Collected per edit, not by comparing the final pitches: if the second edit undoes
            // the first, the transform still counts as having changed something. The next edit
            // starts from the pitch stored here.
            changed = changed || pitch != pitches[(size_t) a];
            pitches[(size_t) a] = pitch;

            // The tie on step 1 belongs to the attack on 0 and has to follow its pitch.
            if (a == 0)
                pitches[1] = pitch;
        }

        // Runs after both edits and over every sounding step, including notes the edits did not
        // pick.
        for (auto& pitch : pitches)
            if (pitch >= 0)
                pitch = context.nearestOctave (pitch, pitch);

        const auto played = context.transformMotif (e, 6000, true, true);
        EXPECT_EQ (fixture.pitchesOf (played), pitches) << e;
        EXPECT_EQ (fixture.report.draws.contains ("repeat " + juce::String (e) + " -> replacePitches"), changed) << e;
    }

    MotifFixture lengths (R"({"options": {"replaceDurations": {"count": 1}}})");

    for (int e = 0; e < 6; ++e)
    {
        const auto played = lengths.context.transformMotif (e, 6000, true, true);
        const auto a = attacks[(size_t) (selkor::seededUnitNoise (motifSeed, 6006, e, 20) * 5)];
        // Lengths are 1 to 3 steps; a draw of 0.5 gives 1 + 1 = 2. The attacks lie 4 steps apart,
        // so a lengthened note cannot reach the next one.
        const auto length = 1 + (int) (3.0 * selkor::seededUnitNoise (motifSeed, 6008, e, 0));
        SCOPED_TRACE (juce::String (e) + ": " + juce::String (a) + " for " + juce::String (length));

        int held = 1;

        while (a + held < 32 && played[(size_t) (a + held)].on && played[(size_t) (a + held)].tie)
            ++held;

        EXPECT_EQ (held, length);
        // The draw is reported when the length really changes. The C on 0 already lasts 2 steps
        // and the other notes 1, so drawing those lengths again leaves no entry.
        EXPECT_EQ (lengths.report.draws.contains ("repeat " + juce::String (e) + " -> replaceDurations"), length != (a == 0 ? 2 : 1));
    }
}

// Feeds numbers far outside the range of int; -2147483649 is one below the smallest 32-bit value.
// No time is measured, so a count looped over in full would show as a test that hangs. What is
// checked is that sounding notes stay between registerLo and registerHi.
TEST (MelodicGrammarMotifRobustness, HugeDegreesAndCountsEndQuickly)
{
    for (const auto* ops : { R"({"options": {"transposeDiatonic": {"degrees": [1e12]}}})",
                             R"({"options": {"transposeDiatonic": {"degrees": [-2147483649]}}})",
                             R"({"options": {"replacePitches": {"count": 1e12}}})",
                             R"({"options": {"replaceDurations": {"count": {"lo": 1e9, "hi": 1e12}}}})",
                             R"({"options": {"shiftMotif": {"by": [1e300]}}})",
                             R"({"options": {"invertFinalInterval": {}}, "returnToOriginal": {"every": -1e300, "p": 1e300}})" })
    {
        SCOPED_TRACE (ops);
        MotifFixture fixture (ops, 0);
        fixture.playRepeats();

        for (const auto& note : fixture.context.line)
            if (note.on)
            {
                EXPECT_GE (note.pitch, fixture.context.registerLo);
                EXPECT_LE (note.pitch, fixture.context.registerHi);
            }
    }
}
