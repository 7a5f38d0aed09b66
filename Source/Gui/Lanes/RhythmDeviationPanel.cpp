/*
 * Turns mouse positions into a row, lane and step, sends edits straight to the engine, and paints
 * from what the engine reports back. rowLayout works the geometry out afresh for painting,
 * hit-testing and hover, and usable has to pass before those numbers are relied on. A press opens
 * a menu, works a header button or label, or starts a step stroke. Label drags run through
 * mouseDrag and mouseUp, while a stroke runs as a JUCE drag whose moves come back through
 * itemDragMove, using the lane and value that mouseDown stored, until endPaintGesture is called.
 */
#include "Gui/Lanes/RhythmDeviationPanel.h"

#include "Gui/Lanes/LaneColours.h"
#include "Gui/Clipboard/PasteMenus.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Steps/StepMenus.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        constexpr int rhythmLedLanes = 4;
        constexpr int rhythmLedHumanize = 3;
        constexpr int rhythmLedIconPaste = 4;
        constexpr int rhythmLedIconSelect = 22;

        // Indexed by lane number, and the same strings are the keys passed to the engine, so order
        // and spelling both matter.
        const char* const rhythmLedLaneNames[] { "trigger", "accent", "ratchet", "humanize" };

        int rhythmLedModulo (int value, int divisor) noexcept
        {
            // C++ keeps the sign of the dividend in %, so the divisor is added and the remainder
            // taken again: -1 with divisor 4 gives -1, then 3, then 3. The divisor must be above
            // zero, which callers ensure.
            return ((value % divisor) + divisor) % divisor;
        }

        juce::String rhythmLedLaneName (int lane)
        {
            return rhythmLedLaneNames[juce::jlimit (0, rhythmLedLanes - 1, lane)];
        }
    }

    RhythmDeviationPanel::RhythmDeviationPanel (SelkorEngine& owner, StepsPanel& host) : StepGridChild (owner, host) {}

    RhythmDeviationPanel::~RhythmDeviationPanel() = default;

    juce::String RhythmDeviationPanel::laneTitle (int lane)
    {
        const auto name = rhythmLedLaneName (lane);
        return name.substring (0, 1).toUpperCase() + name.substring (1);
    }

    juce::Colour RhythmDeviationPanel::laneColour (int lane)
    {
        static const juce::Colour colours[] { juce::Colour (0xff008000), juce::Colour (0xffffff00), juce::Colour (0xff00ffff),
                                              juce::Colour (0xffee82ee) };
        return colours[juce::jlimit (0, rhythmLedLanes - 1, lane)];
    }

    //==============================================================================
    LedRowLayout RhythmDeviationPanel::rowLayout() const
    {
        // At least one row is asked for even when no lane is visible; laneAtRow then falls back to
        // lane 0 for that row.
        return ledRowLayout (geometry, *this, std::max (1, (int) engine.visibleRhythmDeviationLanes().size()));
    }

    bool RhythmDeviationPanel::usable (const LedRowLayout& r) const noexcept
    {
        // hitAt divides by rowHeight and converts the result to int, so zero, negative, infinite
        // or NaN sizes have to be refused first.
        return r.stepCount > 0 && std::isfinite (r.stepWidth) && std::isfinite (r.rowHeight) && std::isfinite (r.cellsX)
            && std::isfinite (r.top) && r.stepWidth > 0.0f && r.rowHeight > 0.0f;
    }

    int RhythmDeviationPanel::laneAtRow (int row) const
    {
        const auto lanes = engine.visibleRhythmDeviationLanes();

        // Rows count visible lanes, not lane numbers: with lanes 0 and 3 showing, row 1 is lane 3.
        if (row >= 0 && row < (int) lanes.size())
            return juce::jlimit (0, rhythmLedLanes - 1, lanes[(size_t) row]);

        return juce::jlimit (0, rhythmLedLanes - 1, row);
    }

    int RhythmDeviationPanel::currentVoice() const noexcept
    {
        return juce::jlimit (0, 20, loadCached (engine.cachedValues().currentRhythmVoice));
    }

    int RhythmDeviationPanel::currentLane() const noexcept
    {
        return juce::jlimit (0, rhythmLedLanes - 1, loadCached (engine.cachedValues().currentRhythmDeviation));
    }

    void RhythmDeviationPanel::selectLane (int lane)
    {
        panel.setCurrentRhythmDeviation (lane, true);
    }

    // A miss leaves lane, row and step at -1. Over a row the lane is set, and step stays -1 left
    // of the cells or beyond the last step of the page, so callers must test lane first and then
    // step.
    RhythmDeviationPanel::Hit RhythmDeviationPanel::hitAt (juce::Point<float> position) const
    {
        Hit hit;
        const auto r = rowLayout();

        if (! usable (r) || position.y < r.top || position.y >= r.top + (float) r.rows * r.rowHeight)
            return hit;

        // With top 10 and rowHeight 20, y = 55 gives 45 / 20 = 2.25 and so row 2. The clamp keeps
        // float rounding at the lower edge from yielding a row too many.
        hit.row = juce::jlimit (0, r.rows - 1, (int) std::floor ((position.y - r.top) / r.rowHeight));
        hit.lane = laneAtRow (hit.row);

        if (position.x >= r.cellsX)
        {
            const auto step = stepIndexAtX (*geometry, position.x + (float) getX());
            // The last page may be short: first step 16, 16 steps a page and 24 steps in all
            // accept 16 to 23.
            if (step >= r.firstStep && step < std::min (r.firstStep + r.stepsOnPage, r.stepCount))
                hit.step = step;
        }

        return hit;
    }

    // Space above and below the rows is not part of the component for the mouse, so JUCE offers
    // clicks there to whatever lies beneath.
    bool RhythmDeviationPanel::hitTest (int x, int y)
    {
        const auto r = rowLayout();
        return x >= 0 && y >= 0 && x < getWidth() && y < getHeight() && usable (r) && (float) y >= r.top
            && (float) y < r.top + (float) r.rows * r.rowHeight;
    }

    int RhythmDeviationPanel::playingStep() const noexcept
    {
        const auto r = rowLayout();

        if (! engine.isPlaybackRunning() || ! usable (r))
            return -1;

        int offset = 0;
        // The playhead wraps at the longer of the zoomed pattern and the shown step count: 16
        // against 32 gives 32, so position 35 lands on step 3. The offset is not needed here.
        const auto m = std::max (engine.applyPhraseZoom (std::max (1, engine.getRhythmPatternLength()), offset), r.stepCount);
        const auto position = engine.getRhythmPlayPosition();
        return m > 0 && position >= 0 ? rhythmLedModulo (position, m) : -1;
    }

    int RhythmDeviationPanel::playingColumn() const
    {
        const auto r = rowLayout();

        if (! usable (r) || engine.countRhythmVoices() <= 0)
            return -1;

        return ledRowPlayingColumn (r, playingStep());
    }

    int RhythmDeviationPanel::phraseStepAt (int step) const noexcept
    {
        int offset = 0;
        const auto n = engine.applyPhraseZoom (std::max (1, engine.getRhythmPatternLength()), offset);
        // The shown step wraps within the zoomed length and is then shifted by the zoom's offset:
        // length 8, offset 4 and step 10 give 4 + 2 = 6.
        return std::max (0, offset + rhythmLedModulo (step, std::max (n, 1)));
    }

    //==============================================================================
    void RhythmDeviationPanel::paint (juce::Graphics& g)
    {
        panel.updatePaging();
        const auto r = rowLayout();

        if (! usable (r))
            return;

        const auto voice = currentVoice();
        const auto playing = playingStep();
        const auto& values = engine.cachedValues();
        const auto allLanes = loadCached (values.showAspects) == 2 || loadCached (values.monoLane) < 0;

        for (int row = 0; row < r.rows; ++row)
            paintRow (g, r, row, voice, playing, allLanes && laneAtRow (row) == currentLane());

        paintLedRowOverlays (g, panel, r, engine.countRhythmVoices() > 0 ? playing : -1,
                             reorder.shownTarget(), r.stepsOnPage);
    }

    void RhythmDeviationPanel::paintRow (juce::Graphics& g, const LedRowLayout& r, int row, int voice, int playing, bool band)
    {
        const auto lane = laneAtRow (row);
        const auto name = rhythmLedLaneName (lane);

        if (band)
            paintLedRowBand (g, r, row, getWidth());

        const auto seed = (std::int64_t) engine.getRhythmDeviationSeed (voice, name);
        painter.drawDie (g, seed, LedRowPainter::dieColour (seed).contrasting (0.6f), r.dieArea (row));
        painter.drawMutate (g, engine.canMutateRhythmDeviation (voice, name), r.mutateArea (row));
        painter.drawLabel (g, lane, laneTitle (lane), r.labelArea (row), r.rowHeight);

        const auto colour = laneColour (lane);
        const auto end = std::min (r.firstStep + r.stepsOnPage, r.stepCount);

        for (int i = r.firstStep; i < end; ++i)
        {
            // q is the phrase step and i the shown one; the engine's pass queries take both, as
            // several shown steps can wrap onto one phrase step.
            const auto q = phraseStepAt (i);
            const auto fires = engine.rhythmLaneFiresInPass (voice, lane, q, i);
            // Dimming adds up: 0.25 outside the impact plus 0.25 where the lane does not fire, so
            // 0.5 at most.
            const auto impactDim = engine.rhythmLaneInImpactInPass (voice, lane, q, i) ? 0.0f : 0.25f;

            // The playing step's LED stands out only where the voice's trigger fires as well.
            const auto enlarged = i == playing && fires && engine.rhythmLaneFiresInPass (voice, 0, q, i);
            const auto shade = enlarged ? dimmedLedColour (colour.brighter (0.4f), impactDim)
                                        : dimmedLedColour (colour, (fires ? 0.0f : 0.25f) + impactDim);
            paintLedCell (g, r, row, i, shade, engine.liveVoiceStepFlag (voice, lane, i), enlarged);
        }
    }

    void RhythmDeviationPanel::resized()
    {
        // hoverInfo explains labels the painter had to shorten; a new size can change which ones
        // fit, so the record is dropped.
        painter.forgetShortenedLabels();
    }

    void RhythmDeviationPanel::lookAndFeelChanged()
    {
        painter.forgetShortenedLabels();
    }

    void RhythmDeviationPanel::parentHierarchyChanged()
    {
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            editor->hoverBubbleManager().registerComponent (*this, [this] (juce::Point<int> point) { return hoverInfo (point); }, false);
    }

    //==============================================================================
    void RhythmDeviationPanel::writeStep (int voice, int lane, int step, int value)
    {
        // The step wraps at the voice's own length, so a grid longer than the voice edits the
        // repeated step: with length 12, step 14 writes step 2.
        const auto s = rhythmLedModulo (step, std::max (1, engine.getVoiceLength (voice)));

        // Humanize keeps a number for a step, the other lanes a flag that is set by any value
        // except 0.
        if (lane == rhythmLedHumanize)
            engine.setRhythmDeviationStepValue (voice, "humanize", s, value);
        else
            engine.setRhythmStepFlag (voice, rhythmLedLaneName (lane), s, value != 0);
    }

    void RhythmDeviationPanel::mouseDown (const juce::MouseEvent& event)
    {
        const auto r = rowLayout();
        const auto hit = hitAt (event.position);

        if (! usable (r) || hit.lane < 0)
            return;

        const auto voice = currentVoice();
        const auto name = rhythmLedLaneName (hit.lane);

        // The popup test comes first so that a context click neither edits a step nor arms a
        // stroke.
        if (event.mods.isPopupMenu())
        {
            showLaneMenu (voice, hit.lane, event.getScreenPosition());
            return;
        }

        if (hit.step < 0)
        {
            // The header is split by x: with a button width of 20, below 20 rerolls, 20 up to 30
            // mutates, and anything further right counts as the label.
            const auto relX = event.position.x - r.x0;

            if (relX < r.button)
            {
                selectLane (hit.lane);
                engine.rollRhythmDeviation (voice, name);
                panel.repaint();
            }
            else if (relX < 1.5f * r.button)
            {
                selectLane (hit.lane);
                engine.mutateRhythmDeviation (voice, name, event.mods.isShiftDown());
                panel.repaint();
            }
            else
            {
                const auto order = engine.shownRhythmDeviationLanes();
                const auto at = std::find (order.begin(), order.end(), hit.lane);
                // The label press is only armed here; mouseUp decides between click and drag. The
                // second argument is the lane's place in the shown order, or 0 if it is absent.
                reorder.press (hit.lane, at != order.end() ? (int) (at - order.begin()) : 0);
            }
            return;
        }

        // One press and the stroke after it are one undo step.
        const auto s = rhythmLedModulo (hit.step, std::max (1, engine.getVoiceLength (voice)));
        engine.undoManager.beginAction ("rhythm-deviation-edit", laneTitle (hit.lane));

        // The pressed step picks the value for the whole stroke: its opposite state, with 100 as
        // humanize's on value. A stroke begun on an empty step therefore fills the steps it
        // crosses rather than toggling them.
        if (hit.lane == rhythmLedHumanize)
            paintValue = engine.getRhythmDeviationStepValue (voice, "humanize", s) <= 0 ? 100 : 0;
        else
            paintValue = engine.getRhythmStepFlag (voice, name, s) ? 0 : 1;

        writeStep (voice, hit.lane, hit.step, paintValue);
        // The stroke's state must be set before the drag starts, since isInterestedInDragSource
        // answers from it.
        paintKind = paintingKind;
        paintLane = hit.lane;
        setMouseCursor (juce::MouseCursor::PointingHandCursor);

        // A transparent image of one pixel keeps JUCE from showing a picture of the panel under
        // the pointer. Where no container is found, the edit stays a single step.
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
            container->startDragging ("rhythm-deviation", this, juce::ScaledImage (juce::Image (juce::Image::ARGB, 1, 1, true), 1.0f),
                                      false);

        repaint();
    }

    void RhythmDeviationPanel::mouseDrag (const juce::MouseEvent& event)
    {
        if (reorder.drag (event, rowLayout()))
            repaint();
    }

    void RhythmDeviationPanel::mouseUp (const juce::MouseEvent&)
    {
        if (reorder.lane < 0)
            return;

        const auto was = reorder.release();

        if (was.dragging)
        {
            if (was.movesIn (engine.shownRhythmDeviationLanes()))
                engine.reorderRhythmDeviationLane (was.lane, was.target);
        }
        else
        {
            // A click on the label: the current lane folds the deviation display, another is selected.
            engine.undoManager.beginAction ("rhythm-label-clicked", {});
            if (was.lane == currentLane())
                panel.setShowDeviation (loadCached (engine.cachedValues().showDeviation) == 0, true);
            else
                selectLane (was.lane);
        }

        repaint();
    }

    //==============================================================================
    void RhythmDeviationPanel::endPaintGesture() noexcept
    {
        paintKind = 0;
        paintLane = -1;
    }

    bool RhythmDeviationPanel::isInterestedInDragSource (const SourceDetails&)
    {
        return paintKind == paintingKind;
    }

    void RhythmDeviationPanel::itemDragMove (const SourceDetails& details)
    {
        const auto r = rowLayout();

        if (paintKind != paintingKind || paintLane < 0 || ! usable (r))
            return;

        // Just x is read, so the stroke stays on the pressed lane even when the pointer strays to
        // another row. Going over a step twice writes the same value again.
        const auto x = (float) details.localPosition.x;
        if (x < r.cellsX)
            return;

        const auto step = stepIndexAtX (*geometry, x + (float) getX());
        if (step < r.firstStep || step >= std::min (r.firstStep + r.stepsOnPage, r.stepCount))
            return;

        writeStep (currentVoice(), paintLane, step, paintValue);
        repaint();
    }

    //==============================================================================
    HoverBubbleManager::Info RhythmDeviationPanel::hoverInfo (juce::Point<int> position)
    {
        HoverBubbleManager::Info info;
        const auto hit = hitAt (position.toFloat());
        const auto r = rowLayout();

        // A hit also implies a usable layout, so the row's rectangles can be computed from here
        // on.
        if (hit.lane < 0)
            return info;

        const auto title = laneTitle (hit.lane);
        const auto rowTop = r.rowTop (hit.row);

        if (hit.step >= 0)
        {
            const auto voice = currentVoice();
            const auto q = phraseStepAt (hit.step);
            auto line = juce::String (engine.rhythmLaneFiresInPass (voice, hit.lane, q, hit.step) ? "on" : "off");
            if (hit.lane != 0 && ! engine.rhythmLaneFiresInPass (voice, 0, q, hit.step))
                line << ", no trigger";

            info.title = "Step " + juce::String (hit.step + 1) + " " + title;
            info.lines.add (line);
            info.area = ledRectInCell (r.cellX (hit.step), rowTop, r.stepWidth, r.rowHeight).toNearestInt();
            return info;
        }

        // These limits must match the header split in mouseDown, or the bubble would describe
        // another button than the one a click works.
        const auto relX = (float) position.x - r.x0;

        if (relX < r.button)
        {
            info.title = "Regenerate " + title + " lane";
            info.area = juce::Rectangle<float> (r.x0, rowTop, r.button, r.rowHeight).toNearestInt();
        }
        else if (relX < 1.5f * r.button)
        {
            info.title = "Mutate " + title + " lane";
            info.lines.add ("shift-click: mutate more - 5 per cent of the steps");
            info.area = juce::Rectangle<float> (r.x0 + r.button, rowTop, r.half, r.rowHeight).toNearestInt();
        }
        else if (const auto zones = painter.shortenedTitle (hit.lane); zones.isNotEmpty())
        {
            info.lines.add (zones);
            info.area = juce::Rectangle<float> (r.x0 + r.button, rowTop, r.half, r.rowHeight).toNearestInt();
        }

        return info;
    }

    void RhythmDeviationPanel::showLaneMenu (int voice, int lane, juce::Point<int> screenPosition)
    {
        voice = juce::jlimit (0, 20, voice);
        lane = juce::jlimit (0, rhythmLedLanes - 1, lane);
        const auto hidden = engine.isRhythmDeviationLaneHidden (lane);
        const auto name = rhythmLedLaneName (lane);
        // The menu's callbacks may run after the panel has gone, so they hold a SafePointer and
        // test it first.
        const SafePointer<RhythmDeviationPanel> safe (this);

        juce::PopupMenu menu;
        selkor::menu::addActionItem (menu, "Select " + laneTitle (lane) + " lane", rhythmLedIconSelect,
                                     [safe, lane] { if (safe != nullptr) safe->selectLane (lane); }, lane != currentLane());
        menu.addSeparator();
        selkor::addLaneActionItems (menu, hidden);

        const auto paste = PasteMenus::rhythmLaneMenu (engine, *this, voice, name);
        if (paste.getNumItems() > 0)
        {
            menu.addSeparator();
            selkor::menu::addSubMenu (menu, "Paste lane", paste, rhythmLedIconPaste, true, false);
        }

        addTutorialItem (menu, *this, screenPosition);

        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick,
                            [safe, voice, lane, name, hidden] (int result)
                            {
                                if (safe == nullptr || result == 0)
                                    return;

                                auto& e = safe->engine;
                                // The results 1, 2 and 3 belong to the items from
                                // addLaneActionItems and must stay in step with it. hidden is the
                                // state at opening, so 3 sets the opposite of what the menu was
                                // built with.
                                if (result == 1)
                                    e.rollRhythmDeviation (voice, name);
                                else if (result == 2)
                                    e.mutateRhythmDeviation (voice, name, false);
                                else if (result == 3)
                                    e.setRhythmDeviationLaneHidden (lane, ! hidden);

                                safe->panel.repaint();
                            });
    }
}
