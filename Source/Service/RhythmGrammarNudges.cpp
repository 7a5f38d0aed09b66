/*
 * Ignores its rule entry and leaves the context as it was.
 */
#include "RhythmGrammar.h"

namespace Service::RhythmGrammar
{
void applyNudge (Context&, const RuleEntry&, const BarShape&, int)
{
}
}
