/*
 * Runs the phrase edit pass over hand-made patterns and checks which steps it touches and what it
 * reports. Flags on the run switch on phrase-end edits, micro ghosts, jam moves and echo throws
 * separately, and contours come from a list of rules. A typical test fills the tracks, raises one
 * flag, copies the tracks, applies the pass and compares the result with the copy. Where a change
 * depends on chance, the test recomputes the seeded noise with the same seed, salt and step, so
 * those arguments are part of what is pinned down here.
 */
#include "Utility/SeededUnitNoise.h"
#include "Support/JsonText.h"
#include "Support/RhythmBarsRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    using namespace Service::RhythmGrammar;
    using selkor::test::parseValid;
    using Steps = std::vector<int>;

    const char* const editStyle = R"({"roles": {"hat": {"instrument": ["CH"]}, "openHat": {"instrument": ["OH"]},
                                                "kick": {"instrument": ["BD"]}, "percA": {"instrument": ["CB"]},
                                                "percB": {"instrument": ["SH"]}, "clap": {"instrument": ["CP"]},
                                                "snare": {"instrument": ["SD"]}, "ride": {"instrument": ["RD"]}}})";

    // Repeats the role names of the style so that one test can put hits on all of them; a role
    // added above belongs here too.
    const std::vector<const char*> editRoles { "hat", "openHat", "kick", "percA", "percB", "clap", "snare", "ride" };

    struct EditRun : selkor::test::RhythmBarsRun
    {
        explicit EditRun (int bars, std::uint64_t seed = 1)
            : RhythmBarsRun (editStyle, bars, seed)
        {
        }

        /** Hits on the given steps of every bar. */
        void setHits (const juce::String& name, std::initializer_list<int> steps, int velocity = 100)
        {
            for (int bar = 0; bar < shape.bars; ++bar)
                setHitsInBar (name, bar, steps, velocity);
        }

        // Adds to what the bar already holds, so repeated calls with different velocities build up
        // one pattern, as the jam test does.
        void setHitsInBar (const juce::String& name, int bar, std::initializer_list<int> steps, int velocity = 100)
        {
            auto& track = run.track (name);

            for (const auto step : steps)
            {
                const auto i = (size_t) (bar * 16 + step);
                track.hit[i] = true;
                track.velocity[i] = velocity;
                track.probability[i] = 100;
            }

            track.active = true;
        }

        void apply() { applyPhraseEdits (*run, shape); }
    };

    // Bars count as the same when hit, velocity, accent and ratchet agree; timing and probability
    // take no part.
    bool sameBar (const RoleTrack& a, const RoleTrack& b, int bar)
    {
        for (int i = bar * 16; i < bar * 16 + 16; ++i)
        {
            const auto s = (size_t) i;

            if (a.hit[s] != b.hit[s] || a.velocity[s] != b.velocity[s] || a.accent[s] != b.accent[s] || a.ratchet[s] != b.ratchet[s])
                return false;
        }

        return true;
    }

    /** The first seed from 1 whose draw passes; 0 when none of the first thousand does. */
    std::uint64_t seedWhere (const std::function<bool (std::uint64_t)>& wanted)
    {
        // Starting at 1 keeps 0 free to mean that no seed matched, which the caller has to rule
        // out before building a run.
        for (std::uint64_t seed = 1; seed <= 1000; ++seed)
            if (wanted (seed))
                return seed;

        return 0;
    }
}

// A phrase is four bars long, so eight bars are edited at indices 3 and 7, and six bars only at 3
// because the last two do not complete a phrase. Runs of two or three bars are edited in their
// last bar, and a single bar is left alone.
TEST (RhythmGrammarPhraseEdits, PhraseEndEditsActOnTheLastBarOfEachPhrase)
{
    struct Case { int bars; std::vector<int> editedBars; };

    // Counts how often each of the three edits was met. The check at the end needs all three,
    // since seeds that missed one would leave it untested.
    std::array<int, 3> branches {};

    for (const auto& c : { Case { 1, {} }, Case { 2, { 1 } }, Case { 3, { 2 } }, Case { 4, { 3 } }, Case { 6, { 3 } },
                           Case { 8, { 3, 7 } } })
    {
        for (std::uint64_t seed = 1; seed <= 8; ++seed)
        {
            SCOPED_TRACE (juce::String (c.bars) + " bars, seed " + juce::String (seed));
            EditRun e (c.bars, seed);
            e.run->edits = true;
            e.setHits ("hat", { 0, 2, 4, 6, 8, 10, 12, 14 });
            e.setHits ("openHat", { 6 });
            e.setHits ("kick", { 0, 4, 8, 12 });
            e.setHits ("percA", { 0, 4, 8, 12 });
            const auto before = e.run.tracks;

            e.apply();

            juce::StringArray lines;

            for (int bar = 0; bar < c.bars; ++bar)
            {
                const auto edited = std::find (c.editedBars.begin(), c.editedBars.end(), bar) != c.editedBars.end();
                // One draw per bar picks the edit: below 0.4 the hats go, from 0.4 up to 0.75 the
                // kick loses its second half, and from 0.75 the percussion doubles.
                const auto d = selkor::seededUnitNoise (seed, 4640, bar, 0);
                const auto number = juce::String (bar + 1);

                for (size_t t = 0; t < before.size(); ++t)
                {
                    const auto& name = before[t].name;
                    const auto changes = edited && ((d < 0.4 && (name == "hat" || name == "openHat"))
                                                    || (d >= 0.4 && d < 0.75 && name == "kick")
                                                    || (d >= 0.75 && name == "percA"));

                    // The edited bar is covered as well: roles that the chosen edit does not
                    // concern have to stay as they were.
                    if (! changes)
                    {
                        EXPECT_TRUE (sameBar (before[t], e.run.tracks[t], bar)) << name << " bar " << bar;
                    }
                }

                if (! edited)
                    continue;

                if (d < 0.4)
                {
                    ++branches[0];
                    EXPECT_EQ (e.hitsInBar ("hat", bar), Steps {});
                    EXPECT_EQ (e.hitsInBar ("openHat", bar), Steps {});
                    lines.add ("phrase edit: hat and openHat out of bar " + number);
                }
                else if (d < 0.75)
                {
                    ++branches[1];
                    EXPECT_EQ (e.hitsInBar ("kick", bar), (Steps { 0, 4 }));
                    lines.add ("phrase edit: the kick tail leaves bar " + number);
                }
                else
                {
                    ++branches[2];
                    // A doubled hit may double again on the next step, softer each time.
                    std::array<int, 16> velocities {};
                    Steps doubled;

                    for (const auto step : { 0, 4, 8, 12 })
                        velocities[(size_t) step] = 100;

                    // Going upwards lets a new hit act as the source for the next step: 100 at
                    // step 0 can lead to 70, 49 and 34 on steps 1 to 3, until the hit at 4 stops
                    // it. The loop ends before step 15, which would write beyond the bar.
                    for (int step = 0; step < 15; ++step)
                        if (velocities[(size_t) step] > 0 && velocities[(size_t) step + 1] == 0
                            && selkor::seededUnitNoise (seed, 4641, bar * 16 + step, 0) < 0.5)
                            velocities[(size_t) step + 1] = (int) std::lround (velocities[(size_t) step] * 0.7);

                    for (int step = 0; step < 16; ++step)
                    {
                        if (velocities[(size_t) step] > 0)
                        {
                            doubled.push_back (step);
                            EXPECT_EQ (e.run.track ("percA").velocity[(size_t) (bar * 16 + step)], velocities[(size_t) step]);
                        }
                    }

                    EXPECT_EQ (e.hitsInBar ("percA", bar), doubled);

                    // When no draw falls below 0.5 nothing is added, and the edit stays out of the
                    // report.
                    if (doubled.size() > 4)
                        lines.add ("phrase edit: the percussion doubles in bar " + number);
                }
            }

            EXPECT_EQ (e.run.report.draws, lines);
        }
    }

    for (const auto count : branches)
        EXPECT_GT (count, 0);
}

// Hits at 0, 4 and 7 all lie before step 8, so there is no tail to remove. The seed is searched
// for so that the last bar really draws the kick edit; with another edit the missing report line
// would say nothing about the tail.
TEST (RhythmGrammarPhraseEdits, AKickTailOnAnEmptySecondHalfWritesNothing)
{
    const auto seed = seedWhere ([] (std::uint64_t s)
    {
        const auto d = selkor::seededUnitNoise (s, 4640, 1, 0);
        return d >= 0.4 && d < 0.75;
    });
    ASSERT_NE (seed, 0u);

    EditRun e (2, seed);
    e.run->edits = true;
    e.setHits ("kick", { 0, 4, 7 });
    const auto before = e.run.track ("kick");

    e.apply();

    EXPECT_TRUE (e.run.report.draws.isEmpty());
    EXPECT_TRUE (sameBar (before, e.run.track ("kick"), 1));
}

TEST (RhythmGrammarPhraseEdits, PercussionDoublesOnlyOntoFreeStepsOfStraightRoles)
{
    int added = 0;

    // A single run may add few hits or none, so seeds are tried until 20 added hits have been
    // looked at.
    for (std::uint64_t seed = 1; seed <= 400 && added < 20; ++seed)
    {
        // Only a draw from 0.75 up for the bar at index 3 brings the percussion edit.
        if (selkor::seededUnitNoise (seed, 4640, 3, 0) < 0.75)
            continue;

        SCOPED_TRACE (seed);
        EditRun e (8, seed);
        e.run->edits = true;
        e.setHits ("percA", { 0, 2, 4, 8 });
        // A cycle of its own takes percA out of the doubling, although it has free steps next to
        // its hits.
        e.run.track ("percA").cycle = 6;
        // The bar holds a crowded pair, gaps and a hit on its last step. PercB is silent in bar 8,
        // so the second phrase end adds nothing and the report can name only bar 4.
        e.setHitsInBar ("percB", 3, { 0, 1, 4, 9, 15 }, 90);
        e.run.track ("percB").accent[(size_t) (3 * 16 + 1)] = true;
        const auto percA = e.run.track ("percA");
        const auto percB = e.run.track ("percB");

        e.apply();

        const auto& doubledB = e.run.track ("percB");
        EXPECT_TRUE (sameBar (percA, e.run.track ("percA"), 3));
        // The last step of the bar never doubles into the next bar.
        EXPECT_FALSE (doubledB.hit[64]);

        int addedHere = 0;

        for (int p = 48; p < 64; ++p)
        {
            const auto i = (size_t) p;

            if (percB.hit[i])
            {
                // A sounding step keeps what it had.
                EXPECT_TRUE (doubledB.hit[i]);
                EXPECT_EQ (doubledB.velocity[i], 90);
                EXPECT_EQ (doubledB.accent[i], percB.accent[i]);
            }
            else if (doubledB.hit[i])
            {
                // An added hit depends on the one just before it: 90 gives 63, which can give 44.
                // The draw belongs to that source step, hence p - 1 below.
                ASSERT_TRUE (doubledB.hit[i - 1]) << "step " << p;
                EXPECT_EQ (doubledB.velocity[i], (int) std::lround (doubledB.velocity[i - 1] * 0.7));
                EXPECT_EQ (doubledB.probability[i], 100);
                EXPECT_LT (selkor::seededUnitNoise (seed, 4641, p - 1, 0), 0.5);
                ++addedHere;
            }
        }

        added += addedHere;
        EXPECT_EQ (e.run.report.draws, addedHere > 0 ? juce::StringArray ({ "phrase edit: the percussion doubles in bar 4" })
                                                     : juce::StringArray());
    }

    EXPECT_GT (added, 0);
}

// The ghosts go to percA if it is active and not excluded, otherwise to percB, and with neither
// active nothing happens. They fill only silent odd steps counted from zero, so the hits at 1, 3
// and 11 keep their velocity.
TEST (RhythmGrammarPhraseEdits, MicroGhostsTickOnFreeOddStepsOfOnePercussionRole)
{
    struct Case { bool percAActive; bool percAExcluded; bool percBActive; const char* target; };

    for (const auto& c : { Case { true, false, true, "percA" },
                           Case { false, false, true, "percB" },
                           Case { true, true, true, "percB" },
                           Case { false, false, false, "" } })
    {
        for (std::uint64_t seed = 1; seed <= 4; ++seed)
        {
            SCOPED_TRACE (juce::String (c.target) + " seed " + juce::String (seed));
            EditRun e (4, seed);
            e.run->micro = true;
            e.setHits ("percA", { 0, 1, 8 });
            e.setHits ("percB", { 3, 4, 11 });
            // This follows setHits because that call switches the role on. The hits remain, so the
            // role is passed over for its flag and not for being empty.
            e.run.track ("percA").active = c.percAActive;
            e.run.track ("percA").excluded = c.percAExcluded;
            e.run.track ("percB").active = c.percBActive;
            const auto before = e.run.tracks;

            e.apply();

            int ghosts = 0;
            const juce::String target (c.target);

            for (size_t t = 0; t < before.size(); ++t)
            {
                const auto& was = before[t];
                const auto& now = e.run.tracks[t];

                for (int p = 0; p < 64; ++p)
                {
                    const auto i = (size_t) p;
                    // The draw uses the step within the whole run, so the same slot can get a
                    // ghost in one bar and none in the next.
                    const auto ghost = was.name == target && p % 2 == 1 && ! was.hit[i]
                                    && selkor::seededUnitNoise (seed, 4620, p, 0) < 0.22;

                    if (! ghost)
                    {
                        EXPECT_EQ (now.hit[i], was.hit[i]) << was.name << " step " << p;
                        EXPECT_EQ (now.velocity[i], was.velocity[i]) << was.name << " step " << p;
                        continue;
                    }

                    ++ghosts;
                    EXPECT_TRUE (now.hit[i]);
                    // A draw of 0.5 gives 5 + 18 = 23, and the limits 0 and 1 would give 18 and
                    // 28.
                    EXPECT_EQ (now.velocity[i], (int) std::lround (selkor::seededUnitNoise (seed, 4621, p, 0) * 10.0) + 18);
                    EXPECT_GE (now.velocity[i], 18);
                    EXPECT_LE (now.velocity[i], 28);
                    EXPECT_FALSE (now.accent[i]);
                    EXPECT_EQ (now.probability[i], 100);
                }
            }

            EXPECT_EQ (e.run.report.draws, ghosts > 0 ? juce::StringArray ({ "micro ghosts: " + juce::String (ghosts) + " ticks on the " + target })
                                                      : juce::StringArray());
        }
    }
}

// The first bar stays as it is, and in each later bar at most one hat hit moves to a free step
// beside it. A pick without room stays put: step 0 has the bar line on one side and the hit at 1
// on the other. A hat with its own cycle is not moved at all.
TEST (RhythmGrammarPhraseEdits, JamMovesOneHatHitPerLaterBarWithinTheBar)
{
    struct Case { int bars; int cycle; bool moves; };

    int moved = 0;

    for (const auto& c : { Case { 1, 0, false }, Case { 4, 0, true }, Case { 8, 0, true }, Case { 4, 3, false } })
    {
        for (std::uint64_t seed = 1; seed <= 8; ++seed)
        {
            SCOPED_TRACE (juce::String (c.bars) + " bars, cycle " + juce::String (c.cycle) + ", seed " + juce::String (seed));
            EditRun e (c.bars, seed);
            e.run->jam = true;
            // Crowded edges and gaps: some picks have nowhere to go.
            for (const auto step : { 0, 1, 5, 9, 10, 15 })
                e.setHits ("hat", { step }, 60 + step);

            e.run.track ("hat").cycle = c.cycle;
            const auto before = e.run.track ("hat");

            e.apply();

            const auto& hat = e.run.track ("hat");
            int movedHere = 0;

            EXPECT_TRUE (sameBar (before, hat, 0));

            for (int bar = 1; bar < c.bars; ++bar)
            {
                Steps lost, gained;

                for (int p = bar * 16; p < bar * 16 + 16; ++p)
                {
                    if (before.hit[(size_t) p] && ! hat.hit[(size_t) p])
                        lost.push_back (p);
                    else if (! before.hit[(size_t) p] && hat.hit[(size_t) p])
                        gained.push_back (p);
                    else if (hat.hit[(size_t) p])
                    {
                        EXPECT_EQ (hat.velocity[(size_t) p], before.velocity[(size_t) p]);
                    }
                }

                // A hit pushed over the bar line would be lost in one bar and gained in another,
                // so equal counts also show that moves stay inside. They make gained[0] valid
                // below too.
                ASSERT_EQ (lost.size(), gained.size());
                ASSERT_LE (lost.size(), 1u);

                if (lost.empty())
                    continue;

                EXPECT_EQ (std::abs (gained[0] - lost[0]), 1);
                // Velocities are 60 plus the step, so each hit can be recognised and has to take
                // its own value along.
                EXPECT_EQ (hat.velocity[(size_t) gained[0]], before.velocity[(size_t) lost[0]]);
                ++movedHere;
            }

            if (! c.moves)
            {
                EXPECT_EQ (movedHere, 0);
            }

            moved += movedHere;
            const auto line = "jam: " + juce::String (movedHere) + (movedHere == 1 ? " hat hit" : " hat hits") + " played by hand";
            EXPECT_EQ (e.run.report.draws, movedHere > 0 ? juce::StringArray ({ line }) : juce::StringArray());
        }
    }

    EXPECT_GT (moved, 0);
}

// Roles are tried in the order clap, snare, percA, and exactly one hit in the second half of the
// run receives a ratchet. A role is passed over when it is inactive, excluded, silent in that half
// or already ratcheted there. Without hits there is no throw and no report line.
TEST (RhythmGrammarPhraseEdits, OneEchoThrowLandsLateOnAHitWithoutARatchet)
{
    struct Case { const char* setup; const char* role; };

    for (const auto& c : { Case { "clap late", "clap" },
                           Case { "clap early", "snare" },
                           Case { "clap inactive", "snare" },
                           Case { "snare ratcheted", "percA" },
                           Case { "none", "" } })
    {
        for (std::uint64_t seed = 1; seed <= 6; ++seed)
        {
            SCOPED_TRACE (juce::String (c.setup) + " seed " + juce::String (seed));
            EditRun e (4, seed);
            e.run->throws = true;
            const juce::String setup (c.setup);

            if (setup != "none")
            {
                for (int bar = 0; bar < 4; ++bar)
                    e.setHitsInBar ("clap", bar, { 4, 12 });

                for (int bar = 0; bar < 4; ++bar)
                    e.setHitsInBar ("snare", bar, { 4, 12 });

                e.setHits ("percA", { 2, 14 });
            }

            // Index 32 is the middle of the 64 steps. The clap keeps its early hits, which do not
            // qualify, so the snare takes over.
            if (setup == "clap early")
                for (int p = 32; p < 64; ++p)
                    e.run.track ("clap").hit[(size_t) p] = false;

            if (setup == "clap inactive")
                e.run.track ("clap").active = false;

            if (setup == "snare ratcheted")
            {
                e.run.track ("clap").excluded = true;

                for (int p = 32; p < 64; ++p)
                    e.run.track ("snare").ratchet[(size_t) p] = true;
            }

            const auto before = e.run.tracks;

            e.apply();

            juce::StringArray lines;

            for (size_t t = 0; t < before.size(); ++t)
            {
                for (int p = 0; p < 64; ++p)
                {
                    const auto i = (size_t) p;

                    if (e.run.tracks[t].ratchet[i] == before[t].ratchet[i])
                        continue;

                    EXPECT_EQ (before[t].name, juce::String (c.role));
                    EXPECT_GE (p, 32);
                    EXPECT_TRUE (before[t].hit[i]);
                    // The report counts from 1 over the whole run, so index 36 reads as step 37.
                    lines.add ("echo throw: the " + before[t].name + " repeats on step " + juce::String (p + 1));
                }
            }

            EXPECT_EQ (lines.size(), juce::String (c.role).isEmpty() ? 0 : 1);
            EXPECT_EQ (e.run.report.draws, lines);
        }
    }
}

// Every role has hits in all eight bars, so each edit would find material if it ran without its
// flag.
TEST (RhythmGrammarPhraseEdits, NothingChangesWithEveryFlagOffAndNoContours)
{
    EditRun e (8, 3);

    for (const auto* name : editRoles)
        e.setHits (name, { 0, 3, 4, 8, 11, 12 });

    const auto before = e.run.tracks;

    e.apply();

    EXPECT_TRUE (e.run.report.draws.isEmpty());

    for (size_t t = 0; t < before.size(); ++t)
        for (int bar = 0; bar < 8; ++bar)
            EXPECT_TRUE (sameBar (before[t], e.run.tracks[t], bar)) << before[t].name << " bar " << bar;
}

// The order shows in the numbers: the hat goes from 100 to 50 and then to 75, while the loud rule
// first would cap it at 127 and leave 64. The soft rule covers four hat hits and two of percA,
// hence 6.
TEST (RhythmGrammarPhraseEdits, ContoursRunFirstAndInTheirOrder)
{
    EditRun e (2, 2);
    e.run->micro = true;
    e.run->contourRules.push_back ({ "soft", parseValid (R"({"contour": [0.5], "roles": ["percA", "hat"]})") });
    e.run->contourRules.push_back ({ "loud", parseValid (R"({"contour": [1.5], "role": "hat"})") });
    e.setHits ("hat", { 0, 8 }, 100);
    e.setHits ("percA", { 0 }, 100);

    e.apply();

    ASSERT_GE (e.run.report.draws.size(), 2);
    EXPECT_EQ (e.run.report.draws[0], "soft: velocity contoured on 6 hits");
    EXPECT_EQ (e.run.report.draws[1], "loud: velocity contoured on 4 hits");
    EXPECT_EQ (e.run.track ("hat").velocity[8], 75);
    EXPECT_EQ (e.run.track ("percA").velocity[0], 50);

    // The ghosts come after the contours: none of them is halved.
    int ghosts = 0;

    // Only odd steps can hold ghosts. Halving one would leave 14 at most, so a velocity of 18 or
    // more shows that it was placed after the contours.
    for (int p = 1; p < 32; p += 2)
    {
        if (e.run.track ("percA").hit[(size_t) p])
        {
            ++ghosts;
            EXPECT_GE (e.run.track ("percA").velocity[(size_t) p], 18);
        }
    }

    EXPECT_GT (ghosts, 0) << "the run placed ghosts to look at";
}
