#pragma once

#include "Service/Models/RhythmModel.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Support/RhythmModelFixtures.h"
#include "Support/RhythmVoiceFixture.h"
#include "Support/TemporaryFolder.h"

#include <functional>

namespace selkor::test
{
    /** A rhythm voice fixture whose trained models come from an empty folder of its own, with the
        rhythm model fixtures to put in it and a way to see which action an edit opened. */
    struct VoiceLineFixture : RhythmVoiceFixture
    {
        VoiceLineFixture() { selkor::setModelsFolderOverride (models.folder.getFullPathName()); }
        ~VoiceLineFixture() override
        {
            selkor::setModelsFolderOverride ({});

            // The settings file outlives the test: a training set chosen here must not reach the next.
            if (settingsFile != nullptr)
                settingsFile->removeValue ("rhythm/trainset");
        }

        /** Copies a fixture of write_rhythm_models.py in as the rhythm model of a training set. */
        void installRhythmModel (const juce::String& fixtureName, const juce::String& trainingSet)
        {
            const auto& fixtures = RhythmModelFixtures::get();
            ASSERT_TRUE (fixtures.written) << fixtures.writerOutput;
            ASSERT_TRUE (fixtures.file (fixtureName).copyFileTo (selkor::rhythmModelFile (trainingSet)));
        }

        /** A rhythm node with every voice shown (a kit may hide the voices it does not use). */
        juce::ValueTree makeShownRhythm (int steps)
        {
            auto rhythm = makeRhythm (steps);

            for (int voice = 0; voice < 21; ++voice)
                setVoiceHidden (rhythm, voice, false, nullptr);

            engine.publishRhythmPattern (-1);
            return rhythm;
        }

        /** Runs an edit and tells whether it opened a transaction (and under which action id). */
        juce::String actionOpenedBy (const std::function<void()>& edit)
        {
            const auto revision = engine.undoManager.editRevision.load();
            edit();
            return engine.undoManager.editRevision.load() != revision ? engine.undoManager.lastActionId : juce::String();
        }

        TemporaryFolder models { "selkor-voice-line-models" };
    };
}
