#pragma once

#include "Gui/Controls/FittedText.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/Steps/StepGridChild.h"
#include "Gui/Overlays/TutorialOverlay.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace Gui
{
    /** The step ranges on the page that a partial repaint of the steps from and to must cover:
        each step with the overflow to its right, kept on the page; ranges that overlap are joined,
        touching ones stay apart so a one-step move repaints two narrow columns.
        Ranges are half-open [start, end). */
    std::vector<juce::Range<int>> stepRangesToRepaint (int from, int to, int overflow, int firstStep, int stepsOnPage);

    /** The rhythm voice grid: one row per shown rhythm voice (header with the die, four buttons
        and the name, then one cell per step of the page), its hits with their marks, each
        voice's own length and playhead. Reads the engine afresh on every paint; keeps no copy of
        the pattern. Draws in the steps panel's coordinates through the panel's one geometry.
        Message thread. */
    class RhythmPanel : public StepGridChild,
                        public juce::DragAndDropTarget
    {
    public:
        RhythmPanel (SelkorEngine& owner, StepsPanel& host);
        ~RhythmPanel() override;

        /** The shown rows. Rows stack from the bottom: list position i has its top at
            top + (count - i - 1) x rowHeight, so the first voice of the display order is the
            bottom row. In the steps panel's coordinates. */
        struct RowLayout
        {
            bool valid = false;
            bool compact = false;       // only the current voice, at the geometry's row unit
            float top = 0.0f;
            float height = 0.0f;
            float rowHeight = 0.0f;
            std::vector<int> voices;

            float rowTop (int index) const noexcept
            {
                return top + (float) ((int) voices.size() - index - 1) * rowHeight;
            }
        };

        /** The band the rhythm rows share, in the steps panel's coordinates, for the length
            handles and the tour. */
        struct RhythmBand
        {
            float top = 0.0f, height = 0.0f, rowHeight = 1.0f;
            int rowCount = 1;
            float headerLeft = 0.0f, gridLeft = 0.0f, dieSize = 0.0f, buttonWidth = 0.0f;
        };

        /** The header column of a row: die, five button widths (four drawn), then the label. */
        struct HeaderLayout
        {
            float unit = 0.0f;          // min (row unit, row height) when the unit is above 0
            float dieSize = 0.0f;
            float buttonWidth = 0.0f;
            float labelLeft = 0.0f;
            float labelWidth = 0.0f;
        };

        /** A stretch of a header whose name was shortened, with the full name, for hover help. */
        struct HoverZone
        {
            juce::Rectangle<float> area;
            juce::String text;
        };

        RowLayout rowLayout() const;
        RhythmBand rhythmBand() const;
        HeaderLayout headerLayout (float rowHeight, float unit, float left, float width, const RowLayout& rows) const;

        /** The display name, or "L" + (voice + 1) when it is empty. */
        juce::String voiceLabel (int voice) const;

        /** Repaints what a playhead move from one step to another changes: two narrow columns per
            voice, or the whole row of a voice whose pass changed. False (the caller repaints the
            lane) without a valid geometry or row layout, for a negative step or while a length
            drag runs; true without painting while hidden, empty or without voices. */
        bool repaintStepRange (int from, int to);

        /** Repaints the voice's row over the panel's width; nothing for a voice not shown. */
        void repaintVoiceRow (int voice);

        /** The steps panel's redraw calls: the playhead moved between two rhythm positions (false
            asks for a full repaint), or one voice changed. */
        bool repaintPlayhead (int oldPosition, int newPosition) { return oldPosition == newPosition || repaintStepRange (oldPosition, newPosition); }
        void repaintVoice (int voice) { repaintVoiceRow (voice); }

        /** How far, in steps, a hit's drawing spilled past its column in the paints since the steps
            panel last recorded the drawn playhead (it sets both back then). */
        int overhang = 0;
        bool overhangMeasured = false;

        /** The areas the last repaintStepRange or repaintVoiceRow asked for, in the panel's pixels. */
        const std::vector<juce::Rectangle<int>>& lastRepaintedAreas() const noexcept { return repainted; }

        /** The steps panel ends a drag-and-drop: no step paint runs any more. */
        void stepPaintEnded() noexcept { dragMode = 0; }

        /** Forgets a paint or drag gesture in progress. */
        void clearDragState() noexcept;

        /** A voice's length is being dragged to the length: its bar shows the length set last,
            and playhead moves repaint the lane whole. A negative voice ends the drag. */
        void setLengthDrag (int voice, int length) noexcept;

        /** How often paint ran. */
        int paintCount() const noexcept { return paints; }

        /** Lets go of the kept picture: the next paint draws everything afresh. */
        void forgetPicture();

        /** What the last paint redrew in the kept picture, in the panel's own pixels: nothing for
            a paint of an unchanged panel, everything for one that drew afresh. */
        const juce::RectangleList<int>& lastRedrawnArea() const noexcept;

        /** The widest reach of a long hit past its cell, and whether one was cut by a hit before
            it; both only grow, widening later partial repaints. */
        int longNoteOverflow() const noexcept { return overflow; }
        bool longNotesWrap() const noexcept { return wraps; }

        /** The zones of the voice's header where its name was shortened. */
        const std::vector<HoverZone>& hoverZonesFor (int voice);

        //==============================================================================
        // Menus (RhythmPanelMenus.cpp). Each shows asynchronously at the screen position and
        // returns at once; its actions first make the voice current (persisted) and do nothing
        // once the panel is gone.

        /** The voice menu of voice 0..20 (clamped). */
        void showVoiceMenu (int voice, juce::Point<int> screenPosition);

        /** Select, regenerate, continue, mutate, mute or unmute, clear. */
        void addVoicePrimaryItems (juce::PopupMenu& menu, int voice);

        /** The step menu of a stored step (0..127) of voice 0..20, both clamped. */
        void showStepMenu (int voice, int step, juce::Point<int> screenPosition);

        /** What a freeze told the user. */
        struct FreezeToast
        {
            int kind = 0;
            juce::String title, message;
        };

        /** Freezes melodic phrase A (0), B (1) or both (2), or the chord part, into the voice,
            adds the adjustment lines to the open undo step and posts the toast it returns. */
        FreezeToast freezeMelodicHere (int voice, int phrase);
        FreezeToast freezeChordHere (int voice);

        /** The freezes the two actions run: (voice, phrase or -1 for the chord part, error out,
            adjustment lines out) -> success. Empty: a pattern exporter built for the call. */
        std::function<bool (int voice, int phrase, juce::String& error, juce::StringArray& adjustments)> freezer;

        /** The paste sub-menus: (voice, "" for whole voices or a deviation lane's name) -> the
            rows on offer. Empty: the clipboard's paste menus. */
        std::function<juce::PopupMenu (int voice, const juce::String& lane)> pasteMenus;

        /** The voice and step hue menus, for the "Colour" sub-menus; afterChange runs after every
            choice. */
        static juce::PopupMenu buildColourMenu (SelkorEngine& engine, int voice, std::function<void()> afterChange);
        static juce::PopupMenu buildHitColourMenu (SelkorEngine& engine, int voice, int step,
                                                   std::function<void()> afterChange);

        //==============================================================================
        // Pointer, hover and tour (RhythmPanelGestures.cpp, RhythmPanelHover.cpp).

        /** The voice whose length handle is at the point (panel coordinates); -1 for none. */
        int lengthHandleAt (juce::Point<int> position) const;

        /** 0 idle, 5 while a press on a cell paints the row. */
        int currentDragMode() const noexcept { return dragMode; }

        /** What the hover bubble says at a point in the panel; no title and no lines: none. */
        HoverBubbleManager::Info hoverInfo (juce::Point<int> position);

        /** The five tour stops on the current voice's row, in the steps panel's coordinates. */
        std::vector<TutorialOverlay::Step> tutorialSteps();

        void mouseMove (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void parentHierarchyChanged() override;

        /** Draws the panel from its kept picture, after redrawing in it whatever the looks of the
            rows and cells the clip shows say has changed since (and everything when the layout,
            the size or the transport changed). The picture is drawn as the panel draws itself
            alone, over nothing: a paint of an unchanged panel copies it. */
        void paint (juce::Graphics&) override;
        void resized() override                 { labelFits.clear(); recentFits = {}; }
        void lookAndFeelChanged() override;
        bool hitTest (int x, int y) override    { return getLocalBounds().contains (x, y); }
        void modifierKeysChanged (const juce::ModifierKeys& keys) override { modifiers = keys; }

        bool isInterestedInDragSource (const SourceDetails&) override { return dragMode == 5; }
        void itemDragEnter (const SourceDetails&) override {}
        void itemDragMove (const SourceDetails&) override;
        void itemDragExit (const SourceDetails&) override {}
        void itemDropped (const SourceDetails&) override {}

    private:
        struct PaintContext;
        struct VoiceRow;
        struct PanelLook;
        struct RowLook;
        struct CellLook;
        struct Backing;

        std::unique_ptr<Backing> backing;

        // The labels fitted last, by text, font and width.
        struct RecentFit
        {
            juce::String text;
            float height = -1.0f;
            bool bold = false;
            float width = -1.0f;
            juce::String fitted;
        };
        std::array<RecentFit, 8> recentFits;
        size_t nextRecentFit = 0;
        juce::String fittedLabel (const juce::Font&, const juce::String& text, float width);

        int overflow = 0;
        bool wraps = false;
        selkor::AbbreviationCache labelFits;
        std::map<int, std::vector<HoverZone>> hoverZones;
        std::array<std::unique_ptr<juce::Drawable>, 6> dieFaces;
        std::unique_ptr<juce::Drawable> continueIcon, clearIcon, soundIcon, muteIcon, mutateIcon;

        // Recoloured dice and icons by slot and colour, so a paint copies no drawable it drew before.
        std::map<std::pair<int, juce::uint32>, std::unique_ptr<juce::Drawable>> tintedDrawables;

        // Pad glosses, dice and icons as drawn, by what decides their pixels.
        struct PictureKey
        {
            int slot, width, height, offsetX, offsetY;
            juce::uint32 colour;
            int intensity, scale;

            auto tied() const noexcept { return std::tie (slot, width, height, offsetX, offsetY, colour, intensity, scale); }
            bool operator< (const PictureKey& other) const noexcept { return tied() < other.tied(); }
        };
        std::map<PictureKey, juce::Image> pictures;

        // The widest shortest name of the shown voices, by their names and the font height.
        mutable juce::String widestNameKey;
        mutable float widestName = 0.0f;

        int paintVoice = -1;
        bool paintValue = false;
        int movedVoice = -1, moveTargetRow = -1;
        bool moved = false;
        int lengthVoice = -1, lengthSet = 1;
        bool lengthGrouped = false;
        int dragMode = 0;
        juce::Point<int> pressPosition;
        int pressYInGrid = 0;
        juce::ModifierKeys modifiers;

        int paints = 0;
        std::vector<juce::Rectangle<int>> repainted;
        std::vector<int> loopFireVoices;

        bool makePaintContext (PaintContext&);
        void paintLayers (juce::Graphics&, const PaintContext&, Backing* recording);
        PanelLook lookOfPanel (const PaintContext&) const;
        RowLook lookOfRow (const PaintContext&, int listIndex) const;
        CellLook lookOfCell (const PaintContext&, const VoiceRow&, int column, float y, float h);
        void updateBacking (const PaintContext&, juce::Rectangle<int> clip);
        void redrawBacking (const PaintContext&, const juce::RectangleList<int>& dirty);
        juce::Rectangle<int> rowBand (const PaintContext&, int listIndex) const;
        juce::Rectangle<int> cellBand (const PaintContext&, int listIndex, int column, const CellLook& before,
                                       const CellLook& after) const;
        juce::Range<int> columnsToPaint (const PaintContext&, juce::Rectangle<float> clip) const noexcept;
        bool rowMeetsClip (const PaintContext&, int listIndex, juce::Rectangle<float> clip) const noexcept;
        void paintHeader (juce::Graphics&, const PaintContext&, const RowLook&, float y, float h);
        void paintVoiceLengths (juce::Graphics&, const PaintContext&);
        void paintCells (juce::Graphics&, const PaintContext&, Backing* recording);
        void readVoiceRow (VoiceRow&, int voice, const PaintContext&);
        void drawCell (juce::Graphics&, const PaintContext&, const CellLook&, float y, float h);
        void drawCached (juce::Graphics&, int slot, juce::Rectangle<float> area, juce::Colour colour, float intensity,
                         const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& draw);
        void paintGloss (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour, float intensity);
        void drawIcon (juce::Graphics&, int slot, const juce::Drawable* icon, juce::Colour colour, juce::Rectangle<float> box);
        const juce::Drawable* tinted (int slot, const juce::Drawable* source, juce::Colour colour, juce::Colour shade);
        int lengthShownFor (int voice, int zoomedLength) const noexcept;
        void repaintArea (juce::Rectangle<int> area);

        // Where a point of the panel falls: its row and voice, the header part or the step column.
        struct PointerSpot
        {
            bool valid = false;             // a geometry, a phrase, a step width and shown voices
            juce::Point<float> grid;        // the point in the steps panel's coordinates
            RowLayout rows;
            HeaderLayout header;
            float gridLeft = 0.0f;
            int listIndex = 0, voice = 0;
            bool inRows = false;            // vertically inside the lane
            bool onHeader = false;          // left of the first step column
            int headerPart = 5;             // 0 die, 1 continue, 2 mutate, 3 sound, 4 clear, 5 label
            int column = -1;                // the step column under it on the page; -1 off the page
        };
        PointerSpot spotAt (juce::Point<int> position) const;
        bool cellHoldsHit (int voice, int column) const;
        int stepMenuStepAt (int voice, int column) const;
        void makeVoiceCurrent (int voice);
        void pressHeader (const PointerSpot&, int voice);
        void pressCell (const PointerSpot&);
        FreezeToast runFreeze (int voice, int phrase);
        bool hoverRegistered = false;

        JUCE_DECLARE_NON_COPYABLE (RhythmPanel)
    };
}
