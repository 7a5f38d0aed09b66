#include "Service/Fingerprint/FingerprintCook.h"

#include "Service/Styles/StyleJsonLookups.h"

namespace Service
{
    bool readFingerprintStyleNames (const juce::var& style, juce::String& id, juce::String& name)
    {
        if (const auto* found = selkor::findJsonProperty (style, "id"))
            id = found->toString();

        if (const auto* found = selkor::findJsonProperty (style, "name"))
            name = found->toString();

        // An array reads as an object to the framework; a style document is a JSON object.
        return style.getDynamicObject() != nullptr;
    }
}
