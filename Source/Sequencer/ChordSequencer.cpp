#include "ChordSequencer.h"

#include "SelkorEngine.h"

const std::array<juce::Identifier, ChordStepRecord::numValues>& ChordStepRecord::valueIds()
{
    using namespace selkor::ids;
    static const std::array<juce::Identifier, numValues> ids { key, octave, inversion, hold, mute, accent, slide, lock };
    return ids;
}

const std::array<juce::Identifier, ChordStepRecord::numDeviationLanes>& ChordStepRecord::deviationIds()
{
    static const auto ids = []
    {
        std::array<juce::Identifier, numDeviationLanes> table;

        for (size_t lane = 0; lane < table.size(); ++lane)
            table[lane] = juce::String (selkor::chordStepDeviationPrefix) + selkor::chordDeviationLaneNames[lane];

        return table;
    }();

    return ids;
}

ChordSequencer::ChordSequencer (SelkorEngine& owner)
    : Sequencer (owner, chordCode)
{
    setUnboundDefault (genScale, -1);
}

juce::ValueTree ChordSequencer::getTree() const
{
    return getEngine().parameters.state.getChildWithName (selkor::ids::chord);
}
