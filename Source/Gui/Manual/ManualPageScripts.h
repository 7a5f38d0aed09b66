#pragma once

#include <juce_core/juce_core.h>

/** Every script the manual panel runs in its page, and the builders of those that take
    arguments. Each one is a single JavaScript expression (the browser's evaluate call wraps it)
    and works on any HTML page whose h1-h3 headings carry ids. Page globals all begin with
    "__selkor"; arguments go in only as JSON literals, so an id or a query can never change what a
    script does. Any thread; the texts are built on demand. */
namespace Gui::ManualPageScripts
{
    /** Calls the place keeper's mark function when it is installed. Run before the browser's
        size changes, while the old layout is still on screen. */
    extern const char* const markPlaceCall;

    /** Installs, once per page document, the keeper of the reading place: scrolls mark the
        heading at the top of the view; a resize brings it back to the top, ignoring the reflow's
        own scrolls for 300 ms. */
    extern const char* const placeKeeperScript;

    /** Answers one line describing the page's place-keeping state. */
    extern const char* const pageStateScript;

    /** Removes the find's highlights and marks, restoring the page's text; answers true. */
    extern const char* const clearScript;

    /** Answers the page's selected text. */
    extern const char* const selectionScript;

    /** The search variants of a query, in the order they are tried: the query with single
        spaces, then hyphens for spaces, spaces for hyphens, and both removed; no duplicates. */
    juce::StringArray queryVariants (const juce::String& query);

    /** The find's style sheet: matches on the accent colour at 25 %, the current match on the
        full accent with text in the panel's background colour. */
    juce::String makeFindCss();

    /** The find call: searches afresh (or, not from the top and for the same query with matches
        present, steps to the next match) and answers "current,total", or "0,0". */
    juce::String makeFindScript (const juce::String& query, bool fromTop);

    /** Scrolls the heading with that id to the top of the view and answers true, or scrolls the
        page to its top and answers false. */
    juce::String makeJumpScript (const juce::String& headingId);
}
