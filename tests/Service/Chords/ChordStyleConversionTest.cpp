/*
 * These tests check, by exact comparison, how a style document in JSON becomes chord settings, and
 * what the caller is left with when it cannot. A Pop fixture is read from disk and altered by
 * small merge patches, so a case states just its difference from a valid document. The patched
 * document goes through chordSettingsFromDocument, or through genreRowOf, which also looks up a
 * baked row. The settings' name is a pointer into the caller's genre string, so the two have to be
 * kept together. The last test feeds hand-built rule objects straight to biasRange.
 */
#include "Service/Chords/ChordStyleConversion.h"
#include "Service/Styles/StylePatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    using Service::ChordGenreSettings;
    using Service::ChordWeightRange;

    // A small valid Pop style: plain density weights, one bias, two degree weights.
    juce::var popFixture()
    {
        // The folder comes from a macro set by the build. The file is parsed again on each call,
        // so no case can see changes made by another.
        const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/ChordStyleConversion/pop.style.json");
        return juce::JSON::parse (file);
    }

    // The fixture with one merge patch applied (null deletes).
    juce::var variant (const char* patch)
    {
        // Patch errors are collected and must be empty; otherwise a mistyped patch could leave the
        // fixture unchanged and the case would test the wrong document. EXPECT is used because
        // ASSERT cannot return from a function that has a result.
        juce::StringArray errors;
        auto document = Service::applyStylePatch (popFixture(), juce::JSON::parse (patch), &errors);
        EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("; ");
        return document;
    }

    // Puts base and span in one vector, so a single comparison covers both and a failure prints
    // both.
    std::vector<double> pair (const ChordWeightRange& range)
    {
        return { range.base, range.span };
    }
}

TEST (ChordStyleConversion, TheFixtureConvertsWithEveryValueInPlace)
{
    ChordGenreSettings settings;
    std::string genre;
    // ASSERT, not EXPECT: the returned text reports a failed conversion, and the field checks
    // below would then read settings that were never filled.
    ASSERT_EQ (Service::chordSettingsFromDocument (popFixture(), settings, genre), "");

    EXPECT_EQ (genre, "Pop");
    // Both sides are char pointers, so this compares addresses, not text: the name must point into
    // this genre string. Changing or destroying genre while settings is in use would leave the
    // name dangling.
    EXPECT_EQ (settings.name, genre.c_str());
    EXPECT_EQ (settings.scale, 1);

    // The document holds these macros as integers from 0 to 100 and the settings hold them as
    // fractions, so 100 becomes 1.0.
    EXPECT_EQ ((std::vector<double> { settings.richness, settings.sparseness, settings.suspension, settings.flow,
                                      settings.smoothness, settings.surprise, settings.natural }),
               (std::vector<double> { 0.25, 0.1, 0.1, 0.55, 0.5, 0.3, 0.6 }));

    // The 3 by 3 table is read as nine values in a row. Each group of three is one row and sums to
    // 1, for example 0.15 + 0.45 + 0.4.
    EXPECT_EQ (std::vector<double> (&settings.roleWalk[0][0], &settings.roleWalk[0][0] + 9),
               (std::vector<double> { 0.15, 0.45, 0.4, 0.45, 0.1, 0.45, 0.6, 0.3, 0.1 }));

    EXPECT_EQ (settings.substitutionGate, 0.8);
    // Shares are running totals in the order secondaryDominant, tritoneSub, modalInterchange. Here
    // tritoneSub adds nothing, so the second total stays at 0.25; modalInterchange lifts it to
    // 0.5, and the remaining half belongs to borrowParallel, which has no entry of its own.
    EXPECT_EQ (std::vector<double> (settings.substitutionShares, settings.substitutionShares + 3),
               (std::vector<double> { 0.25, 0.25, 0.5 }));

    // addSeventh from its bias; the others from their plain weights; dropThird only ever from a
    // bias, so its plain 0.9 is not used.
    EXPECT_EQ (pair (settings.addSeventh), (std::vector<double> { -0.2, 1.2 }));
    // A plain weight becomes the base with a span of 0. A bias gives its low end as base and the
    // distance to its high end as span, so -0.2 with 1.2 above stands for a range from -0.2 to
    // 1.0.
    EXPECT_EQ (pair (settings.addNinth), (std::vector<double> { 0.2, 0.0 }));
    EXPECT_EQ (pair (settings.addUpper), (std::vector<double> { 0.1, 0.0 }));
    EXPECT_EQ (pair (settings.suspend), (std::vector<double> { 0.1, 0.0 }));
    EXPECT_EQ (settings.sus2Preference, 0.6);
    EXPECT_EQ (pair (settings.dropFifth), (std::vector<double> { 0.1, 0.0 }));
    EXPECT_EQ (pair (settings.thinTop), (std::vector<double> { 0.05, 0.0 }));
    EXPECT_EQ (pair (settings.openThird), (std::vector<double> { 0.1, 0.0 }));
    EXPECT_EQ (pair (settings.dropThird), (std::vector<double> { 0.0, 0.0 }));

    EXPECT_EQ ((std::vector<double> { settings.topTravel, settings.inversionPull, settings.octavePull, settings.naturalFloor }),
               (std::vector<double> { 2.5, 3.0, 8.0, 0.6 }));

    // Unwritten intervals weigh 1.
    EXPECT_EQ (std::vector<double> (settings.degreeWeights, settings.degreeWeights + 12),
               (std::vector<double> { 1, 1, 1, 1, 1, 1, 1, 3, 1, 2.5, 1, 1 }));
}

TEST (ChordStyleConversion, EachProblemGivesItsMessageAndLeavesTheCallerUntouched)
{
    // The message is compared word for word, so rewording one in the converter means changing it
    // here too.
    struct Case { const char* patch; const char* message; };

    for (const auto& c : {
             // Table rows are flat lists of role and weight pairs, with roles 0 to 2. [0, 0.5, 1,
             // 0.4] sums to 0.9 and fails; an empty row fails the same sum check rather than
             // counting as malformed, while an odd length or a missing row is malformed. [0, -0.5,
             // 1, 1.5] does sum to 1 but is refused for its negative weight. For substitution,
             // 0.255 is 25.5 percent and so not whole. With two unknown interval names, the first
             // one is reported.
             Case { R"({"spec": null})", "spec is not selkor-style/1" },
             Case { R"({"spec": "selkor-style/2"})", "spec is not selkor-style/1" },
             Case { R"({"macros": null})", "macros.chord is missing" },
             Case { R"({"macros": {"chord": {"richness": 50.5}}})", "macros.chord.richness must be an integer 0..100" },
             Case { R"({"macros": {"chord": {"richness": null}}})", "macros.chord.richness must be an integer 0..100" },
             Case { R"({"macros": {"chord": {"richness": true}}})", "macros.chord.richness must be an integer 0..100" },
             Case { R"({"macros": {"chord": {"natural": 101}}})", "macros.chord.natural must be an integer 0..100" },
             Case { R"({"macros": {"chord": {"flow": -1}}})", "macros.chord.flow must be an integer 0..100" },
             Case { R"({"macros": {"chord": {"scale": null}}})", "macros.chord.scale is missing" },
             Case { R"({"macros": {"chord": {"scale": "major"}}})", "macros.chord.scale 'major' is not a Selkor scale name" },
             Case { R"({"rules": null})", "rules is missing" },
             Case { R"({"rules": {"chord.roleWalk": {"table": null}}})", "rules.chord.roleWalk.table is missing" },
             Case { R"({"rules": {"chord.roleWalk": {"table": {"0": [0, 0.5, 1, 0.4]}}}})",
                    "rules.chord.roleWalk.table row 0 does not sum to 1" },
             Case { R"({"rules": {"chord.roleWalk": {"table": {"1": []}}}})",
                    "rules.chord.roleWalk.table row 1 does not sum to 1" },
             Case { R"({"rules": {"chord.roleWalk": {"table": {"0": [3, 1]}}}})",
                    "rules.chord.roleWalk.table row 0 has a bad entry" },
             // Clamped before it becomes an integer: no overflow.
             Case { R"({"rules": {"chord.roleWalk": {"table": {"0": [1e300, 1]}}}})",
                    "rules.chord.roleWalk.table row 0 has a bad entry" },
             Case { R"({"rules": {"chord.roleWalk": {"table": {"0": [0, -0.5, 1, 1.5]}}}})",
                    "rules.chord.roleWalk.table row 0 has a bad entry" },
             Case { R"({"rules": {"chord.roleWalk": {"table": {"2": [0, 1, 1]}}}})",
                    "rules.chord.roleWalk.table row 2 is malformed" },
             Case { R"({"rules": {"chord.roleWalk": {"table": {"2": null}}}})",
                    "rules.chord.roleWalk.table row 2 is malformed" },
             Case { R"({"rules": {"chord.substitution": null}})", "rules.chord.substitution is missing" },
             Case { R"({"rules": {"chord.substitution": {"options": null}}})", "rules.chord.substitution.options is missing" },
             Case { R"({"rules": {"chord.substitution": {"p": null}}})", "rules.chord.substitution.p is missing" },
             Case { R"({"rules": {"chord.substitution": {"p": "0.5"}}})",
                    "rules.chord.substitution.p must be a number (the substitution gate, 0..1)" },
             Case { R"({"rules": {"chord.substitution": {"options": {"tritoneSub": null}}}})",
                    "rules.chord.substitution.options needs secondaryDominant, tritoneSub and modalInterchange" },
             Case { R"({"rules": {"chord.substitution": {"options": {"borrowParallel": "heavy"}}}})",
                    "rules.chord.substitution.options.borrowParallel needs a weight" },
             Case { R"({"rules": {"chord.substitution": {"options": {"secondaryDominant": 0.255}}}})",
                    "rules.chord.substitution weights must be whole percents" },
             Case { R"({"rules": {"chord.substitution": {"options": {"secondaryDominant": 0, "modalInterchange": 0,
                                                                     "borrowParallel": 0}}}})",
                    "rules.chord.substitution weights are all zero" },
             Case { R"({"rules": {"chord.density": {"options": null}}})", "rules.chord.density.options is missing" },
             Case { R"({"rules": {"chord.density": {"options": {"suspend": {"value": null}}}}})",
                    "rules.chord.density.options.suspend.value.sus2Preference is missing" },
             Case { R"({"rules": {"chord.density": {"options": {"openThird": null}}}})",
                    "rules.chord.density.options.openThird is missing" },
             Case { R"({"rules": {"chord.density": {"options": {"thinTop": {"w": null}}}}})",
                    "chord.density.options.thinTop has no w and no bias sets it" },
             Case { R"({"rules": {"chord.voiceLeading": null}})", "rules.chord.voiceLeading.values is missing" },
             Case { R"({"rules": {"chord.voiceLeading": {"values": {"octavePull": -1}}}})",
                    "rules.chord.voiceLeading.values.octavePull is missing or negative" },
             Case { R"({"rules": {"chord.degreeWeights": {"values": 3}}})", "rules.chord.degreeWeights.values is missing" },
             Case { R"({"rules": {"chord.degreeWeights": {"values": {"ninth": 1, "eleventh": 1}}}})",
                    "rules.chord.degreeWeights.values.ninth is not an interval name" },
             Case { R"({"rules": {"chord.degreeWeights": {"values": {"fifth": -2}}}})",
                    "rules.chord.degreeWeights.values.fifth must be a number >= 0" } })
    {
        // All cases share the checks below, so the trace puts the patch into a failure report to
        // show which one broke.
        SCOPED_TRACE (c.patch);

        std::string genre = "kept";
        // Starting from a filled baked row rather than default settings makes a partial write
        // visible: a field set before the error was found would differ from the copy.
        auto settings = Service::bakedChordGenreSettings (7);
        settings.name = genre.c_str();
        // The copy is taken after the name is set, so both hold the same pointer into genre.
        const auto before = settings;

        EXPECT_EQ (Service::chordSettingsFromDocument (variant (c.patch), settings, genre), juce::String (c.message));
        EXPECT_EQ (genre, "kept");
        EXPECT_TRUE (Service::settingsEqual (settings, before));
    }

    // A bare text value cannot be patched like an object, so this case bypasses the fixture and
    // calls the converter directly.
    ChordGenreSettings settings;
    std::string genre;
    EXPECT_EQ (Service::chordSettingsFromDocument (juce::var ("text"), settings, genre), "not a JSON object");
}

TEST (ChordStyleConversion, OneChangeVariantsConvertAsWritten)
{
    using Read = std::function<std::vector<double> (const ChordGenreSettings&)>;
    // Reads the first table row, whose three entries are the weights for roles 0, 1 and 2.
    const Read roleWalkRow0 = [] (const ChordGenreSettings& s) { return std::vector<double> (s.roleWalk[0], s.roleWalk[0] + 3); };
    // The gate comes first, then the three running totals, so an expected list of four starts with
    // p.
    const Read shares = [] (const ChordGenreSettings& s)
    {
        return std::vector<double> { s.substitutionGate, s.substitutionShares[0], s.substitutionShares[1], s.substitutionShares[2] };
    };

    // Each case brings its own reader, so it compares just the fields its patch is about. The
    // comparison is exact, which works because the converter's rounding lands on the same double
    // as the literal.
    struct Case { const char* patch; Read read; std::vector<double> expected; };

    for (const auto& c : {
             // In the third case the weights sum to 1 as written, but each rounds to 0.333, so a
             // stored row may total 0.999. Weights of 0.25, 0.25 and 0.5 give running totals 0.25,
             // 0.5 and 1. A plain density weight is clamped to 0..1, so 1.7 becomes 1, and a bare
             // number is accepted in place of an object with w. The bias map [0.2, 0.9] replaces
             // the plain weight with base 0.2 and span 0.7. Deleting majorSixth returns index 9 to
             // the default of 1.
             Case { R"({"rules": {"chord.roleWalk": {"table": {"0": [0, 0.5, 1, 0.25, 2, 0.25]}}}})", roleWalkRow0,
                    { 0.5, 0.25, 0.25 } },
             // Weights of the same role add up; a role without an entry weighs 0.
             Case { R"({"rules": {"chord.roleWalk": {"table": {"0": [1, 0.25, 2, 0.5, 1, 0.25]}}}})", roleWalkRow0,
                    { 0.0, 0.5, 0.5 } },
             Case { R"({"rules": {"chord.roleWalk": {"table": {"0": [0, 0.3334, 1, 0.3333, 2, 0.3333]}}}})", roleWalkRow0,
                    { 0.333, 0.333, 0.333 } },
             // Without borrowParallel the shares run up to 1; the gate's range is not tested.
             Case { R"({"rules": {"chord.substitution": {"p": 1.5, "options": {"secondaryDominant": 0.25, "tritoneSub": 0.25,
                                                                              "modalInterchange": 0.5, "borrowParallel": null}}}})",
                    shares, { 1.5, 0.25, 0.5, 1.0 } },
             // Shares are ratios of the whole percents, not rounded.
             Case { R"({"rules": {"chord.substitution": {"options": {"secondaryDominant": 0.01, "tritoneSub": 0.01,
                                                                     "modalInterchange": 0.01, "borrowParallel": null}}}})",
                    shares, { 0.8, 1.0 / 3.0, 2.0 / 3.0, 1.0 } },
             Case { R"({"rules": {"chord.density": {"options": {"addNinth": {"w": 1.7}}}}})",
                    [] (const ChordGenreSettings& s) { return pair (s.addNinth); }, { 1.0, 0.0 } },
             Case { R"({"rules": {"chord.density": {"options": {"addNinth": -0.5}}}})",
                    [] (const ChordGenreSettings& s) { return pair (s.addNinth); }, { 0.0, 0.0 } },
             Case { R"({"rules": {"bias.ninth": {"kind": "bias", "targets": [{"rule": "chord.density", "field": "options.addNinth.w",
                                                                               "mode": "set", "map": [0.2, 0.9]}]}}})",
                    [] (const ChordGenreSettings& s) { return pair (s.addNinth); }, { 0.2, 0.7 } },
             // A bias sets an option that has no weight of its own, dropThird included.
             Case { R"({"rules": {"chord.density": {"options": {"thinTop": {}}},
                                  "bias.thin": {"kind": "bias", "targets": [
                                      {"rule": "chord.density", "field": "options.thinTop.w", "mode": "set", "map": [0, 0.5]},
                                      {"rule": "chord.density", "field": "options.dropThird.w", "mode": "set", "map": [0.1, 0.8]}]}}})",
                    [] (const ChordGenreSettings& s)
                    {
                        return std::vector<double> { s.thinTop.base, s.thinTop.span, s.dropThird.base, s.dropThird.span };
                    },
                    { 0.0, 0.5, 0.1, 0.7 } },
             // Not clamped.
             Case { R"({"rules": {"chord.density": {"options": {"suspend": {"value": {"sus2Preference": 1.5}}}}}})",
                    [] (const ChordGenreSettings& s) { return std::vector<double> { s.sus2Preference }; }, { 1.5 } },
             Case { R"({"rules": {"chord.degreeWeights": {"values": {"fifth": 2, "majorSixth": null}}}})",
                    [] (const ChordGenreSettings& s) { return std::vector<double> (s.degreeWeights, s.degreeWeights + 12); },
                    { 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1 } },
             // Thousandths, halves away from zero.
             Case { R"({"rules": {"chord.voiceLeading": {"values": {"topTravel": 2.0006, "naturalFloor": 0.0004}}}})",
                    [] (const ChordGenreSettings& s) { return std::vector<double> { s.topTravel, s.naturalFloor }; },
                    { 2.001, 0.0 } },
             Case { R"({"macros": {"chord": {"richness": 100, "natural": 0}}})",
                    [] (const ChordGenreSettings& s) { return std::vector<double> { s.richness, s.natural }; }, { 1.0, 0.0 } },
             Case { R"({"macros": {"chord": {"scale": "Custom / External Chords"}}})",
                    [] (const ChordGenreSettings& s) { return std::vector<double> { (double) s.scale }; }, { 37 } } })
    {
        SCOPED_TRACE (c.patch);

        ChordGenreSettings settings;
        std::string genre;
        // A failed conversion ends the whole test here, so later cases do not run; reading the
        // settings would be meaningless.
        ASSERT_EQ (Service::chordSettingsFromDocument (variant (c.patch), settings, genre), "");
        EXPECT_EQ (c.read (settings), c.expected);
    }
}

TEST (ChordStyleConversion, TheGenreMustNameABakedRowExactly)
{
    // A row of -1 means that no baked row was found, and the genre column then holds the caller's
    // old text.
    struct Case { const char* patch; int row; const char* genre; const char* message; };

    // A trained chord name takes precedence over the document's own genre, which is why the second
    // case gives Jazz and row 7; with meta deleted, the result is still Pop and row 2. Matching is
    // case-sensitive, so 'pop' is refused. The last case shows a conversion error being passed on
    // with its message unchanged.
    for (const auto& c : { Case { "{}", 2, "Pop", "" },
                           Case { R"({"meta": {"trained": {"chord": "Jazz"}}})", 7, "Jazz", "" },
                           Case { R"({"meta": {"trained": {"chord": ""}}})", 2, "Pop", "" },
                           Case { R"({"meta": null})", 2, "Pop", "" },
                           Case { R"({"meta": {"trained": {"chord": "pop"}}})", -1, "kept",
                                  "genre 'pop' has no trained partition row; not loaded" },
                           Case { R"({"spec": null})", -1, "kept", "spec is not selkor-style/1" } })
    {
        SCOPED_TRACE (c.patch);

        std::string genre = "kept";
        ChordGenreSettings settings;
        juce::String message;

        EXPECT_EQ (Service::genreRowOf (variant (c.patch), settings, genre, message), c.row);
        EXPECT_EQ (message, juce::String (c.message));
        // This also covers the 'pop' case, where the document itself converts but the lookup
        // fails: the caller's genre must stay as it was even then.
        EXPECT_EQ (genre, c.genre);

        // On success the name must be the address of the caller's string, as in the direct
        // conversion. On failure the default null pointer must still be there.
        if (c.row >= 0)
            EXPECT_EQ (settings.name, genre.c_str());
        else
            EXPECT_EQ (settings.name, nullptr);
    }
}

TEST (ChordStyleConversion, BiasRangeTakesTheFirstSettingTargetInDocumentOrder)
{
    // Builds the JSON text of one target. The map is pasted in as raw JSON, which lets a case
    // supply a map of the wrong length or type.
    const auto target = [] (const char* field, const char* mode, const char* map)
    {
        return juce::String (R"({"rule": "chord.density", "field": ")") + field + R"(", "mode": ")" + mode
             + R"(", "map": )" + map + "}";
    };

    // For cases with found set to false, base and span are placeholders that the checks ignore.
    struct Case { juce::String rules; bool found; double base, span; };

    for (const auto& c : {
             // The map [0.1, 0.4] gives base 0.1 and span 0.3. The plain double subtraction is
             // slightly off 0.3, so the exact check below depends on the span being rounded. In
             // the second case the winner is [-0.25, 0.5], giving span 0.75; a negative base is
             // kept, not clamped. Targets that are not an array, or rules that are not an object,
             // count as nothing found.
             Case { R"({"b": {"kind": "bias", "targets": [)" + target ("options.addNinth.w", "set", "[0.1, 0.4]") + "]}}",
                    true, 0.1, 0.3 },
             // Skipped: another field, another mode, a map of three, a map of texts, a rule that
             // is no bias; then the first matching target wins over a later one.
             Case { R"({"a": {"kind": "bias", "targets": [)" + target ("options.addSeventh.w", "set", "[0, 1]") + ", "
                        + target ("options.addNinth.w", "add", "[0, 1]") + ", "
                        + target ("options.addNinth.w", "set", "[0, 1, 2]") + ", "
                        + target ("options.addNinth.w", "set", R"(["0", "1"])") + "]}, "
                        + R"("n": {"kind": "choice", "targets": [)" + target ("options.addNinth.w", "set", "[0.5, 0.6]") + "]}, "
                        + R"("b": {"kind": "bias", "targets": [)" + target ("options.addNinth.w", "set", "[-0.25, 0.5]") + ", "
                        + target ("options.addNinth.w", "set", "[0.9, 1]") + "]}}",
                    true, -0.25, 0.75 },
             Case { R"({"b": {"kind": "bias", "targets": {}}})", false, 0.0, 0.0 },
             Case { "[]", false, 0.0, 0.0 } })
    {
        SCOPED_TRACE (c.rules);

        // 7.0 appears in none of the maps, so it shows whether the range was written.
        ChordWeightRange range { 7.0, 7.0 };
        // Takes the rules object alone, not a whole document, and the bare option name, which it
        // matches against the field options.addNinth.w.
        EXPECT_EQ (Service::biasRange (juce::JSON::parse (c.rules), "addNinth", range), c.found);
        // When nothing is found the range must keep its old values, so a caller can fill in a
        // fallback before the call.
        EXPECT_EQ (range.base, c.found ? c.base : 7.0);
        EXPECT_EQ (range.span, c.found ? c.span : 7.0);
    }
}
