#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
    /** Checks a document against the JSON Schema of style documents and reports the first
        place where it breaks the schema as one line, or nothing when it conforms.

        For now it only keeps the schema: every document conforms until the checks are
        written. Any thread; calls run one at a time. */
    class JsonSchemaValidator
    {
    public:
        /** Replaces the schema (void: no schema, every document conforms). */
        void setSchema (const juce::var& newSchema);

        /** The first problem of the document, or an empty text when it conforms. */
        juce::String validate (const juce::var& document) const;

    private:
        juce::var schema;
        juce::CriticalSection lock;
    };
}
