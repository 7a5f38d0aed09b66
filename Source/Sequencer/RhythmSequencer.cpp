#include "RhythmSequencer.h"

#include "SelkorEngine.h"

RhythmVoiceRecord::RhythmVoiceRecord() noexcept
{
    steps.fill (emptyStep);
}

RhythmSequencer::RhythmSequencer (SelkorEngine& owner)
    : Sequencer (owner, rhythmCode)
{
}

juce::ValueTree RhythmSequencer::getTree() const
{
    return getEngine().rhythmTree();
}
