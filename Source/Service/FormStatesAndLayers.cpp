/*
 * Finds the form rule that a style document names and puts its states into one order. findFormRule
 * follows entry.form into the rules and gives void unless each check passes; formStateOrder then
 * walks the exits of such a rule. Both read names through textOf, so a missing value or one that
 * is no string reads as empty text.
 */
#include "FormStatesAndLayers.h"

#include "StyleJsonLookups.h"

#include <vector>

namespace Service::RhythmGrammar
{
namespace
{
    juce::String textOf (const juce::var* value)
    {
        return value != nullptr && value->isString() ? value->toString() : juce::String();
    }
}

juce::var findFormRule (const juce::var& style)
{
    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* rules = selkor::findJsonProperty (style, "rules");

    if (entry == nullptr || rules == nullptr)
        return {};

    const auto* rule = selkor::findJsonProperty (*rules, textOf (selkor::findJsonProperty (*entry, "form")));

    if (rule == nullptr || textOf (selkor::findJsonProperty (*rule, "kind")) != "form")
        return {};

    const auto* states = selkor::findJsonProperty (*rule, "states");

    if (states == nullptr || states->getDynamicObject() == nullptr
        || states->getDynamicObject()->getProperties().isEmpty())
        return {};

    return *rule;
}

juce::StringArray formStateOrder (const juce::var& form)
{
    juce::StringArray visited;
    const auto* statesValue = selkor::findJsonProperty (form, "states");
    auto* states = statesValue != nullptr ? statesValue->getDynamicObject() : nullptr;

    if (states == nullptr)
        return visited;

    auto isState = [states] (const juce::String& name)
    {
        return name.isNotEmpty() && states->hasProperty (name);
    };

    // Both the walk and the backlog ask this at the moment of use, since a name offered earlier
    // may have been listed meanwhile.
    auto isOpen = [&] (const juce::String& name)
    {
        return isState (name) && ! visited.contains (name);
    };

    // One backlog for the whole walk: a dead end resumes at the most recently offered exit.
    std::vector<juce::String> backlog;
    auto next = textOf (selkor::findJsonProperty (form, "start"));

    // Each pass lists a state that was not listed before, so exits that form a loop still end the
    // walk.
    while (isOpen (next))
    {
        visited.add (next);

        juce::String candidate;
        // Starts below 0 so that an exit of weight 0 can still be chosen; among equal weights the
        // first in the document wins.
        double best = -1.0;

        if (auto* exits = selkor::getJsonPropertyByName (states->getProperty (next), "exits").getDynamicObject())
        {
            for (const auto& exit : exits->getProperties())
            {
                const auto name = exit.name.toString();

                if (! isOpen (name))
                    continue;

                const auto weight = selkor::getJsonNumber (exit.value, 0.0);

                if (weight > best)
                {
                    best = weight;
                    candidate = name;
                }

                // The chosen exit is pushed as well and dropped later by isOpen. With A leading to
                // B (3) and C (1), and B without exits, the backlog holds B, C; at B the walk pops
                // C, giving A, B, C.
                backlog.push_back (name);
            }
        }

        while (candidate.isEmpty() && ! backlog.empty())
        {
            const auto popped = backlog.back();
            backlog.pop_back();

            if (isOpen (popped))
                candidate = popped;
        }

        next = candidate;
    }

    // The false keeps the comparison case-sensitive, as in isOpen, so "Break" and "break" stay two
    // states.
    for (const auto& state : states->getProperties())
        visited.addIfNotAlreadyThere (state.name.toString(), false);

    return visited;
}
}
