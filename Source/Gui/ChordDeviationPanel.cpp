/*
 * Draws and edits the chord deviation lanes as rows of a die, a mutate icon, a label and one LED
 * for each step on the page. rowLayout turns the shared step geometry into row measures, and
 * painting, hit testing, dragging and hover texts start from it, so what is drawn and what reacts
 * stay aligned. Rows and lanes are different numbers, and laneAtRow translates between them. A
 * press on a die, a mutate icon or a cell changes the engine at once, while a press on a label
 * waits for mouseUp to become either a selection or a reorder.
 */
#include "Gui/ChordDeviationPanel.h"

#include "Gui/LaneColours.h"
#include "Gui/StepMenus.h"
#include "Gui/SelkorMenu.h"
#include "Gui/PasteMenus.h"
#include "Gui/TextFitting.h"
#include "Gui/TutorialItem.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Style/Icons.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        namespace ids = selkor::ids;

        // Lane numbers run from 0 to 5, and the clamps in this file keep them inside the six-entry
        // name and description tables.
        constexpr int chordLedLanes = 6;
        constexpr int chordLedIconPaste = 4;
        constexpr int chordLedIconSelect = 22;

        const juce::Colour chordLedBand { 0xff2a2a2a };
        const juce::Colour chordLedDimTarget { 0xff333333 };
        const juce::Colour chordLedMutateGrey { 0xffd3d3d3 };

        void chordLedDrawInto (juce::Graphics& g, const juce::Drawable* drawable, juce::Rectangle<float> area)
        {
            // Callers subtract their margins without checking. A die button of 6 px or less leaves
            // no width after its 3 px margins, and it is skipped here.
            if (drawable != nullptr && area.getWidth() > 0.0f && area.getHeight() > 0.0f)
                drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
        }
    }

    ChordDeviationPanel::ChordDeviationPanel (SelkorEngine& owner, StepsPanel& host) : StepGridChild (owner, host)
    {
        // The faces are loaded once and kept in their original colours. paintRow tints a copy for
        // each lane.
        for (int face = 0; face < 6; ++face)
            dieFaces[(size_t) face] = selkor::makeIconDrawable (selkor::diceFace (4 * face));

        mutateIcon = selkor::iconDrawable ("menu-mutate", [] (const juce::String& text) { SelkorEngine::logMessage ("%s", text.toRawUTF8()); });
    }

    ChordDeviationPanel::~ChordDeviationPanel() = default;

    //==============================================================================
    ChordDeviationPanel::RowLayout ChordDeviationPanel::rowLayout() const
    {
        RowLayout r;

        // Without valid geometry the caller gets an untouched RowLayout, which is why callers test
        // stepCount and rowHeight before they use the other measures.
        if (geometry == nullptr || ! geometry->valid)
            return r;

        const auto& geo = *geometry;
        r.top = geo.topOffset;
        r.rowHeight = geo.rowUnit * geo.rowScale;
        // Taking off getX() moves the left edge of the steps into this component's own
        // coordinates, which mouse positions and painting use.
        r.cellsX = geo.stepsLeft() - (float) getX();
        r.x0 = r.cellsX - geo.laneColumn - (float) geo.leftMargin;
        // The die takes two fifths of the space before the cells but is never wider than the row
        // is high; the mutate icon gets half of that. With 100 px and a row height of 24, the die
        // is 24 wide, the icon 12 and the label gets the remaining 64.
        r.button = std::min ((r.cellsX - r.x0) * 0.4f, r.rowHeight);
        r.half = r.button * 0.5f;
        r.stepCount = geo.phraseLength;
        r.firstStep = geo.firstStep;
        r.stepsOnPage = geo.stepsOnPage;
        r.stepWidth = geo.stepWidth;

        const auto& values = engine.cachedValues();
        // With both switches off the row count keeps its default. With either on there is a row
        // for each visible lane, and at least one even when the list is empty.
        if (loadCached (values.showEditor) != 0 || loadCached (values.showAspects) != 0)
            r.rows = std::max (1, (int) engine.visibleChordDeviationLanes().size());

        return r;
    }

    // Looks the row up in the engine's list of visible lanes: with lanes 0, 5, 2, row 1 is lane 5.
    // A row outside the list falls back to its own number, clamped to 0..5, so the result can be
    // used as a table index.
    int ChordDeviationPanel::laneAtRow (int row) const
    {
        const auto lanes = engine.visibleChordDeviationLanes();

        if (row >= 0 && row < (int) lanes.size())
            return juce::jlimit (0, chordLedLanes - 1, lanes[(size_t) row]);

        return juce::jlimit (0, chordLedLanes - 1, row);
    }

    ChordDeviationPanel::Hit ChordDeviationPanel::hitAt (juce::Point<float> position) const
    {
        Hit hit;
        const auto r = rowLayout();

        if (r.stepCount <= 0 || r.rowHeight <= 0.0f)
            return hit;

        // Floor matters just above the first row: -0.5 becomes -1 and is rejected, where a plain
        // cast would give row 0.
        const auto row = (int) std::floor ((position.y - r.top) / r.rowHeight);
        if (row < 0 || row >= r.rows)
            return hit;

        // Row and lane are set before the part is known. A point right of the last cell therefore
        // still has a lane but no part, and a context click there opens that lane's menu.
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
            // Columns count from the first step of the page. With cells starting at 100, a step
            // width of 20 and firstStep 16, x = 145 gives column 2 and step 18.
            const auto k = (int) std::floor ((x - r.cellsX) / std::max (r.stepWidth, 1.0f));
            if (k >= 0)
            {
                // A column beyond the page is raised to at least stepCount, so the range test
                // below rejects it and steps on later pages can't be hit.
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

    int ChordDeviationPanel::playingStep() const noexcept
    {
        const auto n = geometry != nullptr && geometry->valid ? geometry->phraseLength : 0;

        if (! engine.isPlaybackRunning() || n <= 0)
            return -1;

        // The play position may run past the phrase, so it is wrapped: position 18 in a phrase of
        // 16 steps is step 2. A negative position counts as step 0, and -1 is kept for "not
        // playing".
        return std::max (0, engine.getChordPlayPosition()) % n;
    }

    std::int64_t ChordDeviationPanel::laneSeed (int lane) const
    {
        // A lane without a node or without a seed reads as seed 0, which draws as face 1.
        const auto node = getChordDeviationLane (engine.parameters.state, selkor::chordDeviationLaneNames[(size_t) juce::jlimit (0, 5, lane)]);
        return node.isValid() ? (std::int64_t) (juce::int64) node.getProperty (ids::seed, 0) : 0;
    }

    int ChordDeviationPanel::dieFace (std::int64_t seed) noexcept
    {
        // The unsigned conversion keeps the remainder from being negative, so the result is 1 to 6
        // for every seed. Seed 8 leaves 2 and shows face 3.
        return 1 + (int) ((std::uint64_t) seed % 6u);
    }

    juce::Colour ChordDeviationPanel::dieColour (std::int64_t seed) noexcept
    {
        // The magnitude, taken without overflow for the most negative seed.
        const auto a = seed < 0 ? (std::uint64_t) 0 - (std::uint64_t) seed : (std::uint64_t) seed;
        // Hue covers the full circle, while saturation stays at 0.6 or more and brightness at 0.7
        // or more, so no seed gives a grey or dark die. Seed 250 gives saturation 0.85 and
        // brightness 0.95.
        return juce::Colour::fromHSV ((float) (a % 10000000u) / 10000000.0f, (float) (a % 400u) / 1000.0f + 0.6f,
                                      (float) (a % 300u) / 1000.0f + 0.7f, 1.0f);
    }

    void ChordDeviationPanel::selectLane (int lane)
    {
        panel.setCurrentChordDeviation (lane, true);
    }

    //==============================================================================
    void ChordDeviationPanel::paint (juce::Graphics& g)
    {
        // Paging comes before rowLayout, which copies firstStep and stepsOnPage, so the whole pass
        // draws one and the same page.
        panel.updatePaging();
        const auto r = rowLayout();

        if (geometry == nullptr || ! geometry->valid || r.stepCount < 1 || r.rowHeight <= 0.0f)
            return;

        const auto playing = playingStep();
        const auto selectedLane = juce::jlimit (0, 5, loadCached (engine.cachedValues().currentChordDeviation));

        for (int row = 0; row < r.rows; ++row)
            paintRow (g, r, row, selectedLane, playing);

        // The last page may be partly filled: from step 16 with 16 steps a page and a phrase of
        // 24, drawing stops at 24. The playing column is tinted only while its step is on this
        // page.
        const auto shownEnd = std::min (r.firstStep + r.stepsOnPage, r.stepCount);
        if (playing >= r.firstStep && playing < shownEnd)
        {
            g.setColour (juce::Colours::white.withAlpha (0.035f));
            g.fillRect (juce::Rectangle<float> (r.cellX (playing), r.top, r.stepWidth, (float) r.rows * r.rowHeight));
        }

        panel.drawBeatLines (g, r.cellsX, r.stepWidth, r.stepCount, r.top, r.top + (float) r.rows * r.rowHeight, 0.3f, 0.15f);

        // The frame marks the row where a dragged label would land. It needs a drag that has
        // really begun, so a plain press on a label shows none.
        if (dragLane >= 0 && dragging && dragTarget >= 0 && dragTarget < r.rows)
        {
            g.setColour (selkor::palette::accent.withAlpha (0.85f));
            g.drawRect (juce::Rectangle<float> (r.x0, r.top + (float) dragTarget * r.rowHeight,
                                                (float) std::min (r.stepsOnPage, r.stepCount) * r.stepWidth + (r.cellsX - r.x0),
                                                r.rowHeight),
                        2.0f);
        }
    }

    void ChordDeviationPanel::paintRow (juce::Graphics& g, const RowLayout& r, int row, int selectedLane, int playing)
    {
        const auto lane = laneAtRow (row);
        const auto rowTop = r.top + (float) row * r.rowHeight;

        // With a single row there is nothing to tell apart, so the band is left out. It is drawn
        // before the row's contents, which would otherwise be covered.
        if (r.rows > 1 && lane == selectedLane)
        {
            g.setColour (chordLedBand);
            g.fillRect (juce::Rectangle<float> (0.0f, rowTop - 3.0f, (float) getWidth(), r.rowHeight + 6.0f));
        }

        // Die: its face and colour from the lane's seed.
        const auto seed = laneSeed (lane);
        if (const auto& face = dieFaces[(size_t) dieFace (seed) - 1])
        {
            const auto colour = dieColour (seed);
            // Recolouring alters the drawable itself. A copy keeps the stored face in its two
            // original colours, which the next repaint has to find again.
            auto die = face->createCopy();
            die->replaceColour (juce::Colour (0xff808080), selkor::contrastShade (colour));
            die->replaceColour (juce::Colour (0xff000000), colour);
            chordLedDrawInto (g, die.get(), { r.x0 + 3.0f, rowTop + 3.0f, r.button - 6.0f, r.rowHeight - 6.0f });
        }

        if (mutateIcon != nullptr)
        {
            auto icon = mutateIcon->createCopy();
            // A lane that can't be mutated now shows the icon at a quarter of its opacity.
            selkor::recolourIcon (*icon, engine.canMutateChordDeviation (lane) ? chordLedMutateGrey : chordLedMutateGrey.withAlpha (0.25f));
            chordLedDrawInto (g, icon.get(), { r.x0 + r.button + 2.0f, rowTop + 2.0f, r.half - 4.0f, r.rowHeight - 4.0f });
        }

        // Label, ending 4 px before the first cell; a shortened one keeps its full title as a zone.
        const auto labelArea = juce::Rectangle<float> (r.x0 + r.button + r.half, rowTop, r.cellsX - r.x0 - r.button - r.half,
                                                       r.rowHeight).toNearestInt();
        const auto textWidth = std::max (0, labelArea.getWidth() - 4);
        const auto title = selkor::chordDeviationLaneTitle (lane);

        if (textWidth > 0 && r.rowHeight > 0.0f)
        {
            // The text follows the row height up to a limit: a row of 20 px gives 12, a row of 30
            // px would give 18 and is held at 13.
            const juce::Font font (std::min (0.6f * r.rowHeight, 13.0f));
            g.setFont (font);
            g.setColour (selkor::palette::accent);
            const auto shown = selkor::abbreviateToWidth (abbreviations, font, title, (float) textWidth, selkor::AbbreviationMode::plain);
            const auto textArea = juce::Rectangle<int> (labelArea.getX(), (int) std::round (rowTop), textWidth, (int) std::round (r.rowHeight));
            selkor::drawTextFitted (g, shown, textArea, juce::Justification::centredRight);

            hitZonesFor (labelZones, lane);
            // hoverInfo reads these zones back through hitZoneText, so a title that fits in full
            // adds nothing to the bubble.
            if (shown != title && title.isNotEmpty())
                labelZones[lane].push_back ({ textArea, title });
        }

        // LEDs: lit where the step carries the flag, dimmed where the lane does not fire now.
        const auto laneColour = selkor::chordDeviationLaneColour (lane);
        const auto end = std::min (r.firstStep + r.stepsOnPage, r.stepCount);

        for (int i = r.firstStep; i < end; ++i)
        {
            // Two separate questions decide the look: whether the lane fires at this step now sets
            // the colour, and isChordLedAt sets whether the dot is lit.
            const auto fires = engine.chordLaneFiresNow (lane, i);
            auto colour = fires ? laneColour : laneColour.interpolatedWith (chordLedDimTarget, juce::jlimit (0.0f, 0.45f, 0.25f));
            auto square = ledRectInCell (r.cellX (i), rowTop, r.stepWidth, r.rowHeight);

            if (i == playing && fires)
            {
                colour = colour.brighter (0.4f);
                // The square grows by this much on each side, so a 20 px LED gains 1.5 px a side
                // and becomes 23 px wide.
                const auto grow = 0.075f * square.getWidth();
                square = square.expanded (grow);
            }

            selkor::drawLedDot (g, square.getX(), square.getY(), std::max (0.0f, square.getWidth()), std::max (0.0f, square.getHeight()),
                                colour, engine.isChordLedAt (lane, i));
        }
    }

    void ChordDeviationPanel::resized()
    {
        // Shortened titles were fitted to the old label width, so they are worked out again at the
        // next paint.
        abbreviations.clear();
    }

    void ChordDeviationPanel::lookAndFeelChanged()
    {
        // A new look may measure text differently, which makes the stored abbreviations unreliable
        // too.
        abbreviations.clear();
    }

    void ChordDeviationPanel::parentHierarchyChanged()
    {
        // The editor can be found only once this panel sits somewhere inside it, so registration
        // happens here and not in the constructor.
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

        // A lane below 0 means the press missed all rows.
        if (hit.lane < 0)
            return;

        // Tested before the parts, so a context click on a cell or die opens the menu without
        // changing the lane.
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
            case Part::label:
                // Nothing is selected or moved yet: the press only notes the lane and its own row
                // as the first target. mouseDrag may turn it into a drag, and mouseUp decides.
                dragLane = hit.lane;
                dragging = false;
                dragTarget = std::max (0, hit.row);
                break;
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
        const auto r = rowLayout();

        if (dragLane < 0 || r.stepCount <= 0 || r.rowHeight <= 0.0f)
            return;

        // Movement under 3 px still counts as a click. Once a drag has begun this test no longer
        // applies, so moving back to the start doesn't cancel it.
        if (! dragging && event.getDistanceFromDragStart() < 3)
            return;

        dragging = true;
        // Positions above or below the rows are held at the first or last one. With four rows of
        // 20 px from y = 10, y = 75 gives row 3, and so does y = 200.
        const auto target = r.rows < 2 ? 0
                                       : juce::jlimit (0, r.rows - 1, (int) std::floor ((event.position.y - r.top) / std::max (r.rowHeight, 1.0f)));

        if (target != dragTarget)
        {
            dragTarget = target;
            repaint();
        }
    }

    void ChordDeviationPanel::mouseUp (const juce::MouseEvent&)
    {
        if (dragLane < 0)
            return;

        // The drag state is copied and cleared before the engine is called, so a repaint or
        // callback during the reorder no longer sees a drag in progress.
        const auto lane = dragLane, target = dragTarget;
        const auto dragged = dragging;
        dragLane = dragTarget = -1;
        dragging = false;

        if (dragged && target >= 0)
        {
            const auto order = engine.shownChordDeviationLanes();
            const auto at = std::find (order.begin(), order.end(), lane);
            // A drop on the lane's present place, or of a lane missing from the list, makes no
            // engine call. With the order 0, 5, 2, dropping lane 2 on row 0 moves it, while
            // dropping it on row 2 does nothing.
            if (at != order.end() && (int) (at - order.begin()) != target)
                engine.reorderChordDeviationLane (lane, target);
        }
        else if (! dragged)
        {
            selectLane (lane);
        }

        repaint();
    }

    //==============================================================================
    HoverBubbleManager::Info ChordDeviationPanel::hoverInfo (juce::Point<int> position)
    {
        // Indexed by lane number; an empty entry means that the label has no description.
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
                if (const auto zones = hitZoneText (labelZones, hit.lane); zones.isNotEmpty())
                    body.add (zones);
                if (const juce::String description (descriptions[hit.lane]); description.isNotEmpty())
                    body.add (description);
                // A label shown in full on a lane without a description has nothing to add, so the
                // info goes back without text or area.
                if (body.isEmpty())
                    return info;
                info.lines = body;
                const auto left = r.x0 + r.button + r.half;
                info.area = juce::Rectangle<float> (left, rowTop, std::max (r.cellsX - left, 1.0f), r.rowHeight).toNearestInt();
                break;
            }
            case Part::cell:
                info.title = "Step " + juce::String (hit.step + 1) + " " + title;
                // The text tells whether the lane fires at this step now, the same test that dims
                // the LED, and not whether the LED is lit.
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
        // The hidden state is read once and captured by the handler, so the choice applies the
        // opposite of what held when the menu was built.
        const auto hidden = engine.isChordDeviationLaneHidden (lane);
        const auto selected = juce::jlimit (0, 5, loadCached (engine.cachedValues().currentChordDeviation));
        // The result arrives through a callback, by which time the panel may have been deleted;
        // the safe pointer then reads as null.
        const SafePointer<ChordDeviationPanel> safe (this);

        juce::PopupMenu menu;
        selkor::menu::addActionItem (menu, "Select " + selkor::chordDeviationLaneTitle (lane) + " lane", chordLedIconSelect,
                                     [safe, lane] { if (safe != nullptr) safe->selectLane (lane); }, lane != selected);
        menu.addSeparator();
        selkor::addLaneActionItems (menu, hidden);

        const auto paste = PasteMenus::chordLaneMenu (engine, *this, selkor::chordDeviationLaneNames[(size_t) lane]);
        // The paste entry and its separator appear only when there is something to offer.
        if (paste.getNumItems() > 0)
        {
            menu.addSeparator();
            selkor::menu::addSubMenu (menu, "Paste lane", paste, chordLedIconPaste, true, false);
        }

        addTutorialItem (menu, *this, screenPosition);

        selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick,
                            [safe, lane, hidden] (int result)
                            {
                                // A result of 0 means that the menu was dismissed without a
                                // choice.
                                if (safe == nullptr || result == 0)
                                    return;

                                auto& e = safe->engine;
                                if (result == 1)
                                    e.rollChordDeviation (lane);
                                else if (result == 2)
                                    e.mutateChordDeviation (lane, false);
                                else if (result == 3)
                                    e.setChordDeviationLaneHidden (lane, ! hidden);

                                // Hiding or showing a lane can change the number of rows, so the
                                // host panel is laid out again before it is repainted. Other
                                // choices pass through here as well.
                                safe->panel.resized();
                                safe->panel.repaint();
                            });
    }
}
