/*
 * Draws the chord deviation lanes as rows of LED cells, each with a die, a mutate button and a
 * label in front, and turns mouse input on them into engine calls. Painting, hit testing and hover
 * bubbles all take their geometry from rowLayout() and their row-to-lane mapping from laneAtRow(),
 * so what is drawn and what is clicked stay in step. The panel reads lane data from the engine
 * whenever it needs it. What it holds between mouse events is the label press in reorder, which
 * mouseUp turns into either a selection or a move.
 */
#include "Gui/Lanes/ChordDeviationPanel.h"

#include "Gui/Lanes/LaneColours.h"
#include "Gui/Steps/StepMenus.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Clipboard/PasteMenus.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        namespace ids = selkor::ids;

        // Lane indices run 0..5. The same bound is written as a literal 5 in laneSeed, paint and
        // showLaneMenu, and hoverInfo's descriptions table has one entry per lane, so a change of
        // this count has to reach those places too.
        constexpr int chordLedLanes = 6;
        constexpr int chordLedIconPaste = 4;
        constexpr int chordLedIconSelect = 22;

    }

    ChordDeviationPanel::ChordDeviationPanel (SelkorEngine& owner, StepsPanel& host) : StepGridChild (owner, host) {}

    ChordDeviationPanel::~ChordDeviationPanel() = default;

    //==============================================================================
    ChordDeviationPanel::RowLayout ChordDeviationPanel::rowLayout() const
    {
        const auto& values = engine.cachedValues();
        const auto shown = loadCached (values.showEditor) != 0 || loadCached (values.showAspects) != 0;
        // With both views off the layout gets 0 rows. Otherwise it gets at least 1, even when no
        // lane is visible, and laneAtRow then resolves that single row to lane 0.
        return ledRowLayout (geometry, *this, shown ? std::max (1, (int) engine.visibleChordDeviationLanes().size()) : 0);
    }

    int ChordDeviationPanel::laneAtRow (int row) const
    {
        const auto lanes = engine.visibleChordDeviationLanes();

        // A row inside the visible list gives the lane listed there: with visible lanes {2, 5},
        // row 1 is lane 5. Past the end of the list the row number itself, limited to 0..5, serves
        // as the lane, so callers always get a valid index.
        if (row >= 0 && row < (int) lanes.size())
            return juce::jlimit (0, chordLedLanes - 1, lanes[(size_t) row]);

        return juce::jlimit (0, chordLedLanes - 1, row);
    }

    // Row and lane are filled in as soon as the point lies on a row, before the part is known. A
    // point on a row but beyond its last cell therefore keeps its lane with no cell part, and a
    // right-click there still opens that lane's menu.
    ChordDeviationPanel::Hit ChordDeviationPanel::hitAt (juce::Point<float> position) const
    {
        Hit hit;
        const auto r = rowLayout();

        if (r.stepCount <= 0 || r.rowHeight <= 0.0f)
            return hit;

        // floor rather than a plain cast: a point 0.3 rows above the top gives -1 and is rejected,
        // where truncation would give 0 and hit the first row.
        const auto row = (int) std::floor ((position.y - r.top) / r.rowHeight);
        if (row < 0 || row >= r.rows)
            return hit;

        hit.row = row;
        hit.lane = laneAtRow (row);
        const auto x = position.x;

        if (x >= r.x0 && x < r.x0 + r.button)
            hit.part = Part::die;
        else if (x < r.x0 + r.button + r.half)
            hit.part = Part::mutate;
        else if (x < r.cellsX)
            hit.part = Part::label;
        else
        {
            // The step width is taken as at least 1, so a layout without any width cannot cause a
            // division by zero.
            const auto k = (int) std::floor ((x - r.cellsX) / std::max (r.stepWidth, 1.0f));
            if (k >= 0)
            {
                // Columns past the page are pushed to stepCount or beyond so that the next test
                // rejects them. With firstStep 0, 16 steps on the page and 32 in all, column 16
                // becomes max(16, 32) = 32 and hits nothing, instead of step 16 on the following
                // page.
                const auto step = k < r.stepsOnPage ? r.firstStep + k : std::max (r.firstStep + k, r.stepCount);
                if (step >= 0 && step < r.stepCount)
                {
                    hit.part = Part::cell;
                    hit.step = step;
                }
            }
        }

        return hit;
    }

    // The play position wrapped into the phrase: position 37 in a phrase of 32 gives step 5, and a
    // negative position counts as 0. Returns -1 while playback is stopped or the phrase length is
    // unknown, which also keeps the modulo away from zero.
    int ChordDeviationPanel::playingStep() const noexcept
    {
        const auto n = geometry != nullptr && geometry->valid ? geometry->phraseLength : 0;

        if (! engine.isPlaybackRunning() || n <= 0)
            return -1;

        return std::max (0, engine.getChordPlayPosition()) % n;
    }

    int ChordDeviationPanel::playingColumn() const
    {
        const auto r = rowLayout();

        if (geometry == nullptr || ! geometry->valid || r.stepCount < 1 || r.rowHeight <= 0.0f)
            return -1;

        return ledRowPlayingColumn (r, playingStep());
    }

    // Falls back to 0 when the lane has no node in the state or its node has no seed.
    std::int64_t ChordDeviationPanel::laneSeed (int lane) const
    {
        const auto node = getChordDeviationLane (engine.parameters.state, selkor::chordDeviationLaneNames[(size_t) juce::jlimit (0, 5, lane)]);
        return node.isValid() ? (std::int64_t) (juce::int64) node.getProperty (ids::seed, 0) : 0;
    }

    void ChordDeviationPanel::selectLane (int lane)
    {
        panel.setCurrentChordDeviation (lane, true);
    }

    //==============================================================================
    void ChordDeviationPanel::paint (juce::Graphics& g)
    {
        // Comes before rowLayout() so that the rows are drawn from the page this call settles on.
        panel.updatePaging();
        const auto r = rowLayout();

        if (geometry == nullptr || ! geometry->valid || r.stepCount < 1 || r.rowHeight <= 0.0f)
            return;

        const auto playing = playingStep();
        const auto selectedLane = juce::jlimit (0, 5, loadCached (engine.cachedValues().currentChordDeviation));

        for (int row = 0; row < r.rows; ++row)
            paintRow (g, r, row, selectedLane, playing);

        // Drawn after all the rows so that the overlays lie on top of them. The column count is
        // the smaller of the page and the phrase, for phrases shorter than a page.
        paintLedRowOverlays (g, panel, r, playing, reorder.shownTarget(),
                             std::min (r.stepsOnPage, r.stepCount));
    }

    void ChordDeviationPanel::paintRow (juce::Graphics& g, const RowLayout& r, int row, int selectedLane, int playing)
    {
        const auto lane = laneAtRow (row);

        // With a single row there is nothing to tell apart, so the selected lane gets no band.
        if (r.rows > 1 && lane == selectedLane)
            paintLedRowBand (g, r, row, getWidth());

        const auto seed = laneSeed (lane);
        painter.drawDie (g, seed, selkor::contrastShade (LedRowPainter::dieColour (seed)), r.dieArea (row));
        painter.drawMutate (g, engine.canMutateChordDeviation (lane), r.mutateArea (row));
        painter.drawLabel (g, lane, selkor::chordDeviationLaneTitle (lane), r.labelArea (row), r.rowHeight);

        // LEDs: lit where the step carries the flag, dimmed where the lane does not fire now.
        const auto laneColour = selkor::chordDeviationLaneColour (lane);
        // The last page may be only partly filled: from step 32 with 16 per page and 40 steps,
        // drawing stops before step 40.
        const auto end = std::min (r.firstStep + r.stepsOnPage, r.stepCount);

        for (int i = r.firstStep; i < end; ++i)
        {
            const auto fires = engine.chordLaneFiresNow (lane, i);
            // Only a step that is both playing and firing is enlarged and brightened; a playing
            // step whose lane does not fire stays dimmed like its neighbours.
            const auto enlarged = i == playing && fires;
            paintLedCell (g, r, row, i, enlarged ? laneColour.brighter (0.4f) : (fires ? laneColour : dimmedLedColour (laneColour, 0.25f)),
                          engine.isChordLedAt (lane, i), enlarged);
        }
    }

    // Labels are shortened to fit the space they had, so the remembered ones no longer hold after
    // a change of size.
    void ChordDeviationPanel::resized()
    {
        painter.forgetShortenedLabels();
    }

    // A new look may bring other fonts, which changes how much of a label fits.
    void ChordDeviationPanel::lookAndFeelChanged()
    {
        painter.forgetShortenedLabels();
    }

    // The hover bubbles belong to the editor, which can be found only once the panel sits
    // somewhere inside it; until then this does nothing.
    void ChordDeviationPanel::parentHierarchyChanged()
    {
        if (auto* editor = findParentComponentOfClass<SelkorEditor>())
            editor->hoverBubbleManager().registerComponent (*this, [this] (juce::Point<int> point) { return hoverInfo (point); }, false);
    }

    //==============================================================================
    void ChordDeviationPanel::mouseMove (const juce::MouseEvent& event)
    {
        setMouseCursor (hitAt (event.position).part != Part::none ? juce::MouseCursor::PointingHandCursor
                                                                  : juce::MouseCursor::NormalCursor);
    }

    void ChordDeviationPanel::mouseDown (const juce::MouseEvent& event)
    {
        const auto hit = hitAt (event.position);

        if (hit.lane < 0)
            return;

        // Tested before the parts, so a right-click opens the lane menu wherever it lands on the
        // row and never rolls, mutates or toggles.
        if (event.mods.isPopupMenu())
        {
            showLaneMenu (hit.lane, event.getScreenPosition());
            return;
        }

        switch (hit.part)
        {
            case Part::die:
                selectLane (hit.lane);
                engine.rollChordDeviation (hit.lane);
                repaint();
                break;
            case Part::mutate:
                selectLane (hit.lane);
                engine.mutateChordDeviation (hit.lane, event.mods.isShiftDown());
                repaint();
                break;
            // Nothing is selected yet, because the press may still become a drag that reorders the
            // lanes; mouseUp decides.
            case Part::label:
                reorder.press (hit.lane, std::max (0, hit.row));
                break;
            // Toggling a step leaves the selected lane as it is, unlike the die and mutate
            // buttons.
            case Part::cell:
                engine.toggleChordLed (hit.lane, hit.step);
                repaint();
                break;
            case Part::none:
                break;
        }
    }

    void ChordDeviationPanel::mouseDrag (const juce::MouseEvent& event)
    {
        if (reorder.drag (event, rowLayout()))
            repaint();
    }

    void ChordDeviationPanel::mouseUp (const juce::MouseEvent&)
    {
        // No label press is pending, for instance after a click on a die or a cell, which
        // mouseDown has already dealt with.
        if (reorder.lane < 0)
            return;

        const auto was = reorder.release();

        if (was.dragging)
        {
            // A drag that ends without changing the lane order does nothing; it does not count as
            // a click, so the lane is not selected either.
            if (was.movesIn (engine.shownChordDeviationLanes()))
                engine.reorderChordDeviationLane (was.lane, was.target);
        }
        else
        {
            selectLane (was.lane);
        }

        repaint();
    }

    //==============================================================================
    HoverBubbleManager::Info ChordDeviationPanel::hoverInfo (juce::Point<int> position)
    {
        // Indexed by lane; an empty entry means that the lane has no description line.
        static const char* const descriptions[] { "", "Add seventh", "Drop fifth", "", "", "Retrigger" };

        HoverBubbleManager::Info info;
        const auto hit = hitAt (position.toFloat());
        const auto r = rowLayout();

        if (hit.lane < 0)
            return info;

        const auto title = selkor::chordDeviationLaneTitle (hit.lane);
        const auto rowTop = r.top + (float) hit.row * r.rowHeight;

        switch (hit.part)
        {
            case Part::die:
                info.title = "Regenerate " + title + " lane";
                info.area = juce::Rectangle<float> (r.x0, rowTop, r.button, r.rowHeight).toNearestInt();
                break;
            case Part::mutate:
                info.title = "Mutate " + title + " lane";
                info.lines.add ("shift-click: mutate more - 5 per cent of the steps");
                info.area = juce::Rectangle<float> (r.x0 + r.button, rowTop, r.half, r.rowHeight).toNearestInt();
                break;
            case Part::label:
            {
                juce::StringArray body;
                if (const auto zones = painter.shortenedTitle (hit.lane); zones.isNotEmpty())
                    body.add (zones);
                if (const juce::String description (descriptions[hit.lane]); description.isNotEmpty())
                    body.add (description);
                // A label shown in full on a lane without a description has nothing to add, so the
                // info goes back empty.
                if (body.isEmpty())
                    return info;
                info.lines = body;
                const auto left = r.x0 + r.button + r.half;
                info.area = juce::Rectangle<float> (left, rowTop, std::max (r.cellsX - left, 1.0f), r.rowHeight).toNearestInt();
                break;
            }
            case Part::cell:
                info.title = "Step " + juce::String (hit.step + 1) + " " + title;
                // Follows whether the lane fires now, the same test that dims the LEDs in
                // paintRow, and not the step's own flag.
                info.lines.add (engine.chordLaneFiresNow (hit.lane, hit.step) ? "on" : "off");
                info.area = ledRectInCell (r.cellX (hit.step), rowTop, r.stepWidth, r.rowHeight).toNearestInt();
                break;
            case Part::none:
                break;
        }

        return info;
    }

    void ChordDeviationPanel::showLaneMenu (int lane, juce::Point<int> screenPosition)
    {
        lane = juce::jlimit (0, 5, lane);
        const auto hidden = engine.isChordDeviationLaneHidden (lane);
        const auto selected = juce::jlimit (0, 5, loadCached (engine.cachedValues().currentChordDeviation));
        // The menu's callbacks run later, when the panel may already be gone, so they hold a safe
        // pointer and test it before use.
        const SafePointer<ChordDeviationPanel> safe (this);

        juce::PopupMenu menu;
        selkor::menu::addActionItem (menu, "Select " + selkor::chordDeviationLaneTitle (lane) + " lane", chordLedIconSelect,
                                     [safe, lane] { if (safe != nullptr) safe->selectLane (lane); }, lane != selected);
        menu.addSeparator();
        selkor::addLaneActionItems (menu, hidden);

        const auto paste = PasteMenus::chordLaneMenu (engine, *this, selkor::chordDeviationLaneNames[(size_t) lane]);
        if (paste.getNumItems() > 0)
        {
            menu.addSeparator();
            selkor::menu::addSubMenu (menu, "Paste lane", paste, chordLedIconPaste, true, false);
        }

        addTutorialItem (menu, *this, screenPosition);

        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick,
                            [safe, lane, hidden] (int result)
                            {
                                // 0 means that the menu was closed without a choice.
                                if (safe == nullptr || result == 0)
                                    return;

                                auto& e = safe->engine;
                                if (result == 1)
                                    e.rollChordDeviation (lane);
                                else if (result == 2)
                                    e.mutateChordDeviation (lane, false);
                                else if (result == 3)
                                    e.setChordDeviationLaneHidden (lane, ! hidden);

                                safe->panel.resized();
                                safe->panel.repaint();
                            });
    }
}
