#include "SelkorEngine.h"

#include "Service/Models/TrainedRhythmGeneration.h"

void SelkorEngine::generateRhythmTrained (juce::ValueTree& state, int stepCount, float temperature,
                                          const juce::String& styleName)
{
    namespace ids = selkor::ids;

    const auto style = styleName.isNotEmpty() ? styleName : getRhythmStyleSetting();
    const juce::ScopedLock lanes (crossThread.laneLock);

    // The transaction opens before the node can be created, so that one undo takes back the
    // whole generate, a created node included.
    undoManager.beginAction ("rhythm-generate-trained", style);

    auto rhythm = state.getChildWithName (ids::rhythm);

    if (! rhythm.isValid())
    {
        rhythm = juce::ValueTree (ids::rhythm);
        state.appendChild (rhythm, &undoManager);
    }

    seedRhythmFromKit (rhythm, stepCount);

    if (! selkor::generateTrainedRhythm (rhythm, stepCount, temperature, selkor::trainedRhythmContextLength, style,
                                         &undoManager, getRhythmTrainingSet()))
        return;

    applyVoiceSettingsToPattern (rhythm);

    // The credits name a style only when one was asked for; "all" is no style, the model wrote it.
    state.setProperty (ids::rhythmWrittenByStyle, selkor::trainedRhythmWriter (style, getRhythmTrainingSet()), &undoManager);
    state.setProperty (ids::rhythmWrittenByEngine, "trained", &undoManager);
    rhythm.setProperty (ids::training, style, &undoManager);
    rhythm.setProperty (ids::temperature, juce::String (temperature, 2), &undoManager);
    rhythm.setProperty (ids::generated, juce::Time::getCurrentTime().toISO8601 (true), &undoManager);
    rhythm.setProperty (ids::source, "local", &undoManager);

    connectValues();
    publishRhythmPattern (-1);
    crossThread.panelsRefreshPending.store (true);
}
