/*
 * Does nothing at a section entry; the context stays the same.
 */
#include "RhythmGrammar.h"

namespace Service::RhythmGrammar
{
void applySectionEntry (Context&, const BarShape&)
{
}
}
