/*
 * Drives a button that shows where one target's MIDI notes go and opens a menu to change it. Role
 * and index choose the target: index -1 is a device or a whole part, and for a rhythm voice the
 * index counts from 0. A test sets up engine state, makes the button, calls clicked() and answers
 * the captured menu, then runs the message loop to idle before it reads the engine, the undo
 * manager and the label. Changes made past the button show in its label after refreshLabel().
 */
#include "Gui/MainPanel/TargetButton.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Dock/HistoryPanel.h"
#include "SelkorIdentifiers.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Style/SelkorLookAndFeel.h"
#include "Support/DarkSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/RhythmVoiceFixture.h"

#include <gtest/gtest.h>

namespace
{
    using Role = TargetButton::Role;

    /** A rhythm node of 16 steps and a button of the role, 80 x 24, in the program's look. */
    struct TargetButtonFixture : selkor::test::RhythmVoiceFixture
    {
        TargetButtonFixture() { rhythm = makeRhythm (16); }

        ~TargetButtonFixture() override
        {
            // The look is a borrowed member, so the button lets go of it before either is
            // destroyed; a test may have dropped the button already.
            if (button != nullptr)
                button->setLookAndFeel (nullptr);
        }

        TargetButton& make (Role role, int index)
        {
            // The label is filled in from the engine at once, so tests that care about a stored
            // channel set it before this call.
            button = std::make_unique<TargetButton> (engine, role, index);
            button->setLookAndFeel (&look);
            button->setBounds (0, 0, 80, 24);
            return *button;
        }

        /** Clicks the button and picks the row of the menu it shows. */
        bool clickAndPick (const juce::String& row)
        {
            button->clicked();
            const auto picked = menus.pick (row);
            // The loop runs empty before the return, so that callers can read the effect of the
            // choice straight away.
            selkor::test::runMessageLoopUntilIdle();
            return picked;
        }

        juce::String longForm() const { return button->getProperties()["selkorLongForm"].toString(); }
        std::int64_t revision() const { return engine.undoManager.editRevision.load(); }

        selkor::LookAndFeel_V4 look;
        selkor::test::MenuCapture menus;
        juce::ValueTree rhythm;
        std::unique_ptr<TargetButton> button;
    };
}

TEST (TargetButtonText, LongFormSpellsEveryChannelWhole)
{
    struct Case { const char* label; const char* longForm; };
    // The numbers 1, 10 and 16 start with the same digit, so matching only the start of a label
    // would confuse them.
    const Case cases[] = {
        { "Ch 16", "MIDI channel 16" },
        { "Ch 1", "MIDI channel 1" },
        { "Ch 10", "MIDI channel 10" },
        { "None", "None" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TargetButton::longFormOf (c.label), c.longForm) << c.label;
}

TEST_F (TargetButtonFixture, ChordChannelsOutsideTheRangeShowAsNoneOrSixteen)
{
    struct Case { int stored; const char* text; };

    // Stored values below 1 read as no channel and values above 16 as 16, so -3 gives "None" and
    // 20 gives "Ch 16".
    for (const auto c : { Case { -3, "None" }, Case { 0, "None" }, Case { 20, "Ch 16" }, Case { 7, "Ch 7" } })
    {
        bind (engine.chordSequencer.channel, c.stored);
        EXPECT_EQ (TargetButton::channelLabel (engine, Role::chord, -1), c.text) << c.stored;
    }

    bind (engine.chordSequencer.channel, 16);
    make (Role::chord, -1);
    EXPECT_EQ (button->getButtonText(), "Ch 16");
    EXPECT_EQ (longForm(), "MIDI channel 16");
    selkor::test::snapshotOnBackground (*button, "chord-16", juce::Colours::black);

    bind (engine.chordSequencer.channel, -3);
    button->refreshLabel();
    EXPECT_EQ (button->getButtonText(), "None");
    // The property left by channel 16 must be removed, as "None" has no longer form.
    EXPECT_FALSE (button->getProperties().contains ("selkorLongForm"));
    selkor::test::snapshotOnBackground (*button, "chord-none", juce::Colours::black);
}

TEST_F (TargetButtonFixture, AFollowingVoiceShowsTheRhythmChannelAndTicksFollowGlobal)
{
    engine.setRhythmChannel (9);
    make (Role::rhythmVoice, 2);
    // Voice index 2 has no channel of its own, so it shows the rhythm part's 9; texts for people
    // count voices from 1.
    EXPECT_EQ (button->getButtonText(), "Ch 9");
    EXPECT_EQ (button->getTooltip(), "Rhythm voice 3\nWhere this voice's hits go");

    button->clicked();
    ASSERT_EQ (menus.count(), 1);
    const auto* follow = menus.last().rowWithId (TargetButton::followGlobalItemId);
    ASSERT_NE (follow, nullptr);
    EXPECT_EQ (follow->text, "Follow Global (Ch 9)");
    EXPECT_TRUE (follow->ticked);
    // A voice has the follow row where other targets have None, and channel rows have the id
    // noneItemId plus the channel. Row 9 stays unticked although 9 is in effect, because the voice
    // only inherits it.
    EXPECT_EQ (menus.last().rowWithId (TargetButton::noneItemId), nullptr);
    EXPECT_FALSE (menus.last().rowWithId (TargetButton::noneItemId + 9)->ticked);
    menus.dismiss();
    selkor::test::runMessageLoopUntilIdle();

    // An own channel is ticked in place of the global one; following again stores 0.
    ASSERT_TRUE (clickAndPick ("Channel 4"));
    // The choice must reach both the tree, which is the stored state, and the atomic copy in the
    // sequencer's voice record.
    EXPECT_EQ (getVoiceChannel (engine.rhythmTree(), 2), 4);
    EXPECT_EQ (engine.rhythmSequencer.voices[2].settings[RhythmVoiceRecord::channel].load(), 4);
    EXPECT_EQ (button->getButtonText(), "Ch 4");

    button->clicked();
    EXPECT_FALSE (menus.last().rowWithId (TargetButton::followGlobalItemId)->ticked);
    EXPECT_TRUE (menus.last().rowWithId (TargetButton::noneItemId + 4)->ticked);
    ASSERT_TRUE (menus.pick ("Follow Global (Ch 9)"));
    selkor::test::runMessageLoopUntilIdle();

    EXPECT_EQ (getVoiceChannel (engine.rhythmTree(), 2), 0);
    // Following is kept as no property at all, and reads back as 0.
    EXPECT_FALSE (voiceNode (2).hasProperty (selkor::ids::voiceChannel));
    EXPECT_EQ (engine.rhythmSequencer.voices[2].settings[RhythmVoiceRecord::channel].load(), 0);
    EXPECT_EQ (button->getButtonText(), "Ch 9");
}

TEST_F (TargetButtonFixture, AVoiceChannelIsOneUndoStepThatUndoTakesBack)
{
    make (Role::rhythmVoice, 0);

    struct Case { int before; };

    // The two starting points differ on undo: from 0 the property must vanish again, from 11 the
    // old number must return.
    for (const auto c : { Case { 0 }, Case { 11 } })
    {
        SCOPED_TRACE (c.before);
        auto tree = engine.rhythmTree();
        setVoiceChannel (tree, 0, c.before, nullptr);
        // With the history empty, one undo must use up everything the choice recorded, which the
        // canUndo() check at the end shows.
        engine.undoManager.clearUndoHistory();

        ASSERT_TRUE (clickAndPick ("Channel 5"));
        const auto name = openTransaction();
        EXPECT_EQ (name.actionId, "midi-direct-channel");
        EXPECT_EQ (name.label, "5");
        EXPECT_EQ (Gui::historyActionDisplayName (name.actionId, name.label), "MIDI: direct channel 5");
        EXPECT_EQ (getVoiceChannel (engine.rhythmTree(), 0), 5);

        engine.undo();
        EXPECT_EQ (voiceNode (0).hasProperty (selkor::ids::voiceChannel), c.before != 0);
        EXPECT_EQ (getVoiceChannel (engine.rhythmTree(), 0), c.before);
        EXPECT_FALSE (engine.undoManager.canUndo());
    }
}

TEST_F (TargetButtonFixture, TheSameChannelStillOpensAStepAndADismissalOpensNone)
{
    auto tree = engine.rhythmTree();
    setVoiceChannel (tree, 1, 6, nullptr);
    make (Role::rhythmVoice, 1);
    // Cleared so that the check after the dismissal can tell a new action from an older one.
    engine.undoManager.lastActionId = {};

    const auto before = revision();
    button->clicked();
    menus.dismiss();
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (revision(), before);
    EXPECT_TRUE (engine.undoManager.lastActionId.isEmpty());

    ASSERT_TRUE (clickAndPick ("Channel 6"));
    EXPECT_EQ (revision(), before + 1);
    EXPECT_EQ (engine.undoManager.lastActionId, "midi-direct-channel");
    EXPECT_EQ (getVoiceChannel (engine.rhythmTree(), 1), 6);
}

TEST_F (TargetButtonFixture, DevicesWriteTheEngineTheSettingsAndTheState)
{
    struct Case { Role role; const char* settingsKey; const juce::Identifier* property; const CachedInt* cached; };
    const Case cases[] = {
        { Role::deviceA, "settings/device/A/channel", &selkor::ids::channelA, &engine.cachedValues().channelA },
        { Role::deviceB, "settings/device/B/channel", &selkor::ids::channelB, &engine.cachedValues().channelB },
    };

    for (const auto& c : cases)
    {
        make (c.role, -1);
        ASSERT_TRUE (clickAndPick ("Channel 12"));
        EXPECT_EQ (loadCached (*c.cached), 12);
        EXPECT_EQ ((int) engine.parameters.state[*c.property], 12);

        if (settingsFile != nullptr)
        {
            EXPECT_EQ (settingsFile->getIntValue (c.settingsKey), 12);
        }

        EXPECT_EQ (button->getButtonText(), "Ch 12");
        EXPECT_EQ (openTransaction().actionId, "midi-direct-channel");

        // None for a device is channel 0.
        ASSERT_TRUE (clickAndPick ("None"));
        EXPECT_EQ (loadCached (*c.cached), 0);
        EXPECT_EQ (button->getButtonText(), "None");
        // This takes back the None step alone and so returns to 12, the step before it.
        engine.undo();
        EXPECT_EQ (loadCached (*c.cached), 12);
        button->refreshLabel();
        EXPECT_EQ (button->getButtonText(), "Ch 12");
    }

    EXPECT_EQ (button->getTooltip(), "Device B (blue)\nWhere device B's notes go");
    selkor::test::snapshotOnBackground (*button, "device-b-12", juce::Colours::black);
}

TEST_F (TargetButtonFixture, TheChordPartWritesItsChannelParameter)
{
    make (Role::chord, -1);
    ASSERT_TRUE (clickAndPick ("Channel 3"));
    EXPECT_EQ ((int) engine.parameterNode ("CHORD:CHANNEL")[selkor::ids::value], 3);
    EXPECT_EQ (openTransaction().actionId, "midi-direct-channel");
    EXPECT_EQ (openTransaction().label, "3");
}

TEST_F (TargetButtonFixture, TheRhythmPartSetsTheRhythmChannel)
{
    // Index -1 means the rhythm part as a whole, whose menu has the None row that a single voice's
    // menu lacks.
    make (Role::rhythmVoice, -1);
    ASSERT_TRUE (clickAndPick ("Channel 14"));
    EXPECT_EQ (engine.getRhythmPartChannel(), 14);
    EXPECT_EQ (button->getButtonText(), "Ch 14");
    EXPECT_TRUE (menus.last().rowWithId (TargetButton::noneItemId) != nullptr);
}

TEST_F (TargetButtonFixture, TheContextOpenerShowsTheMenuAsAContextClick)
{
    make (Role::deviceA, -1);
    auto opener = selkor::contextOpenerOf (*button);
    ASSERT_TRUE (opener);
    opener();
    ASSERT_EQ (menus.count(), 1);
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::contextClick);
    // None and the sixteen channels make 17 choices.
    EXPECT_EQ (menus.last().choicePaths().size(), 17);

    // A button gone before the answer changes nothing.
    button.reset();
    const auto before = revision();
    // The menu outlives its button here; its answer must find the button gone and open no undo
    // step.
    menus.pick ("Channel 2");
    selkor::test::runMessageLoopUntilIdle();
    EXPECT_EQ (revision(), before);
}

TEST_F (TargetButtonFixture, NoRouteIsEverFlaggedUnreachable)
{
    make (Role::deviceA, -1);
    button->timerCallback();
    EXPECT_FALSE (button->isRouteUnreachable());
    // Asked for only for what it might set: the property checked next must be absent afterwards.
    button->getTooltip();
    EXPECT_FALSE (button->getProperties().contains ("selkorHolds"));
}
