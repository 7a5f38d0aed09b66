/*
 * Draws the melodic grid's steps: note bars, their marks, and the connectors of slides. paintSteps
 * fills a PaintContext, works out which steps can touch the clip and calls paintStep for each.
 * paintStep leaves out steps that an earlier bar covers, has barAt measure the bar, then hands it
 * to paintBarBody and paintConnectors. The context caches step models for one paint, so neighbours
 * can be asked for freely. Measuring also raises the panel's overhang, the record of how many
 * steps a bar spills to the right, which callers use to choose reachBack for later drawings.
 */
#include "Gui/Steps/MelodicPanel.h"

#include "Gui/Steps/ChordPanel.h"
#include "Gui/Controls/FittedText.h"
#include "Gui/Controls/PanelDrawing.h"
#include "Gui/Steps/StepMenus.h"
#include "SelkorEngine.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        // Width in steps of the horizontal clip that paintSteps sets.
        constexpr int melodicPaintColumns = 128;

        // Pitch classes count from C = 0, so these are C#, D#, F#, G# and A#.
        bool melodicPaintBlackKey (int pitchClass) noexcept
        {
            return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
        }

        // A 3 px vertical line centred on x.
        void melodicPaintTick (juce::Graphics& g, float x, float top, float bottom)
        {
            if (bottom > top)
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x - 1.5f, top, x + 1.5f, bottom));
        }
    }

    /** What one paint of the steps shares: the geometry's numbers, the mode, the playhead and the
        step model of each step asked for, evaluated once per paint. */
    struct MelodicPanel::PaintContext
    {
        MelodicPanel& owner;
        const StepsPanel::Geometry& geo;
        NoteArea area;
        float x0 = 0.0f, sw = 1.0f, h = 1.0f;
        int n = 1, firstStep = 0, pageEnd = 0;
        bool playing = false;
        int playingStep = -1;
        bool dimmed = false, gateClosed = false;
        juce::Colour chordTint;
        // Both vectors are sized to n before the first lookup and not resized afterwards, so the
        // references handed out by at() stay valid while other steps are being filled in.
        std::vector<Step> steps;
        std::vector<bool> known;

        // Steps left of the page give positions left of x0; the clip hides what is drawn there.
        float x (int s) const noexcept { return x0 + (float) (s - firstStep) * sw; }
        // The expanded grid has one row per pitch class with the highest on top: pc 11 is row 0
        // and pc 0 is row 11. Collapsed, everything shares row 0.
        int row (const Step& step) const noexcept { return area.expanded ? 11 - step.pc : 0; }
        int rawRow (const Step& step) const noexcept { return area.expanded ? 11 - step.rawPc : 0; }
        bool onPage (int s) const noexcept { return s >= firstStep && s < pageEnd; }

        // Accepts steps outside the phrase and wraps them: with n = 16, at (-1) is step 15 and at
        // (16) is step 0.
        const Step& at (int s)
        {
            const auto i = (size_t) Utility::floorMod (s, n);
            if (! known[i])
            {
                steps[i] = owner.stepAt ((int) i);
                known[i] = true;
            }
            return steps[i];
        }

        MelodicCellLook lookOf (const Step& step, bool highlighted) const noexcept
        {
            return { step.deviceB, step.octave, step.velocity, step.accent, step.silent, dimmed, gateClosed, highlighted };
        }

        bool highlightedAt (int s)
        {
            if (! playing || Utility::floorMod (s, n) != playingStep)
                return false;
            // A silent step lights up under the playhead only in the dimmed mode.
            return dimmed || ! at (s).silent;
        }

        // Step s slides into a sounding step with another note on the same output.
        bool slidesIntoOtherNote (int s)
        {
            const auto& step = at (s);
            const auto& next = at (s + 1);
            return step.slideToNext && ! next.muted && owner.sameOutput (s, s + 1, step, next) && next.note != step.note;
        }
    };

    /** A note's bar as the rules measure it: its length in steps, its last step, whether the
        playhead lights it, and the outline cut where a slide out continues in the same row. */
    struct MelodicPanel::Bar
    {
        float units = 0.0f;
        int last = 0;
        bool highlighted = false;
        bool cutOutline = false;
    };

    // Measures the bar that starts at step s by following slides through steps of the same note,
    // output and channel, then adding the last step's tail. Pass measure as true when the bar is
    // really being drawn: that raises overhang. Looking ahead at a neighbour passes false and
    // leaves it alone.
    MelodicPanel::Bar MelodicPanel::barAt (PaintContext& c, int s, bool measure)
    {
        Bar bar;
        const auto& step = c.at (s);
        bar.last = s;
        bar.highlighted = c.highlightedAt (s);
        // The gate is a percentage, so 75 gives 0.75 steps. A slide into another note fills the
        // whole step so that the bar meets the connector.
        bar.units = c.slidesIntoOtherNote (s) ? 1.0f : (float) step.gate / 100.0f;

        if (! step.silent && step.slideToNext)
        {
            // Ends with the phrase instead of wrapping. This matches paintStep, which gives step 0
            // a bar of its own even if the last step slides into it.
            for (auto t = s + 1; t < c.n; ++t)
            {
                const auto& here = c.at (t);
                if (here.muted || ! sameOutput (t - 1, t, c.at (t - 1), here) || here.note != step.note || here.channel != step.channel)
                    break;

                const auto g = c.slidesIntoOtherNote (t) ? 100 : here.gate;
                // Full steps before t plus t's own gate: from s = 2 to t = 3 with a gate of 50 the
                // bar is 1.5 steps long.
                bar.units = (float) (t - s) + (float) g / 100.0f;
                bar.last = t;
                if (measure)
                    overhang = std::max (overhang, t - s);
                bar.highlighted = bar.highlighted || c.highlightedAt (t);

                // Step t has joined the bar, but without a slide of its own nothing after it can.
                if (! here.slideLane)
                    break;
            }
        }

        if (! step.silent)
            if (const auto tail = tailAt (bar.last); tail >= 1)
            {
                // The tail runs on past the whole last step, replacing its gate: s = 2, last = 3
                // and a tail of 30 give 2.3 steps.
                bar.units = (float) (bar.last - s + 1) + (float) tail / 100.0f;
                // The tail enters the step after the last one, hence one more than the slide loop
                // recorded.
                if (measure)
                    overhang = std::max (overhang, bar.last + 1 - s);
                const auto& after = c.at (bar.last + 1);
                // The outline is opened only where the following sounding note lies in the same
                // row; collapsed, that holds for every pitch.
                bar.cutOutline = ! after.muted && (! c.area.expanded || after.pc == step.pc);
                bar.highlighted = bar.highlighted || c.highlightedAt (bar.last);
            }

        return bar;
    }

    //==============================================================================
    void MelodicPanel::paintSteps (juce::Graphics& g, const NoteArea& area, int reachBack)
    {
        // The step channels and the conditions of the pass are brought up to date by paint.
        const auto& geo = *geometry;

        // The remaining members are filled in below; steps and known need n first.
        PaintContext c { *this, geo, area };
        c.x0 = geo.stepsLeft();
        c.sw = geo.stepWidth;
        c.h = area.rowHeight;
        c.n = std::max (1, geo.phraseLength);
        c.firstStep = geo.firstStep;
        c.pageEnd = geo.firstStep + geo.stepsOnPage;
        c.playing = engine.isPlaybackRunning();
        c.playingStep = c.playing ? engine.playingStepIn (c.n) : -1;
        // A running transport without a playing step in the phrase counts as not playing.
        c.playing = c.playing && c.playingStep >= 0;
        const auto& values = engine.cachedValues();
        c.dimmed = area.expanded && (loadCached (values.showAutomation) != 0 || loadCached (values.showDeviation) != 0);
        c.gateClosed = ! engine.melodicGateOpen();
        c.chordTint = scaleArrowTint();
        c.steps.resize ((size_t) c.n);
        c.known.assign ((size_t) c.n, false);

        juce::Graphics::ScopedSaveState saved (g);
        // The clip is limited sideways only: the vertical span is far larger than any panel.
        g.reduceClipRegion (juce::Rectangle<float> (c.x0, -1.0e6f, (float) melodicPaintColumns * c.sw, 2.0e6f).getSmallestIntegerContainer());

        const auto clip = g.getClipBounds().toFloat();
        if (clip.isEmpty())
            return;

        const auto columnAt = [&] (float x) { return c.firstStep + (int) std::floor ((x - c.x0) / c.sw); };
        // Bars that begin left of the clip can spill into it, so drawing starts reachBack steps
        // earlier. With x0 = 100, 40 px steps and a clip from 260, column 4 is the first touched;
        // a reachBack of 2 starts at step 2.
        const auto start = std::max (c.firstStep, columnAt (clip.getX()) - reachBack);
        // The end is exclusive. Taking 1 px off keeps a clip that stops exactly on a column edge
        // from drawing the next column: in the same grid a right edge of 340 gives column 5, so
        // the end is 6.
        const auto end = std::max (start, std::min (c.pageEnd, columnAt (std::max (clip.getX(), clip.getRight() - 1.0f)) + 1));

        // Steps sent to a device the routing hands to another owner are shaded.
        const bool owned[] { engine.isMelodicSideDeviceOwned (0), engine.isMelodicSideDeviceOwned (1) };
        // Drawn before the steps, so that the bars lie on top of the shade.
        if ((owned[0] || owned[1]) && ! engine.isMelodicMuted())
            for (auto s = start; s < end;)
            {
                if (! owned[c.at (s).deviceB ? 1 : 0])
                {
                    ++s;
                    continue;
                }
                // Neighbouring steps are gathered into one rectangle, because separate translucent
                // fills could show seams where their edges fall between pixels.
                auto runEnd = s;
                while (runEnd < end && owned[c.at (runEnd).deviceB ? 1 : 0])
                    ++runEnd;
                g.setColour (juce::Colours::black.withAlpha (0.3f));
                g.fillRect (juce::Rectangle<float> (c.x (s), area.top, (float) (runEnd - s) * c.sw, area.height));
                s = runEnd;
            }

        for (auto s = start; s < end && s < geo.phraseLength; ++s)
            paintStep (g, c, s);
    }

    // Draws what begins at step s. A bar can cover later steps, so those return early here, and
    // the steps must be visited from left to right for later bars to lie over earlier tails.
    void MelodicPanel::paintStep (juce::Graphics& g, PaintContext& c, int s)
    {
        const auto step = c.at (s);

        // The previous step's tail already occupies this silent step.
        if (step.silent && tailAt (s - 1) > 0)
            return;

        if (s > 0)
        {
            const auto& prev = c.at (s - 1);
            if (! prev.muted && ! step.silent && step.slideFromPrev && sameOutput (s - 1, s, prev, step) && step.note == prev.note)
            {
                // The bar of the earlier step includes this one, but its connectors are still
                // drawn here: the last step of a tied run holds the slide out to the next note.
                paintConnectors (g, c, s);
                return;
            }
        }

        const auto bar = barAt (c, s, true);
        const auto highlighted = bar.highlighted && (c.dimmed || ! step.silent);
        const auto colours = melodicBarColours (c.lookOf (step, highlighted));

        // Left and right edges are rounded separately and the width is their difference, which
        // keeps both on whole pixels. A one-step bar at 100 with 40 px steps runs from 104 to 136,
        // a 4 px margin on each side.
        const auto x = (float) juce::roundToInt (c.x (s) + 4.0f);
        const auto y = (float) juce::roundToInt (c.area.rowTop (c.row (step)) + 4.0f);
        const auto w = (float) juce::roundToInt (c.x (s) + 4.0f + std::max (0.2f, bar.units) * c.sw - 8.0f) - x;
        const auto hh = (float) juce::roundToInt (y + c.h - 8.0f) - y;
        auto body = juce::Rectangle<float> (x, y, w, hh);

        juce::Rectangle<int> cut;
        // Covers the part of the bar that lies in the next step, with room to spare for the
        // thickness of the outline.
        if (bar.cutOutline)
            cut = juce::Rectangle<float>::leftTopRightBottom (c.x (bar.last + 1) + 4.0f, y - 4.0f, body.getRight() + 8.0f, body.getBottom() + 4.0f)
                      .getSmallestIntegerContainer();

        // Short notes on narrow steps leave no room between the margins: 0.2 steps of 40 px is 8
        // px, which the margins use up. A 2 px mark stands in for the bar.
        if (w <= 0.0f || hh <= 0.0f)
        {
            g.setColour (colours.outline);
            g.fillRect (juce::Rectangle<float> (x, c.area.rowTop (c.row (step)) + 4.0f, 2.0f, std::max (c.h - 8.0f, 1.0f)));
        }
        else
        {
            if (step.ratchet)
            {
                // A ratchet splits the bar near a quarter step. For a step at 100 that is 40 px
                // wide, the box spans 104 to 107 and the main part starts at 112. If either part
                // has no width, the bar stays whole.
                const auto boxWidth = (float) juce::roundToInt (c.x (s) + 4.0f + c.sw / 4.0f - 7.0f) - x;
                const auto mainLeft = (float) juce::roundToInt (c.x (s) + 4.0f + c.sw / 4.0f - 2.0f);
                const auto box = juce::Rectangle<float> (x, y, boxWidth, hh);
                const auto main = juce::Rectangle<float>::leftTopRightBottom (mainLeft, y, body.getRight(), body.getBottom());

                if (boxWidth > 0.0f && main.getWidth() > 0.0f)
                {
                    paintBarBody (g, c, s, step, box, colours, highlighted, false, {}, false);
                    body = main;
                }
            }

            // The previous tail reaches into this bar in the same row, so the bar fades in over it
            // instead of hiding it.
            const auto fadeIn = ! highlighted && tailAt (s - 1) >= 1 && (! c.area.expanded || step.pc == c.at (s - 1).pc);
            paintBarBody (g, c, s, step, body, colours, highlighted, fadeIn, cut, true);

            if (step.accent)
            {
                g.setColour (highlighted ? juce::Colours::white : colours.light);
                // Measured from x and not from the body, so that the line also spans a ratchet's
                // leading box.
                g.fillRect (juce::Rectangle<float> (x, y - 4.0f, juce::jmax (0.0f, body.getRight() - x), 3.0f));
            }
        }

        // The bar sits in the row of pc; an arrow in the row of rawPc marks where the two differ.
        if (c.area.expanded && step.rawPc != step.pc)
        {
            const auto blackRow = melodicPaintBlackKey (step.rawPc);
            juce::Colour tint = c.chordTint;
            // A visible chord tint is used as it is. Without one the colour follows the step's
            // state and is fainter on black-key rows.
            if (tint.isTransparent())
            {
                if (highlighted)
                    tint = juce::Colour (0xffd3d3d3);
                else if (step.silent)
                    tint = juce::Colour (0xff808080);
                else
                {
                    tint = juce::Colour (step.deviceB ? 0xff1414ffu : 0xffff0000u).brighter (0.4f);
                    if (c.dimmed)
                        tint = tint.withSaturation (0.4f);
                }
                tint = tint.withAlpha (blackRow ? 0.4f : 0.5f);
            }
            // The bar's width may be zero or negative here, hence the minimum of 1.
            const auto rowArea = juce::Rectangle<float> (x, c.area.rowTop (c.rawRow (step)) + 4.0f, std::max (w, 1.0f), c.h - 8.0f);
            drawArrow (g, step.rawPc < step.pc, melodicArrowBox (rowArea), tint);
        }

        if (! step.silent)
            paintConnectors (g, c, s);
    }

    // Draws one rounded body with its note name. A ratcheted step calls this twice: first for the
    // leading box without marks, then for the main part with them.
    void MelodicPanel::paintBarBody (juce::Graphics& g, PaintContext& c, int s, const Step& step, juce::Rectangle<float> bar,
                                     const MelodicBarColours& colours, bool highlighted, bool fadeIn, juce::Rectangle<int> outlineCut,
                                     bool withMarks)
    {
        if (fadeIn)
        {
            // The fill reaches full strength where the tail ends: with a tail of 30, 40 px steps
            // and a step at 100, that is 112. The minimum keeps the gradient at least 1 px long.
            const auto reach = std::max (bar.getX() + 1.0f, c.x (s) + (float) tailAt (s - 1) / 100.0f * c.sw);
            g.setGradientFill (juce::ColourGradient (colours.fill.withAlpha (0.0f), bar.getX(), 0.0f, colours.fill, reach, 0.0f, false));
            g.fillRoundedRectangle (bar, 2.0f);
        }
        else
        {
            g.setColour (colours.fill);
            g.fillRoundedRectangle (bar, 2.0f);
            selkor::paintGlossyPad (g, bar, colours.fill, 1.0f);
        }

        {
            // Scoped so that the cut affects the outline alone and not the ring, name and marks
            // drawn afterwards.
            juce::Graphics::ScopedSaveState keep (g);
            if (! outlineCut.isEmpty())
                g.excludeClipRegion (outlineCut);
            g.setColour (colours.outline);
            g.drawRoundedRectangle (bar, 2.0f, 2.1f);
        }

        if (step.phraseB && ! highlighted && bar.getWidth() >= 3.0f && bar.getHeight() >= 3.0f)
        {
            g.setColour (contrastRingColour (colours.outline));
            g.drawRoundedRectangle (bar.reduced (0.5f), 1.5f, 1.0f);
        }

        g.setColour (colours.text);
        g.setFont (juce::Font (std::min (16.0f, bar.getHeight())));
        drawTextShrinkingToFit (g, melodicNoteName (step.note), { bar.getX() + 3.0f, bar.getY(), bar.getWidth() - 6.0f, bar.getHeight() },
                                juce::Justification::centred);

        // The ratchet's leading box carries the name only.
        if (! withMarks)
            return;

        if (step.channel > 0)
        {
            // The size follows the step width and bar height up to 9 px, and below 7 px the number
            // is left out. Steps of 40 px give 6.4 and show nothing; 50 px gives 8 if the bar is
            // at least 16 px high.
            const auto e = std::min ({ 0.16f * c.sw, bar.getHeight() / 2.0f, 9.0f });
            if (e >= 7.0f)
            {
                g.setColour (colours.text.withMultipliedAlpha (0.9f));
                g.setFont (juce::Font (e));
                g.drawText (juce::String (step.channel),
                            juce::Rectangle<float> (bar.getRight() - 3.0f - 1.7f * e, bar.getY() + 1.0f, 1.7f * e, e + 2.0f),
                            juce::Justification::centredRight, false);
            }
        }

        // A probability of 100, no condition kind and a ratioB of at most 1 together mean there is
        // nothing to show.
        if (step.probability < 100 || step.conditionKind != 0 || step.ratioB > 1)
            selkor::drawConditionBadges (g, bar, step.probability, step.conditionKind, step.ratioA, step.ratioB, step.ratioNot,
                                         c.playing && ! step.silent ? juce::Colours::white : colours.text);

        if (step.micro != 0)
            selkor::drawMicroTimingMark (g, bar, step.micro, colours.text);
    }

    // Draws the mark between step s and the next one. Collapsed, a slide is a plain tick at the
    // step's right edge; expanded, it is a vertical line, with a shaded ramp towards the other row
    // when the notes are two or more rows apart.
    void MelodicPanel::paintConnectors (juce::Graphics& g, PaintContext& c, int s)
    {
        const auto& step = c.at (s);
        const auto& next = c.at (s + 1);
        // The connector lights when the playhead is on the step slid into, not on the one slid
        // from.
        const auto tickLit = c.playing && Utility::floorMod (s + 1, c.n) == c.playingStep;
        const auto tick = tickLit ? juce::Colours::white : melodicBarColours (c.lookOf (step, false)).light;
        const auto rowTop = c.area.rowTop (c.row (step));
        const auto slides = c.slidesIntoOtherNote (s);
        const auto tail = tailAt (s);
        // The last step's slide leads back to step 0, so its mark is repeated at the left edge
        // when that step is on the page.
        const auto wrapsToStart = s == c.n - 1 && c.onPage (0);

        g.setColour (tick);

        if (! c.area.expanded || ! slides)
        {
            if (slides)
            {
                melodicPaintTick (g, c.x (s) + c.sw, rowTop + 4.0f, rowTop + c.h - 4.0f);
                if (wrapsToStart)
                    melodicPaintTick (g, c.x (0), rowTop + 4.0f, rowTop + c.h - 4.0f);
            }
            else if (tail > 0 && next.muted)
                melodicPaintTick (g, c.x (s) + (1.0f + (float) tail / 100.0f) * c.sw, rowTop + 4.0f, rowTop + c.h - 4.0f);
            return;
        }

        // The boundary between the two steps, on which the line and the ramp are centred.
        const auto X = c.x (s + 1);
        // Compares pitch classes, not notes: the same pitch class in another octave gives 0 and
        // gets a line in its own row only.
        const auto rise = next.pc - step.pc;
        const auto rowNext = c.row (next), rowHere = c.row (step);

        if (std::abs (rise) >= 2)
        {
            // Measured with measure off, since this bar is only being looked at. If the next step
            // is the phrase's last, its bar counts as one step.
            const auto gw = s + 1 == c.n - 1 ? 1.0f : barAt (c, s + 1, false).units;
            const auto r = next.ratchet ? 0.5f : 1.0f;
            // The ramp ends 95 % along the next bar, margins included: 40 px steps, a one-step bar
            // and no ratchet give X + 30.
            const auto X2 = X - 8.0f + 0.95f * ((c.sw - 16.0f) * gw * r + 16.0f);
            // Rows count downwards, so a rising slide starts near the top of its row and stops
            // just under the target row; a falling one starts near the bottom and stops just above
            // it.
            const auto startY = rise > 0 ? c.area.top + (float) rowHere * c.h + 5.0f : c.area.top + (float) rowHere * c.h + c.h - 5.0f;
            const auto Y2 = rise > 0 ? c.area.top + (float) (rowNext + 1) * c.h + 4.0f : c.area.top + (float) rowNext * c.h - 4.0f;

            juce::Path ramp;
            ramp.startNewSubPath (X - 1.5f, startY);
            ramp.lineTo (X - 1.5f, Y2);
            ramp.lineTo (X2, Y2);
            ramp.quadraticTo (X, (startY + Y2) / 2.0f, X + 1.5f, startY);
            ramp.closeSubPath();

            const auto target = melodicBarColours (c.lookOf (next, false)).light;
            // Widens the fade with the interval: 0 at two semitones, 1 from ten upwards. The three
            // stops move from 0.35, 0.55 and 0.7 to 0.65, 0.8 and 0.9.
            const auto q = juce::jlimit (0.0f, 1.0f, (float) (std::abs (rise) - 2) * 0.125f);
            const auto a = tick.getFloatAlpha();
            const auto p1 = 0.3f * q + 0.35f, p2 = 0.25f * q + 0.55f, p3 = 0.2f * q + 0.7f;
            const std::pair<float, float> alphas[] { { 0.0f, a }, { p1, (0.2f * q + 0.1f) * a }, { p2, (0.1f * q + 0.03f) * a }, { p3, 0.0f } };
            // Interpolates linearly between neighbouring pairs and gives 0 beyond the last one.
            const auto alphaAt = [&] (float p)
            {
                for (int i = 1; i < 4; ++i)
                    if (p <= alphas[i].first)
                        return juce::jmap (p, alphas[i - 1].first, alphas[i].first, alphas[i - 1].second, alphas[i].second);
                return 0.0f;
            };

            juce::ColourGradient fill (tick.withAlpha (a), X - 1.5f, startY, target.withAlpha (0.0f), X2, Y2, false);
            // The colour has fully turned into the target's at 0.65, which is why that point gets
            // a stop of its own. addColour sorts by position, so it does not matter that p1 and p2
            // may lie on either side of it.
            for (const auto p : { p1, p2, 0.65f, p3 })
                fill.addColour (p, tick.interpolatedWith (target, std::min (1.0f, p / 0.65f)).withAlpha (alphaAt (p)));

            juce::Graphics::ScopedSaveState keep (g);
            // Leaves out the 3 px strip around X so that the translucent ramp does not show
            // through the line drawn there next.
            g.excludeClipRegion (juce::Rectangle<float>::leftTopRightBottom (X - 1.5f, std::min (startY, Y2) - 1.0f, X + 1.5f,
                                                                               std::max (startY, Y2) + 1.0f).getSmallestIntegerContainer());
            g.setGradientFill (fill);
            g.fillPath (ramp);
        }

        // The connector reaches into the neighbouring row when the next note is a semitone away.
        const auto lineTop = c.area.top + (float) (rowHere - (rise == 1 ? 1 : 0)) * c.h + 4.0f;
        const auto lineBottom = c.area.top + (float) (rowHere + 1 + (rise == -1 ? 1 : 0)) * c.h - 4.0f;
        g.setColour (tick);
        melodicPaintTick (g, X, lineTop, lineBottom);
        // On a wrap the line is repeated at step 0, but the ramp is not.
        if (wrapsToStart)
            melodicPaintTick (g, c.x (0), lineTop, lineBottom);
    }
}
