/*
 * Compares two JSON values in depth, either loosely or strictly. One recursion walks objects and
 * arrays for both, and the comparison function passed along decides only where neither side is a
 * container. Property order in objects does not matter; element order in arrays does.
 */
#include "Service/JsonEquality.h"

#include "Service/Styles/StyleJsonLookups.h"

namespace Service
{
namespace
{
    using ScalarEquals = bool (*) (const juce::var&, const juce::var&);

    // Documents are bounded in depth when they are read, so the recursion is bounded too.
    bool structurallyEqual (const juce::var& a, const juce::var& b, ScalarEquals scalarsEqual)
    {
        auto* objectA = a.getDynamicObject();
        auto* objectB = b.getDynamicObject();

        if (objectA != nullptr || objectB != nullptr)
        {
            if (objectA == nullptr || objectB == nullptr)
                return false;

            const auto& propertiesA = objectA->getProperties();
            const auto& propertiesB = objectB->getProperties();

            // Equal counts make the one-way search below enough: names are unique within an
            // object, so if all of A's are found in B, B has no others.
            if (propertiesA.size() != propertiesB.size())
                return false;

            for (const auto& property : propertiesA)
            {
                const auto* other = propertiesB.getVarPointer (property.name);

                if (other == nullptr || ! structurallyEqual (property.value, *other, scalarsEqual))
                    return false;
            }

            return true;
        }

        const auto* arrayA = a.getArray();
        const auto* arrayB = b.getArray();

        if (arrayA != nullptr || arrayB != nullptr)
        {
            // An array never equals a scalar, and the size check keeps the index below valid for
            // both.
            if (arrayA == nullptr || arrayB == nullptr || arrayA->size() != arrayB->size())
                return false;

            for (int i = 0; i < arrayA->size(); ++i)
                if (! structurallyEqual (arrayA->getReference (i), arrayB->getReference (i), scalarsEqual))
                    return false;

            return true;
        }

        return scalarsEqual (a, b);
    }

    using selkor::isJsonNumber;

    // The framework's comparison converts between kinds, so the number 1 equals the text "1" here.
    bool looseScalarsEqual (const juce::var& a, const juce::var& b)
    {
        return a == b;
    }

    // Both sides must be of the same kind: true and the text "true" differ. Numbers compare by
    // their double value, whatever type stores them.
    bool strictScalarsEqual (const juce::var& a, const juce::var& b)
    {
        if (isJsonNumber (a) || isJsonNumber (b))
            return isJsonNumber (a) && isJsonNumber (b) && static_cast<double> (a) == static_cast<double> (b);

        if (a.isBool() || b.isBool())
            return a.isBool() && b.isBool() && static_cast<bool> (a) == static_cast<bool> (b);

        if (a.isString() || b.isString())
            return a.isString() && b.isString() && a.toString() == b.toString();

        // Void and undefined both count as null and equal each other. Any other kind that gets
        // this far, such as binary data, equals nothing, not even itself.
        const auto aIsNull = a.isVoid() || a.isUndefined();
        const auto bIsNull = b.isVoid() || b.isUndefined();
        return aIsNull && bIsNull;
    }
}

bool deepEquals (const juce::var& a, const juce::var& b)
{
    return structurallyEqual (a, b, looseScalarsEqual);
}

bool strictDeepEquals (const juce::var& a, const juce::var& b)
{
    return structurallyEqual (a, b, strictScalarsEqual);
}
}
