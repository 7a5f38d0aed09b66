/*
 * Asks the grid what its hover bubble would say at chosen points and compares the title, lines,
 * gestures and area with what the engine holds. No mouse is moved: hoverAt calls hoverInfo
 * directly, and an empty title means no bubble. Some cases also draw the bubble's area and texts
 * into a PNG. The tour test checks areas worked out from the grid's band, and the last test builds
 * a whole editor to see that the grid is registered with its bubble manager.
 */
#include "SelkorEditor.h"
#include "SelkorProcessor.h"
#include "Support/RhythmGridFixture.h"
#include "Support/TestProcessors.h"
#include "Gui/Steps/StepMenus.h"

namespace
{
    using Info = Gui::HoverBubbleManager::Info;

    class RhythmPanelHover : public selkor::test::RhythmGridFixture
    {
    protected:
        /** The middle of a header part (0 die .. 4 clear) in the row at list position i. */
        juce::Point<float> headerPoint (int part, int i)
        {
            // The die is centred on its own size and the buttons follow it, each one buttonWidth
            // wide. Part 1 is half a width past the die, part 4 three and a half.
            const auto rows = grid().rowLayout();
            const auto header = grid().headerLayout (rows.rowHeight, geo().rowScale * geo().rowUnit, (float) geo().leftMargin,
                                                     geo().stepsLeft() - (float) geo().leftMargin, rows);
            const auto left = (float) geo().leftMargin;
            return { part == 0 ? left + header.dieSize / 2.0f
                               : left + header.dieSize + ((float) part - 0.5f) * header.buttonWidth,
                     rowMiddle (i) };
        }

        Info hoverAt (float x, float y) { return grid().hoverInfo (local (x, y).toInt()); }

        /** The grid with the bubble's area outlined and its texts written under it, as the case's PNG. */
        void shootBubble (const Info& info, const juce::String& caseName)
        {
            // The snapshot is drawn at the origin, so the bubble's area, which is in grid
            // coordinates, needs no offset. The 80 extra pixels below hold the texts.
            const auto base = selkor::test::snapshotOf (grid());
            juce::Image picture (juce::Image::ARGB, base.getWidth(), base.getHeight() + 80, true);
            {
                // The inner block ends the Graphics before the picture is written, so all its
                // drawing has reached the image.
                juce::Graphics g (picture);
                g.fillAll (juce::Colour (0xff222222));
                g.drawImageAt (base, 0, 0);
                g.setColour (juce::Colours::orange);
                g.drawRect (info.area, 1);
                g.setColour (juce::Colours::white);
                g.setFont (13.0f);
                auto lines = juce::StringArray (info.title);
                lines.addArray (info.lines);
                lines.addArray (info.gestures);
                g.drawMultiLineText (lines.joinIntoString ("\n"), 8, base.getHeight() + 16, picture.getWidth() - 16);
            }
            EXPECT_TRUE (selkor::test::writePng (picture, selkor::test::artefactFileFor (caseName)));
        }
    };
}

TEST_F (RhythmPanelHover, AHitADeviationLanePlaysReadsGenerated)
{
    makeGrid (1);
    engine.setRhythmStepTrig (0, 0, true);

    reverseTriggerLane (0);
    // Just step 0 has a stored trigger. A hit at step 1 must therefore come from the reversed
    // lane, and the test has nothing to check if none plays there.
    ASSERT_NE (engine.rhythmHitKindAt (0, 1), 0);

    const auto info = hoverAt (cellMiddle (1), rowMiddle (0));
    shootBubble (info, "generated");
    // Steps count from 0 in the engine and from 1 in the title.
    EXPECT_EQ (info.title, "Step 2 " + grid().voiceLabel (0));
    ASSERT_FALSE (info.lines.isEmpty());
    EXPECT_TRUE (info.lines[0].contains ("  generated")) << info.lines[0];
    EXPECT_FALSE (info.lines[0].contains ("placed"));

    // Off the pad, and on an empty cell: no bubble.
    EXPECT_TRUE (hoverAt (stepX (1) + 1.0f, rowMiddle (0)).title.isEmpty());
}

TEST_F (RhythmPanelHover, AConditionedHitExplainsItsCondition)
{
    makeGrid (1);
    engine.setRhythmStepTrig (0, 4, true);

    struct Case { int kind; const char* text; };
    const Case cases[] {
        { 1, "Fill: plays only while Fill is on" },
        { 2, "Not fill: plays only while Fill is off" },
        { 3, "Previous: plays if the previous conditional step fired" },
        { 4, "Not previous: plays if the previous conditional step did not fire" },
        { 5, "Neighbour: plays if the lane below fired on this step" },
        { 6, "Not neighbour: plays if the lane below did not fire on this step" },
        { 7, "First: plays on the first loop only" },
        { 8, "Not first: every loop but the first" },
        { 9, "Last: plays on the last loop before a queued pattern change" },
        { 10, "Not last: plays on every other loop" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        // Nothing but the kind changes from case to case, so a different second line must come
        // from the kind.
        engine.setRhythmTrigCondition (0, 4, 100, c.kind, 1, 1, false);
        const auto info = hoverAt (cellMiddle (4), rowMiddle (0));
        ASSERT_EQ (info.lines.size(), 2);
        EXPECT_TRUE (info.lines[0].startsWith ("hit  placed")) << info.lines[0];
        // The first line carries the short summary in brackets, built here from the condition as
        // the engine stored it. The full sentence is the second line.
        EXPECT_TRUE (info.lines[0].contains ("[" + selkor::conditionSummary (engine.getRhythmTrigCondition (0, 4)) + "]"));
        EXPECT_EQ (info.lines[1], c.text);
        if (c.kind == 10)
            shootBubble (info, "not-last");
    }

    // Kind 0 with 100 is no condition: both the brackets and the second line go away. Note 60
    // reads C3, so octaves are numbered with middle C in octave 3.
    engine.setRhythmTrigCondition (0, 4, 100, 0, 1, 1, false);
    engine.setRhythmStepNote (0, 4, 60);
    const auto plain = hoverAt (cellMiddle (4), rowMiddle (0));
    EXPECT_EQ (plain.lines, juce::StringArray ({ "hit  placed  note C3" }));
}

TEST_F (RhythmPanelHover, TheHeaderButtonsNameTheirActions)
{
    makeGrid (2);
    // With voice 1 muted and voice 0 not, the same button must read Unmute on one row and Mute on
    // the other.
    engine.setRhythmVoiceMuted (1, true);
    const auto name0 = grid().voiceLabel (0), name1 = grid().voiceLabel (1);

    struct Case { int part, row; juce::String title; };
    const Case cases[] { { 0, 0, "Regenerate " + name0 + " voice (Trained)" }, { 1, 0, "Continue " + name0 + " groove" },
                         { 2, 0, "Mutate " + name0 + " voice" }, { 3, 0, "Mute " + name0 + " voice" },
                         { 3, 1, "Unmute " + name1 + " voice" }, { 4, 1, "Clear " + name1 + " voice" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        const auto at = headerPoint (c.part, c.row);
        const auto info = hoverAt (at.x, at.y);
        EXPECT_EQ (info.title, c.title);
        // The area must cover the point that was asked about, so that the bubble belongs to the
        // button under the mouse.
        EXPECT_TRUE (info.area.contains (local (at.x, at.y).toInt()));
        // Mutate is the one button here with a shift gesture; the others must list none.
        EXPECT_EQ (info.gestures, c.part == 2 ? juce::StringArray ({ "shift-click: mutate more - 5 per cent of the steps" })
                                           : juce::StringArray());
        if (c.part == 2)
            shootBubble (info, "mutate");
    }
}

TEST_F (RhythmPanelHover, TheTourPointsAtTheCurrentVoicesRow)
{
    makeGrid (3);
    panel->setCurrentRhythmVoice (1, false);
    auto steps = grid().tutorialSteps();

    // The titles and the expected areas below are indexed by step, so a different count must stop
    // the test before the loop.
    ASSERT_EQ (steps.size(), 5u);
    const char* titles[] { "Roll a voice", "Continue the groove", "Mutate it", "Mute a voice", "The hits" };
    const auto band = grid().rhythmBand();
    // Rows are counted up from the bottom by voice index. With three rows, voice 1 gives 3 - 1 - 1
    // = 1, one row height below the top of the band.
    const auto rowTop = band.top + (float) (band.rowCount - 1 - 1) * band.rowHeight;
    // The die is a square centred in the row. The three buttons follow side by side at full row
    // height, and the last area spans the steps on the page.
    const juce::Rectangle<float> expected[] {
        { band.headerLeft, rowTop + (band.rowHeight - band.dieSize) / 2.0f, band.dieSize, band.dieSize },
        { band.headerLeft + band.dieSize, rowTop, band.buttonWidth, band.rowHeight },
        { band.headerLeft + band.dieSize + band.buttonWidth, rowTop, band.buttonWidth, band.rowHeight },
        { band.headerLeft + band.dieSize + 2.0f * band.buttonWidth, rowTop, band.buttonWidth, band.rowHeight },
        { band.gridLeft, rowTop, (float) geo().stepsOnPage * geo().stepWidth, band.rowHeight } };

    // The picture has the panel's size because each step targets the panel, and its area is drawn
    // there without an offset.
    juce::Image picture (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colour (0xff222222));
        g.drawImageAt (selkor::test::snapshotOf (*panel), 0, 0);
        g.setColour (juce::Colours::orange);
        for (size_t i = 0; i < steps.size(); ++i)
        {
            SCOPED_TRACE (titles[i]);
            EXPECT_EQ (steps[i].title, titles[i]);
            EXPECT_TRUE (steps[i].body.isNotEmpty());
            EXPECT_EQ (steps[i].target.getComponent(), panel.get());
            const auto area = steps[i].area();
            // The band is in floats and the tour gives whole pixels, so the expected area is
            // rounded to the nearest ones.
            EXPECT_EQ (area, expected[i].toNearestInt());
            EXPECT_FALSE (area.isEmpty());
            g.drawRect (area, 1);
        }
    }
    EXPECT_TRUE (selkor::test::writePng (picture, selkor::test::artefactFileFor ("tour-areas")));

    // The steps were made while the grid was visible. Their areas are worked out again on each
    // call, so the same steps now give empty ones.
    grid().setVisible (false);
    for (auto& step : steps)
        EXPECT_TRUE (step.area().isEmpty()) << step.title;
}

TEST (RhythmPanelHoverBubbles, TheGridRegistersWithItsEditorsHoverBubbles)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // The caller owns the editor that createEditorIfNeeded returns, hence the unique_ptr. A failed
    // cast leaves it null, which the next line catches.
    std::unique_ptr<SelkorEditor> editor (dynamic_cast<SelkorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);

    auto* manager = Gui::hoverBubblesOf (*editor);
    ASSERT_NE (manager, nullptr);
    EXPECT_TRUE (manager->isRegistered (editor->getStepsPanel().rhythmGrid()));
    // The editor refers to its processor and must be gone before the processor is destroyed.
    editor.reset();
}
