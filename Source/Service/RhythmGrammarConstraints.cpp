/*
 * Leaves the context as it is: applyConstraints has an empty body.
 */
#include "RhythmGrammar.h"

namespace Service::RhythmGrammar
{
void Context::applyConstraints()
{
}
}
