/*
 * Keeps the generator panel's dice, source switch and mirrored trained controls in step with the
 * engine's current generation target. A roll goes out through the toolbar or the engine, and
 * refreshDie then reads the state back, so what is drawn follows the target and not the click. The
 * target's kind sets the panel's modes and decides whether a second die for gates is shown; a
 * change there leads to a new layout. Stored texts, colours and keys guard the costlier updates,
 * so a refresh that finds nothing new does little. The value die, training and temperature use the
 * enclosing editor's bottom toolbar when there is one.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Engine/Core/Labels.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"
#include "Selkor.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

#include <cmath>

// The generator panel's dice, its source switch and the trained engine's two mirrored controls.
namespace Gui
{
    namespace
    {
        // Returns null while the panel has no editor above it, so each caller tests the result
        // before use.
        BottomToolbarItemFactory* generatorDiceToolbarOf (juce::Component& panel)
        {
            if (auto* editor = panel.findParentComponentOfClass<SelkorEditor>())
                return editor->bottomToolbarFactory();

            return nullptr;
        }

        const char* generatorDiceSourceId (AlgorithmicGeneratorPanel::View view) noexcept
        {
            switch (view)
            {
                case AlgorithmicGeneratorPanel::View::Chord:  return "CHORD:SOURCE";
                case AlgorithmicGeneratorPanel::View::Rhythm: return "RHYTHM:SOURCE";
                case AlgorithmicGeneratorPanel::View::Melodic: break;
            }

            // Melodic breaks out of the switch to land here, which also gives an out-of-range view
            // a valid id.
            return "MELODIC:SOURCE";
        }

        bool generatorDiceIsAutomationLane (int lane) noexcept
        {
            // Both ends count: 11 and 42 pass, 10 and 43 fail. The -1 that means no lane fails
            // too, which rollGateDie relies on.
            return lane >= 11 && lane <= 42;
        }

        // The text is built on the first call and lives until the program ends, so callers may
        // keep the reference.
        const juce::String& generatorDiceTrainedTooltip()
        {
            static const juce::String text { "Trained\nThe dice rolls the model that learned from music (the training "
                                             "in the bottom toolbar); everything below this switch is inert." };
            return text;
        }

        const juce::String& generatorDiceAlgorithmicTooltip()
        {
            static const juce::String text { "Algorithmic\nThe dice plays the style below by its written rules; the "
                                             "knobs shape it." };
            return text;
        }
    }

    //==============================================================================
    void AlgorithmicGeneratorPanel::setDieImages (DieButton& die, const char* face, juce::Colour colour)
    {
        // A null face becomes an empty string, so the shading calls below are handed a string in
        // either case.
        const juce::String svg (face != nullptr ? face : "");
        const auto normal = selkor::svgWithShade (svg, colour);
        // Hover and pressed are the same drawing in a lighter and a darker shade, so one colour
        // defines all three looks.
        const auto over = selkor::svgWithShade (svg, colour.brighter (0.25f));
        const auto down = selkor::svgWithShade (svg, colour.darker (0.25f));
        die.setImages (normal.get(), over.get(), down.get());
    }

    // Negative counts read as none, and one lane gets its own singular wording. With 3 lanes the
    // text is "the dice roll all 3 active automation lanes".
    juce::String AlgorithmicGeneratorPanel::automationLineText (int activeLanes)
    {
        if (activeLanes <= 0)
            return "no automation lane is active yet - the throw has nothing to roll";

        if (activeLanes == 1)
            return "the dice roll the one active automation lane";

        return "the dice roll all " + juce::String (activeLanes) + " active automation lanes";
    }

    // Answers only for controls already known to be inert: with the main line as target it assumes
    // the Trained source without checking it.
    juce::String AlgorithmicGeneratorPanel::inertReason()
    {
        const auto target = engine.generationTarget();

        if (target.kind != GenerationTarget::mainLine)
            return "the die is aimed at " + engine.describeGenerationTarget (target);

        return "the engine is Trained, which reads no style";
    }

    // Order matters here: the modes are refreshed first, then the target line and the gate die's
    // lane, then the layout, and last the two dice's looks, which read the fields set before them.
    void AlgorithmicGeneratorPanel::refreshDie()
    {
        // The old modes must be copied before the three refresh calls below overwrite them, or no
        // change could be seen.
        const auto wasDeviation = deviationMode, wasTrained = trainedMode, wasAutomation = automationMode;
        const auto target = engine.generationTarget();

        refreshDeviationBody();
        refreshTrainedControls();
        refreshAutomationLine (target);
        auto needsLayout = wasDeviation != deviationMode || wasTrained != trainedMode || wasAutomation != automationMode;

        // The rows a mode hid come back with the next body rebuild.
        if (needsLayout)
            bodyKey.clear();

        // The main line is the ordinary target and gets an empty text, which hides the line
        // further down.
        const auto targetText = target.kind != GenerationTarget::mainLine
                              ? "the die rolls " + engine.describeGenerationTarget (target)
                              : juce::String();

        // The label's own text serves as the stored state, so an unchanged target causes no
        // layout.
        if (targetText != dieTargetLine.getText())
        {
            dieTargetLine.setText (targetText, juce::dontSendNotification);
            dieTargetLine.setTooltip (targetText.isEmpty() ? juce::String() : juce::String ("Die target"));
            selkor::setHolds (dieTargetLine, targetText.isEmpty() ? juce::StringArray() : juce::StringArray (targetText), {});
            dieTargetLine.setVisible (targetText.isNotEmpty());
            needsLayout = true;
        }

        // The gate die: a melodic target on an automation lane rolls that lane's gate; the
        // automation lanes target rolls every active lane's, when there is one.
        auto newTwoDice = false, newAllLanes = false;
        auto newLane = -1;

        // All three tests are needed: a deviation target on lane 5, or one in another view, leaves
        // a single die and lane -1.
        if (target.kind == GenerationTarget::deviationLane && target.view == GenerationTarget::melodicView
            && generatorDiceIsAutomationLane (target.lane))
        {
            newTwoDice = true;
            newLane = target.lane;
        }
        else if (target.kind == GenerationTarget::automationLanes)
        {
            newLane = engine.focusedAutomationLane();
            // A negative focused lane means there is nothing to roll, so both flags stay false.
            // With lane 15 focused, both become true and lane 15 supplies the gate die's colour.
            newTwoDice = newAllLanes = newLane >= 0;
        }

        // The lane is compared as well as the flags, since moving from lane 12 to lane 13 keeps
        // two dice but changes what the second one rolls.
        if (newTwoDice != twoDice || newLane != targetedLane || newAllLanes != allLanes)
        {
            twoDice = newTwoDice;
            targetedLane = newLane;
            allLanes = newAllLanes;

            for (auto* c : std::initializer_list<juce::Component*> { &gateDie, &valuesCaption, &gateCaption })
                c->setVisible (twoDice);

            needsLayout = true;
        }

        // With no width there is nothing to lay out; the fields are already up to date for a later
        // layout.
        if (needsLayout && getWidth() > 0)
            layOutAndRepaint();

        refreshGateDie (target);
        refreshValueDieLook();
    }

    // The mode is set before any early return because refreshDie compares it with its earlier
    // value right after this call.
    void AlgorithmicGeneratorPanel::refreshAutomationLine (const GenerationTarget& target)
    {
        automationMode = target.kind == GenerationTarget::automationLanes;

        if (! automationMode)
            return;

        const auto text = automationLineText (engine.assignedAutomationLaneCount());

        if (text == automationLine.getText())
            return;

        automationLine.setText (text, juce::dontSendNotification);
        automationLine.setTooltip (text + "\nValues are what a lane sends, the gate is which steps it sends on - a die each.");
        selkor::setHolds (automationLine, juce::StringArray (text), {});
    }

    // Reads twoDice, targetedLane and allLanes, so it must run after refreshDie has settled them.
    void AlgorithmicGeneratorPanel::refreshGateDie (const GenerationTarget& target)
    {
        if (! twoDice)
            return;

        const auto* state = engine.getLaneState (targetedLane);
        // A lane without state takes the colour of seed 0. When all lanes are targeted, only the
        // focused lane's seed is shown.
        const auto colour = selkor::seedColour (state != nullptr ? state->seed.get().get() : 0);

        gateDie.setTooltip ("Gate die\nRe-rolls the gate - which steps are sent on. The die beside it rolls the values.");
        selkor::setHolds (gateDie, juce::StringArray (allLanes ? juce::String ("rolls every active automation lane")
                                                               : "rolls " + engine.describeGenerationTarget (target)), {});

        // One face for the panel's life: only the colour follows the lane's seed.
        if (gateDieFace == nullptr)
            gateDieFace = selkor::nextDiceFace (gateFaceCursor);

        // Setting the images shades the SVG three times, so it is done only when the colour has
        // changed.
        if (gateDieColour != colour)
        {
            gateDieColour = colour;
            setDieImages (gateDie, gateDieFace, colour);
        }
    }

    // Without a toolbar the die keeps its present face, or takes face 0 the first time, and wears
    // the view's accent colour.
    void AlgorithmicGeneratorPanel::refreshValueDieLook()
    {
        const auto view = currentView();
        auto colour = selkor::deriveAccentColour (sequencerColour (view), shownSourceIsTrained (view));
        auto* face = valueDieFace != nullptr ? valueDieFace : selkor::diceFace (0);

        // Inside an editor the die is the toolbar's die: its colour, texts and face.
        if (auto* toolbar = generatorDiceToolbarOf (*this))
        {
            colour = toolbar->generateButtonColours().fill;
            toolbar->describeGenerateButton (valueDie, valueDie);
            face = selkor::diceFace (toolbar->diePose());
        }

        // The colour and the face must both match to skip the work, as the toolbar can change
        // either alone.
        if (valueDieColour == colour && valueDieFace == face)
            return;

        valueDieColour = colour;
        valueDieFace = face;
        setDieImages (valueDie, face, colour);
    }

    // The refresh after the roll runs even without a toolbar; in that case nothing is rolled.
    void AlgorithmicGeneratorPanel::rollValueDie()
    {
        if (auto* toolbar = generatorDiceToolbarOf (*this))
            toolbar->generate (true);

        refreshDie();
    }

    void AlgorithmicGeneratorPanel::showValueDieMenu()
    {
        if (auto* toolbar = generatorDiceToolbarOf (*this))
            toolbar->showGenerateContextMenu (&valueDie);
    }

    // Acts on the lane and flag that the last refreshDie stored. With allLanes false and a lane of
    // -1, neither branch runs and only the refresh follows.
    void AlgorithmicGeneratorPanel::rollGateDie()
    {
        if (allLanes)
            engine.generateAutomationGates();
        else if (generatorDiceIsAutomationLane (targetedLane))
            engine.diceMelodicLane (targetedLane);

        refreshDie();
    }

    //==============================================================================
    void AlgorithmicGeneratorPanel::setSource (int value)
    {
        // Values are clamped to 0 or 1, where 1 is Trained and 0 is Algorithmic, so a 5 is stored
        // as 1.
        engine.setParameterChildValue (generatorDiceSourceId (currentView()), (float) juce::jlimit (0, 1, value));
        engine.requestSnapshotRebuild();
        // refreshSourceSwitch builds no key of -1 from these values, so its next run cannot take
        // the early return.
        sourceKey = -1;
        refresh();
    }

    // The tooltips, colours, toggles and enabled states are rewritten only when the view, the
    // source or the main-line test changes.
    void AlgorithmicGeneratorPanel::refreshSourceSwitch()
    {
        const auto view = currentView();
        const auto* raw = engine.parameters.getRawParameterValue (generatorDiceSourceId (view));
        const auto choice = raw != nullptr ? juce::roundToInt (raw->load()) : 1;
        const auto mainLine = engine.generationTarget().kind == GenerationTarget::mainLine ? 1 : 0;
        // Packs three facts into one number. View value 1 with choice 1 on the main line gives 20
        // + 2 + 1 = 23; choice and main line add at most 3, so views 20 apart cannot collide.
        const auto key = (int) view * 20 + choice * 2 + mainLine;

        if (key == sourceKey)
            return;

        sourceKey = key;
        trainedButton.setToggleState (choice == 1, juce::dontSendNotification);
        algorithmicButton.setToggleState (choice != 1, juce::dontSendNotification);

        const auto colour = sequencerColour (view);
        trainedButton.setColour (juce::TextButton::buttonOnColourId, colour);
        algorithmicButton.setColour (juce::TextButton::buttonOnColourId, selkor::deriveAccentColour (colour, false));

        // The reason is asked for only off the main line, so inertReason names the die's target
        // here and not the Trained engine.
        const auto holds = mainLine == 1 ? juce::StringArray() : juce::StringArray ("inert while " + inertReason());

        for (auto* c : std::initializer_list<juce::Component*> { &trainedButton, &algorithmicButton, &sourceLabel })
            c->setEnabled (mainLine == 1);

        selkor::setHolds (trainedButton, holds, {});
        selkor::setHolds (algorithmicButton, holds, {});
        trainedButton.setTooltip (generatorDiceTrainedTooltip());
        algorithmicButton.setTooltip (generatorDiceAlgorithmicTooltip());
        repaint();
    }

    // Copies the toolbar's training text and temperature into the panel. trainedMode is set before
    // the early returns, since refreshDie compares it; without a toolbar the controls keep their
    // last values.
    void AlgorithmicGeneratorPanel::refreshTrainedControls()
    {
        trainedMode = engine.generationTarget().kind == GenerationTarget::mainLine && shownSourceIsTrained (currentView());

        if (! trainedMode)
            return;

        auto* toolbar = generatorDiceToolbarOf (*this);

        if (toolbar == nullptr)
            return;

        if (auto* training = toolbar->itemAs<BottomToolbarItemFactory::TrainingToolbarButton> (BottomToolbarItemFactory::trainingId))
        {
            const auto text = training->buttonText();

            if (text != trainingButton.getButtonText())
            {
                trainingButton.setButtonText (text);
                trainingButton.setTooltip ("Training\nthe set the trained model draws from. The bottom toolbar's "
                                           "button is the same pick.");
            }
        }

        if (auto* temperature = toolbar->itemAs<BottomToolbarItemFactory::TemperatureToolbarSlider> (BottomToolbarItemFactory::temperatureId))
        {
            const auto value = temperature->slider.getValue();

            // The tolerance ignores tiny rounding differences. Sending no notification keeps this
            // copy from coming back as if the user had moved the panel's slider.
            if (std::abs (value - temperatureSlider.getValue()) > 0.001)
                temperatureSlider.setValue (value, juce::dontSendNotification);
        }
    }

    void AlgorithmicGeneratorPanel::showTrainingMenu()
    {
        auto* toolbar = generatorDiceToolbarOf (*this);

        if (toolbar == nullptr)
            return;

        if (auto* training = toolbar->itemAs<BottomToolbarItemFactory::TrainingToolbarButton> (BottomToolbarItemFactory::trainingId))
        {
            // The button state is read at the moment of the call, so this has to run while the
            // mouse event is being handled for a right click to be told apart.
            const auto right = juce::ModifierKeys::getCurrentModifiers().isRightButtonDown();
            training->showMenu (&trainingButton, right ? selkor::menu::Trigger::contextClick : selkor::menu::Trigger::anchored);
        }
    }

    // Passes the panel's value to the toolbar's slider, which also keeps the two in agreement. The
    // engine is written directly only when the toolbar or its temperature item is absent.
    void AlgorithmicGeneratorPanel::applyPanelTemperature()
    {
        const auto value = temperatureSlider.getValue();

        // The toolbar's own handler stores the value, so it is stored once.
        if (auto* toolbar = generatorDiceToolbarOf (*this))
        {
            if (auto* temperature = toolbar->itemAs<BottomToolbarItemFactory::TemperatureToolbarSlider> (BottomToolbarItemFactory::temperatureId))
            {
                // The synchronous notification runs the toolbar's handler before this call
                // returns. A JUCE slider that already has the value sends none.
                temperature->slider.setValue (value, juce::sendNotificationSync);
                return;
            }
        }

        engine.setGeneratorTemperature ((float) value);
    }
}
