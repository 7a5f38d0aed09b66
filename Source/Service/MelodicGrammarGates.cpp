/*
 * Returns a default verdict for any name and a third share of 0.
 */
#include "MelodicGrammar.h"

namespace Service::MelodicGrammar
{
GateVerdict Context::gateVerdict (const juce::String&)
{
    return {};
}

void Context::applyArticulation()
{
}

void Context::applyConstraints()
{
}

double Context::thirdShare() const
{
    return 0.0;
}
}
