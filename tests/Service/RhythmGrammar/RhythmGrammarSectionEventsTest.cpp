/*
 * Runs applySectionEvents, dropRoleBars and halveHitsPerBar on short grooves and checks the hits
 * that remain and the report lines. An EventRun is built from a rules object, gets its hits, and
 * then receives a state whose events list names the rules to draw. Choices and positions come from
 * seededUnitNoise, so the tests either recompute the draw or pick run lengths that leave one
 * possible outcome. Report lines are compared as exact text, so their wording and order are part
 * of what is fixed here.
 */
#include "Utility/SeededUnitNoise.h"
#include "Support/RhythmBarsRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace Service::RhythmGrammar;
    using selkor::test::parseValid;
    using selkor::test::RhythmBarsRun;
    using Steps = std::vector<int>;

    /** Roles kick, snare, hat, openHat, perc and shaker; the rules are the given ones. */
    juce::String eventStyle (const juce::String& rules)
    {
        // The style has no entry or form: the state goes straight to applySectionEvents, so no
        // section is chosen and no intensity ramp runs before the events.
        return R"({"roles": {"kick": {"instrument": ["BD"]}, "snare": {"instrument": ["SD"]}, "hat": {"instrument": ["CH"]},
                             "openHat": {"instrument": ["OH"]}, "perc": {"instrument": ["CB"]}, "shaker": {"instrument": ["SH"]}},
                   "rules": )" + rules + "}";
    }

    struct EventRun : RhythmBarsRun
    {
        EventRun (const juce::String& rules, int bars, std::uint64_t seed = 1)
            : RhythmBarsRun (eventStyle (rules), bars, seed)
        {
        }

        // The entry bars map a role name to the bar, counted from 0, where that role comes in.
        // Re-entry events read it, and it stays empty where no role enters late.
        void apply (const char* state, const std::map<juce::String, int>& entryBars = {})
        {
            applySectionEvents (*run, parseValid (state), shape, entryBars);
        }
    };

    const char* const stateWithEv = R"({"events": ["ev"]})";

    juce::String eventRule (const juce::String& options, const juce::String& extra = {})
    {
        // The extra text is pasted right after the options object, so it must begin with a comma.
        return R"({"ev": {"kind": "choice", "options": )" + options + extra + "}}";
    }
}

TEST (RhythmGrammarSectionEvents, WeightlessOptionsPickNothing)
{
    // Zero, negative, text and array weights all count as nothing, and so does an empty options
    // object. With no weight left, the rule is passed over without a report line or a skipped
    // entry.
    for (const auto* options : { R"({"blackout": 0, "thinned": 0})", R"({})", R"({"thinned": "x", "blackout": [1]})",
                                 R"({"thinned": -3})" })
    {
        SCOPED_TRACE (options);

        for (std::uint64_t seed = 1; seed <= 10; ++seed)
        {
            EventRun e (eventRule (options), 4, seed);
            e.setBarHits ("kick", { 0, 4, 8, 12 });
            e.apply (stateWithEv);

            EXPECT_TRUE (e.run.report.draws.isEmpty());
            EXPECT_TRUE (e.run.report.skipped.isEmpty());
            EXPECT_EQ (e.hitsInBar ("kick", 1), (Steps { 0, 4, 8, 12 }));
        }
    }
}

TEST (RhythmGrammarSectionEvents, IndependentOptionsAreDrawnOnTheirOwn)
{
    struct Case { const char* scope; double chance; };

    // With scope "track" the weight 1 becomes a chance of 1 / 16 = 0.0625. With "section" or a
    // number as scope it stays 1, so the option is picked for every seed.
    for (const auto& c : { Case { R"("track")", 0.0625 }, Case { R"("section")", 1.0 }, Case { "3", 1.0 } })
    {
        SCOPED_TRACE (c.scope);
        auto picked = 0;

        for (std::uint64_t seed = 1; seed <= 200; ++seed)
        {
            EventRun e (eventRule (R"({"ignored": 0, "thinned": 1})", juce::String (R"(, "mode": "independent", "scope": )") + c.scope), 2, seed);
            e.apply (stateWithEv);

            // The third argument is the option's position counted from 1. "thinned" is second, so
            // it is 2: the zero-weight option before it still takes up a number.
            const auto expected = selkor::seededUnitNoise (seed, 4100, 2, 0) < c.chance;
            EXPECT_EQ (e.run.report.draws, expected ? juce::StringArray ({ "ev: thinned (kick halved)" }) : juce::StringArray()) << seed;
            picked += expected ? 1 : 0;
        }

        if (c.chance < 1.0)
        {
            // Out of 200 seeds about 200 / 16 = 12.5 picks are expected. The wide bounds only rule
            // out a chance that is stuck at nothing or far too high.
            EXPECT_TRUE (picked > 0 && picked < 40) << picked;
        }
    }
}

TEST (RhythmGrammarSectionEvents, OneOptionIsPickedByWeight)
{
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        // The weights add up to 1 + 0 + 3 = 4, so a draw up to 0.25 picks "thinned" and the rest
        // goes to "a". A weight may be a plain number or sit under "w".
        EventRun e (eventRule (R"({"thinned": 1, "zero": 0, "a": {"w": 3}})"), 2, seed);
        e.apply (stateWithEv);

        const auto u = selkor::seededUnitNoise (seed, 4100, 0, 0);
        EXPECT_EQ (e.run.report.draws, u * 4 <= 1 ? juce::StringArray ({ "ev: thinned (kick halved)" }) : juce::StringArray()) << seed;
        // An option that is picked but isn't a known event is listed as skipped, under its rule
        // and option name. The pick is spent; no other option is drawn in its place.
        EXPECT_EQ (e.run.report.skipped, u * 4 <= 1 ? juce::StringArray() : juce::StringArray ({ "ev.a (not a rhythm event)" })) << seed;
    }
}

namespace
{
    // The role is the one that should fall silent, and the line is the whole report expected for
    // it.
    struct DropCase { const char* option; int bars; const char* role; juce::String line; };

    void checkDrop (const DropCase& c)
    {
        SCOPED_TRACE (c.option);
        EventRun e (eventRule (juce::String ("{") + c.option + "}"), c.bars, 3);
        e.setBarHits ("kick", { 0, 8 });
        e.setBarHits ("snare", { 4, 12 });
        e.apply (stateWithEv);

        EXPECT_EQ (e.run.report.draws, juce::StringArray ({ c.line }));
        // The first bar keeps its two hits, since a drop starts at the second bar or later.
        EXPECT_EQ (e.hitsInBar (c.role, 0).size(), 2u);

        for (int b = 1; b < c.bars; ++b)
            EXPECT_TRUE (e.hitsInBar (c.role, b).empty()) << b;
    }
}

TEST (RhythmGrammarSectionEvents, DropsSilenceARoleAfterTheFirstBar)
{
    // A value that names a role turns even "blackout" into a drop of that role alone; without one
    // these drops take the kick. A length of 9 in a run of 4 bars is cut to the 3 bars after the
    // first.
    for (const auto& c : { DropCase { R"("stabDrop": 1)", 2, "kick", "ev stabDrop: kick out bar 2 x1" },
                           DropCase { R"("blackout": {"value": {"role": "snare", "bars": [1, 1]}})", 2, "snare", "ev blackout: snare out bar 2 x1" },
                           DropCase { R"("kickDrop": {"value": {"reentry": {"oneSixteenthEarly": 1}}})", 2, "kick",
                                  "ev kickDrop: kick out bar 2 x1, back a sixteenth early" },
                           DropCase { R"("kickDrop": {"value": {"bars": [9, 9]}})", 4, "kick", "ev kickDrop: kick out bar 2 x3" } })
        checkDrop (c);
}

TEST (RhythmGrammarSectionEventsRobustness, HugeDropLengthsAreHeldToTheRun)
{
    // The range ends 1e300 and -1e300 fit no int, so the length must be clamped as a double before
    // it is converted. Two bars leave room for a drop of exactly one.
    for (const auto& c : { DropCase { R"("any": {"value": {"role": "snare", "bars": [1e300, -1e300]}})", 2, "snare", "ev any: snare out bar 2 x1" } })
        checkDrop (c);
}

TEST (RhythmGrammarSectionEvents, ADropThatCannotActSaysWhy)
{
    struct Case { const char* options; int bars; bool kickPlays; juce::String line; };

    // A drop that can't act still writes a line with the reason and leaves the hits alone. A role
    // without hits here isn't active and is reported as having no lane, the same as a role name
    // that doesn't exist.
    for (const auto& c : { Case { R"({"kickDrop": 1})", 3, false, "ev kickDrop: no kick lane in this sequencer" },
                           Case { R"({"stabDrop": {"value": {"role": "ghost"}}})", 3, true, "ev stabDrop: no ghost lane in this sequencer" },
                           Case { R"({"kickDrop": 1})", 1, true, "ev kickDrop: needs two bars or more" } })
    {
        SCOPED_TRACE (c.options);
        EventRun e (eventRule (c.options), c.bars);

        if (c.kickPlays)
            e.setBarHits ("kick", { 0 });

        e.apply (stateWithEv);

        EXPECT_EQ (e.run.report.draws, juce::StringArray ({ c.line }));

        for (int b = 0; b < c.bars; ++b)
            EXPECT_EQ (e.hitsInBar ("kick", b), c.kickPlays ? Steps { 0 } : Steps {});
    }
}

TEST (RhythmGrammarSectionEvents, AnEarlyReentryMovesTheFirstHitAfterTheGap)
{
    // Hits are those of every bar before the event. The gap bar is the silenced one, and the next
    // bar is where the role returns.
    struct Case { Steps hits; Steps gapBar; Steps nextBar; };

    // A seed whose drop starts at bar 2 (counted from 1), so that bar 3 re-enters.
    std::uint64_t seed = 1;

    // Three bars leave two possible starts for a one-bar drop. A draw below 0.5 takes the earlier
    // one, which leaves a bar after the gap to re-enter in; the later start would silence the last
    // bar and show no re-entry.
    while (selkor::seededUnitNoise (seed, 4201, 2, 0) >= 0.5)
        ++seed;

    // A first hit on step 0 moves across the bar line, from index 32 to 31, and so shows up as
    // step 15 of the silent bar. A first hit on step 2 only moves to 1 within its own bar. The
    // clearing must come before the move, or the moved hit would be wiped.
    for (const auto& c : { Case { { 0, 8 }, { 15 }, { 8 } }, Case { { 2, 8 }, {}, { 1, 8 } } })
    {
        EventRun e (eventRule (R"({"kickDrop": {"value": {"bars": [1, 1], "reentry": {"oneSixteenthEarly": 1}}}})"), 3, seed);

        for (const auto step : c.hits)
            e.run.setHits ("kick", { step }, 90);

        // Hits were set in the first bar only, so they are copied into the other bars before the
        // event runs.
        copyFirstBar (e.run.tracks, e.shape);
        e.apply (stateWithEv);

        EXPECT_EQ (e.run.report.draws, juce::StringArray ({ "ev kickDrop: kick out bar 2 x1, back a sixteenth early" }));
        EXPECT_EQ (e.hitsInBar ("kick", 0), c.hits);
        EXPECT_EQ (e.hitsInBar ("kick", 1), c.gapBar);
        EXPECT_EQ (e.hitsInBar ("kick", 2), c.nextBar);
        // In the second case this is index 33, where the moved hit landed, so it shows that the
        // velocity travels with the hit.
        EXPECT_EQ (e.run.track ("kick").velocity[(size_t) (32 + c.nextBar.front())], 90);
    }
}

namespace
{
    // First and count are passed on as they are, even when out of range. Silent lists the bars
    // that should really end up empty, counted from 0.
    struct DropRoleBarsCase { int first, count; bool early; Steps silent; juce::String line; };

    void checkDropRoleBars (const DropRoleBarsCase& c)
    {
        SCOPED_TRACE (c.line);
        EventRun e (eventRule ("{}"), 4);
        e.setBarHits ("kick", { 4 });
        // Index 20 is step 4 of the second bar, the hit that most cases remove.
        e.run.track ("kick").ratchet[20] = true;
        e.run.track ("kick").fillMark[20] = 1;

        // The helper is called directly, so the first bar and the length are fixed by the case and
        // not drawn.
        dropRoleBars (*e.run, e.run.track ("kick"), c.first, c.count, e.shape, c.early, "x");

        EXPECT_EQ (e.run.report.draws, juce::StringArray ({ c.line }));

        for (int b = 0; b < 4; ++b)
        {
            const auto silent = std::find (c.silent.begin(), c.silent.end(), b) != c.silent.end();
            // Only the bar right after the gap re-enters early, moving its hit from step 4 to 3.
            // With no silent bar there is no gap, and nothing moves.
            const auto early = c.early && ! c.silent.empty() && b == c.silent.back() + 1;
            EXPECT_EQ (e.hitsInBar ("kick", b), silent ? Steps {} : Steps { early ? 3 : 4 }) << b;
        }

        // The fill mark goes exactly when the second bar lies inside the silent range, while the
        // velocity stays at 100 in either case.
        EXPECT_EQ (e.run.track ("kick").fillMark[20] == 0, c.silent.size() > 0 && c.silent.front() <= 1 && c.silent.back() >= 1);
        EXPECT_EQ (e.run.track ("kick").velocity[20], 100);
    }
}

TEST (RhythmGrammarSectionEvents, DropRoleBarsStaysInsideTheRun)
{
    // Starting at the third bar of four, a count of 5 is cut to the 2 bars that are left.
    for (const auto& c : { DropRoleBarsCase { 1, 1, true, { 1 }, "x: kick out bar 2 x1, back a sixteenth early" },
                           DropRoleBarsCase { 2, 5, false, { 2, 3 }, "x: kick out bar 3 x2" } })
        checkDropRoleBars (c);
}

TEST (RhythmGrammarSectionEventsRobustness, BarsOutsideTheRunAreHeldToIt)
{
    // Adding 1 to 2147483647 overflows an int, so the count must be limited without forming that
    // sum. A start of 9 is held to 4, just past the end, which gives "bar 5 x0" and no moved hit.
    // A start of -5 is held to 0 and the count stays 1.
    for (const auto& c : { DropRoleBarsCase { 1, 2147483647, false, { 1, 2, 3 }, "x: kick out bar 2 x3" },
                           DropRoleBarsCase { 9, 1, true, {}, "x: kick out bar 5 x0, back a sixteenth early" },
                           DropRoleBarsCase { -5, 1, false, { 0 }, "x: kick out bar 1 x1" } })
        checkDropRoleBars (c);
}

namespace
{
    // The silent bars are those where the kick should have no hits; an empty list means that the
    // blackout didn't happen.
    struct BlackoutCase { int bars; const char* value; juce::String line; std::vector<int> silent; };

    void checkBlackout (const BlackoutCase& c)
    {
        SCOPED_TRACE (c.line);
        EventRun e (eventRule (juce::String (R"({"blackout": )") + c.value + "}"), c.bars, 2);
        e.setBarHits ("kick", { 0, 8 });
        e.setBarHits ("hat", { 2 });
        // A blackout silences skeleton roles too, while an excluded role keeps its hits. The hat,
        // checked in every bar, is the control for that.
        e.run.track ("kick").skeleton = true;
        e.run.track ("hat").excluded = true;

        e.apply (stateWithEv);

        EXPECT_EQ (e.run.report.draws, juce::StringArray ({ c.line }));

        for (int b = 0; b < c.bars; ++b)
        {
            const auto silent = std::find (c.silent.begin(), c.silent.end(), b) != c.silent.end();
            EXPECT_EQ (e.hitsInBar ("kick", b), silent ? Steps {} : (Steps { 0, 8 })) << b;
            EXPECT_EQ (e.hitsInBar ("hat", b), (Steps { 2 })) << b;
        }
    }
}

TEST (RhythmGrammarSectionEvents, BlackoutsKeepTheFirstAndLastBars)
{
    // The first and last bars must remain, so the longest blackout is the bar count less 2. In 3
    // bars only the middle one can go; in 6 bars a length of 4 fills all the room, which leaves
    // bar 2 as the one possible start.
    for (const auto& c : { BlackoutCase { 3, "1", "ev: blackout bar 2 x1", { 1 } },
                           BlackoutCase { 2, "1", "ev: a blackout needs three bars or more", {} },
                           BlackoutCase { 6, R"({"value": {"bars": [4, 4]}})", "ev: blackout bar 2 x4", { 1, 2, 3, 4 } } })
        checkBlackout (c);
}

TEST (RhythmGrammarSectionEventsRobustness, HugeBlackoutLengthsAreHeldToTheRun)
{
    // A length of 1e300 must end up at 6 - 2 = 4 bars, the same result as asking for 4.
    for (const auto& c : { BlackoutCase { 6, R"({"value": {"bars": [1e300, 1e300]}})", "ev: blackout bar 2 x4", { 1, 2, 3, 4 } } })
        checkBlackout (c);
}

TEST (RhythmGrammarSectionEvents, ThinningHalvesTheKick)
{
    // The report line appears with or without a kick in the groove, and other roles are left alone
    // even when they have the same pattern.
    for (const auto withKick : { true, false })
    {
        SCOPED_TRACE (withKick);
        EventRun e (eventRule (R"({"thinned": 1})"), 2);
        e.setBarHits ("snare", { 0, 4, 8, 12 });

        if (withKick)
            e.setBarHits ("kick", { 0, 4, 8, 12 });

        e.apply (stateWithEv);

        EXPECT_EQ (e.run.report.draws, juce::StringArray ({ "ev: thinned (kick halved)" }));
        EXPECT_EQ (e.hitsInBar ("kick", 1), withKick ? (Steps { 0, 8 }) : Steps {});
        EXPECT_EQ (e.hitsInBar ("snare", 1), (Steps { 0, 4, 8, 12 }));
    }
}

TEST (RhythmGrammarSectionEvents, HalvingCountsTheHitsOfEachBar)
{
    struct Case { Steps hits; Steps kept; };

    // The count starts again in each bar, keeping the first hit, dropping the second and so on.
    // With hits on 15, 16 and 17, step 15 is first in its bar and 16 first in the next, so only 17
    // goes. A count running on across the bar line would drop 16 instead.
    for (const auto& c : { Case { { 0, 4, 8, 12, 16, 20, 24, 28 }, { 0, 8, 16, 24 } },
                           Case { { 0, 4, 8, 12, 16 }, { 0, 8, 16 } },
                           Case { { 15, 16, 17 }, { 15, 16 } },
                           Case { {}, {} } })
    {
        RoleTrack track;

        for (const auto step : c.hits)
        {
            track.hit[(size_t) step] = true;
            track.accent[(size_t) step] = true;
        }

        // The shape is two bars of 16 steps, 32 in all, while the track arrays are longer.
        halveHitsPerBar (track, { 16, 2, 32 });

        Steps kept;

        for (int i = 0; i < 128; ++i)
        {
            if (track.hit[(size_t) i])
                kept.push_back (i);

            // A removed hit must lose its accent as well, so that no accent is left on an empty
            // step.
            EXPECT_EQ (track.accent[(size_t) i], track.hit[(size_t) i]) << i;
        }

        EXPECT_EQ (kept, c.kept);
    }
}

TEST (RhythmGrammarSectionEvents, PercussionDensityAddsOffbeatsToOtherRoles)
{
    for (std::uint64_t seed = 1; seed <= 10; ++seed)
    {
        EventRun e (eventRule (R"({"percussionDensity": 1})"), 4, seed);
        e.setBarHits ("kick", { 0 });
        e.setBarHits ("hat", { 0 });
        e.setBarHits ("openHat", { 0 });
        e.setBarHits ("snare", { 0 }, 20);
        e.setBarHits ("perc", { 0 }, 120);
        e.setBarHits ("shaker", { 0 });
        // The kick is ruled out as a skeleton role and the shaker by its cycle of 5, which doesn't
        // line up with the 16-step bar. The hat and the open hat get no additions either, so snare
        // and perc are what remains.
        e.run.track ("kick").skeleton = true;
        e.run.track ("shaker").cycle = 5;

        e.apply (stateWithEv);

        auto added = 0;

        for (const auto* name : { "snare", "perc" })
        {
            for (int b = 0; b < 4; ++b)
            {
                Steps expected { 0 };

                // Only odd steps are tried, each with a chance of 0.35, and a bar stops after two
                // additions. The draw doesn't include the track, so snare and perc gain the same
                // steps.
                for (int t = 1; t < 16 && expected.size() < 3; t += 2)
                    if (selkor::seededUnitNoise (seed, 4201, b * 16 + t, 0) < 0.35)
                        expected.push_back (t);

                added += (int) expected.size() - 1;
                EXPECT_EQ (e.hitsInBar (name, b), expected) << name << " " << b;

                for (size_t k = 1; k < expected.size(); ++k)
                {
                    const auto step = (size_t) (b * 16 + expected[k]);
                    // The new velocity comes from the step just before, with a floor of 40, times
                    // 0.7. On step 1 perc gives 120 * 0.7 = 84, while the snare's 20 is raised to
                    // 40 and gives 28. Later odd steps follow an empty one and also give 28.
                    const auto before = expected[k] == 1 ? (std::string (name) == "perc" ? 120 : 20) : 0;
                    EXPECT_EQ (e.run.track (name).velocity[step], (int) std::lround (std::max (before, 40) * 0.7)) << name;
                }
            }
        }

        for (const auto* name : { "kick", "hat", "openHat", "shaker" })
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ (e.hitsInBar (name, b), (Steps { 0 })) << name;

        // When no draw succeeds, the event was picked but changed nothing, and it writes no line.
        EXPECT_EQ (e.run.report.draws, added > 0 ? juce::StringArray ({ "ev: percussion density +" + juce::String (added) }) : juce::StringArray());
    }
}

TEST (RhythmGrammarSectionEvents, StrippingReentriesAndThePulledKick)
{
    {
        EventRun e (eventRule (R"({"stripped": 1})"), 2, 6);
        e.setBarHits ("kick", { 0 });
        e.setBarHits ("snare", { 4 });
        e.setBarHits ("hat", { 2 });
        e.run.track ("kick").skeleton = true;
        e.apply (stateWithEv);

        // Two roles can be kept besides the skeleton kick, so the draw times 2, cut to a whole
        // number, picks 0 for the snare or 1 for the hat. The kick stays in any case.
        const auto keep = (int) std::trunc (selkor::seededUnitNoise (6, 4201, 1, 0) * 2);
        const juce::String kept = keep == 0 ? "snare" : "hat";
        EXPECT_EQ (e.run.report.draws, juce::StringArray ({ "ev: stripped to " + kept }));
        EXPECT_TRUE (e.run.track ("kick").active);
        EXPECT_TRUE (e.run.track (kept).active);
        EXPECT_FALSE (e.run.track (kept == "hat" ? "snare" : "hat").active);
    }
    {
        // With the snare as the only playing role there is nothing to strip, so it stays active
        // and no line is written.
        EventRun e (eventRule (R"({"stripped": 1})"), 2);
        e.setBarHits ("snare", { 4 });
        e.apply (stateWithEv);
        EXPECT_TRUE (e.run.report.draws.isEmpty());
        EXPECT_TRUE (e.run.track ("snare").active);
    }
    {
        EventRun e (eventRule (R"({"oneSixteenthEarly": 1})"), 4);
        e.setBarHits ("kick", { 0, 8 });
        e.setBarHits ("snare", { 4 });
        // The hat's bar 3 starts on a hit right after one: it cannot come early.
        e.setBarHits ("hat", { 0, 15 });
        // Perc has no hits to move and openHat's bar 99 lies beyond the run. Together with the
        // blocked hat, that leaves two moves out of five entries.
        e.apply (stateWithEv, { { "kick", 2 }, { "snare", 1 }, { "hat", 2 }, { "perc", 1 }, { "openHat", 99 } });

        EXPECT_EQ (e.run.report.draws, juce::StringArray ({ "ev: 2 re-entries a sixteenth early" }));
        // The kick's hit moves from index 32 to 31, joining the hits already in the bar before.
        // This event only moves hits; it doesn't clear the bars ahead of an entry.
        EXPECT_EQ (e.hitsInBar ("kick", 1), (Steps { 0, 8, 15 }));
        EXPECT_EQ (e.hitsInBar ("kick", 2), (Steps { 8 }));
        EXPECT_EQ (e.hitsInBar ("snare", 1), (Steps { 3 }));
        EXPECT_EQ (e.hitsInBar ("hat", 1), (Steps { 0, 15 }));
        EXPECT_EQ (e.hitsInBar ("hat", 2), (Steps { 0, 15 }));
    }
    for (const auto withKick : { true, false })
    {
        EventRun e (eventRule (R"({"oneMidTrackPhrasePullsTheKick": 1})"), 2);

        if (withKick)
            e.setBarHits ("kick", { 0 });

        e.apply (stateWithEv);
        EXPECT_EQ (e.run.report.draws, withKick ? juce::StringArray ({ "ev: this phrase pulls the kick" }) : juce::StringArray());
        // The kick ends up inactive either way, but the line is written only if there was a kick
        // to pull.
        EXPECT_FALSE (e.run.track ("kick").active);
    }
}

TEST (RhythmGrammarSectionEvents, RulesAndNamesThatAreNoEventsAreNotCarried)
{
    struct Case { const char* rules; const char* state; juce::StringArray skipped; };

    // A rule counts as an event only if its kind is "choice" and it has options; otherwise it is
    // skipped with its kind, if any, in the text. Repeated names and repeated unknown options are
    // listed once. An events value that isn't an array, or is absent, draws nothing and reports
    // nothing.
    for (const auto& c : { Case { R"({"ev": {"kind": "form", "options": {"a": 1}}})", stateWithEv, { "ev (form event)" } },
                           Case { R"({"ev": {"kind": "choice"}})", stateWithEv, { "ev (choice event)" } },
                           Case { R"({"ev": {"options": {"a": 1}}})", stateWithEv, { "ev (event)" } },
                           Case { R"({})", R"({"events": ["ev", "ev", "other"]})", { "ev (event)", "other (event)" } },
                           Case { R"({"ev": {"kind": "choice", "options": {"wobble": 1}}})", R"({"events": ["ev", "ev"]})",
                                  { "ev.wobble (not a rhythm event)" } },
                           Case { R"({"ev": {"kind": "choice", "options": {"a": 1}}})", R"({"events": "ev"})", {} },
                           Case { R"({"ev": {"kind": "choice", "options": {"a": 1}}})", R"({})", {} } })
    {
        SCOPED_TRACE (c.rules);
        EventRun e (c.rules, 2);
        e.apply (c.state);

        EXPECT_EQ (e.run.report.skipped, c.skipped);
        EXPECT_TRUE (e.run.report.draws.isEmpty());
    }
}

TEST (RhythmGrammarSectionEvents, SkippedEntriesStillCountForTheSalts)
{
    // The second entry is drawn with e = 1 whether or not the first one is a rule.
    for (std::uint64_t seed = 1; seed <= 30; ++seed)
    {
        EventRun e (R"({"ev": {"kind": "choice", "mode": "independent", "scope": "track", "options": {"thinned": 1}}})", 2, seed);
        // The missing rule holds place 0 in the list, so "ev" draws with salt 4100 + 1. If skipped
        // entries weren't counted, adding or removing a rule would shift the draws of those after
        // it.
        e.apply (R"({"events": ["missing", "ev"]})");

        const auto expected = selkor::seededUnitNoise (seed, 4101, 1, 0) < 0.0625;
        EXPECT_EQ (e.run.report.draws.contains ("ev: thinned (kick halved)"), expected) << seed;
    }
}

TEST (RhythmGrammarSectionEvents, TheSameInputsGiveTheSameLines)
{
    // Three independent options can fire together in one run, so the comparison also covers the
    // order in which they act on the tracks and write their lines.
    const auto rules = R"({"ev": {"kind": "choice", "mode": "independent", "options": {"kickDrop": 0.5, "blackout": 0.5, "percussionDensity": 0.5}}})";

    for (std::uint64_t seed = 1; seed <= 10; ++seed)
    {
        juce::StringArray lines[2];
        std::vector<RoleTrack> tracks[2];

        for (int pass = 0; pass < 2; ++pass)
        {
            // Each pass builds a fresh run, because events change the tracks in place and a second
            // apply on the same run would start from altered hits.
            EventRun e (rules, 4, seed);
            e.setBarHits ("kick", { 0, 8 });
            e.setBarHits ("perc", { 0, 6 });
            e.apply (stateWithEv);
            lines[pass] = e.run.report.draws;
            tracks[pass] = e.run.tracks;
        }

        EXPECT_EQ (lines[0], lines[1]);

        for (size_t t = 0; t < tracks[0].size(); ++t)
            EXPECT_EQ (tracks[0][t].hit, tracks[1][t].hit);
    }
}
