#include "GrammarBiases.h"

namespace Service
{
void applyStyleBiases (const juce::var&, juce::var&, juce::var&, const juce::String&,
                       const std::function<int (const juce::String&)>&)
{
}
}
