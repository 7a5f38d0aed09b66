#include "SelkorEngine.h"

namespace
{
    /** The history's area word of a parameter id, from the part before its first ":". */
    juce::String parameterArea (const juce::String& parameterId)
    {
        const auto prefix = parameterId.upToFirstOccurrenceOf (":", false, false);

        if (prefix == "RHYTHM")            return "rhythm";
        if (prefix == "CHORD")             return "chord";
        if (prefix == "MACRO")             return "macro";
        if (prefix.startsWith ("AUTOMAT")) return "automation";
        if (prefix == "MASTER")            return "master";
        if (prefix == "GENERATOR")         return "generator";

        return "melodic";
    }

    /** The area word of any other node, from its type. */
    juce::String nodeArea (const juce::String& typeName)
    {
        const auto type = typeName.toLowerCase();

        if (type.contains ("rhythm"))
            return "rhythm";

        if (type.contains ("chord"))
            return "chord";

        for (auto* word : { "pattern", "deviation", "step", "lane" })
            if (type.contains (word))
                return "melodic";

        return "global";
    }
}

std::pair<juce::String, juce::String> SelkorEngine::describeForeignWrite (const juce::ValueTree& tree,
                                                                          const juce::Identifier& property) const
{
    if (tree.hasType (selkor::ids::PARAM))
    {
        const auto parameterId = tree[selkor::ids::id].toString();
        auto label = parameterId;

        if (auto* parameter = parameters.getParameter (parameterId))
            label = parameter->getName (48) + " " + parameter->getCurrentValueAsText();

        return { parameterArea (parameterId) + "-change-param", label };
    }

    const auto typeName = tree.getType().toString();
    auto label = typeName;

    if (property.isValid() && property.toString().isNotEmpty())
        label << "." << property.toString();

    return { nodeArea (typeName) + "-edit", label };
}

void SelkorEngine::nameForeignTransaction (const juce::ValueTree& tree, const juce::Identifier& property)
{
    // A write through the undo manager is reported before its action is added, so only the
    // first write of a transaction sees none; one adoption serves the whole burst.
    if (messageThread.historyAdoptionPending || undoManager.isPerformingUndoRedo()
        || undoManager.getNumActionsInCurrentTransaction() > 0)
        return;

    auto [actionId, label] = describeForeignWrite (tree, property);
    messageThread.historyAdoptionPending = true;

    postCall ([actionId = std::move (actionId), label = std::move (label)] (SelkorEngine& engine)
    {
        engine.adoptForeignTransaction (actionId, label);
    });
}

void SelkorEngine::adoptForeignTransaction (const juce::String& actionId, const juce::String& label)
{
    messageThread.historyAdoptionPending = false;

    // A write made without the undo manager left nothing to name; a command's own name stays.
    if (undoManager.getNumActionsInCurrentTransaction() <= 0
        || undoManager.getCurrentTransactionName().containsChar (TransactionName::fieldSeparator))
        return;

    undoManager.setCurrentTransactionName (undoManager.makeTransactionName (actionId, label));
    undoManager.noteBegunAction (actionId);

    if (! actionId.endsWith ("-param"))
        logMessage ("undo: adopted an unnamed transaction as '%s' (%s) - begin one at the writer",
                    actionId.toRawUTF8(), label.toRawUTF8());
}
