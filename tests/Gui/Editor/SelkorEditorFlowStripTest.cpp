/*
 * Drives the editor through its flow strip, its veil and a few static helpers, on an open editor
 * supplied by the fixture. The usual path is to write properties into the state tree or set a mute
 * parameter, call an editor entry point directly, and read the outcome back from cached values,
 * user settings, the undo manager or a captured menu. The silence tests differ: polling
 * partSoundSituation is itself what advances a count the editor keeps for a row, so the number and
 * order of polls belongs to what they assert. The playing flag and the note counters are written
 * straight into the engine, so no audio has to run.
 */
#include "SelkorEditor.h"

#include "Gui/MainPanel/MainPanel.h"
#include "SelkorIdentifiers.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/FakeBond.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/ThreePartState.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    // Adds transport, note and polling helpers to the open-editor fixture. The helpers hold no
    // data of their own; what carries over from one call to the next lives in the engine and the
    // editor.
    class SelkorEditorFlowStrip : public OpenEditorFixture
    {
    protected:
        int storedChannel() { return (int) state()[ids::channelInputNotes]; }
        // The fallback -99 lies outside the channels in use here, -1 to 16, so a key that was
        // never written cannot pass for a stored choice.
        int settingsChannel() { return engine().getApplicationProperties().getUserSettings()->getIntValue ("settings/input/notes/channel", -99); }

        /** The three-part fixture, in which every part sounds, with the transport as told. */
        void loadThreeParts (bool playing)
        {
            const auto block = threePartStateBlock();
            // A failed ASSERT leaves only this helper, not the calling test, and it compiles only
            // because the helper returns void.
            ASSERT_GT (block.getSize(), 0u);
            processor->setStateInformation (block.getData(), (int) block.getSize());

            // The mutes are cleared after the state is loaded, so whatever the loaded state says
            // about them does not decide what the tests see.
            for (const auto* mute : { "MELODIC:MUTE", "RHYTHM:MUTE", "CHORD:MUTE" })
                engine().setParameterChildValue (mute, 0.0f);

            setPlaying (playing);
        }

        void setPlaying (bool playing)
        {
            // The flag is stored directly and then confirmed through the engine's public query,
            // which is the view the rest of the code gets.
            SelkorEngineTestAccess::crossThread (engine()).enginePlaying.store (playing);
            ASSERT_EQ (engine().isPlaybackRunning(), playing);
        }

        void sendNotes (int row, int count)
        {
            // Raises the row's running total instead of setting it. The silence check looks for a
            // changed total, so adding 3 at once counts as one sign of life, just like adding 1.
            SelkorEngineTestAccess::audioThread (engine()).sequencerNoteCount[(size_t) row].fetch_add (count);
        }

        // Each call is one check of the row and can move its silence count, so adding or removing
        // a call in a counting test shifts the expected runs.
        int hintOf (int row) { return editor->partSoundSituation (row).silenceReason; }

        /** The hints of that many checks of a row, as a run: "0x40 4x2" for forty 0s then two 4s. */
        juce::String hintRun (int row, int checks)
        {
            // Run-length encodes the results. For the hints 0, 0, 4 the loop gives "0x2 4x1"; with
            // zero checks the result is an empty string.
            juce::StringArray runs;
            int last = -1, length = 0;

            // The length test keeps the starting value -1 from being written as a run when the
            // first real hint replaces it.
            const auto close = [&] { if (length > 0) runs.add (juce::String (last) + "x" + juce::String (length)); };

            for (int i = 0; i < checks; ++i)
            {
                const auto hint = hintOf (row);

                if (hint != last)
                {
                    close();
                    last = hint;
                    length = 0;
                }

                ++length;
            }

            // A run is written only when the hint changes, so the last one has to be closed here
            // or it would be lost.
            close();
            return runs.joinIntoString (" ");
        }
    };

    /** A small state: a melodic pattern, rhythm voices and a chord pattern with the steps given. */
    juce::ValueTree partsState (std::initializer_list<int> melodicMutes, std::initializer_list<std::pair<int, bool>> voices,
                                int chordSteps, int trigStep = 3)
    {
        // The trees are built without an undo manager and need no engine, which lets the emptiness
        // rules be tested on plain data. One melodic step is made per value, where 1 means muted.
        juce::ValueTree root ("Selkor");
        juce::ValueTree melodicPattern (ids::pattern);

        for (const auto mute : melodicMutes)
            melodicPattern.appendChild (juce::ValueTree (ids::step, { { ids::mute, mute } }), nullptr);

        root.appendChild (juce::ValueTree (ids::melodic, {}, { melodicPattern }), nullptr);
        juce::ValueTree rhythm (ids::rhythm);

        for (const auto& [index, hidden] : voices)
        {
            juce::ValueTree steps (ids::pattern);

            // Only the last step trigs. The default of 3 gives four steps reading 0, 0, 0, 1,
            // while 127 gives 128 steps, which places the one trig exactly at a boundary under
            // test.
            for (int step = 0; step <= trigStep; ++step)
                steps.appendChild (juce::ValueTree (ids::step, { { ids::trig, step == trigStep ? 1 : 0 } }), nullptr);

            rhythm.appendChild (juce::ValueTree (ids::voice, { { ids::index, index }, { ids::hidden, hidden ? 1 : 0 } }, { steps }), nullptr);
        }

        root.appendChild (rhythm, nullptr);
        // The steps property says 16 however many step children follow. With chordSteps at 0 the
        // pattern therefore claims a length but holds no steps, and the tests expect such a part
        // to be empty.
        juce::ValueTree chordPattern (ids::pattern, { { ids::steps, 16 } });

        for (int step = 0; step < chordSteps; ++step)
            chordPattern.appendChild (juce::ValueTree (ids::step, { { ids::mute, 1 } }), nullptr);

        root.appendChild (juce::ValueTree (ids::chord, {}, { chordPattern }), nullptr);
        return root;
    }
}

TEST_F (SelkorEditorFlowStrip, TheReceiveChoiceMapsRowsToChannelsAndBack)
{
    struct Case { int result; std::optional<int> channel; };
    // A row id is the channel plus one for 0 to 16, and 18 stands for channel -1. Ids outside 1 to
    // 18 give no channel at all, including 0, which JUCE popup menus report when they are
    // dismissed.
    const Case cases[] { { 18, -1 }, { 1, 0 }, { 2, 1 }, { 17, 16 }, { 0, std::nullopt }, { 19, std::nullopt }, { -1, std::nullopt } };

    for (const auto& c : cases)
        EXPECT_EQ (SelkorEditor::channelForReceiveChoice (c.result), c.channel) << c.result;

    // The way back has an answer for every input: -1 gives 18, 16 gives 17, and the out-of-range
    // 17 falls back to id 1, the same as channel 0.
    for (const auto channel : { -1, 0, 1, 16, 17 })
        EXPECT_EQ (SelkorEditor::receiveChoiceFor (channel), channel == -1 ? 18 : (channel >= 1 && channel <= 16 ? channel + 1 : 1)) << channel;
}

TEST_F (SelkorEditorFlowStrip, TheReceiveMenuListsTheListeningChoiceAndStoresThePickWithoutUndo)
{
    MenuCapture menus;
    EXPECT_FALSE (editor->showReceiveMenu (false));
    EXPECT_EQ (menus.count(), 0);

    // Channel 5 should tick the row with id 6, since ids run one ahead of channels.
    state().setProperty (ids::channelInputNotes, 5, nullptr);
    ASSERT_TRUE (editor->showReceiveMenu (true));
    ASSERT_EQ (menus.count(), 1);
    const auto& shown = menus.last();
    EXPECT_EQ (shown.trigger, selkor::menu::Trigger::contextClick);
    // The rows at index 0 to 2 are read directly below, so a shorter menu has to stop the test
    // here.
    ASSERT_GE (shown.rows.size(), 3u);
    EXPECT_EQ (shown.rows[0].text, "Show the keyboard");
    EXPECT_TRUE (shown.rows[1].isSeparator);
    EXPECT_TRUE (shown.rows[2].isSectionHeader);
    EXPECT_EQ (shown.rows[2].text, "Listen on");

    juce::StringArray choices;
    for (int id = 1; id <= 18; ++id)
    {
        const auto* row = shown.rowWithId (id);
        ASSERT_NE (row, nullptr) << id;
        choices.add (row->text);
        // Comparing the tick on all 18 rows proves both that the current choice is marked and that
        // no other one is.
        EXPECT_EQ (row->ticked, id == 6) << "Channel 5 is the current choice";
    }
    EXPECT_EQ (choices[0], "Omni");
    EXPECT_EQ (choices[1], "Channel 1");
    EXPECT_EQ (choices[16], "Channel 16");
    EXPECT_EQ (choices[17], "None");
    ASSERT_TRUE (menus.dismiss());
    // The loop is run before the state is read, so a late reaction to the dismissal would still be
    // noticed.
    runMessageLoopUntilIdle();
    EXPECT_EQ (storedChannel(), 5) << "a dismissed menu changes nothing";

    struct Case { const char* row; int channel; };
    for (const auto& c : { Case { "None", -1 }, Case { "Omni", 0 }, Case { "Channel 16", 16 } })
    {
        SCOPED_TRACE (c.row);
        // Both undo figures are taken before the menu opens. If they are unchanged after the pick,
        // the new channel was stored without becoming an undoable action.
        const auto undoable = engine().undoManager.getNumActionsInCurrentTransaction();
        const auto canUndo = engine().undoManager.canUndo();
        ASSERT_TRUE (editor->showReceiveMenu (true));
        // The channel is turned into a row id, the id into a row and the row into the path that
        // pick expects. For "None" this goes from -1 to 18 and on to that row's path.
        ASSERT_TRUE (menus.pick (menus.last().rowWithId (SelkorEditor::receiveChoiceFor (c.channel))->path));
        runMessageLoopUntilIdle();
        // One pick has to reach three places: the state tree, the user settings and the cached
        // value of the engine.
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
    // Making another member the director is what keeps this engine from leading. The assertion
    // confirms that precondition, because a leading engine would not exercise this menu.
    bond.fakeBus.members[1].directorFlag = true;
    ASSERT_FALSE (engine().isLead());
    state().setProperty (ids::channelInputNotes, 3, nullptr);

    MenuCapture menus;
    ASSERT_TRUE (editor->showReceiveMenu (true));
    juce::StringArray texts;
    // Separators carry no text to compare, so only the remaining rows are collected, in menu
    // order. The channel 3 set above has to reappear in the row about the kept choice.
    for (const auto& row : menus.last().rows)
        if (! row.isSeparator)
            texts.add (row.text);

    EXPECT_EQ (texts, juce::StringArray ({ "Show the keyboard", "Listen on", "The bond receives through its Director",
                                           "This Selkor only sends", "Your choice is kept - Channel 3", "Explain this" }));
    // None of the ids used for channel choices may exist, so the menu offers no row through which
    // the stored channel could be changed.
    for (int id = 1; id <= 18; ++id)
        EXPECT_EQ (menus.last().rowWithId (id), nullptr) << id;
}

TEST_F (SelkorEditorFlowStrip, StageClicksChooseTheViewOnceThenOpenWhatTheStageNames)
{
    auto& values = engine().cachedValues();
    // Both views start hidden, so a value of 1 afterwards can only come from the click.
    state().setProperty (ids::showChord, 0, nullptr);
    state().setProperty (ids::showClips, 0, nullptr);

    // A click does two things: it brings the row's part on screen and opens the view belonging to
    // the stage. Both have to set their value rather than flip it, which the repeated click below
    // proves.
    editor->flowStageClicked (Gui::FlowStrip::chord, Gui::FlowStrip::send);
    EXPECT_EQ (loadCached (values.showChord), 1) << "the chord view comes first";
    EXPECT_EQ (loadCached (values.showClips), 1);
    editor->flowStageClicked (Gui::FlowStrip::chord, Gui::FlowStrip::send);
    EXPECT_EQ (loadCached (values.showChord), 1) << "a second click does not toggle the view back";
    saveSnapshot (*editor, "chordSend");

    // The melodic row leaves the chord view again.
    editor->flowStageClicked (Gui::FlowStrip::melodic, Gui::FlowStrip::name);
    EXPECT_EQ (loadCached (values.showChord), 0);

    // The property is cleared just before the click, so an earlier step of this test cannot have
    // left it at 1.
    state().setProperty (ids::showKeyboard, 0, nullptr);
    editor->flowStageClicked (Gui::FlowStrip::melodic, Gui::FlowStrip::receive);
    EXPECT_EQ (loadCached (values.showKeyboard), 1);

    state().setProperty (ids::showDeviation, 0, nullptr);
    // The rhythm view was not set beforehand, so this one click has to switch both the part and
    // its deviation lanes on.
    editor->flowStageClicked (Gui::FlowStrip::rhythm, Gui::FlowStrip::vary);
    EXPECT_EQ (loadCached (values.showRhythm), 1);
    EXPECT_EQ (loadCached (values.showDeviation), 1);
    saveSnapshot (*editor, "rhythmVary");
}

TEST_F (SelkorEditorFlowStrip, TheStripsMenuAndBubblesComeFromItsCells)
{
    MenuCapture menus;
    auto& strip = editor->getFlowStrip();
    // Calling an empty std::function would throw, so the test first makes sure the editor has
    // attached its handler.
    ASSERT_NE (strip.onStageMenu, nullptr);
    strip.onStageMenu ({ 100, 100 }, Gui::FlowStrip::rhythm, Gui::FlowStrip::vary);
    ASSERT_EQ (menus.count(), 1);
    EXPECT_EQ (menus.last().choicePaths(), juce::StringArray ({ "Show the Rhythm deviation lanes", "Compact row" }));
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::contextClick);
    ASSERT_TRUE (menus.dismiss());

    const auto cell = strip.stageArea (Gui::FlowStrip::melodic, Gui::FlowStrip::write);
    // An empty area would have no centre inside the cell, and the bubble lookup below would then
    // test the wrong spot.
    ASSERT_FALSE (cell.isEmpty());
    juce::StringArray lines;
    juce::Array<int> severities;
    // The lines and severities are output arguments filled by the call. Only the returned title is
    // compared here.
    const auto title = strip.hoverText (Gui::FlowStrip::melodic, Gui::FlowStrip::write, lines, severities);
    ASSERT_TRUE (title.isNotEmpty());
    const auto bubble = editor->hoverBubbleManager().describe (strip, cell.getCentre());
    // A title may span several lines: "A\nB" would give a bubble titled "A", while one without a
    // line break is taken whole.
    EXPECT_EQ (bubble.title, title.upToFirstOccurrenceOf ("\n", false, false)) << "the first line is the bubble's title";
    EXPECT_TRUE (editor->hoverBubbleManager().describe (strip, { -5, -5 }).isEmpty()) << "outside every cell: no bubble";
}

TEST_F (SelkorEditorFlowStrip, TheVeilsFixUnmutesThePartOnScreenAsOneNamedStep)
{
    struct Case { int chord, rhythm; const char* parameter; const char* actionId; };
    // The two view flags pick the part on screen, and with both at 0 it is the melodic one. The
    // parameter and the action name expected for each part follow from that.
    const Case cases[] {
        { 0, 0, "MELODIC:MUTE", "melodic-unmute" },
        { 0, 1, "RHYTHM:MUTE", "rhythm-unmute" },
        { 1, 0, "CHORD:MUTE", "chord-unmute" },
    };

    // The situation names no part, so the fix has to work out from the view flags which one to
    // unmute. It is passed in by hand and reused for every case.
    Gui::SoundSituation muted;
    muted.silenceReason = Gui::SoundSituation::partMuted;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.actionId);
        state().setProperty (ids::showChord, c.chord, nullptr);
        state().setProperty (ids::showRhythm, c.rhythm, nullptr);
        // The mute gets an undo action of its own. Otherwise it could share a step with the
        // unmute, and one undo would take back both.
        engine().undoManager.beginAction ("test-mute", {});
        engine().setParameterChildValue (c.parameter, 1.0f);
        auto* parameter = engine().parameters.getRawParameterValue (c.parameter);
        ASSERT_NE (parameter, nullptr);
        // A mute parameter counts as on from 0.5 upwards, so the checks compare against that limit
        // instead of an exact value.
        ASSERT_GE (parameter->load(), 0.5f);

        editor->getVeil().onFix (muted);
        EXPECT_LT (parameter->load(), 0.5f);
        // Starting a new transaction closes the one holding the fix, so the description and the
        // undo that follow concern the unmute alone.
        engine().undoManager.beginNewTransaction();
        EXPECT_TRUE (engine().undoManager.getUndoDescription().contains (c.actionId)) << engine().undoManager.getUndoDescription();
        engine().undoManager.undo();
        EXPECT_GE (parameter->load(), 0.5f) << "one undo step brings the mute back";
        // The undo has just brought the mute back, so it is lifted again and the next case starts
        // with this part sounding.
        engine().setParameterChildValue (c.parameter, 0.0f);
    }
}

TEST_F (SelkorEditorFlowStrip, TheVeilsOtherFixesOpenWhatIsMissing)
{
    auto& values = engine().cachedValues();
    state().setProperty (ids::showChord, 0, nullptr);
    state().setProperty (ids::showRhythm, 0, nullptr);

    // With nothingSent the fix opens the deviation lanes, the place where a part that plays but
    // sends nothing can be looked into.
    Gui::SoundSituation silent;
    silent.silenceReason = Gui::SoundSituation::nothingSent;
    state().setProperty (ids::showDeviation, 0, nullptr);
    editor->getVeil().onFix (silent);
    EXPECT_EQ (loadCached (values.showDeviation), 1);

    // A default situation reports no trouble, and the fix then falls back to showing the editor
    // panels. Being a view change, it must leave the undo count alone.
    Gui::SoundSituation fine;
    state().setProperty (ids::showEditor, 0, nullptr);
    const auto steps = engine().undoManager.getNumActionsInCurrentTransaction();
    editor->getVeil().onFix (fine);
    EXPECT_EQ (loadCached (values.showEditor), 1);
    EXPECT_EQ (engine().undoManager.getNumActionsInCurrentTransaction(), steps) << "no undo step";

    // The bond is installed only now, so the two fixes above ran without one. Both view flags are
    // still 0 from the top of the test, which is why the menu belongs to the melodic part.
    auto& bond = installFakeBond (engine());
    bondWith (engine(), bond, "Night shift", 2, SelkorEngine::allBondParts);
    MenuCapture menus;
    Gui::SoundSituation sendsNothing;
    sendsNothing.notSentHere = true;
    editor->getVeil().onFix (sendsNothing);
    ASSERT_EQ (menus.count(), 1) << "the bond channel menu of the melodic part";
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::anchored);
    EXPECT_NE (menus.last().rowWithId (499 + 16 + 1), nullptr);
}

TEST_F (SelkorEditorFlowStrip, TheVeilOpensTheDeviceSectionsWhenNothingIsWrong)
{
    juce::StringArray opened;
    // The callback refers to the local list. It is replaced by nullptr near the end of the test,
    // before that list goes out of scope.
    editor->onExpandDeviceSection = [&opened] (const juce::String& id) { opened.add (id); };

    struct Case { const char* name; int showEditor; int hint; bool bondFlag; const char* sections; };
    // Sections open only if the part is neither silent nor unsent, and showEditor makes no
    // difference to that. The joined text fixes the order as well: "io" comes before "device".
    const Case cases[] {
        { "editor hidden", 0, Gui::SoundSituation::notSilent, false, "io,device" },
        { "editor shown", 1, Gui::SoundSituation::notSilent, false, "io,device" },
        { "muted", 0, Gui::SoundSituation::partMuted, false, "" },
        { "silent", 1, Gui::SoundSituation::nothingSent, false, "" },
        { "not sent here", 1, Gui::SoundSituation::notSilent, true, "" },
    };

    MenuCapture menus;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        opened.clear();
        state().setProperty (ids::showEditor, c.showEditor, nullptr);
        Gui::SoundSituation situation;
        situation.silenceReason = c.hint;
        situation.notSentHere = c.bondFlag;
        editor->getVeil().onFix (situation);
        EXPECT_EQ (opened.joinIntoString (","), c.sections);
        saveSnapshot (*editor, c.name);
        // The result is not asserted, so cases in which the fix opened no menu pass through here
        // too.
        menus.dismiss();
    }

    // Without a holder of the device controls the fix still shows the editor panels.
    editor->onExpandDeviceSection = nullptr;
    state().setProperty (ids::showEditor, 0, nullptr);
    editor->getVeil().onFix (Gui::SoundSituation {});
    EXPECT_EQ (loadCached (engine().cachedValues().showEditor), 1);
}

TEST_F (SelkorEditorFlowStrip, TheVeilsFixOpensTheWindowsDeviceSectionsWithoutStoringThem)
{
    auto* settings = engine().getApplicationProperties().getUserSettings();
    ASSERT_NE (settings, nullptr);
    // Removing both keys serves two ends: the sections start collapsed, and a key found afterwards
    // could only have been written by the fix.
    settings->removeValue ("settings/io/section/expanded");
    settings->removeValue ("settings/device/section/expanded");
    state().setProperty (ids::showEditor, 0, nullptr);
    editor->setSize (1400, 820);

    auto& controls = editor->getBody().editorPanels();
    using Section = DeviceControlsPanel::Section;
    // The sections must be closed at the start, or finding them open later would say nothing about
    // the fix.
    ASSERT_FALSE (controls.isSectionExpanded (Section::io));
    ASSERT_FALSE (controls.isSectionExpanded (Section::device));

    MenuCapture menus;
    editor->getVeil().onFix (Gui::SoundSituation {});
    EXPECT_TRUE (controls.isVisible() && controls.getWidth() == 175) << "the fix shows the editor panels first";
    EXPECT_TRUE (controls.isSectionExpanded (Section::io));
    EXPECT_TRUE (controls.isSectionExpanded (Section::device));
    // Opening through the veil is temporary. The sections are expanded on screen, but the user's
    // stored preference stays unwritten.
    EXPECT_FALSE (settings->containsKey ("settings/io/section/expanded"));
    EXPECT_FALSE (settings->containsKey ("settings/device/section/expanded"));
    saveSnapshot (*editor, "sections opened");
}

TEST_F (SelkorEditorFlowStrip, APartIsEmptyWhenNothingInItCouldSound)
{
    struct Case { const char* name; juce::ValueTree state; int part; bool empty; };
    // Parts are numbered 0 melodic, 1 rhythm and 2 chord. The limits are tested on both sides:
    // voice index 20 counts and 21 does not, and a trig on step 127 counts while one on step 128
    // does not. Each voice case holds a single voice, so the index property decides and not the
    // position in the tree. The chord case without steps has a sounding melodic step, which must
    // not leak into the answer.
    const Case cases[] {
        { "melodic: no steps", partsState ({}, {}, 0), 0, true },
        { "melodic: every step muted", partsState ({ 1, 1, 1 }, {}, 0), 0, true },
        { "melodic: one step sounds", partsState ({ 1, 0, 1 }, {}, 0), 0, false },
        { "melodic: nothing at all", juce::ValueTree ("Selkor"), 0, true },
        { "rhythm: no voices", partsState ({}, {}, 0), 1, true },
        { "rhythm: a shown voice trigs", partsState ({}, { { 4, false } }, 0), 1, false },
        { "rhythm: only a hidden voice trigs", partsState ({}, { { 4, true } }, 0), 1, true },
        { "rhythm: voice 20 counts", partsState ({}, { { 20, false } }, 0), 1, false },
        { "rhythm: no voice 21", partsState ({}, { { 21, false } }, 0), 1, true },
        { "rhythm: a trig on step 127 counts", partsState ({}, { { 0, false } }, 0, 127), 1, false },
        { "rhythm: none past step 127", partsState ({}, { { 0, false } }, 0, 128), 1, true },
        { "chord: no steps", partsState ({ 0 }, {}, 0), 2, true },
        { "chord: rests are steps", partsState ({}, {}, 2), 2, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SelkorEditor::isPartEmpty (c.state, c.part), c.empty) << c.name;
}

TEST_F (SelkorEditorFlowStrip, TheSilenceThresholdFollowsTheTempo)
{
    struct Case { double bpm; int checks; };
    // The expected numbers fit 4800 divided by the tempo, with the tempo held at 20 or more: 120
    // gives 40, 96 gives 50, and 130 gives 36.9, rounded to 37. The lower limit also covers a
    // tempo of 0, which could not be divided by.
    for (const auto& c : { Case { 120.0, 40 }, Case { 20.0, 240 }, Case { 10.0, 240 }, Case { 0.0, 240 },
                           Case { 96.0, 50 }, Case { 130.0, 37 }, Case { 300.0, 16 } })
        EXPECT_EQ (SelkorEditor::silenceThreshold (c.bpm), c.checks) << c.bpm;
}

TEST_F (SelkorEditorFlowStrip, EveryRowIsNotStartedUntilTheTransportHasRunInThisEditor)
{
    loadThreeParts (false);
    // The melodic part is muted as well, which shows that a transport that has not run yet
    // outranks the mute as the reason given.
    engine().setParameterChildValue ("MELODIC:MUTE", 1.0f);

    for (int row = 0; row < 3; ++row)
        EXPECT_EQ (hintOf (row), Gui::SoundSituation::transportStopped) << row;

    // The veil shows it for the part on screen.
    ticks (6);
    EXPECT_EQ (editor->getVeil().getShownText(), "Selkor follows your DAW's transport - press play there to hear it.");
    saveSnapshot (*editor, "notStarted");

    setPlaying (true);
    // This check, made while playing, is what lets the editor notice that the transport has run.
    // Row 0 is the only one polled here, yet row 1 also stops reporting the transport below, so
    // the memory is shared by the rows.
    EXPECT_EQ (hintOf (0), Gui::SoundSituation::partMuted);
    setPlaying (false);
    EXPECT_EQ (hintOf (0), Gui::SoundSituation::partMuted) << "once run, a stop is not a new start";
    EXPECT_EQ (hintOf (1), Gui::SoundSituation::notSilent);

    // A new editor starts over.
    open (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (hintOf (0), Gui::SoundSituation::transportStopped);
}

TEST_F (SelkorEditorFlowStrip, MutedAndEmptyPartsSayWhy)
{
    loadThreeParts (true);
    struct Case { const char* name; int row; std::function<void()> make; int hint; };
    // Each change is kept as a function, because it has to be applied to the state loaded afresh
    // inside the loop, not to the one present when this table is built.
    const Case cases[] {
        { "sounding", 0, [] {}, Gui::SoundSituation::notSilent },
        { "melodic muted", 0, [this] { engine().setParameterChildValue ("MELODIC:MUTE", 1.0f); }, Gui::SoundSituation::partMuted },
        { "rhythm muted", 1, [this] { engine().setParameterChildValue ("RHYTHM:MUTE", 1.0f); }, Gui::SoundSituation::partMuted },
        { "chord muted", 2, [this] { engine().setParameterChildValue ("CHORD:MUTE", 1.0f); }, Gui::SoundSituation::partMuted },
        { "melodic all rests", 0, [this]
          {
              // Copying a ValueTree copies a handle to shared data, so setting the property on the
              // loop variable changes the step in the state itself.
              for (auto step : getMelodicPatternSide (state(), false))
                  step.setProperty (ids::mute, 1, nullptr);
          }, Gui::SoundSituation::nothingWritten },
        { "rhythm voices hidden", 1, [this]
          {
              for (auto voice : state().getChildWithName (ids::rhythm))
                  voice.setProperty (ids::hidden, 1, nullptr);
          }, Gui::SoundSituation::nothingWritten },
        { "chord without steps", 2, [this] { getChordPattern (state()).removeAllChildren (nullptr); }, Gui::SoundSituation::nothingWritten },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reloading undoes what the previous case did, such as hidden voices or deleted chord
        // steps, so each case differs from the sounding state in one respect only.
        loadThreeParts (true);
        c.make();
        EXPECT_EQ (hintOf (c.row), c.hint);

        // The veil over the part on screen says the same.
        state().setProperty (ids::showRhythm, c.row == 1 ? 1 : 0, nullptr);
        // For row 0 both flags end up 0, which puts the melodic part on screen. The veil describes
        // only the visible part, so the flags have to match the row being checked.
        state().setProperty (ids::showChord, c.row == 2 ? 1 : 0, nullptr);
        ticks (6);
        // Only the reason is filled in, so the veil's text must follow from that reason and the
        // row alone. In the sounding case the same comparison covers the text for no trouble.
        Gui::SoundSituation expected;
        expected.silenceReason = c.hint;
        EXPECT_EQ (editor->getVeil().getShownText(), Gui::ReceivingVeil::diagnosisText (expected, c.row));
        saveSnapshot (*editor, c.name);
    }
}

TEST_F (SelkorEditorFlowStrip, APlayingPartThatSendsNothingForLongerThanTheThresholdIsSilent)
{
    loadThreeParts (true);
    state().setProperty (ids::bpm, 120.0, nullptr);
    ASSERT_EQ (engine().getBpm(), 120.0);
    // A check that finds a new count remembers it; each later check with the same count counts.
    sendNotes (0, 1);
    // At 120 bpm the threshold is 40. The first check remembers the new count, the next 40 bring
    // the silence to exactly 40, and the 42nd goes past it and turns to 4. Reaching the threshold
    // is not yet enough.
    EXPECT_EQ (hintRun (0, 43), "0x41 4x2");

    // A sent note ends the silence and the counting starts over.
    sendNotes (0, 1);
    EXPECT_EQ (hintRun (0, 42), "0x41 4x1");

    // Hints 2 and 3 reset the count too.
    sendNotes (0, 1);
    // Stops 30 counted checks in, short of the threshold. Without a reset, only a few more checks
    // after the mute would report silence.
    EXPECT_EQ (hintRun (0, 31), "0x31");
    engine().setParameterChildValue ("MELODIC:MUTE", 1.0f);
    EXPECT_EQ (hintOf (0), Gui::SoundSituation::partMuted);
    engine().setParameterChildValue ("MELODIC:MUTE", 0.0f);
    // No note was sent, so no check is spent on remembering a new count. The 41st check already
    // goes past 40, one earlier than in the runs above.
    EXPECT_EQ (hintRun (0, 41), "0x40 4x1") << "the count started again after the mute";

    // A stopped transport counts nothing; the other rows keep their own counts.
    setPlaying (false);
    // The row was just reported silent, and 50 checks would exceed the threshold again, yet a
    // stopped transport yields 0 throughout.
    EXPECT_EQ (hintRun (0, 50), "0x50");
    setPlaying (true);
    sendNotes (1, 1);
    EXPECT_EQ (hintRun (1, 42), "0x41 4x1") << "each row keeps its own count";

    // At 20 bpm or less the part has 240 checks.
    state().setProperty (ids::bpm, 15.0, nullptr);
    // A tempo of 15 is treated as 20, so the threshold is 240: one check to remember the count,
    // 240 within the limit, and the 242nd reports silence. The three notes sent at once count as a
    // single change.
    sendNotes (2, 3);
    EXPECT_EQ (hintRun (2, 242), "0x241 4x1");
}

TEST_F (SelkorEditorFlowStrip, APartTheBondDoesNotSendHereIsNotCountedSilent)
{
    loadThreeParts (true);
    state().setProperty (ids::bpm, 120.0, nullptr);
    auto& emit = SelkorEngineTestAccess::bondState (engine()).bondEmit;
    const auto all = emit.load();
    // Clears the sixteen bits 16 to 31 of the emit mask and leaves the others as they were, so the
    // chord row checked below still sends.
    emit.store (all & ~(std::uint64_t { 0xFFFF } << 16));   // no melodic channel
    EXPECT_EQ (hintRun (0, 100), "0x100");
    sendNotes (2, 1);
    EXPECT_EQ (hintRun (2, 42), "0x41 4x1") << "the chord field is still sent";
    emit.store (all);
    // The 100 checks made while the part was not sent left no trace, or this run would open with a
    // 4. Row 0 never had a note, so 40 checks pass before the 41st turns.
    EXPECT_EQ (hintRun (0, 42), "0x40 4x2") << "the count started from nothing";
}

TEST_F (SelkorEditorFlowStrip, WhereTheNotesGoNowhereTheSituationKeepsItsOwnHint)
{
    open (juce::AudioProcessor::wrapperType_Standalone);
    // The parts are loaded after the reopen, so they belong to the standalone setup this test is
    // about.
    loadThreeParts (true);
    SelkorEngineTestAccess::configuration (engine()).demoSound.store (false);
    // A muted, playing part would normally report partMuted. Muting it here shows that the
    // nothingPlays code takes precedence and leaves the silence reason unset.
    engine().setParameterChildValue ("MELODIC:MUTE", 1.0f);
    const auto situation = editor->partSoundSituation (0);
    EXPECT_EQ (situation.code, Gui::SoundSituation::nothingPlays);
    EXPECT_EQ (situation.silenceReason, Gui::SoundSituation::notSilent) << "not muted: nothing plays anyway";
}
