/*
 * Tests the clips panel as a whole: the preparation cycle, its options, its layout and its tour. A
 * click on Prepare starts a job in the engine's clipRenderStatus and switches the timer interval;
 * timer ticks then carry the work on until it finishes or something cancels it. A later change to
 * the piece or to an option marks finished rows as out of date. Options and ticks are kept in the
 * user settings, so tests that preset a value write it before makePanel.
 */
#include "Gui/Dock/ClipsPanel.h"

#include "Support/ClipsPanelFixture.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    using ClipsPanels = selkor::test::ClipsPanelFixture;

    // The button colour that asks for a press: expected on a fresh panel and on stale rows, and
    // replaced by dark grey once the rows are up to date.
    const juce::Colour clipsTestAmber { 0xFFFFB000 };

    juce::Colour buttonColourOf (juce::TextButton& button)
    {
        return button.findColour (juce::TextButton::buttonColourId);
    }

    /** Both combine toggles on: the fixture's piece gives the chord, one melodic and one rhythm clip. */
    void combineBoth (Gui::ClipsPanel& panel)
    {
        panel.getCombineMelodic().setToggleState (true, juce::sendNotificationSync);
        panel.getCombineRhythm().setToggleState (true, juce::sendNotificationSync);
    }
}

TEST_F (ClipsPanels, PreparesInSlicesAndEndsItsActivityLine)
{
    auto& panel = makePanel();
    combineBoth (panel);

    EXPECT_EQ (panel.getPrepareButton().getButtonText(), "Prepare");
    EXPECT_EQ (buttonColourOf (panel.getPrepareButton()), clipsTestAmber);
    EXPECT_EQ (panel.getEmptyMessage().getText(), "Press Prepare to make the clips.");
    EXPECT_FALSE (panel.getSaveAllButton().isEnabled());
    selkor::test::saveSnapshot (panel, "fresh");

    panel.prepareClicked();
    EXPECT_EQ (panel.getStatus().getText(), "preparing...");
    EXPECT_EQ (panel.getEmptyMessage().getText(), "Preparing...");
    EXPECT_TRUE (panel.getEmptyMessage().isVisible());
    EXPECT_EQ (panel.getPrepareButton().getButtonText(), "Cancel");
    EXPECT_EQ (panel.getTimerInterval(), Gui::ClipsPanel::preparingIntervalMs);

    auto jobs = engine.clipRenderStatus.getJobs();
    ASSERT_EQ (jobs.size(), 1u);
    EXPECT_EQ (jobs[0].label, "Preparing clips");

    tickUntilPrepared();
    ASSERT_FALSE (panel.isPreparing());
    // The job must leave the running list and turn up as the last finished one, or the activity
    // line would stay on after the rows are ready.
    EXPECT_TRUE (engine.clipRenderStatus.getJobs().empty());
    EXPECT_EQ (engine.clipRenderStatus.getLastFinished().label, "Preparing clips");
    EXPECT_EQ (panel.getTimerInterval(), Gui::ClipsPanel::idleIntervalMs);

    std::vector<juce::String> ids;

    for (const auto& row : panel.getRows())
        ids.push_back (row.clip.id);

    // Combining turns the melodic and rhythm players into one clip each, so the ids carry no
    // suffix such as melodicA or rhythm:0.
    EXPECT_EQ (ids, (std::vector<juce::String> { "chord", "melodic", "rhythm" }));
    EXPECT_EQ (panel.getStatus().getText(), "3 clips");
    EXPECT_TRUE (panel.getSaveAllButton().isEnabled());
    EXPECT_FALSE (panel.getEmptyMessage().isVisible());
    EXPECT_EQ (buttonColourOf (panel.getPrepareButton()), juce::Colour (0xFF262626));
    selkor::test::saveSnapshot (panel, "ready");
}

TEST_F (ClipsPanels, EveryWayOutOfAPreparationCancelsWithItsMessage)
{
    struct Case
    {
        const char* name;
        std::function<void (ClipsPanels&)> interrupt;
        juce::String status;
    };

    // The slider and the button cancel inside their own call, while the new revision, the hidden
    // panel and the zero height are noticed on a timer tick, which those cases run by hand.
    const std::vector<Case> cases {
        { "edit", [] (ClipsPanels& f) { ++f.revision; f.panel->timerCallback(); },
          "The piece changed while preparing. Press Prepare again." },
        { "slider", [] (ClipsPanels& f) { f.panel->getBarsSlider().setValue (8.0, juce::sendNotificationSync); },
          "The piece changed while preparing. Press Prepare again." },
        { "hidden", [] (ClipsPanels& f) { f.panel->setVisible (false); f.panel->timerCallback(); },
          "Cancelled: the panel was closed." },
        { "no-height", [] (ClipsPanels& f) { f.panel->setSize (320, 0); f.panel->timerCallback(); },
          "Cancelled: the panel was closed." },
        { "button", [] (ClipsPanels& f) { f.panel->prepareClicked(); }, "Cancelled." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& panel = makePanel();
        panel.prepareClicked();
        ASSERT_TRUE (panel.isPreparing());

        c.interrupt (*this);

        EXPECT_FALSE (panel.isPreparing());
        EXPECT_FALSE (panel.isPrepared());
        EXPECT_EQ (panel.getStatus().getText(), c.status);
        EXPECT_EQ (panel.getPrepareButton().getButtonText(), "Prepare");
        EXPECT_TRUE (engine.clipRenderStatus.getJobs().empty());
        EXPECT_EQ (panel.getTimerInterval(), Gui::ClipsPanel::idleIntervalMs);
    }

    // Cancelling a second preparation leaves the first one's rows out of date, the notice shown.
    auto& panel = makePanel();
    prepareThree();
    panel.prepareClicked();
    // The second click cancels. The three earlier rows stay in the list, but they count as stale
    // even though the piece has not changed.
    panel.prepareClicked();
    EXPECT_TRUE (panel.isStale());
    EXPECT_EQ (panel.getStatus().getText(), "Cancelled.");
    EXPECT_EQ (panel.getRows().size(), 3u);
}

TEST_F (ClipsPanels, AChangeAfterFinishingDimsTheRowsAndAsksForPrepare)
{
    struct Case
    {
        const char* name;
        std::function<void (ClipsPanels&)> change;
    };

    // The new revision is noticed on a tick; the slider and the toggle mark the rows at once.
    // setValue notifies only when the value really changes, so 3 must differ from the value the
    // panel loaded.
    for (const auto& c : { Case { "edit", [] (ClipsPanels& f) { ++f.revision; f.panel->timerCallback(); } },
                           Case { "slider", [] (ClipsPanels& f) { f.panel->getTransposeSlider().setValue (3.0, juce::sendNotificationSync); } },
                           Case { "toggle", [] (ClipsPanels& f) { f.panel->getCombineRhythm().setToggleState (true, juce::sendNotificationSync); } } })
    {
        SCOPED_TRACE (c.name);
        auto& panel = makePanel();
        prepareThree();
        ASSERT_TRUE (panel.isActive());

        c.change (*this);

        EXPECT_TRUE (panel.isStale());
        EXPECT_EQ (panel.getStatus().getText(), "Out of date: press Prepare.");
        EXPECT_EQ (buttonColourOf (panel.getPrepareButton()), clipsTestAmber);
        EXPECT_FALSE (panel.getSaveAllButton().isEnabled());
        EXPECT_EQ (panel.getRows().size(), 3u);
    }

    // Here panel is the fixture's pointer, left from the toggle case; the local reference of the
    // same name is declared further down.
    selkor::test::saveSnapshot (*panel, "out-of-date");

    // An idle tick without a change leaves fresh rows fresh.
    auto& panel = makePanel();
    prepareThree();
    panel.timerCallback();
    EXPECT_TRUE (panel.isActive());
}

TEST_F (ClipsPanels, WithoutClipsTheEmptyTextTellsWhy)
{
    struct Case { juce::StringArray notes; juce::String shown; };

    // Notes are joined with a single space in their given order. With no notes at all the fixed
    // text takes over, so the list is not left blank.
    for (const auto& c : { Case { { "Rhythm: every voice is muted.", "Chord: no steps." }, "Rhythm: every voice is muted. Chord: no steps." },
                           Case { {}, "Nothing is sounding." } })
    {
        SCOPED_TRACE (c.shown);
        auto& panel = makePanel();
        panel.finishPrepare (resultOf ({}, c.notes));

        EXPECT_TRUE (panel.getEmptyMessage().isVisible());
        EXPECT_EQ (panel.getEmptyMessage().getText(), c.shown);
        EXPECT_EQ (panel.getStatus().getText(), "");
        EXPECT_FALSE (panel.getSaveAllButton().isEnabled());
    }

    selkor::test::saveSnapshot (*panel, "nothing-sounding");
}

TEST_F (ClipsPanels, DestroyingAPreparingPanelEndsItsActivityLine)
{
    makePanel();
    panel->prepareClicked();
    ASSERT_EQ (engine.clipRenderStatus.getJobs().size(), 1u);

    // The job belongs to the engine's status, which outlives the panel, so the panel's destruction
    // has to end it or the line would stay for good.
    host->removeChildComponent (panel.get());
    panel.reset();
    EXPECT_TRUE (engine.clipRenderStatus.getJobs().empty());
}

TEST_F (ClipsPanels, LoadsClampedSettingsAndLabelsTheOptions)
{
    auto* settings = engine.getApplicationProperties().getUserSettings();
    ASSERT_NE (settings, nullptr);
    // Both numbers lie outside the permitted ranges: 9000 comes down to 4096 and -30 comes up to
    // -24. They are written before makePanel because the panel loads them while it is built.
    settings->setValue ("clips/bars", 9000);
    settings->setValue ("clips/transpose", -30);
    settings->setValue ("clips/combineRhythm", true);

    auto& panel = makePanel();
    EXPECT_EQ (panel.getBarsSlider().getValue(), 4096.0);
    EXPECT_EQ (panel.getTransposeSlider().getValue(), -24.0);
    EXPECT_EQ (panel.getBarsValue().getText(), "4096 bars");
    EXPECT_EQ (panel.getTransposeValue().getText(), "-24");
    EXPECT_TRUE (panel.getCombineRhythm().getToggleState());
    EXPECT_EQ (holdsOf (panel.getCombineRhythm()), "on");
    EXPECT_EQ (holdsOf (panel.getCombineMelodic()), "off");
    // Construction writes the clamped values back.
    EXPECT_EQ (settings->getIntValue ("clips/bars"), 4096);
    EXPECT_EQ (settings->getIntValue ("clips/transpose"), -24);

    struct BarsCase { int bars; juce::String label, holds; };

    for (const auto& c : { BarsCase { 0, "natural", "natural: each clip's own loop" }, BarsCase { 1, "1 bar", "1 bar" },
                           BarsCase { 5, "5 bars", "5 bars" } })
    {
        SCOPED_TRACE (c.bars);
        panel.getBarsSlider().setValue (c.bars, juce::sendNotificationSync);
        EXPECT_EQ (panel.getBarsValue().getText(), c.label);
        EXPECT_EQ (holdsOf (panel.getBarsSlider()), c.holds);
        // The fallback of -1 differs from each tested value, so a key that was not written cannot
        // pass as a stored 0.
        EXPECT_EQ (settings->getIntValue ("clips/bars", -1), c.bars);
    }

    struct TransposeCase { int semitones; juce::String label, holds; };

    // The plural goes by magnitude: both 1 and -1 read semitone, while 3 reads semitones. A plus
    // sign is put before positive values.
    for (const auto& c : { TransposeCase { 3, "+3", "+3 semitones" }, TransposeCase { -1, "-1", "-1 semitone" },
                           TransposeCase { 1, "+1", "+1 semitone" }, TransposeCase { 0, "0", "no transpose" } })
    {
        SCOPED_TRACE (c.semitones);
        panel.getTransposeSlider().setValue (c.semitones, juce::sendNotificationSync);
        EXPECT_EQ (panel.getTransposeValue().getText(), c.label);
        EXPECT_EQ (holdsOf (panel.getTransposeSlider()), c.holds);
        EXPECT_EQ (settings->getIntValue ("clips/transpose", 99), c.semitones);
    }

    panel.getCombineMelodic().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (holdsOf (panel.getCombineMelodic()), "on");
    EXPECT_TRUE (settings->getBoolValue ("clips/combineMelodic", false));

    // The slider's travel is skewed so that 64 bars sits in its middle.
    EXPECT_NEAR (panel.getBarsSlider().proportionOfLengthToValue (0.5), 64.0, 0.5);
}

TEST_F (ClipsPanels, AShortenedClipIsToldInTheStatus)
{
    auto& panel = makePanel();
    // finishPrepare takes a ready-made result here, so the cut is only reported and no 5000-bar
    // clip has to be rendered. The third argument of resultOf lists the shortened clips.
    panel.finishPrepare (resultOf ({ clipOf ("chord", "Chord"), clipOf ("melodicA", "Melodic A"), clipOf ("rhythm", "Rhythm") },
                                   {}, { "Rhythm (5000 bars asked)" }));

    EXPECT_EQ (panel.getStatus().getText(), "3 clips, shortened to fit");
    EXPECT_EQ (panel.getStatus().getTooltip(),
               "Clips status\nA clip holds up to 4096 bars or 16384 steps, whichever comes first.");
    EXPECT_EQ (holdsOf (panel.getStatus()), "shortened: Rhythm (5000 bars asked)");
    selkor::test::saveSnapshot (panel, "shortened");

    // The next preparation without a cut clears both.
    panel.finishPrepare (resultOf ({ clipOf ("chord", "Chord") }));
    EXPECT_EQ (panel.getStatus().getText(), "1 clip");
    EXPECT_EQ (panel.getStatus().getTooltip(), "");
    EXPECT_EQ (holdsOf (panel.getStatus()), "");
}

TEST_F (ClipsPanels, WithoutASettingsFileTheOptionsKeepTheirDefaults)
{
    engine.getApplicationProperties().getUserSettings()->setValue ("clips/bars", 12);
    engine.getApplicationProperties().getUserSettings()->setValue ("clips/include/chord", false);
    engine.getApplicationProperties().closeFiles();
    // With empty storage parameters no settings file can be opened, so getUserSettings returns
    // null, as the next line confirms.
    engine.getApplicationProperties().setStorageParameters ({});
    ASSERT_EQ (engine.getApplicationProperties().getUserSettings(), nullptr);

    auto& panel = makePanel();
    EXPECT_EQ (panel.getBarsSlider().getValue(), 0.0);
    EXPECT_EQ (panel.getBarsValue().getText(), "natural");

    prepareThree();
    ASSERT_EQ (panel.getRows().size(), 3u);

    for (const auto& row : panel.getRows())
        EXPECT_TRUE (row.included) << row.clip.id;

    // A tick or a slider move is normally stored in the settings. With none to write to, the
    // change has to live in the panel alone.
    panel.setIncluded (0, false);
    panel.getBarsSlider().setValue (3.0, juce::sendNotificationSync);
    EXPECT_FALSE (panel.getRows()[0].included);
    EXPECT_EQ (engine.getApplicationProperties().getUserSettings(), nullptr);
}

TEST_F (ClipsPanels, TicksAreKeptPerClipId)
{
    // Written before the rows exist, so melodicA has to start unticked while chord, which has no
    // entry, starts ticked.
    engine.getApplicationProperties().getUserSettings()->setValue ("clips/include/melodicA", false);

    auto& panel = makePanel();
    prepareThree();
    EXPECT_TRUE (panel.getRows()[0].included);
    EXPECT_FALSE (panel.getRows()[1].included);

    panel.setIncluded (2, false);
    panel.setIncluded (7, true);   // out of range: ignored
    // The fallback is true, so reading false proves that the tick was stored under the clip's id.
    EXPECT_FALSE (engine.getApplicationProperties().getUserSettings()->getBoolValue ("clips/include/rhythm", true));
    EXPECT_FALSE (panel.chipAt (2)->getIncludeToggle().getToggleState());
}

TEST_F (ClipsPanels, LayoutKeepsAnInsetAndFoldsTheToggles)
{
    auto& panel = makePanel (320, 420);
    // The edges keep 8 pixels: in a panel of 320 by 420 the right edge is 320 - 8 = 312 and the
    // bottom 420 - 8 = 412.
    EXPECT_EQ (panel.getBarsSlider().getY(), 8);
    EXPECT_EQ (panel.getSaveAllButton().getRight(), 312);
    EXPECT_EQ (panel.getSaveAllButton().getBottom(), 412);
    EXPECT_EQ (panel.getPrepareButton().getX(), 8);
    EXPECT_EQ (panel.getList().getX(), 8);
    EXPECT_EQ (panel.getList().getRight(), 312);

    // At 16 by 16 the inset of 8 on each side uses up the whole area, so each child has to get
    // empty bounds instead of negative ones.
    panel.setSize (16, 16);

    for (auto* child : panel.getChildren())
        EXPECT_TRUE (child->getBounds().isEmpty()) << child->getName();

    panel.setSize (420, 420);
    EXPECT_EQ (panel.getCombineMelodic().getY(), panel.getCombineRhythm().getY());
    EXPECT_EQ (panel.getCombineMelodic().getButtonText(), "Combine Melodic");
    selkor::test::saveSnapshot (panel, "wide");

    // The inset leaves 130 - 2 * 8 = 114 pixels, too few for both toggles in one row, so each
    // takes the full width on its own. The label is shortened, and the first line of the tooltip
    // keeps the full name.
    panel.setSize (130, 420);
    EXPECT_GT (panel.getCombineRhythm().getY(), panel.getCombineMelodic().getY());
    EXPECT_EQ (panel.getCombineMelodic().getWidth(), 114);
    EXPECT_LT (panel.getCombineMelodic().getButtonText().length(), juce::String ("Combine Melodic").length());
    EXPECT_EQ (panel.getCombineMelodic().getTooltip().upToFirstOccurrenceOf ("\n", false, false), "Combine Melodic");
    selkor::test::saveSnapshot (panel, "narrow");
}

TEST_F (ClipsPanels, TourStepsFollowThePanel)
{
    auto& panel = makePanel();
    const auto titlesOf = [] (const std::vector<Gui::TutorialOverlay::Step>& steps)
    {
        juce::StringArray titles;

        for (const auto& s : steps)
            titles.add (s.title);

        return titles;
    };

    // Steps tied to rows carry a findTarget function because chips come and go; others hold a
    // fixed component. The function wins when it is set, as its null answer means there is no
    // target at present.
    const auto targetOf = [] (const Gui::TutorialOverlay::Step& s) { return s.findTarget != nullptr ? s.findTarget() : s.target.getComponent(); };

    auto steps = panel.tutorialSteps();
    EXPECT_EQ (titlesOf (steps).joinIntoString ("|"),
               "Bars|Transpose|Combine Melodic|Combine Rhythm|Prepare|Drag all|The clips|A clip|Import|Save all");
    EXPECT_EQ (steps[0].target.getComponent(), &panel.getBarsSlider());
    EXPECT_EQ (steps[5].target.getComponent(), &panel.getDragAllChip());
    EXPECT_EQ (targetOf (steps[6]), &panel.getList());
    EXPECT_EQ (targetOf (steps[7]), nullptr);
    EXPECT_EQ (steps[6].body, "Press Prepare and each player that has something to play appears here as a row you can drag into your DAW.");
    EXPECT_EQ (steps[9].body, "Write every ticked clip to a folder as MIDI files.");

    prepareThree();
    // The same steps now answer the other way round: the list step gives way to the first row's
    // chip. They were not rebuilt, so the target has to be looked up on each call.
    EXPECT_EQ (targetOf (steps[6]), nullptr);
    EXPECT_EQ (targetOf (steps[7]), panel.chipAt (0));
    EXPECT_EQ (steps[7].body, "One prepared player: tick it to include it in Drag all and Save all, or drag this row alone. The colour is the player's own.");
    EXPECT_EQ (steps[4].body, "Make the clips from the piece as it is now. Edit afterwards and the rows dim until you prepare them again, so a drag is always what you hear.");
}
