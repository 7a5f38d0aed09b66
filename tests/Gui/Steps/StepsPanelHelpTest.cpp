#include "Gui/Lanes/AutomationRangeStrip.h"
#include "Gui/Controls/ChipStrip.h"
#include "Gui/Lanes/ChordDeviationPanel.h"
#include "Gui/Steps/ChordPanel.h"
#include "Gui/Lanes/DeviationLEDsPanel.h"
#include "Gui/Steps/PagerControls.h"
#include "Gui/Lanes/RhythmDeviationPanel.h"
#include "Gui/Steps/RhythmPanel.h"
#include "Support/OpenEditorFixture.h"
#include "Support/StepsPanelFixture.h"

namespace
{
    using Gui::StepsPanel;
    using Gui::TutorialOverlay;

    class StepsPanelHelp : public selkor::test::StepsPanelFixture
    {
    protected:
        StepsPanel& makePanel (int steps = 16)
        {
            setMelodicSteps (steps);
            makeOnePass();
            auto& p = build (700, 300);
            p.updatePaging();
            p.resized();
            return p;
        }

        static juce::StringArray titles (const std::vector<TutorialOverlay::Step>& steps)
        {
            juce::StringArray texts;
            for (const auto& step : steps)
                texts.add (step.title);
            return texts;
        }

        /** The bubble's title and lines as the hover help would print them, one a line, kept as
            the case's PNG beside the panel. */
        void shootBubble (const Gui::HoverBubbleManager::Info& info, const juce::String& caseName)
        {
            juce::StringArray text;
            text.addLines (info.title);
            text.addArray (info.lines);

            juce::Image picture (juce::Image::ARGB, panel->getWidth(), panel->getHeight() + 20 * text.size() + 8, true);
            {
                juce::Graphics g (picture);
                g.fillAll (juce::Colour (0xff222222));
                g.drawImageAt (selkor::test::snapshotOf (*panel), 0, 0);
                g.setFont (juce::Font (14.0f));
                for (int i = 0; i < text.size(); ++i)
                {
                    g.setColour (i == 0 ? juce::Colours::white : juce::Colour (0xff9a9a9a));
                    g.drawText (text[i], 8, panel->getHeight() + 4 + 20 * i, panel->getWidth() - 16, 20,
                                juce::Justification::centredLeft, true);
                }
            }
            EXPECT_TRUE (selkor::test::writePng (picture, selkor::test::artefactFileFor (caseName)));
        }
    };
}

//==============================================================================
TEST_F (StepsPanelHelp, EachViewsTourIsItsGridItsAspectRowsAndThePager)
{
    struct Case { int view; const char* grid; const char* rows; };
    auto& p = makePanel();

    for (const auto c : { Case { 0, "The note grid", "The deviation lanes" }, Case { 1, "The voice grid", "The deviation lanes" },
                          Case { 2, "The chord lane", "The chord lanes" } })
    {
        SCOPED_TRACE (c.view);
        p.setRhythmView (c.view == 1, false);
        p.setChordView (c.view == 2, false);
        ASSERT_EQ (p.viewIndex(), c.view);

        const auto steps = p.tourSteps();
        EXPECT_EQ (titles (steps), juce::StringArray ({ c.grid, c.rows, "Pages" }));
        ASSERT_EQ (steps.size(), 3u);

        juce::Component* grid = &p.melodicGrid();
        juce::Component* rows = &p.melodicAspectRows();
        if (c.view == 1)
        {
            grid = &p.rhythmGrid();
            rows = &p.rhythmAspectRows();
        }
        else if (c.view == 2)
        {
            grid = &p.chordTimeline();
            rows = &p.chordAspectRows();
        }
        EXPECT_EQ (steps[0].target.getComponent(), grid);
        EXPECT_EQ (steps[1].target.getComponent(), rows);
        EXPECT_EQ (steps[2].target.getComponent(), &p.pagerScrollBar());
        for (const auto& step : steps)
            EXPECT_TRUE (step.body.isNotEmpty());
    }

    p.setRhythmView (true, false);
    p.setChordView (false, false);
    savePicture ("rhythm-view-tour-targets");
}

TEST_F (StepsPanelHelp, TheTourTextsAreTheFixedOnes)
{
    juce::Component grid, rows, pager;
    const auto melodic = StepsPanel::tourStepsFor (0, &grid, &rows, &pager);
    ASSERT_EQ (melodic.size(), 3u);
    EXPECT_EQ (melodic[0].body, "Each row is a pitch, each column a step. Click to place a note, drag to paint a melody; ties and "
                                "slides join notes together. Nothing is precious here - undo is right where you left it.");
    EXPECT_TRUE (melodic[1].body.startsWith ("This is Selkor's beating heart. Every aspect - accent, slide, octave, ratchet, "
                                             "entropy, the A/B phrase - rides its OWN generative lane"));
    EXPECT_TRUE (melodic[2].body.endsWith ("so a wide window can hold a whole phrase at once."));

    const auto rhythm = StepsPanel::tourStepsFor (1, &grid, &rows, &pager);
    EXPECT_EQ (rhythm[0].body, "Each row is a drum voice, each column a step. Click to drop a hit, drag to paint a whole groove "
                               "across the row. Go on, make a mess.");
    EXPECT_TRUE (StepsPanel::tourStepsFor (2, &grid, &rows, &pager)[1].body.endsWith ("instead of playing the same four chords at you."));
}

TEST_F (StepsPanelHelp, AStepWhoseTargetIsMissingIsLeftOut)
{
    juce::Component grid, pager;
    EXPECT_EQ (titles (StepsPanel::tourStepsFor (1, &grid, nullptr, &pager)), juce::StringArray ({ "The voice grid", "Pages" }));
    EXPECT_TRUE (StepsPanel::tourStepsFor (0, nullptr, nullptr, nullptr).empty());
}

TEST_F (StepsPanelHelp, TheAutomationTourStartsWithTheChipsWhenThereAreAny)
{
    juce::Component strip, button, control, range;
    TutorialOverlay::Step controlStep, rangeStep;
    controlStep.target = &control;
    controlStep.title = "control";
    rangeStep.target = &range;
    rangeStep.title = "range";

    EXPECT_EQ (titles (StepsPanel::automationTourStepsFor (&strip, &button, { controlStep }, { rangeStep })),
               juce::StringArray ({ "The lane chips", "Add automation", "control", "range" }));

    const auto withoutStrip = StepsPanel::automationTourStepsFor (nullptr, &button, {}, {});
    ASSERT_EQ (withoutStrip.size(), 1u);
    EXPECT_EQ (withoutStrip[0].title, "Add automation");
    EXPECT_EQ (withoutStrip[0].body, "Hands this sequencer a free automation lane and shows it. When a plugin plays this "
                                     "sequencer, the lane starts out as a plugin parameter lane.");
    EXPECT_EQ (withoutStrip[0].target.getComponent(), &button);

    auto& p = makePanel();
    const auto own = p.automationTourSteps();
    EXPECT_EQ (titles (own), juce::StringArray ({ "The lane chips", "Add automation", "Re-roll", "Lane menu", "Name", "Type",
                                                  "Number", "Parameter", "Channel", "Baseline and range" }));
    EXPECT_EQ (own[0].target.getComponent(), &p.automationChips());
    EXPECT_EQ (own.back().target.getComponent(), p.automationRangeStrip().sliderFor (loadCached (engine.cachedValues().shownAutomationLane)));
}

//==============================================================================
TEST_F (StepsPanelHelp, ThePagerBubbleSaysTheHintThePageThePassAndFollowing)
{
    auto& p = makePanel();
    ASSERT_EQ (p.geometry().pageCount, 1);

    auto info = p.pagerHoverInfo();
    shootBubble (info, "pager-stopped");
    EXPECT_EQ (info.title, "Pager\nTurn the pages, then the passes; the context menu sets the page size");
    EXPECT_EQ (info.lines, juce::StringArray ({ "pass 1 of 1" }));

    setPlaying (true);
    info = p.pagerHoverInfo();
    EXPECT_EQ (info.title, "Pager");
    EXPECT_EQ (info.lines, juce::StringArray ({ "pass 1 of 1", "following" }));

    p.showPage (0, true);       // the user takes over
    info = p.pagerHoverInfo();
    EXPECT_EQ (info.title, "Pager\nLook around the phrase while it plays; the context menu sets follow and the page size");
    EXPECT_EQ (info.lines, juce::StringArray ({ "pass 1 of 1" }));
    setPlaying (false);
}

TEST_F (StepsPanelHelp, SeveralPagesAddThePageLine)
{
    auto& p = makePanel (40);
    ASSERT_EQ (p.geometry().pageCount, 3);
    p.showPage (1, true);
    p.updatePaging();

    const auto info = p.pagerHoverInfo();
    shootBubble (info, "pager-second-of-three-pages");
    EXPECT_EQ (info.lines, juce::StringArray ({ "page 2 of 3", "pass 1 of 1" }));
}

TEST_F (StepsPanelHelp, ThePageLabelBubbleAddsThePassSummaryInTheMelodicViewOnly)
{
    // Accent repeats every 2 passes and octave every 4: the pattern takes 4.
    makeOnePass();
    for (const auto& [lane, iterations] : { std::pair { accentLane, 2 }, { octaveLane, 4 } })
    {
        bind (engine.melodicSequencer.laneParameters[(size_t) lane].values[LaneSettingsRecord::iterationsSetting], iterations);
        bind (engine.melodicSequencer.laneParameters[(size_t) lane].values[LaneSettingsRecord::repeatsSetting], 1);
    }
    setMelodicSteps (16);
    auto& p = build (700, 300);
    p.updatePaging();
    p.resized();
    ASSERT_EQ (engine.getPatternCycleLength(), 4);

    auto info = p.pageLabelHoverInfo();
    shootBubble (info, "page-label-melodic");
    EXPECT_EQ (info.title, "Page and pass");
    ASSERT_EQ (info.lines.size(), 2);
    EXPECT_EQ (info.lines[0], p.pagerLabel().getText());
    EXPECT_EQ (info.lines[1], "4 passes: Accent (2) and Octave (4)");

    p.setRhythmView (true, false);
    p.updatePaging();
    info = p.pageLabelHoverInfo();
    EXPECT_FALSE (info.lines.contains ("4 passes: Accent (2) and Octave (4)"));
}

TEST_F (StepsPanelHelp, ThePassSummaryNamesTheLanesThatCycle)
{
    using Lanes = std::vector<StepsPanel::PassLane>;
    struct Case { int passes; Lanes lanes; const char* text; };
    const Case cases[] {
        { 4, { { "Accent", 2, false }, { "Octave", 4, false }, { "Filter", 4, true } },
          "4 passes: Accent (2) and Octave (4), and Filter (4) - an automation lane, in the Automation view" },
        { 6, { { "Accent", 2, false }, { "Slide", 3, false }, { "Octave", 6, false } }, "6 passes: Accent (2), Slide (3) and Octave (6)" },
        { 3, { { "Key", 3, false }, { "Mute", 1, false } }, "3 passes: Key (3)" },
        { 8, { { "Cutoff", 8, true }, { "Resonance", 2, true } },
          "8 passes: Cutoff (8) and Resonance (2) - automation lanes, in the Automation view" },
        { 2, { { "Sweep", 2, true } }, "2 passes: Sweep (2) - an automation lane, in the Automation view" },
        { 1, { { "Accent", 2, false } }, "" },
        { 4, { { "", 4, false }, { "Mute", 1, false } }, "" },
        { 4, {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (StepsPanel::passSummary (c.passes, c.lanes), c.text);
    }
}

TEST_F (StepsPanelHelp, JoinWithAndPutsAndBeforeTheLastItem)
{
    struct Case { juce::StringArray items; const char* text; };
    for (const auto& c : { Case { {}, "" }, Case { { "a" }, "a" }, Case { { "a", "b" }, "a and b" },
                           Case { { "a", "b", "c", "d" }, "a, b, c and d" } })
        EXPECT_EQ (StepsPanel::joinWithAnd (c.items), c.text);
}

//==============================================================================
namespace
{
    class StepsPanelHelpInEditor : public selkor::test::OpenEditorFixture {};
}

TEST_F (StepsPanelHelpInEditor, ThePanelRegistersItsFourBubblesWithTheEditorsHoverHelp)
{
    auto& steps = editor->getStepsPanel();
    auto& hover = editor->hoverBubbleManager();

    for (juce::Component* component : { (juce::Component*) &steps.addAutomationButton(), (juce::Component*) &steps.automationChips(),
                                        (juce::Component*) &steps.pagerScrollBar(), (juce::Component*) &steps.pagerLabel() })
        EXPECT_TRUE (hover.isRegistered (*component)) << component->getTitle();

    EXPECT_TRUE (hover.describe (steps.pagerLabel(), { 2, 2 }).title.startsWith ("Page and pass"));

    // Registering again replaces: the count stays.
    const auto count = hover.registrationCount();
    steps.parentHierarchyChanged();
    EXPECT_EQ (hover.registrationCount(), count);
}
