/*
 * Follows articulateBar, which draws a state for each articulated attack of the current bar and
 * turns it into accent, slide, ties and velocity. A test gives the rule as JSON, places attacks in
 * the line, runs the bar and then reads the notes, the glide and held-note counters and the
 * report. Neighbouring bars matter too, because a bar's last note may lead into the next bar or
 * back to step zero. The last test goes through the whole generate call instead, to see how counts
 * behave when passes are repeated.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Support/MelodicGrammarRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace selkor::test::melodic;
    using selkor::test::parseValid;

    /** A fixture whose current bar is bar `bar` of a line of `steps`, with the articulation
        rule given as JSON. */
    struct ArticulationRun
    {
        ArticulationRun (const char* rule, int steps = 16, int bar = 0, std::uint64_t seed = 1234)
            : fixture (bassStyle(), withSeed (bassParams (steps), seed))
        {
            auto& context = fixture.context;
            context.articulation = parseValid (rule);
            context.bar = bar;
            context.barStart = bar * context.stepsPerBar;
            // A last bar that the line cuts short gets just the steps that remain. Bar 1 of a
            // 32-step line starts at 16 and is min(16, 32 - 16) = 16 steps long.
            context.barLength = std::min (context.stepsPerBar, steps - context.barStart);
        }

        // Takes the parameters by value, so the seed can be set within the initializer list,
        // before the fixture is built from them.
        static Params withSeed (Params params, std::uint64_t seed)
        {
            params.seed = seed;
            return params;
        }

        Context& operator*() { return fixture.context; }
        // Steps count from the start of the line and not of the bar, so bar 1 begins at 16.
        NoteStep& at (int step) { return fixture.context.line[(size_t) step]; }

        void attack (int step, int pitch)
        {
            at (step).on = true;
            at (step).pitch = pitch;
        }

        Fixture fixture;
    };

    // Recomputes a velocity from the same noise as the code under test. Draw 0 of an attack
    // selects its state and draw 1 its velocity: a draw of 0.5 between 70 and 100 gives 85. The
    // caller puts an attack on every step, so i serves as both step and attack number.
    int expectedVelocity (Context& context, int i, double lo, double hi)
    {
        return juce::jlimit (1, 127, (int) std::lround (lo + (hi - lo) * context.noise (8000, i, 1)));
    }
}

//==============================================================================
TEST (MelodicGrammarArticulation, StateNamesSetTheirFlags)
{
    // Names are split at the plus sign and each part must match exactly. "Accent+longer" therefore
    // sets nothing: case counts, and "longer" is not "long".
    struct Case { const char* name; bool accent, slide, longNote; };

    for (const auto& c : { Case { "accent", true, false, false }, Case { "accent+slide", true, true, false },
                           Case { "slide+long", false, true, true }, Case { "plain", false, false, false },
                           Case { "Accent+longer", false, false, false }, Case { "", false, false, false } })
    {
        SCOPED_TRACE (c.name);
        const auto flags = articulationFlags (c.name);
        EXPECT_EQ (flags.accent, c.accent);
        EXPECT_EQ (flags.slide, c.slide);
        EXPECT_EQ (flags.longNote, c.longNote);
    }
}

TEST (MelodicGrammarArticulation, BeatPositionShapesTheWeights)
{
    for (const std::uint64_t seed : { 1u, 2u, 3u })
    {
        ArticulationRun run (R"({"states": {"plain": 3, "accent": 1}, "onBeat": {"accent": 4}})", 16, 0, seed);

        for (int s = 0; s < 16; ++s)
            run.attack (s, 40);

        (*run).articulateBar();
        EXPECT_EQ (run.fixture.report.articulated, 16);

        for (int i = 0; i < 16; ++i)
        {
            SCOPED_TRACE (i);
            // On a beat the accent weighs 4 against 3, off it 1 against 3.
            const auto sum = i % 4 == 0 ? 7.0 : 4.0;
            // States take their share of the sum in the order of the rule, so plain covers the
            // first 3 units. An accent needs a draw above 3 / 7 on a beat and above 3 / 4 off it.
            const auto accented = (*run).noise (8000, i, 0) * sum > 3.0;
            EXPECT_EQ (run.at (i).accent, accented);
            // The rule names no velocity ranges, so this also fixes the defaults: 105 to 127 for
            // accents and 70 to 100 for plain notes.
            EXPECT_EQ (run.at (i).velocity, accented ? expectedVelocity (*run, i, 105, 127) : expectedVelocity (*run, i, 70, 100));
            EXPECT_FALSE (run.at (i).slide);
        }
    }
}

TEST (MelodicGrammarArticulation, AZeroAccentWeightRemovesAccentsOrFallsBackToTheFirstState)
{
    struct Case { const char* rule; bool accented; };

    // With accents weighted zero, the first rule has only plain left, even against a weight of
    // 100. In the second every state is accented and nothing has weight, so the first one listed
    // wins, not the heavier "accent+slide".
    for (const auto& c : { Case { R"({"states": {"plain": 3, "accent": 100}})", false },
                           Case { R"({"states": {"accent": 1, "accent+slide": 5}})", true } })
    {
        SCOPED_TRACE (c.rule);
        ArticulationRun run (c.rule);
        (*run).accentWeight.fill (0.0);

        for (int s = 0; s < 16; s += 2)
            run.attack (s, 40);

        (*run).articulateBar();

        for (int s = 0; s < 16; s += 2)
        {
            EXPECT_EQ (run.at (s).accent, c.accented) << s;
            EXPECT_FALSE (run.at (s).slide) << s;
        }

        EXPECT_EQ ((*run).glides + (*run).heldNotes, 0);
    }
}

TEST (MelodicGrammarArticulation, AFollowTableShapesTheNextState)
{
    // A factor of 0 leaves the following state no chance, and the negative one has to act the same
    // way instead of upsetting the sum of the weights.
    ArticulationRun run (R"({"states": {"accent": 1, "plain": 1}, "follow": {"accent": {"accent": 0}, "plain": {"plain": -2}}})");

    for (int s = 0; s < 16; ++s)
        run.attack (s, 40);

    (*run).articulateBar();

    // After an accent only plain can follow, after plain only an accent: the states alternate.
    for (int s = 1; s < 16; ++s)
        EXPECT_NE (run.at (s).accent, run.at (s - 1).accent) << s;
}

TEST (MelodicGrammarArticulation, AnAtEntryForcesAndLocksAnAccent)
{
    // "0/4" names the first step again and replaces the earlier "plain"; "x" is no position and
    // a number is no state.
    ArticulationRun run (R"({"states": {"plain": 1}, "at": {"1": "plain", "3": "accent", "0/4": "accent", "x": "accent", "2": 5}})", 32, 1);

    // The attacks fall on the four beats of bar 1. "1" stands for step 16 and "3" for step 16 + (3
    // - 1) * 4 = 24.
    for (int s = 16; s < 32; s += 4)
        run.attack (s, 40);

    (*run).articulateBar();

    EXPECT_TRUE (run.at (16).accent);
    EXPECT_TRUE ((*run).accentLock[16]);
    EXPECT_TRUE (run.at (24).accent);
    EXPECT_FALSE (run.at (20).accent);
    // The lock is kept by step of the line. A lock at 0 would mean that the position within the
    // bar had been used as the index.
    EXPECT_FALSE ((*run).accentLock[0]);
    EXPECT_FALSE ((*run).accentLock[20]);
    EXPECT_GE (run.at (16).velocity, 105);
}

TEST (MelodicGrammarArticulation, ASlideReachesOnlyAsFarAsItsLimit)
{
    struct Case { const char* rule; int interval; bool glides; };

    // The limit is inclusive: 12 by default admits an octave but not 13. A limit of 13.9 admits
    // 13, and even a huge negative one still admits a semitone.
    for (const auto& c : { Case { R"({"states": {"slide": 1}})", 12, true },
                           Case { R"({"states": {"slide": 1}})", 13, false },
                           Case { R"({"states": {"slide": 1}, "maxSlideSemitones": 13.9})", 13, true },
                           Case { R"({"states": {"slide": 1}, "maxSlideSemitones": -1e300})", 1, true },
                           Case { R"({"states": {"slide": 1}, "maxSlideSemitones": 0.5})", 2, false } })
    {
        SCOPED_TRACE (juce::String (c.rule) + " " + juce::String (c.interval));
        ArticulationRun run (c.rule, 32);
        run.attack (0, 40);
        run.attack (2, 40 + c.interval);
        // Gives the second note a target across the bar line, at the same distance as the first
        // pair. Both pairs glide or neither does, hence the count of 2 or 0.
        run.attack (16, 40);
        (*run).articulateBar();

        EXPECT_EQ ((*run).glides, c.glides ? 2 : 0);
        EXPECT_EQ (run.at (0).slide, c.glides);
        // A glide fills the gap up to its target with ties; a refused one leaves the rest in
        // place.
        EXPECT_EQ (run.at (1).on, c.glides);
        EXPECT_EQ (run.at (1).tie, c.glides);
        // A slide alone keeps its target's pitch, unlike a long note, which joins the two pitches.
        EXPECT_EQ (run.at (2).pitch, 40 + c.interval);
    }
}

TEST (MelodicGrammarArticulation, ALongNoteJoinsThePitchOfItsNextAttack)
{
    for (const auto* state : { "long", "slide+long" })
    {
        SCOPED_TRACE (state);
        const auto rule = juce::String (R"({"states": {")") + state + R"(": 1}})";

        // Inside the bar the next attack takes the note's pitch, however far away it is; the
        // last note, with no attack after it, holds to the bar's end.
        ArticulationRun inside (rule.toRawUTF8());
        inside.attack (0, 40);
        // The leap of 19 semitones is beyond the default slide limit of 12, so the limit does not
        // hold back a long note.
        inside.attack (4, 59);
        (*inside).articulateBar();
        EXPECT_EQ (inside.at (4).pitch, 40);
        EXPECT_TRUE (inside.at (3).tie);
        EXPECT_EQ (inside.at (3).pitch, 40);
        EXPECT_TRUE (inside.at (15).tie);
        EXPECT_EQ ((*inside).glides, 1);
        EXPECT_EQ ((*inside).heldNotes, 1);

        // Across the bar line the note takes the next bar's first pitch.
        ArticulationRun across (rule.toRawUTF8(), 32);
        // Here the earlier note gives way. Step 16 lies outside the bar being articulated, so its
        // 43 stays and the note at 12 moves up from 40, together with its ties.
        across.attack (12, 40);
        across.attack (16, 43);
        (*across).articulateBar();
        EXPECT_EQ (across.at (12).pitch, 43);
        EXPECT_EQ (across.at (16).pitch, 43);
        EXPECT_TRUE (across.at (15).tie);
        EXPECT_EQ (across.at (15).pitch, 43);
        EXPECT_EQ ((*across).glides, 1);
        EXPECT_EQ ((*across).heldNotes, 0);
    }
}

TEST (MelodicGrammarArticulation, ANoteWithoutANextAttackInItsBarHoldsToTheBarEnd)
{
    ArticulationRun run (R"({"states": {"long": 1}})", 32);
    run.attack (10, 40);
    // The next bar's first attack comes at 20 and not on the bar line. There is nothing at 16 to
    // lead into, so the note is held up to 15 and no further.
    run.attack (20, 45);
    (*run).articulateBar();

    for (int s = 11; s < 16; ++s)
        EXPECT_TRUE (run.at (s).tie) << s;

    EXPECT_FALSE (run.at (16).on);
    EXPECT_EQ ((*run).heldNotes, 1);
    EXPECT_EQ ((*run).glides, 0);
}

TEST (MelodicGrammarArticulation, TheLinesLastNoteLeadsIntoStepZero)
{
    struct Case { const char* state; int firstPitch; int pitch; bool slides; };

    // Step 31 is followed by step 0. A long note takes that pitch, 52. A slide keeps its own 40
    // and reaches 52, which is 12 away, but not 53.
    for (const auto& c : { Case { "long", 52, 52, true },
                           Case { "slide", 52, 40, true },
                           Case { "slide", 53, 40, false } })
    {
        SCOPED_TRACE (juce::String (c.state) + " " + juce::String (c.firstPitch));
        // The temporary string lives until the end of this statement, by which time the
        // constructor has parsed the rule.
        ArticulationRun run ((juce::String (R"({"states": {")") + c.state + R"(": 1}})").toRawUTF8(), 32, 1);
        run.attack (0, c.firstPitch);
        run.attack (31, 40);
        (*run).articulateBar();

        EXPECT_EQ (run.at (31).pitch, c.pitch);
        EXPECT_EQ (run.at (31).slide, c.slides);
        // Leading into step 0 counts as a held note in all three cases, whether it slides or not,
        // unlike a join across an inner bar line, which counts as a glide.
        EXPECT_EQ ((*run).heldNotes, 1);
    }
}

TEST (MelodicGrammarArticulation, VelocitiesStayInsideTheirRange)
{
    struct Case { const char* rule; int lo, hi; };

    // Ranges are held to 1..127. An array with a single number is ignored in favour of the default
    // 70 to 100. In the last case "x" gives way to the default 70, and the upper end of 20, being
    // lower, is raised to it.
    for (const auto& c : { Case { R"({"states": {"accent": 1}, "accentVelocity": [200, 300]})", 127, 127 },
                           Case { R"({"states": {"plain": 1}, "plainVelocity": [-5, -1e300]})", 1, 1 },
                           Case { R"({"states": {"plain": 1}, "plainVelocity": [90]})", 70, 100 },
                           Case { R"({"states": {"plain": 1}, "plainVelocity": ["x", 20]})", 70, 70 } })
    {
        SCOPED_TRACE (c.rule);
        ArticulationRun run (c.rule);

        for (int s = 0; s < 16; ++s)
            run.attack (s, 40);

        (*run).articulateBar();

        for (int s = 0; s < 16; ++s)
        {
            EXPECT_GE (run.at (s).velocity, c.lo) << s;
            EXPECT_LE (run.at (s).velocity, c.hi) << s;
        }
    }
}

TEST (MelodicGrammarArticulation, TiesAfterAnArticulatedNoteBecomeRests)
{
    ArticulationRun run (R"({"states": {"plain": 1}})");
    run.attack (0, 40);

    // These ties extend the first note before articulation. Note lengths are decided anew from the
    // drawn states, and plain holds nothing, so the old ties have to go.
    for (int s = 1; s < 3; ++s)
    {
        run.attack (s, 40);
        run.at (s).tie = true;
    }

    run.attack (3, 43);
    // A slide set earlier must not survive either when the drawn state has none.
    run.at (0).slide = true;
    (*run).articulateBar();

    EXPECT_FALSE (run.at (1).on);
    EXPECT_FALSE (run.at (2).on);
    EXPECT_FALSE (run.at (0).slide);
    EXPECT_TRUE (run.at (3).on);
    // The attacks at 0 and 3 count, the two ties do not.
    EXPECT_EQ (run.fixture.report.articulated, 2);
}

TEST (MelodicGrammarArticulation, OnlyPitchedDiatonicAttacksAreArticulated)
{
    ArticulationRun run (R"({"states": {"accent": 1}})");
    run.attack (0, 40);
    // So low a value stands for an attack without a pitch, which is passed over like the chromatic
    // note and the tie that follow.
    run.attack (2, -1000);
    run.attack (4, 41);
    run.at (4).chromatic = true;
    run.attack (6, 40);
    run.at (6).tie = true;
    (*run).articulateBar();

    EXPECT_TRUE (run.at (0).accent);
    EXPECT_FALSE (run.at (2).accent);
    EXPECT_FALSE (run.at (4).accent);
    EXPECT_EQ (run.fixture.report.articulated, 1);

    ArticulationRun empty (R"({"states": {}})");
    empty.attack (0, 40);
    // An unusual velocity shows that a rule without states leaves the note alone, with no default
    // velocity written.
    empty.at (0).velocity = 33;
    (*empty).articulateBar();
    EXPECT_EQ (empty.at (0).velocity, 33);
    EXPECT_EQ (empty.fixture.report.articulated, 0);
}

TEST (MelodicGrammarArticulation, ARunCountsTheArticulatedAttacksOfItsLastPassOnly)
{
    // A gate that fails on every pass re-runs the pipeline twice; the count must not add up.
    for (const auto* gates : { "[]", R"(["third"])" })
    {
        SCOPED_TRACE (gates);
        const auto style = parseValid (juce::String (R"({"entry": {"bass": "line", "gates": )") + gates + R"(},)"
                                       R"( "rules": {"line": {"kind": "pipeline", "stages": [{"rules": ["notes", "art"]}]},)"
                                       R"( "notes": {"kind": "pattern", "onsets": ["1", "2", "3", "4"], "pitches": [0, 0, 0, 0]},)"
                                       R"( "art": {"kind": "articulation", "states": {"accent": 1}},)"
                                       R"( "third": {"role": "bass", "metric": "bassDoublesThird", "op": ">=", "value": 0}},)"
                                       R"( "roles": {"kick": {"sequencer": "rhythm"}, "bass": {"sequencer": "melodic", "role": "bass"}}})");
        Out out;
        Report report;
        ASSERT_TRUE (generate (style, bassParams(), cMajor(), kickOn ({ 0, 4, 8, 12 }), out, report));

        // The run without gates is the control: one pass and no repairs. The failing gate gives
        // two repairs, so three passes in all.
        EXPECT_EQ (report.repairs, juce::String (gates) == "[]" ? 0 : 2);
        // Each pass articulates the four onsets, so a count carried over between passes would
        // reach 12.
        EXPECT_EQ (report.articulated, 4);
        EXPECT_TRUE (report.draws.contains ("articulation drawn on 4 attacks"));

        for (const auto step : { 0, 4, 8, 12 })
            EXPECT_TRUE (out.line[(size_t) step].accent) << step;
    }
}
