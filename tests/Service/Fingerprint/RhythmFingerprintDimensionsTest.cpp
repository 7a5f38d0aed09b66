/*
 * Checks how a rhythm fingerprint is reduced to scaled dimension values, one row per role and a
 * one-line summary. The fingerprints are built by hand: role and onBeats fill the per-step rates,
 * fingerprintOf wraps the roles, and value measures the whole fingerprint and picks one dimension.
 * No grammar runs here, so the expected numbers follow from the rates, swing and timing written in
 * the tests. A role's presence decides whether it takes part, and a step's hit rate decides
 * whether that step counts.
 */
#include "Service/Fingerprint/RhythmFingerprintDimensions.h"

#include <gtest/gtest.h>

namespace
{
    using Service::RhythmFingerprint;

    /** A role of n steps playing every trial, with the given hit rates on the listed steps. */
    RhythmFingerprint::Role role (int n, std::initializer_list<std::pair<int, float>> rates, int swing = 50,
                                  bool skeleton = false, const char* group = "")
    {
        RhythmFingerprint::Role r;
        r.name = "r";
        r.presence = 1.0f;
        r.swing = swing;
        r.skeleton = skeleton;
        r.timingGroup = group;
        // The four per-step vectors share the length n, which must match the steps given to
        // fingerprintOf. Listed steps have to lie below n because they are written unchecked.
        r.hitRate.assign ((size_t) n, 0.0f);
        r.accentRate.assign ((size_t) n, 0.0f);
        r.ratchetRate.assign ((size_t) n, 0.0f);
        r.velocity.assign ((size_t) n, 100.0f);

        for (auto [step, rate] : rates)
            r.hitRate[(size_t) step] = rate;

        return r;
    }

    RhythmFingerprint fingerprintOf (int n, std::vector<RhythmFingerprint::Role> roles)
    {
        RhythmFingerprint f;
        f.steps = n;
        f.seeds = 64;
        f.roles = std::move (roles);
        return f;
    }

    float value (const RhythmFingerprint& f, Service::RhythmFingerprintDimension d)
    {
        return Service::measureRhythmFingerprint (f).values[(size_t) d];
    }

    // Returns a list of one role, so callers that mix it with others take element 0.
    std::vector<RhythmFingerprint::Role> onBeats (int n, std::initializer_list<int> steps, bool skeleton, const char* group = "")
    {
        auto r = role (n, {}, 50, skeleton, group);

        for (auto s : steps)
            r.hitRate[(size_t) s] = 1.0f;

        return { r };
    }
}

TEST (RhythmFingerprintDimensions, SwingDepthNeedsTwoActiveRoles)
{
    struct Case { std::vector<int> swings; float depth; };

    // The depth is the widest gap between swings divided by 10 and capped at 1: 58 - 50 gives 0.8,
    // and 66 - 50 would give 1.6. The order does not matter, as 58, 50, 54 shows, and a lone role
    // has nothing to differ from.
    for (const auto& c : { Case { { 50, 58 }, 0.8f }, Case { { 50, 66 }, 1.0f }, Case { { 70 }, 0.0f },
                           Case { { 58, 50, 54 }, 0.8f } })
    {
        std::vector<RhythmFingerprint::Role> roles;

        for (auto swing : c.swings)
            roles.push_back (role (16, { { 0, 1.0f } }, swing));

        EXPECT_NEAR (value (fingerprintOf (16, roles), Service::rhythmDimensionSwingDepth), c.depth, 1e-6) << c.swings.size();
    }

    // An inactive role's swing does not count.
    auto quiet = role (16, { { 0, 1.0f } }, 75);
    // A presence of 0.02 is below what counts as active. Were the role counted, 75 against 50
    // would give the full depth of 1.
    quiet.presence = 0.02f;
    EXPECT_FLOAT_EQ (value (fingerprintOf (16, { role (16, { { 0, 1.0f } }, 50), quiet }), Service::rhythmDimensionSwingDepth), 0.0f);
}

TEST (RhythmFingerprintDimensions, TempoMapsAroundOneHundredTwenty)
{
    struct Case { double tempo; float value; };

    // The value is (tempo - 120) / 30, held between -1 and 1: 135 gives 0.5, while 60 would be -2
    // and becomes -1. A tempo of zero or less counts as unknown and gives the neutral 0, not -1.
    for (auto c : { Case { 120, 0.0f }, Case { 150, 1.0f }, Case { 60, -1.0f }, Case { 0, 0.0f }, Case { 135, 0.5f },
                    Case { 240, 1.0f }, Case { -30, 0.0f } })
    {
        auto f = fingerprintOf (16, { role (16, { { 0, 1.0f } }) });
        f.tempo = c.tempo;
        EXPECT_NEAR (value (f, Service::rhythmDimensionTempo), c.value, 1e-6) << c.tempo;
    }
}

TEST (RhythmFingerprintDimensions, InterlockMeasuresHowOtherRolesSitAgainstTheSkeleton)
{
    const auto offbeats = [] (int n, const char* group)
    {
        auto r = role (n, {}, 50, false, group);

        for (int s = 2; s < n; s += 4)
            r.hitRate[(size_t) s] = 1.0f;

        return r;
    };

    struct Case { const char* name; RhythmFingerprint fingerprint; float interlock, spineShare; };

    // Interlock looks at how a role's hits spread over the four possible distances from the last
    // skeleton hit. An even spread puts 0.25 on each, which is subtracted, so a single fixed
    // distance gives 0.75 / 0.35, capped at 1, whichever distance it is. Spine share is the hit
    // weight of the skeleton roles over the total: four beats against eight hits give 4 / 12.
    const Case cases[] = {
        { "offbeats against a skeleton", fingerprintOf (16, { onBeats (16, { 0, 4, 8, 12 }, true)[0], offbeats (16, "") }), 1.0f, 0.5f },
        { "a skeleton timing group is measured too", fingerprintOf (16, { onBeats (16, { 0, 4, 8, 12 }, true)[0], offbeats (16, "skeleton") }), 1.0f, 1.0f },
        { "three steps late", fingerprintOf (16, { onBeats (16, { 0, 4, 8, 12 }, true)[0],
                                                   role (16, { { 3, 1.0f }, { 7, 1.0f }, { 11, 1.0f }, { 15, 1.0f } }) }), 1.0f, 0.5f },
        // Half on the beat, half between: a lock of 0.5 - 0.25, scaled by 1 / 0.35.
        { "half locked", fingerprintOf (16, { onBeats (16, { 0, 4, 8, 12 }, true)[0],
                                              role (16, { { 0, 1.0f }, { 2, 1.0f }, { 4, 1.0f }, { 6, 1.0f }, { 8, 1.0f },
                                                          { 10, 1.0f }, { 12, 1.0f }, { 14, 1.0f } }) }), 0.25f / 0.35f, 1.0f / 3.0f },
        { "no skeleton-flagged role", fingerprintOf (16, { onBeats (16, { 0, 4, 8, 12 }, false, "skeleton")[0], offbeats (16, "") }), 0.0f, 0.5f },
        { "four steps", fingerprintOf (4, { onBeats (4, { 0, 2 }, true)[0], offbeats (4, "") }), 0.0f, 2.0f / 3.0f },
        { "an even spread locks to nothing", fingerprintOf (16, { onBeats (16, { 0, 4, 8, 12 }, true)[0],
                                                                  role (16, { { 0, 0.5f }, { 1, 0.5f }, { 2, 0.5f }, { 3, 0.5f }, { 4, 0.5f },
                                                                              { 5, 0.5f }, { 6, 0.5f }, { 7, 0.5f }, { 8, 0.5f },
                                                                              { 9, 0.5f }, { 10, 0.5f }, { 11, 0.5f }, { 12, 0.5f },
                                                                              { 13, 0.5f }, { 14, 0.5f }, { 15, 0.5f } }) }), 0.0f, 1.0f / 3.0f },
    };

    // The role with timing group skeleton but no flag still counts toward the spine share, yet it
    // gives no reference for interlock, so that case expects 0 and 0.5. Four steps are too few for
    // interlock, while the share is still 2 / 3.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (value (c.fingerprint, Service::rhythmDimensionInterlock), c.interlock, 1e-6);
        EXPECT_NEAR (value (c.fingerprint, Service::rhythmDimensionSpineShare), c.spineShare, 1e-4);
    }
}

TEST (RhythmFingerprintDimensions, LoudnessOfAStepWithoutVelocityIsOneHundred)
{
    // Loudnesses 100 and 40: a spread of 30 (one full unit); were the first read as 0 it would be 20.
    auto r = role (16, { { 0, 1.0f }, { 1, 1.0f } });
    r.velocity[0] = 0.0f;
    r.velocity[1] = 40.0f;
    EXPECT_NEAR (value (fingerprintOf (16, { r }), Service::rhythmDimensionVelocitySpread), 1.0f, 1e-5);

    // One counted step has no spread.
    EXPECT_FLOAT_EQ (value (fingerprintOf (16, { role (16, { { 0, 1.0f } }) }), Service::rhythmDimensionVelocitySpread), 0.0f);
}

TEST (RhythmFingerprintDimensions, RowsAndSumsOfOneFingerprint)
{
    // The 0.01 on step 8 is too rare to count, so this role's hit weight is 1.5 and not 1.51. The
    // tolerance of 1e-6 is tight enough to notice the difference.
    auto late = role (16, { { 0, 1.0f }, { 4, 0.5f }, { 8, 0.01f } }, 62);
    late.nudgeMs = 6.0;
    late.spreadMs = 4.0;
    late.microSpread = 3.0;
    auto faint = role (16, { { 3, 0.02f } }, 50);     // active, but no step counts
    auto absent = role (16, { { 5, 1.0f } });
    absent.presence = 0.0f;

    const auto f = fingerprintOf (16, { late, faint, absent });
    const auto d = Service::measureRhythmFingerprint (f);
    // The absent role keeps its row, with values at zero, so row indexes match role indexes.
    ASSERT_EQ (d.rows.size(), 3u);

    const auto& row = d.rows[0];
    EXPECT_NEAR (row.lean, 0.55f + 0.35f, 1e-6);      // a bar of swing late and a half of nudge
    EXPECT_NEAR (row.density, 1.5f / 16.0f, 1e-6);
    EXPECT_NEAR (row.certainty, 1.0f / 1.5f, 1e-6);
    // A step's uncertainty is 4 * rate * (1 - rate), which is 0 for the sure step 0 and 1 for the
    // half-chance step 4. The sum is divided by the weight 1.5; the row scales it by 0.85, the
    // dimension below does not.
    EXPECT_NEAR (row.uncertainty, (4.0 * 0.5 * 0.5) / 1.5 * 0.85, 1e-6);
    EXPECT_NEAR (row.spread, 0.5f, 1e-6);
    // With no counted step there is no weight to divide by, and the row must give 0 rather than a
    // NaN.
    EXPECT_FLOAT_EQ (d.rows[1].density, 0.0f);
    EXPECT_FLOAT_EQ (d.rows[1].uncertainty, 0.0f);
    EXPECT_FLOAT_EQ (d.rows[2].lean, 0.0f);

    const auto& v = d.values;
    EXPECT_FLOAT_EQ (v[Service::rhythmDimensionNone], 0.0f);
    // The half-chance step is the ghost part: 0.5 of the total weight 1.5.
    EXPECT_NEAR (v[Service::rhythmDimensionGhostShare], 0.5f / 1.5f, 1e-6);
    EXPECT_NEAR (v[Service::rhythmDimensionUncertainty], 1.0f / 1.5f, 1e-6);
    // Timing is averaged over the two active roles, so the faint one halves the result although
    // none of its steps count. The absent role does not enter the mean: 4 / 2 * 0.125 = 0.25.
    EXPECT_NEAR (v[Service::rhythmDimensionTimingSpread], (4.0 + 0.0) / 2.0 * 0.125, 1e-6);
    EXPECT_NEAR (v[Service::rhythmDimensionTimingShape], (3.0 + 0.0) / 2.0 / 6.0, 1e-6);
    EXPECT_NEAR (v[Service::rhythmDimensionDensity], 1.5f / 64.0f, 1e-6);
    EXPECT_NEAR (v[Service::rhythmDimensionRoleCount], 2.0f / 12.0f, 1e-6);
    EXPECT_NEAR (v[Service::rhythmDimensionSwingDepth], 1.0f, 1e-6);   // 62 against the faint role's 50
}

TEST (RhythmFingerprintDimensions, DimensionsHaveNames)
{
    struct Case { int index; const char* name; };

    // Valid indexes run from 0 to 11; one past the end and a negative index both give a question
    // mark instead of reading outside the names.
    for (auto c : { Case { 0, "none" }, Case { 1, "swing depth" }, Case { 5, "velocity spread" }, Case { 10, "interlock" },
                    Case { 11, "role count" }, Case { 12, "?" }, Case { -1, "?" } })
        EXPECT_EQ (Service::rhythmDimensionName (c.index), c.name) << c.index;
}

TEST (RhythmFingerprintDimensions, TheSummaryNamesRolesStepsSeedsAndSwing)
{
    auto f = fingerprintOf (16, { role (16, { { 0, 1.0f } }, 50), role (16, { { 1, 1.0f } }, 52), role (16, { { 2, 1.0f } }, 51),
                                  role (16, { { 3, 1.0f } }, 50) });
    f.name = "Dusty Breaks";
    f.id = "dusty";
    // Swings from 50 to 52 give a depth of 0.2, printed as tenths.
    EXPECT_EQ (Service::describeRhythmFingerprint (f), "Dusty Breaks - 4 roles, 16 steps, 64 seeds; swing depth 2/10");

    f.failedSeeds = 3;
    EXPECT_EQ (Service::describeRhythmFingerprint (f), "Dusty Breaks - 4 roles, 16 steps, 64 seeds; swing depth 2/10; 3 seeds failed");

    // The second role is absent, so it is left out of the count, and the missing name makes the
    // summary fall back on the id.
    auto one = fingerprintOf (8, { role (8, { { 0, 1.0f } }), role (8, {}) });
    one.roles[1].presence = 0.0f;
    one.id = "solo";
    one.seeds = 1;
    EXPECT_EQ (Service::describeRhythmFingerprint (one), "solo - 1 role, 8 steps, 1 seeds; swing depth 0/10");

    // An error replaces the whole summary, even though f still has its name, roles and failed
    // seeds.
    f.error = "not a style document";
    EXPECT_EQ (Service::describeRhythmFingerprint (f), "not a style document");
}
