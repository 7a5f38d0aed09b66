/*
 * Both functions return at once and change nothing in the context.
 */
#include "RhythmGrammar.h"

namespace Service::RhythmGrammar
{
void applyEnablers (Context&)
{
}

void applyGridFeel (Context&, int)
{
}
}
