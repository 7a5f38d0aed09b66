#pragma once

#include <memory>

#include <juce_core/juce_core.h>

namespace Service
{
    /** Checks documents against a JSON Schema (the subset of the 2020-12 vocabulary that style
        documents use; other keywords are ignored) and reports the first place where a
        document breaks it, as one line: a path into the document ("(root)" for the document
        itself), a colon and a short sentence. Validation stops at that first message.

        Compiled patterns are kept per schema. Any thread: setSchema and validate take the
        validator's lock, so validations run one at a time and never see a half-replaced
        schema. */
    class JsonSchemaValidator
    {
    public:
        JsonSchemaValidator();
        ~JsonSchemaValidator();

        /** Replaces the schema (void or anything but an object: every document conforms) and
            forgets the compiled patterns. */
        void setSchema (const juce::var& newSchema);

        /** The first problem of the document, or an empty text when it conforms or when there
            is no schema object. */
        juce::String validate (const juce::var& document) const;

        /** The compiled patterns of one schema; filled on first use. */
        struct PatternCache;

    private:
        juce::var schema;
        std::unique_ptr<PatternCache> patterns;
        juce::CriticalSection lock;

        JUCE_DECLARE_NON_COPYABLE (JsonSchemaValidator)
    };

    /** The first problem of a value against a given schema, or an empty text. Keeps its
        compiled patterns for this call only and shares nothing, so it needs no lock. */
    juce::String validateAgainstSchema (const juce::var& value, const juce::var& schema);
}
