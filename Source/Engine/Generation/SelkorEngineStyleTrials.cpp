#include "SelkorEngine.h"
#include "Service/Generation/GenerationSnapshot.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Styles/StyleTrials.h"

juce::var SelkorEngine::styleTrials (const juce::String& sequencer, int trials, int steps, std::int64_t seedBase,
                                     const juce::String& styleId, bool includeRenders, const juce::var& styleDocument,
                                     const std::map<juce::String, int>& knobOverrides, bool useStyleKnobs,
                                     const juce::String& section)
{
    juce::var result (new juce::DynamicObject());

    if (styleLoader == nullptr)
    {
        result.getDynamicObject()->setProperty ("error", "no style library is loaded");
        return result;
    }

    GenerationSnapshot snapshot;

    {
        // A caller on a worker must not read the tree while a generator writes its part back.
        const juce::ScopedLock lock (crossThread.laneLock);
        takeGenerationSnapshot (snapshot);
    }

    // The snapshot's chord tables point into the library's row; the trials read their own copy.
    snapshot.chordKnobs.roleWalk = nullptr;
    snapshot.chordKnobs.substitution = nullptr;
    snapshot.chordKnobs.density = nullptr;
    snapshot.chordKnobs.voiceLeading = nullptr;
    snapshot.chordKnobs.degreeWeights = nullptr;

    return runStyleTrials (result, *styleLoader, snapshot, sequencer, trials, steps, seedBase, styleId, includeRenders,
                           styleDocument, knobOverrides, useStyleKnobs, section);
}
