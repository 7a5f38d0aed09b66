/*
 * Puts a generator panel over a test engine whose inputs are all fixed by the test: an empty
 * models folder, the source switches and the view values. The constructor settles these first and
 * builds the panel last, and the destructor undoes it in reverse. Tests then change the state
 * through the helpers and call tick, since the panel's own timer is stopped.
 */
#pragma once

#include "Gui/Dock/AlgorithmicGeneratorPanel.h"
#include "SelkorEngine.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Support/EngineFixture.h"
#include "Support/GeneratorViewState.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace selkor::test
{
    /** An engine with algorithmic sources and no trained model on disk, and a generator panel over
        it whose timer the test drives itself. */
    struct GeneratorPanelFixture : EngineFixture
    {
        using View = Gui::AlgorithmicGeneratorPanel::View;

        GeneratorPanelFixture()
        {
            setModelsFolderOverride (models.folder.getFullPathName());

            for (const auto* id : { "CHORD:SOURCE", "RHYTHM:SOURCE", "MELODIC:SOURCE" })
                setSource (id, false);

            show (1, 0);
            /* Built after the sources and the view are set, so the panel's first look at the
               engine already finds them. */
            panel = std::make_unique<Gui::AlgorithmicGeneratorPanel> (engine);
            panel->stopTimer();
        }

        ~GeneratorPanelFixture() override
        {
            /* The panel goes while the engine and the models folder still exist; only then is the
               folder override lifted. */
            panel.reset();
            setModelsFolderOverride ({});
        }

        /* Values not named here fall back to the defaults of GeneratorView, so each call also
           resets automation, the chord and rhythm lanes and the voice. */
        void show (int chord, int rhythm, int deviation = 0, int focusLane = -1)
        {
            GeneratorView view;
            view.chord = chord;
            view.rhythm = rhythm;
            view.deviation = deviation;
            view.focusLane = focusLane;
            show (view);
        }

        void show (const GeneratorView& view) { showGeneratorView (engine, scratch, view); }

        /** Through the parameter's node, as the panel writes it, so that node and value agree. */
        void setSource (const char* parameterId, bool trained)
        {
            engine.setParameterChildValue (parameterId, trained ? 1.0f : 0.0f);
        }

        /** Marks exactly the automation lanes given (11..42) as active. */
        void activateAutomationLanes (std::initializer_list<int> lanes)
        {
            /* Clearing the whole range first means calls do not add up: lanes 12 and then 15 leave
               only 15 active. */
            for (int lane = 11; lane <= 42; ++lane)
                bind (engine.getAutomationLane (lane)->numbers[AutomationLaneRecord::typeNumber], 0);

            for (auto lane : lanes)
                bind (engine.getAutomationLane (lane)->numbers[AutomationLaneRecord::typeNumber], 1);
        }

        void tick (int count = 1)
        {
            for (int i = 0; i < count; ++i)
                panel->timerCallback();
        }

        static juce::String holdsOf (const juce::Component& component)
        {
            /* A component without the property gives an empty string. */
            return component.getProperties()["selkorHolds"].toString();
        }

        TemporaryFolder models { "generator-panel-models" };
        std::unique_ptr<Gui::AlgorithmicGeneratorPanel> panel;
    };
}
