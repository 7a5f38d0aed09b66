#pragma once

#include "Gui/Steps/MelodicPanel.h"
#include "Gui/Steps/StepsPanel.h"
#include "SelkorEngine.h"
#include "Support/EngineFixture.h"
#include "Support/GuiSnapshot.h"

#include <gtest/gtest.h>

#include <memory>

namespace selkor::test
{
    /** A plug-in instance (its tick stopped) and a steps panel on its engine, the panel deleted first. Builds the
        panel only when asked, so a test can prepare the state the panel restores. */
    class StepsPanelFixture : public EngineFixture
    {
    protected:
        juce::ValueTree root = engine.parameters.state;
        std::unique_ptr<Gui::StepsPanel> panel;

        ~StepsPanelFixture() override { panel.reset(); }

        Gui::StepsPanel& build (int width = 600, int height = 300)
        {
            panel = std::make_unique<Gui::StepsPanel> (engine);
            panel->setBounds (0, 0, width, height);
            return *panel;
        }

        /** A view value as the engine holds it (the property, else its default). */
        int value (const juce::Identifier& property) const
        {
            namespace ids = selkor::ids;
            const auto& v = engine.cachedValues();
            const std::pair<const juce::Identifier*, const CachedInt*> views[] {
                { &ids::showEditor, &v.showEditor }, { &ids::showAspects, &v.showAspects }, { &ids::showGutter, &v.showGutter },
                { &ids::showRhythm, &v.showRhythm }, { &ids::showChord, &v.showChord }, { &ids::showDeviation, &v.showDeviation },
                { &ids::showAutomation, &v.showAutomation }, { &ids::monoLane, &v.monoLane }, { &ids::focusLane, &v.focusLane },
                { &ids::shownAutomationLane, &v.shownAutomationLane }, { &ids::currentRhythmVoice, &v.currentRhythmVoice },
                { &ids::currentRhythmDeviation, &v.currentRhythmDeviation }, { &ids::currentChordDeviation, &v.currentChordDeviation } };

            for (const auto& [id, cached] : views)
                if (*id == property)
                    return loadCached (*cached);

            return (int) root[property];
        }

        /** The panel over the editor's dark panel colour, each visible child outlined and the
            step separators drawn at the shared geometry, so the picture shows whether the
            children line up with the step columns. Saved as the case's PNG. */
        juce::File savePicture (const juce::String& caseName = {})
        {
            juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
            {
                juce::Graphics g (image);
                g.fillAll (juce::Colour (0xff222222));
                for (auto* child : panel->getChildren())
                    if (child->isVisible() && ! child->getBounds().isEmpty())
                    {
                        g.setColour (juce::Colour (0xff3a3a3a));
                        g.fillRect (child->getBounds().reduced (1));
                        g.setColour (juce::Colours::orange.withAlpha (0.7f));
                        g.drawRect (child->getBounds());
                    }

                const auto& geometry = panel->geometry();
                g.setColour (juce::Colours::white);
                panel->drawStepSeparators (g, geometry.stepsLeft(), geometry.stepWidth, geometry.phraseLength - 1,
                                           (float) panel->melodicGrid().getY(), (float) panel->getHeight(), -1);
                panel->drawBeatLines (g, geometry.stepsLeft(), geometry.stepWidth, geometry.phraseLength, 0.0f,
                                      (float) panel->getHeight(), 0.9f, 0.4f);
                g.drawImageAt (snapshotOf (*panel), 0, 0);
            }

            const auto file = artefactFileFor (caseName);
            EXPECT_TRUE (writePng (image, file));
            return file;
        }

        /** Every fixed melodic lane at one iteration: the lanes line up after every pass. */
        void makeOnePass()
        {
            for (auto& lane : engine.melodicSequencer.laneParameters)
                bind (lane.values[0], 1);

            ASSERT_EQ (engine.getPatternCycleLength(), 1);
        }

        Service::SettingsFile& settings() { return *engine.getApplicationProperties().getUserSettings(); }

        /** A rhythm part of count voices, indexes 0..count - 1, replacing the one there is. */
        void makeRhythmVoices (int count)
        {
            root.removeChild (root.getChildWithName (selkor::ids::rhythm), nullptr);
            juce::ValueTree rhythm (selkor::ids::rhythm);

            for (int i = 0; i < count; ++i)
                rhythm.appendChild (juce::ValueTree (selkor::ids::voice, { { selkor::ids::index, i } }), nullptr);

            root.appendChild (rhythm, nullptr);
        }

        /** The melodic pattern's published length, as the state binding publishes it. */
        void setMelodicSteps (int count) { engine.melodicSequencer.patternStepCount.store (count); }

        /** The transport running (or not) with the master counter at step. */
        void setPlaying (bool playing, std::int64_t step = 0)
        {
            SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (playing);
            SelkorEngineTestAccess::clockMarkers (engine).stepInPattern.store (playing ? 0 : -1);
            SelkorEngineTestAccess::clockMarkers (engine).totalSteps.store ((std::int32_t) step);
        }
    };

    /** Counts the property changes of one tree. */
    struct PropertyWrites : public juce::ValueTree::Listener
    {
        explicit PropertyWrites (juce::ValueTree t) : tree (t) { tree.addListener (this); }
        ~PropertyWrites() override { tree.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override { changed.add (property.toString()); }

        juce::ValueTree tree;
        juce::StringArray changed;
    };
}
