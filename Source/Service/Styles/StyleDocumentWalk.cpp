/*
 * Reads style documents without assuming their shape: a value of the wrong kind gives an empty
 * text, an empty list, null or false. The text and number readers reach properties through
 * childProperty, which holds the tests for a non-object and an empty name. Name gathering is one
 * recursive walk whose result is then sorted into rules and roles, while patch paths are matched
 * to rule ids by their longest dotted prefix.
 */
#include "Service/Styles/StyleDocumentWalk.h"

#include "Service/Styles/StyleJsonLookups.h"

#include <cmath>

namespace Service
{
namespace
{
    using selkor::isJsonNumber;

    void addOnce (juce::StringArray& list, const juce::String& text)
    {
        // The false makes the comparison case-sensitive, so "Kick" and "kick" are two entries.
        list.addIfNotAlreadyThere (text, false);
    }
}

bool isObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

juce::String scalarText (const juce::var& value)
{
    if (value.isObject() || value.isArray() || value.isVoid() || value.isUndefined())
        return {};

    // The framework writes a boolean as "1" or "0", not as "true" or "false".
    return value.toString();
}

juce::String propertyText (const juce::var& value, const juce::String& name)
{
    const auto* property = childProperty (value, name);
    return property != nullptr ? scalarText (*property) : juce::String();
}

juce::StringArray propertyNames (const juce::var& value)
{
    juce::StringArray names;

    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            names.add (property.name.toString());

    return names;
}

juce::StringArray elementTexts (const juce::var& array)
{
    juce::StringArray texts;

    if (const auto* elements = array.getArray())
        for (const auto& element : *elements)
            texts.add (scalarText (element));

    return texts;
}

const juce::var* childProperty (const juce::var& value, const juce::String& name)
{
    // An Identifier may not be made from an empty text.
    auto* object = value.getDynamicObject();

    if (object == nullptr || name.isEmpty())
        return nullptr;

    // The pointer leads into the object's own property set, so it must not be kept across a change
    // to that object.
    return object->getProperties().getVarPointer (name);
}

bool numberProperty (const juce::var& value, const juce::String& name, double& number)
{
    const auto* property = childProperty (value, name);

    if (property == nullptr || ! isJsonNumber (*property))
        return false;

    // Written on success only; a caller may preset the number and keep that default when the
    // result is false.
    number = static_cast<double> (*property);
    return true;
}

bool weightProperty (const juce::var& value, const juce::String& name, double& number)
{
    const auto* property = childProperty (value, name);

    if (property == nullptr)
        return false;

    // A plain 0.3 is taken by the first call, { "w": 0.3 } by the second. When both fail, the
    // number is left as it was.
    return numberProperty (value, name, number) || numberProperty (*property, "w", number);
}

bool numbersEqual (double a, double b)
{
    // A NaN is less than nothing, so it counts as equal to any number.
    return ! (a < b) && ! (b < a);
}

double toThousandths (double value)
{
    // 0.12345 becomes 123.45, rounds to 123 and gives 0.123.
    return std::round (value * 1000.0) / 1000.0;
}

juce::var textArray (const juce::StringArray& texts)
{
    juce::Array<juce::var> array;

    for (const auto& text : texts)
        array.add (text);

    return array;
}

juce::String clipText (const juce::String& text)
{
    // Trimming comes first so that leading blanks do not use up the limit; the cut itself may
    // leave a blank at the end.
    return text.trim().substring (0, 2000);
}

void collectNames (const juce::var& value, juce::StringArray& names)
{
    // Numbers, booleans and void match none of the branches and add nothing. Repeated names stay
    // in the list.
    if (value.isString())
    {
        names.add (value.toString());
    }
    else if (const auto* array = value.getArray())
    {
        for (const auto& element : *array)
            collectNames (element, names);
    }
    else if (auto* object = value.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
        {
            names.add (property.name.toString());
            collectNames (property.value, names);
        }
    }
}

juce::String longestRuleIdPrefix (const juce::StringArray& ruleIds, const juce::String& text)
{
    juce::String best;

    // With the ids "field" and "field.kick", the text "field.kick.w" gives "field.kick". The added
    // dot keeps "field.ki" from matching it.
    for (const auto& id : ruleIds)
        if (id.isNotEmpty() && id.length() > best.length() && (text == id || text.startsWith (id + ".")))
            best = id;

    return best;
}

juce::StringArray touchedRuleIds (const juce::var& patch, const juce::StringArray& ruleIds)
{
    juce::StringArray touched;
    auto* object = patch.getDynamicObject();

    if (object == nullptr)
        return touched;

    auto addPath = [&] (const juce::String& path)
    {
        const auto id = longestRuleIdPrefix (ruleIds, path);
        // A path that continues no known id, such as a rule the patch introduces, is still
        // reported under its own text.
        addOnce (touched, id.isNotEmpty() ? id : path);
    };

    for (const auto& property : object->getProperties())
    {
        const auto key = property.name.toString();

        if (key == "rules")
        {
            if (auto* rules = property.value.getDynamicObject())
                for (const auto& rule : rules->getProperties())
                    addPath (rule.name.toString());
        }
        else if (key.startsWith ("rules."))
        {
            // Drops the six characters of "rules.", so "rules.field.kick.w" is looked up as
            // "field.kick.w".
            addPath (key.substring (6));
        }
    }

    return touched;
}

void classifyReferencedNames (const juce::var& value, const juce::StringArray& knownRules,
                              const juce::StringArray& knownRoles, juce::StringArray& rules,
                              juce::StringArray& roles)
{
    juce::StringArray names;
    collectNames (value, names);

    for (const auto& name : names)
    {
        // The order decides for a name that is both: it counts as a rule. Names that are neither
        // are dropped.
        if (knownRules.contains (name))
            addOnce (rules, name);
        else if (name.startsWith ("roles.") && knownRoles.contains (name.substring (6)))
            addOnce (roles, name.substring (6));
        else if (knownRoles.contains (name))
            addOnce (roles, name);
    }
}

bool hasNamedProperty (const juce::var& object, const juce::String& name)
{
    return childProperty (object, name) != nullptr;
}

bool sharesAnyKey (const juce::var& first, const juce::var& second)
{
    auto* firstObject = first.getDynamicObject();
    auto* secondObject = second.getDynamicObject();

    if (firstObject == nullptr || secondObject == nullptr)
        return false;

    // Compares names only, not values; two empty objects share nothing.
    for (const auto& property : secondObject->getProperties())
        if (firstObject->hasProperty (property.name))
            return true;

    return false;
}
}
