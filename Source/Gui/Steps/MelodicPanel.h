#pragma once

#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Steps/StepGridChild.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace Gui
{
    /** The four colours a note bar is drawn in. */
    struct MelodicBarColours
    {
        juce::Colour fill, outline, text, light;
    };

    /** HSV to an opaque colour by the grid's own formula: for n = 5, 3, 1 (red, green, blue)
        k = (n + 6h) mod 6 and channel = floor ((V - V S max (0, min (k, 4 - k, 1))) x 255 + 0.5),
        held to 0..255. JUCE's own conversion rounds differently, so the grid never uses it. */
    juce::Colour melodicHsvColour (float hue, float saturation, float value) noexcept;

    /** What decides a step's colour. */
    struct MelodicCellLook
    {
        bool deviceB = false;
        int octave = 0;
        int velocity = 100;
        bool accent = false;
        bool silent = false;
        bool dimmed = false;        // the automation or deviation view over the expanded grid
        bool gateClosed = false;    // a gating input mode holds the line silent
        bool highlighted = false;   // the playing step
    };

    /** The step's colour (before the bar's derived shades): device hue, octave brightness,
        velocity or accent saturation, grey when silent, dimming and gate alpha applied. */
    juce::Colour melodicCellColour (const MelodicCellLook& look) noexcept;

    /** Fill, outline, text and light colours of a step's bar, the highlight's included. */
    MelodicBarColours melodicBarColours (const MelodicCellLook& look) noexcept;

    /** CIE L*a*b* of an sRGB colour (D65 white), alpha ignored. */
    struct CieLab
    {
        double l = 0.0, a = 0.0, b = 0.0;
    };
    CieLab cieLabOf (juce::Colour colour) noexcept;

    /** White mixed towards the outline colour by the amount that keeps a ring legible on it:
        CIE76 distance of at least 45 and L* of at least 70 where that can be had, and not more
        than 28 L* above the colour. The amount is returned through mixOut when given. */
    juce::Colour contrastRingColour (juce::Colour outline, float* mixOut = nullptr) noexcept;

    /** "MIDI channel " followed by n. */
    juce::String midiChannelText (int n);

    /** A note's name with sharps and its octave, middle C (60) being "C3". */
    juce::String melodicNoteName (int note);

    /** The box an arrow icon is drawn into inside a rectangle: a padded box, at least 8 px high,
        centred; empty for an empty rectangle. */
    juce::Rectangle<float> melodicArrowBox (juce::Rectangle<float> area) noexcept;

    /** The melodic note grid of the step grid: one octave of pitch-class rows over the shown page
        (B at the top, C at the bottom), a keyboard column at its left and one bar per sounding
        note, slides drawn as connectors. Reads the engine afresh on every paint and keeps no copy
        of the pattern, only the slide-length list while its key holds. Draws in the steps panel's
        coordinates through the panel's one geometry. Message thread. */
    class MelodicPanel : public StepGridChild,
                         public juce::DragAndDropTarget
    {
    public:
        MelodicPanel (SelkorEngine& owner, StepsPanel& host);
        ~MelodicPanel() override;

        /** What the grid derives for one step of the phrase (index phrase-relative). */
        struct Step
        {
            bool muted = false, deviceB = false, accent = false, ratchet = false;
            bool slideLane = false;         // the slide lane fires
            bool slideToNext = false;       // ... and the next step keeps this step's channel
            bool slideFromPrev = false;
            bool phraseB = false, silent = false;
            int octave = 0, key = 0;        // after entropy
            int velocity = 0, gate = 0;     // percent
            int pc = 0, rawPc = 0;          // pitch class with the scale applied, and without
            int note = 0;                   // pc + 12 octave + 24
            int channel = -1;               // the engine's step channel; -1 for none
            int probability = 100, conditionKind = 0, ratioA = 1, ratioB = 1;
            bool ratioNot = false;
            int micro = 0;

            auto tied() const noexcept
            {
                return std::tie (muted, deviceB, accent, ratchet, slideLane, slideToNext, slideFromPrev, phraseB, silent,
                                 octave, key, velocity, gate, pc, rawPc, note, channel, probability, conditionKind,
                                 ratioA, ratioB, ratioNot, micro);
            }

            bool operator== (const Step& other) const noexcept { return tied() == other.tied(); }
        };

        /** The note area in the steps panel's coordinates and the mode it draws in. */
        struct NoteArea
        {
            bool valid = false;
            bool expanded = false;
            float top = 0.0f, height = 0.0f, rowHeight = 0.0f;

            float rowTop (int row) const noexcept { return top + (float) row * rowHeight; }
        };

        NoteArea noteArea() const;

        /** The step model at phrase-relative step s (any integer: lanes fold into the phrase). */
        Step stepAt (int s) const;

        /** The slide length of step s in the current pass (0 outside 0 .. length - 2). */
        int tailAt (int s);

        /** How often the slide-length list was asked of the engine. */
        int slideLengthQueries() const noexcept { return slideQueries; }

        /** Whether the two steps go to the same output: the same device or a shared routing. */
        bool sameOutput (int a, int b, const Step& stepA, const Step& stepB) const;

        /** Whether a rotation key (0..11) of the keyboard column plays a pitch class other than
            the one its row shows, and which: the row's pitch class, and the one played. */
        struct KeyboardRow
        {
            int shown = 0, played = 0;
        };
        KeyboardRow keyboardRowFor (int key) const;

        /** Whether the keyboard column is drawn: the lane-name column shown and neither the
            automation nor the deviation view on. */
        bool keyboardShown() const;

        /** The hover bubble's content for a point in the panel's coordinates. */
        HoverBubbleManager::Info hoverInfoAt (juce::Point<int> point);

        /** The keyboard cursor. */
        int focusStep = 0, focusRow = 6;

        /** The last left press or drag point, in the steps panel's coordinates. */
        juce::Point<int> lastPress;

        /** Whether a drag of cells is in progress. */
        bool dragging = false;

        void clearDragState() noexcept { dragging = false; }

        /** How far, in steps, a note's drawing may spill past its first column: raised by
            painting, set back to 0 by the steps panel when it records the drawn playhead. */
        int overhang = 0;

        /** The opaque colour its owner has laid under it in the paint now running, and where in
            that paint the grid's top left falls; a transparent colour when none is known (the
            default, and outside the owner's paint). Over a ground the grid keeps a picture of
            itself drawn over it at that place and redraws only the columns whose looks changed
            (everything when the layout, the size or the transport changed); without one every
            paint draws afresh. */
        void setGround (juce::Colour colour, juce::Point<int> placeInPaint = {}) noexcept
        {
            ground = colour.isOpaque() ? colour : juce::Colour();
            groundPlace = placeInPaint;
        }

        /** Lets go of the kept picture: the next paint over a ground draws everything afresh. */
        void forgetPicture();

        /** What the last paint redrew in the kept picture, in the grid's own pixels: nothing for
            a paint of an unchanged grid or one without a ground. */
        const juce::RectangleList<int>& lastRedrawnArea() const noexcept;

        void paint (juce::Graphics&) override;
        void lookAndFeelChanged() override;
        bool hitTest (int x, int y) override { return getLocalBounds().contains (x, y); }
        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override { repaint(); }
        void parentHierarchyChanged() override;

        //==============================================================================
        // Editing. Every note written is one key-lane value of one step, set so that the step
        // plays the pressed row's pitch class; a press opens the undo action "melodic-edit"
        // and the drag that follows joins it.

        /** A left press on a cell writes it and starts painting; a right press opens the step
            menu on the note's row or, left of the steps, the spice menu. */
        void mouseDown (const juce::MouseEvent&) override;

        /** Arrows move the cursor cell (Left and Right wrap and turn the page), Return or Space
            writes it, Escape gives the focus away. Only in the expanded grid. */
        bool keyPressed (const juce::KeyPress&) override;

        /** Only this panel's own cell drag. */
        bool isInterestedInDragSource (const SourceDetails&) override { return dragging; }
        void itemDragMove (const SourceDetails&) override;
        void itemDropped (const SourceDetails&) override {}

        /** A cell of the expanded grid: phrase-relative step and row (0 the bottom row, C). */
        struct Cell
        {
            int step = -1, row = -1;
            bool isValid() const noexcept { return step >= 0 && row >= 0; }
        };

        /** The cell under a point of the steps panel, with the columns' and rows' edges rounded
            to whole pixels; invalid outside every cell or in the collapsed grid. */
        Cell cellAt (juce::Point<float> pointInStepsPanel) const;

        /** The key value that makes phrase-relative step i play row j: 2j - r(j), r being the
            pitch class key j plays on the step's side without the scale (-11 .. 22). */
        int keyValueForRow (int step, int row) const;

        /** Writes keyValueForRow on the side the step plays. Opens no undo action and repaints
            nothing: the caller opens the action, the redraw protocol shows the step. */
        void setCell (int step, int row);

        /** Whether the pattern lane fires at phrase-relative step i: the step plays phrase B. */
        bool playsPhraseB (int step) const;

        /** The ring around the cursor cell in the steps panel's coordinates for a line width:
            the cell grown by 2 px, cut to the step area; empty when the cursor is off the page. */
        juce::Rectangle<float> focusRingRectangle (const NoteArea& area, float lineWidth) const;

        //==============================================================================
        // Menus.

        /** The step's aspects, key, octave, micro-timing and trig condition; nothing for a step
            outside the phrase or without a valid geometry. */
        void showStepMenu (int step, juce::Point<int> screenPosition);

        /** Spices, re-rolls or clears the phrase's trig conditions (or every voice's), pastes a
            phrase and straightens the micro-timing. */
        void showSpiceMenu (juce::Point<int> screenPosition);

        /** The stored step that plays at phrase-relative step i on a lane, after the lane's
            rotation (with the macros): offset + ((i - round (rot n / 100)) mod n), within 0..127. */
        int laneStepOfAspect (int step, int lane) const;

        /** The rows of "Paste phrase". Empty: the clipboard's melodic pattern menu. */
        std::function<juce::PopupMenu()> phrasePasteMenu;

    private:
        struct PaintContext;
        struct SlideCache
        {
            bool valid = false;
            int pass = -1, offset = 0, length = 0;
            std::int64_t changes = 0;
            const void* snapshot = nullptr;
            int firstStep = 0;
            std::vector<int> values;
        };

        SlideCache slides;
        int slideQueries = 0;
        std::unique_ptr<juce::Drawable> arrowUp, arrowDown;

        // Recoloured arrows by direction and colour, so a paint copies no icon it drew before.
        std::map<std::pair<bool, juce::uint32>, std::unique_ptr<juce::Drawable>> tintedArrows;

        struct PanelLook;
        struct StepLook;
        struct Backing;
        struct BackingDeleter { void operator() (Backing*) const noexcept; };
        std::unique_ptr<Backing, BackingDeleter> backing;
        juce::Colour ground;
        juce::Point<int> groundPlace;

        Backing& keptPicture();
        PanelLook lookOfPanel (const NoteArea&) const;
        void lookOfSteps (std::vector<StepLook>&);
        static int reachOf (const std::vector<StepLook>&) noexcept;
        void updateBacking (const NoteArea&);
        void paintLayers (juce::Graphics&, const NoteArea&, int reachBack);
        float focusRingLineWidth() const;

        void refreshSlideLengths();
        void paintGrid (juce::Graphics&, const NoteArea&);
        void paintKeyboard (juce::Graphics&, const NoteArea&);
        void paintSteps (juce::Graphics&, const NoteArea&, int reachBack);
        void paintFocusRing (juce::Graphics&, const NoteArea&);
        void repaintFocusRing();
        void pressCell (const juce::MouseEvent&);
        void pressForMenu (const juce::MouseEvent&);
        struct Bar;
        Bar barAt (PaintContext&, int s, bool measure);
        void paintStep (juce::Graphics&, PaintContext&, int s);
        void paintBarBody (juce::Graphics&, PaintContext&, int s, const Step&, juce::Rectangle<float> bar,
                           const MelodicBarColours&, bool highlighted, bool fadeIn, juce::Rectangle<int> outlineCut,
                           bool withMarks);
        void paintConnectors (juce::Graphics&, PaintContext&, int s);
        void drawArrow (juce::Graphics&, bool up, juce::Rectangle<float> box, juce::Colour tint);
        juce::Colour scaleArrowTint() const;

        JUCE_DECLARE_NON_COPYABLE (MelodicPanel)
    };
}
