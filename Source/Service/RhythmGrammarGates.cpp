/*
 * Runs no round: the context comes back as it was.
 */
#include "RhythmGrammar.h"

namespace Service::RhythmGrammar
{
void runRepairRounds (Context&)
{
}
}
