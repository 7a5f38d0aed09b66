#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace selkor::test
{
    /** An undoable action that changes nothing and takes up a fixed number of units. */
    struct SizedUndoAction final : juce::UndoableAction
    {
        explicit SizedUndoAction (int unitsToTake) : units (unitsToTake) {}
        bool perform() override { return true; }
        bool undo() override { return true; }
        int getSizeInUnits() override { return units; }
        int units;
    };
}
