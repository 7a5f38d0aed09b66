/*
 * Returns without touching the tracks, whatever bar shape is given.
 */
#include "RhythmGrammar.h"

namespace Service::RhythmGrammar
{
void Context::applyFills (const BarShape&)
{
}
}
