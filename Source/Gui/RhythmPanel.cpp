/*
 * Paints the rhythm voices as rows of step cells with a header per row, and works out which parts
 * to redraw when the playing step moves. paint gathers the shared numbers in a PaintContext and
 * draws row backgrounds and headers, then voice lengths, then cells, whose data readVoiceRow
 * fetches once per row. Painting leaves state behind: paintCell records how far long hits reach in
 * overflow and wraps, and later paints and repaintStepRange choose their columns by them. Drawing
 * uses the steps panel's coordinates, repaint areas this component's own.
 */
#include "Gui/RhythmPanel.h"

#include "Gui/PanelDrawing.h"
#include "Gui/StepMenus.h"
#include "Gui/TextFitting.h"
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
        // The highest voice index, not a count: rowLayout clamps the compact row's voice to it,
        // and paint draws no header for a voice above it.
        constexpr int rhythmPanelMaxVoice = 20;
        // Must match the size of the hues and conditions arrays in VoiceRow, since readVoiceRow
        // passes their bare pointers with this count.
        constexpr int rhythmPanelStepSlots = 128;

        // The engine keeps no velocity reference for the grid: full scale.
        constexpr int rhythmPanelVelocityReference = 127;

        juce::Colour rhythmPanelHueColour (int hue)
        {
            // The hue is in degrees and fromHSL wants a fraction, so 120 becomes 0.333, a fully
            // saturated green.
            return juce::Colour::fromHSL ((float) hue / 360.0f, 1.0f, 0.5f, 1.0f);
        }
    }

    // Gives the page's columns to redraw when the playing step goes from one step to another. Each
    // step's range also takes in the overflowSteps columns after it, because a long hit's pad
    // covers those too. With from 3, to 4, overflow 2 and a page of 0 to 15, the ranges 3..5 and
    // 4..6 join into the single range 3..6.
    std::vector<juce::Range<int>> stepRangesToRepaint (int from, int to, int overflowSteps, int firstStep, int stepsOnPage)
    {
        std::vector<juce::Range<int>> ranges;
        const juce::Range<int> page (firstStep, firstStep + std::max (0, stepsOnPage));

        // The smaller step goes first so that comparing with the last range alone is enough to
        // find an overlap. It also makes the order of from and to irrelevant.
        for (const auto step : { std::min (from, to), std::max (from, to) })
        {
            const auto range = page.getIntersectionWith ({ step, step + 1 + std::max (0, overflowSteps) });
            if (range.isEmpty())
                continue;
            // Ranges that merely touch stay apart: with no overflow, steps 3 and 4 give two
            // ranges. Equal steps overlap fully and leave one.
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
        // Held by reference, so a context must not outlive the geometry it was made from; paint
        // keeps it on the stack for a single pass.
        const StepsPanel::Geometry& geometry;
        RowLayout rows;
        HeaderLayout header;
        float gridLeft = 0.0f;
        float stepWidth = 0.0f;
        // Columns the grid is wide: the full phrase on a single page, otherwise the page size. On
        // a page with fewer steps than that, pageEnd comes before the span's right edge, and cells
        // stop at pageEnd while backgrounds fill the span.
        int span = 0;
        int firstStep = 0;
        int pageEnd = 0;            // first step after the page
        int voiceCount = 0;
        int currentVoice = 0;
        bool playbackRuns = false;
        bool hasPosition = false;
        bool partMuted = false;

        float stepX (int step) const noexcept { return gridLeft + (float) (step - firstStep) * stepWidth; }
        float spanRight() const noexcept { return gridLeft + (float) span * stepWidth; }
    };

    /** What the cells of one voice's row share, read once per row from the engine's lock-free
        tables (the stored steps' values and conditions) and the pattern (hues, names). */
    struct RhythmPanel::VoiceRow
    {
        int voice = 0;
        int length = 1;             // zoomed
        int offset = 0;             // the stored step of the first cell
        int playingStep = -1;
        bool poly = false;
        float low = 0.0f, high = 0.0f;
        int velocityLow = 80, velocityHigh = 110;
        int hue = 0;
        juce::String name;
        // The pitch range of the tone lines, filled in for POLY voices only. toneSpan is at least
        // 1 because paintCell divides by it.
        int lowestTone = 0, toneSpan = 1;
        std::array<int, 128> hues {};
        std::array<Utility::Trig::TrigCondition, 128> conditions {};
    };

    RhythmPanel::RhythmPanel (SelkorEngine& owner, StepsPanel& host) : StepGridChild (owner, host)
    {
        setInterceptsMouseClicks (true, true);

        for (int face = 1; face <= 6; ++face)
            dieFaces[(size_t) face - 1] = selkor::diceDrawable (4 * (face - 1));

        const selkor::IconLogger logger = [] (const juce::String& message)
        { SelkorEngine::logMessage ("%s", message.toRawUTF8()); };
        continueIcon = selkor::iconDrawable ("panel-continue", logger);
        clearIcon = selkor::iconDrawable ("panel-clear", logger);
        soundIcon = selkor::iconDrawable ("panel-sound", logger);
        muteIcon = selkor::iconDrawable ("panel-mute", logger);
        mutateIcon = selkor::iconDrawable ("menu-mutate", logger);
    }

    RhythmPanel::~RhythmPanel() = default;

    // Ends every gesture by setting its voice to -1, which stands for none. lengthSet may keep its
    // old value, since lengthShownFor reads it only for the voice in lengthVoice.
    void RhythmPanel::clearDragState() noexcept
    {
        paintVoice = -1;
        paintValue = false;
        movedVoice = moveTargetRow = -1;
        moved = false;
        lengthVoice = -1;
        lengthGrouped = false;
        dragMode = 0;
    }

    // Sets the length lengthShownFor reports for one voice while it is being dragged; a negative
    // voice ends the drag. Only the lower bound of 1 is applied here, the upper one follows from
    // the phrase length when the value is read.
    void RhythmPanel::setLengthDrag (int voice, int length) noexcept
    {
        lengthVoice = voice < 0 ? -1 : voice;
        lengthSet = std::max (1, length);
        if (voice < 0)
            lengthGrouped = false;
    }

    juce::String RhythmPanel::voiceLabel (int voice) const
    {
        const auto name = engine.getVoiceDisplayName (voice);
        // Unnamed voices count from one, so voice 0 is labelled L1.
        return name.isNotEmpty() ? name : "L" + juce::String (voice + 1);
    }

    const std::vector<RhythmPanel::HoverZone>& RhythmPanel::hoverZonesFor (int voice)
    {
        // These are the zones the voice's last painted header left, in the steps panel's
        // coordinates. The list is empty if the name was shown in full or had no room.
        return hoverZones[voice];
    }

    //==============================================================================
    RhythmPanel::RowLayout RhythmPanel::rowLayout() const
    {
        // Stays at its default when there is no usable geometry; callers test rows.valid before
        // using the heights, as they end up in positions and sizes.
        RowLayout rows;
        if (geometry == nullptr || ! geometry->valid)
            return rows;

        int top = 0, height = 0;
        panel.componentExtentFor (*this, top, height);
        rows.top = (float) top;
        rows.height = (float) height;
        // Below one and a half row units there is no room for a list, so only the current voice is
        // shown. A unit of 40 px makes anything under 60 px compact.
        rows.compact = 1.5f * geometry->rowUnit > rows.height;

        if (rows.compact)
        {
            rows.voices = { juce::jlimit (0, rhythmPanelMaxVoice, loadCached (engine.cachedValues().currentRhythmVoice)) };
            rows.rowHeight = geometry->rowUnit;
        }
        else
        {
            rows.voices = engine.visibleRhythmVoices();
            rows.rowHeight = rows.voices.empty() ? 0.0f : rows.height / (float) rows.voices.size();
        }

        // Catches an empty voice list too: its row height was set to 0 above, so no caller goes on
        // with rows that have no height.
        rows.valid = std::isfinite (rows.top) && std::isfinite (rows.rowHeight) && rows.rowHeight > 0.0f;
        return rows;
    }

    RhythmPanel::RhythmBand RhythmPanel::rhythmBand() const
    {
        // Unlike rowLayout, this divides the band by the number of visible voices even when the
        // panel is compact. Row count and row height are kept at 1 or more, so callers can divide
        // by them.
        RhythmBand band;
        if (geometry == nullptr || ! geometry->valid)
            return band;

        const auto& values = engine.cachedValues();
        const auto everyLane = loadCached (values.showAspects) == 2 || loadCached (values.monoLane) < 0;
        // The band begins below the lane rows: four of them when every lane is shown, otherwise
        // one. With a row scale of 1, a unit of 20 px and 30 px reserved above, that is 110 or 50.
        band.top = geometry->reservedHeight + geometry->topOffset + (everyLane ? 4.0f : 1.0f) * geometry->rowScale * geometry->rowUnit;
        band.height = (float) getBottom() - band.top;
        band.rowCount = std::max (1, (int) engine.visibleRhythmVoices().size());
        band.rowHeight = std::max (1.0f, band.height / (float) band.rowCount);
        band.headerLeft = (float) geometry->leftMargin;
        band.gridLeft = geometry->stepsLeft();

        // Goes through the same headerLayout as paint, so that die and button sizes follow the
        // same rules as the drawn header.
        const auto header = headerLayout (band.rowHeight, geometry->rowScale * geometry->rowUnit, band.headerLeft,
                                          band.gridLeft - band.headerLeft, rowLayout());
        band.dieSize = header.dieSize;
        band.buttonWidth = header.buttonWidth;
        return band;
    }

    // Splits a header of width w into die, buttons and label; r is the row height and u the
    // preferred unit. With r 30, u 20, w 200 and a widest name of 60 px, the die gets 20, the
    // label reserve is 63, a button gets min(23.4, 20) = 20, and the label starts 120 px in with
    // 80 px left.
    RhythmPanel::HeaderLayout RhythmPanel::headerLayout (float r, float u, float left, float w, const RowLayout& rows) const
    {
        HeaderLayout header;
        header.unit = u > 0.0f ? std::min (u, r) : r;
        header.dieSize = std::max (0.0f, std::min (0.4f * w, header.unit));
        // The 6 px minimum applies only where there is a header to draw in; with no width the die
        // goes back to 0 just below.
        if (r > 0.0f && w > 0.0f)
            header.dieSize = std::max (6.0f, header.dieSize);

        if (w <= 0.0f)
        {
            header.labelLeft = left;
            header.dieSize = 0.0f;
            return header;
        }

        const juce::Font font (std::min (0.6f * header.unit, 13.0f));
        // The measured width is kept until the font height or one of the labels changes, because
        // this runs on each paint and measuring text is slow. Anything else that comes to affect
        // the width has to go into this key.
        juce::String key (font.getHeight());
        for (const auto voice : rows.voices)
            key << "|" << voiceLabel (voice);

        if (key != widestNameKey)
        {
            widestNameKey = key;
            widestName = 0.0f;
            for (const auto voice : rows.voices)
            {
                const auto ladder = selkor::abbreviationLadder (voiceLabel (voice), selkor::AbbreviationMode::plain);
                // Measures the first rung of the abbreviation ladder, the form with the first
                // claim to the space, and falls back to the label itself when the ladder is empty.
                widestName = std::max (widestName, font.getStringWidthFloat (ladder.isEmpty() ? voiceLabel (voice) : ladder[0]));
            }
        }

        // A long name may claim at most 45 percent of the header before the buttons get their
        // share; beyond that paintHeader shortens it.
        const auto labelReserve = std::min (0.45f * w, widestName + 3.0f);
        header.buttonWidth = std::min (std::max (0.0f, (w - labelReserve - header.dieSize) / 5.0f),
                                       std::min (0.18f * w, r) * 2.0f / 3.0f);
        header.labelLeft = left + header.dieSize + 5.0f * header.buttonWidth;
        header.labelWidth = std::max (0.0f, left + w - header.labelLeft);
        return header;
    }

    //==============================================================================
    void RhythmPanel::paint (juce::Graphics& g)
    {
        // Counts each call, including those that return early without drawing.
        ++paints;
        // Comes before the geometry is read, so that the context below is built from the page the
        // panel has settled on.
        panel.updatePaging();
        if (geometry == nullptr || ! geometry->valid)
            return;

        // Moves the origin from this component's corner to its parent's, since the geometry and
        // the row tops are given in the steps panel's coordinates. The clip bounds read further
        // down are in those coordinates as well.
        g.setOrigin (-getX(), -getY());

        PaintContext context { *geometry };
        auto& rows = context.rows;
        rows = rowLayout();
        context.voiceCount = engine.countRhythmVoices();

        const auto& geo = *geometry;
        // The step width is a divisor in paintCells and paintCell, so a zero or non-finite one
        // must stop here.
        if (geo.phraseLength <= 0 || ! std::isfinite (geo.stepWidth) || geo.stepWidth <= 0.0f || ! rows.valid
            || rows.height <= 0.0f || rows.voices.empty())
            return;

        context.gridLeft = geo.stepsLeft();
        context.stepWidth = geo.stepWidth;
        context.span = geo.pageCount <= 1 ? geo.phraseLength : geo.pageSize;
        context.firstStep = geo.firstStep;
        context.pageEnd = geo.firstStep + geo.stepsOnPage;
        context.currentVoice = loadCached (engine.cachedValues().currentRhythmVoice);
        context.playbackRuns = engine.isPlaybackRunning();
        // In a loop of one step only the sign of the answer matters: negative means that playback
        // has no position yet.
        context.hasPosition = context.playbackRuns && engine.playingStepIn (1) >= 0;
        context.partMuted = engine.isRhythmMuted();

        const auto headerLeft = (float) geo.leftMargin;
        const auto headerWidth = context.gridLeft - headerLeft;
        context.header = headerLayout (rows.rowHeight, geo.rowScale * geo.rowUnit, headerLeft, headerWidth, rows);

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

            g.setColour (juce::Colour (voice % 2 == 0 ? 0xff1c1c1c : 0xff141414));
            g.fillRect (stepsArea);

            if (! context.partMuted)
            {
                // A muted voice is darkened more than a device-owned one, and mute wins when both
                // hold. With the whole part muted no row is singled out.
                const auto shade = engine.isRhythmVoiceMuted (voice) ? 0.45f : engine.isRhythmVoiceDeviceOwned (voice) ? 0.3f : 0.0f;
                if (shade > 0.0f)
                {
                    g.setColour (juce::Colours::black.withAlpha (shade));
                    g.fillRect (stepsArea);
                }
            }

            if (! rows.compact && voice == context.currentVoice)
            {
                g.setColour (juce::Colour (0xff808080).darker (2.0f));
                g.fillRect (juce::Rectangle<float> (headerLeft, y, headerWidth + spanWidth, h));
            }

            g.setColour (juce::Colours::black.brighter (0.06f));
            g.drawHorizontalLine ((int) y, context.gridLeft, context.spanRight());

            // Headers are skipped when the clip begins inside the grid, so a repaint of a few step
            // columns does not pay for icons and names.
            if (headerWidth > 8.0f && voice <= rhythmPanelMaxVoice && clip.getX() < context.gridLeft)
                paintHeader (g, context, voice, y, h);
        }

        const auto linesBottom = rows.top + (rows.compact ? rows.rowHeight : rows.height);
        panel.drawStepSeparators (g, context.gridLeft, context.stepWidth, geo.phraseLength - 1, rows.top, linesBottom, -1);
        panel.drawBeatLines (g, context.gridLeft, context.stepWidth, geo.phraseLength, rows.top, linesBottom, 0.35f, 0.2f);

        // Drawn before the cells, so that the dimming past a voice's end and the playing column
        // lie beneath the pads.
        if (context.voiceCount > 0)
            paintVoiceLengths (g, context);

        loopFireVoices.assign (rows.voices.begin(), rows.voices.end());
        // Runs ahead of paintCells, where readVoiceRow copies the conditions of these same voices.
        engine.updateVoiceEditorConditions (loopFireVoices.data(), (int) loopFireVoices.size());

        if (context.voiceCount > 0)
            paintCells (g, context);
        overhangMeasured = true;

        // moveTargetRow is an index into the visible rows, not a voice number, and is checked
        // against the current rows because their number may have changed during the drag.
        if (movedVoice >= 0 && moved && moveTargetRow >= 0 && moveTargetRow < (int) rows.voices.size())
        {
            g.setColour (juce::Colour (0xffffb000).withAlpha (0.85f));
            g.drawRect (juce::Rectangle<float> (headerLeft, rows.rowTop (moveTargetRow), headerWidth + spanWidth, rows.rowHeight), 2.0f);
        }
    }

    // Returns a recoloured copy of the drawable, kept per slot and colour. The shade is not part
    // of the key, so one colour must always come with the same shade; paintHeader derives it from
    // the colour. The map owns the copy and may be emptied by a later call, so use the pointer at
    // once.
    const juce::Drawable* RhythmPanel::tinted (int slot, const juce::Drawable* source, juce::Colour colour, juce::Colour shade)
    {
        if (source == nullptr)
            return nullptr;

        // A die (slots 0..5) takes its body and pip colours; an icon is recoloured as icons are.
        auto& kept = tintedDrawables[{ slot, colour.getARGB() }];
        if (kept == nullptr)
        {
            if (tintedDrawables.size() > 256)
            {
                // Clearing destroys the entry that kept refers to, so the lookup has to start
                // again. The second call finds an almost empty map and cannot come back here.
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

        // The physical scale is part of the key, so a display with another pixel density gets its
        // own picture rather than a stretched one.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto quarter = [] (float v) { return juce::roundToInt (v * 4.0f); };
        const auto left = std::floor (area.getX()), top = std::floor (area.getY());
        // With x 10.3 and width 20.1, left is 10, the offset is stored as 1 quarter and the width
        // as 80 quarters, so the picture shows a 20 px area at 10.25. The rounding lets nearly
        // equal cells share one picture.
        const PictureKey key { slot, quarter (area.getWidth()), quarter (area.getHeight()), quarter (area.getX() - left),
                               quarter (area.getY() - top), colour.getARGB(), juce::roundToInt (intensity * 1000.0f),
                               juce::roundToInt (scale * 100.0f) };

        auto found = pictures.find (key);
        if (found == pictures.end())
        {
            // Emptying the whole store keeps its memory bounded; pictures still in use are simply
            // drawn again.
            if (pictures.size() >= 512)
                pictures.clear();

            // Room for strokes and soft edges that reach outside the area. The translation at the
            // end of the method takes off the same 3 px, so the two values must change together.
            constexpr float margin = 3.0f;
            // Built from the rounded key and not from the area itself, so the picture does not
            // depend on which of the matching cells happened to be drawn first.
            const auto local = juce::Rectangle<float> ((float) key.offsetX / 4.0f + margin, (float) key.offsetY / 4.0f + margin,
                                                       (float) key.width / 4.0f, (float) key.height / 4.0f);
            juce::Image picture (juce::Image::ARGB, std::max (1, (int) std::ceil ((local.getRight() + margin) * scale)),
                                 std::max (1, (int) std::ceil ((local.getBottom() + margin) * scale)), true);
            {
                juce::Graphics pictureGraphics (picture);
                pictureGraphics.addTransform (juce::AffineTransform::scale (scale));
                draw (pictureGraphics, local);
            }
            found = pictures.emplace (key, picture).first;
        }

        // The picture is in physical pixels: scaling by 1 / scale brings it back to logical size
        // before it is moved into place.
        g.drawImageTransformed (found->second, juce::AffineTransform::scale (1.0f / scale).translated (left - 3.0f, top - 3.0f));
    }

    // Uses slot -1, which no icon has, so a gloss and an icon of equal size and colour never share
    // a picture.
    void RhythmPanel::paintGloss (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float intensity)
    {
        drawCached (g, -1, area, colour, intensity, [&colour, intensity] (juce::Graphics& pg, juce::Rectangle<float> local)
                    { selkor::paintGlossyPad (pg, local, colour, intensity); });
    }

    // The colour does not tint anything here, it only tells the cached pictures apart; the icon
    // must already be tinted with it. Slots 0 to 5 are die faces, 6 to 9 the header icons and 10
    // the mute icon.
    void RhythmPanel::drawIcon (juce::Graphics& g, int slot, const juce::Drawable* icon, juce::Colour colour,
                                juce::Rectangle<float> box)
    {
        if (icon == nullptr)
            return;
        drawCached (g, slot, box, colour, 1.0f, [icon] (juce::Graphics& pg, juce::Rectangle<float> local)
                    { icon->drawWithin (pg, local, juce::RectanglePlacement::centred, 1.0f); });
    }

    // Draws one row's die, four icons and name, and refreshes the voice's hover zones. An
    // untrained instrument fades the die and the continue icon, a voice without stored hits fades
    // the other three.
    void RhythmPanel::paintHeader (juce::Graphics& g, const PaintContext& context, int voice, float y, float h)
    {
        const auto& header = context.header;
        const auto left = (float) context.geometry.leftMargin;
        const auto hasHits = engine.voiceHasStoredTrigs (voice);
        const auto trained = engine.isInstrumentTrained (engine.getVoiceInstrument (voice));
        const auto light = juce::Colour (0xffd3d3d3);

        const auto voiceColour = engine.rhythmVoiceColour (voice);
        const auto dieColour = trained ? voiceColour : voiceColour.withAlpha (0.25f);
        const auto continueColour = trained ? light : light.withAlpha (0.25f);
        const auto buttonColour = hasHits ? light : light.withAlpha (0.25f);
        const auto soundColour = hasHits ? juce::Colours::white : juce::Colours::white.withAlpha (0.25f);

        // The die: its face from the voice's seed.
        const auto seed = engine.getRhythmVoiceGenSeed (voice);
        // Adding 6 lifts a negative remainder into range, so the face is 1 to 6 for any seed: 8
        // gives face 3, -1 gives face 6.
        const auto face = context.voiceCount > 0 ? (int) (((seed % 6) + 6) % 6) + 1 : 1;
        const auto die = header.dieSize;
        const auto dieBox = juce::Rectangle<float> (left, y + (h - die) / 2.0f, die, die).reduced (std::min (0.15f * die, 3.0f));
        drawIcon (g, face - 1, tinted (face - 1, dieFaces[(size_t) face - 1].get(), dieColour, selkor::contrastShade (dieColour)),
                  dieColour, dieBox);

        // The buttons: continue, mutate, sound (or the mute pad), clear.
        const auto bw = header.buttonWidth;
        const auto centreY = y + h / 2.0f;
        const juce::Drawable* icons[] { continueIcon.get(), mutateIcon.get(), soundIcon.get(), clearIcon.get() };
        const juce::Colour colours[] { continueColour, buttonColour, soundColour, buttonColour };
        const auto muted = engine.isRhythmVoiceMuted (voice);

        for (int k = 0; k < 4; ++k)
        {
            const auto centreX = left + die + ((float) k + 0.5f) * bw;
            // The clear icon is drawn smaller than the rest. With a button width of 20 and a row
            // of 30 px the first three get a box of 16 by 16 and clear one of 12 by 12.
            const auto s = k < 3 ? 2.0f / 3.0f : 0.5f;

            // A muted voice shows a filled pad with the mute icon cut into it in black in place of
            // the sound icon. The pad is never higher than 72 percent of the row.
            if (k == 2 && muted)
            {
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
        // Emptied before the early return below, so a header that has become too narrow for a name
        // does not keep an old zone.
        zones.clear();
        if (header.labelWidth - 3.0f < 1.0f || h < 1.0f)
            return;

        const juce::Font font (std::min (0.6f * header.unit, 13.0f));
        // The white name marks the current voice among several rows; the compact layout has just
        // one row and keeps the hue colour.
        const auto currentInFullLane = ! context.rows.compact && voice == context.currentVoice;
        g.setColour (currentInFullLane ? juce::Colours::white : rhythmPanelHueColour (engine.getVoiceHue (voice)));
        g.setFont (font);

        const auto name = voiceLabel (voice);
        const auto shown = selkor::abbreviateToWidth (labelFits, font, name, header.labelWidth - 3.0f,
                                                      selkor::AbbreviationMode::plain);
        const juce::Rectangle<float> labelArea (header.labelLeft, y, header.labelWidth - 3.0f, h);
        selkor::drawTextFitted (g, shown, labelArea.toNearestInt(), juce::Justification::centredRight);

        // Keeps the full name for the area of the shortened one.
        if (shown != name)
            zones.push_back ({ labelArea, name });
    }

    // The length to draw for a voice: the dragged one, held between 1 and the phrase length, or
    // the engine's as passed in. Needs a non-null geometry, which paint has checked by then.
    int RhythmPanel::lengthShownFor (int voice, int zoomedLength) const noexcept
    {
        if (voice == lengthVoice)
            return juce::jlimit (1, std::max (1, geometry->phraseLength), lengthSet);
        return zoomedLength;
    }

    // Dims the steps past each voice's end, marks that end in amber and tints the playing column.
    // These follow a length being dragged, whereas the cells keep the engine's length until it
    // changes.
    void RhythmPanel::paintVoiceLengths (juce::Graphics& g, const PaintContext& context)
    {
        const auto& rows = context.rows;
        for (int i = 0; i < (int) rows.voices.size(); ++i)
        {
            const auto voice = rows.voices[(size_t) i];
            const auto y = rows.rowTop (i), h = rows.rowHeight;
            const auto n = lengthShownFor (voice, std::max (1, engine.getZoomedVoiceLength (voice, nullptr)));
            // A voice of 12 steps is dimmed from step 12 on the first page. On a page that starts
            // at 16 the dimming begins at 16 and covers the whole span.
            const auto parkedFrom = std::max (n, context.firstStep);

            if (parkedFrom < context.firstStep + context.span)
            {
                g.setColour (juce::Colours::black.withAlpha (0.45f));
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (context.stepX (parkedFrom), y, context.spanRight(), y + h));
            }

            const auto dragged = voice == lengthVoice;
            // Both page edges count, so an end that falls exactly between two pages is marked on
            // each of them. While dragged, the mark also appears for a voice with no steps.
            if ((engine.getVoiceSteps (voice) >= 1 || dragged) && n >= context.firstStep && n <= context.pageEnd)
            {
                const auto amber = juce::Colour (0xffffb000);
                g.setColour (dragged ? amber.brighter (0.4f) : amber);
                g.fillRect (juce::Rectangle<float> (context.stepX (n) - 1.0f, y, dragged ? 3.0f : 2.0f, h));
            }

            if (context.hasPosition)
            {
                const auto playing = std::max (0, engine.playingStepIn (n));
                if (playing >= context.firstStep && playing < context.pageEnd)
                {
                    g.setColour (juce::Colours::white.withAlpha (0.07f));
                    g.fillRect (juce::Rectangle<float> (context.stepX (playing), y, context.stepWidth, h));
                }
            }
        }
    }

    // Paints only the columns the clip can touch. The row data is read here, once per row that the
    // clip reaches, and handed to paintCell.
    void RhythmPanel::paintCells (juce::Graphics& g, const PaintContext& context)
    {
        const auto clip = g.getClipBounds().toFloat();
        int firstColumn = context.firstStep, lastColumn = context.pageEnd - 1;

        // Once a hit's cut mark has wrapped to an earlier step, a cell may draw to its left, so
        // columns can no longer be left out and the whole page is painted.
        if (! wraps)
        {
            const auto columnAt = [&] (float x) { return context.firstStep + (int) std::floor ((x - context.gridLeft) / context.stepWidth); };
            // Starts overflow columns early, since a long hit to the left of the clip may reach
            // into it. With overflow 2 and a clip that begins in column 10, painting starts at
            // column 8.
            firstColumn = std::max (context.firstStep, columnAt (clip.getX()) - overflow);
            lastColumn = std::min (context.pageEnd - 1, columnAt (std::max (clip.getRight() - 1.0f, clip.getX())));
        }

        const auto& rows = context.rows;
        for (int i = 0; i < (int) rows.voices.size(); ++i)
        {
            const auto y = rows.rowTop (i), h = rows.rowHeight;
            // Worth skipping before readVoiceRow, which copies two tables and walks all step slots
            // for a POLY voice.
            if (! juce::Rectangle<float> (context.gridLeft, y - 4.0f, context.spanRight() - context.gridLeft, h + 8.0f).intersects (clip))
                continue;

            VoiceRow row;
            readVoiceRow (row, rows.voices[(size_t) i], context);
            for (int column = firstColumn; column <= lastColumn; ++column)
                paintCell (g, context, row, column, y, h);
        }
    }

    void RhythmPanel::readVoiceRow (VoiceRow& row, int voice, const PaintContext& context)
    {
        row.voice = voice;
        // Also fills row.offset, which paintCell adds to a column to find the stored step behind
        // it.
        row.length = std::max (1, engine.getZoomedVoiceLength (voice, &row.offset));
        row.playingStep = context.hasPosition ? engine.playingStepIn (row.length) : -1;
        row.poly = engine.getVoiceInstrument (voice) == "POLY";
        row.hue = engine.getVoiceHue (voice);
        row.name = voiceLabel (voice);

        const auto settings = engine.rhythmVoiceValues (voice);
        row.velocityLow = settings.velocityLow;
        row.velocityHigh = settings.velocityHigh;
        // Velocities as fractions of full scale, used by paintCell for the opacity of hits without
        // a note.
        row.low = juce::jlimit (0.0f, 1.0f, (float) settings.velocityLow / 127.0f);
        row.high = juce::jlimit (0.0f, 1.0f, (float) settings.velocityHigh / 127.0f);

        getStepHues (engine.rhythmTree(), voice, row.hues.data(), rhythmPanelStepSlots);
        engine.copyVoiceConditions (voice, row.conditions.data(), rhythmPanelStepSlots);

        // The piano roll's range: every note and chord tone the voice stores.
        if (! row.poly)
            return;

        // Start values outside the MIDI range, so the first note replaces both. A note 55 and a
        // chord on 60 with offsets 4 and 7 give lowest 55, highest 67 and a span of 12.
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
        // With no notes stored, highest is still -1: the lowest tone becomes 0 and the span 1, so
        // the division in paintCell stays valid.
        row.lowestTone = highest >= 0 ? lowest : 0;
        row.toneSpan = std::max (1, highest - lowest);
    }

    // Draws the hit at column c, or nothing if there is none. Columns count along the voice's
    // loop, while stored values are looked up by s, the slot after the offset. The method also
    // updates overflow, overhang and wraps, which later paints depend on.
    void RhythmPanel::paintCell (juce::Graphics& g, const PaintContext& context, const VoiceRow& row, int c, float y, float h)
    {
        const auto voice = row.voice;
        const auto n = row.length;
        // Wraps in both directions: column 2 with offset -5 gives -3, which becomes slot 125.
        const auto s = ((c + row.offset) % rhythmPanelStepSlots + rhythmPanelStepSlots) % rhythmPanelStepSlots;
        const auto parked = c >= n;
        const auto stored = engine.liveRhythmStepFlag (voice, 0, s);
        // Past the voice's end nothing plays, so the engine is not asked for a hit there. A stored
        // step still shows faintly, which tells the user what a longer loop would bring back.
        const auto kind = ! parked ? engine.rhythmHitKindAt (voice, c) : (stored ? 1 : 0);
        if (kind == 0)
            return;

        const auto skipped = ! parked && engine.voiceMuteOverlayAt (voice, c, n, -1);
        const auto playingStep = row.playingStep;
        const auto playing = context.playbackRuns && ! parked && context.hasPosition && c == playingStep;
        const auto accent = ! parked && engine.rhythmLaneFiresAt (voice, 1, c);
        const auto ratchet = ! parked && engine.rhythmLaneFiresAt (voice, 2, c);
        const auto humanise = ! parked && engine.rhythmLaneFiresAt (voice, 3, c);
        // A hit that sounds although its step is not stored. It gets an outline without fill or
        // gloss, to set it apart from stored ones.
        const auto generated = ! parked && ! stored;
        const auto a = parked ? 0.18f : 1.0f;

        const auto values = engine.rhythmStepValues (voice, s);
        const auto note = (int) values.note;
        const auto chord = unpackIntervals ((std::uint64_t) values.intervals);
        const auto stepLength = (int) values.length;
        const auto poly = row.poly;
        const auto hasNote = note >= 0;

        const auto low = row.low, high = row.high;
        auto velocity = (int) values.velocity;
        // A step without a velocity of its own takes the voice's low value for kind 1 and the high
        // value for the others.
        if (velocity <= 0)
            velocity = kind == 1 ? row.velocityLow : row.velocityHigh;
        const auto velocityPercent = juce::jlimit (0.0f, 100.0f, (float) velocity * 100.0f / (float) std::max (1, rhythmPanelVelocityReference));

        // The step's own hue wins; a negative entry means it has none and the voice's hue is used.
        const auto base = rhythmPanelHueColour (row.hues[(size_t) s] >= 0 ? row.hues[(size_t) s] : row.hue);

        // The order decides: skipped hides playing, and playing hides the velocity shading. With a
        // low velocity of 80 a kind 1 hit without a note gets an opacity of 0.25 + 0.5 * 0.63 =
        // 0.56. With a note, velocity 64 gives 50.4 / 150 + 0.55 = 0.89.
        juce::Colour fill;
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
        // Lengths are in hundredths of a step, so only those above 100 can run into a following
        // hit. Length 250 looks one and two steps ahead, going round the loop's end.
        if (! parked && stepLength > 100)
        {
            for (int r = 1; r < n && r <= stepLength / 100; ++r)
            {
                const auto next = (c + r) % n;
                if (engine.rhythmHitKindAt (voice, next) == 0)
                    continue;
                // Only a hit that starts before this one ends cuts it. With length 250 a hit two
                // steps on does (200 < 250), with length 200 it does not, as the two only touch.
                if (r * 100 < stepLength)
                {
                    cutStep = next;
                    reach = r;
                }
                break;
            }
        }
        if (cutStep >= 0)
            width = (float) reach * sw;
        else if (stepLength > 0)
            width = (float) stepLength / 100.0f * sw;
        // Keeps the largest reach seen so far. Length 250 covers 2.5 columns, so 2 after its own;
        // the 0.001 stops rounding noise from adding one to a whole number. reach is included
        // because the cut mark stands on the step after the shortened pad.
        overflow = std::max ({ overflow, reach, (int) std::ceil (width / sw - 0.001f) - 1 });
        overhang = std::max (overhang, overflow);
        // Column 14 of a 16 step loop cut by a hit on step 1 puts its mark to the left of the
        // cell, which the overflow count cannot express.
        if (cutStep >= 0 && cutStep < c)
            wraps = true;

        const auto cellLeft = context.stepX (c);
        // A pad ends with the phrase instead of continuing round: three steps from column 14 of 16
        // show as two.
        width = std::min (width, context.stepX (context.geometry.phraseLength) - cellLeft);

        const juce::Rectangle<float> pad (cellLeft + 4.0f, y + 4.0f, width - 8.0f, h - 8.0f);
        juce::Rectangle<float> pads[2] { pad, {} };
        int padCount = 1;
        if (ratchet)
        {
            // Ratchets split the pad into a sliver and the rest. A step 40 px wide gives a first
            // pad of 1 px and a second that starts 5 px in, which leaves a gap of 4 px. At 32 px
            // and below the sliver has no width and the bar in the else branch stands for it.
            pads[0] = pad.withWidth (std::max (sw / 8.0f - 4.0f, 0.0f));
            pads[1] = juce::Rectangle<float>::leftTopRightBottom (pad.getX() + sw / 8.0f, pad.getY(), pad.getRight(), pad.getBottom());
            padCount = 2;
        }

        for (int p = 0; p < padCount; ++p)
        {
            const auto& area = pads[p];
            if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
            {
                if (! generated)
                {
                    g.setColour (padColour.withMultipliedAlpha (a));
                    g.fillRoundedRectangle (area, 2.0f);
                }
                g.setColour (edge.withMultipliedAlpha (a));
                g.drawRoundedRectangle (area, 2.0f, 2.1f);
                if (! generated)
                    paintGloss (g, area, padColour, a);
            }
            else
            {
                // When the insets leave no area, a bar of 2 px keeps the hit visible even at very
                // small step widths.
                g.setColour (edge.withMultipliedAlpha (a));
                g.fillRect (juce::Rectangle<float> (area.getX(), y + 4.0f, 2.0f, std::max (h - 8.0f, 1.0f)));
            }
        }

        // The text: the note or chord, or the voice's name.
        if (pad.getHeight() > 5.0f)
        {
            // The chord name stored with the step comes first; a name is built from the intervals
            // only when there is none.
            auto chordText = hasNote && chord.count > 0 ? getStepChord (engine.rhythmTree(), voice, s) : juce::String();
            if (hasNote && chord.count > 0 && chordText.isEmpty())
                chordText = formatChordSymbol (note, chord);
            const auto text = ! hasNote ? row.name
                                        : chordText.isNotEmpty() ? chordText : juce::MidiMessage::getMidiNoteName (note, true, true, 3);
            // Room for the tone lines under the label. A pad of 40 px leaves 12 for the label and
            // 20 for the lines; below 24 px the lines would get less than 4 px, and the plain text
            // branch is used.
            const auto labelSpace = std::min (pad.getHeight() - 8.0f, 12.0f);
            const auto barHeight = pad.getHeight() - 8.0f - labelSpace;

            if (polyNote && barHeight >= 4.0f)
            {
                const auto lowest = row.lowestTone;
                const auto toneSpan = (float) row.toneSpan;
                const auto thickness = barHeight / toneSpan >= 2.0f ? 2.0f : 1.0f;
                g.setColour ((playing && ! skipped ? juce::Colours::white : base.darker (0.8f)).withMultipliedAlpha (a));

                const auto drawTone = [&] (int tone)
                {
                    // Places a tone between the lowest and highest of the voice, so rows of one
                    // voice compare by height. With lowest 55 and span 12, tone 60 sits 5/12 of
                    // the bar height above the bottom. Tones outside the range are held at its
                    // edges.
                    const auto position = (float) juce::jlimit (0, (int) toneSpan, tone - lowest) / toneSpan;
                    const auto ty = pad.getY() + 4.0f + labelSpace + barHeight - position * barHeight - thickness / 2.0f;
                    g.fillRoundedRectangle (juce::Rectangle<float> (pad.getX() + 4.0f, ty, pad.getWidth() - 8.0f, thickness), thickness / 2.0f);
                };
                drawTone (note);
                for (int t = 0; t < chord.count; ++t)
                    drawTone (note + chord.offsets[t]);

                g.setColour (juce::Colours::white.withMultipliedAlpha (a));
                const auto font = juce::Font (11.0f, juce::Font::bold);
                g.setFont (font);
                const juce::Rectangle<float> area (pad.getX() + 4.0f, pad.getY() + 2.0f, pad.getWidth() - 8.0f, std::min (pad.getHeight() - 4.0f, 12.0f));
                const auto fitted = selkor::abbreviateToWidth (labelFits, font, text, area.getWidth(), selkor::AbbreviationMode::plain);
                selkor::drawTextFitted (g, fitted, area.toNearestInt(), juce::Justification::topLeft);
            }
            else
            {
                g.setColour ((playing ? juce::Colour (0xffd3d3d3) : edge.brighter (0.8f)).withMultipliedAlpha (a));
                const juce::Rectangle<float> area (pad.getX() + 3.0f, pad.getY(), pad.getWidth() - 6.0f, pad.getHeight());
                // A single note name is drawn smaller until it fits, because leaving out letters
                // would change the note. Voice names and chords are abbreviated at a fixed font
                // size.
                if (hasNote && chordText.isEmpty())
                {
                    g.setFont (juce::Font (16.0f));
                    Gui::drawTextShrinkingToFit (g, text, area, juce::Justification::centred);
                }
                else
                {
                    const juce::Font font (std::min (16.0f, pad.getHeight()));
                    g.setFont (font);
                    const auto fitted = selkor::abbreviateToWidth (labelFits, font, text, area.getWidth(), selkor::AbbreviationMode::plain);
                    selkor::drawTextFitted (g, fitted, area.toNearestInt(), juce::Justification::centred);
                }
            }
        }

        const auto markColour = playing ? juce::Colours::white : mark;
        if (accent)
        {
            // Accent bars sit in the 4 px between the row's top and the pad, one over each part of
            // a ratcheted pad.
            g.setColour (markColour);
            for (int p = 0; p < padCount; ++p)
                g.fillRect (juce::Rectangle<float> (pads[p].getX(), pad.getY() - 4.0f, pads[p].getWidth(), 3.0f));
        }

        if (const auto micro = (int) values.micro; micro != 0)
            selkor::drawMicroTimingMark (g, pads[0], micro, markColour.withMultipliedAlpha (a));

        if (humanise)
        {
            g.setColour (markColour);
            g.fillRect (juce::Rectangle<float> (cellLeft, pad.getY(), 3.0f, pad.getHeight()));
        }

        if (cutStep >= 0)
        {
            // The mark lights up with the playhead on the cutting step, whose column belongs to
            // another cell than the one being painted here.
            const auto cutPlaying = engine.isPlaybackRunning() && context.hasPosition && cutStep == playingStep;
            g.setColour (cutPlaying ? juce::Colours::white : mark);
            // Its 3 px fit into the 4 px inset before the next pad, so that pad does not cover the
            // mark when it is painted later.
            g.fillRect (juce::Rectangle<float> (context.stepX (cutStep), pad.getY(), 3.0f, pad.getHeight()));
        }

        if (pad.getWidth() > 0.0f && pad.getHeight() > 0.0f)
        {
            // Looked up by stored slot like the other step values, not by column.
            const auto& condition = row.conditions[(size_t) s];
            const auto badge = context.playbackRuns && condition.isActive() && ! skipped ? juce::Colours::white
                               : playing ? juce::Colour (0xffd3d3d3) : edge.brighter (0.8f);
            selkor::drawConditionBadges (g, pad, condition.prob, condition.cnd, condition.ratA, condition.ratB,
                                         condition.ratNot, badge.withMultipliedAlpha (a));
        }
    }

    //==============================================================================
    void RhythmPanel::repaintArea (juce::Rectangle<int> area)
    {
        // Keeps a list of the areas requested by the current repaint call; repaintStepRange and
        // repaintVoiceRow empty it first.
        repainted.push_back (area);
        repaint (area);
    }

    // Redraws what changes when playback goes from one step to another, both counted on without
    // wrapping so that each voice can reduce them to its own loop. Returns false when no areas
    // could be worked out, and true when the request is dealt with, also if nothing needed
    // redrawing.
    bool RhythmPanel::repaintStepRange (int from, int to)
    {
        repainted.clear();
        // During a length drag the drawn lengths differ from the engine's, which the step
        // arithmetic below relies on, so no partial areas are given.
        if (geometry == nullptr || ! geometry->valid || from < 0 || to < 0 || lengthVoice >= 0)
            return false;
        // Nothing is on show here, so there is nothing to redraw and the request counts as done.
        if (! isVisible() || getWidth() <= 0 || getHeight() <= 0 || engine.countRhythmVoices() <= 0)
            return true;

        const auto rows = rowLayout();
        if (! rows.valid)
            return false;

        const auto& geo = *geometry;
        // Subtracts this component's position, the reverse of the origin shift in paint, as
        // repaint expects local coordinates.
        const auto gridLeft = geo.stepsLeft() - (float) getX();
        const auto span = geo.pageCount <= 1 ? geo.phraseLength : geo.pageSize;
        const auto rowArea = [&] (int first, int last)
        {
            // Takes its upper edge from the last row and its lower edge from the first: a higher
            // row index lies further up. Only the vertical part of the rectangle is used.
            const auto top = rows.rowTop (last) - (float) getY();
            return juce::Rectangle<float> (0.0f, top, 0.0f, rows.rowTop (first) + rows.rowHeight - (float) getY() - top);
        };

        // Equal step ranges of neighbouring rows join into one rectangle.
        struct RowRange { juce::Range<int> steps; int row; };
        std::vector<RowRange> columns;

        for (int i = 0; i < (int) rows.voices.size(); ++i)
        {
            const auto n = std::max (1, engine.getZoomedVoiceLength (rows.voices[(size_t) i], nullptr));

            // The voice has started another pass through its loop, and its whole row of steps is
            // redrawn. With 16 steps this happens from 15 to 16, whereas 3 to 4 touches just those
            // columns and their overflow.
            if (from / n != to / n)
            {
                const auto area = rowArea (i, i);
                repaintArea (juce::Rectangle<float> (gridLeft - 2.0f, area.getY(), (float) span * geo.stepWidth + 4.0f,
                                                     area.getHeight()).getSmallestIntegerContainer());
            }
            else if (from % n != to % n)
            {
                // If a cut mark has wrapped, the overflow is taken as a whole page, so each range
                // runs from its step to the page's end. A loop of one step never gets here, since
                // both remainders are 0.
                for (const auto& range : stepRangesToRepaint (from % n, to % n, wraps ? geo.stepsOnPage : overflow,
                                                              geo.firstStep, geo.stepsOnPage))
                    columns.push_back ({ range, i });
            }
        }

        // Brings equal ranges together for the joining below. The sort has to be stable: rows were
        // added in rising order, and the loop joins only entries whose row numbers follow each
        // other.
        std::stable_sort (columns.begin(), columns.end(), [] (const RowRange& x, const RowRange& y)
        {
            return x.steps.getStart() != y.steps.getStart() ? x.steps.getStart() < y.steps.getStart()
                                                            : x.steps.getEnd() < y.steps.getEnd();
        });

        for (size_t first = 0; first < columns.size();)
        {
            auto last = first;
            // Rows 0, 1 and 3 with the same steps give one rectangle for 0 and 1 and another for
            // 3, so row 2 is not redrawn for nothing.
            while (last + 1 < columns.size() && columns[last + 1].steps == columns[first].steps
                   && columns[last + 1].row == columns[last].row + 1)
                ++last;

            const auto& steps = columns[first].steps;
            const auto area = rowArea (columns[first].row, columns[last].row);
            // Two pixels are added on both sides for outlines and marks at the column edges. Steps
            // 3 to 6 at 40 px each, with the grid at 100, give x 218 and a width of 164.
            repaintArea (juce::Rectangle<float> (gridLeft + (float) (steps.getStart() - geo.firstStep) * geo.stepWidth - 2.0f,
                                                 area.getY(), (float) steps.getLength() * geo.stepWidth + 4.0f,
                                                 area.getHeight()).getSmallestIntegerContainer());
            first = last + 1;
        }
        return true;
    }

    // Redraws a voice's complete row, header included. A voice that is not among the visible rows
    // causes no repaint and leaves the list of areas empty.
    void RhythmPanel::repaintVoiceRow (int voice)
    {
        repainted.clear();
        if (geometry == nullptr || ! geometry->valid || ! isVisible() || getWidth() <= 0 || getHeight() <= 0)
            return;

        const auto rows = rowLayout();
        for (int i = 0; i < (int) rows.voices.size(); ++i)
            if (rows.voices[(size_t) i] == voice)
                repaintArea (juce::Rectangle<float> (0.0f, rows.rowTop (i) - (float) getY(), (float) getWidth(), rows.rowHeight)
                                 .getSmallestIntegerContainer());
    }
}
