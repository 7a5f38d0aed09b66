/*
 * Turns one named rhythm rule into hits on role tracks, or into other changes to the shared
 * context. Context::applyRule resolves the id and branches on the rule's kind; a choice goes on to
 * applyChoice, which weighs the options and passes what it draws to applyChoiceOption. An option
 * that follows another rule leads back into applyRule, so the three form a recursion. The integers
 * a and b travel down that path as draw keys next to the seed. Outcomes are left in the context's
 * drew, onsetSets and report for later use.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <algorithm>

namespace Service::RhythmGrammar
{
namespace
{
    // A choice option that follows another rule may follow itself; the follow depth is also
    // key b of every draw below it, so it stays small.
    constexpr int choicesFollowDepthLimit = 6;

    bool choicesHasProperty (const juce::var& value, const char* name)
    {
        return selkor::findJsonProperty (value, name) != nullptr;
    }

    // Calls the action for each named role that takes part in the run and has a specification
    // in the run's roles, with its track, its specification and its index.
    template <typename Action>
    void choicesForEachRole (Context& context, const juce::StringArray& roleNames, Action&& action)
    {
        // The names are walked in the caller's order, and a name missing from the index, the
        // tracks or the role specifications is passed over without a report.
        for (const auto& name : roleNames)
        {
            const auto index = context.roleIndex.find (name);

            if (index == context.roleIndex.end())
                continue;

            auto* track = context.findTrack (name);
            const auto* role = selkor::findJsonProperty (context.roles, name);

            if (track == nullptr || role == nullptr)
                continue;

            action (*track, *role, index->second);
        }
    }
}

// Dispatches on the rule's kind; an id that resolves to a void rule ends here. Only the positions
// and choice kinds use the mask, while pattern and field fill their steps without it.
void Context::applyRule (const juce::String& ruleId, const juce::StringArray& roleNames, const StepMask* mask, int a, int b)
{
    // The rule stays alive even if a followed option edits the rules copy.
    const auto rule = documentReader.ruleToApply (rules, ruleId, report.skipped);

    if (rule.isVoid())
        return;

    const auto kind = selkor::getJsonPropertyByName (rule, "kind").toString();

    if (kind == "pattern" || kind == "positions")
    {
        const auto pitches = selkor::getJsonPropertyByName (rule, "pitches");

        choicesForEachRole (*this, roleNames, [&] (RoleTrack& track, const juce::var& role, int k)
        {
            if (kind == "pattern")
            {
                // Shared onsets win over per-role voices. A role with neither gets no fill from
                // this rule.
                if (const auto* onsets = selkor::findJsonProperty (rule, "onsets"))
                    fillHits (track, role, positionsToSteps (*this, *onsets), {}, a, k, {});
                else if (const auto* voice = selkor::findJsonProperty (selkor::getJsonPropertyByName (rule, "voices"), track.name))
                    fillHits (track, role, positionsToSteps (*this, *voice), {}, a, k, {});
            }
            else
            {
                applyWeightsRule (*this, track, role, rule, mask, a, k);
                applyPitches (track, pitches);
            }
        });

        // The line is added once per rule, outside the role loop, so it does not repeat for each
        // role.
        if (kind == "positions")
            if (const auto line = GrammarDocumentReader::trigBlockDrawLine (ruleId, rule); line.isNotEmpty())
                report.draws.add (line);

        return;
    }

    if (kind == "choice")
    {
        applyChoice (*this, ruleId, rule, roleNames, mask, a, b);
        return;
    }

    if (kind == "field")
    {
        // Runs before the role check, so the field is computed even when no roles are named.
        fieldWeights (*this, ruleId, 0);

        if (roleNames.isEmpty())
            return;

        const auto onsets = onsetsOf (*this, ruleId, 0);

        // With no step set there is nothing to place, so the tracks are left as they are.
        if (std::find (onsets.begin(), onsets.end(), true) == onsets.end())
            return;

        choicesForEachRole (*this, roleNames, [&] (RoleTrack& track, const juce::var& role, int k)
        {
            fillHits (track, role, onsets, {}, a, k, {});
        });

        return;
    }

    // An unknown or missing kind is reported once per id and kind, and changes no track.
    report.skipped.addIfNotAlreadyThere (ruleId + " (" + kind + ")");
}

// Scales the option's own weight by how open the mask is at the option's onsets: the mean mask
// weight over them, with a blocked step counting as 0. With weight 2 and two onsets, one blocked
// and one at 0.5, the mean is 0.25 and the result 0.5. Without a mask, or without onsets inside
// the bar, the weight is unscaled. A negative weight becomes 0.
double optionWeight (const Context& context, const StepMask* mask, const juce::var& optionValue)
{
    const auto x = context.documentReader.optionWeight (optionValue);
    double openness = 1.0;

    if (mask != nullptr)
    {
        if (const auto* onsets = selkor::findJsonProperty (optionValue, "onsets"))
        {
            const auto steps = positionsToSteps (context, *onsets);
            // Takes the shorter length, so steps past the bar are ignored and the index stays
            // inside the vector.
            const auto barSteps = std::min ((int) steps.size(), context.barSteps());
            double total = 0.0;
            int counted = 0;

            for (int i = 0; i < barSteps; ++i)
            {
                if (! steps[(size_t) i])
                    continue;

                total += mask->blocks (i) ? 0.0 : mask->weightAt (i);
                ++counted;
            }

            // The count check avoids dividing by zero. The floor keeps a fully blocked option
            // possible: weight 2 still yields 0.3.
            if (counted > 0)
                openness = std::max (total / counted, 0.15);
        }
    }

    return openness * std::max (x, 0.0);
}

// Draws from a rule's options, either one by weight or, in independent mode, any number of them.
// Each draw in here uses the same seed, a and b with a different last number, which keeps the
// gate, the single pick and the independent picks on separate keys.
void applyChoice (Context& context, const juce::String& ruleId, const juce::var& rule,
                  const juce::StringArray& roleNames, const StepMask* mask, int a, int b)
{
    auto* options = selkor::getJsonPropertyByName (rule, "options").getDynamicObject();

    if (options == nullptr)
        return;

    const auto seed = context.params.seed;

    if (const auto* p = selkor::findJsonProperty (rule, "p"))
    {
        // The rule goes ahead when the noise is below p: with p at 0.3, a draw of 0.2 continues
        // and 0.45 stops. Stopping still records an empty result, replacing any earlier one for
        // this id.
        if (selkor::seededUnitNoise (seed, a, b, 700) >= juce::jlimit (0.0, 1.0, context.evalNumber (*p, 1.0)))
        {
            context.drew[ruleId] = {};
            return;
        }
    }

    // A copy: an option may follow a rule that changes the rules copy this object lives in.
    const auto properties = options->getProperties();

    if (selkor::getJsonPropertyByName (rule, "mode").toString() == "independent")
    {
        juce::StringArray taken;

        for (int k = 0; k < properties.size(); ++k)
        {
            const auto key = properties.getName (k).toString();
            const auto& value = properties.getValueAt (k);
            // Here the weight is a probability of its own, not a share of a sum, so 1.5 acts as 1.
            const auto w = juce::jlimit (0.0, 1.0, optionWeight (context, mask, value));

            if (w > selkor::seededUnitNoise (seed, a, b, 720 + k))
            {
                taken.add (key);
                // The shift by k gives options taken together different a keys below this point:
                // from a = 0, option 0 gets 3 and option 2 gets 5.
                applyChoiceOption (context, ruleId, rule, key, value, roleNames, mask, a + k + 3, b);
            }
        }

        const auto joined = taken.joinIntoString ("+");
        // Written after the taken options have run, so a rule followed from one of them still sees
        // the previous entry. An empty result is stored too, but adds no report line.
        context.drew[ruleId] = joined;

        if (! taken.isEmpty())
            context.report.draws.add (ruleId + " -> " + joined);

        return;
    }

    std::vector<double> weights;
    weights.reserve ((size_t) properties.size());
    double sum = 0.0;

    for (int k = 0; k < properties.size(); ++k)
    {
        weights.push_back (optionWeight (context, mask, properties.getValueAt (k)));
        sum += weights.back();
    }

    // The negated test also catches a NaN sum, which a plain comparison with zero would let
    // through. The entry in drew is left untouched here.
    if (! (sum > 0.0))
        return;

    // Walks the weights until the scaled draw is used up. With weights 1 and 3 and noise 0.5, r
    // starts at 2, drops to 1, then to -2, so the second option is picked.
    auto r = selkor::seededUnitNoise (seed, a, b, 701) * sum;

    for (int k = 0; k < properties.size(); ++k)
    {
        r -= weights[(size_t) k];

        if (r <= 0.0)
        {
            const auto key = properties.getName (k).toString();
            // Recorded before the option is applied, so rules it follows can already see this
            // pick.
            context.drew[ruleId] = key;
            context.report.draws.add (ruleId + " -> " + key);
            applyChoiceOption (context, ruleId, rule, key, properties.getValueAt (k), roleNames, mask, a, b);
            return;
        }
    }
}

// The tests run from most specific to most general and the first match wins: a step cycle, a role
// count, a followed rule, a value operation, then onsets or voices.
void applyChoiceOption (Context& context, const juce::String& ruleId, const juce::var& rule,
                        const juce::String& optionKey, const juce::var& optionValue,
                        const juce::StringArray& roleNames, const StepMask* mask, int a, int b)
{
    if (selkor::getJsonPropertyByName (rule, "unit").toString() == "steps")
    {
        context.applyCycle (rule, optionKey, roleNames);
        return;
    }

    // A count key selects how many roles to keep, unless the option carries onsets of its own, in
    // which case it is treated as a pattern below.
    if (choicesHasProperty (selkor::getJsonPropertyByName (rule, "apply"), "roles")
        && GrammarDocumentReader::isCountKey (optionKey)
        && ! (optionValue.getDynamicObject() != nullptr && choicesHasProperty (optionValue, "onsets")))
    {
        context.keepRoles (rule, optionKey, a);
        return;
    }

    if (optionValue.getDynamicObject() == nullptr)
        return;

    if (const auto* follow = selkor::findJsonProperty (optionValue, "follow"))
    {
        // Rules that follow each other in a circle end here: starting from b = 0, follows happen
        // at b 0 to 5 and the one at 6 is dropped without a report. Onsets beside a follow are not
        // used.
        if (b < choicesFollowDepthLimit)
            context.applyRule (follow->toString(), roleNames, mask, a + 1, b + 1);

        return;
    }

    const auto* onsets = selkor::findJsonProperty (optionValue, "onsets");
    const auto voices = selkor::getJsonPropertyByName (optionValue, "voices");
    const auto hasVoices = voices.getDynamicObject() != nullptr;

    if (onsets == nullptr && ! hasVoices)
    {
        applyValueOp (context, optionValue, roleNames, a, b);
        return;
    }

    if (roleNames.isEmpty() && onsets != nullptr)
    {
        // With no roles to fill, the steps are stored under the rule's id instead of being placed
        // on tracks.
        context.onsetSets[ruleId] = positionsToSteps (context, *onsets);
        return;
    }

    const auto velocity = selkor::getJsonPropertyByName (rule, "velocity");
    const auto pitches = selkor::getJsonPropertyByName (optionValue, "pitches");

    choicesForEachRole (context, roleNames, [&] (RoleTrack& track, const juce::var& role, int k)
    {
        // Shared onsets take precedence over voices; a role that has no voice of its own is
        // skipped.
        if (onsets != nullptr)
            context.fillHits (track, role, positionsToSteps (context, *onsets), velocity, a, k, pitches);
        else if (const auto* voice = selkor::findJsonProperty (voices, track.name))
            context.fillHits (track, role, positionsToSteps (context, *voice), velocity, a, k, pitches);
    });
}
}
