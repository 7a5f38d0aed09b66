#pragma once

#include "Engine/Undo/TransactionName.h"

namespace selkor::test
{
    /** The undo steps as golden text: their count, then action, time, label and context of each.
        The action and unit counts a seal appends say how the writes were made, not what they
        wrote, and are left out. */
    inline juce::String undoStepsText (const juce::StringArray& descriptions)
    {
        juce::String text;
        text << "undo steps " << descriptions.size() << "\n";

        for (const auto& step : descriptions)
        {
            const auto name = parseTransactionName (step);
            text << " " << name.actionId << " | " << juce::String (name.epochMs) << " | "
                 << joinTransactionLabel (name.label, name.labelArgs) << " | " << name.context << "\n";
        }

        return text;
    }
}
