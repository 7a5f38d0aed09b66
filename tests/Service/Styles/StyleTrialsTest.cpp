/*
 * Checks the runner that generates a style over a row of seeds and reports statistics on the
 * results as JSON. Each case fills a TrialRequest, passes it through run or runTrials to
 * runStyleTrials and reads the report by key: settings used, measures per role or progression,
 * gate and draw tallies and, on request, written-out renders. The fixture builds a small style
 * library and a snapshot, which supplies what a request leaves open. Trials may fail, so several
 * cases hold sample counts against the trials that succeeded.
 */
#include "Service/Generation/GenerationSnapshot.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Styles/StyleTrials.h"
#include "Support/ChordFormStyle.h"
#include "Support/StyleTree.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
    /** What one run asks for, with the defaults the tests share. */
    struct TrialRequest
    {
        // "rhythm", "melodic" or "chord"; other names end the run with an error.
        juce::String sequencer { "rhythm" };
        int trials = 4;
        int steps = 16;
        // The render at index i carries the seed seedBase + i, so the default runs from 100
        // upwards. A value below 1 asks for a drawn base.
        std::int64_t seedBase = 100;
        // Left empty, the snapshot's choice runs: "acid-303" for melodic in the fixture, and for
        // chord the style that chordGenre picks.
        juce::String styleId;
        bool renders = false;
        // When set, this document is run in place of the library's own.
        juce::var document;
        // Knob values by name, which win over both the style's macros and the snapshot.
        std::map<juce::String, int> overrides;
        // True puts the style's macros before the snapshot's knobs and makes the report's
        // knobSource "style" instead of "live".
        bool useStyleKnobs = false;
        // Empty keeps to the snapshot's section; "home" asks for the form's home state, whatever
        // that state is called.
        juce::String section;
    };

    // Shared by the fixture's run and by the chord section test, which loads a library of its own,
    // so the long argument list is spelled out in one place.
    juce::var runTrials (const Service::StyleLoader& styles, const GenerationSnapshot& snapshot, const TrialRequest& r)
    {
        juce::var result;
        return runStyleTrials (result, styles, snapshot, r.sequencer, r.trials, r.steps, r.seedBase, r.styleId,
                               r.renders, r.document, r.overrides, r.useStyleKnobs, r.section);
    }

    // The number of samples to expect in a measure that takes one from each trial that did not
    // fail.
    int successes (const juce::var& result) { return (int) result["trials"] - (int) result["failed"]; }

    /** A library of the shipped electro and dub techno drum styles, the acid bass and the Pop
        chords, and a snapshot of C major whose styles are those. */
    class StyleTrials : public testing::Test
    {
    protected:
        StyleTrials()
        {
            for (const auto* file : { "style.schema.json", "rhythm/_techno.style.json", "rhythm/dub-techno.style.json",
                                      "rhythm/electro.style.json", "melodic/acid-303.style.json",
                                      "chord/pop-chords.style.json" })
                tree.copyShipped (file);

            // The library is read from the tree's folders, so the copies have to be in place
            // first.
            styles.loadStyleLibrary();

            snapshot.rhythmStyleId = "electro";
            snapshot.melodicStyleId = "acid-303";
            // The chord style is picked by number, not by id; 2 gives "pop-chords" here.
            snapshot.chordGenre = 2;
            snapshot.rhythmKnobs = { { "density", 50 }, { "fill", 33 } };
            snapshot.melodicKnobs = { { "glide", 12 } };
            snapshot.harmony.keyRoot = 0;
            snapshot.harmony.scaleSize = 7;
            snapshot.harmony.scale = { 0, 2, 4, 5, 7, 9, 11 };
            snapshot.harmony.chordRoot.fill (0);
            // Chosen to fall on a tie: as a percentage it is 62.5, which shows how the report
            // rounds.
            snapshot.chordKnobs.flow = 0.625;
            snapshot.chordKnobs.registerOffset = -1;
        }

        juce::var run (const TrialRequest& request) const { return runTrials (styles, snapshot, request); }

        // Has to be declared before the loader, which is built from its two folders: members are
        // initialised in the order of declaration and destroyed in reverse.
        selkor::test::StyleTree tree;
        Service::StyleLoader styles { tree.factory, tree.user };
        GenerationSnapshot snapshot;
    };

    /** Each key path's value as python3's json module reads the text, one a line, "None" for a
        missing one; empty when python3 cannot be run or cannot parse the text. */
    juce::String valuesAsPythonReadsThem (const juce::String& jsonText, const juce::StringArray& paths)
    {
        // The file is deleted when this object goes out of scope, so it has to live until python
        // has read it.
        const juce::TemporaryFile file (".json");

        if (! file.getFile().replaceWithText (jsonText))
            return {};

        juce::ChildProcess python;
        // argv[1] is the file and the arguments after it are the paths. A path is followed key by
        // key: "renders/15/seed" reads data["renders"][15]["seed"]. A missing object key gives
        // None, but a list index out of range raises an error, which ends in a nonzero exit code
        // and so in an empty result.
        juce::StringArray command { "python3", "-c",
                                    "import json, sys\n"
                                    "data = json.load(open(sys.argv[1]))\n"
                                    "for path in sys.argv[2:]:\n"
                                    "    value = data\n"
                                    "    for key in path.split('/'):\n"
                                    "        value = value[int(key)] if isinstance(value, list) else value.get(key)\n"
                                    "    print(value)\n",
                                    file.getFile().getFullPathName() };
        command.addArray (paths);

        if (! python.start (command))
            return {};

        // Reading the output to its end waits for the script, so the exit code is asked for only
        // afterwards.
        const auto output = python.readAllProcessOutput();
        return python.getExitCode() == 0 ? output.trim() : juce::String();
    }
}

TEST_F (StyleTrials, TrialsAndStepsAreHeldToTheirRanges)
{
    struct Case { int trials; int steps; int expectedTrials; int expectedSteps; };

    // Trials are held to 1 to 512 and steps to 1 to 128, so -3 trials become 1 and 500 steps
    // become 128. The report has to give the values used, not those asked for.
    for (const auto& c : { Case { 0, 0, 1, 1 }, Case { -3, 500, 1, 128 }, Case { 1000, 8, 512, 8 } })
    {
        SCOPED_TRACE (c.trials);
        TrialRequest request;
        request.trials = c.trials;
        request.steps = c.steps;
        const auto result = run (request);

        EXPECT_EQ ((int) result["trials"], c.expectedTrials);
        EXPECT_EQ ((int) result["steps"], c.expectedSteps);
        // Without this, a run whose trials all failed would pass the next check by comparing zero
        // with zero.
        EXPECT_GT (successes (result), 0);
        // Every successful trial adds one sample of the summed onsets.
        EXPECT_EQ ((int) result["roles"]["(all)"]["onsets"]["n"], successes (result));
    }
}

TEST_F (StyleTrials, ASeedBaseBelowOneIsDrawnAndReported)
{
    for (const auto seedBase : { (std::int64_t) 0, (std::int64_t) -7 })
    {
        TrialRequest request;
        request.seedBase = seedBase;
        request.trials = 3;
        // The renders carry their trials' seeds, which shows that the reported base is the one the
        // trials really ran on.
        request.renders = true;
        const auto result = run (request);
        const auto drawn = (juce::int64) result["seedBase"];

        EXPECT_GE (drawn, 1);
        // The upper limit, 2^30 or 1073741824, is itself not drawn.
        EXPECT_LT (drawn, (juce::int64) 1 << 30);
        ASSERT_EQ (result["renders"].size(), 3);
        EXPECT_EQ ((juce::int64) result["renders"][0]["seed"], drawn);
        EXPECT_EQ ((juce::int64) result["renders"][2]["seed"], drawn + 2);
    }

    TrialRequest given;
    // Too large for 32 bits, so a narrowing anywhere between the request and the report would
    // change it.
    given.seedBase = 123456789012LL;
    EXPECT_EQ ((juce::int64) run (given)["seedBase"], 123456789012LL);
}

TEST_F (StyleTrials, RendersStopAtSixteen)
{
    for (const auto* sequencer : { "rhythm", "melodic", "chord" })
    {
        SCOPED_TRACE (sequencer);
        TrialRequest request;
        request.sequencer = sequencer;
        request.trials = 40;
        request.renders = true;
        const auto result = run (request);

        // No trial may fail here, so that the sixteenth render can be matched with the sixteenth
        // seed, 100 + 15 = 115.
        ASSERT_EQ ((int) result["failed"], 0);
        ASSERT_TRUE (result["renders"].isArray());
        EXPECT_EQ (result["renders"].size(), 16);
        EXPECT_EQ ((juce::int64) result["renders"][15]["seed"], 115);
    }

    TrialRequest without;
    EXPECT_FALSE (run (without).hasProperty ("renders"));
}

TEST_F (StyleTrials, RendersAreWrittenInTheirFormats)
{
    TrialRequest request;
    // As many trials as get rendered, so the text of each one is matched.
    request.trials = 16;
    request.renders = true;

    request.sequencer = "rhythm";
    const auto rhythm = run (request);
    // One character for each of the default 16 steps, so the pattern checks the length as well as
    // the letters.
    const std::regex hits ("[Xx-]{16}");

    for (const auto& render : *rhythm["renders"].getArray())
    {
        // The property names depend on the roles that play, so they are not listed here: the seed
        // is passed over, and the ".feel" ending tells a time in milliseconds from a row of hits.
        for (const auto& property : render.getDynamicObject()->getProperties())
        {
            const auto name = property.name.toString();
            const auto text = property.value.toString().toStdString();

            if (name == "seed")
                continue;

            if (name.endsWith (".feel"))
            {
                EXPECT_TRUE (std::regex_match (text, std::regex ("-?[0-9]+\\.[0-9] ms"))) << text;
            }
            else
            {
                EXPECT_TRUE (std::regex_match (text, hits)) << name << ": " << text;
            }
        }
    }

    request.sequencer = "melodic";
    const auto melodic = run (request);
    // Sixteen tokens, fifteen followed by a blank and the last without one. A token is "-", "=" or
    // a note such as "C#2!~", whose octave may be negative; flats are not accepted.
    const std::regex line ("((-|=|[A-G]#?-?[0-9]!?~?) ){15}(-|=|[A-G]#?-?[0-9]!?~?)");

    for (const auto& render : *melodic["renders"].getArray())
    {
        EXPECT_TRUE (std::regex_match (render["a"].toString().toStdString(), line)) << render["a"].toString();

        // A line may come without a feel, so it is matched only where there is one.
        if (render.hasProperty ("feel"))
        {
            EXPECT_TRUE (std::regex_match (render["feel"].toString().toStdString(),
                                           std::regex ("-?[0-9]+\\.[0-9] ms, spread [0-9]+\\.[0-9]")))
                << render["feel"].toString();
        }
    }

    request.sequencer = "chord";
    const auto chord = run (request);
    // A chord's name may hold a blank ("Amin no5"); a token starts at its slot number.
    const std::regex progression ("0:[A-G][^:]*( [0-9]+:[A-G][^:]*)*");
    // Counts the renders with a token ending in x2 to x9, such as "0:Cx2". The chords differ from
    // seed to seed, so one such render among the sixteen is enough.
    auto heldChords = 0;

    for (const auto& render : *chord["renders"].getArray())
    {
        const auto text = render["progression"].toString();
        EXPECT_TRUE (std::regex_match (text.toStdString(), progression)) << text;
        heldChords += std::regex_search (text.toStdString(), std::regex ("[^ ]x[2-9]( |$)")) ? 1 : 0;
    }

    EXPECT_GT (heldChords, 0);
}

TEST_F (StyleTrials, AnOverrideIsHeldTo100AndBeatsTheStylesMacro)
{
    // Copying a var shares its object, so without the clone the new macros would be written into
    // the loader's own document.
    auto document = styles.resolvedDocument ("electro").clone();
    auto macros = juce::JSON::parse (R"({"rhythm": {"density": 10, "syncopation": 30.5, "surface": 31.5, "accent": 250}})");
    // A 64-bit integer is not a macro value the style may set.
    macros["rhythm"].getDynamicObject()->setProperty ("fill", (juce::int64) 70);
    // Replaces the style's macros as a whole, so the values expected below do not depend on those
    // in the shipped file.
    document.getDynamicObject()->setProperty ("macros", macros);

    TrialRequest request;
    request.document = document;
    request.overrides = { { "density", 150 } };
    request.useStyleKnobs = true;
    const auto overridden = run (request);
    const auto knobs = overridden["knobs"];

    EXPECT_EQ (overridden["knobSource"].toString(), "style");
    // The override of 150 is cut to 100 and wins over the document's 10.
    EXPECT_EQ ((int) knobs["density"], 100);
    EXPECT_EQ ((int) knobs["syncopation"], 30);  // halves to even
    EXPECT_EQ ((int) knobs["surface"], 32);
    EXPECT_EQ ((int) knobs["accent"], 100);
    EXPECT_EQ ((int) knobs["fill"], 33);         // the snapshot's
    // Neither the document, the overrides nor the snapshot sets this knob, so it is left out and
    // not reported with a default.
    EXPECT_FALSE (knobs.hasProperty ("looseness"));

    // The same trials as with the knob at 100 itself.
    request.overrides = { { "density", 100 } };
    // Both runs use the same seeds, so equal role figures mean that the generator too was given
    // 100, and not just the report.
    const auto atTop = run (request);
    EXPECT_EQ (juce::JSON::toString (overridden["roles"]), juce::JSON::toString (atTop["roles"]));

    // With live knobs the document's macros are passed over, and the snapshot has no syncopation
    // to report.
    request.useStyleKnobs = false;
    const auto live = run (request);
    EXPECT_EQ (live["knobSource"].toString(), "live");
    EXPECT_FALSE (live["knobs"].hasProperty ("syncopation"));
}

TEST_F (StyleTrials, ChordKnobsComeFromTheMapOrTheSnapshot)
{
    TrialRequest request;
    request.sequencer = "chord";
    request.overrides = { { "richness", 150 }, { "density", 40 } };
    const auto knobs = run (request)["knobs"];

    EXPECT_EQ ((int) knobs["richness"], 100);
    EXPECT_EQ ((int) knobs["flow"], 62);  // 62.5, halves to even
    // An offset and not a percentage, so it is neither scaled nor held above zero.
    EXPECT_EQ ((int) knobs["register"], -1);
    // The chord sequencer has no density knob, so this override is dropped without an error.
    EXPECT_FALSE (knobs.hasProperty ("density"));
}

TEST_F (StyleTrials, OneTrialHasNoSpread)
{
    TrialRequest request;
    request.trials = 1;
    // A deviation over n - 1 samples would divide by zero here. The report has to give 0 instead,
    // as JSON has no way to write NaN.
    const auto onsets = run (request)["roles"]["(all)"]["onsets"];

    EXPECT_EQ ((int) onsets["n"], 1);
    EXPECT_GT ((double) onsets["mean"], 0.0);
    EXPECT_EQ ((double) onsets["sd"], 0.0);
    EXPECT_EQ ((double) onsets["noise"], 0.0);
}

TEST_F (StyleTrials, ARhythmSectionReportsTheRolesItLeftOut)
{
    TrialRequest request;
    request.styleId = "dub-techno";
    request.section = "dub";
    request.trials = 6;
    const auto result = run (request);

    ASSERT_EQ (result["section"].toString(), "dub");
    // Compared word for word, so new wording in the runner has to be repeated here.
    EXPECT_EQ (result["note"].toString(),
               "section dub arranges the roles: present < 1 on a role means the section silenced it or enters it "
               "after this phrase (generate {section} picks another; the gates run on the drawn bar, before the "
               "section layer)");
    // The kick is silent throughout this section, so it is counted once for each successful trial
    // and its mean presence is 0.
    EXPECT_EQ ((int) result["rolesSilent"]["kick"], successes (result));
    EXPECT_EQ ((double) result["roles"]["kick"]["present"]["mean"], 0.0);

    // "home" plays the form's home state; a style without a form has no section to report.
    request.section = "home";
    // The report names the state that played, not the word "home" from the request, and either of
    // these two is accepted.
    const auto home = run (request)["section"].toString();
    EXPECT_TRUE (home == "intro" || home == "main") << home;
    request.styleId = "electro";
    EXPECT_FALSE (run (request).hasProperty ("note"));
}

TEST_F (StyleTrials, GatesAndDrawsAreTallied)
{
    // Four bars: the fills at the phrase's end draw their place and content.
    TrialRequest request;
    request.trials = 8;
    request.steps = 64;
    const auto result = run (request);
    // The pointer borrows from result, which has to stay alive while the gates are read.
    auto* gates = result["gates"].getDynamicObject();

    ASSERT_NE (gates, nullptr);
    ASSERT_FALSE (gates->getProperties().isEmpty());

    for (const auto& gate : gates->getProperties())
    {
        // A gate is listed only once it has been checked, so the rate never divides by zero. Two
        // failures in eight checks give 0.25.
        const auto checks = (int) gate.value["checks"];
        EXPECT_GE (checks, 1);
        EXPECT_LE ((int) gate.value["failed"], checks);
        EXPECT_DOUBLE_EQ ((double) gate.value["failRate"], (double) (int) gate.value["failed"] / checks);
    }

    ASSERT_NE (result["draws"].getDynamicObject(), nullptr);
    auto drawCount = 0;

    // The draws are two levels deep: a draw's name, then each choice with its count. Gate results
    // have a section of their own, so names beginning with "gate " may not turn up here.
    for (const auto& draw : result["draws"].getDynamicObject()->getProperties())
    {
        EXPECT_FALSE (draw.name.toString().startsWith ("gate ")) << draw.name.toString();

        for (const auto& choice : draw.value.getDynamicObject()->getProperties())
            drawCount += (int) choice.value;
    }

    EXPECT_GT (drawCount, 0);
    // Here n counts samples, not repairs: each successful trial adds one.
    EXPECT_EQ ((int) result["repairs"]["n"], successes (result));
}

TEST_F (StyleTrials, MelodicAndChordMeasures)
{
    TrialRequest request;
    request.sequencer = "melodic";
    request.trials = 8;
    const auto melodic = run (request);
    // The report's role, not the pipeline's name.
    const auto bass = melodic["line"]["acid"];

    EXPECT_EQ (melodic["style"].toString(), "acid-303");
    EXPECT_EQ ((int) bass["attacks"]["n"], successes (melodic));
    EXPECT_GT ((double) bass["attacks"]["mean"], 0.0);

    // Only the presence of these measures is checked, as their values depend on what is drawn.
    for (const auto* measure : { "density", "slides", "accents", "approachNotes", "accentOnBeat", "range",
                                 "articulated", "microMean", "microSpread", "coincidence", "thirdShare" })
        EXPECT_TRUE (bass.hasProperty (measure)) << measure;

    request.sequencer = "chord";
    const auto chord = run (request);
    const auto progression = chord["progression"]["progression"];

    EXPECT_EQ (chord["style"].toString(), "pop-chords");
    // All eight trials have to succeed, and the sums below rely on that when they multiply by 8.
    EXPECT_EQ ((int) progression["blocks"]["n"], 8);
    EXPECT_GE ((double) progression["blocks"]["mean"], 1.0);
    EXPECT_LE ((double) progression["changesPerBlock"]["mean"], 1.0);

    auto degreeBlocks = 0;

    // The degrees are tallied over all trials, while the progression figures are means per trial.
    // A mean of 4 blocks stands for 4 * 8 = 32, which the degree counts and the blocks outside the
    // key must add up to.
    for (const auto& degree : chord["degrees"].getDynamicObject()->getProperties())
        degreeBlocks += (int) degree.value;

    // Every block has a degree or is outside the key.
    EXPECT_NEAR (degreeBlocks + (double) progression["outsideKey"]["mean"] * 8,
                 (double) progression["blocks"]["mean"] * 8, 0.01);
}

TEST (StyleTrialsChordSection, HomeRunsTheHomeState)
{
    selkor::test::ChordFormStyle form;
    // Two states that lead to each other and lie far apart in richness, 90 against 5, so that the
    // colour tones tell which one was played.
    const auto styles = form.load (R"({"home": {"dwell": 16, "exits": {"lift": 1}, "macros": {"richness": 90}},
                                       "lift": {"dwell": 4, "exits": {"home": 1}, "macros": {"richness": 5}}})");
    GenerationSnapshot snapshot;
    snapshot.chordGenre = 2;
    // The snapshot stands in "lift", so a request for "home" has to move away from it, while an
    // empty section stays there.
    snapshot.chordSection = "lift";

    TrialRequest request;
    request.sequencer = "chord";
    request.trials = 8;

    request.section = "home";
    EXPECT_EQ (runTrials (*styles, snapshot, request)["section"].toString(), "home");
    request.section = {};
    EXPECT_EQ (runTrials (*styles, snapshot, request)["section"].toString(), "lift");
    request.section = "lift";
    const auto lifted = runTrials (*styles, snapshot, request);
    request.section = "home";
    // Runs on the same seeds as lifted, so the difference comes from the section and not from
    // other draws.
    const auto home = runTrials (*styles, snapshot, request);
    // The home state's richness colours more chords.
    EXPECT_GT ((double) home["progression"]["progression"]["colourTones"]["mean"],
               (double) lifted["progression"]["progression"]["colourTones"]["mean"]);
}

TEST_F (StyleTrials, ErrorsEndTheRun)
{
    struct Case { const char* sequencer; const char* styleId; int chordGenre; const char* error; };

    // "electro" exists but has no pipeline for the melodic sequencer, so it gets the same message
    // as an unknown id. With an empty chord id the snapshot's genre decides, and 99 matches no
    // style.
    for (const auto& c : { Case { "rhythm", "x", 2, "unknown style 'x'" },
                           Case { "melodic", "x", 2, "style 'x' has no bass or lead pipeline" },
                           Case { "melodic", "electro", 2, "style 'electro' has no bass or lead pipeline" },
                           Case { "chord", "x", 2, "unknown chord style 'x'" },
                           Case { "chord", "", 99, "unknown chord style ''" },
                           Case { "drums", "", 2, "sequencer must be rhythm, melodic or chord" } })
    {
        SCOPED_TRACE (c.error);
        // gtest builds a new fixture for each test, so this change stays within the test, and each
        // case sets the genre anew.
        snapshot.chordGenre = c.chordGenre;
        TrialRequest request;
        request.sequencer = c.sequencer;
        request.styleId = c.styleId;
        const auto result = run (request);

        EXPECT_EQ (result["error"].toString(), c.error);
        EXPECT_EQ (result["sequencer"].toString(), c.sequencer);
        // A failed run still reports what was asked for, but not the failed count or the knobs, so
        // a caller has to look for "error" before reading results.
        EXPECT_EQ ((int) result["trials"], 4);
        EXPECT_FALSE (result.hasProperty ("failed"));
        EXPECT_FALSE (result.hasProperty ("knobs"));
    }

    TrialRequest patched;
    patched.sequencer = "chord";
    patched.document = juce::JSON::parse (R"({"rules": 5})");
    // Only the opening is compared, since the parser's own message follows it.
    EXPECT_TRUE (run (patched)["error"].toString().startsWith ("the patched chord document does not parse: "));
}

TEST_F (StyleTrials, TheJsonTextParsesInPython)
{
    TrialRequest request;
    // More trials than the sixteen renders, so "renders/15/seed" leads to the last one, with seed
    // 115.
    request.trials = 20;
    request.renders = true;
    request.styleId = "dub-techno";
    request.section = "dub";

    for (const auto* sequencer : { "rhythm", "melodic", "chord" })
    {
        SCOPED_TRACE (sequencer);
        request.sequencer = sequencer;
        request.styleId = juce::String (sequencer) == "rhythm" ? "dub-techno" : "";
        const auto result = run (request);
        const auto values = valuesAsPythonReadsThem (juce::JSON::toString (result),
                                                     { "sequencer", "trials", "seedBase", "renders/15/seed", "failed" });

        // An empty result may also mean that python could not parse the JSON. The test is
        // therefore skipped only if python3 is missing from its usual place too; otherwise the
        // comparison below fails.
        if (values.isEmpty() && ! juce::File ("/usr/bin/python3").exists())
            GTEST_SKIP() << "python3 is not available";

        // One line for each path, in the order asked. The failed count is not fixed, so it is
        // taken from the report itself.
        EXPECT_EQ (values, juce::String (sequencer) + "\n20\n100\n115\n" + result["failed"].toString());
    }
}

