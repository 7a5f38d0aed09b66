#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The one way outside XML text (saved states, presets, pattern files, the clipboard, dropped
    files, settings, the standalone's audio set-up, SVG pictures) reaches the framework's parser.
    That parser recurses once per nesting level, expands entities without end, steps over a
    broken UTF-8 sequence past whatever follows it and, meeting a malformed tag, ends the element
    there and reads the rest as its parent's content, looking at its error only at the end. So a
    text is checked before the parser sees it: refused when it is too large, declares a document
    type or entities (this program never writes either), would keep the parser reading for ever,
    is not well formed, or nests deeper than the cap. Well-formedness and depth come from one
    reading of the text (the saved-state reader's), whose tags are the framework's own. Bytes
    that are not UTF-8 are replaced by U+FFFD first, and the checks and the parser see the same
    replaced text. Pure functions; any thread but the audio thread. */
namespace selkor::boundedxml
{
    /** Caps far above anything this program writes (a state with 128 full variants is about
        120 MB, nested about 8 levels deep; side trees of hosted plug-ins add a few more). */
    struct Limits
    {
        juce::int64 maxTextBytes = (juce::int64) 1024 * 1024 * 1024;
        int maxDepth = 256;
    };

    /** Why the text must not reach the parser, in a few words ("nested deeper than 256
        levels", "is not well-formed XML"); empty when it may. */
    juce::String refusalOf (const char* text, size_t numBytes, const Limits& limits = {});

    /** The checks of refusalOf that need no reading of the markup (size, declarations, an
        instruction before text); for a caller that reads the text itself next, with the
        well-formedness and depth checks of the saved-state reader. */
    juce::String refusalBeforeReading (const char* text, size_t numBytes, const Limits& limits = {});

    /** True when the text holds "<!DOCTYPE" or "<!ENTITY", compared without regard to case. A
        text this program wrote never does: it writes "<" inside values as "&lt;". */
    bool holdsDeclarations (const char* text, size_t numBytes) noexcept;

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

    /** The tree juce::ValueTree::fromXml makes of what parse returns, read straight from the
        text by the saved-state reader where it can (the few constructs only the framework reads
        its way go through parse); an invalid tree, with the reason in refusal, otherwise. */
    juce::ValueTree readTree (const char* text, size_t numBytes, const Limits& limits = {},
                              juce::String* refusal = nullptr);

    juce::ValueTree readTree (const juce::String& text, const Limits& limits = {}, juce::String* refusal = nullptr);
}
