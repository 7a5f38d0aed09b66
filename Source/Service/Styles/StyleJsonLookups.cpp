/*
 * Reads properties and numbers from parsed style JSON so that a wrong shape ends in null, void or
 * a fallback instead of a converted value. The number test is the gate for the number reader, and
 * the tempo lookup is built from both and from the property lookup.
 */
#include "Service/Styles/StyleJsonLookups.h"

namespace selkor
{
const juce::var* findJsonProperty (const juce::var& value, const juce::String& name)
{
    // An Identifier may not be made from an empty text.
    auto* object = value.getDynamicObject();

    if (object == nullptr || name.isEmpty())
        return nullptr;

    return object->getProperties().getVarPointer (name);
}

double getJsonNumber (const juce::var& value, double fallback)
{
    return isJsonNumber (value) ? static_cast<double> (value) : fallback;
}

bool isJsonNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

juce::var getJsonPropertyByName (const juce::var& object, const juce::String& name)
{
    const auto* property = findJsonProperty (object, name);
    return property != nullptr ? *property : juce::var();
}

double styleDefaultTempo (const juce::var& style)
{
    const auto* meta = findJsonProperty (style, "meta");

    if (meta == nullptr || meta->getDynamicObject() == nullptr)
        return 0.0;

    // Returns at once, so a tempoBand beside a numeric tempoDefault is not looked at.
    if (const auto* tempo = findJsonProperty (*meta, "tempoDefault"); tempo != nullptr && isJsonNumber (*tempo))
        return getJsonNumber (*tempo, 0.0);

    if (const auto* band = findJsonProperty (*meta, "tempoBand"))
    {
        if (const auto* values = band->getArray(); values != nullptr && values->size() >= 2)
        {
            // An end that is no number reads as 0 and fails the test below: [120, 130] gives 125,
            // [120, "130"] gives 0.
            const auto low = getJsonNumber (values->getReference (0), 0.0);
            const auto high = getJsonNumber (values->getReference (1), 0.0);

            if (low > 0.0 && high > 0.0)
                return (low + high) / 2.0;
        }
    }

    return 0.0;
}
}
