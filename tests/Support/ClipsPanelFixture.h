#pragma once

#include "Gui/Dock/ClipsPanel.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "Support/ClipRenderFixture.h"

#include <memory>
#include <vector>

namespace selkor::test
{
    /** The three-part piece and a clips panel over it, shown in a window on the desktop, whose
        state revision, preparation clock and external drag belong to the test. The panel's timer
        is stopped: the test calls timerCallback itself. Each reading of the clock moves it 5 ms,
        so one 8 ms slice runs two units of work. */
    struct ClipsPanelFixture : ClipRenderFixture
    {
        ClipsPanelFixture()
        {
            if (auto* settings = engine.getApplicationProperties().getUserSettings())
                for (const auto& key : settings->getAllProperties().getAllKeys())
                    if (key.startsWith ("clips/"))
                        settings->removeValue (key);

            publish();
        }

        ~ClipsPanelFixture() override
        {
            if (host != nullptr && panel != nullptr)
                host->removeChildComponent (panel.get());

            panel.reset();
            host.reset();
        }

        Gui::ClipsPanel& makePanel (int width = 320, int height = 420)
        {
            panel = std::make_unique<Gui::ClipsPanel> (engine);
            panel->stopTimer();
            panel->stateRevision = [this] { return revision; };
            panel->jobClock = [this] { return clockMs += 5.0; };
            panel->externalDrag = [this] (juce::Component&, const juce::StringArray& items) { drags.push_back (items); };

            host = std::make_unique<juce::Component>();
            host->setSize (width, height);
            host->addAndMakeVisible (*panel);
            host->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            host->setVisible (true);
            panel->setBounds (0, 0, width, height);
            panel->timerCallback();   // takes the test's revision as the current one
            return *panel;
        }

        /** Ticks until the preparation ends (at most a generous number of ticks). */
        void tickUntilPrepared()
        {
            for (int i = 0; i < 10000 && panel->isPreparing(); ++i)
                panel->timerCallback();
        }

        /** A clip of the id and name: bars of 4/4 with a note on every beat. */
        static MidiClip clipOf (const juce::String& id, const juce::String& name, double lengthBeats = 8.0)
        {
            MidiClip clip;
            clip.id = id;
            clip.name = name;
            clip.lengthBeats = lengthBeats;
            clip.stepCount = (int) (lengthBeats * 4.0);

            for (int beat = 0; beat < (int) lengthBeats; ++beat)
                clip.notes.push_back ({ (double) beat, 0.5, 36 + beat % 12, 100, 0, 1 });

            return clip;
        }

        /** A finished render of the clips in 4/4, as the job hands it over. */
        static ClipRenderResult resultOf (std::vector<MidiClip> clips, juce::StringArray notes = {},
                                          juce::StringArray shortened = {})
        {
            ClipRenderResult result;
            result.clips = std::move (clips);
            result.baseName = "Piece";
            result.notes = std::move (notes);
            result.shortened = std::move (shortened);
            return result;
        }

        /** Chord, Melodic A and Rhythm, prepared and written. */
        void prepareThree()
        {
            panel->finishPrepare (resultOf ({ clipOf ("chord", "Chord"), clipOf ("melodicA", "Melodic A"), clipOf ("rhythm", "Rhythm") }));
        }

        juce::String holdsOf (const juce::Component& c) const
        {
            return c.getProperties()[selkor::componentProperties::selkorHolds].toString();
        }

        std::int64_t revision = 1000;
        double clockMs = 0.0;
        std::vector<juce::StringArray> drags;
        std::unique_ptr<juce::Component> host;
        std::unique_ptr<Gui::ClipsPanel> panel;
    };
}
