/*
 * Checks how a form's section state shapes a melodic line. A section name picks a state, entering
 * it sets formState and the macro overrides, and applyLayers then thins or clears the line by the
 * state's layers and scales it by its intensity. Tests call these steps on a prepared Context or
 * run generate; where chance is involved, some repeat the same seeded draw to predict which notes
 * stay. The last test runs one rich style over many seeds and checks bounds and repeatability.
 * enterFormState has to come before applyLayers, which has nothing to shape without a state.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using namespace Service::MelodicGrammar;
    using selkor::test::parseValid;

    // The tests pass this seed to seededUnitNoise to foresee the draws of the run, so Params and
    // expectation must share it.
    constexpr std::uint64_t formSeed = 4242;

    /** A style with bass and lead pipelines that copy the kick, and a form whose one state
        "verse" is the given object. */
    juce::var formStyle (const char* verse)
    {
        // The "chorus" dwells 2, so a verse with a longer dwell becomes the home state. The given
        // text is placed as a JSON value and must be a complete object.
        juce::String text = R"({"entry": {"bass": "line", "lead": "line", "form": "song"},
            "rules": {"line": {"kind": "pipeline", "stages": [{"anchor": {"mode": "copy", "role": "kick"}}]},
                      "song": {"kind": "form", "start": "verse", "states": {"verse": )";
        text << verse << R"(, "chorus": {"dwell": 2}}}},
            "roles": {"kick": {"sequencer": "rhythm"},
                      "bass": {"sequencer": "melodic", "role": "bass"},
                      "lead": {"sequencer": "melodic", "role": "lead", "register": [60, 72]}}})";
        return parseValid (text);
    }

    Params formParams (const char* role, int steps = 16)
    {
        Params params;
        params.steps = steps;
        params.seed = formSeed;
        params.role = role;
        return params;
    }

    Drums kickOnBeats (int steps)
    {
        Drums drums;
        drums.present = true;
        auto& kick = drums.roleHits["kick"];
        kick.assign ((size_t) steps, false);

        for (int s = 0; s < steps; s += 4)
            kick[(size_t) s] = true;

        return drums;
    }

    /** A Context whose form state has been entered and whose line holds a plain attack (velocity
        100, pitch 40) on every step, as the gates leave a finished line. */
    struct LayerFixture
    {
        explicit LayerFixture (const char* verse, int steps = 64, const char* role = "bass")
            : style (formStyle (verse)),
              context (style, style["rules"].clone(), style["roles"].clone(), formParams (role, steps), {}, drums, report)
        {
            // A bar has 16 steps, or fewer when the line is shorter, and the bar count rounds up:
            // 64 steps give 4 bars, 20 would give 2. The step count must be above zero, because it
            // ends up as the divisor.
            context.stepsPerBar = std::min (16, steps);
            context.bars = (steps + context.stepsPerBar - 1) / context.stepsPerBar;
            context.roleKey = role;
            context.registerLo = 28;
            context.registerHi = 52;
            // The section must be set before enterFormState, which looks the state up by it.
            // GoogleTest's ASSERT macros cannot be used in a constructor, so a failure here is
            // recorded but does not stop the test.
            context.params.section = "verse";
            EXPECT_TRUE (context.enterFormState());

            NoteStep attack;
            attack.on = true;
            attack.pitch = 40;
            context.line.assign ((size_t) steps, attack);
        }

        // Members are initialised in the order they are declared, whatever the initialiser list
        // says. The Context is built from the style, the drums and the report, so it has to stay
        // last.
        juce::var style;
        Drums drums;
        Report report;
        Context context;
    };

    int attacksIn (const std::vector<NoteStep>& line, int from, int to)
    {
        // The range is half open, from included and to excluded. A held note counts once, at its
        // attack, because ties are left out.
        int count = 0;

        for (int s = from; s < to; ++s)
            count += line[(size_t) s].on && ! line[(size_t) s].tie ? 1 : 0;

        return count;
    }
}

//==============================================================================
TEST (MelodicGrammarForm, TheStateIsTakenFromTheRunsRulesCopyWithItsMacros)
{
    // The text "x" is no usable macro value, so of the two macros just repetition ends up as an
    // override.
    LayerFixture fixture (R"({"macros": {"repetition": 3, "range": "x"}, "layers": {"bass": 1}})");
    auto& context = fixture.context;

    EXPECT_EQ (fixture.report.section, "verse");
    // Object values in juce::var are shared, not copied. inCopy is therefore the very object in
    // the run's rules, and the edit below changes what formState sees. The pointer comparisons
    // show this, and that the style's own object is a different one.
    const auto inCopy = context.rules["song"]["states"]["verse"];
    EXPECT_EQ (context.formState.getDynamicObject(), inCopy.getDynamicObject());
    EXPECT_NE (context.formState.getDynamicObject(), fixture.style["rules"]["song"]["states"]["verse"].getDynamicObject());

    ASSERT_EQ (context.macroOverrides.size(), 1u);
    EXPECT_EQ (context.macroValue ("repetition"), 3);

    // A bias that edits the copy after the state was entered shows in the layers.
    inCopy["layers"].getDynamicObject()->setProperty ("bass", 0.0);
    context.applyLayers();
    EXPECT_EQ (attacksIn (context.line, 0, 64), 0);
}

TEST (MelodicGrammarForm, WithoutAFormNoStateIsEntered)
{
    // No "form" in the entry means there is no state to look up: enterFormState returns false,
    // formState stays void and the report stays empty.
    const auto style = parseValid (R"({"entry": {"bass": "line"}, "rules": {}, "roles": {}})");
    Report report;
    Drums drums;
    Context context (style, style["rules"], style["roles"], formParams ("bass"), {}, drums, report);

    EXPECT_FALSE (context.enterFormState());
    EXPECT_TRUE (context.formState.isVoid());
    EXPECT_TRUE (report.section.isEmpty());
    EXPECT_TRUE (report.draws.isEmpty());

    // Nothing to shape: the line stays.
    context.line.assign (16, NoteStep { true, 40 });
    context.applyLayers();
    EXPECT_EQ (attacksIn (context.line, 0, 16), 16);
}

TEST (MelodicGrammarForm, AnUnknownSectionPlaysTheHomeStateAndSaysSo)
{
    Out out;
    Report report;
    auto params = formParams ("bass");
    params.section = "bridge";

    // The verse has the longer dwell, so it is home.
    ASSERT_TRUE (generate (formStyle (R"({"dwell": 8})"), params, {}, kickOnBeats (16), out, report));
    EXPECT_EQ (report.section, "verse");
    ASSERT_FALSE (report.draws.isEmpty());
    EXPECT_EQ (report.draws[0], "section 'bridge' is not a state of this style's form; the home state plays");

    params.section = "chorus";
    // The same Out and Report are used again. The section message from the first call must not
    // survive here, so generate has to start the draws afresh.
    ASSERT_TRUE (generate (formStyle (R"({"dwell": 8})"), params, {}, kickOnBeats (16), out, report));
    EXPECT_EQ (report.section, "chorus");
    EXPECT_FALSE (report.draws.joinIntoString ("|").contains ("not a state"));
}

TEST (MelodicGrammarForm, ALeadThatIsOutRestsWhileTheBassPlays)
{
    auto params = formParams ("lead", 32);
    params.section = "verse";
    Out out;
    Report report;

    // The intensity pair would scale the line if the run went on after the lead is taken out. The
    // line still has its full 32 steps, as rests.
    ASSERT_TRUE (generate (formStyle (R"({"layers": {"lead": false}, "intensity": [0, 0]})"), params, {}, kickOnBeats (32), out, report));
    ASSERT_EQ (out.line.size(), 32u);
    EXPECT_EQ (attacksIn (out.line, 0, 32), 0);
    EXPECT_TRUE (report.draws.contains ("section verse: the lead is out")) << report.draws.joinIntoString ("|");
    // Out stops there: no intensity, no tidy, no shaping line.
    EXPECT_FALSE (report.draws.contains ("section verse shaped the line"));

    params.role = "bass";
    Out bass, plainBass;
    ASSERT_TRUE (generate (formStyle (R"({"layers": {"lead": false}})"), params, {}, kickOnBeats (32), bass, report));
    EXPECT_FALSE (report.draws.joinIntoString ("|").contains ("section verse"));
    // An empty verse serves as the reference. Comparing step by step shows that a layer for the
    // lead changes nothing for the bass.
    ASSERT_TRUE (generate (formStyle (R"({})"), params, {}, kickOnBeats (32), plainBass, report));
    EXPECT_EQ (attacksIn (bass.line, 0, 32), 8);

    for (size_t s = 0; s < bass.line.size(); ++s)
    {
        EXPECT_EQ (bass.line[s].on, plainBass.line[s].on) << s;
        EXPECT_EQ (bass.line[s].pitch, plainBass.line[s].pitch) << s;
        EXPECT_EQ (bass.line[s].velocity, plainBass.line[s].velocity) << s;
    }
}

TEST (MelodicGrammarForm, ANumberLayerKeepsEachBarWithItsChance)
{
    struct Case { const char* verse; double keep; };

    // A number is the chance that a bar stays. 7 acts like 1 and -2 like 0, so values outside 0 to
    // 1 are clamped in effect.
    for (const auto& c : { Case { R"({"layers": {"bass": 1}})", 1.0 },
                           Case { R"({"layers": {"bass": 0}})", 0.0 },
                           Case { R"({"layers": {"bass": 0.5}})", 0.5 },
                           Case { R"({"layers": {"bass": 7}})", 1.0 },
                           Case { R"({"layers": {"bass": -2}})", 0.0 } })
    {
        SCOPED_TRACE (c.verse);
        LayerFixture fixture (c.verse, 128);
        fixture.context.applyLayers();
        bool anyCleared = false;

        for (int b = 0; b < 8; ++b)
        {
            // One draw decides a whole bar, kept when the draw is below the chance. The arguments
            // must match those of the run exactly, or the expectation is compared with other
            // draws.
            const auto kept = selkor::seededUnitNoise (formSeed, 4300, b, 0) < c.keep;
            anyCleared = anyCleared || ! kept;
            EXPECT_EQ (attacksIn (fixture.context.line, b * 16, b * 16 + 16), kept ? 16 : 0) << b;
        }

        // At 0.5 it depends on the seed whether a bar falls, so the flag is gathered from the
        // draws. The shaping line appears just when something was cleared.
        EXPECT_EQ (fixture.report.draws.contains ("section verse shaped the line"), anyCleared);
    }
}

TEST (MelodicGrammarForm, HalfKeepsTheBeatsAndThinDropsByItsOwnDraw)
{
    for (const auto* word : { "half", "thin", "sparse" })
    {
        SCOPED_TRACE (word);
        LayerFixture fixture ((juce::String (R"({"layers": {"bass": ")") + word + "\"}}").toRawUTF8(), 32);
        auto& line = fixture.context.line;
        // Steps 5 and 22 lie off the beats, so "half" would drop both. The accent on one and the
        // anchor on the other protect them, whatever the draws say.
        line[5].accent = true;
        line[5].velocity = 120;
        line[22].anchored = true;
        fixture.context.applyLayers();

        for (int s = 0; s < 32; ++s)
        {
            bool stays = true;

            // Steps 0, 4, 8 and so on survive "half". "thin" draws once per step and drops below
            // 0.5, the reverse of the bar chance, where a low draw keeps. "sparse" has no effect
            // and leaves the line alone.
            if (juce::String (word) == "half")
                stays = s % 4 == 0;
            else if (juce::String (word) == "thin")
                stays = selkor::seededUnitNoise (formSeed, 4310, s, 0) >= 0.5;

            stays = stays || s == 5 || s == 22;
            EXPECT_EQ (line[(size_t) s].on, stays) << s;
        }

        EXPECT_EQ (fixture.report.draws.contains ("section verse shaped the line"), juce::String (word) != "sparse");
    }
}

TEST (MelodicGrammarForm, TheIntensityRampScalesVelocitiesAndDropsQuietNotes)
{
    LayerFixture fixture (R"({"intensity": [0, 1]})");
    auto& line = fixture.context.line;

    // At intensity 0 velocities are scaled by 0.8: 100 becomes 80 and 70 becomes 56. In the first
    // bar, then, the even steps stay loud enough to be kept for certain and the odd ones are quiet
    // enough to be at risk.
    for (int s = 0; s < 64; ++s)
        line[(size_t) s].velocity = s % 2 == 0 ? 100 : 70;

    line[1].accent = true;
    // An anchor protects from dropping but not from scaling, so step 3 ends at 56, while the
    // accent on step 1 is spared both.
    line[3].anchored = true;
    fixture.context.applyLayers();

    for (int s = 0; s < 16; ++s)
    {
        SCOPED_TRACE (s);
        const auto& note = line[(size_t) s];

        if (s == 1)
        {
            // Accents keep their velocity and never drop.
            EXPECT_TRUE (note.on);
            EXPECT_EQ (note.velocity, 70);
        }
        else if (s % 2 == 0)
        {
            EXPECT_TRUE (note.on);
            EXPECT_EQ (note.velocity, 80);
        }
        else if (s == 3 || selkor::seededUnitNoise (formSeed, 4400, s, 0) < 0.4)
        {
            EXPECT_TRUE (note.on);
            EXPECT_EQ (note.velocity, 56);
        }
        else
        {
            EXPECT_FALSE (note.on);
        }
    }

    // The last bar plays at full intensity: nothing moves.
    for (int s = 48; s < 64; ++s)
    {
        EXPECT_TRUE (line[(size_t) s].on) << s;
        EXPECT_EQ (line[(size_t) s].velocity, s % 2 == 0 ? 100 : 70) << s;
    }

    EXPECT_TRUE (fixture.report.draws.contains ("section verse shaped the line"));
}

TEST (MelodicGrammarForm, ScalingAloneDoesNotReportAShapedLine)
{
    // The velocities follow from a factor of 0.8 plus 0.2 times the intensity: 0 gives 80, 0.75
    // gives 95 and 1 gives 100. None of them is low enough for a note to drop.
    struct Case { const char* verse; int velocity; };

    // "from" defaults to 0.75 and "to" to "from"; one entry is no ramp.
    for (const auto& c : { Case { R"({"intensity": [0, 0]})", 80 },
                           Case { R"({"intensity": ["x", "y"]})", 95 },
                           Case { R"({"intensity": [1, "y"]})", 100 },
                           Case { R"({"intensity": [0]})", 100 },
                           Case { R"({"intensity": 0})", 100 } })
    {
        SCOPED_TRACE (c.verse);
        LayerFixture fixture (c.verse, 16);
        fixture.context.applyLayers();

        for (const auto& note : fixture.context.line)
        {
            EXPECT_TRUE (note.on);
            EXPECT_EQ (note.velocity, c.velocity);
        }

        EXPECT_TRUE (fixture.report.draws.isEmpty()) << fixture.report.draws.joinIntoString ("|");
    }
}

TEST (MelodicGrammarForm, ShapingTidiesTiesLeftWithoutTheirNote)
{
    LayerFixture fixture (R"({"layers": {"bass": "half"}})", 16);
    auto& line = fixture.context.line;

    // A note on step 1 held over steps 2 and 3: "half" drops it, and its ties go with it.
    line[1].slide = true;
    line[2].tie = line[2].slide = true;
    line[3].tie = true;
    fixture.context.applyLayers();

    for (int s = 1; s < 4; ++s)
        EXPECT_FALSE (line[(size_t) s].on) << s;

    // Steps 0 and 4 are beats and stay. The attack on step 0 must not take over the ties on 2 and
    // 3, since the rest on step 1 lies between.
    EXPECT_TRUE (line[0].on);
    EXPECT_TRUE (line[4].on);
}

//==============================================================================
namespace
{
    /** Bass and lead pipelines with a form, a motif with every transform, a repetition choice,
        anticipation, a gate with repairs, articulation and timing: everything the run can do. */
    juce::var fullStyle()
    {
        // Some amounts are far larger than a line needs, such as 300 degrees and up to 40 replaced
        // pitches, so the bounds checks below have something to catch. The three states differ in
        // their layers: "main" dwells longest, "break" takes the lead out, and "intro" mixes the
        // word "half", a chance and a rising intensity.
        return parseValid (R"({
            "meta": {"meter": [4, 4], "grid": 4},
            "entry": {"bass": "bassLine", "lead": "leadLine", "form": "song", "gates": ["onKick", "thirds"]},
            "rules": {
                "bassLine": {"kind": "pipeline", "stages": [
                    {"id": "onsets", "anchor": {"mode": "lock", "role": "kick", "count": 2},
                     "rules": ["motifLength", "moves", "repeat", "early", "pos", "pitches", "art"]}]},
                "leadLine": {"kind": "pipeline", "stages": [
                    {"id": "onsets", "rules": ["motifLength", "moves", "pos", "walk", "art"]},
                    {"id": "late", "rules": ["notes"]}]},
                "motifLength": {"kind": "range", "unit": "bars", "lo": 1, "hi": 2},
                "notes": {"kind": "range", "int": true, "lo": 3, "hi": 9},
                "moves": {"kind": "ops", "options": {
                    "shiftMotif": {"w": 1, "by": [1, -2, 5]},
                    "transposeDiatonic": {"w": 1, "degrees": [1, -1, 2, 300]},
                    "replacePitches": {"w": 1, "count": {"lo": 1, "hi": 40}},
                    "replaceDurations": {"w": 1, "count": {"options": {"1": 1, "2": 1}}},
                    "invertFinalInterval": 1,
                    "twist": 0.2},
                    "returnToOriginal": {"every": 2, "p": 0.5}},
                "repeat": {"kind": "choice", "mode": "independent", "options": {"transform": 0.7, "returnToOriginal": 0.3}},
                "early": {"kind": "choice", "mode": "independent", "options": {"anticipateHarmonyBySixteenth": 0.6}},
                "pos": {"kind": "positions", "weights": {"1": 3, "1e": 1, "1&": 2, "2": 2, "2&": 1, "3": 2, "3a": 1, "4": 2, "4&": 1},
                        "count": {"lo": 3, "hi": 7}, "velocity": {"lo": 50, "hi": 120}},
                "pitches": {"kind": "choice", "relativeTo": "chordRoot", "options": {"0": 4, "7": 2, "12": 1, "3": 1, "10": 1},
                            "passingAllowed": ["1"]},
                "walk": {"kind": "markov", "table": {"0": [1, 2, 2, 1], "1": [0, 1, 2, 2], "2": [4, 1, 0, 1], "4": [0, 1]}, "states": [0, 6]},
                "art": {"kind": "articulation", "states": {"plain": 4, "accent": 1, "slide": 1, "long": 1, "accent+slide": 0.5},
                        "onBeat": {"accent": 2}, "at": {"1": "accent"}},
                "onKick": {"kind": "gate", "role": "bass", "metric": "roleCoincidence", "roles": ["bass", "kick"], "op": ">=",
                           "value": 0.6, "fail": "whenFalse", "repair": {"stage": "onsets"}},
                "thirds": {"kind": "gate", "role": "bass", "metric": "bassDoublesThird", "op": ">", "value": 0.4},
                "song": {"kind": "form", "start": "intro", "states": {
                    "intro": {"dwell": 2, "layers": {"bass": "half", "lead": 0.5}, "intensity": [0.2, 1], "macros": {"density": 30}},
                    "main": {"dwell": 8, "exits": {"break": 1}, "layers": {"bass": true, "lead": "thin"}},
                    "break": {"dwell": 2, "layers": {"lead": false, "bass": 0.7}, "intensity": [1, 0], "macros": {"repetition": 10}}}}
            },
            "roles": {
                "kick": {"sequencer": "rhythm"},
                "bass": {"sequencer": "melodic", "role": "bass", "register": [28, 52],
                         "timing": {"mean": -2, "sigma": 3, "skew": 0.3, "at": {"2": 4}, "velocity": 0.05, "clamp": 12}},
                "lead": {"sequencer": "melodic", "role": "lead", "register": [60, 79], "span": {"lo": 12, "hi": 19},
                         "timing": {"sigma": 9, "freezeSigma": true}}
            }})");
    }

    Harmony fullHarmony()
    {
        Harmony harmony;
        harmony.keyRoot = 9;
        harmony.scaleSize = 7;
        const int minor[] { 0, 2, 3, 5, 7, 8, 10 };

        // Pitch classes count from C as 0, so this is A minor. Just the first seven entries of the
        // scale array are written; scaleSize says that they are the ones in use.
        for (int i = 0; i < 7; ++i)
            harmony.scale[(size_t) i] = (std::uint8_t) minor[i];

        harmony.hasChords = true;
        const int roots[] { 9, 5, 0, 7 };

        for (int s = 0; s < 128; ++s)
        {
            // The chord changes each 16 steps through A, F, C and G and then starts over. The A
            // chord gets a minor third, 3, and the others a major one, 4; step 20, for example,
            // has root 5 with offsets 4 and 7. The root itself is not listed among the offsets.
            harmony.chordRoot[(size_t) s] = roots[(s / 16) % 4];
            harmony.chordTones[(size_t) s].count = 2;
            harmony.chordTones[(size_t) s].offsets[0] = (std::uint8_t) (s / 16 % 4 == 0 ? 3 : 4);
            harmony.chordTones[(size_t) s].offsets[1] = 7;
        }

        return harmony;
    }

    bool sameLines (const std::vector<NoteStep>& a, const std::vector<NoteStep>& b)
    {
        // Sizes come first, so that b is indexed within its bounds below. The timing values are
        // compared exactly, without a tolerance, because the same input has to give the same
        // numbers.
        if (a.size() != b.size())
            return false;

        for (size_t s = 0; s < a.size(); ++s)
            if (a[s].on != b[s].on || a[s].pitch != b[s].pitch || a[s].tie != b[s].tie || a[s].slide != b[s].slide
                || a[s].velocity != b[s].velocity || a[s].accent != b[s].accent || a[s].micro != b[s].micro
                || a[s].microMs != b[s].microMs)
                return false;

        return true;
    }
}

TEST (MelodicGrammarForm, FullStylesStayInBoundsAndRepeatThemselves)
{
    const auto style = fullStyle();
    const char* sections[] { "auto", "intro", "main", "break", "", "nowhere" };
    int transformedRuns = 0, outRuns = 0;

    for (const auto* role : { "bass", "lead" })
        for (const auto steps : { 16, 64 })
            for (std::uint64_t seed = 0; seed < 200; ++seed)
            {
                SCOPED_TRACE (juce::String (role) + " " + juce::String (steps) + " seed " + juce::String ((int) seed));
                auto params = formParams (role, steps);
                params.seed = seed;
                params.section = sections[seed % 6];
                // 37 and 101 share no factor, so the first 101 seeds give each macro value from 0
                // to 100 once; seed 3, for example, gives 111 % 101 = 10.
                params.macros["repetition"] = (int) (seed * 37 % 101);

                Drums drums = kickOnBeats (steps);
                Out out, again;
                Report report, againReport;
                ASSERT_TRUE (generate (style, params, fullHarmony(), drums, out, report)) << report.error;
                ASSERT_TRUE (generate (style, params, fullHarmony(), drums, again, againReport));

                ASSERT_EQ ((int) out.line.size(), steps);
                ASSERT_EQ (out.antiLine.size(), out.line.size());
                EXPECT_GE (report.microSpread, 0.0);
                EXPECT_FALSE (report.section.isEmpty());

                for (const auto* line : { &out.line, &out.antiLine })
                    for (const auto& note : *line)
                        if (note.on)
                        {
                            EXPECT_GE (note.pitch, report.registerLo);
                            EXPECT_LE (note.pitch, report.registerHi);
                            EXPECT_GE (note.velocity, 1);
                            EXPECT_LE (note.velocity, 127);
                        }
                        else
                        {
                            EXPECT_EQ (note.micro, 0.0);
                            EXPECT_EQ (note.microMs, 0.0);
                        }

                EXPECT_TRUE (sameLines (out.line, again.line));
                EXPECT_TRUE (sameLines (out.antiLine, again.antiLine));
                EXPECT_EQ (report.draws, againReport.draws);
                EXPECT_EQ (report.skipped, againReport.skipped);
                EXPECT_EQ (report.microSpread, againReport.microSpread);

                transformedRuns += report.transforms > 0 ? 1 : 0;
                outRuns += report.draws.contains ("section break: the lead is out") ? 1 : 0;
            }

    // The fixture reaches the transforms and the silent lead.
    EXPECT_GT (transformedRuns, 0);
    EXPECT_GT (outRuns, 0);
}
