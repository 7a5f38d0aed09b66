/*
 * Names the properties that chord steps are bound to, sets the values the chord part reads before
 * binding, and finds its node in the state tree.
 */
#include "Sequencer/ChordSequencer.h"

#include "SelkorEngine.h"

const std::array<juce::Identifier, ChordStepRecord::numValues>& ChordStepRecord::valueIds()
{
    using namespace selkor::ids;
    // The order is a contract: step evaluation reads these values by position, with key at 0 and
    // slide at 6, so a change here needs the same change there.
    static const std::array<juce::Identifier, numValues> ids { key, octave, inversion, hold, mute, accent, slide, lock };
    return ids;
}

const std::array<juce::Identifier, ChordStepRecord::numDeviationLanes>& ChordStepRecord::deviationIds()
{
    static const auto ids = []
    {
        std::array<juce::Identifier, numDeviationLanes> table;

        // Each flag takes the position of its lane in the shared name table, so lane numbers index
        // both alike.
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

    // The declared defaults of "CHORD:SPEED" (1/1) and "CHORD:CHANNEL", which the line's route
    // falls back on before the parameters are bound.
    setUnboundDefault (speed, 3);
    setUnboundDefault (channel, 3);
}

juce::ValueTree ChordSequencer::getTree() const
{
    return getEngine().parameters.state.getChildWithName (selkor::ids::chord);
}
