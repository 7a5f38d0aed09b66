/*
 * Sets both of the framework's wrapper-type settings for the object's lifetime; nested scopes must
 * end in reverse order, since one setting is put back from a saved copy.
 */
#include "Support/ScopedWrapperType.h"

namespace selkor::test
{
ScopedWrapperType::ScopedWrapperType (juce::AudioProcessor::WrapperType wrapper)
    : previous (juce::PluginHostType::jucePlugInClientCurrentWrapperType)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapper;
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
}

ScopedWrapperType::~ScopedWrapperType()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
}
}
