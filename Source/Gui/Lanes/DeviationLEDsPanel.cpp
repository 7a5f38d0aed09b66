/*
 * Draws a grid of LEDs, one row per visible melodic lane, and turns presses, drags and menu
 * choices on it into lane edits. Painting, pressing and hovering each take fresh measures from
 * rows(), so the drawn and the hit cells follow the same geometry. A press is offered to the lane
 * headers first, then to the LEDs, then to the rest of the row. pressLed fixes the lane and value
 * and starts a JUCE drag that comes back through itemDragMove to paintLedAt, while a header press
 * is held in reorder until mouseUp settles it as a click or a row move.
 */
#include "Gui/Lanes/DeviationLEDsPanel.h"

#include "Gui/Controls/LabelAbbreviation.h"
#include "Gui/Lanes/LaneColours.h"
#include "Gui/Clipboard/PasteMenus.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Steps/StepMenus.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Patterns/EngineLaneReader.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Gui
{
    namespace
    {
        constexpr int deviationLedsIconPaste = 4;
        constexpr int deviationLedsIconSelect = 22;
        constexpr juce::uint32 deviationLedsBounceMs = 100;
        const juce::Colour deviationLedsGrey { 0xff808080 };

        /** The playing step when it lies on the shown page; -1 otherwise. */
        int deviationLedsPageColumn (int firstStep, int visibleSteps, int playing) noexcept
        {
            // The result stays a step of the phrase, not of the page: with first step 16 and 16
            // visible, step 20 gives 20 and step 32 gives -1. Callers subtract the first step
            // themselves to get an x position.
            return playing >= firstStep && playing < firstStep + visibleSteps ? playing : -1;
        }
    }

    juce::String ledValueText (int lane, int value)
    {
        // Negative values count as off for the two-state lanes.
        const auto on = value >= 1;

        switch (lane)
        {
            case muteLane:    return on ? "muted" : "sounding";
            case deviceLane:  return on ? "Device B (blue)" : "Device A (red)";
            case lengthLane:  return on ? "long" : "short";
            case octaveLane:  return (value > 0 ? "+" : "") + juce::String (value) + " oct";
            case phraseLane:  return on ? "B" : "A";
            // The key wraps into 0..11, so a stored -1 reads as 11 semitones. The entropy lane
            // below keeps its sign instead.
            case keyLane:     return selkor::formatSemitones (Utility::floorMod (value, 12));
            case entropyLane: return value == 0 ? juce::String ("as written") : selkor::formatSemitones (value);
            default:          break;
        }

        return on ? "on" : "off";
    }

    //==============================================================================
    juce::Rectangle<float> DeviationLEDsPanel::Rows::clickArea (int row, int step) const noexcept
    {
        const auto b = std::min (pitch, stepWidth);

        // Five pixels are taken off each side, so a smaller cell would leave a negative square.
        // With pitch 30 and step width 50 the square is 20 wide and starts 15 into the column,
        // centred both ways.
        if (b < 10.0f)
            return {};

        return { x0 + (float) (step - firstStep) * stepWidth + 5.0f + (stepWidth - b) / 2.0f,
                 rowTop (row) + 5.0f + (pitch - b) / 2.0f, b - 10.0f, b - 10.0f };
    }

    // Unlike the click square, the LED shrinks its inset with the cell so that it stays visible. A
    // 44 px cell has inset 5 and diameter 34, a 24 px cell inset 2.5 and diameter 19, and from 4
    // px down the inset is 0 and the diameter stays at 4.
    juce::Rectangle<float> DeviationLEDsPanel::Rows::ledArea (int row, int step) const noexcept
    {
        const auto r = std::min (pitch, stepWidth);
        const auto inset = 5.0f * juce::jlimit (0.0f, 1.0f, (r - 4.0f) / 40.0f);
        const auto v = std::max (4.0f, r - 2.0f * inset);
        return { x0 + (float) (step - firstStep) * stepWidth + inset + std::max (0.0f, stepWidth - r) / 2.0f,
                 rowTop (row) + inset + std::max (0.0f, pitch - r) / 2.0f, v, v };
    }

    DeviationLEDsPanel::DeviationLEDsPanel (SelkorEngine& owner, StepsPanel& host) : StepGridChild (owner, host)
    {
        header.loadIcons();
    }

    DeviationLEDsPanel::~DeviationLEDsPanel() = default;

    // The lane list is filled last and only for finite, positive measures. A count of 0 therefore
    // tells callers that there is nothing to draw or hit, and they must test it before they use
    // the other fields.
    DeviationLEDsPanel::Rows DeviationLEDsPanel::rows() const
    {
        Rows r;

        if (geometry == nullptr || ! geometry->valid)
            return r;

        // The shared row measures, with the header's own left edge and the phrase's start.
        const auto shared = ledRowLayout (geometry, *this, 0);
        r.top = shared.top;
        r.pitch = shared.rowHeight;
        r.stepWidth = shared.stepWidth;
        r.x0 = shared.cellsX;
        r.phraseLength = shared.stepCount;
        r.firstStep = shared.firstStep;
        r.visibleSteps = shared.stepsOnPage;
        r.headerLeft = (float) geometry->leftMargin + geometry->centringOffset - (float) getX();
        r.labelColumns = geometry->laneColumnSteps;
        r.phraseStart = geometry->phraseOffset;

        if (std::isfinite (r.pitch) && std::isfinite (r.stepWidth) && r.pitch > 0.0f && r.stepWidth > 0.0f)
            r.lanes = const_cast<SelkorEngine&> (engine).visibleMelodicDeviationLanes();

        return r;
    }

    // A mono lane brings up the LEDs whatever the aspect mode is.
    bool DeviationLEDsPanel::showsLeds() const noexcept
    {
        const auto& values = engine.cachedValues();
        return loadCached (values.showAspects) == 2 || loadCached (values.monoLane) >= 0;
    }

    // Any aspect mode but 0 counts here, not just 2, so the beat lines and headers can be painted
    // while showsLeds() is false.
    bool DeviationLEDsPanel::stepEditorOrAspects() const noexcept
    {
        const auto& values = engine.cachedValues();
        return loadCached (values.showEditor) != 0 || loadCached (values.showAspects) != 0;
    }

    // A collapsed gutter hides the headers even when the editor is shown. hoverInfo asks the same
    // question, so header bubbles go away together with the headers.
    bool DeviationLEDsPanel::headersShown() const noexcept
    {
        const auto& values = engine.cachedValues();
        return (loadCached (values.showEditor) != 0 || loadCached (values.showGutter) != 0) && ! engine.isGutterCollapsed();
    }

    // Turns a shown step back into the place its value is stored, so that a click on a rotated
    // lane changes the step under the pointer. With length 16 and rotation 25 per cent the shift
    // is 4, and shown step 1 maps to floorMod (-3, 16) = 13 after the phrase start.
    int DeviationLEDsPanel::storedStepOf (int lane, int step) const noexcept
    {
        const auto start = geometry != nullptr ? geometry->phraseOffset : 0;
        const auto length = geometry != nullptr ? geometry->phraseLength : 0;

        // Without a length there is nothing to wrap around, and the modulo below would divide by
        // zero.
        if (length <= 0)
            return start + step;

        // A lane without settings is treated as unrotated.
        auto rotation = 0;
        if (engine.getLaneSettings (lane) != nullptr)
            rotation = Utility::nearestInt (EngineLaneReader (engine.lanes).laneParameter (lane, LaneDefinitions::rotation) / 100.0f
                                            * (float) length);

        return start + Utility::floorMod ((std::int64_t) step - rotation, length);
    }

    // The Phrase lane is what chooses the set for the other lanes, so it must not look itself up.
    // The step passed in is the shown one, counted from the phrase start, because the choice
    // depends on the position and not on the edited lane's own rotation.
    bool DeviationLEDsPanel::readsSetB (int lane, int step) const noexcept
    {
        if (lane == phraseLane || geometry == nullptr)
            return false;

        const auto start = geometry->phraseOffset;
        return engine.laneValueAt (phraseLane, -1, start + step, start, geometry->phraseLength, nullptr, 2) != 0;
    }

    int DeviationLEDsPanel::nextLedValue (int lane, int value) noexcept
    {
        // The octave runs -2, -1, 0, 1, 2, 3 and back to -2. The lower bound pulls a stored value
        // below that range up to -2 on the next click.
        if (lane == octaveLane)
            return value >= 3 ? -2 : std::max (-2, value + 1);

        if (lane == keyLane)
            return Utility::floorMod ((std::int64_t) value + 1, 12);

        // The sum is widened to 64 bits first so that the largest int cannot overflow. A stored
        // value outside 0 and 1 comes back into the pair by parity: 2 gives 1 and 3 gives 0.
        return Utility::floorMod ((std::int64_t) value + 1, 2);
    }

    int DeviationLEDsPanel::playingStep() const noexcept
    {
        if (geometry == nullptr || ! geometry->valid || ! engine.isPlaybackRunning())
            return -1;

        return engine.playingStepIn (geometry->phraseLength);
    }

    int DeviationLEDsPanel::playingColumn() const
    {
        if (! stepEditorOrAspects())
            return -1;

        const auto r = rows();

        if (r.count() == 0)
            return -1;

        return deviationLedsPageColumn (r.firstStep, r.visibleSteps, playingStep());
    }

    //==============================================================================
    void DeviationLEDsPanel::paint (juce::Graphics& g)
    {
        // Paging comes before rows(), which copies the first step and the page size. In the other
        // order this paint would use measures taken before the update.
        panel.updatePaging();
        const auto r = rows();

        if (r.count() == 0)
            return;

        const auto bottom = r.rowTop (r.count());
        const auto framed = stepEditorOrAspects();

        if (framed)
        {
            // The focused lane's band, unless one lane stands alone.
            if (! engine.isMonoLaneMode())
            {
                const auto focus = loadCached (engine.cachedValues().focusLane);
                const auto at = std::find (r.lanes.begin(), r.lanes.end(), focus);
                // The band is 4 px smaller than the cell and centred on the row: pitch 30 and step
                // width 50 give a height of 26 starting 2 px below the row top. The height test
                // below drops it for cells under 4 px.
                const auto height = std::min (r.pitch, r.stepWidth) - 4.0f;

                if (at != r.lanes.end() && height >= 0.0f)
                {
                    const auto row = (int) (at - r.lanes.begin());
                    g.setColour (deviationLedsGrey.darker (2.0f));
                    g.fillRect (juce::Rectangle<float> (0.0f, r.rowTop (row) + 5.0f + std::max (0.0f, (r.pitch - r.stepWidth) / 2.0f) - 3.0f,
                                                        (float) getWidth(), height));
                }
            }

            // The wash is drawn before the LEDs so that they stay on top of it.
            if (const auto p = deviationLedsPageColumn (r.firstStep, r.visibleSteps, playingStep()); p >= 0)
            {
                g.setColour (juce::Colours::white.withAlpha (0.035f));
                g.fillRect (juce::Rectangle<float> (r.x0 + (float) (p - r.firstStep) * r.stepWidth, r.top, r.stepWidth, bottom - r.top));
            }

            if (showsLeds())
                paintLeds (g, r);

            panel.drawBeatLines (g, r.x0, r.stepWidth, r.phraseLength, r.top, bottom, 0.3f, 0.15f);

            if (headersShown())
                for (int i = 0; i < r.count(); ++i)
                    drawLaneHeader (g, engine, panel, header, r.lanes[(size_t) i], panel.isLaneSetUp (r.lanes[(size_t) i]), r.headerLeft,
                                    r.rowTop (i), r.pitch, r.stepWidth, r.labelColumns, r.phraseLength, r.phraseStart);
        }

        // The row count is tested again because the target was set by an earlier drag event, and
        // the rows are measured anew for this paint.
        if (const auto drop = reorder.shownTarget(); drop >= 0 && drop < r.count())
        {
            const auto left = (float) geometry->leftMargin - (float) getX();
            g.setColour (selkor::palette::accent.withAlpha (0.85f));
            g.drawRect (juce::Rectangle<float> (left, r.rowTop (drop), r.x0 + (float) r.visibleSteps * r.stepWidth - left, r.pitch), 2.0f);
        }

        // The ring needs the pointer to be inside the last painted LED, so it vanishes in the gaps
        // and beside the row while the gesture itself goes on.
        if (paintState == paintingState && paintedArea.getWidth() > 0.0f && paintedArea.getHeight() > 0.0f
            && paintedArea.contains (lastMouse.toFloat()))
        {
            g.setColour (deviationLedsGrey.darker (1.0f));
            g.drawEllipse (paintedArea.expanded (4.0f), 2.0f);
        }
    }

    void DeviationLEDsPanel::paintLeds (juce::Graphics& g, const Rows& r)
    {
        const auto length = r.phraseLength;
        const auto pass = (std::int64_t) engine.currentPassOf (length);
        const auto playing = engine.isTransportRunning();
        const auto playingColumn = playingStep();

        // Only the columns the clip reaches: a painted LED's repaint redraws a handful.
        const auto clip = g.getClipBounds();
        // The floor of 1 keeps the two divisions below bounded when the columns are very narrow.
        const auto w = std::max (1.0f, r.stepWidth);
        const auto from = std::max (r.firstStep, r.firstStep + (int) std::floor (((float) clip.getX() - r.x0) / w));
        // The end is exclusive, and the pixel taken off keeps a clip that ends on a column edge
        // from adding the next column. With x0 100, width 20 and first step 0, a clip from 150 to
        // 180 gives columns 2 and 3.
        const auto to = std::min (r.firstStep + r.visibleSteps, r.firstStep + (int) std::floor (((float) clip.getRight() - 1.0f - r.x0) / w) + 1);

        for (int i = 0; i < r.count(); ++i)
        {
            const auto lane = r.lanes[(size_t) i];
            const auto setUp = panel.isLaneSetUp (lane);

            for (int j = from; j < to; ++j)
            {
                // The absolute step counts across passes: column 5 in pass 3 of a 16-step phrase
                // is 53. It is worked out in 64 bits and then clamped, because a long run could
                // exceed the int that the calls below receive.
                const auto absolute = (int) std::clamp ((std::int64_t) j + (std::int64_t) length * pass, (std::int64_t) 0,
                                                        (std::int64_t) std::numeric_limits<int>::max());
                // These defaults stand for a lane that is not set up, which takes the plain grey
                // and skips the call that would fill them.
                bool on = false, active = true;
                int value = 0;
                auto colour = setUp ? panel.laneStepColour (lane, r.phraseStart, r.phraseStart + j, length, on, value, active, absolute)
                                    : juce::Colour (0xff555555);

                const auto muted = engine.laneValueAt (muteLane, -1, r.phraseStart + j, r.phraseStart, length, nullptr, 2, nullptr, absolute) != 0;
                auto led = r.ledArea (i, j);

                // Both values of the mute, device and phrase lanes carry a meaning, so their LED
                // lights up on the playing column either way. The other lanes must be on, and a
                // muted step is not highlighted in any row.
                if (playing && j == playingColumn && ! muted && (lane == muteLane || lane == deviceLane || lane == phraseLane || on))
                {
                    colour = colour.brighter (0.4f);
                    // The growth applies to each side, so a 20 px LED becomes 23 px wide around
                    // the same centre.
                    led = led.expanded (0.075f * led.getWidth());
                }

                if (! active)
                    colour = colour.interpolatedWith (juce::Colour (0xff333333), 0.25f);

                const auto lit = ledLit (lane, engine.getLaneStepValue (r.phraseStart + j, lane, readsSetB (lane, j)));
                selkor::drawLedDot (g, led.getX(), led.getY(), led.getWidth(), led.getHeight(), colour, lit);
            }
        }
    }

    //==============================================================================
    bool DeviationLEDsPanel::isLaneClickBounce() const
    {
        // The smallest int marks that no click has been stamped yet. The difference is taken
        // unsigned, so it stays right when the millisecond counter wraps: a stamp 16 ms before the
        // wrap and a press 32 ms after it are 48 ms apart. The stamp belongs to the steps panel
        // and so outlasts a single call here.
        return panel.laneClickMs != std::numeric_limits<int>::min()
            && panel.pressClockNow() - (juce::uint32) panel.laneClickMs <= deviationLedsBounceMs;
    }

    void DeviationLEDsPanel::stampLaneClick()
    {
        panel.laneClickMs = (int) panel.pressClockNow();
    }

    // The change is announced last, after both the focus and the mono lane have been handed to the
    // panel.
    void DeviationLEDsPanel::selectLane (int lane)
    {
        panel.setFocusLane (lane, true);
        panel.setMonoLane (lane, true);
        engine.raiseLaneViewChanged();
    }

    // A click on the focused lane flips the deviation view, and a click on another lane selects
    // that lane and leaves the deviation view setting alone.
    void DeviationLEDsPanel::toggleFocus (int lane)
    {
        if (lane == loadCached (engine.cachedValues().focusLane))
            panel.setShowDeviation (loadCached (engine.cachedValues().showDeviation) == 0, true);
        else
            selectLane (lane);
    }

    // Returns true when a header took the press, which stops mouseDown from trying the LEDs. The
    // right button is tested before the hit zone, so it opens the menu over the die and the mutate
    // icon too.
    bool DeviationLEDsPanel::pressHeader (const Rows& r, const juce::MouseEvent& event)
    {
        for (int i = 0; i < r.count(); ++i)
        {
            const auto lane = r.lanes[(size_t) i];
            float half = 0.0f;
            const auto hit = hitTestLaneHeader (lane, r.headerLeft, r.rowTop (i), r.pitch, r.stepWidth, r.labelColumns,
                                                event.getPosition(), half);
            if (hit == laneHeaderNone)
                continue;

            if (event.mods.isPopupMenu())
                showLaneMenu (lane, event.getScreenPosition());
            else if (hit == laneHeaderDie)
                engine.diceMelodicLane (lane);
            else if (hit == laneHeaderMutate)
                engine.mutateMelodicDeviation (lane, event.mods.isShiftDown());
            else
                reorder.press (lane, i);

            repaint();
            return true;
        }

        return false;
    }

    void DeviationLEDsPanel::mouseDown (const juce::MouseEvent& event)
    {
        if (isLaneClickBounce())
            return;

        // Kept for pressLed's direct write and for the ring test in paint, both of which run after
        // this point.
        lastMouse = event.getPosition();
        const auto r = rows();

        if (r.count() == 0 || pressHeader (r, event) || ! showsLeds())
            return;

        const auto band = std::min (r.pitch, r.stepWidth);
        const auto y = event.position.y;

        for (int i = 0; i < r.count(); ++i)
        {
            // This is the vertical extent of clickArea, so the gaps between LEDs select the lane
            // within the same height in which the LEDs react. With pitch 50 and step width 20 it
            // covers 20 to 30 px below the row top, and a band under 10 px matches nothing.
            const auto bandTop = r.rowTop (i) + 5.0f + (r.pitch - band) / 2.0f;

            if (r.x0 < 0.0f || y < bandTop || y >= bandTop + band - 10.0f)
                continue;

            const auto lane = r.lanes[(size_t) i];

            if (event.mods.isPopupMenu())
            {
                showLaneMenu (lane, event.getScreenPosition());
                return;
            }

            // The last page may be partly empty: first step 32 with 16 visible in a 40-step phrase
            // stops at 40.
            for (int j = r.firstStep; j < std::min (r.firstStep + r.visibleSteps, r.phraseLength); ++j)
            {
                if (const auto area = r.clickArea (i, j); area.contains (event.position))
                {
                    pressLed (r, i, j, area);
                    return;
                }
            }

            // The label strip and the gaps between LEDs select the lane.
            stampLaneClick();
            toggleFocus (lane);
            repaint();
            return;
        }
    }

    // Reads the value under the press once and fixes the next one for the whole gesture. A drag
    // therefore paints one value along the row instead of flipping each LED it meets.
    void DeviationLEDsPanel::pressLed (const Rows& r, int row, int step, juce::Rectangle<float> area)
    {
        stampLaneClick();
        paintedArea = area;

        const auto lane = r.lanes[(size_t) row];
        const auto current = engine.getLaneStepValue (storedStepOf (lane, step), lane, readsSetB (lane, step));
        const auto next = nextLedValue (lane, current);
        const auto name = engine.laneDisplayName (lane);

        // The press and the strokes after it are one undo step.
        if (lane == octaveLane || lane == keyLane)
            engine.undoManager.beginAction ("melodic-led-set", name + " " + juce::String (next));
        else
            engine.undoManager.beginAction (next != 0 ? "melodic-led-on" : "melodic-led-off", name);

        // The state must be set before startDragging. isInterestedInDragSource refuses the drag
        // while it is 0, and itemDragMove ignores moves in any state but painting, so the first
        // LED would not be written.
        paintState = paintingState;
        paintLane = lane;
        paintStep = step;
        paintValue = next;
        setMouseCursor (juce::MouseCursor::PointingHandCursor);

        // The drag calls itemDragMove at once, which writes this first LED.
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
            container->startDragging ("deviation-led", this, juce::ScaledImage (juce::Image (juce::Image::ARGB, 1, 1, true), 1.0f), false);
        else
            paintLedAt (r, lastMouse);
    }

    bool DeviationLEDsPanel::isInterestedInDragSource (const SourceDetails&)
    {
        // The source is not inspected: an active paint gesture is what admits a drag.
        return paintState != 0;
    }

    void DeviationLEDsPanel::itemDragMove (const SourceDetails& details)
    {
        if (paintState != paintingState)
            return;

        lastMouse = details.localPosition;
        // The rows are measured again on each move, so a stroke follows a layout that changes
        // under it.
        paintLedAt (rows(), lastMouse);
    }

    // Writes the gesture's value to the LED under the point, but just in the row of the lane that
    // was pressed; a pointer over another row changes nothing and gives false. The row is looked
    // up by lane because its place can shift during the gesture, and a lane no longer shown ends
    // the search.
    bool DeviationLEDsPanel::paintLedAt (const Rows& r, juce::Point<int> point)
    {
        const auto at = std::find (r.lanes.begin(), r.lanes.end(), paintLane);
        if (at == r.lanes.end())
            return false;

        const auto row = (int) (at - r.lanes.begin());

        for (int j = r.firstStep; j < std::min (r.firstStep + r.visibleSteps, r.phraseLength); ++j)
        {
            const auto area = r.clickArea (row, j);
            if (! area.contains (point.toFloat()))
                continue;

            const auto old = std::exchange (paintedArea, area);

            if (engine.getLaneSettings (paintLane) != nullptr)
            {
                const auto stored = storedStepOf (paintLane, j);
                const auto setB = readsSetB (paintLane, j);

                // Drag moves arrive repeatedly over the same LED, and the comparison keeps them
                // from writing the same value again.
                if (engine.getLaneStepValue (stored, paintLane, setB) != paintValue)
                    engine.setLaneStepValue (stored, paintLane, paintValue, setB);
            }

            // The old and the new area are both repainted, so the ring leaves the LED it was on.
            // The ring reaches 5 px outside the click square (4 px of growth and half its 2 px
            // stroke), which the 7 px margin covers.
            repaint (old.expanded (7.0f).getSmallestIntegerContainer());
            repaint (area.expanded (7.0f).getSmallestIntegerContainer());
            return true;
        }

        return false;
    }

    //==============================================================================
    LedRowLayout DeviationLEDsPanel::reorderLayout (const Rows& r) const
    {
        LedRowLayout layout;
        layout.top = r.top;
        layout.rowHeight = r.pitch;
        layout.rows = r.count();
        layout.stepCount = r.phraseLength;
        return layout;
    }

    void DeviationLEDsPanel::mouseDrag (const juce::MouseEvent& event)
    {
        if (reorder.drag (event, reorderLayout (rows())))
            repaint();
    }

    void DeviationLEDsPanel::mouseUp (const juce::MouseEvent&)
    {
        // A release after an LED press also arrives here, with no lane held by reorder.
        if (reorder.lane < 0)
            return;

        const auto was = reorder.release();

        if (was.dragging)
        {
            // The move is checked against the engine's shown lanes at the time of release, not
            // those at the press.
            if (was.movesIn (engine.shownMelodicDeviationLanes()))
                engine.reorderMelodicDeviationLane (was.lane, was.target);
        }
        else
        {
            engine.undoManager.beginAction ("melodic-label-clicked", {});
            toggleFocus (was.lane);
        }

        repaint();
    }

    // The whole rectangle takes the mouse, because mouseDown also needs presses on label strips
    // and gaps.
    bool DeviationLEDsPanel::hitTest (int x, int y)
    {
        return x >= 0 && y >= 0 && x < getWidth() && y < getHeight();
    }

    //==============================================================================
    void DeviationLEDsPanel::showLaneMenu (int lane, juce::Point<int> screenPosition)
    {
        lane = juce::jlimit (0, LaneDefinitions::numLanes - 1, lane);
        // The hidden state is captured when the menu opens, and the menu entry and its result both
        // use that value. The choice thus does what the entry said even if the state changed
        // meanwhile.
        const auto hidden = engine.isMelodicDeviationLaneHidden (lane);
        const auto focused = lane == loadCached (engine.cachedValues().focusLane);
        // The menu's callbacks can run after the panel is gone. The safe pointer turns null then,
        // and each callback tests it first.
        const SafePointer<DeviationLEDsPanel> safe (this);

        juce::PopupMenu menu;
        selkor::menu::addActionItem (menu, "Select " + engine.laneDisplayName (lane), deviationLedsIconSelect,
                                     [safe, lane]
                                     {
                                         if (safe != nullptr)
                                             safe->selectLane (lane);
                                     },
                                     ! focused);
        menu.addSeparator();
        selkor::addLaneActionItems (menu, hidden);

        const auto paste = PasteMenus::laneMenuForParameter (engine, *this, lane);
        if (paste.getNumItems() > 0)
        {
            menu.addSeparator();
            selkor::menu::addSubMenu (menu, "Paste lane", paste, deviationLedsIconPaste, true, false);
        }

        addTutorialItem (menu, *this, screenPosition);

        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick,
                            [safe, lane, hidden] (int result)
                            {
                                // Results 1 to 3 stand for dice, mutate and hide or show. Any
                                // other result changes nothing here; the select entry brings its
                                // own callback.
                                if (safe == nullptr || result < 1 || result > 3)
                                    return;

                                auto& e = safe->engine;
                                if (result == 1)
                                    e.diceMelodicLane (lane);
                                else if (result == 2)
                                    e.mutateMelodicDeviation (lane, false);
                                else
                                {
                                    e.setMelodicDeviationLaneHidden (lane, ! hidden);
                                    // Hiding or showing a lane changes the number of rows, so the
                                    // panel lays out its children again before the repaint.
                                    safe->panel.resized();
                                }

                                safe->repaint();
                            });
    }

    // Headers are tried before LEDs, and the first zone with a text wins. An Info without title or
    // lines means that the point has nothing to explain.
    HoverBubbleManager::Info DeviationLEDsPanel::hoverInfo (juce::Point<int> point)
    {
        HoverBubbleManager::Info info;
        const auto r = rows();

        if (headersShown())
        {
            for (int i = 0; i < r.count(); ++i)
            {
                const auto lane = r.lanes[(size_t) i];
                float half = 0.0f;
                juce::Rectangle<float> box;
                const auto hit = hitTestLaneHeader (lane, r.headerLeft, r.rowTop (i), r.pitch, r.stepWidth, r.labelColumns, point, half, &box);
                const auto name = engine.laneDisplayName (lane);

                if (hit == laneHeaderDie)
                    info.title = "Regenerate " + name + " lane";
                else if (hit == laneHeaderMutate)
                {
                    info.title = "Mutate " + name + " lane";
                    info.gestures.add ("shift-click: mutate more - 5 per cent of the steps");
                }
                else if (hit == laneHeaderName)
                    info.lines.addLines (hitZoneText (header.nameZones, lane));

                if (info.title.isNotEmpty() || ! info.lines.isEmpty())
                {
                    info.area = box.toNearestInt();
                    return info;
                }
            }
        }

        if (! showsLeds())
            return info;

        for (int i = 0; i < r.count(); ++i)
        {
            for (int j = r.firstStep; j < std::min (r.firstStep + r.visibleSteps, r.phraseLength); ++j)
            {
                const auto area = r.clickArea (i, j);
                if (! area.contains (point.toFloat()))
                    continue;

                const auto lane = r.lanes[(size_t) i];
                const auto pass = engine.currentPassOf (r.phraseLength);
                const auto step = j + r.phraseStart;
                // The bubble reports the value for the current pass, at absolute step 35 for
                // column 3 in pass 2 of a 16-step phrase. A click cycles the stored value instead,
                // so the two can differ.
                const auto absolute = j + r.phraseLength * pass;
                const auto value = engine.laneValueAt (lane, -1, step, r.phraseStart, r.phraseLength, nullptr,
                                                       StepsPanel::laneValueKind (lane), nullptr, absolute);

                auto line = ledValueText (lane, value);
                // The mute row already says "muted" itself, so the note is added for the other
                // lanes.
                if (lane != muteLane
                    && engine.laneValueAt (muteLane, -1, step, r.phraseStart, r.phraseLength, nullptr, 2, nullptr, absolute) != 0)
                    line << ", step muted";

                // Steps are counted from 1 and include the phrase start: the first column of a
                // phrase starting at 16 reads "Step 17".
                info.title = "Step " + juce::String (step + 1) + " " + engine.laneDisplayName (lane);
                info.lines.add (line);
                info.area = area.toNearestInt();
                return info;
            }
        }

        return info;
    }

    // The editor can be found only once the panel sits inside its component tree, so the
    // registration happens here and not in the constructor.
    void DeviationLEDsPanel::parentHierarchyChanged()
    {
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            editor->hoverBubbleManager().registerComponent (*this, [this] (juce::Point<int> point) { return hoverInfo (point); }, false);
    }
}
