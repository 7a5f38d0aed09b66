#pragma once

#include <juce_core/juce_core.h>

/** The semantic check of a style document: what the schema cannot see. Rule ids that resolve
    to nothing, stages naming missing roles or rules, form states that silence a role, bias
    targets that cannot bite, lanes that never sound and rules nothing reaches. Each finding is
    one sentence for the style's author that begins with the dotted place it concerns; the
    check never stops early and never changes its input. Pure; any thread.

    It recurses over the document: library documents are depth-capped when they are read, and
    any other value must pass jsonDepthWithin first. */
namespace Service
{
    /** What the check reads besides the document: the library supplies the schema's verdict
        and the loader's error for the style, and where each of its rules came from. */
    struct StyleLintInput
    {
        /** The id or alias as the caller passed it; echoed in the report. */
        juce::String id;
        /** The style's own id, which its rule sources name for the rules it writes itself. */
        juce::String styleId;
        /** The resolved document: extends chain, flavour and user patch applied. */
        juce::var document;
        /** The schema validator's first message with its hint; empty when the document conforms. */
        juce::String schemaProblem;
        /** Why the library found the style unusable; empty when it loaded cleanly. */
        juce::String loaderError;
        /** Rule id -> which style, flavour or user patch wrote it; void when unknown. */
        juce::var ruleSources;
    };

    /** The report {"id", "sequencer", "errors", "warnings", "info", "reachable", "rules"}, in
        that order. A document without a "rules" or an "entry" object gets only the three
        lists. */
    juce::var lintStyleDocument (const StyleLintInput& input);
}
