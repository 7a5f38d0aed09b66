/*
 * Connects the flow strip and the veil to the editor and works out why a part is silent.
 * wireFlowStrip installs the callbacks: a stage click goes to flowStageClicked, which brings up
 * the row's view and then what the stage needs, while the menu callbacks lead to showFlowStripMenu
 * and showReceiveMenu. The veil asks partSoundSituation for its state and hands a situation back
 * to fixVeil. That judgement has memory: transportHasRun, silenceCounts and lastSentCounts carry
 * over between calls, so the pace of the calls decides how soon nothingSent is reported.
 */
#include "SelkorEditor.h"

#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextFitting.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"

#include <algorithm>
#include <cmath>

namespace ids = selkor::ids;

namespace
{
    constexpr int selkorFlowStripFocusIcon = 19;
    // Menu ids of the receive choices: 1 is Omni, 2 to 17 are channels 1 to 16, and 18 is None. 0
    // stays unused because the framework's popup menus return it when closed without a choice.
    constexpr int selkorFlowStripOmniId = 1;
    constexpr int selkorFlowStripNoneId = 18;

    constexpr juce::CommandID selkorFlowStripDeviationCommand = 8228;
    constexpr juce::CommandID selkorFlowStripRhythmCommand = 8233;
    constexpr juce::CommandID selkorFlowStripChordCommand = 8235;
    constexpr juce::CommandID selkorFlowStripCompactRowCommand = 8295;
}

//==============================================================================
void SelkorEditor::wireFlowStrip()
{
    // The callbacks hold a safe pointer instead of this, so a call that outlives the editor does
    // nothing or returns an empty answer.
    const juce::Component::SafePointer<SelkorEditor> safe (this);

    veil.onFix = [safe] (const Gui::SoundSituation& situation)
    {
        if (safe != nullptr)
            safe->fixVeil (situation);
    };

    veil.situationProvider = [safe] (int part)
    {
        return safe != nullptr ? safe->partSoundSituation (part) : Gui::SoundSituation {};
    };

    hoverBubbles.registerComponent (flowStrip, [safe] (juce::Point<int> point)
    {
        Gui::HoverBubbleManager::Info info;
        int row = -1, stage = -1;

        // hitTest fills row and stage. Off the stages, the untouched info goes back without a
        // title.
        if (safe == nullptr || ! safe->flowStrip.hitTest (point, row, stage))
            return info;

        // hoverText returns the title and fills the lines and their severities through its
        // reference arguments.
        info.title = safe->flowStrip.hoverText (row, stage, info.lines, info.severities);
        info.area = safe->flowStrip.stageArea (row, stage);
        return info;
    }, false);

    flowStrip.onStageMenu = [safe] (juce::Point<int> screenPosition, Gui::FlowStrip::Row row, Gui::FlowStrip::Stage stage)
    {
        if (safe != nullptr)
            safe->showFlowStripMenu (screenPosition, row, stage);
    };

    flowStrip.onReceiveClick = [safe] (bool request)
    {
        // The result tells the strip whether a menu was opened.
        return safe != nullptr && safe->showReceiveMenu (request);
    };

    flowStrip.onStageClick = [safe] (Gui::FlowStrip::Row row, Gui::FlowStrip::Stage stage)
    {
        if (safe != nullptr)
            safe->flowStageClicked (row, stage);
    };
}

void SelkorEditor::showFlowStripMenu (juce::Point<int> screenPosition, Gui::FlowStrip::Row row, Gui::FlowStrip::Stage stage)
{
    juce::PopupMenu menu;
    addFlowFocusItem (menu, row, stage);
    selkor::menu::addCommandItem (menu, &commandManager, selkorFlowStripCompactRowCommand, 0, "Compact row");
    selkor::menu::show (menu, selkor::menuOptionsAt (screenPosition), selkor::menu::Trigger::contextClick, [] (int) {});
}

//==============================================================================
int SelkorEditor::receiveChoiceFor (int channel) noexcept
{
    if (channel == -1)
        return selkorFlowStripNoneId;

    // Channel 5 becomes id 6. Channel 0, and whatever else lies outside 1 to 16, reads as Omni.
    return channel >= 1 && channel <= 16 ? channel + 1 : selkorFlowStripOmniId;
}

// The inverse of receiveChoiceFor: id 6 gives channel 5, id 1 gives 0 and id 18 gives -1. The two
// must change together, or the menu would tick one channel and set another.
std::optional<int> SelkorEditor::channelForReceiveChoice (int result) noexcept
{
    if (result == selkorFlowStripNoneId)
        return -1;

    if (result > selkorFlowStripOmniId && result < selkorFlowStripNoneId)
        return result - 1;

    if (result == selkorFlowStripOmniId)
        return 0;

    // Other results, among them the 0 of a dismissed menu, carry no channel, so applyReceiveChoice
    // leaves the engine alone.
    return std::nullopt;
}

void SelkorEditor::addListeningChoice (juce::PopupMenu& menu)
{
    // The stored channel is turned into a menu id once, so it can be compared directly with the
    // ids of the rows.
    const auto current = receiveChoiceFor (loadCached (engine.cachedValues().notesInputChannel));
    menu.addSectionHeader ("Listen on");

    // Only a Selkor outside a bond, or the Lead of one, gets rows to choose from; the branch below
    // adds nothing but notes.
    if (! engine.isBonded() || engine.isLead())
    {
        const auto radio = [&menu, current] (int itemId, const juce::String& text)
        {
            selkor::menu::addRadioItem (menu, itemId, text, true, itemId == current, juce::Colours::transparentBlack, 0, 0);
        };

        radio (selkorFlowStripOmniId, "Omni");
        menu.addSeparator();

        for (int channel = 1; channel <= 16; ++channel)
            radio (channel + 1, "Channel " + juce::String (channel));

        menu.addSeparator();
        radio (selkorFlowStripNoneId, "None");
        return;
    }

    // A member that is not the Lead listens through the Director; its own choice stays stored.
    selkor::menu::addNote (menu, "The bond receives through its Director");
    selkor::menu::addNote (menu, "This Selkor only sends");
    menu.addSeparator();
    // Takes back the shift by one in the ids: id 6 is shown as "Channel 5".
    const auto kept = current == selkorFlowStripNoneId ? juce::String ("None")
                    : current == selkorFlowStripOmniId ? juce::String ("Omni")
                                                       : "Channel " + juce::String (current - 1);
    selkor::menu::addNote (menu, "Your choice is kept - " + kept);
}

void SelkorEditor::applyReceiveChoice (int result)
{
    const auto channel = channelForReceiveChoice (result);

    if (! channel.has_value())
        return;

    engine.setIncomingNoteChannel (*channel);
}

bool SelkorEditor::showReceiveMenu (bool request)
{
    // Without a request nothing is opened, and false says so.
    if (! request)
        return false;

    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel.get());
    const juce::Component::SafePointer<SelkorEditor> safe (this);

    // Takes the same path as a click on the melodic receive stage, which also leaves the chord or
    // rhythm view.
    selkor::menu::addActionItem (menu, "Show the keyboard", selkorFlowStripFocusIcon, [safe]
    {
        if (safe != nullptr)
            safe->flowStageClicked (Gui::FlowStrip::melodic, Gui::FlowStrip::receive);
    }, true);
    menu.addSeparator();
    addListeningChoice (menu);

    // The melodic receive cell anchors both the tutorial row and the menu, so the menu opens at
    // the cell and not at the mouse.
    const auto cell = flowStrip.stageArea (Gui::FlowStrip::melodic, Gui::FlowStrip::receive);
    Gui::addTutorialItem (menu, flowStrip, flowStrip.localPointToGlobal (cell.getCentre()));

    const auto options = juce::PopupMenu::Options().withTargetComponent (&flowStrip)
                                                   .withTargetScreenArea (flowStrip.localAreaToGlobal (cell));
    selkor::menu::show (menu, options, selkor::menu::Trigger::contextClick, [safe] (int result)
    {
        if (safe != nullptr)
            safe->applyReceiveChoice (result);
    });
    return true;
}

//==============================================================================
void SelkorEditor::flowStageClicked (Gui::FlowStrip::Row row, Gui::FlowStrip::Stage stage)
{
    // The false asks for a synchronous call, so the command has been handled before the stage's
    // own step below begins.
    const auto invoke = [this] (juce::CommandID command) { commandManager.invokeDirectly (command, false); };
    // Both views are read before any command runs, and the chain invokes at most one. The melodic
    // row has no command of its own: it is reached by toggling off the chord view or, failing
    // that, the rhythm view. A row whose view is already up invokes nothing, as a second toggle
    // would hide it.
    const auto chordShown = viewValue (ids::showChord) != 0;
    const auto rhythmShown = viewValue (ids::showRhythm) != 0;

    // The row first chooses its view; each command toggles its own.
    if (row == Gui::FlowStrip::chord && ! chordShown)
        invoke (selkorFlowStripChordCommand);
    else if (row == Gui::FlowStrip::rhythm && ! rhythmShown)
        invoke (selkorFlowStripRhythmCommand);
    else if (row == Gui::FlowStrip::melodic && chordShown)
        invoke (selkorFlowStripChordCommand);
    else if (row == Gui::FlowStrip::melodic && rhythmShown)
        invoke (selkorFlowStripRhythmCommand);

    switch (stage)
    {
        case Gui::FlowStrip::style:
            openGeneratorPanel();
            break;

        case Gui::FlowStrip::receive:
            // There are three cases: a hidden keyboard is shown, one that is shown but parked by
            // the layout is revealed, and one already in view is left alone.
            if (viewValue (ids::showKeyboard) == 0)
            {
                setKeyboardShown (true, false);
            }
            else if (layout.keyboardParked)
            {
                revealRung ("keyboard", 1);
                relayout();
            }
            break;

        case Gui::FlowStrip::vary:
            // The command toggles, so it runs only while the lanes are hidden; otherwise the click
            // would close them.
            if (viewValue (ids::showDeviation) == 0)
                invoke (selkorFlowStripDeviationCommand);
            break;

        case Gui::FlowStrip::send:
            openSidePanel (ids::showClips, "clips", nullptr, false);
            break;

        // The other stages need no more than the view switch above.
        default:
            break;
    }
}

//==============================================================================
void SelkorEditor::fixVeil (const Gui::SoundSituation& situation)
{
    // The part is the one on screen, whichever part the situation was about.
    const auto part = viewValue (ids::showChord) != 0 ? 2 : (viewValue (ids::showRhythm) != 0 ? 1 : 0);
    // Both tables are indexed by part, so their order must stay melodic, rhythm, chord, matching
    // 0, 1 and 2.
    static const char* const actionIds[] { "melodic-unmute", "rhythm-unmute", "chord-unmute" };
    static const char* const muteParameters[] { "MELODIC:MUTE", "RHYTHM:MUTE", "CHORD:MUTE" };

    // The causes are tried in order and the first match ends the call, so a muted part is unmuted
    // before its routing is looked at.
    if (situation.silenceReason == Gui::SoundSituation::partMuted)
    {
        // A missing parameter leaves the undo history untouched as well, since the action is
        // opened only inside this test.
        if (engine.parameters.getParameter (muteParameters[part]) != nullptr)
        {
            engine.undoManager.beginAction (actionIds[part], {});
            engine.setParameterChildValue (muteParameters[part], 0.0f);
        }

        return;
    }

    if (situation.notSentHere)
    {
        showBondChannelMenu (part, (int) selkor::menu::Trigger::anchored);
        return;
    }

    if (situation.silenceReason == Gui::SoundSituation::nothingSent)
    {
        // Like the vary stage, this only ever opens the lanes and never closes them.
        if (viewValue (ids::showDeviation) == 0)
            commandManager.invokeDirectly (selkorFlowStripDeviationCommand, false);

        return;
    }

    if (situation.silenceReason == Gui::SoundSituation::notSilent)
    {
        showEditorPanels();
        expandDeviceSections();
    }
}

void SelkorEditor::expandDeviceSections()
{
    // The callback is optional; where none is set there are no sections to expand.
    if (onExpandDeviceSection == nullptr)
        return;

    onExpandDeviceSection ("io");
    onExpandDeviceSection ("device");
}

//==============================================================================
int SelkorEditor::silenceThreshold (double bpm) noexcept
{
    // Checks over about two bars at the veil's pace; one division keeps whole results exact.
    return (int) std::ceil (4800.0 / std::max (bpm, 20.0));
}

// Empty means that nothing written could sound: a chord pattern without children, a rhythm without
// a trigger in a usable voice, or a melodic side whose steps are all muted. A melodic side without
// steps counts as empty too.
bool SelkorEditor::isPartEmpty (const juce::ValueTree& state, int part)
{
    const auto isSet = [] (const juce::ValueTree& node, const juce::Identifier& property)
    {
        // A missing property reads as 0, that is, not set.
        return (int) node.getProperty (property, 0) != 0;
    };

    if (part == 2)
        return getChordPattern (state).getNumChildren() == 0;

    if (part == 1)
    {
        for (const auto& voice : state.getChildWithName (ids::rhythm))
        {
            // A voice without an index reads as -1 and is skipped, like those out of range or
            // hidden; triggers in them do not make the part count as written.
            const auto index = (int) voice.getProperty (ids::index, -1);

            if (! voice.hasType (ids::voice) || index < 0 || index >= SelkorEngine::numRhythmVoices || isSet (voice, ids::hidden))
                continue;

            const auto steps = voice.getChildWithName (ids::pattern);

            // Only the first 128 steps count: a lone trigger at step index 130 still leaves the
            // part empty.
            for (int step = 0; step < juce::jmin (128, steps.getNumChildren()); ++step)
                if (isSet (steps.getChild (step), ids::trig))
                    return false;
        }

        return true;
    }

    for (const auto& step : getMelodicPatternSide (state, false))
        if (! isSet (step, ids::mute))
            return false;

    return true;
}

Gui::SoundSituation SelkorEditor::partSoundSituation (int row)
{
    // The clamped value indexes silenceCounts and lastSentCounts below, so it must stay within 0
    // to 2.
    const auto part = juce::jlimit (0, 2, row);
    auto situation = Gui::soundSituationFor (engine, part);
    const auto running = engine.isPlaybackRunning();
    // Once playback has been seen running this stays true, so a later stop is no longer reported
    // as transportStopped.
    transportHasRun = transportHasRun || running;

    if (! transportHasRun)
    {
        situation.silenceReason = Gui::SoundSituation::transportStopped;
        return situation;
    }

    // Where the notes go is the problem already; the part's own state does not add to it.
    if (Gui::ReceivingVeil::isSilentCode (situation.code))
        return situation;

    // A reference, so the counting and the reset below change the stored count of this part.
    auto& silentChecks = silenceCounts[(size_t) part];
    const auto muted = part == 0 ? engine.isMelodicMuted() : (part == 1 ? engine.isRhythmMuted() : engine.isChordMuted());
    // The emit mask holds 16 bits for each channel kind; kind 1, for example, sits in bits 16 to
    // 31. A part with none of its bits set is not tested for nothingSent.
    const auto emitShift = 16 * static_cast<int> (Gui::channelKindOfPart (part));

    if (muted)
    {
        situation.silenceReason = Gui::SoundSituation::partMuted;
    }
    else if (isPartEmpty (engine.parameters.state, part))
    {
        situation.silenceReason = Gui::SoundSituation::nothingWritten;
    }
    else if (((engine.bondEmitMask() >> emitShift) & 0xFFFFu) != 0)
    {
        // Relaxed order is enough, because the count is only compared with its earlier value and
        // guards no other data.
        const auto sent = engine.sequencerNoteCount()[(size_t) part].load (std::memory_order_relaxed);

        // An unchanged count during playback means that no note went out since the last check.
        // While stopped, an unchanged count proves nothing and falls through to the reset.
        if (sent == lastSentCounts[(size_t) part] && running)
        {
            const auto threshold = silenceThreshold (engine.getBpm());
            // At 120 bpm the threshold is 4800 / 120 = 40, so the 41st silent check in a row
            // reports nothingSent. Taking the minimum first holds the count at 41 from then on,
            // and pulls it down when a faster tempo lowers the threshold. Below 20 bpm the
            // threshold stays at 240.
            silentChecks = std::min (silentChecks, threshold) + 1;

            if (silentChecks > threshold)
                situation.silenceReason = Gui::SoundSituation::nothingSent;

            // Returns here to keep the running count, which the reset below would clear.
            return situation;
        }

        lastSentCounts[(size_t) part] = sent;
    }

    // Reached when the part is muted, empty, not emitting, has sent something new or playback is
    // stopped; each of these starts the silence count afresh.
    silentChecks = 0;
    return situation;
}

void SelkorEditor::showEditorPanels()
{
    // Only ever switches the editor on; if it is already shown, neither the layout nor the reveal
    // runs again.
    if (viewValue (ids::showEditor) != 0)
        return;

    // A view change the veil asks for: no undo step.
    engine.parameters.state.setProperty (ids::showEditor, 1, nullptr);
    relayout();
    revealRung ("editor", 3);
}
