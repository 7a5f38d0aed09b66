#pragma once

#include "Gui/Controls/LabelAbbreviation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Sizes and shortenings that measuring and drawing must agree on: labels shortened to a number
    of lines, the full text a shortened control remembers, chip widths, the square an icon takes
    inline with text, corner radii, a contrasting shade and the options of a menu opened at a
    point. Message thread (fonts are measured, components touched). */
namespace selkor
{
    /** Whether a candidate text is acceptable where it is to be shown. */
    using FitTest = std::function<bool (const juce::String& candidate)>;

    /** Whether the text, wrapped greedily at its spaces in the font, takes at most the given
        number of lines of the width. A single word wider than the width never fits: words are
        not broken. */
    bool fitsInLines (const juce::Font& font, const juce::String& text, float width, int lines);

    /** fitsInLines as a test of a candidate, for abbreviateToFit. The font is copied. */
    FitTest fitsInLinesTest (const juce::Font& font, float width, int lines);

    /** The first form of the label's abbreviation ladder that the test accepts, else the
        shortest form; an empty text when the ladder has no form. Without a test, the label. */
    juce::String abbreviateToFit (const juce::String& label, const FitTest& fits, AbbreviationMode vocabulary);

    /** The text, or the first of its plain shorter forms, that wraps into the lines; the
        shortest form when none does. */
    juce::String abbreviateToLines (const juce::Font& font, const juce::String& text, float width, int lines);

    /** Remembers the full text of a control that shows a shortened one, for hover help: the
        component's "selkorFullText" is set to the full text when the shown text differs from it
        (and it is not empty), otherwise removed. The property is written only when it changes,
        since controls call this on every paint. */
    void setFullText (juce::Component& component, const juce::String& fullText, const juce::String& shownText);

    /** The width in pixels of a toolbar chip of the given height: an icon of 0.55 x height
        above the text, in a font of 0.85 x the height left free (at most 14), with margins of
        0.08 x height on each side. Only the margins when the text is empty or has no room. */
    int chipWidthFor (const juce::String& text, int height);

    /** The square in which an icon sits inline with text drawn vertically centred in the area:
        as tall as the font's capital "H" (at least one physical pixel), centred on the middle of
        its lower-case letters, ending at rightX, its side and top snapped to physical pixels of
        the scale (1 when not above 0). */
    juce::Rectangle<float> inlineIconBox (const juce::Font& font, juce::Rectangle<int> textArea, float rightX, float scale);

    /** A corner radius that never rounds more than 0.4 of the height, nor more than the limit. */
    float cornerRadiusFor (float limit, float height);

    /** A shade that stands out on the colour: darker for a bright colour, brighter for a dark one. */
    juce::Colour contrastShade (juce::Colour colour);

    /** The icon of the SVG text drawn in the colour, its secondary parts in contrastShade of it. */
    std::unique_ptr<juce::Drawable> svgWithShade (const juce::String& svgText, juce::Colour colour);

    /** The framework's default menu options aimed at the point (a zero-sized screen area). */
    juce::PopupMenu::Options menuOptionsAt (juce::Point<int> screenPoint);
}
