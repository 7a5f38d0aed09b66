/*
 * Resolves names from a style into onsets and weights for the steps of one bar. onsetsOf answers
 * which steps a name strikes, and fieldWeights spreads such onsets into a weight per step, raising
 * the strokes and their neighbours above a baseline. Both look names up in the same rules and pass
 * a depth along, which bounds chains of references. Finished fields are kept in the context's
 * cache, so a field reflects the hits that existed when it was first asked for.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>

namespace Service::RhythmGrammar
{
namespace
{
    // Field and onset references may chain through rules; a chain that loops back on itself
    // ends here instead of recursing without end.
    constexpr int fieldsDepthLimit = 6;

    double fieldsNumberOr (const juce::var& object, const juce::String& name, double fallback)
    {
        return selkor::getJsonNumber (selkor::getJsonPropertyByName (object, name), fallback);
    }

    // Keeps the larger of the old and new weight, so overlapping onsets do not add up and their
    // order does not matter. The index is unchecked: callers wrap or test the step first.
    void fieldsRaise (std::vector<double>& field, int step, double value)
    {
        auto& weight = field[(size_t) step];
        weight = std::max (weight, value);
    }
}

// Tries a track, then a stored onset set, then a rule, so a track hides a rule of the same name. A
// field rule passes the question on to its "from", and a pattern rule supplies its own onsets. An
// unknown name, another kind or too long a chain gives a set of size 0, not a bar of false steps.
StepSet onsetsOf (Context& context, const juce::String& name, int depth)
{
    const auto barSteps = context.barSteps();

    if (const auto* track = context.findTrack (name))
    {
        StepSet set ((size_t) barSteps, false);

        // A bar longer than the track arrays keeps false in its tail.
        for (int i = 0; i < barSteps && i < RoleTrack::maximumSteps; ++i)
            set[(size_t) i] = track->hit[(size_t) i];

        return set;
    }

    if (const auto stored = context.onsetSets.find (name); stored != context.onsetSets.end())
        return stored->second;

    if (depth < fieldsDepthLimit)
    {
        if (const auto* rule = selkor::findJsonProperty (context.rules, name))
        {
            const auto kind = selkor::getJsonPropertyByName (*rule, "kind").toString();

            if (kind == "field")
            {
                if (const auto* from = selkor::findJsonProperty (*rule, "from"))
                    return onsetsOf (context, from->toString(), depth + 1);
            }
            else if (kind == "pattern")
            {
                if (const auto* onsets = selkor::findJsonProperty (*rule, "onsets"))
                    return positionsToSteps (context, *onsets);
            }
        }
    }

    return {};
}

std::vector<double> fieldWeights (Context& context, const juce::String& name, int depth)
{
    // A cached field is a snapshot: hits written later do not alter it until its entry is removed.
    if (const auto cached = context.fieldCache.find (name); cached != context.fieldCache.end())
        return cached->second;

    const auto barSteps = context.barSteps();
    std::vector<double> field ((size_t) barSteps, 1.0);

    // Returned without being cached, so a field cut short by a long chain is not remembered for a
    // later, shallower call.
    if (depth > fieldsDepthLimit)
        return field;

    const auto* rule = selkor::findJsonProperty (context.rules, name);
    const auto ruleIsObject = rule != nullptr && rule->getDynamicObject() != nullptr;

    if (rule != nullptr && ! ruleIsObject)
        return field;

    // Without a rule the name itself is the source, so a role name works as a field with these
    // default weights. An object rule replaces it with its own "from".
    auto from = name;
    double onStroke = 1.0, after = 0.45, before = 0.35, baseline = 0.2;

    if (ruleIsObject)
    {
        from = selkor::getJsonPropertyByName (*rule, "from").toString();
        onStroke = fieldsNumberOr (*rule, "onStroke", onStroke);
        after = fieldsNumberOr (*rule, "after", after);
        before = fieldsNumberOr (*rule, "before", before);
        baseline = fieldsNumberOr (*rule, "baseline", baseline);
    }

    const auto fromDensity = from == "drumDensity";
    StepSet onsets;

    if (from.isNotEmpty() && ! fromDensity)
        onsets = onsetsOf (context, from, depth + 1);

    const auto hasOnsets = std::find (onsets.begin(), onsets.end(), true) != onsets.end();

    // A name with neither rule nor onsets stays neutral at 1.0 and is not cached, so onsets that
    // appear later still count. "drumDensity" without a rule ends here too, since no onsets are
    // looked up for it.
    if (rule == nullptr && ! hasOnsets)
        return field;

    // Offsets are read as bounded integers: a key such as "99999999999" must not overflow the
    // step arithmetic below.
    std::vector<std::pair<int, double>> offsets;

    if (ruleIsObject && barSteps > 0)
    {
        if (auto* at = selkor::getJsonPropertyByName (*rule, "at").getDynamicObject())
        {
            for (const auto& property : at->getProperties())
            {
                const auto offset = integerOfText (property.name.toString());

                if (offset != 0)
                    offsets.emplace_back (offset, std::max (selkor::getJsonNumber (property.value, 0.0), 0.0));
            }
        }
    }

    // For a rule without a source, this baseline and the floors below make up the whole field
    // before any inversion.
    std::fill (field.begin(), field.end(), baseline);

    if (fromDensity)
    {
        for (const auto& track : context.tracks)
        {
            if (! track.active || track.excluded)
                continue;

            // Tracks add up here instead of competing for the maximum: over a baseline of 0.2,
            // hits of velocity 127 and 64 on one step give about 1.7.
            for (int i = 0; i < barSteps && i < RoleTrack::maximumSteps; ++i)
                if (track.hit[(size_t) i])
                    field[(size_t) i] += track.velocity[(size_t) i] / 127.0;
        }
    }
    else if (from.isNotEmpty())
    {
        const auto reach = std::min ((int) onsets.size(), barSteps);

        for (int i = 0; i < reach; ++i)
        {
            if (! onsets[(size_t) i])
                continue;

            // With the defaults, an onset on step 0 of 16 gives step 0 a weight of 1.0, step 1
            // 0.45 and step 15 0.35, since neighbours wrap around the bar. Steps that no onset
            // reaches stay at 0.2.
            fieldsRaise (field, i, onStroke);
            fieldsRaise (field, Utility::floorMod (i + 1, barSteps), after);
            fieldsRaise (field, Utility::floorMod (i - 1, barSteps), before);

            // The sum is made in 64 bits, because an offset near the integer limit plus i would
            // overflow an int.
            for (const auto& [offset, weight] : offsets)
                fieldsRaise (field, Utility::floorMod ((std::int64_t) i + offset, barSteps), weight);
        }
    }

    if (ruleIsObject)
    {
        // Floors are raised before the inversion, so in an inverse field a floored step ends up
        // with less weight, not more.
        if (auto* floors = selkor::getJsonPropertyByName (*rule, "floor").getDynamicObject())
        {
            for (const auto& property : floors->getProperties())
            {
                const auto step = context.positionToStep (property.name.toString());

                if (step >= 0 && step < barSteps)
                    fieldsRaise (field, step, selkor::getJsonNumber (property.value, 0.0));
            }
        }

        const auto inverse = selkor::getJsonPropertyByName (*rule, "inverse");

        if (inverse.getDynamicObject() != nullptr)
        {
            const auto offset = fieldsNumberOr (inverse, "offset", 0.35);

            // Strong steps become weak ones: with the default offset 0.35, a weight of 1.0 turns
            // into about 0.74 and 0.2 into about 1.82. The offset also keeps a weight of 0 from
            // dividing by zero.
            for (auto& weight : field)
                weight = 1.0 / (weight + offset);
        }
    }

    context.fieldCache[name] = field;
    return field;
}
}
