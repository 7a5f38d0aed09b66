#pragma once

#include "Gui/Steps/StepGridChild.h"
#include "Gui/Overlays/TutorialOverlay.h"
#include "Service/Patterns/ChordPattern.h"

#include <array>
#include <memory>
#include <vector>

class SelkorEngine;

namespace Gui
{
    class ChordWheel;

    /** The accent of chord-driven marks in the grids: the chord colour while the chord line was
        written by the trained model, else a magenta (HSL 305 degrees, 1, 0.55). Message thread. */
    juce::Colour chordAccentColour (SelkorEngine& engine);

    /** The chord timeline of the step grid: one block per chord over the shared step columns
        (mini piano roll, name, accent, lock and coupling marks), the playhead column, and below
        the block row, when there is room, the chord wheel and a readout of the playing or
        selected chord. Blocks are moved by their body, resized by their edges and drawn on empty
        steps; a dropped input chord replaces the block under it; the block and pattern menus and
        the wheel rewrite chords. Every change is one undo step. Paint reads only the published
        chord steps and the play position, never the state tree; edits write the tree. Draws in
        the steps panel's coordinates through the panel's one geometry. Message thread. */
    class ChordPanel : public StepGridChild,
                       public juce::DragAndDropTarget
    {
    public:
        ChordPanel (SelkorEngine& owner, StepsPanel& host);
        ~ChordPanel() override;

        /** A chord's span: index is its onset, -1 for the holds that open the pattern without one. */
        struct Block
        {
            int index = -1;
            int start = 0;
            int length = 0;

            bool contains (int step) const noexcept { return step >= start && step < start + length; }
            bool operator== (const Block& other) const noexcept
            {
                return index == other.index && start == other.start && length == other.length;
            }
        };

        /** One published chord step. */
        struct PublishedStep
        {
            int key = 0, octave = 2, inversion = 0, couple = 0;
            bool hold = false, mute = false, accent = false, slide = false, lock = false;
            ChordShape intervals;
        };

        /** Where the panel draws, in the steps panel's coordinates; valid only with a valid
            geometry of the steps panel. */
        struct ChordGeometry
        {
            bool valid = false;
            float x0 = 0.0f, stepWidth = 0.0f;
            int phraseLength = 0, firstStep = 0, stepsOnPage = 0, pageSteps = 0;
            float rowUnit = 0.0f, reserved = 0.0f;
            float top = 0.0f, height = 0.0f;
            float blockTop = 0.0f, blockHeight = 0.0f;
            juce::Rectangle<float> info;     // empty when there is no information area

            float pageWidth() const noexcept { return (float) pageSteps * stepWidth; }
        };

        enum class DragMode { none = 0, move = 1, resizeStart = 2, resizeEnd = 3, draw = 4 };

        /** The gesture under way. */
        struct Drag
        {
            DragMode mode = DragMode::none;
            int initialStart = 0, initialLength = 0, grabOffset = 0;
            int anchor = 0, drawLength = 16;
            bool moved = false;
            int start = 0, length = 0;
            ChordStep content;
        };

        enum class HitZone { outside, startEdge, endEdge, body, holdRun, emptyStep };

        //==============================================================================
        // Blocks and geometry.

        /** The published step (the chord sequencer's values); defaults outside 0..127. */
        PublishedStep publishedStep (int step) const noexcept;

        /** The blocks of the published steps in step order; rests belong to none. */
        std::vector<Block> collectBlocks() const;

        /** The first step of the chord block that holds step (a run of holds included); -1 for
            a negative step, a rest or a step past the pattern. Reads the published chord steps. */
        int blockStartAt (int step) const noexcept;

        ChordGeometry chordGeometry() const;

        /** The step under x (steps panel coordinates), -1 outside the shown steps. */
        static int stepAtX (const ChordGeometry& geometry, float x) noexcept;
        int stepAtX (float x) const { return stepAtX (chordGeometry(), x); }

        /** The chord play position modulo the pattern while playing; -1 otherwise. */
        int playingChordStep() const noexcept;

        /** The wheel's square in the steps panel's coordinates; empty without room. */
        static juce::Rectangle<float> wheelArea (const ChordGeometry& geometry) noexcept;

        /** Gives the wheel its bounds (or hides it) from the current geometry. */
        void placeWheel();

        /** A block's body rectangle: inset by 4, clipped at x0 and at the page's right edge. */
        static juce::Rectangle<float> blockRectangle (const ChordGeometry& geometry, int start, int length) noexcept;

        /** NOTE:TRANSPOSE in semitones: 36 - the choice index. */
        int transposeSemitones() const noexcept;

        /** The transposed root's name followed by the shape's suffix. */
        juce::String chordName (int key, const ChordShape& shape) const;

        /** The height a block label is drawn at in a box, 0 when no tried height fits. */
        static float labelFontHeight (const juce::String& name, float boxWidth, float boxHeight);

        /** The readout's hint for the transport state. */
        static juce::String readoutHint (bool playing);

        /** Title and note line of the readout for a block at step p; empty title for none. */
        struct Readout
        {
            juce::String title, notes, length;
        };
        Readout readoutFor (const Block& block, int step, bool playing) const;

        /** The block the readout and the wheel's active degree follow: while playing the chord
            at the play position, else (or when that is no chord) the selected block; index -1
            for none. fromPlayPosition tells which of the two it is. */
        Block currentBlock (const std::vector<Block>& blocks, bool* fromPlayPosition = nullptr) const;

        //==============================================================================
        // Gestures.

        HitZone hitZoneAt (juce::Point<float> position, Block& block) const;

        /** The chord a new block at step d gets: the last chord at or before d, else the last
            one of the pattern, else a major triad on the pattern's root at octave 2. */
        ChordStep newBlockContent (int step) const;

        /** Selects the block holding step (the first chord for a negative step); the onset or -1. */
        int selectBlockAtStep (int step);

        int selectedBlock() const noexcept   { return selected; }
        int dropHoverStep() const noexcept   { return dropHover; }
        const Drag& dragState() const noexcept { return drag; }

        //==============================================================================
        // Menus.

        void showBlockMenu (const Block& block, juce::Point<int> screenPosition);
        void showPatternMenu (juce::Point<int> screenPosition);

        /** Runs a block menu command on the block whose onset it was opened for. */
        static void applyBlockCommand (juce::Component::SafePointer<ChordPanel> panel, int onset, int start, int length,
                                       int lastStep, int itemId);
        void applyPatternCommand (int itemId);

        static const juce::StringArray& couplingNames();
        static juce::String inversionName (int inversion);

        //==============================================================================
        // Wheel.

        ChordWheel& wheel() noexcept { return *chordWheel; }

        /** 0 for a degree 0, 3, 4 or 9 semitones above the root, 1 for 1, 2, 5, 8, 2 for the rest. */
        static int tensionClass (const selkor::ScaleNotes& scale, int degree) noexcept;

        /** The first degree on the key's pitch class whose triad, or triad with its seventh, is
            the shape; -1 when none. */
        static int degreeOfChord (const selkor::ScaleNotes& scale, int root, int key, const ChordShape& shape) noexcept;

        /** The block the wheel writes: stopped the selected one, playing the next to start. */
        int wheelTargetBlock() const;

        void updateWheel (const std::vector<Block>& blocks);
        void onWheelDegree (int degree, const juce::ModifierKeys& modifiers);
        void sketchDegree (int degree);
        void toggleSketch();

        bool isSketching() const noexcept { return sketching; }
        const juce::Array<int>& sketchDegrees() const noexcept { return sketch; }

        std::vector<TutorialOverlay::Step> tutorialSteps();

        //==============================================================================
        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseMove (const juce::MouseEvent& event) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragMove (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails& details) override;
        void itemDropped (const SourceDetails& details) override;

        static constexpr juce::uint32 trainedAccent = 0xffa563f0;

    private:
        struct StepNotes
        {
            std::array<int, 8> notes {};
            int count = 0;
            bool retrigger = false;
        };

        struct PaintContext;

        juce::Point<float> inPanel (juce::Point<float> local) const noexcept { return local + getPosition().toFloat(); }
        int dropStepAt (juce::Point<int> local) const;
        void paintBody (juce::Graphics& g, PaintContext& c, const Block& block, int start, int length);
        void paintRoll (juce::Graphics& g, PaintContext& c, const Block& block, juce::Rectangle<float> body, bool playing);
        void paintMarks (juce::Graphics& g, PaintContext& c, const PublishedStep& onset, juce::Rectangle<float> body,
                         bool playing);
        void paintOverlays (juce::Graphics& g, PaintContext& c, const std::vector<Block>& blocks);
        void paintReadout (juce::Graphics& g, PaintContext& c, const std::vector<Block>& blocks);
        void commitDraw();
        void commitEdit();
        void endSketch();

        std::unique_ptr<ChordWheel> chordWheel;
        Drag drag;
        int selected = -1;
        int dropHover = -1;
        juce::Array<int> sketch;
        bool sketching = false;
        std::array<StepNotes, 128> stepNotes {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordPanel)
    };
}
