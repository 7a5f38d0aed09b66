/*
 * Checks how much of a StepsPanel is repainted from one tick to the next. A tick builds a render
 * key from the engine and view state and compares it with the last one: 0 means equal, 1 means
 * that only playhead positions moved, 2 means that something else changed and everything is
 * repainted. For a 1 the panel tries to repaint just the columns around the old and new playhead
 * and falls back to a full repaint where that cannot work. The tests listen on the panel's
 * onRedraw callback and compare the recorded rectangles; the key, its hashes and the range
 * arithmetic are also tested on their own.
 */
#include "Gui/Steps/StepsPanel.h"

#include "Engine/Core/EngineUtilities.h"
#include "Gui/Lanes/AutomationPanel.h"
#include "Gui/Lanes/ChordDeviationPanel.h"
#include "Gui/Steps/ChordPanel.h"
#include "Gui/Lanes/DeviationEditor.h"
#include "Gui/Lanes/DeviationLEDsPanel.h"
#include "Gui/Lanes/LedRowPainting.h"
#include "Gui/Steps/MelodicPanel.h"
#include "Gui/Lanes/RhythmDeviationPanel.h"
#include "Gui/Steps/RhythmPanel.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Support/GuiSnapshot.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace ids = selkor::ids;
using Gui::StepsPanel;

namespace
{
    // One recorded repaint. The component is held by address to tell the children apart and is not
    // owned; the area is in that component's own coordinates.
    struct StepsRedrawRecord
    {
        const juce::Component* component;
        juce::Rectangle<int> area;
    };

    /** A steps panel whose repaints are recorded through the panel's one repaint path. */
    class StepsPanelRedraw : public selkor::test::StepsPanelFixture
    {
    protected:
        std::vector<StepsRedrawRecord> redraws;

        // The callback is attached after the build, so repaints made during construction are not
        // in the record. It writes into this fixture's list, which keeps growing until a test or
        // tick() clears it.
        StepsPanel& buildRecorded (int width = 600, int height = 300)
        {
            auto& p = build (width, height);
            p.onRedraw = [this] (const juce::Component& c, juce::Rectangle<int> area) { redraws.push_back ({ &c, area }); };
            return p;
        }

        /** One tick from a clean record: the comparison result. */
        int tick (bool forced = false)
        {
            redraws.clear();
            return panel->refreshForTick (forced);
        }

        // Whole means that the area equals the component's full local bounds. A narrower column
        // rectangle, even one of full height, does not count.
        int wholeRepaintsOf (const juce::Component& c) const
        {
            int n = 0;

            for (const auto& r : redraws)
                n += (r.component == &c && r.area == c.getLocalBounds()) ? 1 : 0;

            return n;
        }

        std::vector<juce::Rectangle<int>> areasOf (const juce::Component& c) const
        {
            std::vector<juce::Rectangle<int>> areas;

            for (const auto& r : redraws)
                if (r.component == &c)
                    areas.push_back (r.area);

            return areas;
        }

        // The columns run from a up to but not including b. The expected rectangle comes from the
        // panel's own columnRectangle(), so these comparisons check which columns are repainted;
        // the pixel arithmetic is checked separately in ColumnRectanglesLeaveTwoPixelsEachSide.
        juce::Rectangle<int> columns (const juce::Component& child, int a, int b) const
        {
            return StepsPanel::columnRectangle (panel->geometry(), a, b, child.getHeight());
        }

        /** The panel's picture with each recorded repaint outlined in red over it. */
        void savePictureWithRedraws (const juce::String& caseName = {})
        {
            // The plain picture is written first, loaded again, painted over and saved under the
            // same name, so the outlined version replaces it.
            const auto file = savePicture (caseName);
            auto image = juce::ImageFileFormat::loadFrom (file);
            ASSERT_TRUE (image.isValid());
            {
                juce::Graphics g (image);
                for (const auto& r : redraws)
                {
                    // Recorded areas are relative to their own component while the picture shows
                    // the whole panel, so a child's area is shifted by the child's position and
                    // the panel's own by nothing.
                    const auto origin = r.component == panel.get() ? juce::Point<int>() : r.component->getPosition();
                    g.setColour (juce::Colours::red.withAlpha (0.35f));
                    g.fillRect (r.area + origin);
                    g.setColour (juce::Colours::red);
                    g.drawRect (r.area + origin, 2);
                }
            }
            EXPECT_TRUE (selkor::test::writePng (image, file));
        }

        /** A melodic phrase playing, the first tick's full repaint behind it. The rhythm part
            is 128 steps long, so its pass stays while the melodic playhead moves. */
        StepsPanel& playMelodic (int steps, std::int64_t at)
        {
            setMelodicSteps (steps);
            engine.rhythmSequencer.patternLength.store (128);
            auto& p = buildRecorded();
            setPlaying (true, at);
            p.updatePaging();
            // This tick uses up the full repaint that starting the transport causes. Without it,
            // the first playhead move in a test would be hidden behind a 2.
            EXPECT_EQ (tick(), 2);
            return p;
        }
    };
}

TEST_F (StepsPanelRedraw, KeysCompareByWhatChanged)
{
    using Key = StepsPanel::RenderKey;
    StepsPanel::RenderKey base;
    // The base key is a playing one because a forced repaint counts only while stopped: the same
    // flag gives 0 here and 2 once playing is false as well.
    base.playing = true;
    base.melodicStep = 3;
    base.rhythmPosition = 3;
    base.chordPosition = 3;
    base.stepInPhrase = 3;

    struct Case { const char* name; std::function<void (Key&)> change; int expected; };
    // The key compares the snapshot's address only: any address the base key does not hold will do.
    static int otherSnapshotAddress = 0;

    // The four playhead positions at the end give 1 on their own. As soon as another field differs
    // too, the answer is 2, as the last row shows, because repainting columns would leave the rest
    // of the picture out of date.
    const Case cases[] {
        { "nothing", [] (Key&) {}, 0 },
        { "forced while playing", [] (Key& k) { k.forced = true; }, 0 },
        { "forced while stopped", [] (Key& k) { k.forced = true; k.playing = false; }, 2 },
        { "state revision", [] (Key& k) { ++k.stateRevision; }, 2 },
        { "playing", [] (Key& k) { k.playing = false; }, 2 },
        { "view mask", [] (Key& k) { k.viewMask = 4; }, 2 },
        { "page", [] (Key& k) { k.page = 1; }, 2 },
        { "width", [] (Key& k) { ++k.width; }, 2 },
        { "height", [] (Key& k) { ++k.height; }, 2 },
        { "macro hash", [] (Key& k) { ++k.macroHash; }, 2 },
        { "melodic pass", [] (Key& k) { ++k.melodicPass; }, 2 },
        { "rhythm pass", [] (Key& k) { ++k.rhythmPass; }, 2 },
        { "chord pass", [] (Key& k) { ++k.chordPass; }, 2 },
        { "fill", [] (Key& k) { k.fill = true; }, 2 },
        { "variant pending", [] (Key& k) { k.variantPending = true; }, 2 },
        { "input key", [] (Key& k) { k.inputKey = 5; }, 2 },
        { "harmony hash", [] (Key& k) { ++k.harmonyHash; }, 2 },
        { "parameter hash", [] (Key& k) { ++k.parameterHash; }, 2 },
        { "snapshot", [] (Key& k) { k.snapshot = reinterpret_cast<const EngineSnapshot*> (&otherSnapshotAddress); }, 2 },
        { "lane clock hash", [] (Key& k) { ++k.laneClockHash; }, 2 },
        { "training set hash", [] (Key& k) { ++k.trainingSetHash; }, 2 },
        { "melodic step", [] (Key& k) { ++k.melodicStep; }, 1 },
        { "rhythm position", [] (Key& k) { ++k.rhythmPosition; }, 1 },
        { "chord position", [] (Key& k) { ++k.chordPosition; }, 1 },
        { "step in phrase", [] (Key& k) { ++k.stepInPhrase; }, 1 },
        { "playhead and a field", [] (Key& k) { ++k.melodicStep; k.fill = true; }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a fresh copy of the base, so the changes do not add up from row to
        // row.
        auto next = base;
        c.change (next);
        EXPECT_EQ (StepsPanel::compareRenderKeys (base, next), c.expected);
    }
}

TEST_F (StepsPanelRedraw, HashesAreWordWiseFnvAndTheTextHash)
{
    // Reference: Python, h = 2166136261; for w: h = ((h ^ (w & 0xffffffff)) * 16777619) & 0xffffffff,
    // w = round (float32 (v) * 10000) (halves to even).
    const float values[] { 0.03125f, 0.09375f, -0.03125f, 0.25f, 1.0f, -1.0f, 0.0f, 0.3f };
    const std::int32_t words[] { 312, 938, -312, 2500, 10000, -10000, 0, 3000 };
    auto hash = StepsPanel::fnvOffsetBasis;

    for (size_t i = 0; i < std::size (values); ++i)
    {
        EXPECT_EQ (StepsPanel::hashWordOf (values[i]), words[i]) << values[i];
        hash = StepsPanel::fnvAdd (hash, StepsPanel::hashWordOf (values[i]));
    }

    EXPECT_EQ (StepsPanel::fnvOffsetBasis, 2166136261u);
    EXPECT_EQ (hash, 3955125523u);
    // NaN and 1e30 have no int32 value, and converting them directly is undefined in C++. The hash
    // gives them fixed words, 0 and the largest int32, so that equal states still hash alike.
    EXPECT_EQ (StepsPanel::hashWordOf (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (StepsPanel::hashWordOf (1.0e30f), std::numeric_limits<std::int32_t>::max());

    EXPECT_EQ (StepsPanel::textHash ("A"), 65u);
    EXPECT_EQ (StepsPanel::textHash ("X"), 88u);
    // The text hash is h x 31 + the next character: "Se" gives 83 x 31 + 101 = 2674, and carrying
    // on through "Selkor" ends at 2472818964. That is above the signed 32-bit range, so the result
    // has to be compared as unsigned.
    EXPECT_EQ (StepsPanel::textHash ("Selkor"), 2472818964u);
}

TEST_F (StepsPanelRedraw, RenderParametersAreListedOnceAndOnlyThoseThatExist)
{
    const auto idList = StepsPanel::renderParameterIds (engine.lanes);
    // The list has 10 named parameters, 21 rhythm voices with 4 x 6 each and 43 lanes with 7 each:
    // 10 + 504 + 301 = 815. The highest indices, voice 20 and lane 42 with parameter 6, are looked
    // up below.
    ASSERT_EQ (idList.size(), 10 + 21 * 4 * 6 + 43 * 7);

    for (auto* named : { "SCALE:MODE", "SCALE:KEY", "SCALE:SOURCE", "NOTE:TRANSPOSE", "NOTE:ROOTKEY", "NOTE:LENGTH",
                         "PATTERN:ZOOM", "MELODIC:MUTE", "RHYTHM:MUTE", "CHORD:SOURCE" })
        EXPECT_TRUE (idList.contains (named)) << named;

    EXPECT_TRUE (idList.contains (selkor::rhythmVoiceParameterId (0, "trigger", "ITERATIONS")));
    EXPECT_TRUE (idList.contains (selkor::rhythmVoiceParameterId (20, "humanize", "ROTATION")));
    EXPECT_TRUE (idList.contains (engine.lanes.parameterId (0, 0)));
    EXPECT_TRUE (idList.contains (engine.lanes.parameterId (42, 6)));
    EXPECT_FALSE (idList.contains ({}));

    // Not every listed id has to exist in the engine. The ones that resolve to a value are counted
    // here, and the panel must keep exactly that many pointers, none of them null.
    auto existing = 0;

    for (const auto& id : idList)
        existing += engine.parameters.getRawParameterValue (id) != nullptr ? 1 : 0;

    auto& p = build();
    // The pointers are looked up by the first key, not by the constructor. The second key must
    // find them in the same buffer, since an unchanged data() address means that the list was not
    // built again elsewhere.
    EXPECT_TRUE (p.renderParameterValues().empty());
    p.computeRenderKey (false);
    const auto* listed = p.renderParameterValues().data();
    EXPECT_EQ ((int) p.renderParameterValues().size(), existing);
    EXPECT_GT (existing, 10);

    for (const auto* value : p.renderParameterValues())
        EXPECT_NE (value, nullptr);

    p.computeRenderKey (false);
    EXPECT_EQ (p.renderParameterValues().data(), listed);
    EXPECT_EQ ((int) p.renderParameterValues().size(), existing);
}

TEST_F (StepsPanelRedraw, TwoEqualTicksRepaintNothing)
{
    setMelodicSteps (16);
    auto& p = buildRecorded();

    // The first tick has no earlier key to match and repaints everything once. The second sees an
    // equal key and must leave the record empty.
    EXPECT_EQ (tick(), 2);
    EXPECT_EQ (wholeRepaintsOf (p), 1);

    EXPECT_EQ (tick(), 0);
    EXPECT_TRUE (redraws.empty());
    savePictureWithRedraws();
}

TEST_F (StepsPanelRedraw, ChangesWhileStoppedRepaintFully)
{
    setMelodicSteps (16);
    auto& p = buildRecorded();
    // The training set gets a known value before the first tick. The case that later sets "D" is
    // then certain to be a change.
    settings().setValue ("rhythm/trainset", "A");
    tick();

    // The value is normalised to 0..1, as hosts pass it. A failed ASSERT leaves only this lambda;
    // the case would then fail at the key comparison, since nothing was changed.
    const auto setParameter = [this] (const char* id, float normalised)
    {
        auto* parameter = engine.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (normalised);
    };

    struct Case { const char* name; std::function<void()> change; };
    const Case cases[] {
        { "macro", [this] { engine.setMacroValue (1, 0.5f); } },
        { "scale", [&] { setParameter ("SCALE:MODE", 0.7f); } },
        { "key", [&] { setParameter ("SCALE:KEY", 0.4f); } },
        { "lane parameter", [&] { setParameter (engine.lanes.parameterId (octaveLane, LaneDefinitions::threshold), 0.9f); } },
        { "training set", [this] { settings().setValue ("rhythm/trainset", "D"); } },
        { "unknown training set", [this] { settings().setValue ("rhythm/trainset", "q"); } },
        { "pass chosen", [this] { engine.setStoppedPass (2); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The key is taken on both sides of the change, which tests the key itself, and the tick
        // then tests the panel's remembered one. The second tick must return 0: a 2 there would
        // mean that the new key was not stored and the panel repaints on every tick.
        const auto before = p.computeRenderKey (false);
        c.change();
        EXPECT_EQ (StepsPanel::compareRenderKeys (before, p.computeRenderKey (false)), 2);
        EXPECT_EQ (tick(), 2);
        EXPECT_EQ (wholeRepaintsOf (p), 1);
        EXPECT_EQ (tick(), 0);
        EXPECT_TRUE (redraws.empty());
    }

    // The last set chosen was "q", which is unknown, and the key holds the hash of "X" for it.
    EXPECT_EQ (p.computeRenderKey (false).trainingSetHash, StepsPanel::textHash ("X"));

    // The engine's one-shot request after a pass change: one full repaint, then quiet again.
    EXPECT_EQ (tick (true), 2);
    EXPECT_EQ (wholeRepaintsOf (p), 1);
    EXPECT_EQ (tick (false), 0);
    EXPECT_TRUE (redraws.empty());
    savePictureWithRedraws();
}

TEST_F (StepsPanelRedraw, PlayheadRangesAreClippedToThePage)
{
    using Range = StepsPanel::ColumnRange;
    struct Case { const char* name; int oldStep, newStep, lead, first, count, tail; std::vector<Range> expected; };

    // A playhead at step s dirties the columns from s - 1 - lead up to but not including s + 2 +
    // tail, clipped to the page. Step 4 with lead 2 and tail 2 gives 1 to 8; step 17 on a page of
    // 16 to 32 gives 16 to 19. A range left empty by the clipping is dropped, so a step off the
    // page gives none.
    const Case cases[] {
        { "one step on", 4, 5, 0, 0, 16, 0, { { 3, 6 }, { 4, 7 } } },
        { "overhang widens both sides", 4, 5, 2, 0, 16, 2, { { 1, 8 }, { 2, 9 } } },
        { "negative lead counts as none", 4, 5, -3, 0, 16, -1, { { 3, 6 }, { 4, 7 } } },
        { "clipped at the page start", 16, 17, 0, 16, 16, 0, { { 16, 18 }, { 16, 19 } } },
        { "clipped at the page end", 30, 31, 0, 16, 16, 0, { { 29, 32 }, { 30, 32 } } },
        { "wrap to the first column", 15, 0, 0, 0, 16, 0, { { 14, 16 }, { 0, 2 } } },
        { "old step off the page", 3, 16, 0, 16, 16, 0, { { 16, 18 } } },
        { "both off the page", 3, 40, 0, 16, 16, 0, {} },
        { "empty page", 0, 0, 0, 0, 0, 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ranges = StepsPanel::playheadRepaintRanges (c.oldStep, c.newStep, c.lead, c.first, c.count, c.tail);
        // The sizes have to match before the loop runs, because it uses the same index for both
        // lists.
        ASSERT_EQ (ranges.count, (int) c.expected.size());

        for (int i = 0; i < ranges.count; ++i)
            EXPECT_TRUE (ranges.ranges[(size_t) i] == c.expected[(size_t) i])
                << ranges.ranges[(size_t) i].start << ".." << ranges.ranges[(size_t) i].end;
    }
}

TEST_F (StepsPanelRedraw, ColumnRectanglesLeaveTwoPixelsEachSide)
{
    // x0 is 3 + 20.25 + 0.5 = 23.75, and column 18 is the third on a page that starts at 16. The
    // left edge is rounded down and the right edge up, so a column that ends inside a pixel still
    // has that pixel repainted; the width is 79 - 42 = 37.
    StepsPanel::Geometry g;
    g.firstStep = 16;
    g.stepWidth = 10.5f;
    g.leftMargin = 3;
    g.laneColumn = 20.25f;
    g.centringOffset = 0.5f;

    // x0 = 23.75: left = 2 x 10.5 + 23.75 - 2 = 42.75 -> 42; right = 42.75 + 3 x 10.5 + 4 = 78.25 -> 79.
    EXPECT_EQ (StepsPanel::columnRectangle (g, 18, 21, 40), juce::Rectangle<int> (42, 0, 37, 40));
}

TEST_F (StepsPanelRedraw, MelodicPlayheadRepaintsTheColumnsAroundItAndTheKeyboardColumn)
{
    auto& p = playMelodic (16, 4);
    auto& grid = p.melodicGrid();
    ASSERT_TRUE (grid.isVisible());

    setPlaying (true, 5);
    EXPECT_EQ (tick(), 1);
    EXPECT_EQ (wholeRepaintsOf (p), 0);

    const auto keyboardColumn = juce::Rectangle<int> (0, 0, (int) std::ceil (p.geometry().stepsLeft()), grid.getHeight());
    // From step 4 to 5 the old playhead's columns 3 to 6 come first, then the new one's 4 to 7,
    // then the strip left of the steps. The lists are compared in order, so a changed repaint
    // order fails here too.
    const std::vector<juce::Rectangle<int>> expected { columns (grid, 3, 6), columns (grid, 4, 7), keyboardColumn };
    EXPECT_EQ (areasOf (grid), expected);
    EXPECT_EQ (p.drawnPlayhead().melodicStep, 5);

    // The aspect rows may be hidden or have no room at this size, and then nothing is expected of
    // them. If they are shown, they repaint one area for the old step and one for the new.
    if (p.melodicAspectRows().isVisible() && ! p.melodicAspectRows().getBounds().isEmpty())
        EXPECT_EQ (areasOf (p.melodicAspectRows()).size(), 2u);

    savePictureWithRedraws();

    // The grid's overhang widens the columns on both sides.
    grid.overhang = 2;
    setPlaying (true, 6);
    EXPECT_EQ (tick(), 1);
    const std::vector<juce::Rectangle<int>> widened { columns (grid, 2, 9), columns (grid, 3, 10), keyboardColumn };
    EXPECT_EQ (areasOf (grid), widened);
}

TEST_F (StepsPanelRedraw, MelodicWrapRepaintsColumnByColumn)
{
    auto& p = playMelodic (16, 15);
    auto& grid = p.melodicGrid();

    // Position 16 is step 0 of the next pass. Both steps are on the only page, so no full repaint
    // is needed: step 15 is clipped to 14 to 16 and step 0 to 0 to 2.
    setPlaying (true, 16);
    EXPECT_EQ (tick(), 1);
    EXPECT_EQ (wholeRepaintsOf (p), 0);
    ASSERT_GE (areasOf (grid).size(), 2u);
    EXPECT_EQ (areasOf (grid)[0], columns (grid, 14, 16));
    EXPECT_EQ (areasOf (grid)[1], columns (grid, 0, 2));
    savePictureWithRedraws();
}

TEST_F (StepsPanelRedraw, PlayheadLeavingThePageRepaintsFully)
{
    auto& p = playMelodic (32, 15);
    ASSERT_EQ (p.geometry().pageCount, 2);

    // Step 16 is on the next page: only a full repaint (which flips the page) can show it.
    setPlaying (true, 16);
    // The tick still answers 1, because the result tells what changed in the key and not how much
    // was painted. The whole repaint shows in the record instead.
    EXPECT_EQ (tick(), 1);
    EXPECT_EQ (wholeRepaintsOf (p), 1);

    // Stopping is a change of the key's fields.
    setPlaying (false);
    EXPECT_EQ (tick(), 2);
    EXPECT_EQ (p.drawnPlayhead().melodicStep, -1);
}

TEST_F (StepsPanelRedraw, RememberingThePlayheadResetsTheOverhangs)
{
    auto& p = playMelodic (16, 7);
    p.melodicGrid().overhang = 3;
    p.rhythmGrid().overhang = 2;
    p.rhythmGrid().overhangMeasured = true;

    // Remembering takes over the key's positions and clears the overhangs along with the flag that
    // says they were measured. An overhang set before this call is therefore lost.
    p.rememberPlayhead (p.computeRenderKey (false));
    EXPECT_EQ (p.melodicGrid().overhang, 0);
    EXPECT_EQ (p.rhythmGrid().overhang, 0);
    EXPECT_FALSE (p.rhythmGrid().overhangMeasured);
    EXPECT_EQ (p.drawnPlayhead().melodicStep, 7);
    EXPECT_EQ (p.drawnPlayhead().stepInPhrase, 7);
}

TEST_F (StepsPanelRedraw, RhythmLaneColumnsRepaintWholeOrFullyAsTheyMove)
{
    setMelodicSteps (16);
    makeRhythmVoices (2);
    engine.rhythmSequencer.patternLength.store (16);
    auto& p = buildRecorded();
    p.setRhythmView (true, false);
    setPlaying (true, 4);
    p.updatePaging();

    Gui::StepGridChild* aspects = &p.rhythmAspectRows();
    Gui::StepGridChild* editor = &p.deviationEditor();
    Gui::StepGridChild* lanes = &p.automationLanesPanel();

    // All three shown at once, in bands of their own, so each case's picture shows which one repainted.
    ASSERT_FALSE (aspects->getBounds().isEmpty());
    // The bands are set by hand after the paging pass, since the layout does not show these three
    // together. Running resized() after this could move them again.
    editor->setBounds (0, 60, p.getWidth(), 110);
    lanes->setBounds (0, 180, p.getWidth(), 110);

    for (auto* child : { aspects, editor, lanes })
        child->setVisible (true);

    enum Outcome { columnsOnly, whole, full };
    struct Case { const char* name; Gui::StepGridChild* child; int from, to; Outcome outcome; };

    // The aspect rows can follow a forward move by columns, but a backward move or a lost column
    // needs the whole panel. The deviation editor repaints itself whole in both directions, and
    // the automation lanes use columns forward and repaint whole backward.
    const Case cases[] {
        { "aspect rows forward", aspects, 3, 5, columnsOnly },
        { "aspect rows backward", aspects, 5, 2, full },
        { "aspect rows lose their column", aspects, 5, -1, full },
        { "deviation editor forward", editor, 3, 4, whole },
        { "deviation editor backward", editor, 5, 1, whole },
        { "automation forward", lanes, 3, 4, columnsOnly },
        { "automation backward", lanes, 5, 2, whole },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // All three children are parked at column 3 and then just the tested one is moved, so a
        // repaint of either of the others can only be a mistake.
        for (auto* child : { aspects, editor, lanes })
            child->playheadColumn = 3;

        c.child->playheadColumn = c.from;
        const auto key = p.computeRenderKey (false);
        ASSERT_GE (key.stepInPhrase, 0);
        // The same key is remembered here and passed to repaintPlayheadOnly() below. The playhead
        // positions are then equal, and the child's own column is the one thing that differs.
        p.rememberPlayhead (key);

        c.child->playheadColumn = c.to;
        redraws.clear();
        // A result of false means that the move cannot be shown piecemeal and the caller has to
        // repaint the panel in full.
        const auto done = p.repaintPlayheadOnly (key);

        EXPECT_EQ (done, c.outcome != full);

        if (c.outcome == whole)
            EXPECT_EQ (wholeRepaintsOf (*c.child), 1);

        // A forward move gives one rectangle from the old column through the new one: 3 to 5
        // repaints columns 3, 4 and 5, so the column that was jumped over is included.
        if (c.outcome == columnsOnly)
            EXPECT_EQ (areasOf (*c.child), std::vector<juce::Rectangle<int>> { columns (*c.child, c.from, c.to + 1) });

        // Only the moved panel repaints.
        for (const auto& r : redraws)
            EXPECT_EQ (r.component, c.child);

        if (done)
            EXPECT_EQ (c.child->currentColumn(), c.to);

        savePictureWithRedraws ("rhythm_" + juce::String (c.name).replaceCharacter (' ', '_'));
    }
}

TEST_F (StepsPanelRedraw, ChordTimelineRepaintsInsideABlockAndWholeAcrossBlocks)
{
    // Blocks: 0..3 (onset 0 held three steps), 4..7 (onset 4 held three steps).
    engine.chordSequencer.stepCount.store (8);

    // The fourth value is 0 on steps 0 and 4, where a chord starts, and 1 on the steps that hold
    // it. Through % 4 this makes two blocks of four.
    for (int step = 0; step < 8; ++step)
        bind (engine.chordSequencer.steps[(size_t) step].values[3], step % 4 == 0 ? 0 : 1);

    setMelodicSteps (16);
    auto& p = buildRecorded();
    p.setChordView (true, false);
    setPlaying (true, 1);
    p.updatePaging();

    auto& timeline = p.chordTimeline();
    ASSERT_EQ (timeline.blockStartAt (2), 0);
    ASSERT_EQ (timeline.blockStartAt (5), 4);
    ASSERT_TRUE (timeline.isVisible());

    // Remembering the key directly sets the starting point at chord step 1 without going through a
    // tick, and the calls below are compared with it.
    p.rememberPlayhead (p.computeRenderKey (false));
    ASSERT_EQ (p.drawnPlayhead().chordStep, 1);

    setPlaying (true, 2);
    redraws.clear();
    EXPECT_TRUE (p.repaintPlayheadOnly (p.computeRenderKey (false)));
    // Steps 1 and 2 are in the same block, so one rectangle over both columns is enough and the
    // count of block changes stays at 0.
    EXPECT_EQ (areasOf (timeline), std::vector<juce::Rectangle<int>> { columns (timeline, 1, 3) });
    EXPECT_EQ (p.drawnPlayhead().chordBlockChanges, 0);
    savePictureWithRedraws ("chord_inside_a_block");

    // Step 4 opens the second block. The timeline is repainted whole but the panel is not, which
    // is why the call still returns true.
    setPlaying (true, 4);
    redraws.clear();
    EXPECT_TRUE (p.repaintPlayheadOnly (p.computeRenderKey (false)));
    EXPECT_EQ (wholeRepaintsOf (timeline), 1);
    EXPECT_EQ (p.drawnPlayhead().chordBlockChanges, 1);
    savePictureWithRedraws ("chord_across_blocks");

    // Wrapping back to the first chord step cannot be done column by column.
    setPlaying (true, 8);
    EXPECT_FALSE (p.repaintPlayheadOnly (p.computeRenderKey (false)));
}

TEST_F (StepsPanelRedraw, StepEditsRepaintOnlyTheirColumns)
{
    setMelodicSteps (32);
    auto& p = buildRecorded();
    p.updatePaging();
    auto& grid = p.melodicGrid();

    redraws.clear();
    p.repaintMelodicStep (6);
    // An edited step takes its neighbours with it: step 6 repaints columns 5, 6 and 7.
    EXPECT_EQ (areasOf (grid), std::vector<juce::Rectangle<int>> { columns (grid, 5, 8) });
    EXPECT_EQ (wholeRepaintsOf (p), 0);
    savePictureWithRedraws();

    redraws.clear();
    // The page shows steps 0 to 15, so an edit to step 20 has nothing on screen to repaint.
    p.repaintMelodicStep (20);   // on the second page
    EXPECT_TRUE (redraws.empty());

    p.repaintRhythmVoice (2);    // not the rhythm view
    EXPECT_EQ (p.drawnPlayhead().lastEditedVoice, -1);

    makeRhythmVoices (4);
    p.setRhythmView (true, false);
    p.updatePaging();
    redraws.clear();
    // In the rhythm view the melodic grid is not shown and the edit is ignored, just as the rhythm
    // voice was ignored in the melodic view above.
    p.repaintMelodicStep (6);
    EXPECT_TRUE (redraws.empty());
    // A negative voice is refused and leaves lastEditedVoice at -1; a real one is remembered.
    p.repaintRhythmVoice (-1);
    EXPECT_EQ (p.drawnPlayhead().lastEditedVoice, -1);
    p.repaintRhythmVoice (2);
    EXPECT_EQ (p.drawnPlayhead().lastEditedVoice, 2);
}


TEST_F (StepsPanelRedraw, APlayheadStepRepaintsTheOldAndNewColumnOfEveryLanePanelShown)
{
    // Sixteen steps of every part: one rhythm voice, a chord on every fourth step, and an
    // automation lane on the melodic clock.
    setMelodicSteps (16);
    makeRhythmVoices (1);
    auto rhythm = root.getChildWithName (ids::rhythm);
    rhythm.setProperty (ids::steps, 16, nullptr);
    rhythm.getChild (0).setProperty (ids::voiceSteps, 16, nullptr);
    // The lengths were written straight into the tree, without an undo manager. Publishing comes
    // after both of them so that the engine gets a pattern with 16 steps in the part and in its
    // voice.
    engine.publishRhythmPattern (-1);
    engine.chordSequencer.stepCount.store (16);

    for (int step = 0; step < 16; ++step)
        bind (engine.chordSequencer.steps[(size_t) step].values[3], step % 4 == 0 ? 0 : 1);

    root.setProperty (ids::showAspects, 2, nullptr);
    const auto lane = engine.automationLanes.assignAutomationLane (0);
    ASSERT_GE (lane, firstAutomationLane);

    // A point of the panel on a column's background: in the LED rows just inside the cell's
    // corner, in the automation lanes just inside the gate row's top.
    const auto inLedCell = [] (const Gui::LedRowLayout& r, const juce::Component& rows, int column)
    {
        // The cell position is relative to the rows, while the picture is of the whole panel, so
        // the child's position is added. 3 px in and 2 px down keeps the point off the cell's
        // edge.
        return rows.getPosition() + juce::Point<float> (r.cellX (column) + 3.0f, r.rowTop (0) + 2.0f).roundToInt();
    };
    const auto inGateRow = [] (StepsPanel& p, int column)
    {
        Gui::AutomationPanel::LaneAreas a;
        EXPECT_TRUE (p.automationLanesPanel().laneAreas (a));
        return juce::Point<float> (a.stepLeft (column) + 3.0f, a.gateTop + 1.0f).roundToInt();
    };
    // Takes a pointer to the panel method that returns the rows, so one helper serves the chord
    // and the rhythm rows although their types differ. inLedCell is captured by value because the
    // returned lambda is used after this call has ended.
    const auto ledRows = [inLedCell] (auto& (StepsPanel::*rows)())
    {
        return [inLedCell, rows] (StepsPanel& p, int column) { auto& r = (p.*rows)(); return inLedCell (r.rowLayout(), r, column); };
    };

    // The deviation editor's bar area starts 4 px down its own top.
    const auto inDeviationBars = [] (StepsPanel& p, int column)
    {
        const auto& g = p.geometry();
        return p.deviationEditor().getPosition()
               + juce::Point<float> (g.stepLeft (column) + 3.0f, 6.0f).roundToInt();
    };

    using Probe = std::function<juce::Point<int> (StepsPanel&, int)>;
    // Every case builds its own panel, so the table holds functions that find the child and the
    // probe point in a given panel. A stored reference would belong to a panel from another case.
    struct Case { const char* name; bool chordView, automation, deviation; std::function<Gui::StepGridChild& (StepsPanel&)> child;
                  Probe background; };
    const Case cases[] {
        { "chord rows", true, false, false, [] (StepsPanel& p) -> Gui::StepGridChild& { return p.chordAspectRows(); },
          ledRows (&StepsPanel::chordAspectRows) },
        { "rhythm rows", false, false, false, [] (StepsPanel& p) -> Gui::StepGridChild& { return p.rhythmAspectRows(); },
          ledRows (&StepsPanel::rhythmAspectRows) },
        { "automation in the chord view", true, true, false,
          [] (StepsPanel& p) -> Gui::StepGridChild& { return p.automationLanesPanel(); }, inGateRow },
        { "automation in the rhythm view", false, true, false,
          [] (StepsPanel& p) -> Gui::StepGridChild& { return p.automationLanesPanel(); }, inGateRow },
        { "deviation editor in the chord view", true, false, true,
          [] (StepsPanel& p) -> Gui::StepGridChild& { return p.deviationEditor(); }, inDeviationBars },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous case left the transport running at step 4. Stopping it first makes the
        // start at step 3 a real change of state for the new panel.
        setPlaying (false);
        auto& p = buildRecorded (900, 420);
        p.setPageSize (16, false);
        p.setChordView (c.chordView, false);
        p.setRhythmView (! c.chordView, false);
        p.setShowAutomation (c.automation, false);
        p.setShowDeviation (c.deviation, false);

        if (c.automation)
            p.setShownAutomationLane (lane, false);

        p.updatePaging();
        // The views were switched without a layout of their own being relied on, so the bounds are
        // brought up to date here, before the child's size is checked.
        p.resized();
        auto& child = c.child (p);
        ASSERT_TRUE (child.isVisible());
        ASSERT_FALSE (child.getBounds().isEmpty());

        setPlaying (true, 3);
        // Starting the transport changes the playing field, which calls for a full repaint and
        // puts the child's remembered column at 3.
        EXPECT_EQ (tick(), 2);
        EXPECT_EQ (child.currentColumn(), 3);

        // Only the playhead moved: the panel repaints exactly the two columns, nothing whole.
        setPlaying (true, 4);
        EXPECT_EQ (tick(), 1);
        EXPECT_EQ (wholeRepaintsOf (p), 0);
        EXPECT_EQ (wholeRepaintsOf (child), 0);
        // Columns 3 and 4 are next to each other and come as one rectangle, 3 up to but not
        // including 5. Two separate areas would fail, as would one that took in a neighbour.
        EXPECT_EQ (areasOf (child), std::vector<juce::Rectangle<int>> { columns (child, 3, 5) });
        EXPECT_EQ (child.currentColumn(), 4);
        EXPECT_EQ (p.drawnPlayhead().stepInPhrase, 4);

        // Nothing more moves: nothing repaints.
        EXPECT_EQ (tick(), 0);
        EXPECT_TRUE (redraws.empty());

        // The picture at step 4: its column washed, the one two steps on not.
        const auto picture = selkor::test::snapshotOf (p);
        const auto washed = picture.getPixelAt (c.background (p, 4).x, c.background (p, 4).y);
        const auto plain = picture.getPixelAt (c.background (p, 6).x, c.background (p, 6).y);
        EXPECT_GT (washed.getPerceivedBrightness(), plain.getPerceivedBrightness() + 0.01f)
            << washed.toDisplayString (false) << " against " << plain.toDisplayString (false);
        savePicture (juce::String ("step 4, ") + c.name);
    }
}
