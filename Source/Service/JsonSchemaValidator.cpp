/*
 * Stores a private clone of the schema, swapped under the lock that validate also takes.
 */
#include "JsonSchemaValidator.h"

namespace Service
{
void JsonSchemaValidator::setSchema (const juce::var& newSchema)
{
    const juce::ScopedLock sl (lock);
    schema = newSchema.clone();
}

juce::String JsonSchemaValidator::validate (const juce::var&) const
{
    const juce::ScopedLock sl (lock);
    return {};
}
}
