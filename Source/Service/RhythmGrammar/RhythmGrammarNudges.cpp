/*
 * Shapes hits that are already on the tracks: a contour scales their velocity, a nudge shifts
 * their timing by drawn offsets. Both resolve their targets through targetRoles, pass over names
 * without an active track and walk the whole pattern, so they must run after the hits are written.
 * Neither adds or removes a hit. Rules lacking their main setting are noted in the report as
 * skipped, and changed hits are counted there.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Service/Grammar/FormStatesAndLayers.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>
#include <vector>

namespace Service::RhythmGrammar
{
namespace
{
    /** The steps a contour or nudge walks: the whole pattern, never past a track. */
    int shapedStepCount (const BarShape& shape)
    {
        return juce::jlimit (0, RoleTrack::maximumSteps, shape.steps);
    }

    /** The track of a target name when it takes part in the run; null otherwise. */
    RoleTrack* shapedTargetTrack (Context& context, const juce::String& name)
    {
        // The excluded flag is not tested here, so a rule that names an excluded but active track
        // still shapes it.
        auto* track = context.findTrack (name);
        return track != nullptr && track->active ? track : nullptr;
    }

    // Reads one numeric setting of a rule. The fallback is returned as it is, without the bounding
    // a document value gets.
    double shapedRuleNumber (const juce::var& rule, const char* key, double fallback)
    {
        const auto* value = selkor::findJsonProperty (rule, key);

        if (value == nullptr || ! selkor::isJsonNumber (*value))
            return fallback;

        return boundedDocumentNumber (selkor::getJsonNumber (*value, fallback));
    }

    /** The multiplier at a step of the pattern: the rule's list cycled, or its shape over a
        period of that many steps, dipping by depth at the start of each period. */
    double contourFactor (const std::vector<double>& multipliers, const juce::String& shapeName, double depth,
                          double periodSteps, int step)
    {
        // The list wins over the shape and advances per step, not per period: with three entries,
        // step 4 takes the second. The empty check also keeps the remainder from dividing by zero.
        if (! multipliers.empty())
            return multipliers[(size_t) step % multipliers.size()];

        const auto position = step / periodSteps;
        // The fraction of the period already passed, from 0 up to but not including 1. The caller
        // keeps periodSteps at 1 or more, so the division is defined.
        const auto m = position - std::floor (position);
        double value = 0.0;

        // A saw climbs through the period and drops back, a triangle peaks in the middle, and any
        // other name gets a cosine that also peaks there. A quarter into the period they give
        // 0.25, 0.5 and 0.5.
        if (shapeName == "saw")
            value = m;
        else if (shapeName == "triangle")
            value = 1.0 - std::abs (2.0 * m - 1.0);
        else
            value = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * m);

        // Depth 0.4 keeps the factor between 0.6 and 1; a value of 0.5 gives 0.8. A shape
        // therefore only lowers velocity, while a list may also raise it.
        return 1.0 - depth + depth * value;
    }

    /** The slots of the bar a "steps" nudge may pick: the rule's "from" positions (repeats
        kept), or without them every slot on which a target sounds in the first bar. */
    std::vector<int> nudgeCandidateSlots (Context& context, const juce::var& rule, const juce::StringArray& targets,
                                          int slots)
    {
        std::vector<int> candidates;
        const auto* from = selkor::findJsonProperty (rule, "from");

        if (from != nullptr && from->isArray())
        {
            // A repeated position stays in the list and is picked more often. An empty "from"
            // array yields no candidates and does not fall through to the sounding slots, so the
            // nudge then does nothing.
            for (const auto& position : *from->getArray())
            {
                const auto fraction = parseBarPosition (position.toString(), context.beatsPerBar);

                if (fraction >= 0.0)
                    candidates.push_back (barPositionToStep (fraction, slots));
            }

            return candidates;
        }

        for (int k = 0; k < slots; ++k)
        {
            for (const auto& name : targets)
            {
                if (const auto* track = shapedTargetTrack (context, name); track != nullptr && track->hit[(size_t) k])
                {
                    candidates.push_back (k);
                    // One sounding target is enough; stopping here keeps a slot from entering once
                    // per track.
                    break;
                }
            }
        }

        return candidates;
    }
}

// Joins "roles" and "role" without repeats. Names come back even if no such track exists, so
// callers must look each one up. The skeleton flag affects only the wildcard case: a skeleton
// named outright is still returned.
juce::StringArray targetRoles (const Context& context, const juce::var& rule, bool leaveOutSkeletons)
{
    juce::StringArray names;

    if (const auto* roles = selkor::findJsonProperty (rule, "roles"); roles != nullptr && roles->isArray())
        for (const auto& name : *roles->getArray())
            names.addIfNotAlreadyThere (name.toString());

    if (const auto* role = selkor::findJsonProperty (rule, "role"); role != nullptr && role->isString())
        names.addIfNotAlreadyThere (role->toString());

    if (! names.isEmpty() && ! names.contains ("*"))
        return names;

    // A "*" discards the names listed beside it, and a rule without names is treated alike: both
    // mean every active track that is not excluded.
    names.clear();

    for (const auto& track : context.tracks)
        if (track.active && ! track.excluded && ! (leaveOutSkeletons && track.skeleton))
            names.add (track.name);

    return names;
}

// Scales the velocity of each hit on the targets in place, so a second contour works on the result
// of the first.
void applyContour (Context& context, const RuleEntry& contour, const BarShape& shape)
{
    const auto& rule = contour.rule;
    std::vector<double> multipliers;

    // An element that is no number counts as 1.0 instead of being dropped, which keeps the later
    // multipliers on their steps.
    if (const auto* list = selkor::findJsonProperty (rule, "contour"); list != nullptr && list->isArray())
        for (const auto& value : *list->getArray())
            multipliers.push_back (selkor::isJsonNumber (value) ? juce::jlimit (0.0, 2.0, boundedDocumentNumber (selkor::getJsonNumber (value, 1.0)))
                                                                : 1.0);

    const auto* shapeValue = selkor::findJsonProperty (rule, "shape");
    const auto shapeName = shapeValue != nullptr && shapeValue->isString() ? shapeValue->toString() : juce::String();

    if (multipliers.empty() && shapeName.isEmpty())
    {
        context.report.skipped.addIfNotAlreadyThere (contour.id + " (a contour needs `contour` or `shape`)");
        return;
    }

    // A period longer than the longest pattern repeats nothing, so periods are held there;
    // the product then stays far from any integer limit.
    const auto periodBars = juce::jlimit (0.0, (double) RoleTrack::maximumSteps, shapedRuleNumber (rule, "periodBars", 1.0));
    // At least one step, because contourFactor divides by it. With periodBars 0 every step starts
    // a period, so a shape gives all hits the factor 1 - depth.
    const auto periodSteps = juce::jmax (context.barSteps() * periodBars, 1.0);
    const auto depth = juce::jlimit (0.0, 1.0, shapedRuleNumber (rule, "depth", 0.4));
    // Listed multipliers end at 2 and shapes at 1, so the default of 9 is out of reach: no accents
    // are added unless the rule sets a lower value.
    const auto accentAt = shapedRuleNumber (rule, "accentAt", 9.0);
    const auto steps = shapedStepCount (shape);
    int shaped = 0;

    for (const auto& name : targetRoles (context, rule, true))
    {
        auto* track = shapedTargetTrack (context, name);

        if (track == nullptr)
            continue;

        for (int j = 0; j < steps; ++j)
        {
            const auto i = (size_t) j;

            if (! track->hit[i])
                continue;

            // The step counts from the start of the pattern, so a three-entry list or a two-bar
            // period runs on across bar lines.
            const auto factor = contourFactor (multipliers, shapeName, depth, periodSteps, j);
            // Velocity 100 at factor 0.8 becomes 80. Even factor 0 leaves 1, so a contour cannot
            // silence a hit.
            track->velocity[i] = juce::jlimit (1, 127, Utility::clampedInteger<int> (std::round (track->velocity[i] * factor)));

            // Accents are only added; one set earlier survives a lower velocity.
            if (factor >= accentAt)
                track->accent[i] = true;

            ++shaped;
        }
    }

    if (shaped > 0)
        context.report.draws.add (contour.id + ": velocity contoured on " + juce::String (shaped) + (shaped == 1 ? " hit" : " hits"));
}

// Draws one bar of offsets and applies it to every target and every bar, so hits sharing a slot
// move by the same amount.
void applyNudge (Context& context, const RuleEntry& nudge, const BarShape& shape, int salt)
{
    const auto& rule = nudge.rule;
    const auto* range = selkor::findJsonProperty (rule, "ms");

    if (range == nullptr || ! range->isArray() || range->getArray()->size() < 2)
    {
        context.report.skipped.addIfNotAlreadyThere (nudge.id + " (a nudge needs `ms`)");
        return;
    }

    const auto& bounds = *range->getArray();
    const auto lo = selkor::isJsonNumber (bounds.getReference (0)) ? boundedDocumentNumber (selkor::getJsonNumber (bounds.getReference (0), 0.0)) : 0.0;
    // Without a numeric second bound the range collapses to the first, giving a fixed shift. The
    // bounds are not sorted: -10 and 10 with noise 0.75 give 5.
    const auto hi = selkor::isJsonNumber (bounds.getReference (1)) ? boundedDocumentNumber (selkor::getJsonNumber (bounds.getReference (1), lo)) : lo;
    const auto seed = context.params.seed;
    const auto slots = juce::jmax (context.barSteps(), 1);
    // Unlike a contour, a nudge without names includes the skeleton tracks.
    const auto targets = targetRoles (context, rule, false);

    std::vector<double> offsets ((size_t) slots, 0.0);
    std::vector<bool> selected ((size_t) slots, false);
    // The last key separates the draws: 0 for whole-bar offsets, 1 for picking a candidate, 2 for
    // a picked slot's offset.
    const auto drawOffset = [&] (int b, int c) { return selkor::seededUnitNoise (seed, salt, b, c) * (hi - lo) + lo; };

    // Every slot gets its own offset here; "from" and "count" are not read.
    if (selkor::getJsonPropertyByName (rule, "select").toString() == "positions")
    {
        for (int k = 0; k < slots; ++k)
        {
            offsets[(size_t) k] = drawOffset (k, 0);
            selected[(size_t) k] = true;
        }
    }
    else
    {
        const auto candidates = nudgeCandidateSlots (context, rule, targets, slots);

        if (candidates.empty())
            return;

        const auto count = (int) candidates.size();
        // Held before it becomes an integer; more picks than candidates are never made.
        const auto wanted = Utility::clampedInteger<int> (std::round (boundedDocumentNumber (expectedValue (selkor::getJsonPropertyByName (rule, "count"), 1.0))));
        // Zero or a negative count still makes one pick.
        const auto picks = wanted > 0 ? juce::jmin (count, wanted) : 1;

        for (int i = 0; i < picks; ++i)
        {
            // Five candidates and noise 0.5 give index 2; the remainder keeps a draw of 1 in
            // range. Picks are not removed, so a slot can come up twice: the later offset replaces
            // the earlier, and fewer slots than picks may move.
            const auto pick = Utility::clampedInteger<int> (std::trunc (selkor::seededUnitNoise (seed, salt, i, 1) * count)) % count;
            const auto slot = (size_t) candidates[(size_t) pick];
            offsets[slot] = drawOffset (i, 2);
            selected[slot] = true;
        }
    }

    const auto steps = shapedStepCount (shape);
    int placed = 0;

    for (const auto& name : targets)
    {
        auto* track = shapedTargetTrack (context, name);

        if (track == nullptr)
            continue;

        for (int j = 0; j < steps; ++j)
        {
            const auto i = (size_t) j;
            // Later bars wrap onto the first: with 16 slots, step 35 uses slot 3.
            const auto slot = (size_t) (j % slots);

            if (! track->hit[i] || ! selected[slot])
                continue;

            // Added, not assigned, so several nudges accumulate on top of timing already present.
            track->timingDrawnMs[i] += offsets[slot];
            track->timingMs[i] += offsets[slot];
            ++placed;
        }
    }

    if (placed > 0)
        context.report.draws.add (nudge.id + ": " + juce::String (placed) + (placed == 1 ? " hit placed" : " hits placed") + " off the grid");
}
}
