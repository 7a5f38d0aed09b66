/*
 * Builds the name lists that sort root properties into view, device, seed and routing classes,
 * plus the list of all root properties. Identifiers are gathered by file-local functions, turned
 * into strings by namesOf and stored by the constructor. The lists are written out by hand and
 * nothing ties them together: the root list repeats every name of the four classes, so a property
 * added to a class must be added there too, or isRootProperty answers false for it.
 */
#include "Engine/Core/RootPropertyClasses.h"

#include "Selkor.h"

namespace
{
    using IdList = std::initializer_list<juce::Identifier>;

    // Shared because the constructor needs this list twice, once as strings and once as
    // identifiers.
    const IdList& viewIds()
    {
        using namespace selkor::ids;
        // Static, since an initializer_list only refers to its elements: they must outlive the
        // call for the returned reference to be usable.
        static const IdList list { showEditor, showAutomation, showRhythm, showChord, showGutter, showAspects,
                                   showDeviation, showKeyboard, showMacros, showPrivate, showPlugins, showLibrary,
                                   showHardware, showAlgorithmicGenerator, showClips, showOrigin, showHistory,
                                   showManual, showFlowStrip, focusLane, shownAutomationLane, monoLane,
                                   currentRhythmVoice, currentRhythmDeviation, currentChordDeviation, windowWidth,
                                   windowHeight };
        return list;
    }

    // Copies the text out in list order, so the temporary lists that callers pass may vanish
    // afterwards.
    juce::StringArray namesOf (const IdList& list)
    {
        juce::StringArray names;

        for (const auto& id : list)
            names.add (id.toString());

        return names;
    }

    juce::StringArray deviceNames()
    {
        using namespace selkor::ids;
        // syncType is in the root list but not here, so a change of it does not count as local,
        // unlike one of bpm or the time signature.
        return namesOf ({ virtualMidi, midiClock, midiInput, midiOutput, midiControlInput, midiControlOutput,
                          midiTandrelInput, midiTandrelOutput, bpm, currentRig, timeSigNumerator, timeSigDenominator });
    }

    juce::StringArray routingNames()
    {
        using namespace selkor::ids;
        return namesOf ({ channelA, channelB, distributeA, distributeB, inputMode, outputMode, channelInputNotes,
                          baseAccent });
    }

    juce::StringArray rootNames()
    {
        using namespace selkor::ids;
        // A new entry belongs at its place in the root's order, not simply at the end. Names in
        // none of the classes, such as seedA, seedB and stemScope, appear only here.
        return namesOf ({ virgin, schemaVersion, presetName, patternName, chordStyleId, chordFlavour, rhythmStyleId,
                          rhythmFlavour, rhythmSection, melodicStyleId, melodicFlavour, melodicSection, chordSection,
                          showEditor, showAutomation, showRhythm, showChord, showGutter, showAspects, showDeviation,
                          showKeyboard, showMacros, showPrivate, showPlugins, showLibrary, showHardware,
                          showAlgorithmicGenerator, showClips, rhythmWrittenByStyle, melodicWrittenByStyle,
                          chordWrittenByStyle, rhythmWrittenByEngine, melodicWrittenByEngine, chordWrittenByEngine,
                          showOrigin, showHistory, showManual, showFlowStrip, focusLane, shownAutomationLane,
                          monoLane, currentRhythmVoice, currentRhythmDeviation, currentChordDeviation, stemScope,
                          windowWidth, windowHeight, channelInputNotes, channelA, distributeA, channelB, distributeB,
                          seedA, seedB, trigSeed, inputMode, outputMode, baseAccent, virtualMidi, midiClock,
                          midiInput, midiOutput, midiControlInput, midiControlOutput, midiTandrelInput,
                          midiTandrelOutput, syncType, bpm, timeSigNumerator, timeSigDenominator, aiNotes, aiOrigins,
                          currentRig });
    }
}

// The lists are const members, so nothing can change them after construction and readers need no
// lock.
RootPropertyClasses::RootPropertyClasses()
    : viewPropertyNames (namesOf (viewIds())),
      devicePropertyNames (deviceNames()),
      seedPropertyNames (namesOf ({ selkor::ids::trigSeed })),
      routingPropertyNames (routingNames()),
      rootPropertyNames (rootNames()),
      viewPropertyIds (viewIds())
{
}

bool RootPropertyClasses::isLocalProperty (const juce::String& name) const
{
    // The seed class is not tested, so a change of trigSeed is not local. The String argument
    // selects the isViewProperty overload that compares text, not identity.
    return isViewProperty (name) || isDeviceProperty (name) || isRoutingProperty (name);
}
