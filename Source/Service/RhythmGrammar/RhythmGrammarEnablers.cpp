/*
 * Turns a style's entry.enablers list into flags and rule lists on the shared Context, then
 * carries out the two flags that change how tracks loop and swing. applyEnablers looks up each
 * listed id among the rules, drops a rule whose "when" fails, and settles the rest with draws
 * keyed by the seed and by the position of rule and option. A winning contour or nudge rule joins
 * a list on the context, while a winning choice option raises a flag there. applyGridFeel reads
 * tripletGrid and oddCycle, so it has to run after applyEnablers, with the tracks already set up.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"

namespace Service::RhythmGrammar
{
namespace
{
    /** The flag a choice enabler's option names, or null for a name that is no feature. */
    bool* enablerFeatureFlag (Context& context, const juce::String& name)
    {
        // The match is exact and case-sensitive, so "Jam" gives null and ends up in the skipped
        // report.
        if (name == "tripletGrid") return &context.tripletGrid;
        if (name == "oddCycle")    return &context.oddCycle;
        if (name == "edits")       return &context.edits;
        if (name == "micro")       return &context.micro;
        if (name == "jam")         return &context.jam;
        if (name == "throws")      return &context.throws;
        if (name == "percOrch")    return &context.percOrch;

        return nullptr;
    }

    /** The chance of an enabler rule, 0..1: its "p" when a number, else 1. */
    double enablerChance (const juce::var& rule)
    {
        const auto* p = selkor::findJsonProperty (rule, "p");

        if (p == nullptr || ! selkor::isJsonNumber (*p))
            return 1.0;

        return juce::jlimit (0.0, 1.0, boundedDocumentNumber (selkor::getJsonNumber (*p, 1.0)));
    }

    /** An option's weight: a number, or an object's "w" (1 when it has none that is a number);
        anything else weighs 0. */
    double enablerOptionWeight (const juce::var& option)
    {
        if (selkor::isJsonNumber (option))
            return boundedDocumentNumber (selkor::getJsonNumber (option, 0.0));

        if (option.getDynamicObject() != nullptr)
        {
            const auto* w = selkor::findJsonProperty (option, "w");
            return w != nullptr && selkor::isJsonNumber (*w) ? boundedDocumentNumber (selkor::getJsonNumber (*w, 1.0)) : 1.0;
        }

        return 0.0;
    }

    // A kind found here is kept as a whole rule for later use. Null sends the caller on to the
    // choice branch.
    std::vector<RuleEntry>* enablerRuleList (Context& context, const juce::String& kind)
    {
        if (kind == "contour") return &context.contourRules;
        if (kind == "nudge")   return &context.nudgeRules;

        return nullptr;
    }
}

void applyEnablers (Context& context)
{
    const auto* entry = selkor::findJsonProperty (context.style, "entry");
    const auto* enablers = entry != nullptr ? selkor::findJsonProperty (*entry, "enablers") : nullptr;

    if (enablers == nullptr || ! enablers->isArray())
        return;

    // The style's own list, which no step changes, held by value while it is read.
    const auto list = *enablers;
    const auto seed = context.params.seed;
    auto& skipped = context.report.skipped;

    for (int x = 0; x < list.getArray()->size(); ++x)
    {
        const auto id = list.getArray()->getReference (x).toString();
        const auto* found = selkor::findJsonProperty (context.rules, id);

        if (found == nullptr || found->getDynamicObject() == nullptr)
        {
            skipped.addIfNotAlreadyThere (id + " (entry.enablers names no such rule)");
            continue;
        }

        const auto rule = *found;

        // A failed "when" drops the rule without a note, unlike an unknown id or kind, which is
        // reported.
        if (const auto* when = selkor::findJsonProperty (rule, "when"); when != nullptr && ! context.evalCondition (*when))
            continue;

        const auto* kindValue = selkor::findJsonProperty (rule, "kind");
        const auto kind = kindValue != nullptr ? kindValue->toString() : juce::String();
        const auto p = enablerChance (rule);
        // Keys the draw by list position: entry 0 uses 4601, entry 2 uses 4603. Skipped entries
        // still count, so an unknown id or a failed "when" leaves the draws of later rules alone,
        // while reordering the list changes them.
        const auto salt = 4601 + x;

        if (auto* ruleList = enablerRuleList (context, kind))
        {
            if (selkor::seededUnitNoise (seed, salt, 0, 0) < p)
                ruleList->push_back ({ id, rule });

            continue;
        }

        const auto* options = kind == "choice" ? selkor::findJsonProperty (rule, "options") : nullptr;

        if (options != nullptr && options->getDynamicObject() != nullptr)
        {
            // Options count from 1, unknown names included, because index 0 is the one used for
            // the contour and nudge draw above.
            int i = 0;

            for (const auto& option : options->getDynamicObject()->getProperties())
            {
                ++i;
                const auto name = option.name.toString();
                auto* flag = enablerFeatureFlag (context, name);

                // A name that is no feature is the style's fault, whatever the draw says.
                if (flag == nullptr)
                    skipped.addIfNotAlreadyThere (id + "." + name + " (not a rhythm enabler)");

                // Options are drawn separately, so one rule can raise several flags or none.
                // Weight 0.8 with p 0.5 gives 0.4; weight 3 with p 0.5 gives 1.5, held to 1.
                const auto chance = juce::jlimit (0.0, 1.0, enablerOptionWeight (option.value) * p);

                // The flag is raised but not cleared here, so when two rules name the same feature
                // one win is enough.
                if (flag != nullptr && selkor::seededUnitNoise (seed, salt, i, 0) < chance)
                    *flag = true;
            }

            continue;
        }

        // Reached by an unknown kind and also by a choice whose options are not an object.
        skipped.addIfNotAlreadyThere (kindValue != nullptr ? id + " (kind " + kind + " is not an enabler)"
                                                           : id + " (enabler)");
    }
}

void applyGridFeel (Context& context, int barSteps)
{
    if (context.tripletGrid)
    {
        // A 16-step bar leaves a remainder of 1, so the free tracks get the swing instead of a new
        // grid. A 12-step bar divides evenly and only the report mentions it.
        if (barSteps % 3 != 0)
        {
            juce::StringArray shuffled;

            for (auto& track : context.tracks)
            {
                if (track.active && ! track.excluded && ! track.skeleton)
                {
                    track.swing = 67;
                    shuffled.add (track.name);
                }
            }

            if (! shuffled.isEmpty())
                context.report.draws.add ("triplet grid: " + shuffled.joinIntoString (", ") + " shuffled to a twelve-step feel");
        }
        else
        {
            context.report.draws.add ("triplet grid: the style's own grid already divides into three");
        }
    }

    if (context.oddCycle)
    {
        // One draw serves both tracks, so kick and snare stay in the same loop: 0.3 gives 14, 0.7
        // gives 10. Against a 16-step bar a 14-step loop lines up again after 112 steps, or seven
        // bars.
        const auto length = selkor::seededUnitNoise (context.params.seed, 4610, 0, 0) < 0.5 ? 14 : 10;
        juce::StringArray looped;

        for (const auto* name : { "kick", "snare" })
        {
            if (auto* track = context.findTrack (name); track != nullptr && track->active)
            {
                // A cycle above 0 also takes the track out of the fill content and mute
                // interrupts, and makes it count as a voice for the polymetricVoices gate metric.
                track->cycle = length;
                looped.add (name);
            }
        }

        if (! looped.isEmpty())
            context.report.draws.add ("odd cycle: " + looped.joinIntoString (" and ") + " on a " + juce::String (length) + "-step loop against the bar");
    }
}
}
