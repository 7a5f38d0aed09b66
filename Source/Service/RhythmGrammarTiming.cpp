#include "RhythmGrammar.h"

namespace Service::RhythmGrammar
{
void applyAccentMacro (Context&, const BarShape&)
{
}

void applyLooseness (Context&, const BarShape&)
{
}
}
