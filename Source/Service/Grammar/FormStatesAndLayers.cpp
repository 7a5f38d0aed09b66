/*
 * Reads the section state machine of a style document and answers which section plays, in what
 * order sections run and how layers behave in each. The functions that take a whole style go
 * through findFormRule first and turn its void result into their own empty answer. formStateOrder
 * supplies the order used by the home choice and the "auto" draw, and layerPresenceAt expects such
 * an order from its caller. The document is only read; silenceBar and silenceStep write to the
 * track they are given.
 */
#include "Service/Grammar/FormStatesAndLayers.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <cmath>
#include <vector>

namespace Service::RhythmGrammar
{
namespace
{
    // A missing value and one that is no text both come back empty, so callers have a single case
    // to handle.
    juce::String textOf (const juce::var* value)
    {
        return value != nullptr && value->isString() ? value->toString() : juce::String();
    }

    /** A state's weight in the form: its dwell's expected value, 8 when it has none. */
    double formStateWeight (const juce::var& states, const juce::String& name)
    {
        const auto* state = selkor::findJsonProperty (states, name);

        if (state == nullptr || state->getDynamicObject() == nullptr)
            return 8.0;

        const auto* dwell = selkor::findJsonProperty (*state, "dwell");
        // The 8 also stands in for a missing "lo": a dwell of {"hi": 16} weighs (8 + 16) / 2 = 12.
        return dwell != nullptr ? expectedValue (*dwell, 8.0) : 8.0;
    }

    juce::var formStatesOf (const juce::var& form)
    {
        return selkor::getJsonPropertyByName (form, "states");
    }

    /** The state's value in a form rule, or null without a form, a name or such a state. Valid
        while the form is. */
    const juce::var* findFormState (const juce::var& form, const juce::String& state)
    {
        const auto* states = selkor::findJsonProperty (form, "states");
        return states != nullptr ? selkor::findJsonProperty (*states, state) : nullptr;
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

    // A form that passes has at least one state, so the order built from it is not empty.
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

    // Rejects names that no state has as well as states already listed. Since each round of the
    // walk lists one new state, exits that form a cycle still come to an end.
    auto isOpen = [&] (const juce::String& name)
    {
        return isState (name) && ! visited.contains (name);
    };

    // One backlog for the whole walk: a dead end resumes at the most recently offered exit.
    std::vector<juce::String> backlog;
    auto next = textOf (selkor::findJsonProperty (form, "start"));

    // With start a and exits b: 2 and c: 5, the walk lists a, then c. If c has no exits, the
    // backlog drops c as already listed and yields b, giving a, c, b.
    while (isOpen (next))
    {
        visited.add (next);

        juce::String candidate;
        // Starting below 0 lets an exit with weight 0, or with no numeric weight, be chosen. The
        // strict comparison further down keeps the first of equal weights.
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

                // Every open exit is kept, the chosen one included, because it is filtered out
                // when popped. An exit weighing -1 or less is never chosen directly but can still
                // be reached from here.
                backlog.push_back (name);
            }
        }

        // Runs only at a dead end. Entries may have been listed since they were pushed, so each is
        // tested again.
        while (candidate.isEmpty() && ! backlog.empty())
        {
            const auto popped = backlog.back();
            backlog.pop_back();

            if (isOpen (popped))
                candidate = popped;
        }

        next = candidate;
    }

    // The comparison respects case, so two states whose names differ only in case are both kept.
    for (const auto& state : states->getProperties())
        visited.addIfNotAlreadyThere (state.name.toString(), false);

    return visited;
}

double expectedValue (const juce::var& spec, double fallback)
{
    if (selkor::isJsonNumber (spec))
        return static_cast<double> (spec);

    if (spec.getDynamicObject() == nullptr)
        return fallback;

    const auto* options = selkor::findJsonProperty (spec, "options");

    if (options == nullptr || options->getDynamicObject() == nullptr)
    {
        // {"lo": 4, "hi": 12} gives 8 and {"lo": 4} alone gives 4. An object with neither number
        // gives the fallback, since hi follows lo.
        const auto lo = selkor::getJsonNumber (spec.getProperty ("lo", {}), fallback);
        const auto hi = selkor::getJsonNumber (spec.getProperty ("hi", {}), lo);
        return (lo + hi) / 2.0;
    }

    double weighted = 0.0;
    double weights = 0.0;

    for (const auto& option : options->getDynamicObject()->getProperties())
    {
        // {"4": 1, "8": 3} gives (4 + 24) / 4 = 7. Holding weights at 0 or above keeps a negative
        // one from pulling the mean outside the options.
        const auto weight = juce::jmax (0.0, selkor::getJsonNumber (option.value, 0.0));
        weighted += option.name.toString().getDoubleValue() * weight;
        weights += weight;
    }

    return weights > 0.0 ? weighted / weights : fallback;
}

LayerPresence parseLayerPresence (const juce::var& value)
{
    // The default of full is what void, objects and arrays end up with, as no branch below takes
    // them.
    LayerPresence presence;

    if (value.isBool())
    {
        presence.mode = (bool) value ? LayerPresence::Mode::full : LayerPresence::Mode::off;
    }
    else if (selkor::isJsonNumber (value))
    {
        const auto number = static_cast<double> (value);

        // NaN plays in full, as the style checks read it; infinities fall to the ends.
        if (std::isnan (number) || number >= 1.0)
            presence.mode = LayerPresence::Mode::full;
        else if (number <= 0.0)
            presence.mode = LayerPresence::Mode::off;
        else
            presence = { LayerPresence::Mode::chance, number };
    }
    else if (value.isString())
    {
        // The match is exact, so "Half" with a capital counts as thin.
        presence.mode = value.toString() == "half" ? LayerPresence::Mode::half : LayerPresence::Mode::thin;
    }

    return presence;
}

std::map<juce::String, LayerPresence> layerPresenceAt (const juce::var& form, const juce::StringArray& order,
                                                       const juce::String& state)
{
    std::map<juce::String, LayerPresence> result;
    juce::StringArray silencedLater;
    // For a state that is not in the order this is -1, so every state counts as later and no layer
    // can come out as playing.
    const auto at = order.indexOf (state);

    for (int n = 0; n < order.size(); ++n)
    {
        const auto* stateValue = findFormState (form, order[n]);
        auto* layers = stateValue != nullptr ? selkor::getJsonPropertyByName (*stateValue, "layers").getDynamicObject() : nullptr;

        // A state without layers changes nothing, so what earlier states decided stays in force.
        if (layers == nullptr)
            continue;

        for (const auto& layer : layers->getProperties())
        {
            const auto name = layer.name.toString();
            const auto presence = parseLayerPresence (layer.value);

            // Later states overwrite earlier ones up to the requested one. With bass full in
            // groove and off in break, bass is off at break, full at groove and also off at an
            // intro before them that does not mention it.
            if (n <= at)
            {
                result[name] = presence;
            }
            else if (presence.mode == LayerPresence::Mode::off)
            {
                // Remembering the name stops a still later state that plays the layer from marking
                // it off now. The layer then has no entry and the caller decides.
                silencedLater.addIfNotAlreadyThere (name);
            }
            else if (result.find (name) == result.end() && ! silencedLater.contains (name))
            {
                // It first plays in a later section, so it is silent in this one.
                result[name] = { LayerPresence::Mode::off, 1.0 };
            }
        }
    }

    return result;
}

void silenceBar (RoleTrack& track, int bar, const BarShape& shape)
{
    if (bar < 0 || shape.barSteps <= 0)
        return;

    // In 64 bits: a bar far beyond the track must not wrap around into it.
    const auto first = (std::int64_t) bar * shape.barSteps;
    // Limits the loop to the track: with 16-step bars, bar 7 covers steps 112 to 127, while bar 8
    // starts at 128 and clears nothing.
    const auto end = juce::jmin (first + shape.barSteps, (std::int64_t) RoleTrack::maximumSteps);

    for (auto i = first; i < end; ++i)
        silenceStep (track, (int) i);
}

void silenceStep (RoleTrack& track, int step)
{
    // Must come before the cast below, which would turn -1 into a huge index.
    if (step < 0 || step >= RoleTrack::maximumSteps)
        return;

    const auto i = (size_t) step;
    track.hit[i] = false;
    track.accent[i] = false;
    track.ratchet[i] = false;
    track.fillMark[i] = 0;
}

juce::StringArray formStateNames (const juce::var& style)
{
    const auto form = findFormRule (style);
    return form.isVoid() ? juce::StringArray() : formStateOrder (form);
}

juce::String homeFormState (const juce::var& style)
{
    const auto form = findFormRule (style);

    if (form.isVoid())
        return {};

    const auto states = formStatesOf (form);
    const auto order = formStateOrder (form);
    juce::String home;
    // A dwell of 0 can still win. Only a strictly larger weight replaces the best, so dwells of 8,
    // 16 and 16 pick the second state.
    double best = -1.0;

    for (const auto& name : order)
    {
        const auto weight = formStateWeight (states, name);

        if (weight > best)
        {
            best = weight;
            home = name;
        }
    }

    // Dwells of -1 and below (or not numbers at all) beat no state; a form with states still
    // has a home, so its first state plays rather than no section at all.
    if (home.isEmpty() && ! order.isEmpty())
        home = order[0];

    return home;
}

juce::String chooseFormState (const juce::var& style, const juce::String& section, std::uint64_t seed,
                              juce::String* warning)
{
    const auto form = findFormRule (style);

    if (form.isVoid())
        return {};

    const auto states = formStatesOf (form);
    const auto names = formStateOrder (form);
    // Trimming applies to state names as well as to "auto", so blanks around a request do not
    // cause a warning.
    const auto requested = section.trim();
    juce::String chosen;

    if (requested.equalsIgnoreCase ("auto"))
    {
        // A state with a dwell of 0 or less still has a chance; NaN weighs 1 as well.
        auto stateWeight = [&] (const juce::String& name) { return juce::jmax (1.0, formStateWeight (states, name)); };

        double total = 0.0;

        for (const auto& name : names)
            total += stateWeight (name);

        // Walks the weights until the drawn amount is used up: with weights 8 and 16 and a noise
        // of 0.5, r starts at 12, falls to 4, then to -12, and the second state is chosen.
        auto r = selkor::seededUnitNoise (seed, 4000, 0, 0) * total;

        for (const auto& name : names)
        {
            r -= stateWeight (name);

            if (r <= 0.0)
            {
                chosen = name;
                break;
            }
        }
    }
    else if (requested.isNotEmpty())
    {
        if (names.contains (requested))
            chosen = requested;
        else if (warning != nullptr)
            *warning = "section '" + requested + "' is not a state of this style's form; the home state plays";
    }

    // Reached with an empty request, with an unknown name, or when rounding leaves the draw above
    // 0 after the last state.
    if (chosen.isEmpty())
        chosen = homeFormState (style);

    return findFormState (form, chosen) != nullptr ? chosen : juce::String();
}

std::map<juce::String, int> formStateMacros (const juce::var& style, const juce::String& state)
{
    std::map<juce::String, int> macros;
    // Kept in a local because stateValue points into it. A void form has no states, so a missing
    // form and an unknown state meet in the same null check.
    const auto form = findFormRule (style);
    const auto* stateValue = findFormState (form, state);

    if (stateValue == nullptr || stateValue->getDynamicObject() == nullptr)
        return macros;

    if (auto* values = selkor::getJsonPropertyByName (*stateValue, "macros").getDynamicObject())
    {
        for (const auto& macro : values->getProperties())
        {
            if (! selkor::isJsonNumber (macro.value))
                continue;

            // Held before the cast: a document number may lie far outside an int (or be NaN).
            const auto number = static_cast<double> (macro.value);
            // The cast drops the fraction rather than rounding: 37.9 gives 37, and 250 is held to
            // 100.
            macros[macro.name.toString()] = std::isnan (number) ? 0 : (int) juce::jlimit (0.0, 100.0, number);
        }
    }

    return macros;
}

juce::var formStateObject (const juce::var& style, const juce::String& state)
{
    const auto form = findFormRule (style);
    const auto* stateValue = findFormState (form, state);
    // The form shares its objects with the style, so without the clone a caller's edit would
    // change the document itself.
    return stateValue != nullptr ? stateValue->clone() : juce::var();
}
}
