/*
 * Checks how many seeded runs of a rhythm grammar are averaged into one fingerprint of per-step
 * rates. Apart from the last test, the grammar is a RecordingGrammar: the cook calls its generator
 * once per trial seed and then once more for the skeleton run, and a scripted play function
 * supplies the tracks and the report. Trials feed the averages, while the skeleton run marks hits
 * on roles the trials have already found. The recorded seeds pile up over calls, so the tests that
 * count them start with a fresh grammar.
 */
#include "Service/Fingerprint/RhythmFingerprint.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    using Service::RhythmFingerprint;
    using Service::RhythmFingerprintRequest;
    using Track = Service::RhythmGrammar::RoleTrack;
    using Report = Service::RhythmGrammar::Report;

    // The document shared by the tests that do not care about style content; its id, name and
    // tempo are checked once, in the test of what reaches the result.
    const juce::var style = juce::JSON::parse (R"({ "id": "dusty", "name": "Dusty Breaks", "meta": { "tempoDefault": 96 } })");

    Track track (const char* name, std::initializer_list<int> hits, int velocity = 100, int chance = 100)
    {
        Track t;
        t.name = name;

        for (auto s : hits)
        {
            t.hit[(size_t) s] = true;
            t.velocity[(size_t) s] = velocity;
            t.probability[(size_t) s] = chance;
        }

        // A track without hits is inactive, which the cook counts as not present. A test that
        // fills in hits afterwards has to set active itself.
        t.active = hits.size() > 0;
        return t;
    }

    /** A grammar that records what it is asked and answers with play (seed, params, tracks,
        report); a report of 16 steps a bar and bars from the steps asked unless play changes it. */
    struct RecordingGrammar
    {
        std::vector<std::uint64_t> seeds;
        std::vector<int> steps;
        std::vector<bool> fillConditions;
        std::function<bool (std::uint64_t, std::vector<Track>&, Report&)> play =
            [] (std::uint64_t, std::vector<Track>& tracks, Report&) { tracks.push_back (track ("kick", { 0 })); return true; };

        Service::RhythmGenerator generator()
        {
            // The returned function holds a pointer to this grammar, so the grammar must outlive
            // it. play is looked up at each call, which lets a test swap it between cooks.
            return [this] (const juce::var&, const Service::RhythmGrammar::Params& params, std::vector<Track>& tracks, Report& report)
            {
                seeds.push_back (params.seed);
                steps.push_back (params.steps);
                fillConditions.push_back (params.fillCondition);
                // Tracks and report are reset before play, so nothing from the previous seed can
                // leak into a trial.
                tracks.clear();
                report = {};
                report.barSteps = std::min (16, params.steps);
                // The division needs at least one step, which holds because the cook raises
                // smaller requests to 1. For 64 steps this gives 4 bars, for 20 steps 1.
                report.bars = std::max (1, params.steps / report.barSteps);
                return play (params.seed, tracks, report);
            };
        }
    };

    // The default skeleton seed of 0 stands for the base seed, so by default the skeleton run
    // repeats the first trial.
    RhythmFingerprintRequest request (int steps, int seeds, std::uint64_t baseSeed = 1000, std::int64_t skeletonSeed = 0)
    {
        RhythmFingerprintRequest r;
        r.steps = steps;
        r.seeds = seeds;
        r.baseSeed = baseSeed;
        r.skeletonSeed = skeletonSeed;
        return r;
    }

    // Returns a pointer into the fingerprint's own role list, or null if no role has that name; it
    // is valid as long as the fingerprint lives unchanged.
    const RhythmFingerprint::Role* roleNamed (const RhythmFingerprint& fingerprint, const char* name)
    {
        for (const auto& role : fingerprint.roles)
            if (role.name == name)
                return &role;

        return nullptr;
    }
}

TEST (RhythmFingerprint, RequestsAreHeldToTheirRanges)
{
    struct Case { int steps, seeds; int playedSteps; size_t trials; };

    // Steps are held to 1 to 128 and seeds to 1 to 4096, so zero and negative requests still play
    // one trial of one step.
    for (auto c : { Case { 0, 0, 1, 1 }, Case { 500, 3, 128, 3 }, Case { -4, 10000, 1, 4096 }, Case { 16, 8, 16, 8 } })
    {
        SCOPED_TRACE (juce::String (c.steps) + " steps " + juce::String (c.seeds) + " seeds");
        RecordingGrammar grammar;
        const auto fingerprint = Service::cookRhythmFingerprint (style, request (c.steps, c.seeds), grammar.generator());
        // The record holds the trials plus the skeleton run, while the fingerprint reports the
        // trials alone.
        EXPECT_EQ (grammar.seeds.size(), c.trials + 1);     // and the skeleton run
        EXPECT_EQ (grammar.steps.front(), c.playedSteps);
        EXPECT_EQ (fingerprint.seeds, (int) c.trials);
        EXPECT_EQ (fingerprint.error, "");
    }
}

TEST (RhythmFingerprint, TrialsPlayConsecutiveSeedsAndTheSkeletonItsOwn)
{
    struct Case { std::uint64_t base; std::int64_t skeleton; std::vector<std::uint64_t> seeds; };

    const auto top = std::numeric_limits<std::uint64_t>::max();

    // The last seed of each list belongs to the skeleton run. Zero and negative skeleton seeds
    // fall back on the base, 77 is used as given. Near the top of the range the trial seeds wrap,
    // as unsigned arithmetic does: top - 1, top, 0, 1.
    for (const auto& c : { Case { 1000, 0, { 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1000 } },
                           Case { 1000, -5, { 1000, 1001, 1000 } },
                           Case { 1000, 77, { 1000, 1001, 77 } },
                           Case { top - 1, 0, { top - 1, top, 0, 1, top - 1 } } })
    {
        SCOPED_TRACE (c.skeleton);
        RecordingGrammar grammar;
        // The trial count is the list length without its skeleton entry.
        const auto fingerprint = Service::cookRhythmFingerprint (style, request (16, (int) c.seeds.size() - 1, c.base, c.skeleton),
                                                                 grammar.generator());
        EXPECT_EQ (grammar.seeds, c.seeds);
        EXPECT_EQ (fingerprint.skeletonSeed, c.seeds.back());
    }
}

TEST (RhythmFingerprint, TheRequestReachesTheGrammarAndTheStyleItsResult)
{
    RecordingGrammar grammar;
    auto r = request (16, 2);
    r.grammarFlag = 1;
    const auto fingerprint = Service::cookRhythmFingerprint (style, r, grammar.generator());
    // A grammarFlag of 1 arrives as a true fill condition in both trials and in the skeleton run.
    EXPECT_EQ (grammar.fillConditions, (std::vector<bool> { true, true, true }));
    EXPECT_EQ (fingerprint.id, "dusty");
    EXPECT_EQ (fingerprint.name, "Dusty Breaks");
    EXPECT_DOUBLE_EQ (fingerprint.tempo, 96.0);

    // The shared tempo reader: the mean of a band's first two entries, a longer band too.
    struct Case { const char* meta; double tempo; };

    // A default tempo wins over the band, a third band entry is ignored, and a style with neither
    // gives 0, which stands for no tempo.
    for (auto c : { Case { R"({ "tempoBand": [90, 110] })", 100.0 }, Case { R"({ "tempoBand": [90, 110, 130] })", 100.0 },
                    Case { R"({ "tempoBand": [90, 110], "tempoDefault": 124 })", 124.0 }, Case { R"({})", 0.0 } })
    {
        SCOPED_TRACE (c.meta);
        auto doc = juce::JSON::parse (juce::String (R"({ "meta": )") + c.meta + " }");
        EXPECT_DOUBLE_EQ (Service::cookRhythmFingerprint (doc, request (16, 1), grammar.generator()).tempo, c.tempo);
    }
}

TEST (RhythmFingerprint, LongRequestsFoldOntoOneBar)
{
    // 64 steps in bars of 16: the kick plays on 0, 16 and 48 at three loudnesses; the skeleton
    // run (seed 99) plays it louder on 0 and also on 5.
    RecordingGrammar grammar;
    grammar.play = [] (std::uint64_t seed, std::vector<Track>& tracks, Report&)
    {
        // The track starts with no hits and is therefore inactive, so active is set by hand before
        // the steps are written.
        auto kick = track ("kick", {});
        kick.active = true;

        for (auto [step, velocity] : { std::pair { 0, 100 }, std::pair { 16, 50 }, std::pair { 48, 80 } })
        {
            kick.hit[(size_t) step] = true;
            kick.velocity[(size_t) step] = seed == 99 ? 120 : velocity;
            kick.probability[(size_t) step] = 100;
        }

        // Step 5 sounds in the skeleton run alone, which separates the two sources: it must show
        // in skeletonHits and leave hitRate at 0.
        if (seed == 99)
            kick.hit[5] = true;

        tracks.push_back (kick);
        return true;
    };

    const auto folded = Service::cookRhythmFingerprint (style, request (64, 1, 1000, 99), grammar.generator());
    EXPECT_EQ (folded.steps, 16);
    EXPECT_EQ (folded.barSteps, 16);
    EXPECT_EQ (folded.bars, 4);
    ASSERT_EQ (folded.roles.size(), 1u);

    const auto& kick = folded.roles[0];
    ASSERT_EQ (kick.hitRate.size(), 16u);
    ASSERT_EQ (kick.skeletonHits.size(), 16u);
    // Steps 0, 16 and 48 all fold onto step 0. Bar three is silent there, so the rate is 3 hits in
    // 4 bars.
    EXPECT_FLOAT_EQ (kick.hitRate[0], 0.75f);
    // The mean runs over the three bars that hit, giving 76.67; counting the silent bar would give
    // 57.5.
    EXPECT_NEAR (kick.velocity[0], (100.0 + 50.0 + 80.0) / 3.0, 1e-4);
    EXPECT_FLOAT_EQ (kick.hitRate[5], 0.0f);
    EXPECT_TRUE (kick.hasSkeleton);
    EXPECT_TRUE (kick.skeletonHits[0] && kick.skeletonHits[5]);
    EXPECT_FLOAT_EQ (kick.skeletonVelocity[0], 120.0f);

    // 20 steps of a 16-step bar: one bar, the last four steps dropped.
    grammar.play = [] (std::uint64_t, std::vector<Track>& tracks, Report&) { tracks.push_back (track ("kick", { 2, 18 })); return true; };
    const auto cut = Service::cookRhythmFingerprint (style, request (20, 1), grammar.generator());
    EXPECT_EQ (cut.steps, 16);
    ASSERT_EQ (cut.roles.at (0).hitRate.size(), 16u);
    EXPECT_FLOAT_EQ (cut.roles[0].hitRate[2], 1.0f);

    // A bar longer than the request folds nothing.
    grammar.play = [] (std::uint64_t, std::vector<Track>& tracks, Report& report)
    {
        // Replaces the 8 the grammar would report for an 8-step request, so that the bar is longer
        // than the line. The fingerprint then keeps 8 steps and still reports a bar of 16.
        report.barSteps = 16;
        tracks.push_back (track ("kick", { 6 }));
        return true;
    };
    const auto whole = Service::cookRhythmFingerprint (style, request (8, 1), grammar.generator());
    EXPECT_EQ (whole.steps, 8);
    EXPECT_EQ (whole.barSteps, 16);
    ASSERT_EQ (whole.roles.at (0).hitRate.size(), 8u);
    EXPECT_FLOAT_EQ (whole.roles[0].hitRate[6], 1.0f);
}

TEST (RhythmFingerprint, ChancesWeighHitsAndEveryPlayedTrialCounts)
{
    RecordingGrammar grammar;
    grammar.play = [] (std::uint64_t seed, std::vector<Track>& tracks, Report&)
    {
        // Chances outside 0 to 100 are held to that range: 150 weighs as a full hit and -5 as
        // none.
        tracks.push_back (track ("sure", { 1 }, 90, 150));
        tracks.push_back (track ("never", { 2 }, 90, -5));
        // Seeds 1000, 1001 and 1002 are played, so the even ones give velocity 60 and the odd one
        // 100.
        auto half = track ("half", { 3 }, seed % 2 == 0 ? 60 : 100, 50);
        half.swing = seed % 2 == 0 ? 55 : 56;                 // 55, 56, 55
        half.cycle = seed == 1000 ? 0 : (seed == 1001 ? 3 : 4); // two of three trials, 3.5 rounds to 4
        // The means over three trials are 3, 6 and 6, which average to a nudge of 5.
        half.timingMean = seed == 1000 ? 3.0 : 6.0;
        half.timingMs[3] = seed == 1000 ? 0.0 : 10.0;
        tracks.push_back (half);
        return true;
    };

    const auto fingerprint = Service::cookRhythmFingerprint (style, request (16, 3), grammar.generator());
    const auto* sure = roleNamed (fingerprint, "sure");
    const auto* never = roleNamed (fingerprint, "never");
    const auto* half = roleNamed (fingerprint, "half");
    ASSERT_TRUE (sure && never && half);

    EXPECT_FLOAT_EQ (sure->hitRate[1], 1.0f);
    EXPECT_FLOAT_EQ (never->hitRate[2], 0.0f);
    // Presence follows from the track being active in the trial, not from its chances, so a role
    // that can never sound is still fully present.
    EXPECT_FLOAT_EQ (never->presence, 1.0f);
    EXPECT_FLOAT_EQ (never->velocity[2], 0.0f);         // no weight, no mean velocity
    EXPECT_FLOAT_EQ (half->hitRate[3], 0.5f);
    EXPECT_NEAR (half->velocity[3], (60.0 + 100.0 + 60.0) / 3.0, 1e-4);
    EXPECT_EQ (half->swing, 55);                          // 55, 56, 55: 55.33
    EXPECT_EQ (half->oddCycle, 4);
    // Trial 1000 has cycle 0, which means no odd cycle. It lowers the share to 2 of 3 but stays
    // out of the cycle's mean.
    EXPECT_NEAR (half->oddCycleShare, 2.0 / 3.0, 1e-6);
    EXPECT_NEAR (half->nudgeMs, 5.0, 1e-9);
    // The offset of step 3 differs between trials, 0 against 10, but the spread is taken over the
    // steps of a role and this role has one.
    EXPECT_NEAR (half->microSpread, 0.0, 1e-9);          // one step: no spread between steps
}

TEST (RhythmFingerprint, SwingAndCyclesRoundHalvesAwayFromZero)
{
    RecordingGrammar grammar;
    grammar.play = [] (std::uint64_t seed, std::vector<Track>& tracks, Report&)
    {
        auto hat = track ("hat", { 0, 1 });
        // The means are 55.5 for swing and 3.5 for the cycle, so plain truncation would give 55
        // and 3 and fail below.
        hat.swing = seed == 1000 ? 55 : 56;
        hat.cycle = seed == 1000 ? 3 : 4;
        hat.timingMs[0] = 0.0;
        hat.timingMs[1] = 10.0;
        tracks.push_back (hat);
        return true;
    };

    const auto fingerprint = Service::cookRhythmFingerprint (style, request (16, 2), grammar.generator());
    const auto& hat = fingerprint.roles.at (0);
    EXPECT_EQ (hat.swing, 56);
    EXPECT_EQ (hat.oddCycle, 4);
    EXPECT_FLOAT_EQ (hat.oddCycleShare, 1.0f);
    EXPECT_NEAR (hat.microSpread, 5.0, 1e-9);             // offsets 0 and 10 around a mean of 5
}

TEST (RhythmFingerprint, FailedTrialsAreCountedAndSkipped)
{
    RecordingGrammar grammar;
    grammar.play = [] (std::uint64_t seed, std::vector<Track>& tracks, Report& report)
    {
        // Seeds run from 1000 to 1007, so three of eight trials fail. The skeleton run reuses seed
        // 1000 and succeeds.
        if (seed == 1001 || seed == 1003 || seed == 1005)
        {
            report.error = seed == 1001 ? "" : "no rhythm roles present";
            return false;
        }

        tracks.push_back (track ("kick", { 0 }));
        return true;
    };

    const auto fingerprint = Service::cookRhythmFingerprint (style, request (16, 8), grammar.generator());
    EXPECT_EQ (fingerprint.failedSeeds, 3);
    EXPECT_EQ (fingerprint.error, "");
    ASSERT_EQ (fingerprint.roles.size(), 1u);
    // The rates are divided by the five trials that played; dividing by all eight would give
    // 0.625.
    EXPECT_FLOAT_EQ (fingerprint.roles[0].presence, 1.0f);
    EXPECT_FLOAT_EQ (fingerprint.roles[0].hitRate[0], 1.0f);

    struct Case { const char* first; const char* second; const char* error; };

    // When no trial plays, the error of the first failure becomes the fingerprint's error. An
    // empty first message is replaced by a fixed text and not by the later trial's message.
    for (auto c : { Case { "no rhythm roles present", "later", "no rhythm roles present" },
                    Case { "", "later", "generate() returned false" } })
    {
        SCOPED_TRACE (c.error);
        grammar.play = [c] (std::uint64_t seed, std::vector<Track>&, Report& report)
        {
            report.error = seed == 1000 ? c.first : c.second;
            return false;
        };

        const auto failed = Service::cookRhythmFingerprint (style, request (16, 4), grammar.generator());
        EXPECT_EQ (failed.error, c.error);
        // Just the four trials are counted; the skeleton run adds nothing to the failures.
        EXPECT_EQ (failed.failedSeeds, 4);
        EXPECT_TRUE (failed.roles.empty());
    }
}

TEST (RhythmFingerprint, ADocumentThatIsNoObjectIsRefusedBeforeAnyTrial)
{
    // Text, an empty value and an array are valid juce::var values without being objects. The
    // check comes before the first grammar call, so no seed may be recorded.
    for (const auto& doc : { juce::var ("text"), juce::var(), juce::JSON::parse ("[1, 2]") })
    {
        RecordingGrammar grammar;
        const auto fingerprint = Service::cookRhythmFingerprint (doc, request (16, 4), grammar.generator());
        EXPECT_EQ (fingerprint.error, "not a style document");
        EXPECT_TRUE (grammar.seeds.empty());
        EXPECT_TRUE (fingerprint.roles.empty() && fingerprint.id.isEmpty() && fingerprint.name.isEmpty());
        EXPECT_EQ (fingerprint.tempo, 0.0);
    }
}

TEST (RhythmFingerprint, RolesKeepTheOrderTheyWereFirstSeenIn)
{
    RecordingGrammar grammar;
    grammar.play = [] (std::uint64_t seed, std::vector<Track>& tracks, Report&)
    {
        // The two trials use seeds 1000 and 1001; the else branch below answers the skeleton run
        // with seed 5.
        if (seed == 1000)
        {
            tracks.push_back (track ("hat", { 2 }));
            tracks.push_back (track ("kick", { 0 }));
            tracks.push_back (track ("", { 1 }));            // a nameless record is no role
        }
        else if (seed == 1001)
        {
            tracks.push_back (track ("snare", { 4 }));
            tracks.push_back (track ("kick", { 0 }));
            auto ghost = track ("ghost", { 7 });
            // An excluded track does not count as playing, so its presence and hit rate stay 0
            // although it is active and has a hit. It still takes its place in the order and keeps
            // its timing group.
            ghost.excluded = true;
            ghost.timingGroup = "skeleton";
            tracks.push_back (ghost);
            tracks.push_back (track ("empty", {}));
        }
        else
        {
            tracks.push_back (track ("kick", { 0 }));
            tracks.push_back (track ("cowbell", { 3 }));     // only in the skeleton run
        }

        return true;
    };

    const auto fingerprint = Service::cookRhythmFingerprint (style, request (16, 2, 1000, 5), grammar.generator());
    juce::StringArray names;

    for (const auto& role : fingerprint.roles)
        names.add (role.name);

    // Hat and kick come from the first trial; snare, ghost and empty are appended by the second,
    // where kick keeps its earlier place. Cowbell is missing because the skeleton run adds no
    // roles.
    EXPECT_EQ (names.joinIntoString (" "), "hat kick snare ghost empty");
    EXPECT_FLOAT_EQ (roleNamed (fingerprint, "ghost")->presence, 0.0f);
    EXPECT_FLOAT_EQ (roleNamed (fingerprint, "ghost")->hitRate[7], 0.0f);
    EXPECT_EQ (roleNamed (fingerprint, "ghost")->timingGroup, "skeleton");
    EXPECT_FLOAT_EQ (roleNamed (fingerprint, "empty")->presence, 0.0f);
    EXPECT_FLOAT_EQ (roleNamed (fingerprint, "kick")->presence, 1.0f);
    // Hat played in one of two trials. A role missing from a trial counts as not present there.
    EXPECT_FLOAT_EQ (roleNamed (fingerprint, "hat")->presence, 0.5f);
    EXPECT_TRUE (roleNamed (fingerprint, "kick")->hasSkeleton);
    EXPECT_FALSE (roleNamed (fingerprint, "hat")->hasSkeleton);
}

TEST (RhythmFingerprint, AStopFlagEndsTheCookBetweenTrials)
{
    std::atomic<bool> stop { false };
    RecordingGrammar grammar;
    grammar.play = [&stop] (std::uint64_t seed, std::vector<Track>& tracks, Report&)
    {
        tracks.push_back (track ("kick", { 0 }));
        // The flag is raised during the third trial, which still finishes; the cook sees it before
        // starting the fourth.
        stop = seed == 1002;
        return true;
    };

    const auto fingerprint = Service::cookRhythmFingerprint (style, request (16, 50), grammar.generator(), &stop);
    // Three recorded seeds out of 50 also show that the skeleton run is skipped after a stop.
    EXPECT_EQ (grammar.seeds.size(), 3u);
    EXPECT_EQ (fingerprint.error, "stopped");
    // The three finished trials are thrown away, so a stopped cook never looks like a complete one
    // with fewer seeds.
    EXPECT_TRUE (fingerprint.roles.empty());
}

TEST (RhythmFingerprint, AFactoryStyleCooksThroughTheRealGrammar)
{
    const auto file = juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles/rhythm/boom-bap.style.json");
    const auto doc = juce::JSON::parse (file.loadFileAsString());
    ASSERT_TRUE (doc.isObject());

    // No generator is passed, so the cook uses its default, the real grammar. The checks stay
    // loose, asking for a role that plays in more than half the trials and appears in the skeleton
    // run, so they do not depend on the exact pattern.
    const auto fingerprint = Service::cookRhythmFingerprint (doc, request (16, 8));
    EXPECT_EQ (fingerprint.error, "");
    EXPECT_EQ (fingerprint.failedSeeds, 0);
    EXPECT_FALSE (fingerprint.roles.empty());
    EXPECT_TRUE (std::any_of (fingerprint.roles.begin(), fingerprint.roles.end(),
                              [] (const RhythmFingerprint::Role& r) { return r.presence > 0.5f && r.hasSkeleton; }));
}
