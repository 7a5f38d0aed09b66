/*
 * Turns a rule's "weights" object, bar positions with a weight each, into hits on one role's
 * track. applyWeightsRule first tests the rule's own chance, gathers the steps that mask and
 * exclusion close, and builds a candidate list from the open positions. weightsMultiply then
 * scales that list, and the hits come either from one independent test per candidate or from
 * weighted draws that do not repeat a step. Each random decision asks seededUnitNoise with the
 * run's seed, a, b and a last number of its own (300, 350, or counting up from 400, 500 or 600),
 * so changing one of those numbers changes which hits a seed gives.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <algorithm>

namespace Service::RhythmGrammar
{
namespace
{
    struct WeightsCandidate
    {
        int step;
        double weight;
        juce::String position;
    };

    double weightsUnitClamp (double value)
    {
        return juce::jlimit (0.0, 1.0, value);
    }

    // Marks the steps the exclusion of a rule takes away: where the named roles already play,
    // and its listed positions.
    void weightsBlockExcluded (Context& context, const juce::var& exclude, RoleTrack::PerStep<bool>& blocked, int a, int b)
    {
        const auto chance = selkor::getJsonNumber (selkor::getJsonPropertyByName (exclude, "p"), 1.0);

        // The exclusion applies as a whole or not at all, on a single draw. The negated comparison
        // also leaves the steps open when the chance is not a number.
        if (! (chance > selkor::seededUnitNoise (context.params.seed, a, b, 300)))
            return;

        const auto barSteps = context.barSteps();

        if (const auto* roles = selkor::getJsonPropertyByName (exclude, "roles").getArray())
        {
            for (const auto& name : *roles)
                if (const auto* other = context.findTrack (name.toString()))
                    for (int i = 0; i < barSteps; ++i)
                        if (other->hit[(size_t) i])
                            blocked[(size_t) i] = true;
        }

        if (const auto* positions = selkor::getJsonPropertyByName (exclude, "positions").getArray())
        {
            for (const auto& position : *positions)
            {
                const auto step = context.positionToStep (position.toString());

                // A position outside the bar is dropped here, since the step is used as an index.
                if (step >= 0 && step < barSteps)
                    blocked[(size_t) step] = true;
            }
        }
    }

    // Changes the weights in place, item after item, so factors on the same step compound: 2 and
    // then 0.5 give back the old weight. An item uses just the first it has of "by", "at" and
    // "whereRole", and "factor" plays no part in "by".
    void weightsMultiply (Context& context, const juce::var& multiply, std::vector<WeightsCandidate>& candidates)
    {
        const auto* items = multiply.getArray();

        if (items == nullptr)
            return;

        for (const auto& item : *items)
        {
            if (item.getDynamicObject() == nullptr)
                continue;

            const auto factor = selkor::getJsonNumber (selkor::getJsonPropertyByName (item, "factor"), 1.0);

            if (const auto* by = selkor::findJsonProperty (item, "by"))
            {
                const auto field = fieldWeights (context, by->toString(), 0);
                auto lo = 0.5, hi = 1.5;

                if (const auto* map = selkor::getJsonPropertyByName (item, "map").getArray(); map != nullptr && map->size() >= 2)
                {
                    lo = selkor::getJsonNumber (map->getReference (0), lo);
                    hi = selkor::getJsonNumber (map->getReference (1), hi);
                }

                for (auto& candidate : candidates)
                {
                    // A step past the end of the field counts as 1.0 and so gets the full hi.
                    const auto f = candidate.step < (int) field.size() ? field[(size_t) candidate.step] : 1.0;
                    // The field value, held to 0..1, picks a factor between lo and hi: with the
                    // default 0.5 and 1.5, a value of 0.25 multiplies the weight by 0.75.
                    candidate.weight *= lo + (hi - lo) * weightsUnitClamp (f);
                }
            }
            else if (const auto* at = selkor::findJsonProperty (item, "at"))
            {
                if (const auto* positions = at->getArray())
                {
                    for (const auto& position : *positions)
                    {
                        const auto step = context.positionToStep (position.toString());

                        for (auto& candidate : candidates)
                            if (candidate.step == step)
                                candidate.weight *= factor;
                    }
                }
            }
            else if (const auto* whereRole = selkor::findJsonProperty (item, "whereRole"))
            {
                if (const auto* other = context.findTrack (whereRole->toString()))
                    for (auto& candidate : candidates)
                        if (other->hit[(size_t) candidate.step])
                            candidate.weight *= factor;
            }
        }
    }
}

// Collects the "cnd" and "ratio" of a rule for placeHit. The 1:1 set first stays in force when
// "ratio" is missing or refused.
HitMods ruleHitMods (const juce::var& rule)
{
    HitMods mods;
    mods.condition = conditionCode (selkor::getJsonPropertyByName (rule, "cnd").toString());
    mods.ratioA = 1;
    mods.ratioB = 1;

    if (const auto* ratio = selkor::findJsonProperty (rule, "ratio"))
    {
        int a = 0, b = 0;
        bool negated = false;

        // parseRatio writes the "!" even for a ratio it refuses; only a valid one counts.
        if (parseRatio (ratio->toString(), a, b, negated))
        {
            mods.ratioA = a;
            mods.ratioB = b;
            mods.ratioNot = negated;
        }
    }

    return mods;
}

void applyWeightsRule (Context& context, RoleTrack& track, const juce::var& role, const juce::var& rule,
                       const StepMask* mask, int a, int b)
{
    const auto weights = selkor::getJsonPropertyByName (rule, "weights");

    if (weights.getDynamicObject() == nullptr)
        return;

    const auto seed = context.params.seed;

    if (const auto* p = selkor::findJsonProperty (rule, "p"))
        if (selkor::seededUnitNoise (seed, a, b, 350) >= weightsUnitClamp (context.evalNumber (*p, 1.0)))
            return;

    // Only "bernoulli" is tested for below, so any other text acts as "draw".
    const auto mode = rule.hasProperty ("mode") ? selkor::getJsonPropertyByName (rule, "mode").toString() : juce::String ("draw");
    const auto mods = ruleHitMods (rule);
    const auto barSteps = context.barSteps();

    RoleTrack::PerStep<bool> blocked {};

    if (mask != nullptr)
        for (int i = 0; i < barSteps; ++i)
            blocked[(size_t) i] = mask->blocks (i);

    // Runs after the mask has filled blocked and only adds to it, so an exclusion cannot reopen a
    // masked step.
    if (const auto exclude = selkor::getJsonPropertyByName (rule, "exclude"); exclude.getDynamicObject() != nullptr)
        weightsBlockExcluded (context, exclude, blocked, a, b);

    // The range test comes first because the step may be negative and is then used as an index.
    const auto isOpen = [&] (int step) { return step >= 0 && step < barSteps && ! blocked[(size_t) step]; };

    std::vector<WeightsCandidate> candidates;

    for (const auto& property : weights.getDynamicObject()->getProperties())
    {
        const auto position = property.name.toString();
        const auto step = context.positionToStep (position);
        auto weight = selkor::getJsonNumber (property.value, 0.0);

        // A value that is no number was read as 0 and is dropped here with zero and negative
        // weights; the negated comparison drops NaN too.
        if (step < 0 || ! (weight > 0.0) || ! isOpen (step))
            continue;

        // Scaling comes after the test above, so a candidate brought down to 0 stays in the list
        // and still counts in the default number of hits.
        if (mask != nullptr && ! mask->weights.empty())
            weight *= mask->weightAt (step);

        candidates.push_back ({ step, weight, position });
    }

    weightsMultiply (context, selkor::getJsonPropertyByName (rule, "multiply"), candidates);

    // Without a candidate the rule ends here, before "force" is looked at.
    if (candidates.empty())
        return;

    const auto velocity = selkor::getJsonPropertyByName (rule, "velocity");
    const auto velocityAt = selkor::getJsonPropertyByName (rule, "velocityAt");
    const auto chance = selkor::getJsonPropertyByName (rule, "prob");

    const auto place = [&] (int step, const juce::String& position)
    {
        // "velocityAt" is looked up by the position text as the rule wrote it, not by step, so
        // another spelling of the same step gets a scale of 1.
        const auto scale = selkor::getJsonNumber (selkor::getJsonPropertyByName (velocityAt, position), 1.0);
        context.placeHit (track, role, step, scale, velocity, chance, a, b, &mods);
    };

    const auto* perCandidate = selkor::findJsonProperty (rule, "perCandidateP");
    const auto bernoulli = mode == "bernoulli";

    if (bernoulli || perCandidate != nullptr)
    {
        const auto gain = perCandidate != nullptr ? weightsUnitClamp (context.evalNumber (*perCandidate, 1.0)) : 1.0;

        for (size_t k = 0; k < candidates.size(); ++k)
        {
            const auto& candidate = candidates[k];
            // Without "bernoulli" the weight is capped at 1 before the gain: weight 3 with gain
            // 0.5 gives a chance of 0.5, while "bernoulli" takes 1.5 and ends at 1.
            const auto h = weightsUnitClamp ((bernoulli ? candidate.weight : std::min (candidate.weight, 1.0)) * gain);

            if (selkor::seededUnitNoise (seed, a, b, 400 + (int) k) < h)
                place (candidate.step, candidate.position);
        }

        // "force" and "count" are read only by the draw below, so they have no effect on a rule
        // that gets here.
        return;
    }

    RoleTrack::PerStep<bool> used {};
    int placed = 0;

    if (auto* force = selkor::getJsonPropertyByName (rule, "force").getDynamicObject())
    {
        int k = 0;

        for (const auto& property : force->getProperties())
        {
            // The key advances for closed positions too, so blocking one entry does not shift the
            // draws of the entries after it.
            const auto key = k++;
            const auto position = property.name.toString();
            const auto step = context.positionToStep (position);

            if (! isOpen (step))
                continue;

            if (selkor::getJsonNumber (property.value, 0.0) > selkor::seededUnitNoise (seed, a, b, 500 + key))
            {
                place (step, position);
                used[(size_t) step] = true;
                // Forced hits count towards the wanted number: with a count of 3 and two forced,
                // one draw is left. The position need not be among the candidates.
                ++placed;
            }
        }
    }

    auto wanted = (int) candidates.size();

    if (const auto* count = selkor::findJsonProperty (rule, "count"))
        wanted = context.evalCount (*count, wanted, a, b);

    // Every draw takes a step not used before, so the loop ends within one bar of draws
    // whatever count the document asks for.
    for (int drawn = 0; placed < wanted; ++drawn)
    {
        // The sum is built anew for each draw because the steps used so far leave the pool. Since
        // used is kept by step, two position names on one step cannot both be drawn.
        double sum = 0.0;
        bool anyOpen = false;

        for (const auto& candidate : candidates)
        {
            if (! used[(size_t) candidate.step])
            {
                sum += candidate.weight;
                anyOpen = true;
            }
        }

        if (! anyOpen || ! (sum > 0.0))
            break;

        // Walks the open candidates until their weights use up r. With weights 1 and 3 and a noise
        // of 0.5, r starts at 2, is 1 after the first and -2 after the second, which is chosen.
        auto r = selkor::seededUnitNoise (seed, a, b, 600 + drawn) * sum;
        const WeightsCandidate* chosen = nullptr;

        for (const auto& candidate : candidates)
        {
            if (used[(size_t) candidate.step])
                continue;

            r -= candidate.weight;

            if (r <= 0.0)
            {
                chosen = &candidate;
                break;
            }
        }

        if (chosen == nullptr)
            break;

        place (chosen->step, chosen->position);
        used[(size_t) chosen->step] = true;
        ++placed;
    }
}
}
