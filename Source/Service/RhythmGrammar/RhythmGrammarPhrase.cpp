/*
 * Repeats the first bar through the pattern and then varies the later bars with small seeded
 * edits. applyPhraseBudget looks up the style's phrase rule and works out how many edits each bar
 * gets; applyPhraseOps draws a track and a weighted option for each edit and changes that bar in
 * place. copyFirstBar has to run before the edits, since it overwrites everything after the first
 * bar. Edits run in sequence, so each one sees the hits its predecessors left.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace Service::RhythmGrammar
{
namespace
{
    /** The element index that x in [0, 1) picks from n elements. */
    int phrasePickIndex (double x, int n)
    {
        // An index of 0 is no valid element of an empty list, so callers return on empty lists
        // before using it.
        if (n <= 0)
            return 0;

        // With x 0.5 and five elements this is 2. An x of exactly 1 would give n, which the
        // remainder wraps to 0.
        return ((int) std::trunc (juce::jlimit (0.0, 1.0, x) * n)) % n;
    }

    /** The steps of the bar (0-based within it) where the track has a hit. */
    std::vector<int> phraseHitsInBar (const RoleTrack& track, int firstStep, int barSteps)
    {
        // Ascending, and relative to the bar, so firstStep must be added back before indexing the
        // track. The caller must ensure that the bar lies within the track.
        std::vector<int> hits;

        for (int j = 0; j < barSteps; ++j)
            if (track.hit[(size_t) (firstStep + j)])
                hits.push_back (j);

        return hits;
    }

    /** Rebuilds the bar's hit, velocity, probability, accent and ratchet so that step j takes
        the old values of step sourceOf (j); note names, offsets, fill marks and conditions stay. */
    template <typename SourceOf>
    void phraseRearrangeBar (RoleTrack& track, int firstStep, int barSteps, SourceOf&& sourceOf)
    {
        // Whole copies are needed because the bar is rewritten in place: when reversing, the
        // second half reads steps the first half has already replaced.
        const auto hit = track.hit;
        const auto velocity = track.velocity;
        const auto probability = track.probability;
        const auto accent = track.accent;
        const auto ratchet = track.ratchet;

        for (int j = 0; j < barSteps; ++j)
        {
            const auto to = (size_t) (firstStep + j);
            const auto from = (size_t) (firstStep + sourceOf (j));
            track.hit[to] = hit[from];
            track.velocity[to] = velocity[from];
            track.probability[to] = probability[from];
            track.accent[to] = accent[from];
            track.ratchet[to] = ratchet[from];
        }
    }

    /** A "by" element as a step offset; the drawn direction for anything that is no number. */
    int phraseMoveOffset (const juce::var& option, double pickDraw, int drawnDirection)
    {
        // An option without a usable "by" list moves by the drawn direction, one step earlier or
        // later.
        const auto* by = selkor::findJsonProperty (option, "by");

        if (by == nullptr || ! by->isArray() || by->getArray()->isEmpty())
            return drawnDirection;

        const auto& elements = *by->getArray();
        const auto& element = elements.getReference (phrasePickIndex (pickDraw, elements.size()));

        if (! selkor::isJsonNumber (element))
            return drawnDirection;

        // Fractions are cut toward zero, so 1.9 moves one step and -0.5 none. An offset of 0 lands
        // on the hit's own occupied step, and the move is then dropped.
        return Utility::clampedInteger<int> (std::trunc (boundedDocumentNumber (selkor::getJsonNumber (element, 0.0))));
    }

    // The noise keys of one edit: seed, salt and bar are fixed, and each decision adds its own
    // offset to the edit's index. New offsets need distance from the existing ones, since edit 1
    // at 2300 has the same key as edit 0 at 2301.
    struct PhraseOpDraw
    {
        std::uint64_t seed;
        int salt, bar, index;

        double at (int offset) const { return selkor::seededUnitNoise (seed, salt, bar, index + offset); }
    };

    // Applies one named edit to one bar of one track. An edit that finds nothing to work on is
    // spent without a retry, so a bar may change less than its budget allows.
    void applyOnePhraseOp (Context& context, RoleTrack& victim, const juce::String& name, const juce::var& option,
                           int firstStep, int barSteps, const PhraseOpDraw& draw)
    {
        const auto hits = phraseHitsInBar (victim, firstStep, barSteps);
        const auto x = draw.at (2200);
        const auto hitCount = (int) hits.size();

        if (name == "moveHit" || name == "displace")
        {
            if (hits.empty())
                return;

            const auto p = hits[(size_t) phrasePickIndex (x, hitCount)];
            const auto direction = draw.at (2300) < 0.5 ? -1 : 1;
            const auto t = p + phraseMoveOffset (option, draw.at (2350), direction);

            // Moves never cross the bar line or land on another hit.
            if (t < 0 || t >= barSteps || victim.hit[(size_t) (firstStep + t)])
                return;

            const auto from = (size_t) (firstStep + p);
            const auto to = (size_t) (firstStep + t);
            // The sound is copied before the old step is cleared; the other way round the hit,
            // accent and ratchet would already be gone.
            victim.copyStepSound (from, to);
            victim.hit[from] = false;
            victim.accent[from] = false;
            victim.ratchet[from] = false;
        }
        else if (name == "addHit" || name == "densify")
        {
            // The option itself serves as the parameters, so its "where" text limits the steps on
            // offer.
            const auto candidates = freeStepsInBar (context, victim, option, firstStep, barSteps);

            if (candidates.empty())
                return;

            const auto t = (size_t) (firstStep + candidates[(size_t) phrasePickIndex (x, (int) candidates.size())]);
            // These bounds count only for a track without an entry in the roles; otherwise
            // velocityRange overwrites both, and the empty selector means "main".
            int lo = 60, hi = 100;

            if (const auto* role = selkor::findJsonProperty (context.roles, victim.name))
                velocityRange (*role, {}, lo, hi);

            victim.hit[t] = true;
            victim.velocity[t] = juce::jlimit (1, 127, Utility::nearestIntHalvesAway (draw.at (2400) * (hi - lo) + lo));
            victim.probability[t] = 100;
            victim.accent[t] = false;
        }
        else if (name == "removeHit" || name == "thin" || name == "drop")
        {
            // A lone hit stays: removing it would empty the role's bar.
            if (hitCount < 2)
                return;

            const auto t = (size_t) (firstStep + hits[(size_t) phrasePickIndex (x, hitCount)]);
            victim.hit[t] = false;
            victim.accent[t] = false;
            victim.ratchet[t] = false;
        }
        else if (name == "swapVelocity" || name == "swapPair")
        {
            if (hitCount < 2)
                return;

            const auto p = (size_t) (firstStep + hits[(size_t) phrasePickIndex (x, hitCount)]);
            // A second, independent draw that may name the same hit, in which case nothing is
            // swapped.
            const auto q = (size_t) (firstStep + hits[(size_t) phrasePickIndex (draw.at (2500), hitCount)]);

            if (p == q)
                return;

            // Only loudness and accent trade places; probability, pitch and ratchet stay with
            // their steps.
            std::swap (victim.velocity[p], victim.velocity[q]);
            std::swap (victim.accent[p], victim.accent[q]);
        }
        else if (name == "retrigger" || name == "stutter")
        {
            if (! hits.empty())
                victim.ratchet[(size_t) (firstStep + hits[(size_t) phrasePickIndex (x, hitCount)])] = true;
        }
        else if (name == "reverse")
        {
            // In a 16-step bar a hit on step 0 ends on step 15.
            phraseRearrangeBar (victim, firstStep, barSteps, [barSteps] (int j) { return barSteps - 1 - j; });
        }
        else if (name == "rotate")
        {
            // 1, 2 or 3 steps later.
            const auto shift = 1 - (int) std::trunc (x * -3.0);
            // With x 0.5 the shift is 2: in a 16-step bar step 2 takes step 0, and step 0 takes
            // step 14. Adding barSteps is needed because the remainder of a negative number is
            // negative in C++.
            phraseRearrangeBar (victim, firstStep, barSteps, [barSteps, shift] (int j) { return ((j - shift) % barSteps + barSteps) % barSteps; });
        }
        else
        {
            context.report.skipped.addIfNotAlreadyThere ("op " + name);
        }
    }
}

// Overwrites every step after the first bar, on inactive and excluded tracks too.
void copyFirstBar (std::vector<RoleTrack>& tracks, const BarShape& shape)
{
    const auto barSteps = juce::jlimit (0, RoleTrack::maximumSteps, shape.barSteps);
    const auto steps = juce::jlimit (0, RoleTrack::maximumSteps, shape.steps);

    if (barSteps <= 0)
        return;

    for (auto& track : tracks)
    {
        for (int i = barSteps; i < steps; ++i)
        {
            // The source always lies in the first bar, which is never written. A pattern ending
            // mid-bar gets just the start of it: with 16-step bars, step 35 takes step 3.
            const auto from = (size_t) (i % barSteps);
            const auto to = (size_t) i;
            track.copyStepSound (from, to);
            // Fill marks belong to the first bar alone and are not repeated.
            track.fillMark[to] = 0;
        }
    }
}

// Gives each bar after the first its number of edits and has applyPhraseOps carry them out. A
// style without a phrase, or with an id that leads to no rule object, returns silently; only a
// rule of another kind is reported.
void Context::applyPhraseBudget (const BarShape& shape)
{
    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* phraseId = entry != nullptr ? selkor::findJsonProperty (*entry, "phrase") : nullptr;

    if (phraseId == nullptr)
        return;

    const auto id = phraseId->toString();
    const auto* found = selkor::findJsonProperty (rules, id);

    if (found == nullptr || found->getDynamicObject() == nullptr)
        return;

    // A copy: the rule lives in the rules copy, which the operations never change, but a
    // reference would tie the loop to that.
    const auto rule = *found;
    const auto kind = selkor::getJsonPropertyByName (rule, "kind").toString();

    if (kind != "ops")
    {
        report.skipped.addIfNotAlreadyThere (id + " (" + kind + ")");
        return;
    }

    const auto* intensity = selkor::findJsonProperty (rule, "intensity");
    // A macro value of 50 is neutral. 100 doubles the budget, and 0 removes all edits.
    const auto scale = intensity != nullptr ? macroValue (intensity->toString()) / 50.0 : 1.0;
    const auto cellScope = selkor::getJsonPropertyByName (rule, "scope").toString() == "cell";
    const auto* budget = selkor::findJsonProperty (rule, "budget");
    const auto bars = juce::jlimit (1, RoleTrack::maximumSteps, shape.bars);

    // Bar 0 is left as it is, so the phrase opens with the unaltered pattern.
    for (int b = 1; b < bars; ++b)
    {
        // Cell scope edits only bars 1, 3, 5 and so on, leaving each even bar plain.
        if (cellScope && b % 2 == 0)
            continue;

        // The bar is part of the key passed on, so bars need not share a count. A rule without a
        // budget means one edit.
        const auto count = budget != nullptr ? evalCount (*budget, 1, 3000 + b, 0) : 1;
        auto k = Utility::nearestIntHalvesAway (count * scale);

        // Scaling can round a small budget away: 1 at macro value 10 is 0.2, hence 0. In cell
        // scope such a bar still gets one edit, unless the intensity is zero.
        if (cellScope && k < 1 && scale > 0.0)
            k = 1;

        applyPhraseOps (*this, rule, b, shape, k, 3100);
    }
}

// Performs up to count edits on one bar, each with its own draws for track and option. Nothing
// changes if there are no options, no eligible tracks or no positive total weight.
void applyPhraseOps (Context& context, const juce::var& phraseRule, int bar, const BarShape& shape, int count, int salt)
{
    const auto* options = selkor::findJsonProperty (phraseRule, "options");

    if (options == nullptr || options->getDynamicObject() == nullptr || count < 1)
        return;

    const auto barSteps = juce::jlimit (0, RoleTrack::maximumSteps, shape.barSteps);

    // The whole bar must fit in a track, as the edits index it unchecked. Dividing the limit
    // avoids the overflow that multiplying a huge bar number could cause.
    if (barSteps <= 0 || bar < 0 || bar >= RoleTrack::maximumSteps / barSteps)
        return;

    // Indices of the tracks open to edits, fixed before the first one. Each edit draws from the
    // full list, so one track can be hit repeatedly.
    std::vector<size_t> victims;

    for (size_t i = 0; i < context.tracks.size(); ++i)
        if (! isExemptFromPhraseOps (context.tracks[i], phraseRule))
            victims.push_back (i);

    if (victims.empty())
        return;

    const auto properties = options->getDynamicObject()->getProperties();
    std::vector<double> weights;
    const auto total = optionWeightsOf (context, properties, weights);

    // Written as a negation so that a NaN total is turned away as well.
    if (! (total > 0.0))
        return;

    // A budget from a document can be huge; more edits than steps only repeat themselves.
    const auto operations = juce::jmin (count, barSteps);
    const auto firstStep = bar * barSteps;

    for (int e = 0; e < operations; ++e)
    {
        const PhraseOpDraw draw { context.params.seed, salt, bar, e };
        auto& victim = context.tracks[victims[(size_t) phrasePickIndex (draw.at (2000), (int) victims.size())]];
        // A weighted walk: with weights 1 and 3 and a draw of 0.5, r starts at 2, falls to 1 after
        // the first option and to -2 after the second, which is chosen.
        auto r = draw.at (2100) * total;
        int chosen = -1;

        for (int o = 0; o < properties.size(); ++o)
        {
            r -= weights[(size_t) o];

            if (r <= 0.0)
            {
                chosen = o;
                break;
            }
        }

        // Rounding may leave r just above zero after the last option; the remaining edits of this
        // bar are then given up.
        if (chosen < 0)
            return;

        applyOnePhraseOp (context, victim, properties.getName (chosen).toString(), properties.getValueAt (chosen),
                          firstStep, barSteps, draw);
    }
}

// Fills weights in the order of the options, discarding earlier content, so an index in one is
// valid in the other. Returns their sum.
double optionWeightsOf (const Context& context, const juce::NamedValueSet& options, std::vector<double>& weights)
{
    weights.clear();
    weights.reserve ((size_t) options.size());
    double total = 0.0;

    for (const auto& option : options)
    {
        weights.push_back (optionWeight (context, nullptr, option.value));
        total += weights.back();
    }

    return total;
}

// Inactive and excluded tracks and those with a cycle above zero are always exempt; the rule's
// "exempt" list can add more.
bool isExemptFromPhraseOps (const RoleTrack& track, const juce::var& phraseRule)
{
    if (! track.active || track.excluded || track.cycle > 0)
        return true;

    if (const auto* exempt = selkor::findJsonProperty (phraseRule, "exempt"); exempt != nullptr && exempt->isArray())
    {
        for (const auto& name : *exempt->getArray())
        {
            const auto text = name.toString();

            // The word "skeleton" covers every skeleton track, besides any track of that very
            // name.
            if (text == track.name || (track.skeleton && text == "skeleton"))
                return true;
        }
    }

    return false;
}

// Lists the steps of the bar without a hit that pass the "where" filter, counted from the bar's
// start. An empty or unknown filter lets every free step through.
std::vector<int> freeStepsInBar (Context& context, const RoleTrack& track, const juce::var& parameters, int firstStep, int barSteps)
{
    std::vector<int> steps;
    const auto where = selkor::getJsonPropertyByName (parameters, "where").toString();
    const auto offbeats = where == "offbeat16";
    std::vector<double> weights;
    double threshold = 0.0;

    // The text before ">=" names a field and the text after it is the threshold. JUCE reads text
    // without a number as 0.
    if (where.contains (">="))
    {
        weights = fieldWeights (context, where.upToFirstOccurrenceOf (">=", false, false).trim());
        threshold = where.fromFirstOccurrenceOf (">=", false, false).trim().getDoubleValue();
    }

    for (int i = 0; i < barSteps; ++i)
    {
        const auto step = firstStep + i;

        if (step < 0 || step >= RoleTrack::maximumSteps || track.hit[(size_t) step])
            continue;

        // Keeps the odd steps only: 1, 3, 5 and so on.
        if (offbeats && i % 2 == 0)
            continue;

        // Steps beyond the end of the weights pass, so a field that yields no weights filters
        // nothing.
        if (i < (int) weights.size() && weights[(size_t) i] < threshold)
            continue;

        steps.push_back (i);
    }

    return steps;
}
}
