/*
 * Tests how a melodic fingerprint is cooked from seeded runs of a melodic grammar over a given
 * harmony and drum pattern. A scripted grammar stands in for the real one in most tests: it
 * records the seeds and roles it is asked for, fills in a plain report and lets the test write the
 * line. The cook settles the role, plays the trials on consecutive seeds, folds their steps onto
 * one bar and then plays a reference run, whose line, B phrase and tension are kept. Dimensions
 * and summary are checked on the cooked result where they depend on it.
 */
#include "Service/Fingerprint/MelodicFingerprint.h"
#include "Service/Fingerprint/MelodicFingerprintDimensions.h"
#include "Support/MelodicCadence.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    using Service::MelodicFingerprint;
    using Service::MelodicFingerprintRequest;
    using Service::MelodicCookContext;
    using Event = Service::MelodicGrammar::NoteStep;
    using Line = std::vector<Event>;
    using Report = Service::MelodicGrammar::Report;

    // Only an id and a name, which the cook copies into the result. The scripted grammar ignores
    // the document it is given.
    const juce::var style = juce::JSON::parse (R"({ "id": "dub-test", "name": "Dub Test" })");

    // Nothing is checked here: a file that cannot be read gives an empty text and so a void var,
    // which shows up only in the expectations of the calling test.
    juce::var fixtureStyle (const char* fileName)
    {
        const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/MelodicGrammar").getChildFile (fileName);
        return juce::JSON::parse (file.loadFileAsString());
    }

    // A tied event is still marked on, so code that counts onsets has to look at tie as well.
    Event note (int pitch, bool tie = false)
    {
        Event e;
        e.on = true;
        e.pitch = pitch;
        e.tie = tie;
        return e;
    }

    MelodicCookContext cadence()
    {
        return { selkor::test::melodic::cMajorCadence(), selkor::test::melodic::kickOnEveryBeat() };
    }

    /** A grammar that records what it is asked and answers with play (seed, steps, out,
        report); a report of 16 steps a bar unless play changes it. */
    struct ScriptedLines
    {
        // Trials first, then the reference run, in the order the cook calls the grammar.
        std::vector<std::uint64_t> seeds;
        std::vector<juce::String> roles;
        // The default line is all rests, for tests that look only at what surrounds the notes.
        std::function<bool (std::uint64_t, int, Service::MelodicGrammar::Out&, Report&)> play =
            [] (std::uint64_t, int steps, Service::MelodicGrammar::Out& out, Report&)
            {
                out.line.assign ((size_t) steps, Event {});
                out.antiLine = out.line;
                return true;
            };

        Service::MelodicGenerator generator()
        {
            // Captures this object by pointer, so the object has to outlive the function and must
            // not be moved while it is in use.
            return [this] (const juce::var&, const Service::MelodicGrammar::Params& params, const Service::MelodicGrammar::Harmony&,
                           const Service::MelodicGrammar::Drums&, Service::MelodicGrammar::Out& out, Report& report)
            {
                seeds.push_back (params.seed);
                roles.push_back (params.role);
                // Filled in before play runs, so that play can overwrite the report. 64 steps give
                // 4 bars of 16, and 8 steps give one bar of 8. The steps must be at least 1, since
                // barSteps is the divisor on the next line; the cook raises a request for 0 to 1.
                report.barSteps = std::min (16, params.steps);
                report.bars = std::max (1, params.steps / report.barSteps);
                report.role = params.role;
                return play (params.seed, params.steps, out, report);
            };
        }
    };

    MelodicFingerprintRequest request (int steps, int seeds, std::uint64_t baseSeed = 300, std::int64_t referenceSeed = 0)
    {
        MelodicFingerprintRequest r;
        r.steps = steps;
        r.seeds = seeds;
        r.baseSeed = baseSeed;
        r.referenceSeed = referenceSeed;
        return r;
    }
}

TEST (MelodicFingerprint, RequestsAreHeldToTheirRangesAndTrialsPlayConsecutiveSeeds)
{
    struct Case { int steps, seeds; std::int64_t referenceSeed; int cooked; std::vector<std::uint64_t> seedsPlayed; };

    // Zero steps and seeds become 1 and 1. A reference seed of 0 or below replays the base seed
    // 300, while 9 is used as given.
    for (const auto& c : { Case { 0, 0, 0, 1, { 300, 300 } }, Case { 300, 2, -1, 16, { 300, 301, 300 } },
                           Case { 8, 3, 9, 8, { 300, 301, 302, 9 } } })
    {
        SCOPED_TRACE (juce::String (c.steps) + " steps " + juce::String (c.seeds) + " seeds");
        ScriptedLines grammar;
        const auto context = cadence();
        const auto f = Service::cookMelodicFingerprint (style, request (c.steps, c.seeds, 300, c.referenceSeed), context, grammar.generator());
        EXPECT_EQ (f.error, "");
        EXPECT_EQ (f.steps, c.cooked);      // 128 steps fold onto the bar of 16
        // The reference run is the last entry and does not count as a trial.
        EXPECT_EQ (f.seeds, (int) c.seedsPlayed.size() - 1);
        EXPECT_EQ (grammar.seeds, c.seedsPlayed);
        EXPECT_EQ (f.referenceSeed, (std::int64_t) c.seedsPlayed.back());
        EXPECT_EQ (f.id, "dub-test");
        EXPECT_EQ (f.name, "Dub Test");
    }
}

TEST (MelodicFingerprint, LongRequestsFoldOntoTheBarOfTheStyle)
{
    // 64 steps in bars of 16. Step 0 plays 40 in every bar; step 5 plays 45 in bar 0 only
    // (accented) and step 21 sounds 47 tied. The B phrase is the line an octave up.
    ScriptedLines grammar;
    // The loop over four bars relies on the 64 steps requested below.
    grammar.play = [] (std::uint64_t, int steps, Service::MelodicGrammar::Out& out, Report& report)
    {
        out.line.assign ((size_t) steps, Event {});

        for (int bar = 0; bar < 4; ++bar)
            out.line[(size_t) (bar * 16)] = note (40);

        out.line[5] = note (45);
        out.line[5].accent = true;
        out.line[5].velocity = 80;
        // Step 21 is step 5 of the second bar (21 - 16), so it folds onto the same step as the 45
        // above.
        out.line[21] = note (47, true);

        out.antiLine = out.line;

        // Rests are shifted too, which does no harm: they are not on, so their pitch is not
        // counted.
        for (auto& e : out.antiLine)
            e.pitch += 12;

        report.coincidence = 0.4;
        return true;
    };

    const auto context = cadence();
    const auto f = Service::cookMelodicFingerprint (style, request (64, 2), context, grammar.generator());
    ASSERT_EQ (f.error, "");
    EXPECT_EQ (f.steps, 16);
    EXPECT_EQ (f.barSteps, 16);
    EXPECT_EQ (f.bars, 4);
    ASSERT_EQ (f.perStep.size(), 16u);
    EXPECT_EQ (f.referenceLine.size(), 16u);
    EXPECT_EQ (f.phraseB.size(), 16u);
    EXPECT_EQ (f.tension.size(), 16u);
    EXPECT_EQ (f.kickSteps.size(), 16u);

    // The kept lines hold 40..47; the reference run widens that with its B phrase to 59.
    EXPECT_EQ (f.low, 38);
    // The highest note, 47 + 12 = 59, plus a margin of 2. It sits at step 21, past the 16 steps
    // that are kept, so the whole B phrase widens the register and not just its first bar.
    EXPECT_EQ (f.high, 61);
    // One row per step and one column per semitone with both ends included: 16 x 24 = 384 cells.
    EXPECT_EQ ((int) f.pitchGrid.size(), 16 * (61 - 38 + 1));

    EXPECT_FLOAT_EQ (f.perStep[0].attackRate, 1.0f);
    EXPECT_FLOAT_EQ (f.gridAt (0, 40), 1.0f);
    // The divisor is the number of bars played over all trials: 2 onsets in 2 x 4 bars.
    EXPECT_FLOAT_EQ (f.perStep[5].attackRate, 0.25f);
    EXPECT_FLOAT_EQ (f.perStep[5].accentShare, 0.25f);
    // The velocity is averaged over all bars and not over the onsets alone, so a single 80 in four
    // bars gives 20.
    EXPECT_FLOAT_EQ (f.perStep[5].velocity, 20.0f);
    EXPECT_FLOAT_EQ (f.gridAt (5, 45), 0.25f);

    // A tied event counts for the ties and the grid, nowhere else.
    EXPECT_FLOAT_EQ (f.perStep[5].tieRate, 0.25f);
    EXPECT_FLOAT_EQ (f.gridAt (5, 47), 0.25f);
    EXPECT_FLOAT_EQ (f.perStep[5].velocity, 20.0f);
    EXPECT_DOUBLE_EQ (f.coincidence, 0.4);
}

TEST (MelodicFingerprint, TheRegisterHasAMarginAndAFloor)
{
    struct Case { std::vector<int> notes; int low, high; };

    // The notes get a margin of 2 on both sides, then a span of at least 8, inside 0..127. { 1, 3
    // } would start at -1 and is held to 0, and its top rises from 5 to 8. { 40, 41 } gives
    // 38..43, raised to 46. { 126 } starts at 124 and is cut at 127, so there the upper limit wins
    // over the minimum span. Without a note the range is 46..62.
    for (const auto& c : { Case { {}, 46, 62 }, Case { { 1, 3 }, 0, 8 }, Case { { 40, 41 }, 38, 46 },
                           Case { { 30, 70 }, 28, 72 }, Case { { 126 }, 124, 127 } })
    {
        SCOPED_TRACE (testing::PrintToString (c.notes));
        ScriptedLines grammar;
        grammar.play = [&c] (std::uint64_t, int steps, Service::MelodicGrammar::Out& out, Report& report)
        {
            out.line.assign ((size_t) steps, Event {});

            // Every other step, so that rests separate the notes.
            for (size_t i = 0; i < c.notes.size(); ++i)
                out.line[i * 2] = note (c.notes[i]);

            report.coincidence = 0.35;
            return true;
        };

        const auto context = cadence();
        const auto f = Service::cookMelodicFingerprint (style, request (16, 3), context, grammar.generator());
        EXPECT_EQ (f.low, c.low);
        EXPECT_EQ (f.high, c.high);

        if (c.notes.empty())
        {
            EXPECT_TRUE (std::all_of (f.pitchGrid.begin(), f.pitchGrid.end(), [] (float v) { return v == 0.0f; }));
            const auto dims = Service::melodicFingerprintDimensions (f);
            EXPECT_FLOAT_EQ (dims[Service::melodicDimensionDensity], 0.0f);
            EXPECT_FLOAT_EQ (dims[Service::melodicDimensionGlide], 0.0f);
            EXPECT_FLOAT_EQ (dims[Service::melodicDimensionFeel], 0.0f);
            // With no onset to take a drum share from, coupling falls back to the coincidence that
            // the grammar reported.
            EXPECT_FLOAT_EQ (dims[Service::melodicDimensionCoupling], 0.35f);
        }
    }

    // A register the style declares widens the grid; it is kept beside it.
    ScriptedLines declaring;
    // The only note is 50, so both ends of the grid must come from the declared register.
    declaring.play = [] (std::uint64_t, int steps, Service::MelodicGrammar::Out& out, Report& report)
    {
        out.line.assign ((size_t) steps, note (50));
        report.registerLo = 36;
        report.registerHi = 55;
        return true;
    };
    const auto context = cadence();
    const auto declared = Service::cookMelodicFingerprint (style, request (16, 2), context, declaring.generator());
    EXPECT_EQ (declared.declaredLow, 36);
    EXPECT_EQ (declared.declaredHigh, 55);
    // The margin of 2 is added around the declared range as well: 36 - 2 and 55 + 2. The declared
    // values themselves are kept without it.
    EXPECT_EQ (declared.low, 34);
    EXPECT_EQ (declared.high, 57);
}

TEST (MelodicFingerprint, TheKickIsTheRoleNamedSoOrTheBusiestOne)
{
    // Turns a list of step numbers into the 16 flags a drum role holds.
    auto hits = [] (std::initializer_list<int> steps)
    {
        std::vector<bool> bits (16, false);

        for (auto s : steps)
            bits[(size_t) s] = true;

        return bits;
    };

    struct Case { std::map<juce::String, std::vector<bool>> roles; std::vector<int> kick; };

    // A role named kick wins even with fewer hits than the snare. Without one the most hits
    // decide; at five each the hat wins, the role that comes first in the map's key order. A role
    // with no hits leaves the kick empty, and a pattern of 3 flags counts as silent from step 3
    // on.
    for (const auto& c : { Case { { { "snare", hits ({ 4, 12 }) }, { "kick", hits ({ 0 }) } }, { 0 } },
                           Case { { { "snare", hits ({ 1, 3, 5, 7, 9 }) }, { "hat", hits ({ 0, 2, 4, 6, 8 }) } }, { 0, 2, 4, 6, 8 } },
                           Case { { { "snare", hits ({ 1, 3, 5, 7, 9, 11 }) }, { "hat", hits ({ 0, 2 }) } }, { 1, 3, 5, 7, 9, 11 } },
                           Case { { { "hat", std::vector<bool> (16, false) } }, {} },
                           Case { { { "kick", std::vector<bool> { true, false, true } } }, { 0, 2 } } })
    {
        SCOPED_TRACE (testing::PrintToString (c.kick));
        MelodicCookContext context;
        context.drums.present = true;
        context.drums.roleHits = c.roles;
        ScriptedLines grammar;
        const auto f = Service::cookMelodicFingerprint (style, request (16, 1), context, grammar.generator());
        std::vector<int> kick;

        // Gathers the indices of the kick steps, so that they compare directly with the list in
        // the case.
        for (size_t i = 0; i < f.kickSteps.size(); ++i)
            if (f.kickSteps[i])
                kick.push_back ((int) i);

        EXPECT_EQ (f.kickSteps.size(), 16u);
        EXPECT_EQ (kick, c.kick);
    }
}

TEST (MelodicFingerprint, TensionWeighsANoteAgainstTheChordAndTheScale)
{
    // C major scale; C major chord everywhere but step 9, which holds A minor.
    auto context = cadence();

    struct Case { int note; bool outside; int step; float tension; };

    // The outside flag is tested ahead of the chord, which is why 64 over C major still gives 1.
    // After that a chord tone gives 0, another scale tone 0.55 and anything else 1. The chord is
    // the one sounding at the step: 67 gives 0 at step 3 but 0.55 at step 9.
    for (auto c : { Case { 64, true, 0, 1.0f },     // a chord tone flagged outside
                    Case { 48, false, 0, 0.0f },    // the chord root
                    Case { 67, false, 3, 0.0f },    // a chord tone
                    Case { 62, false, 0, 0.55f },   // another scale tone
                    Case { 61, false, 0, 1.0f },    // outside the scale
                    Case { 57, false, 9, 0.0f },    // the root of A minor
                    Case { 60, false, 9, 0.0f },    // its minor third
                    Case { 64, false, 9, 0.0f },    // its fifth
                    Case { 67, false, 9, 0.55f },
                    Case { 60, false, -5, 0.0f },   // before the line: step 0's chord
                    Case { 69, false, 500, 0.55f }, // past it: step 127's chord, G7 (69 is none of its tones)
                    Case { -3, false, 0, 0.55f } }) // a negative note still has a pitch class (A)
    {
        SCOPED_TRACE (juce::String (c.note) + " at " + juce::String (c.step));
        EXPECT_FLOAT_EQ (Service::melodicNoteTension (c.note, c.outside, context, c.step), c.tension);
    }

    // A scale counted from another key root.
    context.harmony.keyRoot = 2;
    // Counted from the key root, 66 - 2 = 64 is class 4, which is in the major scale, while 65 - 2
    // = 63 is class 3, which is not. Neither is a tone of the C major chord at step 0, so the
    // scale alone decides.
    EXPECT_FLOAT_EQ (Service::melodicNoteTension (66, false, context, 0), 0.55f);   // F# is D major's third
    EXPECT_FLOAT_EQ (Service::melodicNoteTension (65, false, context, 0), 1.0f);
}

TEST (MelodicFingerprint, TheReferenceLineCarriesItsTension)
{
    ScriptedLines grammar;
    grammar.play = [] (std::uint64_t, int steps, Service::MelodicGrammar::Out& out, Report&)
    {
        out.line.assign ((size_t) steps, Event {});
        out.line[0] = note (48);
        out.line[1] = note (48, true);
        out.line[2] = note (62);
        out.line[3] = note (61);
        out.line[3].chromatic = true;
        return true;
    };

    const auto context = cadence();
    const auto f = Service::cookMelodicFingerprint (style, request (16, 1), context, grammar.generator());
    // Fatal on a mismatch, since the next line reads the first five entries.
    ASSERT_EQ (f.tension.size(), 16u);
    // In order: the chord root, the tied step, a scale tone, a note flagged chromatic and a rest.
    // Tied steps and rests carry no tension.
    EXPECT_EQ (std::vector<float> (f.tension.begin(), f.tension.begin() + 5), (std::vector<float> { 0.0f, 0.0f, 0.55f, 1.0f, 0.0f }));
    EXPECT_FLOAT_EQ (f.perStep[3].outsideShare, 1.0f);

    // The tied step is no onset: three onsets, mean tension (0 + 0.55 + 1) / 3.
    EXPECT_NEAR (Service::melodicFingerprintDimensions (f)[Service::melodicDimensionTension], 1.55 / 3.0, 1e-6);
    // Four events are on, but the tied one is no attack, which leaves 3.
    EXPECT_TRUE (Service::melodicFingerprintSummary (f).startsWith ("Dub Test - bass, 3 attacks over 16 steps, "));
}

TEST (MelodicFingerprint, TheRoleFallsBackToTheStylesPrimaryOne)
{
    struct Case { const char* file; const char* asked; const char* played; };

    // A role the style offers is played as asked. Otherwise the style's primary role takes over,
    // so the bass asked of the lead style becomes lead.
    for (auto c : { Case { "answering-lead.style.json", "bass", "lead" }, Case { "walking-bass.style.json", "bass", "bass" },
                    Case { "walking-bass.style.json", "lead", "bass" }, Case { "answering-lead.style.json", "lead", "lead" } })
    {
        SCOPED_TRACE (juce::String (c.file) + " " + c.asked);
        ScriptedLines grammar;
        auto r = request (16, 2);
        r.role = c.asked;
        const auto context = cadence();
        const auto f = Service::cookMelodicFingerprint (fixtureStyle (c.file), r, context, grammar.generator());
        // Two trials and the reference run, all with the same role: the fallback is settled before
        // the grammar is first called.
        EXPECT_EQ (grammar.roles, (std::vector<juce::String> (3, c.played)));
        EXPECT_EQ (f.role, c.played);
    }
}

TEST (MelodicFingerprint, FailuresAreReported)
{
    const auto context = cadence();

    // All three texts are valid JSON, but none is an object, so the cook must refuse them before
    // it calls the grammar.
    for (const auto* text : { "[1, 2]", "17", "\"a style\"" })
    {
        ScriptedLines grammar;
        const auto f = Service::cookMelodicFingerprint (juce::JSON::parse (text), request (16, 4), context, grammar.generator());
        EXPECT_EQ (f.error, "not a style document") << text;
        EXPECT_TRUE (grammar.seeds.empty()) << text;
        EXPECT_EQ (Service::melodicFingerprintSummary (f), "not a style document");
    }

    // Every trial failing: the first reason, or the plain word when the grammar gives none.
    struct Case { std::vector<const char*> reasons; const char* error; };

    // Only the first trial's reason counts. In the second case it is empty, and the later reason
    // is not used in its place.
    for (const auto& c : { Case { { "no bass role", "second reason", "third" }, "no bass role" },
                           Case { { "", "later reason", "" }, "generate() returned false" } })
    {
        ScriptedLines grammar;
        grammar.play = [&c] (std::uint64_t seed, int, Service::MelodicGrammar::Out&, Report& report)
        {
            // Seeds start at 300, so the difference is the index of the trial.
            report.error = c.reasons[(size_t) (seed - 300)];
            return false;
        };
        const auto f = Service::cookMelodicFingerprint (style, request (16, 3), context, grammar.generator());
        EXPECT_EQ (f.error, c.error);
    }

    // A failed reference run is silent and leaves both lines empty.
    ScriptedLines grammar;
    // Both lines are written before the failure is returned, so the cook has to drop what a failed
    // run left behind. Only seed 777, the reference seed below, fails.
    grammar.play = [] (std::uint64_t seed, int steps, Service::MelodicGrammar::Out& out, Report&)
    {
        out.line.assign ((size_t) steps, note (50));
        out.antiLine = out.line;
        return seed != 777;
    };
    const auto f = Service::cookMelodicFingerprint (style, request (16, 2, 300, 777), context, grammar.generator());
    EXPECT_EQ (f.error, "");
    EXPECT_TRUE (f.referenceLine.empty() && f.phraseB.empty());
    // The trials on seeds 300 and 301 succeeded, and their statistics survive the failed
    // reference.
    EXPECT_FLOAT_EQ (f.perStep[3].attackRate, 1.0f);

    std::atomic<bool> stop { true };
    EXPECT_EQ (Service::cookMelodicFingerprint (style, request (16, 2), context, grammar.generator(), &stop).error, "stopped");
}

TEST (MelodicFingerprint, TheRealGrammarCooksTheSameResultTwice)
{
    // No generator is passed in this test, so the default grammar plays. Values are compared
    // exactly, since the same style, request and context must repeat the same arithmetic.
    const auto context = cadence();
    const auto lead = fixtureStyle ("answering-lead.style.json");
    auto r = request (32, 12);
    r.role = "bass";
    const auto a = Service::cookMelodicFingerprint (lead, r, context);
    const auto b = Service::cookMelodicFingerprint (lead, r, context);
    ASSERT_EQ (a.error, "");
    EXPECT_FALSE (a.role.isEmpty());
    EXPECT_EQ (a.role, b.role);
    EXPECT_EQ (a.pitchGrid, b.pitchGrid);
    EXPECT_EQ (a.tension, b.tension);
    EXPECT_EQ (a.kickSteps, b.kickSteps);
    // The loop below indexes both lines by the size of the first, so a difference has to end the
    // test here.
    ASSERT_EQ (a.referenceLine.size(), b.referenceLine.size());
    // Without this, two empty lines would pass the comparison below without a single note being
    // checked.
    EXPECT_FALSE (a.referenceLine.empty());

    for (size_t i = 0; i < a.referenceLine.size(); ++i)
        EXPECT_EQ (a.referenceLine[i].pitch, b.referenceLine[i].pitch) << i;

    for (size_t i = 0; i < a.perStep.size(); ++i)
    {
        EXPECT_EQ (a.perStep[i].attackRate, b.perStep[i].attackRate) << i;
        EXPECT_EQ (a.perStep[i].timing, b.perStep[i].timing) << i;
    }

    EXPECT_EQ (Service::melodicFingerprintSummary (a), Service::melodicFingerprintSummary (b));
    // The role is taken from the result, as the one played may differ from the bass asked for.
    EXPECT_TRUE (Service::melodicFingerprintSummary (a).startsWith ("test-answering-lead - " + a.role + ", ")) << Service::melodicFingerprintSummary (a);
}
