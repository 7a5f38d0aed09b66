#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
    /** Who made a style document and how. */
    enum StyleProvenanceKind
    {
        provenanceNone = 0,
        provenanceFactory = 1,
        provenanceHuman = 2,
        provenanceAi = 3,
        provenanceAiAssisted = 4,
        provenanceDerived = 5
    };

    /** Who is writing, as the style library stamps it into meta.origin. One per thread, made
        with these defaults on first use; nothing in the program changes it, so every write is
        stamped as Selkor's own. */
    struct AuthoringContext
    {
        juce::String by { "Selkor" };
        /** Written only when isAgent. */
        juce::String agent;
        juce::String brief;
        juce::String reasoning;
        juce::String tool;
        bool isAgent = false;
        juce::StringArray basis;
        /** Written, with sourcesVerified, only when there is a basis. */
        juce::String sources;
        bool sourcesVerified = false;
    };

    /** What a write does to a document, which decides the kind it is stamped with. */
    enum class OriginAction
    {
        /** A whole style written. */
        write,
        /** A user patch written. */
        patch,
        /** A user style saved from another style. */
        derive
    };

    /** The calling thread's context. */
    AuthoringContext& authoringContext();

    /** A copy of the calling thread's context. */
    AuthoringContext getAuthoringContext();

    /** Replaces every field of the calling thread's context. */
    void setAuthoringContext (const AuthoringContext& context);

    /** "factory", "human", "ai", "ai-assisted" or "derived"; empty for none. */
    juce::String provenanceKindName (int kind);

    /** The kind of a text, trimmed and lower-cased first; provenanceNone for anything else. */
    StyleProvenanceKind provenanceKindFromName (const juce::String& text);

    /** document.meta.origin when it is an object, else void. */
    juce::var originOf (const juce::var& document);

    /** Sets document.meta.origin (creating meta when missing) to a new record stamped from the
        calling thread's context and the current local time: its kind follows from the action,
        the context and the origin of the previous document, and its history keeps that origin
        and the earlier ones it lists, the last 8 at most. Does nothing to a non-object. */
    void stampOrigin (juce::var& document, OriginAction action, const juce::var& previousDocument,
                      const juce::String& basedOnId);

    /** One line for an origin record: "Written by hand (Ana, 2024-05-01)", with the author, the
        date of "at" and "inherited from <id>" as they are present; empty when the origin is no
        object or its kind is none of the five. */
    juce::String provenanceTextOf (const juce::var& origin);
}
