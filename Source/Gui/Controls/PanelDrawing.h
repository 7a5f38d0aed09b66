#pragma once

#include "Gui/Steps/StepsPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

/** Drawing and hit-testing helpers shared by the lane editors around the step grid and the side
    panels: a register of painted text areas that mouse and hover handlers look up again, a
    one-line text painter that lowers the font until the text fits, and the step under an x.
    They keep nothing between calls; the caller owns every record. Message thread (fonts are
    measured). */
namespace Gui
{
    /** The step grid's geometry record, under the name the lane editors use for it. */
    using StepGridGeometry = StepsPanel::Geometry;

    /** One area registered while painting, and what it stands for (typically the full text of a
        label drawn shortened). */
    struct HitZone
    {
        juce::Rectangle<int> area;
        juce::String text;
    };

    /** A panel's painted areas by a key of its choosing (a lane, a row, -1 for the whole panel);
        within a key the zones keep the order they were added in. */
    using HitZoneMap = std::map<int, std::vector<HitZone>>;

    /** The most keys a map holds before a new key clears it. */
    constexpr size_t hitZoneKeyLimit = 512;

    /** Starts a fresh zone list for the key before a paint pass appends to it: a key that is new
        to a map of hitZoneKeyLimit or more keys clears the whole map first; then the key's
        list is created or emptied (its allocation kept). */
    void hitZonesFor (HitZoneMap& map, int key);

    /** The first zone of the key, in insertion order, whose area contains the point; null when
        none does or the key is absent. Never adds the key. */
    const HitZone* findHitZone (const HitZoneMap& map, juce::Point<int> point, int key);

    /** The texts of the key's zones, in insertion order, joined with newlines; empty when the
        key is absent. */
    juce::String hitZoneText (const HitZoneMap& map, int key);

    /** The height drawTextShrinkingToFit draws at, given how wide the text is at a height:
        starts at min(area height, start height) and measures at most four heights, each the last
        scaled by area width / measured width, never one below 7 px; 0 when nothing fits or the
        text, the area or the start height is empty. */
    float shrunkTextHeight (const std::function<float (float height)>& widthAtHeight, float startHeight,
                            juce::Rectangle<float> area);

    /** The same for a text in a font (its height the start). */
    float shrunkTextHeight (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area);

    /** Draws the text on one line inside the area in the context's current font, at the height
        shrunkTextHeight gives, without an ellipsis; draws nothing when that is 0. The context's
        font is left as it was. */
    void drawTextShrinkingToFit (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                 juce::Justification justification);

    /** The step under x (the grid's coordinates): negative left of the first shown step, the
        shown page's step over the page, and at least the step count right of the page's last
        shown step. A step width below 1 counts as 1. The column edges are the geometry's
        stepLeft, so an x on a step's left edge is that step. */
    int stepIndexAtX (const StepGridGeometry& geometry, float x) noexcept;

    /** The LED square of a step cell: s = min (width, height), held to cap when cap is above
        0; pad = 5 x clamp ((s - 4) / 40, 0, 1); side = max (s - 2 pad, 4); centred in the cell
        along its longer side. */
    juce::Rectangle<float> ledRectInCell (float x, float y, float width, float height, float cap = 0.0f) noexcept;
}
