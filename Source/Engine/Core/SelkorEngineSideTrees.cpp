/*
 * Lifts the rig and plug-in-state subtrees out of an incoming state tree into message-thread
 * members, and adds the kept subtrees as child elements when asked for XML.
 */
#include "SelkorEngine.h"

namespace
{
    void takeSideTree (juce::ValueTree& incoming, const juce::Identifier& type, juce::ValueTree& kept)
    {
        // Cleared before the lookup, so an incoming tree without this child leaves nothing of the
        // earlier one behind.
        kept = {};

        auto child = incoming.getChildWithName (type);

        if (! child.isValid())
            return;

        kept = child.createCopy();
        // Applying the preset that brought it is what the user undoes, not this move.
        incoming.removeChild (child, nullptr);
    }

    void appendSideTree (const juce::ValueTree& kept, juce::XmlElement& element)
    {
        if (! kept.isValid())
            return;

        // The element takes ownership of the released child.
        if (auto xml = kept.createXml())
            element.addChildElement (xml.release());
    }
}

void SelkorEngine::takeRigs (juce::ValueTree& incoming)
{
    takeSideTree (incoming, selkor::ids::rigs, messageThread.rigTree);
}

void SelkorEngine::takePluginStates (juce::ValueTree& incoming)
{
    takeSideTree (incoming, selkor::ids::pluginStates, messageThread.pluginStatesTree);
}

void SelkorEngine::appendRigsXml (juce::XmlElement& element) const
{
    appendSideTree (messageThread.rigTree, element);
}

void SelkorEngine::appendPluginStatesXml (juce::XmlElement& element) const
{
    appendSideTree (messageThread.pluginStatesTree, element);
}
