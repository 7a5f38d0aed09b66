/*
 * Checks three stages of melodic fingerprinting: text tokens turned into note steps, a style
 * document and a rhythm run turned into a cook context, and several lines condensed into one
 * fingerprint. Parsed lines go through expectLine, which compares them step by step with an
 * expected table, while onsetsAt builds the lines for the condensing test directly, without the
 * parser. The context test reads a rhythm style from the test folder; the other tests work from
 * literals, and no state passes from one test to the next.
 */
#include "Service/Fingerprint/MelodicLineFingerprint.h"

#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using Service::MelodicLine;
    using Service::parseMelodicLine;

    struct Expected
    {
        bool on;
        int pitch;
        bool tie, slide, accent;
        int velocity;
    };

    void expectLine (const MelodicLine& line, const std::vector<Expected>& expected, const char* what)
    {
        // The size is asserted first because the loop indexes line by the expected count. A failed
        // assertion leaves just this helper, so the calling test goes on with its next line.
        ASSERT_EQ (line.size(), expected.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (juce::String (what) + ", step " + juce::String ((int) i));
            const auto& e = expected[i];
            EXPECT_EQ (line[i].on, e.on);
            EXPECT_EQ (line[i].tie, e.tie);
            EXPECT_EQ (line[i].slide, e.slide);
            EXPECT_EQ (line[i].accent, e.accent);
            // The pitch of a silent step is left unchecked; its velocity is still compared, so a
            // rest must carry 100.
            if (e.on)
            {
                EXPECT_EQ (line[i].pitch, e.pitch);
            }
            EXPECT_EQ (line[i].velocity, e.velocity);
        }
    }

    // A step that plays nothing, as rests, unreadable tokens and steps after the last token leave
    // it.
    constexpr Expected empty { false, 0, false, false, false, 100 };

    /** A line with an onset on each of the given steps at that pitch. */
    MelodicLine onsetsAt (int steps, std::initializer_list<int> at, int pitch)
    {
        // The steps in at must be below steps, since they index the line unchecked.
        MelodicLine line ((size_t) steps);
        for (auto s : at)
        {
            line[(size_t) s].on = true;
            line[(size_t) s].pitch = pitch;
        }
        return line;
    }
}

TEST (MelodicLineFingerprint, TextLinesBecomeNoteEvents)
{
    // A plain note gets velocity 90 and an accented one (!) 112, while a hold stays at 100. Each =
    // repeats the pitch as a tied step with slide set and also sets slide on the step before, so
    // C3 slides here without a ~ of its own. Seven tokens for eight steps leave the last one
    // empty.
    expectLine (parseMelodicLine ("C3 = = - E3! . G3~", 8),
                { { true, 60, false, true, false, 90 }, { true, 60, true, true, false, 100 }, { true, 60, true, true, false, 100 },
                  empty, { true, 64, false, false, true, 112 }, empty, { true, 67, false, true, false, 90 }, empty },
                "the example line");
    expectLine (parseMelodicLine ("= C3", 2), { empty, { true, 60, false, false, false, 90 } }, "a hold with no note before");
    expectLine (parseMelodicLine ("C3    D3\t\t E3", 4),
                { { true, 60, false, false, false, 90 }, { true, 62, false, false, false, 90 }, { true, 64, false, false, false, 90 }, empty },
                "several spaces between tokens");
    // The hold on step 2 takes pitch 60 from step 0 across the rest, and its slide lands on the
    // silent step 1. With three steps asked for, H2 and what follows are never placed.
    expectLine (parseMelodicLine ("C3 - = H2 C3 D3", 3),
                { { true, 60, false, false, false, 90 }, { false, 0, false, true, false, 100 }, { true, 60, true, true, false, 100 } },
                "a rest keeps the last note, a hold slides the step before; tokens past the end are ignored");
    expectLine (parseMelodicLine ("H2 xyz *", 3), { empty, empty, empty }, "unreadable tokens use their steps");
    // Zero steps are raised to one, so a parsed line has a first step even for empty text.
    EXPECT_EQ (parseMelodicLine ("", 0).size(), 1u);
    EXPECT_EQ (parseMelodicLine ("C3", 200).size(), 200u) << "the count is not clamped here";

    struct Case { const char* token; int note; };
    // C3 is 60 and a missing octave counts as 0, so C gives 24. Accidentals wrap inside the
    // written octave: Cb3 is 71, not 59, and B#3 is 60, not 72. A8 would be 129 and is held to
    // 127. Other characters between letter and octave are passed over: a*!0 is 24 + 9 = 33.
    for (const auto c : { Case { "C3", 60 }, Case { "c3", 60 }, Case { "Cb3", 71 }, Case { "B#3", 60 }, Case { "A8", 127 },
                          Case { "C-2", 0 }, Case { "C", 24 }, Case { "F#2", 54 }, Case { "Eb4", 75 }, Case { "G+1", 43 },
                          Case { "a*!0", 33 }, Case { "D~3", 62 } })
    {
        const auto line = parseMelodicLine (c.token, 1);
        EXPECT_TRUE (line[0].on) << c.token;
        EXPECT_EQ (line[0].pitch, c.note) << c.token;
    }
}

TEST (MelodicLineFingerprint, AStyleBringsItsOwnScaleAndARhythmRun)
{
    struct Case { const char* what; const char* style; std::vector<std::uint8_t> scale; };
    // A missing, unknown or non-text scale falls back to the natural minor steps; the Major case
    // shows that a known name does replace them.
    for (const auto& c : { Case { "no macros", R"({ "id": "x" })", { 0, 2, 3, 5, 7, 8, 10 } },
                           Case { "macros without chord", R"({ "macros": { "density": 3 } })", { 0, 2, 3, 5, 7, 8, 10 } },
                           Case { "a chord without scale", R"({ "macros": { "chord": { "root": 2 } } })", { 0, 2, 3, 5, 7, 8, 10 } },
                           Case { "an unknown scale", R"({ "macros": { "chord": { "scale": "Nowhere" } } })", { 0, 2, 3, 5, 7, 8, 10 } },
                           Case { "a scale that is no text", R"({ "macros": { "chord": { "scale": 1 } } })", { 0, 2, 3, 5, 7, 8, 10 } },
                           Case { "Major", R"({ "macros": { "chord": { "scale": "Major" } } })", { 0, 2, 4, 5, 7, 9, 11 } } })
    {
        const auto context = Service::melodicContextFromStyle (selkor::test::parseValid (c.style), 16, 1, juce::var());
        ASSERT_EQ (context.harmony.scaleSize, (int) c.scale.size()) << c.what;
        for (size_t i = 0; i < c.scale.size(); ++i)
            EXPECT_EQ (context.harmony.scale[i], c.scale[i]) << c.what << " " << i;
        // The key root stays 0 even for the style whose chord has root 2.
        EXPECT_EQ (context.harmony.keyRoot, 0);
        EXPECT_FALSE (context.harmony.hasChords);
    }

    const auto rhythm = selkor::test::parseValid (juce::File (SELKOR_TESTS_FOLDER)
                                                      .getChildFile ("Service/Fixtures/RhythmGrammar/four-on-the-floor.style.json")
                                                      .loadFileAsString());
    // The kick pattern must come out the same for both seeds, including seed 0.
    for (const auto seed : { (std::int64_t) 0, (std::int64_t) 7 })
    {
        const auto context = Service::melodicContextFromStyle (juce::var(), 16, seed, rhythm);
        // These are assertions because the lines below index the density and the kick bits and
        // look up the role, which would fail hard on a missing entry.
        ASSERT_TRUE (context.drums.present) << seed;
        ASSERT_EQ (context.drums.density.size(), 16u);
        ASSERT_EQ (context.drums.roleHits.count ("kick"), 1u);
        const auto& kick = context.drums.roleHits.at ("kick");
        ASSERT_EQ (kick.size(), 16u);
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (kick[(size_t) i], i % 4 == 0) << i;
            if (kick[(size_t) i])
            {
                EXPECT_GT (context.drums.density[(size_t) i], 0.0) << i;
            }
        }
    }
}

TEST (MelodicLineFingerprint, LinesAreCondensedOverTheirBars)
{
    Service::MelodicCookContext context;
    context.drums.present = true;
    context.drums.roleHits["kick"] = { true, false, false, false, true };      // shorter than the lines

    const auto none = Service::melodicFingerprintFromLines ({}, context, 16, 16, "mine");
    EXPECT_EQ (none.error, "no lines");
    EXPECT_TRUE (none.perStep.empty()) << "nothing is condensed";
    EXPECT_EQ (none.name, "mine");

    // Onsets on steps 0, 4 and 8 of 32: kicks on the first two.
    const std::vector<MelodicLine> four (4, onsetsAt (32, { 0, 4, 8 }, 60));

    // expectSteps and lineSteps (the reference line, cut or lengthened): after folding.
    struct Case { const char* what; int steps, bar; int expectSteps, expectBar, expectBars, lineSteps; };
    // A bar length of 0 makes the whole line one bar, and a bar of 64 over 8 steps shrinks to 8.
    // Asking for 500 steps gives 128, so the 32-step reference line is lengthened there, while the
    // 16-step and 8-step cases cut it.
    for (const auto c : { Case { "no bar length: no folding", 32, 0, 32, 32, 1, 32 },
                          Case { "a 16-step bar over 32 steps folds", 32, 16, 16, 16, 2, 16 },
                          Case { "a bar longer than the steps", 8, 64, 8, 8, 1, 8 },
                          Case { "steps above 128", 500, 0, 128, 128, 1, 128 } })
    {
        const auto f = Service::melodicFingerprintFromLines (four, context, c.steps, c.bar, "mine");
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (f.error.isEmpty());
        EXPECT_EQ (f.steps, c.expectSteps);
        EXPECT_EQ (f.barSteps, c.expectBar);
        EXPECT_EQ (f.bars, c.expectBars);
        EXPECT_EQ (f.seeds, 4);
        EXPECT_EQ (f.id, "mine");
        EXPECT_EQ (f.referenceLine.size(), (size_t) c.lineSteps) << "the first line cut or lengthened";
        EXPECT_EQ (f.low, 58) << "the register around the one note seen";
        // Steps 0 and 4 lie on kicks, step 8 past the kick's bits; 8 steps see only 0 and 4.
        EXPECT_NEAR (f.coincidence, c.steps > 8 ? 2.0 / 3.0 : 1.0, 1e-9);
    }

    const auto folded = Service::melodicFingerprintFromLines (four, context, 32, 16, "mine");
    ASSERT_EQ (folded.perStep.size(), 16u) << "the rates are folded onto one 16-step bar";
    EXPECT_GT (folded.perStep[0].attackRate, 0.0f);
    EXPECT_GT (folded.perStep[8].attackRate, 0.0f);
    // Step 12 gathers steps 12 and 28 of the line, and neither has an onset.
    EXPECT_EQ (folded.perStep[12].attackRate, 0.0f);
    const auto open = Service::melodicFingerprintFromLines (four, context, 32, 0, "mine");
    EXPECT_EQ (open.perStep.size(), 32u);

    // Without a kick role no onset coincides.
    Service::MelodicCookContext quiet;
    EXPECT_EQ (Service::melodicFingerprintFromLines (four, quiet, 32, 0, "x").coincidence, 0.0);
}
