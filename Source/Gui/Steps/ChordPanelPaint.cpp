/*
 * Draws the chord row: block bodies with a small note roll, name and marks, then overlays for
 * drags and hovers, the playhead and a text readout. paint() drives it: it places and updates the
 * wheel, refreshes stepNotes from the engine, fills one PaintContext and hands it to the helpers,
 * later ones drawing over earlier ones. paintRoll reads stepNotes and the note range in the
 * context, so both must be complete before the first body is drawn. Coordinates are those of the
 * parent component, because paint() shifts the origin once at the start.
 */
#include "Gui/Steps/ChordPanel.h"

#include "Gui/Steps/ChordWheel.h"
#include "Gui/Controls/FittedText.h"
#include "Gui/Controls/PanelDrawing.h"
#include "SelkorEngine.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        constexpr float chordBlockCorner = 2.0f;
        constexpr float chordBlockOutline = 2.1f;

        // Wraps into 0..divisor - 1 for negative values too: -1 with divisor 16 gives (-1 + 16) %
        // 16 = 15, where plain % would give -1. The divisor must be positive, so callers clamp it.
        int chordPaintModulo (int value, int divisor) noexcept
        {
            return ((value % divisor) + divisor) % divisor;
        }

        /** The block label's box inside a body: 4 px in, 2 px down, at most 12 high. */
        juce::Rectangle<float> chordLabelBox (juce::Rectangle<float> body) noexcept
        {
            return { body.getX() + 4.0f, body.getY() + 2.0f, std::max (body.getWidth() - 8.0f, 0.0f),
                     std::min (std::max (body.getHeight() - 4.0f, 0.0f), 12.0f) };
        }

        // The stroke is centred on the area's edge, so about half of its width falls outside the
        // area.
        void outlineChordRectangle (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
        {
            g.setColour (colour);
            g.drawRoundedRectangle (area, chordBlockCorner, chordBlockOutline);
        }
    }

    // Values worked out once per paint() and shared by the helpers, so that they all draw from the
    // same playing state and note range.
    struct ChordPanel::PaintContext
    {
        ChordGeometry geo;
        juce::Colour accent;
        int patternLength = 0;   // chord steps, 0..128
        int playingStep = -1;
        bool playing = false;
        // Lowest note of the whole pattern, not of one block, so equal pitches sit at equal
        // heights in different blocks. It stays at 127 when no step has notes.
        int lowest = 0;
        // Distance from the lowest to the highest note. It is a divisor in paintRoll and must
        // never be 0.
        int range = 1;
    };

    // Fits the name with the same 11 px bold font that paintMarks draws with. The box sits at the
    // origin because only its size matters here. paintMarks leaves the name out when the result is
    // not above 0.
    float ChordPanel::labelFontHeight (const juce::String& name, float boxWidth, float boxHeight)
    {
        return shrunkTextHeight (juce::Font (11.0f, juce::Font::bold), name, { 0.0f, 0.0f, boxWidth, boxHeight });
    }

    void ChordPanel::paint (juce::Graphics& g)
    {
        panel.updatePaging();

        PaintContext c;
        c.geo = chordGeometry();

        // Leaves before the wheel is placed and before stepNotes is refreshed, so both keep their
        // previous state when there is no usable geometry. Past this point a step is wider than 0.
        if (! c.geo.valid || c.geo.phraseLength <= 0 || c.geo.stepWidth <= 0.0f)
            return;

        const auto& geo = c.geo;
        const auto u = geo.stepWidth;
        const auto rowBottom = geo.blockTop + geo.blockHeight;
        // The geometry is given in the parent's coordinates. With this component at x = 40, a
        // block at x = 100 lands at local x = 60.
        g.setOrigin (-getX(), -getY());

        panel.drawStepSeparators (g, geo.x0, u, geo.phraseLength - 1, geo.blockTop, rowBottom, -1);
        panel.drawBeatLines (g, geo.x0, u, geo.phraseLength, geo.blockTop, rowBottom, 0.35f, 0.2f);

        // The phrase ends inside this page, so the columns behind it are darkened. With 40 steps,
        // firstStep 32, 8 steps on the page and 16 per page, the shade starts at column 8 and is 8
        // columns wide.
        if (geo.stepsOnPage < geo.pageSteps)
        {
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.fillRect (juce::Rectangle<float> ((float) (geo.phraseLength - geo.firstStep) * u + geo.x0, geo.blockTop,
                                                (float) (geo.pageSteps - geo.stepsOnPage) * u, geo.blockHeight));
        }

        const auto blocks = collectBlocks();
        // The wheel is brought up to date here because paintOverlays later reads its visibility
        // and hovered degree.
        placeWheel();
        updateWheel (blocks);

        c.accent = chordAccentColour (engine);
        // The clamp bounds the index into stepNotes in the loop below; paintRoll stops at the same
        // length.
        c.patternLength = juce::jlimit (0, 128, engine.chordStepCount());
        c.playing = engine.isPlaybackRunning();
        c.playingStep = playingChordStep();

        // Starts inverted so that the first note replaces both values. With no notes the
        // difference is -127, which the range calculation below turns into 1.
        auto lowest = 127, highest = 0;
        for (int s = 0; s < c.patternLength; ++s)
        {
            auto& entry = stepNotes[(size_t) s];
            SelkorEngine::ChordNotes notes {};
            entry.count = engine.chordNotesAt (s, &notes, nullptr);
            // Copies the whole array, but entries from count onwards hold no notes of this step,
            // so readers must stop at count.
            std::copy (notes.begin(), notes.end(), entry.notes.begin());
            // When set, paintRoll starts a fresh bar at this step instead of joining it to the
            // same note in the step before.
            entry.retrigger = engine.chordLaneFiresNow (5, s);

            for (int i = 0; i < entry.count; ++i)
            {
                lowest = std::min (lowest, entry.notes[(size_t) i]);
                highest = std::max (highest, entry.notes[(size_t) i]);
            }
        }

        c.lowest = lowest;
        // A single pitch would give 0 and a division by zero in paintRoll, so small differences
        // become 1. Notes 48 to 67 give a range of 19.
        c.range = highest - lowest < 2 ? 1 : highest - lowest;

        for (const auto& block : blocks)
        {
            // While a block is being moved or resized, it is drawn at the drag's position instead
            // of its stored one. The comparison with initialStart stops the substitution once the
            // block's own start differs from where the drag began. Draw mode is left out because
            // paintOverlays shows its preview.
            const auto dragged = drag.mode != DragMode::none && drag.mode != DragMode::draw && block.index >= 0
                              && block.index == selected && block.start == drag.initialStart;
            paintBody (g, c, block, dragged ? drag.start : block.start, dragged ? drag.length : block.length);
        }

        paintOverlays (g, c, blocks);

        // The playing step covers the whole pattern, so its column is drawn only while it lies on
        // the visible page.
        if (c.playing && c.playingStep >= geo.firstStep && c.playingStep < geo.firstStep + geo.stepsOnPage)
        {
            g.setColour (juce::Colours::white.withAlpha (0.1f));
            g.fillRect (juce::Rectangle<float> ((float) (c.playingStep - geo.firstStep) * u + geo.x0, geo.blockTop, u,
                                                geo.blockHeight));
        }

        if (geo.info.getHeight() > 24.0f)
            paintReadout (g, c, blocks);
    }

    // Start and length are passed separately because a drag may differ from the block's own
    // values; block.index still names the step that holds the chord's settings. A block with a
    // negative index gets a darker body without name, marks or roll.
    void ChordPanel::paintBody (juce::Graphics& g, PaintContext& c, const Block& block, int start, int length)
    {
        const auto& geo = c.geo;

        // Skips blocks wholly before or after the page. With firstStep 16, a block at 12 of length
        // 4 ends right at the page and is skipped, while length 5 reaches step 16 and is drawn.
        if (start + length <= geo.firstStep || start >= geo.firstStep + geo.stepsOnPage)
            return;

        const auto body = blockRectangle (geo, start, length);
        if (body.isEmpty())
            return;

        const auto hasOnset = block.index >= 0;
        const auto playing = c.playingStep >= 0 && c.playingStep >= start && c.playingStep < start + length;
        // The selection is outlined in white only while stopped, because during playback the white
        // outline marks the sounding block.
        const auto highlighted = hasOnset && block.index == selected && ! c.playing;
        const auto fill = hasOnset ? c.accent : c.accent.darker (0.45f);
        const auto outline = playing || highlighted ? juce::Colours::white
                                                    : (hasOnset ? c.accent.brighter (0.4f) : c.accent.withAlpha (0.5f));

        g.setColour (fill);
        g.fillRoundedRectangle (body, chordBlockCorner);
        selkor::paintGlossyPad (g, body, fill, 1.0f);
        outlineChordRectangle (g, body, outline);

        if (! hasOnset)
            return;

        // Must stay below the return above: blocks without an onset have a negative index, which
        // names no step.
        const auto onset = publishedStep (block.index);

        if (onset.accent)
        {
            g.setColour (playing ? juce::Colours::white : c.accent.brighter (0.4f));
            g.drawLine (body.getX(), body.getY() - 4.0f, body.getRight(), body.getY() - 4.0f, 3.0f);
        }

        // The roll gets the dragged span, so during a drag it shows the notes stored for the steps
        // now under the block.
        paintRoll (g, c, Block { block.index, start, length }, body, playing);
        paintMarks (g, c, onset, body, playing);
    }

    // Draws one 2 px bar per note and step, scaled vertically to the pattern's note range. The top
    // of the body is kept free for the name. For a body 60 high, inner is 52, band 12 and q 40:
    // the lowest note lies 1 px above rollBottom and the highest 41 px above it.
    void ChordPanel::paintRoll (juce::Graphics& g, PaintContext& c, const Block& block, juce::Rectangle<float> body,
                                bool playing)
    {
        const auto& geo = c.geo;
        const auto u = geo.stepWidth;
        const auto inner = std::max (body.getHeight() - 8.0f, 0.0f);
        const auto band = std::min (inner, 12.0f);
        const auto q = inner - band;

        // Bodies less than 24 px high leave under 4 px for the notes and show none.
        if (q < 4.0f)
            return;

        const auto rollLeft = body.getX() + 3.0f;
        const auto rollRight = rollLeft + std::max (body.getWidth() - 6.0f, 0.0f);
        const auto rollBottom = body.getY() + 4.0f + band + q;

        for (int i = 0; i < block.length; ++i)
        {
            const auto s = block.start + i;
            // Entries past the pattern length were not refreshed by this paint(), so a block
            // reaching beyond it stops here.
            if (s > 127 || s >= c.patternLength)
                break;

            const auto& here = stepNotes[(size_t) s];
            const auto columnLeft = (float) (s - geo.firstStep) * u + geo.x0 + 2.0f;
            g.setColour (playing && s == c.playingStep ? juce::Colours::white : c.accent.darker (0.8f));

            for (int k = 0; k < here.count; ++k)
            {
                const auto note = here.notes[(size_t) k];
                auto left = columnLeft;

                // A note that also sounded in the previous step, with no retrigger, is drawn as
                // held. A bar normally ends 2 px before its column's edge and the next starts 2 px
                // after it, so moving left by 4 px closes the gap exactly. The first step of a
                // block never joins, as its bar would reach into the block before.
                if (i > 0 && ! here.retrigger && s > 0)
                {
                    const auto& before = stepNotes[(size_t) (s - 1)];
                    if (std::find (before.notes.begin(), before.notes.begin() + before.count, note) != before.notes.begin() + before.count)
                        left -= 4.0f;
                }

                left = std::max (left, rollLeft + 1.0f);
                const auto right = std::min (rollRight - 1.0f, columnLeft + u - 4.0f);

                // On very narrow steps a fresh bar can vanish: with u = 3 it would run from 2 to 1
                // within its column and is skipped, while a held one runs from -2 to 1 and is
                // still drawn. For the height, note 55 with lowest 48, range 19 and q 40 rises 40
                // * 7 / 19, about 14.7 px.
                if (left < right)
                    g.fillRect (juce::Rectangle<float> (left, rollBottom - q * (float) (note - c.lowest) / (float) c.range - 1.0f,
                                                        right - left, 2.0f));
            }
        }
    }

    // Adds the name, lock and couple tag on top of the roll. Each has its own size condition, so a
    // small block may keep its name while losing the lock or the tag.
    void ChordPanel::paintMarks (juce::Graphics& g, PaintContext&, const PublishedStep& onset, juce::Rectangle<float> body,
                                 bool)
    {
        const auto box = chordLabelBox (body);
        const auto w = body.getWidth(), h = body.getHeight();
        const auto name = chordName (onset.key, onset.intervals);

        if (const auto height = labelFontHeight (name, box.getWidth(), box.getHeight()); height > 0.0f)
        {
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (height, juce::Font::bold));
            g.drawText (name, box, juce::Justification::topLeft, false);
        }

        if (onset.lock && w > 26.0f && h > 20.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.85f));
            const juce::Rectangle<float> lockBody (box.getRight() - 7.0f, box.getY() + 4.5f, 7.0f, 5.0f);
            g.fillRoundedRectangle (lockBody, 1.0f);
            juce::Path shackle;
            // The arc runs clockwise over the top half of its ellipse, from the left side to the
            // right. Its width of 4.6 plus 1.2 on either side matches the 7 px lock body, so it
            // sits centred.
            shackle.addArc (lockBody.getX() + 1.2f, lockBody.getY() - 3.0f, 4.6f, 5.5f, -juce::MathConstants<float>::halfPi,
                            juce::MathConstants<float>::halfPi, true);
            g.strokePath (shackle, juce::PathStrokeType (1.2f));
        }

        if (w > 34.0f && h > 26.0f)
        {
            static const char* const tags[] { "follow", "strict", "loose", "hold", "local", "root", "auto" };
            // Keeps the index within the seven tags, whatever value the step holds. Index 0 is
            // drawn fainter than the others.
            const auto couple = juce::jlimit (0, 6, onset.couple);
            const auto tall = std::max (h - 4.0f, 0.0f);
            const auto tagHeight = std::min (tall, 11.0f);
            g.setColour (juce::Colours::white.withAlpha (couple == 0 ? 0.25f : 0.45f));
            g.setFont (juce::Font (9.0f));
            // The label box starts 2 px below the body's top and tall is the body's height less 4,
            // so the tag ends 2 px above the bottom edge.
            g.drawText (tags[couple], juce::Rectangle<float> (box.getX(), box.getY() + tall - tagHeight, box.getWidth(), tagHeight),
                        juce::Justification::bottomRight, false);
        }
    }

    // Three independent layers over the bodies: the preview of a block being drawn, the drop
    // target, and the block that a hovered wheel degree applies to during playback.
    void ChordPanel::paintOverlays (juce::Graphics& g, PaintContext& c, const std::vector<Block>& blocks)
    {
        const auto& geo = c.geo;
        const auto u = geo.stepWidth;

        if (drag.mode == DragMode::draw && drag.moved)
        {
            const juce::Rectangle<float> area ((float) (drag.start - geo.firstStep) * u + geo.x0 + 4.0f, geo.blockTop + 4.0f,
                                               (float) drag.length * u - 8.0f, geo.blockHeight - 8.0f);
            if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
            {
                g.setColour (c.accent.darker (0.15f).withAlpha (0.55f));
                g.fillRoundedRectangle (area, chordBlockCorner);
                outlineChordRectangle (g, area, c.accent.brighter (0.4f));
                g.setColour (juce::Colours::white);
                g.setFont (juce::Font (11.0f, juce::Font::bold));
                drawTextShrinkingToFit (g, chordName (drag.content.key, drag.content.intervals),
                                        { area.getX() + 4.0f, area.getY() + 6.0f, std::max (area.getWidth() - 8.0f, 0.0f),
                                          std::min (std::max (area.getHeight() - 4.0f, 0.0f), 12.0f) },
                                        juce::Justification::topLeft);
            }
        }

        if (dropHover >= 0)
        {
            // Assumes a single free step first; an existing block with an onset under the pointer
            // replaces it, so the whole block lights up.
            Block target { -1, dropHover, 1 };
            for (const auto& block : blocks)
                if (block.index >= 0 && block.contains (dropHover))
                    target = block;

            const auto area = blockRectangle (geo, target.start, target.length);
            if (! area.isEmpty())
            {
                g.setColour (c.accent.withAlpha (0.25f));
                g.fillRoundedRectangle (area, chordBlockCorner);
                outlineChordRectangle (g, area, c.accent.brighter (0.6f));
            }
        }

        const auto hovered = chordWheel->getHoveredDegree();
        if (c.playing && chordWheel->isVisible() && hovered >= 0)
        {
            const auto target = wheelTargetBlock();
            for (const auto& block : blocks)
            {
                // A negative target must not match, or blocks without an onset, whose index is
                // negative too, would be outlined.
                if (block.index != target || target < 0)
                    continue;

                const auto area = blockRectangle (geo, block.start, block.length);
                if (area.isEmpty())
                    break;

                outlineChordRectangle (g, area, juce::Colours::white.withAlpha (0.85f));

                int root = 0, scaleIndex = 0;
                const auto scale = engine.getCurrentScale (root, scaleIndex);
                // The hovered index belongs to the wheel's list, while the scale is read fresh
                // from the engine. The check keeps degreeTriad from getting a degree that this
                // scale lacks.
                if (hovered < juce::jlimit (0, 12, (int) scale.count))
                {
                    g.setColour (juce::Colours::white.withAlpha (0.6f));
                    g.setFont (juce::Font (11.0f, juce::Font::bold));
                    g.drawText (degreeLabel (hovered, ChordShape::degreeTriad (scale, hovered)), chordLabelBox (area),
                                juce::Justification::topRight, false);
                }
                break;
            }
        }
    }

    // Writes the title in the upper half of the info area and the notes and length in the lower
    // one. Without a current block it shows a hint instead.
    void ChordPanel::paintReadout (juce::Graphics& g, PaintContext& c, const std::vector<Block>& blocks)
    {
        auto area = c.geo.info;
        const auto wheelBox = wheelArea (c.geo);

        if (! wheelBox.isEmpty())
        {
            // Makes room for the wheel plus 10 px. If the wheel ends 150 px right of x0, 160 px
            // are cut from the left; the cap at the area's width leaves an empty area rather than
            // a negative one.
            const auto shift = std::min (area.getWidth(), wheelBox.getRight() - c.geo.x0 + 10.0f);
            area = area.withTrimmedLeft (shift);
        }

        bool playing = false;
        const auto block = currentBlock (blocks, &playing);

        if (block.index < 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.setFont (juce::Font (13.0f));
            g.drawFittedText (readoutHint (c.playing), area.toNearestInt(), juce::Justification::centred, 2);
            return;
        }

        // The play position may run past the pattern, so it is wrapped: position 35 in 32 steps
        // gives step 3. The lower limits keep a negative position and an empty pattern out of the
        // modulo. When the block is not playing, its onset step is read.
        const auto step = playing ? chordPaintModulo (std::max (0, engine.getChordPlayPosition()), std::max (1, c.patternLength))
                                  : block.index;
        const auto readout = readoutFor (block, step, playing);
        const auto half = area.getHeight() / 2.0f;

        g.setColour (c.accent.brighter (0.5f));
        g.setFont (juce::Font (std::min (0.4f * area.getHeight(), 34.0f), juce::Font::bold));
        selkor::drawTextFitted (g, readout.title, area.withHeight (half).toNearestInt(), juce::Justification::centred);

        // Without notes the length is left out as well, and only the title remains.
        if (readout.notes.isEmpty())
            return;

        const auto lower = area.withTrimmedTop (half);
        const juce::Font font (13.0f);
        // The length takes its text width plus 8 px on the right, and the notes get what is left,
        // so the two cannot overlap.
        const auto lengthWidth = std::min (font.getStringWidthFloat (readout.length) + 8.0f, lower.getWidth());
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.setFont (font);
        selkor::drawTextFitted (g, readout.length, lower.withTrimmedLeft (lower.getWidth() - lengthWidth).toNearestInt(),
                                juce::Justification::centredTop);
        selkor::drawTextFitted (g, readout.notes, lower.withTrimmedRight (lengthWidth).toNearestInt(),
                                juce::Justification::centredTop);
    }
}
