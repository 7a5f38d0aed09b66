/*
 * Turns mouse gestures and dropped chord chips on the panel's block row into edits of the chord
 * pattern. A press is classified by hitZoneAt, which fills the shared drag state with a mode, a
 * span and the chord content. Drag events then change only that span, and nothing reaches the
 * pattern until mouseUp hands it to commitDraw or commitEdit. Each commit, like a chip drop, opens
 * an undo action before its first write. The hit test also picks the cursor and decides which
 * context menu a popup click opens.
 */
#include "Gui/Steps/ChordPanel.h"

#include "Gui/Steps/InputChordChip.h"
#include "SelkorEngine.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        namespace ids = selkor::ids;

        /** The chord pattern's length for a new block: at most 128, 16 for an empty pattern. */
        int chordDrawLength (const SelkorEngine& engine) noexcept
        {
            // A count of 200 gives 128, 12 stays 12, and zero or a negative count gives 16, so an
            // empty pattern still has steps to draw on.
            const auto length = std::min (128, engine.chordStepCount());
            return length <= 0 ? 16 : length;
        }

        // Only the vertical position is tested, with both borders included; callers find the step
        // separately through stepAtX.
        bool chordInBlockRow (const ChordPanel::ChordGeometry& geo, float y) noexcept
        {
            return y >= geo.blockTop && y <= geo.blockTop + geo.blockHeight;
        }

        // Accent and slide are not part of a dragged chip, so they keep the ChordStep defaults
        // unless the caller fills them in, as itemDropped does when it replaces an existing event.
        ChordStep chordDroppedRecord (const InputChordChip::DragChord& dropped)
        {
            ChordStep chord;
            chord.key = dropped.root;
            chord.octave = dropped.octave;
            chord.inversion = dropped.inversion;
            chord.intervals = dropped.intervals;
            return chord;
        }
    }

    // Block is an output: it is filled for every zone except the early outside results, so callers
    // should read it only after checking the zone. An empty step is reported as a one-step block
    // with index -1.
    ChordPanel::HitZone ChordPanel::hitZoneAt (juce::Point<float> position, Block& block) const
    {
        const auto geo = chordGeometry();

        if (! geo.valid || ! chordInBlockRow (geo, position.y))
            return HitZone::outside;

        const auto d = stepAtX (geo, position.x);
        if (d < 0)
            return HitZone::outside;

        for (const auto& candidate : collectBlocks())
        {
            if (! candidate.contains (d))
                continue;

            block = candidate;

            // A negative index marks a run with no onset step to edit, so it gets no edges to grab
            // and no body to move.
            if (candidate.index < 0)
                return HitZone::holdRun;

            // The grab margin is a third of a step but at least 5 pixels: steps 24 wide give 8,
            // steps 9 wide give 5 instead of 3.
            const auto edge = std::max (geo.stepWidth / 3.0f, 5.0f);
            const auto left = (float) (candidate.start - geo.firstStep) * geo.stepWidth + geo.x0;
            const auto right = (float) (candidate.start + candidate.length - geo.firstStep) * geo.stepWidth + geo.x0;

            // The start edge is tested first, so on a block too narrow for both margins the
            // overlap resizes the start.
            if (std::abs (position.x - left) < edge)
                return HitZone::startEdge;
            if (std::abs (position.x - right) < edge)
                return HitZone::endEdge;
            return HitZone::body;
        }

        // No block covers the step. It counts as drawable only within the draw length, so an empty
        // pattern accepts steps 0 to 15 and treats later ones as outside.
        block = { -1, d, 1 };
        return d < chordDrawLength (engine) ? HitZone::emptyStep : HitZone::outside;
    }

    // A new block copies the chord of an existing one where it can, so drawing continues with the
    // sound already in use. Runs without an onset are skipped because they have no chord to copy.
    ChordStep ChordPanel::newBlockContent (int step) const
    {
        const auto blocks = collectBlocks();
        const Block* source = nullptr;

        // There is no break, so the last match in list order wins. With blocks listed at 0, 4 and
        // 12, step 10 copies the one at 4.
        for (const auto& block : blocks)
            if (block.index >= 0 && block.index <= step)
                source = &block;

        // Nothing starts at or before the step, so the last block in the list is taken instead,
        // wherever it lies.
        if (source == nullptr)
            for (const auto& block : blocks)
                if (block.index >= 0)
                    source = &block;

        if (source != nullptr)
        {
            const auto node = getChordStep (engine.parameters.state, source->index);
            if (node.isValid())
                return readChordStep (node);
        }

        // With no readable source, the chord is built from the pattern's root key, limited to 0 to
        // 11, with intervals 4 and 7 in octave 2. Without a pattern the key is 0.
        ChordStep chord;
        const auto pattern = getChordPattern (engine.parameters.state);
        chord.key = pattern.isValid() ? juce::jlimit (0, 11, (int) pattern.getProperty (ids::rootKey, 0)) : 0;
        chord.octave = 2;
        chord.intervals = parseIntervals ("4,7");
        return chord;
    }

    // A negative step asks for the first block that has an onset. The return value is the new
    // selection, and it is negative when nothing selectable was found.
    int ChordPanel::selectBlockAtStep (int step)
    {
        selected = -1;

        for (const auto& block : collectBlocks())
        {
            // A step inside a run without an onset also matches here, and its negative index then
            // leaves nothing selected.
            if (step >= 0 ? block.contains (step) : block.index >= 0)
            {
                selected = block.index;
                break;
            }
        }

        repaint();
        return selected;
    }

    //==============================================================================
    void ChordPanel::mouseMove (const juce::MouseEvent& event)
    {
        Block block;

        switch (hitZoneAt (inPanel (event.position), block))
        {
            case HitZone::startEdge: setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); break;
            case HitZone::endEdge:   setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
            case HitZone::body:      setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
            case HitZone::emptyStep: setMouseCursor (juce::MouseCursor::CrosshairCursor); break;
            case HitZone::holdRun:
            case HitZone::outside:   setMouseCursor (juce::MouseCursor::NormalCursor); break;
        }
    }

    void ChordPanel::mouseDown (const juce::MouseEvent& event)
    {
        // Cleared before any early return, so the drag and release events that follow a rejected
        // press or a menu click do nothing.
        drag.mode = DragMode::none;
        const auto geo = chordGeometry();
        const auto position = inPanel (event.position);

        if (! geo.valid || geo.phraseLength <= 0 || ! chordInBlockRow (geo, position.y))
            return;

        Block block;
        const auto zone = hitZoneAt (position, block);
        const auto onBlock = zone == HitZone::startEdge || zone == HitZone::endEdge || zone == HitZone::body;

        // The menu branch leaves before the selection or the sketch state is touched. A run
        // without an onset gets the pattern menu, since there is no chord for the block menu to
        // act on.
        if (event.mods.isPopupMenu())
        {
            if (onBlock)
                showBlockMenu (block, event.getScreenPosition());
            else
                showPatternMenu (event.getScreenPosition());
            return;
        }

        if (sketching)
            endSketch();

        if (onBlock)
        {
            selected = block.index;
            drag.mode = zone == HitZone::startEdge ? DragMode::resizeStart
                      : (zone == HitZone::endEdge ? DragMode::resizeEnd : DragMode::move);
            drag.initialStart = drag.start = block.start;
            drag.initialLength = drag.length = block.length;
            // Remembers which step of the block was grabbed. Pressing step 6 of a block that
            // starts at 4 stores 2, so moving the pointer to step 9 puts the start at 7 rather
            // than jumping it to 9.
            drag.grabOffset = stepAtX (geo, position.x) - block.start;
            // The chord is read now because commitEdit may reset the old onset step before it
            // writes the new span.
            drag.content = readChordStep (getChordStep (engine.parameters.state, block.index));
        }
        else
        {
            selected = -1;

            if (zone == HitZone::emptyStep)
            {
                drag.mode = DragMode::draw;
                drag.anchor = drag.start = block.start;
                drag.length = 1;
                // Held for the whole gesture: it limits the drawn span and is also the length the
                // pattern is grown to on commit.
                drag.drawLength = chordDrawLength (engine);
                drag.moved = false;
                drag.content = newBlockContent (block.start);
            }
        }

        repaint();
    }

    void ChordPanel::mouseDrag (const juce::MouseEvent& event)
    {
        const auto geo = chordGeometry();
        const auto n = geo.phraseLength;

        if (drag.mode == DragMode::none || n < 1 || geo.stepWidth <= 0.0f)
            return;

        const auto x = inPanel (event.position).x;
        // Floor rather than a plain cast keeps positions left of x0 from rounding up to column 0.
        // With x0 at 10, steps 20 wide and firstStep 16, x = 75 gives column 3 and so step 19. A
        // pointer beyond the phrase sticks to its first or last step.
        const auto f = juce::jlimit (0, n - 1, (int) std::floor ((x - geo.x0) / geo.stepWidth) + geo.firstStep);
        const auto s0 = drag.initialStart, l0 = drag.initialLength;

        switch (drag.mode)
        {
            case DragMode::move:
                drag.length = l0;
                // In a 16-step phrase a 4-step block can start at 12 at the latest. The inner max
                // keeps the range valid when the block is longer than the phrase.
                drag.start = juce::jlimit (0, std::max (0, n - l0), f - drag.grabOffset);
                break;
            case DragMode::resizeEnd:
                drag.start = s0;
                // The pointer's step is included: start 4 with the pointer on 7 gives length 4.
                // Left of the start the block shrinks to one step instead of turning over.
                drag.length = f >= s0 ? std::min (f + 1, n) - s0 : 1;
                break;
            case DragMode::resizeStart:
            {
                // The last step stays fixed while the start moves. A block on steps 4 to 7 dragged
                // to 2 becomes start 2, length 6, and it cannot shrink below one step.
                const auto end = s0 + l0 - 1;
                drag.start = juce::jlimit (0, end, f);
                drag.length = end - drag.start + 1;
                break;
            }
            case DragMode::draw:
            {
                // Drawing works in both directions from the anchor: anchor 5 with the pointer on 2
                // gives start 2, length 4.
                const auto h = juce::jlimit (0, drag.drawLength - 1, f);
                drag.start = std::min (h, drag.anchor);
                drag.length = std::abs (drag.anchor - h) + 1;
                // Any drag event counts, however short: the framework's own flag waits for a few pixels.
                drag.moved = true;
                break;
            }
            case DragMode::none:
                break;
        }

        repaint();
    }

    void ChordPanel::mouseUp (const juce::MouseEvent&)
    {
        const auto mode = drag.mode;
        drag.mode = DragMode::none;

        if (mode == DragMode::draw)
            commitDraw();
        else if (mode != DragMode::none)
            commitEdit();

        repaint();
    }

    void ChordPanel::commitDraw()
    {
        // A plain click on an empty step only clears the selection; it leaves the pattern and the
        // undo history alone.
        if (! drag.moved)
            return;

        engine.undoManager.beginAction ("chord-block-create", {});
        auto state = engine.parameters.state;
        auto pattern = getOrCreateChordPattern (state, &engine.undoManager);
        // Growing comes before writing so that the drawn span has steps to land on.
        const auto grown = growChordSteps (pattern, std::min (128, drag.drawLength), &engine.undoManager);
        clearChordSteps (pattern, drag.start, drag.length, drag.content, &engine.undoManager);

        if (grown)
            engine.chordPatternChanged();

        selected = drag.start;
    }

    void ChordPanel::commitEdit()
    {
        // A click, or a drag that returns to its starting span, must not leave an empty undo
        // action behind.
        if (drag.start == drag.initialStart && drag.length == drag.initialLength)
            return;

        engine.undoManager.beginAction ("chord-block-edit", {});
        auto pattern = getChordPattern (engine.parameters.state);

        if (pattern.isValid())
        {
            // Only the block's own old steps that its new span leaves are cleared: the steps
            // between its old and new place keep whatever other chords or rests they hold.
            const auto oldEnd = drag.initialStart + drag.initialLength;
            const auto newEnd = drag.start + drag.length;

            if (drag.start > drag.initialStart)
            {
                // Moving steps 4 to 7 to start at 6 resets 4 and 5. Moving them to 12 stops at the
                // old end, so only 4 to 7 are reset.
                const auto until = std::min (drag.start, oldEnd);
                resetChordSteps (pattern, drag.initialStart, until - drag.initialStart, &engine.undoManager);
            }

            if (newEnd < oldEnd)
            {
                // The mirror case: moving steps 4 to 7 to start at 2 ends the new span at 6, so
                // steps 6 and 7 are reset.
                const auto from = std::max (newEnd, drag.initialStart);
                resetChordSteps (pattern, from, oldEnd - from, &engine.undoManager);
            }

            clearChordSteps (pattern, drag.start, drag.length, drag.content, &engine.undoManager);
        }

        selected = drag.start;
    }

    //==============================================================================
    int ChordPanel::dropStepAt (juce::Point<int> local) const
    {
        const auto geo = chordGeometry();
        const auto position = inPanel (local.toFloat());

        if (! geo.valid || ! chordInBlockRow (geo, position.y))
            return -1;

        return stepAtX (geo, position.x);
    }

    bool ChordPanel::isInterestedInDragSource (const SourceDetails& details)
    {
        InputChordChip::DragChord chord;
        return InputChordChip::parseDragDescription (details.description, chord);
    }

    void ChordPanel::itemDragMove (const SourceDetails& details)
    {
        const auto step = dropStepAt (details.localPosition);

        // Drag moves arrive continuously, so a repaint is requested only when the hovered step
        // changes.
        if (step != dropHover)
        {
            dropHover = step;
            repaint();
        }
    }

    void ChordPanel::itemDragExit (const SourceDetails&)
    {
        if (dropHover != -1)
        {
            dropHover = -1;
            repaint();
        }
    }

    void ChordPanel::itemDropped (const SourceDetails& details)
    {
        dropHover = -1;
        const auto a = dropStepAt (details.localPosition);
        InputChordChip::DragChord dropped;

        // Parsing also fills in the dropped chord, so it must succeed before an undo action is
        // opened.
        if (a < 0 || ! InputChordChip::parseDragDescription (details.description, dropped))
        {
            repaint();
            return;
        }

        engine.undoManager.beginAction ("chord-chip-drop", {});
        auto state = engine.parameters.state;
        auto pattern = getOrCreateChordPattern (state, &engine.undoManager);
        const auto length = juce::jlimit (0, 128, engine.chordStepCount());
        const auto grown = growChordSteps (pattern, length == 0 ? 16 : length, &engine.undoManager);
        const auto event = chordEventAt (pattern, a);
        auto chord = chordDroppedRecord (dropped);

        // No chord sounds at this step, so the chip becomes a one-step block. Otherwise it
        // replaces the whole event under the pointer and keeps its span.
        if (event.onset < 0)
        {
            clearChordSteps (pattern, a, 1, chord, &engine.undoManager);
            selected = a;
        }
        else
        {
            const auto held = readChordStep (pattern.getChild (event.onset));
            chord.accent = held.accent;
            // Slide is read from the event's final step and accent from its onset, so both survive
            // the chord change. An event at 4 with length 4 takes its slide from step 7.
            chord.slide = readChordStep (pattern.getChild (event.start + event.length - 1)).slide;
            clearChordSteps (pattern, event.start, event.length, chord, &engine.undoManager);
            selected = event.start;
        }

        if (grown)
            engine.chordPatternChanged();

        repaint();
    }
}
