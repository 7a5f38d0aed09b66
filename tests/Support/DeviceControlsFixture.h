/*
 * Hosts a device controls panel on a test engine and offers the gestures a test makes on it:
 * switching the view, clicking a section header and choosing a combo entry. Stored settings and
 * view flags are reset before the panel is built, so each test starts from the same state. Calling
 * make() again builds a fresh panel over whatever the test has stored or set meanwhile.
 */
#pragma once

#include "Gui/MainPanel/DeviceControlsPanel.h"
#include "Style/SliderLookAndFeel.h"
#include "Support/EngineFixture.h"
#include "Support/MouseInput.h"

namespace selkor::test
{
    inline const char* const deviceControlsExpandedKeys[] = {
        "settings/note/section/expanded", "settings/device/section/expanded", "settings/io/section/expanded",
        "settings/rhythm/globals/section/expanded", "settings/rhythm/voice/section/expanded",
        "settings/chord/section/expanded",
    };

    /** A melodic view with every section at its default, the panel 175 x 700 in the program's
        slider look. The shared settings file loses the keys the panel reads first. */
    struct DeviceControlsFixture : selkor::test::EngineFixture
    {
        DeviceControlsFixture()
        {
            /* The settings file can be null, in which case there is nothing to clear. The removal
               has to come before make(), since the panel reads these keys first. */
            if ((settingsFile = engine.settings.getUserSettings()) != nullptr)
            {
                for (const auto* key : deviceControlsExpandedKeys)
                    settingsFile->removeValue (key);

                for (const auto* key : { "settings/input/notes/channel", "settings/input/mode", "settings/output/mode",
                                         "settings/accent/velocity", "settings/device/A/distribute",
                                         "settings/device/B/distribute" })
                    settingsFile->removeValue (key);
            }

            setView (0, 0);
            setFlag (values().showAutomation, 0);
            setFlag (values().showDeviation, 0);
            setFlag (values().focusLane, -1);
            /* Comes after the view and flags are set, so a test counts only its own undo steps. */
            engine.undoManager.clearUndoHistory();
            make();
        }

        ~DeviceControlsFixture() override
        {
            if (panel != nullptr)
                panel->setLookAndFeel (nullptr);
        }

        void make()
        {
            if (panel != nullptr)
                panel->setLookAndFeel (nullptr);

            /* The new panel is constructed before the assignment destroys the old one, so for a
               moment both exist on the same engine. */
            panel = std::make_unique<DeviceControlsPanel> (engine, look);
            panel->setLookAndFeel (&look);
            panel->setRowGeometry (18.0, 0.0, 18.0);
            panel->setBounds (0, 0, 175, 700);
        }

        SelkorEngine::CachedStateValues& values() { return engine.cachedValues(); }
        void setFlag (CachedInt& cached, int value) { cached.setValue (value, nullptr); }

        /* The melodic view is the one with both flags at 0. */
        void setView (int rhythm, int chord)
        {
            setFlag (values().showRhythm, rhythm);
            setFlag (values().showChord, chord);
        }

        /* Calls the panel's handler directly with an event placed on the header, so no window or
           real mouse is needed. */
        void clickHeader (DeviceControlsPanel::Section section, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
        {
            auto& header = panel->header (section);
            panel->mouseDown (selkor::test::mouse::eventAt (header, { 30.0f, 8.0f }, button));
        }

        /** An undeclared root property: applyRoutingSettings drops it, so its presence says the
            routing settings were not applied since. */
        void plantRoutingProbe() { engine.parameters.state.setProperty ("deviceControlsProbe", 1, nullptr); }
        /* Means something only after plantRoutingProbe(): without a planted probe it is true from
           the start. */
        bool routingApplied() const { return ! engine.parameters.state.hasProperty ("deviceControlsProbe"); }

        /* Selects by item id, which need not equal the index. The synchronous notification runs
           the change handlers before this returns. A text that matches no item leaves the combo as
           it was. */
        void choose (juce::ComboBox& combo, const juce::String& text)
        {
            for (int i = 0; i < combo.getNumItems(); ++i)
                if (combo.getItemText (i) == text)
                    combo.setSelectedId (combo.getItemId (i), juce::sendNotificationSync);
        }

        /* Declared before the panel, so it is destroyed after it: a component must not outlive its
           look and feel. */
        selkor::SliderLookAndFeel_V4 look;
        Service::SettingsFile* settingsFile = nullptr;
        std::unique_ptr<DeviceControlsPanel> panel;
    };
}
