#pragma once

#include "Service/Patterns/RhythmPattern.h"
#include "Support/EngineFixture.h"
#include "Engine/Undo/TransactionName.h"

namespace selkor::test
{
    /** An engine without a rhythm node, an empty undo history and none of the rhythm voice
        settings in the shared settings file, which every test of the process shares. */
    struct RhythmVoiceFixture : EngineFixture
    {
        RhythmVoiceFixture()
        {
            settingsFile = engine.settings.getUserSettings();

            if (settingsFile != nullptr)
            {
                for (const auto* key : { "rhythm/map", "rhythm/notemap", "rhythm/channel", "rhythm/trainset",
                                         "rhythm/style", "rig/clockOutPorts" })
                    settingsFile->removeValue (key);

                for (int voice = 0; voice < 21; ++voice)
                {
                    settingsFile->removeValue ("rhythm/vlo/" + juce::String (voice));
                    settingsFile->removeValue ("rhythm/vhi/" + juce::String (voice));
                }
            }

            engine.loadClockOutPorts();
            auto state = engine.parameters.state;
            state.removeChild (state.getChildWithName (selkor::ids::rhythm), nullptr);
            engine.undoManager.clearUndoHistory();
        }

        /** A rhythm node of the given length in shape, outside the undo history. */
        juce::ValueTree makeRhythm (int steps)
        {
            auto state = engine.parameters.state;
            state.appendChild (juce::ValueTree (selkor::ids::rhythm, { { selkor::ids::steps, steps } }), nullptr);
            auto rhythm = engine.editableRhythmTree();
            engine.undoManager.clearUndoHistory();
            return rhythm;
        }

        juce::ValueTree voiceNode (int voice) { return getVoice (engine.rhythmTree(), voice); }

        TransactionName openTransaction() const
        {
            return parseTransactionName (engine.undoManager.getCurrentTransactionName());
        }

        Service::SettingsFile* settingsFile = nullptr;
    };
}
