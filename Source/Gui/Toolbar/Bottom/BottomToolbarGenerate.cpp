/*
 * Runs a generation for whatever the engine names as the current target, and keeps the die
 * button's face, colour, tooltip and context menu in step with that target. A click or the menu's
 * first item enters generate, which tries a single deviation lane, then the automation lanes, then
 * the chord, rhythm or melodic generator callback. Steps, temperature and training come from the
 * toolbar controls when these exist, otherwise from the engine. The die's pose is shared state:
 * rolling advances it, while refreshing redraws it with new colours and texts.
 */
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"

#include "Engine/Core/Labels.h"
#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"
#include "Gui/Toolbar/HideableToolbarButton.h"
#include "Gui/Toolbar/Bottom/PhraseToolbarItems.h"
#include "Gui/Overlays/TutorialItem.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

#include <cmath>

// The Generate button of the bottom row: the roll itself, the die's face and texts, and its menu.
namespace Gui
{
namespace
{
    constexpr int generateMenuIcon = 10;
    constexpr int stepsMenuIcon = 42;

    const juce::Colour generateMelodicRed { 0xffff0000 };
    const juce::Colour phraseSwatchA { 0xffff0000 };
    const juce::Colour phraseSwatchB { 0xff6c6cff };
    const juce::Colour phraseSwatchBoth { 0xffffb000 };

    // Takes the phrase target number: 1 is phrase B, 2 is both, and every other value reads as
    // phrase A.
    juce::String generatePhraseWords (int target)
    {
        return target == 2 ? "phrases A and B" : target == 1 ? "phrase B" : "phrase A";
    }

    /** Whether the temperature falls in the band of the row: [1, 1.5), [1.5, 2.5), [2.5, 4), 4 up. */
    bool generateTemperatureInBand (float temperature, int row)
    {
        // The bands touch without overlapping, so at most one row is ticked; a temperature below 1
        // ticks none. For example 2.4 belongs to row 1 and 2.5 to row 2.
        switch (row)
        {
            case 0:  return temperature >= 1.0f && temperature < 1.5f;
            case 1:  return temperature >= 1.5f && temperature < 2.5f;
            case 2:  return temperature >= 2.5f && temperature < 4.0f;
            default: return temperature >= 4.0f;
        }
    }

    // Both tables are indexed by menu id, steps from 20 and temperatures from 30. Their order and
    // length must match the loops that build the sub-menus and the id ranges in
    // performGenerateMenuChoice.
    constexpr int generateStepChoices[] { 8, 16, 32, 64, 128 };
    constexpr float generateTemperatureChoices[] { 1.0f, 2.0f, 3.0f, 5.0f };
}

const juce::String& BottomToolbarItemFactory::undoSuffix()
{
    // Starts with a space because it is appended straight after the last sentence of a tooltip
    // body.
    static const juce::String suffix { " Undo or the History panel takes it back." };
    return suffix;
}

//==============================================================================
int BottomToolbarItemFactory::currentSteps() const
{
    // The slider's value wins over the engine's, since in chord and rhythm view a chosen step
    // count is not written to the engine. The engine's value serves only when the toolbar holds no
    // such item.
    if (auto* steps = itemAs<StepsToolbarSlider> (stepsId))
        return (int) steps->slider.getValue();

    return engine.steps();
}

float BottomToolbarItemFactory::currentTemperature() const
{
    if (auto* temperature = itemAs<TemperatureToolbarSlider> (temperatureId))
        return (float) temperature->slider.getValue();

    return engine.temperature();
}

int BottomToolbarItemFactory::currentTraining() const
{
    if (auto* training = itemAs<TrainingToolbarButton> (trainingId))
        return training->selectedIndex();

    return engine.training();
}

void BottomToolbarItemFactory::generate (bool fromClick)
{
    // Read at once: by the time a generator runs the keys may be up.
    const auto keepSeed = fromClick && (juce::ModifierKeys::getCurrentModifiers().isShiftDown()
                                        || juce::ModifierKeys::getCurrentModifiers().isCtrlDown()
                                        || juce::ModifierKeys::getCurrentModifiers().isAltDown());
    markDieThrown();

    // Fetched once, so that every later decision in this roll is about the same target even if a
    // generator changes the engine's state.
    const auto target = engine.generationTarget();

    // A deviation lane is rolled by the engine itself and ends here when that succeeds. When the
    // engine returns false, control goes on to the automation check and the part generators below.
    // The face is refreshed without advancing the pose.
    if (target.kind == GenerationTarget::deviationLane && engine.rollGenerationTarget (target))
    {
        refreshDieFace();
        return;
    }

    // While automation is shown, the roll goes to the automation lanes and must return before the
    // part generators, which would otherwise replace notes or chords. The die still turns when no
    // callback is set.
    if (loadCached (engine.cachedValues().showAutomation) != 0)
    {
        if (generators.automationLanes != nullptr)
            generators.automationLanes();

        rollDieFace();
        return;
    }

    rollDieFace();

    const auto training = currentTraining();
    const auto steps = currentSteps();
    const auto temperature = currentTemperature();

    // The engine is given its settings before any generator callback runs. Training is skipped for
    // chords, steps are stored for the melodic view only, and temperature is stored for all three
    // views.
    if (target.view != GenerationTarget::chordView)
        engine.setGeneratorTraining (training);

    if (target.view == GenerationTarget::melodicView)
        engine.setGeneratorSteps (steps);

    engine.setGeneratorTemperature (temperature);

    if (target.view == GenerationTarget::chordView)
    {
        // The only branch that uses keepSeed: with Shift, Ctrl or Alt held on a click the seed
        // argument is 0, otherwise a fresh seed is drawn for each roll.
        if (generators.chords != nullptr)
            generators.chords (engine.chordGenre(), keepSeed ? 0 : SelkorEngine::freshSeed(), steps, -1, -1);
    }
    else if (target.view == GenerationTarget::rhythmView)
    {
        // The rhythm source picks the callback: the trained one receives steps and temperature,
        // the grammar one a fresh seed and steps.
        if (engine.rhythmSourceIsTrained())
        {
            if (generators.rhythmTrained != nullptr)
                generators.rhythmTrained (steps, temperature);
        }
        else if (generators.rhythmGrammar != nullptr)
        {
            generators.rhythmGrammar ((std::uint64_t) SelkorEngine::freshSeed(), steps);
        }
    }
    else if (generators.melodic != nullptr)
    {
        // Phrase target 0 passes "pattern" and 1 passes "antiPattern"; any other target names
        // neither phrase.
        const auto phrase = engine.patternTarget();
        generators.melodic (training, steps, temperature,
                            phrase == 0 ? "pattern" : phrase == 1 ? "antiPattern" : "");
    }
}

//==============================================================================
BottomToolbarItemFactory::ButtonColours BottomToolbarItemFactory::generateButtonColours() const
{
    const auto target = engine.generationTarget();
    juce::Colour fill;

    // The tests run from narrow to wide. A deviation lane shows the colour of its own seed, except
    // melodic lanes above 10, which fall through to the automation colour with every other target
    // that is not a main line. Only main lines reach the accent colours, which also depend on
    // whether the source is trained.
    if (target.kind == GenerationTarget::deviationLane
        && (target.view != GenerationTarget::melodicView || target.lane <= 10))
        fill = selkor::seedColour (engine.generationTargetSeed (target));
    else if (target.kind != GenerationTarget::mainLine)
        fill = selkor::palette::automation;
    else if (target.view == GenerationTarget::chordView)
        fill = selkor::deriveAccentColour (selkor::palette::chord, engine.chordSourceIsTrained());
    else if (target.view == GenerationTarget::rhythmView)
        fill = engine.rhythmGenerateColour();
    else
        fill = selkor::deriveAccentColour (generateMelodicRed, engine.melodicSourceIsTrained());

    return { fill, selkor::contrastShade (fill) };
}

BottomToolbarItemFactory::GenerateTexts BottomToolbarItemFactory::describeGenerate() const
{
    const auto target = engine.generationTarget();
    GenerateTexts texts;

    // The kind is tested before the view, because a lane target also carries a view and would
    // otherwise get the text for replacing a whole part.
    if (target.kind == GenerationTarget::deviationLane)
    {
        texts.title = "Re-roll " + engine.describeGenerationTarget (target);
        texts.body = "Replaces that lane's curve; nothing else moves.";
    }
    else if (target.kind == GenerationTarget::automationLanes)
    {
        texts.title = "Generate Automation values";
        texts.holds.add ("the active lanes");
        texts.body = "Rewrites the values of every active lane; inactive lanes keep theirs.";
    }
    else if (target.view == GenerationTarget::chordView)
    {
        texts.title = "Generate Chord progression";
        texts.holds.add (engine.chordSourceIsTrained() ? "engine: Trained" : "engine: Algorithmic");
        texts.body = "Replaces the whole chord part - chords, lengths and every step edit.";
    }
    else if (target.view == GenerationTarget::melodicView)
    {
        const auto trained = engine.melodicSourceIsTrained();
        texts.title = "Generate the melodic line";
        texts.holds.add (trained ? "engine: Trained" : "engine: Algorithmic (the melodic style)");
        texts.holds.add (generatePhraseWords (engine.patternTarget()));
        texts.body = trained ? "Rewrites note, octave, mute, accent, slide and micro on every step; trig conditions, "
                               "gate, ratchets and the deviation lanes survive."
                             : "Rewrites note, octave, mute, accent, slide, micro and the trig conditions on every "
                               "step; gate, ratchets and the deviation lanes survive.";
    }
    else
    {
        const auto trained = engine.rhythmSourceIsTrained();
        texts.title = "Generate Rhythm";
        texts.holds.add (trained ? "engine: Trained" : "engine: Algorithmic");
        texts.body = trained ? "Rewrites the hits on every shown voice; conditions, ratchets and micro survive. "
                               "Hidden voices keep what they have."
                             : "Rewrites every shown voice in full - hits, accents, ratchets, conditions, notes "
                               "and micro. Hidden voices keep what they have.";
    }

    // Every branch leaves a body that ends in a full sentence, so the undo hint fits after all of
    // them.
    texts.body += undoSuffix();
    return texts;
}

void BottomToolbarItemFactory::updateGenerateTooltip (HideableToolbarButton& button) const
{
    describeGenerateButton (button, button);
}

// The tooltip and the holds go to separate arguments, so a control can show the text while another
// component carries the holds; the toolbar button passes itself for both.
void BottomToolbarItemFactory::describeGenerateButton (juce::SettableTooltipClient& client, juce::Component& holdsOwner) const
{
    const auto texts = describeGenerate();
    client.setTooltip (texts.title + "\n" + texts.body);
    selkor::setHolds (holdsOwner, texts.holds, {});
}

//==============================================================================
juce::ToolbarItemComponent* BottomToolbarItemFactory::createGenerateButton()
{
    const auto colours = generateButtonColours();
    // Creating the button also advances the shared pose; later redraws look up the current face
    // from that pose instead.
    const auto* picture = selkor::nextDiceFace (pose);
    auto image = selkor::makeTintedIconDrawable (picture, colours.fill, colours.contrast);

    // The face is only the placed image: an own normal image would stay under it in the first pose.
    auto* button = new HideableToolbarButton (generateId, "generate", std::make_unique<juce::DrawableComposite>(), nullptr);
    selkor::setButtonImage (*button, image.get());
    button->setTitle ("Generate");
    updateGenerateTooltip (*button);
    button->onClick = [this] { generate (true); };
    // The safe pointer covers only the button, becoming null once it is deleted. The factory is
    // captured as a plain pointer in both handlers, so it must outlive the button.
    button->onRightClick = [this, safe = juce::Component::SafePointer<HideableToolbarButton> (button)]
    {
        if (auto* live = safe.getComponent())
            showGenerateContextMenu (live);
    };
    return button;
}

void BottomToolbarItemFactory::applyDieFace()
{
    auto* button = itemAs<HideableToolbarButton> (generateId);

    // The toolbar may hold no Generate item, in which case there is nothing to redraw.
    if (button == nullptr)
        return;

    const auto colours = generateButtonColours();
    auto image = selkor::makeTintedIconDrawable (selkor::diceFace (pose), colours.fill, colours.contrast);
    selkor::setButtonImage (*button, image.get());
    updateGenerateTooltip (*button);
}

void BottomToolbarItemFactory::rollDieFace()
{
    // The pose must advance before the redraw and the callback, so the button, the listener and
    // the lane controls all show the same face. The last two are told even when the toolbar has no
    // Generate button.
    selkor::nextDiceFace (pose);
    applyDieFace();

    if (onDiePoseChanged != nullptr)
        onDiePoseChanged (pose);

    // The automation lane controls show the same die.
    if (editor != nullptr)
        editor->getStepsPanel().automationControls().refreshDieFace();
}

// Keeps the pose and redraws only colours and tooltip, for changes that are not a roll, such as
// switching the source from Algorithmic to Trained.
void BottomToolbarItemFactory::refreshDieFace()
{
    applyDieFace();
}

juce::Rectangle<int> BottomToolbarItemFactory::generateButtonArea (juce::Component* relativeTo) const
{
    auto* button = item (generateId);

    // An absent or hidden button gives an empty rectangle, so callers must check for that before
    // placing anything by it. Without a reference component the result is in screen coordinates.
    if (button == nullptr || ! button->isShowing())
        return {};

    if (relativeTo == nullptr)
        return button->getScreenBounds();

    return relativeTo->getLocalArea (button, button->getLocalBounds());
}

//==============================================================================
void BottomToolbarItemFactory::showGenerateContextMenu (juce::Component* target)
{
    const auto view = engine.generationTarget().view;
    juce::PopupMenu menu;

    // This item carries its own callback instead of an id for performGenerateMenuChoice. The weak
    // reference makes the choice do nothing if the factory is gone by then.
    selkor::menu::addActionItem (menu, "Generate", generateMenuIcon,
                                 [factory = juce::WeakReference<BottomToolbarItemFactory> (this)]
                                 {
                                     if (auto* live = factory.get())
                                         live->generate (true);
                                 }, true);
    menu.addSeparator();

    if (view == GenerationTarget::chordView)
    {
        selkor::menu::addItem (menu, 60, "Re-generate, New Seed", generateMenuIcon, true);
        menu.addSeparator();
    }
    else if (view == GenerationTarget::melodicView)
    {
        // The ids are 10 plus the phrase target, which is how the handler turns the choice back
        // into 0, 1 or 2.
        const auto phrase = engine.patternTarget();
        selkor::menu::addRadioItem (menu, 10, "Generate A", true, phrase == 0, phraseSwatchA, generateMenuIcon, 0);
        selkor::menu::addRadioItem (menu, 11, "Generate B", true, phrase == 1, phraseSwatchB, generateMenuIcon, 0);
        selkor::menu::addRadioItem (menu, 12, "Generate A+B", true, phrase == 2, phraseSwatchBoth, generateMenuIcon, 0);
        menu.addSeparator();
    }

    juce::PopupMenu stepsMenu;
    const auto steps = currentSteps();

    // A row is ticked only on an exact match, so a slider standing at 24 steps leaves all five
    // unticked.
    for (int i = 0; i < 5; ++i)
        selkor::menu::addRadioItem (stepsMenu, 20 + i, juce::String (generateStepChoices[i]) + " steps", true,
                                    steps == generateStepChoices[i], juce::Colours::transparentBlack, 0, 0);

    selkor::menu::addSubMenu (menu, "Steps", stepsMenu, stepsMenuIcon, true, false);

    if (view != GenerationTarget::rhythmView)
    {
        juce::PopupMenu temperatureMenu;
        const auto temperature = currentTemperature();
        const char* const names[] { "1.0 - Conservative", "2.0 - Moderate", "3.0 - Adventurous", "5.0 - Chaos" };

        // Ticked by band, not by equality, because the slider can stand between the presets: 2.2
        // ticks "2.0 - Moderate". The names must stay in the order of the preset table.
        for (int i = 0; i < 4; ++i)
            selkor::menu::addRadioItem (temperatureMenu, 30 + i, names[i], true,
                                        generateTemperatureInBand (temperature, i), juce::Colours::transparentBlack, 0, 0);

        selkor::menu::addSubMenu (menu, "Temperature", temperatureMenu, 0, true, false);
    }

    menu.addSeparator();

    if (view == GenerationTarget::chordView)
    {
        const auto trained = engine.chordSourceIsTrained();
        selkor::menu::addRadioItem (menu, 70, "Algorithmic", true, ! trained, juce::Colours::transparentBlack, 0, 0);
        selkor::menu::addRadioItem (menu, 71, "Trained", true, trained, juce::Colours::transparentBlack, 0, 0);
    }
    else if (view == GenerationTarget::rhythmView)
    {
        const auto trained = engine.rhythmSourceIsTrained();
        selkor::menu::addRadioItem (menu, 72, "Algorithmic (style)", true, ! trained, juce::Colours::transparentBlack, 0, 0);
        selkor::menu::addRadioItem (menu, 73, "Trained", true, trained, juce::Colours::transparentBlack, 0, 0);
        // Enabled only for the algorithmic source; its tick shows the engine's present setting
        // either way.
        selkor::menu::addTickItem (menu, 74, "Fills as FILL condition", ! trained, engine.rhythmFillCondition(), 0);
    }
    else
    {
        const auto trained = engine.melodicSourceIsTrained();
        selkor::menu::addRadioItem (menu, 75, "Algorithmic (style)", true, ! trained, juce::Colours::transparentBlack, 0, 0);
        selkor::menu::addRadioItem (menu, 76, "Trained", true, trained, juce::Colours::transparentBlack, 0, 0);
    }

    // The tutorial item needs a component to attach to and a screen position, so it is left out
    // without a target.
    if (target != nullptr)
        Gui::addTutorialItem (menu, *target, target->getScreenBounds().getCentre());

    // The menu answers later through the callback, when the factory may have been deleted, hence
    // the weak reference.
    selkor::menu::show (menu, juce::PopupMenu::Options(), selkor::menu::Trigger::contextClick,
                        [factory = juce::WeakReference<BottomToolbarItemFactory> (this)] (int chosen)
                        {
                            if (auto* live = factory.get())
                                live->performGenerateMenuChoice (chosen);
                        });
}

void BottomToolbarItemFactory::performGenerateMenuChoice (int itemId)
{
    // Read again when the choice arrives, so a steps choice follows the view of that moment, not
    // the one the menu was built for.
    const auto view = engine.generationTarget().view;
    // Without a settings file the engine and sliders are still updated; only the saved value is
    // skipped.
    auto* file = engine.settings.getUserSettings();

    if (itemId >= 10 && itemId <= 12)
    {
        choosePatternTarget (itemId - 10);
    }
    else if (itemId >= 20 && itemId <= 24)
    {
        // The id is an offset into the table: 23 gives index 3, which is 64 steps.
        const auto steps = generateStepChoices[itemId - 20];

        if (view == GenerationTarget::melodicView)
        {
            engine.setGeneratorSteps (steps);

            if (file != nullptr)
                file->setValue ("generator/steps", steps);
        }

        // The slider has to follow, since generate reads its step count from there first. The
        // asynchronous notification lets its listeners run after this handler has returned.
        if (auto* slider = itemAs<StepsToolbarSlider> (stepsId))
            slider->slider.setValue (steps, juce::sendNotificationAsync);
    }
    else if (itemId >= 30 && itemId <= 33)
    {
        const auto temperature = generateTemperatureChoices[itemId - 30];
        engine.setGeneratorTemperature (temperature);

        if (file != nullptr)
            file->setValue ("generator/temperature", temperature);

        if (auto* slider = itemAs<TemperatureToolbarSlider> (temperatureId))
            slider->slider.setValue (temperature, juce::sendNotificationAsync);
    }
    else if (itemId == 60)
    {
        // Calls the chord generator directly with a fresh seed, whatever keys are held, and
        // without turning the die. The step count is the slider's, or 16 without one.
        const auto* slider = itemAs<StepsToolbarSlider> (stepsId);

        if (generators.chords != nullptr)
            generators.chords (engine.chordGenre(), SelkorEngine::freshSeed(),
                               slider != nullptr ? (int) slider->slider.getValue() : 16, -1, -1);
    }
    else if (itemId == 70 || itemId == 71)
    {
        // The source parameter is 0 for Algorithmic (id 70) and 1 for Trained (id 71). Only the
        // algorithmic choice opens the generator panel, and the die is redrawn because its colour
        // and text depend on the source.
        engine.setParameterChildValue ("CHORD:SOURCE", (float) (itemId - 70));

        if (itemId == 70 && onOpenGeneratorPanel != nullptr)
            onOpenGeneratorPanel();

        refreshDieFace();
    }
    else if (itemId == 72 || itemId == 73 || itemId == 75 || itemId == 76)
    {
        // Ids up to 73 belong to rhythm and the others to melodic, each pair counted from its own
        // first id: 73 - 72 and 76 - 75 both give 1, Trained. Id 74 lies between them but is the
        // fill toggle, so the condition above leaves it out.
        const auto rhythm = itemId <= 73;
        const auto opensPanel = itemId == 72 || itemId == 75;
        engine.setParameterChildValue (rhythm ? "RHYTHM:SOURCE" : "MELODIC:SOURCE",
                                       (float) (rhythm ? itemId - 72 : itemId - 75));

        if (opensPanel && onOpenGeneratorPanel != nullptr)
            onOpenGeneratorPanel();

        // Only raises a flag here; the panels are not rebuilt inside this handler.
        engine.panelsRefreshPending().store (true);
        refreshDieFace();
    }
    else if (itemId == 74)
    {
        engine.setRhythmFillCondition (! engine.rhythmFillCondition());
    }
}
}
