/*
 * Makes no edit: the context passes through unchanged.
 */
#include "RhythmGrammar.h"

namespace Service::RhythmGrammar
{
void applyPhraseEdits (Context&, const BarShape&)
{
}
}
