#include "Service/Grammar/GrammarBiases.h"

#include "Service/Grammar/StageDrawRule.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <cmath>

namespace Service
{
namespace
{
    /** Ids, names and words of a bias as text: strings as they are, numbers in decimal,
        anything else (objects, arrays, booleans, void) empty, so it names nothing. */
    juce::String biasText (const juce::var* value)
    {
        if (value == nullptr)
            return {};

        if (value->isString() || selkor::isJsonNumber (*value))
            return value->toString();

        return {};
    }

    juce::String biasText (const juce::var& object, const char* name)
    {
        return biasText (selkor::findJsonProperty (object, name));
    }

    /** The slot of a property of an object, or null. */
    juce::var* biasPropertySlot (juce::var& object, const juce::String& name)
    {
        auto* dynamic = object.getDynamicObject();

        // An Identifier may not be made from an empty text.
        if (dynamic == nullptr || name.isEmpty())
            return nullptr;

        return dynamic->getProperties().getVarPointer (name);
    }

    /** Calls fn (name, slot) for every property of an object, in order, with the stored value
        so that it may be edited in place. */
    template <typename Fn>
    void forEachBiasProperty (juce::var& object, Fn&& fn)
    {
        if (auto* dynamic = object.getDynamicObject())
        {
            auto& properties = dynamic->getProperties();

            for (int i = 0; i < properties.size(); ++i)
                fn (properties.getName (i).toString(), *properties.getVarPointerAt (i));
        }
    }

    /** Trimmed text made only of the digits 0-9: a beat number in an onset list or a weights
        key, as against an off-beat such as "1&". An empty text counts as digits too, so it
        is never taken for an off-beat. */
    bool biasIsBeatNumber (const juce::String& text)
    {
        return text.trim().containsOnly ("0123456789");
    }

    /** A map entry; anything but a number counts 1. */
    double biasMapEntry (const juce::Array<juce::var>& map, int index)
    {
        return selkor::getJsonNumber (map.getReference (index), 1.0);
    }

    /** The field a "roles." target edits inside one role: the path inside the role, then the
        target's own field after a dot. */
    juce::String biasRoleField (const juce::String& path, const juce::String& field)
    {
        if (path.isNotEmpty() && field.isNotEmpty())
            return path + "." + field;

        return path.isNotEmpty() ? path : field;
    }

    /** The role key and the path inside the role of an id "roles.<role>.<path>". */
    void splitBiasRoleId (const juce::String& id, juce::String& role, juce::String& path)
    {
        const auto rest = id.fromFirstOccurrenceOf ("roles.", false, false);
        role = rest.upToFirstOccurrenceOf (".", false, false);
        path = rest.contains (".") ? rest.fromFirstOccurrenceOf (".", false, false) : juce::String();
    }

    /** An option object's weight "w" is edited; a missing one starts at 1. */
    void applyBiasToOption (juce::var& option, double amount, const juce::String& mode)
    {
        if (auto* object = option.getDynamicObject())
        {
            if (! object->hasProperty ("w"))
                object->setProperty ("w", 1.0);

            applyBiasMode (*biasPropertySlot (option, "w"), amount, mode);
            return;
        }

        applyBiasMode (option, amount, mode);
    }

    /** How much an option's onsets lean the way weighBy names: for "density" the onsets per
        sixteen steps (held to 0..1), for any other word the share of off-beat onsets. */
    double biasOnsetMeasure (const juce::var& option, const juce::String& weighBy)
    {
        const auto* onsets = selkor::findJsonProperty (option, "onsets");
        const auto* list = onsets != nullptr ? onsets->getArray() : nullptr;

        if (list == nullptr)
            return 0.0;

        if (weighBy == "density")
            return juce::jlimit (0.0, 1.0, list->size() * 0.0625);

        if (list->isEmpty())
            return 0.0;

        int offBeats = 0;

        for (const auto& onset : *list)
            if (! biasIsBeatNumber (onset.toString()))
                ++offBeats;

        return (double) offBeats / (double) list->size();
    }

    void applyBiasWeighBy (juce::var& rule, const juce::String& weighBy, double amount, const juce::String& mode)
    {
        if (auto* options = ruleValueAtPath (rule, "options"); options != nullptr && options->getDynamicObject() != nullptr)
        {
            forEachBiasProperty (*options, [&] (const juce::String&, juce::var& option)
            {
                const auto factor = (amount - 1.0) * biasOnsetMeasure (option, weighBy) + 1.0;

                if (option.getDynamicObject() != nullptr || selkor::isJsonNumber (option))
                    applyBiasToOption (option, factor, mode);
            });

            return;
        }

        if (weighBy != "syncopation")
            return;

        if (auto* weights = ruleValueAtPath (rule, "weights"))
        {
            forEachBiasProperty (*weights, [&] (const juce::String& position, juce::var& weight)
            {
                if (selkor::isJsonNumber (weight) && ! biasIsBeatNumber (position))
                    applyBiasMode (weight, amount, mode);
            });
        }
    }

    /** The numbers of the rule's option table that the target's "options" name. */
    void applyBiasToNamedOptions (juce::var& rule, const juce::Array<juce::var>& names, const juce::String& field,
                                  double amount, const juce::String& mode)
    {
        auto* options = ruleValueAtPath (rule, field == "count" ? "count.options" : "options");

        if (options == nullptr || options->getDynamicObject() == nullptr)
            return;

        for (const auto& name : names)
            if (auto* option = biasPropertySlot (*options, biasText (&name)))
                applyBiasToOption (*option, amount, mode);
    }

    void applyBiasToField (juce::var& rule, const juce::var& target, const juce::String& field, double amount,
                           const juce::String& mode)
    {
        auto* value = ruleValueAtPath (rule, field.isNotEmpty() ? field : juce::String ("weights"));

        if (value == nullptr)
            return;

        auto* object = value->getDynamicObject();

        if (object == nullptr || object->hasProperty ("default"))
        {
            applyBiasMode (*value, amount, mode);
            return;
        }

        juce::StringArray names;

        for (const auto* key : { "positions", "options" })
            if (const auto* list = selkor::getJsonPropertyByName (target, key).getArray())
                for (const auto& name : *list)
                    names.add (biasText (&name));

        forEachBiasProperty (*value, [&] (const juce::String& name, juce::var& number)
        {
            if (selkor::isJsonNumber (number) && (names.isEmpty() || names.contains (name)))
                applyBiasMode (number, amount, mode);
        });
    }

    /** The mapped amount of a target at the macro's power 0..1, or false when the target has
        no usable map. */
    bool biasAmount (const juce::var& target, double power, double& amount)
    {
        const auto* map = selkor::getJsonPropertyByName (target, "map").getArray();

        if (map == nullptr || map->size() < 2)
            return false;

        const auto from = biasMapEntry (*map, 0);
        const auto to = biasMapEntry (*map, 1);

        if (biasText (target, "curve") == "exp")
            amount = from * std::pow (juce::jmax (to / juce::jmax (from, 0.000001), 0.000001), power);
        else
            amount = from + (to - from) * power;

        return true;
    }

    /** The rule or stage a target names: the "rule" text, else the drawing rule of a "stage"
        text; empty when it names neither. */
    juce::String biasTargetId (const juce::var& style, const juce::var& target)
    {
        if (const auto* rule = selkor::findJsonProperty (target, "rule"))
            return biasText (rule);

        const auto* stage = selkor::findJsonProperty (target, "stage");

        if (stage == nullptr || ! stage->isString())
            return {};

        return stageDrawRule (style, stage->toString());
    }

    void applyBiasToRoles (juce::var& roles, const juce::String& id, const juce::var& target, double amount)
    {
        juce::String role, path;
        splitBiasRoleId (id, role, path);
        const auto field = biasRoleField (path, biasText (target, "field"));

        forEachBiasProperty (roles, [&] (const juce::String& name, juce::var& roleValue)
        {
            if ((role != "*" && name != role) || roleValue.getDynamicObject() == nullptr)
                return;

            auto copy = target.clone();

            if (auto* object = copy.getDynamicObject())
                object->setProperty ("field", field);

            applyBiasTarget (roleValue, copy, amount);
        });
    }
}

void applyStyleBiases (const juce::var& style, juce::var& rules, juce::var& roles, const juce::String& sequencer,
                       const std::function<int (const juce::String&)>& macroValue)
{
    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* biases = entry != nullptr ? selkor::findJsonProperty (*entry, "biases") : nullptr;

    if (biases == nullptr || ! biases->isArray() || ! macroValue)
        return;

    // The list belongs to the style, which nothing here changes; the rules copy may be edited
    // by an earlier bias, so each bias is looked up again.
    for (const auto& biasId : *biases->getArray())
    {
        const auto bias = selkor::getJsonPropertyByName (rules, biasText (&biasId));

        if (bias.getDynamicObject() == nullptr)
            continue;

        const auto* macro = selkor::findJsonProperty (bias, "macro");
        const auto* targets = selkor::findJsonProperty (bias, "targets");

        if (macro == nullptr || targets == nullptr || ! targets->isArray())
            continue;

        const auto macroName = biasText (macro);

        if (! macroName.startsWith (sequencer))
            continue;

        const auto power = macroValue (macroName) / 100.0;
        // A copy of the list: a target may edit the bias rule itself.
        const auto targetList = *targets->getArray();

        for (const auto& target : targetList)
        {
            const auto id = biasTargetId (style, target);
            double amount = 1.0;

            if (id.isEmpty() || ! biasAmount (target, power, amount))
                continue;

            if (id.startsWith ("roles."))
            {
                applyBiasToRoles (roles, id, target, amount);
                continue;
            }

            if (auto* rule = biasPropertySlot (rules, id); rule != nullptr && rule->getDynamicObject() != nullptr)
                applyBiasTarget (*rule, target, amount);
        }
    }
}

void applyBiasTarget (juce::var& rule, const juce::var& target, double amount)
{
    const auto* modeValue = selkor::findJsonProperty (target, "mode");
    const auto mode = modeValue != nullptr ? biasText (modeValue) : juce::String ("multiply");
    const auto field = biasText (target, "field");

    if (const auto* weighBy = selkor::findJsonProperty (target, "weighBy"); weighBy != nullptr && weighBy->isString())
    {
        applyBiasWeighBy (rule, weighBy->toString(), amount, mode);
        return;
    }

    if (const auto* names = selkor::getJsonPropertyByName (target, "options").getArray();
        names != nullptr && (field.isEmpty() || field == "w" || field == "count"))
    {
        applyBiasToNamedOptions (rule, *names, field, amount, mode);
        return;
    }

    applyBiasToField (rule, target, field, amount, mode);
}

void applyBiasMode (juce::var& value, double amount, const juce::String& mode)
{
    if (! selkor::isJsonNumber (value))
    {
        if (auto* fallback = biasPropertySlot (value, "default"); fallback != nullptr && selkor::isJsonNumber (*fallback))
            applyBiasMode (*fallback, amount, mode);

        return;
    }

    const auto old = static_cast<double> (value);

    if (mode == "set")
        value = amount;
    else if (mode == "add")
        value = old + amount;
    else
        value = old * amount;
}

juce::var* ruleValueAtPath (juce::var& value, const juce::String& path)
{
    if (path.isEmpty())
        return &value;

    auto* current = &value;

    for (const auto& token : juce::StringArray::fromTokens (path, ".", {}))
    {
        if (auto* list = current->getArray())
        {
            if (token.isEmpty() || ! token.containsOnly ("0123456789"))
                return nullptr;

            // Longer than any index an array can have; keeps the reading from overflowing.
            const auto index = token.length() > 9 ? -1 : token.getIntValue();

            if (! juce::isPositiveAndBelow (index, list->size()))
                return nullptr;

            current = &list->getReference (index);
            continue;
        }

        current = biasPropertySlot (*current, token);

        if (current == nullptr)
            return nullptr;
    }

    return current;
}

juce::StringArray biasDrivenMacros (const juce::var& style, const juce::String& sequencer)
{
    juce::StringArray names;
    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* biases = entry != nullptr ? selkor::findJsonProperty (*entry, "biases") : nullptr;
    const auto* rules = selkor::findJsonProperty (style, "rules");

    if (biases == nullptr || ! biases->isArray() || rules == nullptr)
        return names;

    auto targetCounts = [&] (const juce::var& target)
    {
        if (const auto* rule = selkor::findJsonProperty (target, "rule"))
        {
            const auto id = biasText (rule);

            if (id.startsWith ("roles."))
            {
                juce::String role, path;
                splitBiasRoleId (id, role, path);
                return biasRoleField (path, biasText (target, "field")).isNotEmpty();
            }

            return selkor::findJsonProperty (*rules, id) != nullptr;
        }

        const auto* stage = selkor::findJsonProperty (target, "stage");
        return stage != nullptr && stage->isString() && stageDrawRule (style, stage->toString()).isNotEmpty();
    };

    for (const auto& biasId : *biases->getArray())
    {
        const auto* bias = selkor::findJsonProperty (*rules, biasText (&biasId));

        if (bias == nullptr)
            continue;

        const auto macro = biasText (*bias, "macro");
        const auto* targets = selkor::findJsonProperty (*bias, "targets");

        if (targets == nullptr || ! targets->isArray() || ! macro.startsWith (sequencer + "."))
            continue;

        for (const auto& target : *targets->getArray())
        {
            if (targetCounts (target))
            {
                names.addIfNotAlreadyThere (macro.fromLastOccurrenceOf (".", false, false));
                break;
            }
        }
    }

    return names;
}
}
