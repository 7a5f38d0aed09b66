/*
 * Supplies the hover bubble for the bar under the pointer. The panel registers a callback with the
 * editor's bubble manager; the callback maps the point to a column, walks back to the step where
 * the bar begins, measures the bar forward through ties and slides, and tests the point against
 * the resulting rectangle. An empty result means that no bar was hit. The step model is read
 * afresh on each call, so the text follows the current pattern.
 */
#include "Gui/Steps/MelodicPanel.h"

#include "Gui/Controls/PanelDrawing.h"
#include "Gui/Steps/StepMenus.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

#include <algorithm>

namespace Gui
{
    void MelodicPanel::parentHierarchyChanged()
    {
        // The editor can be found only once the panel is in its component tree, so registration is
        // tried whenever the hierarchy changes and does nothing without an editor or manager.
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            if (auto* manager = hoverBubblesOf (*editor))
                manager->registerComponent (*this, [this] (juce::Point<int> point) { return hoverInfoAt (point); }, false);
    }

    HoverBubbleManager::Info MelodicPanel::hoverInfoAt (juce::Point<int> point)
    {
        if (geometry == nullptr || ! geometry->valid || geometry->phraseLength <= 0)
            return {};

        const auto& geo = *geometry;
        const auto n = geo.phraseLength;
        const auto c = stepIndexAtX (geo, (float) (point.x + getX()));
        if (c < 0 || c >= n)
            return {};

        // The bar under the pointer starts at g: a muted step under a slide belongs to the note before it.
        auto g = c;
        const auto hovered = stepAt (c);
        if (hovered.muted && c > 0 && tailAt (c - 1) > 0)
            g = c - 1;

        const auto first = stepAt (g);
        const auto heldNote = first.note;
        // Goes back while the previous step slides into this one on the same channel and note. If
        // steps 2, 3 and 4 hold one note this way, hovering over step 4 ends with g = 2.
        while (g > 0 && ! first.muted)
        {
            const auto before = stepAt (g - 1);
            const auto here = stepAt (g);
            if (before.muted || ! before.slideLane || before.channel != here.channel
                || (before.deviceB != first.deviceB && ! sameOutput (g - 1, g, before, first)) || before.note != heldNote)
                break;
            --g;
        }

        // The bar's length in steps, as painting measures it.
        const auto l = stepAt (g);
        const auto next = stepAt (g + 1);
        // Length is counted in steps, so a gate of 50% is 0.5.
        auto t = (float) l.gate / 100.0f;
        auto tieContinues = false;
        if (l.slideToNext && ! next.muted)
        {
            // A slide to another output leaves the gate length, a slide to another note on the
            // same output fills the step, and the same note continues as a tie measured below.
            if (! sameOutput (g, g + 1, l, next))
                t = (float) l.gate / 100.0f;
            else if (next.note != l.note)
                t = 1.0f;
            else
                tieContinues = true;
        }

        auto last = g;
        if (! l.muted && tieContinues)
            for (auto m = g + 1; m < n; ++m)
            {
                const auto here = stepAt (m);
                const auto previous = stepAt (m - 1);
                if (here.muted || ! sameOutput (m - 1, m, previous, here) || here.note != l.note || here.channel != l.channel)
                    break;

                const auto after = stepAt (m + 1);
                const auto slidesOn = here.slideToNext && ! after.muted && sameOutput (m, m + 1, here, after) && after.note != here.note;
                // Whole steps up to m, plus the last step's gate, or a full step if it slides on
                // to a different note. From g = 2 to m = 4 with gate 50 the length is 2.5.
                t = (float) (m - g) + (float) (slidesOn ? 100 : here.gate) / 100.0f;
                last = m;
                if (! here.slideLane)
                    break;
            }

        if (! l.muted)
            if (const auto w = tailAt (last); w > 0)
                t = (float) (last - g) + 1.0f + (float) w / 100.0f;

        const auto area = noteArea();
        if (! area.valid)
            return {};

        const auto h = area.rowHeight;
        const auto row = area.expanded ? 11 - l.pc : 0;
        const auto sw = std::max (geo.stepWidth, 1.0f);
        // The subtractions bring the bar into this component's coordinates, where the point
        // already is. The 4 px inset on both sides makes half of a 40 px step 20 - 8 = 12 px wide.
        const auto bar = juce::Rectangle<float> (geo.stepLeft (g) + 4.0f - (float) getX(), area.top + (float) row * h + 4.0f - (float) getY(),
                                                 std::max (t, 0.2f) * sw - 8.0f, h - 8.0f);
        // Being in the right column is not enough: beside a short bar, or in another row, no
        // bubble appears.
        if (! bar.contains (point.toFloat()))
            return {};

        auto text = melodicNoteName (l.note) + "  phrase " + (l.phraseB ? "B" : "A");
        if (l.muted)
            text << "  muted";
        else
        {
            text << "  velocity " << l.velocity << "%";
            if (l.accent)
                text << "  accent";
            if (l.slideToNext)
                text << "  slide";
            if (l.ratchet)
                text << "  ratchet";
        }

        selkor::StepCondition condition;
        condition.prob = l.probability;
        condition.cnd = l.conditionKind;
        condition.ratA = l.ratioA;
        condition.ratB = l.ratioB;
        condition.ratNot = l.ratioNot;
        if (const auto shortText = selkor::conditionSummary (condition); shortText.isNotEmpty())
            text << "  [" << shortText << "]";
        if (const auto microText = selkor::microTimingLabel (l.micro, engine.getMelodicStepMs()); microText.isNotEmpty())
            text << "  " << microText;

        HoverBubbleManager::Info info;
        // Names the step where the bar begins, counted from 1 within the phrase, even if the
        // pointer is over a later step.
        info.title = "Step " + juce::String (g + 1);
        info.lines.add (text);
        if (const auto description = selkor::conditionExplanation (l.conditionKind); description.isNotEmpty())
            info.lines.add (description);
        // The channel line needs a step width of at least 43.75 px (7 / 0.16) and a row height of
        // at least 22 px; channel -1, meaning none, gets no line.
        if (l.channel > 0 && std::min ({ 0.16f * sw, (h - 8.0f) / 2.0f, 9.0f }) >= 7.0f)
            info.lines.add (midiChannelText (l.channel));

        // An accented bar's bubble area reaches 6 px higher, though the hit test above uses the
        // plain bar.
        info.area = (l.accent ? bar.withTop (bar.getY() - 6.0f) : bar).toNearestInt();
        return info;
    }
}
