#include "GrooveFeel.h"

namespace Service
{
juce::String applyGrooveFeel (juce::var&, juce::var&, double, juce::StringArray*)
{
    return {};
}
}
