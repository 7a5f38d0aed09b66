/*
 * Keeps the editor in step with the engine's state tree. Edits repaint the step they touch, update
 * the toolbar boxes and mark the preset as modified; a macro change can also switch the steps
 * panel to the lane it targets. The tree callbacks can arrive on a thread other than the message
 * thread, and there they only leave a request or raise a flag before returning. Components are
 * touched on the message thread alone.
 */
#include "SelkorEditor.h"

#include "Gui/Toolbar/Bottom/PhraseToolbarItems.h"
#include "Gui/Toolbar/Top/TopToolbarPresetItems.h"
#include "Gui/Dock/VariantsPanel.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Sequencer/StepClock.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Utility/MessageThreadId.h"
#include "Utility/SystemClock.h"

namespace ids = selkor::ids;

namespace
{
    const juce::Identifier selkorListeningParam { "PARAM" };
    const juce::Identifier selkorListeningStep { "step" };
    const juce::Identifier selkorListeningId { "id" };
    const juce::Identifier selkorListeningTarget { "target" };
    const juce::Identifier selkorListeningRoot { "Selkor" };

    constexpr std::uint32_t selkorListeningSettleTicks = 120;
    constexpr std::int64_t selkorListeningFlipWindowMs = 1000;

    // Matches the container and the nodes below it: "variants" and "variant:a" pass, "variant"
    // alone does not.
    bool selkorListeningIsVariantsNode (const juce::ValueTree& tree)
    {
        const auto type = tree.getType().toString();
        return type == "variants" || type.startsWith ("variant:");
    }
}

//==============================================================================
bool SelkorEditor::marksPresetModified (const juce::ValueTree& tree, const juce::Identifier& property, bool globalMacros)
{
    // Works by exclusion: a property change counts as an edit of the preset unless one of the
    // tests below rules it out. A new property that should not mark the preset needs its own test
    // here.
    const auto type = tree.getType();
    const auto name = property.toString();

    if (type == ids::unifiedLocal || type == selkorListeningRoot)
        return false;

    if (name == "presetName" || name == "iteration" || name == "seed" || name == "impact" || name.startsWith ("userScaleKey"))
        return false;

    // Only the "value" property of a step is exempt; its other properties still count as edits.
    if (type == selkorListeningStep && name == "value")
        return false;

    // Switching to another variant changes what is selected, not what the preset contains.
    if (type == ids::variants && property == ids::current)
        return false;

    // Global macros do not belong to the preset, so moving one leaves it unmodified. With macros
    // per preset the same change counts. The match ignores case.
    if (type == selkorListeningParam && globalMacros
        && tree.getProperty (selkorListeningId).toString().matchesWildcard ("MACRO:*", true))
        return false;

    return true;
}

void SelkorEditor::markPresetModified (const juce::String&)
{
    // Nothing is marked while the quiet depth is above zero. A preset that is already marked needs
    // no second pass, so a run of edits updates the box once.
    if (engine.quietDepth() > 0 || engine.isPresetModified())
        return;

    engine.setPresetModified (true);
    refreshPresetModifiedMark();
}

// Null when the toolbar has no such item, so callers have to check.
Gui::TopToolbarItemFactory::PresetListToolbarComboBox* SelkorEditor::presetListBox() const
{
    return topItems.itemAs<Gui::TopToolbarItemFactory::PresetListToolbarComboBox> (Gui::TopToolbarItemFactory::presetListId);
}

Gui::BottomToolbarItemFactory::PatternListToolbarComboBox* SelkorEditor::patternListBox()
{
    return bottomToolbarFactory()->itemAs<Gui::BottomToolbarItemFactory::PatternListToolbarComboBox> (
        Gui::BottomToolbarItemFactory::phraseListId);
}

void SelkorEditor::refreshPresetModifiedMark()
{
    // The engine clears its mark on every load, save and new preset, from wherever they come.
    const auto modified = engine.isPresetModified();

    // presetMarkShown remembers what was last shown, which makes repeated calls cheap when nothing
    // has changed.
    if (modified == presetMarkShown)
        return;

    presetMarkShown = modified;

    if (auto* box = presetListBox())
        box->updateText();
}

// Finds the place to repaint from the step's ancestors. Under melodic the step's position in its
// parent is used; under a voice the whole voice is repainted, by its index property, or -1 if it
// has none. The step must still be attached to its parent.
void SelkorEditor::repaintEditedStep (const juce::ValueTree& step)
{
    if (! step.hasType (selkorListeningStep))
        return;

    const auto parent = step.getParent();
    const auto index = parent.indexOf (step);
    const auto grandparent = parent.getParent();

    if ((parent.hasType (ids::pattern) || parent.hasType (ids::antiPattern)) && grandparent.hasType (ids::melodic))
        getStepsPanel().repaintMelodicStep (index);
    else if (parent.hasType (ids::pattern) && grandparent.hasType (ids::voice))
        getStepsPanel().repaintRhythmVoice ((int) grandparent.getProperty (ids::index, -1));
}

void SelkorEditor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Comes before the thread check, so a change made on another thread also leads to a repaint.
    engine.requestEditorRepaint();

    // A host's thread restoring the state touches no component: the tick repaints afterwards.
    if (! selkor::isMessageThread())
        return;

    repaintEditedStep (tree);

    // Comparing ValueTrees asks whether both refer to the same node, not whether their contents
    // are equal.
    const auto onRoot = tree == engine.parameters.state;

    if (onRoot && property == ids::bpm)
        if (auto* slider = syncTempoSlider())
            followTempo (*slider, (double) tree.getProperty (ids::bpm, StepClock::defaultTempo));

    if (onRoot && property == ids::syncType)
        refreshTransportControls();

    if (onRoot && property == ids::presetName)
        topItems.refreshPresetList();

    // A phrase loaded, saved or undone from anywhere (the menu, a MIDI key, undo): the box says so.
    if (onRoot && property == ids::patternName)
        if (auto* box = patternListBox())
            box->updateText();

    // Only raises a flag here; the panels are not rebuilt inside the callback.
    if (tree.hasType (ids::variants) && (property == ids::current || property == ids::future))
        engine.panelsRefreshPending().store (true);

    // Properties of the root itself never mark the preset.
    if (! onRoot && marksPresetModified (tree, property, engine.globalMacros()))
        markPresetModified ({});
}

void SelkorEditor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Raised before the thread check, so that variants added from another thread are not missed.
    if (selkorListeningIsVariantsNode (parent))
        engine.panelsRefreshPending().store (true);

    if (! selkor::isMessageThread())
        return;

    // The child is already attached at this point, so its parent and index can be looked up.
    repaintEditedStep (child);
}

void SelkorEditor::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (selkorListeningIsVariantsNode (parent))
        engine.panelsRefreshPending().store (true);

    if (! selkor::isMessageThread() || ! child.hasType (selkorListeningStep))
        return;

    // The removed child no longer has a parent, so repaintEditedStep would find nothing. The
    // parent and the former index come from the callback's arguments instead.
    const auto grandparent = parent.getParent();

    if ((parent.hasType (ids::pattern) || parent.hasType (ids::antiPattern)) && grandparent.hasType (ids::melodic))
        getStepsPanel().repaintMelodicStep (index);
    else if (parent.hasType (ids::pattern) && grandparent.hasType (ids::voice))
        getStepsPanel().repaintRhythmVoice ((int) grandparent.getProperty (ids::index, -1));
}

// The tree now refers to another state, so everything shown may be out of date. On the message
// thread it is refreshed at once; elsewhere only the flag is raised.
void SelkorEditor::valueTreeRedirected (juce::ValueTree&)
{
    if (! selkor::isMessageThread())
    {
        engine.panelsRefreshPending().store (true);
        return;
    }

    if (auto* box = presetListBox())
        box->updateText();

    if (auto* box = patternListBox())
        box->updateText();

    refreshPanels();
}

//==============================================================================
void SelkorEditor::followMacroTarget (int macroIndex, bool active, int kind)
{
    if (constructionDepth > 0)
        return;

    // macroIndex counts from 0 and the ids from 1: index 0 looks for "MACRO:1".
    const auto macro = engine.parameters.state.getChildWithProperty (selkorListeningId, "MACRO:" + juce::String (macroIndex + 1));

    if (! macro.isValid())
        return;

    const auto target = macro.getProperty (selkorListeningTarget).toString();

    if (target.isEmpty() || ! active || kind != 1 || ! target.containsChar (':'))
        return;

    // A target "X:BASELINE" splits into the lane name "x" and the aspect "BASELINE". Only the lane
    // name is lowered, so the aspect test further down is case sensitive.
    const auto laneName = target.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    const auto aspect = target.fromFirstOccurrenceOf (":", false, false);
    const auto lane = laneIndexOfName (LaneDefinitions::names(), laneName.toRawUTF8());

    // A name that is no lane ends here. So does any change up to and including tick 120; tick 121
    // is the first that can move the view.
    if (lane < 0 || timerTicks <= (int) selkorListeningSettleTicks)
        return;

    // Noted before the setters run, as the comparisons below need the old values to tell whether
    // the view really changed.
    const auto& values = engine.cachedValues();
    const auto focusBefore = loadCached (values.focusLane);
    const auto automationLaneBefore = loadCached (values.shownAutomationLane);
    const auto automationBefore = loadCached (values.showAutomation) != 0;
    const auto deviationBefore = loadCached (values.showDeviation) != 0;

    const auto now = selkor::SystemClock::currentTimeMillis();
    // With the last change at 5000 ms, one at 5400 is inside the window, and one at 6000 is not,
    // since the difference has to stay below 1000.
    const auto withinFlipWindow = now - lastMacroViewChangeMs < selkorListeningFlipWindowMs;
    auto& steps = getStepsPanel();

    // Lanes 0 to 10 are shown as the focused lane with automation off; higher ones are shown as
    // the automation lane.
    if (lane <= 10)
    {
        steps.setMonoLane (lane, true);
        steps.setFocusLane (lane, true);
        steps.setShowAutomation (false, true);

        // If the setters changed nothing, the target was already in view. A second change within
        // the window then flips between deviation and the plain view instead of having no effect.
        if (loadCached (values.focusLane) == focusBefore && (loadCached (values.showAutomation) != 0) == automationBefore
            && (loadCached (values.showDeviation) != 0) == deviationBefore && withinFlipWindow)
            steps.setShowDeviation (! deviationBefore, true);
    }
    else
    {
        steps.setShownAutomationLane (lane, true);
        steps.setShowAutomation (true, true);
        // The aspect picks the side to show first: "BASELINE" turns deviation off, anything else
        // turns it on.
        steps.setShowDeviation (aspect != "BASELINE", true);

        // The same flip as above, but it also requires that the line before left deviation as it
        // was. A change that first had to switch to the right aspect does not flip it straight
        // back.
        if (loadCached (values.shownAutomationLane) == automationLaneBefore
            && (loadCached (values.showAutomation) != 0) == automationBefore
            && (loadCached (values.showDeviation) != 0) == deviationBefore && withinFlipWindow)
            steps.setShowDeviation (! deviationBefore, true);
    }

    // Stamped on every change that gets this far, whether or not it flipped, so changes less than
    // a second apart keep the window open.
    lastMacroViewChangeMs = now;
    relayout();
}
