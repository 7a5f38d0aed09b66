#include "Service/Bond/BrainSync.h"

// No bond bus opens in this build: joins are refused and there is no sync state to reset.

int Service::BrainSync::joinGroup (const juce::String&, int, const juce::String&, const juce::var&)
{
    return noBondBus;
}

int Service::BrainSync::joinFoundGroup (const juce::String&, int, const juce::String&)
{
    return noBondBus;
}

int Service::BrainSync::createGroup (const juce::String&, int, const juce::String&)
{
    return noBondBus;
}

int Service::BrainSync::join (const juce::Uuid&, int, const juce::String&, std::int64_t)
{
    return noBondBus;
}

void Service::BrainSync::rearm() {}
