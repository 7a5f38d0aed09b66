#include "Service/Bond/BrainSync.h"

#include <algorithm>

// The service's bus: starting, joining and leaving a bond. Joins by name are refused and there
// is no sync state to reset.

int Service::BrainSync::joinGroup (const juce::String&, int, const juce::String&, const juce::var&)
{
    return noBondBus;
}

int Service::BrainSync::joinFoundGroup (const juce::String&, int, const juce::String&)
{
    return noBondBus;
}

int Service::BrainSync::createGroup (const juce::String& groupName, int tier, const juce::String& memberName)
{
    joinMinimumRevision = 0;
    return brainBus.createGroup (groupName, tier, memberName);
}

int Service::BrainSync::join (const juce::Uuid& groupId, int tier, const juce::String& memberName, std::int64_t minimumRevision)
{
    joinMinimumRevision = std::max<std::int64_t> (0, minimumRevision);
    return brainBus.joinGroup (groupId, tier, memberName);
}

void Service::BrainSync::leave()
{
    brainBus.leave();
}

void Service::BrainSync::rearm() {}
