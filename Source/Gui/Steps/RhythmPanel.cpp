/*
 * Draws the rhythm grid, a header and a line of step cells per voice, and asks for narrow repaints
 * as the playhead moves. paint() gathers a PaintContext, then either draws the layers straight to
 * the screen or brings a kept picture up to date and copies it. For the picture, updateBacking()
 * compares freshly worked out looks with the recorded ones and redraws the areas that differ.
 * Working out a cell also measures how far hits reach (overflow, wraps), which columnsToPaint()
 * and repaintStepRange() rely on. Layout is in the steps panel's coordinates, so drawing and
 * repainting subtract this component's position.
 */
#include "Gui/Steps/RhythmPanel.h"

#include "Gui/Controls/KeptPicture.h"
#include "Gui/Controls/PanelDrawing.h"
#include "Gui/Steps/StepMenus.h"
#include "Gui/Controls/TextFitting.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "Service/Chords/ChordSymbols.h"
#include "Service/Patterns/RhythmStep.h"
#include "Style/Icons.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        constexpr int rhythmPanelMaxVoice = 20;
        constexpr int rhythmPanelStepSlots = 128;

        // The engine keeps no velocity reference for the grid: full scale.
        constexpr int rhythmPanelVelocityReference = 127;

        // The hue is in degrees, while fromHSL wants 0 to 1: 120 becomes a third, pure green.
        juce::Colour rhythmPanelHueColour (int hue)
        {
            return juce::Colour::fromHSL ((float) hue / 360.0f, 1.0f, 0.5f, 1.0f);
        }

        /** Narrows the clip to the band of a row at y, h high, with a row's room above and below,
            and says whether it did (the caller then restores the state). The software renderer
            fills each path through a coverage table as tall as the clip's bounds, so a pad under
            the whole grid's clip costs as much as a shape the grid's height; a row's cells draw
            only inside their row, so the band gives the same pixels for less work. The clip
            keeps its left and right, where the renderer clamps what reaches past them: a clip
            whose band would have other ones is left as it is. */
        bool rhythmPanelClipToRowBand (juce::Graphics& g, float y, float h)
        {
            // At least 20 units are kept on both sides: a row 10 high at y = 100 gets the band
            // from 80 to 130.
            const auto margin = std::max (h, 20.0f);
            const auto before = g.getClipBounds();
            g.saveState();
            g.reduceClipRegion (juce::Rectangle<float> ((float) before.getX(), y - margin, (float) before.getWidth(),
                                                        h + 2.0f * margin).getSmallestIntegerContainer());
            const auto after = g.getClipBounds();

            if (! after.isEmpty() && after.getX() == before.getX() && after.getRight() == before.getRight())
                return true;

            // The state saved above has to be popped here, because the caller restores it only
            // after a true result.
            g.restoreState();
            return false;
        }
    }

    std::vector<juce::Range<int>> stepRangesToRepaint (int from, int to, int overflowSteps, int firstStep, int stepsOnPage)
    {
        std::vector<juce::Range<int>> ranges;
        const juce::Range<int> page (firstStep, firstStep + std::max (0, stepsOnPage));

        // Going from the lower step to the higher means a new range can overlap just the last one
        // stored. From 3 to 4 with an overflow of 1 gives [3, 5) and [4, 6), joined into [3, 6);
        // with no overflow [3, 4) and [4, 5) merely touch and stay apart.
        for (const auto step : { std::min (from, to), std::max (from, to) })
        {
            const auto range = page.getIntersectionWith ({ step, step + 1 + std::max (0, overflowSteps) });
            if (range.isEmpty())
                continue;
            if (! ranges.empty() && ranges.back().getEnd() > range.getStart())
                ranges.back() = ranges.back().getUnionWith (range);
            else
                ranges.push_back (range);
        }
        return ranges;
    }

    //==============================================================================
    struct RhythmPanel::PaintContext
    {
        // Held by reference, so a context is made for one paint and must not outlive the geometry
        // it was built from.
        const StepsPanel::Geometry& geometry;
        RowLayout rows;
        HeaderLayout header;
        float gridLeft = 0.0f;
        float stepWidth = 0.0f;
        // Columns the grid's width is divided into: the phrase on a single page, otherwise the
        // full page size. pageEnd counts the steps really on the page instead, so the two can
        // differ on the last page.
        int span = 0;
        int firstStep = 0;
        int pageEnd = 0;            // first step after the page
        int voiceCount = 0;
        int currentVoice = 0;
        bool playbackRuns = false;
        bool hasPosition = false;
        bool partMuted = false;

        // Takes a step of the phrase, not of the page: with firstStep 16 and a step width of 20,
        // step 18 lies 40 right of gridLeft.
        float stepX (int step) const noexcept { return gridLeft + (float) (step - firstStep) * stepWidth; }
        float spanRight() const noexcept { return gridLeft + (float) span * stepWidth; }
    };

    /** What the cells of one voice's row share, read once per row from the engine's lock-free
        tables (the stored steps' values and conditions) and the pattern (hues, names). */
    struct RhythmPanel::VoiceRow
    {
        int voice = 0;
        int length = 1;             // zoomed
        int shownLength = 1;        // as the length bar shows it, a drag included
        int offset = 0;             // the stored step of the first cell
        int playingStep = -1;
        bool poly = false;
        float low = 0.0f, high = 0.0f;
        int velocityLow = 80, velocityHigh = 110;
        int hue = 0;
        juce::String name;
        int lowestTone = 0, toneSpan = 1;
        // Indexed by stored step, not by column. A negative entry makes lookOfCell() fall back to
        // the voice's own hue.
        std::array<int, 128> hues {};
        std::array<Utility::Trig::TrigCondition, 128> conditions {};
    };

    /** What the whole panel's drawing depends on beside its rows and cells: a change of any of it
        redraws everything. */
    struct RhythmPanel::PanelLook
    {
        int width = 0, height = 0;
        bool compact = false;
        // height2 is the height of the row layout, while height above is the component's own.
        float top = 0.0f, height2 = 0.0f, rowHeight = 0.0f;
        std::vector<int> voices;
        float gridLeft = 0.0f, stepWidth = 0.0f;
        int span = 0, firstStep = 0, pageEnd = 0, voiceCount = 0, currentVoice = 0;
        bool playbackRuns = false, hasPosition = false, partMuted = false;
        float unit = 0.0f, dieSize = 0.0f, buttonWidth = 0.0f, labelLeft = 0.0f, labelWidth = 0.0f;
        int leftMargin = 0, phraseLength = 0, pageCount = 0, pageSize = 0, stepsOnPage = 0;
        int numerator = 0, denominator = 0;
        float speedFactor = 0.0f;
        int movedVoice = -1, moveTargetRow = -1;
        bool moved = false;

        // A value that affects the drawing but is missing from this list would change without a
        // redraw, and the picture would go on showing the old state.
        auto tied() const
        {
            return std::tie (width, height, compact, top, height2, rowHeight, voices, gridLeft, stepWidth, span, firstStep,
                             pageEnd, voiceCount, currentVoice, playbackRuns, hasPosition, partMuted, unit, dieSize,
                             buttonWidth, labelLeft, labelWidth, leftMargin, phraseLength, pageCount, pageSize, stepsOnPage,
                             numerator, denominator, speedFactor, movedVoice, moveTargetRow, moved);
        }

        bool operator== (const PanelLook& other) const { return tied() == other.tied(); }
    };

    /** What one row draws beside its cells: its ground, its header and its length bar. */
    struct RhythmPanel::RowLook
    {
        int voice = -1;
        float shade = 0.0f;
        bool lit = false;
        bool hasHits = false, trained = false, muted = false, ownSteps = false, dragged = false;
        juce::uint32 voiceColour = 0;
        // shownLength belongs to the row because a new length moves the bar and the parked
        // shading, which lie across many cells; a change redraws the whole row.
        int face = 1, hue = 0, shownLength = 1;
        juce::String name;

        auto tied() const
        {
            return std::tie (voice, shade, lit, hasHits, trained, muted, ownSteps, dragged, voiceColour, face, hue,
                             shownLength, name);
        }

        bool operator== (const RowLook& other) const { return tied() == other.tied(); }
    };

    /** Everything one cell draws, worked out from the engine: drawing it reads nothing else. */
    struct RhythmPanel::CellLook
    {
        bool shaded = false;        // the playhead's column, drawn under the cell with the row
        bool drawn = false;         // a hit, or a stored trigger on a parked step
        juce::Rectangle<float> pad;
        // A ratcheted hit has two pads, any other hit one; padCount says how many of them count.
        std::array<juce::Rectangle<float>, 2> pads {};
        int padCount = 0;
        bool generated = false, playing = false, skipped = false, polyNote = false, hasNote = false, noteNameText = false;
        float alpha = 1.0f, cellLeft = 0.0f;
        juce::uint32 padColour = 0, edge = 0, mark = 0, base = 0;
        juce::String text;
        int note = -1, chordCount = 0, lowestTone = 0, toneSpan = 1;
        std::array<int, 8> chordOffsets {};
        bool accent = false, humanise = false, cut = false, cutPlaying = false;
        int micro = 0;
        float cutX = 0.0f;
        std::array<int, 5> conditionShown {};
        bool conditionActive = false;

        // Each field that drawCell() reads has to be listed here, or a cell that differs in that
        // field alone would pass as unchanged.
        auto tied() const
        {
            return std::tie (shaded, drawn, pad, pads, padCount, generated, playing, skipped, polyNote, hasNote,
                             noteNameText, alpha, cellLeft, padColour, edge, mark, base, text, note, chordCount,
                             lowestTone, toneSpan, chordOffsets, accent, humanise, cut, cutPlaying, micro, cutX,
                             conditionShown, conditionActive);
        }

        bool operator== (const CellLook& other) const { return tied() == other.tied(); }

        /** Where its drawing reaches, in the panel's coordinates; empty for a cell that draws nothing. */
        juce::Rectangle<float> reach() const
        {
            if (! drawn)
                return {};

            // The 5 above and below take in the accent bar, which starts 4 above the pad; the thin
            // strip is the humanise mark at the cell's left edge, outside the pad.
            auto area = pad.expanded (3.0f, 5.0f).getUnion (juce::Rectangle<float> (cellLeft, pad.getY(), 3.0f, pad.getHeight()));

            // The cut mark stands on the step that ends the hit. When the hit runs on into the
            // start of the voice's loop, that step is left of the pad, and the union then spans
            // everything between.
            if (cut)
                area = area.getUnion (juce::Rectangle<float> (cutX, pad.getY(), 3.0f, pad.getHeight()));

            return area;
        }
    };

    /** The panel as last drawn into its picture, with the looks of what that picture shows. */
    struct RhythmPanel::Backing
    {
        KeptPicture picture;
        PanelLook panel;
        std::vector<RowLook> rows;
        std::vector<CellLook> cells;     // by row, then by column of the page
        std::vector<char> checked;       // by row, then by column: compared in this paint
        int columns = 0;

        // The column counts from the page's first step, so callers holding a step of the phrase
        // subtract firstStep.
        CellLook& cellAt (int row, int column) { return cells[(size_t) (row * columns + column)]; }

        // With the rows emptied, the next updateBacking() finds a row count that does not match
        // and starts the picture afresh; panel and columns can therefore stay as they are.
        void forget()
        {
            picture.forget();
            rows.clear();
            cells.clear();
            checked.clear();
        }
    };

    RhythmPanel::RhythmPanel (SelkorEngine& owner, StepsPanel& host)
        : StepGridChild (owner, host), backing (std::make_unique<Backing>())
    {
        setInterceptsMouseClicks (true, true);

        // Face 1 to 6 goes into index 0 to 5, which is also the slot paintHeader() hands to
        // tinted() and drawIcon().
        for (int face = 1; face <= 6; ++face)
            dieFaces[(size_t) face - 1] = selkor::diceDrawable (4 * (face - 1));

        // The message is passed as an argument to "%s", so a percent sign inside it is printed and
        // not taken as a format.
        const selkor::IconLogger logger = [] (const juce::String& message)
        { SelkorEngine::logMessage ("%s", message.toRawUTF8()); };
        continueIcon = selkor::iconDrawable ("panel-continue", logger);
        clearIcon = selkor::iconDrawable ("panel-clear", logger);
        soundIcon = selkor::iconDrawable ("panel-sound", logger);
        muteIcon = selkor::iconDrawable ("panel-mute", logger);
        mutateIcon = selkor::iconDrawable ("menu-mutate", logger);
    }

    RhythmPanel::~RhythmPanel() = default;

    void RhythmPanel::forgetPicture()
    {
        backing->forget();
    }

    const juce::RectangleList<int>& RhythmPanel::lastRedrawnArea() const noexcept
    {
        return backing->picture.redrawnArea();
    }

    void RhythmPanel::lookAndFeelChanged()
    {
        // Fitted names, tinted icons and small pictures were all made with the old look; left in
        // place they would be drawn again beside new parts.
        labelFits.clear();
        recentFits = {};
        tintedDrawables.clear();
        pictures.clear();
        backing->forget();
    }

    void RhythmPanel::clearDragState() noexcept
    {
        // lengthSet is left alone: lengthShownFor() reads it only while lengthVoice names a voice.
        paintVoice = -1;
        paintValue = false;
        movedVoice = moveTargetRow = -1;
        moved = false;
        lengthVoice = -1;
        lengthGrouped = false;
        dragMode = 0;
    }

    void RhythmPanel::setLengthDrag (int voice, int length) noexcept
    {
        // Any negative voice ends the drag. The length gets its lower limit here, and its upper
        // one, the phrase length, in lengthShownFor() where the geometry is at hand.
        lengthVoice = voice < 0 ? -1 : voice;
        lengthSet = std::max (1, length);
        if (voice < 0)
            lengthGrouped = false;
    }

    juce::String RhythmPanel::voiceLabel (int voice) const
    {
        const auto name = engine.getVoiceDisplayName (voice);
        // Voices count from 0 but are labelled from 1, so an unnamed voice 2 reads "L3".
        return name.isNotEmpty() ? name : "L" + juce::String (voice + 1);
    }

    const std::vector<RhythmPanel::HoverZone>& RhythmPanel::hoverZonesFor (int voice)
    {
        // paintHeader() refills this list whenever it draws the voice's header, so it describes
        // the last drawing and is empty if the name fitted.
        return hoverZones[voice];
    }

    //==============================================================================
    RhythmPanel::RowLayout RhythmPanel::rowLayout() const
    {
        RowLayout rows;
        if (geometry == nullptr || ! geometry->valid)
            return rows;

        int top = 0, height = 0;
        panel.componentExtentFor (*this, top, height);
        rows.top = (float) top;
        rows.height = (float) height;
        // With less than one and a half row units of height there is one row, for the current
        // voice. A unit of 40 and a height of 50 give 60 > 50, so compact.
        rows.compact = 1.5f * geometry->rowUnit > rows.height;

        if (rows.compact)
        {
            rows.voices = { juce::jlimit (0, rhythmPanelMaxVoice, loadCached (engine.cachedValues().currentRhythmVoice)) };
            rows.rowHeight = geometry->rowUnit;
        }
        else
        {
            rows.voices = engine.visibleRhythmVoices();
            // The voices share the height equally: 240 for 8 voices is 30 each. With no voices the
            // height is 0, which makes the layout invalid below rather than dividing by zero.
            rows.rowHeight = rows.voices.empty() ? 0.0f : rows.height / (float) rows.voices.size();
        }

        rows.valid = std::isfinite (rows.top) && std::isfinite (rows.rowHeight) && rows.rowHeight > 0.0f;
        return rows;
    }

    RhythmPanel::RhythmBand RhythmPanel::rhythmBand() const
    {
        RhythmBand band;
        if (geometry == nullptr || ! geometry->valid)
            return band;

        const auto& values = engine.cachedValues();
        // One condition or the other is enough for the band to start below four lanes instead of
        // one.
        const auto everyLane = loadCached (values.showAspects) == 2 || loadCached (values.monoLane) < 0;
        // With a rowScale of 1 and a rowUnit of 20, the lanes take 80 when every lane shows and 20
        // when one does, below the reserved height and the top offset.
        band.top = geometry->reservedHeight + geometry->topOffset + (everyLane ? 4.0f : 1.0f) * geometry->rowScale * geometry->rowUnit;
        band.height = (float) getBottom() - band.top;
        // The floor of 1 here and on the next line keeps the division valid with no visible voices
        // and the row height positive when there is no room.
        band.rowCount = std::max (1, (int) engine.visibleRhythmVoices().size());
        band.rowHeight = std::max (1.0f, band.height / (float) band.rowCount);
        band.headerLeft = (float) geometry->leftMargin;
        band.gridLeft = geometry->stepsLeft();

        // Uses the same function as the painting, so the die and button sizes reported here follow
        // the same rules as the drawn ones, for this band's row height.
        const auto header = headerLayout (band.rowHeight, geometry->rowScale * geometry->rowUnit, band.headerLeft,
                                          band.gridLeft - band.headerLeft, rowLayout());
        band.dieSize = header.dieSize;
        band.buttonWidth = header.buttonWidth;
        return band;
    }

    // Splits a header of width w from left to right into the die, five button widths and the name,
    // which gets what is left. r is the row height and u the preferred unit, which counts only
    // when positive and never exceeds r.
    RhythmPanel::HeaderLayout RhythmPanel::headerLayout (float r, float u, float left, float w, const RowLayout& rows) const
    {
        HeaderLayout header;
        header.unit = u > 0.0f ? std::min (u, r) : r;
        // The die takes at most 40 percent of the width: w = 50 with a unit of 30 gives 20. The
        // next step raises it to at least 6 as long as there is a row to draw in.
        header.dieSize = std::max (0.0f, std::min (0.4f * w, header.unit));
        if (r > 0.0f && w > 0.0f)
            header.dieSize = std::max (6.0f, header.dieSize);

        // Leaves before the division of the width, with no die and the label at the header's left
        // edge.
        if (w <= 0.0f)
        {
            header.labelLeft = left;
            header.dieSize = 0.0f;
            return header;
        }

        const juce::Font font (std::min (0.6f * header.unit, 13.0f));
        // Measuring text is slow and this runs at every paint, so the widest name is kept until
        // the font height or one of the labels changes. Both are in the key.
        juce::String key (font.getHeight());
        for (const auto voice : rows.voices)
            key << "|" << voiceLabel (voice);

        if (key != widestNameKey)
        {
            widestNameKey = key;
            widestName = 0.0f;
            for (const auto voice : rows.voices)
            {
                // Room is reserved for the first entry of the abbreviation ladder, or for the
                // whole label when the ladder has none.
                const auto ladder = selkor::abbreviationLadder (voiceLabel (voice), selkor::AbbreviationMode::plain);
                widestName = std::max (widestName, font.getStringWidthFloat (ladder.isEmpty() ? voiceLabel (voice) : ladder[0]));
            }
        }

        // The name is promised its width plus 3, but no more than 45 percent of the header, so one
        // long name cannot push the buttons out.
        const auto labelReserve = std::min (0.45f * w, widestName + 3.0f);
        // With w = 200, r = 30, a die of 30 and a reserve of 50, the buttons could have (200 - 50
        // - 30) / 5 = 24 each, but the cap is min (36, 30) * 2 / 3 = 20. The label then starts 130
        // in and gets 70.
        header.buttonWidth = std::min (std::max (0.0f, (w - labelReserve - header.dieSize) / 5.0f),
                                       std::min (0.18f * w, r) * 2.0f / 3.0f);
        header.labelLeft = left + header.dieSize + 5.0f * header.buttonWidth;
        header.labelWidth = std::max (0.0f, left + w - header.labelLeft);
        return header;
    }

    //==============================================================================
    bool RhythmPanel::makePaintContext (PaintContext& context)
    {
        auto& rows = context.rows;
        rows = rowLayout();
        // Can be 0 although rows are laid out; paintLayers() then draws the grounds and lines and
        // leaves out lengths and cells.
        context.voiceCount = engine.countRhythmVoices();

        const auto& geo = *geometry;
        // Later code divides by the step width and takes the first row for granted, so bad values
        // stop here and paint() draws nothing.
        if (geo.phraseLength <= 0 || ! std::isfinite (geo.stepWidth) || geo.stepWidth <= 0.0f || ! rows.valid
            || rows.height <= 0.0f || rows.voices.empty())
            return false;

        context.gridLeft = geo.stepsLeft();
        context.stepWidth = geo.stepWidth;
        context.span = geo.pageCount <= 1 ? geo.phraseLength : geo.pageSize;
        context.firstStep = geo.firstStep;
        context.pageEnd = geo.firstStep + geo.stepsOnPage;
        context.currentVoice = loadCached (engine.cachedValues().currentRhythmVoice);
        context.playbackRuns = engine.isPlaybackRunning();
        // Asking for the step within a length of 1 serves as a yes or no: a negative answer means
        // there is no playing position, even though playback runs.
        context.hasPosition = context.playbackRuns && engine.playingStepIn (1) >= 0;
        context.partMuted = engine.isRhythmMuted();

        const auto headerLeft = (float) geo.leftMargin;
        const auto headerWidth = context.gridLeft - headerLeft;
        context.header = headerLayout (rows.rowHeight, geo.rowScale * geo.rowUnit, headerLeft, headerWidth, rows);
        return true;
    }

    void RhythmPanel::paint (juce::Graphics& g)
    {
        ++paints;
        backing->picture.beginPaint();
        // Comes before the geometry is looked at, so the context below is built from whatever
        // paging has settled.
        panel.updatePaging();
        if (geometry == nullptr || ! geometry->valid)
        {
            // Nothing is drawn this time, so the recorded looks are dropped too; the next paint
            // with a valid layout starts from a whole redraw.
            backing->forget();
            return;
        }

        PaintContext context { *geometry };
        if (! makePaintContext (context))
        {
            backing->forget();
            return;
        }

        // The trig conditions the cells show are those of the pass now playing.
        loopFireVoices.assign (context.rows.voices.begin(), context.rows.voices.end());
        // Has to run before the cells are worked out, since readVoiceRow() copies the conditions
        // from the engine.
        engine.updateVoiceEditorConditions (loopFireVoices.data(), (int) loopFireVoices.size());

        // Scaled displays draw directly: the kept picture holds one pixel per point.
        if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || getWidth() <= 0 || getHeight() <= 0)
        {
            // While drawing directly, changes are not recorded. A picture kept from before would
            // be out of date on returning to a scale of 1.
            backing->forget();
            // The layers draw in the steps panel's coordinates: with this component at y = 120, a
            // row at 150 has to land at 30.
            g.setOrigin (-getX(), -getY());
            paintLayers (g, context, nullptr);
            return;
        }

        // Only what the clip shows is brought up to date. Cells outside it keep their old recorded
        // look and are found to differ when a later clip reaches them.
        updateBacking (context, g.getClipBounds());
        backing->picture.draw (g, 0, 0);
    }

    // Gathers by value whatever a whole redraw depends on, so the result can be stored in the
    // backing and compared at the next paint.
    RhythmPanel::PanelLook RhythmPanel::lookOfPanel (const PaintContext& context) const
    {
        const auto& rows = context.rows;
        const auto& geo = context.geometry;
        const auto& values = engine.cachedValues();

        PanelLook look;
        look.width = getWidth();
        look.height = getHeight();
        look.compact = rows.compact;
        look.top = rows.top;
        look.height2 = rows.height;
        look.rowHeight = rows.rowHeight;
        look.voices = rows.voices;
        look.gridLeft = context.gridLeft;
        look.stepWidth = context.stepWidth;
        look.span = context.span;
        look.firstStep = context.firstStep;
        look.pageEnd = context.pageEnd;
        look.voiceCount = context.voiceCount;
        look.currentVoice = context.currentVoice;
        look.playbackRuns = context.playbackRuns;
        look.hasPosition = context.hasPosition;
        look.partMuted = context.partMuted;
        look.unit = context.header.unit;
        look.dieSize = context.header.dieSize;
        look.buttonWidth = context.header.buttonWidth;
        look.labelLeft = context.header.labelLeft;
        look.labelWidth = context.header.labelWidth;
        look.leftMargin = geo.leftMargin;
        look.phraseLength = geo.phraseLength;
        look.pageCount = geo.pageCount;
        look.pageSize = geo.pageSize;
        look.stepsOnPage = geo.stepsOnPage;

        // What the beat lines are placed by.
        look.numerator = loadCached (values.timeSigNumerator);
        look.denominator = loadCached (values.timeSigDenominator);
        look.speedFactor = engine.getMelodicSpeedFactor();

        // A row being dragged to a new place moves the amber frame, so each new target redraws the
        // whole panel.
        look.movedVoice = movedVoice;
        look.moveTargetRow = moveTargetRow;
        look.moved = moved;
        return look;
    }

    juce::Rectangle<int> RhythmPanel::rowBand (const PaintContext& context, int listIndex) const
    {
        // In the panel's own pixels: the rows are laid out in the steps panel's.
        const auto y = context.rows.rowTop (listIndex) - (float) getY();
        // Two more pixels above and below take in lines and strokes on the row's edge: a row from
        // 30 to 50 gives 28 to 52.
        return juce::Rectangle<float> (0.0f, y - 2.0f, (float) getWidth(), context.rows.rowHeight + 4.0f)
                   .getSmallestIntegerContainer();
    }

    juce::Rectangle<int> RhythmPanel::cellBand (const PaintContext& context, int listIndex, int column,
                                                const CellLook& before, const CellLook& after) const
    {
        const auto y = context.rows.rowTop (listIndex);
        const auto left = context.stepX (column);
        // Starts from the cell itself with 3 to spare on both sides, in the steps panel's
        // coordinates; the last line converts to this component's.
        auto area = juce::Rectangle<float> (left - 3.0f, y - 2.0f, context.stepWidth + 6.0f, context.rows.rowHeight + 4.0f);

        // Both looks count: when a hit three steps long shrinks to one, the old reach keeps the
        // band three steps wide, so the leftover is wiped. Only the left and right of the reach
        // are used; the height stays the row's.
        for (const auto* look : { &before, &after })
            if (const auto reach = look->reach(); ! reach.isEmpty())
                area = area.getUnion (reach.withY (area.getY()).withHeight (area.getHeight()).expanded (3.0f, 0.0f));

        return (area - getPosition().toFloat()).getSmallestIntegerContainer();
    }

    void RhythmPanel::updateBacking (const PaintContext& context, juce::Rectangle<int> clip)
    {
        auto& b = *backing;
        const auto panelLook = lookOfPanel (context);
        const auto numRows = (int) context.rows.voices.size();
        const auto numColumns = std::max (0, context.pageEnd - context.firstStep);

        // Any difference here can move or recolour everything, so the picture is made anew and no
        // cell is compared.
        if (! b.picture.holds (getWidth(), getHeight()) || ! (b.panel == panelLook) || (int) b.rows.size() != numRows
            || b.columns != numColumns)
        {
            b.picture.start (getWidth(), getHeight());
            b.panel = panelLook;
            b.columns = numColumns;
            // Blank entries for now: the redraw below fills them, as paintLayers() and
            // paintCells() record each look they draw.
            b.rows.assign ((size_t) numRows, {});
            b.cells.assign ((size_t) (numRows * numColumns), {});
            redrawBacking (context, juce::RectangleList<int> (getLocalBounds()));
            return;
        }

        // What the clip shows is compared with what the picture holds, row by row. A redraw of a
        // row's changed stretch reaches the cells around it, and two pixels into the rows either
        // side: those cells are compared too, so that none is redrawn in part from a look the
        // picture does not hold.
        b.checked.assign (b.cells.size(), 0);
        const auto localClip = clip.getIntersection (getLocalBounds());
        // dirtyColumns collects the stretch to redraw in each row, toCheck the stretch whose cells
        // still have to be compared; both are x ranges in this component's pixels.
        std::vector<juce::Range<int>> dirtyColumns ((size_t) numRows), toCheck ((size_t) numRows);
        std::vector<char> rowDirty ((size_t) numRows, 0);
        const auto columnsOf = [&] (int left, int right)
        {
            // columnsToPaint() works in the steps panel's coordinates, so the range is shifted
            // there first. The height of 1 is a filler: just left and right are used.
            const auto area = juce::Rectangle<float> ((float) left, 0.0f, (float) (right - left), 1.0f) + getPosition().toFloat();
            return columnsToPaint (context, area);
        };

        for (int i = 0; i < numRows; ++i)
        {
            if (! rowBand (context, i).intersects (localClip))
                continue;

            // A changed row is redrawn from edge to edge, so its cells need no comparing; the loop
            // below skips it.
            if (! (lookOfRow (context, i) == b.rows[(size_t) i]))
                rowDirty[(size_t) i] = 1;

            toCheck[(size_t) i] = { localClip.getX(), localClip.getRight() };
        }

        // Repeats until a pass finds no new difference. This ends because each cell is compared
        // once per paint, and only a cell that differs asks for another pass. Comparing can also
        // raise overflow, so a later pass may look at more columns to the left.
        for (auto pending = true; pending;)
        {
            pending = false;

            for (int i = 0; i < numRows; ++i)
            {
                const auto range = toCheck[(size_t) i];
                // Cleared before the cells are compared, so that a range added for this same row
                // below survives into the next pass.
                toCheck[(size_t) i] = {};

                if (range.isEmpty() || rowDirty[(size_t) i] != 0 || context.voiceCount <= 0)
                    continue;

                const auto columns = columnsOf (range.getStart(), range.getEnd());
                VoiceRow row;
                auto rowRead = false;

                for (int column = columns.getStart(); column < columns.getEnd(); ++column)
                {
                    auto& checkedFlag = b.checked[(size_t) (i * numColumns + column - context.firstStep)];

                    if (checkedFlag != 0)
                        continue;

                    checkedFlag = 1;

                    // Reading a row copies 128 hues and conditions, so it waits until a cell
                    // really has to be compared.
                    if (! rowRead)
                    {
                        readVoiceRow (row, context.rows.voices[(size_t) i], context);
                        rowRead = true;
                    }

                    const auto& kept = b.cellAt (i, column - context.firstStep);
                    const auto look = lookOfCell (context, row, column, context.rows.rowTop (i), context.rows.rowHeight);

                    if (look == kept)
                        continue;

                    // Covers the old look as well as the new, since the redraw has to wipe the one
                    // and show the other.
                    const auto band = cellBand (context, i, column, kept, look);
                    const juce::Range<int> xs (band.getX(), band.getRight());
                    dirtyColumns[(size_t) i] = dirtyColumns[(size_t) i].isEmpty() ? xs : dirtyColumns[(size_t) i].getUnionWith (xs);

                    // The rows either side are drawn over in this stretch: their cells there must hold too.
                    for (const auto neighbour : { i - 1, i, i + 1 })
                    {
                        if (neighbour < 0 || neighbour >= numRows)
                            continue;

                        // Ranges are joined into one, which may take in cells between two changes;
                        // those already compared are passed over by their flag.
                        auto& next = toCheck[(size_t) neighbour];
                        next = next.isEmpty() ? xs : next.getUnionWith (xs);
                        pending = true;
                    }
                }
            }
        }

        juce::RectangleList<int> dirty;

        for (int i = 0; i < numRows; ++i)
        {
            const auto band = rowBand (context, i);

            if (rowDirty[(size_t) i] != 0)
                dirty.add (band);
            else if (! dirtyColumns[(size_t) i].isEmpty())
                dirty.add (band.withX (dirtyColumns[(size_t) i].getStart()).withRight (dirtyColumns[(size_t) i].getEnd()));
        }

        // Bands reach 2 pixels past their rows, so the outermost ones can stick out of the panel.
        dirty.clipTo (getLocalBounds());

        if (dirty.isEmpty())
            return;

        // Many stretches are drawn as one: each drawing walks every row and layer once.
        dirty.consolidate();

        // Above four areas a single bounding one is used, trading some extra pixels for fewer
        // walks through the layers.
        if (dirty.getNumRectangles() > 4)
            dirty = juce::RectangleList<int> (dirty.getBounds());

        redrawBacking (context, dirty);
    }

    void RhythmPanel::redrawBacking (const PaintContext& context, const juce::RectangleList<int>& dirty)
    {
        // Each area is drawn whole, every layer that reaches it in its order, over nothing.
        backing->picture.redraw (dirty, {}, [this, &context] (juce::Graphics& g)
        {
            g.setOrigin (-getX(), -getY());
            // Passing the backing makes the drawing record its looks, so the records and the
            // pixels change together.
            paintLayers (g, context, backing.get());
        });
    }

    // Draws from back to front: row grounds with their headers, grid lines, parked shading and
    // length bars, cells, and last the frame of a row being moved. With recording set, the look of
    // each row and cell drawn is stored there; direct drawing passes null.
    void RhythmPanel::paintLayers (juce::Graphics& g, const PaintContext& context, Backing* recording)
    {
        const auto& rows = context.rows;
        const auto& geo = context.geometry;
        const auto headerLeft = (float) geo.leftMargin;
        const auto headerWidth = context.gridLeft - headerLeft;
        const auto spanWidth = (float) context.span * context.stepWidth;
        const auto clip = g.getClipBounds().toFloat();

        for (int i = 0; i < (int) rows.voices.size(); ++i)
        {
            const auto voice = rows.voices[(size_t) i];
            const auto y = rows.rowTop (i), h = rows.rowHeight;
            const juce::Rectangle<float> stepsArea (context.gridLeft, y, spanWidth, h);

            // A row the clip misses would draw nothing: skip its reads.
            if (! juce::Rectangle<float> (headerLeft, y, headerWidth + spanWidth, h).expanded (0.0f, 1.0f).intersects (clip))
                continue;

            // Worked out again here rather than handed over from updateBacking(), so direct
            // drawing and picture drawing share one path.
            const auto look = lookOfRow (context, i);
            if (recording != nullptr)
                recording->rows[(size_t) i] = look;

            // The shade goes by the voice's number, not its place in the list, so a voice keeps
            // its ground when others are hidden, and two neighbours can then look alike.
            g.setColour (juce::Colour (voice % 2 == 0 ? 0xff1c1c1c : 0xff141414));
            g.fillRect (stepsArea);

            if (look.shade > 0.0f)
            {
                g.setColour (juce::Colours::black.withAlpha (look.shade));
                g.fillRect (stepsArea);
            }

            if (look.lit)
            {
                g.setColour (juce::Colour (0xff808080).darker (2.0f));
                g.fillRect (juce::Rectangle<float> (headerLeft, y, headerWidth + spanWidth, h));
            }

            g.setColour (juce::Colours::black.brighter (0.06f));
            g.drawHorizontalLine ((int) y, context.gridLeft, context.spanRight());

            // Skipped when the header is 8 wide or less, and when the clip starts right of it, as
            // it does when just cells are repainted.
            if (headerWidth > 8.0f && voice <= rhythmPanelMaxVoice && clip.getX() < context.gridLeft)
                paintHeader (g, context, look, y, h);
        }

        // The compact layout has a single row that need not fill the whole height, so the lines
        // end with it.
        const auto linesBottom = rows.top + (rows.compact ? rows.rowHeight : rows.height);
        panel.drawStepSeparators (g, context.gridLeft, context.stepWidth, geo.phraseLength - 1, rows.top, linesBottom, -1);
        panel.drawBeatLines (g, context.gridLeft, context.stepWidth, geo.phraseLength, rows.top, linesBottom, 0.35f, 0.2f);

        if (context.voiceCount > 0)
        {
            paintVoiceLengths (g, context);
            paintCells (g, context, recording);
        }

        overhangMeasured = true;

        // moveTargetRow is a place in the row list, not a voice number, hence the check against
        // the list's size. Drawn last so that no cell covers the frame.
        if (movedVoice >= 0 && moved && moveTargetRow >= 0 && moveTargetRow < (int) rows.voices.size())
        {
            g.setColour (juce::Colour (0xffffb000).withAlpha (0.85f));
            g.drawRect (juce::Rectangle<float> (headerLeft, rows.rowTop (moveTargetRow), headerWidth + spanWidth, rows.rowHeight), 2.0f);
        }
    }

    const juce::Drawable* RhythmPanel::tinted (int slot, const juce::Drawable* source, juce::Colour colour, juce::Colour shade)
    {
        // The result belongs to the cache and lasts until the cache is cleared, which a later call
        // may do; use it at once and do not store it. shade is not in the key, so one slot and
        // colour must go with one shade, as with the die, whose shade is derived from its colour.
        if (source == nullptr)
            return nullptr;

        // A die (slots 0..5) takes its body and pip colours; an icon is recoloured as icons are.
        auto& kept = tintedDrawables[{ slot, colour.getARGB() }];
        if (kept == nullptr)
        {
            // Clearing also destroys the entry that kept refers to, so the function starts over
            // instead of going on. The second call finds a single new entry and cannot get here
            // again.
            if (tintedDrawables.size() > 256)
            {
                tintedDrawables.clear();
                return tinted (slot, source, colour, shade);
            }
            kept = source->createCopy();
            if (slot < 6)
            {
                kept->replaceColour (juce::Colour (0xff808080), shade);
                kept->replaceColour (juce::Colour (0xff000000), colour);
            }
            else
                selkor::recolourIcon (*kept, colour);
        }
        return kept.get();
    }

    void RhythmPanel::drawCached (juce::Graphics& g, int slot, juce::Rectangle<float> area, juce::Colour colour,
                                  float intensity, const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& draw)
    {
        // Drawn once per slot, size, quarter-pixel offset, colour and intensity into a picture
        // that later cells and rows copy: clipped ellipses and icon paths cost far more than a copy.
        if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
            return;

        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto quarter = [] (float v) { return juce::roundToInt (v * 4.0f); };
        // The whole part of the position is left out of the key and added back when copying; the
        // fraction stays, so edges blur as they would in a direct drawing. x = 10.3 gives left 10
        // and an offset of 1 quarter.
        const auto left = std::floor (area.getX()), top = std::floor (area.getY());
        // Sizes are rounded to quarters, so 20.1 and 20 share a picture.
        const PictureKey key { slot, quarter (area.getWidth()), quarter (area.getHeight()), quarter (area.getX() - left),
                               quarter (area.getY() - top), colour.getARGB(), juce::roundToInt (intensity * 1000.0f),
                               juce::roundToInt (scale * 100.0f) };

        // The draw function is not part of the key, so anything drawn differently needs a slot of
        // its own. In use are -1 for the gloss, 0 to 5 for dice, 6 to 9 for buttons and 10 for the
        // mute mark.
        auto found = pictures.find (key);
        if (found == pictures.end())
        {
            // A simple bound on memory: dragging or resizing brings new sizes all the time, and
            // whatever is still needed is drawn again.
            if (pictures.size() >= 512)
                pictures.clear();

            // Leaves room for drawing that reaches past the area. The 3.0f in the final
            // translation undoes it, so the two must change together. A width of 20 with an offset
            // of 1 ends at 23.25, and with the margin takes 27 pixels at scale 1.
            constexpr float margin = 3.0f;
            const auto local = juce::Rectangle<float> ((float) key.offsetX / 4.0f + margin, (float) key.offsetY / 4.0f + margin,
                                                       (float) key.width / 4.0f, (float) key.height / 4.0f);
            juce::Image picture (juce::Image::ARGB, std::max (1, (int) std::ceil ((local.getRight() + margin) * scale)),
                                 std::max (1, (int) std::ceil ((local.getBottom() + margin) * scale)), true);
            {
                // The braces end the Graphics before the picture is stored and copied, so its
                // drawing is finished by then.
                juce::Graphics pictureGraphics (picture);
                pictureGraphics.addTransform (juce::AffineTransform::scale (scale));
                draw (pictureGraphics, local);
            }
            found = pictures.emplace (key, picture).first;
        }

        g.drawImageTransformed (found->second, juce::AffineTransform::scale (1.0f / scale).translated (left - 3.0f, top - 3.0f));
    }

    juce::String RhythmPanel::fittedLabel (const juce::Font& font, const juce::String& text, float width)
    {
        // A row's cells and headers ask for the same few texts, fonts and widths over and over:
        // the last answers are kept beside the framework-keyed cache, which costs a formatting
        // of the font and width for every lookup.
        for (const auto& fit : recentFits)
            if (fit.width == width && fit.height == font.getHeight() && fit.bold == font.isBold() && fit.text == text)
                return fit.fitted;

        // The slots are reused in turn, the oldest first. The tests above know a font by height
        // and boldness only, so callers have to stay with one typeface.
        auto& slot = recentFits[nextRecentFit];
        nextRecentFit = (nextRecentFit + 1) % recentFits.size();
        slot = { text, font.getHeight(), font.isBold(), width,
                 selkor::abbreviateToWidth (labelFits, font, text, width, selkor::AbbreviationMode::plain) };
        return slot.fitted;
    }

    void RhythmPanel::paintGloss (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float intensity)
    {
        // Capturing the colour by reference is fine because drawCached() calls the function before
        // it returns or not at all.
        drawCached (g, -1, area, colour, intensity, [&colour, intensity] (juce::Graphics& pg, juce::Rectangle<float> local)
                    { selkor::paintGlossyPad (pg, local, colour, intensity); });
    }

    void RhythmPanel::drawIcon (juce::Graphics& g, int slot, const juce::Drawable* icon, juce::Colour colour,
                                juce::Rectangle<float> box)
    {
        if (icon == nullptr)
            return;
        // The icon comes already tinted; the colour is passed on just to tell its cached pictures
        // apart.
        drawCached (g, slot, box, colour, 1.0f, [icon] (juce::Graphics& pg, juce::Rectangle<float> local)
                    { icon->drawWithin (pg, local, juce::RectanglePlacement::centred, 1.0f); });
    }

    RhythmPanel::RowLook RhythmPanel::lookOfRow (const PaintContext& context, int listIndex) const
    {
        RowLook look;
        const auto voice = context.rows.voices[(size_t) listIndex];
        look.voice = voice;

        // When the whole part is muted, single voices get no shade of their own. Otherwise a muted
        // voice is darkest, and mute outranks device ownership.
        if (! context.partMuted)
            look.shade = engine.isRhythmVoiceMuted (voice) ? 0.45f : engine.isRhythmVoiceDeviceOwned (voice) ? 0.3f : 0.0f;

        look.lit = ! context.rows.compact && voice == context.currentVoice;

        // The header's die, buttons and name.
        const auto trained = engine.isInstrumentTrained (engine.getVoiceInstrument (voice));
        look.hasHits = engine.voiceHasStoredTrigs (voice);
        look.trained = trained;
        look.voiceColour = engine.rhythmVoiceColour (voice).getARGB();
        const auto seed = engine.getRhythmVoiceGenSeed (voice);
        // The second modulo handles negative seeds: -1 % 6 is -1, plus 6 is 5, giving face 6. Seed
        // 13 gives face 2.
        look.face = context.voiceCount > 0 ? (int) (((seed % 6) + 6) % 6) + 1 : 1;
        look.muted = engine.isRhythmVoiceMuted (voice);
        look.hue = engine.getVoiceHue (voice);
        look.name = voiceLabel (voice);

        // The voice's length: its parked steps and amber bar.
        look.shownLength = lengthShownFor (voice, std::max (1, engine.getZoomedVoiceLength (voice, nullptr)));
        look.ownSteps = engine.getVoiceSteps (voice) >= 1;
        look.dragged = voice == lengthVoice;
        return look;
    }

    void RhythmPanel::paintHeader (juce::Graphics& g, const PaintContext& context, const RowLook& look, float y, float h)
    {
        const auto voice = look.voice;
        const auto& header = context.header;
        const auto left = (float) context.geometry.leftMargin;
        const auto hasHits = look.hasHits;
        const auto trained = look.trained;
        const auto light = juce::Colour (0xffd3d3d3);

        const auto voiceColour = juce::Colour (look.voiceColour);
        // Fading tells what is missing: the die and continue fade for an untrained instrument;
        // mutate, sound and clear fade when the voice has no stored hits.
        const auto dieColour = trained ? voiceColour : voiceColour.withAlpha (0.25f);
        const auto continueColour = trained ? light : light.withAlpha (0.25f);
        const auto buttonColour = hasHits ? light : light.withAlpha (0.25f);
        const auto soundColour = hasHits ? juce::Colours::white : juce::Colours::white.withAlpha (0.25f);

        // The die: its face from the voice's seed.
        const auto face = look.face;
        const auto die = header.dieSize;
        // Centred in the row and inset by 15 percent, at most 3: a die of 30 is drawn 24 wide.
        const auto dieBox = juce::Rectangle<float> (left, y + (h - die) / 2.0f, die, die).reduced (std::min (0.15f * die, 3.0f));
        drawIcon (g, face - 1, tinted (face - 1, dieFaces[(size_t) face - 1].get(), dieColour, selkor::contrastShade (dieColour)),
                  dieColour, dieBox);

        // The buttons: continue, mutate, sound (or the mute pad), clear.
        const auto bw = header.buttonWidth;
        const auto centreY = y + h / 2.0f;
        const juce::Drawable* icons[] { continueIcon.get(), mutateIcon.get(), soundIcon.get(), clearIcon.get() };
        const juce::Colour colours[] { continueColour, buttonColour, soundColour, buttonColour };
        const auto muted = look.muted;

        // Slots 6 to 9 follow the order of the arrays above, and position 2 is the one that a
        // muted voice replaces.
        for (int k = 0; k < 4; ++k)
        {
            // Centres sit half a button in: with a die of 30 and buttons of 20, the sound button
            // is centred 80 from the left.
            const auto centreX = left + die + ((float) k + 0.5f) * bw;
            // The clear icon is drawn smaller than the others. For a button width of 20 and a row
            // of 30, the first three get 24 * 2 / 3 = 16 and clear gets 12.
            const auto s = k < 3 ? 2.0f / 3.0f : 0.5f;

            if (k == 2 && muted)
            {
                // The pad keeps clear of the neighbouring buttons and the row's edges: a button of
                // 20 in a row of 30 gives a square of 17.2.
                const auto t = 0.86f * bw, p = std::min (t, 0.72f * h);
                const auto pad = juce::Rectangle<float> (t, p).withCentre ({ centreX, centreY });
                g.setColour (soundColour);
                g.fillRoundedRectangle (pad, 2.0f);
                const auto inner = pad.reduced (0.14f * p);
                drawIcon (g, 10, tinted (10, muteIcon.get(), juce::Colours::black, {}), juce::Colours::black, inner);
                continue;
            }

            drawIcon (g, 6 + k, tinted (6 + k, icons[k], colours[k], {}), colours[k],
                      juce::Rectangle<float> (std::max (0.0f, 1.5f * bw - 6.0f) * s, (h - 6.0f) * s).withCentre ({ centreX, centreY }));
        }

        // The name, right-aligned before the steps; shortened names leave a hover zone.
        auto& zones = hoverZones[voice];
        // Emptied before the early return, so a header that has become too narrow for its name
        // leaves no old zone behind.
        zones.clear();
        if (header.labelWidth - 3.0f < 1.0f || h < 1.0f)
            return;

        const juce::Font font (std::min (0.6f * header.unit, 13.0f));
        const auto currentInFullLane = ! context.rows.compact && voice == context.currentVoice;
        // White marks the current voice. In the compact layout there is just that one row, so it
        // keeps its hue.
        g.setColour (currentInFullLane ? juce::Colours::white : rhythmPanelHueColour (look.hue));
        g.setFont (font);

        const auto& name = look.name;
        const auto shown = fittedLabel (font, name, header.labelWidth - 3.0f);
        const juce::Rectangle<float> labelArea (header.labelLeft, y, header.labelWidth - 3.0f, h);
        selkor::drawTextFitted (g, shown, labelArea.toNearestInt(), juce::Justification::centredRight);

        // A name shown in full needs no zone, as hovering would add nothing.
        if (shown != name)
            zones.push_back ({ labelArea, name });
    }

    int RhythmPanel::lengthShownFor (int voice, int zoomedLength) const noexcept
    {
        // A drag of 20 in a phrase of 16 shows 16. The geometry is used here without a check, so
        // it must be valid while a length drag is on.
        if (voice == lengthVoice)
            return juce::jlimit (1, std::max (1, geometry->phraseLength), lengthSet);
        return zoomedLength;
    }

    void RhythmPanel::paintVoiceLengths (juce::Graphics& g, const PaintContext& context)
    {
        const auto& rows = context.rows;
        for (int i = 0; i < (int) rows.voices.size(); ++i)
        {
            const auto voice = rows.voices[(size_t) i];
            const auto y = rows.rowTop (i), h = rows.rowHeight;
            const auto n = lengthShownFor (voice, std::max (1, engine.getZoomedVoiceLength (voice, nullptr)));
            // A voice 12 long on a page of steps 0 to 15 is shaded from 12 on; on a page starting
            // at 16, the whole page is.
            const auto parkedFrom = std::max (n, context.firstStep);

            if (parkedFrom < context.firstStep + context.span)
            {
                g.setColour (juce::Colours::black.withAlpha (0.45f));
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (context.stepX (parkedFrom), y, context.spanRight(), y + h));
            }

            const auto dragged = voice == lengthVoice;
            // The bar appears for voices with a length of their own or under the mouse. The end
            // may equal pageEnd, which puts the bar on the page's right edge.
            if ((engine.getVoiceSteps (voice) >= 1 || dragged) && n >= context.firstStep && n <= context.pageEnd)
            {
                const auto amber = juce::Colour (0xffffb000);
                g.setColour (dragged ? amber.brighter (0.4f) : amber);
                g.fillRect (juce::Rectangle<float> (context.stepX (n) - 1.0f, y, dragged ? 3.0f : 2.0f, h));
            }

            if (context.hasPosition)
            {
                // lookOfCell() works out the shaded column by the same rule. The two must agree,
                // or the playhead's move would not make its cells differ and the picture would
                // keep the old column lit.
                const auto playing = std::max (0, engine.playingStepIn (n));
                if (playing >= context.firstStep && playing < context.pageEnd)
                {
                    g.setColour (juce::Colours::white.withAlpha (0.07f));
                    g.fillRect (juce::Rectangle<float> (context.stepX (playing), y, context.stepWidth, h));
                }
            }
        }
    }

    juce::Range<int> RhythmPanel::columnsToPaint (const PaintContext& context, juce::Rectangle<float> clip) const noexcept
    {
        int firstColumn = context.firstStep, lastColumn = context.pageEnd - 1;

        // Once a hit wraps round the loop, its cut mark may lie far left of its own cell, so every
        // column of the page has to be gone through.
        if (! wraps)
        {
            const auto columnAt = [&] (float x) { return context.firstStep + (int) std::floor ((x - context.gridLeft) / context.stepWidth); };
            // Starts earlier by overflow, because a long hit further left may reach into the clip.
            // With gridLeft 100, a width of 20, the first page and an overflow of 1, a clip from
            // 150 to 190 gives columns 1 to 4.
            firstColumn = std::max (context.firstStep, columnAt (clip.getX()) - overflow);
            lastColumn = std::min (context.pageEnd - 1, columnAt (std::max (clip.getRight() - 1.0f, clip.getX())));
        }

        return { firstColumn, lastColumn + 1 };
    }

    bool RhythmPanel::rowMeetsClip (const PaintContext& context, int listIndex, juce::Rectangle<float> clip) const noexcept
    {
        const auto y = context.rows.rowTop (listIndex), h = context.rows.rowHeight;
        return juce::Rectangle<float> (context.gridLeft, y - 4.0f, context.spanRight() - context.gridLeft, h + 8.0f).intersects (clip);
    }

    void RhythmPanel::paintCells (juce::Graphics& g, const PaintContext& context, Backing* recording)
    {
        const auto clip = g.getClipBounds().toFloat();
        const auto columns = columnsToPaint (context, clip);

        const auto& rows = context.rows;
        for (int i = 0; i < (int) rows.voices.size(); ++i)
        {
            const auto y = rows.rowTop (i), h = rows.rowHeight;
            if (! rowMeetsClip (context, i, clip))
                continue;

            // Read once for the row, so its cells share one snapshot of settings, hues and
            // conditions.
            VoiceRow row;
            readVoiceRow (row, rows.voices[(size_t) i], context);
            const auto banded = rhythmPanelClipToRowBand (g, y, h);

            // From left to right, so where a long pad and a later cell overlap, the later one ends
            // up on top.
            for (int column = columns.getStart(); column < columns.getEnd(); ++column)
            {
                const auto look = lookOfCell (context, row, column, y, h);
                drawCell (g, context, look, y, h);

                if (recording != nullptr)
                    recording->cellAt (i, column - context.firstStep) = look;
            }

            // Only after a successful narrowing is there a saved state left to restore.
            if (banded)
                g.restoreState();
        }
    }

    void RhythmPanel::readVoiceRow (VoiceRow& row, int voice, const PaintContext& context)
    {
        row.voice = voice;
        // offset is filled by this call. It links the shown columns to the stored steps.
        row.length = std::max (1, engine.getZoomedVoiceLength (voice, &row.offset));
        row.shownLength = lengthShownFor (voice, row.length);
        // Uses the voice's real length, while the playhead shading uses shownLength, which follows
        // a drag.
        row.playingStep = context.hasPosition ? engine.playingStepIn (row.length) : -1;
        row.poly = engine.getVoiceInstrument (voice) == "POLY";
        row.hue = engine.getVoiceHue (voice);
        row.name = voiceLabel (voice);

        const auto settings = engine.rhythmVoiceValues (voice);
        row.velocityLow = settings.velocityLow;
        row.velocityHigh = settings.velocityHigh;
        row.low = juce::jlimit (0.0f, 1.0f, (float) settings.velocityLow / 127.0f);
        row.high = juce::jlimit (0.0f, 1.0f, (float) settings.velocityHigh / 127.0f);

        getStepHues (engine.rhythmTree(), voice, row.hues.data(), rhythmPanelStepSlots);
        engine.copyVoiceConditions (voice, row.conditions.data(), rhythmPanelStepSlots);

        // The piano roll's range: every note and chord tone the voice stores.
        if (! row.poly)
            return;

        // The starting values lie outside the note range, so the first note replaces both. Notes
        // 60 and 64, the first with a tone 7 above, give 60 to 67 and a span of 7.
        int lowest = 128, highest = -1;
        for (int step = 0; step < rhythmPanelStepSlots; ++step)
        {
            const auto values = engine.rhythmStepValues (voice, step);
            if (values.note < 0)
                continue;
            const auto shape = unpackIntervals ((std::uint64_t) values.intervals);
            lowest = std::min (lowest, values.note);
            highest = std::max (highest, values.note);
            for (int t = 0; t < shape.count; ++t)
                highest = std::max (highest, values.note + (int) shape.offsets[t]);
        }
        // With no note stored, highest is still -1; the range falls back to 0 with a span of 1, so
        // drawCell() does not divide by zero.
        row.lowestTone = highest >= 0 ? lowest : 0;
        row.toneSpan = std::max (1, highest - lowest);
    }

    // Works out all that one cell shows, for comparing as well as for drawing. It is more than a
    // query: it also raises overflow and overhang and sets wraps, so any path that works out a
    // cell widens later repaints.
    RhythmPanel::CellLook RhythmPanel::lookOfCell (const PaintContext& context, const VoiceRow& row, int c, float y, float h)
    {
        CellLook look;
        const auto voice = row.voice;
        const auto n = row.length;
        // Turns the column into a stored step from 0 to 127. The second modulo is for negative
        // offsets: column 5 with an offset of -8 is -3, which becomes 125.
        const auto s = ((c + row.offset) % rhythmPanelStepSlots + rhythmPanelStepSlots) % rhythmPanelStepSlots;
        const auto parked = c >= n;

        // The playhead's column shading lies under the cell, drawn with the voice's length.
        look.shaded = context.hasPosition && c == std::max (0, engine.playingStepIn (row.shownLength));

        const auto stored = engine.liveRhythmStepFlag (voice, 0, s);
        // Past the voice's end nothing plays, so a parked cell shows just what is stored there.
        const auto kind = ! parked ? engine.rhythmHitKindAt (voice, c) : (stored ? 1 : 0);
        // shaded is already set, so the playhead passing over an empty cell still counts as a
        // change.
        if (kind == 0)
            return look;

        look.drawn = true;
        const auto skipped = ! parked && engine.voiceMuteOverlayAt (voice, c, n, -1);
        const auto playingStep = row.playingStep;
        const auto playing = context.playbackRuns && ! parked && context.hasPosition && c == playingStep;
        const auto accent = ! parked && engine.rhythmLaneFiresAt (voice, 1, c);
        const auto ratchet = ! parked && engine.rhythmLaneFiresAt (voice, 2, c);
        const auto humanise = ! parked && engine.rhythmLaneFiresAt (voice, 3, c);
        // The hit sounds but is not stored on the step; drawCell() shows such a hit as an outline
        // without a fill.
        const auto generated = ! parked && ! stored;
        const auto a = parked ? 0.18f : 1.0f;

        // Stored values go by s, while the hit kind and the lanes above go by the column c. With
        // an offset the two differ, so they must not be mixed up.
        const auto values = engine.rhythmStepValues (voice, s);
        const auto note = (int) values.note;
        const auto chord = unpackIntervals ((std::uint64_t) values.intervals);
        const auto stepLength = (int) values.length;
        const auto poly = row.poly;
        const auto hasNote = note >= 0;

        const auto low = row.low, high = row.high;
        // Zero or less means the step has no velocity of its own; it then takes the voice's low
        // value for kind 1 and the high one for other kinds.
        auto velocity = (int) values.velocity;
        if (velocity <= 0)
            velocity = kind == 1 ? row.velocityLow : row.velocityHigh;
        const auto velocityPercent = juce::jlimit (0.0f, 100.0f, (float) velocity * 100.0f / (float) std::max (1, rhythmPanelVelocityReference));

        const auto base = rhythmPanelHueColour (row.hues[(size_t) s] >= 0 ? row.hues[(size_t) s] : row.hue);

        juce::Colour fill;
        // The first match wins: a skipped hit stays grey even under the playhead. For a note of
        // kind 1, the velocity sets the opacity: 80 of 127 is 63 percent, giving 0.42 + 0.55 =
        // 0.97.
        if (skipped)
            fill = juce::Colour (0xff808080);
        else if (playing)
            fill = juce::Colours::white;
        else if (! hasNote)
            fill = base.withAlpha (kind == 1 ? 0.25f + 0.5f * low : 0.75f + 0.25f * high);
        else
            fill = kind > 1 ? base : base.withAlpha (std::min (velocityPercent / 150.0f + 0.55f, 1.0f));

        const auto polyNote = poly && hasNote;
        const auto padColour = playing && ! skipped ? juce::Colours::white : (polyNote ? fill : fill.darker (1.0f));
        const auto edge = polyNote ? fill.brighter (0.4f) : fill;
        const auto mark = playing || skipped || ! hasNote ? edge.brighter (0.6f) : fill.interpolatedWith (juce::Colours::white, 0.5f);

        // A long hit reaches over the following steps until the next hit cuts it.
        const auto sw = context.stepWidth;
        auto width = sw;
        int cutStep = -1, reach = 0;
        if (! parked && stepLength > 100)
        {
            // Lengths are in hundredths of a step. A length of 250 looks one and two steps ahead,
            // going round at the voice's end; r stays below n, so a hit never meets itself.
            for (int r = 1; r < n && r <= stepLength / 100; ++r)
            {
                const auto next = (c + r) % n;
                if (engine.rhythmHitKindAt (voice, next) == 0)
                    continue;
                // A hit that ends exactly where the next begins is not cut: length 200 with a hit
                // two steps on leaves cutStep at -1, while 250 is cut there with a reach of 2.
                if (r * 100 < stepLength)
                {
                    cutStep = next;
                    reach = r;
                }
                break;
            }
        }
        // A cut hit ends at the cutting step, any other lasts its length, so 50 is half a step.
        // Without a length it fills one step.
        if (cutStep >= 0)
            width = (float) reach * sw;
        else if (stepLength > 0)
            width = (float) stepLength / 100.0f * sw;
        // Counts the further columns a hit touches: 2.5 steps reach 2. The small deduction keeps a
        // width of exactly 2 from rounding up to 3, giving 1. A cut adds its own column through
        // reach, since the mark is drawn there. The value only grows here.
        overflow = std::max ({ overflow, reach, (int) std::ceil (width / sw - 0.001f) - 1 });
        overhang = std::max (overhang, overflow);
        if (cutStep >= 0 && cutStep < c)
            wraps = true;

        const auto cellLeft = context.stepX (c);
        // The pad stops at the phrase's end: on the last step, a hit three steps long is drawn one
        // step wide.
        width = std::min (width, context.stepX (context.geometry.phraseLength) - cellLeft);

        // Inset by 4 on each side, so a step 20 wide gets a pad of 12. Narrow steps can give a
        // width of zero or less, which drawCell() handles.
        look.pad = juce::Rectangle<float> (cellLeft + 4.0f, y + 4.0f, width - 8.0f, h - 8.0f);
        look.pads[0] = look.pad;
        look.padCount = 1;
        if (ratchet)
        {
            // An eighth of the step, less a gap of 4, comes first: with steps 48 wide it is 2 wide
            // and the second pad begins 6 in. Below 32 it has no width and becomes a thin bar.
            look.pads[0] = look.pad.withWidth (std::max (sw / 8.0f - 4.0f, 0.0f));
            look.pads[1] = juce::Rectangle<float>::leftTopRightBottom (look.pad.getX() + sw / 8.0f, look.pad.getY(),
                                                                       look.pad.getRight(), look.pad.getBottom());
            look.padCount = 2;
        }

        look.generated = generated;
        look.alpha = a;
        look.padColour = padColour.getARGB();
        look.edge = edge.getARGB();
        look.mark = mark.getARGB();
        look.base = base.getARGB();
        look.playing = playing;
        look.skipped = skipped;
        look.polyNote = polyNote;
        look.hasNote = hasNote;
        look.cellLeft = cellLeft;

        // The text: the note or chord, or the voice's name.
        if (look.pad.getHeight() > 5.0f)
        {
            // The chord name kept with the pattern is preferred; one made from the intervals
            // stands in for it, and without a chord the note's name is used, with note 60 as C3.
            auto chordText = hasNote && chord.count > 0 ? getStepChord (engine.rhythmTree(), voice, s) : juce::String();
            if (hasNote && chord.count > 0 && chordText.isEmpty())
                chordText = formatChordSymbol (note, chord);
            look.text = ! hasNote ? row.name
                                  : chordText.isNotEmpty() ? chordText : juce::MidiMessage::getMidiNoteName (note, true, true, 3);
            // Note names are shrunk to fit in drawCell(), while other texts are abbreviated, so
            // the kind of text has to be remembered.
            look.noteNameText = hasNote && chordText.isEmpty();
        }

        look.note = note;
        look.chordCount = chord.count;
        for (int t = 0; t < chord.count && t < (int) look.chordOffsets.size(); ++t)
            look.chordOffsets[(size_t) t] = (int) chord.offsets[t];
        look.lowestTone = row.lowestTone;
        look.toneSpan = row.toneSpan;

        look.accent = accent;
        look.micro = (int) values.micro;
        look.humanise = humanise;

        if (cutStep >= 0)
        {
            look.cutX = context.stepX (cutStep);
            look.cutPlaying = engine.isPlaybackRunning() && context.hasPosition && cutStep == playingStep;
            look.cut = true;
        }

        const auto& condition = row.conditions[(size_t) s];
        // Flattened to plain numbers so that tied() can compare them; drawCell() turns the last
        // one back into a flag.
        look.conditionShown = { condition.prob, condition.cnd, condition.ratA, condition.ratB, condition.ratNot ? 1 : 0 };
        look.conditionActive = context.playbackRuns && condition.isActive() && ! skipped;
        return look;
    }

    // Takes its content from the look alone and asks the engine nothing, so equal looks in the
    // same row give equal pixels. updateBacking() depends on that when it leaves a cell as it is.
    void RhythmPanel::drawCell (juce::Graphics& g, const PaintContext&, const CellLook& look, float y, float h)
    {
        if (! look.drawn)
            return;

        const auto a = look.alpha;
        const auto padColour = juce::Colour (look.padColour);
        const auto edge = juce::Colour (look.edge);
        const auto mark = juce::Colour (look.mark);
        const auto base = juce::Colour (look.base);
        const auto playing = look.playing, skipped = look.skipped;
        const auto& pad = look.pad;
        const auto& pads = look.pads;
        const auto padCount = look.padCount;

        for (int p = 0; p < padCount; ++p)
        {
            const auto& area = pads[(size_t) p];
            // A pad without room becomes a bar 2 wide, so a hit on a very narrow step can still be
            // seen.
            if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
            {
                if (! look.generated)
                {
                    g.setColour (padColour.withMultipliedAlpha (a));
                    g.fillRoundedRectangle (area, 2.0f);
                }
                g.setColour (edge.withMultipliedAlpha (a));
                g.drawRoundedRectangle (area, 2.0f, 2.1f);
                if (! look.generated)
                    paintGloss (g, area, padColour, a);
            }
            else
            {
                g.setColour (edge.withMultipliedAlpha (a));
                g.fillRect (juce::Rectangle<float> (area.getX(), y + 4.0f, 2.0f, std::max (h - 8.0f, 1.0f)));
            }
        }

        // The text: the note or chord, or the voice's name.
        if (pad.getHeight() > 5.0f)
        {
            const auto& text = look.text;
            // The name gets up to 12 of the inner height and the piano roll the rest. A pad 40
            // high leaves 20 for the roll; below 24 less than 4 remains and the cell shows plain
            // text.
            const auto labelSpace = std::min (pad.getHeight() - 8.0f, 12.0f);
            const auto barHeight = pad.getHeight() - 8.0f - labelSpace;

            if (look.polyNote && barHeight >= 4.0f)
            {
                const auto lowest = look.lowestTone;
                const auto toneSpan = (float) look.toneSpan;
                // Lines are thinned to 1 when the tones lie closer than 2 apart, so neighbouring
                // semitones stay distinct for longer.
                const auto thickness = barHeight / toneSpan >= 2.0f ? 2.0f : 1.0f;
                g.setColour ((playing && ! skipped ? juce::Colours::white : base.darker (0.8f)).withMultipliedAlpha (a));

                const auto drawTone = [&] (int tone)
                {
                    // 0 is the bottom of the roll and 1 its top: with a lowest tone of 60 and a
                    // span of 7, note 67 lies at the top. The clamp keeps tones outside the range
                    // on its edges.
                    const auto position = (float) juce::jlimit (0, (int) toneSpan, tone - lowest) / toneSpan;
                    const auto ty = pad.getY() + 4.0f + labelSpace + barHeight - position * barHeight - thickness / 2.0f;
                    g.fillRoundedRectangle (juce::Rectangle<float> (pad.getX() + 4.0f, ty, pad.getWidth() - 8.0f, thickness), thickness / 2.0f);
                };
                drawTone (look.note);
                for (int t = 0; t < look.chordCount; ++t)
                    drawTone (look.note + look.chordOffsets[(size_t) t]);

                g.setColour (juce::Colours::white.withMultipliedAlpha (a));
                const auto font = juce::Font (11.0f, juce::Font::bold);
                g.setFont (font);
                const juce::Rectangle<float> area (pad.getX() + 4.0f, pad.getY() + 2.0f, pad.getWidth() - 8.0f, std::min (pad.getHeight() - 4.0f, 12.0f));
                selkor::drawTextFitted (g, fittedLabel (font, text, area.getWidth()), area.toNearestInt(), juce::Justification::topLeft);
            }
            else
            {
                g.setColour ((playing ? juce::Colour (0xffd3d3d3) : edge.brighter (0.8f)).withMultipliedAlpha (a));
                const juce::Rectangle<float> area (pad.getX() + 3.0f, pad.getY(), pad.getWidth() - 6.0f, pad.getHeight());
                if (look.noteNameText)
                {
                    g.setFont (juce::Font (16.0f));
                    Gui::drawTextShrinkingToFit (g, text, area, juce::Justification::centred);
                }
                else
                {
                    const juce::Font font (std::min (16.0f, pad.getHeight()));
                    g.setFont (font);
                    selkor::drawTextFitted (g, fittedLabel (font, text, area.getWidth()), area.toNearestInt(), juce::Justification::centred);
                }
            }
        }

        const auto markColour = playing ? juce::Colours::white : mark;
        if (look.accent)
        {
            g.setColour (markColour);
            // Pads start 4 below the row's top, so the bar fills the free strip above them without
            // entering the next row. A ratchet gets a bar over each part.
            for (int p = 0; p < padCount; ++p)
                g.fillRect (juce::Rectangle<float> (pads[(size_t) p].getX(), pad.getY() - 4.0f, pads[(size_t) p].getWidth(), 3.0f));
        }

        if (look.micro != 0)
            selkor::drawMicroTimingMark (g, pads[0], look.micro, markColour.withMultipliedAlpha (a));

        if (look.humanise)
        {
            g.setColour (markColour);
            // Stands at the cell's left edge, in the gap the pad's inset leaves.
            g.fillRect (juce::Rectangle<float> (look.cellLeft, pad.getY(), 3.0f, pad.getHeight()));
        }

        if (look.cut)
        {
            g.setColour (look.cutPlaying ? juce::Colours::white : mark);
            g.fillRect (juce::Rectangle<float> (look.cutX, pad.getY(), 3.0f, pad.getHeight()));
        }

        // Badges are placed inside the pad, so a pad shrunk to a bar shows none.
        if (pad.getWidth() > 0.0f && pad.getHeight() > 0.0f)
        {
            const auto& c = look.conditionShown;
            const auto badge = look.conditionActive ? juce::Colours::white
                               : playing ? juce::Colour (0xffd3d3d3) : edge.brighter (0.8f);
            selkor::drawConditionBadges (g, pad, c[0], c[1], c[2], c[3], c[4] != 0, badge.withMultipliedAlpha (a));
        }
    }

    //==============================================================================
    void RhythmPanel::repaintArea (juce::Rectangle<int> area)
    {
        // Keeps a list of what was asked for; both callers empty it first, so it describes the
        // latest call.
        repainted.push_back (area);
        repaint (area);
    }

    // Repaints the cells the playhead leaves and enters, row by row, since each voice loops at its
    // own length. False means the change could not be narrowed down; true means it is dealt with,
    // including when there is nothing on show.
    bool RhythmPanel::repaintStepRange (int from, int to)
    {
        repainted.clear();
        // During a length drag the shading follows the dragged length, while the code below counts
        // with the stored one, so the narrow repaint is declined.
        if (geometry == nullptr || ! geometry->valid || from < 0 || to < 0 || lengthVoice >= 0)
            return false;
        if (! isVisible() || getWidth() <= 0 || getHeight() <= 0 || engine.countRhythmVoices() <= 0)
            return true;

        const auto rows = rowLayout();
        if (! rows.valid)
            return false;

        const auto& geo = *geometry;
        const auto gridLeft = geo.stepsLeft() - (float) getX();
        const auto span = geo.pageCount <= 1 ? geo.phraseLength : geo.pageSize;
        // The last row's top and the first row's bottom bound the area. Its x and width are
        // fillers; callers take just y and height.
        const auto rowArea = [&] (int first, int last)
        {
            const auto top = rows.rowTop (last) - (float) getY();
            return juce::Rectangle<float> (0.0f, top, 0.0f, rows.rowTop (first) + rows.rowHeight - (float) getY() - top);
        };

        // Equal step ranges of neighbouring rows join into one rectangle.
        struct RowRange { juce::Range<int> steps; int row; };
        std::vector<RowRange> columns;

        for (int i = 0; i < (int) rows.voices.size(); ++i)
        {
            const auto n = std::max (1, engine.getZoomedVoiceLength (rows.voices[(size_t) i], nullptr));

            // The voice has started another pass, and its conditions may show differently all
            // along the row. With n = 16, going from 15 to 16 changes the pass from 0 to 1.
            if (from / n != to / n)
            {
                const auto area = rowArea (i, i);
                repaintArea (juce::Rectangle<float> (gridLeft - 2.0f, area.getY(), (float) span * geo.stepWidth + 4.0f,
                                                     area.getHeight()).getSmallestIntegerContainer());
            }
            else if (from % n != to % n)
            {
                // Within one pass just two steps change: with n = 16, 17 and 18 are steps 1 and 2.
                // Once a hit has wrapped, the range runs on to the page's end instead of by
                // overflow.
                for (const auto& range : stepRangesToRepaint (from % n, to % n, wraps ? geo.stepsOnPage : overflow,
                                                              geo.firstStep, geo.stepsOnPage))
                    columns.push_back ({ range, i });
            }
        }

        // Brings equal ranges together. Being stable, it leaves their rows in rising order, which
        // the grouping below needs to recognise neighbours.
        std::stable_sort (columns.begin(), columns.end(), [] (const RowRange& x, const RowRange& y)
        {
            return x.steps.getStart() != y.steps.getStart() ? x.steps.getStart() < y.steps.getStart()
                                                            : x.steps.getEnd() < y.steps.getEnd();
        });

        for (size_t first = 0; first < columns.size();)
        {
            auto last = first;
            // Stops at a gap between rows, so a row that did not change is not repainted along
            // with those around it.
            while (last + 1 < columns.size() && columns[last + 1].steps == columns[first].steps
                   && columns[last + 1].row == columns[last].row + 1)
                ++last;

            const auto& steps = columns[first].steps;
            const auto area = rowArea (columns[first].row, columns[last].row);
            // Two more pixels on both sides take in strokes that lie over the step's edge.
            repaintArea (juce::Rectangle<float> (gridLeft + (float) (steps.getStart() - geo.firstStep) * geo.stepWidth - 2.0f,
                                                 area.getY(), (float) steps.getLength() * geo.stepWidth + 4.0f,
                                                 area.getHeight()).getSmallestIntegerContainer());
            first = last + 1;
        }
        return true;
    }

    void RhythmPanel::repaintVoiceRow (int voice)
    {
        repainted.clear();
        if (geometry == nullptr || ! geometry->valid || ! isVisible() || getWidth() <= 0 || getHeight() <= 0)
            return;

        const auto rows = rowLayout();
        // A voice that is hidden, or not the current one in the compact layout, matches no row,
        // and nothing is repainted.
        for (int i = 0; i < (int) rows.voices.size(); ++i)
            if (rows.voices[(size_t) i] == voice)
                repaintArea (juce::Rectangle<float> (0.0f, rows.rowTop (i) - (float) getY(), (float) getWidth(), rows.rowHeight)
                                 .getSmallestIntegerContainer());
    }
}
