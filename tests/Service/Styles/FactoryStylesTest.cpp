/*
 * Checks the styles that ship with the program: that they load, match the schema, lint without a
 * message, play correctly over many seeds and together use the features of the two grammars.
 * Playing tests feed resolved documents to small run objects that generate once in their
 * constructor, then inspect the tracks or lines. Melodic runs first need harmony and drums, made
 * from a fixed chord sequence and a dub-techno run. The coverage tests play nothing: they gather
 * words and rule shapes from the documents and demand that the expected ones occur in some shipped
 * style.
 */
#include "Selkor.h"
#include "Service/Grammar/FormStatesAndLayers.h"
#include "Service/Styles/JsonSchemaValidator.h"
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Styles/RuleGraph.h"
#include "Service/Styles/StyleDocumentWalk.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Styles/StylePatch.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Support/StyleKnobs.h"
#include "Support/StyleTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace
{
    using Service::StyleLoader;
    using selkor::test::StyleTree;

    const juce::File shippedStyles { juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles") };

    /** The shipped library, read with an empty user folder. */
    struct ShippedLibrary
    {
        ShippedLibrary() { loader.loadStyleLibrary(); }

        // Declared before loader, because the loader's initialiser reads its user folder. The
        // empty folder keeps the styles of whoever runs the tests out of the results.
        StyleTree emptyUser;
        StyleLoader loader { shippedStyles, emptyUser.user };
    };

    // Searches subfolders too and includes names with a leading underscore, which mark abstract
    // bases. Sorting makes the order independent of the file system.
    juce::Array<juce::File> styleFiles (const char* folder)
    {
        auto files = shippedStyles.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.style.json");
        files.sort();
        return files;
    }

    /** The resolved document of every usable style of a sequencer and of each of its flavours,
        labelled "id" or "id/flavour". */
    std::vector<std::pair<juce::String, juce::var>> documentsWithFlavours (const StyleLoader& loader, const juce::StringArray& ids)
    {
        // A flavour's patch is applied to the resolved parent, so inherited rules are already in
        // place when the patch changes them. The plain style comes first, then its flavours, for
        // example dub-techno and dub-techno/sparse.
        std::vector<std::pair<juce::String, juce::var>> documents;

        for (const auto& id : ids)
        {
            const auto resolved = loader.resolvedDocument (id);
            documents.emplace_back (id, resolved);

            for (const auto& flavour : loader.flavourIds (id))
                documents.emplace_back (id + "/" + flavour,
                                        Service::applyStylePatch (resolved, resolved["flavours"][juce::Identifier (flavour)]["patch"]));
        }

        return documents;
    }

    // Generates once on construction and keeps the inputs beside the results. ok holds what
    // generate returned, so a test has to look at it before it uses the tracks.
    struct RhythmRun
    {
        RhythmRun (const juce::var& style, int steps, std::uint64_t seed, const juce::String& section = {})
        {
            params.steps = steps;
            params.seed = seed;
            params.macros = selkor::test::styleKnobs (style, "rhythm");
            params.section = section;
            ok = Service::RhythmGrammar::generate (style, params, tracks, report);
        }

        Service::RhythmGrammar::Params params;
        std::vector<Service::RhythmGrammar::RoleTrack> tracks;
        Service::RhythmGrammar::Report report;
        bool ok = false;
    };

    /** C minor, one chord a bar: C minor, A flat, E flat, B flat. */
    Service::MelodicGrammar::Harmony cMinorChordsByBar()
    {
        Service::MelodicGrammar::Harmony harmony;
        const int scale[] { 0, 2, 3, 5, 7, 8, 10 };
        const int roots[] { 0, 8, 3, 10 };
        const int thirds[] { 3, 4, 4, 4 };
        harmony.scaleSize = 7;
        harmony.hasChords = true;

        for (size_t i = 0; i < 7; ++i)
            harmony.scale[i] = (std::uint8_t) scale[i];

        // A chord lasts 16 steps and the four repeat, so 128 steps hold two rounds. Step 40 gives
        // 40 / 16 = 2, which is E flat with root 3. The tones are offsets above the root without
        // the root itself, hence the count of 2; E flat gets 4 and 7.
        for (int s = 0; s < 128; ++s)
        {
            const auto chord = (s / 16) % 4;
            harmony.chordRoot[(size_t) s] = roots[chord];
            auto& tones = harmony.chordTones[(size_t) s];
            tones.count = 2;
            tones.offsets[0] = (std::int8_t) thirds[chord];
            tones.offsets[1] = 7;
        }

        return harmony;
    }

    /** The drums a melodic style couples to, taken from a dub-techno run of the same length:
        each of the style's rhythm roles gets the hits of the track that carries its instrument. */
    Service::MelodicGrammar::Drums dubTechnoDrums (const juce::var& dubTechno, const juce::var& melodicStyle, int steps)
    {
        const RhythmRun run (dubTechno, steps, 1);
        Service::MelodicGrammar::Drums drums;
        drums.present = true;
        // Density adds up over the tracks, so it may exceed 1: two tracks that hit the same step
        // at velocity 127 give 2.0.
        drums.density.assign ((size_t) steps, 0.0);

        for (const auto& track : run.tracks)
            for (int s = 0; s < steps; ++s)
                if (track.active && track.hit[(size_t) s])
                    drums.density[(size_t) s] += track.velocity[(size_t) s] / 127.0;

        if (auto* roles = melodicStyle["roles"].getDynamicObject())
        {
            for (const auto& role : roles->getProperties())
            {
                const auto sequencer = role.value["sequencer"].toString();
                const auto* instruments = role.value["instrument"].getArray();

                // A role that names no sequencer counts as a rhythm role. Roles of another
                // sequencer and roles without instruments get no entry in roleHits.
                if ((sequencer.isNotEmpty() && sequencer != "rhythm") || instruments == nullptr || instruments->isEmpty())
                    continue;

                // The entry is created even when no track carries the instrument. Its steps then
                // stay false, so the role is present but silent instead of missing.
                auto& hits = drums.roleHits[role.name.toString()];
                hits.assign ((size_t) steps, false);

                // Just the first listed instrument is matched, and the hits of several tracks that
                // carry it are merged with a logical or.
                for (const auto& track : run.tracks)
                    if (track.active && track.instruments.contains (instruments->getFirst().toString()))
                        for (int s = 0; s < steps; ++s)
                            hits[(size_t) s] = hits[(size_t) s] || track.hit[(size_t) s];
            }
        }

        return drums;
    }

    // The melodic counterpart of RhythmRun. The role has to be set before generate is called; it
    // is the style's primary role, by which the play test also picks its pitch limits.
    struct MelodicRun
    {
        MelodicRun (const juce::var& style, int steps, std::uint64_t seed, const Service::MelodicGrammar::Harmony& harmony,
                    const Service::MelodicGrammar::Drums& drums)
        {
            params.steps = steps;
            params.seed = seed;
            params.role = Service::MelodicGrammar::primaryRole (style);
            params.macros = selkor::test::styleKnobs (style, "melodic");
            ok = Service::MelodicGrammar::generate (style, params, harmony, drums, out, report);
        }

        Service::MelodicGrammar::Params params;
        Service::MelodicGrammar::Out out;
        Service::MelodicGrammar::Report report;
        bool ok = false;
    };

    // Fields are compared exactly, the timing offset included, because two runs with equal input
    // have to agree completely and not just closely.
    bool sameLine (const std::vector<Service::MelodicGrammar::NoteStep>& a, const std::vector<Service::MelodicGrammar::NoteStep>& b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].on != b[i].on || a[i].tie != b[i].tie || a[i].pitch != b[i].pitch || a[i].velocity != b[i].velocity
                || a[i].accent != b[i].accent || a[i].slide != b[i].slide || a[i].microMs != b[i].microMs)
                return false;

        return true;
    }

    bool sameTracks (const std::vector<Service::RhythmGrammar::RoleTrack>& a, const std::vector<Service::RhythmGrammar::RoleTrack>& b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].name != b[i].name || a[i].active != b[i].active || a[i].hit != b[i].hit || a[i].velocity != b[i].velocity
                || a[i].accent != b[i].accent || a[i].timingMs != b[i].timingMs || a[i].probability != b[i].probability)
                return false;

        return true;
    }

    constexpr std::uint64_t seedCount = 20;
}

// The style counts are lower limits, so styles can be added without touching the test, while the
// chord genres are pinned at 12 of 12 through the status text. The two short aliases have to lead
// find to the records with the full ids.
TEST (FactoryStyles, TheLibraryListsTheShippedRhythmAndMelodicStyles)
{
    const ShippedLibrary library;
    const auto& loader = library.loader;

    EXPECT_EQ (loader.statusText(), "12/12 chord genres from " + shippedStyles.getChildFile ("chord").getFullPathName());

    const auto rhythm = loader.rhythmStyleIds();
    EXPECT_TRUE (rhythm.contains ("dub-techno"));
    EXPECT_GE (rhythm.size(), 6);
    EXPECT_FALSE (rhythm.contains ("techno")) << "the abstract base is not a style of its own";

    const auto melodic = loader.melodicStyleIds();
    EXPECT_TRUE (melodic.contains ("acid-303"));
    EXPECT_GE (melodic.size(), 6);

    EXPECT_EQ (Service::MelodicGrammar::primaryRole (loader.resolvedDocument ("acid-303")), "bass");
    // Two leads are demanded among the melodic styles; without one, the lead limits in the play
    // test would go unused.
    int leads = 0;

    for (const auto& id : melodic)
        leads += Service::MelodicGrammar::primaryRole (loader.resolvedDocument (id)) == "lead" ? 1 : 0;

    EXPECT_GE (leads, 2);

    for (const auto& [alias, id] : { std::pair<const char*, const char*> { "acid", "acid-303" }, { "dub", "dub-techno" } })
    {
        const auto* record = loader.find (alias);
        ASSERT_NE (record, nullptr) << alias;
        EXPECT_EQ (record->id, id);
    }
}

// Works on the files as written, before inheritance is applied, so an abstract base has to satisfy
// the schema and carry its own name and description too.
TEST (FactoryStyles, EveryFileIsAValidStyleNamedAfterItsId)
{
    const auto schema = juce::JSON::parse (shippedStyles.getChildFile ("style.schema.json"));
    ASSERT_TRUE (schema.isObject());

    for (const auto* folder : { "rhythm", "melodic" })
    {
        const auto files = styleFiles (folder);
        EXPECT_GE (files.size(), 6) << folder;

        for (const auto& file : files)
        {
            SCOPED_TRACE (file.getFileName());
            // The parser returns a void value for text it cannot read, so the assertion below
            // stops here before lookups in it cause a row of misleading failures.
            const auto document = juce::JSON::parse (file);
            ASSERT_TRUE (document.isObject());
            EXPECT_EQ (Service::validateAgainstSchema (document, schema), "");

            // Cuts at the first dot, since the names end in two suffixes: _techno.style.json
            // becomes _techno, and without the underscore it has to equal the id techno.
            const auto stem = file.getFileName().upToFirstOccurrenceOf (".", false, false);
            EXPECT_EQ (document["id"].toString(), stem.trimCharactersAtStart ("_"));
            EXPECT_EQ (document["spec"].toString(), "selkor-style/1");
            EXPECT_TRUE (document["name"].toString().isNotEmpty());
            EXPECT_EQ (document["meta"]["origin"]["kind"].toString(), "factory");
            EXPECT_TRUE (document["meta"]["description"].toString().isNotEmpty());
            EXPECT_FALSE (document["meta"].hasProperty ("trained")) << "a rhythm or melodic style is no chord style";
        }
    }
}

// The messages are joined into one text and compared with an empty one, so a failure prints the
// messages themselves. Even those of the info level count as failures. The rule graph is asked
// separately for rules it lists as unreachable.
TEST (FactoryStyles, EveryShippedStyleLintsCleanAndReachesEveryRule)
{
    const ShippedLibrary library;
    auto ids = library.loader.rhythmStyleIds();
    ids.addArray (library.loader.melodicStyleIds());
    ASSERT_FALSE (ids.isEmpty());

    for (const auto& id : ids)
    {
        SCOPED_TRACE (id);
        const auto report = library.loader.lintStyle (id);

        EXPECT_EQ (Service::elementTexts (report["errors"]).joinIntoString ("\n"), "");
        EXPECT_EQ (Service::elementTexts (report["warnings"]).joinIntoString ("\n"), "");
        EXPECT_EQ (Service::elementTexts (report["info"]).joinIntoString ("\n"), "");
        EXPECT_EQ (Service::elementTexts (Service::ruleGraph (library.loader.resolvedDocument (id))["unreachable"]).size(), 0);
    }
}

// Plays each style and flavour at two lengths with 20 seeds and checks what must hold for whatever
// is drawn: velocities from 1 to 127, timing within half a step, at least two sounding roles, a
// hit in each bar and an identical repeat.
TEST (FactoryStyles, EveryRhythmStyleAndFlavourPlaysCleanly)
{
    const ShippedLibrary library;

    for (const auto& [label, style] : documentsWithFlavours (library.loader, library.loader.rhythmStyleIds()))
    {
        SCOPED_TRACE (label);
        const auto meter = style["meta"]["meter"];
        // Length of a bar in quarter notes: 4/4 gives 4 and 6/8 gives 3.
        const auto barQuarters = 4.0 * (double) meter[0] / (double) meter[1];
        const auto tempo = selkor::styleDefaultTempo (style);
        ASSERT_GT (tempo, 0.0);

        for (const auto steps : { 16, 64 })
        {
            for (std::uint64_t seed = 1; seed <= seedCount; ++seed)
            {
                SCOPED_TRACE (juce::String (steps) + " steps, seed " + juce::String (seed));
                const RhythmRun run (style, steps, seed);
                ASSERT_TRUE (run.ok) << run.report.error;
                EXPECT_EQ (run.report.error, "");
                EXPECT_EQ (run.report.skipped.joinIntoString (", "), "");

                const auto barSteps = run.report.barSteps;
                // Half a step in milliseconds, the farthest a hit may move before it lies closer
                // to a neighbouring step. In 4/4 at 120 beats a minute with 16 steps, a bar lasts
                // 2000 ms and a step 125 ms, so the limit is 62.5 ms.
                const auto halfStepMs = 0.5 * barQuarters * 60000.0 / tempo / barSteps;
                int activeRoles = 0;
                // Rounds up so that a bar cut off by the end of the run gets a counter too: 16
                // steps in bars of 12 give 27 / 12 = 2. Such a short bar also needs a hit further
                // down.
                std::vector<int> hitsPerBar ((size_t) ((steps + barSteps - 1) / barSteps), 0);

                for (const auto& track : run.tracks)
                {
                    if (! track.active || track.excluded)
                        continue;

                    ++activeRoles;

                    for (int s = 0; s < steps; ++s)
                    {
                        if (! track.hit[(size_t) s])
                            continue;

                        ++hitsPerBar[(size_t) (s / barSteps)];
                        EXPECT_GE (track.velocity[(size_t) s], 1) << track.name << " " << s;
                        EXPECT_LE (track.velocity[(size_t) s], 127) << track.name << " " << s;
                        EXPECT_LE (std::abs (track.timingMs[(size_t) s]), halfStepMs) << track.name << " " << s;
                    }
                }

                EXPECT_GE (activeRoles, 2);

                for (size_t bar = 0; bar < hitsPerBar.size(); ++bar)
                    EXPECT_GT (hitsPerBar[bar], 0) << "bar " << bar;

                // Equal input must reproduce the tracks and the list of draws; a hidden random
                // source or state kept between calls would show here.
                const RhythmRun again (style, steps, seed);
                EXPECT_TRUE (sameTracks (run.tracks, again.tracks));
                EXPECT_EQ (run.report.draws, again.report.draws);
            }
        }
    }
}

// The kick is checked in runs of 16 steps, where 0, 4, 8 and 12 are the four beats. The second
// half asks for each state of the style's form by name and expects the report to confirm that
// section, so a state that was ignored or replaced would be noticed.
TEST (FactoryStyles, DubTechnoKeepsItsKickOnEveryBeatAndAnswersEveryKnob)
{
    const ShippedLibrary library;
    const auto style = library.loader.resolvedDocument ("dub-techno");

    for (std::uint64_t seed = 1; seed <= seedCount; ++seed)
    {
        const RhythmRun run (style, 16, seed);
        ASSERT_TRUE (run.ok);
        const auto kick = std::find_if (run.tracks.begin(), run.tracks.end(), [] (const auto& t) { return t.name == "kick"; });
        ASSERT_NE (kick, run.tracks.end());

        for (const auto step : { 0, 4, 8, 12 })
            EXPECT_TRUE (kick->hit[(size_t) step]) << "seed " << seed << " step " << step;
    }

    const auto knobs = Service::RhythmGrammar::rhythmMacroNames (style);

    for (const auto* knob : { "density", "syncopation", "surface", "accent", "looseness", "polymeter", "mutation", "fill" })
        EXPECT_TRUE (knobs.contains (knob)) << knob;

    const auto states = Service::RhythmGrammar::formStateNames (style);
    EXPECT_GE (states.size(), 2);

    for (const auto& state : states)
    {
        SCOPED_TRACE (state);
        const RhythmRun run (style, 64, 3, state);
        EXPECT_TRUE (run.ok);
        EXPECT_EQ (run.report.section, state);
        EXPECT_EQ (run.report.skipped.joinIntoString (", "), "");
        EXPECT_EQ (run.report.error, "");
    }
}

// For each seed the line is generated three times: twice with chords and drums to show that it
// repeats, and once with neither, where success and an empty error are enough. Being in key is a
// share and not an absolute rule: four of five attacks must lie in the scale, which leaves room
// for chromatic notes.
TEST (FactoryStyles, EveryMelodicStyleAndFlavourPlaysInKeyOverTheDubTechnoDrums)
{
    const ShippedLibrary library;
    const auto dubTechno = library.loader.resolvedDocument ("dub-techno");
    const auto harmony = cMinorChordsByBar();
    const Service::MelodicGrammar::Harmony noHarmony;
    const Service::MelodicGrammar::Drums noDrums;

    for (const auto& [label, style] : documentsWithFlavours (library.loader, library.loader.melodicStyleIds()))
    {
        SCOPED_TRACE (label);
        const auto role = Service::MelodicGrammar::primaryRole (style);
        // Fixed outer limits for the note numbers, checked in addition to the register that the
        // run reports for itself.
        const auto bounds = role == "bass" ? std::pair { 24, 64 } : std::pair { 48, 96 };

        for (const auto steps : { 16, 64 })
        {
            const auto drums = dubTechnoDrums (dubTechno, style, steps);

            for (std::uint64_t seed = 1; seed <= seedCount; ++seed)
            {
                SCOPED_TRACE (juce::String (steps) + " steps, seed " + juce::String (seed));
                const MelodicRun run (style, steps, seed, harmony, drums);
                ASSERT_TRUE (run.ok) << run.report.error;
                EXPECT_EQ (run.report.error, "");
                EXPECT_EQ (run.report.skipped.joinIntoString (", "), "");
                ASSERT_EQ ((int) run.out.line.size(), steps);
                EXPECT_EQ (run.out.antiLine.size(), run.out.line.size());

                // Starting lastAttack at -1 makes the opening gap count like the later ones: a
                // first attack on step 31 gives 32 and passes, on step 32 it gives 33 and fails.
                // The check after the loop covers the gap at the end.
                int attacks = 0, inScale = 0, lastAttack = -1;

                for (int s = 0; s < steps; ++s)
                {
                    const auto& note = run.out.line[(size_t) s];

                    if (! note.isAttack())
                        continue;

                    EXPECT_LE (s - lastAttack, 32) << "no attack for two bars before step " << s;
                    lastAttack = s;
                    ++attacks;
                    EXPECT_GE (note.pitch, run.report.registerLo) << s;
                    EXPECT_LE (note.pitch, run.report.registerHi) << s;
                    EXPECT_GE (note.pitch, bounds.first) << s;
                    EXPECT_LE (note.pitch, bounds.second) << s;
                    // The second remainder keeps the result in 0 to 11 even for a negative pitch,
                    // which can get this far because the range checks above do not stop the test.
                    const int pitchClass = ((note.pitch % 12) + 12) % 12;
                    inScale += std::find (harmony.scale.begin(), harmony.scale.begin() + 7, (std::uint8_t) pitchClass)
                                   != harmony.scale.begin() + 7 ? 1 : 0;
                }

                EXPECT_GT (attacks, 0);
                EXPECT_LE (steps - 1 - lastAttack, 32);
                // Whole-number form of at least 80 percent: 10 attacks need 8 in the scale, since
                // 8 * 5 and 10 * 4 are both 40.
                EXPECT_GE (inScale * 5, attacks * 4) << inScale << " of " << attacks << " in the scale";

                const MelodicRun again (style, steps, seed, harmony, drums);
                EXPECT_TRUE (sameLine (run.out.line, again.out.line));
                EXPECT_TRUE (sameLine (run.out.antiLine, again.out.antiLine));

                const MelodicRun bare (style, steps, seed, noHarmony, noDrums);
                EXPECT_TRUE (bare.ok) << bare.report.error;
                EXPECT_EQ (bare.report.error, "");
            }
        }
    }
}

// A single run may come out without a slide or an accent, so both are summed over 20 runs and have
// to occur somewhere. They count on attacks; a flag on another step is ignored. The last loop
// demands that the style uses each knob the melodic grammar lists.
TEST (FactoryStyles, AcidSlidesAndAccentsAndAnswersEveryKnob)
{
    const ShippedLibrary library;
    const auto style = library.loader.resolvedDocument ("acid-303");
    const auto harmony = cMinorChordsByBar();
    const auto drums = dubTechnoDrums (library.loader.resolvedDocument ("dub-techno"), style, 64);
    int slides = 0, accents = 0;

    for (std::uint64_t seed = 1; seed <= seedCount; ++seed)
    {
        const MelodicRun run (style, 64, seed, harmony, drums);
        ASSERT_TRUE (run.ok);

        for (const auto& note : run.out.line)
        {
            slides += note.isAttack() && note.slide ? 1 : 0;
            accents += note.isAttack() && note.accent ? 1 : 0;
        }
    }

    EXPECT_GT (slides, 0);
    EXPECT_GT (accents, 0);

    const auto knobs = Service::MelodicGrammar::usedMelodicMacros (style);

    for (const auto& knob : Service::MelodicGrammar::macroNames())
        EXPECT_TRUE (knobs.contains (knob)) << knob;
}

// Reads the file itself for what a document must state on its own, such as meta and macros, and
// the resolved document for the parts it may inherit from a base.
TEST (FactoryStyles, EveryDocumentCarriesTheFieldsThePlayersRead)
{
    const ShippedLibrary library;
    const juce::StringArray topLevelKeys { "spec", "id", "name", "extends", "meta", "macros", "flavours", "entry", "rules", "roles" };
    const juce::StringArray rhythmRoleNames { "kick", "snare", "clap", "rim", "hat", "openHat", "percA", "percB" };
    const juce::StringArray rhythmKnobs { "density", "syncopation", "surface", "accent", "looseness", "polymeter", "mutation", "fill" };
    juce::StringArray kitNames;

    // Null and empty entries stand for voices without an instrument and are skipped. The 17 names
    // that remain are the ones a rhythm role may choose from.
    for (const auto* name : defaultRhythmKit())
        if (name != nullptr && *name != 0)
            kitNames.add (name);

    ASSERT_EQ (kitNames.size(), 17);

    for (const auto* folder : { "rhythm", "melodic" })
    {
        const auto melodic = juce::String (folder) == "melodic";

        for (const auto& file : styleFiles (folder))
        {
            SCOPED_TRACE (file.getFileName());
            const auto document = juce::JSON::parse (file);
            const auto id = document["id"].toString();

            // A key outside the list passes only with the prefix x-, so a misspelt key fails here.
            for (const auto& key : Service::propertyNames (document))
                EXPECT_TRUE (topLevelKeys.contains (key) || key.startsWith ("x-")) << key;

            const auto& meta = document["meta"];
            EXPECT_EQ (meta["meter"].size(), 2);
            EXPECT_GT ((int) meta["grid"], 0);
            EXPECT_GT ((double) meta["tempoBand"][0], 0.0);
            EXPECT_GE ((double) meta["tempoBand"][1], (double) meta["tempoBand"][0]);
            EXPECT_EQ (meta["origin"]["by"].toString(), "Selkor");

            const auto knobs = melodic ? Service::MelodicGrammar::macroNames() : rhythmKnobs;
            const auto& macros = document["macros"][melodic ? "melodic" : "rhythm"];
            // Equal counts, together with the check of each expected knob below, mean that the
            // file holds exactly this set.
            EXPECT_EQ (Service::propertyNames (macros).size(), knobs.size());

            for (const auto& knob : knobs)
            {
                const auto& value = macros[juce::Identifier (knob)];
                // Needed besides the range: a missing knob gives a void value, which converts to 0
                // and would pass the two comparisons.
                EXPECT_TRUE (value.isInt() || value.isInt64()) << knob;
                EXPECT_GE ((int) value, 0) << knob;
                EXPECT_LE ((int) value, 100) << knob;
            }

            // Inherited parts count: the abstract base holds the entry, rules and roles of its children.
            const auto resolved = library.loader.resolvedDocument (id);

            for (const auto* key : { "entry", "rules", "roles" })
                EXPECT_TRUE (resolved[key].isObject()) << key;

            int melodicRoles = 0;

            for (const auto& role : Service::propertyNames (resolved["roles"]))
            {
                const auto& value = resolved["roles"][juce::Identifier (role)];
                const auto sequencer = value["sequencer"].toString();

                // A melodic role must be a bass or a lead and give both ends of its register; the
                // instrument checks below do not apply to it.
                if (sequencer == "melodic")
                {
                    ++melodicRoles;
                    EXPECT_TRUE (value["role"].toString() == "bass" || value["role"].toString() == "lead") << role;
                    EXPECT_EQ (value["register"].size(), 2) << role;
                    continue;
                }

                EXPECT_TRUE (sequencer.isEmpty() || sequencer == "rhythm") << role;
                EXPECT_TRUE (rhythmRoleNames.contains (role)) << role;
                // Has to stop the test on failure, because the next line uses the array pointer,
                // which is null for a value of another type.
                ASSERT_TRUE (value["instrument"].isArray()) << role;
                EXPECT_FALSE (value["instrument"].getArray()->isEmpty()) << role;

                for (const auto& name : Service::elementTexts (value["instrument"]))
                    EXPECT_TRUE (kitNames.contains (name)) << role << " plays " << name;
            }

            // A melodic style describes one line and therefore holds a single melodic role; the
            // other roles it lists are rhythm roles. A rhythm style holds no melodic role.
            EXPECT_EQ (melodicRoles, melodic ? 1 : 0);
        }
    }
}

// The base can be reached through findById although rhythmStyleIds leaves it out. At least two
// listed styles must extend it directly, and dub-techno must bring a flavour with a patch object,
// so inheritance and patching are both in use.
TEST (FactoryStyles, TheLibraryUsesABaseAFlavourAndAnAlias)
{
    const ShippedLibrary library;
    const auto* base = library.loader.findById ("techno");
    ASSERT_NE (base, nullptr);
    EXPECT_TRUE (base->isBase);
    EXPECT_TRUE (base->file.getFileName().startsWith ("_"));

    juce::StringArray children;

    for (const auto& id : library.loader.rhythmStyleIds())
        if (const auto* record = library.loader.findById (id); record != nullptr && record->extends == "techno")
            children.add (id);

    EXPECT_GE (children.size(), 2) << children.joinIntoString (", ");

    const auto flavours = library.loader.flavourIds ("dub-techno");
    ASSERT_TRUE (flavours.contains ("sparse"));
    EXPECT_TRUE (library.loader.resolvedDocument ("dub-techno")["flavours"]["sparse"]["patch"].isObject());
}

namespace
{
    /** Every value of a key anywhere inside a document, as text, and every key that appears. */
    void collectWords (const juce::var& value, std::map<juce::String, juce::StringArray>& valuesByKey, juce::StringArray& keys)
    {
        // Goes through objects and arrays to full depth and adds to what the two containers
        // already hold, so one pair can gather several styles. Numbers and booleans leave just
        // their key. Text directly inside an array is not recorded: an instrument list with BD
        // adds the key instrument but not the word BD.
        if (auto* object = value.getDynamicObject())
        {
            for (const auto& property : object->getProperties())
            {
                keys.addIfNotAlreadyThere (property.name.toString());

                if (property.value.isString())
                    valuesByKey[property.name.toString()].addIfNotAlreadyThere (property.value.toString());

                collectWords (property.value, valuesByKey, keys);
            }
        }
        else if (auto* array = value.getArray())
        {
            for (const auto& element : *array)
                collectWords (element, valuesByKey, keys);
        }
    }

    /** The options of a choice rule that are objects, with their keys. */
    std::vector<std::pair<juce::String, juce::var>> objectOptions (const juce::var& rule)
    {
        // Options written as a plain weight are left out: if a has the weight 1 and b is an
        // object, b alone is returned. A rule without options gives an empty list.
        std::vector<std::pair<juce::String, juce::var>> options;

        if (auto* object = rule["options"].getDynamicObject())
            for (const auto& option : object->getProperties())
                if (option.value.isObject())
                    options.emplace_back (option.name.toString(), option.value);

        return options;
    }

    /** The rhythm choices of a style whose options follow another rule of it. */
    juce::StringArray rhythmFollowChoices (const juce::var& style)
    {
        // A follow counts when it names a rule object in the same style; one that points nowhere
        // is not accepted as an example.
        juce::StringArray found;
        const auto& rules = style["rules"];

        for (const auto& id : Service::propertyNames (rules))
            for (const auto& [key, option] : objectOptions (rules[juce::Identifier (id)]))
                if (rules[juce::Identifier (option["follow"].toString())].isObject())
                    found.addIfNotAlreadyThere (id);

        return found;
    }

    /** The field rules of a rhythm style built on the onsets that a choice stores: the choice is
        drawn by a stage without roles and has options with onsets, and the field's "from" names it. */
    juce::StringArray rhythmFieldsOnStoredOnsets (const juce::var& style)
    {
        const auto& rules = style["rules"];
        // This list has to be complete before the field rules are looked at, hence the two passes:
        // a field may stand before the pipeline whose stage stores its onsets.
        juce::StringArray storing;

        for (const auto& id : Service::propertyNames (rules))
        {
            const auto& rule = rules[juce::Identifier (id)];

            if (rule["kind"].toString() != "pipeline" || ! rule["stages"].isArray())
                continue;

            for (const auto& stage : *rule["stages"].getArray())
            {
                if (stage.hasProperty ("role") || stage.hasProperty ("roles"))
                    continue;

                // A stage can name a list under "rules" or a single rule under "draw", so both are
                // gathered before the choices are looked up.
                auto named = Service::elementTexts (stage["rules"]);
                named.add (stage["draw"].toString());

                for (const auto& choice : named)
                    for (const auto& [key, option] : objectOptions (rules[juce::Identifier (choice)]))
                        if (option["onsets"].isArray())
                            storing.addIfNotAlreadyThere (choice);
            }
        }

        juce::StringArray fields;

        for (const auto& id : Service::propertyNames (rules))
        {
            const auto& rule = rules[juce::Identifier (id)];

            if (rule["kind"].toString() == "field" && storing.contains (rule["from"].toString()))
                fields.add (id);
        }

        return fields;
    }

    /** How a form state's dwell is written: "number", "range" (lo and hi) or "options". */
    juce::String dwellForm (const juce::var& dwell)
    {
        // Numbers are sorted out first, since the other forms are objects. A dwell of 8 is a
        // number, lo 4 with hi 8 a range, and lo without hi is "unreadable", which the caller
        // rejects.
        if (dwell.isInt() || dwell.isInt64() || dwell.isDouble())
            return "number";

        if (dwell["options"].isObject())
            return "options";

        return dwell.hasProperty ("lo") && dwell.hasProperty ("hi") ? "range" : "unreadable";
    }

    /** How a layer value plays: "full", "off", "chance", or its text. */
    juce::String layerForm (const juce::var& value)
    {
        // The type checks come before the conversion to a number. true and 1 are both full, false
        // and 0 both off, 0.4 is a chance, and text such as half is returned as it is.
        if (value.isBool())
            return (bool) value ? "full" : "off";

        if (value.isString())
            return value.toString();

        const auto number = (double) value;
        return number >= 1.0 ? "full" : number <= 0.0 ? "off" : "chance";
    }

    /** The slot of the melodic pitch plan, or the run setting, that a choice rule configures, named
        after the first class of the melodic choice dispatch that applies to it; a choice that fits
        none is "drawn". A drawn choice is refined: "drawn budget" (numeric keys), "drawn follow"
        (an option that follows, or whose value names notes, a gate, a follow or a writer) or
        "drawn plain". */
    juce::String melodicChoiceClass (const juce::var& rule)
    {
        auto* options = rule["options"].getDynamicObject();

        if (options == nullptr)
            return {};

        // The loop first gathers properties over the whole set of options and the class is decided
        // afterwards, since one option alone does not settle it. A rule may fit several classes,
        // so the order of the tests at the end is part of the result.
        const auto keys = Service::propertyNames (rule["options"]);
        const auto relativeTo = rule["relativeTo"].toString();
        const auto independent = rule["mode"].toString() == "independent";
        // The two flags that must hold for the whole set start as false when there are no options,
        // otherwise an empty set would pass as numeric. The others turn true at the first match
        // and stay so.
        bool numeric = ! keys.isEmpty(), aboveBelow = ! keys.isEmpty(), follow = false, passing = false, semitones = false,
             leap = false;

        for (const auto& option : options->getProperties())
        {
            const auto key = option.name.toString();
            // A numeric option is a key of digits with a plain weight, such as 4 with the weight
            // 2. A single other key, or an object in place of the weight, spoils it for the rule.
            numeric = numeric && key.containsOnly ("0123456789") && ! option.value.isObject();
            aboveBelow = aboveBelow && (key == "below" || key == "above");
            follow = follow || option.value.hasProperty ("follow");

            const auto& value = option.value["value"];

            if (! value.isObject())
                continue;

            passing = passing || value.hasProperty ("passingOnly") || value.hasProperty ("overChordQuality");
            semitones = semitones || value.hasProperty ("semitones");
            leap = leap || value.hasProperty ("minLeapSemitones") || value.hasProperty ("fromSemitonesBelow");

            for (const auto* name : { "notes", "gate", "follow", "rule" })
                follow = follow || value.hasProperty (name);
        }

        const auto has = [&keys] (const char* key) { return keys.contains (key); };

        // The first match wins. relativeTo decides before the shape of the options, so a rule with
        // below and above relative to the previous note is previousNote and not aboveBelow. The
        // classes from passing to answer need the independent mode; without it a rule that merely
        // has the option jump ends as one of the drawn classes.
        if (relativeTo == "previousNote")                                         return "previousNote";
        if (relativeTo.isNotEmpty())                                              return "relative";
        if (semitones)                                                            return "approach";
        if (aboveBelow)                                                           return "aboveBelow";
        if (leap)                                                                 return "leap";
        if (independent && passing)                                               return "passing";
        if (independent && has ("chordToneOnStrongStep"))                         return "chordToneOnStrong";
        if (independent && has ("anticipateHarmonyBySixteenth"))                  return "anticipation";
        if (independent && has ("jump"))                                          return "jump";
        if (independent && (has ("rerollBar") || has ("transform") || has ("returnToOriginal"))) return "repetition";
        if (independent && has ("answeringBarB"))                                 return "answer";
        if (numeric)                                                              return "drawn budget";
        return follow ? "drawn follow" : "drawn plain";
    }
}

// Gathers words and shapes from the rhythm styles together, so a feature has to be used by one of
// them, not by each. A feature that no shipped style used would stay outside the play tests above,
// which run just these styles.
TEST (FactoryStyles, TheRhythmSetExercisesTheGrammar)
{
    const ShippedLibrary library;
    std::map<juce::String, juce::StringArray> values;
    juce::StringArray keys, feels;

    for (const auto& id : library.loader.rhythmStyleIds())
    {
        const auto style = library.loader.resolvedDocument (id);
        collectWords (style["rules"], values, keys);
        collectWords (style["roles"], values, keys);
        feels.addArray (Service::propertyNames (style["rules"]["groove.feel"]["options"]));
    }

    feels.removeDuplicates (false);
    EXPECT_GE (feels.size(), 4) << feels.joinIntoString (", ");

    juce::StringArray followChoices, storedOnsetFields, dwellForms, layerForms;
    int forms = 0, formsWithStartAndExits = 0;

    for (const auto& id : library.loader.rhythmStyleIds())
    {
        const auto style = library.loader.resolvedDocument (id);
        followChoices.addArray (rhythmFollowChoices (style));
        storedOnsetFields.addArray (rhythmFieldsOnStoredOnsets (style));

        for (const auto& ruleId : Service::propertyNames (style["rules"]))
        {
            const auto& rule = style["rules"][juce::Identifier (ruleId)];

            if (rule["kind"].toString() != "form")
                continue;

            ++forms;
            const auto stateNames = Service::propertyNames (rule["states"]);
            // Begins with the check of the start state and is narrowed by each state: one state
            // without exits, or one exit to an unknown name, spoils the form.
            auto exitsLeadToStates = stateNames.contains (rule["start"].toString());

            for (const auto& name : stateNames)
            {
                const auto& state = rule["states"][juce::Identifier (name)];
                dwellForms.addIfNotAlreadyThere (dwellForm (state["dwell"]));

                for (const auto& layer : Service::propertyNames (state["layers"]))
                    layerForms.addIfNotAlreadyThere (layerForm (state["layers"][juce::Identifier (layer)]));

                const auto exits = Service::propertyNames (state["exits"]);
                exitsLeadToStates = exitsLeadToStates && ! exits.isEmpty();

                for (const auto& exit : exits)
                    exitsLeadToStates = exitsLeadToStates && stateNames.contains (exit);
            }

            formsWithStartAndExits += exitsLeadToStates ? 1 : 0;
        }
    }

    EXPECT_FALSE (followChoices.isEmpty()) << "no choice option follows another rule";
    EXPECT_FALSE (storedOnsetFields.isEmpty()) << "no field reads onsets a choice stored";
    EXPECT_GE (forms, 1);
    // Comparing with the number of forms makes this a rule for each of them, while most of the
    // checks around it are satisfied by a single example.
    EXPECT_EQ (formsWithStartAndExits, forms) << "every form starts in one of its states and every state exits to one";

    for (const auto* form : { "number", "range", "options" })
        EXPECT_TRUE (dwellForms.contains (form)) << "dwell " << form;

    EXPECT_FALSE (dwellForms.contains ("unreadable"));

    for (const auto* form : { "full", "off", "chance", "half", "thin" })
        EXPECT_TRUE (layerForms.contains (form)) << "layer " << form;

    // The kinds come from the grammar itself, so a kind added there fails here until a shipped
    // rhythm style uses it.
    for (const auto& kind : Service::RhythmGrammar::rhythmRuleKinds())
        EXPECT_TRUE (values["kind"].contains (kind)) << kind;

    // Words are looked up by key alone, wherever it occurs, so the modes of different rules share
    // one list. The map's index operator creates an empty list for an unknown key, so a missing
    // key fails the check instead of throwing.
    const auto expectAll = [&] (const char* key, std::initializer_list<const char*> expected)
    {
        for (const auto* word : expected)
            EXPECT_TRUE (values[key].contains (word)) << key << " " << word;
    };

    expectAll ("mode", { "avoid", "copy", "subset", "lock", "for", "against", "independent", "bernoulli" });
    expectAll ("metric", { "onsets", "barsWithRoleAt", "polymetricVoices", "roleDensity", "onsetDensity", "swingMax", "swingMean" });
    expectAll ("type", { "noPolymeter", "noSwing", "maxRoles", "barLocked" });
    expectAll ("kind", { "positions", "pattern", "choice", "field", "pipeline", "form", "gate", "constraint", "bias", "ops", "contour",
                         "nudge" });
    expectAll ("unit", { "steps" });

    // Option names, state keys and rule fields the grammars act on.
    for (const auto* key : { "lastBarOf4", "lastTwoBarsOf8", "bar4Of4", "muteInterrupt", "removeRole", "onsetsPlusPercent",
                             "permuteSurface", "ratchet", "doubles", "repair", "then", "enterAt", "intensity", "events",
                             "kickDrop", "stabDrop", "blackout", "oneSixteenthEarly", "thinned", "stripped", "percussionDensity",
                             "oneMidTrackPhrasePullsTheKick", "tripletGrid", "edits", "micro", "oddCycle", "jam", "throws",
                             "percOrch", "count", "force", "exclude", "multiply", "velocityAt", "cnd", "prob", "ratio",
                             "whereRole", "factor", "apply", "by", "at", "stage", "start", "exits", "follow", "from",
                             "offsetSteps", "period", "downbeats", "offbeats", "swing", "moveHit", "addHit", "removeHit",
                             "swapVelocity", "retrigger", "reverse", "rotate" })
        EXPECT_TRUE (keys.contains (key)) << key;
}

// Gathers words and keys over the melodic styles first, then sorts their choice rules into
// classes, and finally demands an example of each class, writer, metric and key that is listed.
TEST (FactoryStyles, TheMelodicSetExercisesTheGrammar)
{
    const ShippedLibrary library;
    std::map<juce::String, juce::StringArray> values;
    juce::StringArray keys;

    for (const auto& id : library.loader.melodicStyleIds())
    {
        const auto style = library.loader.resolvedDocument (id);
        collectWords (style["rules"], values, keys);
        collectWords (style["roles"], values, keys);
    }

    for (const auto* kind : { "markov", "range", "ops", "choice", "positions", "articulation", "pipeline", "form", "gate",
                              "constraint", "bias", "field", "pattern" })
        EXPECT_TRUE (values["kind"].contains (kind)) << kind;

    // The melodic dispatch applies no "weights" rule (it lists one as skipped), so no shipped style holds one.
    for (const auto& kind : Service::MelodicGrammar::ruleKinds())
        EXPECT_TRUE (kind == "weights" || values["kind"].contains (kind)) << kind;

    juce::StringArray choiceClasses, scaledRoles;
    bool noteCountRange = false;

    for (const auto& id : library.loader.melodicStyleIds())
    {
        const auto style = library.loader.resolvedDocument (id);

        for (const auto& ruleId : Service::propertyNames (style["rules"]))
        {
            const auto& rule = style["rules"][juce::Identifier (ruleId)];

            if (rule["kind"].toString() == "choice")
                choiceClasses.addIfNotAlreadyThere (melodicChoiceClass (rule));

            // A range in notes counts the motif's notes; a "jump" id or a previous-note plan would read it as moves.
            if (rule["kind"].toString() == "range" && rule["int"].isBool() && (bool) rule["int"] && ! ruleId.contains ("jump")
                && rule["unit"].toString() != "fraction" && rule["unit"].toString() != "bars")
                noteCountRange = true;
        }

        for (const auto& role : Service::propertyNames (style["roles"]))
        {
            const auto& value = style["roles"][juce::Identifier (role)];

            // Scale names have to match the program's list exactly, capitals included. A role
            // without a scale is passed over, but at least one has to name one.
            if (value["sequencer"].toString() == "melodic" && value["scale"].isString())
            {
                EXPECT_NE (std::find_if (selkor::scaleNames.begin(), selkor::scaleNames.end(),
                                         [&value] (const char* name) { return value["scale"].toString() == name; }),
                           selkor::scaleNames.end())
                    << id << " " << value["scale"].toString().toStdString();
                scaledRoles.add (id + "." + role);
            }
        }
    }

    EXPECT_TRUE (noteCountRange) << "no range counts notes";
    EXPECT_FALSE (scaledRoles.isEmpty()) << "no melodic role names its scale";

    // These are the classes melodicChoiceClass can return for a rule that has options, so a class
    // added there needs an entry here to be covered.
    for (const auto* choiceClass : { "previousNote", "relative", "approach", "aboveBelow", "leap", "passing", "chordToneOnStrong",
                                     "anticipation", "jump", "repetition", "answer", "drawn budget", "drawn follow", "drawn plain" })
        EXPECT_TRUE (choiceClasses.contains (choiceClass)) << choiceClass;

    for (const auto* type : { "never", "maxLeap", "maxAccentRun", "barLocked" })
        EXPECT_TRUE (values["type"].contains (type)) << type;

    for (const auto* metric : { "roleCoincidence", "bassDoublesThird" })
        EXPECT_TRUE (values["metric"].contains (metric)) << metric;

    for (const auto* writer : { "roller", "offbeat" })
        EXPECT_TRUE (values["rule"].contains (writer)) << writer;

    for (const auto* relativeTo : { "chordRoot", "key", "previousNote" })
        EXPECT_TRUE (values["relativeTo"].contains (relativeTo)) << relativeTo;

    EXPECT_TRUE (values["unit"].contains ("fraction"));
    EXPECT_TRUE (values["unit"].contains ("bars"));

    for (const auto* key : { "onBeat", "offBeat", "follow", "at", "intensity", "register", "freezeSigma", "shiftMotif",
                             "transposeDiatonic", "replacePitches", "replaceDurations", "invertFinalInterval", "returnToOriginal",
                             "chordToneOnStrongStep", "answeringBarB", "anticipateHarmonyBySixteenth", "rerollBar", "jump",
                             "passingOnly", "semitones", "below", "above", "minLeapSemitones", "fromSemitonesBelow", "table" })
        EXPECT_TRUE (keys.contains (key)) << key;

    juce::StringArray layerValues;

    for (const auto& id : library.loader.melodicStyleIds())
    {
        const auto style = library.loader.resolvedDocument (id);

        if (auto* states = style["rules"]["form.arc"]["states"].getDynamicObject())
        {
            for (const auto& state : states->getProperties())
            {
                for (const auto& layer : Service::propertyNames (state.value["layers"]))
                {
                    const auto& value = state.value["layers"][juce::Identifier (layer)];
                    // Unlike layerForm this keeps the written type: true and 1 give different
                    // entries, because both spellings have to occur. Booleans and text are sorted
                    // out first and whatever remains counts as a number.
                    layerValues.addIfNotAlreadyThere (value.isBool() ? juce::String ("bool")
                                                                     : value.isString() ? value.toString() : juce::String ("number"));
                }
            }
        }
    }

    for (const auto* layer : { "bool", "number", "thin", "half" })
        EXPECT_TRUE (layerValues.contains (layer)) << layer;
}

TEST (FactoryStyles, DrumAndBassPlaysTheFiguresItsChoicesFollowAndStore)
{
    const ShippedLibrary library;
    const auto style = library.loader.resolvedDocument ("drum-and-bass");

    // kick.pick follows one of two kick patterns; percA.spots stores one of two figures that
    // field.percA hands to the percA stage. Each bar plays exactly one of each.
    const std::vector<std::vector<int>> kicks { { 0, 10 }, { 0, 6, 10 } };
    const std::vector<std::vector<int>> shakers { { 3, 6, 11, 13 }, { 2, 7, 14 } };
    // Holds the figures that were played. As each bar has to match a known figure, equal set sizes
    // at the end mean that each figure was heard at least once in the 80 bars.
    std::set<std::vector<int>> kicksHeard, shakersHeard;

    for (std::uint64_t seed = 1; seed <= seedCount; ++seed)
    {
        const RhythmRun run (style, 64, seed);
        ASSERT_TRUE (run.ok) << run.report.error;
        // The figures and the loop over four bars both assume 16 steps a bar, so another length
        // has to stop the test.
        ASSERT_EQ (run.report.barSteps, 16);

        // The tuples carry pointers, so the figures heard land in the two sets above and not in
        // copies.
        for (const auto& [role, figures, heard] : { std::tuple { "kick", &kicks, &kicksHeard }, { "percA", &shakers, &shakersHeard } })
        {
            // The name is copied into the lambda through an initialiser, because C++17 does not
            // let a lambda capture a structured binding directly.
            const auto track = std::find_if (run.tracks.begin(), run.tracks.end(), [role = role] (const auto& t) { return t.name == role; });
            ASSERT_NE (track, run.tracks.end()) << role;
            ASSERT_TRUE (track->active) << role;

            for (int bar = 0; bar < 4; ++bar)
            {
                std::vector<int> steps;

                for (int s = 0; s < 16; ++s)
                    if (track->hit[(size_t) (bar * 16 + s)])
                        steps.push_back (s);

                // A bar must equal a figure completely, so an additional hit fails as well as a
                // missing one. The steps are gathered in ascending order, as the figures are
                // written.
                EXPECT_NE (std::find (figures->begin(), figures->end(), steps), figures->end())
                    << role << " seed " << seed << " bar " << bar;
                heard->insert (steps);
            }
        }
    }

    EXPECT_EQ (kicksHeard.size(), kicks.size());
    EXPECT_EQ (shakersHeard.size(), shakers.size());
}

// The role's own scale has to win over that of the harmony. The harmony offers seven notes and the
// pentatonic holds five of them, so a pitch class of 2 or 8 would count as in key in the general
// test but fails here, although 8 is the root of the A flat chord.
TEST (FactoryStyles, TheArpLeadPlaysInItsRoleScale)
{
    const ShippedLibrary library;
    const auto style = library.loader.resolvedDocument ("arp-lead");
    const auto harmony = cMinorChordsByBar();
    const auto drums = dubTechnoDrums (library.loader.resolvedDocument ("dub-techno"), style, 64);
    const juce::Array<int> pentatonic { 0, 3, 5, 7, 10 };

    for (std::uint64_t seed = 1; seed <= seedCount; ++seed)
    {
        const MelodicRun run (style, 64, seed, harmony, drums);
        ASSERT_TRUE (run.ok) << run.report.error;
        // The report is checked as well, since a line could stay inside the five notes by chance.
        EXPECT_TRUE (run.report.draws.contains ("the field is the style's Minor Pentatonic")) << run.report.draws.joinIntoString ("\n");

        for (size_t s = 0; s < run.out.line.size(); ++s)
            if (run.out.line[s].isAttack())
                EXPECT_TRUE (pentatonic.contains (run.out.line[s].pitch % 12)) << "seed " << seed << " step " << s << " pitch " << run.out.line[s].pitch;
    }
}
