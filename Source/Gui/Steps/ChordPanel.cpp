/*
 * Turns the engine's published chord steps into blocks, places them and the chord wheel through
 * the steps panel's geometry, and writes wheel clicks back into the pattern tree. For display,
 * collectBlocks feeds currentBlock, whose choice decides what the readout and the wheel's active
 * degree show. A click travels the other way: the wheel's callbacks reach onWheelDegree, which
 * rewrites one block picked by wheelTargetBlock or, while sketching, hands over to sketchDegree to
 * write a whole progression. Both directions share the selected onset and the sketch state, and
 * pitches stay untransposed until a name is made for display.
 */
#include "Gui/Steps/ChordPanel.h"

#include "Gui/Steps/ChordWheel.h"
#include "Gui/Steps/MelodicPanel.h"
#include "SelkorEngine.h"
#include "SelkorPalette.h"
#include "Selkor.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        namespace ids = selkor::ids;

        // Bounds the index into the sequencer's steps and equals the size of the stepNotes array,
        // so the two must change together.
        constexpr int chordPanelMaxSteps = 128;

        // The built-in remainder keeps the sign of the value, so the divisor is added and the
        // remainder taken again: -1 with 12 goes -1, 11, 11, and 14 gives 2. The divisor must be
        // above zero.
        int chordPanelModulo (int value, int divisor) noexcept
        {
            return ((value % divisor) + divisor) % divisor;
        }

        // Can be 0, so callers test it or raise it to 1 before using it as a divisor.
        int chordPanelPatternLength (const SelkorEngine& engine) noexcept
        {
            return juce::jlimit (0, chordPanelMaxSteps, engine.chordStepCount());
        }
    }

    juce::Colour chordAccentColour (SelkorEngine& engine)
    {
        return engine.chordLineIsTrained() == 1 ? juce::Colour (ChordPanel::trainedAccent)
                                                : juce::Colour::fromHSL (305.0f / 360.0f, 1.0f, 0.55f, 1.0f);
    }

    ChordPanel::ChordPanel (SelkorEngine& owner, StepsPanel& host)
        : StepGridChild (owner, host), chordWheel (std::make_unique<ChordWheel>())
    {
        // Becomes null once the panel is deleted, so a wheel callback that runs after that does
        // nothing.
        const SafePointer<ChordPanel> safe (this);

        chordWheel->onDegreeClick = [safe] (int degree, const juce::ModifierKeys& modifiers)
        {
            if (safe != nullptr)
                safe->onWheelDegree (degree, modifiers);
        };
        chordWheel->onHoverChange = [safe] (int)
        {
            if (safe != nullptr)
                safe->repaint();
        };
        chordWheel->onCentreClick = [safe]
        {
            if (safe != nullptr)
                safe->toggleSketch();
        };
        chordWheel->onContextMenu = [safe] (juce::Point<int> screenPosition)
        {
            if (safe == nullptr)
                return;

            // selected is just an onset number, so it is matched against freshly collected blocks
            // to confirm that a chord still begins there. The index test keeps the opening hold
            // run, whose index is -1, from matching a selection of -1; without a match the pattern
            // menu opens.
            for (const auto& block : safe->collectBlocks())
                if (block.index >= 0 && block.index == safe->selected)
                {
                    safe->showBlockMenu (block, screenPosition);
                    return;
                }

            safe->showPatternMenu (screenPosition);
        };

        chordWheel->setTooltip ("Chord wheel\nclick a degree to set the chord. Playing, it writes the NEXT block.");
        chordWheel->getProperties().set ("selkorGestures", juce::String ("alt-click: stack the seventh") + "\n"
                                                               + "cmd-click: keep the block's shape, move only the root");
        // Added hidden; placeWheel shows it once there is room.
        addChildComponent (*chordWheel);
    }

    // Defined here because the header only forward-declares ChordWheel, and unique_ptr needs the
    // complete type to delete it.
    ChordPanel::~ChordPanel() = default;

    //==============================================================================
    ChordPanel::PublishedStep ChordPanel::publishedStep (int step) const noexcept
    {
        PublishedStep out;

        if (step < 0 || step >= chordPanelMaxSteps)
            return out;

        const auto& record = engine.chordSequencer.steps[(size_t) step];
        const auto value = [&record] (int i) { return loadCached (record.values[(size_t) i]); };

        // Clamped, not wrapped, so a stored 12 reads as 11. Code that compares the key with a
        // pitch class relies on the range 0 to 11.
        out.key = juce::jlimit (0, 11, value (0));
        out.octave = value (1);
        out.inversion = value (2);
        out.hold = value (3) != 0;
        out.mute = value (4) != 0;
        out.accent = value (5) != 0;
        out.slide = value (6) != 0;
        out.lock = value (7) != 0;
        out.couple = juce::jlimit (0, 6, loadCached (record.couple));
        out.intervals = parseIntervals (record.intervals.get());
        return out;
    }

    // Walks the pattern once: opening holds, then each onset with the holds after it, skipping
    // rests. For hold, hold, chord, hold, rest, chord, hold, hold the blocks (index, start,
    // length) are (-1, 0, 2), (2, 2, 2) and (5, 5, 3). A pattern made of holds alone gives one
    // block with index -1.
    std::vector<ChordPanel::Block> ChordPanel::collectBlocks() const
    {
        std::vector<Block> blocks;
        const auto n = chordPanelPatternLength (engine);
        const auto steps = engine.chordLaneReaders (0);
        auto i = 0;

        // Holds before the first onset sound on from the end of the pattern: one block from 0.
        while (i < n && steps.stepHeld (i))
            ++i;

        if (i > 0)
            blocks.push_back ({ -1, 0, i });

        while (i < n)
        {
            if (steps.stepMuted (i))
            {
                ++i;
                continue;
            }

            // A step that is not muted opens a block here even when it is a hold, as one directly
            // after a rest is. From then on the hold flag alone decides how far the block runs.
            const auto start = i++;

            while (i < n && steps.stepHeld (i))
                ++i;

            blocks.push_back ({ start, start, i - start });
        }

        return blocks;
    }

    // Repeats the walk of collectBlocks without building a vector, so a change to the block rules
    // belongs in both. In the example given there, step 1 answers 0, step 3 answers 2, the rest at
    // 4 answers -1 and step 7 answers 5. The opening holds answer their first step, 0, where
    // collectBlocks marks them with index -1.
    int ChordPanel::blockStartAt (int step) const noexcept
    {
        const auto length = chordPanelPatternLength (engine);

        if (step < 0 || step >= length)
            return -1;

        const auto steps = engine.chordLaneReaders (0);
        auto i = 0;

        while (i < length && steps.stepHeld (i))
            ++i;

        if (step < i)
            return 0;

        while (i < length)
        {
            if (steps.stepMuted (i))
            {
                if (i == step)
                    return -1;

                ++i;
                continue;
            }

            const auto start = i++;

            while (i < length && steps.stepHeld (i))
                ++i;

            if (step < i)
                return start;
        }

        return -1;
    }

    ChordPanel::ChordGeometry ChordPanel::chordGeometry() const
    {
        ChordGeometry c;

        // A step width that is infinite or not a number would spread into every position computed
        // from it; the default record returned instead has valid false, which stepAtX and
        // wheelArea check.
        if (geometry == nullptr || ! geometry->valid || ! std::isfinite (geometry->stepWidth))
            return c;

        const auto& geo = *geometry;
        c.x0 = geo.stepsLeft();
        c.stepWidth = geo.stepWidth;
        c.phraseLength = geo.phraseLength;
        c.firstStep = geo.firstStep;
        c.stepsOnPage = geo.stepsOnPage;
        c.pageSteps = geo.pageCount <= 1 ? geo.phraseLength : geo.pageSize;
        c.rowUnit = geo.rowUnit;
        c.reserved = geo.reservedHeight;

        int top = 0, height = 0;
        panel.componentExtentFor (*this, top, height);
        c.top = (float) top;
        c.height = (float) height;
        c.blockTop = c.top;

        // Under one and a half row units the blocks take the whole height, at least 1, and info
        // stays empty, which also hides the wheel.
        if (c.height < 1.5f * c.rowUnit)
        {
            c.blockHeight = std::max (1.0f, c.height);
        }
        else
        {
            // Two row units are the floor, even when they exceed 45 percent of the height; above
            // that the row takes 45 percent, capped at 4.5 units. With a row unit of 20, a height
            // of 300 gives min(90, 135) = 90, and a height of 60 gives 40 because 45 percent is
            // just 27.
            c.blockHeight = 2.0f * c.rowUnit > 0.45f * c.height ? 2.0f * c.rowUnit
                                                                : std::min (4.5f * c.rowUnit, 0.45f * c.height);
            // The block row and the reserved strip can together exceed the height, so the
            // remainder is held at 0 or above.
            c.info = { c.x0, c.top + c.blockHeight + c.reserved, c.pageWidth(),
                       std::max (c.height - c.blockHeight - c.reserved, 0.0f) };
        }

        c.valid = true;
        return c;
    }

    int ChordPanel::stepAtX (const ChordGeometry& c, float x) noexcept
    {
        if (! c.valid || c.phraseLength <= 0 || c.stepWidth <= 0.0f)
            return -1;

        // floor, not a bare cast: 5 pixels left of x0 with 20-pixel steps is -0.25, which a cast
        // would turn into column 0.
        const auto s = (int) std::floor ((x - c.x0) / std::max (c.stepWidth, 1.0f));

        if (s < 0)
            return -1;

        // A column beyond the shown ones is pushed to at least phraseLength so that the range test
        // rejects it, even if the next page has a step there. With firstStep 16, 16 steps shown
        // and a phrase of 64, column 3 gives step 19, while column 16 gives max(32, 64) = 64 and
        // so -1.
        const auto step = s >= c.stepsOnPage ? std::max (s + c.firstStep, c.phraseLength) : s + c.firstStep;
        return step >= 0 && step < c.phraseLength ? step : -1;
    }

    int ChordPanel::playingChordStep() const noexcept
    {
        const auto n = geometry != nullptr ? geometry->phraseLength : 0;

        if (! engine.isPlaybackRunning() || n <= 0)
            return -1;

        // A negative position counts as step 0. The wrap uses the geometry's phrase length, the
        // same limit stepAtX applies.
        return chordPanelModulo (std::max (0, engine.getChordPlayPosition()), n);
    }

    juce::Rectangle<float> ChordPanel::wheelArea (const ChordGeometry& c) noexcept
    {
        const auto height = c.info.getHeight();

        if (! c.valid || c.phraseLength <= 0 || height <= 24.0f || height < 96.0f)
            return {};

        const auto width = c.pageWidth();
        // Half the width after a gap of 10, so a second square of equal size fits beside the
        // wheel, and no more than 280 or the height.
        const auto side = std::min ({ (width - 10.0f) / 2.0f, 280.0f, height });

        if (side < 96.0f)
            return {};

        // The left margin is half the spare width but no larger than the margin above the wheel.
        // At width 700 and height 400 the side is 280 and the halves are 65 across and 60 down, so
        // the wheel sits 60 in from the left and from the top.
        const auto x = c.x0 + std::min (std::max (width - 10.0f - 2.0f * side, 0.0f) / 2.0f, (height - side) / 2.0f);
        return { x, c.info.getY() + (height - side) / 2.0f, side, side };
    }

    void ChordPanel::placeWheel()
    {
        const auto area = wheelArea (chordGeometry());

        if (area.isEmpty())
        {
            chordWheel->setVisible (false);
            return;
        }

        // The area is in the steps panel's coordinates while a child's bounds are relative to its
        // parent, so this component's own position is taken off: x 120 with the panel at 100
        // becomes 20.
        chordWheel->setBounds (area.translated ((float) -getX(), (float) -getY()).toNearestInt());
        chordWheel->setVisible (true);
    }

    juce::Rectangle<float> ChordPanel::blockRectangle (const ChordGeometry& c, int start, int length) noexcept
    {
        const auto u = c.stepWidth;
        // With x0 100, steps 20 wide and firstStep 0, a block of 3 steps from step 2 runs from 144
        // to 196. One that began on an earlier page is cut at x0; one wholly off the page ends up
        // with right below left and returns an empty rectangle.
        const auto left = std::max (c.x0, (float) (start - c.firstStep) * u + c.x0 + 4.0f);
        const auto right = std::min (c.x0 + c.pageWidth(), (float) (start - c.firstStep) * u + c.x0 + 4.0f + (float) length * u - 8.0f);
        const auto height = c.blockHeight - 8.0f;

        if (right - left < 0.0f || height < 0.0f)
            return {};

        return { left, c.blockTop + 4.0f, right - left, height };
    }

    int ChordPanel::transposeSemitones() const noexcept
    {
        // A larger index transposes lower: 36 gives 0 and 24 gives 12 semitones up.
        return 36 - loadCached (engine.melodicSequencer.noteTranspose);
    }

    juce::String ChordPanel::chordName (int key, const ChordShape& shape) const
    {
        // The sum can be negative, hence the wrapping helper: key 2 moved by -5 is -3, which
        // becomes 9.
        return chordSymbolText (chordPanelModulo (key + transposeSemitones(), 12), shape);
    }

    juce::String ChordPanel::readoutHint (bool playing)
    {
        return playing ? "Readout follows the playing block. Drag a block to move it, its edges to resize. Drag on empty "
                         "space to draw a new block. Dice generates a progression."
                       : "Select a chord block - drag its body to move, its edges to resize. Drag on empty space to draw "
                         "a new block. Dice generates a progression.";
    }

    ChordPanel::Block ChordPanel::currentBlock (const std::vector<Block>& blocks, bool* fromPlayPosition) const
    {
        const auto n = chordPanelPatternLength (engine);

        if (fromPlayPosition != nullptr)
            *fromPlayPosition = false;

        if (engine.isPlaybackRunning() && n > 0)
        {
            const auto p = chordPanelModulo (std::max (0, engine.getChordPlayPosition()), n);

            // A rest, or the opening holds with index -1, matches nothing here, so the search
            // falls through to the selected block and fromPlayPosition stays false.
            for (const auto& block : blocks)
                if (block.contains (p) && block.index >= 0)
                {
                    if (fromPlayPosition != nullptr)
                        *fromPlayPosition = true;
                    return block;
                }
        }

        if (selected >= 0)
            for (const auto& block : blocks)
                if (block.index == selected)
                    return block;

        return {};
    }

    ChordPanel::Readout ChordPanel::readoutFor (const Block& block, int step, bool playing) const
    {
        Readout out;

        if (block.index < 0)
            return out;

        const auto onset = publishedStep (block.index);
        SelkorEngine::ChordNotes notes {};
        ChordShape shape;
        const auto count = engine.chordNotesAt (step, &notes, &shape);

        // While playing, the name comes from the shape the engine reports for this step; stopped,
        // or when no notes come back, it comes from the shape stored at the onset.
        if (playing && count > 0)
        {
            out.title = chordName (onset.key, shape);
            // A first note on another pitch class than the key is added after a slash. The
            // comparison is made before transposition, since the key is untransposed too, and the
            // name after it: key 0 with first note 40 differs (4 against 0), and a transposition
            // of 2 then prints entry 6 of noteNames.
            if (chordPanelModulo (notes[0], 12) != onset.key)
                out.title << "/" << selkor::noteNames[(size_t) chordPanelModulo (notes[0] + transposeSemitones(), 12)];
        }
        else
        {
            out.title = chordName (onset.key, onset.intervals);
        }

        // Without notes the length and note lines stay empty and the title stands alone.
        if (count > 0)
        {
            out.length = juce::String (block.length) + (block.length == 1 ? " step" : " steps");
            juce::StringArray names;
            for (int i = 0; i < count; ++i)
                names.add (melodicNoteName (notes[(size_t) i]));
            out.notes = names.joinIntoString ("  ");
        }

        return out;
    }

    //==============================================================================
    int ChordPanel::tensionClass (const selkor::ScaleNotes& scale, int degree) noexcept
    {
        const auto n = juce::jlimit (0, 12, (int) scale.count);
        // An empty scale would mean a division by zero, so it counts as offset 0. Degrees past the
        // end wrap: degree 8 of a seven-note scale is read as degree 1.
        const auto i = n > 0 ? chordPanelModulo (scale.offsets[(size_t) chordPanelModulo (degree, n)], 12) : 0;

        switch (i)
        {
            case 0: case 3: case 4: case 9: return 0;
            case 1: case 2: case 5: case 8: return 1;
            default: return 2;
        }
    }

    int ChordPanel::degreeOfChord (const selkor::ScaleNotes& scale, int root, int key, const ChordShape& shape) noexcept
    {
        const auto n = juce::jlimit (0, 12, (int) scale.count);
        auto normalised = shape;
        ChordShape::normalise (normalised);

        for (int e = 0; e < n; ++e)
        {
            if (pitchClassOfDegree (scale, e, root) != chordPanelModulo (key, 12))
                continue;

            if (normalised == ChordShape::degreeTriad (scale, e) || normalised == ChordShape::degreeTriad (scale, e, true))
                return e;

            // The search ends at the first degree on this pitch class, whatever its shape.
            // updateWheel takes -1 for a selected chord as one that matches no degree.
            return -1;
        }

        return -1;
    }

    int ChordPanel::wheelTargetBlock() const
    {
        const auto a = chordPanelPatternLength (engine);

        if (engine.chordStepCount() <= 0)
            return -1;

        if (! engine.isPlaybackRunning())
            return selected;

        const auto p = chordPanelModulo (std::max (0, engine.getChordPlayPosition()), std::max (1, a));
        auto best = -1, bestDistance = 0;

        for (const auto& block : collectBlocks())
        {
            // Opening holds have no onset of their own to write to.
            if (block.index < 0)
                continue;

            const auto d = block.index;
            // Steps forward to the onset, around the pattern's end. The comparison is strict, so
            // the onset at the play position counts as a full round away. With 16 steps and
            // position 4, onset 8 is 4 away, onset 0 is 12 and onset 4 is 16, so 8 is chosen; a
            // lone chord at 4 would still be found.
            const auto distance = d > p ? d - p : d - p + a;

            if (best < 0 || distance < bestDistance)
            {
                best = d;
                bestDistance = distance;
            }
        }

        return best;
    }

    void ChordPanel::updateWheel (const std::vector<Block>& blocks)
    {
        // No room means placeWheel keeps the wheel hidden, so there is nothing to fill in.
        if (wheelArea (chordGeometry()).isEmpty())
            return;

        int root = 0, scaleIndex = 0;
        const auto scale = engine.getCurrentScale (root, scaleIndex);
        const auto n = juce::jlimit (0, 12, (int) scale.count);
        const auto t = transposeSemitones();

        juce::Array<ChordWheel::Degree> items;
        for (int e = 0; e < n; ++e)
        {
            const auto triad = ChordShape::degreeTriad (scale, e);
            // Only the printed names are transposed; the degree and its tension come from the
            // untransposed scale.
            const auto pitch = chordPanelModulo (pitchClassOfDegree (scale, e, root) + t, 12);
            items.add ({ degreeLabel (e, triad), chordSymbolText (pitch, triad), tensionClass (scale, e) });
        }

        chordWheel->setAccentColour (chordAccentColour (engine));
        chordWheel->setDegrees (items, juce::String (selkor::noteNames[(size_t) chordPanelModulo (root + t, 12)]) + " "
                                           + selkor::scaleNames[(size_t) selkor::clampScaleIndex (scaleIndex)]);

        const auto current = currentBlock (blocks);
        if (current.index >= 0)
        {
            const auto onset = publishedStep (current.index);
            const auto degree = degreeOfChord (scale, root, onset.key, onset.intervals);
            // The second argument separates a chord that fits no degree (-1, true) from no chord
            // at all (-1, false).
            chordWheel->setSelectedDegree (degree, degree < 0);
        }
        else
        {
            chordWheel->setSelectedDegree (-1, false);
        }

        const auto target = wheelTargetBlock();
        // Sketching needs no target block because sketchDegree creates the pattern when there is
        // none. Otherwise a target of -1, such as stopped with nothing selected, makes the wheel
        // inert.
        chordWheel->setInteractive (sketching || target >= 0);
        chordWheel->setFooter (! sketching && engine.isPlaybackRunning() && target >= 0
                                   ? "next: step " + juce::String (target + 1) : juce::String());

        juce::StringArray labels;
        // The scale can change in the middle of a sketch; degrees beyond the new count are left
        // out of the label but stay in the list.
        for (const auto degree : sketch)
            if (degree >= 0 && degree < n)
                labels.add (degreeLabel (degree, ChordShape::degreeTriad (scale, degree)));
        chordWheel->setSketching (sketching, labels.joinIntoString (" "));
    }

    void ChordPanel::onWheelDegree (int degree, const juce::ModifierKeys& modifiers)
    {
        // Comes before the target checks, since a sketch may start on an empty pattern.
        if (sketching)
        {
            sketchDegree (degree);
            return;
        }

        int root = 0, scaleIndex = 0;
        const auto scale = engine.getCurrentScale (root, scaleIndex);
        const auto target = wheelTargetBlock();
        auto pattern = getChordPattern (engine.parameters.state);

        // Everything that can refuse the click is tested before beginAction, so a refused click
        // opens no undo step.
        if (degree < 0 || degree >= juce::jlimit (0, 12, (int) scale.count) || engine.chordStepCount() <= 0 || target < 0
            || ! pattern.isValid())
            return;

        // Command wins when both keys are held.
        const auto mode = modifiers.isCommandDown() ? 2 : (modifiers.isAltDown() ? 1 : 0);
        engine.undoManager.beginAction ("chord-wheel-set", {});

        // The selection moves only after a successful write; during playback it thereby jumps to
        // the block just written.
        if (setChordStepFromDegree (pattern, target, scale, root, degree, mode, &engine.undoManager))
        {
            selected = target;
            repaint();
        }
    }

    void ChordPanel::sketchDegree (int degree)
    {
        int root = 0, scaleIndex = 0;
        const auto scale = engine.getCurrentScale (root, scaleIndex);

        if (degree < 0 || degree >= juce::jlimit (0, 12, (int) scale.count))
            return;

        const auto length = chordPanelPatternLength (engine);
        // One chord per step at most, or 16 while the pattern is still empty.
        if (sketch.size() >= (length < 1 ? 16 : length))
            return;

        // Added before the write because the whole list is written again on each click; the
        // removeLast at the end takes it back when nothing was written, so the list matches the
        // pattern.
        sketch.add (degree);
        engine.undoManager.beginAction ("chord-sketch", {});

        // Copying a ValueTree copies a reference to the same node, so a pattern created through
        // this copy lands in the engine's own state.
        auto state = engine.parameters.state;
        auto pattern = getOrCreateChordPattern (state, &engine.undoManager);
        const auto stepsBefore = pattern.getNumChildren();

        if (writeChordProgression (pattern, sketch.getRawDataPointer(), sketch.size(), scale, root, &engine.undoManager) > 0)
        {
            // The engine is notified when the number of steps changed, not for new values in
            // existing steps.
            if (pattern.getNumChildren() != stepsBefore)
                engine.chordPatternChanged();

            // The new progression may no longer have a chord starting at the old onset, so the
            // selection is dropped.
            selected = -1;
            repaint();
            return;
        }

        sketch.removeLast();
    }

    void ChordPanel::toggleSketch()
    {
        sketching = ! sketching;
        // Cleared in both directions: a new sketch starts empty, and leaving one keeps the chords
        // already written in the pattern.
        sketch.clearQuick();
        repaint();
    }

    // Unlike toggleSketch it does not repaint, so a caller that needs the wheel redrawn must ask
    // for it.
    void ChordPanel::endSketch()
    {
        sketching = false;
        sketch.clearQuick();
    }

    std::vector<TutorialOverlay::Step> ChordPanel::tutorialSteps()
    {
        std::vector<TutorialOverlay::Step> steps (2);
        steps[0].target = chordWheel.get();
        steps[0].title = "The chord wheel";
        steps[0].body = "The key as a ring: every chord the scale offers, coloured by how much tension it carries. Click a "
                        "degree and the selected block becomes that chord, voice-led from the block before it; while the "
                        "transport runs it writes the NEXT block instead. Click the hub and the wheel flips to sketching: "
                        "click degrees in order and the whole progression is written and voiced for you.";
        steps[1].target = this;
        steps[1].title = "The blocks";
        steps[1].body = "One block per chord: draw one on empty space, drag it to move, drag its edge to resize, and drop "
                        "the input chord chip on it to replace it. A block's context menu locks it so every later throw "
                        "keeps it and regenerates around it.";
        return steps;
    }

    // JUCE calls this when the size changes; a new page or step width at the same size needs its
    // own placeWheel call.
    void ChordPanel::resized()
    {
        placeWheel();
    }
}
