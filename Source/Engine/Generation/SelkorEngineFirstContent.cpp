#include "SelkorEngine.h"

#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneValueLists.h"

namespace
{
    namespace ids = selkor::ids;

    constexpr int firstContentDefaultSteps = 16;

    /** A seed of 0 gives every lane a fresh seed of its own. */
    constexpr juce::int64 firstContentFreshLaneSeed = 0;

    /** The two parts that stay silent at first, and the scale that follows the melody. */
    constexpr const char* firstContentSwitchedParameters[] { "RHYTHM:MUTE", "CHORD:MUTE", "SCALE:SOURCE" };
}

void SelkorEngine::greetWithContent()
{
    auto root = parameters.state;

    if (getLaunchOptions().noGreetWithContent || (int) root.getProperty (ids::virgin, 0) != 1)
        return;

    // The greeting is the engine's content, not the user's edits.
    const juce::ScopedValueSetter<std::int32_t> quiet (messageThread.quietDepth, messageThread.quietDepth + 1);

    // Dropped first: whatever happens below, a state is greeted only once.
    root.removeProperty (ids::virgin, nullptr);

    {
        const juce::ScopedLock lanesLocked (crossThread.laneLock);

        for (const auto* name : LaneDefinitions::names())
            seedAutomationLane (lanes, root, name, firstContentFreshLaneSeed, nullptr, false);

        for (int number = 1; number <= LaneDefinitions::numLanes - LaneDefinitions::numFixedLanes; ++number)
            randomiseLaneSteps (root, "automat" + juce::String (number), nullptr, false, firstContentFreshLaneSeed);
    }

    root.setProperty (ids::seedA, freshSeed(), nullptr);
    root.setProperty (ids::seedB, freshSeed(), nullptr);
    connectValues();

    const auto stepCount = configuration.savedSteps <= 0 ? firstContentDefaultSteps : juce::jmin (configuration.savedSteps, Sequencer::maxSteps);
    constexpr int rootKeyFromParameter = -1;
    constexpr int algorithmicSource = 0;

    generateChords (configuration.chordGenre, freshSeed(), stepCount, rootKeyFromParameter, algorithmicSource);
    generateRhythmGrammar ((std::uint64_t) freshSeed(), stepCount);
    generateMelodicGrammar (freshSeed(), stepCount, {}, {});

    for (const auto* parameterId : firstContentSwitchedParameters)
        setParameterChildValue (parameterId, 1.0f);

    recordStyleOrigins (nullptr);
    undoManager.clearUndoHistory();

    messageThread.freshPieceMark.fingerprint = contentFingerprint();
    messageThread.freshPieceMark.isSet = true;
}
