/*
 * Gives the melodic part's cached values the numbers they read as while unset, and pairs each slot
 * of a step record with the property it follows. Slot order ties values to propertyIds(): the
 * lanes first, then TrailingValue.
 */
#include "Sequencer/MelodicSequencer.h"

#include "SelkorEngine.h"

MelodicStepRecord::MelodicStepRecord()
{
    // An unset trig condition always fires: full chance, no condition, a 1:1 cycle.
    setUnboundDefault (values[probability], 100);
    setUnboundDefault (values[ratioA], 1);
    setUnboundDefault (values[ratioB], 1);
}

const std::array<juce::Identifier, MelodicStepRecord::numValues>& MelodicStepRecord::propertyIds()
{
    // Built once on the first call; later calls return the same table.
    static const auto ids = []
    {
        // Slots start as null identifiers, so a position added to TrailingValue also needs an
        // assignment below.
        std::array<juce::Identifier, numValues> table;

        for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
            table[(size_t) lane] = LaneDefinitions::names()[(size_t) lane];

        table[probability] = selkor::ids::prob;
        table[condition] = selkor::ids::cnd;
        table[ratioA] = selkor::ids::ratA;
        table[ratioB] = selkor::ids::ratB;
        table[ratioNegated] = selkor::ids::ratNot;
        table[micro] = selkor::ids::micro;
        return table;
    }();

    return ids;
}

MelodicSequencer::MelodicSequencer (SelkorEngine& owner)
    : Sequencer (owner, melodicCode)
{
    // An unset user scale is the chromatic scale.
    for (size_t k = 0; k < userScale.size(); ++k)
        setUnboundDefault (userScale[k], (std::int32_t) k);
}

juce::ValueTree MelodicSequencer::getTree() const
{
    return getEngine().parameters.state.getChildWithName (selkor::ids::melodic);
}
