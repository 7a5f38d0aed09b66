/*
 * Reads neither the stage value nor the number and changes nothing.
 */
#include "RhythmGrammar.h"

namespace Service::RhythmGrammar
{
void runStage (Context&, const juce::var&, int)
{
}
}
