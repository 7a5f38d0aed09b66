#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace Service
{
    class StyleLoader;
}

/** Small functions the generation, editing, preset and bond code share: completing a tree's
    parameter nodes, the parameters an instance keeps for itself, rhythm voice parameter ids,
    stored style ids made canonical, a once-per-text gate for log lines, identifiers as words and
    knob percentages. */
namespace selkor
{
    /** Appends a "PARAM" child ("id", "value" in the parameter's own range) for every ranged
        parameter of the processor with a non-empty id that the tree has no child for, in
        parameter order; children already there stay as they are. Nothing for an invalid tree;
        no undo. Message thread. */
    void fillMissingParameterNodes (juce::AudioProcessor& processor, juce::ValueTree& tree);

    /** The parameters every member of a bond shares: "NOTE:TRANSPOSE" and "NOTE:ROOTKEY".
        A change of one is shared, not content. Any thread once built: the list is built on
        first use, which the engine's construction makes, so that no audio thread allocates it. */
    const juce::StringArray& bondSharedParameterIds();

    /** "MASTER:VOLUME", then the parameters the bond shares ("NOTE:TRANSPOSE",
        "NOTE:ROOTKEY"): what a bond snapshot handles apart from the rest. Any thread once
        built, as bondSharedParameterIds. */
    const juce::StringArray& instanceOnlyParameterIds();

    /** "RHYTHM:L<voice + 1>:<LANE>:<PARAMETER>" for voice 0..20 and a parameter name that in
        capitals is ITERATIONS, REPEATS, IMPACT, THRESHOLD, PULSES or ROTATION; else empty.
        Any thread. */
    juce::String rhythmVoiceParameterId (int voice, const juce::String& laneName, const juce::String& parameterName);

    /** Replaces the id stored in idProperty by its canonical id when the library knows it (an
        alias's flavour goes into flavourProperty only when that is empty), and returns the log
        text "'<id>' -> '<canonical>'" with " flavour '<flavour>'" for an alias that carries one;
        empty when there is no id or the library does not know it. Message thread. */
    juce::String canonicaliseStoredStyleId (const Service::StyleLoader& library, juce::ValueTree& tree,
                                            const juce::Identifier& idProperty,
                                            const juce::Identifier& flavourProperty,
                                            juce::UndoManager* undoManager);

    /** True the first time this text is passed in the life of the process. Any thread. */
    bool firstTimeSeen (const juce::String& text);

    /** An identifier as words: a dot between two letters becomes a space, and a capital after a
        lower-case letter or a digit, or the last capital of a run before a lower-case letter,
        starts a new word in lower case ("swingAmount" -> "swing amount", "XMLFile" -> "XML file").
        Any thread. */
    juce::String humaniseIdentifier (const juce::String& text);

    /** When the map holds the knob, sets value to its percentage clamped to 0..100 over 100;
        otherwise leaves value alone. */
    void knobPercent (const std::map<juce::String, int>& knobs, const juce::String& knobName, double& value);
}
