/*
 * Checks the deviation editor in its chord, rhythm and melodic views: which lane it shows, how a
 * press becomes a step and a value, where that value is stored, and what the threshold line, hover
 * and menu say. The fixture prepares one pattern for each view, then showChord(), showRhythm() or
 * showMelodic() picks the lane. pointFor() turns a step and a value into a mouse position, which
 * press() and dragTo() send to the editor. Writes are checked against the engine and the open undo
 * transaction. Some cases set view properties straight in the state tree, because the editor reads
 * its lane afresh at each call.
 */
#include "Engine/Undo/TransactionName.h"
#include "Gui/Lanes/DeviationEditor.h"
#include "Gui/MainPanel/MacroPanel.h"
#include "SelkorEngine.h"
#include "Service/Bond/BrainBus.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Support/ChordPanelFixture.h"
#include "Support/DarkSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

namespace
{
    namespace mouse = selkor::test::mouse;
    namespace ids = selkor::ids;
    using Gui::DeviationEditor;

    /** A steps panel whose deviation editor shows the lane a case picks: a 16-step chord
        pattern, one rhythm voice of 16 steps in a 32-step rhythm pattern, a 16-step melodic
        pattern with every lane at one pass. */
    class DeviationEditorFixture : public selkor::test::ChordPanelFixture
    {
    protected:
        // Fills the rhythm tree before publishing it, so that the published pattern includes the
        // voice's lanes. The lanes get 32 entries to match the pattern although the voice itself
        // has 16 steps. The null undo manager keeps all this out of the undo history, where the
        // cases count their own steps. The editor starts on a melodic lane.
        DeviationEditor& makeEditor (int width = 900, int height = 420)
        {
            makeRhythmVoices (1);
            auto rhythm = root.getChildWithName (ids::rhythm);
            rhythm.setProperty (ids::steps, 32, nullptr);
            auto voice = rhythm.getChild (0);
            voice.setProperty (ids::voiceSteps, 16, nullptr);
            for (const auto* lane : SelkorEngine::rhythmLaneRows)
                ensureVoiceDeviationLane (voice, lane, 32, nullptr);
            engine.publishRhythmPattern (-1);
            setMelodicSteps (16);
            makeOnePass();
            makeChords ("C...G...a...F...", width, height);
            root.setProperty (ids::showAspects, 0, nullptr);
            showMelodic (mutedLane);
            return editor();
        }

        static constexpr int mutedLane = muteLane;

        DeviationEditor& editor() { return panel->deviationEditor(); }

        // The view decides whether the editor is shown and where, so paging and layout must run
        // after each switch, or its bounds would be those of the previous view.
        void relayout()
        {
            panel->updatePaging();
            panel->resized();
        }

        // Sets every view flag instead of relying on what the last view left behind. The deviation
        // display is on by default because the chord view shows no lane without it.
        void showChord (int lane, bool deviation = true)
        {
            panel->setRhythmView (false, false);
            panel->setChordView (true, false);
            panel->setShowDeviation (deviation, false);
            panel->setCurrentChordDeviation (lane, false);
            relayout();
        }

        // The display is off by default here, unlike in the chord view: a rhythm lane counts as
        // shown either way.
        void showRhythm (int lane, bool deviation = false)
        {
            panel->setChordView (false, false);
            panel->setRhythmView (true, false);
            panel->setShowDeviation (deviation, false);
            panel->setCurrentRhythmDeviation (lane, false);
            relayout();
        }

        // There is no flag for the melodic view, it is what remains with chord and rhythm both
        // off. It needs the display on and a focused lane.
        void showMelodic (int lane)
        {
            panel->setChordView (false, false);
            panel->setRhythmView (false, false);
            panel->setShowDeviation (true, false);
            panel->setFocusLane (lane, false);
            relayout();
        }

        /** The middle of a shown step's column at value v's height. */
        juce::Point<float> pointFor (int shownStep, int v)
        {
            const auto& g = panel->geometry();
            const auto x = g.stepsLeft() - (float) editor().getX() + ((float) (shownStep - g.firstStep) + 0.5f) * g.stepWidth;
            const auto h = (float) std::max (1, editor().getHeight() - 8);
            return { x, (1.0f - (float) v / 100.0f) * h + 4.0f };
        }

        void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            editor().mouseDown (mouse::eventAt (editor(), p, mods));
        }

        // Takes the press position as well, since JUCE drag events carry it. The drag belongs to
        // the last press(), which must have come first.
        void dragTo (juce::Point<float> p, juce::Point<float> from, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            editor().mouseDrag (mouse::eventAt (editor(), p, mods, 1, from, true));
        }

        // The transaction's name holds both the action's id and the label for the user, and this
        // splits them.
        TransactionName openTransaction() const { return parseTransactionName (engine.undoManager.getCurrentTransactionName()); }

        juce::Image shoot (const juce::String& caseName)
        {
            return selkor::test::snapshotOnBackground (editor(), caseName, juce::Colour (0xff111111));
        }
    };

    //==============================================================================
    TEST_F (DeviationEditorFixture, TheShownLaneComesFromTheViewStateAtEveryCall)
    {
        auto& e = makeEditor();

        struct Case { const char* what; bool chord, rhythm, deviation; int rhythmLane, focus; bool shown; };
        // The chord and melodic views need the display, the rhythm view ignores it. Rhythm lane 5
        // is past the last lane and shows nothing instead of falling back to a lane, and so does a
        // melodic view with focus -1.
        const Case cases[] {
            { "chord view, display off", true, false, false, 0, -1, false },
            { "chord view, display on", true, false, true, 0, -1, true },
            { "rhythm view, display off", false, true, false, 2, -1, true },
            { "rhythm view past its lanes", false, true, true, 5, -1, false },
            { "melodic, no focus", false, false, true, 0, -1, false },
            { "melodic, display off", false, false, false, 0, 3, false },
            { "melodic, focused lane", false, false, true, 0, 3, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            root.setProperty (ids::showChord, c.chord ? 1 : 0, nullptr);
            root.setProperty (ids::showRhythm, c.rhythm ? 1 : 0, nullptr);
            root.setProperty (ids::showDeviation, c.deviation ? 1 : 0, nullptr);
            root.setProperty (ids::currentRhythmDeviation, c.rhythmLane, nullptr);
            root.setProperty (ids::focusLane, c.focus, nullptr);
            EXPECT_EQ (e.hasShownLane(), c.shown);
        }

        // Indices out of range are clamped, never stored.
        root.setProperty (ids::currentChordDeviation, 7, nullptr);
        // The highest voice index is 20, so 25 reads as 20, just as chord lane 7 reads as 5 and
        // rhythm lane -3 as 0.
        root.setProperty (ids::currentRhythmVoice, 25, nullptr);
        root.setProperty (ids::currentRhythmDeviation, -3, nullptr);
        EXPECT_EQ (e.shownView().chordLane, 5);
        EXPECT_EQ (e.shownView().voice, 20);
        EXPECT_EQ (e.shownView().rhythmLane, 0);
        root.setProperty (ids::currentChordDeviation, -2, nullptr);
        EXPECT_EQ (e.shownView().chordLane, 0);
    }

    TEST_F (DeviationEditorFixture, TheChordViewWithoutTheDisplayDrawsAndWritesNothing)
    {
        auto& e = makeEditor();
        showChord (2, true);
        // Given a size by hand, so that the press lands inside the editor and an unchanged value
        // is not merely the result of empty bounds.
        e.setBounds (0, 0, 900, 200);
        const auto before = engine.getChordDeviationStepValue (2, 1);
        const auto transaction = engine.undoManager.getCurrentTransactionName();
        root.setProperty (ids::showDeviation, 0, nullptr);

        // Aims well away from the current value, at 10 if it is above 50 and at 90 otherwise, so
        // that a write could not go unnoticed.
        press (pointFor (1, before > 50 ? 10 : 90));
        EXPECT_EQ (engine.getChordDeviationStepValue (2, 1), before);
        // Even opening a transaction would count as a change here, since it would leave an empty
        // step in the undo history.
        EXPECT_EQ (engine.undoManager.getCurrentTransactionName(), transaction);

        // Samples every seventh pixel in both directions; each must still be the plain background.
        const auto picture = shoot ("chord-display-off");
        for (int y = 0; y < picture.getHeight(); y += 7)
            for (int x = 0; x < picture.getWidth(); x += 7)
                ASSERT_EQ (selkor::test::pixelAt (picture, x, y), juce::Colour (0xff111111)) << x << "," << y;
    }

    TEST_F (DeviationEditorFixture, ThePressHeightGivesTheValueAndOnePressAndDragIsOneUndoStep)
    {
        auto& e = makeEditor();
        showChord (2);
        ASSERT_TRUE (e.isVisible());
        ASSERT_GT (e.getHeight(), 40);

        // The bottom 4 px of the bar area write 0, the top edge 100.
        const auto x = pointFor (3, 50).x;
        int step = -1, value = -1;
        ASSERT_TRUE (e.stepAndValueAt ({ x, (float) e.getHeight() - 5.0f }, step, value));
        EXPECT_EQ (step, 3);
        EXPECT_EQ (value, 0);
        // The top edge lies above the bar area, which starts at 4 px, so the value is held at 100
        // and does not run past it.
        ASSERT_TRUE (e.stepAndValueAt ({ x, 0.0f }, step, value));
        EXPECT_EQ (value, 100);
        // Half a column left of the first step: the call must fail and not clamp to step 0.
        EXPECT_FALSE (e.stepAndValueAt ({ pointFor (0, 50).x - panel->geometry().stepWidth, 20.0f }, step, value)) << "left of x0";

        const auto was3 = engine.getChordDeviationStepValue (2, 3), was4 = engine.getChordDeviationStepValue (2, 4);
        // Closes off whatever the setup recorded, so that the undo below takes back this gesture
        // and nothing older.
        engine.undoManager.beginNewTransaction();
        press ({ x, (float) e.getHeight() - 5.0f });
        EXPECT_EQ (engine.getChordDeviationStepValue (2, 3), 0);
        EXPECT_EQ (openTransaction().actionId, "chord-deviation-value");
        EXPECT_EQ (openTransaction().label, "Drop5");

        // Shift changes nothing outside the melodic view.
        dragTo (pointFor (4, 80), pointFor (3, 0), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
        EXPECT_EQ (engine.getChordDeviationStepValue (2, 4), 80);
        shoot ("chord-drawn");

        // A single undo has to restore both steps. If the drag opened a transaction of its own,
        // step 4 would return and step 3 would stay at 0.
        engine.undoManager.undo();
        EXPECT_EQ (engine.getChordDeviationStepValue (2, 3), was3);
        EXPECT_EQ (engine.getChordDeviationStepValue (2, 4), was4);
    }

    TEST_F (DeviationEditorFixture, RhythmValuesAreWrittenWithTheDisplayOffAndFollowAViewSwitch)
    {
        auto& e = makeEditor();
        showRhythm (1, false);
        ASSERT_TRUE (e.hasShownLane());

        // The steps panel shows the editor only with the display on; placed by hand it works without.
        e.setBounds (0, 120, panel->getWidth(), 200);
        e.setVisible (true);

        press (pointFor (2, 30));
        EXPECT_EQ (engine.rhythmDeviationValueNow (0, 1, 2), 30);
        EXPECT_EQ (openTransaction().actionId, "rhythm-deviation-value");
        EXPECT_EQ (openTransaction().label, "Accent");
        // A lane number without a name of its own falls back to its index.
        EXPECT_EQ (DeviationEditor::rhythmLaneLabel (5), "lane 5");

        dragTo (pointFor (3, 60), pointFor (2, 30), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
        EXPECT_EQ (engine.rhythmDeviationValueNow (0, 1, 3), 60) << "shift holds nothing here";

        // The lane is read again at the drag: a switch in between writes the newly shown lane.
        const auto ratchetBefore = engine.rhythmDeviationValueNow (0, 2, 4);
        const auto accentBefore = engine.rhythmDeviationValueNow (0, 1, 4);
        root.setProperty (ids::currentRhythmDeviation, 2, nullptr);
        // The target value is far from what lane 2 holds at step 4, so an unchanged value cannot
        // pass for a written one.
        dragTo (pointFor (4, ratchetBefore > 50 ? 10 : 90), pointFor (3, 60));
        EXPECT_EQ (engine.rhythmDeviationValueNow (0, 2, 4), ratchetBefore > 50 ? 10 : 90);
        EXPECT_EQ (engine.rhythmDeviationValueNow (0, 1, 4), accentBefore);
        shoot ("rhythm-drawn");
    }

    TEST_F (DeviationEditorFixture, AZoomedRhythmPhraseStretchesTheStepsAndAddsItsOffset)
    {
        auto& e = makeEditor();
        bind (engine.melodicSequencer.phraseZoom, 50);
        showRhythm (0, true);

        int offset = 0;
        // Returns the number of steps the zoom leaves visible and sets offset to the first of
        // them. Without an offset above 0 the case could not tell whether the editor adds it.
        const auto length = engine.applyPhraseZoom (std::max (1, engine.getRhythmPatternLength()), offset);
        ASSERT_GT (offset, 0);
        const auto& g = panel->geometry();
        // Fewer steps share the same width. For example, 32 columns of 20 px that show 16 steps
        // make each step 40 px wide.
        const auto width = (float) g.phraseLength * g.stepWidth / (float) length;
        const auto x0 = g.stepsLeft() - (float) e.getX();

        int step = -1, value = -1;
        // Two and a half widths in is the middle of the third visible step, so index 2 plus the
        // offset.
        ASSERT_TRUE (e.stepAndValueAt ({ x0 + 2.5f * width, 30.0f }, step, value));
        EXPECT_EQ (step, g.firstStep + 2 + offset);

        press ({ x0 + 3.5f * width, 30.0f });
        int written = 0;
        // Asks the editor for the value at the pressed point instead of computing it, so this case
        // checks the step and not the height mapping again.
        ASSERT_TRUE (e.stepAndValueAt ({ x0 + 3.5f * width, 30.0f }, step, written));
        EXPECT_EQ (engine.rhythmDeviationValueNow (0, 0, g.firstStep + 3 + offset), written);
        shoot ("rhythm-zoomed");
    }

    TEST_F (DeviationEditorFixture, AMelodicShiftDragHoldsTheLastUnshiftedValue)
    {
        auto& e = makeEditor();
        showMelodic (muteLane);
        ASSERT_TRUE (e.hasShownLane());
        // Kept for the four steps the gesture will touch; index 0 holds step 1, hence step - 1 in
        // the loop at the end.
        const int before[] { e.stepValue (1), e.stepValue (2), e.stepValue (3), e.stepValue (4) };
        engine.undoManager.beginNewTransaction();

        press (pointFor (1, 70));
        EXPECT_EQ (e.stepValue (1), 70);
        EXPECT_EQ (openTransaction().actionId, "melodic-deviation-value");
        EXPECT_EQ (openTransaction().label, "Mute");

        const auto shift = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier;
        // The two shifted points aim at 20 and 95, one below and one above the held 70, so
        // following the mouse in either direction would show.
        dragTo (pointFor (2, 20), pointFor (1, 70), shift);
        dragTo (pointFor (3, 95), pointFor (1, 70), shift);
        EXPECT_EQ (e.stepValue (2), 70);
        EXPECT_EQ (e.stepValue (3), 70);

        // Without shift the height counts again, and 40 replaces 70 as the value a later
        // shift-drag would hold.
        dragTo (pointFor (4, 40), pointFor (1, 70));
        EXPECT_EQ (e.stepValue (4), 40);
        EXPECT_EQ (e.lastValue(), 40);
        shoot ("melodic-shift-drag");

        // Shifted and unshifted drags alike joined the transaction of the press, so one undo
        // brings back all four steps.
        engine.undoManager.undo();
        for (int step = 1; step <= 4; ++step)
            EXPECT_EQ (e.stepValue (step), before[step - 1]) << step;
    }

    TEST_F (DeviationEditorFixture, TheDeviationEntryFollowsPassRepeatsRotationAndImpact)
    {
        struct Case { const char* what; bool settings; int impact; float rotation; int entry; };
        // Pass 5 with 2 repeats is in iteration 5 / 2 = 2, so step 3 reads 2 * 16 + 3 = 35.
        // Rotating by 25 per cent moves it back 4 steps, and 3 - 4 wraps to 15: 32 + 15 = 47. Mask
        // 14 leaves out the first quarter, where step 3 lies before rotation, so iteration 0 is
        // read at the rotated step: 15. Without settings the entry is the step itself.
        const Case cases[] {
            { "every quarter", true, 15, 0.0f, 35 },
            { "rotated by a quarter", true, 15, 25.0f, 47 },
            { "rotated, first quarter out of impact", true, 14, 25.0f, 15 },
            { "no settings record", false, 15, 0.0f, 3 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            DeviationEditor::TableInputs in;
            in.hasSettings = c.settings;
            in.period = 16;
            in.iterations = 4;
            in.repeats = 2;
            in.impactMask = c.impact;
            in.rotationPercent = c.rotation;
            in.pass = 5;
            in.step = 3;
            EXPECT_EQ (DeviationEditor::deviationTableEntry (in), c.entry);
        }
    }

    TEST_F (DeviationEditorFixture, ThePassComesFromTheCounterWhilePlayingAndTheCurrentPassWhenStopped)
    {
        auto& e = makeEditor();
        auto& settings = engine.melodicSequencer.laneParameters[(size_t) accentLane];
        // Four iterations of one pass each, with all quarters in impact and no rotation, so the
        // entry is simply pass * 16 + step and the clock is the one thing that varies.
        bind (settings.values[LaneSettingsRecord::iterationsSetting], 4);
        bind (settings.values[LaneSettingsRecord::repeatsSetting], 1);
        bind (settings.values[LaneSettingsRecord::impactSetting], 15);
        bind (settings.values[LaneSettingsRecord::rotationSetting], 0);
        showMelodic (accentLane);
        ASSERT_EQ (panel->geometry().phraseLength, 16);

        // Counter 37 is two full passes of 16 plus 5, so the playing step is 5 and the pass is 2.
        // Step 3 then maps to 35, both as absolute step and as entry, as four iterations hold 64.
        setPlaying (true, 16 * 2 + 5);
        ASSERT_TRUE (engine.isPlaybackRunning());
        EXPECT_EQ (e.playingStep(), 5);
        auto at = e.melodicDeviationStep (3);
        EXPECT_EQ (at.lane, accentLane);
        EXPECT_EQ (at.absoluteStep, 3 + 16 * 2);
        EXPECT_EQ (at.entry, 16 * 2 + 3);

        setPlaying (false);
        EXPECT_EQ (e.playingStep(), -1);
        // When stopped, the old counter no longer counts: pass 1 gives entry 16 + 3 = 19.
        engine.setStoppedPass (1);
        at = e.melodicDeviationStep (3);
        EXPECT_EQ (at.entry, 16 + 3);

        // The editor writes the entry it reads: the writer maps the step the same way.
        e.setStepValue (3, 12);
        // Reads the entry straight from the engine's lane. Reading through the editor alone would
        // miss a mistake made the same way in both directions.
        EXPECT_EQ (engine.getLaneState (accentLane)->steps[16 + 3].get().get(), 12);
        EXPECT_EQ (e.stepValue (3), 12);
        e.setStepValue (3, 140);
        EXPECT_EQ (e.stepValue (3), 100) << "held to 0..100";

        // Bonded followers take the bond's position: the engine's own rule, asked here with a record.
        BondTransport bond;
        bond.valid = bond.playing = true;
        bond.stepCounter = 16 * 3 + 2;
        // The bond's counter of 50 gives 50 / 16 = 3. Without following, the bond is ignored even
        // though it is valid: a running local counter of 80 gives pass 5, and a stopped one leaves
        // the stopped pass, 1.
        EXPECT_EQ (SelkorEngine::passFromClocks (16, true, bond, false, 0, 0), 3);
        EXPECT_EQ (SelkorEngine::passFromClocks (16, false, bond, true, 16 * 5, 1), 5);
        EXPECT_EQ (SelkorEngine::passFromClocks (16, false, bond, false, 16 * 5, 1), 1);
    }

    //==============================================================================
    TEST_F (DeviationEditorFixture, TheThresholdLineSitsInsideTheBarAreaAndItsLabelFits)
    {
        auto& e = makeEditor();
        showMelodic (accentLane);
        auto& settings = engine.melodicSequencer.laneParameters[(size_t) accentLane];

        bind (settings.values[LaneSettingsRecord::thresholdSetting], 100);
        // The line uses the same 4 px margins as the bars. 100 lies at the top margin and 0 at the
        // bottom one, so the line stays visible at both ends.
        EXPECT_FLOAT_EQ (e.thresholdY(), 4.0f);
        bind (settings.values[LaneSettingsRecord::thresholdSetting], 0);
        EXPECT_FLOAT_EQ (e.thresholdY(), (float) e.getHeight() - 4.0f);

        bind (settings.values[LaneSettingsRecord::thresholdSetting], 40);
        EXPECT_EQ (e.thresholdParameterId(), "ACCENT:THRESHOLD");
        const auto area = e.thresholdLabelArea();
        EXPECT_EQ (area.getX(), (int) (panel->geometry().stepsLeft() - (float) e.getX()) + 10);
        // The area starts 12 px above the line and is 20 px high, so the line runs through the
        // label with 8 px left below it.
        EXPECT_EQ (area.getY(), (int) e.thresholdY() - 12);
        EXPECT_EQ (area.getHeight(), 20);
        // Measured with the font given here, bold at 14, and rounded up so that the last letter is
        // not cut off.
        EXPECT_EQ (area.getWidth(), (int) std::ceil (juce::Font (14.0f, juce::Font::bold).getStringWidthFloat ("Accent Threshold")));

        // Leaves exactly 20 px to the right of the label's start, too little for the text. The
        // relayout afterwards undoes this size for the rest of the case.
        e.setSize (area.getX() + 20, e.getHeight());
        EXPECT_EQ (e.thresholdLabelArea().getWidth(), 20) << "held to the editor's width";
        relayout();

        // Focus -1 shows no lane, so there is no title to measure and the area is empty.
        root.setProperty (ids::focusLane, -1, nullptr);
        EXPECT_TRUE (e.thresholdLabelArea().isEmpty()) << "no title";
        showMelodic (accentLane);
        shoot ("melodic-threshold-40");
    }

    TEST_F (DeviationEditorFixture, HoverExplainsTheThresholdAndTheBars)
    {
        auto& e = makeEditor();
        engine.setVoiceInstrument (0, "Kick");
        showRhythm (1, true);
        engine.setRhythmDeviationParameter (0, "accent", ids::threshold, 50);
        // An empty target detaches the macro, so that the hover gives the plain percentage and no
        // influence text.
        root.getChildWithProperty ("id", "MACRO:1").setProperty ("target", "", nullptr);

        // Far right of the label, within 4 px of the line.
        const auto line = e.thresholdY();
        auto info = e.hoverInfo ({ e.getWidth() - 5, (int) line + 3 });
        EXPECT_EQ (info.title, "Kick Accent threshold\nSteps whose bar stays at or below this line get the change. "
                               "Raise the line and more steps get it.");
        EXPECT_EQ (info.lines, juce::StringArray (juce::String (e.thresholdValue()) + "%"));
        // The highlighted area is the label even though the mouse is far to the right of it.
        EXPECT_EQ (info.area, e.thresholdLabelArea());

        // A bar: the value, and the lane's name where it fires.
        for (int step = 0; step < 16; ++step)
        {
            // 37 lies below the threshold of 50, but whether a step fires is left to the engine,
            // and the hover must agree with it at each step. Pointing at height 95 keeps clear of
            // the threshold line, which would otherwise answer instead of the bar.
            e.setStepValue (step, 37);
            info = e.hoverInfo (pointFor (step, 95).toInt());
            const auto fires = engine.rhythmLaneFiresInPass (0, 1, step, -1);
            EXPECT_EQ (info.title, "Kick Accent step " + juce::String (step + 1));
            EXPECT_EQ (info.lines, juce::StringArray (fires ? "37%, Accent" : "37%")) << step;
            EXPECT_TRUE (info.gestures.isEmpty());
        }
        shoot ("rhythm-hover-37");

        // With the line at 0 no bar stays at or below it: the bubble gives the value alone.
        engine.setRhythmDeviationParameter (0, "accent", ids::threshold, 0);
        ASSERT_FALSE (engine.rhythmLaneFiresInPass (0, 1, 2, -1));
        EXPECT_EQ (e.hoverInfo (pointFor (2, 95).toInt()).lines, juce::StringArray ("37%"));

        // A macro on the threshold: its influence in words.
        showMelodic (accentLane);
        root.getChildWithProperty ("id", "MACRO:1").setProperty ("target", "ACCENT:THRESHOLD", nullptr);
        // The macro must have moved before the text is asked for, and the expected words come from
        // the same function for the same parameter. This time the mouse is 3 px above the line, so
        // both sides of it count.
        ASSERT_TRUE (engine.setMacroValue (1, 0.4f));
        const auto influence = describeMacroInfluence (engine, "ACCENT:THRESHOLD", {});
        ASSERT_TRUE (influence.isNotEmpty());
        EXPECT_EQ (e.hoverInfo ({ e.getWidth() - 5, (int) e.thresholdY() - 3 }).lines, juce::StringArray (influence));

        // The melodic device lane names its device; melodic bars explain the shift-drag.
        showMelodic (deviceLane);
        const auto label = e.barLabel (2);
        // The value at this step is not set by the case, so either device is accepted, and the
        // hover has to name the same one as the bar.
        ASSERT_TRUE (label == "A" || label == "B") << label;
        info = e.hoverInfo (pointFor (2, 95).toInt());
        ASSERT_EQ (info.lines.size(), 2);
        EXPECT_EQ (info.lines[1], label == "B" ? "Device B (blue)" : "Device A (red)");
        // The rhythm bars above have no gesture text, because shift holds nothing in that view.
        EXPECT_EQ (info.gestures, juce::StringArray ("shift-drag: hold the last value"));
        shoot ("melodic-device-hover");
    }

    TEST_F (DeviationEditorFixture, BeatLinesNeverFallOnThePagesFirstColumn)
    {
        auto& e = makeEditor();
        showMelodic (accentLane);
        const auto& g = panel->geometry();
        // With the page starting at step 0, its first column is itself the start of a beat. A
        // missing line there is then due to the page edge and not to the step's position.
        ASSERT_EQ (g.firstStep, 0);
        const auto picture = shoot ("melodic-beat-lines");
        const auto x0 = (int) (g.stepsLeft() - (float) e.getX());
        // Close to the bottom of the bar area, at the same height for both samples, so the two
        // differ in their column alone.
        const auto y = e.getHeight() - 6;

        // Step 4 starts a beat in 4/4 at one speed; step 0's left edge carries only the separator.
        const auto beat = selkor::test::pixelAt (picture, (int) ((float) x0 + 4.0f * g.stepWidth), y);
        const auto first = selkor::test::pixelAt (picture, x0, y);
        EXPECT_GT (beat.getBrightness(), first.getBrightness());
    }

    TEST_F (DeviationEditorFixture, TheMenuNamesTheLaneItemsAndAutomationLanesHaveNone)
    {
        makeEditor();
        // Counts all menus since its creation, which is why the chord menu further down is
        // expected to be the second.
        selkor::test::MenuCapture capture;

        // A right click on an automation lane must open no menu at all, not an empty one.
        showMelodic (firstAutomationLane + 3);
        press (pointFor (2, 50), juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (capture.count(), 0);

        showMelodic (accentLane);
        press (pointFor (2, 50), juce::ModifierKeys::rightButtonModifier);
        ASSERT_EQ (capture.count(), 1);
        EXPECT_NE (capture.last().row ("Regenerate lane"), nullptr);
        EXPECT_NE (capture.last().row ("Mutate lane"), nullptr);
        ASSERT_TRUE (capture.pick ("Hide lane"));
        // Hiding happens when the menu's result is delivered, so the loop has to run before the
        // engine is asked.
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_TRUE (engine.isMelodicDeviationLaneHidden (accentLane));

        // The same item must reach the chord lanes now that the view has changed, so lane 1 is
        // checked through the chord query.
        showChord (1);
        press (pointFor (2, 50), juce::ModifierKeys::rightButtonModifier);
        ASSERT_EQ (capture.count(), 2);
        ASSERT_TRUE (capture.pick ("Hide lane"));
        selkor::test::runMessageLoopUntilIdle();
        EXPECT_TRUE (engine.isChordDeviationLaneHidden (1));
    }
}
