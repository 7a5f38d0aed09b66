#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The one way outside XML text (saved states, presets, pattern files, settings) reaches the
    framework's parser. The parser recurses once per nesting level and expands entities
    without end, so a text is measured and checked on its raw bytes first, and refused before
    the parser sees it when it is too large, too deeply nested, declares a document type or
    entities (this program never writes either), or would keep the parser reading for ever. Pure functions; any thread but the audio
    thread. */
namespace selkor::boundedxml
{
    /** Caps far above anything this program writes (a state with 128 full variants is about
        120 MB, nested about 8 levels deep; side trees of hosted plug-ins add a few more). */
    struct Limits
    {
        juce::int64 maxTextBytes = (juce::int64) 1024 * 1024 * 1024;
        int maxDepth = 256;
    };

    /** Why the text must not reach the parser, in a few words ("holds a document type or
        entity declaration"); empty when it may. */
    juce::String refusalOf (const char* text, size_t numBytes, const Limits& limits = {});

    /** True when the text holds "<!DOCTYPE" or "<!ENTITY", compared without regard to case. A
        text this program wrote never does: it writes "<" inside values as "&lt;". */
    bool holdsDeclarations (const char* text, size_t numBytes) noexcept;

    /** The deepest element nesting of an XML text, counted on the raw text without parsing
        (comments, CDATA, declarations and quoted attribute values are skipped). Stops counting
        once it passes stopAbove and returns that depth. */
    int nestingDepth (const char* text, size_t numBytes, int stopAbove) noexcept;

    /** True when a processing instruction after the first element's start is followed by text
        (after space, comments and other instructions): the framework's parser, meeting one
        inside an element, goes back to the instruction to read the text, skips it again, and
        never ends. Instructions in quoted values, in comments or after the root count too:
        telling them apart takes a view of the markup that a crafted text easily fools, and
        this program writes none. */
    bool holdsInstructionBeforeText (const char* text, size_t numBytes) noexcept;

    /** Parses the text after the checks above; null when it is refused or does not parse. A
        refusal's reason goes to refusal when one is given. */
    std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes, const Limits& limits = {},
                                             juce::String* refusal = nullptr);

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const Limits& limits = {},
                                             juce::String* refusal = nullptr);
}
