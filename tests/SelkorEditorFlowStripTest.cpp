/*
 * Drives the editor's receive menu, flow strip and veil through the calls and callbacks behind
 * them, then reads the outcome from the state tree, the cached values, the user settings and the
 * undo manager. Menus are caught by a MenuCapture, which lets a test read their rows, pick one or
 * dismiss them. Set-up values are written to the state with a null undo manager, so they leave no
 * undo step that could blur the undo checks. Which part an action concerns follows from the
 * showChord and showRhythm values, so tests set these first.
 */
#include "SelkorEditor.h"

#include "SelkorIdentifiers.h"
#include "Support/FakeBond.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    class SelkorEditorFlowStrip : public OpenEditorFixture
    {
    protected:
        int storedChannel() { return (int) state()[ids::channelInputNotes]; }
        // The fallback of -99 is no channel used here, so a setting that was never written can't
        // pass for a stored one.
        int settingsChannel() { return engine().getApplicationProperties().getUserSettings()->getIntValue ("settings/input/notes/channel", -99); }
    };
}

TEST_F (SelkorEditorFlowStrip, TheReceiveChoiceMapsRowsToChannelsAndBack)
{
    // Row ids sit one above the channel: row 1 is channel 0 and row 17 is channel 16. Row 18
    // stands for -1, which this rule can't reach. Results outside 1 to 18, including 0, give no
    // channel, which keeps "nothing chosen" apart from the real choice -1.
    struct Case { int result; std::optional<int> channel; };
    const Case cases[] { { 18, -1 }, { 1, 0 }, { 2, 1 }, { 17, 16 }, { 0, std::nullopt }, { 19, std::nullopt }, { -1, std::nullopt } };

    for (const auto& c : cases)
        EXPECT_EQ (SelkorEditor::channelForReceiveChoice (c.result), c.channel) << c.result;

    // The way back: channel 16 gives row 17, -1 gives row 18, and 0 gives row 1.
    for (const auto channel : { -1, 0, 1, 16, 17 })
        EXPECT_EQ (SelkorEditor::receiveChoiceFor (channel), channel == -1 ? 18 : (channel >= 1 && channel <= 16 ? channel + 1 : 1)) << channel;
}

TEST_F (SelkorEditorFlowStrip, TheReceiveMenuListsTheListeningChoiceAndStoresThePickWithoutUndo)
{
    MenuCapture menus;
    // With false the call reports that it opened nothing; the calls with true below open the menu.
    EXPECT_FALSE (editor->showReceiveMenu (false));
    EXPECT_EQ (menus.count(), 0);

    state().setProperty (ids::channelInputNotes, 5, nullptr);
    ASSERT_TRUE (editor->showReceiveMenu (true));
    ASSERT_EQ (menus.count(), 1);
    const auto& shown = menus.last();
    EXPECT_EQ (shown.trigger, selkor::menu::Trigger::contextClick);
    ASSERT_GE (shown.rows.size(), 3u);
    EXPECT_EQ (shown.rows[0].text, "Show the keyboard");
    EXPECT_TRUE (shown.rows[1].isSeparator);
    EXPECT_TRUE (shown.rows[2].isSectionHeader);
    EXPECT_EQ (shown.rows[2].text, "Listen on");

    juce::StringArray choices;
    // The ids run without a gap and choices counts from 0, so id 17 ends up in choices[16].
    for (int id = 1; id <= 18; ++id)
    {
        const auto* row = shown.rowWithId (id);
        ASSERT_NE (row, nullptr) << id;
        choices.add (row->text);
        EXPECT_EQ (row->ticked, id == 6) << "Channel 5 is the current choice";
    }
    EXPECT_EQ (choices[0], "Omni");
    EXPECT_EQ (choices[1], "Channel 1");
    EXPECT_EQ (choices[16], "Channel 16");
    EXPECT_EQ (choices[17], "None");
    ASSERT_TRUE (menus.dismiss());
    runMessageLoopUntilIdle();
    EXPECT_EQ (storedChannel(), 5) << "a dismissed menu changes nothing";

    struct Case { const char* row; int channel; };
    for (const auto& c : { Case { "None", -1 }, Case { "Omni", 0 }, Case { "Channel 16", 16 } })
    {
        SCOPED_TRACE (c.row);
        // Both undo readings are taken before the menu opens and must be unchanged after the pick:
        // the channel is stored outside the undo history.
        const auto undoable = engine().undoManager.getNumActionsInCurrentTransaction();
        const auto canUndo = engine().undoManager.canUndo();
        ASSERT_TRUE (editor->showReceiveMenu (true));
        // The row is looked up by id but picked by its path: channel 16 gives id 17, whose row
        // supplies the path.
        ASSERT_TRUE (menus.pick (menus.last().rowWithId (SelkorEditor::receiveChoiceFor (c.channel))->path));
        runMessageLoopUntilIdle();
        // One pick has to reach three places: the state, the user settings and the cached value
        // the engine reads.
        EXPECT_EQ (storedChannel(), c.channel);
        EXPECT_EQ (settingsChannel(), c.channel);
        EXPECT_EQ (loadCached (engine().cachedValues().notesInputChannel), c.channel);
        EXPECT_EQ (engine().undoManager.getNumActionsInCurrentTransaction(), undoable);
        EXPECT_EQ (engine().undoManager.canUndo(), canUndo);
    }
}

TEST_F (SelkorEditorFlowStrip, ABondedMemberThatDoesNotLeadOnlyHearsWhatIsKept)
{
    auto& bond = installFakeBond (engine());
    bondWith (engine(), bond, "Night shift", 2, SelkorEngine::allBondParts);
    // Another member carries the director flag, so this engine doesn't lead. The assertion below
    // guards that precondition, as the shorter menu depends on it.
    bond.fakeBus.members[1].directorFlag = true;
    ASSERT_FALSE (engine().isLead());
    state().setProperty (ids::channelInputNotes, 3, nullptr);

    MenuCapture menus;
    ASSERT_TRUE (editor->showReceiveMenu (true));
    juce::StringArray texts;
    for (const auto& row : menus.last().rows)
        if (! row.isSeparator)
            texts.add (row.text);

    // The stored channel 3 still appears, but only as text. The loop below confirms that none of
    // the 18 choice ids is present, so there is no channel to pick.
    EXPECT_EQ (texts, juce::StringArray ({ "Show the keyboard", "Listen on", "The bond receives through its Director",
                                           "This Selkor only sends", "Your choice is kept - Channel 3", "Explain this" }));
    for (int id = 1; id <= 18; ++id)
        EXPECT_EQ (menus.last().rowWithId (id), nullptr) << id;
}

TEST_F (SelkorEditorFlowStrip, StageClicksChooseTheViewOnceThenOpenWhatTheStageNames)
{
    // A click does two things: it brings up the view of the clicked row, then opens what the stage
    // stands for. Here send opens the clips, receive the keyboard and vary the deviation lanes.
    // Each target is set to 0 first, so that a 1 afterwards can only come from the click.
    auto& values = engine().cachedValues();
    state().setProperty (ids::showChord, 0, nullptr);
    state().setProperty (ids::showClips, 0, nullptr);

    editor->flowStageClicked (Gui::FlowStrip::chord, Gui::FlowStrip::send);
    EXPECT_EQ (loadCached (values.showChord), 1) << "the chord view comes first";
    EXPECT_EQ (loadCached (values.showClips), 1);
    // Same click with the chord view already on: a plain toggle would switch it off here.
    editor->flowStageClicked (Gui::FlowStrip::chord, Gui::FlowStrip::send);
    EXPECT_EQ (loadCached (values.showChord), 1) << "a second click does not toggle the view back";
    saveSnapshot (*editor, "chordSend");

    // The melodic row leaves the chord view again.
    editor->flowStageClicked (Gui::FlowStrip::melodic, Gui::FlowStrip::name);
    EXPECT_EQ (loadCached (values.showChord), 0);

    state().setProperty (ids::showKeyboard, 0, nullptr);
    editor->flowStageClicked (Gui::FlowStrip::melodic, Gui::FlowStrip::receive);
    EXPECT_EQ (loadCached (values.showKeyboard), 1);

    state().setProperty (ids::showDeviation, 0, nullptr);
    editor->flowStageClicked (Gui::FlowStrip::rhythm, Gui::FlowStrip::vary);
    EXPECT_EQ (loadCached (values.showRhythm), 1);
    EXPECT_EQ (loadCached (values.showDeviation), 1);
    saveSnapshot (*editor, "rhythmVary");
}

TEST_F (SelkorEditorFlowStrip, TheStripsMenuAndBubblesComeFromItsCells)
{
    MenuCapture menus;
    auto& strip = editor->getFlowStrip();
    // The callback is called directly with a position, row and stage, in place of a real click, so
    // it has to be set by the editor beforehand.
    ASSERT_NE (strip.onStageMenu, nullptr);
    strip.onStageMenu ({ 100, 100 }, Gui::FlowStrip::rhythm, Gui::FlowStrip::vary);
    ASSERT_EQ (menus.count(), 1);
    EXPECT_EQ (menus.last().choicePaths(), juce::StringArray ({ "Show the Rhythm deviation lanes", "Compact row" }));
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::contextClick);
    ASSERT_TRUE (menus.dismiss());

    const auto cell = strip.stageArea (Gui::FlowStrip::melodic, Gui::FlowStrip::write);
    ASSERT_FALSE (cell.isEmpty());
    juce::StringArray lines;
    juce::Array<int> severities;
    const auto title = strip.hoverText (Gui::FlowStrip::melodic, Gui::FlowStrip::write, lines, severities);
    ASSERT_TRUE (title.isNotEmpty());
    // The bubble is asked for at the centre of the cell, so it must describe the same row and
    // stage as the hoverText call above. The hover title may run over several lines, and only the
    // text before the first line break is compared.
    const auto bubble = editor->hoverBubbleManager().describe (strip, cell.getCentre());
    EXPECT_EQ (bubble.title, title.upToFirstOccurrenceOf ("\n", false, false)) << "the first line is the bubble's title";
    EXPECT_TRUE (editor->hoverBubbleManager().describe (strip, { -5, -5 }).isEmpty()) << "outside every cell: no bubble";
}

TEST_F (SelkorEditorFlowStrip, TheVeilsFixUnmutesThePartOnScreenAsOneNamedStep)
{
    struct Case { int chord, rhythm; const char* parameter; const char* actionId; };
    // The two view values decide which part is on screen: both 0 means the melodic part, otherwise
    // the one set to 1 names it.
    const Case cases[] {
        { 0, 0, "MELODIC:MUTE", "melodic-unmute" },
        { 0, 1, "RHYTHM:MUTE", "rhythm-unmute" },
        { 1, 0, "CHORD:MUTE", "chord-unmute" },
    };

    Gui::SoundSituation muted;
    muted.silenceReason = Gui::SoundSituation::partMuted;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.actionId);
        state().setProperty (ids::showChord, c.chord, nullptr);
        state().setProperty (ids::showRhythm, c.rhythm, nullptr);
        // The test's own mute goes into a separate action, so that undoing the fix returns to the
        // muted state instead of taking back the mute as well.
        engine().undoManager.beginAction ("test-mute", {});
        engine().setParameterChildValue (c.parameter, 1.0f);
        auto* parameter = engine().parameters.getRawParameterValue (c.parameter);
        ASSERT_NE (parameter, nullptr);
        ASSERT_GE (parameter->load(), 0.5f);

        editor->getVeil().onFix (muted);
        EXPECT_LT (parameter->load(), 0.5f);
        // Closes the fix's transaction, so the description and the undo below concern the fix
        // alone.
        engine().undoManager.beginNewTransaction();
        EXPECT_TRUE (engine().undoManager.getUndoDescription().contains (c.actionId)) << engine().undoManager.getUndoDescription();
        engine().undoManager.undo();
        EXPECT_GE (parameter->load(), 0.5f) << "one undo step brings the mute back";
        // Leaves the part unmuted, so the next case starts without a mute from this one.
        engine().setParameterChildValue (c.parameter, 0.0f);
    }
}

TEST_F (SelkorEditorFlowStrip, TheVeilsOtherFixesOpenWhatIsMissing)
{
    auto& values = engine().cachedValues();
    // With both views off the melodic part is on screen, which the bond channel menu at the end
    // relies on.
    state().setProperty (ids::showChord, 0, nullptr);
    state().setProperty (ids::showRhythm, 0, nullptr);

    Gui::SoundSituation silent;
    silent.silenceReason = Gui::SoundSituation::nothingSent;
    state().setProperty (ids::showDeviation, 0, nullptr);
    editor->getVeil().onFix (silent);
    EXPECT_EQ (loadCached (values.showDeviation), 1);

    // A situation left at its defaults names no cause of silence; the fix then falls back to
    // opening the editor panels.
    Gui::SoundSituation fine;
    state().setProperty (ids::showEditor, 0, nullptr);
    const auto steps = engine().undoManager.getNumActionsInCurrentTransaction();
    editor->getVeil().onFix (fine);
    EXPECT_EQ (loadCached (values.showEditor), 1);
    EXPECT_EQ (engine().undoManager.getNumActionsInCurrentTransaction(), steps) << "no undo step";

    auto& bond = installFakeBond (engine());
    bondWith (engine(), bond, "Night shift", 2, SelkorEngine::allBondParts);
    MenuCapture menus;
    Gui::SoundSituation sendsNothing;
    // Only notSentHere is set and the silence reason stays at its default, so this flag alone
    // leads to the menu. The bond is installed first because the menu deals with its channels.
    sendsNothing.notSentHere = true;
    editor->getVeil().onFix (sendsNothing);
    ASSERT_EQ (menus.count(), 1) << "the bond channel menu of the melodic part";
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::anchored);
    EXPECT_NE (menus.last().rowWithId (499 + 16 + 1), nullptr);
}
