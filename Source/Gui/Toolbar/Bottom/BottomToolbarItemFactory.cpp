/*
 * Creates the bottom toolbar's items by id, remembers them, and keeps them in step with the
 * sequencer view on screen. createItem() records what it builds, apart from shed separators, and
 * the refresh methods look items up by id and skip those that are not on the bar. Clicks act on
 * the engine or the pattern manager directly, or leave a command word and send a change message
 * for a listener. The remaining code runs the pulsing hint on the die until a first roll or a
 * preset load is noticed, and saves that in the user settings.
 */
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Toolbar/BarIconButton.h"
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"
#include "Gui/Toolbar/Bottom/PhraseToolbarItems.h"
#include "Gui/Toolbar/ToolbarFitting.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Utility/MessageThreadId.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PresetManager.h"

namespace Gui
{
namespace
{
    constexpr int bottomToolbarDiePoses = 24;
    // One pulse lasts 90 ticks: the halo plays during the first 55 percent and rests for the
    // remainder.
    constexpr int bottomToolbarPulseTicks = 90;
    constexpr double bottomToolbarPulseRise = 0.55;

    /** Generated or imported material the first-roll check counts. */
    int bottomToolbarLedgerSum (const GenerationLedger& ledger)
    {
        return ledger.countAt (LedgerKind::style) + ledger.countAt (LedgerKind::trained)
             + ledger.countAt (LedgerKind::model) + ledger.countAt (LedgerKind::import);
    }
}

BottomToolbarItemFactory::BottomToolbarItemFactory (SelkorEngine& owner, SelkorEditor* ownerEditor)
    : engine (owner), editor (ownerEditor)
{
    // These callables pass their arguments on to the engine, and the rhythm ones add an empty last
    // argument. They capture this, so a copy must not be called after the factory is gone.
    generators.chords = [this] (int genre, std::int64_t seed, int steps, int rootKey, int source)
    {
        engine.generateChords (genre, seed, steps, rootKey, source);
    };
    generators.rhythmTrained = [this] (int steps, float temperature)
    {
        engine.generateRhythmTrained (engine.parameters.state, steps, temperature, {});
    };
    generators.rhythmGrammar = [this] (std::uint64_t seed, int steps) { engine.generateRhythmGrammar (seed, steps, {}); };
    generators.melodic = [this] (int training, int steps, float temperature, const juce::String& side)
    {
        engine.generateMelodic (training, steps, temperature, side);
    };
    generators.automationLanes = [this] { engine.generateAutomationLanes(); };
}

BottomToolbarItemFactory::~BottomToolbarItemFactory()
{
    // Drops the remembered pointers; the components themselves belong to the toolbar that asked
    // for them.
    items.clear();
}

// The plain numbers have to match the id constants used in buildItem(). The separator and spacer
// ids at the end are JUCE's own, and the toolbar builds those without calling createItem().
void BottomToolbarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    for (auto itemId : { 1, 2, 3, 4, 22, 24, 23, 25, 26, 27, 7, 6, 11, 8, 9, 10, 29, 14, 15, 16, 21, 30, 31,
                         (int) separatorBarId, (int) spacerId, (int) flexibleSpacerId })
        ids.add (itemId);
}

// The order here is the order on the bar. Each flexible spacer is followed by a shed separator,
// which together divide two groups. Other ids should appear once, because one pointer is
// remembered per id. Id 31 is on offer above but not part of this default set.
void BottomToolbarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    constexpr int fixed = spacerId, flexible = flexibleSpacerId, shed = shedSeparatorId;

    for (auto itemId : { fixed, 1, 2, 3, fixed, 4, fixed, 22, 24, 23, 25, 26, 27, flexible, shed, 11, flexible, shed,
                         7, 6, 9, 8, flexible, shed, 10, 29, flexible, shed, 14, 15, flexible, shed, 16, 21, 30, fixed })
        ids.add (itemId);
}

// The caller takes ownership of the result. If an id is built a second time, the new item replaces
// the old one in the lookup, and later refreshes reach the new one.
juce::ToolbarItemComponent* BottomToolbarItemFactory::createItem (int itemId)
{
    auto* created = buildItem (itemId);

    // Separators belong to no one: only the items a refresh reaches are remembered.
    if (created != nullptr && itemId != shedSeparatorId)
        items[itemId] = created;

    return created;
}

// Returns a new component, or null for an id it does not know, which createItem() then leaves
// unrecorded.
juce::ToolbarItemComponent* BottomToolbarItemFactory::buildItem (int itemId)
{
    switch (itemId)
    {
        case trainingId:     return new TrainingToolbarButton (itemId, engine, *this);
        case stepsId:        return new StepsToolbarSlider (itemId, engine);
        case temperatureId:  return new TemperatureToolbarSlider (itemId, engine);
        case generateId:     return createGenerateButton();
        // The scale and key boxes share this stamp, so building either one resets it.
        case scaleId:        scaleItemsStamp = -1; return createComboItem<ScaleModeToolbarComboBox> (itemId, "Scale", {});
        case keyId:          scaleItemsStamp = -1; return createComboItem<ScaleKeyToolbarComboBox> (itemId, "Key", {});
        case transposeId:
            return createComboItem<TransposeToolbarComboBox> (itemId, "Transpose",
                                                              "Transpose\nShift the notes up or down in semitones. Notes "
                                                              "played on a MIDI keyboard (all but the lowest octave) set it too.");
        case rootKeyId:
            return createComboItem<RootKeyToolbarComboBox> (itemId, "Root key", "Root Key\nThe root key the phrase is transposed to.");
        case speedId:        return createComboItem<SpeedToolbarComboBox> (itemId, "Speed", "Speed\nSelect the playback speed.");
        case swingId:        return new SwingToolbarSlider (itemId, engine);

        case patternSlotId:
            return createComboItem<VariantToolbarComboBox> (itemId, "Pattern",
                                                            "Pattern\nSelect a pattern slot: eight banks (A-H) of sixteen "
                                                            "(A01-H16). The right panel's marbles show them; drag a marble "
                                                            "onto another to copy. A MIDI Program Change picks a slot; notes "
                                                            "in the lowest octave pick a pattern in the current bank.");
        case phraseTargetId: return new PatternTargetToolbarToggle (itemId, engine, *this);

        case phraseListId:
        {
            auto* list = new PatternListToolbarComboBox (itemId, engine, *this);
            // Same group number as the previous and next phrase buttons below, so the three belong
            // together when items are shed.
            list->shedGroup = 1;
            return list;
        }

        case shiftLeftId:
        case shiftRightId:
        {
            const auto left = itemId == shiftLeftId;
            auto* button = createBarButton (itemId, left ? "left" : "right",
                                            left ? "toolbar-shift-left" : "toolbar-shift-right");
            button->setTitle (left ? "Shift left" : "Shift right");
            button->setTooltip (left ? "Shift Left\nrotate the shown sequencer one step left"
                                     : "Shift Right\nrotate the shown sequencer one step right");
            selkor::setGestures (*button, { "alt-click: only the current rhythm voice" });
            // One handler serves both buttons, so the direction is captured by value. The Alt key
            // is read at the moment of the click.
            button->onClick = [this, left]
            {
                engine.shiftShownSequencer (left ? -1 : 1, juce::ModifierKeys::getCurrentModifiers().isAltDown());
            };
            return button;
        }

        case clipsId:
        case keyboardId:
        case sidePanelId:
        {
            const auto word = itemId == clipsId ? "clips" : itemId == keyboardId ? "keyboard" : "sidepanel";
            auto* button = createBarButton (itemId, word,
                                            itemId == clipsId ? "toolbar-clips"
                                          : itemId == keyboardId ? "toolbar-keyboard" : "menu-sidepanel");
            // A change message carries no data and is delivered later, so the command word is
            // stored first for the listener to read.
            button->onClick = [this, word] { pendingCommand = word; sendChangeMessage(); };

            if (itemId == clipsId)
            {
                button->setTitle ("Clips");
                button->setTooltip ("Clips\nevery sounding source as a MIDI clip, dragged into your DAW");
            }
            else if (itemId == keyboardId)
            {
                button->setTooltip ("Keyboard\nShow or hide the on-screen keyboard");
            }
            else
            {
                button->onBarRightClick = [this] { pendingCommand = "sidepanel-menu"; sendChangeMessage(); };
                // The text is fetched when the tooltip is needed, so sidepanelTooltip may be
                // assigned after the button is built; until then the fixed text is used.
                button->tooltipProvider = [this]
                {
                    return sidepanelTooltip != nullptr ? sidepanelTooltip() : juce::String ("Choose a panel to open");
                };
            }

            return button;
        }

        case previousPhraseId:
        case nextPhraseId:
        {
            const auto forward = itemId == nextPhraseId;
            auto* button = createBarButton (itemId, {}, forward ? "toolbar-next" : "toolbar-previous");
            button->setTitle (forward ? "Next phrase" : "Previous phrase");
            button->setTooltip (forward ? "Next Phrase" : "Previous Phrase");
            button->setIconScale (0.85f);
            button->iconNudge = forward ? 1 : 2;   // towards the phrase list between them
            button->shedGroup = 1;
            button->onClick = [this, forward] { stepPhrase (forward); };
            return button;
        }

        case favouriteId:
        case unfavouriteId:
        {
            const auto add = itemId == favouriteId;
            auto* button = createBarButton (itemId, add ? "favourite" : "favourites", "menu-favourite");
            button->favouriteLook = add ? 1 : 2;
            button->setTooltip (add ? "Favourite" : "Unfavourite");
            // Passes true from the favourite button and false from the unfavourite one. Without a
            // pattern manager the click does nothing.
            button->onClick = [this, add]
            {
                if (engine.patternManager != nullptr)
                    engine.patternManager->setFavourite (add);
            };
            return button;
        }

        case shedSeparatorId:
        {
            auto* separator = new selkor::toolbar::ShedSeparator (itemId);
            // Mouse clicks go through the separator to the component behind it.
            separator->setInterceptsMouseClicks (false, false);
            return separator;
        }

        default:
            return nullptr;
    }
}

BarIconButton* BottomToolbarItemFactory::createBarButton (int itemId, const juce::String& label, const juce::String& iconName)
{
    // The log line is passed as an argument to "%s", so a percent sign inside it is not read as a
    // format.
    return new BarIconButton (itemId, label, true, iconName,
                              [] (const juce::String& line) { SelkorEngine::logMessage ("%s", line.toRawUTF8()); });
}

void BottomToolbarItemFactory::stepPhrase (bool forward)
{
    if (engine.patternManager == nullptr)
        return;

    if (forward)
        engine.patternManager->loadNextPreset();
    else
        engine.patternManager->loadPreviousPreset();

    // Runs from the message queue after the load call has returned. The factory may be deleted by
    // then, hence the weak reference, and it may have been built without an editor, hence the null
    // check.
    juce::MessageManager::callAsync ([factory = juce::WeakReference<BottomToolbarItemFactory> (this)]
    {
        if (auto* live = factory.get())
            if (live->editor != nullptr)
                live->editor->markPresetModified ("pattern");
    });
}

// Takes the first route available: the callback, then the toggle if it is on the bar, then the
// engine itself. Just one of them runs, so the target is not set twice.
void BottomToolbarItemFactory::choosePatternTarget (int target)
{
    if (onSetPatternTarget != nullptr)
        onSetPatternTarget (target);
    else if (auto* toggle = itemAs<PatternTargetToolbarToggle> (phraseTargetId))
        toggle->setTarget (target);
    else
        engine.setPatternTarget (target);
}

//==============================================================================
void BottomToolbarItemFactory::refreshForView()
{
    const auto target = engine.generationTarget();
    const auto rhythm = target.view == GenerationTarget::rhythmView ? 1 : 0;
    const auto chord = target.view == GenerationTarget::chordView ? 1 : 0;
    const auto automation = loadCached (engine.cachedValues().showAutomation) != 0 ? 1 : 0;

    // Makes repeated calls cheap. No enabling rule below uses the automation flag, but the length
    // shown by the steps bar depends on it, so a change in it must get past this test.
    if (rhythm == rhythmViewShown && chord == chordViewShown && automation == automationShown)
        return;

    rhythmViewShown = rhythm;
    chordViewShown = chord;
    automationShown = automation;

    // Melodic means neither of the other two views, so it stays true while automation is
    // displayed.
    const auto melodic = rhythm == 0 && chord == 0;

    auto enable = [this] (int itemId, bool enabled)
    {
        if (auto* shown = item (itemId))
            shown->setEnabled (enabled);
    };

    // These items are enabled in the melodic view and disabled in the rhythm and chord views.
    for (auto itemId : { temperatureId, phraseTargetId, previousPhraseId, phraseListId, nextPhraseId,
                         favouriteId, unfavouriteId })
        enable (itemId, melodic);

    auto enableWithControl = [] (juce::Component* shown, juce::Component& control, bool enabled)
    {
        shown->setEnabled (enabled);
        control.setEnabled (enabled);
    };

    // Chooses between the chord sequencer's own scale and key parameters and the general ones.
    const auto chordOwn = chord != 0 && rhythm == 0;

    if (auto* scale = itemAs<ScaleModeToolbarComboBox> (scaleId))
    {
        // One box serves two parameters, so a view switch has to bind it again; otherwise an edit
        // in the chord view would go to the general scale.
        scale->setParameter (chordOwn ? "CHORD:SCALE" : "SCALE:MODE");
        enableWithControl (scale, scale->box, rhythm == 0);
    }

    if (auto* key = itemAs<ScaleKeyToolbarComboBox> (keyId))
    {
        key->setParameter (chordOwn ? "CHORD:KEY" : "SCALE:KEY");
        enableWithControl (key, key->box, rhythm == 0);
    }

    if (auto* transpose = itemAs<TransposeToolbarComboBox> (transposeId))
        enableWithControl (transpose, transpose->box, rhythm == 0);

    // Root key is limited to the melodic view, while transpose above is enabled in the chord view
    // as well.
    if (auto* rootKey = itemAs<RootKeyToolbarComboBox> (rootKeyId))
        enableWithControl (rootKey, rootKey->box, melodic);

    // Sequencer numbers: 0 is melodic, 1 is rhythm and 2 is chord.
    if (auto* speed = itemAs<SpeedToolbarComboBox> (speedId))
        speed->setSequencer (chord != 0 ? 2 : rhythm != 0 ? 1 : 0);

    if (auto* swing = itemAs<SwingToolbarSlider> (swingId))
    {
        // Swing differs from the boxes above in being enabled for rhythm and disabled for chord.
        swing->setRhythm (rhythm != 0);
        enableWithControl (swing, swing->slider, chord == 0);
        updateSwingHolds (swing->slider, engine, rhythm != 0);
    }

    if (auto* temperature = itemAs<TemperatureToolbarSlider> (temperatureId))
        temperature->updateTemperatureHolds (engine);

    refreshStepsSlider();
    refreshDieFace();
}

void BottomToolbarItemFactory::refreshVariantBox()
{
    if (auto* slots = itemAs<VariantToolbarComboBox> (patternSlotId))
        slots->refresh();
}

//==============================================================================
double BottomToolbarItemFactory::firstRollPulse (int tick)
{
    // The setting is read on the first call and cached. Until that has happened checkDieThrown()
    // returns at once.
    if (! dieThrownLoaded)
    {
        // Without a settings file the die counts as thrown and the hint never shows.
        if (auto* file = engine.settings.getUserSettings())
            dieThrown = file->getBoolValue ("show/dieThrown", false);

        dieThrownLoaded = true;
    }

    // A negative phase means no hint, and firstRollHaloAlpha() turns it into 0.
    if (dieThrown)
        return -1.0;

    // Negative ticks count as 0, since the remainder below would otherwise be negative and look
    // like the no-hint value.
    const auto t = juce::jmax (tick, 0);
    const auto x = (double) (t % bottomToolbarPulseTicks) / (double) bottomToolbarPulseTicks;
    // Tick 0 gives 0 and tick 27 gives 0.3 / 0.55, about 0.545. From tick 50 to 89 the phase rests
    // at 1, and tick 90 starts again at 0.
    return x < bottomToolbarPulseRise ? x / bottomToolbarPulseRise : 1.0;
}

// Fades with the square of the remaining phase, starting at 0.9: phase 0.5 gives 0.25 * 0.9 =
// 0.225. Values up to 0.02 are cut to 0, so phase 0.9, with 0.009, already counts as finished.
double BottomToolbarItemFactory::firstRollHaloAlpha (double phase)
{
    if (phase < 0.0 || phase >= 1.0)
        return 0.0;

    const auto alpha = (1.0 - phase) * (1.0 - phase) * 0.9;
    return alpha > 0.02 ? alpha : 0.0;
}

// The previous phase matters too: when the halo has just faded to 0, one more repaint is needed to
// clear its last frame.
bool BottomToolbarItemFactory::firstRollHaloChanged (double previous, double current, bool visible)
{
    return visible && (firstRollHaloAlpha (current) > 0.0 || firstRollHaloAlpha (previous) > 0.0);
}

// Detects the first roll by comparing the ledger sum and the edit count with a baseline, and does
// nothing once the die counts as thrown.
void BottomToolbarItemFactory::checkDieThrown()
{
    if (! dieThrownLoaded || dieThrown)
        return;

    const auto sum = bottomToolbarLedgerSum (engine.generationLedger);
    const auto changes = engine.editCount().load();

    // A negative baseline means none has been taken. The first pass just records the present
    // figures, so material that was already there does not count as a roll.
    if (ledgerBaseline < 0)
    {
        ledgerBaseline = sum;
        changeBaseline = changes;
        return;
    }

    bool presetLoaded = false;

    if (changes != changeBaseline)
    {
        // Any edit moves the count, so the recent records are searched for one of preset origin
        // made after the baseline. With a baseline of 40, record 41 qualifies and record 40 does
        // not.
        const auto recent = engine.recentChanges (64);

        if (auto* records = recent.getArray())
            for (auto& record : *records)
                if ((std::int64_t) static_cast<juce::int64> (record["number"]) > changeBaseline && record["origin"].toString() == "preset")
                    presetLoaded = true;
    }

    if (sum > ledgerBaseline || presetLoaded)
        markDieThrown();
}

void BottomToolbarItemFactory::markDieThrown()
{
    // Both flags are needed: before the setting is loaded, dieThrown may still hold its starting
    // value, and returning on it alone would skip the save.
    if (dieThrown && dieThrownLoaded)
        return;

    dieThrown = true;
    // Marked as loaded too, so firstRollPulse() does not go back to the settings for an answer
    // that is now known.
    dieThrownLoaded = true;

    if (auto* file = engine.settings.getUserSettings())
        if (! file->getBoolValue ("show/dieThrown", false))
            file->setValue ("show/dieThrown", true);

    // Repaints the die at once, so the halo does not linger until the next tick.
    if (auto* button = item (generateId))
        button->repaint();
}

//==============================================================================
bool refreshPhraseListOf (juce::AudioProcessorEditor* editor)
{
    // A host may restore a state off the message thread; the list is then read on its next opening.
    if (! selkor::isMessageThread())
        return false;

    // Each step from the editor down to the list can come up null: another editor class, no
    // toolbar factory, or no phrase list on the bar. In these cases the function returns false,
    // which tells the caller that nothing was refreshed.
    auto* selkorEditor = dynamic_cast<SelkorEditor*> (editor);
    auto* factory = selkorEditor != nullptr ? selkorEditor->bottomToolbarFactory() : nullptr;
    auto* list = factory != nullptr ? factory->itemAs<BottomToolbarItemFactory::PatternListToolbarComboBox> (
                                          BottomToolbarItemFactory::phraseListId)
                                    : nullptr;

    if (list == nullptr)
        return false;

    list->refresh();
    return true;
}
}
